#include "ImageFilter/ImageFilterMgr.h"

#include "platform/Foundation/NSLog.h"

KR_DEFINE_CLASS(ImageFilterMgrRec, NSObject)
KR_DEFINE_CLASS(ImageFilterMgr, NSObject)

namespace {

ImageFilterPluginProtocol *filterOf(const id &instance) {
    return instance ? dynamic_cast<ImageFilterPluginProtocol *>(instance.get()) : nullptr;
}

}  // namespace

ImageFilterMgrRec::ImageFilterMgrRec(const Ref<NSString> &path, const id &controller)
    : mPath(path), mBundle(path ? NSBundle::bundleWithPath(path) : nullptr), mController(controller) {}

ImageFilterMgrRec::~ImageFilterMgrRec() = default;

void ImageFilterMgrRec::setBundle(NSBundle *bundle) {
    unloadPlugin();
    mBundle = Ref<NSBundle>(bundle);
}

Ref<NSDictionary> ImageFilterMgrRec::bundleInfo() const { return mBundle ? mBundle->infoDictionary() : nullptr; }

Ref<NSString> ImageFilterMgrRec::title() {
    ImageFilterPluginProtocol *plugin = imageFilterPlugin();
    return plugin ? plugin->title() : nullptr;
}

id ImageFilterMgrRec::newInstance() const {
    NSClass *cls = mBundle && mBundle->load() ? mBundle->principalClass() : nullptr;
    return cls ? cls->createInstance() : nullptr;
}

bool ImageFilterMgrRec::isValidImageFilterPlugin() { return filterOf(newInstance()) != nullptr; }

bool ImageFilterMgrRec::loadPlugin() {
    id instance = newInstance();
    ImageFilterPluginProtocol *plugin = filterOf(instance);
    if (!instance) return false;
    if (!plugin) {
        NSLog("ImageFilterMgrRec:loadPlugin:Invalid plugin");
        return false;
    }
    plugin->initWithImageFilterSupportObj(ImageFilterMgr::imageFilterMgr());
    auto nib = kr_cast<NSString>(mBundle->objectForInfoDictionaryKey("NSMainNibFile"_ns));
    if (!nib || nib->length() == 0) {
        NSLog("ImageFilterMgrRec:loadPlugin:No Main Nib file for %@ (ImageFilter/ImageFilterMgrRec line 130)"_ns,
              mBundle->bundlePath());
        return false;
    }
    mPlugin = instance;
    return true;
}

ImageFilterPluginProtocol *ImageFilterMgrRec::imageFilterPlugin() {
    if (!mPlugin) loadPlugin();
    return filterOf(mPlugin);
}

void ImageFilterMgrRec::unloadPlugin() { mPlugin = nullptr; }

bool ImageFilterMgrRec::isEqual(const id &other) const {
    auto rec = kr_cast<ImageFilterMgrRec>(other);
    if (!rec) return false;
    if (!mPath || !rec->mPath) return !mPath && !rec->mPath;
    return mPath->isEqualToString(rec->mPath);
}

NSUInteger ImageFilterMgrRec::hash() const { return mPath ? mPath->hash() : 0; }

ImageFilterMgr *ImageFilterMgr::imageFilterMgr() {
    static Ref<ImageFilterMgr> shared = makeRef<ImageFilterMgr>();
    return shared.get();
}

ImageFilterMgrRec *ImageFilterMgr::recAtIndex(NSUInteger index) const {
    if (!mFilters || index >= mFilters->count()) return nullptr;
    return kr_cast<ImageFilterMgrRec>(mFilters->objectAtIndex(index)).get();
}

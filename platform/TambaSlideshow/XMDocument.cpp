#include "platform/TambaSlideshow/XMDocument.h"

#include "platform/Foundation/NSNumber.h"

#include <random>

KR_DEFINE_CLASS(XMDocument, NSObject)

id XMDocument::documentAttributeForKey(const Ref<NSString> &key) const {
    return key ? mAttributes->objectForKey(key) : nullptr;
}

void XMDocument::setDocumentAttribute(const id &value, const Ref<NSString> &key) {
    if (!key) return;
    if (value) mAttributes->setObject(value, key);
    else mAttributes->removeObjectForKey(key);
}

Ref<NSArray> XMDocument::audioPaths() const { return mAudioPaths; }

void XMDocument::setAudioPaths(const Ref<NSArray> &paths) { mAudioPaths = paths ? paths : NSArray::array(); }

long XMDocument::applyStyle(const Ref<NSString> &styleID) {
    mStyleID = styleID;
    auto options = kr_cast<NSDictionary>(documentAttributeForKey(kXMDocumentAuthoringOptions));
    auto seed = options ? kr_cast<NSNumber>(options->objectForKey(kXMAuthoringSeed)) : nullptr;
    if (seed && seed->longValue() > 0) return seed->longValue();
    static std::mt19937 draw{std::random_device{}()};
    return static_cast<long>(std::uniform_int_distribution<long>(1, 0x7fffffff)(draw));
}

namespace {
XMAuthoringController *gController = nullptr;
XMSongManager *gSongManager = nullptr;
}  // namespace

XMAuthoringController &XMAuthoringController::sharedController() {
    static XMAuthoringController own;
    return gController ? *gController : own;
}

void XMAuthoringController::setSharedController(XMAuthoringController *controller) { gController = controller; }

bool XMAuthoringController::canDocumentFitToAudio(XMDocument *document, const Ref<NSDictionary> &,
                                                  double *requiredAudioDuration) {
    if (requiredAudioDuration) *requiredAudioDuration = 0;
    return document && document->audioPaths()->count() > 0;
}

bool XMAuthoringController::canScaleToAudioInDocument(XMDocument *document, const Ref<NSDictionary> &options) {
    return canDocumentFitToAudio(document, options, nullptr);
}

XMSongManager &XMSongManager::sharedManager() {
    static XMSongManager own;
    return gSongManager ? *gSongManager : own;
}

void XMSongManager::setSharedManager(XMSongManager *manager) { gSongManager = manager; }

Ref<NSArray> XMSongManager::cachedBeatsForSongAtPath(const Ref<NSString> &path) {
    if (!path) return nullptr;
    std::lock_guard<std::mutex> hold(mLock);
    auto found = mBeats.find(path->UTF8String());
    return found == mBeats.end() ? nullptr : found->second;
}

void XMSongManager::setCachedBeats(const Ref<NSString> &path, const Ref<NSArray> &beats) {
    std::lock_guard<std::mutex> hold(mLock);
    mBeats[path->UTF8String()] = beats;
}

Ref<NSDictionary> XMSongManager::descriptionForSongsAtPaths(const Ref<NSArray> &paths, XMSongProgressCallback progress,
                                                            const id &context) {
    Ref<NSMutableDictionary> beats = NSMutableDictionary::dictionary();
    const NSUInteger count = paths ? paths->count() : 0;
    for (NSUInteger i = 0; i < count; ++i) {
        if (progress && !progress(static_cast<double>(i) / static_cast<double>(count), context)) break;
        auto path = kr_cast<NSString>(paths->objectAtIndex(i));
        if (!path) continue;
        Ref<NSArray> found = cachedBeatsForSongAtPath(path);
        if (!found) {
            found = analyseSong(path);
            setCachedBeats(path, found);
        }
        beats->setObject(found, path);
    }
    return beats;
}

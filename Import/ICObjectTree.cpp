// Device objects: their children (each with a photo record of the
// document's temporary database), thumbnails, downloads, ejecting, notices,
// tree walks and image counts.
#include "Import/ICObject.h"

#include "DB/ImageDB.h"
#include "Utils/FilePath.h"
#include "Utils/PhotoDate.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRImageServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <memory>
#include <thread>

namespace {

// The platform's download flags: a custom icon, the creation date adjusted,
// type and creator set; then the colour profile embedded or not.
constexpr uint32_t kDownloadBaseFlags = 0x1A, kDownloadEmbedProfile = 0x20, kDownloadNoProfile = 0x80;

uint32_t handleOf(const Ref<NSDictionary> &entry) {
    auto number = entry ? kr_cast<NSNumber>(entry->objectForKey("icao"_ns)) : nullptr;
    return number ? number->unsignedIntValue() : 0;
}

Ref<NSString> text(const Ref<NSDictionary> &d, const char *key) {
    return d ? kr_cast<NSString>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
}

void post(NSStringConstant name, ICObject *object) {
    NSNotificationCenter::defaultCenter()->postNotificationName(name, Ref<ICObject>(object));
}

}  // namespace

// ---- Children

Ref<NSArray> ICObject::getChildren(bool force) {
    std::lock_guard<std::recursive_mutex> guard(mFillLock);
    if (force || !mChildrenRetrieved) retrieveChildren();
    return mChildren;
}

uint32_t ICObject::getChildCount(bool force) {
    std::lock_guard<std::recursive_mutex> guard(mFillLock);
    if (force || !mChildCountRetrieved) retrieveChildCount();
    return mChildCount;
}

int16_t ICObject::retrieveChildCount() {
    std::lock_guard<std::recursive_mutex> guard(mFillLock);
    mChildCountRetrieved = true;
    if (getPropertyDictionary(false)) {
        Ref<NSArray> children = getChildren(false);
        mChildCount = children ? uint32_t(children->count()) : 0;
        return 0;
    }
    mChildCount = 0;
    if (!mICAObject) return 0;
    auto count = std::make_shared<uint32_t>(0);
    const int16_t error = ICARunPlatformCall(
        [calls = platformCalls(), object = mICAObject, count] { return calls.getChildCount(object, count.get()); },
        mLock);
    mChildCount = error == 0 ? *count : 0;
    return error;
}

int16_t ICObject::retrieveChildren() {
    std::lock_guard<std::recursive_mutex> guard(mFillLock);
    auto children = NSMutableArray::array();
    if (Ref<NSDictionary> dictionary = getPropertyDictionary(false)) {
        // The device list and devices name their children in their dictionary.
        auto devices = kr_cast<NSArray>(dictionary->objectForKey("devices"_ns));
        auto data = kr_cast<NSArray>(dictionary->objectForKey("data"_ns));
        for (NSUInteger i = 0; devices && i < devices->count(); ++i) {
            auto entry = kr_cast<NSDictionary>(devices->objectAtIndex(i));
            auto child = icObjectWithICAObject(handleOf(entry));
            child->setPropertyDictionary(entry);
            children->addObject(child);
        }
        for (NSUInteger i = 0; data && i < data->count(); ++i)
            children->addObject(icObjectWithICAObject(handleOf(kr_cast<NSDictionary>(data->objectAtIndex(i)))));
        setChildren(children, !data);
        return 0;
    }
    if (!mICAObject) return 0;
    const uint32_t count = getChildCount(true);
    int16_t error = 0;
    const ICAPlatformCalls device = platformCalls();
    for (uint32_t i = 0; i < count && error == 0; ++i) {
        auto child = std::make_shared<uint32_t>(0);
        error = ICARunPlatformCall(
            [device, object = mICAObject, i, child] { return device.getNthChild(object, i, child.get()); }, mLock);
        if (error == 0) children->addObject(icObjectWithICAObject(*child));
    }
    setChildren(error == 0 ? children : NSMutableArray::array(), true);
    return error;
}

void ICObject::setChildren(const Ref<NSArray> &children, bool needPropertyDictionary) {
    std::lock_guard<std::recursive_mutex> guard(mFillLock);
    mChildrenRetrieved = true;
    if (!children || children->count() == 0 || children.get() == mChildren.get()) return;
    for (NSUInteger i = 0; mChildren && i < mChildren->count(); ++i) {
        auto old = kr_cast<ICObject>(mChildren->objectAtIndex(i));
        if (old && old->mDB) old->mDB->removeImageWithKey(old->mKey, false);
    }
    mChildren = children;
    getPropertyDictionary(false);
    for (NSUInteger i = 0; i < children->count(); ++i)
        if (auto child = kr_cast<ICObject>(children->objectAtIndex(i)))
            installPhotoRecord(child.get(), needPropertyDictionary);
}

// The child stands in this object's database as a photo: its name, date
// taken and format, with the device object as its camera image.
void ICObject::installPhotoRecord(ICObject *child, bool force) {
    if (!mDB) return;
    Ref<NSDictionary> dictionary = child->getPropertyDictionary(force);
    Ref<NSString> name = dictionary ? text(dictionary, "ifil") : child->propertyText(kNameProperty);
    Ref<NSString> taken = dictionary ? text(dictionary, "9003") : child->propertyText(kDateProperty);
    if (!name) name = ""_ns;
    Ref<NSDate> date = dateFromDeviceText(taken);
    const uint32_t format = KRImageServices::shared().getImageFormatForExtension(name->pathExtension());
    mDB->beginWriteTransaction();
    if (!mDB->updateRoll()) mDB->startRoll();
    KRRoll *roll = mDB->updateRoll();
    child->mDB = mDB;
    child->mKey = mDB->nextKeyAndIncrement();
    KRFileInfo file(nullptr, nullptr, format);
    KRPhotoInfo *photo = mDB->addKey(child->mKey, nullptr, nullptr, &file, roll ? roll->key() : 0,
                                     date ? date->timeIntervalSinceReferenceDate() : 0,
                                     NSDate::timeIntervalSinceReferenceDateNow(), true, false);
    if (photo) {
        photo->setCameraImage(Ref<ICObject>(child));
        if (date) photo->setOriginalPhotoDate(PhotoDateFromDate(date), false);
        // The photo holds the new image (images start unowned).
        photo->setImage(kKRImageThumbnail, new KRFileImage(file), false, false);
    }
    mDB->endTransaction();
}

// ---- Thumbnail

Ref<NSData> ICObject::thumbnailData(bool force) {
    std::lock_guard<std::recursive_mutex> guard(mFillLock);
    if (force || !mThumbnailRetrieved) retrieveThumbnail();
    return mThumbnail;
}

Ref<NSImage> ICObject::getThumbnail(bool force) {
    Ref<NSData> data = thumbnailData(force);
    return data && data->length() ? NSImage::imageWithData(data) : nullptr;
}

int16_t ICObject::retrieveThumbnail() {
    std::lock_guard<std::recursive_mutex> guard(mFillLock);
    clearThumbnail();
    if (!mICAObject) return 0;
    if (isImage() || isMovie()) {
        Ref<NSData> data;
        const int16_t error = platformCalls().copyObjectThumbnail(mICAObject, kThumbnailFormat, &data);
        if (error != 0) return error;  // asked again next time
        mThumbnail = data;
        mThumbnailRetrieved = true;
    } else if (isCamera()) {
        if (Ref<ICProperty> icon = getPropertyByType(kIconProperty, false)) {
            mThumbnail = retrievePropertyData(icon.get());
            mThumbnailRetrieved = true;
        }
    }
    return 0;
}

void ICObject::clearThumbnail() {
    std::lock_guard<std::recursive_mutex> guard(mFillLock);
    mThumbnail = nullptr;
    mThumbnailRetrieved = false;
}

// ---- Files

Ref<NSString> ICObject::downloadFile(const Ref<NSString> &folder, int16_t *error) {
    kr::fs::Attributes st;
    if (!mICAObject || !folder || !kr::fs::attributes(folder->UTF8String(), true, st) ||
        st.type != kr::fs::FileType::Directory)
        return nullptr;
    const bool embed = NSUserDefaults::standardUserDefaults()->boolForKey("EmbedColorProfile"_ns);
    const uint32_t flags = kDownloadBaseFlags | (embed ? kDownloadEmbedProfile : kDownloadNoProfile);
    // A file of that name in the folder gives way (the folder's own entry,
    // never what a link there points at).
    Ref<NSString> name = KRSafeFileName(text(getPropertyDictionary(false), "ifil"));
    if (name)
        if (kr::fs::FileDescriptor parent = kr::fs::openFolder(folder->UTF8String()))
            kr::fs::removeItemAt(parent.get(), name->UTF8String());
    std::string written;
    const int16_t result = platformCalls().downloadFile(mICAObject, folder->UTF8String(), flags, &written);
    if (error) *error = result;
    return result == 0 && !written.empty() ? NSString::stringWithUTF8String(written) : nullptr;
}

int16_t ICObject::eject() {
    Ref<NSString> volume = text(getPropertyDictionary(false), "volume");
    if (volume && mICAObject) return platformCalls().ejectDevice(mICAObject);
    notifyUnmounted();
    return 0;
}

void ICObject::notifyMounted() {
    post(kICNewDeviceNotification, this);
    post(kICDeviceMountedNotification, this);
}

void ICObject::notifyUnmounted() {
    post(kICDeviceUnmountedNotification, this);
    post(kICRemovedDeviceNotification, this);
}

// ---- Walks and counts

bool ICObject::passes(uint32_t flags) {
    if ((flags & kWalkImages) && !isImage()) return false;
    if ((flags & kWalkCameras) && !isCamera()) return false;
    if ((flags & kWalkMovies) && !isMovie()) return false;
    if ((flags & kWalkMedia) && !isImage() && !isMovie()) return false;
    return true;
}

id ICObject::treeWalk(uint32_t flags, const WalkCallback &callback, const id &userInfo) {
    if (passes(flags)) {
        auto walk = makeRef<ICTreeWalk>();
        walk->initWithObject(this, userInfo);
        if (id result = callback(walk.get())) return result;
    }
    if (flags & kWalkSelfOnly) return nullptr;
    Ref<NSArray> children = getChildren(false);
    for (NSUInteger i = 0; children && i < children->count(); ++i)
        if (auto child = kr_cast<ICObject>(children->objectAtIndex(i)))
            if (id result = child->treeWalk(flags, callback, userInfo)) return result;
    return nullptr;
}

id ICObject::treeWalk(uint32_t flags, const id &target, SEL selector, const id &userInfo) {
    if (!target) return nullptr;
    return treeWalk(
        flags, [&](ICTreeWalk *walk) { return target->performSelector(selector, Ref<ICTreeWalk>(walk)); }, userInfo);
}

void ICObject::_doCountImages(bool force) {
    if (imageCountRetrieved() && !force) return;
    post(kICCountingImagesNotification, this);
    getChildren(false);
    uint32_t count = 0;
    treeWalk(kWalkMedia, [&count](ICTreeWalk *) -> id { ++count; return nullptr; }, nullptr);
    {
        std::lock_guard<std::mutex> guard(mLock);
        mImageCount = count;
        mImageCountRetrieved = true;
    }
    post(kICCountedImagesNotification, this);
}

uint32_t ICObject::countImages(bool force) {
    _doCountImages(force);
    std::lock_guard<std::mutex> guard(mLock);
    return mImageCount;
}

void ICObject::threadedCountImages(bool force) {
    Ref<ICObject> self(this);
    std::thread([self, force] { self->_doCountImages(force); }).detach();
}

bool ICObject::imageCountRetrieved() {
    std::lock_guard<std::mutex> guard(mLock);
    return mImageCountRetrieved;
}

uint32_t ICObject::countCameras() {
    uint32_t count = 0;
    treeWalk(kWalkCameras, [&count](ICTreeWalk *) -> id { ++count; return nullptr; }, nullptr);
    return count;
}

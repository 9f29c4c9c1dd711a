#include "Publish/KRHDiffUpdateBackgroundSetLocalProxy.h"

#include "Publish/KRHDiffUpdateOperation.h"
#include "Publish/KRHDiffWorker.h"
#include "Publish/KRHFatalStop.h"
#include "Publish/KRHPublicationProperties.h"

#include "Backup/UpgradeFiles.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>

KR_DEFINE_CLASS(KRHDiffUpdateBackgroundSetLocalProxy, NSObject)

namespace {

// Keys of a service photo that an update copies to the library's photo, in
// order; the flag marks those a subscription never takes: the source and the
// roll (a record answers "TBPhotoRollID" and "KRHPublishPhotoRollID" alike).
struct CopiedKey {
    const char *key;
    bool notWhenSubscribing;
};
constexpr CopiedKey kCopiedKeys[] = {
    {"KRHPublishPhotoURLKey", false},         {"KRHPublishPhotoPreviewURLKey", false},
    {"KRHPublishPhotoTitleKey", false},       {"KRHPublishPhotoCommentsKey", false},
    {"KRHPublishPhotoUploadPath", false},     {"TBPhotoDate", false},
    {"KRHPublicationSourceUIDKey", true},     {"TBPhotoRollID", true},
    {"KRHPublishPhotoIsMovie", false},        {"KRHPublishPhotoKeywordsKey", false},
    {"KRHPublishPhotoUserHidden", false},     {"KRHPublishPhotoRanking", false},
    {"KRHPublishPhotoLatitudeKey", false},    {"KRHPublishPhotoLongitudeKey", false},
    {"KRHPublishPhotoLocationRadiusKey", false}, {"KRHPublishPhotoMetaModDate", false},
    {"KRHPublishPhotoModificationDate", false}, {"KRHPublishPhotoArchiveDate", false},
    {"KRHPublishPhotoOriginalPhotoDate", false}, {"KRHPublishPhotoOriginalFilename", false},
    {"KRHPublishPhotoRollID", true},         {"KRHPublishPhotoDate", false},
};

constexpr NSStringConstant kPublicationUIDKey{"publicationUID"};
constexpr NSStringConstant kReferenceObjectKey{"referenceObject"};

const char *markerKey(int kind) {
    static const char *const keys[] = {"KRHPhotoObjectMustDownloadPreviewImage",
                                       "KRHPhotoObjectMustDownloadFullImage",
                                       "KRHPhotoObjectMustDownloadOriginalImage"};
    return keys[kind];
}

Ref<KRHPhotoObjectImpl> servicePhotoOf(const Ref<NSDictionary> &answer) {
    return answer ? kr_cast<KRHPhotoObjectImpl>(answer->objectForKey(KRHUpdatePhotoObjectKey.str())) : nullptr;
}

// The bytes go to the path only below the library folder: its folders are
// opened one by one without following links, the file is made under a
// temporary name (exclusive, not through a link) and renamed into place.
bool writeData(const Ref<NSString> &path, const Ref<NSData> &data, const Ref<NSString> &libraryFolder) {
    const std::string bytes(reinterpret_cast<const char *>(data->bytes()), data->length());
    if (libraryFolder && UpgradeFiles::writeFileBelow(libraryFolder->UTF8String(), path->UTF8String(), bytes))
        return true;
    NSLog("Web publishing: a downloaded image could not be written to %@", path.get());
    return false;
}

}  // namespace

bool KRHDownloadedImageSize(const Ref<NSData> &data, NSSize *size) {
    if (!data || data->length() == 0 || data->length() > KRHMaximumImageDownloadLength) return false;
    auto image = NSImage::imageWithData(data);
    if (!image || !image->isValid()) return false;
    NSSize s = image->size();
    if (!(s.width >= 1 && s.height >= 1) || !std::isfinite(s.width) || !std::isfinite(s.height)) return false;
    if (size) *size = s;
    return true;
}

bool KRHDiffUpdateBackgroundSetLocalProxy::subscribing() const {
    return mParentOperation && mParentOperation->operationMode() == KRHDiffUpdateModeSubscribe;
}

bool KRHDiffUpdateBackgroundSetLocalProxy::prepareForSyncOperation(KRHDiffUpdateOperationProtocol *operation) {
    if (!mLocalAlbum) KRHFatalStop("_localAlbum is nil"_ns);
    mLocalPhotosByPublicationUID = allPhotosByPublicationUID(id(mLocalAlbum));
    mParentOperation = operation;
    if (auto *diffOperation = dynamic_cast<KRHDiffUpdateOperation *>(operation))
        diffOperation->setDiffBag(mLocalAlbum->diffBag());
    return true;
}

Ref<KRHPhotoObjectImpl> KRHDiffUpdateBackgroundSetLocalProxy::snapshotPhoto(const Ref<NSString> &publicationUID) {
    if (!publicationUID || !mLocalPhotosByPublicationUID) return nullptr;
    return kr_exact_or_cast<KRHPhotoObjectImpl>(
        mLocalPhotosByPublicationUID->storedObjectForKey(publicationUID, publicationUID->hash()).get());
}

Ref<NSArray> KRHDiffUpdateBackgroundSetLocalProxy::allPublicationUIDs() {
    return mLocalPhotosByPublicationUID ? mLocalPhotosByPublicationUID->allKeys() : NSArray::array();
}

Ref<NSArray> KRHDiffUpdateBackgroundSetLocalProxy::allUIDs() { return mLocalAlbum->orderedPhotoUIDs(); }

id KRHDiffUpdateBackgroundSetLocalProxy::objectForUID(const Ref<NSString> &uid) {
    return mLocalAlbum->photoWithUID(uid);
}

id KRHDiffUpdateBackgroundSetLocalProxy::objectForPublicationUID(const Ref<NSString> &publicationUID) {
    return snapshotPhoto(publicationUID);
}

Ref<NSNumber> KRHDiffUpdateBackgroundSetLocalProxy::contentVersionForObjectPublicationUID(
    const Ref<NSString> &publicationUID) {
    auto photo = snapshotPhoto(publicationUID);
    return photo ? photo->contentVersion() : nullptr;
}

Ref<NSNumber> KRHDiffUpdateBackgroundSetLocalProxy::propertiesVersionForObjectPublicationUID(
    const Ref<NSString> &publicationUID) {
    auto photo = snapshotPhoto(publicationUID);
    return photo ? photo->propertiesVersion() : nullptr;
}

Ref<NSString> KRHDiffUpdateBackgroundSetLocalProxy::sourceUIDForObjectPublicationUID(
    const Ref<NSString> &publicationUID) {
    auto photo = snapshotPhoto(publicationUID);
    return photo ? photo->sourceUID() : nullptr;
}

KRHDiffPhotoVersions KRHDiffUpdateBackgroundSetLocalProxy::versionsForObjectPublicationUID(
    const Ref<NSString> &publicationUID) {
    auto photo = snapshotPhoto(publicationUID);
    return photo ? photo->versionNumbers() : KRHDiffPhotoVersions{};
}

Ref<NSString> KRHDiffUpdateBackgroundSetLocalProxy::albumSourceUID() {
    // Asked for every photo of a sync: the key and its hash are made once.
    static const Ref<NSString> key = "KRHPublicationSourceUIDKey"_ns;
    static const NSUInteger keyHash = key->hash();
    return kr_exact_or_cast<NSString>(mLocalAlbum->photoDBLocalProperties()->storedObjectForKey(key, keyHash).get());
}

void KRHDiffUpdateBackgroundSetLocalProxy::deleteObjectForPublicationUID(const Ref<NSString> &publicationUID) {
    mLocalAlbum->removePhotoWithPublicationUID(publicationUID);
}

void KRHDiffUpdateBackgroundSetLocalProxy::updateObjectForPublicationUID(const Ref<NSString> &publicationUID,
                                                                         const id &object) {
    auto servicePhoto = servicePhotoOf(kr_cast<NSDictionary>(object));
    auto photo = snapshotPhoto(publicationUID);
    if (!servicePhoto || !photo) return;
    auto *service = dynamic_cast<KRHPublishServiceLocalUpdates *>(mService.get());
    if (service) service->updateLocalPropertiesFromDistantPhoto(servicePhoto);
    photo->setContentVersion(servicePhoto->contentVersion());
    photo->setPropertiesVersion(servicePhoto->propertiesVersion());
    auto changes = NSMutableDictionary::dictionary();
    auto copy = [&](const Ref<NSString> &key) {
        if (id value = servicePhoto->informationForKey(key)) changes->setObject(value, key);
    };
    const bool subscribe = subscribing();
    for (const auto &k : kCopiedKeys)
        if (!(subscribe && k.notWhenSubscribing)) copy(NSString::stringWithUTF8String(k.key));
    if (auto key = service ? service->serviceKey() : nullptr) copy(key);
    copy("KRHPublishPhotoPeopleKey"_ns);
    photo->updateInformation(changes);
}

void KRHDiffUpdateBackgroundSetLocalProxy::startUpdate() {
    mInChangeSession = true;
    mLocalAlbum->beginChangeSession();
}

void KRHDiffUpdateBackgroundSetLocalProxy::endUpdate() {
    mLocalAlbum->endChangeSession();
    mInChangeSession = false;
}

void KRHDiffUpdateBackgroundSetLocalProxy::savePreviewForObjectWithPublicationUID(const Ref<NSString> &uid,
                                                                                  const id &object) {
    save(Download::Preview, uid, object);
}

void KRHDiffUpdateBackgroundSetLocalProxy::saveFullForObjectWithPublicationUID(const Ref<NSString> &uid,
                                                                               const id &object) {
    save(Download::Full, uid, object);
}

void KRHDiffUpdateBackgroundSetLocalProxy::saveOriginalForObjectWithPublicationUID(const Ref<NSString> &uid,
                                                                                   const id &object) {
    save(Download::Original, uid, object);
}

void KRHDiffUpdateBackgroundSetLocalProxy::save(Download kind, const Ref<NSString> &publicationUID,
                                                const id &reference) {
    auto request = NSMutableDictionary::dictionary();
    if (publicationUID) request->setObject(publicationUID, kPublicationUIDKey.str());
    if (reference) request->setObject(reference, kReferenceObjectKey.str());
    KRPerformOnMainThread([&] { saveOnMainThread(kind, request); }, true);
}

void KRHDiffUpdateBackgroundSetLocalProxy::saveOnMainThread(Download kind, const Ref<NSDictionary> &request) {
    auto publicationUID = kr_cast<NSString>(request->objectForKey(kPublicationUIDKey.str()));
    auto answer = kr_cast<NSDictionary>(request->objectForKey(kReferenceObjectKey.str()));
    if (!publicationUID || !answer) return;
    auto photo = snapshotPhoto(publicationUID);
    if (!photo) {
        photo = makeRef<KRHPhotoObjectImpl>();
        photo->setPublicationUID(publicationUID);
        mLocalAlbum->addPhoto(photo);
    }
    switch (kind) {
    case Download::Preview: photo->setPreviewIsAvailable(writePreview(*photo, answer)); break;
    case Download::Full: photo->setFileIsAvailable(writeFull(*photo, answer)); break;
    case Download::Original: photo->setOriginalIsAvailable(writeOriginal(*photo, answer)); break;
    }
    photo->setInformation(nullptr, NSString::stringWithUTF8String(markerKey(int(kind))));
    if (auto servicePhoto = servicePhotoOf(answer)) {
        photo->setContentVersion(servicePhoto->contentVersion());
        photo->setPropertiesVersion(servicePhoto->propertiesVersion());
        photo->setPublicationUID(servicePhoto->publicationUID());
    }
}

Ref<NSString> KRHDiffUpdateBackgroundSetLocalProxy::libraryFolder() const {
    KRHAlbumContentsDelegate *library = mLocalAlbum ? mLocalAlbum->albumContentsDelegate() : nullptr;
    return library ? library->libraryFolder() : nullptr;
}

bool KRHDiffUpdateBackgroundSetLocalProxy::writePreview(KRHPhotoObjectImpl &photo, const Ref<NSDictionary> &answer) {
    auto path = photo.thumbnailFilePath();
    auto data = kr_cast<NSData>(answer->objectForKey(KRHUpdateThumbnailDataKey.str()));
    NSSize size{};
    if (!path || !KRHDownloadedImageSize(data, &size) || !writeData(path, data, libraryFolder())) return false;
    photo.setInformation(NSNumber::numberWithLongLong((long long)size.width), "KRHPublishPhotoPreviewWidthKey"_ns);
    photo.setInformation(NSNumber::numberWithLongLong((long long)size.height), "KRHPublishPhotoPreviewHeightKey"_ns);
    return true;
}

bool KRHDiffUpdateBackgroundSetLocalProxy::writeFull(KRHPhotoObjectImpl &photo, const Ref<NSDictionary> &answer) {
    auto path = photo.originalFilePath();
    if (!path) path = photo.imageFilePath();
    auto data = kr_cast<NSData>(answer->objectForKey(KRHUpdateImageDataKey.str()));
    if (!path || !KRHDownloadedImageSize(data, nullptr)) return false;
    if (kr::fs::exists(path->UTF8String())) path = mLocalAlbum->ensureOriginalForPhoto(id(&photo));
    return path && writeData(path, data, libraryFolder());
}

bool KRHDiffUpdateBackgroundSetLocalProxy::writeOriginal(KRHPhotoObjectImpl &photo,
                                                         const Ref<NSDictionary> &answer) {
    auto path = photo.originalFilePath();
    auto data = kr_cast<NSData>(answer->objectForKey(KRHUpdateImageDataKey.str()));
    return path && KRHDownloadedImageSize(data, nullptr) && writeData(path, data, libraryFolder());
}

bool KRHDiffUpdateBackgroundSetLocalProxy::concludeSyncOperation(KRHDiffUpdateOperationProtocol *operation) {
    if (mInChangeSession) endUpdate();
    mLocalAlbum->markDirty();
    if (auto error = operation ? operation->error() : nullptr)
        mLocalAlbum->photoDBLocalProperties()->setObject(error, "KRHPublicationErrorKey"_ns);
    if (operation && operation->operationMode() == KRHDiffUpdateModeSubscribe) removeInvalidPhotoObjects();
    mLocalAlbum->markDirty();
    mLocalAlbum->save();
    return true;
}

void KRHDiffUpdateBackgroundSetLocalProxy::removeInvalidPhotoObjects() {
    auto photos = mLocalAlbum->allPhotos();
    for (NSUInteger i = photos->count(); i-- > 0;) {
        auto photo = kr_cast<KRHPhotoObjectImpl>(photos->objectAtIndex(i));
        if (photo && !photo->imageFilePath()) mLocalAlbum->removePhoto(photo);
    }
}

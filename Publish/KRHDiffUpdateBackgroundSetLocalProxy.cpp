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
#include <cstring>
#include <string>

#include <unistd.h>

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

// The library's data folder: in a packaged library a link "Data" to the
// folder "Data.noindex" beside it (made by the library's own packaging).
constexpr const char kDataFolder[] = "Data";

// The path with the library's own data folder link read once: its target is
// taken only when it names a single item of the library folder
// ("Data.noindex" or "./Data.noindex"); any other path, or a "Data" that is
// a folder, stays as it is.
std::string throughDataLink(const std::string &root, const std::string &path) {
    const std::string data = (!root.empty() && root.back() == '/' ? root : root + "/") + kDataFolder;
    if (path.compare(0, data.size() + 1, data + "/") != 0) return path;
    const kr::fs::FileDescriptor library = kr::fs::openFolder(root);
    char target[256];
    const ssize_t length = library ? ::readlinkat(library.get(), kDataFolder, target, sizeof target) : -1;
    if (length <= 0 || size_t(length) >= sizeof target) return path;
    std::string name(target, size_t(length));
    if (name.compare(0, 2, "./") == 0) name.erase(0, 2);
    if (name.find('/') != std::string::npos || !UpgradeFiles::isPlainRelativePath(name)) return path;
    return data.substr(0, data.size() - std::strlen(kDataFolder)) + name + path.substr(data.size());
}

// The bytes go to the path only below the library folder: its folders are
// opened one by one without following links (the library's own data folder
// link was read before), the file is made under a temporary name beside the
// path (exclusive, not through a link) and renamed over whatever it held.
bool writeData(const Ref<NSString> &path, const Ref<NSData> &data, const Ref<NSString> &libraryFolder) {
    const std::string bytes(reinterpret_cast<const char *>(data->bytes()), data->length());
    if (libraryFolder) {
        const std::string root = libraryFolder->UTF8String();
        if (UpgradeFiles::writeFileBelow(root, throughDataLink(root, path->UTF8String()), bytes)) return true;
    }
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
    // A subscription's files are its own: a later size replaces the one
    // before it in place. A published photo's file is the library's: the
    // download goes where the album keeps the original.
    if (!subscribing() && kr::fs::exists(path->UTF8String())) path = mLocalAlbum->ensureOriginalForPhoto(id(&photo));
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

#include "Publish/KRHDiffUpdateBackgroundSetDistantProxy.h"

#include "Publish/KRHDiffUpdateOperation.h"
#include "Publish/KRHDiffUpdateBackgroundSetLocalProxy.h"
#include "Publish/KRHDiffWorker.h"
#include "Publish/KRHFatalStop.h"
#include "Publish/KRHNetworkErrorFormater.h"
#include "Publish/KRHPublicationProperties.h"
#include "Publish/KRHPublishServiceProtocol.h"

#include "Utils/StringUtil.h"
#include "Utils/URLExtensions.h"

#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUUID.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

KR_DEFINE_CLASS(KRHDiffUpdateBackgroundSetDistantProxy, NSObject)

namespace {

constexpr NSStringConstant kExistingSizesKey{"KRHPublishPhotoExistingSizesKey"};
constexpr NSStringConstant kRequestedSizesKey{"KRHPublishSetRequestedSizesKey"};
constexpr NSStringConstant kSourceUIDKey{"KRHPublicationSourceUIDKey"};
constexpr NSStringConstant kLargeImagePendingKey{"KRHPublishPhotoLargeImagePending"};

Ref<NSString> S_(const char *key) { return NSString::stringWithUTF8String(key); }

NSInteger kindOf(const id &task) {
    auto pair = kr_cast<NSArray>(task);
    auto kind = pair && pair->count() == 2 ? kr_cast<NSNumber>(pair->objectAtIndex(0)) : nullptr;
    return kind ? kind->integerValue() : 0;
}

Ref<NSString> idOf(const id &task) {
    auto pair = kr_cast<NSArray>(task);
    return pair && pair->count() == 2 ? kr_cast<NSString>(pair->objectAtIndex(1)) : nullptr;
}

// How a load hands its data over, per kind.
struct LoadKind {
    const char *markerKey;
    NSUInteger size;
    NSStringConstant dataKey;
};
const LoadKind kLoads[] = {
    {"KRHPhotoObjectMustDownloadPreviewImage", KRHPhotoSizeDownloadPreview, "KRHUpdateThumbnailDataKey"},
    {"KRHPhotoObjectMustDownloadFullImage", KRHPhotoSizeActualLarge, "KRHUpdateImageDataKey"},
    {"KRHPhotoObjectMustDownloadOriginalImage", KRHPhotoSizeOriginal, "KRHUpdateImageDataKey"},
};

}  // namespace

NSUInteger KRHExistingSizesOfPhoto(const id &photo) {
    auto *p = KRHPhotoObject(photo);
    auto n = p ? kr_cast<NSNumber>(p->informationForKey(kExistingSizesKey.str())) : nullptr;
    return n ? NSUInteger(n->unsignedLongLongValue()) : 0;
}

KRHPublishServiceDistantSide *KRHDiffUpdateBackgroundSetDistantProxy::service() const {
    return dynamic_cast<KRHPublishServiceDistantSide *>(mService.get());
}

bool KRHDiffUpdateBackgroundSetDistantProxy::subscribing() const {
    return mParentOperation && mParentOperation->operationMode() == KRHDiffUpdateModeSubscribe;
}

bool KRHDiffUpdateBackgroundSetDistantProxy::sameID(const Ref<NSString> &a, const Ref<NSString> &b) const {
    if (!a || !b) return false;
    auto *s = service();
    return s && s->publicationIDsAreCaseInsensitive() ? a->caseInsensitiveCompare(b) == NSOrderedSame
                                                     : a->isEqualToString(b);
}

void KRHDiffUpdateBackgroundSetDistantProxy::setDistantAlbum(const Ref<KRHArchivedPhotoDB> &album) {
    mDistantAlbum = album;
    mDistantPhotosByPublicationUID = album ? allPhotosByPublicationUID(id(album)) : nullptr;
}

void KRHDiffUpdateBackgroundSetDistantProxy::setLocalAlbum(KRHArchivedPhotoDB *album) {
    mLocalAlbum = album;
    mLocalPhotosByPublicationUID = album ? allPhotosByPublicationUID(id(album)) : nullptr;
}

bool KRHDiffUpdateBackgroundSetDistantProxy::manageError(const Ref<NSError> &given) {
    if (!given) return false;
    NSInteger code = given->code();
    if (!subscribing() && code == -1 && given->domain() && given->domain()->isEqualToString("NSURLErrorDomain"_ns))
        code = -3000;
    auto plain = NSError::errorWithDomain(given->domain(), code, given->userInfo());
    auto *s = service();
    auto info = NSMutableDictionary::dictionaryWithDictionary(given->userInfo());
    if (auto text = KRHNetworkErrorFormater::errorDisplayStringForError(plain, s ? s->baseURL() : nullptr))
        info->setObject(text, NSLocalizedDescriptionKey.str());
    auto error = NSError::errorWithDomain(given->domain(), code, info->copy());
    if (mLocalAlbum) {
        mLocalAlbum->setCurrentPhotoBeingUpdated(nullptr);
        mLocalAlbum->photoDBExportedProperties()->setObject(error, "KRHPublicationErrorKey"_ns);
    }
    if (auto *operation = dynamic_cast<KRHUpdateOperation *>(mParentOperation)) operation->setError(error);
    return true;
}

// ---- lookups --------------------------------------------------------------------------------

Ref<KRHPhotoObjectImpl> KRHDiffUpdateBackgroundSetDistantProxy::snapshotPhoto(const Ref<NSString> &publicationUID) {
    if (!publicationUID || !mDistantPhotosByPublicationUID) return nullptr;
    return kr_exact_or_cast<KRHPhotoObjectImpl>(
        mDistantPhotosByPublicationUID->storedObjectForKey(publicationUID, publicationUID->hash()).get());
}

Ref<NSArray> KRHDiffUpdateBackgroundSetDistantProxy::allPublicationUIDs() {
    return mDistantPhotosByPublicationUID ? mDistantPhotosByPublicationUID->allKeys() : NSArray::array();
}

id KRHDiffUpdateBackgroundSetDistantProxy::objectForPublicationUID(const Ref<NSString> &publicationUID) {
    auto answer = NSMutableDictionary::dictionary();
    if (auto photo = snapshotPhoto(publicationUID)) answer->setObject(photo, KRHUpdatePhotoObjectKey.str());
    return answer;
}

Ref<NSNumber> KRHDiffUpdateBackgroundSetDistantProxy::contentVersionForObjectPublicationUID(
    const Ref<NSString> &publicationUID) {
    auto photo = snapshotPhoto(publicationUID);
    return photo ? photo->contentVersion() : nullptr;
}

Ref<NSNumber> KRHDiffUpdateBackgroundSetDistantProxy::propertiesVersionForObjectPublicationUID(
    const Ref<NSString> &publicationUID) {
    auto photo = snapshotPhoto(publicationUID);
    return photo ? photo->propertiesVersion() : nullptr;
}

Ref<NSString> KRHDiffUpdateBackgroundSetDistantProxy::sourceUIDForObjectPublicationUID(
    const Ref<NSString> &publicationUID) {
    auto photo = snapshotPhoto(publicationUID);
    return photo ? photo->sourceUID() : nullptr;
}

KRHDiffPhotoVersions KRHDiffUpdateBackgroundSetDistantProxy::versionsForObjectPublicationUID(
    const Ref<NSString> &publicationUID) {
    auto photo = snapshotPhoto(publicationUID);
    return photo ? photo->versionNumbers() : KRHDiffPhotoVersions{};
}

Ref<NSString> KRHDiffUpdateBackgroundSetDistantProxy::albumSourceUID() {
    return mDistantAlbum ? kr_cast<NSString>(mDistantAlbum->photoDBExportedProperties()->objectForKey(kSourceUIDKey.str()))
                         : nullptr;
}

// ---- objects --------------------------------------------------------------------------------

void KRHDiffUpdateBackgroundSetDistantProxy::deleteObjectForPublicationUID(const Ref<NSString> &publicationUID) {
    auto *s = service();
    if (s && !s->deleteDistantPhoto(snapshotPhoto(publicationUID), 0)) manageError(s->error());
}

void KRHDiffUpdateBackgroundSetDistantProxy::createObjectForPublicationUID(const Ref<NSString> &, const id &object) {
    auto *s = service();
    if (!s || !KRHPhotoObject(object)) return;
    s->createDistantPhotoFromLocalPhoto(object);
    if (mLocalAlbum) mLocalAlbum->save();
}

void KRHDiffUpdateBackgroundSetDistantProxy::updateObjectForPublicationUID(const Ref<NSString> &, const id &object) {
    if (auto *s = service(); s && KRHPhotoObject(object)) s->updateDistantPropertiesFromLocalPhoto(object);
}

// ---- sizes ----------------------------------------------------------------------------------

NSUInteger KRHDiffUpdateBackgroundSetDistantProxy::requestedSizes() const {
    auto n = mLocalAlbum ? kr_cast<NSNumber>(mLocalAlbum->photoDBLocalProperties()->objectForKey(kRequestedSizesKey.str()))
                         : nullptr;
    return n ? NSUInteger(n->unsignedLongLongValue()) : 0;
}

NSUInteger KRHDiffUpdateBackgroundSetDistantProxy::wantedLargeSize() const {
    return requestedSizes() & KRHPhotoSizeOptimisedLarge ? KRHPhotoSizeOptimisedLarge : KRHPhotoSizeActualLarge;
}

bool KRHDiffUpdateBackgroundSetDistantProxy::wantsOriginal(const id &photo) const {
    auto *p = KRHPhotoObject(photo);
    auto movie = p ? kr_cast<NSNumber>(p->informationForKey("KRHPublishPhotoIsMovie"_ns)) : nullptr;
    return (movie && movie->boolValue()) || (requestedSizes() & KRHPhotoSizeOriginal);
}

// Stores a changed set of sizes on the photo and tells the service.
bool KRHDiffUpdateBackgroundSetDistantProxy::storeExistingSizes(const id &photo, NSUInteger before, NSUInteger after) {
    if (before != after) {
        KRHPhotoObject(photo)->setInformation(NSNumber::numberWithUnsignedLongLong(after), kExistingSizesKey.str());
        service()->updateExistingSizes(after, photo);
    }
    return true;
}

id KRHDiffUpdateBackgroundSetDistantProxy::preparePreviewObjectForPublicationUID(const Ref<NSString> &,
                                                                                 const id &object) {
    auto *s = service();
    return s && KRHPhotoObject(object) ? s->prepareDistantImageFromLocalPhoto(object, KRHPhotoSizePreview) : nullptr;
}

bool KRHDiffUpdateBackgroundSetDistantProxy::updatePreviewObjectForPublicationUID(const Ref<NSString> &,
                                                                                  const id &object,
                                                                                  const id &contextInfo) {
    auto *s = service();
    if (!s || !KRHPhotoObject(object)) return false;
    if (!s->updateDistantImageFromLocalPhoto(object, KRHPhotoSizePreview, contextInfo)) return false;
    NSUInteger existing = KRHExistingSizesOfPhoto(object);
    KRHPhotoObject(object)->setInformation(NSNumber::numberWithUnsignedLongLong(existing | KRHPhotoSizePreview),
                                           kExistingSizesKey.str());
    s->updateExistingSizes(existing | KRHPhotoSizePreview, object);
    return true;
}

id KRHDiffUpdateBackgroundSetDistantProxy::prepareFullObjectForPublicationUID(const Ref<NSString> &,
                                                                              const id &object) {
    auto *s = service();
    if (!s || !KRHPhotoObject(object) || !(requestedSizes() & KRHPhotoSizeLarge)) return nullptr;
    return s->prepareDistantImageFromLocalPhoto(object, wantedLargeSize());
}

bool KRHDiffUpdateBackgroundSetDistantProxy::updateFullObjectForPublicationUID(const Ref<NSString> &,
                                                                               const id &object,
                                                                               const id &contextInfo) {
    auto *s = service();
    if (!s || !KRHPhotoObject(object)) return false;
    const NSUInteger existing = KRHExistingSizesOfPhoto(object);
    NSUInteger after = existing;
    if (requestedSizes() & KRHPhotoSizeLarge) {
        if (!s->updateDistantImageFromLocalPhoto(object, wantedLargeSize(), contextInfo)) return false;
        after = (existing & ~KRHPhotoSizeLarge) | wantedLargeSize();
    } else if (existing & KRHPhotoSizeLarge) {
        if (!s->deleteDistantPhoto(object, KRHPhotoSizeLarge)) return false;
        after = existing & ~KRHPhotoSizeLarge;
    }
    storeExistingSizes(object, existing, after);
    completeOverlay(false);
    KRHPhotoObject(object)->setInformation(nullptr, kLargeImagePendingKey.str());
    return true;
}

id KRHDiffUpdateBackgroundSetDistantProxy::prepareOriginalObjectForPublicationUID(const Ref<NSString> &,
                                                                                  const id &object) {
    auto *s = service();
    if (!s || !KRHPhotoObject(object) || !wantsOriginal(object)) return nullptr;
    if (KRHExistingSizesOfPhoto(object) & KRHPhotoSizeOriginal) return nullptr;
    return s->prepareDistantImageFromLocalPhoto(object, KRHPhotoSizeOriginal);
}

bool KRHDiffUpdateBackgroundSetDistantProxy::updateOriginalObjectForPublicationUID(const Ref<NSString> &,
                                                                                   const id &object,
                                                                                   const id &contextInfo) {
    auto *s = service();
    if (!s || !KRHPhotoObject(object)) return false;
    const NSUInteger existing = KRHExistingSizesOfPhoto(object);
    const bool present = existing & KRHPhotoSizeOriginal, wanted = wantsOriginal(object);
    NSUInteger after = existing;
    if (present && !wanted) {
        if (!s->deleteDistantPhoto(object, KRHPhotoSizeOriginal)) return false;
        after = existing & ~KRHPhotoSizeOriginal;
    } else if (wanted && !present) {
        if (!s->updateDistantImageFromLocalPhoto(object, KRHPhotoSizeOriginal, contextInfo)) return false;
        after = existing | KRHPhotoSizeOriginal;
    }
    storeExistingSizes(object, existing, after);
    completeOverlay(false);
    return true;
}

void KRHDiffUpdateBackgroundSetDistantProxy::completeOverlay(bool final) {
    auto *s = service();
    if (!s) return;
    bool failed = false;
    if (s->hasPendingOperations(final)) {
        s->updatePublishPermissions();
        failed = manageError(s->processPendingOperations(final));
    }
    if (final && mLocalAlbum) mLocalAlbum->prepareToSync();
    if (!failed && mLocalAlbum) mLocalAlbum->setIsLive(true);
}

void KRHDiffUpdateBackgroundSetDistantProxy::abortOperation() {
    mShouldAbort = true;
    if (auto *s = service()) s->abortOperation();
}

// ---- downloads ------------------------------------------------------------------------------

id KRHDiffUpdateBackgroundSetDistantProxy::loadPreviewForObjectWithPublicationUID(const Ref<NSString> &uid) {
    return load(Load::Preview, uid);
}

id KRHDiffUpdateBackgroundSetDistantProxy::loadFullForObjectWithPublicationUID(const Ref<NSString> &uid) {
    return load(Load::Full, uid);
}

id KRHDiffUpdateBackgroundSetDistantProxy::loadOriginalForObjectWithPublicationUID(const Ref<NSString> &uid) {
    return load(Load::Original, uid);
}

id KRHDiffUpdateBackgroundSetDistantProxy::load(Load kind, const Ref<NSString> &publicationUID) {
    auto *s = service();
    auto local = mLocalPhotosByPublicationUID && publicationUID
                     ? kr_cast<KRHPhotoObjectImpl>(mLocalPhotosByPublicationUID->objectForKey(publicationUID))
                     : nullptr;
    if (!s || !local) return nullptr;
    auto distant = snapshotPhoto(publicationUID);
    const bool fromThisSource = !subscribing() && distant && sameID(albumSourceUID(), distant->sourceUID());
    const LoadKind &how = kLoads[int(kind)];
    bool needed = false;
    KRPerformOnMainThread(
        [&] {
            needed = kind == Load::Preview ? local->thumbnailIsNeeded()
                     : kind == Load::Full  ? local->imageIsNeeded()
                                           : local->originalIsNeeded();
            if (needed) local->setInformation(nullptr, NSString::stringWithUTF8String(how.markerKey));
        },
        true);
    auto answer = NSMutableDictionary::dictionary();
    if (needed && !fromThisSource) {
        mLocalAlbum->setCurrentPhotoBeingUpdated(local);
        if (mParentOperation) mParentOperation->sendProgressNotification();
        if (auto bytes = s->getDistantPhoto(distant, how.size)) answer->setObject(bytes, how.dataKey.str());
    } else if (mParentOperation) {
        mParentOperation->sendProgressNotification();
    }
    if (distant) answer->setObject(distant, KRHUpdatePhotoObjectKey.str());
    mLocalAlbum->setCurrentPhotoBeingUpdated(nullptr);
    return answer;
}

// ---- task order -----------------------------------------------------------------------------

// The source check of an upload: a task stays unless the service's photo
// names a source (its own, else the album's) that the local photo lacks or
// differs from.
bool KRHDiffUpdateBackgroundSetDistantProxy::keepsSourceCheck(NSInteger kind, const Ref<NSString> &uid) {
    const bool checked = kind == KRHDiffTaskUploadPreview || kind == KRHDiffTaskRefreshPreview ||
                         kind == KRHDiffTaskUploadOriginal ||
                         ((kind == KRHDiffTaskRefreshFull || kind == KRHDiffTaskUploadFull) &&
                          service()->supportsSourceGUID());
    auto distant = checked ? snapshotPhoto(uid) : nullptr;
    if (!distant) return true;
    auto distantSource = distant->sourceUID() ? distant->sourceUID() : albumSourceUID();
    if (!distantSource) return true;
    auto local = mLocalAlbum ? kr_cast<KRHPhotoObjectImpl>(mLocalAlbum->photoWithUID(uid)) : nullptr;
    auto localSource = local ? local->sourceUID() : nullptr;
    return localSource && sameID(localSource, distantSource);
}

Ref<NSArray> KRHDiffUpdateBackgroundSetDistantProxy::reorderedTasksFromArray(const Ref<NSArray> &tasks) {
    auto *s = service();
    if (!tasks || !s || !s->supportsDistantMetadataUpdates()) return tasks;
    const NSUInteger requested =
        requestedSizes() & (KRHPhotoSizeMedium | KRHPhotoSizeLarge | KRHPhotoSizeOriginal);
    enum { Create, Preview, Large, Original, DownPreview, DownLarge, DownOriginal, Update, kBuckets };
    auto bucketOf = [](NSInteger kind) -> int {
        switch (kind) {
        case KRHDiffTaskDistantCreate: return Create;
        case KRHDiffTaskUploadPreview: case KRHDiffTaskRefreshPreview: return Preview;
        case KRHDiffTaskRefreshFull: case KRHDiffTaskUploadFull: return Large;
        case KRHDiffTaskUploadOriginal: return Original;
        case KRHDiffTaskDownloadPreview: return DownPreview;
        case KRHDiffTaskDownloadFull: return DownLarge;
        case KRHDiffTaskDownloadOriginal: return DownOriginal;
        case KRHDiffTaskUpdate: return Update;
        default: return -1;
        }
    };
    std::vector<id> general;
    Ref<NSMutableDictionary> keyed[kBuckets];
    for (auto &k : keyed) k = NSMutableDictionary::dictionary();
    for (const auto &task : *tasks) {
        const NSInteger kind = kindOf(task);
        const int bucket = bucketOf(kind);
        auto uid = idOf(task);
        if (bucket < 0 || !uid) {
            general.push_back(task);
            continue;
        }
        if ((bucket == Preview || bucket == Large || bucket == Original) && !keepsSourceCheck(kind, uid)) continue;
        if (bucket == Large && requested)
            if (auto local = KRHPhotoObject(mLocalAlbum ? mLocalAlbum->photoWithUID(uid) : nullptr))
                local->setInformation(NSNumber::numberWithBool(true), kLargeImagePendingKey.str());
        keyed[bucket]->setObject(task, uid);
    }
    std::vector<id> ordered[kBuckets];
    auto collect = [&](const Ref<NSString> &key, std::initializer_list<int> buckets) {
        for (int b : buckets)
            if (id task = key ? keyed[b]->objectForKey(key) : nullptr) ordered[b].push_back(task);
    };
    auto distantPhotos = mDistantAlbum ? mDistantAlbum->allPhotos() : NSArray::array();
    for (const auto &photo : *distantPhotos) {
        auto *p = KRHPhotoObject(photo);
        auto publicationUID = p ? p->publicationUID() : nullptr;
        auto *operation = dynamic_cast<KRHDiffUpdateOperation *>(mParentOperation);
        auto key = operation && publicationUID ? operation->localIDForDistantID(publicationUID) : nullptr;
        collect(key ? key : publicationUID, {DownPreview, DownLarge, DownOriginal, Update});
    }
    if (mLocalAlbum) {
        auto photos = mLocalAlbum->allPhotos();
        std::vector<id> list(photos->begin(), photos->end());
        if (subscribing()) std::reverse(list.begin(), list.end());
        for (const auto &photo : list)
            if (auto *p = KRHPhotoObject(photo)) collect(p->UID(), {Create, Preview, Large, Original});
    }
    std::vector<id> out;
    bool creationsIn = false, previewsIn = false;
    auto append = [&](int bucket) { out.insert(out.end(), ordered[bucket].begin(), ordered[bucket].end()); };
    for (const auto &task : general) {
        const NSInteger kind = kindOf(task);
        if (kind > KRHDiffTaskDistantCreate && !creationsIn) append(Create), creationsIn = true;
        if (kind > KRHDiffTaskRefreshFull && !previewsIn) append(Preview), previewsIn = true;
        out.push_back(task);
    }
    if (!creationsIn) append(Create);
    if (!previewsIn) append(Preview);
    for (int bucket : {Large, Original, Update, DownPreview, DownLarge, DownOriginal}) append(bucket);
    return NSArray::arrayWithVector(std::move(out));
}

// ---- aligning the two sets ------------------------------------------------------------------

Ref<NSString> KRHPlainPathComponent(const id &name, const Ref<NSString> &fallback) {
    auto text = kr_cast<NSString>(name);
    if (!text) return fallback;
    std::string s = text->UTF8String();
    s.erase(std::remove(s.begin(), s.end(), '\0'), s.end());
    while (!s.empty() && s.back() == '/') s.pop_back();
    if (auto slash = s.rfind('/'); slash != std::string::npos) s.erase(0, slash + 1);
    if (s.empty() || s == "." || s == "..") return fallback;
    return NSString::stringWithUTF8String(s);
}

namespace {

constexpr NSStringConstant kUserOrderKey{"KRHPublishSetUserOrderKey"};
constexpr NSStringConstant kOriginalUserOrderKey{"KRHPublishSetOriginalUserOrderKey"};
constexpr NSStringConstant kUploadPathKey{"KRHPublishPhotoUploadPath"};
constexpr NSStringConstant kPhotoURLKey{"KRHPublishPhotoURLKey"};

// The address with every byte outside a URL's characters escaped, "&", "+"
// and "?" too; "%" stays as it is.
std::string escapedURLString(const std::string &s) {
    static const char kKept[] = "-._~:/#[]@!$'()*,;=%";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) && c < 0x80) out += char(c);
        else if (c && std::strchr(kKept, c)) out += char(c);
        else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", c);
            out += hex;
        }
    }
    return out;
}

std::string beforeEscapedQuery(const std::string &s) { return s.substr(0, s.find("%3F")); }

bool sameText(const std::string &a, const std::string &b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower((unsigned char)x) == std::tolower((unsigned char)y);
           });
}

bool nameTaken(const std::vector<Ref<NSString>> &taken, const Ref<NSString> &name) {
    for (const auto &t : taken)
        if (t->caseInsensitiveCompare(name) == NSOrderedSame) return true;
    return false;
}

}  // namespace

Ref<NSMutableArray> KRHDiffUpdateBackgroundSetDistantProxy::distantUserOrder() {
    auto properties = mDistantAlbum->photoDBExportedProperties();
    auto order = kr_cast<NSString>(properties->objectForKey(kUserOrderKey.str()));
    if (!order) {
        properties->removeObjectForKey(kOriginalUserOrderKey.str());
        return NSMutableArray::array();
    }
    properties->setObject(order, kOriginalUserOrderKey.str());
    if (service()->publicationIDsAreCaseInsensitive()) order = order->lowercaseString();
    return NSMutableArray::arrayWithArray(order->componentsSeparatedByString(","_ns));
}

void KRHDiffUpdateBackgroundSetDistantProxy::removeUnwantedDistantPhotos(const Ref<NSMutableArray> &order) {
    auto unwanted = subscribeUnwantedPhotoUIDs(id(mLocalAlbum));
    if (!unwanted || unwanted->count() == 0) return;
    auto photos = mDistantAlbum->allPhotos();
    for (NSUInteger i = photos->count(); i-- > 0;) {
        auto *p = KRHPhotoObject(photos->objectAtIndex(i));
        auto publicationUID = p ? p->publicationUID() : nullptr;
        Ref<NSString> listed;
        auto candidates = unwanted->allObjects();
        for (const auto &u : *candidates)
            if (sameID(kr_cast<NSString>(u), publicationUID)) listed = kr_cast<NSString>(u);
        if (!listed) continue;
        mDistantAlbum->removePhoto(photos->objectAtIndex(i));
        unwanted->removeObject(listed);
        for (NSUInteger j = order->count(); j-- > 0;)
            if (sameID(kr_cast<NSString>(order->objectAtIndex(j)), publicationUID)) order->removeObjectAtIndex(j);
    }
    mDistantAlbum->photoDBExportedProperties()->setObject(order->componentsJoinedByString(","_ns), kUserOrderKey.str());
}

void KRHDiffUpdateBackgroundSetDistantProxy::removeDuplicateDistantPhotos() {
    auto photos = mDistantAlbum->allPhotos();
    std::vector<Ref<NSString>> seen;
    for (NSUInteger i = photos->count(); i-- > 0;) {
        auto *p = KRHPhotoObject(photos->objectAtIndex(i));
        auto publicationUID = p ? p->publicationUID() : nullptr;
        if (!publicationUID) continue;
        bool already = false;
        for (const auto &s : seen) already = already || s->isEqualToString(publicationUID);
        if (already) mDistantAlbum->removePhoto(photos->objectAtIndex(i));
        else seen.push_back(publicationUID);
    }
}

Ref<KRHPhotoObjectImpl> KRHDiffUpdateBackgroundSetDistantProxy::addLocalPhotoForDistantPhoto(
    const Ref<KRHPhotoObjectImpl> &distant) {
    auto publicationUID = distant->publicationUID();
    auto photo = makeRef<KRHPhotoObjectImpl>();
    photo->setPublicationUID(publicationUID);
    auto take = [&](const char *key) {
        if (id value = distant->informationForKey(S_(key))) photo->setInformation(value, S_(key), false);
    };
    if (!subscribing()) take("TBPhotoRollID");
    take("KRHPublishPhotoIsMovie");
    for (const char *key : {"KRHPublishPhotoUploadPath", "KRHPublishPhotoOriginalFilename",
                            "KRHPublishPhotoOriginalImagePath", "KRHPublishPhotoLargeImagePath"})
        if (id value = distant->informationForKey(S_(key)))
            photo->setInformation(KRHPlainPathComponent(value, publicationUID), S_(key), false);
    if (!subscribing()) take("KRHPublicationSourceUIDKey");
    mLocalAlbum->addPhoto(photo);
    for (const char *key : {"KRHPublishPhotoPreviewURLKey", "KRHPublishPhotoURLKey"})
        if (id value = distant->informationForKey(S_(key))) photo->setInformation(value, S_(key));
    for (const char *key : {"KRHPhotoObjectMustDownloadPreviewImage", "KRHPhotoObjectMustDownloadFullImage"})
        photo->setInformation(NSNumber::numberWithBool(true), S_(key));
    photo->setPropertiesVersion(NSNumber::numberWithUnsignedLongLong(0));
    photo->setContentVersion(NSNumber::numberWithUnsignedLongLong(0));
    return photo;
}

void KRHDiffUpdateBackgroundSetDistantProxy::compareMatchedPhotos(const Ref<KRHPhotoObjectImpl> &local,
                                                                  const Ref<KRHPhotoObjectImpl> &distant) {
    auto *s = service();
    s->matchLocalPhoto(local, distant);
    auto localSource = kr_cast<NSString>(mLocalAlbum->photoDBLocalProperties()->objectForKey(kSourceUIDKey.str()));
    if (!subscribing() && sameID(localSource, distant->sourceUID())) {
        auto existing = KRHExistingSizesOfPhoto(distant) & KRHPhotoSizeLarge;
        if (existing != (requestedSizes() & KRHPhotoSizeLarge))
            mLocalAlbum->markDiffBagChangedToState(KRHDiffStateUpdatedFull, local);
    }
    auto localURL = kr_cast<NSString>(local->informationForKey(kPhotoURLKey.str()));
    auto distantURL = kr_cast<NSString>(distant->informationForKey(kPhotoURLKey.str()));
    if (!s->supportsDistantPhotoUpdates() || !localURL || !distantURL || localURL->isEqualToString(distantURL)) return;
    if (sameText(beforeEscapedQuery(escapedURLString(localURL->UTF8String())),
                 beforeEscapedQuery(distantURL->UTF8String())))
        return;
    if (subscribing()) mLocalAlbum->markDiffBagChangedToStateForDistantPhotoObject(KRHDiffStateModifiedContent, distant);
    else mLocalAlbum->markDiffBagChangedToState(KRHDiffStateModifiedContent, local);
}

void KRHDiffUpdateBackgroundSetDistantProxy::nameUnmatchedLocalPhotos(const std::vector<id> &unmatched,
                                                                      std::vector<Ref<NSString>> &taken) {
    for (const auto &photo : unmatched) {
        auto name = krh_stringByCleaningForServer(service()->rootNameForPhoto(photo));
        if (!name) continue;
        for (bool first = true; nameTaken(taken, name); first = false)
            name = StringUtil::incrementTrailingCount(name, "_"_ns, first);
        KRHPhotoObject(photo)->setInformation(name, kUploadPathKey.str());
        taken.push_back(name);
    }
}

void KRHDiffUpdateBackgroundSetDistantProxy::reorderAndPrepareLocalSet() {
    if (!service() || !mLocalAlbum || !mDistantAlbum) return;
    mLocalAlbum->beginChangeSession();
    auto order = distantUserOrder();
    removeUnwantedDistantPhotos(order);
    removeDuplicateDistantPhotos();
    auto localPhotos = mLocalAlbum->allPhotos();
    std::vector<id> unmatched(localPhotos->begin(), localPhotos->end());
    std::vector<Ref<NSString>> taken;
    auto byPublicationUID = allPhotosByPublicationUID(id(mLocalAlbum));
    auto distantPhotos = mDistantAlbum->allPhotos();
    for (const auto &d : *distantPhotos) {
        auto distant = kr_cast<KRHPhotoObjectImpl>(d);
        if (!distant) continue;
        auto local = kr_cast<KRHPhotoObjectImpl>(byPublicationUID->objectForKey(distant->publicationUID()));
        if (!local) {
            local = addLocalPhotoForDistantPhoto(distant);
        } else {
            if (auto upload = kr_cast<NSString>(distant->informationForKey(kUploadPathKey.str())))
                taken.push_back(upload);
            std::erase_if(unmatched, [&](const id &p) { return p.get() == local.get(); });
        }
        compareMatchedPhotos(local, distant);
    }
    if (!subscribing()) nameUnmatchedLocalPhotos(unmatched, taken);
    mLocalAlbum->endChangeSession();
}

// ---- before and after the tasks -------------------------------------------------------------

namespace {

constexpr NSStringConstant kURLErrorDomain{"NSURLErrorDomain"};
constexpr NSInteger kFileDoesNotExist = -1100;
constexpr NSStringConstant kVersionKey{"KRHPublishSetVersionKey"};
constexpr NSStringConstant kTypeKey{"KRHPublicationTypeKey"};
constexpr NSStringConstant kErrorKey{"KRHPublicationErrorKey"};

bool isMissingFile(const Ref<NSError> &error) {
    return error && error->domain() && error->domain()->isEqualToString(kURLErrorDomain.str()) &&
           error->code() == kFileDoesNotExist;
}

uint64_t versionIn(const Ref<NSMutableDictionary> &properties) {
    auto n = kr_cast<NSNumber>(properties->objectForKey(kVersionKey.str()));
    return n ? n->unsignedLongLongValue() : 0;
}

}  // namespace

Ref<KRHArchivedPhotoDB> KRHDiffUpdateBackgroundSetDistantProxy::readDistantAlbum() {
    auto *s = service();
    auto directory = s->directoryName();
    auto album = makeRef<KRHArchivedPhotoDB>();
    Ref<KRHArchivedPhotoDB> result = s->readDistantAlbumIntoDB(album, id(mLocalAlbum)) ? album : nullptr;
    auto error = s->error();
    if (!directory) {
        if (isMissingFile(error)) s->setError(nullptr);  // no album yet is no error
        return result;
    }
    if (result) return result;
    if (error && !isMissingFile(error)) {
        manageError(error);
        return nullptr;
    }
    auto info = error && error->userInfo() ? NSMutableDictionary::dictionaryWithDictionary(error->userInfo())
                                           : NSMutableDictionary::dictionary();
    info->setObject(NSNumber::numberWithInt(404), "KRH_HTTP_STATUS_CODE"_ns);
    info->setObject(NSNumber::numberWithBool(true), "KRH_ALBUM_ERROR"_ns);
    manageError(NSError::errorWithDomain(error ? error->domain() : kURLErrorDomain.str(),
                                         error ? error->code() : kFileDoesNotExist, info));
    return nullptr;
}

// Equal versions: the service's user order, in local UIDs, becomes the local one.
void KRHDiffUpdateBackgroundSetDistantProxy::copyDistantUserOrder() {
    auto order = kr_cast<NSString>(mDistantAlbum->photoDBExportedProperties()->objectForKey(kUserOrderKey.str()));
    auto ids = order ? NSMutableArray::arrayWithArray(order->componentsSeparatedByString(","_ns))
                     : NSMutableArray::array();
    for (NSUInteger i = 0; i < ids->count(); ++i) {
        auto local = kr_cast<KRHPhotoObjectImpl>(mLocalPhotosByPublicationUID->objectForKey(ids->objectAtIndex(i)));
        if (local && local->UID()) ids->replaceObjectAtIndex(i, local->UID());
    }
    auto joined = ids->componentsJoinedByString(","_ns);
    auto properties = mLocalAlbum->photoDBLocalProperties();
    auto current = kr_cast<NSString>(properties->objectForKey(kUserOrderKey.str()));
    if (!current || !current->isEqualToString(joined)) properties->setObject(joined, kUserOrderKey.str());
    mLocalAlbum->updatePhotosOrder(service()->supportsUserOrderNatively());
}

void KRHDiffUpdateBackgroundSetDistantProxy::settleAlbumProperties() {
    auto *s = service();
    int direction = 0;  // 1 push, 2 pull, 0 only the order
    if (subscribing()) direction = 2;
    else if (!mDistantAlbum) direction = 1;
    else {
        const uint64_t mine = versionIn(mLocalAlbum->photoDBExportedProperties());
        const uint64_t theirs = versionIn(mDistantAlbum->photoDBExportedProperties());
        direction = mine > theirs ? 1 : mine < theirs ? 2 : 0;
    }
    if (direction == 0) return copyDistantUserOrder();
    mAlbumPropertyDirection = direction;
    if (direction == 1) {
        s->updateDistantAlbumProperties();
        if (mDistantAlbum) mDistantAlbum->updatePhotosOrder(true);
        return;
    }
    s->updateLocalAlbumProperties();
    mLocalAlbum->updatePhotosOrder(s->supportsUserOrderNatively());
    if (mDistantAlbum)
        mLocalAlbum->setVersion(NSNumber::numberWithUnsignedLongLong(versionIn(mDistantAlbum->photoDBExportedProperties())));
}

void KRHDiffUpdateBackgroundSetDistantProxy::stampLocalProperties() {
    auto properties = mLocalAlbum->photoDBExportedProperties();
    if (!subscribing()) {
        properties->setObject(NSDate::date(), "KRHPublishLatestDateKey"_ns);
        if (!properties->objectForKey(KRHPublicationUIDKey.str()))
            properties->setObject(NSUUID::UUID()->UUIDString(), KRHPublicationUIDKey.str());
        return;
    }
    if (mDistantAlbum) properties->addEntriesFromDictionary(mDistantAlbum->photoDBExportedProperties());
    if (auto name = mLocalAlbum->readableName()) properties->setObject(name, "KRHPublishSetNameKey"_ns);
    properties->setObject("KRHSubscribedSetType"_ns, kTypeKey.str());
    properties->removeObjectForKey(kErrorKey.str());
}

bool KRHDiffUpdateBackgroundSetDistantProxy::prepareForSyncOperation(KRHDiffUpdateOperationProtocol *operation) {
    mParentOperation = operation;
    auto *s = service();
    if (!s || !s->initSession()) return false;
    auto *diffOperation = dynamic_cast<KRHDiffUpdateOperation *>(operation);
    auto *localProxy = diffOperation ? kr_cast<KRHDiffUpdateBackgroundSetLocalProxy>(diffOperation->localProxy()).get()
                                     : nullptr;
    auto album = localProxy ? localProxy->localAlbum() : nullptr;
    if (!album) KRHFatalStop("[[diffUpdateOperation localProxy] localAlbum] is nil"_ns);
    setLocalAlbum(album.get());
    auto distant = readDistantAlbum();
    if ((!distant && subscribing()) || (operation && operation->error())) return false;
    setDistantAlbum(distant);
    KRPerformOnMainThread([this] { reorderAndPrepareLocalSet(); }, true);
    setLocalAlbum(album.get());
    if (!distant)
        s->createDistantAlbumWithUUID(
            kr_cast<NSString>(mLocalAlbum->photoDBExportedProperties()->objectForKey("KRHPublishSetUIDKey"_ns)));
    settleAlbumProperties();
    if (!subscribing()) {
        if (!distant) {
            completeOverlay(false);
            mLocalAlbum->setIsLive(false);
        }
        if (!s->setUpContributionAddress(mAlbumPropertyDirection)) return false;
    }
    mLocalAlbum->prepareToSync();
    stampLocalProperties();
    mLocalAlbum->save();
    return true;
}

bool KRHDiffUpdateBackgroundSetDistantProxy::concludeSyncOperation(KRHDiffUpdateOperationProtocol *operation) {
    auto *s = service();
    if (!s || !mLocalAlbum) return false;
    mLocalAlbum->markDirty();
    s->concludeOperation();
    auto properties = mLocalAlbum->photoDBExportedProperties();
    if (subscribing()) {
        properties->setObject("KRHSubscribedSetType"_ns, kTypeKey.str());
        properties->setObject(NSDate::date(), "KRHSubscribeLatestDateKey"_ns);
    } else {
        if (operation && operation->error()) return false;
        auto *diffOperation = dynamic_cast<KRHDiffUpdateOperation *>(operation);
        if (diffOperation && diffOperation->shouldAbortNow()) completeOverlay(true);
        properties->setObject(NSDate::date(), "KRHPublishLatestDateKey"_ns);
        properties->setObject("KRHPublishedSetType"_ns, kTypeKey.str());
    }
    mLocalAlbum->save();
    s->cleanupOperation();
    return !(operation && operation->error());
}

// ---- What the plug-in may ask of the sync about addresses and names

Ref<NSString> KRHDiffUpdateBackgroundSetDistantProxy::stringByURLQuoting(const Ref<NSString> &string) {
    auto quoted = CFURLCreateStringByAddingPercentEscapes(nullptr, string, "@?"_ns, nullptr, NSUTF8StringEncoding);
    return quoted ? quoted : string;
}

Ref<NSString> KRHDiffUpdateBackgroundSetDistantProxy::stringByURLUnquoting(const Ref<NSString> &string) {
    auto plain = CFURLCreateStringByReplacingPercentEscapes(nullptr, string, ""_ns);
    return plain ? plain : string;
}

Ref<NSString> KRHDiffUpdateBackgroundSetDistantProxy::uriForURL(const Ref<NSURL> &url) {
    if (!url) return nullptr;
    Ref<NSString> path = url->path();
    if (!path || !path->length()) return nullptr;
    Ref<NSString> query = url->query();
    return query ? NSString::stringWithFormat("%@?%@"_ns, path, query) : path;
}

Ref<NSString> KRHDiffUpdateBackgroundSetDistantProxy::albumPath() {
    auto *plugin = KRHPublishService(mService);
    if (!plugin) return nullptr;
    Ref<NSString> path = plugin->path() ? plugin->path() : ""_ns;
    Ref<NSString> directory = plugin->directoryName();
    return directory ? path->stringByAppendingPathComponent(directory) : path;
}

Ref<NSString> KRHDiffUpdateBackgroundSetDistantProxy::pathForItemNamed(const Ref<NSString> &name) {
    auto album = albumPath();
    return album && name ? album->stringByAppendingPathComponent(name) : album;
}

Ref<NSArray> KRHDiffUpdateBackgroundSetDistantProxy::_derivativePathsForAlbum(const Ref<KRHArchivedPhotoDB> &album) {
    auto paths = NSMutableArray::array();
    auto *plugin = KRHPublishService(mService);
    auto photos = plugin && album ? album->allPhotos() : nullptr;
    if (!photos) return paths;
    for (const id &photo : *photos)
        if (auto path = plugin->rootPathForPhoto(photo)) paths->addObject(path);
    return paths;
}

Ref<NSString> KRHDiffUpdateBackgroundSetDistantProxy::imageFileNameForDistantobjectPublicationUID(
    const Ref<NSString> &publicationUID) {
    auto photo = snapshotPhoto(publicationUID);
    auto path = photo ? kr_cast<NSString>(photo->informationForKey("KRHPublishPhotoUploadPath"_ns)) : nullptr;
    return path ? path->lastPathComponent() : nullptr;
}

Ref<NSString> KRHDiffUpdateBackgroundSetDistantProxy::previewFileNameForDistantobjectPublicationUID(
    const Ref<NSString> &publicationUID) {
    auto photo = snapshotPhoto(publicationUID);
    auto path = photo ? kr_cast<NSString>(photo->informationForKey("KRHPublishPhotoPreviewURLKey"_ns)) : nullptr;
    return path ? path->lastPathComponent() : nullptr;
}

#include "Publish/Albums/PublishUploadImages.h"

#include "Export/ExportMgr.h"
#include "Publish/KRHPluginManager.h"
#include "Publish/KRHPublishServiceProtocol.h"

#include "model/KRImageServices.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>

namespace {

constexpr float kOtherKindQuality = 0.6f;

id qualityValue(int kind, KRHNimboUtilsProtocol &utilities) {
    switch (kind) {
    case kUploadThumbnailQuality: return utilities.thumbnailQuality();
    case kUploadImageQuality: return utilities.imageQuality();
    case kUploadScrubSpriteQuality: return utilities.scrubSpriteQuality();
    case kUploadPosterFrameQuality: return utilities.posterFrameQuality();
    case kUploadBestQuality: return utilities.bestQuality();
    default: return nullptr;
    }
}

// A temporary path for the photo's JPEG copy, named inside a transaction of its library.
Ref<NSString> tempPathFor(KRPhotoInfo *photo) {
    KRLibraryStore *db = photo->database();
    if (db) db->beginTransaction();
    Ref<NSString> path = TempImageManager::tempPathForPhoto(photo, kKRFormatJPEG);
    if (db) db->endTransaction();
    return path;
}

}  // namespace

float PublishUploadImages::qualityForKind(int kind, KRHNimboUtilsProtocol *utilities) {
    auto number = utilities ? kr_cast<NSNumber>(qualityValue(kind, *utilities)) : nullptr;
    return number ? number->floatValue() : kOtherKindQuality;
}

int32_t PublishUploadImages::metadataForKind(int kind) {
    const bool plain = kind == kUploadImageQuality || kind == kUploadBestQuality;
    int32_t metadata = plain ? 3 : 7;
    if (NSUserDefaults::standardUserDefaults()->boolForKey("PublishPlaceInfo"_ns)) metadata |= kExportMetadataGPS;
    return metadata;
}

Ref<TBPhotoRefImpl> PublishUploadImages::refForPhoto(KRPhotoInfo *photo, const Ref<NSString> &uid, int kind,
                                                     NSUInteger maxDimensions) {
    if (!KRPhotoInfo::isValid(photo) || !uid) return nullptr;
    const float quality = qualityForKind(kind, KRHNimboUtils(KRHPluginManager::classNimboUtils()));
    Ref<NSString> path = tempPathFor(photo);
    if (!path) return nullptr;
    const auto side = uint32_t(std::min<NSUInteger>(maxDimensions, UINT32_MAX));
    CGSize size = ExportMgr::exportImage(photo, path, kKRFormatJPEG, quality, 0, side, side, metadataForKind(kind));
    if (size.width <= 0 || size.height <= 0) return nullptr;
    auto ref = makeRef<TBPhotoRefImpl>(uid);
    ref->setPath(path);
    ref->setIsTemporary(true);
    ref->setImageSize(NSSize{size.width, size.height});
    return ref;
}

Ref<NSString> PublishUploadImages::prepareSpriteForPhotos(const std::vector<KRPhotoInfo *> &photos,
                                                          float qualityValue, NSUInteger maxDimensions) {
    auto manager = makeRef<TempImageManager>();
    const auto side = uint32_t(std::min<NSUInteger>(maxDimensions, UINT32_MAX));
    for (KRPhotoInfo *photo : photos)
        if (KRPhotoInfo::isValid(photo)) manager->addPhoto(photo, side);
    const bool made = manager->prepareSpriteWithQuality(qualityValue);
    std::lock_guard<std::mutex> guard(mLock);
    mSprite = made ? manager : nullptr;
    return made ? manager->spritePath() : nullptr;
}

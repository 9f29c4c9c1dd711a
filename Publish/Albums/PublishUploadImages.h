// The images a sync uploads for a published album, made from its library
// photos through the export manager: a JPEG copy of one photo in the
// temporary folder, at the quality the gallery utilities give its kind, and
// the sprite sheet of the album's scrub strip. Both run on the calling
// (sync) thread.
#pragma once

#include "Publish/TBPhotoRef.h"
#include "Export/TempImageManager.h"

#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <mutex>
#include <vector>

class KRPhotoInfo;
class KRHNimboUtilsProtocol;

// Kinds of upload images: the quality asked of the gallery utilities.
enum : int {
    kUploadThumbnailQuality = 0,
    kUploadImageQuality = 1,
    kUploadScrubSpriteQuality = 2,
    kUploadPosterFrameQuality = 3,
    kUploadBestQuality = 4,
};

class PublishUploadImages {
public:
    // The JPEG quality of a kind: the utilities' value (their number as a
    // float); 0.6 for another kind, without utilities or without a value.
    static float qualityForKind(int kind, KRHNimboUtilsProtocol *utilities);
    // The export's metadata bits: IPTC and sRGB (IPTC only for the image and
    // best kinds), with the place when "PublishPlaceInfo" is on.
    static int32_t metadataForKind(int kind);

    // The photo exported as JPEG into a fresh temporary file, bounded by
    // maxDimensions on both sides (the format asked is not used: uploads
    // are JPEG). A temporary reference that deletes its file when released;
    // nil when nothing was written.
    static Ref<TBPhotoRefImpl> refForPhoto(KRPhotoInfo *photo, const Ref<NSString> &uid, int kind,
                                           NSUInteger maxDimensions);
    // The sprite sheet of the photos (cells of maxDimensions) at the
    // quality: its path, nil when none was made. The file stays until the
    // next sheet is asked for or these images go.
    Ref<NSString> prepareSpriteForPhotos(const std::vector<KRPhotoInfo *> &photos, float qualityValue,
                                         NSUInteger maxDimensions);

private:
    std::mutex mLock;
    Ref<TempImageManager> mSprite;  // the last sheet's manager, which owns its file
};

// Image I/O as the photo model sees it. The image subsystem (images/) sits
// above the model, implements these classes and installs its services at
// start-up (KRImageServices::setShared). Without one, every call gives the
// neutral answer: unknown format, zero sizes, nothing decoded or written.
//
// Format codes are four-character codes ('JPEG', 'TIFF', ...); '????' is
// unknown.
#pragma once

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"
#include "support/MessageChannel.h"
#include "support/SupportBase.h"

#include <cstdint>

inline constexpr uint32_t kKRFormatUnknown = FourCC("????");
inline constexpr uint32_t kKRFormatBlank = FourCC("    ");
inline constexpr uint32_t kKRFormatJPEG = FourCC("JPEG");
inline constexpr uint32_t kKRFormatTIFF = FourCC("TIFF");
inline constexpr uint32_t kKRFormatPNG = FourCC("PNGf");
inline constexpr uint32_t kKRFormatPICT = FourCC("PICT");
// 0, '????' and four spaces all mean unknown.
inline bool KRFormatIsUnknown(uint32_t format) {
    return format == 0 || format == kKRFormatUnknown || format == kKRFormatBlank;
}

// The metadata object of one image (EXIF and the like): the model reads and
// writes these members; the image subsystem's metadata record derives from it.
// The base keeps only the blob and answers "unknown" for every field.
class KRImageMetadata : public NSObject {
    KR_DECLARE_CLASS(KRImageMetadata, NSObject)
public:
    KRImageMetadata() = default;
    virtual void setData(const Ref<NSData> &data) { mData = data; }
    virtual Ref<NSData> data() const { return mData; }
    // Drops what need not be kept in the library (thumbnails, maker notes).
    virtual void stripExcessUserData() {}
    virtual Ref<NSString> model() const { return nullptr; }
    virtual int32_t isoSpeedRatings() const { return 0; }
    virtual int32_t flash() const { return 32767; }  // 32767: unknown
    virtual double shutterSpeed() const { return 0; }
    virtual double aperture() const { return 0; }
    virtual double focalLength() const { return 0; }
    virtual double gpsLatitude() const { return double(FLT_MAX); }
    virtual double gpsLongitude() const { return double(FLT_MAX); }
    virtual double gpsAltitude() const { return 0; }
    virtual void setGPSAltitude(double altitude, bool replace) {}
    virtual int32_t orientation() const { return 1; }
    virtual void setOrientation(int32_t orientation, bool replace) {}
    virtual Ref<NSDate> dateOriginal() const { return nullptr; }
    virtual void setDateOriginal(const Ref<NSDate> &date, bool replace) {}
    virtual Ref<NSDate> creationDate() const { return nullptr; }
    virtual void setCreationDate(const Ref<NSDate> &date, bool replace) {}
    virtual Ref<NSDate> dateTime() const { return nullptr; }
    virtual void setDateTime(const Ref<NSDate> &date, bool replace) {}
    virtual Ref<NSDate> dateDigitized() const { return nullptr; }
    virtual void setDateDigitized(const Ref<NSDate> &date, bool replace) {}
    // The metadata as image-properties dictionaries ({TIFF}, {Exif}, {GPS}) for
    // the image destinations; nil when there is none.
    virtual Ref<NSDictionary> getImageIOEXIFDictionary() const { return nullptr; }

private:
    Ref<NSData> mData;
};

// One decode of an image file.
struct KRImageImportRequest {
    Ref<NSString> path;
    uint32_t format = kKRFormatUnknown;
    CGSize targetSize{0, 0};  // zero: full size
    bool autoRotate = false;
    bool isRAW = false;
    bool noCache = false;
    bool loadingThumb = false;
    bool wantImageDataHash = false;
    Ref<NSString> rawMethodVersion;
    id rawLoadParams;
};

struct KRImageImportResult {
    CGImageRef image = nullptr;  // owned by the caller (CGImageRelease)
    CGSize size{0, 0};           // the size produced
    CGSize fullSize{0, 0};       // the file's full pixel size
    float rotation = 0;          // degrees the decoder turned the pixels
    float duration = 0;          // movies
    Ref<KRImageMetadata> metadata;
    Ref<NSData> colorProfile;  // ICC profile of the pixels, or nil
    id imageDataHash;
    Ref<NSString> rawMethodVersion;
    Ref<NSDictionary> properties;  // RAW information ("{Raw}") and the like
};

// Settings of one thumbnail rendering (the Thumbnailer's setters).
struct KRThumbnailRequest {
    int32_t quality = 0;
    uint32_t outputFormat = kKRFormatJPEG;
    float originalRotation = 0;
    float rotation = 0;
    uint32_t maxSize = 0, width = 0, height = 0;
    Ref<KRImageMetadata> userData;
    bool autoRotate = false;
};

// What one synchronous thumbnail rendering reports.
struct KRThumbnailResult {
    CGSize imageSize{0, 0};        // of the source (lastImageSize)
    CGSize thumbSize{0, 0};        // of the thumbnail (lastThumbSize)
    float appliedRotation = 0;     // the engine's rotation after the run (auto-rotation included)
    Ref<KRImageMetadata> metadata;  // the source's metadata, when the engine read it
};

class KRPhotoInfo;

class KRImageServices {
public:
    virtual ~KRImageServices() = default;

    // The installed services, or a neutral instance; install once at start-up.
    static KRImageServices &shared();
    static void setShared(KRImageServices *services);  // not owned; null restores the neutral one

    // ---- Formats
    virtual bool isMovieImageFormat(uint32_t format) { return false; }
    virtual bool isRawImageFormat(uint32_t format, const Ref<NSString> &path) { return false; }
    virtual Ref<NSString> getExtensionForImageFormat(uint32_t format) { return nullptr; }
    virtual uint32_t getImageFormatForExtension(const Ref<NSString> &extension) { return kKRFormatUnknown; }
    virtual uint32_t loadableImageFormatAtPath(const Ref<NSString> &path) { return kKRFormatUnknown; }
    // Pixel size of an image file (zero when unreadable).
    virtual CGSize bounds(const Ref<NSString> &path) { return CGSize{0, 0}; }
    // Pixel size of the first image of an image source (zero when unreadable).
    virtual CGSize imageSourcePixelSize(const Ref<NSString> &path) { return CGSize{0, 0}; }

    // ---- Metadata
    virtual Ref<KRImageMetadata> newImageMetadata(const Ref<NSData> &blob) {
        auto m = makeRef<KRImageMetadata>();
        m->setData(blob);
        return m;
    }
    virtual Ref<KRImageMetadata> getMetadata(const Ref<NSString> &path, uint32_t format) { return nullptr; }

    // ---- Decoding and writing
    // false (and no image) when the file cannot be decoded.
    virtual bool importImage(const KRImageImportRequest &request, KRImageImportResult &result) { return false; }
    // Writes an image in a format; 0 on success, -2003 when no writer exists
    // for the format, another negative status on failure.
    virtual int32_t exportImage(const Ref<NSString> &path, uint32_t format, CGImageRef image,
                                const Ref<KRImageMetadata> &metadata, const Ref<NSData> &colorProfile,
                                uint64_t *bytesWritten) {
        return -2003;
    }

    // ---- Full-size display
    // Queues the photo for the background full-size loader, which loads its
    // kind-7 image.
    virtual void loadFullSizePhoto(KRPhotoInfo *photo) {}

    // ---- Platform calls the model makes directly
    virtual double movieDurationSeconds(const Ref<NSString> &path) { return 0; }
    virtual bool movieHasMPEGVideo(const Ref<NSString> &path) { return false; }
    // A copy of an image file whose date metadata is the given photo date.
    virtual bool writeDateToImageFile(const Ref<NSString> &source, const Ref<NSString> &destination,
                                      uint32_t exporterSubtype, double photoDate) {
        return false;
    }
    // The colour profile an image file without one of its own should carry,
    // made from its metadata; nil when it has one or its metadata names none.
    virtual Ref<NSData> profileToEmbed(const Ref<NSString> &path) { return nullptr; }
    // A copy of an image file with a colour profile embedded.
    virtual bool copyEmbeddingProfile(const Ref<NSString> &source, const Ref<NSString> &destination,
                                      const Ref<NSData> &profile) {
        return false;
    }

    // ---- Thumbnails
    virtual bool createThumbnail(const KRThumbnailRequest &request, const Ref<NSString> &source,
                                 const Ref<NSString> &destination, CGSize *lastImageSize, CGSize *lastThumbSize) {
        return false;
    }
    // The same, reporting sizes, rotation and metadata; the default calls the form above.
    virtual bool createThumbnail(const KRThumbnailRequest &request, const Ref<NSString> &source,
                                 const Ref<NSString> &destination, KRThumbnailResult &result) {
        result.appliedRotation = request.rotation;
        result.metadata = request.userData;
        return createThumbnail(request, source, destination, &result.imageSize, &result.thumbSize);
    }
    virtual bool retrieveMetadata(const Ref<NSString> &path, Ref<KRImageMetadata> *metadata) { return false; }
    // retrieveMetadata that also reports the pixel sizes of the file and of its thumbnail.
    virtual bool retrieveMetadata(const Ref<NSString> &path, KRThumbnailResult &result) {
        result.imageSize = bounds(path);
        return retrieveMetadata(path, &result.metadata);
    }
    // Runs one thumbnail job on the thumbnailer's thread; when it ends, sends
    // 'thmc' (done) or 'thmf' (failed) to the receiver from that thread with
    // data1 = a job token and data2 = the info dictionary ("TMSourcePath",
    // "TMDestinationPath", "TMOriginalRotation", "TMUserData", "TMRotation").
    // false when no job was started.
    virtual bool startThumbnailJob(const KRThumbnailRequest &request, const Ref<NSString> &source,
                                   const Ref<NSString> &destination, bool useTempFile, MessageReceiver *receiver) {
        return false;
    }
};

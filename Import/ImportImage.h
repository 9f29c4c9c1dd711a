// The import's own decoding: each file is read into memory once
// (`ImportResource`) and decoded once into a 32-bit A, R, G, B raster
// (`ImportImage`), from which the turned full-size picture, the 480 px working
// copy, the 360 px thumbnail and the files written from them are made.
//
// Two decoders stand behind the image: the image-source one for bytes held as
// data (RAW files through the RAW decoder, TIFF-like files through the image
// sources), the graphics one for bytes held as a handle (JPEG through libjpeg,
// the other still formats through the image sources). Pictures above 2^28
// pixels are refused from their header, before any pixel memory is taken.
#pragma once
#include "images/ImageUserData.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSImage.h"

#include <cfloat>
#include <cstdint>
#include <memory>
#include <vector>

class ImportResource : public NSObject {
    KR_DECLARE_CLASS(ImportResource, NSObject)
public:
    ImportResource() = default;
    static Ref<ImportResource> importResourceWithNSData(const Ref<NSData> &data, const Ref<NSString> &sourcePath);
    // The handle form: bytes as the graphics decoder takes them.
    static Ref<ImportResource> importResourceWithHandle(const Ref<NSData> &handle, uint64_t size);
    // The plain-buffer form: neither decoder takes it.
    static Ref<ImportResource> importResourceWithData(std::vector<uint8_t> buffer, uint64_t size);

    const uint8_t *pointerToData() const;
    uint64_t size() const { return mSize; }
    Ref<NSData> handle() const { return mHandle; }
    Ref<NSData> nsData() const { return mNSData; }
    Ref<NSString> sourcePath() const { return mSourcePath; }
    // A held handle is also seen as data (the same bytes, not copied), with
    // the path as its source.
    void convertToData(const Ref<NSString> &path);

private:
    Ref<NSData> mNSData;
    Ref<NSData> mHandle;
    std::vector<uint8_t> mData;
    Ref<NSString> mSourcePath;
    uint64_t mSize = 0;
};

class ImportImage : public NSObject {
    KR_DECLARE_CLASS(ImportImage, NSObject)
public:
    explicit ImportImage(uint32_t imageFormat = 0);
    ~ImportImage() override;

    static constexpr uint32_t kMadeFormat = 0x3F3F3F3F;  // '????': scaled or turned
    static constexpr uint64_t kMaxPixels = uint64_t(1) << 28;

    // ---- Making images (nil when the decode fails)
    static Ref<ImportImage> importImageFromImportResource(ImportResource *resource, uint32_t forImageFormat,
                                                          bool readUserData);
    static Ref<ImportImage> importImageFromImportResource(ImportResource *resource, uint32_t forImageFormat,
                                                          float scaleToSize, bool readUserData);
    static Ref<ImportImage> importImageFromImportResourceQuarterSized(ImportResource *resource,
                                                                      uint32_t forImageFormat, bool quarterSized,
                                                                      bool readUserData);
    static Ref<ImportImage> importImageFromFile(const Ref<NSString> &path, int32_t key, uint32_t forImageFormat,
                                                float scaleToSize, bool readUserData, bool wait);
    static Ref<ImportImage> importImageFromMovieFile(const Ref<NSString> &path, int32_t key, float scaleToSize);
    static Ref<ImportImage> importImageFromImportImage(ImportImage *image, float scaleToSize, float rotateTo,
                                                       bool convertColor);
    // Metadata and natural size without decoding pixels; nil without metadata.
    static Ref<ImageUserData> imageUserDataFromImportResource(ImportResource *resource, uint32_t forImageFormat,
                                                              CGSize *andImageSize);
    static Ref<ImageUserData> imageUserDataFromFile(const Ref<NSString> &path, uint32_t forImageFormat,
                                                    CGSize *andImageSize);

    // The target-size rule: the longer side becomes s (up or down), the other
    // rounded; a square becomes s x s.
    static CGSize imageSizeToScaleToSize(CGSize size, float s);

    // ---- Accessors
    uint32_t imageFormat() const { return mImageFormat; }
    Ref<ImageUserData> imageUserData() const { return mImageUserData; }
    void setImageUserData(const Ref<ImageUserData> &data) { mImageUserData = data; }
    float imageWidth() const { return mImageWidth; }
    float imageHeight() const { return mImageHeight; }
    CGSize imageSize() const { return CGSize{mImageWidth, mImageHeight}; }
    float autoRotation() const { return 0; }
    float movieDuration() const { return mMovieDuration; }
    void setMovieDuration(float seconds) { mMovieDuration = seconds; }
    Ref<NSString> rawMethodVersion() const { return mRawMethodVersion; }
    Ref<NSData> colorProfile() const { return mColorProfile; }
    void setColorProfile(const Ref<NSData> &profile) { mColorProfile = profile; }
    void setColorProfileToCopy(const Ref<NSData> &profile);
    uint32_t rowBytes() const { return mRowBytes; }
    const uint8_t *raster() const { return mRaster.data(); }
    // The picture over the raster, made on first use; owned by the image.
    CGImageRef imageRef();
    // A new picture of the image: 8-bit R, G, B, A, rows packed.
    Ref<NSImage> nsImage() const;
    // NO without a position.
    bool movieLocation(float *lat, float *lon) const;
    // Writes the raster as a file of the format; NO on success, YES on
    // failure. With user data the file's orientation is 1 (upright).
    bool writeToFile(const Ref<NSString> &path, uint32_t withImageFormat, bool writeUserData);

private:
    bool allocateRaster();
    bool drawImage(CGImageRef image, float rotation, CGColorSpaceRef space);
    bool decodeImageIO(ImportResource *resource, bool quarterSized, float scaleToSize, bool readUserData);
    bool decodeQT(const uint8_t *bytes, uint64_t size, float scaleToSize, bool readUserData);
    bool decodeFrom(CGImageRef decoded, CGSize natural, float scaleToSize, CGColorSpaceRef space);
    bool createImageFromImportImage(ImportImage *source, float scaleToSize, float rotateTo, bool convertColor);
    bool previewImageFromMovieFile();

    uint32_t mImageFormat;
    CGImageRef mImageRef = nullptr;
    std::vector<uint8_t> mRaster;
    uint32_t mRasterSize = 0;
    uint32_t mRowBytes = 0;
    [[maybe_unused]] uint32_t mPixelFormat = 32;
    int32_t mComponentDepth = 8;
    int32_t mPixelDepth = 32;
    Ref<NSData> mColorProfile;
    float mImageWidth = 0, mImageHeight = 0;
    Ref<ImageUserData> mImageUserData;
    float mMovieDuration = 0;
    Ref<NSString> mRawMethodVersion;
    int32_t mKey = 0;
    Ref<NSString> mPath;
    float mMovieLat = FLT_MAX, mMovieLon = 0;
};

// A device's raw thumbnail record (width, height and data size as 32-bit
// words in host order, then the pixels) as an image: RGB triples, then an
// alpha plane when the data size is width x height x 4 (colours then
// premultiplied, truncated). Nil for a zero side, a side above 200, or a
// record shorter than it says.
Ref<NSImage> ICAThumbnailToNSImage(const uint8_t *record, size_t length);

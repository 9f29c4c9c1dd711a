// Image objects of the photo model: KRImage (decoded pixels, profile,
// properties, metadata, RAW white balance), KRFileImage (the file behind the
// image: its SqFileImage record and a KRFileInfo), KRCacheImage (no file) and
// the camera, network and Photo CD images. Reference counted (0 after
// construction; release at 0 or below deletes); one thread at a time.
#pragma once

#include "model/KRFileInfo.h"
#include "model/KRImageServices.h"

#include "SqDB/SqDB.h"

#include "platform/CoreImage/CIImage.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Graphics/CoreGraphics.h"

#include <atomic>
#include <cstdint>

class CIContext;
class CIImage;
class KRLibraryStore;
class KRPhotoInfo;
class NSImage;

// A raster description: pixels of a decoded image. Row bytes are width x
// bytes per pixel rounded up to a multiple of 16; the origin of rectangles is
// the bottom left.
struct KRRaster {
    uint8_t *pixels = nullptr;
    uint32_t rowBytes = 0;
    CGSize size{0, 0};
    float decodeRotation = 0;
    uint32_t pixelFormat = 32;  // 32: 8-bit ARGB; 'b64a': 16-bit RGBA
    bool owned = false;         // the pages belong to this description
    uint32_t bytesPerPixel() const { return pixelFormat == 0x62363461 ? 8 : 4; }
};
// Whole pages for width x height pixels of the format (null for sizes past 2^28 pixels).
bool KRRasterAllocate(KRRaster &raster, uint32_t width, uint32_t height, uint32_t pixelFormat);
void KRRasterFree(KRRaster &raster);
// A description sharing the pixels of the part inside rect (zero: the whole raster).
KRRaster KRRasterForRect(const KRRaster &raster, CGRect rect);

// A process-wide count that moves whenever what a photo's image sizes are
// read from may have changed: an image's size or rotation, the image a
// photo holds in a slot, an image or a photo going away. Whoever keeps
// figures computed from images' geometry (a strip's cell lengths) keeps
// the count they were computed at and computes them again once it moved.
uint64_t KRImageGeometryGeneration();
void KRImageGeometryChanged();

// What KRImage::copy fills: the image part of an old photo record's entry.
struct KRImageDescription {
    uint32_t format = 0;
    Ref<NSString> relativePath;
    Ref<NSString> aliasPath;
    float width = 0, height = 0;
    float rotation = 0, rasterToDisplayRotation = 0, currentToOriginalRotation = 0;
    uint64_t fileSize = 0;
};

class KRImage {
public:
    KRImage() = default;
    KRImage(const KRImage &other);  // empty but for the metadata
    KRImage &operator=(const KRImage &) = delete;
    virtual ~KRImage();

    void retain() { ++mRefCount; }
    void release();  // deletes at 0 or below
    int32_t refCount() const { return mRefCount; }

    // ---- Pixels
    void lockPixels();
    void unlockPixels(bool purge, bool all = false);
    int32_t lockCount() const { return mLockCount; }
    void purgeIfUnlocked();
    virtual bool isAvailable() const { return mCGImage != nullptr; }
    CGImageRef cgImage() const { return mCGImage; }
    virtual void setCGImage(CGImageRef image);  // retained; nil purges
    // The pixels as a filter-layer image, made on first use and kept until
    // new pixels are installed; nil without pixels.
    Ref<CIImage> ciImage();

    // ---- Geometry
    // oriented: quarter turns swap width and height, other angles give the bounding size.
    CGSize size(bool oriented) const;
    float aspectRatio(bool oriented) const;
    virtual void setSize(CGSize size);
    virtual float rotation() const { return mRotation; }
    // A new angle also moves currentToOriginalRotation by the difference.
    void setRotation(float degrees);
    virtual float rasterToDisplayRotation() const { return mRasterToDisplayRotation; }
    virtual void setRasterToDisplayRotation(float degrees) { mRasterToDisplayRotation = degrees; }
    virtual float currentToOriginalRotation() const { return mCurrentToOriginalRotation; }
    // Kept within (-360, 360).
    void setCurrentToOriginalRotation(float degrees);

    // ---- Properties and metadata
    Ref<NSDictionary> properties() const { return mProperties; }
    void setProperties(const Ref<NSDictionary> &properties);
    Ref<KRImageMetadata> userData() const { return mUserData; }
    void setUserData(const Ref<KRImageMetadata> &userData) { mUserData = userData; }
    Ref<NSData> colorProfile() const { return mColorProfile; }
    void setColorProfile(const Ref<NSData> &profile) { mColorProfile = profile; }
    // The object attached by an import or an edit (kept for slots 3 and 5 only).
    id attachedObject() const { return mAttachedObject; }
    void setAttachedObject(const id &object) { mAttachedObject = object; }

    // ---- RAW white balance (values only; no filter is made here)
    double rawTemperature() const { return mRawTemperature; }
    double rawTint() const { return mRawTint; }
    float rawEV() const { return mRawEV; }
    void setRawWhitePoint(double x, double y);
    void rawAdjustFilter(double temperature, double tint, float ev);
    void resetRawWhitePoint(bool resetTemperature, bool resetTint, bool zeroEV);
    bool rawWhitePointIsAsShot() const;

    // Fills the description of an old record's entry.
    virtual void copy(KRImageDescription &out) const;

protected:
    virtual CGSize recordSize() const { return mSize; }
    virtual void setRecordRotation(float degrees);
    virtual void setRecordCurrentToOriginalRotation(float degrees) { mCurrentToOriginalRotation = degrees; }

    // Images travel between the interface thread and the background loaders,
    // so both counts change atomically.
    std::atomic<int32_t> mRefCount{0};
    std::atomic<int32_t> mLockCount{0};
    CGImageRef mCGImage = nullptr;
    Ref<CIImage> mCIImage;
    Ref<NSData> mColorProfile;
    Ref<NSDictionary> mProperties;
    Ref<KRImageMetadata> mUserData;
    id mAttachedObject;
    double mRawTemperature = 0, mRawTint = 0;
    float mRawEV = 0;
    // Geometry of images without a record.
    CGSize mSize{0, 0};
    float mRotation = 0, mRasterToDisplayRotation = 0, mCurrentToOriginalRotation = 0;
};

class KRCacheImage : public KRImage {};

class KRFileImage : public KRImage {
public:
    KRFileImage();
    explicit KRFileImage(const KRFileInfo &fileInfo);
    KRFileImage(const KRFileInfo &fileInfo, uint64_t fileSize);
    KRFileImage(const Ref<NSString> &root, SqFileImage *record, SqFileInfo *fileRecord);  // a database load
    KRFileImage(const KRFileImage &other);
    // A copy of source's pixels fitted into bounding (zero: source's size),
    // turned by source's display rotation when applyRotation.
    KRFileImage(KRFileImage &source, CGSize bounding, bool useSRGB, bool applyRotation);
    // The image (size pixels from the origin) rendered through the context
    // in sRGB and fitted into bounding (zero: size); no pixels when it cannot
    // be rendered.
    KRFileImage(const Ref<CIContext> &context, const Ref<CIImage> &image, CGSize size, CGSize bounding);
    ~KRFileImage() override;

    KRFileInfo &fileInfo() { return mFileInfo; }
    const KRFileInfo &fileInfo() const { return mFileInfo; }
    void setFileInfo(const KRFileInfo &fileInfo) { mFileInfo = fileInfo; }
    SqFileImage *record() const { return mRecord; }
    uint64_t fileSize() const;
    void setFileSize(uint64_t size);
    CGSize cachedSize() const { return mCachedSize; }
    void setCachedSize(CGSize size) { mCachedSize = size; }
    id imageDataHash() const { return mImageDataHash; }
    void setImageDataHash(const id &hash) { mImageDataHash = hash; }
    bool fileMissing() const { return mFileMissing; }
    bool loadFailed() const { return mLoadFailed; }
    bool loading() const { return mLoading; }

    void setSize(CGSize size) override;
    float rotation() const override;
    float rasterToDisplayRotation() const override;
    void setRasterToDisplayRotation(float degrees) override;
    float currentToOriginalRotation() const override;
    void copy(KRImageDescription &out) const override;

    // Registers the record (and its file record) with the engine under the
    // photo key and public kind; nothing for kind 9.
    void insertIntoDatabase(SqDB *engine, uint32_t photoKey, int32_t kind);
    void removeFromDatabase();

    // Data of files that are not local (0 for local files).
    virtual int16_t requestData() { return 0; }
    virtual id requestDataObject() { return nullptr; }
    // Makes the image fetch its data (a shared library's image waits for its
    // full-size data); local files have nothing to fetch.
    virtual void fetchRemoteData() {}

    // Decodes the file through the image services and installs the pixels.
    // A RAW file is processed in the given RAW-method version (nil: the decoder's own).
    void loadImage(CGSize targetSize, bool autoRotate, bool isRAW, bool resolveWithUI, bool noCache,
                   const Ref<NSString> &rawMethodVersion = nullptr);
    // Full-size load unless available; records fileMissing.
    void loadAndApply(bool noCache, bool wantImageDataHash, bool resolveWithUI);
    void rerenderAtFullSize(bool flag);
    // The file's bytes (nil when missing, empty or unreadable).
    Ref<NSData> readFileData();
    // The file decoded as a JPEG image (the caller releases it); null when
    // the file is missing or no JPEG.
    CGImageRef createJPEGImage();
    Ref<KRImageMetadata> copyMetadata();
    // The path without its extension plus the format's extension.
    Ref<NSString> pathWithFormatExtension(uint32_t format);
    // Writes the pixels (the part inside rect, y from the top row; zero: all)
    // in a format next to the file (temporary file, flushed, renamed over the
    // target, the folder's permissions given to it); a TIFF or PNG file falls
    // back to JPEG only when no writer exists for the format. setOrientation
    // first marks the metadata upright. 0, -39 without pixels, or a negative
    // status.
    int32_t writeImageFile(uint32_t format, const Ref<KRImageMetadata> &metadata, KRLibraryStore *store,
                           CGRect rect = CGRectZero, bool setOrientation = false);
    // Writes the pixels inside rect (zero: all; y from the top row, from the
    // bottom with flipY) to the file in a format through a temporary file
    // flushed and renamed over it; the bytes written become the file size.
    // 0, -39 without pixels, -2003 without a writer, or another status.
    int32_t exportRaster(uint32_t format, const Ref<KRImageMetadata> &metadata, KRLibraryStore *store, CGRect rect,
                         bool flipY, bool setOrientation);
    // Decodes the file at full size and writes it in another format beside it
    // (a unique name with the format's extension, stored as the new path).
    // 0, -19 when nothing could be decoded, or the writer's status.
    int32_t convertToFormat(uint32_t format, Ref<KRImageMetadata> *userData, float *rotation, float *duration,
                            bool noCache, KRLibraryStore *store);
    // Renders the image (width x height from the origin) through the context
    // at 16 bits a sample in the colour space and writes it as the file, a
    // TIFF: LZW when the metadata has TIFF properties, the space's profile, the
    // metadata's EXIF and GPS. The new file is complete on disk (a temporary
    // file beside it, flushed, renamed, the folder flushed) before the record
    // takes the 'TIFF' format and its extension and an old file of another
    // name is removed; a failure leaves file and record as they were. The
    // rendered pixels become the image's. 0 or a negative status.
    int32_t writeTIFFFile(const Ref<CIContext> &context, const Ref<CIImage> &image, CGColorSpaceRef space,
                          uint32_t width, uint32_t height, const Ref<KRImageMetadata> &metadata,
                          KRLibraryStore *store);
    // The modified image of a photo edited in 16 bits: writeTIFFFile.
    int32_t writeSixteenBitTIFF(const Ref<CIContext> &context, const Ref<CIImage> &image, CGColorSpaceRef space,
                                uint32_t width, uint32_t height, const Ref<KRImageMetadata> &metadata,
                                KRLibraryStore *store);
    // The same rendering written at path (a temporary file beside it renamed
    // over it) without touching the record; the pixels become the image's.
    int32_t writeRenderedTIFF(const Ref<NSString> &path, const Ref<CIContext> &context, const Ref<CIImage> &image,
                              CGColorSpaceRef space, uint32_t width, uint32_t height,
                              const Ref<KRImageMetadata> &metadata);
    // Fills this image with a 16-bit copy of source's pixels (RGBA16 in the
    // source's space, sRGB without one) fitted into the bounding size (zero:
    // source's size) with the larger side rounded up; it takes source's
    // rotation (a quarter turn exchanges the box's sides), properties and
    // profile. No pixels when source has none.
    void createScaledImage(KRImage &source, float boundingWidth, float boundingHeight);
    // Draws the image turned by its rotation into rect of the Core Graphics
    // context the filter context was made over; false without pixels or
    // when nothing was drawn.
    bool drawInCIContext(const Ref<CIContext> &context, CGRect rect);
    // A path for a new file beside the image's file (hidden, unique, ".tmp").
    Ref<NSString> temporaryPathBeside();
    // Moves a complete file written beside the image's file into place as the
    // image's file in the format: renamed over the file of the format's name
    // and the folder flushed; then the record takes the format and name and an
    // old file of another name is removed. 0, or -36 when the move failed (the
    // written file is removed, the old file and the record are kept).
    int32_t takeWrittenFile(const Ref<NSString> &written, uint32_t format, KRLibraryStore *store);
    // The degrees the last decode turned the pixels, and a movie's duration.
    float decodeRotation() const { return mDecodeRotation; }
    float duration() const { return mDuration; }

    // ---- Kit images
    // A new kit image of the pixel size holding one 8-bit RGBA bitmap (alpha
    // last) with the pixels; nil without pixels.
    Ref<NSImage> newNSImage() const;
    // Installs the pixels of a kit image's first bitmap as 8-bit ARGB: RGB
    // and grey become opaque; other layouts (16-bit, two samples) leave the
    // pixels clear.
    void setFromNSImage(const Ref<NSImage> &image);

    // ---- Drawing
    // The image (or its source part) turned by its rotation into dest; a
    // dark grey frame without pixels.
    void drawInContext(CGContextRef context, CGRect dest, bool mirrorLeftRight, bool mirrorTopBottom, float alpha,
                       CGRect source);
    // drawInContext into the current graphics context.
    void drawInRect(CGRect dest, bool mirrorTopBottom, float alpha, CGRect source);
    // The dashed rounded square (light grey) that stands for an image not
    // loaded yet, in the largest square centred in rect.
    static void drawPlaceholderFrame(CGContextRef context, CGRect rect);
    // What stands for an image whose file is missing: rect filled grey, the
    // "thumb_missing-white" resource centred at its own size (turned upside
    // down in a flipped context), the placeholder frame over it.
    static void drawMissingPlaceholder(CGRect rect, CGContextRef context, bool flipped);
    // A new image over a TIFF resource of the main bundle, loaded and pixel
    // locked; null when there is no such resource.
    static KRFileImage *newFromBundleResource(const Ref<NSString> &name);
    // Writes the pixels to path in the file's format (the bytes written become
    // the file size); 0, -19 without pixels or the writer's status.
    int32_t exportToFile(const Ref<NSString> &path, const Ref<KRImageMetadata> &metadata);
    // exportToFile; a format without writer becomes 'JPEG' (the file renamed) and is written again.
    int32_t exportWithFallback(const Ref<NSString> &path, const Ref<KRImageMetadata> &metadata, KRLibraryStore *store);

protected:
    CGSize recordSize() const override;
    void setRecordRotation(float degrees) override;
    void setRecordCurrentToOriginalRotation(float degrees) override;

private:
    SqFileImage *mRecord = nullptr;
    KRFileInfo mFileInfo;
    CGSize mCachedSize{0, 0};
    id mImageDataHash;
    bool mRerendering = false, mLoading = false, mLoadFailed = false, mFileMissing = false;
    float mDecodeRotation = 0, mDuration = 0;
};

// A photo still on a camera: keeps the import subsystem's camera item and
// the photo it belongs to (not retained).
class KRCameraImage : public KRFileImage {
public:
    explicit KRCameraImage(const id &cameraItem, KRPhotoInfo *owner = nullptr)
        : mOwner(owner), mCameraItem(cameraItem) {}
    id cameraItem() const { return mCameraItem; }
    void setCameraItem(const id &item) { mCameraItem = item; }
    KRPhotoInfo *owner() const { return mOwner; }

private:
    KRPhotoInfo *mOwner;
    id mCameraItem;
};

// A photo of another computer's shared library. Its data is fetched through
// the sharing client once (the thumbnail without waiting, the full image
// waiting for it); it is available only once the data has arrived.
class KRNetworkImage : public KRFileImage {
public:
    enum : int32_t { kNotRequested = 0, kStateOne = 1, kRequested = 2, kArrived = 3 };
    KRNetworkImage(const id &source, bool thumbnail, KRPhotoInfo *owner = nullptr)
        : mOwner(owner), mSource(source), mThumbnail(thumbnail) {}
    int16_t requestData() override;
    id requestDataObject() override;
    void fetchRemoteData() override { request(!mThumbnail); }
    bool isAvailable() const override { return mState == kArrived && KRImage::isAvailable(); }
    id source() const { return mSource; }
    KRPhotoInfo *owner() const { return mOwner; }
    // The owner photo's key as the sharing server names the item.
    Ref<NSString> itemIdString() const;
    int32_t state() const { return mState; }
    void setStateOne() { mState = kStateOne; }
    void markArrived() { mState = kArrived; }
    void resetState() { mState = kNotRequested; }
    // A blocking request asks again until the data arrived; a non-blocking one only once.
    void request(bool blocking);

private:

    KRPhotoInfo *mOwner;
    id mSource;
    bool mThumbnail;
    std::atomic<int32_t> mState{kNotRequested};
};

// What a subscribed photo's image asks of its album: the photo's data fetched
// from the web album (its preview only, or its full image).
class KRSubscribedImageAlbum {
public:
    virtual ~KRSubscribedImageAlbum() = default;
    virtual void updatePhotoWithUID(const Ref<NSString> &uid, bool previewOnly) = 0;
};

// A photo of a subscribed web album whose file the album fetches on demand;
// keeps the photo's address on the web service. Its pixels count only once
// the file is there (state 3).
class KRSubscribedImage : public KRFileImage {
public:
    enum : int32_t { kStateNone = 0, kStateRequested = 2, kStateLoaded = 3 };
    using KRFileImage::KRFileImage;
    // The album is retained; it answers KRSubscribedImageAlbum.
    KRSubscribedImage(const KRFileInfo &fileInfo, KRPhotoInfo *photo, const id &album, bool previewsOnly)
        : KRFileImage(fileInfo), mPhoto(photo), mAlbum(album), mPreviewsOnly(previewsOnly) {}
    // Only in state 3, and when the pixels are there.
    bool isAvailable() const override;
    // Unless previews only or loaded: the album is asked for the photo's full image (state 2).
    int16_t requestData() override;
    // Loads as a file image does (turned upright, not RAW, no dialogs, cached)
    // and takes the loaded pixel size as its size, handed out when asked.
    void loadSubscribedImage(CGSize targetSize, CGSize *loadedSize);
    KRPhotoInfo *photo() const { return mPhoto; }
    id album() const { return mAlbum; }
    bool previewsOnly() const { return mPreviewsOnly; }
    int32_t state() const { return mState; }
    void setStateLoaded() { mState = kStateLoaded; }
    Ref<NSString> distantLinkURL() const { return mDistantLinkURL; }
    void setDistantLinkURL(const Ref<NSString> &url) { mDistantLinkURL = url ? NSString::stringWithString(url) : nullptr; }

private:
    KRPhotoInfo *mPhoto = nullptr;
    id mAlbum;
    uint8_t mPreviewsOnly = 0;
    std::atomic<int32_t> mState{kStateNone};
    Ref<NSString> mDistantLinkURL;
};

// A photo on a Photo CD.
class KRPhotoCDImage : public KRFileImage {
public:
    explicit KRPhotoCDImage(const id &discItem) : mDiscItem(discItem) {}
    id discItem() const { return mDiscItem; }
    void setDiscItem(const id &item) { mDiscItem = item; }
    // The disc item's picture written as a file at path; 0 on success.
    int32_t exportToPath(const Ref<NSString> &path);

private:
    id mDiscItem;
};
// The Photo CD import thread's two calls; both always answer 0.
int32_t KRPhotoCDImageResolution(const id &source);
int32_t KRPhotoCDImageCount(const id &source);

// Naming and recognising image and movie files (four-character format codes,
// extensions, MIME types, movie and RAW tests, loadability, pixel sizes),
// movie facts read through FFmpeg, the pixel-format helpers of rasters, and
// writing image files. The class methods hold no state and may run on any
// thread; an object writes one file and belongs to the thread that made it.
#pragma once
#include "images/ImageUserData.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"

#include <cstdint>

inline constexpr uint32_t kQTUnknownFormat = 0x3F3F3F3F;  // '????'
inline constexpr uint32_t kQTBlankFormat = 0x20202020;    // four spaces

// The largest bitmap uncompressImage makes: each side, and width x height.
inline constexpr int64_t kQTMaxDecodedSide = 50000;
inline constexpr int64_t kQTMaxDecodedPixels = 100000000;

struct ImageContainer;

class QTUtils : public NSObject {
    KR_DECLARE_CLASS(QTUtils, NSObject)
public:
    QTUtils() = default;
    // A reader and writer of one file in a format.
    QTUtils(const Ref<NSString> &path, uint32_t imageFormat);
    ~QTUtils() override;

    // ---- The object's writing side
    // When a codec refuses this thread: repeat on the main thread, or (not
    // allowed) set *needsToLoadOnMainFlag to 1. The codecs here take any thread.
    void setAllowMainThread(bool allow, char *needsToLoadOnMainFlag);
    void setUserData(ImageUserData *userData);          // retained
    void setColorProfile(const Ref<NSData> &profile);  // the owner's; not copied
    // The 32-bit ARGB pixels to write (not owned).
    void setRasterInfo(void *raster, CGSize imageSize, int32_t rasterRowBytes);
    uint32_t bytesWritten() const { return mBytesWritten; }
    // Writes the raster to the path in the format ('JPEG' at the highest
    // quality), with the record's EXIF items, the profile (with or without a
    // record) and an embedded thumbnail. 0, or -50 for no raster or a path
    // whose folder is missing, -2003 for a format without an encoder, -36
    // when the file cannot be written (the old file then stays).
    int32_t exportQT();
    // One writer for the path and format, run on the calling thread.
    static int32_t threadsafeExport(const Ref<NSString> &path, uint32_t imageFormat, void *raster,
                                    int32_t rasterRowBytes, CGSize imageSize, ImageUserData *userData,
                                    const Ref<NSData> &colorProfile, bool allowMainThreadImport,
                                    char *needsToLoadOnMainFlag, uint32_t *bytesWritten);

    // ---- Formats and extensions
    static uint32_t getImageFormatForExtension(const Ref<NSString> &extension);
    static Ref<NSString> getExtensionForImageFormat(uint32_t format);
    static Ref<NSString> mimeTypeForExtension(const Ref<NSString> &extension);
    static Ref<NSMutableArray> supportedExtensions();
    static Ref<NSMutableArray> getAvailableSoundTypes();
    // Whether the file's extension is one of those sound types (any case).
    static bool isSoundFile(const Ref<NSString> &path);
    static bool isMovieImageFormat(uint32_t format);
    static bool imageFormatSupportsTransparency(uint32_t format);
    static bool isRawImageFormat(uint32_t format, const Ref<NSString> &path);
    static uint32_t loadableImageFormatAtPath(const Ref<NSString> &path);
    // The code of the file's content: the still-image decoders first, then
    // the RAW decoder ('raw '-style codes come from the extension), then movies.
    static uint32_t getImageFormat(const Ref<NSString> &path);
    static NSSize bounds(const Ref<NSString> &path);
    static NSSize bounds(const Ref<NSString> &path, uint32_t imageFormat);

    // ---- Movies (FFmpeg)
    // Duration in seconds, truncated to 1/60 s; 0 when the file is no movie.
    static double movieDurationSeconds(const Ref<NSString> &path);
    static bool movieHasVideo(const Ref<NSString> &path);
    static Ref<NSString> getSongTitleForPath(const Ref<NSString> &path);
    static bool getMovieLocation(const Ref<NSString> &path, float *lat, float *lon);
    // The first video frame as an image (the poster frame), or null.
    static CGImageRef createMoviePosterImage(const Ref<NSString> &path);

    // ---- Decoding image files
    // The picture of an image file decoded into a new 32-bit bitmap context
    // (the caller releases it) of the size (zero: the picture's own size,
    // its sides swapped by a quarter turn), the picture turned by the
    // rotation (degrees, counter-clockwise) and scaled to fill it. The
    // file's colour profile goes to *colorProfile when asked for. Null for a
    // file that cannot be decoded, a pixel format other than 32 (ARGB), a
    // rotation that is not finite, or a size that is not finite, has a side
    // below 1 or above kQTMaxDecodedSide, or more than kQTMaxDecodedPixels pixels.
    static CGContextRef uncompressImage(const Ref<NSString> &path, CGSize size, uint32_t pixelFormat, float rotation,
                                        Ref<NSData> *colorProfile);

    // ---- Writing image files
    // Writes the pixels of a graphics world (a bitmap context) to path in the
    // format ('JPEG' is the one format with an exporter here) at quality
    // (0 .. 1023). With a record: its EXIF items and, only then, the profile
    // are embedded. An embedded thumbnail is always written. The file is
    // replaced in one rename, so a failure leaves the old file.
    static bool writeGWorld(CGContextRef gworld, const Ref<NSString> &path, uint32_t imageFormat, int32_t quality,
                            ImageUserData *userData, const Ref<NSData> &colorProfile);
    // Packed red, green, blue bytes over rect (its integral size) as a JPEG
    // at the highest quality. NO when the data holds fewer than three bytes
    // for each pixel of the rectangle.
    static bool write24RGBData(const Ref<NSData> &data, NSRect rect, const Ref<NSString> &path,
                               ImageUserData *userData, const Ref<NSData> &colorProfile);

    // ---- The process-wide image-call lock (kept for callers; the codecs do not need it)
    static void lock();
    static void unlock();
    // Holds the image-call lock for a scope.
    struct CallLock {
        CallLock() { lock(); }
        ~CallLock() { unlock(); }
        CallLock(const CallLock &) = delete;
        CallLock &operator=(const CallLock &) = delete;
    };

    // ---- Pixel formats and raster helpers
    static int32_t bitsPerPixelForFormat(uint32_t format);
    static int32_t bitsPerComponentForFormat(uint32_t format);
    static CGImageAlphaInfo alphaInfoForFormat(uint32_t format);
    static uint32_t colorModelPixelFormat(const Ref<NSString> &model, int32_t withDepth, bool hasAlpha);
    static void copyBitsFrom(const uint8_t *source, int32_t srcRowBytes, uint32_t srcFormat, NSPoint srcOrigin,
                             uint8_t *to, int32_t destRowBytes, uint32_t destFormat, NSPoint destOrigin, NSSize size);
    static void stretchBitsFrom(const uint8_t *, int32_t, uint32_t, NSSize, uint8_t *, int32_t, NSSize);
    static bool does32ARGBBufferContainAllZerosAlphaChannel(const uint8_t *bytes, int32_t width, int32_t height,
                                                          int32_t rowBytes);
    static void fill32ARGBBufferWithOpaqueAlphaChannel(uint8_t *bytes, int32_t width, int32_t height,
                                                       int32_t rowBytes);

private:
    Ref<NSString> mPath;
    uint32_t mImageFormat = 0;
    bool mAllowMainThreadImport = true;
    char *mNeedsToLoadOnMainFlag = nullptr;
    ImageContainer *mImageContainer = nullptr;
    Ref<ImageUserData> mUserData;
    Ref<NSData> mColorProfile;
    uint32_t mBytesWritten = 0;
};

// ISO 6709 position text ("+37.7749-122.4194/"): degrees of latitude and longitude.
bool KRParseISO6709Location(const std::string &text, double *latitude, double *longitude);

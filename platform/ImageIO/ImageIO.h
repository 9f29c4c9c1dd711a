// Image sources (reading image files and data: count, type, properties,
// images and thumbnails) and image destinations (writing), with the
// platform's function names, over libvips. Only the named decoders of the
// formats the program reads are used (JPEG, PNG, TIFF, GIF, JPEG 2000; BMP,
// PSD and SGI through the Magick loader); every other vips loader is blocked
// and the operation cache is off. Pictures above 2^28 pixels are refused
// from their header, before any pixel memory is allocated.
//
// Create and Copy functions give the caller a reference (CFRelease-like:
// CGImageSourceRelease / CGImageDestinationRelease; images: CGImageRelease).
// Sources and destinations may be used from any thread, one thread at a time.
#pragma once
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/ImageIO/CGImageProperties.h"

#include <cstddef>
#include <cstdint>

struct CGImageSource;
struct CGImageDestination;
struct KRDeferredImage;
typedef CGImageSource *CGImageSourceRef;
typedef CGImageDestination *CGImageDestinationRef;
typedef KRDeferredImage *KRDeferredImageRef;

// Starts the image libraries now rather than at their first use. Their
// start-up sets variables of the process environment, which no other thread
// may read meanwhile (a decoder asking for its settings on another thread
// reads a list being moved): programs call this first, on the main thread,
// before they start any thread. Later calls do nothing.
void KRImageIOInitialize();

enum CGImageSourceStatus {
    kCGImageStatusUnexpectedEOF = -5,
    kCGImageStatusInvalidData = -4,
    kCGImageStatusUnknownType = -3,
    kCGImageStatusReadingHeader = -2,
    kCGImageStatusIncomplete = -1,
    kCGImageStatusComplete = 0,
};

inline constexpr uint64_t kCGImageSourceMaxPixels = uint64_t(1) << 28;

unsigned long CGImageSourceGetTypeID();
Ref<NSArray> CGImageSourceCopyTypeIdentifiers();
// Extensions of a type identifier; nil for types without a fixed list (camera RAW).
Ref<NSArray> CGImageSourceCopyTypeExtensions(const Ref<NSString> &type);
CGImageSourceRef CGImageSourceCreateWithURL(const Ref<NSString> &path, const Ref<NSDictionary> &options);
CGImageSourceRef CGImageSourceCreateWithData(const Ref<NSData> &data, const Ref<NSDictionary> &options);
CGImageSourceRef CGImageSourceCreateIncremental(const Ref<NSDictionary> &options);
void CGImageSourceUpdateData(CGImageSourceRef source, const Ref<NSData> &data, bool final);
CGImageSourceRef CGImageSourceRetain(CGImageSourceRef source);
void CGImageSourceRelease(CGImageSourceRef source);
size_t CGImageSourceGetCount(CGImageSourceRef source);
Ref<NSString> CGImageSourceGetType(CGImageSourceRef source);
CGImageSourceStatus CGImageSourceGetStatus(CGImageSourceRef source);
CGImageSourceStatus CGImageSourceGetStatusAtIndex(CGImageSourceRef source, size_t index);
Ref<NSDictionary> CGImageSourceCopyProperties(CGImageSourceRef source, const Ref<NSDictionary> &options);
Ref<NSDictionary> CGImageSourceCopyPropertiesAtIndex(CGImageSourceRef source, size_t index,
                                                     const Ref<NSDictionary> &options);
// 8-bit RGBA (alpha last, straight) in sRGB, or the file's own RGB profile.
CGImageRef CGImageSourceCreateImageAtIndex(CGImageSourceRef source, size_t index, const Ref<NSDictionary> &options);
// Shrunk on load to kCGImageSourceThumbnailMaxPixelSize on the long side.
CGImageRef CGImageSourceCreateThumbnailAtIndex(CGImageSourceRef source, size_t index,
                                               const Ref<NSDictionary> &options);
// The picture CGImageSourceCreateImageAtIndex or (with the same options)
// CGImageSourceCreateThumbnailAtIndex makes, read only as far as its
// header: its size and colour space are known, its pixels are decoded when
// it is made into an image or a destination writes it. A JPEG destination
// then decodes and encodes it band by band, the decoder running ahead of
// the encoder on the image library's threads. Null where the functions
// give no image from the header already; a file that fails further on
// gives a null image, or a destination that does not finalize. The
// deferred image keeps the source's bytes as they are when it is made:
// data the source is given later does not change it.
KRDeferredImageRef KRImageSourceCreateDeferredImageAtIndex(CGImageSourceRef source, size_t index);
KRDeferredImageRef KRImageSourceCreateDeferredThumbnailAtIndex(CGImageSourceRef source, size_t index,
                                                               const Ref<NSDictionary> &options);
KRDeferredImageRef KRDeferredImageRetain(KRDeferredImageRef image);
void KRDeferredImageRelease(KRDeferredImageRef image);
size_t KRDeferredImageGetWidth(KRDeferredImageRef image);
size_t KRDeferredImageGetHeight(KRDeferredImageRef image);
// The image's colour space, owned by the deferred image.
CGColorSpaceRef KRDeferredImageGetColorSpace(KRDeferredImageRef image);
// The pixels decoded: the image the source's function gives.
CGImageRef KRDeferredImageCreateImage(KRDeferredImageRef image);

Ref<NSString> CGImageSourceGetTypeWithExtension(const Ref<NSString> &extension);
Ref<NSString> CGImageSourceGetTypeWithData(const Ref<NSData> &data, const Ref<NSString> &hint, bool *insufficientData);
Ref<NSString> CGImageSourceGetTypeWithURL(const Ref<NSString> &path, const Ref<NSString> &hint);

unsigned long CGImageDestinationGetTypeID();
Ref<NSArray> CGImageDestinationCopyTypeIdentifiers();
CGImageDestinationRef CGImageDestinationCreateWithURL(const Ref<NSString> &path, const Ref<NSString> &type,
                                                      size_t count, const Ref<NSDictionary> &options);
CGImageDestinationRef CGImageDestinationCreateWithData(const Ref<NSMutableData> &data, const Ref<NSString> &type,
                                                       size_t count, const Ref<NSDictionary> &options);
void CGImageDestinationRelease(CGImageDestinationRef destination);
void CGImageDestinationSetProperties(CGImageDestinationRef destination, const Ref<NSDictionary> &properties);
void CGImageDestinationAddImage(CGImageDestinationRef destination, CGImageRef image,
                                const Ref<NSDictionary> &properties);
void CGImageDestinationAddImageFromSource(CGImageDestinationRef destination, CGImageSourceRef source, size_t index,
                                          const Ref<NSDictionary> &properties);
// Adds a deferred image (retained) as CGImageDestinationAddImage adds the
// image it makes; the file holds the same bytes.
void KRImageDestinationAddDeferredImage(CGImageDestinationRef destination, KRDeferredImageRef image,
                                        const Ref<NSDictionary> &properties);
// Writes the image. A TIFF file keeps 16 bits a sample when the image has
// them (straight colour; alpha only when a pixel is not opaque), uses LZW
// when the {TIFF} dictionary's Compression is 5, embeds the image's colour
// space profile and carries the {TIFF}, {Exif}, {GPS} and {IPTC} entries the
// properties give. A file is written through a temporary file beside it,
// flushed, renamed over the path and the folder flushed: a failure leaves
// the old file.
bool CGImageDestinationFinalize(CGImageDestinationRef destination);

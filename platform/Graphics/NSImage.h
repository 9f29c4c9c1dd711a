// Images of the view level: NSBitmapImageRep (pixels in memory) and NSImage
// (an image of a size in points with its representations, named-image lookup
// in the resources, drawing and drawing into it with lockFocus).
#pragma once

#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <vector>

enum NSBitmapImageFileType {
    NSTIFFFileType = 0,
    NSBMPFileType = 1,
    NSGIFFileType = 2,
    NSJPEGFileType = 3,
    NSPNGFileType = 4,
    NSJPEG2000FileType = 5,
};

enum : unsigned {
    NSAlphaFirstBitmapFormat = 1u << 0,
    NSAlphaNonpremultipliedBitmapFormat = 1u << 1,
    NSFloatingPointSamplesBitmapFormat = 1u << 2,
};

// Property of representationUsingType: JPEG quality 0..1 (NSNumber).
inline constexpr NSStringConstant NSImageCompressionFactor{"NSImageCompressionFactor"};

class NSBitmapImageRep : public NSObject {
    KR_DECLARE_CLASS(NSBitmapImageRep, NSObject)
public:
    NSBitmapImageRep() = default;
    ~NSBitmapImageRep() override;

    // A rep with pixels of its own (cleared): 8 or 16 bits per sample,
    // 1 to 4 samples with or without alpha, meshed. bytesPerRow 0 chooses.
    // nil for other layouts.
    static Ref<NSBitmapImageRep> imageRepWithBitmapDataPlanes(long pixelsWide, long pixelsHigh, long bitsPerSample,
                                                             long samplesPerPixel, bool hasAlpha,
                                                             const Ref<NSString>& colorSpaceName,
                                                             unsigned bitmapFormat = 0, long bytesPerRow = 0);
    // A copy of an image's pixels (8-bit premultiplied RGBA).
    static Ref<NSBitmapImageRep> imageRepWithCGImage(CGImageRef image);
    // PNG or JPEG data; nil when it does not decode.
    static Ref<NSBitmapImageRep> imageRepWithData(const Ref<NSData>& data);

    long pixelsWide() const { return mWidth; }
    long pixelsHigh() const { return mHeight; }
    long bitsPerSample() const { return mBitsPerSample; }
    long samplesPerPixel() const { return mSamples; }
    long bitsPerPixel() const { return mBitsPerSample * mSamples; }
    long bytesPerRow() const { return mBytesPerRow; }
    bool hasAlpha() const { return mHasAlpha; }
    bool isPlanar() const { return false; }
    unsigned bitmapFormat() const { return mFormat; }
    Ref<NSString> colorSpaceName() const { return mColorSpaceName; }
    // Size in points (the pixel size unless set).
    NSSize size() const { return mSize; }
    void setSize(NSSize size) { mSize = size; }
    // The pixels, writable; later images see the changes.
    uint8_t* bitmapData();
    // The pixels as an image (owned by the rep).
    CGImageRef cgImage() const;
    // x from the left, y from the top row.
    Ref<NSColor> colorAtX(long x, long y) const;
    // PNG or JPEG bytes; nil for other types.
    Ref<NSData> representationUsingType(NSBitmapImageFileType type, const Ref<NSDictionary>& properties) const;
    // A context drawing into the pixels (the caller releases it), or null
    // for layouts the drawing layer cannot draw into.
    CGContextRef createBitmapContext();

private:
    bool drawable(CGBitmapInfo* info, CGColorSpaceRef* space) const;

    long mWidth = 0, mHeight = 0, mBitsPerSample = 8, mSamples = 4, mBytesPerRow = 0;
    bool mHasAlpha = true;
    unsigned mFormat = 0;
    Ref<NSString> mColorSpaceName;
    NSSize mSize{0, 0};
    std::vector<uint8_t> mData;
    mutable CGImageRef mImage = nullptr;
};

class NSImage : public NSObject {
    KR_DECLARE_CLASS(NSImage, NSObject)
public:
    NSImage() = default;
    ~NSImage() override;

    // A named image: one registered with setName, or a file of the resources
    // folder ($KR_RESOURCES_DIR, else the main bundle's resources) named
    // name, name.png, name.jpg, name.jpeg (the name may carry its extension).
    // Loaded once and shared; nil when there is none.
    static Ref<NSImage> imageNamed(const Ref<NSString>& name);
    // An empty image of that size, to be drawn into with lockFocus.
    static Ref<NSImage> imageWithSize(NSSize size);
    static Ref<NSImage> imageWithContentsOfFile(const Ref<NSString>& path);
    static Ref<NSImage> imageWithData(const Ref<NSData>& data);
    // Size zero takes the image's pixel size.
    static Ref<NSImage> imageWithCGImage(CGImageRef image, NSSize size);

    NSSize size() const { return mSize; }
    void setSize(NSSize size) { mSize = size; }
    // Registers the image under a name for imageNamed (nil name: unregisters).
    bool setName(const Ref<NSString>& name);
    Ref<NSString> name() const { return mName; }
    void setFlipped(bool flipped) { mFlipped = flipped; }
    bool isFlipped() const { return mFlipped; }
    void setScalesWhenResized(bool) {}
    bool isValid() const { return !mReps.empty() || mSize.width > 0; }
    std::vector<Ref<NSBitmapImageRep>> representations() const { return mReps; }
    void addRepresentation(const Ref<NSBitmapImageRep>& rep);
    void removeRepresentation(const Ref<NSBitmapImageRep>& rep);
    Ref<NSBitmapImageRep> bestRepresentation() const;
    // The image's pixels (owned by the image), or null for an empty image.
    CGImageRef cgImage() const;

    // Makes a bitmap of the image's size the current context (y-up, the
    // image's content drawn in first); unlockFocus takes the drawing into
    // the image and restores the previous context.
    void lockFocus();
    void unlockFocus();

    // fromRect in the image's own points (zero rect: the whole image);
    // fraction is the opacity. Drawn upright in an unflipped context (upside
    // down in a flipped one unless the image is flipped too).
    void drawInRect(NSRect rect, NSRect fromRect, NSCompositingOperation op, CGFloat fraction) const;
    void drawAtPoint(NSPoint point, NSRect fromRect, NSCompositingOperation op, CGFloat fraction) const;
    // Unscaled and unrotated, the lower-left corner at the point.
    void compositeToPoint(NSPoint point, NSCompositingOperation op) const;
    void compositeToPoint(NSPoint point, NSCompositingOperation op, CGFloat fraction) const;
    void compositeToPoint(NSPoint point, NSRect fromRect, NSCompositingOperation op) const;
    void dissolveToPoint(NSPoint point, CGFloat fraction) const;

    id copyWithZone(void* zone) const override;

private:
    Ref<NSBitmapImageRep> ownFocusRep(long w, long h) const;
    void compositeCore(NSPoint point, NSRect fromRect, NSCompositingOperation op, CGFloat fraction) const;

    NSSize mSize{0, 0};
    Ref<NSString> mName;
    bool mFlipped = false;
    std::vector<Ref<NSBitmapImageRep>> mReps;
    CGContextRef mFocus = nullptr;
};

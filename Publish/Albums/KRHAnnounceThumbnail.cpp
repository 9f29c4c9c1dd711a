// The announcement mail's tile of the key photo: its thumbnail turned as the
// photo is, over a dark ramp, clipped to a rounded square under the event
// frame, as PNG bytes.
#include "Publish/Albums/KRHAnnounceEmail.h"

#include "Browser/grid/PhotoViewer.h"
#include "Utils/DrawingHelpers.h"
#include "images/KRColorProfiles.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSImage.h"
#include "platform/ImageIO/CGImageProperties.h"
#include "platform/ImageIO/ImageIO.h"
#include "platform/Foundation/NSValue.h"
#include "ui/hud/drawing/KRStretchableImage.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

constexpr CGFloat kEventFrameSide = 160;
constexpr CGFloat kTileCornerRadius = 10;
constexpr CGFloat kFrameMargin = 10;
constexpr CGFloat kFrameCap = 22;
constexpr CGFloat kRampBottom = 17.0 / 255.0, kRampTop = 32.0 / 255.0;
constexpr double kDegreesToRadians = 0.0174533;
constexpr double kNoRotation = 1.1920929e-7;

size_t wholePoints(CGFloat v) { return v > 0 && std::isfinite(v) ? size_t(v) : 0; }

// Rows of one point from the bottom (17/255) to the top (32/255); a single row is the bottom's grey.
void fillRamp(CGContextRef c, size_t width, size_t height) {
    for (size_t i = 0; i < height; ++i) {
        const CGFloat f = height > 1 ? CGFloat(i) / CGFloat(height - 1) : 0;
        const CGFloat grey = kRampBottom + (kRampTop - kRampBottom) * f;
        CGContextSetRGBFillColor(c, grey, grey, grey, 1);
        CGContextFillRect(c, CGRectMake(0, CGFloat(i), CGFloat(width), 1));
    }
}

// The cache's JPEG thumbnail (generic RGB read as camera RGB), or the thumbnail file's image.
CGImageRef createThumbnail(KRPhotoInfo *photo, ThumbnailManager *manager, bool lowres) {
    if (!lowres) return photo->createImageSource(true);
    if (!manager) return nullptr;
    int32_t size = 0;
    KRDataBlock bytes = manager->thumbnailDataForPhoto2(photo, ThumbnailManager::kTypeJPEG, &size, false);
    if (!bytes || bytes->empty() || size <= 0 || size_t(size) > bytes->size()) return nullptr;
    return KRCreateImageFromThumbnailData(bytes->data(), size_t(size), -1);  // -1: the JPEG record
}

// The picture in (0, 0, width, height) of the turned space: the empty event's
// art while the photo's new event is unset, else its thumbnail.
void drawPicture(CGContextRef c, KRPhotoInfo *photo, ThumbnailManager *manager, bool lowres, CGFloat width,
                 CGFloat height) {
    const NSRect rect = NSMakeRect(0, 0, width, height);
    if (photo->newEventKey() == kKRNewEventKeyUnset) {
        if (Ref<NSImage> empty = NSImage::imageNamed("event-empty"_ns))
            empty->drawInRect(rect, NSZeroRect, NSCompositeSourceOver, 1.0);
        return;
    }
    if (CGImageRef image = createThumbnail(photo, manager, lowres)) {
        CGContextDrawImage(c, KRFloorCGRect(rect), image);
        CGImageRelease(image);
    }
}

Ref<NSData> pngOf(CGContextRef bitmap) {
    CGImageRef image = CGBitmapContextCreateImage(bitmap);
    if (!image) return nullptr;
    auto data = NSMutableData::data();
    CGImageDestinationRef destination = CGImageDestinationCreateWithData(data, kUTTypePNG.str(), 1, nullptr);
    bool written = false;
    if (destination) {
        CGImageDestinationAddImage(destination, image,
                                   NSDictionary::dictionaryWithObjectsAndKeys(
                                       id("0.6"_ns), kCGImageDestinationLossyCompressionQuality.str()));
        written = CGImageDestinationFinalize(destination);
        CGImageDestinationRelease(destination);
    }
    CGImageRelease(image);
    return written ? Ref<NSData>(data) : nullptr;
}

}  // namespace

CGImageRef KRHAnnounceEmail::createEventFrameImage(NSSize size) {
    const size_t w = wholePoints(size.width), h = wholePoints(size.height);
    if (w == 0 || h == 0) return nullptr;
    CGContextRef bitmap = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, KRColorProfiles::currentMonitorColorSpace(),
                                                kCGImageAlphaPremultipliedFirst);
    if (!bitmap) return nullptr;
    const CGRect bounds = CGRectMake(0, 0, CGFloat(w), CGFloat(h));
    CGContextClearRect(bitmap, bounds);
    CGContextSetInterpolationQuality(bitmap, kCGInterpolationNone);
    {
        GraphicsContextGuard guard(bitmap);
        auto frame = makeRef<KRStretchableImage>("event-small-normal"_ns, kFrameCap, kFrameCap);
        frame->setFlipped(true);
        frame->drawInRect(NSInsetRect(bounds, -kFrameMargin, -kFrameMargin));
    }
    CGImageRef image = CGBitmapContextCreateImage(bitmap);
    CGContextRelease(bitmap);
    return image;
}

CGImageRef KRHAnnounceEmail::sharedEventFrameImage() {
    static CGImageRef frame = createEventFrameImage(NSMakeSize(kEventFrameSide, kEventFrameSide));
    return frame;
}

Ref<NSData> KRHAnnounceEmail::_drawThumbnail(KRPhotoInfo *photo, NSRect thumbFrame, CGFloat rotation,
                                             ThumbnailManager *tnManager, CGContextRef, bool fillSquareThumb,
                                             NSRect clipRect, bool lowres, bool forOverview) {
    if (!KRPhotoInfo::isValid(photo)) return nullptr;
    NSRect thumb = KRFloorRect(thumbFrame);
    thumb.origin.x -= clipRect.origin.x;
    thumb.origin.y -= clipRect.origin.y;
    const size_t w = wholePoints(clipRect.size.width), h = wholePoints(clipRect.size.height);
    if (w == 0 || h == 0) return nullptr;
    CGColorSpaceRef generic = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGContextRef bitmap = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, generic, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(generic);
    if (!bitmap) return nullptr;
    const CGRect bounds = CGRectMake(0, 0, CGFloat(w), CGFloat(h));
    CGContextClearRect(bitmap, bounds);
    CGContextSetInterpolationQuality(bitmap, forOverview ? kCGInterpolationNone : kCGInterpolationHigh);
    {
        GraphicsContextGuard guard(bitmap);
        if (forOverview) {
            CGContextClipToRect(bitmap, bounds);
        } else {
            CGMutablePathRef rounded = KRCreateRoundedRectPath(bounds, kTileCornerRadius);
            CGContextAddPath(bitmap, rounded);
            CGContextClip(bitmap);
            CGPathRelease(rounded);
        }
        if (!fillSquareThumb) fillRamp(bitmap, w, h);
        CGContextTranslateCTM(bitmap, thumb.origin.x, thumb.origin.y);
        CGFloat width = thumb.size.width, height = thumb.size.height;
        if (std::fabs(rotation) > kNoRotation) {
            // Turned about the rectangle's centre; a quarter turn draws the picture crosswise.
            CGContextTranslateCTM(bitmap, width * 0.5, height * 0.5);
            CGContextRotateCTM(bitmap, CGFloat(rotation * kDegreesToRadians));
            if (KRAngleIsQuarterTurn(rotation)) std::swap(width, height);
            CGContextTranslateCTM(bitmap, -width * 0.5, -height * 0.5);
        }
        drawPicture(bitmap, photo, tnManager, lowres, width, height);
    }
    if (!forOverview) {
        CGContextScaleCTM(bitmap, 1, -1);
        CGContextTranslateCTM(bitmap, 0, -CGFloat(h));
        if (CGImageRef frame = sharedEventFrameImage()) CGContextDrawImage(bitmap, bounds, frame);
    }
    Ref<NSData> png = pngOf(bitmap);
    CGContextRelease(bitmap);
    return png;
}

void KRHAnnounceEmail::drawGradient(NSRect rect, NSColor *startColor, NSColor *endColor, CGContextRef context) {
    if (context) FillAxialGradient(rect, Ref<NSColor>(startColor), Ref<NSColor>(endColor), context);
}

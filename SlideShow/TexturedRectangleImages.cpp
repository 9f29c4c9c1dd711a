// Pixel preparation for textures, without OpenGL: row bytes, conversion of
// image representations into host-order words, letter-boxed scaling and the
// colour-managed resampling of 32-bit pixels.
#include "SlideShow/TexturedRectangle.h"

#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int kLargestResampledSide = 32768;

int wholeSide(float v) {
    if (!std::isfinite(v) || v < 1) return 0;
    return v >= static_cast<float>(kLargestResampledSide) ? kLargestResampledSide : static_cast<int>(v);
}

uint16_t word1555(uint8_t r, uint8_t g, uint8_t b) {
    return static_cast<uint16_t>(((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3));
}

uint32_t wordARGB(uint8_t a, uint8_t r, uint8_t g, uint8_t b) {
    return (uint32_t{a} << 24) | (uint32_t{r} << 16) | (uint32_t{g} << 8) | uint32_t{b};
}

}  // namespace

int TexturedRectangle::getColorBytesPerRow(int width, bool trueColor) {
    int64_t bytes = (trueColor ? 4 : 2) * static_cast<int64_t>(std::max(width, 0)) + 15;
    return static_cast<int>(std::min<int64_t>(bytes, 0x7FFFFFF0) & ~int64_t{15});
}

std::vector<uint8_t> TexturedRectangle::convert(NSBitmapImageRep *rep, bool trueColor) {
    if (!rep) return {};
    int w = static_cast<int>(std::clamp<long>(rep->pixelsWide(), 0, kLargestResampledSide));
    int h = static_cast<int>(std::clamp<long>(rep->pixelsHigh(), 0, kLargestResampledSide));
    size_t rowBytes = static_cast<size_t>(getColorBytesPerRow(w, trueColor));
    std::vector<uint8_t> out(rowBytes * static_cast<size_t>(h), 0);
    long depth = rep->bitsPerPixel(), sourceRow = rep->bytesPerRow();
    const uint8_t *bits = rep->bitmapData();
    if (!bits || (depth != 32 && depth != 24) || sourceRow < static_cast<long>(w) * (depth / 8)) return out;
    size_t pixelBytes = static_cast<size_t>(depth / 8);
    for (int y = 0; y < h; ++y) {
        const uint8_t *s = bits + static_cast<size_t>(sourceRow) * static_cast<size_t>(y);
        uint8_t *d = out.data() + rowBytes * static_cast<size_t>(y);
        for (int x = 0; x < w; ++x, s += pixelBytes) {
            uint8_t alpha = depth == 32 ? s[3] : 255;
            if (trueColor) {
                uint32_t word = wordARGB(alpha, s[0], s[1], s[2]);
                std::memcpy(d + static_cast<size_t>(x) * 4, &word, 4);
            } else {
                uint16_t word = word1555(s[0], s[1], s[2]);
                std::memcpy(d + static_cast<size_t>(x) * 2, &word, 2);
            }
        }
    }
    return out;
}

Ref<NSBitmapImageRep> TexturedRectangle::scale(NSImage *image, NSSize newSize, NSSize frameSize) {
    static Ref<NSImage> canvas;
    static NSSize canvasSize = NSZeroSize;
    if (!canvas || !NSEqualSizes(canvasSize, frameSize)) {
        canvas = NSImage::imageWithSize(frameSize);
        canvasSize = frameSize;
    }
    canvas->lockFocus();
    NSRect fit = SessionContext::bestFitWithImageSize(newSize, frameSize);
    if (!NSEqualSizes(newSize, frameSize)) {
        NSColor::blackColor()->setFill();
        NSRectFill(NSMakeRect(0, 0, frameSize.width, frameSize.height));
    }
    if (image) image->drawInRect(fit, NSZeroRect, NSCompositeSourceOver, 1.0f);
    canvas->unlockFocus();
    return NSBitmapImageRep::imageRepWithCGImage(canvas->cgImage());
}

int TexturedRectangle::resampleARGBData(const uint8_t *source, const std::vector<uint8_t> &profile, NSSize sourceSize,
                                        float a, int sourceRowBytes, NSRect sourceRect, std::vector<uint8_t> *outBuffer,
                                        NSRect destRect, NSSize destSize) {
    int W = wholeSide(destSize.width), H = wholeSide(destSize.height);
    int R = getColorBytesPerRow(W, true);
    if (!outBuffer) return R;
    outBuffer->assign(static_cast<size_t>(R) * static_cast<size_t>(H), 0);
    int sw = wholeSide(sourceSize.width), sh = wholeSide(sourceSize.height);
    if (!source || W == 0 || H == 0 || sw == 0 || sh == 0 || sourceRowBytes < 4 * sw) return R;
    // The source rect (y from the bottom of the image) clipped to the image.
    NSRect clip = NSIntersectionRect(sourceRect, NSMakeRect(0, 0, static_cast<CGFloat>(sw), static_cast<CGFloat>(sh)));
    int sx = static_cast<int>(clip.origin.x), sy = static_cast<int>(clip.origin.y);
    int swd = static_cast<int>(clip.size.width), sht = static_cast<int>(clip.size.height);
    if (swd <= 0 || sht <= 0 || !std::isfinite(destRect.size.width) || !std::isfinite(destRect.size.height)) return R;
    int firstRow = sh - sy - sht;

    CGColorSpaceRef generic = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGColorSpaceRef sourceSpace = profile.empty() ? nullptr : CGColorSpaceCreateWithICCProfile(profile.data(), profile.size());
    if (!sourceSpace) sourceSpace = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGContextRef context = CGBitmapContextCreate(outBuffer->data(), static_cast<size_t>(W), static_cast<size_t>(H), 8,
                                                 static_cast<size_t>(R), generic, kCGImageAlphaNoneSkipFirst);
    // The clipped rect read in place: its first pixel, then rows of the source's row bytes.
    const size_t rowBytes = static_cast<size_t>(sourceRowBytes);
    const uint8_t *first = source + static_cast<size_t>(firstRow) * rowBytes + static_cast<size_t>(sx) * 4;
    CGDataProviderRef provider = CGDataProviderCreateWithData(
        nullptr, first, static_cast<size_t>(sht - 1) * rowBytes + static_cast<size_t>(swd) * 4, nullptr);
    CGImageRef image = CGImageCreate(static_cast<size_t>(swd), static_cast<size_t>(sht), 8, 32, rowBytes, sourceSpace,
                                     kCGImageAlphaFirst, provider, nullptr, true, kCGRenderingIntentDefault);
    if (context && image) {
        float dx = destRect.origin.x, dy = destRect.origin.y, dw = destRect.size.width, dh = destRect.size.height;
        CGRect into = CGRectMake(0, 0, dw, dh);
        CGContextTranslateCTM(context, dx, dy);
        if (std::fabs(a) > 1.1920928955078125e-7f) {
            CGContextTranslateCTM(context, dw / 2, dh / 2);
            CGContextRotateCTM(context, a * 0.01745329f);
            if (KRAngleIsQuarterTurn(a)) {
                CGContextTranslateCTM(context, -dh / 2, -dw / 2);
                into = CGRectMake(0, 0, dh, dw);
            } else {
                CGContextTranslateCTM(context, -dw / 2, -dh / 2);
            }
        }
        CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
        CGContextDrawImage(context, into, image);
    }
    CGImageRelease(image);
    CGDataProviderRelease(provider);
    CGContextRelease(context);
    CGColorSpaceRelease(sourceSpace);
    CGColorSpaceRelease(generic);
    return R;
}

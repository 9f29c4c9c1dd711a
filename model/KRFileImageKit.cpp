// A file image's pixels as a kit image and back.
#include "model/KRImage.h"

#include "platform/Graphics/NSImage.h"

#include <vector>

Ref<NSImage> KRFileImage::newNSImage() const {
    if (!mCGImage) return nullptr;
    const long width = long(CGImageGetWidth(mCGImage)), height = long(CGImageGetHeight(mCGImage));
    auto rep = NSBitmapImageRep::imageRepWithBitmapDataPlanes(width, height, 8, 4, true, NSCalibratedRGBColorSpace,
                                                              0, width * 4);
    CGContextRef context = rep ? rep->createBitmapContext() : nullptr;
    if (!context) return nullptr;
    // Copied, not blended: the pixels keep their alpha, moved last.
    CGContextSetBlendMode(context, kCGBlendModeCopy);
    CGContextSetInterpolationQuality(context, kCGInterpolationNone);
    CGContextDrawImage(context, CGRectMake(0, 0, CGFloat(width), CGFloat(height)), mCGImage);
    CGContextRelease(context);
    auto image = makeRef<NSImage>();
    image->setSize(NSSize{CGFloat(width), CGFloat(height)});
    image->addRepresentation(rep);
    return image;
}

namespace {

// One row of an 8-bit bitmap into alpha-first order: RGBA (or ARGB) keep
// their alpha, RGB and grey become opaque. False for other layouts.
bool copyRowToARGB(const uint8_t *in, uint8_t *out, long width, long samples, bool hasAlpha, bool alphaFirst) {
    for (long x = 0; x < width; ++x, in += samples, out += 4) {
        if (samples == 4) {
            const uint8_t *rgb = alphaFirst ? in + 1 : in;
            out[0] = hasAlpha ? (alphaFirst ? in[0] : in[3]) : 255;
            out[1] = rgb[0], out[2] = rgb[1], out[3] = rgb[2];
        } else if (samples == 3) {
            out[0] = 255, out[1] = in[0], out[2] = in[1], out[3] = in[2];
        } else if (samples == 1) {
            out[0] = 255, out[1] = out[2] = out[3] = in[0];
        } else {
            return false;
        }
    }
    return true;
}

}  // namespace

void KRFileImage::setFromNSImage(const Ref<NSImage> &image) {
    if (!image) return;
    auto reps = image->representations();
    Ref<NSBitmapImageRep> rep = !reps.empty() ? reps.front() : NSBitmapImageRep::imageRepWithCGImage(image->cgImage());
    if (!rep || rep->pixelsWide() <= 0 || rep->pixelsHigh() <= 0) return;
    const long width = rep->pixelsWide(), height = rep->pixelsHigh();
    if (uint64_t(width) * uint64_t(height) > (1ull << 28)) return;
    const size_t rowBytes = (size_t(width) * 4 + 15) / 16 * 16;
    std::vector<uint8_t> pixels(rowBytes * size_t(height), 0);
    const long samples = rep->samplesPerPixel();
    const bool layoutKnown = rep->bitsPerSample() == 8 && rep->bytesPerRow() >= width * samples;
    const uint8_t *in = layoutKnown ? rep->bitmapData() : nullptr;
    const bool alphaFirst = rep->bitmapFormat() & NSAlphaFirstBitmapFormat;
    for (long y = 0; in && y < height; ++y)
        if (!copyRowToARGB(in + y * rep->bytesPerRow(), pixels.data() + size_t(y) * rowBytes, width, samples,
                           rep->hasAlpha(), alphaFirst))
            break;
    const bool premultiplied = !(rep->bitmapFormat() & NSAlphaNonpremultipliedBitmapFormat);
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGDataProviderRef provider = KRDataProviderCreateWithBytes(std::move(pixels));
    CGImageRef made = CGImageCreate(size_t(width), size_t(height), 8, 32, rowBytes, space,
                                    premultiplied ? kCGImageAlphaPremultipliedFirst : kCGImageAlphaFirst, provider,
                                    nullptr, true, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
    if (!made) return;
    setCGImage(made);
    CGImageRelease(made);
}

#include "Edit/MaskBrush.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

KR_DEFINE_CLASS(MaskBrush, NSObject)

MaskBrush::MaskBrush() { initWithRadius(10.0f, 1.0f, 0.5f, 1.0f); }

MaskBrush::MaskBrush(float radius, float grey) { initWithRadius(radius, grey, 0.5f, 1.0f); }

MaskBrush::MaskBrush(float radius, float grey, float flow, float softness) {
    initWithRadius(radius, grey, flow, softness);
}

void MaskBrush::initWithRadius(float radius, float grey, float flow, float softness) {
    mRadius = radius;
    mShape = CGPathCreateMutable();
    CGPathAddEllipseInRect(mShape, nullptr, CGRectMake(0, 0, 2 * radius, 2 * radius));
    CGColorSpaceRef rgb = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    const CGFloat components[4] = {grey, grey, grey, 1.0f};
    mColor = CGColorCreate(rgb, components);
    CGColorSpaceRelease(rgb);
    mHard = false;
    mSoftness = softness;
    mMask = nullptr;
    mLastPoint = NSMakePoint(0, 0);
    mFlow = flow;
    mLeftOverDistance = 0;
}

MaskBrush::~MaskBrush() {
    CGPathRelease(mShape);
    CGColorRelease(mColor);
}

CGContextRef MaskBrush::createBitmapContext(bool grey) const {
    CGRect box = CGPathGetBoundingBox(mShape);
    // Negative and not-a-number sizes become 0.
    auto side = [](CGFloat v) { return v > 0 && v < 1e6f ? size_t(v) : size_t(0); };
    size_t w = side(box.size.width), h = side(box.size.height);
    if (!w || !h) return nullptr;
    size_t rowBytes = ((grey ? w : 4 * w) + 15) / 16 * 16;
    void* pixels = std::calloc(1, rowBytes * h);
    if (!pixels) return nullptr;
    CGColorSpaceRef space = grey ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGContextRef context = CGBitmapContextCreate(pixels, w, h, 8, rowBytes, space,
                                                 grey ? kCGImageAlphaNone : kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    if (!context) {
        std::free(pixels);
        return nullptr;
    }
    CGContextClearRect(context, CGRectMake(0, 0, CGFloat(w), CGFloat(h)));
    return context;
}

void MaskBrush::disposeBitmapContext(CGContextRef context) {
    if (!context) return;
    void* pixels = CGBitmapContextGetData(context);
    CGContextRelease(context);
    std::free(pixels);
}

void MaskBrush::rings(int* inner, int* outer, int* count) const {
    double r = mRadius, s = mSoftness;
    double in = std::ceil(r + s * (0.5 - r)), out = std::ceil(r);
    auto whole = [](double v) { return std::isfinite(v) ? int(std::clamp(v, -1e6, 1e6)) : 0; };
    *inner = whole(in), *outer = whole(out), *count = *outer - *inner + 1;
}

float MaskBrush::peakAlpha() const {
    int inner, outer, count;
    rings(&inner, &outer, &count);
    float a = float(double(outer) / 120.0 * double(mFlow) + 0.1);
    return a > mFlow ? mFlow : std::max(a, 0.186f);
}

namespace {

// The disc's pixels with the ramp's grey levels as their alpha.
CGImageRef masked(CGImageRef disc, CGImageRef ramp) {
    size_t w = CGImageGetWidth(disc), h = CGImageGetHeight(disc);
    std::vector<uint8_t> out(w * h * 4);
    uint8_t argb[4], grey[4];
    for (size_t y = 0; y < h; ++y)
        for (size_t x = 0; x < w; ++x) {
            if (!KRImageGetPixelARGB(disc, x, y, argb) || !KRImageGetPixelARGB(ramp, x, y, grey)) continue;
            unsigned m = unsigned(argb[0]) * grey[1];  // straight alpha times the ramp
            uint8_t* p = &out[(y * w + x) * 4];
            p[0] = uint8_t((m + 127) / 255);
            for (int k = 1; k < 4; ++k) p[k] = uint8_t((unsigned(argb[k]) * p[0] + 127) / 255);
        }
    CGColorSpaceRef rgb = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGDataProviderRef provider = KRDataProviderCreateWithBytes(std::move(out));
    CGImageRef image = CGImageCreate(w, h, 8, 32, w * 4, rgb, kCGImageAlphaPremultipliedFirst, provider, nullptr,
                                     true, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(rgb);
    return image;
}

} // namespace

CGImageRef MaskBrush::createShapeImage(bool half) const {
    CGContextRef colour = createBitmapContext(false);
    CGContextRef ramp = createBitmapContext(true);
    if (!colour || !ramp) {
        disposeBitmapContext(colour);
        disposeBitmapContext(ramp);
        return nullptr;
    }
    CGContextSetAlpha(colour, 1);
    CGContextSetFillColorWithColor(colour, mColor);
    CGContextAddPath(colour, mShape);
    CGContextEOFillPath(colour);
    CGImageRef disc = CGBitmapContextCreateImage(colour);
    disposeBitmapContext(colour);

    int inner, outer, count;
    rings(&inner, &outer, &count);
    float peak = peakAlpha();
    CGColorSpaceRef greySpace = CGColorSpaceCreateWithName(kCGColorSpaceGenericGray);
    for (int i = 0, k = outer; k >= inner && count > 0; ++i, k = outer - i) {
        float g = float(i + 1) * peak / float(count);
        if (half) g /= 2;
        const CGFloat components[2] = {g, 1.0f};
        CGColorRef level = CGColorCreate(greySpace, components);
        CGContextSetFillColorWithColor(ramp, level);
        CGColorRelease(level);
        CGContextSaveGState(ramp);
        CGContextTranslateCTM(ramp, CGFloat(i), CGFloat(i));
        CGContextScaleCTM(ramp, CGFloat(k) / CGFloat(outer), CGFloat(k) / CGFloat(outer));
        CGContextAddPath(ramp, mShape);
        CGContextEOFillPath(ramp);
        CGContextRestoreGState(ramp);
    }
    CGColorSpaceRelease(greySpace);
    CGImageRef rampImage = CGBitmapContextCreateImage(ramp);
    disposeBitmapContext(ramp);
    CGImageRef result = disc && rampImage ? masked(disc, rampImage) : nullptr;
    CGImageRelease(disc);
    CGImageRelease(rampImage);
    return result;
}

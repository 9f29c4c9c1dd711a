#include "platform/CoreAnimation/CAOpenGLLayer.h"

#include "platform/Foundation/KRClock.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSImage.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

KR_DEFINE_CLASS(CAOpenGLLayer, CALayer)

namespace {

// The frame read back (rows upwards, premultiplied RGBA) as the layer's
// contents: a bitmap of the same samples, its first row at the top.
Ref<NSImage> imageOfFrame(const std::vector<uint8_t> &rgba, int width, int height, CGSize size) {
    Ref<NSBitmapImageRep> rep =
        NSBitmapImageRep::imageRepWithBitmapDataPlanes(width, height, 8, 4, true, NSCalibratedRGBColorSpace);
    if (!rep) return nullptr;
    const size_t rowBytes = static_cast<size_t>(width) * 4, repRowBytes = static_cast<size_t>(rep->bytesPerRow());
    uint8_t *rows = rep->bitmapData();
    for (int y = 0; y < height; ++y)
        std::memcpy(rows + static_cast<size_t>(height - 1 - y) * repRowBytes, rgba.data() + static_cast<size_t>(y) * rowBytes,
                    rowBytes);
    Ref<NSImage> image = NSImage::imageWithSize(size);
    image->addRepresentation(rep);
    return image;
}

int devicePixels(CGFloat points, CGFloat scale) {
    double pixels = std::round(static_cast<double>(points) * static_cast<double>(scale));
    return std::isfinite(pixels) ? static_cast<int>(std::clamp(pixels, 1.0, 16384.0)) : 1;
}

}  // namespace

CAOpenGLLayer::~CAOpenGLLayer() { releaseGLObjects(); }

void CAOpenGLLayer::setAsynchronous(bool flag) {
    mAsynchronous = flag;
    if (flag) setNeedsDisplay();
}

CGLPixelFormatObj CAOpenGLLayer::copyCGLPixelFormatForDisplayMask(uint32_t mask) {
    const CGLPixelFormatAttribute attributes[] = {kCGLPFADisplayMask, static_cast<CGLPixelFormatAttribute>(mask),
                                                  kCGLPFAColorSize, 24, kCGLPFAAlphaSize, 8, kCGLPFADoubleBuffer, 0};
    CGLPixelFormatObj pixelFormat = nullptr;
    GLint count = 0;
    CGLChoosePixelFormat(attributes, &pixelFormat, &count);
    return pixelFormat;
}

void CAOpenGLLayer::releaseCGLPixelFormat(CGLPixelFormatObj pixelFormat) { CGLDestroyPixelFormat(pixelFormat); }

CGLContextObj CAOpenGLLayer::copyCGLContextForPixelFormat(CGLPixelFormatObj pixelFormat) {
    CGLContextObj context = nullptr;
    CGLCreateContext(pixelFormat, nullptr, &context);
    return context;
}

void CAOpenGLLayer::releaseCGLContext(CGLContextObj context) { CGLDestroyContext(context); }

bool CAOpenGLLayer::canDrawInCGLContext(CGLContextObj, CGLPixelFormatObj, CFTimeInterval, const CVTimeStamp *) {
    return true;
}

void CAOpenGLLayer::drawInCGLContext(CGLContextObj, CGLPixelFormatObj, CFTimeInterval, const CVTimeStamp *) {
    glFlush();
}

void CAOpenGLLayer::releaseGLObjects() {
    if (CGLContextObj context = std::exchange(mContext, nullptr)) releaseCGLContext(context);
    if (CGLPixelFormatObj pixelFormat = std::exchange(mPixelFormat, nullptr)) releaseCGLPixelFormat(pixelFormat);
    mDisplayMask = 0;
}

void CAOpenGLLayer::layerDidLeaveTree() { releaseGLObjects(); }

bool CAOpenGLLayer::acquire(uint32_t mask) {
    if (mPixelFormat && mask != mDisplayMask) releaseGLObjects();
    if (!mPixelFormat) {
        mPixelFormat = copyCGLPixelFormatForDisplayMask(mask);
        if (!mPixelFormat) return false;
        mDisplayMask = mask;
    }
    if (!mContext) mContext = copyCGLContextForPixelFormat(mPixelFormat);
    return mContext != nullptr;
}

void CAOpenGLLayer::display() {
    clearNeedsDisplay();
    KRLayerHost *host = rootLayer()->host();
    uint32_t mask = host ? host->layerDisplayMask() : CGDisplayIDToOpenGLDisplayMask(KRDisplayIDForScreen(0));
    if (!acquire(mask)) return;
    CGFloat scale = host ? host->layerBackingScale() : 1;
    CGRect b = bounds();
    int width = devicePixels(b.size.width, scale), height = devicePixels(b.size.height, scale);
    CGLContextObj previous = CGLGetCurrentContext();
    if (!KRCGLSetOffScreenSize(mContext, width, height) || CGLSetCurrentContext(mContext) != kCGLNoError) return;
    CFTimeInterval now = KRClock::current().now();
    std::vector<uint8_t> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    glViewport(0, 0, width, height);
    if (canDrawInCGLContext(mContext, mPixelFormat, now, nullptr)) {
        drawInCGLContext(mContext, mPixelFormat, now, nullptr);
        glFinish();
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
        if (Ref<NSImage> image = imageOfFrame(rgba, width, height, b.size)) storeDisplayedContents(image);
    }
    CGLSetCurrentContext(previous);
    if (mAsynchronous) setNeedsDisplay();
}

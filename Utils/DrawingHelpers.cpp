#include "Utils/DrawingHelpers.h"

#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"
#include "platform/ImageIO/ImageIO.h"

#include <vector>

// ---- Current context -------------------------------------------------------------------------

Ref<NSGraphicsContext> GraphicsContextWithCoreGraphicsContext(CGContextRef context) {
    return context ? NSGraphicsContext::graphicsContextWithGraphicsPort(context, false) : nullptr;
}

GraphicsContextGuard::GraphicsContextGuard(CGContextRef context)
    : mContext(context), mPrevious(NSGraphicsContext::currentContext()) {
    if (!mContext) return;
    CGContextSaveGState(mContext);
    mWindowContext = GraphicsContextWithCoreGraphicsContext(mContext);
    NSGraphicsContext::setCurrentContext(mWindowContext);
}

GraphicsContextGuard::~GraphicsContextGuard() {
    if (!mContext) return;
    // Also without a former context: the guard's own must not outlive it.
    NSGraphicsContext::setCurrentContext(mPrevious);
    mWindowContext = nullptr;
    CGContextRestoreGState(mContext);
}

// ---- Gradient --------------------------------------------------------------------------------

namespace {

struct GradientSteps {
    CGFloat start[3];
    CGFloat step[3];
};

void EvaluateGradient(void *info, const CGFloat *in, CGFloat *out) {
    const auto *steps = static_cast<const GradientSteps *>(info);
    for (int i = 0; i < 3; ++i) out[i] = steps->start[i] + in[0] * steps->step[i];
    out[3] = 1.0f;
}

Ref<NSColor> CalibratedRGB(const Ref<NSColor> &color) {
    auto converted = color ? color->colorUsingColorSpaceName("NSCalibratedRGBColorSpace"_ns) : nullptr;
    return converted ? converted : NSColor::blackColor();
}

}  // namespace

void FillAxialGradient(NSRect rect, const Ref<NSColor> &color1, const Ref<NSColor> &color2, CGContextRef context) {
    if (!context) return;
    auto from = CalibratedRGB(color1), to = CalibratedRGB(color2);
    GradientSteps steps = {{from->redComponent(), from->greenComponent(), from->blueComponent()},
                           {to->redComponent() - from->redComponent(), to->greenComponent() - from->greenComponent(),
                            to->blueComponent() - from->blueComponent()}};
    CGContextSaveGState(context);
    CGContextClipToRect(context, rect);
    static const CGFloat domain[2] = {0, 1};
    static const CGFloat range[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    static const CGFunctionCallbacks callbacks = {0, EvaluateGradient, nullptr};
    CGFunctionRef function = CGFunctionCreate(&steps, 1, domain, 4, range, &callbacks);
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGShadingRef shading = CGShadingCreateAxial(space, CGPointMake(rect.origin.x, rect.origin.y),
                                                CGPointMake(rect.origin.x, rect.origin.y + rect.size.height),
                                                function, false, false);
    CGContextDrawShading(context, shading);
    CGShadingRelease(shading);
    CGFunctionRelease(function);
    CGColorSpaceRelease(space);
    CGContextRestoreGState(context);
}

// ---- Colours ---------------------------------------------------------------------------------

void CGContextSetFillRGBA(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    CGColorRef color = CGColorCreateGenericRGB(red, green, blue, alpha);
    CGContextSetFillColorWithColor(context, color);
    CGColorRelease(color);
}

void CGContextSetStrokeRGBA(CGContextRef context, CGFloat red, CGFloat green, CGFloat blue, CGFloat alpha) {
    CGColorRef color = CGColorCreateGenericRGB(red, green, blue, alpha);
    CGContextSetStrokeColorWithColor(context, color);
    CGColorRelease(color);
}

// ---- Images ----------------------------------------------------------------------------------

CGImageRef CreateCGImageFromFile(const Ref<NSString> &path) {
    if (!path || !path->length()) return nullptr;
    // 8 bits per component: the depth of 24-bit RGB pixels.
    auto options = NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(8), id(kCGImageSourceMaxDepth));
    CGImageSourceRef source = CGImageSourceCreateWithURL(path, options);
    if (!source) return nullptr;
    CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, options);
    CGImageSourceRelease(source);
    return image;
}

CGImageRef CreateCGImageFromBundleResource(const Ref<NSString> &nameWithExtension) {
    if (!nameWithExtension) return nullptr;
    auto path = NSBundle::mainBundle()->pathForResource(nameWithExtension->stringByDeletingPathExtension(),
                                                        nameWithExtension->pathExtension());
    return CreateCGImageFromFile(path);
}

bool ExportCGImageAsJPEG(CGImageRef image, const Ref<NSString> &path) {
    std::vector<uint8_t> jpeg;
    if (!image || !path || !path->length() || !KRImageCopyJPEGData(image, 768.0 / 1024.0, jpeg)) return false;
    return kr::fs::writeFileAtomically(path->UTF8String(), jpeg.data(), jpeg.size());
}

bool ExportCGImageToDesktop(CGImageRef image, const Ref<NSString> &fileName) {
    if (!fileName) return false;
    return ExportCGImageAsJPEG(image, NSString::stringWithFormat("~/Desktop/%@", fileName)->stringByExpandingTildeInPath());
}

// ---- NSImage(KestroExtensions) ----------------------------------------------------------------

NSRect rect(const Ref<NSImage> &image) {
    if (!image) return NSZeroRect;
    NSSize size = image->size();
    return NSMakeRect(0, 0, size.width, size.height);
}

void compositeToRect(const Ref<NSImage> &image, NSRect rect, NSCompositingOperation operation) {
    compositeToRect(image, rect, operation, 1.0f);
}

void compositeToRect(const Ref<NSImage> &image, NSRect rect, NSCompositingOperation operation, CGFloat fraction) {
    if (image) image->drawInRect(rect, NSZeroRect, operation, fraction);
}

// The grid component's frame art and image effects: the four frame images
// over the tiles, the rounded and square paths, the shading of the
// selection ring, the reflection under a tile, the count bubble and the
// helpers a container grid builds its cell images with.
#include "Browser/events/GridComponent.h"

#include "Browser/grid/PhotoViewer.h"
#include "Utils/DrawingHelpers.h"
#include "images/KRColorProfiles.h"
#include "platform/CoreImage/CIContext.h"
#include "platform/CoreImage/CIFilter.h"
#include "platform/CoreImage/CIImage.h"
#include "platform/CoreImage/CIVector.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSAffineTransform.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "ui/controls/KestroExtensions.h"
#include "ui/hud/drawing/KRStretchableImage.h"

#include <cmath>

namespace {

// The ring's bands: outer from yellow to orange, inner a little deeper.
struct RingBand {
    CGFloat start[3], end[3];
};
constexpr RingBand kOuterBand{{0.98, 0.98, 0.47}, {0.95, 0.68, 0.2}};
constexpr RingBand kInnerBand{{0.98, 0.86, 0.38}, {0.94, 0.61, 0.09}};
constexpr CGFloat kHairlineGrey = 0.25;

// The frame art's names and stretch caps by size class and variant.
struct FrameArt {
    const char *empty, *hover, *plain;
    CGFloat cap, growth;
};
constexpr FrameArt kLargeArt{"event-large-empty", "event-large-rollover", "event-large-normal", 40, 16};
constexpr FrameArt kSmallArt{"event-small-empty", "event-small-rollover", "event-small-normal", 22, 10};

size_t wholePixels(CGFloat length) { return std::isfinite(length) && length > 0 ? size_t(length) : 0; }

struct Ramp {
    CGFloat start[3], end[3];
};

void evaluateRamp(void *info, const CGFloat *in, CGFloat *out)
{
    const auto *ramp = static_cast<const Ramp *>(info);
    const CGFloat t = in[0];
    for (int i = 0; i < 3; ++i)
        out[i] = ramp->start[i] + t * (ramp->end[i] - ramp->start[i]);
    out[3] = 1;
}

void shade(CGContextRef context, NSRect rect, const Ramp &ramp)
{
    static const CGFloat domain[2] = {0, 1};
    static const CGFloat range[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    const CGFunctionCallbacks callbacks{0, evaluateRamp, nullptr};
    Ramp copy = ramp;
    CGFunctionRef function = CGFunctionCreate(&copy, 1, domain, 4, range, &callbacks);
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGShadingRef shading = CGShadingCreateAxial(space, CGPointMake(NSMinX(rect), NSMinY(rect)),
                                                CGPointMake(NSMinX(rect), NSMaxY(rect)), function, false, false);
    CGContextSaveGState(context);
    CGContextClipToRect(context, rect);
    CGContextDrawShading(context, shading);
    CGContextRestoreGState(context);
    CGShadingRelease(shading);
    CGFunctionRelease(function);
    CGColorSpaceRelease(space);
}

Ramp rampOf(const RingBand &band)
{
    return {{band.start[0], band.start[1], band.start[2]}, {band.end[0], band.end[1], band.end[2]}};
}

void ringBand(CGContextRef context, NSRect tile, CGFloat inner[4], CGFloat innerRadius, CGFloat outer[4],
              CGFloat outerRadius, const RingBand &band)
{
    CGContextSaveGState(context);
    CGContextBeginPath(context);
    GridComponent<DayRange, EventGridNumbers>::roundPathInContext(context, inner[0], inner[1], inner[2], inner[3],
                                                                  innerRadius);
    GridComponent<DayRange, EventGridNumbers>::roundPathInContext(context, outer[0], outer[1], outer[2], outer[3],
                                                                  outerRadius);
    CGContextEOClip(context);
    shade(context, NSInsetRect(tile, -5, -5), rampOf(band));
    CGContextRestoreGState(context);
}

// The selection ring around the tile's whole-pixel bounds.
void drawRing(CGContextRef context, NSRect tile, CGFloat radius, CGFloat growth)
{
    const NSRect e = NSInsetRect(NSMakeRect(std::floor(tile.origin.x), std::floor(tile.origin.y),
                                            std::floor(tile.size.width), std::floor(tile.size.height)),
                                 -0.5, -0.5);
    const CGFloat x0 = std::ceil(e.origin.x), y0 = std::ceil(e.origin.y);
    const CGFloat x1 = std::floor(NSMaxX(e)), y1 = std::floor(NSMaxY(e));
    CGContextSetLineWidth(context, 1);
    CGColorSpaceRef generic = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGContextSetStrokeColorSpace(context, generic);
    CGColorSpaceRelease(generic);
    const CGFloat hairline[4] = {kHairlineGrey, kHairlineGrey, kHairlineGrey, 1};
    CGContextSetStrokeColor(context, hairline);
    CGContextBeginPath(context);
    GridComponent<DayRange, EventGridNumbers>::roundPathInContext(context, x0 + 1.5, y0 + 1.5, x1 - 1.5, y1 - 1.5,
                                                                  radius);
    CGContextStrokePath(context);
    CGFloat outerInside[4] = {x0 + 1, y0 + 1, x1 - 1, y1 - 1};
    CGFloat outerOutside[4] = {x0 - 3 - growth, y0 - 3 - growth, x1 + 3 + growth, y1 + 3 + growth};
    ringBand(context, tile, outerInside, radius, outerOutside, radius + 4, kOuterBand);
    CGFloat innerInside[4] = {x0, y0, x1, y1};
    CGFloat innerOutside[4] = {x0 - 2 - growth, y0 - 2 - growth, x1 + 2 + growth, y1 + 2 + growth};
    ringBand(context, tile, innerInside, radius + 1, innerOutside, radius + 3, kInnerBand);
}

void drawArt(CGContextRef context, NSRect tile, const char *name, const FrameArt &art)
{
    auto image = makeRef<KRStretchableImage>(NSString::stringWithUTF8String(name), art.cap, art.cap);
    image->setFlipped(true);
    GraphicsContextGuard guard(context);
    image->drawInRect(NSInsetRect(tile, -art.growth, -art.growth));
}

CGFloat component(const Ref<NSColor> &color, int i)
{
    if (!color)
        return 0;
    return i == 0 ? color->redComponent() : i == 1 ? color->greenComponent() : color->blueComponent();
}

}  // namespace

template <class Cell, class Numbers>
CGImageRef GridComponent<Cell, Numbers>::createEventFrameImage(NSRect tileRect, bool selected, bool hover, bool empty,
                                                               NSColor *) const
{
    const NSRect tile = NSMakeRect(this->RENDER_PADDING_LEFT, this->RENDER_PADDING_TOP, tileRect.size.width,
                                   tileRect.size.height);
    const CGFloat width = tile.size.width + this->RENDER_PADDING_LEFT + this->RENDER_PADDING_RIGHT;
    const CGFloat height = tile.size.height + this->RENDER_PADDING_TOP + this->RENDER_PADDING_BOTTOM;
    const size_t w = wholePixels(width), h = wholePixels(height);
    if (w == 0 || h == 0 || w > 1 << 15 || h > 1 << 15)
        return nullptr;
    CGContextRef bitmap = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, KRColorProfiles::currentMonitorColorSpace(),
                                                kCGImageAlphaPremultipliedFirst);
    if (!bitmap)
        return nullptr;
    CGContextClearRect(bitmap, CGRectMake(0, 0, CGFloat(w), CGFloat(h)));
    CGContextSetInterpolationQuality(bitmap, kCGInterpolationNone);
    if (selected) {
        const bool large = largeSelectionRing();
        drawRing(bitmap, tile, large ? this->LARGE_PHOTO_BOX_RADIUS : this->PHOTO_BOX_RADIUS, large ? 1 : 0);
    } else {
        const FrameArt &art = largeFrameArt() ? kLargeArt : kSmallArt;
        drawArt(bitmap, tile, empty ? art.empty : hover ? art.hover : art.plain, art);
    }
    CGImageRef image = CGBitmapContextCreateImage(bitmap);
    CGContextRelease(bitmap);
    return image;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::roundPathInContext(CGContextRef c, CGFloat xmin, CGFloat ymin, CGFloat xmax,
                                                      CGFloat ymax, CGFloat r)
{
    CGContextMoveToPoint(c, xmin, ymin + r);
    CGContextAddLineToPoint(c, xmin, ymax - r);
    CGContextAddQuadCurveToPoint(c, xmin, ymax, xmin + r, ymax);
    CGContextAddLineToPoint(c, xmax - r, ymax);
    CGContextAddQuadCurveToPoint(c, xmax, ymax, xmax, ymax - r);
    CGContextAddLineToPoint(c, xmax, ymin + r);
    CGContextAddQuadCurveToPoint(c, xmax, ymin, xmax - r, ymin);
    CGContextAddLineToPoint(c, xmin + r, ymin);
    CGContextAddQuadCurveToPoint(c, xmin, ymin, xmin, ymin + r);
    CGContextClosePath(c);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::squarePathInContext(CGContextRef c, CGFloat xmin, CGFloat ymin, CGFloat xmax,
                                                       CGFloat ymax)
{
    CGContextMoveToPoint(c, xmin, ymin);
    CGContextAddLineToPoint(c, xmin, ymax);
    CGContextAddLineToPoint(c, xmax, ymax);
    CGContextAddLineToPoint(c, xmax, ymin);
    CGContextAddLineToPoint(c, xmin, ymin);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::drawGradient(NSRect rect, NSColor *start, NSColor *end, CGContextRef context)
{
    if (!context)
        return;
    Ref<NSColor> from = start ? start->colorUsingColorSpaceName(NSCalibratedRGBColorSpace) : nullptr;
    Ref<NSColor> to = end ? end->colorUsingColorSpaceName(NSCalibratedRGBColorSpace) : nullptr;
    Ramp ramp{};
    for (int i = 0; i < 3; ++i) {
        ramp.start[i] = component(from, i);
        ramp.end[i] = component(to, i);
    }
    shade(context, rect, ramp);
}

template <class Cell, class Numbers>
CGImageRef GridComponent<Cell, Numbers>::createCGImageFromData(const void *bytes, size_t size, int32_t pixels)
{
    // The photo grid decodes its thumbnail data the same way.
    if (pixels != -1 && pixels > 0 && size / 4 / size_t(pixels) < size_t(pixels))
        return nullptr;  // fewer bytes than the square needs
    return KRCreateImageFromThumbnailData(bytes, size, pixels);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::drawImageFlippedInContext(CGContextRef context, NSRect r, CGImageRef image)
{
    KRDrawImageFlipped(context, NSRectToCGRect(r), image);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::drawVerticalGradientInRect(NSRect r, NSColor *start, NSColor *end)
{
    if (!start || !end || !std::isfinite(r.size.height))
        return;
    const CGFloat last = r.size.height - 1;
    for (CGFloat i = 0; i <= last; i += 1) {
        start->blendedColorWithFraction(last > 0 ? i / last : 0, Ref<NSColor>(end))->setFill();
        NSRectFill(NSMakeRect(r.origin.x, r.origin.y + i, r.size.width, 1));
    }
}

template <class Cell, class Numbers>
Ref<NSColor> GridComponent<Cell, Numbers>::backgroundColor()
{
    if (NSUserDefaults::standardUserDefaults()->boolForKey("black event"_ns))
        return NSColor::colorWithCalibratedWhite(0, 1);
    return NSColor::colorWithCalibratedRed(38.0 / 255, 38.0 / 255, 38.0 / 255, 1);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::drawBackgroundInRect(NSRect rect)
{
    backgroundColor()->setFill();
    NSRectFill(rect);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::_drawCountBubbleForDay(const Cell *cell, NSRect r)
{
    if (!cell)
        return;
    auto font = NSFont::fontWithName("Helvetica-Bold"_ns, 10);
    auto paragraph = makeRef<NSMutableParagraphStyle>();
    paragraph->setAlignment(NSCenterTextAlignment);
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(font, NSFontAttributeName, NSColor::whiteColor(),
                                                                 NSForegroundColorAttributeName, paragraph,
                                                                 NSParagraphStyleAttributeName);
    Ref<NSString> count = NSString::stringWithFormat("%@"_ns, thousandSeparatorFormattedNumber(uint64_t(std::max(0, cell->count))));
    const NSSize size = KRStringSizeWithAttributes(count, attributes);
    const NSRect oval = NSMakeRect(r.origin.x, r.origin.y, std::max(size.width, size.height) + 8, size.height + 8);
    auto path = NSBezierPath::bezierPathWithOvalInRect(oval);
    NSColor::darkGrayColor()->setFill();
    path->fill();
    NSColor::lightGrayColor()->setStroke();
    path->stroke();
    KRStringDrawInRect(count, NSInsetRect(oval, 4, 4), attributes);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::_reflectCGImage(CGImageRef image, NSRect from, NSRect to, bool rowsFromTop)
{
    CGContextRef port = KRCurrentGraphicsPort();
    if (!image || !port)
        return;
    auto mirror = NSAffineTransform::transform();
    if (rowsFromTop) {
        mirror->translateXBy(0, -from.origin.y);  // the strip reads mirrored already
    } else {
        mirror->translateXBy(0, from.origin.y + from.size.height);
        mirror->scaleXBy(1, -1);
    }
    auto flip = CIFilter::filterWithName("CIAffineTransform"_ns);
    flip->setValue(id(CIImage::imageWithCGImage(image)), "inputImage"_ns);
    flip->setValue(id(mirror), "inputTransform"_ns);
    // The tile's side of the ramp is the more opaque one.
    const CGFloat nearGrey = 0.7, farGrey = 0.1;
    auto ramp = CIFilter::filterWithName("CILinearGradient"_ns);
    ramp->setDefaults();
    ramp->setValue(id(CIColor::colorWithRed(nearGrey, nearGrey, nearGrey, 1)), "inputColor0"_ns);
    ramp->setValue(id(CIColor::colorWithRed(farGrey, farGrey, farGrey, 1)), "inputColor1"_ns);
    ramp->setValue(id(CIVector::vectorWithX(0, 0)), "inputPoint0"_ns);
    ramp->setValue(id(CIVector::vectorWithX(0, to.size.height)), "inputPoint1"_ns);
    auto alpha = CIFilter::filterWithName("CIMaskToAlpha"_ns);
    alpha->setValue(id(ramp->outputImage()), "inputImage"_ns);
    auto sourceIn = CIFilter::filterWithName("CISourceInCompositing"_ns);
    sourceIn->setValue(id(flip->outputImage()), "inputImage"_ns);
    sourceIn->setValue(id(alpha->outputImage()), "inputBackgroundImage"_ns);
    Ref<CIImage> reflection = sourceIn->outputImage();
    Ref<CIContext> core = _coreContext ? _coreContext : CIContext::contextWithCGContext(port, nullptr);
    if (reflection && core)
        core->drawImage(reflection, to, CGRectMake(from.origin.x, 0, from.size.width, from.size.height));
}

#define KR_GRID_ART_MEMBERS(C, N)                                                                                  \
    template CGImageRef GridComponent<C, N>::createEventFrameImage(NSRect, bool, bool, bool, NSColor *) const;     \
    template void GridComponent<C, N>::roundPathInContext(CGContextRef, CGFloat, CGFloat, CGFloat, CGFloat,        \
                                                          CGFloat);                                                \
    template void GridComponent<C, N>::squarePathInContext(CGContextRef, CGFloat, CGFloat, CGFloat, CGFloat);      \
    template void GridComponent<C, N>::drawGradient(NSRect, NSColor *, NSColor *, CGContextRef);                   \
    template CGImageRef GridComponent<C, N>::createCGImageFromData(const void *, size_t, int32_t);                 \
    template void GridComponent<C, N>::drawImageFlippedInContext(CGContextRef, NSRect, CGImageRef);                \
    template void GridComponent<C, N>::drawVerticalGradientInRect(NSRect, NSColor *, NSColor *);                   \
    template Ref<NSColor> GridComponent<C, N>::backgroundColor();                                                  \
    template void GridComponent<C, N>::drawBackgroundInRect(NSRect);                                               \
    template void GridComponent<C, N>::_drawCountBubbleForDay(const C *, NSRect);                                   \
    template void GridComponent<C, N>::_reflectCGImage(CGImageRef, NSRect, NSRect, bool);

KR_GRID_ART_MEMBERS(DayRange, EventGridNumbers)
KR_GRID_ART_MEMBERS(CellData, ContainerGridNumbers)

// Colours filled over rects, as a rect (origin and sides) and as a path of
// its corners (the view level's rect fill): copied and over, opaque and not, on whole pixels and off them,
// under no clip, a clip of whole pixels and one of half pixels, one colour
// after another, in cairo's layout and a converted one. Every pixel as cairo
// draws the same by itself.
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "tests/platform/Graphics/SurfaceWords.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kW = 7, kH = 5;

struct Colour {
    double r, g, b, a;
};

struct Fill {
    CGRect rect;
    Colour colour;
    bool copy;       // copied, else over
    bool byCorners;  // a path of its corners, else a rect
};

struct Clip {
    const char* name;
    bool some;
    CGRect rect;
};

const Colour kBackdrop{0.82, 0.843, 0.886, 1};

void cairoFill(cairo_t* cr, const Fill& f) {
    cairo_set_operator(cr, f.copy ? CAIRO_OPERATOR_SOURCE : CAIRO_OPERATOR_OVER);
    cairo_set_source_rgba(cr, f.colour.r, f.colour.g, f.colour.b, f.colour.a);
    const CGRect& r = f.rect;
    if (f.byCorners) {
        cairo_move_to(cr, r.origin.x, r.origin.y);
        cairo_line_to(cr, r.origin.x + r.size.width, r.origin.y);
        cairo_line_to(cr, r.origin.x + r.size.width, r.origin.y + r.size.height);
        cairo_line_to(cr, r.origin.x, r.origin.y + r.size.height);
        cairo_close_path(cr);
    } else {
        cairo_rectangle(cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
    }
    cairo_fill(cr);
}

// cairo by itself, in the same y-up space: the backdrop, the clip, the fills.
std::vector<uint32_t> cairoReference(const std::vector<Fill>& fills, const Clip& clip) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(s);
    cairo_matrix_t upright;
    cairo_matrix_init(&upright, 1, 0, 0, -1, 0, kH);
    cairo_set_matrix(cr, &upright);
    cairoFill(cr, {CGRectMake(0, 0, kW, kH), kBackdrop, true, false});
    if (clip.some) {
        cairo_rectangle(cr, clip.rect.origin.x, clip.rect.origin.y, clip.rect.size.width, clip.rect.size.height);
        cairo_clip(cr);
    }
    for (const Fill& f : fills) cairoFill(cr, f);
    cairo_destroy(cr);
    return takeSurfaceWords(s, kW, kH);
}

std::vector<uint32_t> contextFills(const std::vector<Fill>& fills, const Clip& clip, CGBitmapInfo info,
                                   bool bigEndian) {
    std::vector<uint32_t> pixels(size_t(kW) * kH);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(pixels.data(), kW, kH, 8, kW * 4, space, info);
    CGColorSpaceRelease(space);
    CGContextSetCompositeOperation(c, kKRCompositeCopy);
    CGContextSetRGBFillColor(c, kBackdrop.r, kBackdrop.g, kBackdrop.b, kBackdrop.a);
    CGContextFillRect(c, CGRectMake(0, 0, kW, kH));
    if (clip.some) CGContextClipToRect(c, clip.rect);
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(c, false));
    for (const Fill& f : fills) {
        CGContextSetCompositeOperation(c, f.copy ? kKRCompositeCopy : kKRCompositeSourceOver);
        CGContextSetRGBFillColor(c, f.colour.r, f.colour.g, f.colour.b, f.colour.a);
        if (f.byCorners) NSBezierPath::fillRect(f.rect);
        else CGContextFillRect(c, f.rect);
    }
    NSGraphicsContext::setCurrentContext(nullptr);
    CGContextRelease(c);
    if (bigEndian)
        for (uint32_t& p : pixels) p = __builtin_bswap32(p);
    return pixels;
}

}  // namespace

TEST(CGFillPixelsTest, FillsOnAndOffWholePixelsGiveCairosOwnPixels) {
    const Colour opaque{0.1, 0.3, 0.5, 1}, other{0.7, 0.2, 0.9, 1}, half{0.8, 0.7, 0.6, 0.5};
    const CGRect rects[] = {CGRectMake(1, 1, 3, 2), CGRectMake(-2, 3, 12, 9), CGRectMake(1.5, 0.5, 3, 3),
                            CGRectMake(2, 1, 2.0001, 3), CGRectMake(4, 4, -2, -3)};
    const Clip clips[] = {{"none", false, {}}, {"whole pixels", true, CGRectMake(2, 1, 4, 3)},
                          {"half pixels", true, CGRectMake(0.5, 1.5, 4, 2)}};
    const struct {
        const char* name;
        CGBitmapInfo info;
        bool bigEndian;
    } layouts[] = {{"ARGB host", kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host, false},
                   {"ARGB bytes", kCGImageAlphaPremultipliedFirst, true}};
    for (const auto& l : layouts)
        for (const Clip& clip : clips)
            for (const CGRect& rect : rects)
                for (bool copy : {false, true})
                    for (bool byCorners : {false, true}) {
                        // One colour, the same again elsewhere, another, then one not opaque.
                        const std::vector<Fill> fills = {{rect, opaque, copy, byCorners},
                                                         {CGRectMake(5, 0, 2, 2), opaque, copy, byCorners},
                                                         {CGRectOffset(rect, 1, 1), other, copy, byCorners},
                                                         {CGRectMake(0, 2, 3, 2), half, copy, byCorners}};
                        const std::vector<uint32_t> got = contextFills(fills, clip, l.info, l.bigEndian);
                        const std::vector<uint32_t> want = cairoReference(fills, clip);
                        for (size_t i = 0; i < want.size(); ++i)
                            EXPECT_EQ(got[i], want[i])
                                << l.name << ", clip " << clip.name << ", rect (" << rect.origin.x << ", "
                                << rect.origin.y << ", " << rect.size.width << ", " << rect.size.height << ")"
                                << (copy ? " copied" : " over") << (byCorners ? " by corners" : " as a rect")
                                << ", pixel " << i;
                    }
}

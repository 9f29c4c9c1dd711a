// Pictures drawn off whole pixels, scaled by powers of two, flipped and
// clipped, again and again (as an icon on every row of a list): each drawing
// gives the pixels cairo draws for it by itself, wherever it falls, the
// first time and every time after.
#include "platform/Graphics/CoreGraphics.h"
#include "tests/platform/Graphics/SurfaceWords.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kW = 24, kH = 20;  // the bitmap
constexpr int kPW = 6, kPH = 5;  // the picture

// A picture of premultiplied host-order words: opaque, clear and partly
// covered pixels, each different.
std::vector<uint32_t> picturePixels() {
    std::vector<uint32_t> px(kPW * kPH);
    for (uint32_t i = 0; i < px.size(); ++i) {
        const uint32_t a = i % 4 == 0 ? 255 : i % 4 == 1 ? 0 : i % 4 == 2 ? 128 : 37;
        const uint32_t r = a * (i * 13 % 17) / 16, g = a * (i * 7 % 11) / 10, b = a * (i % 5) / 4;
        px[i] = a << 24 | r << 16 | g << 8 | b;
    }
    return px;
}

// Where the picture lands, in device pixels (y down from the top row): its
// first pixel's corner and the size of one of its pixels (negative: that
// way round); clips as device boxes.
struct Box {
    double x, y, w, h;
};
struct Placement {
    const char* name;
    double x, y, sx, sy;
    std::vector<Box> clips;
    bool pathClip = false;  // a clip of a path (an oval) as well
};

const Box kOval{3, 2, 17, 15};

void backdrop(cairo_t* cr) {
    cairo_set_source_rgba(cr, 0.82, 0.843, 0.886, 1);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 0.1, 0.3, 0.5, 1);
    cairo_rectangle(cr, 12, 0, 12, kH);
    cairo_fill(cr);
}

void ovalPath(cairo_t* cr) {
    cairo_save(cr);
    cairo_translate(cr, kOval.x + kOval.w / 2, kOval.y + kOval.h / 2);
    cairo_scale(cr, kOval.w / 2, kOval.h / 2);
    cairo_arc(cr, 0, 0, 1, 0, 6.283185307179586);
    cairo_restore(cr);
}

// What cairo draws by itself: the backdrop, the clips, the picture filled
// into its box through a pattern with cairo's good filter, padded.
std::vector<uint32_t> cairoReference(const std::vector<uint32_t>& picture, const Placement& p) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t* cr = cairo_create(s);
    backdrop(cr);
    for (const Box& b : p.clips) {
        cairo_rectangle(cr, b.x, b.y, b.w, b.h);
        cairo_clip(cr);
    }
    if (p.pathClip) {
        ovalPath(cr);
        cairo_clip(cr);
    }
    cairo_surface_t* from = cairo_image_surface_create_for_data(
        reinterpret_cast<unsigned char*>(const_cast<uint32_t*>(picture.data())), CAIRO_FORMAT_ARGB32, kPW, kPH, kPW * 4);
    cairo_matrix_t m;
    cairo_matrix_init(&m, p.sx, 0, 0, p.sy, p.x, p.y);
    cairo_set_matrix(cr, &m);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(from);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_GOOD);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_rectangle(cr, 0, 0, kPW, kPH);
    cairo_fill(cr);
    cairo_pattern_destroy(pattern);
    cairo_destroy(cr);
    cairo_surface_destroy(from);
    return takeSurfaceWords(s, kW, kH);
}

// The same through the context, in a flipped space (y down, as a flipped
// view draws): clips by rect, the picture drawn into its rect, which lands
// upside down there; an upright placement flips the space back around it.
std::vector<uint32_t> contextDrawing(CGImageRef picture, const Placement& p) {
    std::vector<uint32_t> pixels(size_t(kW) * kH);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(pixels.data(), kW, kH, 8, kW * 4, space,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(c, 0.82, 0.843, 0.886, 1);
    CGContextFillRect(c, CGRectMake(0, 0, kW, kH));
    CGContextSetRGBFillColor(c, 0.1, 0.3, 0.5, 1);
    CGContextFillRect(c, CGRectMake(12, 0, 12, kH));
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, 0, kH);
    CGContextScaleCTM(c, 1, -1);
    for (const Box& b : p.clips) CGContextClipToRect(c, CGRectMake(b.x, b.y, b.w, b.h));
    if (p.pathClip) {
        CGContextAddEllipseInRect(c, CGRectMake(kOval.x, kOval.y, kOval.w, kOval.h));
        CGContextClip(c);
    }
    const double w = kPW * p.sx, h = kPH * p.sy;
    if (h < 0) {
        // Upside down in the flipped space: the rect's top edge is y + h.
        CGContextDrawImage(c, CGRectMake(p.x, p.y + h, w, -h), picture);
    } else {
        CGContextTranslateCTM(c, 0, p.y + h);
        CGContextScaleCTM(c, 1, -1);
        CGContextDrawImage(c, CGRectMake(p.x, 0, w, h), picture);
    }
    CGContextRestoreGState(c);
    CGContextRelease(c);
    return pixels;
}

CGImageRef makePicture(std::vector<uint32_t>& pixels) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels.data(), pixels.size() * 4, nullptr);
    CGImageRef picture = CGImageCreate(kPW, kPH, 8, 32, kPW * 4, space,
                                       kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host, provider, nullptr,
                                       true, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
    return picture;
}

void expectSame(const std::vector<uint32_t>& got, const std::vector<uint32_t>& want, const std::string& what) {
    int differing = 0;
    for (size_t i = 0; i < want.size(); ++i)
        if (got[i] != want[i] && ++differing <= 3)
            ADD_FAILURE() << what << ": pixel (" << i % kW << ", " << i / kW << ") " << std::hex << got[i]
                          << " instead of " << want[i];
    EXPECT_EQ(differing, 0) << what;
}

const std::vector<Placement>& placements() {
    static const std::vector<Placement> cases = {
        {"half a pixel right, upside down", 2.5, 10, 1, -1, {}},
        {"upside down under its own box", 2.5, 10, 1, -1, {{2.5, 5, 6, 5}}},
        {"a quarter off both ways", 3.25, 4.75, 1, 1, {}},
        {"whole pixels under a half-pixel clip", 4, 3, 1, 1, {{4.5, 3.5, 4, 3}}},
        {"doubled, off by a half", 1.5, 2.5, 2, 2, {}},
        {"halved, off by a quarter", 7.25, 3.75, 0.5, 0.5, {}},
        {"four times, upside down, clipped twice", 0.5, 19.5, 4, -4, {{1.25, 0.5, 20, 18}, {3, 1.75, 11.5, 14}}},
        {"over the bitmap's corner", -2.5, -1.5, 2, 2, {}},
        {"a quarter off, clipped on whole pixels", 3.25, 14.75, 2, -2, {{5, 2, 6, 9}, {4, 3, 12, 16}}},
        {"wholly outside the clip", 2.5, 2, 1, 1, {{14, 10, 5, 5}}},
        {"under an oval", 4.5, 6.5, 2, 2, {{2.5, 2, 18, 16}}, true},
        {"whole pixels, no clip", 9, 7, 1, 1, {}},
        {"whole pixels under a whole-pixel clip", 4, 3, 1, 1, {{5, 4, 4, 3}}},
        {"whole pixels over the corner, clipped twice on whole pixels", -2, -1, 1, 1, {{-3, -2, 10, 10}, {-1, -4, 30, 30}}},
        {"whole pixels wholly outside a whole-pixel clip", 2, 2, 1, 1, {{14, 10, 5, 5}}},
        {"whole pixels upside down under a whole-pixel clip", 3, 12, 1, -1, {{2, 4, 8, 7}}},
    };
    return cases;
}

}  // namespace

TEST(CGImagePlacementTest, PicturesOffWholePixelsGiveCairosOwnPixelsEveryTimeAndEverywhere) {
    std::vector<uint32_t> pixels = picturePixels();
    CGImageRef picture = makePicture(pixels);
    ASSERT_NE(picture, nullptr);
    // Each placement twice, then moved whole pixels away and back (its
    // pixels kept from before), then all of them again after the others
    // have taken the picture's place for theirs.
    for (int round = 0; round < 2; ++round)
        for (const Placement& p : placements())
            for (const auto& [dx, dy] : {std::pair{0, 0}, {0, 0}, {3, 2}, {-1, 4}, {0, 0}}) {
                Placement moved = p;
                moved.x += dx, moved.y += dy;
                for (Box& b : moved.clips) b.x += dx, b.y += dy;
                expectSame(contextDrawing(picture, moved), cairoReference(pixels, moved),
                           std::string(p.name) + " moved " + std::to_string(dx) + "," + std::to_string(dy) +
                               " round " + std::to_string(round));
            }
    CGImageRelease(picture);
}

TEST(CGImagePlacementTest, ThreadsDrawingOnePictureEachGetCairosPixels) {
    // One picture drawn by four threads at once, each into its own bitmap
    // at placements of its own and shared ones.
    std::vector<uint32_t> pixels = picturePixels();
    CGImageRef picture = makePicture(pixels);
    ASSERT_NE(picture, nullptr);
    std::vector<std::vector<uint32_t>> wants;
    for (const Placement& p : placements()) wants.push_back(cairoReference(pixels, p));
    std::vector<int> wrong(4, 0);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int pass = 0; pass < 20; ++pass)
                for (size_t i = size_t(t) % 2; i < placements().size(); ++i)
                    wrong[size_t(t)] += contextDrawing(picture, placements()[i]) != wants[i];
        });
    for (std::thread& t : threads) t.join();
    for (int t = 0; t < 4; ++t) EXPECT_EQ(wrong[size_t(t)], 0) << "thread " << t;
    CGImageRelease(picture);
}

TEST(CGContextGradientTest, AOneSidedGradientLeavesTheClipAsItWas) {
    // Black to white from x = 2 to 6, extended before the start only: the
    // half plane past the end clips the gradient, not what comes after it.
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    const CGFloat comps[] = {0, 0, 0, 1, 1, 1, 1, 1};
    CGGradientRef g = CGGradientCreateWithColorComponents(rgb, comps, nullptr, 2);
    std::vector<uint32_t> pixels(8);
    CGContextRef c = CGBitmapContextCreate(pixels.data(), 8, 1, 8, 32, rgb,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGContextDrawLinearGradient(c, g, CGPointMake(2, 0), CGPointMake(6, 0), kCGGradientDrawsBeforeStartLocation);
    EXPECT_EQ(pixels[7], 0u);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(6, 0, 2, 1));
    EXPECT_EQ(pixels[7], 0xffff0000u);
    EXPECT_EQ(pixels[6], 0xffff0000u);
    CGContextRelease(c);
    CGGradientRelease(g);
    CGColorSpaceRelease(rgb);
}

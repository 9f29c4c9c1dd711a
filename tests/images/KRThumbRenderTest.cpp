// The quick area-averaging road of KRDrawImageInto against the drawing
// layer's own high-quality drawing of the same picture.
#include "images/KRThumbRender.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <random>
#include <string>

namespace {

enum class Kind { Smooth, TranslucentSmooth, Noise };

// Premultiplied B, G, R, A pixels in sRGB: smooth waves (opaque or with a
// varying alpha) or noise.
CGImageRef makePicture(int width, int height, Kind kind, CGBitmapInfo alpha = kCGImageAlphaPremultipliedFirst) {
    std::vector<uint8_t> pixels(size_t(width) * size_t(height) * 4);
    std::mt19937 random(7);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            uint8_t *p = &pixels[(size_t(y) * size_t(width) + size_t(x)) * 4];
            double a = kind == Kind::TranslucentSmooth ? 0.55 + 0.45 * std::sin(x / 31.0 + y / 43.0) : 1.0;
            for (int c = 0; c < 3; ++c) {
                double v = kind == Kind::Noise ? double(random() % 256)
                                               : 128 + 100 * std::sin(x / (13.0 + 5 * c)) * std::cos(y / (19.0 - 4 * c));
                p[c] = uint8_t(std::lround(v * a));
            }
            p[3] = alpha == kCGImageAlphaNoneSkipFirst ? uint8_t(x * 7) : uint8_t(std::lround(255 * a));  // no alpha
        }
    return KRImageCreateWithPixels(std::move(pixels), size_t(width), size_t(height), 32, size_t(width) * 4, nullptr,
                                   alpha | kCGBitmapByteOrder32Little);
}

struct Difference {
    int largest = 0;
    double mean = 0;
};

Difference compare(const KRPixelRaster &a, const KRPixelRaster &b) {
    Difference d;
    EXPECT_EQ(a.bytes.size(), b.bytes.size());
    for (size_t i = 0; i < std::min(a.bytes.size(), b.bytes.size()); ++i) {
        int e = std::abs(int(a.bytes[i]) - int(b.bytes[i]));
        d.largest = std::max(d.largest, e);
        d.mean += e;
    }
    d.mean /= double(std::max<size_t>(1, a.bytes.size()));
    return d;
}

struct Drawn {
    KRPixelRaster quick, layer;
};

Drawn drawBoth(CGImageRef image, int width, int height, float rotation, bool mirror, CGBitmapInfo info,
               size_t rowBytes = 0) {
    Drawn d;
    CGColorSpaceRef space = CGImageGetColorSpace(image);
    EXPECT_TRUE(KRDrawImageInto(image, width, height, rotation, mirror, space, info, rowBytes, d.quick));
    EXPECT_TRUE(KRDrawImageThroughContext(image, width, height, rotation, mirror, space, info, rowBytes, d.layer));
    return d;
}

const CGBitmapInfo kLittle = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little;
const CGBitmapInfo kBig = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big;

// Every quarter turn, with and without the mirror, in both byte orders, at
// the sizes the thumbnail records use: a turned or mirrored picture put
// together wrongly differs by far more than the filters do.
TEST(KRThumbRenderTest, AveragingMatchesTheDrawingLayerInEveryOrientation) {
    CGImageRef smooth = makePicture(180, 120, Kind::Smooth);
    for (float rotation : {0.0f, 90.0f, 180.0f, 270.0f, -90.0f, 450.0f})
        for (bool mirror : {false, true})
            for (CGBitmapInfo info : {kLittle, kBig}) {
                bool quarter = std::fmod(std::fabs(rotation), 180.0f) == 90.0f;
                int w = quarter ? 85 : 128, h = quarter ? 128 : 85;
                Drawn d = drawBoth(smooth, w, h, rotation, mirror, info);
                Difference e = compare(d.quick, d.layer);
                EXPECT_LE(e.largest, 2) << rotation << " " << mirror << " " << info;
                EXPECT_LT(e.mean, 0.1) << rotation << " " << mirror << " " << info;
            }
    CGImageRelease(smooth);
}

// Pictures and sizes: the square record (64 x 64 from 180 x 120), a large
// shrink, a translucent picture (premultiplied), pixels without alpha (their
// fourth byte is no alpha), rows longer than the pixels (a cut-out of a wider
// picture), and noise. The two filters round apart: at most
// 2 levels in any channel (1 seen), a tenth of a level on average for smooth
// pictures.
TEST(KRThumbRenderTest, AveragingMatchesTheDrawingLayerForEveryPicture) {
    struct Case {
        const char *name;
        int sourceWidth, sourceHeight;
        Kind kind;
        CGBitmapInfo alpha;
        int width, height;
        size_t rowBytes;
        bool cutOut;
        int largest;
        double mean;
    };
    const Case cases[] = {
        {"square", 180, 120, Kind::Smooth, kCGImageAlphaPremultipliedFirst, 64, 64, 256, false, 2, 0.1},
        {"large shrink", 1000, 750, Kind::Smooth, kCGImageAlphaPremultipliedFirst, 128, 96, 0, false, 2, 0.1},
        {"translucent", 180, 120, Kind::TranslucentSmooth, kCGImageAlphaPremultipliedFirst, 128, 85, 0, false, 2, 0.1},
        {"no alpha", 180, 120, Kind::Smooth, kCGImageAlphaNoneSkipFirst, 128, 85, 0, false, 2, 0.1},
        {"long rows", 500, 375, Kind::Smooth, kCGImageAlphaPremultipliedFirst, 100, 75, 512, false, 2, 0.1},
        {"cut out", 500, 375, Kind::Smooth, kCGImageAlphaPremultipliedFirst, 60, 45, 0, true, 2, 0.1},
        {"noise", 180, 120, Kind::Noise, kCGImageAlphaPremultipliedFirst, 64, 64, 0, false, 2, 0.25},
    };
    for (const Case &c : cases) {
        CGImageRef picture = makePicture(c.sourceWidth, c.sourceHeight, c.kind, c.alpha);
        if (c.cutOut) {
            CGImageRef whole = picture;
            picture = CGImageCreateWithImageInRect(whole, CGRectMake(150, 100, 240, 180));
            CGImageRelease(whole);
            ASSERT_EQ(CGImageGetWidth(picture), 240u);
        }
        for (CGBitmapInfo info : {kLittle, kBig}) {
            Drawn d = drawBoth(picture, c.width, c.height, 0, false, info, c.rowBytes);
            Difference e = compare(d.quick, d.layer);
            EXPECT_LE(e.largest, c.largest) << c.name << " " << info;
            EXPECT_LT(e.mean, c.mean) << c.name << " " << info;
            EXPECT_EQ(d.quick.rowBytes, d.layer.rowBytes) << c.name;
        }
        CGImageRelease(picture);
    }
}

// Where the drawing layer filters otherwise (a shrink under 4/3, an
// enlargement, a turn that is no quarter turn) or converts (another colour
// space, another layout), the picture is the drawing layer's to the byte.
TEST(KRThumbRenderTest, OtherDrawingsAreTheDrawingLayers) {
    CGImageRef smooth = makePicture(180, 120, Kind::Smooth);
    CGColorSpaceRef generic = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    struct Case {
        const char *name;
        int width, height;
        float rotation;
        CGColorSpaceRef space;
        CGBitmapInfo info;
    };
    const Case cases[] = {
        {"slight shrink", 150, 100, 0, nullptr, kLittle},
        {"one axis slight", 128, 100, 0, nullptr, kLittle},
        {"enlargement", 360, 240, 0, nullptr, kLittle},
        {"half-quarter turn", 128, 85, 45, nullptr, kLittle},
        {"nearly a quarter turn", 85, 128, 90.00005f, nullptr, kLittle},
        {"other space", 128, 85, 0, generic, kLittle},
        {"alpha last", 128, 85, 0, nullptr, kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big},
    };
    for (const Case &c : cases) {
        CGColorSpaceRef space = c.space ? c.space : CGImageGetColorSpace(smooth);
        KRPixelRaster quick, layer;
        ASSERT_TRUE(KRDrawImageInto(smooth, c.width, c.height, c.rotation, false, space, c.info, 0, quick));
        ASSERT_TRUE(KRDrawImageThroughContext(smooth, c.width, c.height, c.rotation, false, space, c.info, 0, layer));
        EXPECT_EQ(quick.bytes, layer.bytes) << c.name;
    }
    CGColorSpaceRelease(generic);
    CGImageRelease(smooth);
}

// At its own size, unturned, the picture is the drawing layer's to the
// byte: opaque (alpha bytes that are no alpha) or translucent, into either
// byte order, in rows wider than the picture.
TEST(KRThumbRenderTest, APictureAtItsOwnSizeIsTheDrawingLayers) {
    struct Case {
        const char *name;
        Kind kind;
        CGBitmapInfo alpha;
        CGBitmapInfo info;
        size_t rowBytes;
    } cases[] = {
        {"opaque, little", Kind::Noise, kCGImageAlphaNoneSkipFirst, kLittle, 0},
        {"translucent, little", Kind::TranslucentSmooth, kCGImageAlphaPremultipliedFirst, kLittle, 0},
        {"translucent, big", Kind::TranslucentSmooth, kCGImageAlphaPremultipliedFirst,
         kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big, 0},
        {"opaque, big, wide rows", Kind::Smooth, kCGImageAlphaNoneSkipFirst,
         kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big, 77 * 4 + 16},
    };
    for (const Case &c : cases) {
        CGImageRef picture = makePicture(77, 45, c.kind, c.alpha);
        CGColorSpaceRef space = CGImageGetColorSpace(picture);
        KRPixelRaster quick, layer;
        ASSERT_TRUE(KRDrawImageInto(picture, 77, 45, 0, false, space, c.info, c.rowBytes, quick)) << c.name;
        ASSERT_TRUE(KRDrawImageThroughContext(picture, 77, 45, 0, false, space, c.info, c.rowBytes, layer)) << c.name;
        EXPECT_EQ(quick.bytes, layer.bytes) << c.name;
        EXPECT_EQ(quick.rowBytes, layer.rowBytes) << c.name;
        CGImageRelease(picture);
    }
}

// Turned by whole quarter turns and mirrored at its own size (the sides
// exchanged for a quarter turn), the picture is still the drawing layer's to
// the byte: odd and even sides, opaque and translucent, both byte orders.
TEST(KRThumbRenderTest, APictureTurnedAtItsOwnSizeIsTheDrawingLayers) {
    struct Picture {
        int width, height;
        Kind kind;
        CGBitmapInfo alpha;
    } pictures[] = {
        {77, 45, Kind::Noise, kCGImageAlphaNoneSkipFirst},
        {76, 44, Kind::TranslucentSmooth, kCGImageAlphaPremultipliedFirst},
        {77, 44, Kind::Noise, kCGImageAlphaPremultipliedFirst},
    };
    for (const Picture &p : pictures) {
        CGImageRef picture = makePicture(p.width, p.height, p.kind, p.alpha);
        for (float rotation : {90.0f, 180.0f, 270.0f, -90.0f, 450.0f})
            for (bool mirror : {false, true})
                for (CGBitmapInfo info : {kLittle, kBig}) {
                    const bool quarter = KRIsQuarterTurn(std::fmod(rotation, 360.0f));
                    const int w = quarter ? p.height : p.width, h = quarter ? p.width : p.height;
                    Drawn d = drawBoth(picture, w, h, rotation, mirror, info);
                    EXPECT_EQ(d.quick.bytes, d.layer.bytes)
                        << p.width << "x" << p.height << " " << rotation << " " << mirror << " " << info;
                }
        CGImageRelease(picture);
    }
}

}  // namespace

// A picture black but for its last column and last row, shrunk by factors
// that are no whole numbers: each destination pixel holds exactly the share
// of the bright pixels it covers (computed here in double precision from
// the spans), so a pixel summed over the wrong source pixels, or over
// anything past the picture's edge, shows. Drawn twice at each size and
// between other sizes, as the thumbnail records do.
TEST(KRThumbRenderTest, AveragingSumsExactlyTheSourcePixelsEachPixelCovers) {
    const int sw = 180, sh = 120;
    std::vector<uint8_t> pixels(size_t(sw) * sh * 4, 0);
    for (int y = 0; y < sh; ++y)
        for (int x = 0; x < sw; ++x) {
            uint8_t *p = &pixels[(size_t(y) * sw + size_t(x)) * 4];
            p[3] = 255;
            if (x == sw - 1 || y == sh - 1) p[0] = p[1] = p[2] = 255;
        }
    CGImageRef picture = KRImageCreateWithPixels(std::move(pixels), sw, sh, 32, sw * 4, nullptr, kLittle);
    // The share of source pixel j in destination pixel i along an axis.
    auto share = [](int from, int to, int i, int j) {
        double scale = double(from) / to, a = i * scale, b = std::min(double(from), (i + 1) * scale);
        return std::max(0.0, std::min(b, j + 1.0) - std::max(a, double(j))) / scale;
    };
    const int sizes[][2] = {{128, 85}, {64, 64}, {97, 61}, {128, 85}, {45, 31}, {64, 64}};
    for (const auto &size : sizes) {
        const int w = size[0], h = size[1];
        KRPixelRaster out;
        ASSERT_TRUE(KRDrawImageInto(picture, w, h, 0, false, CGImageGetColorSpace(picture), kLittle, 0, out));
        int wrong = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                double across = share(sw, w, x, sw - 1), down = share(sh, h, y, sh - 1);
                double bright = across + down - across * down;  // the last column or the last row
                int expected = int(std::lround(255 * bright));
                int got = out.bytes[(size_t(y) * size_t(w) + size_t(x)) * 4];
                if (std::abs(got - expected) > 0 || out.bytes[(size_t(y) * size_t(w) + size_t(x)) * 4 + 3] != 255)
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << w << " x " << h;
    }
    CGImageRelease(picture);
}

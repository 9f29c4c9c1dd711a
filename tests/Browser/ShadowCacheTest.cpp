// The shadow cache: the sizes it derives from its three numbers, the nine
// pieces cut over the one pixel buffer, the shadow laid around a rectangle
// (checked against the same pieces composed by cairo straight from the
// buffer), and the frame ring's bars.
#include "Browser/grid/ShadowCache.h"

#include "tests/fixtures/VirtualScreenSession.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

class ShadowCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.pinDesktop("shadowcache")); }
    void TearDown() override { kr::fs::removeItem(session.home); }
    fixtures::VirtualScreenSession session;
};

struct Geometry {
    int x, y, r;
    int left, right, top, bottom, width, height, rowBytes;
};

// Extents by hand from the offsets: left r-x, right r+x, top r+y, bottom
// r-y-3, none below 0; width/height 2 x (sum) + 1; rows of 4 x width up to 32.
const Geometry kGeometries[] = {
    {0, -3, 5, 5, 5, 2, 5, 21, 15, 96},
    {0, 0, 5, 5, 5, 5, 2, 21, 15, 96},
    {3, 0, 2, 0, 5, 2, 0, 11, 5, 64},
    {-2, 4, 3, 5, 1, 7, 0, 13, 15, 64},
    {0, -3, 0, 0, 0, 0, 0, 1, 1, 32},
};

size_t widthOf(CGImageRef i) { return i ? CGImageGetWidth(i) : 0; }
size_t heightOf(CGImageRef i) { return i ? CGImageGetHeight(i) : 0; }

TEST_F(ShadowCacheTest, ExtentsSizesAndPiecesFollowTheThreeNumbers) {
    for (const Geometry &g : kGeometries) {
        SCOPED_TRACE(testing::Message() << "(" << g.x << ", " << g.y << ", " << g.r << ")");
        KRShadowCache *c = KRShadowCacheCreate(g.x, g.y, g.r, 1, 1, 1);
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(c->leftExtent, g.left);
        EXPECT_EQ(c->rightExtent, g.right);
        EXPECT_EQ(c->topExtent, g.top);
        EXPECT_EQ(c->bottomExtent, g.bottom);
        EXPECT_EQ(c->width, g.width);
        EXPECT_EQ(c->height, g.height);
        EXPECT_EQ(c->rowBytes, g.rowBytes);
        EXPECT_EQ(c->radius, g.r);
        EXPECT_EQ(c->xOffset, g.x);
        EXPECT_EQ(c->yOffset, g.y);
        EXPECT_EQ(c->pixels, reinterpret_cast<uint8_t *>(c) + kKRShadowCachePixelOffset);
        const size_t cw = size_t(g.left + g.right), ch = size_t(g.top + g.bottom);
        for (CGImageRef corner : {c->topLeftImage, c->topRightImage, c->bottomLeftImage, c->bottomRightImage}) {
            EXPECT_EQ(widthOf(corner), cw > 0 && ch > 0 ? cw : 0);
            EXPECT_EQ(heightOf(corner), cw > 0 && ch > 0 ? ch : 0);
        }
        EXPECT_EQ(heightOf(c->topEdgeImage), size_t(g.top));
        EXPECT_EQ(heightOf(c->bottomEdgeImage), size_t(g.bottom));
        EXPECT_EQ(widthOf(c->leftEdgeImage), size_t(g.left));
        EXPECT_EQ(widthOf(c->rightEdgeImage), size_t(g.right));
        EXPECT_EQ(c->topPattern != nullptr, g.top > 0);
        EXPECT_EQ(c->bottomPattern != nullptr, g.bottom > 0);
        EXPECT_EQ(c->leftPattern != nullptr, g.left > 0);
        EXPECT_EQ(c->rightPattern != nullptr, g.right > 0);
        KRShadowCacheFree(c);
    }
}

TEST_F(ShadowCacheTest, GridCacheIsOneBlockOfHeaderAndFifteenRows) {
    KRShadowCache *c = KRShadowCacheCreate(0, -3, 5, 0.5f, 0.5f, 0.5f);
    // 15 rows of 96 bytes after the header: 1,568 bytes where the record fits
    // in 128 bytes (32-bit references), the record's 160 bytes on 64-bit.
    const size_t expected = sizeof(void *) == 4 ? 1568 : 1600;
    EXPECT_EQ(kKRShadowCachePixelOffset + 15 * 96, expected);
    EXPECT_GE(kKRShadowCachePixelOffset, sizeof(KRShadowCache));
    EXPECT_EQ(kKRShadowCachePixelOffset % 32, 0u);
    EXPECT_EQ(widthOf(c->topLeftImage), 10u);
    EXPECT_EQ(heightOf(c->topLeftImage), 7u);
    KRShadowCacheFree(c);
}

// X, R, G, B bytes at a column and row (from the top) of the cache's bitmap.
const uint8_t *bufferPixel(const KRShadowCache *c, int col, int row) {
    return c->pixels + size_t(row) * size_t(c->rowBytes) + size_t(col) * 4;
}

void expectPieceOverBuffer(const KRShadowCache *c, CGImageRef image, int col, int row) {
    ASSERT_NE(image, nullptr);
    for (size_t y = 0; y < CGImageGetHeight(image); ++y)
        for (size_t x = 0; x < CGImageGetWidth(image); ++x) {
            uint8_t argb[4];
            ASSERT_TRUE(KRImageGetPixelARGB(image, x, y, argb));
            const uint8_t *p = bufferPixel(c, col + int(x), row + int(y));
            EXPECT_EQ(argb[1], p[1]) << x << "," << y;
            EXPECT_EQ(argb[2], p[2]) << x << "," << y;
            EXPECT_EQ(argb[3], p[3]) << x << "," << y;
        }
}

TEST_F(ShadowCacheTest, PiecesAreCutAroundTheMiddleColumnAndRow) {
    KRShadowCache *c = KRShadowCacheCreate(0, -3, 5, 0.8f, 0.6f, 0.4f);
    // Columns 0-9 | 10 | 11-20, rows 0-6 | 7 | 8-14.
    expectPieceOverBuffer(c, c->topLeftImage, 0, 0);
    expectPieceOverBuffer(c, c->topRightImage, 11, 0);
    expectPieceOverBuffer(c, c->bottomLeftImage, 0, 8);
    expectPieceOverBuffer(c, c->bottomRightImage, 11, 8);
    expectPieceOverBuffer(c, c->topEdgeImage, 10, 0);
    expectPieceOverBuffer(c, c->bottomEdgeImage, 10, 10);
    expectPieceOverBuffer(c, c->leftEdgeImage, 0, 7);
    expectPieceOverBuffer(c, c->rightEdgeImage, 16, 7);
    KRShadowCacheFree(c);
}

TEST_F(ShadowCacheTest, SquareIsBackgroundAndOnlyItsShadowShows) {
    KRShadowCache *c = KRShadowCacheCreate(0, -3, 5, 1, 1, 1);
    // The square covers columns 5-15 and rows 2-9 from the top (y-up 5..13).
    for (int row = 2; row <= 9; ++row)
        for (int col = 5; col <= 15; ++col) {
            const uint8_t *p = bufferPixel(c, col, row);
            EXPECT_EQ(p[1], 255);
            EXPECT_EQ(p[2], 255);
            EXPECT_EQ(p[3], 255);
        }
    // Just below the square the shadow darkens the white; the shadow is grey.
    const uint8_t *below = bufferPixel(c, 10, 10);
    EXPECT_LT(below[1], 235);
    EXPECT_EQ(below[1], below[2]);
    EXPECT_EQ(below[2], below[3]);
    // It falls downwards: darker below the square than above it.
    EXPECT_LT(bufferPixel(c, 10, 11)[1], bufferPixel(c, 10, 1)[1]);
    KRShadowCacheFree(c);
}

// ------------------------------------------------------- drawing vs cairo

constexpr int kW = 180, kH = 170;
constexpr uint32_t kMarker = 0xff20c040;  // opaque ARGB the shadow never makes

struct Placement {
    float x, y, w, h;
};

// The cache's bitmap as a cairo surface of its own (RGB24 words).
cairo_surface_t *bitmapSurface(const KRShadowCache *c) {
    cairo_surface_t *s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, c->width, c->height);
    cairo_surface_flush(s);
    uint8_t *data = cairo_image_surface_get_data(s);
    const int stride = cairo_image_surface_get_stride(s);
    for (int row = 0; row < c->height; ++row)
        for (int col = 0; col < c->width; ++col) {
            const uint8_t *p = bufferPixel(c, col, row);
            const uint32_t word = 0xff000000u | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
            std::memcpy(data + row * stride + col * 4, &word, 4);
        }
    cairo_surface_mark_dirty(s);
    return s;
}

// One piece of the bitmap (col, row, w, h) painted into the y-up rect
// (dx, dy, w', h'), repeated from the y-up phase point when tiled.
void paintPiece(cairo_t *cr, cairo_surface_t *bitmap, int col, int row, int pw, int ph, double dx, double dy,
                double dw, double dh, bool tiled, double phaseX = 0, double phaseY = 0) {
    if (pw <= 0 || ph <= 0 || dw <= 0 || dh <= 0) return;
    cairo_surface_t *piece = cairo_surface_create_for_rectangle(bitmap, col, row, pw, ph);
    cairo_pattern_t *pat = cairo_pattern_create_for_surface(piece);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    // y-up user (u, v) is cairo (u, kH - v); the piece's top row sits at the top.
    const double ox = tiled ? phaseX : dx, oyTop = kH - ((tiled ? phaseY : dy) + ph);
    cairo_matrix_init_translate(&m, -ox, -oyTop);
    cairo_pattern_set_matrix(pat, &m);
    if (tiled) cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    cairo_save(cr);
    cairo_rectangle(cr, dx, kH - (dy + dh), dw, dh);
    cairo_clip(cr);
    cairo_set_source(cr, pat);
    cairo_paint(cr);
    cairo_restore(cr);
    cairo_pattern_destroy(pat);
    cairo_surface_destroy(piece);
}

// The expected picture: nine pieces placed by hand arithmetic (translation
// (tx, ty) of the drawing added to every position).
void paintReference(cairo_t *cr, cairo_surface_t *bitmap, const KRShadowCache *c, double tx, double ty,
                    double minX, double minY, double maxX, double maxY) {
    const int l = c->leftExtent, r = c->rightExtent, t = c->topExtent, b = c->bottomExtent;
    const int cw = l + r, ch = t + b;
    minX += tx, maxX += tx, minY += ty, maxY += ty;
    paintPiece(cr, bitmap, 0, 0, cw, ch, minX - l, maxY - b, cw, ch, false);
    paintPiece(cr, bitmap, cw + 1, 0, cw, ch, maxX - l, maxY - b, cw, ch, false);
    paintPiece(cr, bitmap, cw, 0, 1, t, minX + r, maxY, maxX - minX - l - r, t, true, minX + r, maxY);
    paintPiece(cr, bitmap, 0, ch, l, 1, minX - l, minY + t, l, maxY - minY - t - b, true, minX - l, minY + t);
    paintPiece(cr, bitmap, c->width - r, ch, r, 1, maxX, minY + t, r, maxY - minY - t - b, true, maxX, minY + t);
    paintPiece(cr, bitmap, cw, c->height - b, 1, b, minX + r, minY - b, maxX - minX - l - r, b, true, minX + r,
               minY - b);
    paintPiece(cr, bitmap, 0, ch + 1, cw, ch, minX - l, minY - b, cw, ch, false);
    paintPiece(cr, bitmap, cw + 1, ch + 1, cw, ch, maxX - l, minY - b, cw, ch, false);
}

struct DrawCase {
    const char *name;
    int x, y, r;
    float tx, ty;  // whole-pixel translation of the drawing context
    std::vector<Placement> rects;
    std::vector<CGRect> snapped;  // by hand: ceil of the origin, floor of the far side
};

void runDrawCase(const DrawCase &dc) {
    SCOPED_TRACE(dc.name);
    KRShadowCache *c = KRShadowCacheCreate(dc.x, dc.y, dc.r, 0.9f, 0.85f, 0.8f);
    std::vector<uint32_t> drawn(kW * kH, kMarker);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef ctx = CGBitmapContextCreate(drawn.data(), kW, kH, 8, kW * 4, rgb,
                                             kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    ASSERT_NE(ctx, nullptr);
    CGContextTranslateCTM(ctx, dc.tx, dc.ty);
    for (const Placement &p : dc.rects) {
        CGContextSaveGState(ctx);
        KRShadowCacheDraw(ctx, c, p.x, p.y, p.w, p.h);
        CGContextRestoreGState(ctx);
    }
    CGContextRelease(ctx);
    CGColorSpaceRelease(rgb);

    cairo_surface_t *expected = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, kW, kH);
    cairo_t *cr = cairo_create(expected);
    cairo_set_source_rgba(cr, 0x20 / 255.0, 0xc0 / 255.0, 0x40 / 255.0, 1);
    cairo_paint(cr);
    cairo_surface_t *bitmap = bitmapSurface(c);
    for (const CGRect &s : dc.snapped)
        paintReference(cr, bitmap, c, dc.tx, dc.ty, s.origin.x, s.origin.y, s.origin.x + s.size.width,
                       s.origin.y + s.size.height);
    cairo_destroy(cr);
    cairo_surface_destroy(bitmap);
    cairo_surface_flush(expected);
    const uint8_t *want = cairo_image_surface_get_data(expected);
    const int stride = cairo_image_surface_get_stride(expected);
    int bad = 0, shadowPixels = 0;
    for (int row = 0; row < kH && bad < 10; ++row)
        for (int col = 0; col < kW; ++col) {
            uint32_t w;
            std::memcpy(&w, want + row * stride + col * 4, 4);
            const uint32_t got = drawn[size_t(row) * kW + size_t(col)];
            if (got != kMarker) ++shadowPixels;
            for (int shift = 0; shift < 32; shift += 8) {
                const int a = int((got >> shift) & 0xff), e = int((w >> shift) & 0xff);
                if (std::abs(a - e) > 1) {
                    ADD_FAILURE() << "pixel " << col << "," << row << " drawn " << std::hex << got << " cairo " << w;
                    ++bad;
                    break;
                }
            }
        }
    EXPECT_GT(shadowPixels, 0);
    cairo_surface_destroy(expected);
    KRShadowCacheFree(c);
}

TEST_F(ShadowCacheTest, ShadowIsLaidAroundTheSnappedRectLikeCairoComposesIt) {
    const DrawCase cases[] = {
        {"grid cache, 100 x 100 at (10.4, 20.6)", 0, -3, 5, 0, 0, {{10.4f, 20.6f, 100, 100}}, {CGRectMake(11, 21, 99, 99)}},
        {"two cells at other fractions, translated (5, 7)", 0, -3, 5, 5, 7,
         {{20.7f, 30.2f, 60, 40}, {100.1f, 90.9f, 50.5f, 50.5f}},
         {CGRectMake(21, 31, 59, 39), CGRectMake(101, 91, 49, 50)}},
        {"no left side", 6, -3, 5, 0, 0, {{30.5f, 40.5f, 70, 60}}, {CGRectMake(31, 41, 69, 59)}},
    };
    for (const DrawCase &dc : cases) runDrawCase(dc);
}

TEST_F(ShadowCacheTest, SnappedRectOfTheGridExampleIsElevenTwentyOneToOneTenOneTwenty) {
    // The corners of the 100 x 100 shadow at (10.4, 20.6) reach exactly from
    // (11 - 5, 21 - 5) to (110 + 5, 120 + 2): nothing outside is touched.
    KRShadowCache *c = KRShadowCacheCreate(0, -3, 5, 0.9f, 0.85f, 0.8f);
    std::vector<uint32_t> drawn(kW * kH, kMarker);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGContextRef ctx = CGBitmapContextCreate(drawn.data(), kW, kH, 8, kW * 4, rgb,
                                             kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    KRShadowCacheDraw(ctx, c, 10.4f, 20.6f, 100, 100);
    CGContextRelease(ctx);
    CGColorSpaceRelease(rgb);
    int minCol = kW, maxCol = -1, minY = kH, maxY = -1;
    for (int row = 0; row < kH; ++row)
        for (int col = 0; col < kW; ++col)
            if (drawn[size_t(row) * kW + size_t(col)] != kMarker) {
                const int yUp = kH - 1 - row;
                minCol = std::min(minCol, col), maxCol = std::max(maxCol, col);
                minY = std::min(minY, yUp), maxY = std::max(maxY, yUp);
            }
    EXPECT_EQ(minCol, 6);
    EXPECT_EQ(maxCol, 114);
    EXPECT_EQ(minY, 16);
    EXPECT_EQ(maxY, 121);
    // The thumbnail's own area between the corners stays untouched.
    for (int yUp = 23; yUp < 115; ++yUp)
        for (int col = 16; col < 105; ++col) ASSERT_EQ(drawn[size_t(kH - 1 - yUp) * kW + size_t(col)], kMarker);
    KRShadowCacheFree(c);
}

// ------------------------------------------------------- frame rings

struct RingCase {
    float x, y, w, h, t;
    std::vector<CGRect> bars;  // by hand from the bar rules
};

TEST_F(ShadowCacheTest, FrameRingFillsItsFourBarsOnWholePixels) {
    const RingCase cases[] = {
        {0, 0, 10, 10, 2,
         {CGRectMake(2, 0, 6, 2), CGRectMake(2, 8, 6, 2), CGRectMake(0, 0, 2, 10), CGRectMake(8, 0, 2, 10)}},
        {1.7f, 2.2f, 8.6f, 7.9f, 1,
         {CGRectMake(2, 2, 6, 1), CGRectMake(2, 8, 6, 1), CGRectMake(1, 2, 1, 7), CGRectMake(8, 2, 1, 7)}},
        {3, 1, 6, 5, 3, {CGRectMake(6, 1, 0, 3), CGRectMake(6, 3, 0, 3), CGRectMake(3, 1, 3, 5), CGRectMake(6, 1, 3, 5)}},
    };
    constexpr int kS = 14;
    for (const RingCase &rc : cases) {
        SCOPED_TRACE(testing::Message() << rc.x << "," << rc.y << " " << rc.w << "x" << rc.h << " t" << rc.t);
        std::vector<uint8_t> grey(kS * kS, 0);
        CGColorSpaceRef g = CGColorSpaceCreateDeviceGray();
        CGContextRef ctx = CGBitmapContextCreate(grey.data(), kS, kS, 8, kS, g, kCGImageAlphaNone);
        ASSERT_NE(ctx, nullptr);
        CGContextSetGrayFillColor(ctx, 1, 1);
        KRFillFrameRect(ctx, rc.x, rc.y, rc.w, rc.h, rc.t, false);
        for (int yUp = 0; yUp < kS; ++yUp)
            for (int x = 0; x < kS; ++x) {
                bool in = false;
                for (const CGRect &b : rc.bars)
                    in = in || (x >= b.origin.x && x < b.origin.x + b.size.width && yUp >= b.origin.y &&
                                yUp < b.origin.y + b.size.height);
                EXPECT_EQ(grey[size_t(kS - 1 - yUp) * kS + size_t(x)], in ? 255 : 0) << x << "," << yUp;
            }
        // Antialiasing is on again: a half-pixel edge is drawn partly covered.
        std::fill(grey.begin(), grey.end(), 0);
        CGContextFillRect(ctx, CGRectMake(0.5f, 0.5f, 3, 3));
        EXPECT_GT(grey[size_t(kS - 1) * kS + 1], 0);
        EXPECT_LT(grey[size_t(kS - 1) * kS + 1], 255);
        CGContextRelease(ctx);
        CGColorSpaceRelease(g);
    }
}

TEST_F(ShadowCacheTest, FrameRingWithAntialiasBlendsFractionalEdges) {
    constexpr int kS = 8;
    std::vector<uint8_t> grey(kS * kS, 0);
    CGColorSpaceRef g = CGColorSpaceCreateDeviceGray();
    CGContextRef ctx = CGBitmapContextCreate(grey.data(), kS, kS, 8, kS, g, kCGImageAlphaNone);
    CGContextSetGrayFillColor(ctx, 1, 1);
    // Thickness 1.5: the bottom bar (1, 0, 4, 1.5) half covers row y 1.
    KRFillFrameRect(ctx, 0, 0, 7, 7, 1.5f, true);
    const uint8_t half = grey[size_t(kS - 1 - 1) * kS + 3];
    EXPECT_GT(half, 100);
    EXPECT_LT(half, 155);
    EXPECT_EQ(grey[size_t(kS - 1) * kS + 3], 255);
    CGContextRelease(ctx);
    CGColorSpaceRelease(g);
}

}  // namespace

namespace {
// A transparent w x h bitmap with the cache's shadow drawn straight into it
// around (5, 5, w - 10, h - 10).
std::vector<uint8_t> drawnShadow(const KRShadowCache *c, size_t w, size_t h, CGColorSpaceRef space,
                                 CGBitmapInfo layout) {
    std::vector<uint8_t> pixels(w * h * 4, 0);
    CGContextRef ctx = CGBitmapContextCreate(pixels.data(), w, h, 8, w * 4, space, layout);
    CGContextSetInterpolationQuality(ctx, kCGInterpolationHigh);
    KRShadowCacheDraw(ctx, c, 5, 5, float(w - 10), float(h - 10));
    CGContextRelease(ctx);
    return pixels;
}
}  // namespace

// A bitmap filled with a shadow holds what drawing it gives, the first time
// and when the kept pixels are copied, also for a cache made after another
// of the same size was freed (which may take its address).
TEST_F(ShadowCacheTest, FilledBitmapsHoldTheDrawnShadow) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    const CGBitmapInfo layout = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host;
    const size_t w = 85, h = 60;
    struct Case {
        int x, y, r;
        float grey;
    } cases[] = {{0, -3, 5, 0.5f}, {3, 2, 4, 0.9f}, {0, -3, 5, 0.2f}};
    for (const Case &k : cases) {
        KRShadowCache *c = KRShadowCacheCreate(k.x, k.y, k.r, k.grey, k.grey, k.grey);
        const std::vector<uint8_t> expected = drawnShadow(c, w, h, space, layout);
        for (int pass = 0; pass < 2; ++pass) {
            std::vector<uint8_t> filled(w * h * 4, 0x5A);
            KRShadowCacheFillBitmap(c, filled.data(), w, h, w * 4, space, layout, kCGInterpolationHigh, 5, 5,
                                    float(w - 10), float(h - 10));
            EXPECT_TRUE(filled == expected) << "grey " << k.grey << ", pass " << pass;
        }
        KRShadowCacheFree(c);
    }
    CGColorSpaceRelease(space);
}

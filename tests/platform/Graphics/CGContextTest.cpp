// Pixel fixtures of the C-level drawing layer: each expected value is worked
// out here from the compositing formulas, not taken from a rendered picture.
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/KRImageRows.h"

#include <cairo.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

struct RGBA {
    double r, g, b, a;  // premultiplied, 0..1
};

// A small ARGB context in cairo's own layout (drawn directly) or in the
// platform's default big-endian ARGB (converted after each call).
class Canvas {
public:
    Canvas(size_t w, size_t h, CGBitmapInfo info = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host)
        : mW(w), mPixels(w * h * 4, 0), mInfo(info) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        mContext = CGBitmapContextCreate(mPixels.data(), w, h, 8, w * 4, space, info);
        CGColorSpaceRelease(space);
    }
    ~Canvas() { CGContextRelease(mContext); }
    CGContextRef get() const { return mContext; }
    // x from the left, y from the top row of memory.
    RGBA at(size_t x, size_t y) const {
        const uint8_t* p = &mPixels[(y * mW + x) * 4];
        uint8_t a, r, g, b;
        if ((mInfo & kCGBitmapByteOrderMask) == kCGBitmapByteOrder32Little)
            b = p[0], g = p[1], r = p[2], a = p[3];
        else
            a = p[0], r = p[1], g = p[2], b = p[3];
        return {r / 255.0, g / 255.0, b / 255.0, a / 255.0};
    }
    uint8_t* bytes() { return mPixels.data(); }

private:
    size_t mW;
    std::vector<uint8_t> mPixels;
    CGBitmapInfo mInfo;
    CGContextRef mContext = nullptr;
};

void expectNear(const RGBA& got, const RGBA& want, double tol, const std::string& what) {
    EXPECT_NEAR(got.r, want.r, tol) << what << " red";
    EXPECT_NEAR(got.g, want.g, tol) << what << " green";
    EXPECT_NEAR(got.b, want.b, tol) << what << " blue";
    EXPECT_NEAR(got.a, want.a, tol) << what << " alpha";
}

// ---- the blend formulas (on straight colour components)

double lum(const std::array<double, 3>& c) { return 0.3 * c[0] + 0.59 * c[1] + 0.11 * c[2]; }

std::array<double, 3> clipColor(std::array<double, 3> c) {
    double l = lum(c), n = std::min({c[0], c[1], c[2]}), x = std::max({c[0], c[1], c[2]});
    for (double& v : c) {
        if (n < 0) v = l + (v - l) * l / (l - n);
        if (x > 1) v = l + (v - l) * (1 - l) / (x - l);
    }
    return c;
}

std::array<double, 3> setLum(std::array<double, 3> c, double l) {
    double d = l - lum(c);
    for (double& v : c) v += d;
    return clipColor(c);
}

double sat(const std::array<double, 3>& c) { return std::max({c[0], c[1], c[2]}) - std::min({c[0], c[1], c[2]}); }

std::array<double, 3> setSat(std::array<double, 3> c, double s) {
    int imax = 0, imin = 0;
    for (int i = 1; i < 3; ++i) {
        if (c[i] > c[imax]) imax = i;
        if (c[i] < c[imin]) imin = i;
    }
    if (imax == imin) return {0, 0, 0};
    int imid = 3 - imax - imin;
    std::array<double, 3> r{};
    r[imid] = (c[imid] - c[imin]) * s / (c[imax] - c[imin]);
    r[imax] = s;
    r[imin] = 0;
    return r;
}

double separable(int code, double cb, double cs) {
    auto screen = [](double b, double s) { return b + s - b * s; };
    auto hard = [&](double b, double s) { return s <= 0.5 ? b * 2 * s : screen(b, 2 * s - 1); };
    switch (code) {
    case kKRCompositeMultiply: return cb * cs;
    case kKRCompositeScreen: return screen(cb, cs);
    case kKRCompositeOverlay: return hard(cs, cb);
    case kKRCompositeDarken: return std::min(cb, cs);
    case kKRCompositeLighten: return std::max(cb, cs);
    case kKRCompositeColorDodge: return cb == 0 ? 0 : (cs >= 1 ? 1 : std::min(1.0, cb / (1 - cs)));
    case kKRCompositeColorBurn: return cb == 1 ? 1 : (cs <= 0 ? 0 : 1 - std::min(1.0, (1 - cb) / cs));
    case kKRCompositeHardLight: return hard(cb, cs);
    case kKRCompositeSoftLight: {
        if (cs <= 0.5) return cb - (1 - 2 * cs) * cb * (1 - cb);
        double d = cb <= 0.25 ? ((16 * cb - 12) * cb + 4) * cb : std::sqrt(cb);
        return cb + (2 * cs - 1) * (d - cb);
    }
    case kKRCompositeDifference: return std::fabs(cb - cs);
    case kKRCompositeExclusion: return cb + cs - 2 * cb * cs;
    }
    return cs;
}

std::array<double, 3> blend(int code, const std::array<double, 3>& b, const std::array<double, 3>& s) {
    switch (code) {
    case kKRCompositeHue: return setLum(setSat(s, sat(b)), lum(b));
    case kKRCompositeSaturation: return setLum(setSat(b, sat(s)), lum(b));
    case kKRCompositeColor: return setLum(s, lum(b));
    case kKRCompositeLuminosity: return setLum(b, lum(s));
    }
    return {separable(code, b[0], s[0]), separable(code, b[1], s[1]), separable(code, b[2], s[2])};
}

// The expected result of drawing straight colour s (alpha as) over straight
// colour b (alpha ab) with the operation.
RGBA composite(int code, std::array<double, 3> b, double ab, std::array<double, 3> s, double as) {
    std::array<double, 3> B{b[0] * ab, b[1] * ab, b[2] * ab}, S{s[0] * as, s[1] * as, s[2] * as};
    auto porterDuff = [&](double fa, double fb) {
        return RGBA{fa * S[0] + fb * B[0], fa * S[1] + fb * B[1], fa * S[2] + fb * B[2], fa * as + fb * ab};
    };
    switch (code) {
    case kKRCompositeClear: return porterDuff(0, 0);
    case kKRCompositeCopy: return porterDuff(1, 0);
    case kKRCompositeSourceOver: return porterDuff(1, 1 - as);
    case kKRCompositeSourceIn: return porterDuff(ab, 0);
    case kKRCompositeSourceOut: return porterDuff(1 - ab, 0);
    case kKRCompositeSourceAtop: return porterDuff(ab, 1 - as);
    case kKRCompositeDestinationOver: return porterDuff(1 - ab, 1);
    case kKRCompositeDestinationIn: return porterDuff(0, as);
    case kKRCompositeDestinationOut: return porterDuff(0, 1 - as);
    case kKRCompositeDestinationAtop: return porterDuff(1 - ab, as);
    case kKRCompositeXOR: return porterDuff(1 - ab, 1 - as);
    case kKRCompositePlusLighter:
        return {std::min(1.0, S[0] + B[0]), std::min(1.0, S[1] + B[1]), std::min(1.0, S[2] + B[2]),
                std::min(1.0, as + ab)};
    case kKRCompositePlusDarker:
        return {std::max(0.0, S[0] + B[0] - as * ab), std::max(0.0, S[1] + B[1] - as * ab),
                std::max(0.0, S[2] + B[2] - as * ab), as + ab - as * ab};
    }
    std::array<double, 3> m = blend(code, b, s);
    RGBA r{};
    double* out[3] = {&r.r, &r.g, &r.b};
    for (int i = 0; i < 3; ++i) *out[i] = (1 - ab) * S[i] + (1 - as) * B[i] + as * ab * m[i];
    r.a = as + ab - as * ab;
    return r;
}

} // namespace

class CGBlendModeTest : public ::testing::TestWithParam<int> {};

TEST_P(CGBlendModeTest, FillOverKnownBackdropMatchesFormula) {
    const int code = GetParam();
    // Two backdrops (opaque and half transparent) and a source at alpha 0.6;
    // the colours are chosen so that every branch of the formulas differs.
    struct Case {
        std::array<double, 3> backdrop;
        double backdropAlpha;
    } cases[] = {{{0.2, 0.4, 0.8}, 1.0}, {{0.8, 0.6, 0.2}, 0.5}};
    const std::array<double, 3> source = {0.6, 0.3, 0.9};
    const double sourceAlpha = 0.6;
    for (const Case& c : cases) {
        for (CGBitmapInfo info : {CGBitmapInfo(kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host),
                                  CGBitmapInfo(kCGImageAlphaPremultipliedFirst)}) {
            Canvas canvas(2, 2, info);
            CGContextRef ctx = canvas.get();
            ASSERT_NE(ctx, nullptr);
            CGContextSetRGBFillColor(ctx, c.backdrop[0], c.backdrop[1], c.backdrop[2], c.backdropAlpha);
            CGContextSetBlendMode(ctx, kCGBlendModeCopy);
            CGContextFillRect(ctx, CGRectMake(0, 0, 2, 2));
            CGContextSetCompositeOperation(ctx, code);
            CGContextSetRGBFillColor(ctx, source[0], source[1], source[2], sourceAlpha);
            CGContextFillRect(ctx, CGRectMake(0, 0, 2, 2));
            // The 8-bit backdrop as stored, so that rounding of the first fill does not count.
            std::array<double, 3> b = c.backdrop;
            double ab = std::round(c.backdropAlpha * 255) / 255;
            RGBA want = composite(code, b, ab, source, sourceAlpha);
            expectNear(canvas.at(1, 1), want, 3.5 / 255,
                       "operation " + std::to_string(code) + " backdrop alpha " + std::to_string(c.backdropAlpha));
        }
    }
}

INSTANTIATE_TEST_SUITE_P(AllOperations, CGBlendModeTest, ::testing::Range(0, 28));

// The bytes of a 4 x 3 picture drawn by cairo itself into an ARGB32 or
// RGB24 surface (the words as cairo stores them): a backdrop colour over the
// whole picture, optionally a second colour over its right half (x >= 2),
// then with `clip` the source colour filled under the operation into
// `fill` (both y up, turned to cairo's y down here).
std::vector<uint32_t> cairoReference(cairo_format_t format, const double backdrop[4], const double* rightHalf,
                                     cairo_operator_t op, const double source[4], const CGRect* clip, CGRect fill) {
    cairo_surface_t* s = cairo_image_surface_create(format, 4, 3);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgba(cr, backdrop[0], backdrop[1], backdrop[2], backdrop[3]);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    if (rightHalf) {
        cairo_set_source_rgba(cr, rightHalf[0], rightHalf[1], rightHalf[2], rightHalf[3]);
        cairo_rectangle(cr, 2, 0, 2, 3);
        cairo_fill(cr);
    }
    auto yDown = [cr](CGRect r) { cairo_rectangle(cr, r.origin.x, 3 - r.origin.y - r.size.height, r.size.width, r.size.height); };
    if (clip) {
        yDown(*clip);
        cairo_clip(cr);
    }
    cairo_set_operator(cr, op);
    cairo_set_source_rgba(cr, source[0], source[1], source[2], source[3]);
    yDown(fill);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_flush(s);
    std::vector<uint32_t> words(12);
    for (int y = 0; y < 3; ++y)
        std::memcpy(&words[size_t(y) * 4], cairo_image_surface_get_data(s) + y * cairo_image_surface_get_stride(s), 16);
    cairo_surface_destroy(s);
    return words;
}

// The page elements' operations by cairo's names for them.
cairo_operator_t cairoOperatorOf(int code) {
    static const std::pair<int, cairo_operator_t> table[] = {
        {kKRCompositeClear, CAIRO_OPERATOR_CLEAR},
        {kKRCompositeCopy, CAIRO_OPERATOR_SOURCE},
        {kKRCompositeSourceOver, CAIRO_OPERATOR_OVER},
        {kKRCompositeSourceIn, CAIRO_OPERATOR_IN},
        {kKRCompositeSourceOut, CAIRO_OPERATOR_OUT},
        {kKRCompositeSourceAtop, CAIRO_OPERATOR_ATOP},
        {kKRCompositeDestinationOver, CAIRO_OPERATOR_DEST_OVER},
        {kKRCompositeDestinationIn, CAIRO_OPERATOR_DEST_IN},
        {kKRCompositeDestinationOut, CAIRO_OPERATOR_DEST_OUT},
        {kKRCompositeDestinationAtop, CAIRO_OPERATOR_DEST_ATOP},
        {kKRCompositeXOR, CAIRO_OPERATOR_XOR},
        {kKRCompositePlusLighter, CAIRO_OPERATOR_ADD},
        {kKRCompositeMultiply, CAIRO_OPERATOR_MULTIPLY},
        {kKRCompositeScreen, CAIRO_OPERATOR_SCREEN},
        {kKRCompositeOverlay, CAIRO_OPERATOR_OVERLAY},
        {kKRCompositeDarken, CAIRO_OPERATOR_DARKEN},
        {kKRCompositeLighten, CAIRO_OPERATOR_LIGHTEN},
        {kKRCompositeColorDodge, CAIRO_OPERATOR_COLOR_DODGE},
        {kKRCompositeColorBurn, CAIRO_OPERATOR_COLOR_BURN},
        {kKRCompositeSoftLight, CAIRO_OPERATOR_SOFT_LIGHT},
        {kKRCompositeHardLight, CAIRO_OPERATOR_HARD_LIGHT},
        {kKRCompositeDifference, CAIRO_OPERATOR_DIFFERENCE},
        {kKRCompositeExclusion, CAIRO_OPERATOR_EXCLUSION},
        {kKRCompositeHue, CAIRO_OPERATOR_HSL_HUE},
        {kKRCompositeSaturation, CAIRO_OPERATOR_HSL_SATURATION},
        {kKRCompositeColor, CAIRO_OPERATOR_HSL_COLOR},
        {kKRCompositeLuminosity, CAIRO_OPERATOR_HSL_LUMINOSITY},
    };
    for (const auto& [ours, theirs] : table)
        if (ours == code) return theirs;
    return CAIRO_OPERATOR_OVER;
}

// The bitmap layouts drawing is checked in against cairo: cairo's two and
// the converted one.
struct BitmapLayout {
    const char* name;
    CGBitmapInfo info;
    cairo_format_t format;
    bool bigEndian;
};
const BitmapLayout kBitmapLayouts[] = {
    {"ARGB host", kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host, CAIRO_FORMAT_ARGB32, false},
    {"ARGB bytes", kCGImageAlphaPremultipliedFirst, CAIRO_FORMAT_ARGB32, true},
    {"xRGB host", kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Host, CAIRO_FORMAT_RGB24, false},
};

// A clip a case draws under (some: whether there is one).
struct ClipCase {
    const char* name;
    bool some;
    CGRect rect;
};

TEST(CGContextFillTest, FillsOverTheWholeClipGiveCairosOwnPixelsInEveryOperation) {
    // A colour under each operation over an opaque backdrop (the colour of
    // a page under its texture colour), over a backdrop of two colours,
    // under a clip of whole pixels and one of half pixels, filling beyond
    // the picture, short of its right edge by less than cairo's precision
    // and by more, in cairo's two layouts and the converted one: every pixel
    // as cairo draws the same by itself.
    const double backdrop[4] = {0.96, 0.94, 0.88, 1}, right[4] = {0.2, 0.5, 0.7, 1};
    const double source[4] = {0.8, 0.7, 0.6, 0.35};
    const auto& layouts = kBitmapLayouts;
    const ClipCase clips[] = {
        {"none", false, {}},
        {"whole pixels", true, CGRectMake(1, 1, 2, 1)},
        {"half pixels", true, CGRectMake(0.5, 0, 2, 2.5)},
    };
    const CGRect fills[] = {CGRectMake(-1, -1, 6, 5), CGRectMake(0, 0, 3.9995f, 3), CGRectMake(0, 0, 3.99f, 3)};
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    for (int code = 0; code < 28; ++code) {
        if (code == kKRCompositePlusDarker) continue;  // drawn by the layer itself, not by cairo
        for (const BitmapLayout& l : layouts)
            for (bool twoColours : {false, true})
                for (const ClipCase& clip : clips)
                for (const CGRect& fill : fills) {
                    CGContextRef c = CGBitmapContextCreate(nullptr, 4, 3, 8, 16, space, l.info);
                    ASSERT_NE(c, nullptr);
                    CGContextSetRGBFillColor(c, backdrop[0], backdrop[1], backdrop[2], backdrop[3]);
                    CGContextFillRect(c, CGRectMake(0, 0, 4, 3));
                    if (twoColours) {
                        CGContextSetRGBFillColor(c, right[0], right[1], right[2], right[3]);
                        CGContextFillRect(c, CGRectMake(2, 0, 2, 3));
                    }
                    if (clip.some) CGContextClipToRect(c, clip.rect);
                    CGContextSetCompositeOperation(c, code);
                    CGContextSetRGBFillColor(c, source[0], source[1], source[2], source[3]);
                    CGContextFillRect(c, fill);
                    CGImageRef image = CGBitmapContextCreateImage(c);
                    ASSERT_NE(image, nullptr);
                    const std::vector<uint32_t> want = cairoReference(l.format, backdrop, twoColours ? right : nullptr,
                                                                      cairoOperatorOf(code), source,
                                                                      clip.some ? &clip.rect : nullptr, fill);
                    const uint8_t* bytes = KRImageGetBytePointer(image);
                    for (size_t i = 0; i < 12; ++i) {
                        uint32_t got;
                        std::memcpy(&got, bytes + 4 * i, 4);
                        if (l.bigEndian) got = __builtin_bswap32(got);
                        EXPECT_EQ(got, want[i]) << "operation " << code << ", " << l.name << ", "
                                                << (twoColours ? "two colours" : "one colour") << ", clip "
                                                << clip.name << ", fill width " << fill.size.width << ", pixel " << i;
                    }
                    CGImageRelease(image);
                    CGContextRelease(c);
                }
    }
    CGColorSpaceRelease(space);
}

TEST(CGBlendModeNamesTest, PublicBlendModesMapToOperations) {
    struct {
        CGBlendMode mode;
        int code;
    } table[] = {{kCGBlendModeNormal, kKRCompositeSourceOver}, {kCGBlendModeMultiply, kKRCompositeMultiply},
                 {kCGBlendModeDifference, kKRCompositeDifference}, {kCGBlendModeLuminosity, kKRCompositeLuminosity},
                 {kCGBlendModeClear, kKRCompositeClear},         {kCGBlendModeCopy, kKRCompositeCopy},
                 {kCGBlendModeXOR, kKRCompositeXOR},             {kCGBlendModePlusDarker, kKRCompositePlusDarker},
                 {kCGBlendModePlusLighter, kKRCompositePlusLighter}};
    Canvas canvas(1, 1);
    for (auto& row : table) {
        CGContextSetBlendMode(canvas.get(), row.mode);
        EXPECT_EQ(CGContextGetCompositeOperation(canvas.get()), row.code) << row.mode;
    }
    // -1 and unknown codes keep the operation.
    CGContextSetCompositeOperation(canvas.get(), kKRCompositeMultiply);
    CGContextSetCompositeOperation(canvas.get(), -1);
    CGContextSetCompositeOperation(canvas.get(), 28);
    EXPECT_EQ(CGContextGetCompositeOperation(canvas.get()), kKRCompositeMultiply);
}

// Rects and clips far beyond the device leave every pixel as it was.
TEST(CGContextClipTest, FarAwayRectsAndClipsDrawNothing) {
    const struct {
        const char *what;
        CGRect clip, fill;
    } cases[] = {
        {"fill far right", CGRectMake(0, 0, 4, 4), CGRectMake(1e30, 0, 10, 10)},
        {"fill far left", CGRectMake(0, 0, 4, 4), CGRectMake(-1e30, 0, 10, 10)},
        {"fill far below", CGRectMake(0, 0, 4, 4), CGRectMake(0, -1e30, 10, 10)},
        {"clip far above", CGRectMake(0, 1e30, 4, 4), CGRectMake(0, 0, 4, 4)},
        {"clip far right", CGRectMake(1e30, 0, 4, 4), CGRectMake(0, 0, 4, 4)},
    };
    for (const auto &k : cases) {
        Canvas canvas(4, 4);
        CGContextRef ctx = canvas.get();
        CGContextSaveGState(ctx);
        CGContextClipToRect(ctx, k.clip);
        CGContextSetRGBFillColor(ctx, 1, 0, 0, 1);
        CGContextFillRect(ctx, k.fill);
        CGContextRestoreGState(ctx);
        for (size_t y = 0; y < 4; ++y)
            for (size_t x = 0; x < 4; ++x) expectNear(canvas.at(x, y), {0, 0, 0, 0}, 1e-9, k.what);
    }
}

// A shadow thrown far beyond the device lands nowhere; the shape itself is drawn.
TEST(CGContextClipTest, FarAwayShadowDrawsOnlyTheShape) {
    for (double offset : {1e30, -1e30, 3e9}) {
        Canvas canvas(4, 4);
        CGContextRef ctx = canvas.get();
        CGColorRef blue = CGColorCreateGenericRGB(0, 0, 1, 1);
        CGContextSetShadowWithColor(ctx, CGSizeMake(offset, offset), 2, blue);
        CGColorRelease(blue);
        CGContextSetRGBFillColor(ctx, 1, 0, 0, 1);
        CGContextFillRect(ctx, CGRectMake(1, 1, 2, 2));
        for (size_t y = 0; y < 4; ++y)
            for (size_t x = 0; x < 4; ++x) {
                const bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
                expectNear(canvas.at(x, y), inside ? RGBA{1, 0, 0, 1} : RGBA{0, 0, 0, 0}, 1e-9,
                           "offset " + std::to_string(offset));
            }
    }
}

TEST(CGContextClipTest, RectEvenOddAndRestore) {
    Canvas canvas(4, 4);
    CGContextRef ctx = canvas.get();
    const RGBA red{1, 0, 0, 1}, clear{0, 0, 0, 0};
    // Clip to the middle 2 x 2 square.
    CGContextSaveGState(ctx);
    CGContextClipToRect(ctx, CGRectMake(1, 1, 2, 2));
    CGContextSetRGBFillColor(ctx, 1, 0, 0, 1);
    CGContextFillRect(ctx, CGRectMake(0, 0, 4, 4));
    CGContextRestoreGState(ctx);
    for (size_t y = 0; y < 4; ++y)
        for (size_t x = 0; x < 4; ++x) {
            bool inside = x >= 1 && x <= 2 && y >= 1 && y <= 2;
            expectNear(canvas.at(x, y), inside ? red : clear, 1e-9, "rect clip " + std::to_string(x) + "," + std::to_string(y));
        }
    // After the restore the clip is gone; an even-odd clip keeps only a ring.
    CGContextClearRect(ctx, CGRectMake(0, 0, 4, 4));
    CGContextAddRect(ctx, CGRectMake(0, 0, 4, 4));
    CGContextAddRect(ctx, CGRectMake(1, 1, 2, 2));
    CGContextEOClip(ctx);
    CGContextSetRGBFillColor(ctx, 0, 0, 1, 1);
    CGContextFillRect(ctx, CGRectMake(0, 0, 4, 4));
    expectNear(canvas.at(0, 0), {0, 0, 1, 1}, 1e-9, "ring");
    expectNear(canvas.at(1, 2), clear, 1e-9, "hole");
    EXPECT_EQ(KRContextGetGStateDepth(ctx), 0);
}

TEST(CGContextTransformTest, TranslateScaleRotateLandOnExpectedPixels) {
    struct Case {
        const char* name;
        void (*transform)(CGContextRef);
        std::vector<std::pair<int, int>> lit;  // (column, row from the top)
    } cases[] = {
        {"identity: y-up origin is the bottom-left pixel", [](CGContextRef) {}, {{0, 3}}},
        {"translate", [](CGContextRef c) { CGContextTranslateCTM(c, 2, 1); }, {{2, 2}}},
        {"scale", [](CGContextRef c) { CGContextScaleCTM(c, 2, 2); }, {{0, 2}, {1, 2}, {0, 3}, {1, 3}}},
        {"rotate a quarter turn after moving right",
         [](CGContextRef c) {
             CGContextTranslateCTM(c, 4, 0);
             CGContextRotateCTM(c, float(M_PI / 2));
         },
         {{3, 3}}},
        {"flip to y-down", [](CGContextRef c) {
             CGContextTranslateCTM(c, 0, 4);
             CGContextScaleCTM(c, 1, -1);
         },
         {{0, 0}}},
    };
    for (const Case& c : cases) {
        Canvas canvas(4, 4);
        c.transform(canvas.get());
        CGContextSetRGBFillColor(canvas.get(), 0, 1, 0, 1);
        CGContextFillRect(canvas.get(), CGRectMake(0, 0, 1, 1));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                bool lit = std::find(c.lit.begin(), c.lit.end(), std::make_pair(x, y)) != c.lit.end();
                EXPECT_NEAR(canvas.at(x, y).a, lit ? 1.0 : 0.0, 1e-3) << c.name << " at " << x << "," << y;
            }
    }
    // The CTM reads back without the context's own y flip, and a singular
    // scale is ignored rather than stopping the context.
    Canvas canvas(4, 4);
    CGContextTranslateCTM(canvas.get(), 2, 3);
    CGContextScaleCTM(canvas.get(), 0, 2);
    CGAffineTransform t = CGContextGetCTM(canvas.get());
    EXPECT_TRUE(CGAffineTransformEqualToTransform(t, CGAffineTransformMakeTranslation(2, 3)));
    CGContextSetRGBFillColor(canvas.get(), 1, 1, 1, 1);
    CGContextFillRect(canvas.get(), CGRectMake(-2, -3, 1, 1));
    EXPECT_NEAR(canvas.at(0, 3).a, 1.0, 1e-9);
}

TEST(CGContextGradientTest, LinearRadialAndShadingValues) {
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    const CGFloat comps[] = {0, 0, 0, 1, 1, 1, 1, 1};
    CGGradientRef g = CGGradientCreateWithColorComponents(rgb, comps, nullptr, 2);
    {
        // Black at x = 0 to white at x = 8: pixel centre x + 0.5 has grey (x + 0.5) / 8.
        Canvas canvas(8, 1);
        CGContextDrawLinearGradient(canvas.get(), g, CGPointMake(0, 0), CGPointMake(8, 0), 0);
        for (size_t x = 0; x < 8; ++x)
            expectNear(canvas.at(x, 0), {(x + 0.5) / 8, (x + 0.5) / 8, (x + 0.5) / 8, 1}, 2.5 / 255,
                       "linear " + std::to_string(x));
    }
    {
        // Without extension nothing is drawn beyond the end point.
        Canvas canvas(8, 1);
        CGContextDrawLinearGradient(canvas.get(), g, CGPointMake(0, 0), CGPointMake(4, 0), 0);
        EXPECT_EQ(canvas.at(6, 0).a, 0.0);
        CGContextDrawLinearGradient(canvas.get(), g, CGPointMake(0, 0), CGPointMake(4, 0),
                                    kCGGradientDrawsAfterEndLocation | kCGGradientDrawsBeforeStartLocation);
        expectNear(canvas.at(6, 0), {1, 1, 1, 1}, 1.5 / 255, "extended end");
    }
    {
        // One end extended: colour before the start, nothing after the end.
        Canvas canvas(8, 1);
        CGContextDrawLinearGradient(canvas.get(), g, CGPointMake(2, 0), CGPointMake(6, 0),
                                    kCGGradientDrawsBeforeStartLocation);
        expectNear(canvas.at(0, 0), {0, 0, 0, 1}, 1.5 / 255, "extended before the start");
        EXPECT_NEAR(canvas.at(3, 0).r, 1.5 / 4, 2.5 / 255);
        EXPECT_EQ(canvas.at(7, 0).a, 0.0);
        Canvas after(8, 1);
        CGContextDrawLinearGradient(after.get(), g, CGPointMake(2, 0), CGPointMake(6, 0),
                                    kCGGradientDrawsAfterEndLocation);
        EXPECT_EQ(after.at(0, 0).a, 0.0);
        expectNear(after.at(7, 0), {1, 1, 1, 1}, 1.5 / 255, "extended after the end");
    }
    {
        // Radial: black at the centre to white at radius 4.
        Canvas canvas(9, 9);
        CGContextDrawRadialGradient(canvas.get(), g, CGPointMake(4.5f, 4.5f), 0, CGPointMake(4.5f, 4.5f), 4, 0);
        expectNear(canvas.at(4, 4), {0, 0, 0, 1}, 2.5 / 255, "radial centre");
        // Pixel (6, 4) has its centre 2 from the middle: grey 0.5.
        expectNear(canvas.at(6, 4), {0.5, 0.5, 0.5, 1}, 2.5 / 255, "radial half way");
        EXPECT_EQ(canvas.at(0, 0).a, 0.0);
    }
    {
        // An axial shading through a function: red rises, blue falls.
        CGFunctionCallbacks cb = {0,
                                  [](void*, const CGFloat* in, CGFloat* out) {
                                      out[0] = in[0], out[1] = 0, out[2] = 1 - in[0], out[3] = 1;
                                  },
                                  nullptr};
        CGFloat domain[] = {0, 1}, range[] = {0, 1, 0, 1, 0, 1, 0, 1};
        CGFunctionRef f = CGFunctionCreate(nullptr, 1, domain, 4, range, &cb);
        CGShadingRef s = CGShadingCreateAxial(rgb, CGPointMake(0, 0), CGPointMake(0, 4), f, true, true);
        Canvas canvas(1, 4);
        CGContextDrawShading(canvas.get(), s);
        // Row 0 is the top: y-up centre 3.5, t = 0.875.
        expectNear(canvas.at(0, 0), {0.875, 0, 0.125, 1}, 3.0 / 255, "shading top");
        expectNear(canvas.at(0, 3), {0.125, 0, 0.875, 1}, 3.0 / 255, "shading bottom");
        CGShadingRelease(s);
        CGFunctionRelease(f);
    }
    CGGradientRelease(g);
    CGColorSpaceRelease(rgb);
}

TEST(CGContextShadowTest, HardAndBlurredShadowsFallWhereExpected) {
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    const CGFloat black[] = {0, 0, 0, 1};
    CGColorRef shadowColor = CGColorCreate(rgb, black);
    {
        // Shape at y-up (5..9, 10..14) = columns 5..8, rows 6..9; the shadow
        // moves right 3 and down 3 (negative y): columns 8..11, rows 9..12.
        Canvas canvas(20, 20);
        CGContextSetShadowWithColor(canvas.get(), CGSizeMake(3, -3), 0, shadowColor);
        CGContextSetRGBFillColor(canvas.get(), 1, 0, 0, 1);
        CGContextFillRect(canvas.get(), CGRectMake(5, 10, 4, 4));
        expectNear(canvas.at(6, 7), {1, 0, 0, 1}, 1e-9, "shape");
        expectNear(canvas.at(8, 8), {1, 0, 0, 1}, 1e-9, "shape over its shadow");
        expectNear(canvas.at(10, 11), {0, 0, 0, 1}, 1e-9, "shadow");
        expectNear(canvas.at(12, 11), {0, 0, 0, 0}, 1e-9, "beside the shadow");
        expectNear(canvas.at(10, 13), {0, 0, 0, 0}, 1e-9, "below the shadow");
    }
    {
        // A blurred shadow: dark in the middle, about half at the edge, fading out.
        Canvas canvas(40, 40);
        CGContextSetShadowWithColor(canvas.get(), CGSizeMake(0, -20), 4, shadowColor);
        CGContextSetRGBFillColor(canvas.get(), 1, 1, 1, 1);
        CGContextFillRect(canvas.get(), CGRectMake(10, 24, 20, 12));  // rows 4..15; shadow rows 24..35
        EXPECT_GT(canvas.at(20, 30).a, 0.95);
        double edge = canvas.at(9, 30).a;  // just outside the left edge at x = 10
        EXPECT_GT(edge, 0.3);
        EXPECT_LT(edge, 0.7);
        EXPECT_LT(canvas.at(3, 30).a, 0.05);
        expectNear(canvas.at(20, 10), {1, 1, 1, 1}, 1e-9, "shape");
    }
    {
        // The shadow offset ignores the current transform; the shape may lie
        // outside the picture while its shadow lands inside.
        Canvas canvas(10, 10);
        CGContextScaleCTM(canvas.get(), 2, 2);
        CGContextSetShadowWithColor(canvas.get(), CGSizeMake(1000, 0), 0, shadowColor);
        CGContextSetRGBFillColor(canvas.get(), 1, 0, 0, 1);
        CGContextFillRect(canvas.get(), CGRectMake(-500, 0, 1, 1));  // device x -1000..-998
        expectNear(canvas.at(0, 9), {0, 0, 0, 1}, 1e-9, "shadow of a shape far outside");
        expectNear(canvas.at(3, 9), {0, 0, 0, 0}, 1e-9, "nothing else");
    }
    CGColorRelease(shadowColor);
    CGColorSpaceRelease(rgb);
}

// A small shape's blurred shadow in a large picture is made around the shape
// only, and comes out as over the whole picture: blur 4 is three box passes
// of 5 (each (sum of 5 + 2) / 5 in whole steps of 255), across the shadow's
// left edge at column 100 (python: three passes over a step of 255 from
// column 100) 2, 8, 20, 41, 71, 108, 147, 184, 214, 235, 247, 253, 255 from
// column 94, and the same mirrored at its right edge (column 139). The
// shape lies in rows 2..29, its shadow 40 rows lower (42..69); row 55 is
// further from the shadow's top and bottom than the blur reaches.
TEST(CGContextShadowTest, ASmallShapesBlurredShadowInALargePictureHasTheBoxBlursEdges) {
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    const CGFloat black[] = {0, 0, 0, 1};
    CGColorRef shadowColor = CGColorCreate(rgb, black);
    const int edge[] = {2, 8, 20, 41, 71, 108, 147, 184, 214, 235, 247, 253, 255};
    for (bool clipped : {false, true}) {
        Canvas canvas(400, 80);
        if (clipped) CGContextClipToRect(canvas.get(), CGRectMake(20, 0, 360, 80));
        CGContextSetShadowWithColor(canvas.get(), CGSizeMake(0, -40), 4, shadowColor);
        CGContextSetRGBFillColor(canvas.get(), 1, 1, 1, 1);
        CGContextFillRect(canvas.get(), CGRectMake(100, 50, 40, 28));
        const std::string how = clipped ? "clipped: " : "whole: ";
        for (size_t i = 0; i < std::size(edge); ++i) {
            EXPECT_NEAR(canvas.at(94 + i, 55).a, edge[i] / 255.0, 1.0 / 255) << how << "left edge, column " << 94 + i;
            EXPECT_NEAR(canvas.at(145 - i, 55).a, edge[i] / 255.0, 1.0 / 255) << how << "right edge, column " << 145 - i;
        }
        EXPECT_EQ(canvas.at(93, 55).a, 0.0) << how;
        EXPECT_EQ(canvas.at(300, 55).a, 0.0) << how;
        expectNear(canvas.at(120, 15), {1, 1, 1, 1}, 1e-9, how + "shape");
    }
    CGColorRelease(shadowColor);
    CGColorSpaceRelease(rgb);
}

// A copy under a shadow replaces what lies under the shape and its shadow
// only; the rest of the picture stays (it was cleared to nothing).
TEST(CGContextShadowTest, ACopyUnderAShadowLeavesTheRestOfThePicture) {
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    const CGFloat black[] = {0, 0, 0, 1};
    CGColorRef shadowColor = CGColorCreate(rgb, black);
    Canvas canvas(20, 20);
    CGContextSetRGBFillColor(canvas.get(), 0, 0, 1, 1);
    CGContextFillRect(canvas.get(), CGRectMake(0, 0, 20, 20));
    CGContextSetShadowWithColor(canvas.get(), CGSizeMake(3, -3), 0, shadowColor);
    CGContextSetBlendMode(canvas.get(), kCGBlendModeCopy);
    CGContextSetRGBFillColor(canvas.get(), 1, 0, 0, 1);
    CGContextFillRect(canvas.get(), CGRectMake(5, 10, 4, 4));  // columns 5..8, rows 6..9; shadow columns 8..11, rows 9..12
    expectNear(canvas.at(6, 7), {1, 0, 0, 1}, 1e-9, "shape");
    expectNear(canvas.at(10, 11), {0, 0, 0, 1}, 1e-9, "shadow");
    expectNear(canvas.at(15, 15), {0, 0, 1, 1}, 1e-9, "beside both");
    expectNear(canvas.at(1, 1), {0, 0, 1, 1}, 1e-9, "far away");
    CGColorRelease(shadowColor);
    CGColorSpaceRelease(rgb);
}

TEST(CGContextShadowTest, StrokedPathDrawsItselfOverItsShadow) {
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    const CGFloat black[] = {0, 0, 0, 1};
    CGColorRef shadowColor = CGColorCreate(rgb, black);
    // A 2-point red line at x = 5 (y-up 2..18, butt caps) covers columns 4
    // and 5, rows 2..17; its hard shadow lies 6 columns right: 10 and 11.
    // Drawn once over the whole picture, once clipped to y-up 0..14 and
    // x 1..19 (rows 6..19, columns 1..18), as a view's clip would be.
    for (bool clipped : {false, true}) {
        Canvas canvas(20, 20);
        if (clipped) CGContextClipToRect(canvas.get(), CGRectMake(1, 0, 18, 14));
        CGContextSetShadowWithColor(canvas.get(), CGSizeMake(6, 0), 0, shadowColor);
        CGContextSetRGBStrokeColor(canvas.get(), 1, 0, 0, 1);
        CGContextSetLineWidth(canvas.get(), 2);
        CGContextMoveToPoint(canvas.get(), 5, 2);
        CGContextAddLineToPoint(canvas.get(), 5, 18);
        CGContextStrokePath(canvas.get());
        const std::string how = clipped ? "clipped: " : "whole: ";
        for (size_t row : {7, 10, 17}) {
            expectNear(canvas.at(4, row), {1, 0, 0, 1}, 1e-9, how + "line, left column");
            expectNear(canvas.at(5, row), {1, 0, 0, 1}, 1e-9, how + "line, right column");
            expectNear(canvas.at(10, row), {0, 0, 0, 1}, 1e-9, how + "shadow, left column");
            expectNear(canvas.at(11, row), {0, 0, 0, 1}, 1e-9, how + "shadow, right column");
            expectNear(canvas.at(7, row), {0, 0, 0, 0}, 1e-9, how + "between line and shadow");
        }
        expectNear(canvas.at(4, 19), {0, 0, 0, 0}, 1e-9, how + "below the line's end");
        expectNear(canvas.at(4, clipped ? 5 : 1), {0, 0, 0, 0}, 1e-9, how + "above the line or the clip");
        expectNear(canvas.at(4, 2), clipped ? RGBA{0, 0, 0, 0} : RGBA{1, 0, 0, 1}, 1e-9, how + "line's top row");
    }
    CGColorRelease(shadowColor);
    CGColorSpaceRelease(rgb);
}

TEST(CGContextAlphaTest, AlphaAndTransparencyLayer) {
    Canvas canvas(2, 1);
    CGContextRef ctx = canvas.get();
    // Two overlapping fills at alpha 0.5 add up without a layer ...
    CGContextSetAlpha(ctx, 0.5);
    CGContextSetRGBFillColor(ctx, 0, 0, 1, 1);
    CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
    CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
    EXPECT_NEAR(canvas.at(0, 0).a, 0.75, 2.0 / 255);
    // ... and are composited once inside a transparency layer.
    CGContextBeginTransparencyLayer(ctx, nullptr);
    CGContextFillRect(ctx, CGRectMake(1, 0, 1, 1));
    CGContextFillRect(ctx, CGRectMake(1, 0, 1, 1));
    CGContextEndTransparencyLayer(ctx);
    EXPECT_NEAR(canvas.at(1, 0).a, 0.5, 2.0 / 255);
    // Unbalanced saves and restores inside a layer neither escape it nor
    // stop the context.
    CGContextSetAlpha(ctx, 1);
    CGContextBeginTransparencyLayer(ctx, nullptr);
    CGContextRestoreGState(ctx);  // no save of its own: ignored
    CGContextSaveGState(ctx);     // never restored: ends with the layer
    CGContextSetRGBFillColor(ctx, 1, 0, 0, 1);
    CGContextFillRect(ctx, CGRectMake(0, 0, 1, 1));
    CGContextEndTransparencyLayer(ctx);
    EXPECT_EQ(KRContextGetGStateDepth(ctx), 0);
    CGContextFillRect(ctx, CGRectMake(1, 0, 1, 1));  // the colour of before the layer
    EXPECT_NEAR(canvas.at(0, 0).r, 1, 1e-9);
    expectNear(canvas.at(1, 0), {0, 0, 1, 1}, 1e-9, "state restored by the end of the layer");
}

// A transparency layer begun with a rectangle holds only what is drawn
// inside it, and casts the shadow of that with the blur's whole reach: the
// white square filling the rectangle (y-up 60..100 across 100..140: rows
// 20..59) casts its shadow 50 points lower (rows 70..109); blur 4 gives its
// left edge at column 100 and its top edge at row 70 the steps of three box
// passes of 5 (python, as above: 2, 8, 20, 41, 71, 108, 147, 184, 214, 235,
// 247, 253, 255 from 6 before the edge). A square drawn in the layer beside
// the rectangle leaves neither itself nor a shadow; once the layer has
// ended the context draws outside the rectangle again.
TEST(CGContextShadowTest, ALayerWithARectangleHoldsWhatLiesInsideAndCastsItsWholeShadow) {
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    const CGFloat black[] = {0, 0, 0, 1};
    CGColorRef shadowColor = CGColorCreate(rgb, black);
    const int edge[] = {2, 8, 20, 41, 71, 108, 147, 184, 214, 235, 247, 253, 255};
    Canvas canvas(400, 120);
    CGContextRef ctx = canvas.get();
    CGContextSetShadowWithColor(ctx, CGSizeMake(0, -50), 4, shadowColor);
    CGContextBeginTransparencyLayerWithRect(ctx, CGRectMake(100, 60, 40, 40), nullptr);
    CGContextSetRGBFillColor(ctx, 1, 1, 1, 1);
    CGContextFillRect(ctx, CGRectMake(100, 60, 40, 40));
    CGContextFillRect(ctx, CGRectMake(200, 60, 40, 40));
    CGContextEndTransparencyLayer(ctx);
    for (size_t i = 0; i < std::size(edge); ++i) {
        EXPECT_NEAR(canvas.at(94 + i, 90).a, edge[i] / 255.0, 1.0 / 255) << "left edge, column " << 94 + i;
        EXPECT_NEAR(canvas.at(120, 64 + i).a, edge[i] / 255.0, 1.0 / 255) << "top edge, row " << 64 + i;
    }
    EXPECT_EQ(canvas.at(120, 63).a, 0.0);
    expectNear(canvas.at(120, 40), {1, 1, 1, 1}, 1e-9, "the square inside the rectangle");
    for (size_t y : {40, 90}) expectNear(canvas.at(220, y), {0, 0, 0, 0}, 1e-9, "beside the rectangle");
    CGContextSetShadowWithColor(ctx, CGSizeMake(0, 0), 0, nullptr);
    CGContextSetRGBFillColor(ctx, 1, 1, 1, 1);
    CGContextFillRect(ctx, CGRectMake(300, 100, 10, 10));
    expectNear(canvas.at(305, 15), {1, 1, 1, 1}, 1e-9, "after the layer");
    CGColorRelease(shadowColor);
    CGColorSpaceRelease(rgb);
}

TEST(CGContextPathTest, StrokeWidthDashAndRoundedPath) {
    Canvas canvas(10, 3);
    CGContextRef ctx = canvas.get();
    // A 1-wide horizontal line through the middle row, dashed 2 on 2 off.
    CGFloat dash[] = {2, 2};
    CGContextSetLineDash(ctx, 0, dash, 2);
    CGContextSetLineWidth(ctx, 1);
    CGContextSetRGBStrokeColor(ctx, 0, 0, 0, 1);
    CGContextMoveToPoint(ctx, 0, 1.5f);
    CGContextAddLineToPoint(ctx, 10, 1.5f);
    CGContextStrokePath(ctx);
    EXPECT_TRUE(CGContextIsPathEmpty(ctx));
    const double want[10] = {1, 1, 0, 0, 1, 1, 0, 0, 1, 1};
    for (int x = 0; x < 10; ++x) EXPECT_NEAR(canvas.at(x, 1).a, want[x], 1e-3) << x;
    EXPECT_EQ(canvas.at(0, 0).a, 0.0);
    // Arcs to points: the corner of a rounded square is cut away.
    CGMutablePathRef p = CGPathCreateMutable();
    CGRect r = CGRectMake(0, 0, 100, 100);
    CGPathMoveToPoint(p, nullptr, 0, 50);
    CGPathAddArcToPoint(p, nullptr, 0, 0, 50, 0, 20);
    CGPathAddArcToPoint(p, nullptr, 100, 0, 100, 50, 20);
    CGPathAddArcToPoint(p, nullptr, 100, 100, 50, 100, 20);
    CGPathAddArcToPoint(p, nullptr, 0, 100, 0, 50, 20);
    CGPathCloseSubpath(p);
    EXPECT_FALSE(CGPathContainsPoint(p, nullptr, CGPointMake(2, 2), false));
    EXPECT_TRUE(CGPathContainsPoint(p, nullptr, CGPointMake(10, 10), false));
    EXPECT_TRUE(CGPathContainsPoint(p, nullptr, CGPointMake(50, 1), false));
    CGRect box = CGPathGetBoundingBox(p);
    EXPECT_TRUE(CGRectEqualToRect(CGRectIntegral(box), r));
    CGPathRelease(p);
}

// ---------------------------------------------------------------- images

namespace {

// A 2 x 2 image, white, with one red marker at its first row and column.
CGImageRef markerImage() {
    static const uint8_t rgba[16] = {255, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255};
    CGDataProviderRef p = KRDataProviderCreateWithCopyOfData(rgba, sizeof rgba);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGImageRef img = CGImageCreate(2, 2, 8, 32, 8, rgb, kCGImageAlphaPremultipliedLast, p, nullptr, false,
                                   kCGRenderingIntentDefault);
    CGColorSpaceRelease(rgb);
    CGDataProviderRelease(p);
    return img;
}

bool isRed(const RGBA& c) { return c.r > 0.99 && c.g < 0.01 && c.a > 0.99; }

} // namespace

TEST(CGImageDrawTest, MarkerLandsUprightInYUpAndUpsideDownInFlippedContext) {
    CGImageRef img = markerImage();
    ASSERT_NE(img, nullptr);
    {
        Canvas canvas(4, 4);
        CGContextSetInterpolationQuality(canvas.get(), kCGInterpolationNone);
        CGContextDrawImage(canvas.get(), CGRectMake(0, 0, 4, 4), img);
        EXPECT_TRUE(isRed(canvas.at(0, 0)));  // the image's first row at the top
        EXPECT_TRUE(isRed(canvas.at(1, 1)));
        EXPECT_FALSE(isRed(canvas.at(0, 3)));
        EXPECT_FALSE(isRed(canvas.at(3, 0)));
    }
    {
        Canvas canvas(4, 4);
        CGContextTranslateCTM(canvas.get(), 0, 4);
        CGContextScaleCTM(canvas.get(), 1, -1);
        CGContextSetInterpolationQuality(canvas.get(), kCGInterpolationNone);
        CGContextDrawImage(canvas.get(), CGRectMake(0, 0, 4, 4), img);
        EXPECT_TRUE(isRed(canvas.at(0, 3)));  // upside down: the marker at the bottom-left
        EXPECT_FALSE(isRed(canvas.at(0, 0)));
    }
    CGImageRelease(img);
}

TEST(CGImageDrawTest, TiledImageRepeatsFromTheRectOrigin) {
    CGImageRef img = markerImage();
    Canvas canvas(4, 4);
    CGContextSetInterpolationQuality(canvas.get(), kCGInterpolationNone);
    CGContextDrawTiledImage(canvas.get(), CGRectMake(0, 0, 2, 2), img);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(isRed(canvas.at(x, y)), x % 2 == 0 && y % 2 == 0) << x << "," << y;
    CGImageRelease(img);
}

TEST(CGImageTest, SubImagePNGRoundTripAndContextSnapshot) {
    CGImageRef img = markerImage();
    CGImageRef sub = CGImageCreateWithImageInRect(img, CGRectMake(0, 0, 1, 1));
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(CGImageGetWidth(sub), 1u);
    uint8_t argb[4];
    ASSERT_TRUE(KRImageGetPixelARGB(sub, 0, 0, argb));
    EXPECT_EQ(argb[1], 255);
    EXPECT_EQ(argb[2], 0);
    EXPECT_EQ(CGImageCreateWithImageInRect(img, CGRectMake(5, 5, 2, 2)), nullptr);

    std::vector<uint8_t> png;
    ASSERT_TRUE(KRImageCopyPNGData(img, png));
    CGImageRef back = KRImageCreateWithEncodedData(png.data(), png.size());
    ASSERT_NE(back, nullptr);
    for (size_t y = 0; y < 2; ++y)
        for (size_t x = 0; x < 2; ++x) {
            uint8_t a[4], b[4];
            KRImageGetPixelARGB(img, x, y, a);
            KRImageGetPixelARGB(back, x, y, b);
            EXPECT_EQ(0, std::memcmp(a, b, 4)) << x << "," << y;
        }
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(KRImageCopyJPEGData(img, 0.9, jpeg));
    CGImageRef decoded = KRImageCreateWithEncodedData(jpeg.data(), jpeg.size());
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(CGImageGetWidth(decoded), 2u);
    const uint8_t junk[] = {0xFF, 0xD8, 0x00, 0x01, 0x02};
    EXPECT_EQ(KRImageCreateWithEncodedData(junk, sizeof junk), nullptr);
    // A PNG header that claims 60000 x 60000 pixels is refused before any
    // pixel memory is taken.
    std::vector<uint8_t> huge(png.begin(), png.begin() + 33);
    const uint8_t dims[8] = {0, 0, 0xEA, 0x60, 0, 0, 0xEA, 0x60};
    std::copy(dims, dims + 8, huge.begin() + 16);
    uint32_t crc = 0xFFFFFFFFu;  // the IHDR chunk's CRC over its type and data
    for (size_t i = 12; i < 29; ++i) {
        crc ^= huge[i];
        for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    crc ^= 0xFFFFFFFFu;
    for (int k = 0; k < 4; ++k) huge[29 + k] = uint8_t(crc >> (24 - 8 * k));
    EXPECT_EQ(KRImageCreateWithEncodedData(huge.data(), huge.size()), nullptr);

    Canvas canvas(3, 2);
    CGContextSetRGBFillColor(canvas.get(), 0, 0, 1, 1);
    CGContextFillRect(canvas.get(), CGRectMake(0, 1, 1, 1));  // top-left pixel
    CGImageRef snap = CGBitmapContextCreateImage(canvas.get());
    ASSERT_TRUE(KRImageGetPixelARGB(snap, 0, 0, argb));
    EXPECT_EQ(argb[0], 255);
    EXPECT_EQ(argb[3], 255);
    CGImageRelease(snap);
    CGImageRelease(decoded);
    CGImageRelease(back);
    CGImageRelease(sub);
    CGImageRelease(img);
}

TEST(CGBitmapContextTest, LayoutsStoreTheirBytes) {
    struct Case {
        const char* name;
        size_t bpc;
        bool grey;
        CGBitmapInfo info;
        std::vector<uint8_t> want;  // first pixel after filling red at alpha 0.5 (grey 0.5 for grey)
    } cases[] = {
        {"ARGB default order", 8, false, kCGImageAlphaPremultipliedFirst, {128, 128, 0, 0}},
        {"ARGB host order", 8, false, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host, {0, 0, 128, 128}},
        {"RGBA", 8, false, kCGImageAlphaPremultipliedLast, {128, 0, 0, 128}},
        {"RGBA little", 8, false, kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Little, {128, 0, 0, 128}},
        {"xRGB", 8, false, kCGImageAlphaNoneSkipFirst, {255, 128, 0, 0}},
        {"grey", 8, true, kCGImageAlphaNone, {128}},
        {"16-bit RGBA", 16, false, kCGImageAlphaPremultipliedLast, {0x80, 0x80, 0, 0, 0, 0, 0x80, 0x80}},
    };
    for (const Case& c : cases) {
        CGColorSpaceRef space = c.grey ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB();
        size_t bpp = c.grey ? c.bpc : 4 * c.bpc;
        std::vector<uint8_t> pixels(2 * bpp / 8 * 2, 0xEE);
        CGContextRef ctx = CGBitmapContextCreate(pixels.data(), 2, 2, c.bpc, 2 * bpp / 8, space, c.info);
        ASSERT_NE(ctx, nullptr) << c.name;
        CGContextClearRect(ctx, CGRectMake(0, 0, 2, 2));
        if (c.grey)
            CGContextSetGrayFillColor(ctx, 128.0f / 255, 1);
        else
            CGContextSetRGBFillColor(ctx, 1, 0, 0, 128.0f / 255);
        CGContextFillRect(ctx, CGRectMake(0, 0, 2, 2));
        std::vector<uint8_t> got(pixels.begin(), pixels.begin() + c.want.size());
        if (std::string(c.name) == "xRGB") got[0] = 255;  // the skipped byte may hold anything
        if (std::string(c.name) == "16-bit RGBA") {
            // 16-bit values of 128/255: 0x8080.
            EXPECT_EQ(got, c.want) << c.name;
        } else {
            EXPECT_EQ(got, c.want) << c.name;
        }
        CGContextRelease(ctx);
        CGColorSpaceRelease(space);
    }
    // Float RGBA: components as host floats.
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    std::vector<float> fp(4, 0);
    CGContextRef fctx = CGBitmapContextCreate(fp.data(), 1, 1, 32, 16, rgb,
                                              kCGImageAlphaPremultipliedLast | kCGBitmapFloatComponents);
    ASSERT_NE(fctx, nullptr);
    CGContextSetRGBFillColor(fctx, 0, 1, 0, 1);
    CGContextFillRect(fctx, CGRectMake(0, 0, 1, 1));
    EXPECT_FLOAT_EQ(fp[1], 1.0f);
    EXPECT_FLOAT_EQ(fp[3], 1.0f);
    CGContextRelease(fctx);
    // Unsupported layouts and too short rows give no context.
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 2, 2, 8, 8, rgb, kCGImageAlphaFirst), nullptr);
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 2, 2, 8, 4, rgb, kCGImageAlphaPremultipliedFirst), nullptr);
    EXPECT_EQ(CGBitmapContextCreate(nullptr, 0, 2, 8, 0, rgb, kCGImageAlphaPremultipliedFirst), nullptr);
    CGColorSpaceRelease(rgb);
}

TEST(CGBitmapContextTest, CallerChangesToMemorySurviveLaterDrawing) {
    // In the converted layout the caller's memory is the picture: pixels the
    // caller writes, near a drawing or far from it, stay as written.
    Canvas canvas(8, 1, kCGImageAlphaPremultipliedFirst);
    CGContextSetRGBFillColor(canvas.get(), 0, 0, 1, 1);
    CGContextFillRect(canvas.get(), CGRectMake(4, 0, 1, 1));
    uint8_t* px = canvas.bytes();
    px[0] = 255, px[1] = 0, px[2] = 255, px[3] = 0;                          // opaque green at 0
    px[7 * 4] = 255, px[7 * 4 + 1] = 255, px[7 * 4 + 2] = 0, px[7 * 4 + 3] = 0;  // opaque red at 7
    CGContextFillRect(canvas.get(), CGRectMake(1, 0, 1, 1));
    CGContextSetRGBFillColor(canvas.get(), 1, 1, 1, 0.5f);
    CGContextFillRect(canvas.get(), CGRectMake(0, 0, 1, 1));  // over the caller's green
    expectNear(canvas.at(0, 0), {0.5, 1, 0.5, 1}, 1.0 / 255, "drawn over the caller's pixel");
    expectNear(canvas.at(1, 0), {0, 0, 1, 1}, 1e-9, "drawn");
    expectNear(canvas.at(4, 0), {0, 0, 1, 1}, 1e-9, "drawn before");
    expectNear(canvas.at(7, 0), {1, 0, 0, 1}, 1e-9, "kept");
    expectNear(canvas.at(5, 0), {0, 0, 0, 0}, 1e-9, "untouched");
}

TEST(CGBitmapContextTest, ItsOwnMemoryHoldsTheDrawingWhenAskedForAndTakesTheCallersChanges) {
    // A 4 x 2 context keeping its own red-last memory: opaque red, then half
    // blue over the left half: (0.5, 0, 0.5, 1) there, premultiplied.
    auto pixel = [](const uint8_t* bytes, size_t x, size_t y) {
        const uint8_t* p = bytes + y * 16 + x * 4;
        return RGBA{p[0] / 255.0, p[1] / 255.0, p[2] / 255.0, p[3] / 255.0};
    };
    auto draw = [](CGContextRef c) {
        CGContextSetRGBFillColor(c, 1, 0, 0, 1);
        CGContextFillRect(c, CGRectMake(0, 0, 4, 2));
        CGContextSetRGBFillColor(c, 0, 0, 1, 0.5);
        CGContextFillRect(c, CGRectMake(0, 0, 2, 2));
    };
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef first = CGBitmapContextCreate(nullptr, 4, 2, 8, 16, space, kCGImageAlphaPremultipliedLast);
    CGContextRef second = CGBitmapContextCreate(nullptr, 4, 2, 8, 16, space, kCGImageAlphaPremultipliedLast);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    draw(first);
    draw(second);

    // Through an image made from it, before anyone saw the memory.
    CGImageRef image = CGBitmapContextCreateImage(first);
    ASSERT_EQ(CGImageGetBytesPerRow(image), 16u);
    const uint8_t* imageBytes = KRImageGetBytePointer(image);
    ASSERT_NE(imageBytes, nullptr);
    expectNear(pixel(imageBytes, 0, 1), {0.5, 0, 0.5, 1}, 1.0 / 255, "image, half blue over red");
    expectNear(pixel(imageBytes, 3, 0), {1, 0, 0, 1}, 1e-9, "image, red");
    CGImageRelease(image);

    // Through its memory; a pixel the caller then writes is drawn over as written.
    auto* bytes = static_cast<uint8_t*>(CGBitmapContextGetData(second));
    expectNear(pixel(bytes, 1, 0), {0.5, 0, 0.5, 1}, 1.0 / 255, "memory, half blue over red");
    expectNear(pixel(bytes, 2, 1), {1, 0, 0, 1}, 1e-9, "memory, red");
    bytes[3 * 4 + 0] = 0, bytes[3 * 4 + 1] = 255, bytes[3 * 4 + 2] = 0;  // opaque green, top right
    CGContextSetRGBFillColor(second, 0, 0, 0, 0.5);
    CGContextFillRect(second, CGRectMake(2, 0, 2, 2));
    expectNear(pixel(bytes, 3, 0), {0, 0.5, 0, 1}, 1.0 / 255, "half black over the caller's green");
    expectNear(pixel(bytes, 2, 1), {0.5, 0, 0, 1}, 1.0 / 255, "half black over red");
    expectNear(pixel(bytes, 0, 0), {0.5, 0, 0.5, 1}, 1.0 / 255, "left half as it was");
    CGContextRelease(first);
    CGContextRelease(second);
    CGColorSpaceRelease(space);
}

TEST(CGBitmapContextTest, ImagesKeepThePixelsOfTheirMomentWhileTheContextDrawsOn) {
    // A 2 x 1 context keeping its own red-first memory (A, R, G, B bytes).
    // Each image holds what was drawn when it was made, whatever the context
    // draws, flushes or hands out afterwards, and whichever goes first.
    auto bytesAt = [](const uint8_t* p, size_t x) { return std::array<uint8_t, 4>{p[4 * x], p[4 * x + 1], p[4 * x + 2], p[4 * x + 3]}; };
    const std::array<uint8_t, 4> red{255, 255, 0, 0}, blue{255, 0, 0, 255}, green{255, 0, 255, 0}, clear{0, 0, 0, 0};
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, 2, 1, 8, 8, space, kCGImageAlphaPremultipliedFirst);
    ASSERT_NE(c, nullptr);
    CGContextSetRGBFillColor(c, 1, 0, 0, 1);
    CGContextFillRect(c, CGRectMake(0, 0, 1, 1));
    CGImageRef first = CGBitmapContextCreateImage(c);
    CGImageRef again = CGBitmapContextCreateImage(c);  // nothing drawn in between
    CGContextSetRGBFillColor(c, 0, 0, 1, 1);
    CGContextFillRect(c, CGRectMake(1, 0, 1, 1));
    CGImageRef second = CGBitmapContextCreateImage(c);
    ASSERT_TRUE(first && again && second);
    EXPECT_EQ(bytesAt(KRImageGetBytePointer(first), 0), red);
    EXPECT_EQ(bytesAt(KRImageGetBytePointer(first), 1), clear);
    EXPECT_EQ(bytesAt(KRImageGetBytePointer(again), 1), clear);
    EXPECT_EQ(bytesAt(KRImageGetBytePointer(second), 0), red);
    EXPECT_EQ(bytesAt(KRImageGetBytePointer(second), 1), blue);

    // The memory handed out, written by the caller: the images stay as they were.
    auto* bytes = static_cast<uint8_t*>(CGBitmapContextGetData(c));
    ASSERT_NE(bytes, nullptr);
    EXPECT_EQ(bytesAt(bytes, 1), blue);
    std::copy(green.begin(), green.end(), bytes);
    EXPECT_EQ(bytesAt(KRImageGetBytePointer(second), 0), red);
    CGImageRelease(first);
    CGImageRelease(again);
    CGImageRef third = CGBitmapContextCreateImage(c);
    ASSERT_NE(third, nullptr);
    EXPECT_EQ(bytesAt(KRImageGetBytePointer(third), 0), green);
    EXPECT_EQ(bytesAt(KRImageGetBytePointer(third), 1), blue);

    // The context gone first: the last image still holds its pixels.
    CGContextRelease(c);
    EXPECT_EQ(bytesAt(KRImageGetBytePointer(second), 1), blue);
    EXPECT_EQ(bytesAt(KRImageGetBytePointer(third), 0), green);
    CGImageRelease(second);
    CGImageRelease(third);
    CGColorSpaceRelease(space);
}

TEST(CGColorSpaceTest, NamedSpacesAndConversion) {
    const char* names[] = {kCGColorSpaceSRGB, kCGColorSpaceGenericRGB, kCGColorSpaceAdobeRGB1998,
                           kCGColorSpaceGenericGray, kKRColorSpaceWideGamutRGB, kKRColorSpaceCameraRGB};
    for (const char* n : names) {
        CGColorSpaceRef s = CGColorSpaceCreateWithName(n);
        ASSERT_NE(s, nullptr) << n;
        EXPECT_FALSE(KRColorSpaceCopyICCProfile(s).empty()) << n;
        EXPECT_EQ(KRColorSpaceGetName(s), n);
        CGColorSpaceRelease(s);
    }
    EXPECT_EQ(CGColorSpaceCreateWithName("no such space"), nullptr);
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGColorSpaceRef linear = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGBLinear);
    CGColorSpaceRef adobe = CGColorSpaceCreateWithName(kCGColorSpaceAdobeRGB1998);
    float in[6] = {0.5f, 0.5f, 0.5f, 1, 1, 1}, out[6];
    ASSERT_TRUE(KRColorSpaceConvertComponents(srgb, linear, in, out, 2));
    // sRGB 0.5 is ((0.5 + 0.055) / 1.055)^2.4 in linear light.
    EXPECT_NEAR(out[0], std::pow((0.5 + 0.055) / 1.055, 2.4), 0.01);
    EXPECT_NEAR(out[3], 1.0, 0.01);
    float red[3] = {1, 0, 0}, redAdobe[3];
    ASSERT_TRUE(KRColorSpaceConvertComponents(srgb, adobe, red, redAdobe, 1));
    // sRGB red lies inside Adobe RGB: less than full red, some green.
    EXPECT_LT(redAdobe[0], 0.9f);
    EXPECT_GT(redAdobe[0], 0.8f);
    CGColorSpaceRelease(adobe);
    CGColorSpaceRelease(linear);
    CGColorSpaceRelease(srgb);
}

// ---------------------------------------------------------------- PDF

namespace {

std::string run(const std::string& command) {
    std::string out;
    FILE* p = popen(command.c_str(), "r");
    if (!p) return out;
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    pclose(p);
    return out;
}

// The value of one "Name: value" line of pdfinfo's report, trimmed.
std::string pdfinfoField(const std::string& report, const std::string& name) {
    size_t at = report.find(name + ":");
    if (at == std::string::npos) return "<missing>";
    size_t start = report.find_first_not_of(' ', at + name.size() + 1);
    size_t end = report.find('\n', start);
    return report.substr(start, end - start);
}

} // namespace

TEST(CGPDFContextTest, TwoPagesOfDifferentSizesWithDocumentInfo) {
    ASSERT_FALSE(run("command -v pdfinfo").empty()) << "poppler-utils' pdfinfo reads the file";
    std::string path = (std::filesystem::temp_directory_path() /
                        ("kr-pdf-" + std::to_string(getpid()) + ".pdf")).string();
    KRPDFInfo info;
    info.title = "Summer Book";
    info.author = "Ada Tester";
    info.creator = "Kestro (8.0)";
    CGRect letter = CGRectMake(0, 0, 612, 792);
    CGContextRef pdf = KRPDFContextCreateWithPath(path.c_str(), &letter, &info);
    ASSERT_NE(pdf, nullptr);
    CGPDFContextBeginPage(pdf, nullptr);
    CGContextSetRGBFillColor(pdf, 1, 0, 0, 1);
    CGContextFillRect(pdf, CGRectMake(10, 10, 100, 100));
    CGPDFContextEndPage(pdf);
    CGRect card = CGRectMake(0, 0, 432, 288);
    CGPDFContextBeginPage(pdf, &card);
    CGContextFillEllipseInRect(pdf, CGRectMake(0, 0, 50, 50));
    CGPDFContextEndPage(pdf);
    CGPDFContextClose(pdf);
    CGContextRelease(pdf);

    std::string out = run("pdfinfo -f 1 -l 2 '" + path + "' 2>&1");
    EXPECT_EQ(pdfinfoField(out, "Pages"), "2") << out;
    EXPECT_EQ(pdfinfoField(out, "Page    1 size"), "612 x 792 pts (letter)") << out;
    EXPECT_EQ(pdfinfoField(out, "Page    2 size"), "432 x 288 pts") << out;
    EXPECT_EQ(pdfinfoField(out, "Title"), "Summer Book") << out;
    EXPECT_EQ(pdfinfoField(out, "Author"), "Ada Tester") << out;
    EXPECT_EQ(pdfinfoField(out, "Creator"), "Kestro (8.0)") << out;
    std::remove(path.c_str());

    EXPECT_EQ(KRPDFContextCreateWithPath("/nonexistent-dir/x.pdf", nullptr, nullptr), nullptr);
}

TEST(CGLayerTest, LayerDrawnUprightIntoRect) {
    Canvas canvas(4, 4);
    CGLayerRef layer = CGLayerCreateWithContext(canvas.get(), CGSizeMake(2, 2), nullptr);
    ASSERT_NE(layer, nullptr);
    CGContextRef lc = CGLayerGetContext(layer);
    CGContextSetRGBFillColor(lc, 1, 0, 0, 1);
    CGContextFillRect(lc, CGRectMake(0, 1, 1, 1));  // the layer's top-left pixel
    CGContextSetInterpolationQuality(canvas.get(), kCGInterpolationNone);
    CGContextDrawLayerInRect(canvas.get(), CGRectMake(0, 0, 4, 4), layer);
    EXPECT_TRUE(isRed(canvas.at(0, 0)));
    EXPECT_TRUE(isRed(canvas.at(1, 1)));
    EXPECT_EQ(canvas.at(3, 3).a, 0.0);
    CGLayerRelease(layer);
}

TEST(CGPatternTest, ColoredTilesRepeatFromThePhase) {
    CGPatternCallbacks cb = {0,
                             [](void*, CGContextRef c) {
                                 CGContextSetRGBFillColor(c, 1, 0, 0, 1);
                                 CGContextFillRect(c, CGRectMake(0, 0, 1, 1));  // the cell's lower-left pixel
                             },
                             nullptr};
    CGPatternRef p = CGPatternCreate(nullptr, CGRectMake(0, 0, 2, 2), CGAffineTransformIdentity, 2, 2,
                                     kCGPatternTilingConstantSpacing, true, &cb);
    ASSERT_NE(p, nullptr);
    for (int phase : {0, 1}) {
        Canvas canvas(4, 4);
        CGContextSetPatternPhase(canvas.get(), CGSizeMake(CGFloat(phase), 0));
        const CGFloat alpha = 1;
        CGContextSetFillPattern(canvas.get(), p, &alpha);
        CGContextFillRect(canvas.get(), CGRectMake(0, 0, 4, 4));
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 4; ++x) {
                // y-up row = 3 - y; red where both coordinates (less the phase) are even.
                bool red = ((x - phase) % 2 == 0) && ((3 - y) % 2 == 0);
                EXPECT_EQ(isRed(canvas.at(x, y)), red) << "phase " << phase << " at " << x << "," << y;
            }
    }
    CGPatternRelease(p);
    // An uncoloured pattern paints its cell's coverage in the given colour.
    CGPatternRef mask = CGPatternCreate(nullptr, CGRectMake(0, 0, 2, 2), CGAffineTransformIdentity, 2, 2,
                                        kCGPatternTilingConstantSpacing, false, &cb);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGColorSpaceRef patternSpace = CGColorSpaceCreatePattern(rgb);
    Canvas canvas(2, 2);
    CGContextSetFillColorSpace(canvas.get(), patternSpace);
    const CGFloat blue[4] = {0, 0, 1, 1};
    CGContextSetFillPattern(canvas.get(), mask, blue);
    CGContextFillRect(canvas.get(), CGRectMake(0, 0, 2, 2));
    expectNear(canvas.at(0, 1), {0, 0, 1, 1}, 1e-9, "covered, in the fill colour");
    expectNear(canvas.at(1, 1), {0, 0, 0, 0}, 1e-9, "not covered");
    CGColorSpaceRelease(patternSpace);
    CGColorSpaceRelease(rgb);
    CGPatternRelease(mask);
}

// A pattern whose matrix scales its cell up draws the cell at the pixels it
// covers: a quarter-unit strip at four pixels a unit fills one pixel column
// wholly, every 8 pixels (the step of 2 units), and leaves its neighbours clear.
TEST(CGPatternTest, ACellScaledUpKeepsItsDetail) {
    CGPatternCallbacks cb = {0,
                             [](void*, CGContextRef c) {
                                 CGContextSetRGBFillColor(c, 1, 0, 0, 1);
                                 CGContextFillRect(c, CGRectMake(0, 0, 0.25, 2));
                             },
                             nullptr};
    CGPatternRef p = CGPatternCreate(nullptr, CGRectMake(0, 0, 2, 2), CGAffineTransformMakeScale(4, 4), 2, 2,
                                     kCGPatternTilingConstantSpacing, true, &cb);
    ASSERT_NE(p, nullptr);
    Canvas canvas(16, 4);
    const CGFloat alpha = 1;
    CGContextSetFillPattern(canvas.get(), p, &alpha);
    CGContextFillRect(canvas.get(), CGRectMake(0, 0, 16, 4));
    for (int x = 0; x < 16; ++x)
        for (int y = 0; y < 4; ++y) {
            if (x % 8 == 0)
                EXPECT_TRUE(isRed(canvas.at(x, y))) << x << "," << y;
            else
                EXPECT_LT(canvas.at(x, y).a, 0.01) << x << "," << y;
        }
    CGPatternRelease(p);
}

TEST(CGImageDrawTest, ThumbnailDownscaleAveragesAndStretches) {
    // A 128 x 128 checkerboard of black and white pixels becomes mid grey at
    // 64 x 64 with high quality, in the platform's ARGB byte order and the
    // generic RGB space, as the thumbnail cache draws it.
    std::vector<uint8_t> rgba(128 * 128 * 4);
    for (int y = 0; y < 128; ++y)
        for (int x = 0; x < 128; ++x) {
            uint8_t v = ((x + y) % 2) ? 255 : 0;
            uint8_t* p = &rgba[(y * 128 + x) * 4];
            p[0] = p[1] = p[2] = v, p[3] = 255;
        }
    CGDataProviderRef provider = KRDataProviderCreateWithCopyOfData(rgba.data(), rgba.size());
    CGColorSpaceRef generic = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGImageRef img = CGImageCreate(128, 128, 8, 32, 512, generic, kCGImageAlphaPremultipliedLast, provider, nullptr,
                                   true, kCGRenderingIntentDefault);
    std::vector<uint8_t> thumb(16384, 0);
    CGContextRef ctx = CGBitmapContextCreate(thumb.data(), 64, 64, 8, 256, generic, kCGImageAlphaPremultipliedFirst);
    ASSERT_NE(ctx, nullptr);
    CGContextSetInterpolationQuality(ctx, kCGInterpolationHigh);
    CGContextDrawImage(ctx, CGRectMake(0, 0, 64, 64), img);
    for (int i : {0, 100, 2080, 4095}) {
        const uint8_t* p = &thumb[i * 4];
        EXPECT_EQ(p[0], 255) << i;      // A first
        EXPECT_NEAR(p[1], 128, 8) << i;  // R
        EXPECT_NEAR(p[3], 128, 8) << i;  // B
    }
    // A 400 x 300 picture, red on its left half and blue on its right, is
    // stretched over the whole square.
    std::vector<uint8_t> wide(400 * 300 * 4);
    for (int y = 0; y < 300; ++y)
        for (int x = 0; x < 400; ++x) {
            uint8_t* p = &wide[(y * 400 + x) * 4];
            p[0] = x < 200 ? 255 : 0, p[1] = 0, p[2] = x < 200 ? 0 : 255, p[3] = 255;
        }
    CGDataProviderRef wp = KRDataProviderCreateWithCopyOfData(wide.data(), wide.size());
    CGImageRef wimg = CGImageCreate(400, 300, 8, 32, 1600, generic, kCGImageAlphaNoneSkipLast, wp, nullptr, true,
                                    kCGRenderingIntentDefault);
    CGContextDrawImage(ctx, CGRectMake(0, 0, 64, 64), wimg);
    EXPECT_EQ(thumb[0 * 4 + 1], 255);                 // top-left red
    EXPECT_EQ(thumb[(63 * 64 + 63) * 4 + 3], 255);    // bottom-right blue
    EXPECT_EQ(thumb[(63 * 64 + 0) * 4 + 1], 255);     // bottom-left red: the whole height is covered
    CGImageRelease(wimg);
    CGDataProviderRelease(wp);
    CGContextRelease(ctx);
    CGImageRelease(img);
    CGColorSpaceRelease(generic);
    CGDataProviderRelease(provider);
}

TEST(CGPDFContextTest, PageContentIsYUpInTheFile) {
    ASSERT_FALSE(run("command -v pdftoppm").empty()) << "poppler-utils' pdftoppm draws the page";
    std::string base = (std::filesystem::temp_directory_path() / ("kr-pdfy-" + std::to_string(getpid()))).string();
    CGRect box = CGRectMake(0, 0, 100, 100);
    CGContextRef pdf = KRPDFContextCreateWithPath((base + ".pdf").c_str(), &box, nullptr);
    ASSERT_NE(pdf, nullptr);
    CGContextSetRGBFillColor(pdf, 1, 0, 0, 1);
    CGContextFillRect(pdf, CGRectMake(0, 0, 10, 10));  // outside a page: ignored
    CGPDFContextBeginPage(pdf, nullptr);
    CGContextSetRGBFillColor(pdf, 1, 0, 0, 1);
    CGContextFillRect(pdf, CGRectMake(0, 0, 50, 50));  // the lower-left quarter
    CGImageRef img = markerImage();
    CGContextDrawImage(pdf, CGRectMake(50, 50, 50, 50), img);  // upper-right quarter, marker at its top-left
    CGImageRelease(img);
    CGPDFContextEndPage(pdf);
    CGContextRelease(pdf);
    run("pdftoppm -r 72 -singlefile '" + base + ".pdf' '" + base + "'");
    FILE* f = std::fopen((base + ".ppm").c_str(), "rb");
    ASSERT_NE(f, nullptr);
    int w = 0, h = 0, maxv = 0;
    ASSERT_EQ(std::fscanf(f, "P6 %d %d %d", &w, &h, &maxv), 3);
    std::fgetc(f);
    std::vector<uint8_t> rgb(size_t(w) * h * 3);
    ASSERT_EQ(std::fread(rgb.data(), 1, rgb.size(), f), rgb.size());
    std::fclose(f);
    ASSERT_EQ(w, 100);
    auto px = [&](int x, int y) { return &rgb[(size_t(y) * w + x) * 3]; };
    EXPECT_EQ(px(25, 75)[0], 255);  // red, lower left
    EXPECT_EQ(px(25, 75)[1], 0);
    EXPECT_EQ(px(25, 25)[1], 255);  // white, upper left
    EXPECT_EQ(px(55, 5)[1], 0);     // the image's red marker in the upper right's top-left
    EXPECT_EQ(px(95, 45)[1], 255);  // the rest of the image white
    std::remove((base + ".pdf").c_str());
    std::remove((base + ".ppm").c_str());
}

TEST(CGPDFDocumentTest, PagesReadBackAndDrawUpright) {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("kr-pdfread-" + std::to_string(getpid()) + ".pdf")).string();
    CGRect first = CGRectMake(0, 0, 100, 100), second = CGRectMake(0, 0, 50, 20);
    CGContextRef pdf = KRPDFContextCreateWithPath(path.c_str(), &first, nullptr);
    ASSERT_NE(pdf, nullptr);
    CGPDFContextBeginPage(pdf, nullptr);
    CGContextSetRGBFillColor(pdf, 1, 0, 0, 1);
    CGContextFillRect(pdf, CGRectMake(0, 0, 50, 50));  // lower-left quarter
    CGPDFContextEndPage(pdf);
    CGPDFContextBeginPage(pdf, &second);
    CGPDFContextEndPage(pdf);
    CGContextRelease(pdf);

    CGPDFDocumentRef doc = KRPDFDocumentCreateWithPath(path.c_str());
    ASSERT_NE(doc, nullptr);
    EXPECT_EQ(CGPDFDocumentGetNumberOfPages(doc), 2u);
    EXPECT_EQ(CGPDFDocumentGetPage(doc, 0), nullptr);
    EXPECT_EQ(CGPDFDocumentGetPage(doc, 3), nullptr);
    CGRect box = CGPDFPageGetBoxRect(CGPDFDocumentGetPage(doc, 2), kCGPDFMediaBox);
    EXPECT_EQ(box, CGRectMake(0, 0, 50, 20));
    // Page 1 at a tenth of its size: red in the lower-left pixels only.
    Canvas canvas(10, 10);
    CGContextScaleCTM(canvas.get(), 0.1f, 0.1f);
    CGContextDrawPDFPage(canvas.get(), CGPDFDocumentGetPage(doc, 1));
    EXPECT_TRUE(isRed(canvas.at(1, 8)));
    EXPECT_EQ(canvas.at(8, 1).a, 0.0);
    CGPDFDocumentRelease(doc);
    std::remove(path.c_str());

    const char notPDF[] = "%PDF-1.4 but nothing else";
    CGDataProviderRef p = KRDataProviderCreateWithCopyOfData(notPDF, sizeof notPDF);
    EXPECT_EQ(CGPDFDocumentCreateWithProvider(p), nullptr);
    CGDataProviderRelease(p);
    EXPECT_EQ(KRPDFDocumentCreateWithPath("/nonexistent/file.pdf"), nullptr);
}

TEST(CGDataProviderTest, FilesReadWholeAndFoldersOrMissingPathsAnswerNull) {
    char dirTemplate[] = "/tmp/kr-provider-XXXXXX";
    ASSERT_NE(mkdtemp(dirTemplate), nullptr);
    const std::filesystem::path dir = dirTemplate;
    const std::string file = (dir / "bytes.bin").string();
    std::string content(70000, '\0');  // more than one read's worth, with NULs
    for (size_t i = 0; i < content.size(); ++i) content[i] = static_cast<char>(i * 7);
    FILE* out = std::fopen(file.c_str(), "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(content.data(), 1, content.size(), out);
    std::fclose(out);

    CGDataProviderRef p = CGDataProviderCreateWithFilename(file.c_str());
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(KRDataProviderGetLength(p), content.size());
    EXPECT_EQ(std::memcmp(KRDataProviderGetBytePointer(p), content.data(), content.size()), 0);
    CGDataProviderRelease(p);

    EXPECT_EQ(CGDataProviderCreateWithFilename(dir.c_str()), nullptr);  // a folder opens but cannot be read
    EXPECT_EQ(CGDataProviderCreateWithFilename((dir / "missing").c_str()), nullptr);
    EXPECT_EQ(CGDataProviderCreateWithFilename(nullptr), nullptr);
    EXPECT_EQ(KRPDFDocumentCreateWithPath(dir.c_str()), nullptr);
    std::filesystem::remove_all(dir);
}

TEST(CGImageDrawTest, ImagesAreMatchedIntoCalibratedContextSpaces) {
    // One mid-grey sRGB pixel drawn into contexts of several spaces.
    const uint8_t grey[4] = {128, 128, 128, 255};
    CGDataProviderRef p = KRDataProviderCreateWithCopyOfData(grey, 4);
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGImageRef img = CGImageCreate(1, 1, 8, 32, 4, srgb, kCGImageAlphaPremultipliedLast, p, nullptr, false,
                                   kCGRenderingIntentDefault);
    struct Case {
        const char* space;  // null: device RGB
        double want;        // stored red, 0..255
    } cases[] = {
        {kCGColorSpaceSRGB, 128},                                                   // same space: untouched
        {nullptr, 128},                                                             // device: never matched
        {kCGColorSpaceGenericRGBLinear, 255 * std::pow((128 / 255.0 + 0.055) / 1.055, 2.4)},  // linear light
    };
    for (const Case& c : cases) {
        CGColorSpaceRef space = c.space ? CGColorSpaceCreateWithName(c.space) : CGColorSpaceCreateDeviceRGB();
        uint8_t px[4] = {0, 0, 0, 0};
        CGContextRef ctx = CGBitmapContextCreate(px, 1, 1, 8, 4, space, kCGImageAlphaPremultipliedFirst);
        CGContextDrawImage(ctx, CGRectMake(0, 0, 1, 1), img);
        EXPECT_EQ(px[0], 255) << (c.space ? c.space : "device");
        EXPECT_NEAR(px[1], c.want, 2.5) << (c.space ? c.space : "device");
        CGContextRelease(ctx);
        CGColorSpaceRelease(space);
    }
    CGImageRelease(img);
    CGColorSpaceRelease(srgb);
    CGDataProviderRelease(p);
}

TEST(CGBitmapContextDrawTest, ContextsDrawTheirCurrentPixelsInEveryLayout) {
    // A 2 x 2 source, red top row and blue bottom row, laid over white 4 x 4
    // canvases: at alpha 0.5 red lands as (1, 0.5, 0.5) and blue as (0.5, 0.5, 1).
    const CGBitmapInfo layouts[] = {
        kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host,  // drawn from its own pixels
        kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Host,
        kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big,   // copied first
    };
    for (CGBitmapInfo info : layouts) {
        for (double alpha : {1.0, 0.5}) {
            std::string what = "layout " + std::to_string(info) + " alpha " + std::to_string(alpha);
            Canvas source(2, 2, info);
            CGContextSetRGBFillColor(source.get(), 1, 0, 0, 1);
            CGContextFillRect(source.get(), CGRectMake(0, 1, 2, 1));
            CGContextSetRGBFillColor(source.get(), 0, 0, 1, 1);
            CGContextFillRect(source.get(), CGRectMake(0, 0, 2, 1));
            Canvas canvas(4, 4);
            CGContextSetRGBFillColor(canvas.get(), 1, 1, 1, 1);
            CGContextFillRect(canvas.get(), CGRectMake(0, 0, 4, 4));
            CGContextSetInterpolationQuality(canvas.get(), kCGInterpolationNone);
            CGContextSetAlpha(canvas.get(), alpha);
            KRContextDrawBitmapContext(canvas.get(), CGRectMake(0, 0, 4, 4), source.get());
            double light = 1 - alpha;
            expectNear(canvas.at(0, 0), {1, light, light, 1}, 1.0 / 255, what + " top");
            expectNear(canvas.at(3, 1), {1, light, light, 1}, 1.0 / 255, what + " top");
            expectNear(canvas.at(0, 2), {light, light, 1, 1}, 1.0 / 255, what + " bottom");
            expectNear(canvas.at(3, 3), {light, light, 1, 1}, 1.0 / 255, what + " bottom");
            // later drawing into the source shows in the next draw
            CGContextSetRGBFillColor(source.get(), 0, 1, 0, 1);
            CGContextFillRect(source.get(), CGRectMake(0, 0, 2, 2));
            CGContextSetAlpha(canvas.get(), 1);
            KRContextDrawBitmapContext(canvas.get(), CGRectMake(0, 0, 4, 4), source.get());
            expectNear(canvas.at(1, 1), {0, 1, 0, 1}, 1.0 / 255, what + " redrawn");
        }
    }
}

TEST(CGBitmapContextDrawTest, AContextDrawnIntoItselfAndAcrossSpacesDrawsAsItsImage) {
    // Upside down into itself: the rows swap, each from the pixels before.
    Canvas canvas(2, 2);
    CGContextSetRGBFillColor(canvas.get(), 1, 0, 0, 1);
    CGContextFillRect(canvas.get(), CGRectMake(0, 1, 2, 1));
    CGContextSetRGBFillColor(canvas.get(), 0, 0, 1, 1);
    CGContextFillRect(canvas.get(), CGRectMake(0, 0, 2, 1));
    CGContextSetInterpolationQuality(canvas.get(), kCGInterpolationNone);
    CGContextTranslateCTM(canvas.get(), 0, 2);
    CGContextScaleCTM(canvas.get(), 1, -1);
    KRContextDrawBitmapContext(canvas.get(), CGRectMake(0, 0, 2, 2), canvas.get());
    expectNear(canvas.at(0, 0), {0, 0, 1, 1}, 1e-9, "top row, blue from the bottom");
    expectNear(canvas.at(1, 1), {1, 0, 0, 1}, 1e-9, "bottom row, red from the top");

    // An sRGB mid grey into a linear-light context is matched, as its image is.
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGColorSpaceRef linear = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGBLinear);
    uint8_t grey[4] = {255, 128, 128, 128}, out[4] = {};
    CGContextRef from = CGBitmapContextCreate(grey, 1, 1, 8, 4, srgb, kCGImageAlphaPremultipliedFirst);
    CGContextRef into = CGBitmapContextCreate(out, 1, 1, 8, 4, linear, kCGImageAlphaPremultipliedFirst);
    KRContextDrawBitmapContext(into, CGRectMake(0, 0, 1, 1), from);
    EXPECT_EQ(out[0], 255);
    EXPECT_NEAR(out[1], 255 * std::pow((128 / 255.0 + 0.055) / 1.055, 2.4), 2.5);
    CGContextRelease(from);
    CGContextRelease(into);
    CGColorSpaceRelease(srgb);
    CGColorSpaceRelease(linear);
}

TEST(CGPDFContextTest, JPEGImagesAreEmbeddedAsTheyAre) {
    CGImageRef marker = markerImage();
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(KRImageCopyJPEGData(marker, 0.9, jpeg));
    CGImageRelease(marker);
    CGImageRef img = KRImageCreateWithEncodedData(jpeg.data(), jpeg.size());
    ASSERT_NE(img, nullptr);
    std::string path = (std::filesystem::temp_directory_path() /
                        ("kr-pdfjpeg-" + std::to_string(getpid()) + ".pdf")).string();
    CGContextRef pdf = KRPDFContextCreateWithPath(path.c_str(), nullptr, nullptr);
    CGPDFContextBeginPage(pdf, nullptr);
    CGContextDrawImage(pdf, CGRectMake(0, 0, 200, 200), img);
    CGPDFContextEndPage(pdf);
    CGContextRelease(pdf);
    CGImageRelease(img);
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    std::string bytes;
    char buf[4096];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
    std::fclose(f);
    std::remove(path.c_str());
    EXPECT_NE(bytes.find("/DCTDecode"), std::string::npos);
    EXPECT_NE(bytes.find(std::string(jpeg.begin(), jpeg.begin() + 64)), std::string::npos);
}

namespace {

// The bytes of a one-page PDF on which the image is drawn and let go of
// before the page ends.
std::string pdfOfReleasedImage(CGImageRef img) {
    std::string path = (std::filesystem::temp_directory_path() /
                        ("kr-pdfheld-" + std::to_string(getpid()) + ".pdf")).string();
    CGContextRef pdf = KRPDFContextCreateWithPath(path.c_str(), nullptr, nullptr);
    CGPDFContextBeginPage(pdf, nullptr);
    CGContextDrawImage(pdf, CGRectMake(0, 0, 200, 200), img);
    CGImageRelease(img);
    CGPDFContextEndPage(pdf);
    CGContextRelease(pdf);
    std::string bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        char buf[4096];
        for (size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
        std::fclose(f);
    }
    std::remove(path.c_str());
    return bytes;
}

bool embeds(const std::string& pdf, const std::vector<uint8_t>& jpeg) {
    return pdf.find("/DCTDecode") != std::string::npos &&
           pdf.find(std::string(jpeg.begin(), jpeg.begin() + 64)) != std::string::npos;
}

// A 2 x 2 picture of its own pixels (no encoded file).
CGImageRef plainPixels(size_t side) {
    std::vector<uint8_t> rgba(side * side * 4, 200);
    CGDataProviderRef p = KRDataProviderCreateWithCopyOfData(rgba.data(), rgba.size());
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGImageRef img = CGImageCreate(side, side, 8, 32, side * 4, rgb, kCGImageAlphaNoneSkipLast, p, nullptr, false,
                                   kCGRenderingIntentDefault);
    CGColorSpaceRelease(rgb);
    CGDataProviderRelease(p);
    return img;
}

} // namespace

// The page holds the picture until it is written: released earlier, the
// picture still goes in as its JPEG file, not as its pixels compressed again.
TEST(CGPDFContextTest, AJPEGImageReleasedBeforeThePageEndsIsStillEmbeddedAsItIs) {
    CGImageRef marker = markerImage();
    std::vector<uint8_t> jpeg;
    ASSERT_TRUE(KRImageCopyJPEGData(marker, 0.9, jpeg));
    CGImageRelease(marker);
    CGImageRef img = KRImageCreateWithEncodedData(jpeg.data(), jpeg.size());
    ASSERT_NE(img, nullptr);
    const std::string pdf = pdfOfReleasedImage(img);
    EXPECT_TRUE(embeds(pdf, jpeg));
}

// Pixels take the JPEG they were decoded from only when it is a colour
// JPEG of their size; then the page embeds the file.
TEST(CGImageReadTest, PixelsTakeTheirSourceJPEGOnlyWhenItFits) {
    CGImageRef marker = markerImage();
    std::vector<uint8_t> jpeg, png;
    ASSERT_TRUE(KRImageCopyJPEGData(marker, 0.9, jpeg));
    ASSERT_TRUE(KRImageCopyPNGData(marker, png));
    CGImageRelease(marker);
    struct Case {
        const char* name;
        size_t side;
        std::vector<uint8_t> bytes;
        bool kept;
    } cases[] = {
        {"a JPEG of the same size", 2, jpeg, true},
        {"a JPEG of another size", 3, jpeg, false},
        {"PNG data", 2, png, false},
        {"a JPEG cut short", 2, std::vector<uint8_t>(jpeg.begin(), jpeg.begin() + 20), false},
        {"nothing", 2, {}, false},
    };
    for (const Case& c : cases) {
        CGImageRef img = plainPixels(c.side);
        EXPECT_EQ(KRImageSetSourceJPEGData(img, c.bytes), c.kept) << c.name;
        EXPECT_EQ(embeds(pdfOfReleasedImage(img), jpeg), c.kept) << c.name;
    }
    EXPECT_FALSE(KRImageSetSourceJPEGData(nullptr, jpeg));
}

// Opaque and premultiplied 8-bit images read as float: each byte b gives
// b / 255 whatever the layout puts where (alpha 1 when there is none), grey
// in all three colours; straight colour is multiplied by its alpha.
TEST(CGImageReadTest, EightBitRowsReadEachByteOverItsLevel) {
    struct Case {
        const char* name;
        size_t bitsPerPixel;
        bool grey;
        CGBitmapInfo info;
        std::vector<uint8_t> bytes;  // two pixels: (0, 128, 255) then (1, 254, 77)
    } cases[] = {
        {"RGB", 24, false, kCGImageAlphaNone, {0, 128, 255, 1, 254, 77}},
        {"RGBx", 32, false, kCGImageAlphaNoneSkipLast, {0, 128, 255, 9, 1, 254, 77, 9}},
        {"xRGB", 32, false, kCGImageAlphaNoneSkipFirst, {9, 0, 128, 255, 9, 1, 254, 77}},
        {"BGRx (xRGB little)", 32, false, kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little,
         {255, 128, 0, 9, 77, 254, 1, 9}},
        {"grey", 8, true, kCGImageAlphaNone, {128, 77}},
    };
    // Alpha 255 then 102 (0.4); colour bytes at or below it where premultiplied.
    struct AlphaCase {
        const char* name;
        CGBitmapInfo info;
        std::vector<uint8_t> bytes;
        float want[8];
    } alphaCases[] = {
        {"ARGB premultiplied", kCGImageAlphaPremultipliedFirst, {255, 0, 128, 255, 102, 1, 100, 77},
         {0, 128 / 255.0f, 1, 1, float(1 / 255.0), float(100 / 255.0), float(77 / 255.0), 0.4f}},
        {"BGRA premultiplied (little)", kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little,
         {255, 128, 0, 255, 77, 100, 1, 102},
         {0, 128 / 255.0f, 1, 1, float(1 / 255.0), float(100 / 255.0), float(77 / 255.0), 0.4f}},
        {"RGBA straight", kCGImageAlphaLast, {0, 128, 255, 255, 255, 50, 0, 102},
         {0, 128 / 255.0f, 1, 1, 0.4f, float(50 / 255.0 * 0.4), 0, 0.4f}},
    };
    for (const AlphaCase& c : alphaCases) {
        CGDataProviderRef p = KRDataProviderCreateWithCopyOfData(c.bytes.data(), c.bytes.size());
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGImageRef img = CGImageCreate(2, 1, 8, 32, 8, space, c.info, p, nullptr, false, kCGRenderingIntentDefault);
        ASSERT_NE(img, nullptr) << c.name;
        float got[8] = {};
        ASSERT_TRUE(KRImageReadRowPremultipliedRGBA(img, 0, 0, 2, got)) << c.name;
        for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(got[i], c.want[i]) << c.name << " " << i;
        // Straight colour is no level of its own: the byte reader declines it.
        uint8_t bytes[8] = {};
        bool premultiplied = (c.info & kCGBitmapAlphaInfoMask) != kCGImageAlphaLast;
        EXPECT_EQ(KRImageReadRowLevels8(img, 0, 0, 2, bytes), premultiplied) << c.name;
        if (premultiplied) {
            EXPECT_EQ(bytes[7], 102) << c.name;
        }
        CGImageRelease(img);
        CGColorSpaceRelease(space);
        CGDataProviderRelease(p);
    }
    for (const Case& c : cases) {
        CGDataProviderRef p = KRDataProviderCreateWithCopyOfData(c.bytes.data(), c.bytes.size());
        CGColorSpaceRef space = c.grey ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB();
        CGImageRef img = CGImageCreate(2, 1, 8, c.bitsPerPixel, c.bytes.size(), space, c.info, p, nullptr, false,
                                       kCGRenderingIntentDefault);
        ASSERT_NE(img, nullptr) << c.name;
        float got[8] = {-1, -1, -1, -1, -1, -1, -1, -1};
        ASSERT_TRUE(KRImageReadRowPremultipliedRGBA(img, 0, 0, 2, got)) << c.name;
        const float rgb[8] = {0, 128, 255, 1, 1, 254, 77, 1};
        const float grey[8] = {128, 128, 128, 1, 77, 77, 77, 1};
        const float* want = c.grey ? grey : rgb;
        for (int i = 0; i < 8; ++i)
            EXPECT_EQ(got[i], i % 4 == 3 ? 1.0f : float(want[i] / 255.0)) << c.name << " " << i;
        uint8_t bytes[8] = {};
        ASSERT_TRUE(KRImageReadRowLevels8(img, 0, 0, 2, bytes)) << c.name;
        for (int i = 0; i < 8; ++i) EXPECT_EQ(bytes[i], i % 4 == 3 ? 255 : int(want[i])) << c.name << " " << i;
        EXPECT_FALSE(KRImageReadRowLevels8(img, 0, 1, 1, bytes)) << c.name;  // no second row
        // One pixel from the second column on.
        ASSERT_TRUE(KRImageReadRowPremultipliedRGBA(img, 1, 0, 1, got)) << c.name;
        EXPECT_EQ(got[0], float(want[4] / 255.0)) << c.name;
        EXPECT_FALSE(KRImageReadRowPremultipliedRGBA(img, 1, 0, 2, got)) << c.name;  // past the row's end
        CGImageRelease(img);
        CGColorSpaceRelease(space);
        CGDataProviderRelease(p);
    }
}

// One pixel and the whole image, as straight 8-bit colour: the second pixel
// of each layout is found at its own byte offset (3 bytes a pixel for RGB,
// 1 for grey), and straight colour under alpha 102 comes back as it was.
TEST(CGImageReadTest, StraightPixelsOfEachLayout) {
    struct Case {
        const char* name;
        size_t bitsPerPixel;
        bool grey;
        CGBitmapInfo info;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> want;  // R, G, B, A of both pixels
    } cases[] = {
        {"RGB", 24, false, kCGImageAlphaNone, {0, 128, 255, 1, 254, 77}, {0, 128, 255, 255, 1, 254, 77, 255}},
        {"xRGB", 32, false, kCGImageAlphaNoneSkipFirst, {9, 0, 128, 255, 9, 1, 254, 77},
         {0, 128, 255, 255, 1, 254, 77, 255}},
        {"grey", 8, true, kCGImageAlphaNone, {128, 77}, {128, 128, 128, 255, 77, 77, 77, 255}},
        {"RGBA straight", 32, false, kCGImageAlphaLast, {0, 128, 255, 255, 255, 50, 0, 102},
         {0, 128, 255, 255, 255, 50, 0, 102}},
        // Through the premultiplied pixel: 200 x 128 / 255 is 100, 100 x 255 / 128 is 199.
        {"RGBA straight, rounded", 32, false, kCGImageAlphaLast, {200, 100, 50, 128, 9, 9, 9, 0},
         {199, 100, 50, 128, 0, 0, 0, 0}},
        {"RGBA straight, 32Big", 32, false, kCGImageAlphaLast | kCGBitmapByteOrder32Big,
         {200, 100, 50, 128, 7, 8, 9, 255}, {199, 100, 50, 128, 7, 8, 9, 255}},
        {"ABGR straight, 32Little", 32, false, kCGImageAlphaLast | kCGBitmapByteOrder32Little,
         {128, 50, 100, 200, 255, 9, 8, 7}, {199, 100, 50, 128, 7, 8, 9, 255}},
        {"ARGB premultiplied", 32, false, kCGImageAlphaPremultipliedFirst, {255, 0, 128, 255, 102, 102, 51, 0},
         {0, 128, 255, 255, 255, 128, 0, 102}},
    };
    for (const Case& c : cases) {
        CGDataProviderRef p = KRDataProviderCreateWithCopyOfData(c.bytes.data(), c.bytes.size());
        CGColorSpaceRef space = c.grey ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB();
        CGImageRef img = CGImageCreate(2, 1, 8, c.bitsPerPixel, c.bitsPerPixel / 4, space, c.info, p, nullptr, false,
                                       kCGRenderingIntentDefault);
        ASSERT_NE(img, nullptr) << c.name;
        for (size_t x = 0; x < 2; ++x) {
            uint8_t argb[4] = {};
            ASSERT_TRUE(KRImageGetPixelARGB(img, x, 0, argb)) << c.name;
            const uint8_t* w = &c.want[x * 4];
            EXPECT_EQ((std::vector<int>{argb[1], argb[2], argb[3], argb[0]}),
                      (std::vector<int>{w[0], w[1], w[2], w[3]}))
                << c.name << " pixel " << x;
        }
        uint8_t outside[4];
        EXPECT_FALSE(KRImageGetPixelARGB(img, 2, 0, outside)) << c.name;
        EXPECT_EQ(KRImageCopyStraightRGBA(img), c.want) << c.name;
        CGImageRelease(img);
        CGColorSpaceRelease(space);
        CGDataProviderRelease(p);
    }
    EXPECT_TRUE(KRImageCopyStraightRGBA(nullptr).empty());
}

// A bitmap whose byte order is not the surface's own (alpha first, bytes
// A, R, G, B) takes its pixels back after each drawing; a drawing that lies
// wholly left of or above it writes nothing and leaves the pixels as they were.
TEST(CGContextBitmapTest, DrawingWhollyOutsideWritesNothing) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    std::vector<uint8_t> pixels(20 * 4 * 10, 0x55);
    CGContextRef context =
        CGBitmapContextCreate(pixels.data(), 20, 10, 8, 80, space, kCGImageAlphaPremultipliedFirst);
    ASSERT_TRUE(context);
    const std::vector<uint8_t> before = pixels;
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    for (CGRect r : {CGRectMake(-300, 2, 100, 4), CGRectMake(2, -300, 4, 100), CGRectMake(-50, -50, 20, 20)})
        CGContextFillRect(context, r);
    EXPECT_EQ(pixels, before);
    CGContextFillRect(context, CGRectMake(0, 0, 1, 1));  // one pixel still lands
    EXPECT_NE(pixels, before);
    CGContextRelease(context);
    CGColorSpaceRelease(space);
}

namespace {

// A 5 x 4 picture of premultiplied host-order words: opaque, clear and
// partly covered pixels, each different.
std::vector<uint32_t> picturePixels() {
    std::vector<uint32_t> px(20);
    for (uint32_t i = 0; i < 20; ++i) {
        const uint32_t a = i % 4 == 0 ? 255 : i % 4 == 1 ? 0 : i % 4 == 2 ? 128 : 37;
        const uint32_t r = a * (i * 13 % 17) / 16, g = a * (i * 7 % 11) / 10, b = a * (i % 5) / 4;
        px[i] = a << 24 | r << 16 | g << 8 | b;
    }
    return px;
}

// The 8 x 6 picture cairo draws by itself: a backdrop of two colours, then
// the picture filled into its place at whole pixel (x, y) (cairo's y down)
// under an optional clip.
std::vector<uint32_t> cairoImageReference(cairo_format_t format, std::vector<uint32_t> picture, int x, int y,
                                          const CGRect* clip) {
    cairo_surface_t* s = cairo_image_surface_create(format, 8, 6);
    cairo_t* cr = cairo_create(s);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_set_source_rgba(cr, 0.9, 0.8, 0.7, 1);
    cairo_paint(cr);
    cairo_set_source_rgba(cr, 0.1, 0.3, 0.5, 1);
    cairo_rectangle(cr, 4, 0, 4, 6);
    cairo_fill(cr);
    cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
    if (clip) {
        cairo_rectangle(cr, clip->origin.x, 6 - clip->origin.y - clip->size.height, clip->size.width, clip->size.height);
        cairo_clip(cr);
    }
    cairo_surface_t* p = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(picture.data()),
                                                             CAIRO_FORMAT_ARGB32, 5, 4, 20);
    cairo_set_source_surface(cr, p, x, y);
    cairo_rectangle(cr, x, y, 5, 4);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(p);
    cairo_surface_flush(s);
    std::vector<uint32_t> words(48);
    for (int row = 0; row < 6; ++row)
        std::memcpy(&words[size_t(row) * 8], cairo_image_surface_get_data(s) + row * cairo_image_surface_get_stride(s), 32);
    cairo_surface_destroy(s);
    return words;
}

}  // namespace

TEST(CGContextDrawImageTest, PicturesOnWholePixelsGiveCairosOwnPixels) {
    // A picture laid pixel for pixel inside the bitmap, over its edges and
    // wholly outside, placed by the rect or by the transform (also the
    // grid's flipped view drawing it upright), under no clip, a clip of whole
    // pixels and one of half pixels, in cairo's two layouts and the
    // converted one: every pixel as cairo draws the same by itself. Drawn
    // upright into a flipped space, the transform is left as it was.
    const auto& layouts = kBitmapLayouts;
    const ClipCase clips[] = {{"none", false, {}}, {"whole pixels", true, CGRectMake(2, 1, 4, 3)},
                 {"half pixels", true, CGRectMake(1.5, 0.5, 4, 3)}};
    // Top-left corners in cairo's y down, and how the picture gets there.
    enum Placing { kByRect, kByTransform, kFlippedView, kDrawnFlipped };
    const struct Place {
        int x, y;
        Placing how;
    } places[] = {{1, 1, kByRect}, {-2, 3, kByRect},      {6, -1, kByRect},     {9, 0, kByRect},
                  {2, 2, kByTransform}, {1, 1, kFlippedView}, {-3, 4, kFlippedView},
                  {1, 1, kDrawnFlipped}, {4, 3, kDrawnFlipped}, {-2, 3, kDrawnFlipped}, {6, -1, kDrawnFlipped},
                  {9, 0, kDrawnFlipped}};
    std::vector<uint32_t> pixels = picturePixels();
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels.data(), pixels.size() * 4, nullptr);
    CGImageRef picture = CGImageCreate(5, 4, 8, 32, 20, space, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host,
                                       provider, nullptr, false, kCGRenderingIntentDefault);
    ASSERT_NE(picture, nullptr);
    for (const BitmapLayout& l : layouts)
        for (const ClipCase& clip : clips)
            for (const Place& at : places) {
                CGContextRef c = CGBitmapContextCreate(nullptr, 8, 6, 8, 32, space, l.info);
                ASSERT_NE(c, nullptr);
                CGContextSetRGBFillColor(c, 0.9, 0.8, 0.7, 1);
                CGContextFillRect(c, CGRectMake(0, 0, 8, 6));
                CGContextSetRGBFillColor(c, 0.1, 0.3, 0.5, 1);
                CGContextFillRect(c, CGRectMake(4, 0, 4, 6));
                if (clip.some) CGContextClipToRect(c, clip.rect);
                const CGFloat bottom = 6 - at.y - 4;  // y up
                if (at.how == kByRect) {
                    CGContextDrawImage(c, CGRectMake(at.x, bottom, 5, 4), picture);
                } else if (at.how == kByTransform) {
                    CGContextTranslateCTM(c, at.x, bottom);
                    CGContextDrawImage(c, CGRectMake(0, 0, 5, 4), picture);
                } else if (at.how == kDrawnFlipped) {
                    CGContextTranslateCTM(c, 0, 6);  // y down from the top, the picture drawn upright
                    CGContextScaleCTM(c, 1, -1);
                    const CGAffineTransform flipped = CGContextGetCTM(c);
                    KRContextDrawImageFlipped(c, CGRectMake(at.x, at.y, 5, 4), picture);
                    const CGAffineTransform after = CGContextGetCTM(c);
                    EXPECT_TRUE(after.a == flipped.a && after.b == flipped.b && after.c == flipped.c &&
                                after.d == flipped.d && after.tx == flipped.tx && after.ty == flipped.ty);
                    EXPECT_EQ(KRContextGetGStateDepth(c), 0);
                } else {
                    CGContextTranslateCTM(c, 0, 6);  // a flipped view: y down from its top
                    CGContextScaleCTM(c, 1, -1);
                    CGContextScaleCTM(c, 1, -1);  // drawn upright at (x, y) of the view
                    CGContextTranslateCTM(c, at.x, -at.y - 4);
                    CGContextDrawImage(c, CGRectMake(0, 0, 5, 4), picture);
                }
                CGImageRef image = CGBitmapContextCreateImage(c);
                ASSERT_NE(image, nullptr);
                const std::vector<uint32_t> want =
                    cairoImageReference(l.format, pixels, at.x, at.y, clip.some ? &clip.rect : nullptr);
                const uint8_t* bytes = KRImageGetBytePointer(image);
                for (size_t i = 0; i < 48; ++i) {
                    uint32_t got;
                    std::memcpy(&got, bytes + 4 * i, 4);
                    if (l.bigEndian) got = __builtin_bswap32(got);
                    if (l.format == CAIRO_FORMAT_RGB24) got &= 0xffffff, const_cast<uint32_t&>(want[i]) &= 0xffffff;
                    EXPECT_EQ(got, want[i]) << l.name << ", clip " << clip.name << ", at " << at.x << "," << at.y
                                            << " placed " << at.how << ", pixel " << i;
                }
                CGImageRelease(image);
                CGContextRelease(c);
            }
    CGImageRelease(picture);
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(space);
}

TEST(CGImageProviderTest, APictureDrawsItsProvidersPixelsUntilItGoes) {
    // Pixels held by their provider (released through its callback) are
    // drawn from where they lie: the picture keeps the provider while it or
    // its drawing lives, and the callback runs once, when the picture goes.
    static int releases;
    releases = 0;
    auto* bytes = new std::vector<uint32_t>(picturePixels());
    CGDataProviderRef provider = CGDataProviderCreateWithData(bytes, bytes->data(), bytes->size() * 4,
                                                              [](void* info, const void*, size_t) {
                                                                  ++releases;
                                                                  delete static_cast<std::vector<uint32_t>*>(info);
                                                              });
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGImageRef picture = CGImageCreate(5, 4, 8, 32, 20, space, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host,
                                       provider, nullptr, false, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    ASSERT_NE(picture, nullptr);
    const std::vector<uint32_t> want = cairoImageReference(CAIRO_FORMAT_ARGB32, picturePixels(), 1, 1, nullptr);
    for (int pass = 0; pass < 2; ++pass) {  // the first draw makes its surface, the second reuses it
        CGContextRef c = CGBitmapContextCreate(nullptr, 8, 6, 8, 32, space,
                                               kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
        CGContextSetRGBFillColor(c, 0.9, 0.8, 0.7, 1);
        CGContextFillRect(c, CGRectMake(0, 0, 8, 6));
        CGContextSetRGBFillColor(c, 0.1, 0.3, 0.5, 1);
        CGContextFillRect(c, CGRectMake(4, 0, 4, 6));
        CGContextDrawImage(c, CGRectMake(1, 1, 5, 4), picture);
        const uint32_t* got = static_cast<const uint32_t*>(CGBitmapContextGetData(c));
        for (size_t i = 0; i < 48; ++i) EXPECT_EQ(got[i], want[i]) << "pass " << pass << ", pixel " << i;
        CGContextRelease(c);
        EXPECT_EQ(releases, 0);
    }
    CGImageRelease(picture);
    EXPECT_EQ(releases, 1);
    CGColorSpaceRelease(space);
}

// The filter layer against independent oracles: numpy computes the
// documented formulas (tests/platform/CoreImage/oracle.py) from inputs it
// makes itself; hand values come from the formulas.
#include "platform/CoreImage/CoreImage.h"
#include "tests/platform/CoreImage/OracleSupport.h"
#include "platform/Graphics/NSAffineTransform.h"

#include <gtest/gtest.h>
#include <vips/vips.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using ci_oracle::imageOf;
using ci_oracle::nullWorkingSpaceContext;
using ci_oracle::Raster;

const std::string& oracleDir() {
    static std::string dir = ci_oracle::run("/tests/platform/CoreImage/oracle.py", "ci-oracle-");
    return dir;
}

Raster oracle(const std::string& name) { return ci_oracle::read(oracleDir(), name); }

Raster renderFloat(const Ref<CIContext>& context, const Ref<CIImage>& image, CGRect bounds) {
    Raster r;
    r.w = int(bounds.size.width), r.h = int(bounds.size.height);
    r.px.assign(size_t(r.w) * size_t(r.h) * 4, -7.0f);
    EXPECT_TRUE(context->render(image, r.px.data(), r.w * 16, bounds, kCIFormatRGBAf, nullptr));
    return r;
}

double maxDifference(const Raster& a, const Raster& b) {
    EXPECT_EQ(a.w, b.w);
    EXPECT_EQ(a.h, b.h);
    if (a.px.size() != b.px.size()) return INFINITY;
    double m = 0;
    for (size_t i = 0; i < a.px.size(); ++i) m = std::max(m, std::fabs(double(a.px[i]) - double(b.px[i])));
    return m;
}

Ref<CIFilter> filterOn(const char* name, const Ref<CIImage>& image) {
    Ref<CIFilter> f = CIFilter::filterWithName(NSString::stringWithUTF8String(name));
    EXPECT_TRUE(f) << name;
    f->setDefaults();
    f->setValue(image, kCIInputImageKey);
    return f;
}

Ref<CIImage> filtered(const char* name, const char* key, const id& value, const Ref<CIImage>& image) {
    Ref<CIFilter> f = filterOn(name, image);
    if (key) f->setValue(value, NSString::stringWithUTF8String(key));
    return f->outputImage();
}

id number(double v) { return NSNumber::numberWithDouble(v); }

Ref<NSAffineTransform> transformOf(double a, double b, double c, double d, double tx, double ty) {
    auto t = NSAffineTransform::transform();
    t->setTransformStruct({CGFloat(a), CGFloat(b), CGFloat(c), CGFloat(d), CGFloat(tx), CGFloat(ty)});
    return t;
}

// One opaque pixel of straight colour (r, g, b) through a filter, read back.
std::array<float, 4> onePixel(const char* name, const char* key, double value, std::array<float, 4> in) {
    Raster r{1, 1, {in[0], in[1], in[2], in[3]}};
    Raster out = renderFloat(nullWorkingSpaceContext(), filtered(name, key, number(value), imageOf(r)),
                             CGRectMake(0, 0, 1, 1));
    return {out.px[0], out.px[1], out.px[2], out.px[3]};
}

} // namespace

TEST(CoreImageTest, FormulaTableByHand) {
    struct Case {
        const char* filter;
        const char* key;
        double value;
        std::array<float, 4> in, expected;
    } cases[] = {
        {"CIExposureAdjust", "inputEV", 1.0, {0.25f, 0.25f, 0.25f, 1}, {0.5f, 0.5f, 0.5f, 1}},
        {"CIGammaAdjust", "inputPower", 1.25, {0.5f, 0.5f, 0.5f, 1}, {0.4204f, 0.4204f, 0.4204f, 1}},
        {"CIColorControls", "inputSaturation", 1.3, {0.8f, 0.4f, 0.2f, 1}, {0.8988f, 0.3788f, 0.1188f, 1}},
        // premultiplied half-transparent pixel: the gamma acts on the straight colour
        {"CIGammaAdjust", "inputPower", 2.0, {0.25f, 0.1f, 0.0f, 0.5f}, {0.125f, 0.02f, 0.0f, 0.5f}},
    };
    for (const Case& c : cases) {
        auto out = onePixel(c.filter, c.key, c.value, c.in);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(out[size_t(i)], c.expected[size_t(i)], 1e-4) << c.filter << " " << i;
    }
}

TEST(CoreImageTest, PerPixelFiltersMatchTheOracle) {
    Raster in = oracle("input");
    struct Case {
        const char* filter;
        const char* key;
        double value;
        const char* expected;
    } cases[] = {
        {"CIExposureAdjust", "inputEV", 1.0, "ev1"},          {"CIExposureAdjust", "inputEV", -2.5, "evm2_5"},
        {"CIGammaAdjust", "inputPower", 1.25, "power125"},    {"CIGammaAdjust", "inputPower", 0.7, "power07"},
        {"CIColorControls", "inputSaturation", 1.3, "sat13"}, {"CIColorControls", "inputSaturation", 0.0, "sat0"},
    };
    for (const Case& c : cases) {
        Raster out = renderFloat(nullWorkingSpaceContext(), filtered(c.filter, c.key, number(c.value), imageOf(in)),
                                 CGRectMake(0, 0, 64, 48));
        EXPECT_LE(maxDifference(out, oracle(c.expected)), 1e-4) << c.expected;
    }
}

// Colour controls to the bit against the formula written out: the luma in
// double precision, the rest in float, on straight colour.
TEST(CoreImageTest, ColourControlsAreTheFormulaToTheBit) {
    Raster in = oracle("input");
    struct Case {
        double saturation, brightness, contrast;
    } cases[] = {{1.3, 0, 1}, {0, 0.1, 1.2}, {2.5, -0.3, 0.6}};
    for (const Case& c : cases) {
        Ref<CIFilter> f = filterOn("CIColorControls", imageOf(in));
        f->setValue(number(c.saturation), "inputSaturation"_ns);
        f->setValue(number(c.brightness), "inputBrightness"_ns);
        f->setValue(number(c.contrast), "inputContrast"_ns);
        Raster out = renderFloat(nullWorkingSpaceContext(), f->outputImage(), CGRectMake(0, 0, 64, 48));
        const float s = float(c.saturation), b = float(c.brightness), k = float(c.contrast);
        size_t mismatches = 0;
        for (size_t i = 0; i < in.px.size(); i += 4) {
            float p[4] = {in.px[i], in.px[i + 1], in.px[i + 2], in.px[i + 3]};
            float inverse = p[3] != 0 ? 1.0f / p[3] : 0.0f;
            for (int j = 0; j < 3; ++j) p[j] *= inverse;
            float y = float(0.2126 * double(p[0]) + 0.7152 * double(p[1]) + 0.0722 * double(p[2]));
            for (int j = 0; j < 3; ++j) p[j] = ((y + s * (p[j] - y)) + b - 0.5f) * k + 0.5f;
            for (int j = 0; j < 3; ++j) p[j] *= p[3];
            mismatches += std::memcmp(p, &out.px[i], sizeof p) != 0;
        }
        EXPECT_EQ(mismatches, 0u) << c.saturation << " " << c.brightness << " " << c.contrast;
    }
}

// Rows to straight colour and back, to the bit: c times 1/a (0 where a is
// 0) and c times a; alpha keeps its bits, whatever the values.
TEST(CoreImageTest, RowsToStraightColourAndBackBitForBit) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const float alphas[] = {1.0f, 0.5f, 0.0f, -0.0f, 0.3f, 1e-40f, nan, inf, -0.25f, 0.999f, 3.0f};
    const float colours[] = {0.25f, -0.5f, 0.0f, 7.0f, nan, 1e-39f, -inf, 0.1f, 1.0f};
    std::vector<float> px;
    for (size_t i = 0; i < 99; ++i) {
        for (size_t j = 0; j < 3; ++j) px.push_back(colours[(i + j * 4) % std::size(colours)]);
        px.push_back(alphas[i % std::size(alphas)]);
    }
    auto bits = [](float v) {
        uint32_t b;
        std::memcpy(&b, &v, 4);
        return b;
    };
    std::vector<float> straight = px, back;
    kr::ci::unpremultiplyRow(straight.data(), 99);
    back = straight;
    kr::ci::premultiplyRow(back.data(), 99);
    for (size_t i = 0; i < px.size(); i += 4) {
        float a = px[i + 3], k = a != 0 ? 1.0f / a : 0.0f;
        for (size_t j = 0; j < 3; ++j) {
            EXPECT_EQ(bits(straight[i + j]), bits(px[i + j] * k)) << i;
            EXPECT_EQ(bits(back[i + j]), bits(straight[i + j] * a)) << i;
        }
        EXPECT_EQ(bits(straight[i + 3]), bits(a));
        EXPECT_EQ(bits(back[i + 3]), bits(a));
    }
    float hand[4] = {0.25f, 0.5f, 0.1f, 0.5f};
    kr::ci::unpremultiplyRow(hand, 1);
    EXPECT_EQ(hand[0], 0.5f);
    EXPECT_EQ(hand[1], 1.0f);
    EXPECT_EQ(hand[2], 0.2f);
}

TEST(CoreImageTest, FusedRunEqualsTheFormulasComposed) {
    // exposure, then gamma, then saturation: one fused stage.
    Raster in = oracle("input");
    Ref<CIImage> img = filtered("CIExposureAdjust", "inputEV", number(-2.5), imageOf(in));
    img = filtered("CIGammaAdjust", "inputPower", number(1.0), img);
    img = filtered("CIExposureAdjust", "inputEV", number(3.5), img);
    Raster out = renderFloat(nullWorkingSpaceContext(), img, CGRectMake(0, 0, 64, 48));
    EXPECT_LE(maxDifference(out, oracle("ev1")), 1e-4);
}

TEST(CoreImageTest, NeutralInputsAreTheIdentity) {
    Raster in = oracle("input");
    Ref<CIImage> image = imageOf(in);
    struct Case {
        const char* filter;
        const char* key;
        id value;
    } cases[] = {
        {"CIExposureAdjust", "inputEV", number(0)},
        {"CIGammaAdjust", "inputPower", number(1)},
        {"CIColorControls", "inputSaturation", number(1)},
        {"CIColorMatrix", nullptr, nullptr},
        {"CIGaussianBlur", "inputRadius", number(0)},
        {"CIAffineTransform", nullptr, nullptr},
        {"CICrop", "inputRectangle", CIVector::vectorWithX(0, 0, 64, 48)},
    };
    for (const Case& c : cases) {
        Ref<CIImage> out = filtered(c.filter, c.key, c.value, image);
        ASSERT_TRUE(out) << c.filter;
        EXPECT_TRUE(CGRectEqualToRect(out->extent(), CGRectMake(0, 0, 64, 48))) << c.filter;
        EXPECT_LE(maxDifference(renderFloat(nullWorkingSpaceContext(), out, CGRectMake(0, 0, 64, 48)), in), 1e-6)
            << c.filter;
    }
}

TEST(CoreImageTest, EightAndSixteenBitOutputsWithinOneStep) {
    Raster expected = oracle("sat13");
    Ref<CIImage> out = filtered("CIColorControls", "inputSaturation", number(1.3), imageOf(oracle("input")));
    std::vector<uint8_t> argb(64 * 48 * 4);
    std::vector<uint16_t> rgba16(64 * 48 * 4);
    auto context = nullWorkingSpaceContext();
    ASSERT_TRUE(context->render(out, argb.data(), 64 * 4, CGRectMake(0, 0, 64, 48), kCIFormatARGB8, nullptr));
    ASSERT_TRUE(context->render(out, rgba16.data(), 64 * 8, CGRectMake(0, 0, 64, 48), kCIFormatRGBA16, nullptr));
    int worst8 = 0, worst16 = 0;
    for (size_t i = 0; i < 64 * 48; ++i) {
        const float* e = &expected.px[4 * i];
        int order[4] = {3, 0, 1, 2};  // A, R, G, B
        // integer formats: limited to 0..1, a colour never above its alpha
        double alpha = std::clamp(double(e[3]), 0.0, 1.0);
        auto limit = [&](int c) { return c == 3 ? alpha : std::clamp(double(e[c]), 0.0, alpha); };
        for (int k = 0; k < 4; ++k) {
            double want = limit(order[k]);
            worst8 = std::max(worst8, int(std::lround(std::fabs(argb[4 * i + size_t(k)] - want * 255))));
            double want16 = limit(k) * 65535;
            worst16 = std::max(worst16, int(std::lround(std::fabs(rgba16[4 * i + size_t(k)] - want16))));
        }
    }
    EXPECT_LE(worst8, 1);
    EXPECT_LE(worst16, 8);
}

TEST(CoreImageTest, GaussianBlurMatchesTheOracle) {
    Ref<CIImage> out = filtered("CIGaussianBlur", "inputRadius", number(2.0), imageOf(oracle("input")));
    EXPECT_TRUE(CGRectEqualToRect(out->extent(), CGRectMake(-6, -6, 76, 60)));
    EXPECT_LE(maxDifference(renderFloat(nullWorkingSpaceContext(), out, CGRectMake(-6, -6, 76, 60)), oracle("blur2")),
              1e-4);
}

TEST(CoreImageTest, AffineTransformsAreBilinearBetweenPixelCentres) {
    const double c30 = std::cos(M_PI / 6), s30 = std::sin(M_PI / 6);
    struct Case {
        Ref<NSAffineTransform> t;
        CGRect box;
        const char* expected;
    } cases[] = {
        {transformOf(c30, s30, -s30, c30, 0, 0), CGRectMake(-24, 0, 80, 75), "rot30"},
        {transformOf(1, 0, 0, 1, 0.25, -0.5), CGRectMake(0, -1, 65, 49), "shift"},
        {transformOf(1.5, 0, 0, 0.75, 0, 0), CGRectMake(0, 0, 96, 36), "scale"},
        // pixel centres onto pixel centres: the pixels move as they are
        {transformOf(0, 1, -1, 0, 48, 0), CGRectMake(0, 0, 48, 64), "turn90"},
        {transformOf(-1, 0, 0, -1, 64, 48), CGRectMake(0, 0, 64, 48), "turn180"},
        {transformOf(0, -1, 1, 0, 0, 64), CGRectMake(-2, 0, 50, 64), "turn270"},
        {transformOf(1, 0, 0, 1, 3, -2), CGRectMake(0, -3, 68, 50), "shift2"},
    };
    // Tiles of 8 pixels: a tile's samples reach past the input pixels of its
    // neighbours, and most tiles hold an edge.
    auto options = NSMutableDictionary::dictionary();
    options->setObject(NSNull::null(), kCIContextWorkingColorSpace);
    options->setObject(NSNumber::numberWithInt(8), kKRContextTileSize);
    Ref<CIContext> smallTiles = CIContext::contextWithOptions(options);
    for (const Case& c : cases) {
        Ref<CIImage> out = filtered("CIAffineTransform", "inputTransform", c.t, imageOf(oracle("input")));
        for (const Ref<CIContext>& context : {nullWorkingSpaceContext(), smallTiles})
            EXPECT_LE(maxDifference(renderFloat(context, out, c.box), oracle(c.expected)), 1e-4) << c.expected;
    }
}

TEST(CoreImageTest, QuarterAndHalfTurnsAboutTheCentre) {
    // A 400 x 300 image with one marked pixel at its lower-left corner.
    Raster in{400, 300, std::vector<float>(400 * 300 * 4, 0.0f)};
    for (size_t i = 0; i < 400 * 300; ++i) in.px[4 * i + 3] = 1;
    size_t corner = size_t(299 * 400) * 4;  // bottom row, first column
    in.px[corner] = 1;
    for (double degrees : {90.0, 180.0}) {
        // translate to the centre, turn, move the bounding box to the origin
        auto t = NSAffineTransform::transform();
        double th = degrees * M_PI / 180, w = 400, h = 300;
        double bw = w * std::fabs(std::cos(th)) + h * std::fabs(std::sin(th));
        double bh = h * std::fabs(std::cos(th)) + w * std::fabs(std::sin(th));
        t->translateXBy(CGFloat(bw / 2), CGFloat(bh / 2));
        t->rotateByDegrees(CGFloat(degrees));
        t->translateXBy(CGFloat(-w / 2), CGFloat(-h / 2));
        Ref<CIImage> out = filtered("CIAffineTransform", "inputTransform", t, imageOf(in));
        CGRect e = out->extent();
        EXPECT_NEAR(e.origin.x, 0, 1e-3);
        EXPECT_NEAR(e.origin.y, 0, 1e-3);
        EXPECT_NEAR(e.size.width, degrees == 90 ? 300 : 400, 1e-3);
        EXPECT_NEAR(e.size.height, degrees == 90 ? 400 : 300, 1e-3);
        // the corner pixel (0..1, 0..1) lands at: 90: (299..300, 0..1); 180: (399..400, 299..300)
        CGRect spot = degrees == 90 ? CGRectMake(299, 0, 1, 1) : CGRectMake(399, 299, 1, 1);
        Raster px = renderFloat(nullWorkingSpaceContext(), out, spot);
        EXPECT_NEAR(px.px[0], 1.0f, 1e-3) << degrees;
        EXPECT_NEAR(px.px[3], 1.0f, 1e-3) << degrees;
    }
}

// Turns made in float through rotateByDegrees miss whole numbers by a float
// step; the pixels still move unchanged, as an exact turn moves them.
TEST(CoreImageTest, TurnsMadeInFloatMovePixelsUnchanged) {
    const Raster in = oracle("input");  // 64 x 48, rows top first
    const int w = in.w, h = in.h;
    auto inAt = [&](int x, int yUp, int c) { return in.px[(size_t(h - 1 - yUp) * size_t(w) + size_t(x)) * 4 + size_t(c)]; };
    for (int degrees : {90, 180, 270}) {
        bool across = degrees != 180;
        int ow = across ? h : w, oh = across ? w : h;
        auto t = NSAffineTransform::transform();
        t->translateXBy(CGFloat(ow / 2.0), CGFloat(oh / 2.0));
        t->rotateByDegrees(CGFloat(degrees));
        t->translateXBy(CGFloat(-w / 2.0), CGFloat(-h / 2.0));
        Ref<CIImage> out = filtered("CIAffineTransform", "inputTransform", t, imageOf(in));
        Raster px = renderFloat(nullWorkingSpaceContext(), out, CGRectMake(0, 0, ow, oh));
        int wrong = 0;
        for (int Y = 0; Y < oh; ++Y)
            for (int X = 0; X < ow; ++X)
                for (int c = 0; c < 4; ++c) {
                    // where output pixel (X, Y), y up, comes from
                    float want = degrees == 90    ? inAt(Y, h - 1 - X, c)
                                 : degrees == 180 ? inAt(w - 1 - X, h - 1 - Y, c)
                                                  : inAt(w - 1 - Y, X, c);
                    wrong += px.px[(size_t(oh - 1 - Y) * size_t(ow) + size_t(X)) * 4 + size_t(c)] != want;
                }
        EXPECT_EQ(wrong, 0) << degrees;
    }
}

TEST(CoreImageTest, CropKeepsWholePixelsInsideTheRectangle) {
    Ref<CIImage> image = imageOf(oracle("input"));
    Ref<CIImage> out = filtered("CICrop", "inputRectangle", CIVector::vectorWithX(10, 20, 30, 15), image);
    EXPECT_TRUE(CGRectEqualToRect(out->extent(), CGRectMake(10, 20, 30, 15)));
    Raster all = renderFloat(nullWorkingSpaceContext(), out, CGRectMake(0, 0, 64, 48));
    Raster in = oracle("input");
    for (int row = 0; row < 48; ++row)
        for (int col = 0; col < 64; ++col) {
            int y = 47 - row;  // y up
            bool inside = col >= 10 && col < 40 && y >= 20 && y < 35;
            size_t i = (size_t(row) * 64 + size_t(col)) * 4;
            ASSERT_EQ(all.px[i + 3], inside ? in.px[i + 3] : 0.0f) << col << "," << y;
        }
    // a fractional rectangle covers the pixels it touches
    Ref<CIImage> frac = filtered("CICrop", "inputRectangle", CIVector::vectorWithX(10.4f, 20.5f, 30.2f, 14.5f), image);
    EXPECT_TRUE(CGRectEqualToRect(frac->extent(), CGRectMake(10, 20, 31, 15)));
}

// Opaque 8-bit sRGB (every level in every channel, channels apart) and the
// same with one pixel not opaque reach the linear working space along the
// sRGB curve written out by hand.
TEST(CoreImageTest, EightBitSourcesDecodeTheSRGBCurve) {
    auto decode = [](int level) {
        double c = level / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    for (int lastAlpha : {255, 128}) {
        std::vector<uint8_t> px(256 * 4);
        for (int k = 0; k < 256; ++k) {
            uint8_t* p = &px[size_t(k) * 4];
            p[0] = uint8_t(k), p[1] = uint8_t(255 - k), p[2] = uint8_t(k * 7 % 256), p[3] = 255;
        }
        px[255 * 4 + 3] = uint8_t(lastAlpha);
        px[255 * 4] = uint8_t(lastAlpha);  // premultiplied: colour within alpha
        CGDataProviderRef provider = KRDataProviderCreateWithBytes(std::move(px));
        CGImageRef cg = CGImageCreate(256, 1, 8, 32, 256 * 4, srgb, kCGImageAlphaPremultipliedLast, provider, nullptr,
                                      true, kCGRenderingIntentDefault);
        CGDataProviderRelease(provider);
        Raster out = renderFloat(CIContext::contextWithOptions(nullptr), CIImage::imageWithCGImage(cg),
                                 CGRectMake(0, 0, 256, 1));
        CGImageRelease(cg);
        for (int k = 0; k < 255; ++k) {
            const float* p = &out.px[size_t(k) * 4];
            EXPECT_NEAR(p[0], decode(k), 1e-4) << k;
            EXPECT_NEAR(p[1], decode(255 - k), 1e-4) << k;
            EXPECT_NEAR(p[2], decode(k * 7 % 256), 1e-4) << k;
            EXPECT_EQ(p[3], 1.0f) << k;
        }
        const float* last = &out.px[255 * 4];
        double a = lastAlpha / 255.0;
        EXPECT_NEAR(last[3], a, 1e-6);
        EXPECT_NEAR(last[0], a * decode(255), 1e-4) << lastAlpha;
        EXPECT_NEAR(last[1], a * decode(0), 1e-4) << lastAlpha;
    }
    CGColorSpaceRelease(srgb);
}

TEST(CoreImageTest, ColourIntoAdobeAndGenericRGBByHandBuiltMatrices) {
    std::vector<uint8_t> src = ci_oracle::bytes(oracleDir() + "/src8.u8", 48 * 32 * 4);
    CGImageRef cg = ci_oracle::sRGBImage(src, 48, 32);
    ASSERT_TRUE(cg);
    Ref<CIImage> image = CIImage::imageWithCGImage(cg);
    auto context = CIContext::contextWithOptions(nullptr);
    for (auto [name, spaceName] : {std::pair{"adobe", kCGColorSpaceAdobeRGB1998}, {"generic", kCGColorSpaceGenericRGB}}) {
        Raster expected = oracle(name);
        CGColorSpaceRef space = CGColorSpaceCreateWithName(spaceName);
        std::vector<uint8_t> argb(48 * 32 * 4);
        std::vector<uint16_t> rgba16(48 * 32 * 4);
        ASSERT_TRUE(context->render(image, argb.data(), 48 * 4, CGRectMake(0, 0, 48, 32), kCIFormatARGB8, space));
        ASSERT_TRUE(context->render(image, rgba16.data(), 48 * 8, CGRectMake(0, 0, 48, 32), kCIFormatRGBA16, space));
        double worst8 = 0, worst16 = 0;
        for (size_t i = 0; i < 48 * 32; ++i)
            for (size_t k = 0; k < 3; ++k) {
                double e = expected.px[4 * i + k];
                worst8 = std::max(worst8, std::fabs(argb[4 * i + 1 + k] - e * 255));
                worst16 = std::max(worst16, std::fabs(rgba16[4 * i + k] - e * 65535));
            }
        EXPECT_LE(worst8, 1.0) << name;
        EXPECT_LE(worst16, 8.0) << name;
        CGColorSpaceRelease(space);
    }
    // a null working space and no output space give the source's bytes back
    std::vector<uint8_t> same(48 * 32 * 4);
    ASSERT_TRUE(nullWorkingSpaceContext()->render(image, same.data(), 48 * 4, CGRectMake(0, 0, 48, 32),
                                                  kCIFormatARGB8, nullptr));
    for (size_t i = 0; i < 48 * 32; ++i)
        for (size_t k = 0; k < 4; ++k) ASSERT_EQ(same[4 * i + k], src[4 * i + (k + 3) % 4]) << i;
    CGImageRelease(cg);
}

TEST(CoreImageTest, FiltersByNameKeysAndDefaults) {
    EXPECT_FALSE(CIFilter::filterWithName("NoSuchFilter"_ns));
    Ref<CIFilter> f = CIFilter::filterWithName("CIColorControls"_ns);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->name()->UTF8String(), "CIColorControls");
    auto keys = f->inputKeys();
    for (const char* k : {"inputBrightness", "inputContrast", "inputImage", "inputSaturation"})
        EXPECT_TRUE(keys->containsObject(NSString::stringWithUTF8String(k))) << k;
    EXPECT_FALSE(f->valueForKey("inputSaturation"_ns));
    f->setDefaults();
    EXPECT_EQ(kr_cast<NSNumber>(f->valueForKey("inputSaturation"_ns))->doubleValue(), 1.0);
    EXPECT_FALSE(f->outputImage());  // no image yet
    f->setValue(number(0.25), "inputSaturation"_ns);
    auto copy = kr_cast<CIFilter>(f->copy());
    ASSERT_TRUE(copy);
    EXPECT_EQ(kr_cast<NSNumber>(copy->valueForKey("inputSaturation"_ns))->doubleValue(), 0.25);
}

TEST(CoreImageTest, AnImageKeepsTheInputsItWasMadeWith) {
    Raster in = oracle("input");
    Ref<CIFilter> f = filterOn("CIExposureAdjust", imageOf(in));
    f->setValue(number(1.0), "inputEV"_ns);
    Ref<CIImage> made = f->outputImage();
    f->setValue(number(-3.0), "inputEV"_ns);
    f->setValue(imageOf(oracle("sat0")), kCIInputImageKey);
    EXPECT_LE(maxDifference(renderFloat(nullWorkingSpaceContext(), made, CGRectMake(0, 0, 64, 48)), oracle("ev1")), 1e-4);
}

// Opaque 8-bit output is the float output in the same space rounded, also
// for the floats nearest each step between two bytes: per byte k, 64
// consecutive floats around the linear value sRGB encodes as (k - 0.5) / 255;
// a last row outside 0..1 gives 0 and 255.
TEST(CoreImageTest, EightBitOutputIsTheFloatOutputRounded) {
    const int w = 64, h = 256;
    Raster in{w, h, std::vector<float>(size_t(w) * h * 4, 1.0f)};
    auto linear = [](double e) { return e <= 0.04045 ? e / 12.92 : std::pow((e + 0.055) / 1.055, 2.4); };
    for (int k = 1; k < 256; ++k) {
        float v = float(linear((k - 0.5) / 255));
        for (int i = 0; i < w / 2; ++i) v = std::nextafter(v, 0.0f);
        for (int i = 0; i < w; ++i, v = std::nextafter(v, 2.0f))
            for (int c = 0; c < 3; ++c) in.px[(size_t(k - 1) * w + size_t(i)) * 4 + size_t(c)] = v;
    }
    const float outside[] = {-0.5f, -0.0f, -1e-30f, 1.0000001f, 1.5f, 1e30f, 3.0f, -1e30f};
    for (int i = 0; i < w; ++i)
        for (int c = 0; c < 3; ++c) in.px[(size_t(h - 1) * w + size_t(i)) * 4 + size_t(c)] = outside[(i + c) % 8];
    auto context = CIContext::contextWithOptions(nullptr);
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    Raster f{w, h, std::vector<float>(size_t(w) * h * 4)};
    std::vector<uint8_t> argb(size_t(w) * h * 4);
    CGRect all = CGRectMake(0, 0, w, h);
    EXPECT_TRUE(context->render(imageOf(in), f.px.data(), w * 16, all, kCIFormatRGBAf, srgb));
    EXPECT_TRUE(context->render(imageOf(in), argb.data(), w * 4, all, kCIFormatARGB8, srgb));
    CGColorSpaceRelease(srgb);
    // Read copies: the render threads' writes reach this thread through
    // libvips's locks, which ThreadSanitizer does not see, and a copy is one
    // access where the loops below would be a million.
    const std::vector<float> fv(f.px);
    argb = std::vector<uint8_t>(argb);
    int wrong = 0, steps = 0;
    for (size_t p = 0; p < size_t(w) * (h - 1); ++p) {
        EXPECT_EQ(argb[4 * p], 255);
        for (size_t c = 0; c < 3; ++c) {
            long want = std::lround(std::clamp(fv[4 * p + c], 0.0f, 1.0f) * 255.0f);
            wrong += argb[4 * p + 1 + c] != want;
            steps += p % w > 0 && argb[4 * p + 1 + c] != argb[4 * (p - 1) + 1 + c];
        }
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(steps, 3 * 255);  // each row holds its step
    for (size_t i = 0; i < size_t(w); ++i)
        for (size_t c = 0; c < 3; ++c) {
            float v = outside[(i + c) % 8];
            EXPECT_EQ(argb[4 * ((h - 1) * size_t(w) + i) + 1 + c], v > 0.5f ? 255 : 0) << v;
        }
}

TEST(CoreImageTest, HostileInputsRenderWithoutHarm) {
    Raster in = oracle("input");
    const double bad[] = {NAN, INFINITY, -INFINITY, 1e30, -1e30};
    auto context = nullWorkingSpaceContext();
    std::vector<float> out(64 * 48 * 4);
    for (double v : bad) {
        Ref<CIImage> image = imageOf(in);
        std::vector<Ref<CIImage>> made = {
            filtered("CIExposureAdjust", "inputEV", number(v), image),
            filtered("CIGammaAdjust", "inputPower", number(v), image),
            filtered("CIGaussianBlur", "inputRadius", number(v), image),
            filtered("CIDiscBlur", "inputRadius", number(v), image),
            filtered("CICrop", "inputRectangle", CIVector::vectorWithX(CGFloat(v), 0, 10, CGFloat(v)), image),
            filtered("CIAffineTransform", "inputTransform", transformOf(v, 0, 0, 1, v, 0), image),
        };
        for (const Ref<CIImage>& m : made) {
            ASSERT_TRUE(m);
            context->render(m, out.data(), 64 * 16, CGRectMake(0, 0, 64, 48), kCIFormatRGBAf, nullptr);
        }
        // bounds themselves
        EXPECT_FALSE(context->render(image, out.data(), 64 * 16, CGRectMake(CGFloat(v), 0, 64, 48), kCIFormatRGBAf,
                                     nullptr) && !std::isfinite(v));
    }
    EXPECT_FALSE(context->render(imageOf(in), out.data(), 8, CGRectMake(0, 0, 64, 48), kCIFormatRGBAf, nullptr));
    EXPECT_FALSE(CIImage::imageWithBitmapData(NSData::dataWithBytes(in.px.data(), 100), 64 * 16,
                                              CGSizeMake(64, 48), kCIFormatRGBAf, nullptr));
}

TEST(CoreImageTest, KernelsByNameApplyOverTheirDomain) {
    KRRegisterKernel("halveRed", [](float* rgba, const float* const* samplers, int n, kr::ci::Span,
                                    const std::vector<KRKernelArgument>& args) {
        for (int i = 0; i < n; ++i)
            for (int k = 0; k < 4; ++k)
                rgba[4 * i + k] = samplers[0][4 * i + k] * float(k == 0 ? args[1].values[0] : 1.0);
    });
    auto kernels = CIKernel::kernelsWithString(
        "kernel vec4 halveRed(sampler s, float k) { return s; }\nkernel vec4 unknownOne(sampler s) { return s; }"_ns);
    ASSERT_EQ(kernels->count(), 1u);
    auto kernel = kr_cast<CIKernel>(kernels->objectAtIndex(0));
    EXPECT_EQ(kernel->name()->UTF8String(), "halveRed");
    Raster in = oracle("input");
    auto sampler = CISampler::samplerWithImage(imageOf(in));
    auto filter = CIFilter::filterWithName("CIColorInvert"_ns);
    Ref<CIImage> out = filter->apply(kernel, NSArray::arrayWithObjects(id(sampler), number(0.5)),
                                     NSDictionary::dictionaryWithObject(CIVector::vectorWithX(8, 8, 16, 16),
                                                                        kCIApplyOptionDefinition));
    ASSERT_TRUE(out);
    EXPECT_TRUE(CGRectEqualToRect(out->extent(), CGRectMake(8, 8, 16, 16)));
    Raster r = renderFloat(nullWorkingSpaceContext(), out, CGRectMake(0, 0, 64, 48));
    size_t inside = (size_t(47 - 10) * 64 + 10) * 4, outside = (size_t(47 - 30) * 64 + 30) * 4;
    EXPECT_FLOAT_EQ(r.px[inside], in.px[inside] * 0.5f);
    EXPECT_FLOAT_EQ(r.px[inside + 1], in.px[inside + 1]);
    EXPECT_EQ(r.px[outside + 3], 0.0f);
}

namespace {

// A 300 x 200 sRGB photo-like source through a chain of every kind of step.
Ref<CIImage> busyChain() {
    std::vector<uint8_t> px(300 * 200 * 4);
    for (size_t y = 0; y < 200; ++y)
        for (size_t x = 0; x < 300; ++x) {
            uint8_t* p = &px[(y * 300 + x) * 4];
            p[0] = uint8_t(x * 255 / 299), p[1] = uint8_t(y * 255 / 199), p[2] = uint8_t((x * 7 + y * 13) % 256);
            p[3] = 255;
        }
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGDataProviderRef provider = KRDataProviderCreateWithBytes(std::move(px));
    CGImageRef cg = CGImageCreate(300, 200, 8, 32, 1200, srgb, kCGImageAlphaPremultipliedLast, provider, nullptr, true,
                                  kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    CGColorSpaceRelease(srgb);
    Ref<CIImage> img = CIImage::imageWithCGImage(cg);
    CGImageRelease(cg);
    img = filtered("CIExposureAdjust", "inputEV", number(0.5), img);
    img = filtered("CIGaussianBlur", "inputRadius", number(3), img);
    auto turn = NSAffineTransform::transform();
    turn->rotateByDegrees(7);
    img = filtered("CIAffineTransform", "inputTransform", turn, img);
    img = filtered("CIColorControls", "inputSaturation", number(1.3), img);
    return filtered("CICrop", "inputRectangle", CIVector::vectorWithX(-10, 5, 290, 230), img);
}

std::vector<uint8_t> renderARGB(const Ref<CIImage>& image, int tile) {
    auto options = NSMutableDictionary::dictionary();
    options->setObject(NSNumber::numberWithInt(tile), kKRContextTileSize);
    auto context = CIContext::contextWithOptions(options);
    CGColorSpaceRef adobe = CGColorSpaceCreateWithName(kCGColorSpaceAdobeRGB1998);
    std::vector<uint8_t> out(300 * 240 * 4);
    EXPECT_TRUE(context->render(image, out.data(), 300 * 4, CGRectMake(-15, 0, 300, 240), kCIFormatARGB8, adobe));
    CGColorSpaceRelease(adobe);
    return out;
}

} // namespace

TEST(CoreImageTest, SameBytesWithAnyThreadCountAndTileSize) {
    Ref<CIImage> chain = busyChain();
    int threads = vips_concurrency_get();
    vips_concurrency_set(1);
    std::vector<uint8_t> one = renderARGB(chain, 64);
    vips_concurrency_set(16);
    std::vector<uint8_t> many = renderARGB(chain, 512);
    std::vector<uint8_t> small = renderARGB(chain, 64);
    vips_concurrency_set(threads);
    EXPECT_TRUE(one == many);
    EXPECT_TRUE(one == small);
    size_t opaque = 0;
    for (size_t i = 0; i < one.size(); i += 4) opaque += one[i] == 255;
    EXPECT_GT(opaque, 300u * 200u / 2);  // the chain drew something
}

namespace {

// A quarter turn (x, y) -> (cos x - sin y, sin x + cos y).
struct QuarterTurn {
    int degrees;
    long cos, sin;
};

// The bytes of `flat` (the render of (-15, 0, 300, 240)) moved by the turn
// into the bitmap of (x, y, w, h): each pixel's centre turned back into the
// flat render; transparent outside it.
std::vector<uint8_t> handTurned(const std::vector<uint8_t>& flat, QuarterTurn q, long x, long y, long w, long h) {
    std::vector<uint8_t> out(size_t(w * h) * 4, 0);
    for (long r = 0; r < h; ++r)
        for (long col = 0; col < w; ++col) {
            double X = double(x + col) + 0.5, Y = double(y + h - r) - 0.5;
            double fx = double(q.cos) * X + double(q.sin) * Y, fy = -double(q.sin) * X + double(q.cos) * Y;
            long fc = long(std::floor(fx + 15)), fr = long(std::floor(240 - fy));
            if (fc >= 0 && fc < 300 && fr >= 0 && fr < 240)
                std::memcpy(&out[size_t(r * w + col) * 4], &flat[size_t(fr * 300 + fc) * 4], 4);
        }
    return out;
}

} // namespace

// A last quarter turn is placed by the writer: the bytes equal the unturned
// render moved pixel by pixel, for the whole turned image, a part of it and
// more than it, with tiles of 64 and 512 on 16 threads and on one.
TEST(CoreImageTest, ALastQuarterTurnMovesTheRenderedBytes) {
    // the 64 x 48 ramp and noise at the origin, a step on it (cheap under a sanitizer)
    Ref<CIImage> chain = filtered("CIExposureAdjust", "inputEV", number(0.5), imageOf(oracle("input")));
    const std::vector<uint8_t> flat = renderARGB(chain, 128);  // (-15, 0, 300, 240), which holds the image
    struct Case {
        QuarterTurn q;
        long dx, dy, dw, dh;  // the bounds from the turned box of (-15, 0, 300, 240)
        int tile, threads;
    } cases[] = {
        {{90, 0, 1}, 0, 0, 0, 0, 64, 16},       {{90, 0, 1}, 7, 3, -20, -9, 512, 1},
        {{90, 0, 1}, -5, -6, 11, 13, 64, 1},    {{180, -1, 0}, 0, 0, 0, 0, 512, 16},
        {{180, -1, 0}, 7, 3, -20, -9, 64, 16},  {{270, 0, -1}, 0, 0, 0, 0, 512, 1},
        {{270, 0, -1}, 7, 3, -20, -9, 64, 1},
    };
    int threads = vips_concurrency_get();
    for (const Case& c : cases) {
        auto t = NSAffineTransform::transform();
        t->rotateByDegrees(CGFloat(c.q.degrees));
        Ref<CIImage> turned = filtered("CIAffineTransform", "inputTransform", t, chain);
        bool upright = c.q.cos != 0;  // a half turn keeps the box's shape
        long w = upright ? 300 : 240, h = upright ? 240 : 300;
        long x0 = std::min(c.q.cos * -15, c.q.cos * 285) - std::max(c.q.sin * 0, c.q.sin * 240);
        long y0 = std::min(c.q.sin * -15, c.q.sin * 285) + std::min(c.q.cos * 0, c.q.cos * 240);
        long bx = x0 + c.dx, by = y0 + c.dy, bw = w + c.dw, bh = h + c.dh;
        std::vector<uint8_t> want = handTurned(flat, c.q, bx, by, bw, bh), got(want.size(), 7);
        auto options = NSMutableDictionary::dictionary();
        options->setObject(NSNumber::numberWithInt(c.tile), kKRContextTileSize);
        CGColorSpaceRef adobe = CGColorSpaceCreateWithName(kCGColorSpaceAdobeRGB1998);
        vips_concurrency_set(c.threads);
        EXPECT_TRUE(CIContext::contextWithOptions(options)->render(
            turned, got.data(), bw * 4, CGRectMake(CGFloat(bx), CGFloat(by), CGFloat(bw), CGFloat(bh)), kCIFormatARGB8,
            adobe));
        CGColorSpaceRelease(adobe);
        EXPECT_TRUE(got == want) << c.q.degrees << " at " << c.dx << " tile " << c.tile << " threads " << c.threads;
    }
    vips_concurrency_set(threads);
}

// libvips hands tiles between its threads with glib's futex-based locks,
// which ThreadSanitizer does not see: the drawing layer's one list of
// suppressions (platform/Graphics/KRText.cpp) leaves races inside libvips and
// glib to them. Races in our code, the recipe and the filters, stay in.

// Run under ThreadSanitizer: the filter is set again while its earlier output
// renders on another thread.
TEST(CIRenderThreadTest, SettingAFilterAgainLeavesARenderingImageAlone) {
    Ref<CIFilter> f = filterOn("CIExposureAdjust", busyChain());
    f->setValue(number(1.0), "inputEV"_ns);
    Ref<CIImage> made = f->outputImage();
    std::vector<uint8_t> reference = renderARGB(made, 128);
    std::atomic<bool> done{false};
    std::atomic<int> mismatches{0};
    std::thread renderer([&] {
        for (int i = 0; i < 6; ++i)
            if (renderARGB(made, 64 << (i % 3)) != reference) ++mismatches;
        done = true;
    });
    for (int i = 0; !done; ++i) {
        f->setValue(number(-i % 7), "inputEV"_ns);
        f->setValue(i % 2 ? busyChain() : imageOf(oracle("input")), kCIInputImageKey);
        EXPECT_TRUE(f->outputImage());
    }
    renderer.join();
    EXPECT_EQ(mismatches.load(), 0);
}

// A context over a drawing context draws the part of the image inside the
// source rectangle into the destination rectangle, and only there.
TEST(CoreImageTest, DrawingPutsTheSourcePartIntoTheDestinationRectangle) {
    std::vector<uint8_t> rgba(8 * 4 * 4);
    for (size_t i = 0; i < 8 * 4; ++i) {
        bool right = i % 8 >= 4;
        rgba[4 * i] = right ? 0 : 255, rgba[4 * i + 2] = right ? 255 : 0, rgba[4 * i + 3] = 255;
    }
    CGImageRef halves = ci_oracle::sRGBImage(rgba, 8, 4);  // red left, blue right
    Ref<CIImage> image = CIImage::imageWithCGImage(halves);
    CGImageRelease(halves);
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    std::vector<uint8_t> argb(20 * 20 * 4, 0);
    CGContextRef drawing = CGBitmapContextCreate(argb.data(), 20, 20, 8, 80, srgb, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(srgb);
    auto context = CIContext::contextWithCGContext(drawing, nullptr);
    // The blue half, scaled up into a 10 x 10 square at (5, 5), y up.
    EXPECT_TRUE(context->drawImage(image, CGRectMake(5, 5, 10, 10), CGRectMake(4, 0, 4, 4)));
    CGContextRelease(drawing);
    auto at = [&](int x, int yUp) {
        const uint8_t *p = &argb[size_t((19 - yUp) * 20 + x) * 4];
        return std::vector<int>{p[0], p[1], p[2], p[3]};
    };
    EXPECT_EQ(at(6, 6), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(14, 14), (std::vector<int>{255, 0, 0, 255}));
    EXPECT_EQ(at(3, 10), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_EQ(at(10, 16), (std::vector<int>{0, 0, 0, 0}));
    EXPECT_FALSE(CIContext::contextWithOptions(nullptr)->drawImage(image, CGRectMake(0, 0, 4, 4),
                                                                   CGRectMake(0, 0, 4, 4)));
}

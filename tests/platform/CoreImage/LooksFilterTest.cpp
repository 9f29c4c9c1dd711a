// Bloom, gloom, posterize, the linear gradient, mask to alpha and source-in
// compositing against numpy's reading of their formulas
// (tests/platform/CoreImage/oracle_looks.py).
#include "platform/CoreImage/CoreImage.h"
#include "tests/platform/CoreImage/OracleSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using ci_oracle::imageOf;
using ci_oracle::Raster;

const std::string& oracleDir() {
    static std::string dir = ci_oracle::run("/tests/platform/CoreImage/oracle_looks.py", "ci-looks-");
    return dir;
}

Raster oracle(const std::string& name) { return ci_oracle::read(oracleDir(), name); }

Raster render(const Ref<CIImage>& image, CGRect bounds) {
    Raster r;
    r.w = int(bounds.size.width), r.h = int(bounds.size.height);
    r.px.assign(size_t(r.w) * size_t(r.h) * 4, -7.0f);
    EXPECT_TRUE(ci_oracle::nullWorkingSpaceContext()->render(image, r.px.data(), r.w * 16, bounds, kCIFormatRGBAf,
                                                             nullptr));
    return r;
}

// How many values differ from the oracle's by more than `tolerance`.
size_t differing(const Raster& got, const Raster& want, double tolerance) {
    EXPECT_EQ(got.w, want.w);
    EXPECT_EQ(got.h, want.h);
    if (got.px.size() != want.px.size()) return SIZE_MAX;
    size_t n = 0;
    for (size_t i = 0; i < got.px.size(); ++i) n += std::fabs(double(got.px[i]) - double(want.px[i])) > tolerance;
    return n;
}

id number(double v) { return NSNumber::numberWithDouble(v); }

Ref<CIFilter> filter(const char* name) {
    Ref<CIFilter> f = CIFilter::filterWithName(NSString::stringWithUTF8String(name));
    EXPECT_TRUE(f) << name;
    if (f) f->setDefaults();
    return f;
}

} // namespace

TEST(LooksFilterTest, BloomGloomAndPosterizeMatchTheOracle) {
    struct Case {
        const char* filter;
        std::vector<std::pair<const char*, double>> values;
        const char* expected;
        size_t allowed;  // posterize: values within float rounding of a level's edge
    } cases[] = {
        {"CIBloom", {{"inputRadius", 3}, {"inputIntensity", 0.8}}, "bloom3", 0},
        {"CIGloom", {{"inputRadius", 2}, {"inputIntensity", 0.6}}, "gloom2", 0},
        {"CIColorPosterize", {{"inputLevels", 4}}, "poster4", 2},
        {"CIColorPosterize", {}, "poster6", 2},
    };
    for (const Case& c : cases) {
        Ref<CIFilter> f = filter(c.filter);
        f->setValue(imageOf(oracle("input")), kCIInputImageKey);
        for (auto [key, v] : c.values) f->setValue(number(v), NSString::stringWithUTF8String(key));
        Ref<CIImage> out = f->outputImage();
        ASSERT_TRUE(out) << c.filter;
        EXPECT_TRUE(CGRectEqualToRect(out->extent(), CGRectMake(0, 0, 64, 48))) << c.filter;
        EXPECT_LE(differing(render(out, CGRectMake(0, 0, 64, 48)), oracle(c.expected), 1e-4), c.allowed) << c.expected;
    }
}

TEST(LooksFilterTest, LinearGradientMaskToAlphaAndSourceIn) {
    Ref<CIFilter> g = filter("CILinearGradient");
    EXPECT_EQ(differing(render(g->outputImage(), CGRectMake(0, 0, 64, 48)), oracle("gradientDefault"), 1e-5), 0u);
    g->setValue(CIVector::vectorWithX(10, 5), "inputPoint0"_ns);
    g->setValue(CIVector::vectorWithX(50, 40), "inputPoint1"_ns);
    g->setValue(CIColor::colorWithRed(0.2, 0.4, 0.6, 1), "inputColor0"_ns);
    g->setValue(CIColor::colorWithRed(1, 0.5, 0, 0.5), "inputColor1"_ns);
    Ref<CIImage> ramp = g->outputImage();
    EXPECT_TRUE(CGRectIsInfinite(ramp->extent()));
    EXPECT_EQ(differing(render(ramp, CGRectMake(0, 0, 64, 48)), oracle("gradient"), 1e-5), 0u);

    Ref<CIFilter> m = filter("CIMaskToAlpha");
    m->setValue(imageOf(oracle("input")), kCIInputImageKey);
    EXPECT_EQ(differing(render(m->outputImage(), CGRectMake(0, 0, 64, 48)), oracle("maskAlpha"), 1e-5), 0u);

    Ref<CIFilter> in = filter("CISourceInCompositing");
    in->setValue(imageOf(oracle("input")), kCIInputImageKey);
    in->setValue(imageOf(oracle("back")), kCIInputBackgroundImageKey);
    Ref<CIImage> kept = in->outputImage();
    EXPECT_TRUE(CGRectEqualToRect(kept->extent(), CGRectMake(0, 0, 40, 30)));
    EXPECT_EQ(differing(render(kept, CGRectMake(0, 0, 40, 30)), oracle("sourceIn"), 1e-5), 0u);
}

// Keys and defaults, and the neutral intensity.
TEST(LooksFilterTest, KeysDefaultsAndNeutralInputs) {
    struct Default {
        const char* filter;
        const char* key;
        double value;
    } defaults[] = {{"CIBloom", "inputRadius", 10},    {"CIBloom", "inputIntensity", 1},
                    {"CIGloom", "inputRadius", 10},    {"CIGloom", "inputIntensity", 1},
                    {"CIColorPosterize", "inputLevels", 6}};
    for (const Default& d : defaults)
        EXPECT_EQ(kr_cast<NSNumber>(filter(d.filter)->valueForKey(NSString::stringWithUTF8String(d.key)))->doubleValue(),
                  d.value)
            << d.filter << " " << d.key;
    Ref<CIFilter> g = filter("CILinearGradient");
    EXPECT_EQ(kr_cast<CIVector>(g->valueForKey("inputPoint1"_ns))->X(), 200);
    EXPECT_EQ(kr_cast<CIColor>(g->valueForKey("inputColor0"_ns))->red(), 1);
    EXPECT_EQ(kr_cast<CIColor>(g->valueForKey("inputColor1"_ns))->red(), 0);
    for (const char* name : {"CIBloom", "CIGloom"}) {
        Ref<CIFilter> f = filter(name);
        f->setValue(imageOf(oracle("input")), kCIInputImageKey);
        f->setValue(number(0), "inputIntensity"_ns);
        EXPECT_EQ(differing(render(f->outputImage(), CGRectMake(0, 0, 64, 48)), oracle("input"), 0), 0u) << name;
    }
    for (const char* name : {"CIBloom", "CIGloom", "CIColorPosterize", "CIMaskToAlpha", "CISourceInCompositing"})
        EXPECT_FALSE(filter(name)->outputImage()) << name << " without an image";
}

// Brush filters: the program's brush adjustments against numpy
// (tests/Edit/edit_oracle.py), and the two-filter and blur brushes, which
// change the painted region only.
#include "Edit/EditBrushFilters.h"
#include "Edit/EditSliderFilters.h"
#include "tests/platform/CoreImage/OracleSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

namespace {

using ci_oracle::imageOf;
using ci_oracle::Raster;
using ci_oracle::read;

const std::string &editOracle() {
    static std::string d = ci_oracle::run("/tests/Edit/edit_oracle.py", "brush-oracle-");
    return d;
}

const std::string &layerOracle() {
    static std::string d = ci_oracle::run("/tests/platform/CoreImage/oracle.py", "brush-layer-oracle-");
    return d;
}

std::vector<float> render(const Ref<CIImage> &image, int w, int h) {
    std::vector<float> px(size_t(w) * size_t(h) * 4);
    EXPECT_TRUE(image && ci_oracle::nullWorkingSpaceContext()->render(image, px.data(), w * 16,
                                                                       CGRectMake(0, 0, CGFloat(w), CGFloat(h)),
                                                                       kCIFormatRGBAf, nullptr));
    return px;
}

double maxDifference(const std::vector<float> &a, const std::vector<float> &b) {
    EXPECT_EQ(a.size(), b.size());
    double m = 0;
    for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) m = std::max(m, std::fabs(double(a[i]) - double(b[i])));
    return m;
}

id num(double v) { return NSNumber::numberWithDouble(v); }

// Columns x < 24 painted (mask 1), 24 <= x < 40 half, beyond not painted.
int paint(int x) { return x < 24 ? 2 : x < 40 ? 1 : 0; }

}  // namespace

TEST(EditBrushFiltersTest, BrushAdjustmentsMatchTheOracle) {
    EditFilter::loadQuartzAndCustomFilters();
    Raster in = read(layerOracle(), "input");
    Ref<CIImage> image = imageOf(in), mask = imageOf(read(editOracle(), "brush_mask"));
    struct Case {
        Ref<AdjustmentBrushFilter> filter;
        const char *amountKey;
        double amount;
        const char *expected;
    } cases[] = {
        {makeRef<ExposureBrushFilter>(), "inputEV", 0.7, "exposure_brush"},
        {makeRef<ContrastBrushFilter>(), "inputContrast", 0.3, "contrast_brush"},
        {makeRef<SaturationBrushFilter>(), "inputSaturation", -0.6, "saturation_brush"},
    };
    for (Case &c : cases) {
        ASSERT_TRUE(c.filter->filter()) << c.expected;
        EXPECT_EQ(c.filter->filterOrder(), 24);
        EXPECT_FALSE(c.filter->name());
        c.filter->filter()->setValue(num(c.amount), NSString::stringWithUTF8String(c.amountKey));
        EXPECT_EQ(render(c.filter->chainWithImage(image), in.w, in.h), in.px) << c.expected << ": no mask yet";
        c.filter->setBrushImage(mask);
        EXPECT_LE(maxDifference(render(c.filter->chainWithImage(image), in.w, in.h), read(editOracle(), c.expected).px),
                  1e-5)
            << c.expected;
    }
}

// The high filter where painted, the low one elsewhere; unpainted pixels
// stay the input's to the bit.
TEST(EditBrushFiltersTest, TwoFilterBrushTakesTheHighFilterWherePainted) {
    EditFilter::loadQuartzAndCustomFilters();
    Raster in = read(layerOracle(), "input");
    Ref<CIImage> image = imageOf(in), mask = imageOf(read(editOracle(), "brush_mask"));
    auto brush = makeRef<BrushFilter>();
    Ref<ExposureFilter> hi = ExposureFilter::exposureFilter();
    hi->setExposure(1.0f);
    brush->setHiFilter(hi);
    brush->setBrushImage(mask);
    std::vector<float> out = render(brush->chainWithImage(image), in.w, in.h);
    std::vector<float> high = render(hi->chainWithImage(image), in.w, in.h);
    for (int y = 0; y < in.h; ++y)
        for (int x = 0; x < in.w; ++x)
            for (int j = 0; j < 4; ++j) {
                size_t i = (size_t(y) * size_t(in.w) + size_t(x)) * 4 + size_t(j);
                float want = paint(x) == 2 ? high[i] : paint(x) == 0 ? in.px[i] : 0.5f * (high[i] + in.px[i]);
                ASSERT_NEAR(out[i], want, 1e-5) << x << " " << y << " " << j;
            }
}

// The disc blur fills the painted region only; the rest of an opaque photo
// is left as it was, and the result is opaque.
TEST(EditBrushFiltersTest, BlurBrushBlursThePaintedRegionOnly) {
    EditFilter::loadQuartzAndCustomFilters();
    const int w = 64, h = 48;
    Raster photo{w, h, std::vector<float>(size_t(w) * h * 4)};
    Raster mask{w, h, std::vector<float>(size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            float *p = &photo.px[(size_t(y) * w + size_t(x)) * 4], *m = &mask.px[(size_t(y) * w + size_t(x)) * 4];
            p[0] = ((x + y) % 2) ? 0.9f : 0.1f, p[1] = float(x) / w, p[2] = 0.5f, p[3] = 1;
            float v = x < 24 ? 1.0f : 0.0f;
            m[0] = m[1] = m[2] = v, m[3] = 1;
        }
    auto brush = makeRef<BlurBrushFilter>();
    EXPECT_EQ(brush->filterOrder(), 24);
    brush->setBrushImage(imageOf(mask));
    std::vector<float> out = render(brush->chainWithImage(imageOf(photo)), w, h);
    int changedInside = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            size_t i = (size_t(y) * w + size_t(x)) * 4;
            EXPECT_FLOAT_EQ(out[i + 3], 1.0f);
            if (x >= 24) {
                for (int j = 0; j < 3; ++j) ASSERT_FLOAT_EQ(out[i + size_t(j)], photo.px[i + size_t(j)]) << x << " " << y;
            } else if (x > 9 && x < 14 && y > 9 && y < 38 && std::fabs(out[i] - photo.px[i]) > 0.2f) {
                ++changedInside;  // the checkerboard is smoothed well inside the painted region
            }
        }
    EXPECT_EQ(changedInside, 4 * 28);
}

// The RAW exposure brushes set their RAW filter from the photo's options
// with recovery 0.
TEST(EditBrushFiltersTest, RAWExposureBrushesSetTheirRAWFilter) {
    EditFilter::loadQuartzAndCustomFilters();
    auto options = NSDictionary::dictionaryWithObject(NSDictionary::dictionary(), "{Raw}"_ns);
    auto v1 = makeRef<RAWV1ExposureBrushFilter>();
    v1->initWithDict(options, 5000, 10, 0.5f);
    ASSERT_TRUE(v1->exposureFilter());
    auto ev = kr_cast<NSNumber>(v1->exposureFilter()->adjustFilter()->valueForKey("inputEV"_ns));
    ASSERT_TRUE(ev);
    EXPECT_FLOAT_EQ(ev->floatValue(), 0.5f);
    auto v2 = makeRef<RAWV2ExposureBrushFilter>();
    v2->initWithDict(options, 5000, 10, 0.5f);
    ASSERT_TRUE(v2->exposureFilter());
    EXPECT_FALSE(v2->exposureFilter()->usesRecovery());
    EXPECT_EQ(v2->filterOrder(), 24);
}

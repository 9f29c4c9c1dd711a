// The version-2 RAW filter over the conversion's filters: the neutral from
// the negated tint, the exposure, and the recovery right after the exposure.
// The version-1 pair against tests/Edit/raw_v1_oracle.py (numpy: daylight
// white, camera neutral, camera to working colours, hue-keeping clip).
#include "Edit/RAWAdjustFilters.h"

#include "Edit/EditList/EditList.h"
#include "images/KRRawFilters.h"
#include "platform/CoreImage/CIContext.h"
#include "platform/CoreImage/CIVector.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

Ref<NSDictionary> optionsWith(const std::vector<const char *> &names) {
    KRRegisterRawFilters();
    auto filters = NSMutableArray::array();
    for (const char *n : names) filters->addObject(CIFilter::filterWithName(NSString::stringWithUTF8String(n)));
    auto raw = NSDictionary::dictionaryWithObject(filters, "filters"_ns);
    return NSDictionary::dictionaryWithObject(raw, "{Raw}"_ns);
}

// The red of a grey image of the level through the filter.
float through(RAWTemperatureTintExposureFilterV2 &f, float level) {
    auto gen = CIFilter::filterWithName("CIConstantColorGenerator"_ns);
    gen->setValue(CIColor::colorWithRed(level, level, level, 1), "inputColor"_ns);
    Ref<CIImage> out = f.chainWithImage(gen->outputImage()->imageByCroppingToRect(CGRectMake(0, 0, 2, 2)));
    float px[4] = {-1, -1, -1, -1};
    auto options = NSDictionary::dictionaryWithObject(NSNull::null(), kCIContextWorkingColorSpace);
    EXPECT_TRUE(CIContext::contextWithOptions(options)->render(out, px, 16, CGRectMake(0, 0, 1, 1), kCIFormatRGBAf,
                                                               nullptr));
    return px[0];
}

TEST(RAWAdjustFilterV2Test, TheTintIsNegatedAndTheNeutralGoesToTheConversion) {
    auto f = RAWTemperatureTintExposureFilterV2::RAWTemperatureTintExposureFilter(
        optionsWith({"RAWConvert", "RAWAdjustExposureAndBias", "RAWPreserveHueGamutMap"}));
    ASSERT_EQ(f->filterArray()->count(), 3u);
    EXPECT_TRUE(f->canRebuildAfterUsing());
    EXPECT_EQ(f->filterOrder(), 0);
    f->setTemperature(5000, 10, 0.5f, 0);
    double x = 0, y = 0;
    RAWV2XYFromTemperatureTint(5000, -10, &x, &y);
    auto neutral = kr_cast<NSArray>(kr_cast<CIFilter>(f->filterArray()->objectAtIndex(0))->valueForKey("inputNeutral"_ns));
    ASSERT_TRUE(neutral && neutral->count() == 2);
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(neutral->objectAtIndex(0))->floatValue(), float(x));
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(neutral->objectAtIndex(1))->floatValue(), float(y));
    auto ev = kr_cast<NSNumber>(kr_cast<CIFilter>(f->filterArray()->objectAtIndex(1))->valueForKey("inputExposure"_ns));
    EXPECT_FLOAT_EQ(ev->floatValue(), 0.5f);
}

TEST(RAWAdjustFilterV2Test, RecoveryRunsOnceRightAfterTheExposureAndOnlyWhenAsked) {
    auto f = RAWTemperatureTintExposureFilterV2::RAWTemperatureTintExposureFilter(
        optionsWith({"RAWAdjustExposureAndBias", "RAWPreserveHueGamutMap"}));
    const double soft = 1 - std::exp2(-0.5);
    f->setTemperature(5000, 0, 1, 0);
    EXPECT_FALSE(f->usesRecovery());
    EXPECT_NEAR(through(*f, 0.3f), 0.6, 1e-6);  // exposure alone
    f->setTemperature(5000, 0, 1, 0.5f);
    EXPECT_TRUE(f->usesRecovery());
    // 0.3 doubled, then the knee at 0: 0.6 / (1 + 0.6 (1 - 2^-0.5)).
    EXPECT_NEAR(through(*f, 0.3f), 0.6 / (1 + 0.6 * soft), 1e-5);
    // A list without the exposure filter never runs it.
    auto plain = RAWTemperatureTintExposureFilterV2::RAWTemperatureTintExposureFilter(
        optionsWith({"RAWPreserveHueGamutMap"}));
    plain->setTemperature(5000, 0, 1, 0.5f);
    EXPECT_NEAR(through(*plain, 0.3f), 0.3, 1e-6);
    // No options: an empty list passes the image through.
    auto none = RAWTemperatureTintExposureFilterV2::RAWTemperatureTintExposureFilter(nullptr);
    EXPECT_EQ(none->filterArray()->count(), 0u);
}

struct V1Case {
    double matrix[9], temperature, tint, ev, in[3], out[3];
};

std::vector<V1Case> v1Cases() {
    std::string dir = testing::TempDir() + "raw-v1-oracle-" + std::to_string(getpid());
    std::string cmd = "/usr/bin/python3 " KR_SOURCE_DIR "/tests/Edit/raw_v1_oracle.py " + dir;
    EXPECT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<V1Case> cases;
    std::ifstream f(dir + "/cases.txt");
    for (std::string line; std::getline(f, line);) {
        std::istringstream l(line);
        V1Case c{};
        for (double &m : c.matrix) l >> m;
        l >> c.temperature >> c.tint >> c.ev;
        for (double &v : c.in) l >> v;
        for (double &v : c.out) l >> v;
        if (l) cases.push_back(c);
    }
    EXPECT_EQ(cases.size(), 12u);
    return cases;
}

// RAW options naming the camera, and a 1 x 1 camera colour.
Ref<NSDictionary> v1Options(const V1Case &c) {
    auto matrix = NSMutableArray::array();
    for (double m : c.matrix) matrix->addObject(NSNumber::numberWithDouble(m));
    auto raw = NSDictionary::dictionaryWithObjectsAndKeys(matrix, NSString::stringWithUTF8String(kKRRawCameraMatrixKey),
                                                          NSNumber::numberWithDouble(0.3457), "wx"_ns,
                                                          NSNumber::numberWithDouble(0.3585), "wy"_ns);
    return NSDictionary::dictionaryWithObject(raw, "{Raw}"_ns);
}

Ref<CIImage> cameraColour(const V1Case &c) {
    float px[4] = {float(c.in[0]), float(c.in[1]), float(c.in[2]), 1};
    return CIImage::imageWithBitmapData(NSData::dataWithBytes(px, sizeof px), 16, CGSize{1, 1}, kCIFormatRGBAf,
                                        nullptr);
}

std::array<float, 4> rendered(const Ref<CIImage> &image) {
    std::array<float, 4> px{-1, -1, -1, -1};
    auto options = NSDictionary::dictionaryWithObject(NSNull::null(), kCIContextWorkingColorSpace);
    EXPECT_TRUE(CIContext::contextWithOptions(options)->render(image, px.data(), 16, CGRectMake(0, 0, 1, 1),
                                                               kCIFormatRGBAf, nullptr));
    return px;
}

TEST(RAWAdjustFilterV1Test, ThePairBalancesConvertsAndClipsCameraColoursAsTheOracle) {
    for (const V1Case &c : v1Cases()) {
        SCOPED_TRACE(testing::Message() << c.temperature << " K, tint " << c.tint << ", EV " << c.ev << ", in "
                                        << c.in[0] << " " << c.in[1] << " " << c.in[2]);
        Ref<NSDictionary> options = v1Options(c);
        auto f = RAWTemperatureTintExposureFilterV1::RAWTemperatureTintExposureFilter(options);
        EXPECT_TRUE(f->canRebuildAfterUsing());
        EXPECT_EQ(f->filterOrder(), 0);
        f->setTemperature(float(c.temperature), float(-c.tint), float(c.ev), 0.7f);  // the filter negates the tint
        EXPECT_EQ(kr_cast<NSNumber>(f->adjustFilter()->valueForKey("inputVersion"_ns))->intValue(), 1);
        // The RAW source names its camera; an image that does not is labelled from the options.
        Ref<CIImage> source = cameraColour(c)->imageBySettingProperties(options);
        for (const Ref<CIImage> &in : {source, cameraColour(c)}) {
            std::array<float, 4> px = rendered(f->chainWithImage(in));
            for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[size_t(k)], c.out[k], 1e-4) << k;
            EXPECT_FLOAT_EQ(px[3], 1);
        }
    }
}

TEST(RAWAdjustFilterV1Test, WithoutACameraTheColoursAreBalancedAsXYZAndDamagedInputsChangeNothing) {
    KRRegisterRawFilters();
    // No camera matrix anywhere: the white's XYZ is the neutral, the gamut
    // filter converts XYZ to working colours; the white comes back as grey.
    auto adjust = CIFilter::filterWithName("CIRAWTemperatureAdjust"_ns);
    auto gamut = CIFilter::filterWithName("CIRAWGamutMapping"_ns);
    ASSERT_TRUE(adjust && gamut);
    adjust->setDefaults();
    const double x = 0.3127, y = 0.3290, X = x / y, Z = (1 - x - y) / y, top = std::max({X, 1.0, Z});
    V1Case white{};
    white.in[0] = 0.4 * X / top, white.in[1] = 0.4 / top, white.in[2] = 0.4 * Z / top;
    adjust->setValue(CIVector::vectorWithX(x, y), "inputWhitePoint"_ns);
    adjust->setValue(cameraColour(white), kCIInputImageKey);
    gamut->setValue(adjust->outputImage(), kCIInputImageKey);
    std::array<float, 4> px = rendered(gamut->outputImage());
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(px[size_t(k)], 0.4, 1e-5) << k;
    // A white point that is no colour reads as the source's as-shot white.
    V1Case c{};
    for (int i = 0; i < 9; ++i) c.matrix[i] = i % 4 == 0;
    c.in[0] = c.in[1] = c.in[2] = 0.25;
    adjust->setValue(CIVector::vectorWithX(NAN, 2), "inputWhitePoint"_ns);
    adjust->setValue(cameraColour(c)->imageBySettingProperties(v1Options(c)), kCIInputImageKey);
    adjust->setValue(NSNumber::numberWithDouble(1), "inputEV"_ns);
    std::array<float, 4> as = rendered(adjust->outputImage());
    const double ax = 0.3457, ay = 0.3585, aX = ax / ay, aZ = (1 - ax - ay) / ay, atop = std::max({aX, 1.0, aZ});
    EXPECT_NEAR(as[0], 0.5 * atop / aX, 1e-5);
    EXPECT_NEAR(as[1], 0.5 * atop, 1e-5);
    EXPECT_NEAR(as[2], 0.5 * atop / aZ, 1e-5);
}

}  // namespace

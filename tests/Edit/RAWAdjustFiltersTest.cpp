// The version-2 RAW filter over the conversion's filters: the neutral from
// the negated tint, the exposure, and the recovery right after the exposure.
#include "Edit/RAWAdjustFilters.h"

#include "Edit/EditList/EditList.h"
#include "images/KRRawFilters.h"
#include "platform/CoreImage/CIContext.h"
#include "platform/CoreImage/CIVector.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

#include <cmath>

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

}  // namespace

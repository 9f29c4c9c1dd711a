// Animation effect records: dictionary keys and playback values at a scale,
// slide duration and offset, worked out by hand; path shares of straight paths.
#include "Book/Elements/KRBookAnimationEffect.h"
#include "BookElementFakes.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

namespace {

id num(double v) { return NSNumber::numberWithDouble(v); }

Ref<KRBookAnimationEffect> effect(std::initializer_list<std::pair<const char *, id>> entries) {
    auto d = NSMutableDictionary::dictionary();
    for (const auto &[key, value] : entries) d->setObject(value, NSString::stringWithUTF8String(key));
    return KRBookAnimationEffect::effectWithDictionary(d);
}

Ref<NSArray> timePoints() {
    auto point = NSMutableDictionary::dictionary();
    point->setObject(num(1), "StartPointValue"_ns);
    point->setObject(num(3), "EndPointValue"_ns);
    point->setObject(num(5), "StartTangentValue"_ns);
    point->setObject(num(7), "EndTangentValue"_ns);
    point->setObject("kept"_ns, "Other"_ns);
    return NSArray::arrayWithObjects(point);
}

double pointValue(const KRAnimationEffectData &data, const char *key) {
    auto point = kr_cast<NSDictionary>(data.timePoints->objectAtIndex(0));
    return kr_cast<NSNumber>(point->objectForKey(NSString::stringWithUTF8String(key)))->doubleValue();
}

TEST(BookAnimationEffect, TargetsTimingFactorsAndOffsets) {
    struct Case {
        std::vector<std::pair<const char *, double>> target;
        float x, y, z;
        double factor, offset;
    } cases[] = {
        {{}, kKRAnimationUnset, kKRAnimationUnset, kKRAnimationUnset, 2, 0},
        {{{"TargetX", 0}, {"TargetY", 0}, {"TargetZ", 0}}, 0, 0, 0, 1, 0},
        {{{"TargetX", 100}}, 210, kKRAnimationUnset, kKRAnimationUnset, 2, 10},
        {{{"TargetX", 100}, {"TargetZ", 50}}, 210, kKRAnimationUnset, 100, 2, 0},
        {{{"TargetY", 30.7}}, kKRAnimationUnset, 81, kKRAnimationUnset, 2, 20},
    };
    for (const auto &c : cases) {
        auto d = NSMutableDictionary::dictionary();
        d->setObject(num(0.5), "StartTime"_ns);
        d->setObject(num(0.25), "Duration"_ns);
        d->setObject(timePoints(), "TimePoints"_ns);
        for (const auto &[key, value] : c.target) d->setObject(num(value), NSString::stringWithUTF8String(key));
        auto data = KRBookAnimationEffect::effectWithDictionary(d)->effectDataAtScale(2, 4, {10, 20});
        EXPECT_EQ(data.startTime, 2);
        EXPECT_EQ(data.duration, 1);
        EXPECT_EQ(data.targetLocation[0], c.x);
        EXPECT_EQ(data.targetLocation[1], c.y);
        EXPECT_EQ(data.targetLocation[2], c.z);
        EXPECT_EQ(pointValue(data, "StartPointValue"), 1 * c.factor + c.offset);
        EXPECT_EQ(pointValue(data, "EndPointValue"), 3 * c.factor + c.offset);
        EXPECT_EQ(pointValue(data, "StartTangentValue"), 5 * c.factor);
        EXPECT_EQ(pointValue(data, "EndTangentValue"), 7 * c.factor);
        auto point = kr_cast<NSDictionary>(data.timePoints->objectAtIndex(0));
        EXPECT_TRUE(kr_cast<NSString>(point->objectForKey("Other"_ns))->isEqualToString("kept"_ns));
    }
}

TEST(BookAnimationEffect, TargetSizeIsFlooredAndNeedsAWidth) {
    auto sized = effect({{"TargetWidth", num(101)}, {"TargetHeight", num(40)}});
    auto data = sized->effectDataAtScale(0.5, 1, {0, 0});
    EXPECT_EQ(data.targetSize[0], 50);
    EXPECT_EQ(data.targetSize[1], 20);
    auto heightOnly = effect({{"TargetHeight", num(40)}});
    EXPECT_EQ(heightOnly->effectData().targetSize[1], 0);
}

TEST(BookAnimationEffect, KeysWrittenBack) {
    auto e = effect({{"Effect", "Move"_ns}, {"CurveDynamics", "Wobble"_ns}, {"StartVelocity", num(2)},
                     {"CenterShiftX", num(3)}});
    auto d = NSMutableDictionary::dictionary();
    e->encodeWithDictionary(d);
    EXPECT_FALSE(d->objectForKey("CurveDynamics"_ns));
    EXPECT_FALSE(d->objectForKey("StartVelocity"_ns));
    EXPECT_TRUE(d->objectForKey("CenterShiftX"_ns));
    EXPECT_FALSE(d->objectForKey("CenterShiftY"_ns));
    for (const char *key : {"StartTime", "Duration", "TargetX", "TargetY", "TargetZ", "TargetWidth", "TargetHeight",
                            "TargetRotation", "StartSpinHorizontal", "TargetSpinHorizontal", "StartSpinVertical",
                            "TargetSpinVertical", "TargetAlpha"})
        EXPECT_TRUE(d->objectForKey(NSString::stringWithUTF8String(key))) << key;
    EXPECT_EQ(kr_cast<NSNumber>(d->objectForKey("TargetX"_ns))->floatValue(), kKRAnimationUnset);
    auto eased = effect({{"CurveDynamics", "BellDeceleration"_ns}, {"MinVelocity", num(0.5)}});
    d = NSMutableDictionary::dictionary();
    eased->encodeWithDictionary(d);
    EXPECT_TRUE(kr_cast<NSString>(d->objectForKey("CurveDynamics"_ns))->isEqualToString("BellDeceleration"_ns));
    EXPECT_EQ(kr_cast<NSNumber>(d->objectForKey("MinVelocity"_ns))->floatValue(), 0.5f);
    EXPECT_EQ(eased->effectData().curveDynamics, 4);
}

Ref<NSArray> numbers(std::initializer_list<double> values) {
    auto list = NSMutableArray::array();
    for (double v : values) list->addObject(num(v));
    return list;
}

TEST(BookAnimationEffect, StraightPathsShareTheirLength) {
    auto two = effect({{"SplinePoints", numbers({0, 0, 0, 30, 40, 0, 99})}});
    EXPECT_EQ(two->effectData().nSplinePoints, 2);
    auto data = two->effectDataAtScale(1, 1, {0, 0});
    ASSERT_TRUE(data.spline);
    EXPECT_FLOAT_EQ((*data.spline)[7][0], 1);
    EXPECT_FLOAT_EQ((*data.spline)[4][0], 90);  // tangent 3 x (30 - 0)
    auto three = effect({{"SplinePoints", numbers({0, 0, 0, 10, 0, 0, 20, 0, 0})}});
    data = three->effectDataAtScale(2, 1, {5, 0});
    ASSERT_TRUE(data.spline);
    EXPECT_NEAR((*data.spline)[7][0], 0.5, 1e-5);
    EXPECT_NEAR((*data.spline)[7][1], 0.5, 1e-5);
    EXPECT_FLOAT_EQ((*data.spline)[1][2], 45);  // 2 x 20 + 5
    EXPECT_FALSE(effect({{"SplinePoints", numbers({1, 2, 3})}})->effectDataAtScale(1, 1, {0, 0}).spline);
}

TEST(BookAnimationEffect, LongPathsPlayAThousandPointsAndAreKeptWhole) {
    std::vector<double> values;
    for (int i = 0; i < 100000; ++i) values.insert(values.end(), {double(i % 7), double(i % 5), 0});
    auto list = NSMutableArray::array();
    for (double v : values) list->addObject(num(v));
    auto e = effect({{"SplinePoints", list}});
    auto data = e->effectDataAtScale(1, 1, {0, 0});
    ASSERT_TRUE(data.spline);
    EXPECT_EQ((*data.spline)[0].size(), 1001u);
    double shares = 0;
    for (int k = 0; k < 999; ++k) shares += (*data.spline)[7][k];
    EXPECT_NEAR(shares, 1, 1e-3);
    auto d = NSMutableDictionary::dictionary();
    e->encodeWithDictionary(d);
    EXPECT_EQ(kr_cast<NSArray>(d->objectForKey("SplinePoints"_ns))->count(), 300000u);
}

TEST(BookAnimationEffect, ElementsReadTheirEffects) {
    FakePage page;
    auto d = NSMutableDictionary::dictionary();
    auto fade = NSMutableDictionary::dictionary();
    fade->setObject("Fade"_ns, "Effect"_ns);
    d->setObject(NSArray::arrayWithObjects(fade), "AnimationEffects"_ns);
    auto element = KRPageElement::loadElementFromDict(d, &page, nullptr, nullptr);
    ASSERT_TRUE(element);
    EXPECT_TRUE(element->isAnimated());
    auto first = kr_cast<KRBookAnimationEffect>(element->animationEffects()->objectAtIndex(0));
    ASSERT_TRUE(first);
    EXPECT_TRUE(first->effectData().effectType->isEqualToString("Fade"_ns));
    d->setObject(NSArray::arrayWithObjects("Fade"_ns), "AnimationEffects"_ns);
    EXPECT_FALSE(KRPageElement::loadElementFromDict(d, &page, nullptr, nullptr));
}

}  // namespace

// Variants, background variants, joining a page in two steps and rescaling.
#include "BookElementFakes.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

namespace {

Ref<NSDictionary> table(std::initializer_list<std::pair<const char *, id>> entries) {
    auto d = NSMutableDictionary::dictionary();
    for (const auto &[key, value] : entries) d->setObject(value, NSString::stringWithUTF8String(key));
    return d;
}
id num(double v) { return NSNumber::numberWithDouble(v); }

Ref<KRPageElement> load(FakePage &page, const Ref<NSDictionary> &d) {
    return KRPageElement::loadElementFromDict(d, &page, nullptr, nullptr);
}

TEST(PageElementVariants, VariantSwapsValuesAndToggles) {
    FakePage page;
    auto e = load(page, table({{"Width", num(300)}, {"Height", num(200)}, {"X", num(150)}, {"Y", num(100)},
                               {"Variant", table({{"Width", num(200)}, {"Height", num(300)},
                                                  {"FillColor", "255,0,0,1"_ns}})}}));
    ASSERT_TRUE(e);
    EXPECT_EQ(e->orientation()->UTF8String(), std::string("Square"));
    e->applyVariant();
    EXPECT_EQ(e->size(), (NSSize{200, 300}));
    EXPECT_EQ(e->orientation()->UTF8String(), std::string("VariablePortrait"));
    EXPECT_FALSE(e->fillColor());  // the element had no fill colour to swap
    EXPECT_TRUE(e->didApplyVariant());
    EXPECT_EQ(page.holeCacheCleared, 1);
    e->applyVariant();
    EXPECT_EQ(e->size(), (NSSize{300, 200}));
    EXPECT_EQ(e->orientation()->UTF8String(), std::string("VariableLandscape"));
    e->applyVariant();
    EXPECT_EQ(e->orientation()->UTF8String(), std::string("VariablePortrait"));
}

TEST(PageElementVariants, BackgroundVariantsRecordAndRestoreDefaults) {
    FakePage page;
    auto e = load(page, table({{"Width", num(100)}, {"Height", num(50)}, {"FillColor", "0,0,255,1"_ns},
                               {"BackgroundVariants", table({{"A", table({{"FillColor", "255,0,0,1"_ns}})}})}}));
    ASSERT_TRUE(e);
    EXPECT_FALSE(e->applyVariantForBackground(nullptr));
    EXPECT_FALSE(e->applyVariantForBackground("B"_ns));  // no entry and no default yet
    EXPECT_TRUE(e->applyVariantForBackground("A"_ns));
    EXPECT_FLOAT_EQ(e->fillColor()->redComponent(), 1);
    auto saved = kr_cast<NSDictionary>(e->backgroundVariants()->objectForKey("DefaultBackgroundVariant"_ns));
    ASSERT_TRUE(saved);
    EXPECT_TRUE(kr_cast<NSString>(saved->objectForKey("FillColor"_ns))->hasPrefix("0.000000,0.000000,255"_ns));
    EXPECT_TRUE(e->applyVariantForBackground("B"_ns));  // back to the values before A
    EXPECT_FLOAT_EQ(e->fillColor()->blueComponent(), 1);
    EXPECT_FLOAT_EQ(e->fillColor()->redComponent(), 0);
    EXPECT_FALSE(e->backgroundVariants()->objectForKey("DefaultBackgroundVariant"_ns));
    EXPECT_TRUE(e->backgroundVariants()->objectForKey("A"_ns));
}

TEST(PageElementVariants, LinkedElementsJoinThePageInTwoSteps) {
    FakePage page;
    auto behind = table({{"Name", "Behind"_ns}, {"DrawBehindSource", num(1)}});
    auto over = table({{"Name", "Over"_ns}});
    auto e = load(page, table({{"Name", "Source"_ns}, {"LinkedElements", NSArray::arrayWithObjects(behind, over)}}));
    ASSERT_TRUE(e);
    e->setParent(&page, false);
    ASSERT_EQ(page.added.size(), 1u);
    EXPECT_TRUE(page.added[0]->elementName()->isEqualToString("Behind"_ns));
    e->setParent(&page, true);
    ASSERT_EQ(page.added.size(), 2u);
    EXPECT_TRUE(page.added[1]->elementName()->isEqualToString("Over"_ns));
    e->setParent(&page, true);
    EXPECT_EQ(page.added.size(), 2u);  // the deferred list is empty now
    FakePage prototype;
    prototype.linkedOnPage = false;
    e->setParent(&prototype);
    EXPECT_TRUE(prototype.added.empty());
}

TEST(PageElementVariants, RescalingTheElementAndItsVariant) {
    FakePage page;
    auto e = load(page, table({{"Width", num(100)}, {"Height", num(50)}, {"X", num(50)}, {"Y", num(25)},
                               {"UpperLeftRadius", num(10)}, {"LowerLeftInset", "4,6"_ns},
                               {"OuterBevelGap", num(8)}, {"OuterBevelThickness", num(1)},
                               {"Shadow", table({{"Offset", "2,2"_ns}, {"Blur", num(3)},
                                                 {"ShadowUpperLeftOffset", "5,5"_ns}})},
                               {"Gradient", table({{"Type", "Linear"_ns}, {"StartPoint", "10,10"_ns}})},
                               {"Variant", table({{"X", num(10)}, {"Y", num(10)}, {"UpperLeftRadius", num(4)},
                                                  {"LowerLeftInset", "3,3"_ns}})}}));
    ASSERT_TRUE(e);
    e->adjustToHorizontalScale(2, 0.5f);
    EXPECT_EQ(e->location(), (NSPoint{0, 0}));
    EXPECT_EQ(e->size(), (NSSize{200, 25}));
    EXPECT_FLOAT_EQ(e->upperLeftCornerRadius(), 20);         // x the larger scale
    EXPECT_EQ(e->lowerLeftCornerInset(), (NSPoint{8, 3}));
    EXPECT_FLOAT_EQ(e->outerBevelGap(), 4);                  // x the smaller scale
    EXPECT_EQ(e->shadowOffset(), (NSPoint{4, 1}));
    EXPECT_FLOAT_EQ(e->shadowBlur(), 6);
    EXPECT_EQ(e->shadowUpperLeftOffset(), (NSPoint{10, 10}));  // both coordinates x the horizontal scale
    EXPECT_EQ(e->gradientStartPoint(), (NSPoint{20, 5}));
    auto variant = e->variant();
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(variant->objectForKey("X"_ns))->floatValue(), 20);
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(variant->objectForKey("Y"_ns))->floatValue(), 5);
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(variant->objectForKey("UpperLeftRadius"_ns))->floatValue(), 4);  // 4 x 0.5 x 2
    EXPECT_TRUE(kr_cast<NSString>(variant->objectForKey("LowerLeftInset"_ns))->isEqualToString("6,1"_ns));
    EXPECT_FALSE(variant->objectForKey("Width"_ns));
}

}  // namespace

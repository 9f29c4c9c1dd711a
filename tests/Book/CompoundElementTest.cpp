// Masked photo frames: the photo's rectangle from the three kinds of inset,
// the layers composited in pixels (region masks and plain backings), the
// cached composites, filling the hole with variants, the drop highlight and
// the stored keys.
#include "BookElementFakes.h"

#include "Book/Elements/KRCompoundElement.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

using book_test::dict;
using book_test::ns;
using book_test::num;

struct FramePage : FakePage {
    KRPageElement *target = nullptr;
    bool displayChanging = false, portrait = false;
    KRPageElement *dropTargetElement() const override { return target; }
    bool displayIsChanging() const override { return displayChanging; }
    bool photoIsPortrait(const id &) const override { return portrait; }
};

Ref<KRCompoundElement> compound(KRPageElementPage *page, std::initializer_list<std::pair<const char *, id>> extra,
                                NSSize size = {200, 100}) {
    auto d = dict({{"Class", ns("KRCompoundElement")}, {"X", num(size.width / 2)}, {"Y", num(size.height / 2)},
                   {"Width", num(size.width)}, {"Height", num(size.height)}});
    for (const auto &[key, value] : extra) d->setObject(value, ns(key));
    return kr_cast<KRCompoundElement>(KRPageElement::loadElementFromDict(d, page, "Test Theme"_ns, nullptr));
}

TEST(CompoundElement, InsetRectangles) {
    FramePage page;
    struct Case {
        std::vector<std::pair<const char *, double>> insets;
        NSRect rect;
    } cases[] = {
        {{{"LeftInsetFactor", 10}, {"RightInsetFactor", 20}, {"BottomInsetFactor", 5}}, {{20, 5}, {140, 95}}},
        {{{"UniformInset", 0.1}}, {{20, 20}, {160, 60}}},
        {{{"UniformInset", 0.1}, {"LeftInsetFactor", 10}, {"LeftInset", 7}}, {{7, 0}, {193, 100}}},
        {{{"TopInset", 4}, {"BottomInset", 6}}, {{0, 6}, {200, 90}}},
        {{}, {{0, 0}, {200, 100}}},
    };
    for (const Case &c : cases) {
        auto d = NSMutableDictionary::dictionary();
        for (const auto &[k, v] : c.insets) d->setObject(num(v), ns(k));
        auto e = compound(&page, {});
        e->takeValuesFromDictionary(d->count() ? d : dict({}), &page);
        e->setSize({200, 100});
        e->setLocation({0, 0});
        EXPECT_EQ(e->insetRect(1), c.rect) << c.insets.size();
    }
}

TEST(CompoundElement, ResizingScalesAbsoluteAndUniformInsets) {
    FramePage page;
    auto e = compound(&page, {{"LeftInset", num(4)}, {"UniformInset", num(0.05)}, {"TopInsetFactor", num(10)}});
    e->adjustToHorizontalScale(2, 3);
    EXPECT_FLOAT_EQ(e->absoluteLeftInset(), 12);
    EXPECT_FLOAT_EQ(e->uniformInset(), 0.15f);
    EXPECT_FLOAT_EQ(e->topInset(), 10);
    e->insetRight(1, 2, 3, 4);
    EXPECT_EQ(e->rightInset(), 1);
    EXPECT_EQ(e->leftInset(), 2);
    EXPECT_EQ(e->topInset(), 3);
    EXPECT_EQ(e->bottomInset(), 4);
}

// A red backing over the whole frame, a photo stand-in with only a blue
// left border 5 wide, placed inside a uniform inset of 10.
Ref<KRCompoundElement> layered(FramePage &page, bool regionMask) {
    auto backing = dict({{"Class", ns("KRPageElement")}, {"FillColor", ns("255,0,0,1")}});
    auto photo = dict({{"Class", ns("KRPageElement")}, {"BorderColor", ns("0,0,255,1")}, {"BorderLeft", num(5)}});
    return compound(&page,
                    {{"BackingMask", backing}, {"PrimaryElement", photo}, {"UniformInset", num(0.1)},
                     {"BackingMaskIsRegionMask", NSNumber::numberWithBool(regionMask)}},
                    {100, 100});
}

struct Pixels {
    explicit Pixels(CGImageRef image) : data(4 * 100 * 100, 0) {
        CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
        CGContextRef c = CGBitmapContextCreate(data.data(), 100, 100, 8, 400, space, kCGImageAlphaPremultipliedLast);
        CGContextDrawImage(c, CGRectMake(0, 0, 100, 100), image);
        CGContextRelease(c);
        CGColorSpaceRelease(space);
    }
    std::vector<uint8_t> rgba(int x, int y) const {  // y up
        const uint8_t *p = &data[(size_t(99 - y) * 100 + x) * 4];
        return {p[0], p[1], p[2], p[3]};
    }
    std::vector<uint8_t> data;
};

TEST(CompoundElement, RegionMasksShowThePhotoOnlyWhereItDraws) {
    const std::vector<uint8_t> red{255, 0, 0, 255}, blue{0, 0, 255, 255}, clear{0, 0, 0, 0};
    struct Case {
        bool region;
        std::vector<uint8_t> inside, border, outside;
    } cases[] = {{true, clear, blue, red}, {false, red, blue, red}};
    for (const Case &c : cases) {
        FramePage page;
        auto e = layered(page, c.region);
        ASSERT_TRUE(e && e->backingMask() && e->primaryElement());
        EXPECT_EQ(e->primaryElement()->enclosingElement(), e.get());
        CGImageRef image = e->_compositeImageWithAlpha(1, 1, 1);
        ASSERT_TRUE(image);
        Pixels p(image);
        EXPECT_EQ(p.rgba(50, 50), c.inside) << c.region;
        EXPECT_EQ(p.rgba(12, 50), c.border) << c.region;
        EXPECT_EQ(p.rgba(5, 50), c.outside) << c.region;
        CGImageRelease(image);
    }
}

TEST(CompoundElement, OneCompositePerScale) {
    FramePage page;
    auto e = layered(page, false);
    uint8_t pixels[4 * 400 * 400] = {};
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(pixels, 400, 400, 8, 1600, space, kCGImageAlphaPremultipliedLast);
    e->fillPageContext(c, nullptr, {0, 0}, 1, 1, false, 1);
    CGImageRef first = CGImageRetain(e->compositedImage());  // held, so that no new image takes its address
    ASSERT_TRUE(first);
    e->fillPageContext(c, nullptr, {0, 0}, 1, 1, false, 1);
    EXPECT_EQ(e->compositedImage(), first);
    e->fillPageContext(c, nullptr, {0, 0}, 1, 2, false, 1);
    EXPECT_NE(e->compositedImage(), first);
    EXPECT_EQ(CGImageGetWidth(e->compositedImage()), 200u);
    CGImageRelease(first);
    // During a live change the composite is reused at any scale; no thumbnail is made.
    page.displayChanging = true;
    CGImageRef kept = CGImageRetain(e->compositedImage());
    e->fillPageContext(c, nullptr, {0, 0}, 1, 3, false, 1);
    EXPECT_EQ(e->compositedImage(), kept);
    CGImageRelease(kept);
    e->fillPageContext(c, nullptr, {0, 0}, 1, 1, false, 0);
    EXPECT_FALSE(e->compositedThumb());
    page.displayChanging = false;
    e->fillPageContext(c, nullptr, {0, 0}, 1, 1, false, 0);
    CGImageRef thumb = CGImageRetain(e->compositedThumb());
    ASSERT_TRUE(thumb);
    e->fillPageContext(c, nullptr, {0, 0}, 1, 2, false, 0);
    EXPECT_EQ(e->compositedThumb(), thumb);
    CGImageRelease(thumb);
    e->clearElementCache(false);
    EXPECT_FALSE(e->compositedImage());
    EXPECT_FALSE(e->compositedThumb());
    CGContextRelease(c);
    CGColorSpaceRelease(space);
}

TEST(CompoundElement, HugeFramesMakeNoComposite) {
    FramePage page;
    for (NSSize size : {NSSize{1e6, 1e6}, NSSize{0.5, 100}, NSSize{20000, 20000}}) {
        auto e = compound(&page, {{"BackingMask", dict({{"Class", ns("KRPageElement")}})}}, size);
        ASSERT_TRUE(e);
        EXPECT_FALSE(e->_compositeImageWithAlpha(1, 1, 1)) << size.width;
    }
}

// A photo element stand-in with an empty hole that counts what it is asked.
struct HoleElement : KRPageElement {
    struct Counts {
        int variants = 0, fills = 0;
    };
    std::shared_ptr<Counts> counts = std::make_shared<Counts>();
    bool hasEmptyHole() const override { return true; }
    void fillHole(const id &) override { ++counts->fills; }
    void applyVariant() override { ++counts->variants; }
    id copyWithZone(void *) const override {
        auto copy = makeRef<HoleElement>();
        copy->initWithElement(*this);
        copy->counts = counts;
        return copy;
    }
};

TEST(CompoundElement, FillingTheHoleAppliesTheVariantForTheOtherShape) {
    struct Case {
        const char *orientation;
        bool portrait;
        int variants;
    } cases[] = {{"VariablePortrait", false, 1}, {"VariablePortrait", true, 0}, {"VariableLandscape", true, 1},
                 {"VariableLandscape", false, 0}, {"Square", true, 0}};
    for (const Case &c : cases) {
        FramePage page;
        page.portrait = c.portrait;
        auto photo = makeRef<HoleElement>();
        photo->setSize({60, 40});
        auto e = KRCompoundElement::compoundWithElement(photo.get(), nullptr, nullptr);
        e->setParent(&page);
        e->setOrientation(ns(c.orientation));
        e->fillHole(makeRef<NSObject>());
        EXPECT_EQ(photo->counts->variants, c.variants) << c.orientation << c.portrait;
        EXPECT_EQ(photo->counts->fills, 1);
        EXPECT_FALSE(e->didApplyVariant());
    }
}

TEST(CompoundElement, DropHighlightAndKeys) {
    FramePage page;
    auto e = layered(page, true);
    EXPECT_FALSE(e->drawsHighlightBorder());
    page.target = e.get();
    EXPECT_TRUE(e->drawsHighlightBorder());

    auto off = compound(&page, {{"InsetSelection", NSNumber::numberWithBool(false)},
                                {"BackingMaskInOverlay", NSNumber::numberWithBool(true)},
                                {"PrimaryElement", dict({{"Class", ns("KRPageElement")}})}});
    auto d = NSMutableDictionary::dictionary();
    off->encodeWithDictionary(d);
    EXPECT_FALSE(kr_cast<NSNumber>(d->objectForKey("InsetSelection"_ns))->boolValue());
    EXPECT_TRUE(kr_cast<NSNumber>(d->objectForKey("BackingMaskInOverlay"_ns))->boolValue());
    EXPECT_FALSE(d->objectForKey("BackingMaskIsRegionMask"_ns));
    EXPECT_FALSE(d->objectForKey("BackingMask"_ns));
    EXPECT_TRUE(kr_cast<NSDictionary>(d->objectForKey("PrimaryElement"_ns)));
    EXPECT_FALSE(d->objectForKey("UniformInset"_ns));

    auto copy = kr_cast<KRCompoundElement>(e->copyWithZone(nullptr));
    ASSERT_TRUE(copy && copy->primaryElement());
    EXPECT_NE(copy->primaryElement(), e->primaryElement());
    EXPECT_EQ(copy->primaryElement()->enclosingElement(), copy.get());
    EXPECT_TRUE(copy->backingMaskIsRegionMask());
    EXPECT_FLOAT_EQ(copy->uniformInset(), 0.1f);
}

}  // namespace

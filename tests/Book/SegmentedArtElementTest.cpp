// Segmented frame art: the gaps between an edge's repeats, the parts' stored
// keys, scaling, validation, and frames rendered into pixels laid out by hand.
#include "BookElementFakes.h"

#include "Book/Elements/KRSegmentedArtElement.h"

#include "platform/Foundation/NSString.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace book_test;

CGContextRef rgbaContext(int w, int h) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, size_t(w), size_t(h), 8, size_t(w) * 4, space,
                                           kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(space);
    return c;
}

// One-colour images by theme name, each of its own size.
struct FramePage : FakePage {
    struct Art {
        uint8_t r, g, b;
        int w, h;
    };
    std::map<std::string, Art> art;
    CGImageRef copyImageResource(const Ref<NSString> &name, NSSize, bool) override {
        auto it = art.find(name->UTF8String());
        if (it == art.end()) return nullptr;
        const Art &a = it->second;
        CGContextRef c = rgbaContext(a.w, a.h);
        CGContextSetRGBFillColor(c, a.r / 255.0f, a.g / 255.0f, a.b / 255.0f, 1);
        CGContextFillRect(c, CGRectMake(0, 0, a.w, a.h));
        CGImageRef image = CGBitmapContextCreateImage(c);
        CGContextRelease(c);
        return image;
    }
};

// The rendered frame's pixels, y up.
struct Pixels {
    explicit Pixels(CGImageRef image)
        : w(int(CGImageGetWidth(image))), h(int(CGImageGetHeight(image))),
          context(rgbaContext(w, h)) {
        CGContextDrawImage(context, CGRectMake(0, 0, w, h), image);
    }
    ~Pixels() { CGContextRelease(context); }
    const uint8_t *at(int x, int y) const {
        return static_cast<const uint8_t *>(CGBitmapContextGetData(context)) + (size_t(h - 1 - y) * w + x) * 4;
    }
    int w, h;
    CGContextRef context;
};

Ref<NSMutableDictionary> frameDictionary(CGFloat width, CGFloat height) {
    return dict({{"Class", ns("KRSegmentedArtElement")}, {"X", num(width / 2)}, {"Y", num(height / 2)},
                 {"Width", num(width)}, {"Height", num(height)}});
}

Ref<KRSegmentedArtElement> frameFrom(const Ref<NSDictionary> &d, KRPageElementPage *page) {
    return kr_cast<KRSegmentedArtElement>(KRPageElement::loadElementFromDict(d, page, nullptr, nullptr));
}

TEST(SegmentedArt, TheGapsOfATiledEdge) {
    // 100 pixels, repeats 30 long, a spacer image: 3 repeats, 10 left in 4 gaps.
    const std::vector<CGFloat> gaps = KRSegmentedTileGaps(100, 30, 0, true);
    ASSERT_EQ(gaps, (std::vector<CGFloat>{3, 2, 3, 2}));
    std::vector<CGFloat> spacers, repeats;
    CGFloat p = 0;
    for (CGFloat gap : gaps) spacers.push_back(p), repeats.push_back(p + gap), p += gap + 30;
    EXPECT_EQ(spacers, (std::vector<CGFloat>{0, 33, 65, 98}));
    EXPECT_EQ(repeats, (std::vector<CGFloat>{3, 35, 68, 100}));
    // Without a spacer image the repeats run past the end: 4 repeats and no gaps, 5 rounds.
    EXPECT_EQ(KRSegmentedTileGaps(100, 30, 0, false), (std::vector<CGFloat>(5, 0)));
    // Whole gaps: 20 left in 4 gaps of 5. A minimum of 10 leaves room for 2 repeats: 40 in 3 gaps of 13.33,
    // taken as 14, 13, 14.
    EXPECT_EQ(KRSegmentedTileGaps(110, 30, 0, true), (std::vector<CGFloat>(4, 5)));
    EXPECT_EQ(KRSegmentedTileGaps(100, 30, 10, true), (std::vector<CGFloat>{14, 13, 14}));
    // 97: 7 left in 4 gaps, one odd gap at the end made large: 2, 1, 2, 2.
    EXPECT_EQ(KRSegmentedTileGaps(97, 30, 0, true), (std::vector<CGFloat>{2, 1, 2, 2}));
    // Nothing to repeat.
    EXPECT_TRUE(KRSegmentedTileGaps(100, 0, 0, true).empty());
    EXPECT_TRUE(KRSegmentedTileGaps(NAN, 30, 0, true).empty());
}

TEST(SegmentedArt, PartsWriteTheirKeysUnderTheirConditions) {
    FramePage page;
    auto d = frameDictionary(100, 50);
    d->setObject(dict({{"Image", ns("corner")}}), "UpperLeftCorner"_ns);
    d->setObject(dict({{"Image", ns("edge")}, {"Width", num(10)}, {"Height", num(20)}, {"Rotation", num(90)},
                       {"MirrorVertical", NSNumber::numberWithBool(true)}, {"SpacerImage", ns("dot")},
                       {"SpacerMinimum", num(-4)}, {"IsTiled", NSNumber::numberWithBool(true)}}),
                 "LeftEdge"_ns);
    d->setObject(dict({{"Width", num(3)}}), "TopEdge"_ns);  // no image: writes nothing
    d->setObject(NSNumber::numberWithBool(true), "ReverseEdgeOrder"_ns);
    auto frame = frameFrom(d, &page);
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->isSegmentedElement());
    EXPECT_TRUE(frame->reverseEdgeOrder());
    EXPECT_FALSE(frame->fillElementFirst());
    EXPECT_EQ(frame->edge(KRSegmentedPart::kLeftEdge)->spacerMinimum(), 0);  // a negative minimum reads as 0
    auto out = NSMutableDictionary::dictionary();
    frame->encodeWithDictionary(out);
    auto corner = kr_cast<NSDictionary>(out->objectForKey("UpperLeftCorner"_ns));
    EXPECT_EQ(corner->count(), 1u);  // only "Image"
    auto left = kr_cast<NSDictionary>(out->objectForKey("LeftEdge"_ns));
    for (const char *key : {"Image", "Width", "Height", "Rotation", "MirrorVertical", "ImageOffset", "EdgeBeginOffset",
                            "EdgeEndOffset", "SpacerImage", "IsTiled"})
        EXPECT_TRUE(left->objectForKey(ns(key))) << key;
    for (const char *key : {"MirrorHorizontal", "SpacerMinimum"}) EXPECT_FALSE(left->objectForKey(ns(key))) << key;
    EXPECT_EQ(kr_cast<NSDictionary>(out->objectForKey("TopEdge"_ns))->count(), 0u);
    EXPECT_FALSE(out->objectForKey("LowerLeftCorner"_ns));
    EXPECT_TRUE(kr_cast<NSNumber>(out->objectForKey("ReverseEdgeOrder"_ns))->boolValue());
    EXPECT_FALSE(out->objectForKey("FillElementFirst"_ns));
    // Edges know their corners; corners have none.
    EXPECT_EQ(KRSegmentedPart::firstCornerForEdge(KRSegmentedPart::kTopEdge), KRSegmentedPart::kUpperLeft);
    EXPECT_EQ(KRSegmentedPart::secondCornerForEdge(KRSegmentedPart::kRightEdge), KRSegmentedPart::kUpperRight);
    EXPECT_EQ(KRSegmentedPart::firstCornerForEdge(KRSegmentedPart::kLowerLeft), -1);
    // A copy has its own parts with the same values.
    auto copy = kr_cast<KRSegmentedArtElement>(frame->copyElement());
    EXPECT_NE(copy->edge(KRSegmentedPart::kLeftEdge), frame->edge(KRSegmentedPart::kLeftEdge));
    EXPECT_FLOAT_EQ(copy->edge(KRSegmentedPart::kLeftEdge)->rotation(), 90);
    EXPECT_TRUE(copy->edge(KRSegmentedPart::kLeftEdge)->tile());
}

TEST(SegmentedArt, APartWithoutASizeCoversOnePixelAndScalingDoublesSizesAndOffsets) {
    FramePage page;
    auto d = frameDictionary(100, 50);
    d->setObject(dict({{"Image", ns("corner")}}), "LowerLeftCorner"_ns);
    d->setObject(dict({{"Image", ns("edge")}, {"Width", num(10)}, {"Height", num(20)}, {"ImageOffset", num(3)},
                       {"EdgeBeginOffset", num(-2)}, {"EdgeEndOffset", num(1.5)}, {"SpacerMinimum", num(4)}}),
                 "BottomEdge"_ns);
    auto frame = frameFrom(d, &page);
    frame->_ensureComponentsAreLoadedAtScale(3);
    EXPECT_EQ(frame->part(KRSegmentedPart::kLowerLeft)->scaledSize(), NSMakeSize(1, 1));
    KRSegmentedEdge *bottom = frame->edge(KRSegmentedPart::kBottomEdge);
    EXPECT_EQ(bottom->scaledSize(), NSMakeSize(30, 60));
    EXPECT_FLOAT_EQ(bottom->scaledOffset(), 9);
    EXPECT_FLOAT_EQ(bottom->scaledBeginOffset(), -6);
    EXPECT_FLOAT_EQ(bottom->scaledEndOffset(), 4);  // floor(4.5)
    EXPECT_FLOAT_EQ(bottom->scaledSpacerMinimum(), 12);
    frame->adjustToHorizontalScale(2, 0.5f);
    EXPECT_FLOAT_EQ(bottom->width(), 20);
    EXPECT_FLOAT_EQ(bottom->height(), 40);
    EXPECT_FLOAT_EQ(bottom->imageOffset(), 6);
    EXPECT_FLOAT_EQ(bottom->edgeBeginOffset(), -4);
    EXPECT_FLOAT_EQ(bottom->edgeEndOffset(), 3);
    EXPECT_FLOAT_EQ(bottom->spacerMinimum(), 8);
}

TEST(SegmentedArt, ValidationReportsMissingImagesAndSpacersThatFitNeitherWay) {
    FramePage page;
    page.resources = {{"edge", "/t/edge.png"}, {"thin", "/t/thin.png"}, {"odd", "/t/odd.png"}};
    page.art = {{"edge", {255, 0, 0, 10, 20}}, {"thin", {0, 0, 255, 4, 20}}, {"odd", {0, 0, 255, 4, 7}}};
    struct Case {
        const char *spacer;
        bool valid;
        const char *report;
    } cases[] = {{"thin", true, ""},
                 {"odd", false, "Page Page-Test, Element: -1: spacer odd ({4, 7}) does not fit its edge edge ({10, 20})\n"},
                 {"gone", false, "Page Page-Test, Element: -1: image resource gone does not exist in theme\n"}};
    for (const auto &c : cases) {
        auto d = frameDictionary(100, 50);
        d->setObject(dict({{"Image", ns("edge")}, {"SpacerImage", ns(c.spacer)}}), "RightEdge"_ns);
        d->setObject(dict({{"Image", ns("missing-corner")}}), "UpperLeftCorner"_ns);  // corners are not checked
        auto frame = frameFrom(d, &page);
        auto report = NSMutableString::string();
        EXPECT_EQ(frame->validate(report), c.valid) << c.spacer;
        if (std::string(c.spacer) != "gone") EXPECT_EQ(std::string(report->UTF8String()), c.report) << c.spacer;
        else EXPECT_EQ(std::string(report->UTF8String()).rfind(c.report, 0), 0u) << report->UTF8String();
    }
}

TEST(SegmentedArt, EdgesWithoutCornersMeetInMitreJoints) {
    FramePage page;
    page.art = {{"red", {255, 0, 0, 10, 10}}, {"blue", {0, 0, 255, 10, 10}}};
    auto d = frameDictionary(60, 40);
    d->setObject(dict({{"Image", ns("red")}, {"Width", num(10)}, {"Height", num(10)}}), "LeftEdge"_ns);
    d->setObject(dict({{"Image", ns("blue")}, {"Width", num(10)}, {"Height", num(10)}}), "BottomEdge"_ns);
    auto frame = frameFrom(d, &page);
    frame->_ensureComponentsAreLoadedAtScale(1);
    frame->_updateCompositedImageWithAlpha(1, 1, 1);
    ASSERT_TRUE(frame->compositedImage());
    Pixels px(frame->compositedImage());
    ASSERT_EQ(px.w, 60);
    ASSERT_EQ(px.h, 40);
    EXPECT_EQ(px.at(2, 8)[0], 255);   // above the diagonal: the left edge
    EXPECT_EQ(px.at(8, 2)[2], 255);   // below it: the bottom edge
    EXPECT_EQ(px.at(5, 30)[0], 255);  // the left edge, stretched up the side
    EXPECT_EQ(px.at(40, 5)[2], 255);
    EXPECT_EQ(px.at(30, 20)[3], 0);  // the inside stays clear
}

TEST(SegmentedArt, ABeginOffsetStartsAStretchedEdgeEarlier) {
    FramePage page;
    page.art = {{"red", {255, 0, 0, 2, 2}}};
    for (double begin : {0.0, -5.0}) {
        auto d = frameDictionary(60, 50);
        // Corners without pictures still take their room: 10 x 10 at both ends of the left side.
        d->setObject(dict({{"Image", ns("none")}, {"Width", num(10)}, {"Height", num(10)}}), "LowerLeftCorner"_ns);
        d->setObject(dict({{"Image", ns("none")}, {"Width", num(10)}, {"Height", num(10)}}), "UpperLeftCorner"_ns);
        d->setObject(dict({{"Image", ns("red")}, {"Width", num(10)}, {"Height", num(10)}, {"EdgeBeginOffset", num(begin)}}),
                     "LeftEdge"_ns);
        auto frame = frameFrom(d, &page);
        frame->_ensureComponentsAreLoadedAtScale(1);
        frame->_updateCompositedImageWithAlpha(1, 1, 1);
        Pixels px(frame->compositedImage());
        // Without the offset the edge runs from 10 to 40; with -5 from 5 to 40.
        EXPECT_EQ(px.at(5, 7)[3], begin == 0 ? 0 : 255) << begin;
        EXPECT_EQ(px.at(5, 12)[0], 255) << begin;
        EXPECT_EQ(px.at(5, 38)[0], 255) << begin;
        EXPECT_EQ(px.at(5, 42)[3], 0) << begin;
    }
}

TEST(SegmentedArt, TiledRepeatsAndSpacersLandOnWholePixels) {
    FramePage page;
    page.art = {{"red", {255, 0, 0, 30, 10}}, {"green", {0, 255, 0, 1, 1}}};
    auto d = frameDictionary(100, 40);
    d->setObject(dict({{"Image", ns("red")}, {"Width", num(30)}, {"Height", num(10)}, {"SpacerImage", ns("green")},
                       {"IsTiled", NSNumber::numberWithBool(true)}}),
                 "BottomEdge"_ns);
    auto frame = frameFrom(d, &page);
    frame->_ensureComponentsAreLoadedAtScale(1);
    frame->_updateCompositedImageWithAlpha(1, 1, 1);
    Pixels px(frame->compositedImage());
    // Gaps 3, 2, 3, 2: spacers at 0-2, 33-34, 65-67, 98-99; repeats at 3-32, 35-64, 68-97.
    for (int x : {0, 2, 33, 34, 65, 67, 98, 99}) EXPECT_EQ(px.at(x, 5)[1], 255) << x;
    for (int x : {3, 32, 35, 64, 68, 97}) EXPECT_EQ(px.at(x, 5)[0], 255) << x;
}

TEST(SegmentedArt, AFrameTooLargeForABufferIsNotMade) {
    FramePage page;
    page.art = {{"red", {255, 0, 0, 2, 2}}};
    auto d = frameDictionary(1e6, 1e6);
    d->setObject(dict({{"Image", ns("red")}, {"Width", num(10)}, {"Height", num(10)}}), "LeftEdge"_ns);
    auto frame = frameFrom(d, &page);
    frame->_ensureComponentsAreLoadedAtScale(1);
    frame->_updateCompositedImageWithAlpha(1, 1, 1);
    EXPECT_FALSE(frame->compositedImage());
    EXPECT_FLOAT_EQ(frame->compositedImageScale(), 1);
}

TEST(SegmentedArt, DrawingPutsTheFrameAtThePointAndTheSelectionAroundIt) {
    FramePage page;
    page.art = {{"red", {255, 0, 0, 2, 2}}};
    auto d = frameDictionary(20, 20);
    d->setObject(dict({{"Image", ns("red")}, {"Width", num(4)}, {"Height", num(4)}}), "LeftEdge"_ns);
    auto frame = frameFrom(d, &page);
    CGContextRef c = rgbaContext(40, 40);
    frame->fillPageContext(c, nullptr, NSMakePoint(10, 10), 1, 1, false, 1);
    auto *bytes = static_cast<const uint8_t *>(CGBitmapContextGetData(c));
    auto at = [&](int x, int y) { return bytes + (size_t(39 - y) * 40 + x) * 4; };
    EXPECT_EQ(at(11, 20)[0], 255);  // the left edge, 4 wide, from x 10
    EXPECT_EQ(at(16, 20)[3], 0);
    EXPECT_EQ(at(5, 20)[3], 0);
    EXPECT_TRUE(frame->compositedImage());
    frame->clearElementCache(true);
    EXPECT_FALSE(frame->compositedImage());
    frame->drawSelectionInContext(c, NSMakePoint(10, 10), 1);
    EXPECT_GT(at(4, 20)[2], 150);  // the selection's blue line at x 4
    CGContextRelease(c);
    EXPECT_NE(std::string(frame->description()->UTF8String()).find("{x=0.000000,y=0.000000}"), std::string::npos);
}

}  // namespace

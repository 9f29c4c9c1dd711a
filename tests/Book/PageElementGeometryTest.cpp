// Where an element lies on its page, its derived rectangles, knobs, live
// resizing and rotating, snapping, hit tests and corners. Expected values are
// worked out by hand from the element's rectangle.
#include "BookElementFakes.h"

#include <gtest/gtest.h>

namespace {

Ref<KRPageElement> element(FakePage &page, NSRect frame) {
    auto e = makeRef<KRPageElement>();
    e->setParent(&page);
    e->setSizeAndLocation(frame);
    return e;
}

void expectRect(NSRect r, NSRect want, const char *what) {
    EXPECT_NEAR(r.origin.x, want.origin.x, 1e-3) << what;
    EXPECT_NEAR(r.origin.y, want.origin.y, 1e-3) << what;
    EXPECT_NEAR(r.size.width, want.size.width, 1e-3) << what;
    EXPECT_NEAR(r.size.height, want.size.height, 1e-3) << what;
}

TEST(PageElementGeometry, QuarterTurnsExchangeWidthAndHeight) {
    FakePage page;
    struct Case {
        float degrees;
        bool exchanged;
    } cases[] = {{90, true}, {-90, true}, {270, false}, {-270, false}, {89.99f, false}, {0, false}};
    for (const auto &c : cases) {
        auto e = element(page, {{0, 0}, {100, 40}});
        e->setRotation(c.degrees);
        NSRect want = c.exchanged ? NSRect{{30, -30}, {40, 100}} : NSRect{{0, 0}, {100, 40}};
        expectRect(e->rotatedDrawingRect(1), want, "rotated");
        expectRect(e->cropRect(1), want, "crop");
    }
}

TEST(PageElementGeometry, MirroredPagesAndBindingMargins) {
    FakePage page;
    auto e = element(page, {{10, 0}, {100, 50}});
    e->setRotation(20);
    e->setShouldFlipX(true);
    expectRect(e->drawingRect(1), {{490, 0}, {100, 50}}, "flipped");
    EXPECT_FLOAT_EQ(e->rotation(), -20);
    e->setShouldFlipX(false);
    page.binding = {18, 0};
    auto bound = element(page, {{0, 0}, {100, 50}});
    expectRect(bound->drawingRect(1), {{18, 0}, {100, 50}}, "right-hand page");
    expectRect(bound->drawingRect(2), {{36, 0}, {200, 100}}, "right-hand page at scale 2");
    page.binding = {0, 18};
    expectRect(bound->drawingRect(1), {{0, 18}, {100, 50}}, "calendar page laid above");
}

TEST(PageElementGeometry, DerivedRectangles) {
    FakePage page;
    auto e = element(page, {{100, 100}, {200, 100}});
    expectRect(e->drawingRectWithBorders(1), {{100, 100}, {200, 100}}, "no borders");
    expectRect(e->drawingRectWithSelection(1), {{94, 94}, {212, 112}}, "selection");
    e->setReflectionEnabled(true);
    expectRect(e->drawingRectWithReflection(1), {{100, 55}, {200, 145}}, "reflection");
    expectRect(e->drawingRectWithReflection(2), {{200, 110}, {400, 290}}, "reflection at 2");
}

TEST(PageElementGeometry, SelectionInsetsArePercentOfTheSize) {
    FakePage page;
    auto e = element(page, {{0, 0}, {200, 100}});
    e->setSelectionInsets({{10, 20}, {0, 0}});
    e->updatePath();
    expectRect(e->selectionPathBounds(), {{20, 20}, {180, 80}}, "selection path");
    expectRect(e->pathBounds(), {{0, 0}, {200, 100}}, "path");
}

TEST(PageElementGeometry, KnobEightKeepsTheUpperLeftCorner) {
    FakePage page;
    auto e = element(page, {{0, 0}, {100, 50}});
    e->prepareForLiveAlteration({100, 0});
    EXPECT_EQ(page.customized, 1);
    // 30 to the right of and 10 below the lower-right corner, drawn at scale 2.
    EXPECT_EQ(e->resizeByMovingKnob(8, {260, -20}, 2, false), 8);
    expectRect(e->drawingRect(1), {{0, -15}, {130, 65}}, "knob 8");
    e->prepareForLiveAlteration({100, 0});
    EXPECT_EQ(page.customized, 1);  // already a customised page
}

TEST(PageElementGeometry, KnobTableOfAnchors) {
    FakePage page;
    struct Case {
        int knob;
        NSPoint to;
        NSRect want;
    } cases[] = {
        {1, {-20, 60}, {{-20, 0}, {120, 60}}},   // lower-right stays; the larger delta (x 20 > y 10) decides
        {2, {50, 75}, {{-25, 0}, {150, 75}}},    // bottom stays, centred in x
        {3, {110, 70}, {{0, 0}, {140, 70}}},     // lower-left stays
        {4, {-50, 25}, {{-50, -13}, {150, 75}}}, // right edge stays, centred in y (floored)
        {6, {-10, -5}, {{-10, -5}, {110, 55}}},  // upper-right stays
        {7, {50, -25}, {{-25, -25}, {150, 75}}}, // top stays
        {0, {500, 500}, {{0, 0}, {100, 50}}},    // no knob: unchanged, about the centre
    };
    for (const auto &c : cases) {
        auto e = element(page, {{0, 0}, {100, 50}});
        e->prepareForLiveAlteration({0, 0});
        e->resizeByMovingKnob(c.knob, c.to, 1, false);
        expectRect(e->drawingRect(1), c.want, ("knob " + std::to_string(c.knob)).c_str());
    }
}

TEST(PageElementGeometry, ResizeAboutTheCentreIsFloored) {
    FakePage page;
    auto e = element(page, {{0, 0}, {100, 50}});
    e->prepareForLiveAlteration({0, 0});
    e->resizeByMovingKnob(5, {115, 25}, 1, true);  // factor 1.15: 115 x 57.5 about (50, 25)
    expectRect(e->drawingRect(1), {{-8, -4}, {115, 57}}, "about centre");
}

TEST(PageElementGeometry, ResizeFromAnEmptyBaseChangesNothing) {
    FakePage page;
    auto e = element(page, {{5, 5}, {0, 50}});
    e->prepareForLiveAlteration({0, 0});
    e->resizeByMovingKnob(8, {100, 100}, 1, false);
    expectRect(e->drawingRect(1), {{5, 5}, {0, 50}}, "empty base");
}

TEST(PageElementGeometry, RotatingByAKnobMeasuresFromTheCentre) {
    FakePage page;
    auto e = element(page, {{0, 0}, {100, 50}});
    e->setRotation(10);
    e->prepareForLiveAlteration({100, 25});  // centre (50, 25): base direction +x
    struct Case {
        NSPoint drag;  // at scale 2
        float rotation;
    } cases[] = {{{100, 150}, 100}, {{100, -50}, -80}, {{0, 50}, 190}, {{200, 150}, 55}, {{100, 50}, 55}};
    for (const auto &c : cases) {
        e->rotateByMovingKnob(3, c.drag, 2);
        EXPECT_NEAR(e->rotation(), c.rotation, 1e-3) << c.drag.x << "," << c.drag.y;
    }
}

TEST(PageElementGeometry, KnobsAnswerOnlyInResizeOrRotateMode) {
    FakePage page;
    auto e = element(page, {{100, 100}, {100, 50}});
    // Selection rectangle (94, 94, 112, 62): knob 8 at (206, 94), knob 2 at (150, 156).
    EXPECT_EQ(e->knobUnderPoint({206, 94}), 0);
    e->setResizeModeEnabled(true);
    EXPECT_EQ(e->knobUnderPoint({206, 94}), 8);
    EXPECT_EQ(e->knobUnderPoint({153, 159}), 2);
    EXPECT_EQ(e->knobUnderPoint({150, 125}), 0);
    e->setResizeModeEnabled(false);
    e->setRotateModeEnabled(true);
    e->setRotation(90);  // knob 8 turns to the upper right: (150 + 31, 125 + 56)
    EXPECT_EQ(e->knobUnderPoint({181, 181}), 8);
    EXPECT_EQ(e->knobUnderPoint({206, 94}), 0);
}

TEST(PageElementGeometry, FlippedKnobs) {
    const int horizontal[9] = {0, 3, 2, 1, 5, 4, 8, 7, 6};
    const int vertical[9] = {0, 6, 7, 8, 4, 5, 1, 2, 3};
    for (int knob = 0; knob <= 8; ++knob) {
        EXPECT_EQ(KRPageElement::flipKnob(knob, true), horizontal[knob]) << knob;
        EXPECT_EQ(KRPageElement::flipKnob(knob, false), vertical[knob]) << knob;
    }
}

TEST(PageElementGeometry, HitTestsTurnWithTheElement) {
    FakePage page;
    auto e = element(page, {{0, 0}, {100, 20}});
    EXPECT_TRUE(e->containsPoint({90, 10}));
    EXPECT_FALSE(e->containsPoint({50, 50}));
    e->setRotation(90);  // now 20 wide and 100 high about (50, 10)
    EXPECT_TRUE(e->containsPoint({50, 50}));
    EXPECT_FALSE(e->containsPoint({90, 10}));
    EXPECT_TRUE(e->intersectsRect({{55, 55}, {10, 10}}, 1));
    EXPECT_FALSE(e->intersectsRect({{70, 0}, {10, 10}}, 1));
    e->setRotation(0);
    e->setMoveModeEnabled(true);  // the selection frame counts, plus 1
    EXPECT_TRUE(e->containsPoint({106.5f, 10}));
    EXPECT_FALSE(e->containsPoint({107.5f, 10}));
}

TEST(PageElementGeometry, SnappingMovesOrResizesOntoGuides) {
    FakePage page;
    struct Case {
        KRPageElementEdges edges;
        bool resize;
        NSRect want;
    } cases[] = {
        {{5, 0, 0, 0}, false, {{5, 30}, {100, 50}}},    // left guide: moved
        {{5, 0, 0, 0}, true, {{5, 30}, {115, 50}}},     // left guide: right edge stays
        {{0, 150, 0, 0}, false, {{50, 30}, {100, 50}}}, // right guide
        {{0, 150, 0, 0}, true, {{20, 30}, {130, 50}}},  // right guide: left edge stays
        {{0, 0, 100, 10}, false, {{20, 10}, {100, 50}}}, // bottom wins over top
        {{0, 0, 100, 0}, true, {{20, 30}, {100, 70}}},  // top guide grows upward
    };
    for (const auto &c : cases) {
        auto e = element(page, {{20, 30}, {100, 50}});
        e->setSnapEdges(c.edges);
        e->snapToEdgesByResizing(c.resize);
        expectRect(e->drawingRect(1), c.want, "snap");
    }
}

TEST(PageElementGeometry, CornersAtScale) {
    FakePage page;
    auto e = element(page, {{0, 0}, {100, 50}});
    EXPECT_FALSE(e->elementCornersAtScale(2, {{0, 0}, {200, 100}}).isShaped);
    e->setUpperLeftCornerRadius(-12);
    e->setLowerRightCornerInset({3, 4});
    auto c = e->elementCornersAtScale(2, {{0, 0}, {200, 100}});
    EXPECT_FLOAT_EQ(c.upperLeftRadius, -24);
    EXPECT_FLOAT_EQ(c.upperLeftConvexRadius, 0);
    EXPECT_TRUE(c.isShaped);
    EXPECT_EQ(c.lowerRight, (NSPoint{194, 8}));
    EXPECT_EQ(c.upperLeft, (NSPoint{0, 100}));
}

TEST(PageElementGeometry, MovingLandsOnWholePoints) {
    FakePage page;
    auto e = element(page, {{10.5f, 20.25f}, {10, 10}});
    e->moveX(1.25f, -0.5f);
    EXPECT_EQ(e->location(), (NSPoint{11, 19}));
}

}  // namespace

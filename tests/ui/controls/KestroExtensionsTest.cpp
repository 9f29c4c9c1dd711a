// Helpers on platform classes: split fractions, colour strings, packed
// version numbers, the prefix test, subviews, tracking and rounded paths.
#include "ui/controls/KestroExtensions.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {
class ExtensionsFixture : public ::testing::Test {
protected:
    void SetUp() override {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(800, 600), 1));
        NSApplication::sharedApplication();
    }
    void TearDown() override { NSApplication::resetSharedApplication(); }
};

Ref<NSSplitView> splitOf(CGFloat width, CGFloat height, bool vertical, NSSize a, NSSize b) {
    auto split = makeRef<NSSplitView>(NSMakeRect(0, 0, width, height));
    split->setIsPaneSplitter(false);  // a 1-point divider
    split->setVertical(vertical);
    split->addSubview(makeRef<NSView>(NSMakeRect(0, 0, a.width, a.height)));
    split->addSubview(makeRef<NSView>(NSMakeRect(0, 0, b.width, b.height)));
    return split;
}
}  // namespace

using SplitFractionTest = ExtensionsFixture;

TEST_F(SplitFractionTest, QuarterOfA401PointSplitGives300And100) {
    auto split = splitOf(401, 50, true, {200, 50}, {200, 50});
    ASSERT_EQ(split->dividerThickness(), 1);
    resizeSubviewsToPercentage(split.get(), 0.25f);
    auto views = split->subviewList();
    EXPECT_EQ(views[0]->frame().size.width, 300);
    EXPECT_EQ(views[1]->frame().size.width, 100);
    EXPECT_FLOAT_EQ(getSplitPercentage(split.get()), 0.25f);
}

TEST_F(SplitFractionTest, HorizontalSplitUsesHeights) {
    auto split = splitOf(50, 201, false, {50, 100}, {50, 100});
    resizeSubviewsToPercentage(split.get(), 0.5f);
    auto views = split->subviewList();
    EXPECT_EQ(views[0]->frame().size.height, 100);
    EXPECT_EQ(views[1]->frame().size.height, 100);
}

TEST_F(SplitFractionTest, ZeroSizedSubviewsReadZeroNotNaN) {
    auto split = splitOf(0, 0, true, {0, 0}, {0, 0});
    float p = getSplitPercentage(split.get());
    EXPECT_FALSE(std::isnan(p));
    EXPECT_EQ(p, 0.0f);
    resizeSubviewsToPercentage(split.get(), 0.5f);  // no room at all: sizes stay non-negative
    EXPECT_GE(split->subviewList()[1]->frame().size.width, 0);
    auto lonely = makeRef<NSSplitView>(NSMakeRect(0, 0, 100, 100));
    EXPECT_EQ(getSplitPercentage(lonely.get()), 0.0f);
    resizeSubviewsToPercentage(lonely.get(), 0.5f);  // fewer than two subviews: nothing
}

TEST(VersionNumberTest, DottedTextsPackOneDigitPerNibble) {
    struct Case { const char *text; uint32_t expected; } cases[] = {
        {"10.5.2", 0x1052}, {"8", 0x0800}, {"", 0}, {"123.4.5", 0x2345}, {"8.1", 0x0810},
        {"1.17.18", 0x0112}, {"x.1.2", 0}, {"99999999999.1", 0x4710}  /* saturated at 2147483647 */, {"3..4", 0x0300},
    };
    for (const auto &c : cases)
        EXPECT_EQ(versionNumberRepresentedByDottedString(NSSTR(c.text)), c.expected) << c.text;
}

TEST(PrefixTest, CaseAndDiacriticsAreIgnoredAndOnlyTheStartCounts) {
    struct Case { const char *string, *prefix; bool expected; } cases[] = {
        {"Éclair", "ecl", true}, {"xabc", "abc", false}, {"abc", "", false},
        {"Summer", "SUM", true}, {"ab", "abc", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(caseInsensitiveDiacriticalHasPrefix(NSSTR(c.string), NSSTR(c.prefix)), c.expected)
            << c.string << " / " << c.prefix;
}

TEST(ColorStringTest, WrittenAndReadBackLosesUnderOneStep) {
    auto red = NSColor::colorWithCalibratedRed(1, 0, 0, 1);
    EXPECT_EQ(stringRepresentingColor(red.get())->UTF8String(), "255.000000,0.000000,0.000000,1.000000");
    auto c = NSColor::colorWithCalibratedRed(0.3, 0.6, 0.9, 0.5);
    auto text = stringRepresentingColor(c.get());
    EXPECT_EQ(text->UTF8String(), "76.000000,153.000000,229.000000,0.500000");  // floor(255 x)
    auto back = colorRepresentedByString(text);
    EXPECT_NEAR(back->redComponent(), 0.3, 1.0 / 255);
    EXPECT_NEAR(back->greenComponent(), 0.6, 1.0 / 255);
    EXPECT_NEAR(back->blueComponent(), 0.9, 1.0 / 255);
    EXPECT_FLOAT_EQ(back->alphaComponent(), 0.5);
    auto f = colorRepresentedByFloatString(floatStringRepresentingColor(c.get()));
    EXPECT_NEAR(f->greenComponent(), 0.6, 1e-6);
}

TEST(ColorStringTest, ShortAndBadStringsReadMissingPartsAsZeroAndAlphaOne) {
    struct Case { const char *text; double r, g, b, a; } cases[] = {
        {"255", 1, 0, 0, 1}, {"", 0, 0, 0, 1}, {"255,255", 1, 1, 0, 1},
        {"x,51,y,0.25", 0, 0.2, 0, 0.25}, {"0,0,255,0", 0, 0, 1, 0},
    };
    for (const auto &c : cases) {
        auto color = colorRepresentedByString(NSSTR(c.text));
        EXPECT_NEAR(color->redComponent(), c.r, 1e-6) << c.text;
        EXPECT_NEAR(color->greenComponent(), c.g, 1e-6) << c.text;
        EXPECT_NEAR(color->blueComponent(), c.b, 1e-6) << c.text;
        EXPECT_NEAR(color->alphaComponent(), c.a, 1e-6) << c.text;
    }
    EXPECT_NEAR(colorRepresentedByFloatString("0.5"_ns)->alphaComponent(), 1, 1e-6);
}

TEST(ColorStringTest, PatternColourWritesZeros) {
    auto pattern = NSColor::colorWithPatternImage(NSImage::imageWithSize(NSMakeSize(2, 2)));
    EXPECT_EQ(stringRepresentingColor(pattern.get())->UTF8String(), "0.000000,0.000000,0.000000,0.000000");
}

TEST(CountTextTest, ThousandsAreSeparated) {
    EXPECT_EQ(thousandSeparatorFormattedNumber(12345)->UTF8String(), "12,345");
    EXPECT_EQ(thousandSeparatorFormattedNumber(7)->UTF8String(), "7");
}

TEST(UUIDTest, FreshUUIDsDiffer) {
    auto a = generateUUID(), b = generateUUID();
    EXPECT_EQ(a->length(), 36u);
    EXPECT_FALSE(a->isEqual(b));
}

using SubviewHelpersTest = ExtensionsFixture;

TEST_F(SubviewHelpersTest, RemoveAfterIndexKeepsTheHead) {
    struct Case { int index; size_t left; } cases[] = {{1, 2}, {3, 4}, {9, 4}, {-1, 0}, {-7, 0}};
    for (const auto &c : cases) {
        auto parent = makeRef<NSView>(NSMakeRect(0, 0, 100, 100));
        for (int i = 0; i < 4; ++i) parent->addSubview(makeRef<NSView>(NSMakeRect(i, 0, 1, 1)));
        NSView *first = parent->subviewList()[0].get();
        removeSubviewsAfterIndex(parent.get(), c.index);
        ASSERT_EQ(parent->subviewList().size(), c.left) << c.index;
        if (c.left) {
            EXPECT_EQ(parent->subviewList()[0].get(), first);
        }
    }
}

TEST_F(SubviewHelpersTest, AddWithOffsetMovesEachFrame) {
    auto parent = makeRef<NSView>(NSMakeRect(0, 0, 100, 100));
    auto a = makeRef<NSView>(NSMakeRect(1, 2, 3, 4)), b = makeRef<NSView>(NSMakeRect(5, 6, 7, 8));
    addSubviews(parent.get(), NSArray::arrayWithObjects(a, b), NSMakePoint(10, 20));
    EXPECT_TRUE(NSEqualRects(a->frame(), NSMakeRect(11, 22, 3, 4)));
    EXPECT_TRUE(NSEqualRects(b->frame(), NSMakeRect(15, 26, 7, 8)));
    EXPECT_EQ(parent->subviewList()[1].get(), b.get());
    removeAllSubviews(parent.get());
    EXPECT_TRUE(parent->subviewList().empty());
}

using PathHelpersTest = ExtensionsFixture;

TEST_F(PathHelpersTest, ZeroRadiusIsAPlainRectangle) {
    auto path = bezierPathWithRect(NSMakeRect(10, 20, 30, 40), 0);
    EXPECT_TRUE(NSEqualRects(path->bounds(), NSMakeRect(10, 20, 30, 40)));
    auto round = bezierPathWithRect(NSMakeRect(0, 0, 100, 50), 10);
    EXPECT_TRUE(NSEqualRects(round->bounds(), NSMakeRect(0, 0, 100, 50)));
    EXPECT_FALSE(round->containsPoint(NSMakePoint(1, 1))) << "the corner is cut";
    EXPECT_TRUE(round->containsPoint(NSMakePoint(50, 25)));
}

TEST_F(PathHelpersTest, CornerCodesStartAndEndWhereTheTableSays) {
    // (code, flipped) -> start and end points for corner (100, 100), radius 10.
    struct Case { int code; int flipped; NSPoint start, end; } cases[] = {
        {0, 1, {100, 110}, {110, 100}}, {0, 0, {100, 90}, {110, 100}}, {1, 1, {90, 100}, {100, 110}},
        {1, 0, {90, 100}, {100, 90}}, {2, 1, {100, 90}, {90, 100}}, {2, 0, {100, 110}, {90, 100}},
        {3, 1, {110, 100}, {100, 90}}, {3, 0, {110, 100}, {100, 110}}, {4, 1, {110, 100}, {100, 110}},
        {4, 0, {110, 100}, {100, 90}}, {5, 1, {90, 100}, {100, 90}}, {5, 0, {90, 100}, {100, 110}},
        {0, 2, {100, 90}, {110, 100}},  // only 1 counts as flipped
    };
    for (const auto &c : cases) {
        auto path = NSBezierPath::bezierPath();
        addCurvedCorner(path.get(), NSMakePoint(100, 100), true, c.code, 10, c.flipped);
        NSRect box = path->controlPointBounds();
        EXPECT_TRUE(NSPointInRect(c.start, NSInsetRect(box, -0.01, -0.01))) << c.code << "/" << c.flipped;
        EXPECT_NEAR(path->currentPoint().x, c.end.x, 1e-6) << c.code << "/" << c.flipped;
        EXPECT_NEAR(path->currentPoint().y, c.end.y, 1e-6) << c.code << "/" << c.flipped;
        // The start is a tangent point: r away from the corner along one axis.
        auto moved = NSBezierPath::bezierPath();
        moved->moveToPoint(c.start);
        EXPECT_TRUE(NSEqualRects(NSUnionRect(moved->controlPointBounds(), box), box));
    }
    auto odd = NSBezierPath::bezierPath();
    addCurvedCorner(odd.get(), NSMakePoint(100, 100), true, 9, 10, 1);
    EXPECT_TRUE(NSPointInRect(NSZeroPoint, NSInsetRect(odd->controlPointBounds(), -0.01, -0.01)));
}

// Tracks a press in a view: the mouse-down starts the loop, the queued drags
// and release end it.
class TrackingView : public NSView {
public:
    using NSView::NSView;
    NSRect track = NSMakeRect(10, 10, 50, 50);
    bool result = false, didTrack = false, hilite = true;
    int redraws = 0;
    void mouseDown(NSEvent *event) override { result = trackRect(this, track, event, &didTrack, &hilite); }
};

TEST_F(SubviewHelpersTest, TrackingReportsReleaseInsideAndLeavesDidTrackForOutsidePresses) {
    struct Case { NSPoint down, drag, up; bool result, didTrack; } cases[] = {
        {{20, 20}, {30, 30}, {40, 40}, true, true},   // stays inside
        {{20, 20}, {100, 100}, {100, 100}, false, true},  // released outside
        {{20, 20}, {100, 100}, {30, 30}, true, true},  // leaves and comes back
        {{100, 100}, {20, 20}, {20, 20}, false, false},  // starts outside
    };
    for (const auto &c : cases) {
        auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 200, 200), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        auto view = makeRef<TrackingView>(NSMakeRect(0, 0, 200, 200));
        window->setContentView(view);
        window->orderFront(nullptr);
        auto *screen = KRVirtualScreen::current();
        screen->mouseDown(c.down);
        screen->mouseMove(c.drag, true);
        screen->mouseUp(c.up);
        KRVirtualScreen::drain();
        EXPECT_EQ(view->result, c.result);
        EXPECT_EQ(view->didTrack, c.didTrack);
        EXPECT_FALSE(view->hilite) << "hilite is off after the loop";
        window->close();
    }
}

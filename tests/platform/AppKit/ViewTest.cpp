// Views: hit-testing and conversion through flipped, offset and scaled
// coordinate systems; autoresizing; redrawing the union of marked rects.
#include "KitTestSupport.h"

using namespace krtest;

namespace {
class FlippedView : public NSView {
    KR_DECLARE_CLASS(FlippedView, NSView)
public:
    using NSView::NSView;
    FlippedView() = default;
    bool isFlipped() const override { return true; }
};
KR_DEFINE_CLASS(FlippedView, NSView)

class CountingView : public NSView {
    KR_DECLARE_CLASS(CountingView, NSView)
public:
    using NSView::NSView;
    CountingView() = default;
    std::vector<NSRect> drawn;
    void drawRect(NSRect r) override { drawn.push_back(r); }
};
KR_DEFINE_CLASS(CountingView, NSView)

// Promises to paint all of itself, in one colour.
class PaintingView : public NSView {
    KR_DECLARE_CLASS(PaintingView, NSView)
public:
    using NSView::NSView;
    PaintingView() = default;
    bool opaque = true;
    bool isOpaque() const override { return opaque; }
    void drawRect(NSRect r) override {
        NSColor::redColor()->setFill();
        NSRectFill(r);
    }
};
KR_DEFINE_CLASS(PaintingView, NSView)
}  // namespace

class ViewTest : public KitTest {
protected:
    // content (unflipped) > A (bounds origin 10,20) > B (flipped) > C (bounds scaled by 0.5)
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 100, 400, 300), NSTitledWindowMask);
        a = makeRef<NSView>(NSMakeRect(50, 40, 200, 150));
        a->setBoundsOrigin(NSMakePoint(10, 20));
        b = makeRef<FlippedView>(NSMakeRect(20, 30, 100, 80));
        c = makeRef<NSView>(NSMakeRect(10, 10, 40, 20));
        c->setBoundsSize(NSMakeSize(80, 40));
        window->contentView()->addSubview(a);
        a->addSubview(b);
        b->addSubview(c);
    }
    Ref<NSWindow> window;
    Ref<NSView> a, b, c;
};

TEST_F(ViewTest, HitTestAndConversionFollowFlippedOffsetAndScaledSystems) {
    struct Case {
        NSPoint base;
        const char *hit;
        NSPoint local;
    } cases[] = {
        {{60, 70}, "B", {0, 60}},
        {{85, 130}, "B", {25, 0}},   // B's top edge in unflipped A: inside
        {{85, 50}, "A", {45, 30}},   // B's bottom edge: outside
        {{90, 110}, "C", {40, 20}},
        {{45, 70}, "content", {45, 70}},
        {{300, 250}, "content", {300, 250}},
    };
    std::map<std::string, NSView *> byName{{"A", a.get()}, {"B", b.get()}, {"C", c.get()},
                                           {"content", window->contentView()}};
    for (const Case &k : cases) {
        NSView *expected = byName[k.hit];
        NSView *hit = window->frameView()->hitTest(k.base);
        EXPECT_EQ(hit, expected) << k.hit << " at " << KRStringFromPoint(k.base);
        NSPoint local = expected->convertPoint(k.base, nullptr);
        EXPECT_NEAR(local.x, k.local.x, 1e-4) << k.hit;
        EXPECT_NEAR(local.y, k.local.y, 1e-4) << k.hit;
        NSPoint back = expected->convertPointToView(local, nullptr);
        EXPECT_NEAR(back.x, k.base.x, 1e-4);
        EXPECT_NEAR(back.y, k.base.y, 1e-4);
    }
    EXPECT_EQ(c->convertRectToView(c->bounds(), nullptr), NSMakeRect(70, 100, 40, 20));
    EXPECT_EQ(c->convertRect(NSMakeRect(70, 100, 40, 20), nullptr), c->bounds());
    NSPoint inA = a->convertPoint(NSMakePoint(40, 20), c.get());
    EXPECT_NEAR(inA.x, 50, 1e-4);
    EXPECT_NEAR(inA.y, 90, 1e-4);
    EXPECT_TRUE(b->isFlippedOnScreen());
    EXPECT_FALSE(c->isFlippedOnScreen());
}

TEST_F(ViewTest, HiddenViewsAreNotHit) {
    b->setHidden(true);
    EXPECT_EQ(window->frameView()->hitTest(NSMakePoint(90, 110)), a.get());
    EXPECT_TRUE(c->isHiddenOrHasHiddenAncestor());
}

TEST(ViewAutoresizingTest, EveryMaskBitMovesOrSizesItsPart) {
    // Superview 200 x 100 grows to 300 x 160; the subview sits at (50, 20,
    // 100, 60) with margins 50 | 50 and 20 | 20. Several flexible parts share
    // the change in proportion to their lengths.
    struct Case {
        unsigned mask;
        NSRect expected;
    } cases[] = {
        {NSViewNotSizable, {{50, 20}, {100, 60}}},
        {NSViewMinXMargin, {{150, 20}, {100, 60}}},
        {NSViewWidthSizable, {{50, 20}, {200, 60}}},
        {NSViewMaxXMargin, {{50, 20}, {100, 60}}},
        {NSViewMinYMargin, {{50, 80}, {100, 60}}},
        {NSViewHeightSizable, {{50, 20}, {100, 120}}},
        {NSViewMaxYMargin, {{50, 20}, {100, 60}}},
        {NSViewMinXMargin | NSViewWidthSizable | NSViewMaxXMargin, {{75, 20}, {150, 60}}},
        {NSViewMinXMargin | NSViewMaxXMargin, {{100, 20}, {100, 60}}},
        {NSViewMinYMargin | NSViewHeightSizable, {{50, 35}, {100, 105}}},
    };
    for (const Case &k : cases) {
        auto parent = makeRef<NSView>(NSMakeRect(0, 0, 200, 100));
        auto child = makeRef<NSView>(NSMakeRect(50, 20, 100, 60));
        child->setAutoresizingMask(k.mask);
        parent->addSubview(child);
        parent->setFrameSize(NSMakeSize(300, 160));
        EXPECT_EQ(child->frame(), k.expected) << "mask " << k.mask;
    }
    auto parent = makeRef<NSView>(NSMakeRect(0, 0, 200, 100));
    auto child = makeRef<NSView>(NSMakeRect(50, 20, 100, 60));
    child->setAutoresizingMask(NSViewWidthSizable);
    parent->setAutoresizesSubviews(false);
    parent->addSubview(child);
    parent->setFrameSize(NSMakeSize(300, 160));
    EXPECT_EQ(child->frame(), NSMakeRect(50, 20, 100, 60)) << "autoresizesSubviews off";
}

TEST_F(ViewTest, TwoMarkedRectsAreRedrawnAsTheirUnionOnce) {
    auto counting = makeRef<CountingView>(NSMakeRect(200, 150, 150, 100));
    auto far = makeRef<CountingView>(NSMakeRect(5, 5, 20, 20));
    window->contentView()->addSubview(counting);
    window->contentView()->addSubview(far);
    window->display();
    counting->drawn.clear();
    far->drawn.clear();
    counting->setNeedsDisplayInRect(NSMakeRect(10, 10, 20, 20));
    counting->setNeedsDisplayInRect(NSMakeRect(50, 30, 10, 10));
    EXPECT_EQ(window->dirtyRect(), NSMakeRect(210, 160, 50, 30));
    window->displayIfNeeded();
    ASSERT_EQ(counting->drawn.size(), 1u);
    EXPECT_EQ(counting->drawn[0], NSMakeRect(10, 10, 50, 30));
    EXPECT_TRUE(far->drawn.empty());
    window->displayIfNeeded();
    EXPECT_EQ(counting->drawn.size(), 1u) << "nothing left to draw";
}

TEST_F(ViewTest, DrawingGoesToTheBackingStoreInTheViewsOwnCoordinates) {
    struct Painter : NSView {
        using NSView::NSView;
        bool flipped = false;
        bool isFlipped() const override { return flipped; }
        void drawRect(NSRect) override {
            NSColor::redColor()->setFill();
            NSRectFill(NSMakeRect(0, 0, 10, 10));  // the corner at the view's origin
        }
    };
    for (bool flipped : {false, true}) {
        auto p = makeRef<Painter>(NSMakeRect(100, 100, 50, 50));
        p->flipped = flipped;
        window->contentView()->addSubview(p);
        window->display();
        // Unflipped: the lower-left corner is red; flipped: the upper-left one.
        auto lowLeft = pixel(window.get(), NSMakePoint(102, 102));
        auto upLeft = pixel(window.get(), NSMakePoint(102, 147));
        // Green is 0 in red paint and high in the grey background.
        EXPECT_EQ(lowLeft[2] < 50, !flipped) << "flipped " << flipped;
        EXPECT_EQ(upLeft[2] < 50, flipped) << "flipped " << flipped;
        p->removeFromSuperview();
    }
}

TEST_F(ViewTest, TreeDumpAndRectsBetweenWindows) {
    std::string dump = KRViewTreeDescription(a.get());
    EXPECT_EQ(dump,
              "NSView {{50, 40}, {200, 150}} bounds {{10, 20}, {200, 150}}\n"
              "  FlippedView {{20, 30}, {100, 80}} flipped\n"
              "    NSView {{10, 10}, {40, 20}} bounds {{0, 0}, {80, 40}}\n");
    auto other = makeWindow(NSMakeRect(600, 300, 200, 200), NSBorderlessWindowMask);
    auto target = makeRef<NSView>(NSMakeRect(10, 10, 100, 100));
    other->contentView()->addSubview(target);
    // C's bounds lie at (70, 100) in its window, (170, 200) on the screen,
    // (-430, -100) in the other window and (-440, -110) in the target view.
    EXPECT_EQ(KRConvertRectBetweenViews(c->bounds(), c.get(), target.get()), NSMakeRect(-440, -110, 40, 20));
}

TEST_F(ViewTest, AViewDrawsOnlyWhatItsOpaqueSubviewsLeaveShowing) {
    struct Case {
        const char *what;
        std::vector<NSRect> children;  // in the parent's coordinates
        bool opaque, hidden;
        std::vector<NSRect> parentDrawn;
    } cases[] = {
        {"a band on the left", {NSMakeRect(0, 0, 150, 100)}, true, false, {NSMakeRect(150, 0, 50, 100)}},
        {"a band at the top", {NSMakeRect(0, 30, 200, 70)}, true, false, {NSMakeRect(0, 0, 200, 30)}},
        {"two halves together", {NSMakeRect(0, 0, 120, 100), NSMakeRect(120, 0, 80, 100)}, true, false, {}},
        {"everything", {NSMakeRect(-10, -10, 300, 300)}, true, false, {}},
        {"a hole in the middle", {NSMakeRect(50, 25, 100, 50)}, true, false, {NSMakeRect(0, 0, 200, 100)}},
        {"not opaque", {NSMakeRect(0, 0, 200, 100)}, false, false, {NSMakeRect(0, 0, 200, 100)}},
        {"hidden", {NSMakeRect(0, 0, 200, 100)}, true, true, {NSMakeRect(0, 0, 200, 100)}},
    };
    for (const Case &c : cases) {
        auto parent = makeRef<CountingView>(NSMakeRect(20, 20, 200, 100));
        window->contentView()->addSubview(parent);
        for (NSRect r : c.children) {
            auto child = makeRef<PaintingView>(r);
            child->opaque = c.opaque;
            child->setHidden(c.hidden);
            parent->addSubview(child);
        }
        window->display();
        EXPECT_EQ(parent->drawn.size(), c.parentDrawn.size()) << c.what;
        for (size_t i = 0; i < std::min(parent->drawn.size(), c.parentDrawn.size()); ++i)
            EXPECT_TRUE(NSEqualRects(parent->drawn[i], c.parentDrawn[i]))
                << c.what << ": " << NSStringFromRect(parent->drawn[i])->UTF8String();
        if (!c.hidden && !c.children.empty()) {
            NSRect shown = NSIntersectionRect(c.children[0], parent->bounds());
            NSPoint inChild = parent->convertPointToView(NSMakePoint(NSMidX(shown), NSMidY(shown)), nullptr);
            EXPECT_EQ(pixel(window.get(), inChild)[1], 255) << c.what << ": the child's red shows";
        }
        parent->removeFromSuperview();
    }
}

TEST_F(ViewTest, AnOpaqueGrandchildCoversThroughAViewThatIsNot) {
    auto parent = makeRef<CountingView>(NSMakeRect(20, 20, 200, 100));
    auto middle = makeRef<NSView>(NSMakeRect(0, 0, 200, 100));
    auto painting = makeRef<PaintingView>(NSMakeRect(0, 0, 200, 100));
    middle->addSubview(painting);
    parent->addSubview(middle);
    window->contentView()->addSubview(parent);
    window->display();
    EXPECT_TRUE(parent->drawn.empty());
    painting->removeFromSuperview();
    window->display();
    ASSERT_EQ(parent->drawn.size(), 1u);
    EXPECT_TRUE(NSEqualRects(parent->drawn[0], NSMakeRect(0, 0, 200, 100)));
}

// The announcing scroller and the art-drawn scroller.
#include "ui/controls/Scrollers.h"

#include "ControlsSharedFixture.h"

#include "platform/Graphics/NSColor.h"

#include <string>
#include <vector>

using namespace controlsshared;

namespace {
class Announced : public NSObject {
    KR_DECLARE_CLASS(Announced, NSObject)
public:
    Announced() = default;
    std::vector<bool> starting;
    void scrollerMouse(const id &sender) { starting.push_back(kr_cast<PVScroller>(sender.get())->mouseDownStarting()); }
};
KR_DEFINE_CLASS(Announced, NSObject)
KR_METHODS(Announced) { cls.addMethod("scrollerMouse:", &Announced::scrollerMouse); }

// Records the names of the art drawn and where.
class RecordingScroller : public SonvoScroller {
public:
    using SonvoScroller::SonvoScroller;
    std::vector<std::string> names;
    std::vector<NSRect> rects;
    bool together = false;
    bool arrowsTogether() const override { return together; }

protected:
    void drawArt(const Ref<NSImage> &image, NSRect dest, NSRect, NSCompositingOperation, CGFloat) override {
        names.push_back(image->name() ? image->name()->UTF8String() : "?");
        rects.push_back(dest);
    }
};

void makeArt() {
    const char *names[] = {"ScrollBar_Arrow_BB-N", "ScrollBar_Arrow_BB-P", "ScrollBar_Arrow_BB-D",
                           "ScrollBar_Arrow_TT-N", "ScrollBar_Arrow_TT-D", "ScrollBar_Arrow_BB2-N",
                           "ScrollBar_Arrow_TB-N", "ScrollBar_noArrow_T", "Scroller-topCap-N", "Scroller-bottomCap-N",
                           "Scroller_Vertical-fill-N", "Scroller-topCap-D", "Scroller-bottomCap-D",
                           "Scroller_Vertical-fill-D", "ScrollerTrack_Vertical-fill"};
    for (const char *name : names) {
        auto image = NSImage::imageWithSize(NSMakeSize(11, 8));
        image->setName(NSSTR(name));
    }
}
}  // namespace

using ScrollerTest = ControlsTest;

TEST_F(ScrollerTest, MouseDownsAreAnnouncedBeforeAndAfterTracking) {
    auto window = makeWindow(NSMakeRect(100, 100, 100, 200));
    auto scroller = makeRef<PVScroller>(NSMakeRect(80, 0, 15, 200));
    scroller->setEnabled(true);
    scroller->setFloatValue(0.5f, 0.2);
    auto listener = makeRef<Announced>();
    scroller->setMouseAnnounceTarget(listener.get());
    scroller->setMouseAnnounceAction(SEL("scrollerMouse:"));
    window->contentView()->addSubview(scroller);
    screen()->clickView(scroller.get());
    ASSERT_EQ(listener->starting.size(), 2u);
    EXPECT_TRUE(listener->starting[0]);
    EXPECT_FALSE(listener->starting[1]);
    scroller->setDisableSetFloat(true);
    scroller->setFloatValue(0.9f);
    scroller->setFloatValue(0.1f, 0.5);
    EXPECT_NE(scroller->floatValue(), 0.9f);
    EXPECT_NE(scroller->floatValue(), 0.1f);
    listener = nullptr;  // a target that goes is not announced to
    screen()->clickView(scroller.get());
}

TEST_F(ScrollerTest, LongTracksDrawInTenThousandPointPieces) {
    auto pieces = SonvoScroller::pieces(NSMakeRect(0, 0, 15, 25000), true, true);
    ASSERT_EQ(pieces.size(), 3u);
    EXPECT_EQ(pieces[1].origin.y, 10000);
    EXPECT_EQ(pieces[2].size.height, 5000);
    EXPECT_EQ(SonvoScroller::pieces(NSMakeRect(0, 0, 15, 9999), true, true).size(), 1u);
    EXPECT_EQ(SonvoScroller::pieces(NSMakeRect(0, 0, 25000, 15), true, true).size(), 1u) << "along the scroller only";
    EXPECT_EQ(SonvoScroller::pieces(NSMakeRect(0, 0, 15, 25000), true, false).size(), 1u);
}

TEST_F(ScrollerTest, ShortKnobSqueezesEachCapIntoHalf) {
    NSRect s, m, e;
    SonvoScroller::scaledWidgetRects(NSMakeRect(0, 0, 10, 12), NSMakeSize(8, 12), NSMakeSize(8, 12), true, true, &s, &m, &e);
    EXPECT_EQ(s.size.width, 5);
    EXPECT_EQ(e.size.width, 5);
    EXPECT_EQ(e.origin.x, 5);
    EXPECT_EQ(m.size.width, 0);
    SonvoScroller::scaledWidgetRects(NSMakeRect(0, 0, 40, 12), NSMakeSize(8, 10), NSMakeSize(6, 10), true, true, &s, &m, &e);
    EXPECT_TRUE(NSEqualRects(s, NSMakeRect(0, 1, 8, 10)));
    EXPECT_TRUE(NSEqualRects(e, NSMakeRect(34, 1, 6, 10)));
    EXPECT_TRUE(NSEqualRects(m, NSMakeRect(8, 1, 26, 10)));
    SonvoScroller::scaledWidgetRects(NSMakeRect(0, 0, 40, 12), NSZeroSize, NSZeroSize, false, false, &s, &m, &e);
    EXPECT_EQ(m.size.width, 40) << "no caps: the middle takes it all";
}

TEST_F(ScrollerTest, ArrowsTogetherDrawOnlyFromTheIncrementCall) {
    makeArt();
    auto window = makeWindow(NSMakeRect(100, 100, 100, 200));
    NSApplication::sharedApplication();
    auto scroller = makeRef<RecordingScroller>(NSMakeRect(80, 0, 15, 200));
    window->contentView()->addSubview(scroller);
    window->makeMainWindow();
    scroller->together = true;
    scroller->drawArrow(NSScrollerDecrementArrow, NSInteger(-1));
    EXPECT_TRUE(scroller->names.empty());
    scroller->drawArrow(NSScrollerIncrementArrow, NSInteger(-1));
    std::vector<std::string> expected = {"ScrollBar_noArrow_T", "ScrollBar_Arrow_BB2-N", "ScrollBar_Arrow_TB-N"};
    EXPECT_EQ(scroller->names, expected);
    EXPECT_EQ(NSMaxY(scroller->rects[2]), scroller->rects[1].origin.y) << "the pair sits together";
}

TEST_F(ScrollerTest, InactiveWindowsUseTheDimmedArt) {
    makeArt();
    auto window = makeWindow(NSMakeRect(100, 100, 100, 200));
    auto other = makeWindow(NSMakeRect(300, 100, 100, 200));
    auto scroller = makeRef<RecordingScroller>(NSMakeRect(80, 0, 15, 200));
    scroller->setFloatValue(0.5f, 0.3);
    window->contentView()->addSubview(scroller);
    struct Case { bool main; NSInteger highlight; const char *arrow; const char *knob; } cases[] = {
        {true, -1, "ScrollBar_Arrow_BB-N", "Scroller-topCap-N"},
        {true, 0, "ScrollBar_Arrow_BB-P", "Scroller-topCap-N"},
        {false, 0, "ScrollBar_Arrow_BB-D", "Scroller-topCap-D"},
    };
    for (const auto &c : cases) {
        (c.main ? window : other)->makeMainWindow();
        EXPECT_EQ(scroller->active(), c.main);
        scroller->names.clear();
        scroller->drawArrow(NSScrollerIncrementArrow, c.highlight);
        ASSERT_EQ(scroller->names.size(), 1u);
        EXPECT_EQ(scroller->names[0], c.arrow);
        scroller->names.clear();
        scroller->drawKnob();
        ASSERT_FALSE(scroller->names.empty());
        EXPECT_EQ(scroller->names[0], c.knob);
    }
    EXPECT_FLOAT_EQ(scroller->alpha(), 0.75f);
}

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
    const float value = scroller->floatValue();
    const CGFloat proportion = scroller->knobProportion();
    scroller->setDisableSetFloat(true);
    scroller->setFloatValue(0.9f);
    scroller->setFloatValue(0.1f, 0.5);
    EXPECT_EQ(scroller->floatValue(), value);  // refused: neither value nor knob changes
    EXPECT_EQ(scroller->knobProportion(), proportion);
    scroller->setDisableSetFloat(false);
    scroller->setFloatValue(0.25f, 0.4);
    EXPECT_FLOAT_EQ(scroller->floatValue(), 0.25f);
    EXPECT_FLOAT_EQ(float(scroller->knobProportion()), 0.4f);
    scroller->setFloatValue(0.75f);
    EXPECT_FLOAT_EQ(scroller->floatValue(), 0.75f);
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

namespace {
// Records the art a full-screen scroller draws and where.
class RecordingFullScreenScroller : public FullScreenScroller {
public:
    using FullScreenScroller::FullScreenScroller;
    std::vector<std::string> names;
    std::vector<NSRect> rects;
    bool together = false;
    bool arrowsTogether() const override { return together; }
    void clear() { names.clear(), rects.clear(); }

protected:
    void drawArt(const Ref<NSImage> &image, NSRect dest, NSRect, NSCompositingOperation, CGFloat) override {
        names.push_back(image->name() ? image->name()->UTF8String() : "?");
        rects.push_back(dest);
    }
};
}  // namespace

TEST_F(ScrollerTest, FullScreenScrollerStartsInTheHeadsUpStyle) {
    auto scroller = makeRef<FullScreenScroller>(NSMakeRect(0, 0, 15, 200));
    EXPECT_EQ(scroller->fsScrollerStyle(), 0);
    EXPECT_TRUE(scroller->isEnabled());
    EXPECT_FLOAT_EQ(scroller->alpha(), 0.75f);
    EXPECT_EQ(scroller->image(FullScreenScroller::_topArrowN), nullptr) << "art loads at the first drawing";
    EXPECT_TRUE(kr_cast<PVScroller>(scroller.get()) != nullptr);
}

TEST_F(ScrollerTest, EveryStyleLoadsItsOwnFortySixImages) {
    // The art set of each style, by prefix; the build writes all of them.
    struct Case { int style; const char *prefix; } cases[] = {{0, "HUD-"}, {1, "Dark-"}, {2, "Light-"}};
    int loaded = 0;
    for (const auto &c : cases) {
        auto scroller = makeRef<FullScreenScroller>(NSMakeRect(0, 0, 15, 200));
        scroller->setFSScrollerStyle(c.style);
        scroller->_ensureImages();
        for (int i = 0; i < FullScreenScroller::kImageCount; ++i) {
            const auto &image = scroller->image(static_cast<FullScreenScroller::Image>(i));
            ASSERT_NE(image, nullptr) << c.prefix << FullScreenScroller::imageNames()[i];
            EXPECT_EQ(std::string(image->name()->UTF8String()), std::string(c.prefix) + FullScreenScroller::imageNames()[i]);
            EXPECT_TRUE(image->isFlipped());
            ++loaded;
        }
    }
    EXPECT_EQ(loaded, 138);
    auto scroller = makeRef<FullScreenScroller>(NSMakeRect(0, 0, 15, 200));
    scroller->setFSScrollerStyle(1);
    scroller->_ensureImages();
    EXPECT_EQ(std::string(scroller->image(FullScreenScroller::_topArrowN)->name()->UTF8String()),
              "Dark-ScrollBar_Arrow_TT-N");
    EXPECT_EQ(std::string(scroller->image(FullScreenScroller::_trackFill)->name()->UTF8String()),
              "Dark-ScrollerTrack_fill");
}

TEST_F(ScrollerTest, FullScreenArrowsKnobAndSlotFollowTheStyle) {
    auto window = makeWindow(NSMakeRect(100, 100, 100, 200));
    auto scroller = makeRef<RecordingFullScreenScroller>(NSMakeRect(80, 0, 15, 200));
    scroller->setFloatValue(0.5f, 0.3);
    window->contentView()->addSubview(scroller);
    struct Case { int style; NSInteger highlight; const char *arrow; const char *knob; } cases[] = {
        {0, -1, "HUD-ScrollBar_Arrow_BB-N", "HUD-Scroller-topCap-N"},
        {1, 0, "Dark-ScrollBar_Arrow_BB-P", "Dark-Scroller-topCap-N"},
        {2, 1, "Light-ScrollBar_Arrow_BB-P", "Light-Scroller-topCap-N"},
        {7, -1, nullptr, nullptr},
        {-1, 0, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        scroller->setFSScrollerStyle(c.style);
        scroller->clear();
        scroller->drawArrow(NSScrollerIncrementArrow, c.highlight);
        if (!c.arrow) {
            scroller->drawKnob();
            scroller->drawKnobSlotInRect(NSMakeRect(80, 0, 15, 200), false);
            EXPECT_TRUE(scroller->names.empty()) << "style " << c.style << " draws nothing";
            continue;
        }
        ASSERT_EQ(scroller->names.size(), 1u) << c.style;
        EXPECT_EQ(scroller->names[0], c.arrow);
        EXPECT_EQ(scroller->rects[0].size.height, 16) << "arrows draw in their own size";
        scroller->clear();
        scroller->drawKnob();
        std::vector<std::string> knob = {c.knob, std::string(c.knob).replace(std::string(c.knob).find("topCap"), 6,
                                                                             "bottomCap")};
        ASSERT_GE(scroller->names.size(), 2u);
        EXPECT_EQ(scroller->names.front(), knob[0]);
        EXPECT_EQ(scroller->names.back(), knob[1]);
    }
}

TEST_F(ScrollerTest, FullScreenKnobUsesTheNormalArtInAnInactiveWindow) {
    auto window = makeWindow(NSMakeRect(100, 100, 100, 200));
    auto other = makeWindow(NSMakeRect(300, 100, 100, 200));
    other->makeMainWindow();
    auto scroller = makeRef<RecordingFullScreenScroller>(NSMakeRect(80, 0, 15, 200));
    scroller->setFloatValue(0.5f, 0.3);
    scroller->setFSScrollerStyle(1);
    window->contentView()->addSubview(scroller);
    scroller->drawKnob();
    std::vector<std::string> expected = {"Dark-Scroller-topCap-N", "Dark-Scroller_Vertical-fill-N",
                                         "Dark-Scroller-bottomCap-N"};
    EXPECT_EQ(scroller->names, expected);
    // Knob centred in x to the cap's width (15 of 15 here) and between its caps.
    EXPECT_EQ(scroller->rects[0].size.height, 8);
    EXPECT_EQ(NSMaxY(scroller->rects[0]), scroller->rects[1].origin.y);
    EXPECT_EQ(NSMaxY(scroller->rects[1]), scroller->rects[2].origin.y);
}

TEST_F(ScrollerTest, FullScreenSlotOfTwentyFiveThousandPointsTilesInThreePieces) {
    auto scroller = makeRef<RecordingFullScreenScroller>(NSMakeRect(0, 0, 15, 200));
    scroller->setFSScrollerStyle(2);
    scroller->drawKnobSlotInRect(NSMakeRect(0, 0, 15, 25000), false);
    std::vector<CGFloat> lengths;
    for (size_t i = 0; i < scroller->names.size(); ++i)
        if (scroller->names[i] == "Light-ScrollerTrack_Vertical-fill") lengths.push_back(scroller->rects[i].size.height);
    EXPECT_EQ(lengths, (std::vector<CGFloat>{10000, 10000, 5000}));
}

TEST_F(ScrollerTest, FullScreenArrowsTogetherPressTheHighlightedOne) {
    auto window = makeWindow(NSMakeRect(100, 100, 200, 100));
    auto scroller = makeRef<RecordingFullScreenScroller>(NSMakeRect(0, 80, 200, 15));
    scroller->setFloatValue(0.5f, 0.3);
    scroller->setFSScrollerStyle(0);
    scroller->together = true;
    window->contentView()->addSubview(scroller);
    scroller->drawArrow(NSScrollerDecrementArrow, NSInteger(1));
    EXPECT_TRUE(scroller->names.empty()) << "the decrement call draws nothing when together";
    struct Case { NSInteger part; const char *inc; const char *dec; } cases[] = {
        {-1, "HUD-ScrollBar_Arrow_RR2-N", "HUD-ScrollBar_Arrow_LR-N"},
        {0, "HUD-ScrollBar_Arrow_RR2-P", "HUD-ScrollBar_Arrow_LR-N"},
        {1, "HUD-ScrollBar_Arrow_RR2-N", "HUD-ScrollBar_Arrow_LR-P"},
    };
    for (const auto &c : cases) {
        scroller->clear();
        scroller->drawArrow(NSScrollerIncrementArrow, c.part);
        std::vector<std::string> expected = {"HUD-ScrollBar_noArrow_L", c.inc, c.dec};
        EXPECT_EQ(scroller->names, expected) << c.part;
        ASSERT_EQ(scroller->rects.size(), 3u);
        EXPECT_EQ(scroller->rects[0].origin.x, 0) << "the end piece starts at the frame's start";
        EXPECT_EQ(NSMaxX(scroller->rects[2]), scroller->rects[1].origin.x) << "the pair sits together";
    }
}

TEST_F(ScrollerTest, APressWhoseReleaseWasLostIsNotTracked) {
    auto window = makeWindow(NSMakeRect(100, 100, 100, 200));
    auto scroller = makeRef<FullScreenScroller>(NSMakeRect(80, 0, 15, 200));
    scroller->setFloatValue(0.5f, 0.2);
    auto listener = makeRef<Announced>();
    scroller->setMouseAnnounceTarget(listener.get());
    scroller->setMouseAnnounceAction(SEL("scrollerMouse:"));
    window->contentView()->addSubview(scroller);
    NSRect knob = scroller->rectForPart(NSScrollerKnob);
    NSPoint inWindow = scroller->convertPointToView(NSMakePoint(NSMidX(knob), NSMidY(knob)), nullptr);
    // A press with the button already up and no release queued: it returns
    // at once (the tracking would otherwise wait for the release).
    auto press = NSEvent::mouseEventWithType(NSLeftMouseDown, inWindow, 0, 0, window->windowNumber(), nullptr, 0, 1, 1);
    scroller->mouseDown(press.get());
    ASSERT_EQ(listener->starting.size(), 2u);
    EXPECT_TRUE(listener->starting[0]);
    EXPECT_FALSE(listener->starting[1]) << "the end is still announced";
    EXPECT_FLOAT_EQ(scroller->floatValue(), 0.5f);
}

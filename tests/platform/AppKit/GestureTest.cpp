// Touchpad gestures: event kinds and values, the one view that takes a whole
// gesture, the responder chain's default, and the virtual screen's injection.
#include "KitTestSupport.h"

#include <cmath>

using namespace krtest;

namespace {

// Records the gesture messages it takes, as "begin", "magnify 0.1", ...
class GestureView : public NSView {
    KR_DECLARE_CLASS(GestureView, NSView)
public:
    GestureView() = default;
    std::vector<std::string> log;
    void beginGestureWithEvent(NSEvent *) override { log.push_back("begin"); }
    void endGestureWithEvent(NSEvent *) override { log.push_back("end"); }
    void magnifyWithEvent(NSEvent *e) override { note("magnify", e->magnification()); }
    void rotateWithEvent(NSEvent *e) override { note("rotate", e->rotation()); }
    void swipeWithEvent(NSEvent *e) override {
        log.push_back("swipe " + num(e->deltaX()) + " " + num(e->deltaY()));
    }

private:
    static std::string num(double v) {
        char b[32];
        snprintf(b, sizeof b, "%g", v);
        return b;
    }
    void note(const char *what, double v) { log.push_back(std::string(what) + " " + num(v)); }
};
KR_DEFINE_CLASS(GestureView, NSView)

using Log = std::vector<std::string>;

class GestureTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // Two views side by side in a 300 x 200 window whose content is at (100, 100).
        mWindow = makeWindow(NSMakeRect(100, 100, 300, 200));
        mLeft = makeRef<GestureView>();
        mLeft->setFrame(NSMakeRect(0, 0, 150, 200));
        mRight = makeRef<GestureView>();
        mRight->setFrame(NSMakeRect(150, 0, 150, 200));
        mWindow->contentView()->addSubview(mLeft);
        mWindow->contentView()->addSubview(mRight);
    }
    void TearDown() override {
        mWindow->close();
        mWindow = nullptr;
        KitTest::TearDown();
    }
    // Screen points over the two views (the content starts at (100, 100)).
    static NSPoint overLeft() { return NSMakePoint(175, 200); }
    static NSPoint overRight() { return NSMakePoint(325, 200); }

    Ref<NSWindow> mWindow;
    Ref<GestureView> mLeft, mRight;
};

}  // namespace

TEST_F(GestureTest, EventKindsAndMasksHaveThePlatformNumbers) {
    struct Case {
        NSEventType type;
        unsigned number;
        NSEventMask mask;
    } cases[] = {
        {NSEventTypeRotate, 18, 0x40000ULL},
        {NSEventTypeBeginGesture, 19, 0x80000ULL},
        {NSEventTypeEndGesture, 20, 0x100000ULL},
        {NSEventTypeMagnify, 30, 0x40000000ULL},
        {NSEventTypeSwipe, 31, 0x80000000ULL},
    };
    EXPECT_EQ(NSEventMaskRotate, 0x40000ULL);
    EXPECT_EQ(NSEventMaskBeginGesture, 0x80000ULL);
    EXPECT_EQ(NSEventMaskEndGesture, 0x100000ULL);
    EXPECT_EQ(NSEventMaskMagnify, 0x40000000ULL);
    EXPECT_EQ(NSEventMaskSwipe, 0x80000000ULL);
    for (const Case &c : cases) {
        EXPECT_EQ(static_cast<unsigned>(c.type), c.number);
        auto e = NSEvent::gestureEventWithType(c.type, NSMakePoint(1, 2), 0, 0, 0, 0, 0, 0, 0);
        EXPECT_EQ(KREventMaskForEvent(e.get()), c.mask) << c.number;
        EXPECT_TRUE(KRIsGestureEvent(e.get())) << c.number;
        EXPECT_NE(KRUserInputEventMask & c.mask, 0u) << "a gesture is user input: " << c.number;
    }
    auto wheel = NSEvent::scrollWheelEventWithLocation(NSMakePoint(0, 0), 0, 0, 0, 0, 1);
    EXPECT_FALSE(KRIsGestureEvent(wheel.get()));
    EXPECT_EQ(NSEvent::standardRotationThreshold(), 30);
}

TEST_F(GestureTest, EventsCarryTheirValues) {
    auto m = NSEvent::gestureEventWithType(NSEventTypeMagnify, NSMakePoint(3, 4), NSCommandKeyMask, 12.5, 7, 0.25,
                                           0, 0, 0);
    EXPECT_EQ(m->magnification(), 0.25);
    EXPECT_EQ(m->locationInWindow().x, 3);
    EXPECT_EQ(m->modifierFlags(), NSCommandKeyMask);
    EXPECT_EQ(m->timestamp(), 12.5);
    EXPECT_EQ(m->windowNumber(), 7);
    auto r = NSEvent::gestureEventWithType(NSEventTypeRotate, NSMakePoint(0, 0), 0, 0, 0, 0, -35, 0, 0);
    EXPECT_FLOAT_EQ(r->rotation(), -35.0f);
    EXPECT_EQ(r->magnification(), 0);
    auto s = NSEvent::gestureEventWithType(NSEventTypeSwipe, NSMakePoint(0, 0), 0, 0, 0, 0, 0, -1, 0);
    EXPECT_EQ(s->deltaX(), -1);
    EXPECT_EQ(s->deltaY(), 0);
    // The kit's relocated copy keeps them.
    auto moved = r->eventWithLocation(NSMakePoint(9, 9), 3);
    EXPECT_FLOAT_EQ(moved->rotation(), -35.0f);
    EXPECT_EQ(m->eventWithLocation(NSMakePoint(0, 0), 0)->magnification(), 0.25);
}

TEST_F(GestureTest, AGestureGoesWholeToTheViewUnderThePointer) {
    struct Case {
        NSEventType type;
        std::vector<CGFloat> steps;
        Log expected;
    } cases[] = {
        {NSEventTypeMagnify, {0.1, -0.05}, {"begin", "magnify 0.1", "magnify -0.05", "end"}},
        {NSEventTypeRotate, {20, 15, -35}, {"begin", "rotate 20", "rotate 15", "rotate -35", "end"}},
        {NSEventTypeMagnify, {}, {"begin", "end"}},
    };
    for (const Case &c : cases) {
        mLeft->log.clear();
        mRight->log.clear();
        mScreen->gesture(c.type, overRight(), c.steps);
        drain();
        EXPECT_EQ(mRight->log, c.expected);
        EXPECT_TRUE(mLeft->log.empty());
    }
}

TEST_F(GestureTest, SwipeDeltasFollowTheFingers) {
    struct Case {
        CGFloat dx, dy;
        const char *expected;
    } cases[] = {
        {1, 0, "swipe 1 0"},    // fingers right
        {-1, 0, "swipe -1 0"},  // left
        {0, 1, "swipe 0 1"},    // down
        {0, -1, "swipe 0 -1"},  // up
    };
    for (const Case &c : cases) {
        mLeft->log.clear();
        mScreen->swipe(overLeft(), c.dx, c.dy);
        drain();
        EXPECT_EQ(mLeft->log, (Log{"begin", c.expected, "end"}));
    }
    EXPECT_TRUE(mRight->log.empty());
}

TEST_F(GestureTest, TheViewOfTheBeginKeepsTheGestureUntilItsEnd) {
    mScreen->gestureEvent(NSEventTypeBeginGesture, overLeft());
    mScreen->gestureEvent(NSEventTypeMagnify, overRight(), 0.2);  // the pointer wandered
    mScreen->gestureEvent(NSEventTypeEndGesture, overRight());
    // After the end a lone event goes to the view under it.
    mScreen->gestureEvent(NSEventTypeRotate, overRight(), 10);
    drain();
    EXPECT_EQ(mLeft->log, (Log{"begin", "magnify 0.2", "end"}));
    EXPECT_EQ(mRight->log, (Log{"rotate 10"}));
}

TEST_F(GestureTest, AViewGoneMidGestureLeavesTheRestToTheViewUnderThePointer) {
    mScreen->gestureEvent(NSEventTypeBeginGesture, overLeft());
    drain();
    mLeft->removeFromSuperview();
    Ref<GestureView> left = mLeft;
    mLeft = nullptr;
    left = nullptr;  // the view is destroyed
    mScreen->gestureEvent(NSEventTypeMagnify, overRight(), 0.5);
    mScreen->gestureEvent(NSEventTypeEndGesture, overRight());
    drain();
    EXPECT_EQ(mRight->log, (Log{"magnify 0.5", "end"}));
}

TEST_F(GestureTest, AViewThatDoesNotTakeAGesturePassesItToItsNextResponder) {
    auto plain = makeRef<NSView>(NSMakeRect(10, 10, 50, 50));
    mLeft->addSubview(plain);
    NSPoint overPlain = NSMakePoint(100 + 30, 100 + 30);
    mScreen->gesture(NSEventTypeRotate, overPlain, {-20});
    mScreen->swipe(overPlain, 0, -1);
    drain();
    EXPECT_EQ(mLeft->log, (Log{"begin", "rotate -20", "end", "begin", "swipe 0 -1", "end"}));
    // At the end of the chain (the window) the gesture ends quietly.
    NSUInteger beeps = mScreen->beepCount();
    auto bare = makeWindow(NSMakeRect(600, 100, 100, 100));
    mScreen->gesture(NSEventTypeMagnify, NSMakePoint(650, 150), {0.3});
    drain();
    EXPECT_EQ(mScreen->beepCount(), beeps);
    bare->close();
}

TEST_F(GestureTest, AModalWindowRefusesGesturesForOtherWindows) {
    auto modal = makeWindow(NSMakeRect(600, 400, 200, 100));
    NSModalSession session = NSApp->beginModalSessionForWindow(modal.get());
    mScreen->gesture(NSEventTypeMagnify, overLeft(), {0.1});
    EXPECT_EQ(NSApp->runModalSession(session), NSRunContinuesResponse);
    NSApp->endModalSession(session);
    drain();
    EXPECT_TRUE(mLeft->log.empty());
    modal->close();
}

TEST_F(GestureTest, InjectionPlacesThePointerAndTheWindow) {
    mScreen->gesture(NSEventTypeMagnify, overRight(), {0.1});
    EXPECT_EQ(NSEvent::mouseLocation().x, overRight().x);
    EXPECT_EQ(NSEvent::mouseLocation().y, overRight().y);
    Ref<NSEvent> begin = NSApp->nextEventMatchingMask(NSEventMaskBeginGesture, KRClock::current().now() - 1,
                                                      NSDefaultRunLoopMode, true);
    ASSERT_TRUE(begin);
    EXPECT_EQ(begin->windowNumber(), mWindow->windowNumber());
    // Window base coordinates: the content's origin is at (100, 100).
    EXPECT_EQ(begin->locationInWindow().x, 225);
    EXPECT_EQ(begin->locationInWindow().y, 100);
    Ref<NSEvent> magnify = NSApp->nextEventMatchingMask(NSEventMaskMagnify, KRClock::current().now() - 1,
                                                        NSDefaultRunLoopMode, true);
    ASSERT_TRUE(magnify);
    EXPECT_FLOAT_EQ(magnify->magnification(), 0.1f);
    drain();
}

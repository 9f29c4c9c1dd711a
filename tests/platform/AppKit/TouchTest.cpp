// Raw touches of a touchpad: only views that take them hear of them, a whole
// sequence goes to the view of its first touch (or its nearest accepting
// superview), one message per phase present, and the virtual screen's
// injection.
#include "KitTestSupport.h"

#include <cmath>

using namespace krtest;

namespace {

// Records its touch messages as "began 1,2" (the identities of the event's
// touches in that phase).
class TouchView : public NSView {
    KR_DECLARE_CLASS(TouchView, NSView)
public:
    TouchView() = default;
    std::vector<std::string> log;
    void touchesBeganWithEvent(NSEvent *e) override { note("began", e, NSTouchPhaseBegan); }
    void touchesMovedWithEvent(NSEvent *e) override { note("moved", e, NSTouchPhaseMoved); }
    void touchesEndedWithEvent(NSEvent *e) override { note("ended", e, NSTouchPhaseEnded); }
    void touchesCancelledWithEvent(NSEvent *e) override { note("cancelled", e, NSTouchPhaseCancelled); }

private:
    void note(const char *what, NSEvent *e, NSTouchPhase phase) {
        std::string line = what;
        char sep = ' ';
        for (const Ref<NSTouch> &t : e->touchesMatchingPhase(phase, this)) {
            line += sep + std::to_string(kr_cast<NSNumber>(t->identity().get())->intValue());
            sep = ',';
        }
        log.push_back(line);
    }
};
KR_DEFINE_CLASS(TouchView, NSView)

using Log = std::vector<std::string>;

Ref<NSTouch> touch(int identity, NSTouchPhase phase, CGFloat x = 0.5, CGFloat y = 0.5) {
    return NSTouch::touchWithIdentity(NSNumber::numberWithInt(identity), phase, NSMakePoint(x, y));
}

class TouchTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        // Two views side by side in a 300 x 200 window whose content is at (100, 100).
        mWindow = makeWindow(NSMakeRect(100, 100, 300, 200));
        mLeft = makeRef<TouchView>();
        mLeft->setFrame(NSMakeRect(0, 0, 150, 200));
        mRight = makeRef<TouchView>();
        mRight->setFrame(NSMakeRect(150, 0, 150, 200));
        mWindow->contentView()->addSubview(mLeft);
        mWindow->contentView()->addSubview(mRight);
        mLeft->setAcceptsTouchEvents(true);
        mRight->setAcceptsTouchEvents(true);
    }
    void TearDown() override {
        mWindow->close();
        mWindow = nullptr;
        KitTest::TearDown();
    }
    static NSPoint overLeft() { return NSMakePoint(175, 200); }
    static NSPoint overRight() { return NSMakePoint(325, 200); }

    Ref<NSWindow> mWindow;
    Ref<TouchView> mLeft, mRight;
};

}  // namespace

TEST_F(TouchTest, PhasesAndTheTouchEventsNumber) {
    EXPECT_EQ(unsigned(NSEventTypeGesture), 29u);
    EXPECT_EQ(NSEventMaskGesture, 0x20000000ULL);
    const struct {
        NSTouchPhase phase;
        unsigned bits;
    } cases[] = {{NSTouchPhaseBegan, 1}, {NSTouchPhaseMoved, 2}, {NSTouchPhaseStationary, 4},
                 {NSTouchPhaseEnded, 8}, {NSTouchPhaseCancelled, 16}, {NSTouchPhaseTouching, 7}};
    for (const auto &c : cases) EXPECT_EQ(unsigned(c.phase), c.bits);
    EXPECT_FALSE(makeRef<NSView>()->acceptsTouchEvents()) << "off by default";
    // Non-finite positions never reach a view.
    Ref<NSTouch> t = NSTouch::touchWithIdentity(NSNumber::numberWithInt(1), NSTouchPhaseBegan,
                                                NSMakePoint(std::nan(""), INFINITY), true);
    EXPECT_EQ(t->normalizedPosition().x, 0);
    EXPECT_EQ(t->normalizedPosition().y, 0);
    EXPECT_TRUE(t->isResting());
}

TEST_F(TouchTest, ASequenceGoesWholeToTheViewOfItsFirstTouch) {
    mScreen->touchEvent(overLeft(), {touch(1, NSTouchPhaseBegan), touch(2, NSTouchPhaseBegan)});
    mScreen->touchEvent(overRight(), {touch(1, NSTouchPhaseMoved), touch(2, NSTouchPhaseStationary)});
    mScreen->touchEvent(overRight(), {touch(1, NSTouchPhaseEnded), touch(2, NSTouchPhaseMoved)});
    mScreen->touchEvent(overRight(), {touch(2, NSTouchPhaseEnded)});
    // The sequence is over: the next one goes to the view under the pointer.
    mScreen->touchEvent(overRight(), {touch(3, NSTouchPhaseBegan)});
    mScreen->touchEvent(overRight(), {touch(3, NSTouchPhaseCancelled)});
    drain();
    EXPECT_EQ(mLeft->log, (Log{"began 1,2", "moved 1", "moved 2", "ended 1", "ended 2"}));
    EXPECT_EQ(mRight->log, (Log{"began 3", "cancelled 3"}));
}

TEST_F(TouchTest, AViewThatTakesNoTouchesLeavesThemToItsNearestAcceptingSuperview) {
    auto inner = makeRef<TouchView>();
    inner->setFrame(NSMakeRect(10, 10, 50, 50));
    mLeft->addSubview(inner);
    mScreen->touchEvent(NSMakePoint(130, 130), {touch(1, NSTouchPhaseBegan)});
    mScreen->touchEvent(NSMakePoint(130, 130), {touch(1, NSTouchPhaseEnded)});
    mRight->setAcceptsTouchEvents(false);
    mScreen->touchEvent(overRight(), {touch(2, NSTouchPhaseBegan)});  // nobody takes it
    mScreen->touchEvent(overRight(), {touch(2, NSTouchPhaseEnded)});
    drain();
    EXPECT_TRUE(inner->log.empty());
    EXPECT_EQ(mLeft->log, (Log{"began 1", "ended 1"}));
    EXPECT_TRUE(mRight->log.empty());
}

TEST_F(TouchTest, MovesWithoutABeganTouchStartNoSequence) {
    mScreen->touchEvent(overLeft(), {touch(1, NSTouchPhaseMoved)});
    mScreen->touchEvent(overLeft(), {touch(1, NSTouchPhaseEnded)});
    drain();
    EXPECT_TRUE(mLeft->log.empty());
}

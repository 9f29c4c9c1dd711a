// Raw touches on the real display under a virtual X server: SDL finger
// events of an indirect touch device, pushed into SDL's queue, reach the
// view under the pointer that accepts touches as the kit's touch events;
// a touch screen's and an unknown device's fingers make none, and the
// display answers whether an indirect device is attached. (The X server
// has no touch device: the test declares its own to the display.)
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRIndirectTouches.h"
#include "tests/fixtures/RealDisplay.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

// Last: X11's macros would spoil GoogleTest's names.
#include "platform/AppKit/KRTouchpadGestures.h"

namespace {

// Records its touch messages as "began 1@0.25,0.50 2@0.75,0.50" (the
// touches of the event in that phase, at their device positions).
class TouchView : public NSView {
    KR_DECLARE_CLASS(TouchView, NSView)
public:
    TouchView() = default;
    explicit TouchView(NSRect frame) : NSView(frame) {}
    std::vector<std::string> log;
    void touchesBeganWithEvent(NSEvent *e) override { note("began", e, NSTouchPhaseBegan); }
    void touchesMovedWithEvent(NSEvent *e) override { note("moved", e, NSTouchPhaseMoved); }
    void touchesEndedWithEvent(NSEvent *e) override { note("ended", e, NSTouchPhaseEnded); }
    void touchesCancelledWithEvent(NSEvent *e) override { note("cancelled", e, NSTouchPhaseCancelled); }
    void beginGestureWithEvent(NSEvent *) override { log.push_back("begin gesture"); }
    void endGestureWithEvent(NSEvent *) override { log.push_back("end gesture"); }

private:
    void note(const char *what, NSEvent *e, NSTouchPhase phase) {
        std::string line = what;
        for (const Ref<NSTouch> &t : e->touchesMatchingPhase(phase, this)) {
            char b[64];
            std::snprintf(b, sizeof b, " %d@%.2f,%.2f%s", kr_cast<NSNumber>(t->identity().get())->intValue(),
                          t->normalizedPosition().x, t->normalizedPosition().y, t->isResting() ? " resting" : "");
            line += b;
        }
        log.push_back(line);
    }
};
KR_DEFINE_CLASS(TouchView, NSView)

using Log = std::vector<std::string>;

bool runUntil(const std::function<bool()> &done, double seconds = 3) { return fixtures::runEventsUntil(done, seconds); }

// The test's own devices.
constexpr SDL_TouchID kTouchpad = 4101, kRelativePad = 4102, kTouchScreen = 4103, kUnknown = 4104;

bool pushFinger(Uint32 type, SDL_TouchID device, SDL_FingerID id, float x, float y) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = device;
    e.tfinger.fingerId = id;
    e.tfinger.x = x;
    e.tfinger.y = y;
    e.tfinger.pressure = 1;
    return SDL_PushEvent(&e) >= 0;
}

class RealDisplayTouchTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(fixtures::installRealDisplay());
        // A 320 x 160 content at (100, 100) (frame 182 high with its title
        // bar); two views side by side.
        mWindow = makeRef<NSWindow>(NSMakeRect(100, 100, 320, 160), NSTitledWindowMask, NSBackingStoreBuffered,
                                    false);
        mLeft = makeRef<TouchView>(NSMakeRect(0, 0, 160, 160));
        mRight = makeRef<TouchView>(NSMakeRect(160, 0, 160, 160));
        mLeft->setAcceptsTouchEvents(true);
        mRight->setAcceptsTouchEvents(true);
        mWindow->contentView()->addSubview(mLeft);
        mWindow->contentView()->addSubview(mRight);
        mWindow->makeKeyAndOrderFront(nullptr);
        mWindow->display();
        runUntil([] { return false; }, 0.2);
        ASSERT_TRUE(KRSDLDeclareTouchDevice(kTouchpad, SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE));
        ASSERT_TRUE(KRSDLDeclareTouchDevice(kRelativePad, SDL_TOUCH_DEVICE_INDIRECT_RELATIVE));
        ASSERT_TRUE(KRSDLDeclareTouchDevice(kTouchScreen, SDL_TOUCH_DEVICE_DIRECT));
        // The pointer over the right view: window pixels x 240, y 102 from
        // the frame's top-left corner, which is at x 100, y main height - 282.
        int screenHeight = static_cast<int>(NSScreen::mainScreen()->frame().size.height);
        std::string move = "xdotool mousemove 340 " + std::to_string(screenHeight - 282 + 102);
        ASSERT_EQ(std::system(move.c_str()), 0) << move;
        ASSERT_TRUE(runUntil([] { return SDL_GetMouseFocus() != nullptr; })) << "the pointer never reached the window";
    }
    void TearDown() override {
        if (mWindow) mWindow->close();
        mWindow = nullptr;
        fixtures::restoreVirtualScreen();
    }
    Ref<NSWindow> mWindow;
    Ref<TouchView> mLeft, mRight;
};

}  // namespace

TEST_F(RealDisplayTouchTest, ATouchpadsFingersReachTheViewUnderThePointer) {
    // SDL's y runs down the pad, the kit's up: y 0.25 is 0.75.
    ASSERT_TRUE(pushFinger(SDL_FINGERDOWN, kTouchpad, 1, 0.25f, 0.5f));
    ASSERT_TRUE(pushFinger(SDL_FINGERDOWN, kTouchpad, 2, 0.75f, 0.5f));
    ASSERT_TRUE(pushFinger(SDL_FINGERMOTION, kTouchpad, 1, 0.3f, 0.25f));
    ASSERT_TRUE(pushFinger(SDL_FINGERUP, kTouchpad, 1, 0.3f, 0.25f));
    ASSERT_TRUE(pushFinger(SDL_FINGERUP, kTouchpad, 2, 0.75f, 0.5f));
    EXPECT_TRUE(runUntil([&] { return mRight->log.size() >= 5; }));
    EXPECT_EQ(mRight->log, (Log{"began 1@0.25,0.50", "began 2@0.75,0.50", "moved 1@0.30,0.75", "ended 1@0.30,0.75",
                                "ended 2@0.75,0.50"}));
    EXPECT_TRUE(mLeft->log.empty());
    // A relative pad's fingers are touches too.
    mRight->log.clear();
    ASSERT_TRUE(pushFinger(SDL_FINGERDOWN, kRelativePad, 9, 0.5f, 1.0f));
    ASSERT_TRUE(pushFinger(SDL_FINGERUP, kRelativePad, 9, 0.5f, 1.0f));
    EXPECT_TRUE(runUntil([&] { return mRight->log.size() >= 2; }));
    EXPECT_EQ(mRight->log, (Log{"began 9@0.50,0.00", "ended 9@0.50,0.00"}));
}

TEST_F(RealDisplayTouchTest, ATouchScreensAndAnUnknownDevicesFingersMakeNoTouches) {
    for (SDL_TouchID device : {kTouchScreen, kUnknown}) {
        ASSERT_TRUE(pushFinger(SDL_FINGERDOWN, device, 1, 0.5f, 0.5f));
        ASSERT_TRUE(pushFinger(SDL_FINGERMOTION, device, 1, 0.6f, 0.5f));
        ASSERT_TRUE(pushFinger(SDL_FINGERUP, device, 1, 0.6f, 0.5f));
    }
    // A touchpad's finger after them: the queue was handled up to it.
    ASSERT_TRUE(pushFinger(SDL_FINGERDOWN, kTouchpad, 3, 0.5f, 0.5f));
    EXPECT_TRUE(runUntil([&] { return !mRight->log.empty(); }));
    EXPECT_EQ(mRight->log, (Log{"began 3@0.50,0.50"}));
    ASSERT_TRUE(pushFinger(SDL_FINGERUP, kTouchpad, 3, 0.5f, 0.5f));
    EXPECT_TRUE(runUntil([&] { return mRight->log.size() >= 2; }));
    EXPECT_TRUE(mLeft->log.empty());
}

TEST_F(RealDisplayTouchTest, AViewThatTakesNoTouchesHearsOfNone) {
    mRight->setAcceptsTouchEvents(false);
    ASSERT_TRUE(pushFinger(SDL_FINGERDOWN, kTouchpad, 1, 0.5f, 0.5f));
    ASSERT_TRUE(pushFinger(SDL_FINGERUP, kTouchpad, 1, 0.5f, 0.5f));
    // Its nearest accepting superview takes the next ones (after the
    // first ones were handled, unheard).
    auto outer = makeRef<TouchView>(NSMakeRect(0, 0, 320, 160));
    outer->setAcceptsTouchEvents(true);
    mRight->removeFromSuperview();
    mRight->setFrame(NSMakeRect(160, 0, 160, 160));
    outer->addSubview(mRight);
    mWindow->contentView()->addSubview(outer);
    ASSERT_TRUE(pushFinger(SDL_FINGERDOWN, kTouchpad, 1, 0.5f, 0.5f));
    ASSERT_TRUE(pushFinger(SDL_FINGERUP, kTouchpad, 1, 0.5f, 0.5f));
    EXPECT_TRUE(runUntil([&] { return outer->log.size() >= 2; }));
    EXPECT_EQ(outer->log, (Log{"began 1@0.50,0.50", "ended 1@0.50,0.50"}));
    EXPECT_TRUE(mRight->log.empty());
    EXPECT_TRUE(mLeft->log.empty());
}

TEST_F(RealDisplayTouchTest, ATouchpadsLiftStillEndsSdlsGesture) {
    ASSERT_TRUE(pushFinger(SDL_FINGERDOWN, kTouchpad, 1, 0.5f, 0.5f));
    ASSERT_TRUE(KRSDLPushMultiGesture(0, 0.05f, 2));
    ASSERT_TRUE(pushFinger(SDL_FINGERUP, kTouchpad, 1, 0.5f, 0.5f));
    EXPECT_TRUE(runUntil([&] { return mRight->log.size() >= 4; }));
    EXPECT_EQ(mRight->log, (Log{"began 1@0.50,0.50", "begin gesture", "end gesture", "ended 1@0.50,0.50"}));
}

TEST_F(RealDisplayTouchTest, TheDisplaySaysWhetherAnIndirectTouchDeviceIsAttached) {
    // The X server's devices: none that touches.
    for (int i = 0; i < SDL_GetNumTouchDevices(); ++i)
        ASSERT_FALSE(KRTouchDeviceGivesTouches(SDL_GetTouchDeviceType(SDL_GetTouchDevice(i)))) << i;
    EXPECT_TRUE(KRWindowServer::shared()->hasIndirectTouchDevice());
    ASSERT_TRUE(KRSDLDeclareTouchDevice(kTouchpad, SDL_TOUCH_DEVICE_INVALID));
    EXPECT_TRUE(KRWindowServer::shared()->hasIndirectTouchDevice()) << "the relative pad is left";
    ASSERT_TRUE(KRSDLDeclareTouchDevice(kRelativePad, SDL_TOUCH_DEVICE_INVALID));
    EXPECT_FALSE(KRWindowServer::shared()->hasIndirectTouchDevice()) << "a touch screen is no touchpad";
    ASSERT_TRUE(KRSDLDeclareTouchDevice(kTouchScreen, SDL_TOUCH_DEVICE_INVALID));
    EXPECT_FALSE(KRWindowServer::shared()->hasIndirectTouchDevice());
}

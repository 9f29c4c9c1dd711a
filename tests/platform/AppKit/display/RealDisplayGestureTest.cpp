// Gestures on the real display under a virtual X server: every kit window is
// asked of the X server for touchpad pinches and swipes (the server answers
// the selection), XInput gesture events handed to the display
// and SDL's multi-finger gestures pushed into SDL's queue reach the view under
// the pointer as the kit's gesture events.
#include "platform/AppKit/AppKit.h"
#include "tests/fixtures/RealDisplay.h"
#include "platform/AppKit/KRVirtualScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/AppKit/KRTouchpadGestures.h"

namespace {

class GestureView : public NSView {
    KR_DECLARE_CLASS(GestureView, NSView)
public:
    GestureView() = default;
    explicit GestureView(NSRect frame) : NSView(frame) {}
    std::vector<std::string> log;
    void beginGestureWithEvent(NSEvent *) override { log.push_back("begin"); }
    void endGestureWithEvent(NSEvent *) override { log.push_back("end"); }
    void magnifyWithEvent(NSEvent *e) override { note("magnify %.3f", e->magnification()); }
    void rotateWithEvent(NSEvent *e) override { note("rotate %.3f", e->rotation()); }
    void swipeWithEvent(NSEvent *e) override {
        char b[48];
        snprintf(b, sizeof b, "swipe %g %g", e->deltaX(), e->deltaY());
        log.push_back(b);
    }

private:
    void note(const char *format, double v) {
        char b[48];
        snprintf(b, sizeof b, format, v);
        log.push_back(b);
    }
};
KR_DEFINE_CLASS(GestureView, NSView)

using Log = std::vector<std::string>;

bool runUntil(const std::function<bool()> &done, double seconds = 3) { return fixtures::runEventsUntil(done, seconds); }

// Window pixels (y down from the frame's top, title bar included) over the
// right view's centre: x 240, y 22 + 80.
constexpr double kOverRightX = 240, kOverRightY = 102;

class RealDisplayGestureTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(fixtures::installRealDisplay());
        // A 320 x 160 content at (100, 100); two views side by side.
        mWindow = makeRef<NSWindow>(NSMakeRect(100, 100, 320, 160), NSTitledWindowMask, NSBackingStoreBuffered,
                                    false);
        mLeft = makeRef<GestureView>(NSMakeRect(0, 0, 160, 160));
        mRight = makeRef<GestureView>(NSMakeRect(160, 0, 160, 160));
        mWindow->contentView()->addSubview(mLeft);
        mWindow->contentView()->addSubview(mRight);
        mWindow->makeKeyAndOrderFront(nullptr);
        mWindow->display();
        runUntil([] { return false; }, 0.2);
    }
    void TearDown() override {
        if (mWindow) mWindow->close();
        mWindow = nullptr;
        fixtures::restoreVirtualScreen();
    }
    Ref<NSWindow> mWindow;
    Ref<GestureView> mLeft, mRight;
};

XIGesturePinchEvent pinch(int evtype, double scale, double angle) {
    XIGesturePinchEvent e{};
    e.type = GenericEvent;
    e.evtype = evtype;
    e.event_x = kOverRightX;
    e.event_y = kOverRightY;
    e.scale = scale;
    e.delta_angle = angle;
    return e;
}

XIGestureSwipeEvent swipe(int evtype, double dx, double dy) {
    XIGestureSwipeEvent e{};
    e.type = GenericEvent;
    e.evtype = evtype;
    e.event_x = 40;  // over the left view
    e.event_y = 102;
    e.delta_x = dx;
    e.delta_y = dy;
    return e;
}

}  // namespace

TEST_F(RealDisplayGestureTest, TheXServerIsAskedForTouchpadGesturesOnTheWindow) {
    // The server answers what the connection selected (selections are per
    // connection); a connection of the test's own first checks the version.
    Display *own = XOpenDisplay(nullptr);
    ASSERT_NE(own, nullptr);
    int major = 2, minor = 4;
    ASSERT_EQ(XIQueryVersion(own, &major, &minor), Success);
    EXPECT_TRUE(major > 2 || (major == 2 && minor >= 4)) << major << "." << minor;
    XCloseDisplay(own);
    Display *x = KRSDLGestureConnection();
    ASSERT_NE(x, nullptr) << "the display listens to no touchpad gestures";
    unsigned long xWindow = KRSDLXWindow(mWindow.get());
    ASSERT_NE(xWindow, 0u);
    int count = 0;
    XIEventMask *masks = XIGetSelectedEvents(x, xWindow, &count);
    bool found = false;
    for (int i = 0; i < count; ++i) {
        if (masks[i].deviceid != XIAllMasterDevices) continue;
        found = true;
        for (int type : {XI_GesturePinchBegin, XI_GesturePinchUpdate, XI_GesturePinchEnd, XI_GestureSwipeBegin,
                         XI_GestureSwipeUpdate, XI_GestureSwipeEnd}) {
            ASSERT_GT(masks[i].mask_len * 8, type);
            EXPECT_TRUE(XIMaskIsSet(masks[i].mask, type)) << type;
        }
    }
    EXPECT_TRUE(found) << "no selection for the master devices";
    if (masks) XFree(masks);
}

TEST_F(RealDisplayGestureTest, APinchFromTheXServerReachesTheViewUnderThePointer) {
    ASSERT_TRUE(KRSDLFeedPinch(mWindow.get(), pinch(XI_GesturePinchBegin, 1, 0)));
    ASSERT_TRUE(KRSDLFeedPinch(mWindow.get(), pinch(XI_GesturePinchUpdate, 1.1, 5)));
    ASSERT_TRUE(KRSDLFeedPinch(mWindow.get(), pinch(XI_GesturePinchUpdate, 1.32, 0)));
    ASSERT_TRUE(KRSDLFeedPinch(mWindow.get(), pinch(XI_GesturePinchEnd, 1.32, 0)));
    EXPECT_TRUE(runUntil([&] { return mRight->log.size() >= 5; }));
    // By hand: 1.1 / 1 - 1, clockwise 5 degrees, 1.32 / 1.1 - 1.
    EXPECT_EQ(mRight->log, (Log{"begin", "magnify 0.100", "rotate -5.000", "magnify 0.200", "end"}));
    EXPECT_TRUE(mLeft->log.empty());
}

TEST_F(RealDisplayGestureTest, ASwipeFromTheXServerIsOneStep) {
    for (auto [dx, dy, expected] : {std::tuple{30.0, 4.0, "swipe 1 0"}, std::tuple{-2.0, -25.0, "swipe 0 -1"}}) {
        mLeft->log.clear();
        ASSERT_TRUE(KRSDLFeedSwipe(mWindow.get(), swipe(XI_GestureSwipeBegin, 0, 0)));
        ASSERT_TRUE(KRSDLFeedSwipe(mWindow.get(), swipe(XI_GestureSwipeUpdate, dx, dy)));
        ASSERT_TRUE(KRSDLFeedSwipe(mWindow.get(), swipe(XI_GestureSwipeEnd, 0, 0)));
        EXPECT_TRUE(runUntil([&] { return mLeft->log.size() >= 3; }));
        EXPECT_EQ(mLeft->log, (Log{"begin", expected, "end"}));
    }
    EXPECT_TRUE(mRight->log.empty());
}

TEST_F(RealDisplayGestureTest, SdlsMultiFingerGestureReachesTheViewUnderThePointer) {
    // The pointer over the right view (screen pixels: the window's top-left
    // corner is at x 100, y main height - 100 - 182).
    int screenHeight = static_cast<int>(NSScreen::mainScreen()->frame().size.height);
    std::string move = "xdotool mousemove " + std::to_string(100 + static_cast<int>(kOverRightX)) + " " +
                       std::to_string(screenHeight - 282 + static_cast<int>(kOverRightY));
    ASSERT_EQ(std::system(move.c_str()), 0) << move;
    ASSERT_TRUE(runUntil([] { return SDL_GetMouseFocus() != nullptr; })) << "the pointer never reached the window";
    ASSERT_TRUE(KRSDLPushMultiGesture(static_cast<float>(-M_PI / 18), 0.05f, 2));  // 10 degrees counter-clockwise
    ASSERT_TRUE(KRSDLPushFingerUp());
    EXPECT_TRUE(runUntil([&] { return mRight->log.size() >= 4; }));
    EXPECT_EQ(mRight->log, (Log{"begin", "magnify 0.050", "rotate 10.000", "end"}));
    EXPECT_TRUE(mLeft->log.empty());
}

// A window resized or moved from the X side (xdotool standing in for a
// window manager) takes the X window's geometry as its frame: its views are
// laid out at the new size and drawn there, its delegate hears of the
// resize and of the move, and what it then draws shows where the X window is.
#include "XDisplaySupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

using xdisplay::rootPixel;
using xdisplay::runUntil;

constexpr const char *kTitle = "Outside frame";

// A view filled with red.
class RedView : public NSView {
public:
    using NSView::NSView;
    void drawRect(NSRect) override {
        NSColor::redColor()->setFill();
        NSRectFill(bounds());
    }
};

struct FrameDelegate : NSObject, NSWindowDelegate {
    int resized = 0, moved = 0;
    CGFloat widest = 0;  // the widest the window may become (0: any width)
    NSSize windowWillResize(NSWindow *, NSSize proposed) override {
        if (widest > 0) proposed.width = std::min(proposed.width, widest);
        return proposed;
    }
    void windowDidResize(NSNotification *) override { ++resized; }
    void windowDidMove(NSNotification *) override { ++moved; }
};

class RealDisplayFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is missing (tools/install-deps)";
        ASSERT_NO_FATAL_FAILURE(fixtures::installRealDisplay());
        // 320 x 160 of content, the window's top-left corner 20 points from
        // the screen's; a red pane filling the content follows its size.
        const CGFloat top = NSMaxY(NSScreen::mainScreen()->frame());
        window = makeRef<NSWindow>(NSMakeRect(20, top - 20 - NSWindow::titleBarHeight() - 160, 320, 160),
                                   NSTitledWindowMask | NSResizableWindowMask, NSBackingStoreBuffered, false);
        window->setTitle(NSString::stringWithUTF8String(kTitle));
        window->setBackgroundColor(NSColor::whiteColor());
        window->setDelegate(delegate.get());
        pane = makeRef<RedView>(NSMakeRect(0, 0, 320, 160));
        pane->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
        window->contentView()->addSubview(pane);
        window->makeKeyAndOrderFront(nullptr);
        window->display();
        ASSERT_TRUE(runUntil([&] { return (xid = xdisplay::xWindowOf(xdisplay::sdlWindowTitled(kTitle))) != 0; }, 3));
        runUntil([] { return false; }, 0.3);  // mapped and settled
        delegate->resized = delegate->moved = 0;
    }
    void TearDown() override {
        if (window) window->close();
        window = nullptr;
        fixtures::restoreVirtualScreen();
    }
    int xdotool(const std::string &args) { return std::system(("timeout 10 xdotool " + args).c_str()); }
    // The window's top-left corner in X screen coordinates (y down).
    std::pair<int, int> xTopLeft() const {
        const CGFloat top = NSMaxY(NSScreen::mainScreen()->frame());
        return {int(NSMinX(window->frame())), int(top - NSMaxY(window->frame()))};
    }

    // The X window's size as the X server has it.
    std::string xSize() const {
        const std::string text = xdisplay::output("xdotool getwindowgeometry " + std::to_string(xid));
        const size_t at = text.find("Geometry: ");
        return at == std::string::npos ? text : text.substr(at + 10, text.find('\n', at) - at - 10);
    }

    Ref<FrameDelegate> delegate = makeRef<FrameDelegate>();
    Ref<NSWindow> window;
    Ref<NSView> pane;
    unsigned long xid = 0;
};
}  // namespace

TEST_F(RealDisplayFrameTest, AWindowResizedFromTheXSideIsLaidOutAndDrawnAtItsNewSize) {
    const auto [left, top] = xTopLeft();
    const CGFloat bar = NSWindow::titleBarHeight();
    ASSERT_EQ(xdotool("windowsize " + std::to_string(xid) + " 500 " + std::to_string(300 + int(bar))), 0);
    EXPECT_TRUE(runUntil([&] { return window->frame().size == NSMakeSize(500, 300 + bar); }, 3))
        << window->frame().size.width << " x " << window->frame().size.height;
    EXPECT_EQ(xTopLeft(), std::make_pair(left, top)) << "the top-left corner stays where X keeps it";
    EXPECT_EQ(pane->frame(), NSMakeRect(0, 0, 500, 300));
    EXPECT_GE(delegate->resized, 1);
    runUntil([] { return false; }, 0.3);
    // Inside the old size and in the part the new size adds, just above the bottom-right corner.
    EXPECT_EQ(rootPixel(left + 300, top + int(bar) + 150), (std::array<int, 3>{255, 0, 0}));
    EXPECT_EQ(rootPixel(left + 490, top + int(bar) + 290), (std::array<int, 3>{255, 0, 0}));
}

TEST_F(RealDisplayFrameTest, AWindowMovedFromTheXSideTakesItsNewPlaceAndSaysSo) {
    ASSERT_EQ(xdotool("windowmove " + std::to_string(xid) + " 100 120"), 0);
    EXPECT_TRUE(runUntil([&] { return xTopLeft() == std::make_pair(100, 120); }, 3))
        << xTopLeft().first << ", " << xTopLeft().second;
    EXPECT_EQ(window->frame().size, NSMakeSize(320, 160 + NSWindow::titleBarHeight())) << "the size stays";
    EXPECT_GE(delegate->moved, 1);
    EXPECT_EQ(delegate->resized, 0);
    // A point of the window converts to where the X server shows it: the
    // content's top-left pixel, red, at the X window's place below the title bar.
    const NSPoint corner = window->convertBaseToScreen(NSMakePoint(1, 160 - 1));
    const CGFloat screenTop = NSMaxY(NSScreen::mainScreen()->frame());
    EXPECT_EQ(int(corner.x), 101);
    EXPECT_EQ(int(screenTop - corner.y), 120 + int(NSWindow::titleBarHeight()) + 1);
    window->contentView()->setNeedsDisplay(true);
    window->displayIfNeeded();
    runUntil([] { return false; }, 0.3);
    EXPECT_EQ(rootPixel(101, 120 + int(NSWindow::titleBarHeight()) + 1), (std::array<int, 3>{255, 0, 0}));
}

// A size the delegate refuses goes back to the X window: the frame and the X
// window agree on the width the delegate allows.
TEST_F(RealDisplayFrameTest, AWidthTheDelegateRefusesGoesBackToTheXWindow) {
    delegate->widest = 400;
    const int bar = int(NSWindow::titleBarHeight());
    ASSERT_EQ(xdotool("windowsize " + std::to_string(xid) + " 500 " + std::to_string(200 + bar)), 0);
    EXPECT_TRUE(runUntil([&] { return window->frame().size == NSMakeSize(400, 200 + bar); }, 3))
        << window->frame().size.width << " x " << window->frame().size.height;
    EXPECT_TRUE(runUntil([&] { return xSize() == "400x" + std::to_string(200 + bar); }, 3)) << xSize();
    EXPECT_EQ(pane->frame(), NSMakeRect(0, 0, 400, 200));

    // Only wider: the width stays, the X window goes back to it.
    ASSERT_EQ(xdotool("windowsize " + std::to_string(xid) + " 450 " + std::to_string(200 + bar)), 0);
    runUntil([] { return false; }, 0.5);
    EXPECT_TRUE(runUntil([&] { return xSize() == "400x" + std::to_string(200 + bar); }, 3)) << xSize();
    EXPECT_EQ(window->frame().size, NSMakeSize(400, 200 + bar));
}

// A window moved while it was out comes back where its frame now is, and
// stays there as the X server's events for it come in.
TEST_F(RealDisplayFrameTest, AWindowMovedWhileOutComesBackAtItsNewPlace) {
    window->orderOut(nullptr);
    runUntil([] { return false; }, 0.2);
    const CGFloat top = NSMaxY(NSScreen::mainScreen()->frame());
    window->setFrameTopLeftPoint(NSMakePoint(150, top - 90));
    window->makeKeyAndOrderFront(nullptr);
    runUntil([] { return false; }, 0.5);
    EXPECT_EQ(xTopLeft(), std::make_pair(150, 90));
    const std::string geometry = xdisplay::output("xdotool getwindowgeometry " + std::to_string(xid));
    EXPECT_NE(geometry.find("Position: 150,90 "), std::string::npos) << geometry;
}

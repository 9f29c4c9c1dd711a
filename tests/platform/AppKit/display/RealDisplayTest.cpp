// The kit on a real display through SDL2, run under a virtual X server
// (xvfb-run): a window opens, its pixels read back through SDL equal the
// virtual screen's picture of the same window, a click and a key pressed
// through SDL's event queue reach the button and the text field, and the
// window closes cleanly.
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace {

class Recorder : public NSObject {
    KR_DECLARE_CLASS(Recorder, NSObject)
public:
    Recorder() = default;
    int fired = 0, entered = 0;
    void fire(const id &) { ++fired; }
    void enter(const id &) { ++entered; }
};
KR_DEFINE_CLASS(Recorder, NSObject)
KR_METHODS(Recorder) {
    cls.addMethod("fire:", &Recorder::fire);
    cls.addMethod("enter:", &Recorder::enter);
}

struct Layout {
    Ref<NSWindow> window;
    NSButton *button = nullptr;
    NSTextField *field = nullptr;
};

// The same window on either display.
Layout buildWindow(Recorder *target) {
    Layout l;
    l.window = makeRef<NSWindow>(NSMakeRect(100, 100, 320, 160), NSTitledWindowMask | NSClosableWindowMask,
                                 NSBackingStoreBuffered, false);
    l.window->setTitle("Real display"_ns);
    l.window->setBackgroundColor(NSColor::whiteColor());
    auto button = makeRef<NSButton>(NSMakeRect(200, 20, 100, 28));
    button->setTitle("Press"_ns);
    button->setTarget(target);
    button->setAction(SEL("fire:"));
    auto field = makeRef<NSTextField>(NSMakeRect(20, 100, 200, 24));
    field->setTarget(target);
    field->setAction(SEL("enter:"));
    auto bar = makeRef<NSProgressIndicator>(NSMakeRect(20, 60, 280, 20));
    bar->setIndeterminate(false);
    bar->setMaxValue(1);
    bar->setDoubleValue(0.4);
    l.window->contentView()->addSubview(button);
    l.window->contentView()->addSubview(field);
    l.window->contentView()->addSubview(bar);
    l.button = button.get();
    l.field = field.get();
    l.window->makeKeyAndOrderFront(nullptr);
    l.window->display();
    return l;
}

// Handles events with the real clock until done() or the seconds pass.
bool runUntil(const std::function<bool()> &done, double seconds = 2) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Ref<NSEvent> e = NSApp->nextEventMatchingMask(NSAnyEventMask, KRClock::current().now() + 0.02,
                                                      NSDefaultRunLoopMode, true);
        if (e) NSApp->sendEvent(e.get());
    }
    return true;
}


class RealDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run)";
        NSApplication::resetSharedApplication();
        auto sdl = KRMakeSDLDisplay();
        ASSERT_TRUE(sdl) << "SDL cannot open the display";
        KRWindowServer::setShared(std::move(sdl));
        NSApplication::sharedApplication();
    }
    void TearDown() override {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
    }
};

}  // namespace

TEST_F(RealDisplayTest, WindowPixelsMatchTheVirtualScreen) {
    auto target = makeRef<Recorder>();
    Layout real = buildWindow(target.get());
    runUntil([] { return false; }, 0.3);  // let the window map and settle
    CGImageRef shown = KRWindowServer::shared()->copyWindowImage(real.window.get());
    ASSERT_NE(shown, nullptr);
    real.window->close();
    real = Layout{};

    NSApplication::resetSharedApplication();
    KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
    NSApplication::sharedApplication();
    Layout virt = buildWindow(target.get());
    CGImageRef reference = virt.window->copyBackingImage();
    ASSERT_EQ(CGImageGetWidth(shown), CGImageGetWidth(reference));
    ASSERT_EQ(CGImageGetHeight(shown), CGImageGetHeight(reference));
    std::vector<uint8_t> a = KRImageARGBPixels(shown), b = KRImageARGBPixels(reference);
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); i += 4) {
        int d = 0;
        for (int c = 1; c < 4; ++c) d = std::max(d, std::abs(a[i + c] - b[i + c]));
        if (d > 3) ++differing;
    }
    EXPECT_LT(differing, a.size() / 4 / 1000) << differing << " pixels differ";
    CGImageRelease(shown);
    CGImageRelease(reference);
}

TEST_F(RealDisplayTest, ClickAndKeyThroughSDLReachTheControls) {
    auto target = makeRef<Recorder>();
    Layout l = buildWindow(target.get());
    NSRect b = l.button->convertRectToView(l.button->bounds(), nullptr);
    ASSERT_TRUE(KRSDLPushClick(l.window.get(), NSMakePoint(NSMidX(b), NSMidY(b))));
    EXPECT_TRUE(runUntil([&] { return target->fired == 1; }));
    NSRect f = l.field->convertRectToView(l.field->bounds(), nullptr);
    ASSERT_TRUE(KRSDLPushClick(l.window.get(), NSMakePoint(NSMidX(f), NSMidY(f))));
    ASSERT_TRUE(runUntil([&] { return l.window->firstResponder() == l.field; }));
    ASSERT_TRUE(KRSDLPushKey(l.window.get(), "k", 0));
    ASSERT_TRUE(KRSDLPushKey(l.window.get(), "", KRKeyCodeReturn));
    EXPECT_TRUE(runUntil([&] { return target->entered == 1; }));
    EXPECT_TRUE(l.field->stringValue()->isEqualToString("k"_ns)) << l.field->stringValue()->UTF8String();
    l.window->setContentSize(NSMakeSize(400, 200));
    runUntil([] { return false; }, 0.2);
    CGImageRef resized = KRWindowServer::shared()->copyWindowImage(l.window.get());
    ASSERT_NE(resized, nullptr);
    EXPECT_EQ(CGImageGetWidth(resized), 400u);
    EXPECT_EQ(CGImageGetHeight(resized), 200u + static_cast<size_t>(NSWindow::titleBarHeight()));
    CGImageRelease(resized);
    l.window->close();
    EXPECT_EQ(KRWindowServer::shared()->copyWindowImage(l.window.get()), nullptr) << "the SDL window is gone";
}

// Many quick changes, as long work reports them: the screen takes only some
// of them and only the changed parts, and once the last has been shown the
// window on screen is the window's picture.
TEST_F(RealDisplayTest, QuickChangesEndWithTheLastPictureOnScreen) {
    auto target = makeRef<Recorder>();
    Layout l = buildWindow(target.get());
    runUntil([] { return false; }, 0.3);
    NSProgressIndicator *bar = nullptr;
    for (auto &view : l.window->contentView()->subviewList())
        if (auto *b = kr_cast<NSProgressIndicator>(view.get())) bar = b;
    ASSERT_NE(bar, nullptr);
    for (int step = 0; step <= 2000; ++step) {
        bar->setDoubleValue(step / 2000.0);
        if (step % 100 == 0) l.field->setStringValue(NSString::stringWithFormat("Step %d"_ns, step));
        l.window->displayIfNeeded();
    }
    runUntil([] { return false; }, 0.2);  // the pump shows what waited
    CGImageRef shown = KRWindowServer::shared()->copyWindowImage(l.window.get());
    CGImageRef drawn = l.window->copyBackingImage();
    ASSERT_NE(shown, nullptr);
    std::vector<uint8_t> a = KRImageARGBPixels(shown), b = KRImageARGBPixels(drawn);
    ASSERT_EQ(a.size(), b.size());
    size_t differing = 0;
    for (size_t i = 0; i < a.size(); i += 4)
        for (int c = 0; c < 3; ++c)  // blue, green, red of the host's 32-bit pixel
            if (std::abs(a[i + c] - b[i + c]) > 3) {
                ++differing;
                break;
            }
    EXPECT_EQ(differing, 0u);
    CGImageRelease(shown);
    CGImageRelease(drawn);
    l.window->close();
}

// A pop-up chosen through the X server: xdotool clicks open its menu window
// and choose the second item.
TEST_F(RealDisplayTest, XdotoolChoosesThePopUpsSecondItem) {
    ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is missing (tools/install-deps)";
    auto target = makeRef<Recorder>();
    auto window = makeRef<NSWindow>(NSMakeRect(100, 200, 300, 150), NSTitledWindowMask, NSBackingStoreBuffered, false);
    auto popup = makeRef<NSPopUpButton>(NSMakeRect(40, 60, 160, 22));
    popup->addItemsWithTitles(NSArray::arrayWithObjects("One"_ns, "Two"_ns, "Three"_ns));
    popup->setTarget(target.get());
    popup->setAction(SEL("fire:"));
    window->contentView()->addSubview(popup);
    window->makeKeyAndOrderFront(nullptr);
    window->display();
    // X screen coordinates run down from the top; the menu opens with "One"
    // over the button, rows 20 high.
    NSPoint centre = window->convertBaseToScreen(
        popup->convertPointToView(NSMakePoint(NSMidX(popup->bounds()), NSMidY(popup->bounds())), nullptr));
    CGFloat top = NSMaxY(NSScreen::mainScreen()->frame());
    auto xPoint = [&](CGFloat x, CGFloat y) {
        return std::to_string(static_cast<int>(x)) + " " + std::to_string(static_cast<int>(top - y));
    };
    std::string command = "sleep 0.5; xdotool mousemove " + xPoint(centre.x, centre.y) + " click 1 sleep 0.5 mousemove " +
                          xPoint(centre.x, centre.y - 20) + " click 1" +
                          // Should the menu still be open, Escape and a click beside it end the tracking.
                          "; sleep 1; xdotool key Escape mousemove 5 5 click 1";
    int status = -1;
    std::thread clicker([&] { status = std::system(command.c_str()); });
    runUntil([&] { return target->fired > 0; }, 10);
    clicker.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(target->fired, 1);
    EXPECT_EQ(popup->indexOfSelectedItem(), 1);
    window->close();
}

// A pop-up chosen on the real display: xdotool clicks through the X server
// (under xvfb-run) open the pop-up's menu window and choose its second item.
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

class MenuRecorder : public NSObject {
    KR_DECLARE_CLASS(MenuRecorder, NSObject)
public:
    MenuRecorder() = default;
    int fired = 0;
    void fire(const id &) { ++fired; }
};
KR_DEFINE_CLASS(MenuRecorder, NSObject)
KR_METHODS(MenuRecorder) { cls.addMethod("fire:", &MenuRecorder::fire); }

class RealDisplayMenuTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        if (!display || !*display) GTEST_SKIP() << "no display (run under xvfb-run)";
        ASSERT_EQ(std::system("command -v xdotool > /dev/null"), 0) << "xdotool is missing (tools/install-deps)";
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
    // A kit screen point as X screen coordinates (y down from the top).
    static std::string xPoint(NSPoint p) {
        NSRect screen = NSScreen::mainScreen()->frame();
        return std::to_string(static_cast<int>(p.x)) + " " + std::to_string(static_cast<int>(NSMaxY(screen) - p.y));
    }
};

}  // namespace

TEST_F(RealDisplayMenuTest, XdotoolChoosesThePopUpsSecondItem) {
    auto recorder = makeRef<MenuRecorder>();
    auto window = makeRef<NSWindow>(NSMakeRect(100, 200, 300, 150), NSTitledWindowMask, NSBackingStoreBuffered, false);
    auto popup = makeRef<NSPopUpButton>(NSMakeRect(40, 60, 160, 22));
    popup->addItemsWithTitles(NSArray::arrayWithObjects("One"_ns, "Two"_ns, "Three"_ns));
    popup->setTarget(recorder.get());
    popup->setAction(SEL("fire:"));
    window->contentView()->addSubview(popup);
    window->makeKeyAndOrderFront(nullptr);
    window->display();
    // The menu opens with "One" over the button; rows are 20 high.
    NSPoint centre = window->convertBaseToScreen(
        popup->convertPointToView(NSMakePoint(NSMidX(popup->bounds()), NSMidY(popup->bounds())), nullptr));
    std::string command = "sleep 0.5; xdotool mousemove " + xPoint(centre) + " click 1 sleep 0.5 mousemove " +
                          xPoint(NSMakePoint(centre.x, centre.y - 20)) + " click 1" +
                          // Should the menu still be open, Escape and a click beside it end the tracking.
                          "; sleep 1; xdotool key Escape mousemove 5 5 click 1";
    int status = -1;
    std::thread clicker([&] { status = std::system(command.c_str()); });
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (recorder->fired == 0 && std::chrono::steady_clock::now() < deadline) {
        Ref<NSEvent> e = NSApp->nextEventMatchingMask(NSAnyEventMask, KRClock::current().now() + 0.02,
                                                      NSDefaultRunLoopMode, true);
        if (e) NSApp->sendEvent(e.get());
    }
    clicker.join();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_EQ(popup->indexOfSelectedItem(), 1);
    window->close();
}

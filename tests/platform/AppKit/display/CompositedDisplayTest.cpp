// Translucent windows on a composited X display: the test starts its own
// compositor (xcompmgr) on the virtual X server; a window that is not opaque
// gets the server's 32-bit visual, and its premultiplied pixels blend with
// the window below as the X server's own picture of the screen shows
// (read by ImageMagick's import, not through SDL).
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>

// Last: Xlib defines names (None, Bool) that the other headers use.
#include <SDL_syswm.h>
#include <X11/Xlib.h>

extern char **environ;

namespace {

bool runUntil(const std::function<bool()> &done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        Ref<NSEvent> e = NSApp->nextEventMatchingMask(NSAnyEventMask, KRClock::current().now() + 0.02,
                                                      NSDefaultRunLoopMode, true);
        if (e) NSApp->sendEvent(e.get());
    }
    return true;
}

// The whole output of a shell command (bounded by timeout(1)).
std::string output(const std::string &command) {
    std::string text;
    FILE *p = popen(("timeout 10 " + command).c_str(), "r");
    if (!p) return text;
    std::array<char, 4096> buffer{};
    size_t n;
    while ((n = fread(buffer.data(), 1, buffer.size(), p)) > 0) text.append(buffer.data(), n);
    pclose(p);
    return text;
}

// The X server's picture of the screen at a point (top-left origin): R, G, B.
std::array<int, 3> rootPixel(int x, int y) {
    std::string bytes =
        output("import -window root -crop 1x1+" + std::to_string(x) + "+" + std::to_string(y) + " -depth 8 rgb:-");
    if (bytes.size() != 3) return {-1, -1, -1};
    return {static_cast<unsigned char>(bytes[0]), static_cast<unsigned char>(bytes[1]),
            static_cast<unsigned char>(bytes[2])};
}

unsigned long xWindowOf(SDL_Window *sdl) {
    SDL_SysWMinfo info;
    SDL_VERSION(&info.version);
    if (!sdl || !SDL_GetWindowWMInfo(sdl, &info) || info.subsystem != SDL_SYSWM_X11) return 0;
    return info.info.x11.window;
}

SDL_Window *sdlWindowTitled(const char *title) {
    for (Uint32 id = 1; id < 256; ++id)
        if (SDL_Window *w = SDL_GetWindowFromID(id))
            if (std::string(SDL_GetWindowTitle(w)) == title) return w;
    return nullptr;
}

Ref<NSWindow> plainWindow(NSRect frame, const char *title, const Ref<NSColor> &background, bool opaque) {
    auto w = makeRef<NSWindow>(frame, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    w->setTitle(NSString::stringWithUTF8String(title));
    w->setReleasedWhenClosed(false);
    w->setOpaque(opaque);
    w->setHasShadow(false);
    w->setBackgroundColor(background);
    w->orderFront(nullptr);
    w->display();
    return w;
}

class RealDisplayCompositedTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "no X display: run under xvfb-run";
        startCompositor();
        if (HasFatalFailure()) return;
        NSApplication::resetSharedApplication();
        auto sdl = KRMakeSDLDisplay();
        ASSERT_TRUE(sdl) << "SDL cannot open the display";
        KRWindowServer::setShared(std::move(sdl));
        NSApplication::sharedApplication();
    }
    void TearDown() override {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
        stopCompositor();
    }

    // xcompmgr, once it owns the screen's compositing-manager selection.
    void startCompositor() {
        char name[] = "xcompmgr";
        char *argv[] = {name, nullptr};
        ASSERT_EQ(posix_spawnp(&mCompositor, "xcompmgr", nullptr, nullptr, argv, environ), 0)
            << "xcompmgr is missing: run tools/install-deps";
        Display *x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        Atom selection = XInternAtom(x, "_NET_WM_CM_S0", False);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        bool owned = false;
        while (!(owned = XGetSelectionOwner(x, selection) != None) && std::chrono::steady_clock::now() < deadline) {
            int status = 0;
            if (waitpid(mCompositor, &status, WNOHANG) == mCompositor) {
                mCompositor = 0;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        XCloseDisplay(x);
        ASSERT_TRUE(owned) << "xcompmgr did not start compositing";
    }
    void stopCompositor() {
        if (mCompositor <= 0) return;
        kill(mCompositor, SIGTERM);
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
        int status = 0;
        while (waitpid(mCompositor, &status, WNOHANG) != mCompositor) {
            if (std::chrono::steady_clock::now() > deadline) {
                kill(mCompositor, SIGKILL);
                waitpid(mCompositor, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        mCompositor = 0;
    }

    pid_t mCompositor = 0;
};

}  // namespace

TEST_F(RealDisplayCompositedTest, OnlyWindowsThatAreNotOpaqueGetTheThirtyTwoBitVisual) {
    struct Case {
        const char *title;
        bool opaque;
        const char *depth;
    } cases[] = {{"Opaque", true, "Depth: 24"}, {"Translucent", false, "Depth: 32"}};
    for (const Case &c : cases) {
        auto w = plainWindow(NSMakeRect(40, 40, 120, 80), c.title, NSColor::whiteColor(), c.opaque);
        unsigned long xid = 0;
        EXPECT_TRUE(runUntil([&] { return (xid = xWindowOf(sdlWindowTitled(c.title))) != 0; }, 3)) << c.title;
        std::string info = output("xwininfo -id " + std::to_string(xid));
        EXPECT_NE(info.find(c.depth), std::string::npos) << c.title << ": " << info;
        w->close();
    }
}

TEST_F(RealDisplayCompositedTest, TranslucentWindowBlendsWithTheWindowBelow) {
    // A window at {100, 300, 200 × 100} covers x 100…299 and, from the top
    // of a screen H high, y H − 400 … H − 301.
    auto below = plainWindow(NSMakeRect(100, 300, 200, 100), "Below", NSColor::whiteColor(), true);
    // Black at 0.75 alpha over white: 255 · 0.25 = 64 (the colours in the
    // table are the X server's, hand-computed).
    auto above = plainWindow(NSMakeRect(150, 300, 100, 100), "Above",
                             NSColor::colorWithCalibratedWhite(0, 0.75f), false);
    const int top = static_cast<int>(NSScreen::mainScreen()->frame().size.height) - 400;
    struct Point {
        int x, y, value;
    } points[] = {{120, top + 50, 255}, {200, top + 50, 64}, {240, top + 10, 64}, {280, top + 90, 255}};
    std::array<int, 3> got{};
    runUntil(
        [&] {
            got = rootPixel(200, top + 50);
            return std::abs(got[0] - 64) <= 2;
        },
        5);
    for (const Point &p : points) {
        std::array<int, 3> rgb = rootPixel(p.x, p.y);
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(rgb[c], p.value, 2) << p.x << "," << p.y << " channel " << c;
    }
    above->close();
    below->close();
}

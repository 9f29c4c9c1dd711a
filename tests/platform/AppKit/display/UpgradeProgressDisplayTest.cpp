// The upgrade tool's progress on a real display, seen from outside: the tool
// upgrades a library in its SDL window under the virtual X server while this
// test reads the window's pixels back from the X server. The pictures must
// show the bar moving and the status text above it while the work runs.
// (How long the run takes beside one without a display is measured by
// bench/platform/AppKit's bench_upgrade_display.)
#include "ToolRuns.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

// The upgrade window's layout, in content points from the bottom left.
constexpr int kContentWidth = 600, kContentHeight = 330;
constexpr int kBarLeft = 170, kBarWidth = 410, kBarMiddle = 100;
constexpr int kTextLeft = 170, kTextWidth = 410, kTextBottom = 120, kTextTop = 240;

// One picture of the window: the bar's filled share (-1: striped, that is
// indeterminate, or hidden) and whether the description holds text.
struct Capture {
    double fraction = -1;
    bool text = false;
};

struct Rgb {
    int r, g, b;
};

bool near(Rgb a, Rgb b, int tolerance = 40) {
    return std::abs(a.r - b.r) + std::abs(a.g - b.g) + std::abs(a.b - b.b) <= tolerance;
}

int channel(unsigned long pixel, unsigned long mask) {
    if (!mask) return 0;
    int shift = 0;
    while (!((mask >> shift) & 1)) ++shift;
    unsigned long value = (pixel & mask) >> shift, top = mask >> shift;
    return static_cast<int>(value * 255 / top);
}

int ignoreErrors(Display *, XErrorEvent *) { return 0; }  // a window that went away between two requests

// Reads the upgrade window's pixels from the X server while a run goes on.
class WindowWatcher {
public:
    explicit WindowWatcher(const char *displayName) : mDisplay(XOpenDisplay(displayName)) {}
    ~WindowWatcher() {
        stop();
        if (mDisplay) XCloseDisplay(mDisplay);
    }
    bool opened() const { return mDisplay != nullptr; }
    void start() {
        mRunning = true;
        mThread = std::thread([this] {
            while (mRunning) {
                Capture c;
                if (captureOnce(c)) mCaptures.push_back(c);
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        });
    }
    void stop() {
        mRunning = false;
        if (mThread.joinable()) mThread.join();
    }
    const std::vector<Capture> &captures() const { return mCaptures; }

private:
    // The shown top-level window of the upgrade window's width.
    Window findWindow(int &width, int &height) {
        Window root = DefaultRootWindow(mDisplay), parent = 0, *children = nullptr, found = 0;
        unsigned count = 0;
        if (!XQueryTree(mDisplay, root, &root, &parent, &children, &count)) return 0;
        for (unsigned i = 0; i < count && !found; ++i) {
            XWindowAttributes a;
            if (XGetWindowAttributes(mDisplay, children[i], &a) && a.map_state == IsViewable &&
                a.width == kContentWidth && a.height >= kContentHeight) {
                found = children[i];
                width = a.width;
                height = a.height;
            }
        }
        if (children) XFree(children);
        return found;
    }

    // The pixels of a part of the window given in content points from the
    // bottom left, read from the X server; calls visit(colour) for each.
    template <typename Visit>
    bool readPart(Window window, int windowHeight, int left, int bottom, int width, int height, Visit visit) {
        XImage *image = XGetImage(mDisplay, window, left, windowHeight - bottom - height, static_cast<unsigned>(width),
                                  static_cast<unsigned>(height), AllPlanes, ZPixmap);
        if (!image) return false;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                unsigned long p = XGetPixel(image, x, y);
                visit(Rgb{channel(p, image->red_mask), channel(p, image->green_mask), channel(p, image->blue_mask)});
            }
        XDestroyImage(image);
        return true;
    }

    // Only the bar's middle row and the description are read, so that
    // watching costs the run little.
    bool captureOnce(Capture &c) {
        int width = 0, height = 0;
        Window window = findWindow(width, height);
        if (!window) return false;
        int filled = 0, striped = 0, dark = 0;
        bool read = readPart(window, height, kBarLeft, kBarMiddle, kBarWidth, 1, [&](Rgb p) {
            filled += near(p, {56, 120, 217});
            striped += near(p, {204, 224, 250});
        });
        read = read && readPart(window, height, kTextLeft, kTextBottom, kTextWidth, kTextTop - kTextBottom,
                                [&](Rgb p) { dark += p.r + p.g + p.b < 240; });
        if (!read) return false;
        c.fraction = striped > 0 ? -1 : static_cast<double>(filled) / (kBarWidth - 4);
        c.text = dark > 30;
        return true;
    }

    Display *mDisplay;
    std::thread mThread;
    std::atomic<bool> mRunning{false};
    std::vector<Capture> mCaptures;
};

class UpgradeProgressOnDisplay : public ::testing::Test {
protected:
    void SetUp() override {
        const char *display = std::getenv("DISPLAY");
        ASSERT_TRUE(display && *display) << "no X display: run under xvfb-run";
        char pattern[] = "/tmp/kr-progress-display-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        mWork = pattern;
        mLibrary = mWork / "Library";
        ASSERT_TRUE(krtoolruns::makeLibrary(mLibrary, kPhotos));
    }
    void TearDown() override {
        if (!mWork.empty()) fs::remove_all(mWork);
    }
    static constexpr int kPhotos = 25000;  // long enough for the bar to be seen at several places
    fs::path mWork, mLibrary;
};

TEST_F(UpgradeProgressOnDisplay, ShowsTheBarMovingAndTheStatusTextWhileTheWorkRuns) {
    WindowWatcher watcher(std::getenv("DISPLAY"));
    ASSERT_TRUE(watcher.opened());
    XSetErrorHandler(ignoreErrors);
    watcher.start();
    const double seconds = krtoolruns::upgradeOnce(mWork, mLibrary, true);
    watcher.stop();
    ASSERT_GT(seconds, 0) << "the run on the display failed";

    // While the bar is determinate the status text stays, and the bar is
    // seen at several places, a good way into its run.
    std::set<int> percents;
    int determinate = 0;
    for (const Capture &c : watcher.captures()) {
        if (c.fraction < 0) continue;
        ++determinate;
        EXPECT_TRUE(c.text) << "the status text is gone at " << c.fraction;
        if (c.fraction > 0) percents.insert(static_cast<int>(c.fraction * 100));
    }
    EXPECT_GE(determinate, 3) << watcher.captures().size() << " pictures";
    EXPECT_GE(percents.size(), 3u);
    EXPECT_GE(percents.empty() ? 0 : *percents.rbegin(), 25) << "the bar never got a quarter of the way";
}

}  // namespace

// Windows of different levels on the X display: whatever order they are
// ordered in (a lower one ordered front again last, as the full-screen
// editor brings its window front after its strip and toolbar), the X
// server stacks a window of a higher level above one of a lower level, and
// its picture shows the higher window where they overlap.
#include "XDisplaySupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

using xdisplay::rootPixel;
using xdisplay::runUntil;

// A borderless window filled with one colour.
class FilledView : public NSView {
public:
    FilledView(NSRect frame, Ref<NSColor> colour) : NSView(frame), mColour(std::move(colour)) {}
    void drawRect(NSRect) override {
        mColour->setFill();
        NSRectFill(bounds());
    }

private:
    Ref<NSColor> mColour;
};

// The windows: a normal one, a wide one at the floating level (the
// full-screen window), and above it a strip (floating + 1) and a toolbar
// (floating + 2), each one overlapping the one below; x is from the left,
// y from the top of the screen.
struct Layer {
    const char *title;
    NSInteger level;
    int x, y, w, h;
    int r, g, b;
};
constexpr Layer kLayers[] = {
    {"Normal", NSNormalWindowLevel, 10, 10, 300, 300, 255, 255, 255},
    {"Full", NSFloatingWindowLevel, 40, 40, 300, 300, 0, 0, 255},
    {"Strip", NSFloatingWindowLevel + 1, 70, 70, 300, 300, 0, 255, 0},
    {"Tool", NSFloatingWindowLevel + 2, 100, 100, 300, 300, 255, 0, 0},
};

class RealDisplayLevelTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(std::system("command -v import > /dev/null"), 0) << "import is missing (tools/install-deps)";
        ASSERT_NO_FATAL_FAILURE(fixtures::installRealDisplay());
        x = XOpenDisplay(nullptr);
        ASSERT_NE(x, nullptr);
        const CGFloat top = NSMaxY(NSScreen::mainScreen()->frame());
        for (const Layer &l : kLayers) {
            auto w = makeRef<NSWindow>(NSMakeRect(l.x, top - l.y - l.h, l.w, l.h), NSBorderlessWindowMask,
                                       NSBackingStoreBuffered, false);
            w->setTitle(NSString::stringWithUTF8String(l.title));
            w->setLevel(l.level);
            w->setContentView(makeRef<FilledView>(NSMakeRect(0, 0, l.w, l.h),
                                                  NSColor::colorWithDeviceRed(l.r / 255.0, l.g / 255.0, l.b / 255.0, 1)));
            windows[l.title] = w;
        }
    }
    void TearDown() override {
        for (auto &[title, w] : windows) w->close();
        windows.clear();
        if (x) XCloseDisplay(x);
        fixtures::restoreVirtualScreen();
    }
    // The titles of the kit's windows as the X server stacks them, bottom first.
    std::string xStack() {
        std::map<unsigned long, std::string> titleOf;
        for (const Layer &l : kLayers) titleOf[xdisplay::xWindowOf(xdisplay::sdlWindowTitled(l.title))] = l.title;
        Window root = 0, parent = 0, *children = nullptr;
        unsigned count = 0;
        std::string stack;
        if (!XQueryTree(x, DefaultRootWindow(x), &root, &parent, &children, &count)) return "no tree";
        for (unsigned i = 0; i < count; ++i)
            if (auto it = titleOf.find(children[i]); it != titleOf.end() && it->first)
                stack += (stack.empty() ? "" : " ") + it->second;
        if (children) XFree(children);
        return stack;
    }
    Display *x = nullptr;
    std::map<std::string, Ref<NSWindow>> windows;
};

TEST_F(RealDisplayLevelTest, AHigherLevelStaysAboveALowerOneWhateverTheOrderedInOrder) {
    const std::vector<std::vector<const char *>> orders = {
        {"Normal", "Full", "Strip", "Tool"},
        {"Normal", "Full", "Tool", "Strip", "Full"},  // the full-screen editor's order
        {"Tool", "Strip", "Full", "Normal"},
        {"Full", "Tool", "Normal", "Strip", "Normal", "Full"},
    };
    for (const auto &order : orders) {
        std::string said;
        for (const char *title : order) said += std::string(title) + " ";
        SCOPED_TRACE(said);
        for (auto &[title, w] : windows) w->orderOut(nullptr);
        for (const char *title : order) {
            windows[title]->orderFront(nullptr);
            runUntil([] { return false; }, 0.05);
        }
        runUntil([] { return false; }, 0.3);
        EXPECT_EQ(xStack(), "Normal Full Strip Tool");
        // Each window's top-left corner, which no higher one covers, shows its colour.
        for (const Layer &l : kLayers) {
            const std::array<int, 3> want{l.r, l.g, l.b};
            EXPECT_EQ(rootPixel(l.x + 10, l.y + 10), want) << l.title;
        }
    }
}

}  // namespace

// The window kit's test harness: a fresh virtual screen and application per
// test, the fake clock, an exit hook that records instead of exiting, helpers
// that click views and drain the event queue, an action recorder, PNG goldens
// with a tolerance (KR_UPDATE_GOLDENS=1 rewrites them) and a private HOME.
#pragma once

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace krtest {

// An object that takes the actions "fire:" and "other:" and counts them.
class ActionRecorder : public NSObject {
    KR_DECLARE_CLASS(ActionRecorder, NSObject)
public:
    ActionRecorder() = default;
    void fire(const id &sender);
    void other(const id &sender);
    int fired = 0;
    int others = 0;
    id lastSender;
    std::function<void()> onFire;
};

class KitTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // A titled, closable window shown at the content rect.
    Ref<NSWindow> makeWindow(NSRect content = NSMakeRect(100, 100, 300, 200),
                             unsigned style = NSTitledWindowMask | NSClosableWindowMask);
    // Clicks the centre of a view on the screen and handles the events.
    void click(NSView *view);
    // Handles every queued event (default mode, no waiting).
    void drain();
    // The pixel of a window's backing store at a base point (y up): ARGB.
    std::vector<uint8_t> pixel(NSWindow *window, NSPoint base);
    // Compares the image with tests/platform/AppKit/data/golden/<name>.png.
    ::testing::AssertionResult matchesGolden(CGImageRef image, const std::string &name, int tolerance = 8);

    KRScopedFakeClock mClock;
    KRVirtualScreen *mScreen = nullptr;
    int mExitStatus = -1;
    std::string mHome;
};

// A text view (300 x 200 at (20, 20) unless a subclass says otherwise) of a
// 400 x 300 window, its first responder.
class TextViewKitTest : public KitTest {
protected:
    void SetUp() override;
    virtual NSRect textFrame() const { return NSMakeRect(20, 20, 300, 200); }
    std::string str() const { return text->string()->UTF8String(); }
    Ref<NSWindow> window;
    Ref<NSTextView> text;
};

// An image of a view's part of its window's backing store (owned by the caller).
CGImageRef KRCopyViewImage(NSView *view);

// A fake program for the kit to start: writes `text` as an executable file.
void writeExecutable(const std::string &path, const std::string &text);
// A program that records each start as one file of the calls folder holding
// the count of its arguments and them ("2|a|b|"), written whole before it is
// renamed in.
std::string recorderScript(const std::string &callsFolder);
// The recorded starts, once there are at least `count` of them or the
// deadline has passed.
std::vector<std::string> waitForCalls(const std::string &callsFolder, size_t count, double seconds = 5);

}  // namespace krtest

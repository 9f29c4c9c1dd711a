// A fresh virtual screen and application per test, a private HOME, the
// fake clock, an action recorder and helpers that press, drag and release at
// points of a view and read pixels of its window.
#pragma once

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace controlstest {

// Counts the actions "fire:", "down:", "up:" and "other:" and keeps the last sender.
class Recorder : public NSObject {
    KR_DECLARE_CLASS(Recorder, NSObject)
public:
    Recorder() = default;
    void fire(const id &sender) { note(sender, fired); }
    void down(const id &sender) { note(sender, downs); }
    void up(const id &sender) { note(sender, ups); }
    void other(const id &sender) { note(sender, others); }
    int fired = 0, downs = 0, ups = 0, others = 0;
    id lastSender;
    std::vector<std::string> order;  // "fire", "down", "up", "other" as they came
    std::vector<double> values;      // the sender's doubleValue at each fire

private:
    void note(const id &sender, int &count);
};

class ControlsTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    Ref<NSWindow> makeWindow(NSRect content = NSMakeRect(100, 100, 400, 300));
    void drain() { KRVirtualScreen::drain(); }
    // A point of a view (its own coordinates) on the screen.
    NSPoint screenPoint(NSView *view, NSPoint local);
    // Press at a, drag to b, release at c (view coordinates), then handle them.
    void pressDragRelease(NSView *view, NSPoint a, NSPoint b, NSPoint c);
    // ARGB of the window's backing store at a point of the view.
    std::vector<uint8_t> pixel(NSView *view, NSPoint local);

    KRScopedFakeClock mClock;
    KRVirtualScreen *mScreen = nullptr;
    std::string mHome;
};

}  // namespace controlstest

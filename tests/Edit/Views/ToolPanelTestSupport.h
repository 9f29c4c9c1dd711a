// A fixture with a real editor over a photo of a fake library (its
// edit-mode controller a recording fake) and a virtual screen of 1440 x 900
// with a private HOME, for the tool panels of edit mode.
#pragma once

#include "tests/Edit/EditTestSupport.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include "Utils/KRCurrentEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

namespace panel_test {

// The modifier flags the panels read as the current event's.
inline uint32_t &heldModifiers() {
    static uint32_t flags = 0;
    return flags;
}
inline KRCurrentEventInfo heldEvent() { return {true, heldModifiers(), 0}; }
constexpr uint32_t kOption = 0x80000;

inline void expectRect(NSRect got, NSRect want) {
    EXPECT_DOUBLE_EQ(got.origin.x, want.origin.x);
    EXPECT_DOUBLE_EQ(got.origin.y, want.origin.y);
    EXPECT_DOUBLE_EQ(got.size.width, want.size.width);
    EXPECT_DOUBLE_EQ(got.size.height, want.size.height);
}

class ToolPanelTest : public edit_test::EditTest {
protected:
    void SetUp() override {
        EditTest::SetUp();
        ASSERT_TRUE(session.begin("tool-panel", NSMakeSize(1440, 900)));
        heldModifiers() = 0;
        KRSetCurrentEventProvider(heldEvent);
    }
    void TearDown() override {
        KRSetCurrentEventProvider(nullptr);
        session.finish(nullptr);
        EditTest::TearDown();
    }
    static Ref<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }
    static NSRect visible() { return NSScreen::mainScreen()->visibleFrame(); }
    // The place beside the (missing) main window: the right edge of the
    // visible area, centred in height.
    static NSRect defaultPlace(NSSize size) {
        const NSRect v = visible();
        return NSMakeRect(NSMaxX(v) - size.width, NSMinY(v) + (v.size.height - size.height) / 2, size.width,
                          size.height);
    }
    fixtures::VirtualScreenSession session;
};

}  // namespace panel_test

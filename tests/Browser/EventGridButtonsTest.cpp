// The events grid's buttons under a press, with the release waiting in the
// application's queue: the title line opens the inline editor when the
// press ends on it (and does nothing when it ends elsewhere), the hovered
// cell's count bar sends its event to the detail view while "MagnifyPref"
// is on, and Tab hands the keyboard to the window's source list.
#include "EventGridTestSupport.h"

#include "platform/AppKit/NSApplication.h"
#include "model/KRSelectionList.h"
#include "ui/controls/KRViewController.h"
#include "platform/Foundation/NSUserDefaults.h"

using namespace evgrid;

namespace {

// A stand-in for the source list: a view that takes the keyboard.
class FocusView : public NSView {
public:
    FocusView() : NSView(NSMakeRect(0, 0, 50, 50)) {}
    bool acceptsFirstResponder() const override { return true; }
};

// The photo browser as the count bar's press reaches it.
class RecordingDisplay : public KRViewController {
public:
    void installSelection(KRSelectionList *selection) override {
        ++installs;
        installed.clear();
        for (int32_t i = 0; selection && i < selection->count(); ++i)
            installed.push_back(selection->selectableAtIndex(i));
    }
    int installs = 0;
    std::vector<KRSelectable *> installed;
};

struct ListHost : CountingHost {
    NSView *albumView() override { return list; }
    NSView *list = nullptr;
};

class EventGridButtonsTest : public EventGridTest {
protected:
    void SetUp() override {
        EventGridTest::SetUp();
        listHost.list = list.get();
        main->contentView()->addSubview(list);
        application.host = &listHost;
        listHost.display = display.get();
        events(5, 5);
        main->makeFirstResponder(grid.get());
    }
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("MagnifyPref"_ns);
        EventGridTest::TearDown();
    }
    // A press at `at` released at `to` (the release queued first).
    void press(NSPoint at, NSPoint to, unsigned long flags = 0) {
        NSApplication::sharedApplication()->postEvent(mouse(NSLeftMouseUp, to, 1.05, flags), false);
        grid->mouseDown(mouse(NSLeftMouseDown, at, 1.0, flags).get());
    }
    NSRect photoRect(int32_t i) { return grid->_photoRectFromCellRect(grid->cellRectForIndex(i)); }
    static NSPoint middle(NSRect r) { return NSMakePoint(NSMidX(r), NSMidY(r)); }

    ListHost listHost;
    Ref<NSView> list = makeRef<FocusView>();
    Ref<RecordingDisplay> display = makeRef<RecordingDisplay>();
};

}  // namespace

TEST_F(EventGridButtonsTest, AReleaseOnTheTitleLineOpensTheEditorOnThatEvent) {
    const NSRect title = grid->placardRectForPhotoRect(photoRect(1));
    press(middle(title), middle(title));
    ASSERT_NE(grid->inlineEditor(), nullptr);
    EXPECT_EQ(grid->inlineEventKey(), grid->cellAtIndex(1)->key);
    EXPECT_EQ(grid->inlineDayIndex(), 1);
}

TEST_F(EventGridButtonsTest, AReleaseAwayFromTheTitleLineOpensNothing) {
    const NSRect title = grid->placardRectForPhotoRect(photoRect(1));
    press(middle(title), NSMakePoint(NSMidX(title), NSMaxY(title) + 40));
    EXPECT_EQ(grid->inlineEditor(), nullptr);
}

TEST_F(EventGridButtonsTest, WithAModifierTheTitleLineIsNoButton) {
    const NSRect title = grid->placardRectForPhotoRect(photoRect(1));
    press(middle(title), middle(title), NSCommandKeyMask);
    EXPECT_EQ(grid->inlineEditor(), nullptr);
}

TEST_F(EventGridButtonsTest, TheCountBarSendsTheHoveredEventToTheDetailViewWhileMagnifyPrefIsOn) {
    const NSRect bar = grid->detailRectForPhotoRect(photoRect(2));
    grid->setLastHoverIndex(2);
    press(middle(bar), middle(bar));
    EXPECT_EQ(display->installs, 0) << "off: the count bar is no button";
    NSUserDefaults::standardUserDefaults()->setBool(true, "MagnifyPref"_ns);
    grid->selectNone();
    grid->setLastHoverIndex(2);
    press(middle(bar), middle(bar));
    EXPECT_EQ(grid->selectedIndices(), std::vector<int32_t>{2}) << "the hovered event is the one sent";
    EXPECT_EQ(display->installs, 1) << "the photo browser is given an empty selection";
    // Released outside the bar: nothing.
    grid->selectNone();
    grid->setLastHoverIndex(3);
    const NSRect other = grid->detailRectForPhotoRect(photoRect(3));
    press(middle(other), NSMakePoint(NSMidX(other), NSMaxY(other) + 60));
    EXPECT_EQ(display->installs, 1) << "released outside: nothing";
}

TEST_F(EventGridButtonsTest, ADoubleClickOnAPhotoOpensTheDetailViewWithThatPhotoSelected) {
    DayRange *cell = grid->cellAtIndex(1);
    cell->currentIndex = 2;
    KRPhotoInfo *shown = cell->photos->photoAtIndex(2);
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->key(), 112u) << "event 11's third photo";
    const NSPoint at = middle(photoRect(1));
    press(at, at);
    EXPECT_EQ(display->installs, 0) << "a single click selects only";
    NSApplication::sharedApplication()->postEvent(mouse(NSLeftMouseUp, at, 1.25), false);
    grid->mouseDown(mouse(NSLeftMouseDown, at, 1.2, 0, 2).get());
    EXPECT_EQ(display->installs, 1);
    EXPECT_EQ(display->installed, std::vector<KRSelectable *>{shown});
    EXPECT_EQ(grid->lastHoverIndex(), 1);
}

TEST_F(EventGridButtonsTest, TabGivesTheKeyboardToTheSourceList) {
    ASSERT_EQ(main->firstResponder(), static_cast<NSResponder *>(grid.get()));
    grid->keyDown(keyEvent(NSTabCharacter).get());
    EXPECT_EQ(main->firstResponder(), static_cast<NSResponder *>(list.get()));
}

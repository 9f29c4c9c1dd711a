// The book view's own events: arrows move the selection (Option-Command or
// move mode, shift by 10) or turn the page, a pinch zooms the view or the
// selected photo by at least one step, a horizontal swipe turns the page, a
// wheel pan over a selection ends by itself, a click beside the pages
// clears the selection. Expected values are worked out by hand.
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRPageElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "tests/Book/EditorTestSupport.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "ui/controls/ImageSlider.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

struct FilledFrame : KRImageElement {
    bool hasEmptyHole() const override { return false; }
};

class EditorBookViewEventsTest : public ::testing::Test, protected booktest::PageViewStage {
protected:
    void SetUp() override {
        mFrame = makeRef<FilledFrame>();
        mFrame->setLocation(NSMakePoint(20, 30));
        mFrame->setSize(NSMakeSize(100, 50));
        // The second of three pages, at (100, 50) of the book view.
        openPageView("krt-bookviewevents", mMain, {{}, {mFrame}, {}}, 1, NSMakePoint(100, 50));
    }
    void TearDown() override {
        closePageView();
        endSession();
    }
    int currentIndex() { return int(mBook->indexOfPage(mEditor->currentPage())); }
    void key(unichar character, unsigned long modifiers) {
        Ref<NSString> text = NSString::stringWithCharacters(&character, 1);
        mBookView->keyDown(NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, modifiers, 0, mWindow->windowNumber(),
                                                     nullptr, text, text, false, 0)
                               .get());
    }
    Ref<NSEvent> gesture(NSEventType type, CGFloat magnification, CGFloat dx = 0, CGFloat dy = 0) {
        return NSEvent::gestureEventWithType(type, NSMakePoint(300, 200), 0, 0, mWindow->windowNumber(),
                                             magnification, 0, dx, dy);
    }
    std::string location() {
        const NSPoint p = mFrame->location();
        return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
    }

    pvtest::FakeArchiveHost mMain;
    Ref<FilledFrame> mFrame;
};

TEST_F(EditorBookViewEventsTest, ArrowsMoveTheSelectionWithOptionCommand)
{
    constexpr unsigned long kOC = NSAlternateKeyMask | NSCommandKeyMask;
    const struct {
        unichar key;
        unsigned long modifiers;
        const char *location;
    } rows[] = {
        {NSUpArrowFunctionKey, 0, "20,30"},  // move mode off: nothing
        {NSDownArrowFunctionKey, 0, "20,30"},
        {NSUpArrowFunctionKey, kOC, "20,31"},
        {NSUpArrowFunctionKey, kOC | NSShiftKeyMask, "20,40"},
        {NSDownArrowFunctionKey, kOC, "20,29"},
        {NSLeftArrowFunctionKey, kOC, "19,30"},
        {NSRightArrowFunctionKey, kOC | NSShiftKeyMask, "30,30"},
        {NSLeftArrowFunctionKey, kOC | NSShiftKeyMask, "10,30"},
    };
    mView->selectElement(mFrame.get(), false);
    for (const auto &r : rows) {
        mFrame->setLocation(NSMakePoint(20, 30));
        key(r.key, r.modifiers);
        EXPECT_EQ(location(), r.location) << std::hex << int(r.key) << " " << r.modifiers;
        EXPECT_EQ(currentIndex(), 1);
    }
    // Move mode does what Option-Command does.
    mFrame->setMoveModeEnabled(true);
    mFrame->setLocation(NSMakePoint(20, 30));
    key(NSRightArrowFunctionKey, 0);
    EXPECT_EQ(location(), "21,30");
}

TEST_F(EditorBookViewEventsTest, ArrowsAndPageKeysTurnThePageWhileMovingIsOff)
{
    const struct {
        unichar key;
        int from, to;
    } rows[] = {
        {NSLeftArrowFunctionKey, 1, 0},  {NSRightArrowFunctionKey, 1, 2}, {NSPageUpFunctionKey, 1, 0},
        {NSPageDownFunctionKey, 1, 2},   {NSUpArrowFunctionKey, 1, 1},
    };
    for (const auto &r : rows) {
        mEditor->setCurrentPage(mBook->pageAtIndex(NSUInteger(r.from)), true, false);
        key(r.key, 0);
        EXPECT_EQ(currentIndex(), r.to) << std::hex << int(r.key);
    }
}

TEST_F(EditorBookViewEventsTest, APinchBesideASelectionZoomsTheViewByWholeSteps)
{
    // m = magnification x 25, at least one step either way, kept within 0 to 100.
    const struct {
        CGFloat magnification, increment;
    } steps[] = {{0.01, 1}, {0.4, 11}, {-0.001, 10}, {-1, 0}, {10, 100}, {0.2, 100}};
    mBookView->beginGestureWithEvent(gesture(NSEventTypeBeginGesture, 0).get());
    for (const auto &s : steps) {
        mBookView->magnifyWithEvent(gesture(NSEventTypeMagnify, s.magnification).get());
        EXPECT_NEAR(mBookView->sizeIncrement(), s.increment, 1e-3) << s.magnification;
        EXPECT_TRUE(mBookView->viewIsResizing());
    }
    mBookView->endGestureWithEvent(gesture(NSEventTypeEndGesture, 0).get());
    EXPECT_FALSE(mBookView->viewIsResizing());
}

TEST_F(EditorBookViewEventsTest, APinchOverASelectedPhotoZoomsItWithinOneToTwo)
{
    mView->selectElement(mFrame.get(), false);
    ImageSlider *slider = mBookView->activeHUD();
    ASSERT_NE(slider, nullptr);
    const struct {
        CGFloat magnification;
        float value;
    } steps[] = {{0.2, 1.05f}, {0.001, 1.06f}, {3, 1.81f}, {1, 2.0f}, {-10, 1.0f}, {-0.001, 1.0f}};
    mBookView->beginGestureWithEvent(gesture(NSEventTypeBeginGesture, 0).get());
    for (const auto &s : steps) {
        mBookView->magnifyWithEvent(gesture(NSEventTypeMagnify, s.magnification).get());
        EXPECT_NEAR(slider->floatValue(), s.value, 1e-4) << s.magnification;
        EXPECT_NEAR(mFrame->zoom(), s.value, 1e-4) << s.magnification;
    }
    mBookView->endGestureWithEvent(gesture(NSEventTypeEndGesture, 0).get());
    EXPECT_NEAR(mBookView->sizeIncrement(), 0, 1e-6);
}

TEST_F(EditorBookViewEventsTest, OnlyAHorizontalSwipeTurnsThePage)
{
    const struct {
        CGFloat dx, dy;
        int to;
    } rows[] = {{1, 0, 0}, {-1, 0, 2}, {0, 1, 1}, {0, -1, 1}, {0.5, 0, 1}};
    for (const auto &r : rows) {
        mEditor->setCurrentPage(mBook->pageAtIndex(1), true, false);
        mBookView->swipeWithEvent(gesture(NSEventTypeSwipe, 0, r.dx, r.dy).get());
        EXPECT_EQ(currentIndex(), r.to) << r.dx << "," << r.dy;
    }
}

TEST_F(EditorBookViewEventsTest, AWheelPanWithoutAnEndOfGestureEndsByItself)
{
    mFrame->setPanZoomModeEnabled(true);
    mView->selectElement(mFrame.get(), false);
    mBookView->setCurrentPageView(mView.get());
    mBookView->beginGestureWithEvent(gesture(NSEventTypeBeginGesture, 0).get());
    NSApplication *app = NSApplication::sharedApplication();
    app->postEvent(NSEvent::scrollWheelEventWithLocation(NSMakePoint(300, 200), 0, 0, mWindow->windowNumber(), 4, 2),
                   false);
    const auto start = std::chrono::steady_clock::now();
    mBookView->scrollWheel(
        NSEvent::scrollWheelEventWithLocation(NSMakePoint(300, 200), 0, 0, mWindow->windowNumber(), 3, 1).get());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 3.0);
    EXPECT_FALSE(mBook->pageAtIndex(1)->isPanning());
    // The HUD is back over the frame.
    ASSERT_NE(mBookView->activeHUD(), nullptr);
    EXPECT_EQ(mBookView->activeHUD()->superview(), mBookView.get());
}

TEST_F(EditorBookViewEventsTest, AClickBesideThePagesClearsTheSelection)
{
    mView->selectElement(mFrame.get(), false);
    ASSERT_FALSE(mBook->pageAtIndex(1)->selection().empty());
    mBookView->mouseDown(NSEvent::mouseEventWithType(NSLeftMouseDown, NSMakePoint(20, 20), 0, 0,
                                                      mWindow->windowNumber(), nullptr, 0, 1, 1)
                             .get());
    EXPECT_TRUE(mBook->pageAtIndex(1)->selection().empty());
    EXPECT_FALSE(mBookView->hudInstalled());
    EXPECT_EQ(mWindow->firstResponder(), mBookView.get());
}

}  // namespace

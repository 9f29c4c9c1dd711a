// The page view's mouse, driven by injected events: clicks select, shift
// toggles, a drag on a selected frame in move mode moves it (shift along the
// axis of the larger first movement) as one undo step, and a drag whose
// release never comes ends by itself. Positions are worked out by hand from
// the frames given: the page view sits at (100, 50) of the window, one
// window point a page point. A move counts from the first drag event (the
// one that starts it), not from the press.
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRPageElement.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Browser/KRPhotoPasteboard.h"
#include "model/KRPhotoInfo.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSUndoManager.h"
#include "tests/Book/EditorTestSupport.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

namespace {

// A frame that can take a photo (so it can be dragged out of its page) and
// writes a photo key on the pasteboard, as frames with photos do.
struct PhotoFrame : KRImageElement {
    bool canCreateHole() const override { return true; }
    void fillPasteboard(NSPasteboard *pasteboard) const override {
        pasteboard->declareTypes(NSArray::arrayWithObject("KeyMgrPboardType"_ns), nullptr);
        pasteboard->setPropertyList(NSArray::arrayWithObject(id(NSNumber::numberWithInt(7))), "KeyMgrPboardType"_ns);
    }
};

class EditorPageTrackingTest : public ::testing::Test, protected booktest::PageViewStage {
protected:
    // The frame under test: the stand-in unless a suite says otherwise.
    virtual Ref<KRImageElement> makeFrame() { return makeRef<PhotoFrame>(); }
    void SetUp() override {
        mFrame = makeFrame();
        mFrame->setLocation(NSMakePoint(20, 30));
        mFrame->setSize(NSMakeSize(100, 50));
        mText = makeRef<KRTextElement>();
        mText->setLocation(NSMakePoint(200, 100));
        mText->setSize(NSMakeSize(60, 40));
        openPageView("krt-pagetracking", mMain, {{mFrame, mText}}, 0, NSMakePoint(100, 50));
    }
    void TearDown() override {
        closePageView();
        // The frames refer to the photo without holding it.
        mFrame = nullptr;
        mText = nullptr;
        mBook = nullptr;
        if (mPhoto) mPhoto->release();
        endSession();
    }
    KRPage *page() { return mBook->pageAtIndex(0); }
    Ref<NSEvent> event(NSEventType type, NSPoint pagePoint, unsigned long modifiers = 0) {
        return NSEvent::mouseEventWithType(type, NSMakePoint(pagePoint.x + 100, pagePoint.y + 50), modifiers, 0,
                                           mWindow->windowNumber(), nullptr, 0, 1, 1);
    }
    void post(NSEventType type, NSPoint pagePoint, unsigned long modifiers = 0) {
        NSApplication::sharedApplication()->postEvent(event(type, pagePoint, modifiers), false);
    }
    // The button goes down at the point; the events posted before are what follows it.
    void press(NSPoint pagePoint, unsigned long modifiers = 0) {
        mView->mouseDown(event(NSLeftMouseDown, pagePoint, modifiers).get());
    }
    void click(NSPoint pagePoint, unsigned long modifiers = 0) {
        post(NSLeftMouseUp, pagePoint, modifiers);
        press(pagePoint, modifiers);
    }
    std::string selected() {
        std::string out;
        for (const auto &e : page()->selection()) out += e.get() == mFrame.get() ? "frame " : "text ";
        return out;
    }
    std::string location() {
        const NSPoint p = mFrame->location();
        return std::to_string(int(p.x)) + "," + std::to_string(int(p.y));
    }

    pvtest::FakeArchiveHost mMain;
    Ref<KRImageElement> mFrame;
    Ref<KRTextElement> mText;
    KRPhotoInfo *mPhoto = nullptr;
};

TEST_F(EditorPageTrackingTest, ClicksSelectAndShiftClicksToggle)
{
    const struct {
        NSPoint at;
        unsigned long modifiers;
        const char *selection;
    } clicks[] = {
        {{70, 55}, 0, "frame "},                  // the frame
        {{230, 120}, 0, "text "},                 // the text replaces it
        {{70, 55}, NSShiftKeyMask, "text frame "}, // shift adds
        {{70, 55}, NSShiftKeyMask, "text "},       // and takes away again
        {{350, 250}, 0, ""},                       // empty page area clears
        {{230, 120}, NSCommandKeyMask, "text "},
    };
    for (const auto &c : clicks) {
        click(c.at, c.modifiers);
        EXPECT_EQ(selected(), c.selection) << c.at.x << "," << c.at.y;
        EXPECT_FALSE(mView->mouseIsDown());
    }
}

TEST_F(EditorPageTrackingTest, ALockedElementIsNeverSelectedByAClick)
{
    click(NSMakePoint(230, 120));
    mFrame->setLocked(true);
    click(NSMakePoint(70, 55));
    EXPECT_EQ(selected(), "");
}

TEST_F(EditorPageTrackingTest, DraggingASelectedFrameInMoveModeMovesItAsOneUndoStep)
{
    click(NSMakePoint(70, 55));
    mFrame->setMoveModeEnabled(true);
    post(NSLeftMouseDragged, NSMakePoint(80, 60));
    post(NSLeftMouseDragged, NSMakePoint(100, 65));
    post(NSLeftMouseUp, NSMakePoint(100, 65));
    press(NSMakePoint(70, 55));
    // From (80, 60) to (100, 65).
    EXPECT_EQ(location(), "40,35");
    EXPECT_FALSE(mView->mouseIsDown());
    NSUndoManager *undo = mEditor->bookUndoManager();
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    // The page came back as it was: its frame at the old place.
    KRPageElement *restored = page()->elements().front().get();
    EXPECT_EQ(int(restored->location().x), 20);
    EXPECT_EQ(int(restored->location().y), 30);
}

TEST_F(EditorPageTrackingTest, ShiftKeepsTheAxisOfTheLargerFirstMovement)
{
    // The drag starts at (80, 60); the second event fixes the axis, the third follows it.
    const struct {
        NSPoint second, third;
        const char *location;
    } rows[] = {
        {{100, 65}, {110, 100}, "50,30"},  // 20 across, 5 up: across only, 30 in all
        {{85, 80}, {120, 100}, "20,70"},   // 5 across, 20 up: up only, 40 in all
        {{70, 50}, {50, 40}, "20,10"},     // 10 left, 10 down: across is not larger, so down only
    };
    for (const auto &r : rows) {
        mFrame->setLocation(NSMakePoint(20, 30));
        page()->clearSelection();
        click(NSMakePoint(70, 55));
        mFrame->setMoveModeEnabled(true);
        post(NSLeftMouseDragged, NSMakePoint(80, 60), NSShiftKeyMask);
        post(NSLeftMouseDragged, r.second, NSShiftKeyMask);
        post(NSLeftMouseDragged, r.third, NSShiftKeyMask);
        post(NSLeftMouseUp, r.third, NSShiftKeyMask);
        press(NSMakePoint(70, 55), NSShiftKeyMask);
        EXPECT_EQ(location(), r.location) << r.second.x << "," << r.second.y;
    }
}

TEST_F(EditorPageTrackingTest, ADragWhoseReleaseIsLostEndsByItself)
{
    click(NSMakePoint(70, 55));
    mFrame->setMoveModeEnabled(true);
    post(NSLeftMouseDragged, NSMakePoint(80, 65));
    post(NSLeftMouseDragged, NSMakePoint(90, 75));
    const auto start = std::chrono::steady_clock::now();
    press(NSMakePoint(70, 55));
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_LT(seconds, 3.0);
    EXPECT_EQ(location(), "30,40");
    EXPECT_FALSE(mView->mouseIsDown());
}

TEST_F(EditorPageTrackingTest, AKeyOrAnotherClickEndsTheDragAndStaysQueued)
{
    const NSEventType enders[] = {NSKeyDown, NSLeftMouseDown, NSRightMouseDown};
    for (NSEventType ender : enders) {
        mFrame->setLocation(NSMakePoint(20, 30));
        page()->clearSelection();
        click(NSMakePoint(70, 55));
        mFrame->setMoveModeEnabled(true);
        post(NSLeftMouseDragged, NSMakePoint(75, 55));
        post(NSLeftMouseDragged, NSMakePoint(80, 55));
        if (ender == NSKeyDown)
            NSApplication::sharedApplication()->postEvent(
                NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, 0, 0, mWindow->windowNumber(), nullptr, "x"_ns,
                                          "x"_ns, false, 7),
                false);
        else
            post(ender, NSMakePoint(300, 250));
        post(NSLeftMouseDragged, NSMakePoint(95, 55));
        press(NSMakePoint(70, 55));
        EXPECT_EQ(location(), "25,30") << ender;
        NSApplication *app = NSApplication::sharedApplication();
        Ref<NSEvent> next = app->nextEventMatchingMask(~0ULL, 0.0, NSDefaultRunLoopMode, true);
        ASSERT_TRUE(next);
        EXPECT_EQ(next->type(), ender);
        app->discardEventsMatchingMask(~0ULL, nullptr);
    }
}

// The frame is pressed, dragged past the 4-point square and let go beside
// the page (window point (50, 370), outside the page view): it goes to the
// unplaced photos, and one undo brings it back.
TEST_F(EditorPageTrackingTest, AFrameDroppedBesideThePagesGoesToTheUnplacedPhotos)
{
    KRVirtualScreen *screen = KRVirtualScreen::current();
    ASSERT_NE(screen, nullptr);
    auto *photo = mPhoto = new KRPhotoInfo(nullptr, nullptr);
    photo->setKey(7, false);
    mFrame->setPhotoInfo(photo);
    for (NSPoint p : {NSMakePoint(180, 110), NSMakePoint(120, 200), NSMakePoint(50, 370)}) screen->mouseMove(p, true);
    screen->mouseUp(NSMakePoint(50, 370));
    NSApplication::sharedApplication()->sendEvent(event(NSLeftMouseDown, NSMakePoint(70, 55)).get());
    auto holds = [](KRPage *p, KRPageElement *e) {
        for (const auto &x : p->elements())
            if (x.get() == e) return true;
        return false;
    };
    // The photo went to the unplaced ones; the page keeps an empty frame in its place.
    ASSERT_EQ(mBook->scrapAreaPage()->elements().size(), 1u);
    EXPECT_EQ(KRPhotoInfoFromObject(mBook->scrapAreaPage()->elements().front()->photoInfo()), photo);
    EXPECT_EQ(page()->elements().size(), 2u);
    EXPECT_FALSE(holds(page(), mFrame.get()) && mFrame->photoInfo());
    EXPECT_EQ(mBook->dragSourceElement(), nullptr);
    NSUndoManager *undo = mEditor->bookUndoManager();
    ASSERT_NE(undo, nullptr);
    ASSERT_TRUE(undo->canUndo());
    undo->undo();
    EXPECT_EQ(mBook->scrapAreaPage()->elements().size(), 0u);
    EXPECT_EQ(page()->elements().size(), 2u);
}

// The middle-right knob of the frame (20, 30, 100, 50) sits on y = 55, right
// of the centre (70, 55) by some r; dragging it to (70, 55 + r) is a quarter
// turn counter-clockwise with command held, a resize without.
TEST_F(EditorPageTrackingTest, CommandDragOnAKnobTurnsTheFrame)
{
    const struct {
        unsigned long modifiers;
        bool turns;
    } rows[] = {{NSCommandKeyMask, true}, {0, false}};
    for (const auto &r : rows) {
        mFrame->setLocation(NSMakePoint(20, 30));
        mFrame->setSize(NSMakeSize(100, 50));
        mFrame->setRotation(0);
        page()->clearSelection();
        click(NSMakePoint(70, 55));
        mFrame->setResizeModeEnabled(true);
        CGFloat kx = 0;
        for (CGFloat x = 110; x < 140 && kx == 0; x += 0.5)
            if (mFrame->knobUnderPoint(NSMakePoint(x, 55)) == 5) kx = x;
        ASSERT_GT(kx, 0) << "no knob right of the frame";
        const CGFloat radius = kx - 70;
        post(NSLeftMouseDragged, NSMakePoint(70, 55 + radius), r.modifiers);
        post(NSLeftMouseUp, NSMakePoint(70, 55 + radius), r.modifiers);
        NSApplication::sharedApplication()->sendEvent(event(NSLeftMouseDown, NSMakePoint(kx, 55), r.modifiers).get());
        if (r.turns) {
            EXPECT_NEAR(mFrame->rotation(), 90, 1e-3);
        } else {
            EXPECT_NEAR(mFrame->rotation(), 0, 1e-9);
            EXPECT_NE(mFrame->size().width, 100);
            // The knob's drag to x 70 takes 70 - 20 - 100 = -50 points off
            // the width: half the size, the aspect kept, the left edge kept
            // and the frame centred on y 55 (42.5, floored).
            EXPECT_EQ(mFrame->size(), NSMakeSize(50, 25));
            EXPECT_EQ(mFrame->location(), NSMakePoint(20, 42));
        }
        EXPECT_TRUE(mEditor->bookUndoManager()->canUndo());
    }
}

TEST_F(EditorPageTrackingTest, ARightClickSelectsWhatIsUnderItFirst)
{
    const struct {
        NSPoint at;
        unsigned long modifiers;
        const char *selection;
    } clicks[] = {
        {{70, 55}, 0, "frame "},
        {{230, 120}, 0, "text "},                  // replaces the selection
        {{70, 55}, NSShiftKeyMask, "text frame "},  // shift adds
        {{70, 55}, 0, "text frame "},               // already selected: kept
        {{350, 250}, 0, ""},                        // empty page area clears
    };
    for (const auto &c : clicks) {
        mView->menuForEvent(event(NSRightMouseDown, c.at, c.modifiers).get());
        EXPECT_EQ(selected(), c.selection) << c.at.x << "," << c.at.y;
    }
}

// The same drop with a real photo frame: its drag board carries the photo's
// key under the photo-key type (the one the area around the pages takes),
// and the frame's photo goes to the unplaced photos.
class EditorPageTrackingRealFrameTest : public EditorPageTrackingTest {
protected:
    Ref<KRImageElement> makeFrame() override { return makeRef<KRImageElement>(); }
};

TEST_F(EditorPageTrackingRealFrameTest, APhotoFrameDraggedBesideThePagesCarriesItsPhotosKey)
{
    KRVirtualScreen *screen = KRVirtualScreen::current();
    ASSERT_NE(screen, nullptr);
    auto *photo = mPhoto = new KRPhotoInfo(nullptr, nullptr);
    photo->setKey(7, false);
    mFrame->setPhotoInfo(photo);
    ASSERT_TRUE(mFrame->canCreateHole());
    auto board = NSPasteboard::pasteboardWithName(NSDragPboard.str());
    board->declareTypes(NSArray::arrayWithObject("Marker"_ns), nullptr);
    for (NSPoint p : {NSMakePoint(180, 110), NSMakePoint(120, 200), NSMakePoint(50, 370)}) screen->mouseMove(p, true);
    screen->mouseUp(NSMakePoint(50, 370));
    NSApplication::sharedApplication()->sendEvent(event(NSLeftMouseDown, NSMakePoint(70, 55)).get());
    Ref<NSArray> types = board->types();
    ASSERT_TRUE(types);
    ASSERT_EQ(types->count(), 1u);
    EXPECT_TRUE(kr_cast<NSString>(types->objectAtIndex(0).get())->isEqualToString("KeyMgrPboardType"_ns));
    Ref<KeyMgr> keys = KRKeyMgrFromPasteboard(board.get(), KRKeyMgrPboardType);
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->keys(), (std::vector<Key>{7}));
    ASSERT_EQ(mBook->scrapAreaPage()->elements().size(), 1u);
    EXPECT_EQ(KRPhotoInfoFromObject(mBook->scrapAreaPage()->elements().front()->photoInfo()), photo);
    EXPECT_EQ(page()->elements().size(), 2u);
    EXPECT_EQ(mBook->dragSourceElement(), nullptr);
}

// A frame's photo dragged onto another frame of the same page and let go
// there: the two frames trade photos. The second frame lies at page
// (200, 150), 100 by 80, so its middle is window point (350, 240).
TEST_F(EditorPageTrackingRealFrameTest, APhotoDraggedOntoAnotherFrameOfThePageSwapsWithIt)
{
    KRVirtualScreen *screen = KRVirtualScreen::current();
    ASSERT_NE(screen, nullptr);
    auto *mine = mPhoto = new KRPhotoInfo(nullptr, nullptr);
    mine->setKey(7, false);
    mFrame->setPhotoInfo(mine);
    auto other = makeRef<KRImageElement>();
    other->setLocation(NSMakePoint(200, 150));
    other->setSize(NSMakeSize(100, 80));
    auto *theirs = new KRPhotoInfo(nullptr, nullptr);
    theirs->setKey(8, false);
    other->setPhotoInfo(theirs);
    page()->addElement(other, false);
    for (NSPoint p : {NSMakePoint(180, 110), NSMakePoint(300, 200), NSMakePoint(350, 240)}) screen->mouseMove(p, true);
    screen->mouseUp(NSMakePoint(350, 240));
    NSApplication::sharedApplication()->sendEvent(event(NSLeftMouseDown, NSMakePoint(70, 55)).get());
    EXPECT_EQ(KRPhotoInfoFromObject(mFrame->photoInfo()), theirs);
    EXPECT_EQ(KRPhotoInfoFromObject(other->photoInfo()), mine);
    EXPECT_EQ(mBook->dragSourceElement(), nullptr);
    EXPECT_EQ(mBook->scrapAreaPage()->elements().size(), 0u);
    // The frames refer to the photos without holding them: they go first.
    other = nullptr;
    closePageView();
    mFrame = nullptr;
    mBook = nullptr;
    theirs->release();
}

}  // namespace

// The in-place text editor on a page of the editor's window, driven by
// injected events under a fake clock: a click into a box on a page that is
// not the current one makes it current and takes the focus 0.1 seconds
// later; typing goes to the box; a click beside the pages ends the edit with
// one "BookPageTextChanged" and one undo step for the whole edit. Also the
// page view keeping its editors' frames in step, the zoom animation (hand
// values of the ease (sin(p pi - pi/2) + 1) / 2 with p = 4 t), and the
// editor's redraws under a scroll view. The page view sits at (100, 50) of
// the window, one window point a page point; the box is (200, 100, 60, 40)
// on the page.
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSClipView.h"
#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"
#include "tests/Book/EditorTestSupport.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/PangoMeasure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

std::string text(KRTextElement *box)
{
    Ref<NSAttributedString> s = box->attributedString();
    return s ? s->string()->UTF8String() : "";
}

std::string rect(NSRect r)
{
    return std::to_string(int(r.origin.x)) + "," + std::to_string(int(r.origin.y)) + "," +
           std::to_string(int(r.size.width)) + "," + std::to_string(int(r.size.height));
}

class EditorTextEditorTest : public ::testing::Test, protected booktest::PageViewStage {
protected:
    void SetUp() override
    {
        mBox = makeRef<KRTextElement>();
        mBox->setLocation(NSMakePoint(200, 100));
        mBox->setSize(NSMakeSize(60, 40));
        mBox->replaceTextWithString("Old"_ns);
        openPageView("krt-texteditor", mMain, {{mBox}}, 0, NSMakePoint(100, 50));
        mToken = NSNotificationCenter::defaultCenter()->addObserverForName(
            "BookPageTextChanged"_ns, nullptr, [this](NSNotification *note) { mPosted.push_back(note->object().get()); });
    }
    void TearDown() override
    {
        NSNotificationCenter::defaultCenter()->removeObserver(mToken.get());
        closePageView();
        mBox = nullptr;
        endSession();
    }
    KRPage *page() { return mBook->pageAtIndex(0); }
    KRTextElementView *editor() { return mBox->textEditor(); }
    NSPoint screenPoint(NSPoint windowPoint) { return mWindow->convertBaseToScreen(windowPoint); }
    // Runs the main loop until the fake clock has moved on by the seconds.
    void wait(NSTimeInterval seconds)
    {
        NSRunLoop::currentRunLoop()->runUntilDate(KRClock::current().now() + seconds);
    }
    void clickBox() { mSession.screen->click(screenPoint(NSMakePoint(330, 170))); KRVirtualScreen::drain(); }
    // Beside the page, on the book view.
    void clickAway() { mSession.screen->click(screenPoint(NSMakePoint(40, 20))); KRVirtualScreen::drain(); }
    bool editing() { return mWindow->firstResponder() == editor(); }
    // Keys to the editor's window (a borderless window is never the key window).
    void typeKeys(const std::string &keys)
    {
        for (char c : keys) {
            const Ref<NSString> s = NSString::stringWithUTF8String(std::string(1, c).c_str());
            for (NSEventType type : {NSKeyDown, NSKeyUp})
                NSApplication::sharedApplication()->postEvent(
                    NSEvent::keyEventWithType(type, NSZeroPoint, 0, 0, mWindow->windowNumber(), nullptr, s, s, false, 0),
                    false);
        }
        KRVirtualScreen::drain();
    }

    pvtest::FakeArchiveHost mMain;
    Ref<KRTextElement> mBox;
    id mToken;
    std::vector<NSObject *> mPosted;
};

TEST_F(EditorTextEditorTest, TheBoxsEditorSitsOverItsBoxOnThePage)
{
    ASSERT_EQ(editor()->superview(), mView.get()) << "drawing the page installed the editor";
    EXPECT_EQ(rect(editor()->frame()), "200,100,60,40");
}

// The page sets its box's editor editable as it draws; that asks for no drawing again.
TEST_F(EditorTextEditorTest, DrawingThePageLeavesNothingToDraw)
{
    mWindow->display();
    EXPECT_FALSE(mWindow->viewsNeedDisplay());
    mBox->setLocked(true);
    mWindow->display();  // the change of editability draws the editor once more
    EXPECT_FALSE(editor()->isEditable());
    mWindow->displayIfNeeded();
    EXPECT_FALSE(mWindow->viewsNeedDisplay());
}

TEST_F(EditorTextEditorTest, ClickTypeAndClickAwayMakeOneTextChangeAndOneUndoStep)
{
    KRScopedFakeClock clock;
    ASSERT_NE(mBookView->currentPageView(), mView.get());
    clickBox();
    EXPECT_EQ(mBookView->currentPageView(), mView.get()) << "the page became current first";
    EXPECT_FALSE(editing());
    wait(0.09);
    EXPECT_FALSE(editing()) << "not before a tenth of a second";
    wait(0.02);
    ASSERT_TRUE(editing());
    EXPECT_TRUE(page()->editingText());
    EXPECT_EQ(page()->selection().size(), 1u);
    EXPECT_TRUE(editor()->allowsUndo());

    editor()->setSelectedRange(NSMakeRange(3, 0));
    typeKeys(" and new");
    EXPECT_EQ(text(mBox.get()), "Old and new");
    EXPECT_TRUE(mPosted.empty()) << "nothing while the edit runs";

    clickAway();
    EXPECT_FALSE(editing());
    EXPECT_FALSE(page()->editingText());
    EXPECT_TRUE(page()->selection().empty());
    EXPECT_FALSE(editor()->allowsUndo());
    ASSERT_EQ(mPosted.size(), 1u);
    EXPECT_EQ(mPosted[0], static_cast<NSObject *>(page()));

    NSUndoManager *undo = mWindow->undoManager();
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(std::string(undo->undoActionName()->UTF8String()), "Edit Text") << "the page's step, not the typing";
    undo->undo();
    Ref<KRTextElement> restored = kr_cast<KRTextElement>(id(page()->elements().at(0)));
    ASSERT_TRUE(restored);
    EXPECT_EQ(text(restored.get()), "Old");
    EXPECT_FALSE(undo->canUndo()) << "one step for the whole edit";
}

TEST_F(EditorTextEditorTest, OnTheCurrentPageTheEditStartsAtOnceAndEndsWithoutNoticeWhenNothingChanged)
{
    KRScopedFakeClock clock;
    mBookView->setCurrentPageView(mView.get());
    clickBox();
    EXPECT_TRUE(editing());
    EXPECT_TRUE(page()->editingText());
    clickAway();
    EXPECT_FALSE(editing());
    EXPECT_TRUE(mPosted.empty());
    EXPECT_EQ(text(mBox.get()), "Old");
}

// An editor that takes no text (a day's text on a calendar page) leaves the
// click to the page view, which selects the box.
TEST_F(EditorTextEditorTest, AClickOnAnEditorThatTakesNoTextGoesToThePage)
{
    mBookView->setCurrentPageView(mView.get());
    editor()->setEditable(false);
    editor()->setSelectable(false);
    clickBox();
    EXPECT_FALSE(editing());
    ASSERT_EQ(page()->selection().size(), 1u);
    EXPECT_EQ(page()->selection()[0].get(), static_cast<KRPageElement *>(mBox.get()));
}

TEST_F(EditorTextEditorTest, ALockedBoxRefusesTheFocus)
{
    KRScopedFakeClock clock;
    mBookView->setCurrentPageView(mView.get());
    mBox->setLocked(true);
    EXPECT_FALSE(mWindow->makeFirstResponder(editor()));
    wait(0.2);
    EXPECT_FALSE(editing());
    EXPECT_FALSE(page()->editingText());
    EXPECT_FALSE(mWindow->undoManager()->canUndo());
}

TEST_F(EditorTextEditorTest, PlaceholderTextIsAllSelectedATenthOfASecondAfterTheEditStarts)
{
    KRScopedFakeClock clock;
    mBookView->setCurrentPageView(mView.get());
    mBox->setRequiresUserEdit(true);
    clickBox();
    ASSERT_TRUE(editing());
    wait(0.09);
    EXPECT_EQ(editor()->selectedRange().length, 0u);
    wait(0.02);
    EXPECT_EQ(editor()->selectedRange().location, 0u);
    EXPECT_EQ(editor()->selectedRange().length, 3u);
}

TEST_F(EditorTextEditorTest, TheEditorsBufferedBackgroundStaysOffOnThisSystem)
{
    mBookView->setCurrentPageView(mView.get());
    editor()->setFrameRotation(30);
    ASSERT_TRUE(mWindow->makeFirstResponder(editor()));
    EXPECT_FALSE(editor()->drawsBackground());
    EXPECT_FALSE(editor()->isOpaque());
}

// The page view's scale follows its frame once no fixed scale is set; the
// editor follows the page view: the box at the scale, moved by the view's
// origin offset and the page's own element offset at the scale.
// Every editor checks the spelling as the user types and curls typed quotes.
TEST_F(EditorTextEditorTest, ANewEditorChecksSpellingAndCurlsQuotes)
{
    auto made = makeRef<KRTextElementView>(NSMakeRect(0, 0, 80, 30));
    for (KRTextElementView *view : {made.get(), editor()}) {
        EXPECT_TRUE(view->isContinuousSpellCheckingEnabled());
        EXPECT_TRUE(view->isAutomaticQuoteSubstitutionEnabled());
    }
    clickBox();
    wait(0.2);
    ASSERT_TRUE(editing());
    editor()->setSelectedRange(NSMakeRange(3, 0));
    typeKeys(" 'x'");
    EXPECT_EQ(text(mBox.get()), "Old \u2018x\u2019");
}

TEST_F(EditorTextEditorTest, ThePageViewKeepsItsEditorsFramesInStep)
{
    struct Case {
        CGFloat width;      // of the 400-point page view
        NSPoint origin;     // the page's origin in the view
        const char *frame;  // by hand
    } cases[] = {
        {400, {0, 0}, "200,100,60,40"},
        {800, {0, 0}, "400,200,120,80"},
        {200, {10, 5}, "110,55,30,20"},
    };
    mView->setLocalDrawingScale(0);
    for (const Case &c : cases) {
        mView->setOriginOffset(c.origin);
        mView->setFrame(NSMakeRect(100, 50, c.width, 300));
        EXPECT_EQ(rect(editor()->frame()), c.frame) << c.width;
    }
    // The bounds and a live resize's end do the same.
    mView->setOriginOffset(NSMakePoint(20, 0));
    mView->setBounds(mView->bounds());
    EXPECT_EQ(rect(editor()->frame()), "120,50,30,20");
    mView->setOriginOffset(NSMakePoint(0, 0));
    mView->parentViewDidResize();
    EXPECT_EQ(rect(editor()->frame()), "100,50,30,20");
    // A removed editor no longer follows.
    mView->removeEditor(editor());
    mView->setFrame(NSMakeRect(100, 50, 400, 300));
    EXPECT_EQ(rect(editor()->frame()), "100,50,30,20");
}

// On screen a turned box's editor shows turned like the box, about the
// box's centre: the box (200, 100, 60, 40) in the page view at (100, 50) of
// the window, centre (330, 170) in the window, filled blue. Turned 90
// degrees it covers x 310..350, y 140..200; turned 30 degrees
// counter-clockwise (343, 198) lies inside it (13, 28 from the centre: 25.3,
// 17.8 unturned) and (302, 188) outside (-28, 18: -15.3, 29.6), by hand.
TEST_F(EditorTextEditorTest, ATurnedBoxsEditorShowsTurnedAboutTheBoxsCentre)
{
    struct Case {
        CGFloat degrees;
        NSPoint blue[3];
        NSPoint white[2];
    } cases[] = {
        {90, {{330, 195}, {330, 145}, {330, 170}}, {{305, 170}, {380, 160}}},
        {30, {{343, 198}, {330, 170}, {316, 150}}, {{302, 188}, {358, 152}}},
    };
    KRTextElementView *e = editor();
    e->setString(""_ns);
    e->setBackgroundColor(NSColor::colorWithDeviceRed(0, 0, 1, 1));
    e->setDrawsBackground(true);
    for (const Case &c : cases) {
        mBox->setRotation(c.degrees);
        e->setFrameRotation(c.degrees);
        mView->installEditor(e);
        e->pageViewDidResizeInView(mView.get());
        for (NSPoint p : c.blue) {
            const booktest::Pixel px = booktest::windowPixel(mWindow.get(), int(p.x), int(p.y));
            EXPECT_TRUE(px.r <= 1 && px.g <= 1 && px.b >= 254) << c.degrees << " at " << p.x << "," << p.y;
        }
        for (NSPoint p : c.white) {
            const booktest::Pixel px = booktest::windowPixel(mWindow.get(), int(p.x), int(p.y));
            EXPECT_TRUE(px.r >= 254 && px.g >= 254 && px.b >= 254) << c.degrees << " at " << p.x << "," << p.y;
        }
    }
    // A click over the turned picture reaches the editor, one beside it does not.
    EXPECT_EQ(e->hitTest(NSMakePoint(243, 148)), e);
    EXPECT_EQ(e->hitTest(NSMakePoint(202, 138)), nullptr);
}

// Typing into a turned editor draws again where the turned text shows: the
// box (200, 100, 60, 40) turned 90 degrees covers (210, 90, 40, 60) of the
// page view, by hand, and the page view is marked over all of it.
TEST_F(EditorTextEditorTest, TypingIntoATurnedEditorRedrawsItsTurnedArea)
{
    KRTextElementView *e = editor();
    mBox->setRotation(90);
    e->setFrameRotation(90);
    mView->installEditor(e);
    e->pageViewDidResizeInView(mView.get());
    const NSRect turned = e->turnedFrame();
    EXPECT_NEAR(turned.origin.x, 210, 1e-3);
    EXPECT_NEAR(turned.origin.y, 90, 1e-3);
    EXPECT_NEAR(turned.size.width, 40, 1e-3);
    EXPECT_NEAR(turned.size.height, 60, 1e-3);
    mWindow->displayIfNeeded();
    ASSERT_FALSE(mView->needsDisplay());
    e->setSelectedRange(NSMakeRange(0, 0));
    e->insertText("x"_ns);
    EXPECT_TRUE(NSContainsRect(mView->invalidRect(), NSMakeRect(210, 90, 40, 60)))
        << NSStringFromRect(mView->invalidRect())->UTF8String();
}

// Where the book view centres: the page view's frame, or with a selection the
// last selected element's rectangle in the book view (the page view at (100, 50)).
TEST_F(EditorTextEditorTest, TheFocusIsTheLastSelectedElementOrThePage)
{
    EXPECT_EQ(rect(mView->focusFrame()), "100,50,400,300");
    auto other = makeRef<KRTextElement>();
    other->setLocation(NSMakePoint(10, 20));
    other->setSize(NSMakeSize(30, 40));
    page()->addElement(other, false);
    page()->addToSelection(other);
    page()->addToSelection(Ref<KRPageElement>(mBox.get()));
    EXPECT_EQ(rect(mView->focusFrame()), "300,150,60,40");
    page()->removeFromSelection(Ref<KRPageElement>(mBox.get()));
    EXPECT_EQ(rect(mView->focusFrame()), "110,70,30,40");
}

// Redraws under a scroll view: the first, and the first after a scroll, draw
// the whole editor and what lies under it; others only what was asked.
TEST_F(EditorTextEditorTest, TheEditorRedrawsItsWholeAreaAfterTheScrollViewMoved)
{
    auto scroll = makeRef<NSScrollView>(NSMakeRect(0, 0, 200, 150));
    auto document = makeRef<NSView>(NSMakeRect(0, 0, 400, 400));
    auto box = makeRef<KRTextElementView>(NSMakeRect(50, 60, 80, 30));
    scroll->setDocumentView(document);
    document->addSubview(box);
    mWindow->contentView()->addSubview(scroll);
    auto marked = [&](NSRect ask) {
        mWindow->displayIfNeeded();
        box->clearInvalidRect();
        document->clearInvalidRect();
        box->setNeedsDisplayInRect(ask);
        return rect(box->invalidRect()) + " " + rect(document->invalidRect());
    };
    const NSRect small = NSMakeRect(box->bounds().origin.x + 2, box->bounds().origin.y + 2, 5, 5);
    const std::string whole = rect(box->bounds()) + " 50,60,80,30";
    EXPECT_EQ(marked(small), whole);
    EXPECT_EQ(marked(small), rect(small) + " 0,0,0,0");
    scroll->contentView()->scrollToPoint(NSMakePoint(0, 40));
    EXPECT_EQ(marked(small), whole);
    EXPECT_EQ(marked(small), rect(small) + " 0,0,0,0");
    scroll->removeFromSuperview();
}

// A page view that takes photo drops, as the page view's drop handling does.
struct DropPageView : KRPageView {
    explicit DropPageView(NSRect frame) : KRPageView(frame) {}
    NSDragOperation draggingUpdated(NSDraggingInfo *) override
    {
        ++updates;
        return NSDragOperationCopy;
    }
    bool performDragOperation(NSDraggingInfo *) override { return ++performs > 0; }
    int updates = 0, performs = 0;
};

// The source of a drag of photo keys.
struct KeysSource : NSView, NSDraggingSource {
    explicit KeysSource(NSRect frame) : NSView(frame) {}
};

// Photos dragged over the text: refused on a page without an empty frame (and
// no design with one more), else handled by the page view.
TEST_F(EditorTextEditorTest, PhotosDraggedOverTheTextGoToThePageViewWhenThePageCanTakeOne)
{
    for (bool emptyFrame : {false, true}) {
        if (emptyFrame) page()->addElement(makeRef<KRImageElement>(), false);
        ASSERT_EQ(page()->emptyHoleCount(), emptyFrame ? 1 : 0);
        auto drop = makeRef<DropPageView>(NSMakeRect(100, 50, 400, 300));
        drop->setLocalDrawingScale(1);
        mBookView->addSubview(drop);
        drop->setPage(page());
        drop->installEditor(editor());
        auto source = makeRef<KeysSource>(NSMakeRect(0, 0, 50, 50));
        mWindow->contentView()->addSubview(source);
        auto board = NSPasteboard::pasteboardWithUniqueName();
        board->declareTypes(NSArray::arrayWithObject("KeyMgrPboardType"_ns), nullptr);
        board->setPropertyList(NSArray::arrayWithObject(id(NSNumber::numberWithInt(7))), "KeyMgrPboardType"_ns);
        for (NSPoint p : {NSMakePoint(320, 160), NSMakePoint(330, 170)})
            mSession.screen->mouseMove(screenPoint(p), true);
        mSession.screen->mouseUp(screenPoint(NSMakePoint(330, 170)));
        auto down = NSEvent::mouseEventWithType(NSLeftMouseDown, NSMakePoint(25, 25), 0, 0, mWindow->windowNumber(),
                                                nullptr, 0, 1, 1);
        source->dragImage(NSImage::imageWithSize(NSMakeSize(10, 10)), NSMakePoint(25, 25), NSMakeSize(0, 0),
                          down.get(), board, source.get(), false);
        EXPECT_EQ(drop->updates > 0, emptyFrame);
        EXPECT_EQ(drop->performs, emptyFrame ? 1 : 0);
        drop->removeEditors();
        drop->removeFromSuperview();
        source->removeFromSuperview();
    }
}

// Clicks and drags into a box's editor, turned or not, as the window sees
// them. The editor shows "abcdef" in DejaVu Sans 12 from its top left, the
// line fragment padding (5) before it; a point (x, y) of the unturned editor
// (flipped, 60 x 40) lies (x - 30, 20 - y) from the box's centre (330, 170)
// in the window, and turned by a degrees counter-clockwise at that offset
// turned by a. Glyph widths are pango's own.
class EditorTurnedTextTest : public EditorTextEditorTest {
protected:
    void SetUp() override
    {
        EditorTextEditorTest::SetUp();
        mBookView->setCurrentPageView(mView.get());
    }
    // Turns the box and its editor and gives the editor its text, at the top.
    void turn(CGFloat degrees)
    {
        KRTextElementView *e = editor();
        mBox->setRotation(degrees);
        e->setFrameRotation(degrees);
        mView->installEditor(e);
        e->pageViewDidResizeInView(mView.get());
        e->setVAlignment(0);
        // Plain text at the left, whatever the box's style says.
        e->setTypingAttributes(NSDictionary::dictionaryWithObject(id(NSFont::userFontOfSize(12)), NSFontAttributeName.str()));
        e->setString("abcdef"_ns);
    }
    // The screen point a fraction into the n-th glyph of the text, half a line down.
    NSPoint glyphPoint(CGFloat degrees, size_t n, CGFloat fraction)
    {
        const std::string all = "abcdef";
        const CGFloat x = 5 + krtest::pangoTextSize(all.substr(0, n).c_str()).width +
                          fraction * krtest::pangoTextSize(all.substr(n, 1).c_str()).width;
        const CGFloat y = krtest::pangoTextSize(all.c_str()).height / 2;
        const double t = degrees * M_PI / 180, dx = x - 30, dy = 20 - y;
        return screenPoint(NSMakePoint(CGFloat(330 + dx * std::cos(t) - dy * std::sin(t)),
                                       CGFloat(170 + dx * std::sin(t) + dy * std::cos(t))));
    }
    std::string selection()
    {
        const NSRange r = editor()->selectedRange();
        return std::to_string(r.location) + "+" + std::to_string(r.length);
    }
};

// A click a quarter into a glyph puts the caret before it, three quarters
// into it after it, at any turn.
TEST_F(EditorTurnedTextTest, AClickPutsTheCaretBesideTheGlyphUnderTheMouse)
{
    KRScopedFakeClock clock;
    struct Case {
        CGFloat degrees;
        size_t glyph;
        CGFloat fraction;
        const char *selected;
    } cases[] = {
        {0, 2, 0.25f, "2+0"},   {0, 2, 0.75f, "3+0"},   {90, 2, 0.25f, "2+0"},  {90, 2, 0.75f, "3+0"},
        {180, 4, 0.25f, "4+0"}, {180, 4, 0.75f, "5+0"}, {180, 0, 0.25f, "0+0"}, {30, 1, 0.25f, "1+0"},
        {30, 1, 0.75f, "2+0"},  {270, 5, 0.75f, "6+0"}, {-45, 3, 0.25f, "3+0"},
    };
    for (const Case &c : cases) {
        turn(c.degrees);
        mSession.screen->click(glyphPoint(c.degrees, c.glyph, c.fraction));
        KRVirtualScreen::drain();
        ASSERT_TRUE(editing()) << c.degrees;
        EXPECT_EQ(selection(), c.selected) << c.degrees << " degrees, glyph " << c.glyph << " at " << c.fraction;
    }
}

// Pressed a quarter into "b" and released three quarters into "e": "bcde".
TEST_F(EditorTurnedTextTest, ADragSelectsTheGlyphsUnderTheMouse)
{
    KRScopedFakeClock clock;
    for (CGFloat degrees : {90.0f, 180.0f, 30.0f}) {
        turn(degrees);
        mSession.screen->mouseDown(glyphPoint(degrees, 1, 0.25f));
        mSession.screen->mouseMove(glyphPoint(degrees, 3, 0.5f), true);
        mSession.screen->mouseUp(glyphPoint(degrees, 4, 0.75f));
        KRVirtualScreen::drain();
        EXPECT_EQ(selection(), "1+4") << degrees;
    }
}

// Selected text dragged within the editor moves there (Option: a copy goes
// there) and reaches the box; the whole edit is still one undo step of the
// page. "abc" pressed in "b", dropped three quarters into "e".
TEST_F(EditorTurnedTextTest, SelectedTextDraggedWithinTheEditorMovesAndTheEditStaysOneStep)
{
    KRScopedFakeClock clock;
    struct Case {
        CGFloat degrees;
        unsigned long modifiers;
        const char *text;
        const char *selected;
    } cases[] = {
        {0, 0, "deabcf", "2+3"},
        {180, 0, "deabcf", "2+3"},
        {90, NSAlternateKeyMask, "abcdeabcf", "5+3"},
    };
    for (const Case &c : cases) {
        if (&c != cases) {  // a fresh page and box for each case
            TearDown();
            SetUp();
        }
        mBox->replaceTextWithString("abcdef"_ns);
        mWindow->display();  // the box's new text reaches its editor
        turn(c.degrees);
        mSession.screen->click(glyphPoint(c.degrees, 0, 0.25f));
        KRVirtualScreen::drain();
        ASSERT_TRUE(editing()) << c.degrees;
        editor()->setSelectedRange(NSMakeRange(0, 3));
        mSession.screen->mouseDown(glyphPoint(c.degrees, 1, 0.5f));
        mSession.screen->mouseMove(glyphPoint(c.degrees, 3, 0.5f), true, c.modifiers);
        mSession.screen->mouseMove(glyphPoint(c.degrees, 4, 0.75f), true, c.modifiers);
        mSession.screen->mouseUp(glyphPoint(c.degrees, 4, 0.75f), c.modifiers);
        KRVirtualScreen::drain();
        EXPECT_EQ(text(mBox.get()), c.text) << c.degrees;
        EXPECT_EQ(selection(), c.selected) << c.degrees;
        mPosted.clear();
        clickAway();
        EXPECT_EQ(mPosted.size(), 1u) << c.degrees;
        NSUndoManager *undo = mWindow->undoManager();
        ASSERT_TRUE(undo->canUndo()) << c.degrees;
        EXPECT_EQ(std::string(undo->undoActionName()->UTF8String()), "Edit Text") << c.degrees;
        undo->undo();
        Ref<KRTextElement> restored = kr_cast<KRTextElement>(id(page()->elements().at(0)));
        ASSERT_TRUE(restored);
        EXPECT_EQ(text(restored.get()), "abcdef") << c.degrees;
        EXPECT_FALSE(undo->canUndo()) << c.degrees << ": one step for the whole edit";
    }
}

// A string dragged from elsewhere onto a box's editor starts the edit and
// lands where it is dropped, half into "d": the edit is one step of the page.
struct StringSource : NSView, NSDraggingSource {
    explicit StringSource(NSRect frame) : NSView(frame) {}
    void mouseDown(NSEvent *event) override
    {
        auto board = NSPasteboard::pasteboardWithName(NSDragPboard);
        board->declareTypes(NSArray::arrayWithObject(NSStringPboardType.str()), nullptr);
        board->setString("new "_ns, NSStringPboardType.str());
        dragImage(nullptr, NSMakePoint(5, 5), NSZeroSize, event, board, this, true);
    }
};

TEST_F(EditorTurnedTextTest, AStringDroppedOnTheEditorStartsTheEditAndLandsAtTheDropPoint)
{
    KRScopedFakeClock clock;
    mBox->replaceTextWithString("abcdef"_ns);
    mWindow->display();  // the box's new text reaches its editor
    turn(90);
    auto source = makeRef<StringSource>(NSMakeRect(540, 10, 40, 40));  // beside the page
    mWindow->contentView()->addSubview(source);
    ASSERT_FALSE(editing());
    mSession.screen->mouseDown(screenPoint(NSMakePoint(560, 30)));
    mSession.screen->mouseMove(glyphPoint(90, 2, 0.5f), true);
    mSession.screen->mouseMove(glyphPoint(90, 3, 0.4f), true);
    mSession.screen->mouseUp(glyphPoint(90, 3, 0.4f));
    KRVirtualScreen::drain();
    EXPECT_TRUE(editing());
    EXPECT_EQ(text(mBox.get()), "abcnew def");
    EXPECT_EQ(selection(), "3+4");
    clickAway();
    EXPECT_EQ(mPosted.size(), 1u);
    NSUndoManager *undo = mWindow->undoManager();
    ASSERT_TRUE(undo->canUndo());
    EXPECT_EQ(std::string(undo->undoActionName()->UTF8String()), "Edit Text");
    undo->undo();
    Ref<KRTextElement> restored = kr_cast<KRTextElement>(id(page()->elements().at(0)));
    ASSERT_TRUE(restored);
    EXPECT_EQ(text(restored.get()), "abcdef");
    source->removeFromSuperview();
}

class EditorTextZoomTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        mRoot = makeRef<NSView>(NSMakeRect(0, 0, 600, 400));
        mInner = makeRef<NSView>(NSMakeRect(30, 20, 400, 300));
        mRoot->addSubview(mInner);
        mEditor = makeRef<KRTextElementView>(NSMakeRect(0, 0, 100, 50));
    }
    void TearDown() override { mEditor->stopAnimation(); }
    // The width of the frame over that of the bounds the text is laid out in.
    CGFloat scale() const
    {
        return mEditor->frame().size.width / static_cast<NSView *>(mEditor.get())->bounds().size.width;
    }
    void runUntil(NSTimeInterval t) { NSRunLoop::currentRunLoop()->runUntilDate(t); }

    Ref<NSView> mRoot, mInner;
    Ref<KRTextElementView> mEditor;
};

// 100 to 200 points wide, as the animation's timer shows it: e(0.0625) =
// (1 - sin(pi/4)) / 2 = 0.1464 gives 114.6 (57.3 high), floored 114 (57);
// e(0.125) = 0.5 gives 150 (75) with the text scaled by 1.5.
TEST_F(EditorTextZoomTest, TheFramesOf100To200PointsWide)
{
    KRScopedFakeClock clock;
    const NSTimeInterval start = clock.now();
    auto animation = NSDictionary::dictionaryWithObjectsAndKeys(
        id(NSStringFromRect(NSMakeRect(10, 10, 100, 50))), "StartingFrame"_ns,
        id(NSStringFromRect(NSMakeRect(10, 10, 200, 100))), "EndingFrame"_ns, id(NSNumber::numberWithInt(0)),
        "StartingRotation"_ns, id(NSNumber::numberWithInt(0)), "EndingRotation"_ns, id(NSNumber::numberWithInt(2)),
        "EndingScale"_ns, id(NSNumber::numberWithBool(false)), "RemoveViewOnCompletion"_ns,
        id(NSDate::dateWithTimeIntervalSinceReferenceDate(start)), "StartDate"_ns);
    auto timer = NSTimer::timerWithTimeInterval(0.025, nullptr, SEL("animateNextFrame:"), animation, true);
    mRoot->addSubview(mEditor);
    const struct {
        NSTimeInterval t;
        const char *frame;
        double scale;
    } frames[] = {{0.0625, "10,10,114,57", 1.1464}, {0.125, "10,10,150,75", 1.5}, {0.25, "10,10,200,100", 2}};
    for (const auto &f : frames) {
        clock.clock().setNow(start + f.t);
        mEditor->animateNextFrame(timer.get());
        EXPECT_EQ(rect(mEditor->frame()), f.frame) << f.t;
        EXPECT_NEAR(scale(), f.scale, 1e-3) << f.t;
    }
}

// The whole animation from a rectangle of the inner view: it shows in the
// inner view's superview, ends at 0.25 seconds exactly at the end rectangle
// with the text scaled by 2, and a second one asked for meanwhile is ignored.
TEST_F(EditorTextZoomTest, AnAnimationEndsExactlyAtItsEnd)
{
    KRScopedFakeClock clock;
    const NSTimeInterval start = clock.now();
    mEditor->animateFromBounds(NSMakeRect(10, 10, 100, 50), NSMakeRect(10, 10, 200, 100), 0, 0, mInner.get(), false);
    ASSERT_TRUE(mEditor->isAnimating());
    EXPECT_EQ(mEditor->superview(), mRoot.get());
    runUntil(start + 0.11);  // the frame of 0.1 seconds: e = (1 - sin(pi/10)) / 2 = 0.3455
    EXPECT_EQ(rect(mEditor->frame()), "40,30,134,67") << "(10, 10) of the inner view at (30, 20)";
    mEditor->animateFromBounds(NSMakeRect(0, 0, 10, 10), NSMakeRect(0, 0, 20, 20), 0, 0, mInner.get(), false);
    runUntil(start + 0.24);
    EXPECT_TRUE(mEditor->isAnimating());
    runUntil(start + 0.3);
    EXPECT_FALSE(mEditor->isAnimating());
    EXPECT_EQ(rect(mEditor->frame()), "40,30,200,100");
    EXPECT_NEAR(scale(), 2, 1e-6);
    EXPECT_EQ(mEditor->superview(), mRoot.get());
}

// A start of no width leaves the text unscaled (no infinite scale); asked to,
// the editor leaves its superview at the end; a turn goes to whole degrees.
TEST_F(EditorTextZoomTest, ADegenerateStartStaysFiniteAndTheViewCanGoAtTheEnd)
{
    KRScopedFakeClock clock;
    const NSTimeInterval start = clock.now();
    mEditor->animateFromBounds(NSMakeRect(0, 0, 0, 0), NSMakeRect(0, 0, 80, 40), 0, 45, mInner.get(), true);
    runUntil(start + 0.11);
    EXPECT_EQ(mEditor->frameRotation(), 15) << "45 x 0.3455 floored";
    EXPECT_TRUE(std::isfinite(static_cast<NSView *>(mEditor.get())->bounds().size.width));
    runUntil(start + 0.3);
    EXPECT_FALSE(mEditor->isAnimating());
    EXPECT_EQ(mEditor->superview(), nullptr);
    EXPECT_EQ(mEditor->frameRotation(), 45);
    const NSSize text = static_cast<NSView *>(mEditor.get())->bounds().size;
    EXPECT_EQ(text.width, 80) << "unscaled";
    EXPECT_EQ(text.height, 40);
}

}  // namespace

// Arranging elements: the neighbouring pages, the element adjust slider's
// size, rotation and zoom, stacking with undo, insets, each element's own
// resize state, and emptying frames.
#include "Book/Editor/KRBookController.h"
#include "tests/Book/EditorTestSupport.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRTextElementView.h"
#include "Book/Elements/KRArtElement.h"
#include "Book/Elements/KRCompoundElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "ui/controls/ImageSlider.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

Ref<KRImageElement> frameAt(NSRect r)
{
    auto e = makeRef<KRImageElement>();
    e->setSizeAndLocation(r);
    e->setRotation(0);
    return e;
}

class EditorArrangementTest : public ::testing::Test, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-bookarrange", NSMakeSize(1024, 768)));
        makeEditorWindow();
        mBook = KRBook::init();
        mBook->setProductTypeCode(7);
        for (int i = 0; i < 4; ++i) {
            KRPage::Elements elements;
            if (i == 1) elements = {frameAt(NSMakeRect(100, 100, 200, 100)), frameAt(NSMakeRect(10, 10, 50, 50))};
            mBook->addPage(KRPage::initWithBook(mBook.get(), elements));
        }
        mController->setBook(mBook.get());
        mController->setCurrentPage(mBook->pageAtIndex(1), true, false);
        mSlider = makeRef<ImageSlider>(NSMakeRect(0, 0, 120, 20));
        mSlider->setMinValue(-100);
        mSlider->setMaxValue(100);
    }
    void TearDown() override {
        closeEditorWindow();
        mBook = nullptr;
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    KRPage *page() { return mController->currentPage(); }
    KRPageElement *element(size_t i) { return page()->elements().at(i).get(); }
    void select(size_t i) { page()->addToSelection(Ref<KRPageElement>(element(i))); }
    const id &slider(float value) {
        mSlider->setCurrentValue(value);
        mSliderObject = id(mSlider);
        return mSliderObject;
    }
    NSUndoManager *undo() { return mWindow->undoManager(); }

    fixtures::VirtualScreenSession mSession;
    Ref<KRBook> mBook;
    Ref<ImageSlider> mSlider;
    id mSliderObject;
};

TEST_F(EditorArrangementTest, NeighbouringPagesStopAtTheEnds)
{
    struct Case {
        int current, skip;
        int next, previous;
    };
    // Four pages: the page skip + 1 on, else the neighbour, else the page itself.
    for (Case c : {Case{1, 0, 2, 0}, Case{1, 1, 3, 0}, Case{1, 5, 2, 0}, Case{3, 0, 3, 2}, Case{0, 2, 3, 0}}) {
        mController->setCurrentPage(mBook->pageAtIndex(c.current), false, false);
        EXPECT_EQ(mController->nextPage(c.skip), mBook->pageAtIndex(c.next)) << c.current << " " << c.skip;
        EXPECT_EQ(mController->previousPage(c.skip), mBook->pageAtIndex(c.previous)) << c.current << " " << c.skip;
    }
}

// A double-sided book of eight pages: cover 0, inside pages 1 to 6, back cover 7.
TEST_F(EditorArrangementTest, SpreadsMoveAWholeSpreadButOnePageAtTheInsideEnds)
{
    Ref<KRBook> project = KRBook::init();
    project->setProductTypeCode(7);
    for (int i = 0; i < 8; ++i) project->addPage(KRPage::initWithBook(project.get(), {}));
    mController->setBook(project.get());
    struct Case {
        int from, next, previous;
    };
    for (Case c : {Case{2, 4, 1}, Case{4, 6, 2}, Case{5, 6, 3}, Case{1, 2, 0}, Case{0, 1, 0}, Case{3, 5, 1}}) {
        mController->setCurrentPage(project->pageAtIndex(c.from), true, false);
        mController->selectNextPage(nullptr);
        EXPECT_EQ(project->indexOfPage(mController->currentPage()), c.next) << "next from " << c.from;
        mController->setCurrentPage(project->pageAtIndex(c.from), true, false);
        mController->selectPreviousPage(nullptr);
        EXPECT_EQ(project->indexOfPage(mController->currentPage()), c.previous) << "previous from " << c.from;
    }
    mController->selectSinglePageView(nullptr);
    mController->setCurrentPage(project->pageAtIndex(2), true, false);
    mController->selectNextPage(nullptr);
    EXPECT_EQ(project->indexOfPage(mController->currentPage()), 3) << "single pages move one page";
}

TEST_F(EditorArrangementTest, TheSizeStepGrowsAboutTheBaseRectanglesCentre)
{
    select(0);
    mController->beginAdjustElementSize(slider(1));
    EXPECT_TRUE(NSEqualRects(mController->baseElementRect(), NSMakeRect(100, 100, 200, 100)));
    EXPECT_EQ(text(undo()->undoActionName()), "Resize");
    mController->adjustElementSize(slider(2));
    EXPECT_TRUE(NSEqualRects(element(0)->drawingRect(1), NSMakeRect(0, 50, 400, 200)));
    mController->adjustElementSize(slider(1));
    EXPECT_TRUE(NSEqualRects(element(0)->drawingRect(1), NSMakeRect(100, 100, 200, 100)));
}

// Typed values that are not finite move nothing; factors that are not positive change no size.
TEST_F(EditorArrangementTest, UnusableValuesChangeNothing)
{
    select(0);
    auto field = makeRef<NSTextField>(NSMakeRect(0, 0, 40, 20));
    for (const char *typed : {"nan", "inf", "-inf"}) {
        field->setStringValue(NSString::stringWithUTF8String(typed));
        mController->moveElementX(field);
        mController->panElementY(field);
    }
    mController->moveSelectedElementsX(NAN, 1);
    EXPECT_TRUE(NSEqualRects(element(0)->drawingRect(1), NSMakeRect(100, 100, 200, 100)));
    mController->beginAdjustElementSize(slider(1));
    for (float f : {0.0f, -1.0f}) mController->adjustElementSize(slider(f));
    EXPECT_TRUE(NSEqualRects(element(0)->drawingRect(1), NSMakeRect(100, 100, 200, 100)));
    mController->adjustElementZoom(slider(0));
    EXPECT_DOUBLE_EQ(element(0)->zoom(), 1);
}

TEST_F(EditorArrangementTest, TheRotationIsTheNegativeOfTheSlider)
{
    select(0);
    mController->beginAdjustElementRotation(slider(15));
    mController->adjustElementRotation(slider(15));
    EXPECT_DOUBLE_EQ(element(0)->rotation(), -15);
    undo()->undo();
    EXPECT_DOUBLE_EQ(page()->elements().at(0)->rotation(), 0);
}

TEST_F(EditorArrangementTest, AZoomIsOneUndoStepAndTellsItsChangeOnceAtTheEnd)
{
    int posted = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(BookPageElementsChanged.str(), page(),
                                                                          [&](NSNotification *) { ++posted; });
    select(0);
    mController->beginAdjustElementZoom(slider(1));
    for (float z : {1.2f, 1.5f, 1.8f}) mController->adjustElementZoom(slider(z));
    EXPECT_EQ(posted, 0);
    mController->endAdjustElementZoom(slider(2));
    EXPECT_GE(posted, 1);
    EXPECT_DOUBLE_EQ(element(0)->zoom(), 2);
    EXPECT_TRUE(element(0)->panZoomModeIsEnabled());
    undo()->undo();
    EXPECT_DOUBLE_EQ(page()->elements().at(0)->zoom(), 1);
    EXPECT_FALSE(undo()->canUndo());
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

TEST_F(EditorArrangementTest, StackingMovesTheSelectionAndUndoes)
{
    KRPageElement *lower = element(0), *upper = element(1);
    select(0);
    mController->moveSelectionToFront(nullptr);
    EXPECT_EQ(element(1), lower);
    EXPECT_EQ(element(0), upper);
    undo()->undo();
    EXPECT_TRUE(NSEqualRects(page()->elements().at(0)->drawingRect(1), NSMakeRect(100, 100, 200, 100)));
}

TEST_F(EditorArrangementTest, AnInsetTakesTheSendersWholeValue)
{
    select(0);
    auto field = makeRef<NSTextField>(NSMakeRect(0, 0, 40, 20));
    field->setStringValue("7"_ns);
    mController->setLeftSelectionInset(field);
    field->setStringValue("3"_ns);
    mController->setTopSelectionInset(field);
    const NSRect insets = element(0)->selectionInsets();
    EXPECT_DOUBLE_EQ(insets.origin.x, 7);
    EXPECT_DOUBLE_EQ(insets.size.height, 3);
    EXPECT_DOUBLE_EQ(insets.origin.y, 0);
}

TEST_F(EditorArrangementTest, AnImageInsetChangesACompoundElementOnly)
{
    Ref<KRPageElement> compound = KRCompoundElement::compoundWithElement(element(0), nullptr, element(1));
    page()->addElement(compound, false);
    auto field = makeRef<NSTextField>(NSMakeRect(0, 0, 40, 20));
    field->setStringValue("12"_ns);
    select(0);  // a plain photo frame
    mController->setLeftImageInset(field);
    page()->clearSelection();
    page()->addToSelection(compound);
    mController->setLeftImageInset(field);
    field->setStringValue("5"_ns);
    mController->setTopImageInset(field);
    auto *c = dynamic_cast<KRCompoundElement *>(compound.get());
    EXPECT_DOUBLE_EQ(c->leftInset(), 12);
    EXPECT_DOUBLE_EQ(c->topInset(), 5);
    EXPECT_DOUBLE_EQ(c->rightInset(), 0);
    EXPECT_DOUBLE_EQ(c->bottomInset(), 0);
}

TEST_F(EditorArrangementTest, ResizeModeTurnsEachElementFromItsOwnState)
{
    element(1)->setResizeModeEnabled(true);
    select(0);
    select(1);
    mController->toggleResizeAndRotation(slider(0));
    EXPECT_TRUE(element(0)->resizeModeIsEnabled());
    EXPECT_TRUE(element(0)->moveModeIsEnabled());
    EXPECT_FALSE(element(1)->resizeModeIsEnabled());
    EXPECT_TRUE(mController->moveModeIsEnabled());
}

TEST_F(EditorArrangementTest, PanAndZoomModeTurnsOver)
{
    select(0);
    mController->togglePanAndZoom(slider(0));
    EXPECT_TRUE(element(0)->panZoomModeIsEnabled());
    mController->togglePanAndZoom(slider(0));
    EXPECT_FALSE(element(0)->panZoomModeIsEnabled());
}

// Perceived pages of a double-sided book: 20 stay, 21 may lose one; single-sided 10 and 11.
TEST_F(EditorArrangementTest, ABookKeepsItsLeastPageCount)
{
    // A book's first and last pages are its covers, a hardcover's next ones its flaps: none counts
    // (the product codes: 7 a softcover book, 6 a hardcover, 1 cut sheets, 3 a calendar, 10 a postcard).
    struct Case {
        int code;
        bool doubleSided;
        int pages;
        bool removable;
        int special;  // covers and flaps
    };
    for (Case c : {Case{7, true, 20, false, 2}, Case{7, true, 21, true, 2}, Case{6, false, 10, false, 4},
                   Case{6, false, 11, true, 4}, Case{1, false, 2, true, 0}, Case{3, true, 30, false, 0},
                   Case{10, true, 30, false, 0}}) {
        Ref<KRBook> project = KRBook::init();
        project->setProductTypeCode(c.code);
        project->setDoubleSided(c.doubleSided);
        for (int i = 0; i < c.pages + c.special; ++i) project->addPage(KRPage::initWithBook(project.get(), {}));
        mController->setBook(project.get());
        mController->setCurrentPage(project->pageAtIndex(c.special == 4 ? 2 : 1), true, false);
        EXPECT_EQ(mController->canRemovePage(), c.removable) << c.code << " " << c.pages;
    }
}

TEST_F(EditorArrangementTest, RemovingAPageShowsTheNextOrThePreviousAndUndoes)
{
    KRPage *third = mBook->pageAtIndex(2), *last = mBook->pageAtIndex(3);
    mController->removePage(nullptr);
    ASSERT_EQ(mBook->pages().size(), 3u);
    EXPECT_EQ(mController->currentPage(), third);
    mController->setCurrentPage(last, false, false);
    mController->removePage(nullptr);  // no next page: the previous one
    EXPECT_EQ(mController->currentPage(), third);
    EXPECT_EQ(text(undo()->undoActionName()), "Remove Page");
    undo()->undo();
    EXPECT_EQ(mBook->pages().size(), 3u);
    undo()->undo();
    EXPECT_EQ(mBook->pages().size(), 4u);
}

// With nothing selected the delete command asks first: OK removes the page, Cancel keeps it.
TEST_F(EditorArrangementTest, DeletingWithNothingSelectedRemovesTheBooksPageAfterAsking)
{
    for (NSInteger answer : {NSInteger(NSAlertAlternateReturn), NSInteger(NSAlertDefaultReturn)}) {
        mController->trashAction(nullptr);
        NSWindow *sheet = mWindow->attachedSheet();
        ASSERT_NE(sheet, nullptr) << "the confirmation is a sheet on the book view's window";
        NSApp->endSheet(sheet, answer);
    }
    EXPECT_EQ(mBook->pages().size(), 3u);
    mBook->setProductTypeCode(10);  // a card: nothing is asked
    mController->trashAction(nullptr);
    EXPECT_EQ(mWindow->attachedSheet(), nullptr);
    EXPECT_EQ(mBook->pages().size(), 3u);
}

// The modifier keys as the last event left them.
void holdModifiers(unsigned long flags)
{
    NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, flags, 0, 0, nullptr, "x"_ns, "x"_ns, false, 7);
}

// With the command key down the inside page goes at once; the cover is never removed this way.
TEST_F(EditorArrangementTest, WithTheCommandKeyTheBooksPageGoesWithoutAskingButACoverStays)
{
    Ref<KRPage> inside(page());
    holdModifiers(NSCommandKeyMask);
    mController->trashAction(nullptr);
    EXPECT_EQ(mWindow->attachedSheet(), nullptr);
    ASSERT_EQ(mBook->pages().size(), 3u);
    EXPECT_EQ(mBook->indexOfPage(inside.get()), -1);
    mController->setCurrentPage(mBook->pageAtIndex(0), true, false);
    ASSERT_TRUE(mController->currentPage()->isCoverPage());
    mController->trashAction(nullptr);
    holdModifiers(0);
    mController->trashAction(nullptr);
    EXPECT_EQ(mWindow->attachedSheet(), nullptr);
    EXPECT_EQ(mBook->pages().size(), 3u);
}

// Deleting the logo among other elements switches the logo off and removes the
// others, only the last removal telling; emptying the logo's frame switches it off too.
TEST_F(EditorArrangementTest, TheLogoIsSwitchedOffRatherThanRemoved)
{
    auto logo = makeRef<KRArtElement>();
    logo->setElementIsBranding(true);
    page()->addElement(logo, false);
    mBook->setIncludeZentaBranding(true);
    int posted = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(BookPageContentsChanged.str(), page(),
                                                                          [&](NSNotification *) { ++posted; });
    select(0);
    page()->addToSelection(logo);
    select(1);
    mController->deleteElements(page()->selection());
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    ASSERT_EQ(page()->elements().size(), 1u);
    EXPECT_EQ(page()->elements()[0].get(), static_cast<KRPageElement *>(logo.get()));
    EXPECT_FALSE(mBook->includeZentaBranding());
    EXPECT_EQ(posted, 1);

    mBook->setIncludeZentaBranding(true);
    page()->addToSelection(logo);
    mController->makeHolesForSelectedElements(nullptr);
    EXPECT_FALSE(mBook->includeZentaBranding());
    EXPECT_TRUE(page()->selection().empty());
    undo()->undo();
    EXPECT_TRUE(mBook->includeZentaBranding()) << "a whole-project step";
}

TEST_F(EditorArrangementTest, TheSwitchesLeaveTheSettingsPanelsBoxesToThePanel)
{
    auto box = makeRef<NSButton>(NSMakeRect(0, 0, 20, 20));
    mController->setSettingsCheckboxes(box.get(), box.get());
    const bool numbers = mBook->printsPageNumbers(), captions = mBook->showsCaptions();
    mController->toggleShowPageNumbers(box);
    mController->toggleShowCaptions(box);
    EXPECT_EQ(mBook->printsPageNumbers(), numbers);
    EXPECT_EQ(mBook->showsCaptions(), captions);
    mController->toggleShowPageNumbers(nullptr);
    mController->toggleShowCaptions(nullptr);
    EXPECT_EQ(mBook->printsPageNumbers(), !numbers);
    EXPECT_EQ(mBook->showsCaptions(), !captions);
    EXPECT_FALSE(undo()->canUndo());
}

}  // namespace

namespace {

// The main window as the editor sees it: it counts the requests to edit photos.
struct EditingWindow : pvtest::FakeArchiveHost {
    void editImageUsingPreference(const id &) override { ++edits; }
    int edits = 0;
};

TEST_F(EditorArrangementTest, EditingPhotosGoesToTheMainWindowWithTheThumbnailRedrawn)
{
    EditingWindow window;
    mController->setController(&window);
    page()->thumbnail(NSMakeRect(0, 0, 40, 30), nullptr, nullptr);
    select(0);
    mController->editImages(nullptr);
    EXPECT_EQ(window.edits, 1);
    EXPECT_TRUE(page()->thumbnailIsDirty());
    // The second image manager is made once and is not the first.
    KROnscreenImageMgr *second = KRBookController::secondaryImageMgr();
    ASSERT_TRUE(second);
    EXPECT_EQ(KRBookController::secondaryImageMgr(), second);
    EXPECT_NE(KRBookController::imageMgr(), second);
    mController->setController(nullptr);
}

}  // namespace

namespace {

NSRect grown(NSRect r, NSPoint by) { return NSOffsetRect(NSIntegralRect(NSInsetRect(r, -7, -7)), by.x, by.y); }

// The selection's rectangle in the page view: the knob rectangles (the model's), turned, grown by 7, moved.
TEST_F(EditorArrangementTest, TheSelectionsRectangleCoversItsTurnedElements)
{
    auto view = makeRef<KRPageView>(NSMakeRect(0, 0, 1000, 800));
    view->setPage(page());
    view->setLocalDrawingScale(2);
    view->setOriginOffset(NSMakePoint(10, 20));
    EXPECT_TRUE(NSEqualRects(view->_unionRectForSelectedElements(), NSZeroRect));

    select(0);
    const NSRect knobs = NSIntegralRect(element(0)->drawingRectWithSelection(2));
    EXPECT_TRUE(NSEqualRects(view->_unionRectForSelectedElements(), grown(knobs, NSMakePoint(10, 20))));

    // A quarter turn about the centre exchanges the sides.
    element(0)->setRotation(90);
    const NSRect turnedKnobs = NSIntegralRect(element(0)->drawingRectWithSelection(2));
    const NSRect quarter = NSMakeRect(NSMidX(turnedKnobs) - turnedKnobs.size.height / 2,
                                      NSMidY(turnedKnobs) - turnedKnobs.size.width / 2, turnedKnobs.size.height,
                                      turnedKnobs.size.width);
    const NSRect turned = view->_unionRectForSelectedElements();
    const NSRect expected = grown(quarter, NSMakePoint(10, 20));
    EXPECT_NEAR(turned.origin.x, expected.origin.x, 1);
    EXPECT_NEAR(turned.origin.y, expected.origin.y, 1);
    EXPECT_NEAR(turned.size.width, expected.size.width, 1);
    EXPECT_NEAR(turned.size.height, expected.size.height, 1);

    // Two elements: the rectangle holds both.
    element(0)->setRotation(0);
    select(1);
    const NSRect both = NSUnionRect(knobs, NSIntegralRect(element(1)->drawingRectWithSelection(2)));
    EXPECT_TRUE(NSEqualRects(view->_unionRectForSelectedElements(), grown(both, NSMakePoint(10, 20))));

    // Redrawing marks that rectangle.
    view->redrawSelectedElements();
    EXPECT_TRUE(NSContainsRect(view->invalidRect(), NSIntersectionRect(view->bounds(), grown(both, NSMakePoint(10, 20)))));
}

}  // namespace

namespace {

// In-place editors are listed once, leave with their undo steps, and go when the page changes.
TEST_F(EditorArrangementTest, PageViewsLetTheirEditorsGo)
{
    auto view = makeRef<KRPageView>(NSMakeRect(0, 0, 300, 200));
    mView->addSubview(view);
    view->setPage(page());
    auto first = makeRef<KRTextElementView>(NSMakeRect(0, 0, 50, 20));
    auto second = makeRef<KRTextElementView>(NSMakeRect(0, 30, 50, 20));
    view->installEditor(first.get());
    view->installEditor(first.get());
    view->installEditor(second.get());
    EXPECT_EQ(view->textEditorCount(), 2u);
    EXPECT_EQ(first->superview(), view.get());
    // A typing step of the first editor.
    undo()->registerUndoWithTarget(id(first), SEL("undo:"), nullptr);
    ASSERT_TRUE(undo()->canUndo());
    view->removeEditor(first.get());
    EXPECT_FALSE(undo()->canUndo());
    EXPECT_EQ(first->superview(), nullptr);
    EXPECT_EQ(view->textEditorCount(), 1u);
    // The book view has each page view let go of its editors.
    mView->havePageViewsRemoveEditors();
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(view->textEditorCount(), 0u);
    // A change of page takes them out too.
    view->installEditor(second.get());
    view->setPage(mBook->pageAtIndex(2));
    EXPECT_EQ(second->superview(), nullptr);
    EXPECT_EQ(view->textEditorCount(), 0u);
}

}  // namespace

// The element inspector on a calendar page: a day cell and a photo in a day
// cell are shown (title from the user's date format, the drop zone taking the
// cell's proportions, the cell filling the view), other elements hide the
// panel, the saved frame is used only while it fits the screen, captions,
// colours, flip and alignment change the model, and a proxy page view that
// goes leaves no dangling reference. Geometry is worked out by hand from the
// layout's frames (the photo view 260 x 331 with its drop zone 220 x 178, a
// title bar of 19 points).
#include "BookProjectSupport.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookInspector.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRArtElement.h"
#include "Book/Elements/KRCalendarElement.h"
#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementView.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Utils/PhotoDate.h"
#include "Utils/StringUtil.h"

#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSColor.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace {

using book_test::dict;
using book_test::ns;
using book_test::num;

class EditorInspectorTest : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        ASSERT_TRUE(mSession.begin("krt-bookinspector", NSMakeSize(1024, 768)));
        openLibrary("editor-inspector");
        defaults()->removeObjectForKey(KRBookInspectorFrameKey);
        defaults()->setObject(ns("%Y-%m-%d"), "NSDateFormatString"_ns);
        photo = addPhoto(42, 3000, 2000, "Beach");
        book->addPage(KRPage::initWithBook(book.get(), {}));
        KRPage *p = book->pageAtIndex(0);
        auto prototype = dict({{"Class", ns("KRCalendarElementCell")}});
        auto d = dict({{"Class", ns("KRCalendarElement")}, {"X", num(350)}, {"Y", num(300)}, {"Width", num(700)},
                       {"Height", num(600)}, {"CellPrototype", prototype},
                       {"ReferenceDate", num(PhotoDateFromYearMonthDay(2009, 3, 1))}});
        calendar = kr_cast<KRCalendarElement>(KRPageElement::loadElementFromDict(d, p, "Test Theme"_ns, nullptr));
        ASSERT_TRUE(calendar);
        p->addElement(calendar, false);
        for (const auto &e : calendar->cellElements())
            if (auto *c = kr_cast<KRCalendarElementCell>(e.get());
                c && c->date() == PhotoDateFromYearMonthDay(2009, 3, 10))
                cell = c;
        ASSERT_NE(cell, nullptr);
        // The photo dropped into the day cell: the cell's drop zone, made from its prototype.
        cell->setDropZonePrototype(dict({{"Class", ns("KRImageElement")}}));
        cell->fillHole(KRPhotoInfoObject(photo));
        image = Ref<KRImageElement>(kr_cast<KRImageElement>(cell->dropZoneElement()));
        ASSERT_TRUE(image);
        ASSERT_EQ(image->sourceElement(), static_cast<KRPageElement *>(cell));

        mWindow = makeRef<NSWindow>(NSMakeRect(100, 100, 600, 400), NSBorderlessWindowMask, NSBackingStoreBuffered,
                                    false);
        mWindow->setReleasedWhenClosed(false);
        mView = makeRef<KRBookView>(NSMakeRect(0, 0, 600, 400));
        mWindow->contentView()->addSubview(mView);
        editor = makeRef<KRBookController>();
        editor->setInstalledBookView(mView.get());
        editor->setBook(book.get());
        editor->setCurrentPage(p, true, false);
        inspector = makeRef<KRBookInspector>();
        KRBuildBookInspectorLayout(inspector.get());
        inspector->setController(editor.get());
    }
    void TearDown() override {
        inspector = nullptr;
        editor = nullptr;
        mView = nullptr;
        mWindow = nullptr;
        defaults()->removeObjectForKey(KRBookInspectorFrameKey);
        defaults()->removeObjectForKey("NSDateFormatString"_ns);
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    static Ref<NSUserDefaults> defaults() { return NSUserDefaults::standardUserDefaults(); }
    KRPage *page() { return book->pageAtIndex(0); }
    NSRect panelFrame() { return inspector->inspectorPanel()->frame(); }

    fixtures::VirtualScreenSession mSession;
    KRPhotoInfo *photo = nullptr;
    Ref<KRCalendarElement> calendar;
    KRCalendarElementCell *cell = nullptr;
    Ref<KRImageElement> image;
    Ref<NSWindow> mWindow;
    Ref<KRBookView> mView;
    Ref<KRBookController> editor;
    Ref<KRBookInspector> inspector;
};

// No saved frame, one partly off the screen, one too small: the panel's
// right edge on the window's (100 + 600), centred on it: y = 100 + (400 - 200) / 2.
TEST_F(EditorInspectorTest, ASavedFrameIsUsedOnlyWhileItFitsTheScreen)
{
    const NSRect visible = NSScreen::mainScreen()->visibleFrame();
    struct Row {
        const char *saved;  // nullptr: none
        NSRect expected;
    };
    const NSRect beside = NSMakeRect(400, 200, 300, 200);
    const Row rows[] = {
        {nullptr, beside},
        {"{{900, 600}, {300, 200}}", beside},  // reaches past 1024 x 768
        {"{{50, 60}, {8, 200}}", beside},      // narrower than 10
        {"{{50, 60}, {320, 240}}", NSMakeRect(50, 60, 320, 240)},
    };
    ASSERT_TRUE(NSContainsRect(visible, NSMakeRect(50, 60, 320, 240)));
    for (const Row &row : rows) {
        SCOPED_TRACE(row.saved ? row.saved : "(none)");
        inspector = makeRef<KRBookInspector>();
        KRBuildBookInspectorLayout(inspector.get());
        inspector->setController(editor.get());
        if (row.saved) defaults()->setObject(ns(row.saved), KRBookInspectorFrameKey);
        else defaults()->removeObjectForKey(KRBookInspectorFrameKey);
        inspector->_initializePanel();
        const NSRect f = panelFrame();
        EXPECT_EQ(f.origin.x, row.expected.origin.x);
        EXPECT_EQ(f.origin.y, row.expected.origin.y);
        EXPECT_EQ(f.size.width, row.expected.size.width);
        // The placement is saved at once.
        Ref<NSString> saved = defaults()->stringForKey(KRBookInspectorFrameKey);
        ASSERT_TRUE(saved);
        EXPECT_EQ(NSRectFromString(saved).origin.x, row.expected.origin.x);
    }
}

// The photo view: zoom shown, title the cell's date, the drop zone taking
// the cell's proportions (h = floor(ch / cw x 220), content height
// 331 - (178 + 19 - h)) and the cell's lower-left corner at the view's origin.
TEST_F(EditorInspectorTest, APhotoInADayCellShowsTheCellEnlarged)
{
    image->setZoom(1.5);
    ASSERT_DOUBLE_EQ(image->zoom(), 1.5);
    inspector->setTargetElement(image.get(), true);
    EXPECT_TRUE(inspector->isVisible());
    HUDView *content = inspector->compoundElementContentView();
    EXPECT_EQ(inspector->inspectorPanel()->contentView(), static_cast<NSView *>(content));
    EXPECT_FLOAT_EQ(inspector->imageElementZoomSlider()->floatValue(), 1.5f);
    EXPECT_EQ(std::string(content->title()->UTF8String()), "2009-03-10");
    const NSSize c = cell->size();
    const CGFloat h = std::floor(c.height / c.width * 220);
    EXPECT_DOUBLE_EQ(content->contentRect().size.height, 331 - (178 + 19 - h));
    EXPECT_DOUBLE_EQ(content->frame().size.width, 260);
    KRPageView *zone = inspector->calendarDropZonePageView();
    EXPECT_EQ(zone->page(), page());
    EXPECT_DOUBLE_EQ(zone->localDrawingScale(), 220 / c.width);
    const NSRect r = cell->drawingRect(220 / c.width);
    EXPECT_GE(zone->originOffset().x + r.origin.x, 0);
    EXPECT_LT(zone->originOffset().x + r.origin.x, 1);
    EXPECT_GE(zone->originOffset().y + r.origin.y, 0);
    EXPECT_LT(zone->originOffset().y + r.origin.y, 1);
    // No caption of its own: the photo's.
    EXPECT_EQ(std::string(inspector->captionTextView()->string()->UTF8String()), "Beach");
}

TEST_F(EditorInspectorTest, AnUnsetCaptionPlaceTakesTheFirstAvailableOneStillHidden)
{
    const std::vector<int> available = calendar->availableCaptionLocationsForCell(cell);
    ASSERT_FALSE(available.empty());
    ASSERT_LE(cell->captionLocation(), 0);
    inspector->setTargetElement(image.get(), true);
    EXPECT_EQ(cell->captionLocation(), available.front());
    EXPECT_FALSE(cell->captionTextIsShowing());
    EXPECT_EQ(inspector->captionLocationView()->direction(), available.front());
    EXPECT_EQ(inspector->captionCheckbox()->state(), NSOffState);

    inspector->toggleCaption(nullptr);
    EXPECT_TRUE(cell->captionTextIsShowing());
    EXPECT_EQ(inspector->captionCheckbox()->state(), NSOnState);
    inspector->toggleCaption(nullptr);
    EXPECT_FALSE(cell->captionTextIsShowing());
    // Choosing a place shows the caption there.
    inspector->captionLocationView()->setDirection(available.back());
    inspector->setCaptionLocation(nullptr);
    EXPECT_EQ(cell->captionLocation(), available.back());
    EXPECT_TRUE(cell->captionTextIsShowing());
    EXPECT_EQ(inspector->captionCheckbox()->state(), NSOnState);
}

TEST_F(EditorInspectorTest, TypedCaptionTextGoesIntoTheCellFromItsOwnViewOnly)
{
    inspector->setTargetElement(image.get(), true);
    inspector->captionTextView()->setString(ns("Birthday"));
    auto other = NSNotification::notificationWithName(NSTextDidChangeNotification, makeRef<NSObject>());
    inspector->textDidChange(other.get());
    EXPECT_FALSE(cell->captionText());
    auto own = NSNotification::notificationWithName(NSTextDidChangeNotification, id(inspector->captionTextView()));
    inspector->textDidChange(own.get());
    ASSERT_TRUE(cell->captionText());
    EXPECT_EQ(std::string(cell->captionText()->UTF8String()), "Birthday");
}

// A day cell: its view, its date, and its day text's editor typing in the panel.
TEST_F(EditorInspectorTest, ADayCellTypesIntoItsDayText)
{
    inspector->setTargetElement(cell, false);
    HUDWindow *panel = inspector->inspectorPanel();
    EXPECT_EQ(panel->contentView(), static_cast<NSView *>(inspector->calendarElementCellContentView()));
    EXPECT_EQ(std::string(inspector->calendarElementCellContentView()->title()->UTF8String()), "2009-03-10");
    // makeVisible NO: the panel still comes to the front.
    EXPECT_TRUE(panel->isVisible());
    KRTextElement *day = cell->dayContentTextElement();
    ASSERT_NE(day, nullptr);
    KRTextElementView *editor = day->existingSecondaryEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(panel->firstResponder(), static_cast<NSResponder *>(editor));
    // The placeholder typed to set the typing attributes is gone again.
    EXPECT_EQ(editor->string()->length(), 0u);
    EXPECT_EQ(inspector->calendarCellPageView()->page(), page());
}

// Elements the inspector does not serve hide it; a page changes nothing.
TEST_F(EditorInspectorTest, OtherElementsHideThePanelAndPagesChangeNothing)
{
    inspector->setTargetElement(cell, true);
    ASSERT_TRUE(inspector->isVisible());
    inspector->setTargetPage(page(), true);
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_EQ(inspector->targetElement(), static_cast<KRPageElement *>(cell));
    auto text = makeRef<KRTextElement>();
    inspector->setTargetElement(text.get(), true);
    EXPECT_FALSE(inspector->isVisible());
    inspector->setTargetElement(cell, true);
    auto art = makeRef<KRArtElement>();
    inspector->setTargetElement(art.get(), true);
    EXPECT_FALSE(inspector->isVisible());
    // A photo that is not in a day cell is not served either.
    image->setSourceElement(nullptr);
    inspector->setTargetElement(cell, true);
    inspector->setTargetElement(image.get(), true);
    EXPECT_FALSE(inspector->isVisible());
}

TEST_F(EditorInspectorTest, ClosingSavesTheFrameAndLetsTheTargetGo)
{
    inspector->setTargetElement(cell, true);
    const NSRect f = panelFrame();
    defaults()->removeObjectForKey(KRBookInspectorFrameKey);
    inspector->closeHUD(nullptr);
    EXPECT_FALSE(inspector->isVisible());
    EXPECT_EQ(inspector->targetElement(), nullptr);
    Ref<NSString> saved = defaults()->stringForKey(KRBookInspectorFrameKey);
    ASSERT_TRUE(saved);
    EXPECT_EQ(NSRectFromString(saved).origin.x, f.origin.x);
    EXPECT_EQ(NSRectFromString(saved).size.height, f.size.height);
    // Without a target the element actions do nothing.
    inspector->flipImage(nullptr);
    inspector->setBorderColor(nullptr);
    inspector->alignTextLeft(nullptr);
}

// Border colour on an element without borders: 1-point borders all round;
// the page becomes a design of its own once, and a second change keeps it.
TEST_F(EditorInspectorTest, ABorderColourGivesOnePointBordersOnACustomPage)
{
    inspector->setTargetElement(image.get(), true);
    inspector->borderColorWell()->setObjectValue(NSColor::colorWithDeviceRed(1, 0, 0, 1));
    ASSERT_FALSE(page()->isUserCustomizedPage());
    inspector->setBorderColor(nullptr);
    EXPECT_DOUBLE_EQ(image->topBorderWidth(), 1.0);
    EXPECT_DOUBLE_EQ(image->bottomBorderWidth(), 1.0);
    EXPECT_DOUBLE_EQ(image->leftBorderWidth(), 1.0);
    EXPECT_DOUBLE_EQ(image->rightBorderWidth(), 1.0);
    ASSERT_TRUE(image->borderColor());
    EXPECT_TRUE(image->borderColor()->isEqual(NSColor::colorWithDeviceRed(1, 0, 0, 1)));
    EXPECT_TRUE(page()->isUserCustomizedPage());
    Ref<NSString> design = page()->pageDesign();
    EXPECT_FALSE(inspector->_ensurePageIsCustom());
    EXPECT_TRUE(page()->pageDesign()->isEqualToString(design));
    // Borders already there are kept.
    image->setTopBorderWidth(3);
    inspector->setBorderColor(nullptr);
    EXPECT_DOUBLE_EQ(image->topBorderWidth(), 3);
    EXPECT_DOUBLE_EQ(image->leftBorderWidth(), 1.0);
}

// A copy of a customised page shares its design: it gets one of its own.
TEST_F(EditorInspectorTest, ACopiedCustomDesignIsMadeThePagesOwn)
{
    page()->makeUserCustomizedPage();
    book->addPage(KRPage::initWithPage(page(), book.get()));
    KRPage *copy = book->pageAtIndex(1);
    ASSERT_TRUE(copy->pageDesign()->isEqualToString(page()->pageDesign()));
    editor->setCurrentPage(copy, true, false);
    EXPECT_TRUE(inspector->_ensurePageIsCustom());
    EXPECT_FALSE(copy->pageDesign()->isEqualToString(page()->pageDesign()));
}

TEST_F(EditorInspectorTest, WellsShowTheColoursAndSetThem)
{
    inspector->setTargetElement(image.get(), true);
    EXPECT_TRUE(KRBookInspector::colorOfWell(inspector->borderColorWell())->isEqual(NSColor::clearColor()));
    EXPECT_TRUE(KRBookInspector::colorOfWell(inspector->fillColorWell())->isEqual(NSColor::clearColor()));
    inspector->_updatePageContentView();
    EXPECT_TRUE(KRBookInspector::colorOfWell(inspector->backgroundColorWell())->isEqual(NSColor::whiteColor()));

    Ref<NSColor> blue = NSColor::colorWithDeviceRed(0, 0, 1, 1);
    inspector->backgroundColorWell()->setObjectValue(blue);
    inspector->setBackgroundColor(nullptr);
    ASSERT_TRUE(page()->backgroundColor());
    EXPECT_TRUE(page()->backgroundColor()->isEqual(blue));
    inspector->fillColorWell()->setObjectValue(blue);
    inspector->setFillColor(nullptr);
    ASSERT_TRUE(image->fillColor());
    EXPECT_TRUE(image->fillColor()->isEqual(blue));
    inspector->_updateImageElementContentView();
    EXPECT_TRUE(KRBookInspector::colorOfWell(inspector->fillColorWell())->isEqual(blue));
}

// A colour chosen in the shared colour panel reaches the well that was
// clicked last, and through it the page background, the border or the fill;
// the panel shows alpha, so the opacity slider's value is the colour's alpha.
TEST_F(EditorInspectorTest, AColourChosenInThePanelChangesWhatItsWellEdits)
{
    inspector->setTargetElement(image.get(), true);
    NSColorPanel *panel = NSColorPanel::sharedColorPanel();
    EXPECT_TRUE(panel->showsAlpha());
    ASSERT_GE(panel->swatches().size(), 24u);
    KRColorSwatch *red = panel->swatches()[16].get(), *blue = panel->swatches()[21].get();
    ASSERT_TRUE(red->color()->isEqual(NSColor::colorWithDeviceRed(1, 0, 0, 1)));
    ASSERT_TRUE(blue->color()->isEqual(NSColor::colorWithDeviceRed(0, 0, 1, 1)));
    inspector->_updatePageContentView();

    inspector->backgroundColorWell()->mouseDown(nullptr);
    EXPECT_TRUE(panel->color()->isEqual(NSColor::whiteColor())) << "the panel shows the well's colour";
    panel->opacitySlider()->setDoubleValue(0.5);
    red->mouseDown(nullptr);
    ASSERT_TRUE(page()->backgroundColor());
    EXPECT_TRUE(page()->backgroundColor()->isEqual(NSColor::colorWithDeviceRed(1, 0, 0, 0.5)));
    EXPECT_TRUE(page()->isUserCustomizedPage());

    // The fill well takes over; the background stays.
    inspector->fillColorWell()->mouseDown(nullptr);
    EXPECT_FALSE(inspector->backgroundColorWell()->isActive());
    panel->opacitySlider()->setDoubleValue(1);
    blue->mouseDown(nullptr);
    ASSERT_TRUE(image->fillColor());
    EXPECT_TRUE(image->fillColor()->isEqual(NSColor::colorWithDeviceRed(0, 0, 1, 1)));
    EXPECT_TRUE(page()->backgroundColor()->isEqual(NSColor::colorWithDeviceRed(1, 0, 0, 0.5)));

    // The border well: a border of one point all round in the colour chosen.
    inspector->borderColorWell()->mouseDown(nullptr);
    EXPECT_DOUBLE_EQ(panel->opacitySlider()->doubleValue(), 0) << "the well's clear colour moved the slider";
    panel->opacitySlider()->setDoubleValue(1);
    red->mouseDown(nullptr);
    ASSERT_TRUE(image->borderColor());
    EXPECT_TRUE(image->borderColor()->isEqual(NSColor::colorWithDeviceRed(1, 0, 0, 1)));
    EXPECT_DOUBLE_EQ(image->leftBorderWidth(), 1.0);
    EXPECT_TRUE(image->fillColor()->isEqual(NSColor::colorWithDeviceRed(0, 0, 1, 1)));
    // A second click puts the well down: the panel's colours go nowhere.
    inspector->borderColorWell()->mouseDown(nullptr);
    blue->mouseDown(nullptr);
    EXPECT_TRUE(image->borderColor()->isEqual(NSColor::colorWithDeviceRed(1, 0, 0, 1)));
    panel->orderOut(nullptr);
}

TEST_F(EditorInspectorTest, FlipTogglesTheMirror)
{
    inspector->setTargetElement(image.get(), true);
    inspector->flipImage(nullptr);
    EXPECT_TRUE(image->shouldMirrorHorizontally());
    inspector->flipImage(nullptr);
    EXPECT_FALSE(image->shouldMirrorHorizontally());
}

// The alignment table: left 0, centre 2, right 1; top 0, middle 1, bottom 2.
TEST_F(EditorInspectorTest, AlignmentActionsSetTheTextStyle)
{
    auto text = makeRef<KRTextElement>();
    page()->addElement(text, false);
    ASSERT_NE(text->textStyle(), nullptr);
    // The box has the default style every other box shares: it is put back at the end.
    KRTextElementStyle *shared = text->textStyle();
    const uint32_t across = shared->alignment(), down = shared->verticalAlignment();
    inspector->setTargetElement(text.get(), true);
    struct Row {
        void (KRBookInspector::*action)(const id &);
        bool vertical;
        uint32_t value;
    };
    const Row rows[] = {
        {&KRBookInspector::alignTextCenter, false, 2}, {&KRBookInspector::alignTextRight, false, 1},
        {&KRBookInspector::alignTextLeft, false, 0},   {&KRBookInspector::alignTextBottom, true, 2},
        {&KRBookInspector::alignTextMiddle, true, 1},  {&KRBookInspector::alignTextTop, true, 0},
    };
    for (const Row &row : rows) {
        (inspector.get()->*row.action)(nullptr);
        KRTextElementStyle *style = text->textStyle();
        EXPECT_EQ(row.vertical ? style->verticalAlignment() : style->alignment(), row.value);
    }
    shared->setAlignment(across);
    shared->setVerticalAlignment(down);
}

// The book's page view lent as proxy goes in a rebuild: the drop zone keeps no dangling reference.
TEST_F(EditorInspectorTest, AProxyPageViewThatGoesIsForgotten)
{
    auto proxy = makeRef<KRPageView>(NSMakeRect(0, 0, 100, 100));
    inspector->setProxyPageView(proxy.get());
    inspector->setTargetElement(image.get(), true);
    EXPECT_EQ(inspector->calendarDropZonePageView()->proxyView(), proxy.get());
    proxy = nullptr;
    EXPECT_EQ(inspector->proxyPageView(), nullptr);
    EXPECT_EQ(inspector->calendarDropZonePageView()->proxyView(), nullptr);
    inspector->setTargetElement(image.get(), true);
    inspector->updateImageViews();
}

// The controller: the layout's inspector knows its editor; a selection
// change retargets a visible inspector to the last selected element.
TEST_F(EditorInspectorTest, TheEditorRetargetsItsInspector)
{
    editor->showCustomControls(nullptr);
    KRBookInspector *own = editor->inspector();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->controller(), editor.get());
    EXPECT_FALSE(own->isVisible());
    page()->addToSelection(Ref<KRPageElement>(cell));
    editor->resetInspector(true);
    EXPECT_TRUE(own->isVisible());
    EXPECT_EQ(own->targetElement(), static_cast<KRPageElement *>(cell));
    page()->addToSelection(Ref<KRPageElement>(image.get()));
    editor->selectionChanged(true);
    EXPECT_EQ(own->targetElement(), static_cast<KRPageElement *>(image.get()));
    editor->editImages(nullptr);
    EXPECT_FALSE(own->isVisible());
}

// A click into a day's text on the page shows that day cell in the editor's
// inspector; a click into a text box of no day cell leaves the inspector alone.
TEST_F(EditorInspectorTest, AClickIntoADaysTextOnThePageShowsTheDay)
{
    editor->showCustomControls(nullptr);
    KRBookInspector *own = editor->inspector();
    ASSERT_NE(own, nullptr);
    mView->setController(editor.get());
    auto pageView = makeRef<KRPageView>(NSMakeRect(0, 0, 600, 400));
    mView->addSubview(pageView);
    pageView->setPage(page());
    auto up = NSEvent::mouseEventWithType(NSLeftMouseUp, NSMakePoint(10, 10), 0, 0, mWindow->windowNumber(), nullptr,
                                          0, 1, 1);
    auto plain = makeRef<KRTextElement>();
    page()->addElement(plain, false);
    pageView->installEditor(plain->textEditor());
    plain->textEditor()->mouseUp(up.get());
    EXPECT_FALSE(own->isVisible());
    KRTextElement *day = cell->dayContentTextElement();
    ASSERT_NE(day, nullptr);
    pageView->installEditor(day->textEditor());
    day->textEditor()->mouseUp(up.get());
    EXPECT_TRUE(own->isVisible());
    EXPECT_EQ(own->targetElement(), static_cast<KRPageElement *>(cell));
}

// A click into a day's text leaves the window where it is when the click
// ends; a click into another text box brings the window forward then (the
// editor delays the ordering to the mouse-up).
TEST_F(EditorInspectorTest, AClickIntoADaysTextLeavesTheWindowWhereItIs)
{
    auto pageView = makeRef<KRPageView>(NSMakeRect(0, 0, 600, 400));
    mView->addSubview(pageView);
    pageView->setPage(page());
    auto plain = makeRef<KRTextElement>();
    page()->addElement(plain, false);
    pageView->installEditor(plain->textEditor());
    KRTextElement *day = cell->dayContentTextElement();
    ASSERT_NE(day, nullptr);
    pageView->installEditor(day->textEditor());
    EXPECT_TRUE(day->textEditor()->shouldDelayWindowOrderingForEvent(nullptr));
    auto other = makeRef<NSWindow>(NSMakeRect(750, 100, 100, 100), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    other->setReleasedWhenClosed(false);
    auto front = [&] { return mSession.screen->orderedWindows().back(); };
    auto up = NSEvent::mouseEventWithType(NSLeftMouseUp, NSMakePoint(10, 10), 0, 0, mWindow->windowNumber(), nullptr,
                                          0, 1, 1);
    // The end of the click as the application sees it (no window to hand it to).
    auto clickEnds = NSEvent::mouseEventWithType(NSLeftMouseUp, NSZeroPoint, 0, 0, 0, nullptr, 0, 1, 0);
    for (KRTextElement *box : {day, static_cast<KRTextElement *>(plain.get())}) {
        mWindow->orderFront(nullptr);
        other->orderFront(nullptr);
        ASSERT_EQ(front(), other.get());
        NSApplication::sharedApplication()->orderWindowForClick(mWindow.get(), true);
        box->textEditor()->mouseUp(up.get());
        NSApplication::sharedApplication()->sendEvent(clickEnds.get());
        EXPECT_EQ(front(), box == day ? other.get() : mWindow.get());
    }
    other->close();
}

TEST_F(EditorInspectorTest, EveryInspectorTextHasItsString)
{
    NSBundle::setMainResourcesPath(ns(KR_SOURCE_DIR "/resources"));
    for (const char *key : {"BKPageInspectorTitle", "BKPageElementInspectorTitle", "BKCompoundElementTitle",
                            "BKArtElementTitle", "BKTextElementTitle", "BKImageElementTitle", "BKCalendarElementTitle",
                            "BKShowCaption", "BKRevertToOriginal", "BKFlipImage", "BKAlignLeft", "BKAlignCenter",
                            "BKAlignRight", "BKAlignTop", "BKAlignMiddle", "BKAlignBottom"}) {
        SCOPED_TRACE(key);
        EXPECT_GT(StringUtil::localizedString(ns(key))->length(), 1u);
    }
}

}  // namespace

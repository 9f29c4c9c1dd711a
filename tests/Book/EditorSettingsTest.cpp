// The editor's settings panels on projects of themes the test writes: the
// text-style rows and the panel's growth, OK writing only what changed (one
// undo step), Cancel giving back the text styles (book) or not (cut sheets),
// the contact-sheet switches, and the calendar sheet: the year and month
// checks, months added and removed, the first month and the local calendars.
#include "BookProjectSupport.h"
#include "tests/Book/EditorTestSupport.h"
#include "ThemeTestSupport.h"

#include "Album/AlbumKinds.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/KRLocalCalendarTableController.h"
#include "Book/Editor/Views/KRPageThumbView.h"
#include "Book/Elements/KRCalendarElement.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRCalendarData.h"
#include "Book/Theme/KRTemplate.h"
#include "Utils/CalendarStore.h"
#include "Utils/PhotoDate.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSStepper.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSFont.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using booktest::generated;
using booktest::home;
using book_test::ns;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

// Days from 2000-01-01, counted by the standard calendar.
double dayNumber(int y, unsigned m, unsigned d)
{
    using namespace std::chrono;
    return (sys_days(year{y} / month{m} / day{d}) - sys_days(year{2000} / January / day{1})).count();
}

// The main window as the editor sees it: its current album and nothing else.
struct FakeWindow : pvtest::FakeArchiveHost {
    Album *current = nullptr;
    Album *currentAlbum() override { return current; }
};

// A month that counts how often it was filled with events.
struct CountingMonth : KRCalendarElement {
    int filled = 0;
    void populateCellsWithEventData() override { ++filled; }
};

bool on(NSButton *box) { return box->state() == NSOnState; }
void tick(NSButton *box, bool flag) { box->setState(flag ? NSOnState : NSOffState); }

class EditorSettings : public book_test::ProjectOnLibrary, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        KRTemplate::_resetCatalogue();
        CalendarStoreLoader::forgetAvailabilityCheck();
        ASSERT_TRUE(mSession.begin("krt-booksettings", NSMakeSize(1024, 768)));
        openLibrary("editor-settings");
        makeEditorWindow();
    }
    void TearDown() override {
        if (NSWindow *sheet = mWindow->attachedSheet()) NSApp->endSheet(sheet, 0);
        closeEditorWindow();
        book.reset();
        KRTemplate::_resetCatalogue();
        CalendarStoreLoader::forgetAvailabilityCheck();
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    // A project of `pages` pages on a theme of the product with `styles` text
    // styles S1..Sn (all shown), `extra` settings added.
    void project(const char *product, int styles, int pages, const std::string &extra = "") {
        KRTemplate::_resetCatalogue();
        std::string names, strings = "\"ThemeName\" = \"Set Theme\";\n";
        for (int i = 1; i <= styles; ++i) {
            names += std::string(i > 1 ? ", " : "") + "\"S" + std::to_string(i) + "\"";
            strings += "\"S" + std::to_string(i) + "\" = \"S" + std::to_string(i) + ",Times-Roman,12,14,Black,Left,Top\";\n";
        }
        const std::string path = booktest::writeTheme(
            generated(), "Set",
            std::string(R"({"ProductType": ")") + product + R"(", "TextStyles": [)" + names + "]" + extra + "}",
            R"({"Width": 600, "Height": 400, "Pages": [)" + booktest::photoPageDesign("One", 1) + "]}");
        booktest::writeFile(path + "/Contents/Resources/en.lproj/Localizable.strings", strings);
        theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Set")));
        ASSERT_TRUE(theme);
        book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
        book->setProductTypeCode(theme->productTypeCode());
        for (int i = 0; i < pages; ++i)
            book->addPage(KRPage::initWithPage(theme->prototype()->pageWithPageDesign(ns("One")).get(), book.get()));
        mController->setBook(book.get());
        mController->setCurrentPage(book->pageAtIndex(0), true, false);
    }
    KRTextElementStyle *style(const char *name) { return theme->textStyleWithName(ns(name)); }
    NSWindow *sheet() { return mWindow->attachedSheet(); }
    NSUndoManager *undo() { return mWindow->undoManager(); }
    static NSRect frameOf(NSWindow *w) { return w->frame(); }

    fixtures::VirtualScreenSession mSession;
    Ref<KRTemplate> theme;
};

// ---- Book and card panels

TEST_F(EditorSettings, TheBookPanelGrowsForItsStylesKeepingItsTopAndShrinksBack) {
    struct Case {
        int styles;
        CGFloat areaHeight, grown;
    } cases[] = {
        {3, 78, 78},     // 3 rows of 26, plus 10 in the scroll view, less the empty area's 10
        {12, 312, 260},  // 12 rows, sized for 10
    };
    for (const Case &c : cases) {
        project("LargeSoftcoverBook", c.styles, 2);
        NSPanel *panel = mController->bookSettingsPanel();
        const NSRect before = frameOf(panel);
        mController->_configureSettingsPanel();
        const NSRect grown = frameOf(panel);
        EXPECT_FLOAT_EQ(grown.size.height - before.size.height, c.grown) << c.styles;
        EXPECT_FLOAT_EQ(NSMaxY(grown), NSMaxY(before)) << "the top edge stays";
        EXPECT_FLOAT_EQ(mController->settingsAdjustDelta(), c.grown);
        NSView *area = mController->textStylesView();
        EXPECT_EQ(area->subviews()->count(), NSUInteger(c.styles));
        EXPECT_FLOAT_EQ(area->frame().size.height, c.areaHeight);
        // The first style's row is at the top.
        auto *top = static_cast<NSView *>(area->subviews()->lastObject().get());
        EXPECT_FLOAT_EQ(top->frame().origin.y, 26.0 * (c.styles - 1));
        EXPECT_EQ(str(style("S1")->textStyleLabel()->stringValue()), "S1:");
        mController->_resetSettingsPanel();
        EXPECT_FLOAT_EQ(frameOf(panel).size.height, before.size.height) << c.styles;
        EXPECT_FLOAT_EQ(NSMaxY(frameOf(panel)), NSMaxY(before));
        EXPECT_FLOAT_EQ(mController->settingsAdjustDelta(), 0);
        EXPECT_EQ(area->subviews()->count(), 0u);
        EXPECT_FLOAT_EQ(area->frame().size.height, 10) << "the empty area, not less";
        closeEditorWindow();
        makeEditorWindow();
        book = KRBook::init();
        openLibrary("editor-settings-" + std::to_string(c.styles));
        mWindow->undoManager()->removeAllActions();
    }
}

// The theme panel and the settings panel share one double-sided box: it
// goes into whichever of the two is about to show, and keeps its state.
TEST_F(EditorSettings, TheDoubleSidedBoxMovesIntoThePanelAboutToShow) {
    project("HardcoverBook", 1, 6);
    mController->resetThemePanel();
    NSButton *box = mController->doubleSidedCheckbox();
    ASSERT_TRUE(box);
    EXPECT_EQ(box->superview(), mController->themePanel()->contentView());
    mController->changeSettings(nullptr);
    EXPECT_EQ(mController->doubleSidedCheckbox(), box) << "one box, not a second";
    EXPECT_EQ(box->superview(), mController->bookSettingsPanel()->contentView());
    box->setState(NSOffState);
    mController->cancelSettingsChange(nullptr);
    mController->resetThemePanel();
    EXPECT_EQ(box->superview(), mController->themePanel()->contentView());
    EXPECT_EQ(box->state(), NSOffState);
}

TEST_F(EditorSettings, OKWritesOnlyTheChangedSwitchesInOneUndoStep) {
    project("HardcoverBook", 1, 6);
    ASSERT_TRUE(book->isHardcoverBookProduct());
    book->setIncludeZentaBranding(true);
    mController->changeSettings(nullptr);
    EXPECT_TRUE(on(mController->includeBrandingCheckbox()));
    EXPECT_TRUE(mController->doubleSidedCheckbox()->isEnabled());
    EXPECT_TRUE(mController->showPageNumbersCheckbox()->isHidden()) << "no page-number elements";
    EXPECT_EQ(str(mController->settingsButton(2)->toolTip()), str(KRBookLocalized("BKApplySettingsTooltip")));
    const bool dirtyBefore = book->pageAtIndex(4)->thumbnailIsDirty();
    tick(mController->includeBrandingCheckbox(), false);
    tick(mController->softProofingCheckbox(), true);
    mController->handleSettingsChange(nullptr);
    EXPECT_FALSE(book->includeZentaBranding());
    EXPECT_TRUE(book->softProofingEnabled());
    EXPECT_TRUE(book->showsCaptions()) << "unchanged";
    EXPECT_FALSE(dirtyBefore);
    EXPECT_TRUE(book->pageAtIndex(4)->thumbnailIsDirty()) << "the page before the last carries the branding";
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(str(undo()->undoActionName()), "Change Settings");
    undo()->undo();
    EXPECT_FALSE(undo()->canUndo()) << "one step";

    // Nothing changed: nothing written, a step all the same.
    book->setIncludeZentaBranding(false);
    book->clearModified();
    mController->changeSettings(nullptr);
    mController->handleSettingsChange(nullptr);
    EXPECT_FALSE(book->isModified());
    EXPECT_TRUE(undo()->canUndo());
}

TEST_F(EditorSettings, ThePanelKeepsTheSwitchesAsItFoundThem) {
    project("LargeSoftcoverBook", 2, 2);
    EXPECT_EQ(str(mController->originalShowCaptionsTitle()), str(KRBookLocalized("BKShowCaptions")));
    for (const auto &[captions, numbers] : {std::pair{false, true}, std::pair{true, false}}) {
        book->setShowsCaptions(captions);
        book->setPrintsPageNumbers(numbers);
        mController->changeSettings(nullptr);
        tick(mController->showCaptionsCheckbox(), !captions);
        tick(mController->showPageNumbersCheckbox(), !numbers);
        EXPECT_EQ(mController->savedShowsCaptions(), captions) << "the project's, not the box's";
        EXPECT_EQ(mController->savedPrintsPageNumbers(), numbers);
        mController->cancelSettingsChange(nullptr);
        EXPECT_EQ(book->showsCaptions(), captions) << "Cancel writes nothing";
    }
}

// The soft-proofing box shows the project's setting on opening: OK with the
// box untouched keeps it, whatever the box held before.
TEST_F(EditorSettings, OKKeepsTheProjectsSoftProofing) {
    project("LargeSoftcoverBook", 1, 2);
    for (bool proofing : {true, false}) {
        book->setSoftProofingEnabled(proofing);
        tick(mController->softProofingCheckbox(), !proofing);
        mController->changeSettings(nullptr);
        EXPECT_EQ(on(mController->softProofingCheckbox()), proofing);
        mController->handleSettingsChange(nullptr);
        EXPECT_EQ(book->softProofingEnabled(), proofing);
    }
}

TEST_F(EditorSettings, CancelGivesTheBookItsStylesBackButNotTheCutSheet) {
    project("LargeSoftcoverBook", 2, 2);
    mController->changeSettings(nullptr);
    style("S1")->setFont(NSFont::fontWithName(ns("Courier"), 30));
    mController->cancelSettingsChange(nullptr);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(style("S1")->size(), 12);
    EXPECT_EQ(str(style("S1")->font()->fontName()), "Times-Roman");
    EXPECT_TRUE(undo()->canUndo()) << "Cancel records the step too";

    closeEditorWindow();
    makeEditorWindow();
    book = KRBook::init();
    openLibrary("editor-settings-cut");
    project("SimpleSheet", 2, 1);
    book->setEmbeddedPrintSize(book->bookSize());
    mController->changeSettings(nullptr);
    ASSERT_EQ(sheet(), mController->cutSheetSettingsPanel());
    EXPECT_FALSE(mController->photoLayoutPopup()->isEnabled()) << "the sheet cannot hold several photos";
    EXPECT_EQ(mController->photoLayoutPopup()->selectedItem()->tag(), 0);
    EXPECT_TRUE(on(mController->cutSheetAutoflowSettingCheckbox()));
    style("S2")->setFont(NSFont::fontWithName(ns("Courier"), 30));
    mController->cancelCutSheetSettingsChange(nullptr);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(style("S2")->size(), 30);
}

TEST_F(EditorSettings, CutSheetOKSetsCropMarksAndTheAutoflowSetting) {
    project("SimpleSheet", 1, 1);
    mController->changeSettings(nullptr);
    tick(mController->cropMarksSetting(), true);
    tick(mController->cutSheetAutoflowSettingCheckbox(), false);
    mController->handleCutSheetSettingsChange(nullptr);
    EXPECT_TRUE(book->cropMarksEnabled());
    EXPECT_FALSE(KRBookController::cutSheetAutoflowSetting());
    mController->restoreCutSheetSettings(nullptr);
    EXPECT_FALSE(on(mController->cropMarksSetting()));
    EXPECT_TRUE(on(mController->cutSheetAutoflowSettingCheckbox()));
    KRBookController::setCutSheetAutoflowSetting(true);
}

TEST_F(EditorSettings, ContactSheetSwitchesGoToTheProjectInOrder) {
    project("SimpleSheet", 1, 1, R"(, "IsContactSheet": true)");
    book->setLinkedTextPref(0, true);
    mController->changeSettings(nullptr);
    ASSERT_EQ(sheet(), mController->contactSheetSettingsPanel());
    EXPECT_TRUE(on(mController->contactSheetSetting(0)));
    EXPECT_FALSE(on(mController->contactSheetSetting(11)));
    // Title off; date, ISO and focal length on.
    const bool wanted[12] = {false, false, true, false, false, false, false, true, false, false, false, true};
    for (int i = 0; i < 12; ++i) tick(mController->contactSheetSetting(i), wanted[i]);
    mController->handleCutSheetSettingsChange(nullptr);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(book->linkedTextPref(i), wanted[i]) << i;
    mController->restoreContactSheetSettings(nullptr);
    for (int i = 0; i < 12; ++i) EXPECT_EQ(on(mController->contactSheetSetting(i)), i == 0) << i;
}

TEST_F(EditorSettings, APostcardHidesTheBrandingBoxAndCardsShowTheirTooltips) {
    project("Postcard", 1, 2);
    mController->changeSettings(nullptr);
    ASSERT_EQ(sheet(), mController->cardSettingsPanel());
    EXPECT_TRUE(mController->cardIncludeBrandingCheckbox()->isHidden());
    tick(mController->cardIncludeBrandingCheckbox(), !book->includeZentaBrandingOnPage(nullptr));
    const bool wanted = on(mController->cardIncludeBrandingCheckbox());
    mController->handleCardSettingsChange(nullptr);
    EXPECT_EQ(book->includeZentaBranding(), wanted);
}

// ---- Calendar settings

class EditorCalendarSettings : public EditorSettings {
protected:
    void SetUp() override {
        EditorSettings::SetUp();
        booktest::writeFile(home().calendars() + "/Home.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");
        booktest::writeFile(home().calendars() + "/Work.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");
        KRCalendarData::setNeedRefresh();
    }
    void TearDown() override {
        if (mAlbum) mAlbum->prepareForRelease();
        mAlbum = nullptr;
        EditorSettings::TearDown();
    }
    // A calendar of `months` months: a cover and two pages a month, the second one holding the month.
    void calendar(int months) {
        project("WallCalendar", 1, 0);
        book->addPage(KRPage::initWithBook(book.get(), {}));
        for (int i = 0; i < months; ++i) {
            book->addPage(KRPage::initWithBook(book.get(), {}));
            book->addPage(KRPage::initWithBook(book.get(), {makeRef<CountingMonth>()}));
        }
        book->setCalendarBaseDate(dayNumber(2010, 1, 1));
        mController->setCurrentPage(book->pageAtIndex(0), true, false);
        // The main window shows a book album: the sheet takes the project's settings.
        mAlbum = makeRef<BookAlbum>();
        mWindowHost.current = mAlbum.get();
        mController->setController(&mWindowHost);
    }
    FakeWindow mWindowHost;
    Ref<BookAlbum> mAlbum;
    std::vector<double> monthDates() {
        std::vector<double> out;
        for (const Ref<KRPageElement> &e : book->allCalendarElements())
            out.push_back(static_cast<KRCalendarElement *>(e.get())->referenceDate());
        return out;
    }
    // How often each month was filled, from the first.
    std::vector<int> fillings() {
        std::vector<int> out;
        for (const Ref<KRPageElement> &e : book->allCalendarElements())
            out.push_back(static_cast<CountingMonth *>(e.get())->filled);
        return out;
    }
    bool buttonsEnabled() {
        bool all = true;
        for (int i = 0; i < 4; ++i) all = all && mController->calendarButton(i)->isEnabled();
        return all;
    }
};

TEST_F(EditorCalendarSettings, YearAndMonthFieldsAreCheckedAsTheyChange) {
    struct Case {
        bool yearField;
        int value;
        bool valid;
    } cases[] = {{true, 1899, false}, {true, 1900, true}, {true, 2100, true}, {true, 2101, false},
                 {false, 11, false},  {false, 12, true},  {false, 24, true},  {false, 25, false}};
    for (const Case &c : cases) {
        NSTextField *field =
            c.yearField ? mController->calendarStartYearField() : mController->calendarNumberMonthsField();
        NSStepper *stepper =
            c.yearField ? mController->calendarStartYearStepper() : mController->calendarNumberMonthsStepper();
        stepper->setIntValue(c.yearField ? 2000 : 13);
        field->setIntValue(c.value);
        mController->settingsControlAction(id(field));
        EXPECT_EQ(buttonsEnabled(), c.valid) << c.value;
        EXPECT_EQ(stepper->intValue(), c.valid ? c.value : (c.yearField ? 2000 : 13)) << c.value;
    }
    // A stepper click makes the buttons usable again and gives the field its value.
    mController->calendarNumberMonthsStepper()->setIntValue(18);
    mController->settingsControlAction(id(mController->calendarNumberMonthsStepper()));
    EXPECT_TRUE(buttonsEnabled());
    EXPECT_EQ(mController->calendarNumberMonthsField()->intValue(), 18);
    // Any other sender counts as invalid.
    mController->settingsControlAction(id(mController->birthdaysCheckbox()));
    EXPECT_FALSE(buttonsEnabled());
}

TEST_F(EditorCalendarSettings, OutOfRangeValuesKeepTheSheetOpen) {
    calendar(12);
    mController->changeSettings(nullptr);
    ASSERT_EQ(sheet(), mController->calendarSettingsSheet());
    EXPECT_EQ(mController->calendarNumberMonthsField()->intValue(), 12);
    EXPECT_EQ(mController->calendarStartYearField()->intValue(), 2010);
    EXPECT_EQ(mController->calendarStartMonthPopup()->indexOfSelectedItem(), 0);
    mController->calendarStartYearField()->setIntValue(2101);
    mController->handleCalendarSettingsChange(nullptr);
    EXPECT_EQ(sheet(), mController->calendarSettingsSheet());
    EXPECT_FALSE(mController->calendarButton(0)->isEnabled());
    mController->calendarStartYearField()->setIntValue(2011);
    mController->handleCalendarSettingsChange(nullptr);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_FLOAT_EQ(book->calendarBaseDate(), dayNumber(2011, 1, 1));
}

TEST_F(EditorCalendarSettings, MonthsAreAddedAndRemovedTwoPagesAtATime) {
    calendar(12);
    EXPECT_EQ(book->pages().size(), 25u);
    mController->changeSettings(nullptr);
    mController->calendarNumberMonthsField()->setIntValue(14);
    mController->handleCalendarSettingsChange(nullptr);
    EXPECT_EQ(book->pages().size(), 29u) << "four pages more";
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(str(undo()->undoActionName()), str(KRBookLocalized("CALChangeSettings")));

}

TEST_F(EditorCalendarSettings, MonthsTooManyTakeTheLastPagesAndTheirCurrentPage) {
    calendar(14);
    EXPECT_EQ(book->pages().size(), 29u);
    KRPage *kept = book->pageAtIndex(24);
    mController->setCurrentPage(book->pageAtIndex(27), true, false);
    mController->changeSettings(nullptr);
    EXPECT_EQ(mController->calendarNumberMonthsField()->intValue(), 14) << "the months the project has";
    mController->calendarNumberMonthsField()->setIntValue(12);
    mController->handleCalendarSettingsChange(nullptr);
    EXPECT_EQ(book->pages().size(), 25u);
    EXPECT_EQ(book->lastPage(), kept);
    EXPECT_EQ(mController->currentPage(), kept) << "the removed current page is replaced by the last";
}

// The page strip shows the months added or taken away at once: the cells
// after going from one month count to another (two pages a month and a cover).
class EditorCalendarStrip : public EditorCalendarSettings {
protected:
    long cellsAfter(int have, int wanted) {
        calendar(have);
        // The editor's layout in the window: its sheets run there.
        mController->themePanel();
        mWindow->contentView()->addSubview(mController->parentView());
        mController->placeShelfForProductType(KRBookController::kCalendarProduct);
        KRPageThumbView *strip = mController->pageThumbView();
        if (!strip) return -1;
        strip->resetCells();
        EXPECT_EQ(strip->cellCount(), 1 + 2 * have);
        mController->changeSettings(nullptr);
        mController->calendarNumberMonthsField()->setIntValue(wanted);
        mController->handleCalendarSettingsChange(nullptr);
        EXPECT_EQ(book->pages().size(), size_t(1 + 2 * wanted));
        return strip->cellCount();
    }
};

TEST_F(EditorCalendarStrip, MonthsAddedAppearInThePageStrip) { EXPECT_EQ(cellsAfter(12, 14), 29); }

TEST_F(EditorCalendarStrip, MonthsRemovedLeaveThePageStrip) { EXPECT_EQ(cellsAfter(14, 12), 25); }

TEST_F(EditorCalendarSettings, AnotherStartMonthRedatesEveryMonth) {
    calendar(12);
    for (const Ref<KRPageElement> &e : book->allCalendarElements())
        static_cast<KRCalendarElement *>(e.get())->changeReferenceDateToDate(dayNumber(2010, 1, 1));
    mController->changeSettings(nullptr);
    mController->calendarStartMonthPopup()->selectItemAtIndex(10);  // November
    mController->calendarStartYearField()->setIntValue(2011);
    mController->handleCalendarSettingsChange(nullptr);
    std::vector<double> dates = monthDates();
    ASSERT_EQ(dates.size(), 12u);
    EXPECT_FLOAT_EQ(dates[0], dayNumber(2011, 11, 1));
    EXPECT_FLOAT_EQ(dates[1], dayNumber(2011, 12, 1));
    EXPECT_FLOAT_EQ(dates[2], dayNumber(2012, 1, 1));
    EXPECT_FLOAT_EQ(dates[11], dayNumber(2012, 10, 1));
    EXPECT_FLOAT_EQ(book->calendarBaseDate(), dayNumber(2011, 11, 1));
}

TEST_F(EditorCalendarSettings, TheLocalCalendarsTableTicksNamesIntoTheProject) {
    calendar(12);
    mController->changeSettings(nullptr);
    NSTableView *table = mController->localCalendarsTable();
    KRLocalCalendarTableController *rows = mController->calendarTableController();
    ASSERT_TRUE(rows);
    Ref<NSArray> names = KRCalendarData::localCalendarNames();
    ASSERT_EQ(rows->numberOfRowsInTableView(table), 2);
    auto selection = makeRef<NSTableColumn>(id("selection"_ns));
    auto title = makeRef<NSTableColumn>(id("title"_ns));
    auto other = makeRef<NSTableColumn>(id("other"_ns));
    EXPECT_EQ(str(kr_cast<NSString>(rows->tableViewObjectValueForTableColumn(table, title.get(), 1))),
              str(kr_cast<NSString>(names->objectAtIndex(1))));
    EXPECT_EQ(rows->tableViewObjectValueForTableColumn(table, other.get(), 0), nullptr);
    EXPECT_FALSE(kr_cast<NSNumber>(rows->tableViewObjectValueForTableColumn(table, selection.get(), 0))->boolValue());
    rows->tableViewSetObjectValue(table, id(NSNumber::numberWithBool(true)), selection.get(), 0);
    rows->tableViewSetObjectValue(table, id(NSNumber::numberWithBool(true)), selection.get(), 1);
    rows->tableViewSetObjectValue(table, id(NSNumber::numberWithBool(false)), selection.get(), 0);
    EXPECT_TRUE(kr_cast<NSNumber>(rows->tableViewObjectValueForTableColumn(table, selection.get(), 1))->boolValue());
    mController->handleCalendarSettingsChange(nullptr);
    ASSERT_TRUE(book->calendarSourceNames());
    ASSERT_EQ(book->calendarSourceNames()->count(), 1u);
    EXPECT_EQ(str(kr_cast<NSString>(book->calendarSourceNames()->objectAtIndex(0))),
              str(kr_cast<NSString>(names->objectAtIndex(1))));
    // The same names ticked again in another order leave the sources as they are.
    Ref<NSArray> sources = book->calendarSources();
    mController->changeSettings(nullptr);
    mController->handleCalendarSettingsChange(nullptr);
    EXPECT_EQ(book->calendarSources().get(), sources.get());
}

// While the editor's view is installed, the program becoming active reads
// the local calendars again (one added meanwhile shows in the table), and
// the custom size panel closed by its window is cancelled; once the view is
// removed, neither is heard.
TEST_F(EditorCalendarSettings, WhileInstalledTheProgramBecomingActiveRereadsTheCalendars) {
    calendar(12);
    mController->viewWasInstalled();
    mController->changeSettings(nullptr);
    NSTableView *table = mController->localCalendarsTable();
    KRLocalCalendarTableController *rows = mController->calendarTableController();
    ASSERT_TRUE(rows);
    ASSERT_EQ(rows->numberOfRowsInTableView(table), 2);
    booktest::writeFile(home().calendars() + "/Club.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");
    EXPECT_EQ(rows->numberOfRowsInTableView(table), 2) << "read once";
    NSNotificationCenter::defaultCenter()->postNotificationName(NSApplicationDidBecomeActiveNotification, nullptr);
    EXPECT_EQ(rows->numberOfRowsInTableView(table), 3) << "read again";

    NSPanel *custom = mController->customSizePanel();
    ASSERT_TRUE(custom);
    custom->makeKeyAndOrderFront(nullptr);
    ASSERT_TRUE(custom->isVisible());
    NSNotificationCenter::defaultCenter()->postNotificationName(NSWindowWillCloseNotification, custom);
    EXPECT_FALSE(custom->isVisible()) << "cancelled";

    mController->viewWasRemoved();
    booktest::writeFile(home().calendars() + "/Choir.ics", "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nEND:VCALENDAR\r\n");
    NSNotificationCenter::defaultCenter()->postNotificationName(NSApplicationDidBecomeActiveNotification, nullptr);
    EXPECT_EQ(rows->numberOfRowsInTableView(table), 3) << "not heard once the view is removed";
    custom->makeKeyAndOrderFront(nullptr);
    NSNotificationCenter::defaultCenter()->postNotificationName(NSWindowWillCloseNotification, custom);
    EXPECT_TRUE(custom->isVisible());
    custom->orderOut(nullptr);
}

TEST_F(EditorCalendarSettings, TheChosenDataIsWhatTheStoredProjectSays) {
    calendar(12);
    mController->changeSettings(nullptr);
    ASSERT_TRUE(mController->holidayCalendarsPopup()->selectItemWithTag(2));
    tick(mController->birthdaysCheckbox(), true);
    mController->calendarStartMonthPopup()->selectItemAtIndex(2);
    mController->handleCalendarSettingsChange(nullptr);
    auto dict = NSMutableDictionary::dictionary();
    book->encodeWithDictionary(dict, true);
    const std::string stored = book_test::plistlibReading(dict, book_test::scratchFolder(), "calendar.plist");
    for (const std::string &wanted :
         {std::string(R"("HolidayCalendar": "Holidays of the United Kingdom.ics")"),
          std::string(R"("HolidayCalendarTag": 2)"), std::string(R"("IncludeBirthdays": "bool:true")"),
          std::string(R"("CalendarBaseDate": )") + std::to_string(int(dayNumber(2010, 3, 1))) + ".0"})
        EXPECT_NE(stored.find(wanted), std::string::npos) << wanted << " in " << stored;
}

// A holiday calendar chosen in the menu is the calendars folder's file of its
// name: its events are the project's for their days, and no other day has any.
TEST_F(EditorCalendarSettings, TheChosenHolidayCalendarIsReadFromTheFileOfItsName) {
    booktest::writeFile(home().calendars() + "/Holidays of the United Kingdom.ics",
                        "BEGIN:VCALENDAR\r\nVERSION:2.0\r\nX-WR-CALNAME:UK\r\nBEGIN:VEVENT\r\nUID:may@example.org\r\n"
                        "DTSTART;VALUE=DATE:20100503\r\nDTEND;VALUE=DATE:20100504\r\nSUMMARY:Early May Bank Holiday\r\n"
                        "END:VEVENT\r\nEND:VCALENDAR\r\n");
    KRCalendarData::setNeedRefresh();
    calendar(12);
    mController->changeSettings(nullptr);
    NSPopUpButton *popup = mController->holidayCalendarsPopup();
    ASSERT_TRUE(popup->selectItemWithTag(2));
    EXPECT_EQ(str(popup->titleOfSelectedItem()), "Holidays of the United Kingdom");
    mController->handleCalendarSettingsChange(nullptr);
    ASSERT_NE(book->calendarData(), nullptr);
    const struct {
        double day;
        std::vector<std::string> events;
    } days[] = {{dayNumber(2010, 5, 3), {"Early May Bank Holiday"}},
                {dayNumber(2010, 5, 4), {}},
                {dayNumber(2010, 5, 2), {}}};
    for (const auto &d : days) {
        Ref<NSArray> events = book->calendarData()->eventsForPhotoDate(d.day + 0.5, false);
        std::vector<std::string> got;
        for (NSUInteger i = 0; events && i < events->count(); ++i)
            got.push_back(str(kr_cast<NSString>(events->objectAtIndex(i))));
        EXPECT_EQ(got, d.events) << d.day;
    }
}

TEST_F(EditorCalendarSettings, EventsAreReloadedOnlyForChangedDataOrAReimport) {
    calendar(12);
    const std::vector<int> none(12, 0), once(12, 1), twice(12, 2);
    mController->changeSettings(nullptr);
    mController->calendarStartMonthPopup()->selectItemAtIndex(5);
    mController->handleCalendarSettingsChange(nullptr);
    EXPECT_EQ(fillings(), none) << "another first month alone loads nothing";
    mController->changeSettings(nullptr);
    mController->reimport(nullptr);
    EXPECT_EQ(fillings(), once) << "the reimport button loads with nothing changed";
    mController->changeSettings(nullptr);
    tick(mController->birthdaysCheckbox(), true);
    mController->handleCalendarSettingsChange(nullptr);
    EXPECT_EQ(fillings(), twice);
    EXPECT_TRUE(book->calendarIncludesBirthdays());
    // Cancel changes nothing and records no step.
    undo()->removeAllActions();
    mController->changeSettings(nullptr);
    tick(mController->birthdaysCheckbox(), false);
    mController->cancelCalendarSettingsChange(nullptr);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_TRUE(book->calendarIncludesBirthdays());
    EXPECT_FALSE(undo()->canUndo());
}

TEST_F(EditorCalendarSettings, LoadingTheDataShowsTheEditorsProgressSheet) {
    calendar(12);
    EXPECT_EQ(mController->progress(), nullptr) << "nothing loaded yet";
    // The settings tab fills the 340-point tab view less its 22-point tabs and 1-point border.
    EXPECT_EQ(mController->calendarSettingsHolderBaseHeight(), 316);
    mController->changeSettings(nullptr);
    tick(mController->birthdaysCheckbox(), true);
    mController->handleCalendarSettingsChange(nullptr);
    ASSERT_NE(mController->progress(), nullptr);
    EXPECT_EQ(mController->progress()->sheet(), nullptr) << "no sheet left on the window";
}

// The loading progress goes on the main window's document window when it has one.
TEST_F(EditorCalendarSettings, LoadingTheDataShowsItsProgressOnTheDocumentWindow) {
    calendar(12);
    struct Window : FakeWindow {
        NSWindow *document = nullptr;
        NSWindow *documentWindow() override { return document; }
    } host;
    auto documentWindow =
        makeRef<NSWindow>(NSMakeRect(0, 0, 300, 200), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    documentWindow->setReleasedWhenClosed(false);
    host.current = mAlbum.get();
    host.document = documentWindow.get();
    mController->setController(&host);
    mController->changeSettings(nullptr);
    tick(mController->birthdaysCheckbox(), true);
    mController->handleCalendarSettingsChange(nullptr);
    ASSERT_NE(mController->progress(), nullptr);
    EXPECT_EQ(mController->progress()->window(), documentWindow.get());
    mController->setController(&mWindowHost);
}

TEST_F(EditorCalendarSettings, NameListsMatchInAnyOrder) {
    auto list = [](std::initializer_list<const char *> items) {
        auto out = NSMutableArray::array();
        for (const char *i : items) out->addObject(ns(i));
        return Ref<NSArray>(out);
    };
    struct Case {
        Ref<NSArray> a, b;
        bool same;
    } cases[] = {
        {list({"A", "B"}), list({"B", "A"}), true}, {list({"A"}), list({"A", "B"}), false},
        {list({"A", "A"}), list({"A", "B"}), false}, {list({}), nullptr, true},
        {list({"A"}), nullptr, false},
    };
    for (const Case &c : cases) EXPECT_EQ(KRBookController::calNameArray(c.a, c.b), c.same);
}

TEST_F(EditorCalendarSettings, ANewCalendarStartsInJanuaryAndTheDataPanelMakesACalendar) {
    NSPanel *panel = mController->calendarSettingsPanel();
    int32_t y = 0, m = 0, d = 0;
    PhotoDateGetYearMonthDay(PhotoDateNow(), &y, &m, &d);
    EXPECT_EQ(mController->calendarStartYearField()->intValue(), m > 6 ? y + 1 : y);
    EXPECT_EQ(mController->calendarStartMonthPopup()->indexOfSelectedItem(), 0);
    EXPECT_EQ(mController->calendarNumberMonthsField()->intValue(), 12);
    EXPECT_EQ(mController->calendarSettingsContentView()->window(), panel);
    NSApp->beginSheet(panel, mWindow.get(), [](NSInteger) {});
    mController->handleNewCalendarDataPanel(nullptr);
    EXPECT_EQ(sheet(), nullptr);
    EXPECT_EQ(mController->productType(), KRBookController::kCalendarProduct);
}

TEST_F(EditorCalendarSettings, TheTextStylesTabGrowsThePanel) {
    calendar(12);
    mController->changeSettings(nullptr);
    NSPanel *panel = mController->calendarSettingsSheet();
    const NSRect base = panel->frame();
    NSTabView *tabs = mController->calendarSettingsTabView();
    tabs->selectTabViewItemWithIdentifier(id(NSNumber::numberWithInt(2)));
    // One style of 26 in a holder of 280: the panel shrinks by 254, its top kept.
    EXPECT_FLOAT_EQ(panel->frame().size.height, base.size.height + 26 - 280);
    EXPECT_FLOAT_EQ(NSMaxY(panel->frame()), NSMaxY(base));
    tabs->selectTabViewItemWithIdentifier(id(NSNumber::numberWithInt(1)));
    EXPECT_FLOAT_EQ(panel->frame().size.height, base.size.height);
}

}  // namespace

// The holiday calendars keep "None" on top, under a separator, and list the
// others by name; each keeps the tag the project stores.
TEST_F(EditorCalendarSettings, TheHolidayCalendarsFollowNoneInTheOrderOfTheirNames) {
    NSPopUpButton *popup = mController->holidayCalendarsPopup();
    const struct {
        const char *title;
        NSInteger tag;
    } expected[] = {{"None", 0},
                    {nullptr, 0},
                    {"Holidays of Australia", 4},
                    {"Holidays of Canada", 3},
                    {"Holidays of the United Kingdom", 2},
                    {"Holidays of the United States", 1}};
    ASSERT_EQ(popup->numberOfItems(), NSInteger(std::size(expected)));
    for (NSInteger i = 0; i < popup->numberOfItems(); ++i) {
        NSMenuItem *item = popup->itemAtIndex(i);
        EXPECT_EQ(item->isSeparatorItem(), expected[i].title == nullptr) << i;
        if (!expected[i].title) continue;
        EXPECT_EQ(str(item->title()), expected[i].title) << i;
        EXPECT_EQ(item->tag(), expected[i].tag) << i;
    }
}

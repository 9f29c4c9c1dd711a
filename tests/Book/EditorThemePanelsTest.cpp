// The editor's theme sheets over themes the test writes: the book category
// pop-up and its reset, the tables' rows and cells with their update
// markers, the card matrix, the reading of the choice from the sheet last
// dealt with, the OK and Cancel codes, the category titles of the product
// codes, and the theme change of an open project (no-op, one undo step,
// double-sided, reload).
#include "BookProjectSupport.h"
#include "tests/Book/EditorTestSupport.h"
#include "ThemeTestSupport.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRThemeSelectionCell.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/AppKit/NSTableHeaderView.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMatrix.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSTableColumn.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"
#include "tests/fixtures/VirtualScreenSession.h"
#include "ui/controls/SmallViews.h"

#include "Album/Album.h"
#include "tests/Browser/FakeArchiveHost.h"

#include <gtest/gtest.h>

#include <string>
#include <tuple>
#include <vector>

namespace {

using booktest::generated;
using booktest::home;
using book_test::ns;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

using booktest::ThemeSpec;
using booktest::writeCategoryTheme;

std::vector<std::string> itemTitles(NSPopUpButton *popup)
{
    std::vector<std::string> out;
    for (NSInteger i = 0; i < popup->numberOfItems(); ++i) {
        NSMenuItem *item = popup->itemAtIndex(i);
        out.push_back(item->isSeparatorItem() ? "---" : str(item->title()) + (item->isEnabled() ? "" : " (off)"));
    }
    return out;
}

class EditorThemePanels : public ::testing::Test {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        KRTemplate::_resetCatalogue();
        ASSERT_TRUE(mSession.begin("krt-themepanels", NSMakeSize(1024, 768)));
    }
    void TearDown() override {
        for (NSWindow *w : {window.get()})
            if (w && w->attachedSheet()) NSApp->endSheet(w->attachedSheet(), 0);
        editor = nullptr;
        window = nullptr;
        KRTemplate::_resetCatalogue();
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    // The editor with its layout loaded (the pop-ups list the catalogue as it stands).
    KRBookController *makeEditor() {
        editor = makeRef<KRBookController>();
        editor->themePanel();
        return editor.get();
    }
    std::string nameAtRow(NSTableView *table, NSInteger row) {
        auto column = makeRef<NSTableColumn>(id("name"_ns));
        return str(kr_cast<NSString>(editor->tableViewObjectValueForTableColumn(table, column.get(), row)));
    }
    // The sheet runs on a window of its own; the code it ended with.
    NSInteger runAndAnswer(NSPanel *panel, void (KRBookController::*answer)(const id &)) {
        window = makeRef<NSWindow>(NSMakeRect(0, 0, 600, 400), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        NSInteger code = -1;
        NSApp->beginSheet(panel, window.get(), [&code](NSInteger c) { code = c; });
        (editor.get()->*answer)(nullptr);
        return code;
    }

    fixtures::VirtualScreenSession mSession;
    Ref<KRBookController> editor;
    Ref<NSWindow> window;
};

TEST_F(EditorThemePanels, TheBookPopupListsEachFamilyUnderItsDisabledHeading) {
    writeCategoryTheme({"Classic", "HardcoverBook", "Classic Designs"});
    writeCategoryTheme({"Big", "LargeSoftcoverBook", "Large"});
    writeCategoryTheme({"Small", "SmallSoftcoverBook", "Small"});
    makeEditor();
    // Wire-bound categories are the first two softcover ones.
    EXPECT_EQ(itemTitles(editor->bookSizePopup()),
              (std::vector<std::string>{"Hardcover (off)", "Classic Designs", "---", "Softcover (off)", "Large", "Small",
                                        "---", "Wire Bound Softcover (off)", "Large", "Small"}));
}

// One hardcover category: item 1 (the category after the heading); two: item 2.
TEST_F(EditorThemePanels, ResetSelectsItemOneOrTwoByTheHardcoverCategoryCount) {
    struct Case {
        std::vector<ThemeSpec> themes;
        NSInteger item;
        std::vector<std::string> rows;
    } cases[] = {
        {{{"A", "HardcoverBook", "Travel", 5}, {"B", "HardcoverBook", "Travel", 9}}, 1, {"B Theme", "A Theme"}},
        {{{"A", "HardcoverBook", "Travel"}, {"C", "HardcoverBook", "Family"}}, 2, {"C Theme"}},
    };
    for (const Case &c : cases) {
        home().clear();
        KRTemplate::_resetCatalogue();
        for (const ThemeSpec &t : c.themes) writeCategoryTheme(t);
        makeEditor();
        editor->resetThemePanel();
        EXPECT_EQ(editor->bookSizePopup()->indexOfSelectedItem(), c.item);
        NSTableView *table = editor->themeTable();
        std::vector<std::string> rows;
        for (NSInteger r = 0; r < editor->numberOfRowsInTableView(table); ++r) rows.push_back(nameAtRow(table, r));
        EXPECT_EQ(rows, c.rows);
        EXPECT_EQ(table->selectedRow(), 0);
        EXPECT_EQ(editor->themeTable()->dividerLocation(), -1);
    }
}

// Once loaded, the book panel shows the first hardcover category with its
// first theme chosen; the lists' columns are only read.
TEST_F(EditorThemePanels, TheSetUpChoosesTheFirstHardcoverCategoryAndItsFirstTheme) {
    writeCategoryTheme({"A", "HardcoverBook", "Travel"});
    writeCategoryTheme({"C", "HardcoverBook", "Family"});
    makeEditor();
    EXPECT_EQ(editor->bookSizePopup()->indexOfSelectedItem(), 1);
    NSTableView *table = editor->themeTable();
    ASSERT_EQ(editor->numberOfRowsInTableView(table), 1);
    EXPECT_EQ(nameAtRow(table, 0), "A Theme");
    EXPECT_EQ(table->selectedRow(), 0);
    EXPECT_EQ(table->headerView(), nullptr);
    for (const char *column : {"icon", "name"}) {
        NSTableColumn *c = table->tableColumnWithIdentifier(NSString::stringWithUTF8String(column));
        ASSERT_TRUE(c) << column;
        EXPECT_FALSE(c->isEditable()) << column;
    }
}

// " *U*" for a theme with a newer version listed, " *N*" for a new one; the
// other statuses add nothing. Other columns give nothing; a missing icon no image.
TEST_F(EditorThemePanels, NamesCarryTheirUpdateMarkers) {
    writeCategoryTheme({"Classic", "HardcoverBook", "Travel"});
    makeEditor();
    editor->resetThemePanel();
    Ref<NSArray> listed = KRTemplate::availableThemesForHardcoverCategory("Travel"_ns);
    ASSERT_EQ(listed->count(), 1u);
    Ref<CachedBundle> bundle = kr_cast<CachedBundle>(listed->objectAtIndex(0));
    const std::pair<int, const char *> cases[] = {
        {0, "Classic Theme"}, {1, "Classic Theme"}, {2, "Classic Theme *U*"}, {3, "Classic Theme"}, {4, "Classic Theme *N*"}};
    for (const auto &[status, expected] : cases) {
        bundle->setStatus(status);
        EXPECT_EQ(nameAtRow(editor->themeTable(), 0), expected) << status;
    }
    auto icon = makeRef<NSTableColumn>(id("icon"_ns)), other = makeRef<NSTableColumn>(id("other"_ns));
    EXPECT_FALSE(editor->tableViewObjectValueForTableColumn(editor->themeTable(), icon.get(), 0));
    EXPECT_FALSE(editor->tableViewObjectValueForTableColumn(editor->themeTable(), other.get(), 0));
    EXPECT_EQ(nameAtRow(editor->themeTable(), 1), "(nil)");  // past the end
}

// Ten card themes: 4 table rows of three, a matrix of 3 rows x 4 whose last two cells are empty.
TEST_F(EditorThemePanels, TenCardThemesMakeFourTableRowsAndAThreeByFourMatrix) {
    for (int i = 0; i < 10; ++i) {
        static std::vector<std::string> names;
        names.push_back("Card" + std::to_string(i));
        writeCategoryTheme({names.back().c_str(), "Postcard", "Postcards", double(20 - i), "Birthday"});
    }
    makeEditor();
    editor->resetCardThemePanel();
    EXPECT_EQ(editor->numberOfRowsInTableView(editor->cardKeywordTable()),
              NSInteger(KRTemplate::keywordsForCardCategory("Postcards"_ns)->count()));
    EXPECT_EQ(editor->numberOfRowsInTableView(editor->cardThemeTable()), 4);
    NSMatrix *matrix = editor->cardThemeMatrix();
    ASSERT_EQ(matrix->numberOfRows(), 3);
    ASSERT_EQ(matrix->numberOfColumns(), 4);
    std::vector<std::string> titles;
    for (NSInteger r = 0; r < 3; ++r)
        for (NSInteger c = 0; c < 4; ++c) {
            auto *cell = kr_cast<KRThemeSelectionCell>(matrix->cellAtRow(r, c));
            ASSERT_TRUE(cell);
            titles.push_back(cell->theme() ? str(cell->title()) : "-");
            EXPECT_EQ(cell->isEnabled(), cell->theme() != nullptr);
            if (cell->theme()) {
                EXPECT_EQ(str(cell->category()), "Postcards");
            }
        }
    EXPECT_EQ(titles, (std::vector<std::string>{"Card0 Theme", "Card1 Theme", "Card2 Theme", "Card3 Theme", "Card4 Theme",
                                                "Card5 Theme", "Card6 Theme", "Card7 Theme", "Card8 Theme", "Card9 Theme",
                                                "-", "-"}));
    // The card table's cells: theme at row x 3 + column position; past the end nil.
    auto second = makeRef<NSTableColumn>(id("1"_ns));
    EXPECT_FALSE(editor->tableViewObjectValueForTableColumn(editor->cardThemeTable(), second.get(), 3));
    EXPECT_FALSE(editor->preservesMatrixSelection());
    // The choice is the selected cell's theme.
    matrix->selectCellAtRow(1, 2);
    editor->handleCardThemeSelection(nullptr);
    Ref<KRTemplate> chosen = editor->selectedTheme();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(str(chosen->bundleName()), "Card6");
    EXPECT_EQ(editor->productType(), KRBookController::kCardProduct);
}

TEST_F(EditorThemePanels, TheChoiceIsReadFromTheSheetLastDealtWith) {
    writeCategoryTheme({"Classic", "HardcoverBook", "Travel", 9});
    writeCategoryTheme({"Plain", "HardcoverBook", "Travel", 1});
    writeCategoryTheme({"Soft", "LargeSoftcoverBook", "Large"});
    writeCategoryTheme({"Soft2", "MediumSoftcoverBook", "Medium"});
    writeCategoryTheme({"Year", "WallCalendar", "Calendars"});
    writeCategoryTheme({"Show", "Slideshow", "Shows"});
    makeEditor();
    EXPECT_FALSE(editor->selectedTheme());  // no sheet dealt with yet
    editor->resetThemePanel();
    editor->themeTable()->deselectAll(nullptr);
    editor->cancelThemeSelection(nullptr);
    EXPECT_EQ(editor->activeThemePanel(), editor->themePanel());
    Ref<KRTemplate> theme = editor->selectedTheme();  // no row selected: row 0
    ASSERT_TRUE(theme);
    EXPECT_EQ(str(theme->bundleName()), "Classic");
    EXPECT_FALSE(theme->isWireBound());
    EXPECT_TRUE(theme->prototype()->isDoubleSided());
    // A wire-bound category: the theme says so.
    NSPopUpButton *sizes = editor->bookSizePopup();
    sizes->selectItemAtIndex(sizes->indexOfItem(editor->wireboundMenuItem()) + 1);
    editor->bookCategorySelectionDidChange(nullptr);
    theme = editor->selectedTheme();
    ASSERT_TRUE(theme);
    EXPECT_EQ(str(theme->bundleName()), "Soft");
    EXPECT_TRUE(theme->isWireBound());
    editor->resetCalendarThemePanel();
    editor->handleCalendarThemeSelection(nullptr);
    EXPECT_EQ(str(editor->selectedTheme()->bundleName()), "Year");
    EXPECT_EQ(editor->productType(), KRBookController::kCalendarProduct);
    editor->resetSlideshowThemePanel();
    editor->handleSlideshowThemeSelection(nullptr);
    EXPECT_EQ(str(editor->selectedTheme()->bundleName()), "Show");
    EXPECT_EQ(editor->productType(), KRBookController::kSlideshowProduct);
}

// The double-sided box follows the theme: free for hardcover books, else on and disabled.
TEST_F(EditorThemePanels, OnlyHardcoverThemesLeaveDoubleSidedFree) {
    writeCategoryTheme({"Classic", "HardcoverBook", "Travel"});
    writeCategoryTheme({"Big", "ExtraLargeHardcoverBook", "Travel"});
    writeCategoryTheme({"Soft", "LargeSoftcoverBook", "Large"});
    makeEditor();
    editor->resetThemePanel();
    NSButton *box = editor->doubleSidedCheckbox();
    box->setState(NSOffState);
    const std::pair<const char *, bool> cases[] = {{"Classic", true}, {"Big", false}};
    for (const auto &[name, free] : cases) {
        box->setEnabled(true);
        box->setState(NSOffState);
        NSInteger row = -1;
        for (NSInteger r = 0; r < editor->numberOfRowsInTableView(editor->themeTable()); ++r)
            if (nameAtRow(editor->themeTable(), r) == std::string(name) + " Theme") row = r;
        ASSERT_GE(row, 0) << name;
        editor->themeTable()->selectRow(row, false);
        editor->updateThemePreview(nullptr);
        EXPECT_EQ(box->isEnabled(), free) << name;
        EXPECT_EQ(box->state(), free ? NSOffState : NSOnState) << name;
    }
}

TEST_F(EditorThemePanels, OKEndsTheSheetWithOneAndCancelWithZero) {
    writeCategoryTheme({"Classic", "HardcoverBook", "Travel"});
    writeCategoryTheme({"Show", "Slideshow", "Shows"});
    makeEditor();
    editor->resetThemePanel();
    EXPECT_EQ(runAndAnswer(editor->themePanel(), &KRBookController::handleThemeSelection), 1);
    EXPECT_EQ(editor->productType(), KRBookController::kBookProduct);
    EXPECT_EQ(runAndAnswer(editor->themePanel(), &KRBookController::cancelThemeSelection), 0);
    EXPECT_EQ(runAndAnswer(editor->slideshowThemePanel(), &KRBookController::handleSlideshowThemeSelection), 1);
    EXPECT_EQ(runAndAnswer(editor->cutSheetThemePanel(), &KRBookController::cancelCutSheetThemeSelection), 0);
    EXPECT_EQ(editor->activeThemePanel(), editor->cutSheetThemePanel());
    EXPECT_FALSE(editor->themeFlexerEnabled());
    EXPECT_EQ(runAndAnswer(editor->themePanel(), &KRBookController::handleThemeFlexer), 1);
    EXPECT_TRUE(editor->themeFlexerEnabled());
    EXPECT_EQ(editor->activeThemePanel(), editor->themePanel());
}

TEST_F(EditorThemePanels, PanelsNameTheirProductKinds) {
    makeEditor();
    const std::pair<NSPanel *, int> cases[] = {{editor->cardThemePanel(), 2},     {editor->calendarThemePanel(), 1},
                                               {editor->cutSheetThemePanel(), 4}, {editor->slideshowThemePanel(), 0},
                                               {editor->themePanel(), 0},         {nullptr, 0}};
    for (const auto &[panel, kind] : cases) EXPECT_EQ(editor->productTypeForThemePanel(panel), kind);
}

TEST(EditorThemeCategories, ProductCodesNameTheirCategories) {
    const char *const expected[] = {"Hardcover",       "Hardcover",        "Hardcover",       "Calendar",
                                    "Greeting Card",   "Greeting Card",    "Hardcover",       "Large Softcover",
                                    "Medium Softcover", "Postcard",        "Postcard",        "Small Softcover",
                                    "Calendar",        "Large Softcover",  "Medium Softcover", "Hardcover"};
    for (int code = 0; code < 16; ++code)
        EXPECT_EQ(str(KRBookController::_themeCategoryForProductType(code)), expected[code]) << code;
}

// ---- The theme change of an open project

class EditorThemeChange : public book_test::ProjectOnLibrary, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        KRTemplate::_resetCatalogue();
        ASSERT_TRUE(mSession.begin("krt-themechange", NSMakeSize(1024, 768)));
        openLibrary("editor-themechange");
        writeCategoryTheme({"Classic", "HardcoverBook", "Travel"});
        writeCategoryTheme({"Plain", "HardcoverBook", "Travel"});
        makeEditorWindow();
        theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Classic")));
        book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
        book->setProductTypeCode(theme->productTypeCode());
        for (int i = 0; i < 2; ++i)
            book->addPage(KRPage::initWithPage(theme->prototype()->pageWithPageDesign(ns("Two")).get(), book.get()));
        mController->setBook(book.get());
        mController->setCurrentPage(book->pageAtIndex(0), true, false);
        loadEditor();
    }
    // The editor's layout goes into the window, so that the product views it installs are there.
    void loadEditor() {
        mController->themePanel();
        mWindow->contentView()->addSubview(mController->parentView());
    }
    void TearDown() override {
        closeEditorWindow();
        book.reset();
        KRTemplate::_resetCatalogue();
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    NSUndoManager *undo() { return mWindow->undoManager(); }
    std::string themeOfBook() { return str(book->bookTemplate()->bundleName()); }

    fixtures::VirtualScreenSession mSession;
    Ref<KRTemplate> theme;
};

// The command prepares the book sheet for the project (its category, its
// theme's row) and runs it on the editor's window; OK ends it.
TEST_F(EditorThemeChange, SelectThemeRunsTheBookSheetOnTheProject) {
    writeCategoryTheme({"Other", "HardcoverBook", "Family"});
    KRTemplate::_resetCatalogue();
    mController->parentView()->removeFromSuperview();
    mController = makeRef<KRBookController>();
    theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Plain")));
    book->setTemplate(theme.get(), true);
    mController->setBook(book.get());
    loadEditor();
    mController->selectTheme(nullptr);
    ASSERT_EQ(mWindow->attachedSheet(), mController->themePanel());
    EXPECT_EQ(mController->activeThemePanel(), mController->themePanel());
    EXPECT_EQ(str(mController->bookSizePopup()->titleOfSelectedItem()), "Travel");
    Ref<KRTemplate> shown = mController->selectedTheme();
    ASSERT_TRUE(shown);
    EXPECT_EQ(str(shown->bundleName()), "Plain");
    mController->handleThemeSelection(nullptr);
    EXPECT_FALSE(mWindow->attachedSheet());
}

// Empty lists: nothing is chosen and nothing is read past their end.
TEST_F(EditorThemePanels, EmptyListsChooseNothing) {
    makeEditor();
    editor->resetCalendarThemePanel();
    editor->resetCardThemePanel();
    editor->resetSlideshowThemePanel();
    editor->resetThemePanel();
    EXPECT_EQ(editor->numberOfRowsInTableView(editor->calendarThemeTable()), 0);
    EXPECT_EQ(nameAtRow(editor->calendarThemeTable(), 0), "(nil)");
    for (auto answer : {&KRBookController::handleCalendarThemeSelection, &KRBookController::handleCardThemeSelection,
                        &KRBookController::handleSlideshowThemeSelection, &KRBookController::handleThemeSelection}) {
        (editor.get()->*answer)(nullptr);
        EXPECT_FALSE(editor->selectedTheme());
    }
    EXPECT_FALSE(editor->sampleBookImage());
    EXPECT_FALSE(editor->sampleCalendarImage());
}

// The matrix selects the last cell named as the project's theme; a name with
// an update marker never matches.
TEST_F(EditorThemeChange, TheMatrixSelectsTheLastCellOfTheProjectsThemeName) {
    writeCategoryTheme({"X1", "Postcard", "Cards", 9, "Party", "Greeting"});
    writeCategoryTheme({"X2", "Postcard", "Cards", 7, "Party", "Other"});
    writeCategoryTheme({"X3", "Postcard", "Cards", 5, "Party", "Greeting"});
    writeCategoryTheme({"X4", "Postcard", "Cards", 3, "Party", "Greeting"});
    KRTemplate::_resetCatalogue();
    Ref<NSArray> keywords = KRTemplate::keywordsForCardCategory("Cards"_ns);
    ASSERT_TRUE(keywords && keywords->count());
    Ref<NSArray> listed = KRTemplate::availableThemesForCardCategory("Cards"_ns, kr_cast<NSString>(keywords->objectAtIndex(0)));
    ASSERT_TRUE(listed);
    ASSERT_EQ(listed->count(), 4u);
    kr_cast<CachedBundle>(listed->objectAtIndex(3))->setStatus(CachedBundle::kStatusNeedsUpdate);
    theme = KRTemplate::initWithBundle(kr_cast<CachedBundle>(listed->objectAtIndex(0)));
    book->setTemplate(theme.get(), true);
    mController->parentView()->removeFromSuperview();
    mController = makeRef<KRBookController>();
    mController->setBook(book.get());
    loadEditor();
    mController->resetCardThemePanel();
    mController->cardTypePopup()->selectItemWithTitle("Cards"_ns);
    mController->cardCategorySelectionDidChange(nullptr);
    NSMatrix *matrix = mController->cardThemeMatrix();
    EXPECT_EQ(matrix->selectedRow(), 0);
    EXPECT_EQ(matrix->selectedColumn(), 2);
    auto *last = kr_cast<KRThemeSelectionCell>(matrix->cellAtRow(0, 3));
    ASSERT_TRUE(last);
    EXPECT_EQ(str(last->title()), "Greeting *U*");
}

TEST_F(EditorThemeChange, TheSameThemeAndBindingChangeNothing) {
    undo()->registerUndoWithTarget(id(mController.get()), SEL("undoBookChange:"), id(NSDictionary::dictionary()));
    Ref<KRTemplate> same = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Classic")));
    mController->_changeTheme(same.get(), KRBookController::kBookProduct);
    EXPECT_TRUE(undo()->canUndo());  // the earlier step stays: nothing was recorded or cleared
    EXPECT_EQ(book->bookTemplate(), theme.get());
}

TEST_F(EditorThemeChange, AChangeIsOneUndoStepOnADoubleSidedProject) {
    book->setDoubleSided(false);
    mController->setThemeFlexerEnabled(true);
    Ref<KRTemplate> plain = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Plain")));
    mController->_changeTheme(plain.get(), KRBookController::kBookProduct);
    EXPECT_EQ(themeOfBook(), "Plain");
    EXPECT_TRUE(book->isDoubleSided());
    EXPECT_FALSE(mController->themeFlexerEnabled());
    EXPECT_FALSE(mController->showsLoadingView());
    EXPECT_EQ(mController->currentPage(), book->firstPage());
    ASSERT_TRUE(undo()->canUndo());
    EXPECT_EQ(str(undo()->undoActionName()), "Change Theme");
    undo()->undo();
    EXPECT_EQ(themeOfBook(), "Classic");
    EXPECT_FALSE(undo()->canUndo());
}

// The photo shelf shown takes the project's album again after the change.
TEST_F(EditorThemeChange, ThePhotoShelfTakesTheAlbumAgain) {
    auto owner = makeRef<BookAlbum>();
    owner->setBook(book.get());
    book->setAlbum(owner.get());
    mController->placeShelfForProductType(KRBookController::kBookProduct);
    KRUnplacedPhotoView *shelf = mController->activePhotoShelf();
    ASSERT_TRUE(shelf);
    ASSERT_EQ(shelf->bookAlbum(), nullptr);
    Ref<KRTemplate> plain = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Plain")));
    mController->_changeTheme(plain.get(), KRBookController::kBookProduct);
    EXPECT_EQ(themeOfBook(), "Plain");
    EXPECT_EQ(shelf->bookAlbum(), owner.get());
    shelf->setBookAlbum(nullptr);
    owner->prepareForRelease();
}

// A theme no longer offered asks first; Cancel ends the command, OK shows the sheet.
TEST_F(EditorThemeChange, ADeprecatedThemeAsksBeforeTheSheet) {
    writeCategoryTheme({"Old", "HardcoverBook", "Travel", 0, nullptr, nullptr, true});
    KRTemplate::_resetCatalogue();
    theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Old")));
    ASSERT_TRUE(theme->isDeprecatedTheme());
    book->setTemplate(theme.get(), true);
    for (const auto &[key, code, sheet] : {std::tuple{"\x1b", KRKeyCodeEscape, false}, std::tuple{"\r", KRKeyCodeReturn, true}}) {
        bool asked = false;
        mSession.screen->script([&asked] { return asked = NSApp->modalWindow() != nullptr; }, "alert shown");
        mSession.screen->scriptKey(key, code);
        mController->selectTheme(nullptr);
        EXPECT_TRUE(asked);
        EXPECT_EQ(mWindow->attachedSheet() != nullptr, sheet) << key;
    }
    mController->cancelThemeSelection(nullptr);
}

// A project that is not double-sided after the change is shown page by page.
TEST_F(EditorThemeChange, AProjectNotDoubleSidedAfterTheChangeShowsSinglePages) {
    writeCategoryTheme({"Show", "Slideshow", "Shows"});
    writeCategoryTheme({"Show2", "Slideshow", "Shows"});
    KRTemplate::_resetCatalogue();
    theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Show")));
    book->setTemplate(theme.get(), true);
    mController->setViewStyle(0);
    Ref<KRTemplate> other = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Show2")));
    mController->_changeTheme(other.get(), KRBookController::kSlideshowProduct);
    EXPECT_EQ(themeOfBook(), "Show2");
    EXPECT_FALSE(book->isDoubleSided());
    EXPECT_EQ(mController->viewStyle(), 1);
    EXPECT_EQ(mController->productType(), KRBookController::kSlideshowProduct);
}

// A hardcover theme chosen while the pop-up points at a wire-bound category
// is marked wire-bound (the book was not: the change is forced).
TEST_F(EditorThemeChange, AWireboundCategoryMarksTheChosenTheme) {
    writeCategoryTheme({"Soft", "LargeSoftcoverBook", "Large"});
    writeCategoryTheme({"Soft2", "MediumSoftcoverBook", "Medium"});
    KRTemplate::_resetCatalogue();
    mController->parentView()->removeFromSuperview();
    mController = makeRef<KRBookController>();
    mController->setBook(book.get());
    loadEditor();
    NSPopUpButton *sizes = mController->bookSizePopup();
    sizes->selectItemAtIndex(sizes->indexOfItem(mController->wireboundMenuItem()) + 1);
    Ref<KRTemplate> same = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Classic")));
    mController->applyThemeConversion(same.get(), KRBookController::kBookProduct);
    EXPECT_TRUE(same->isWireBound());
    EXPECT_FALSE(undo()->canUndo());  // no undo step for the conversion
}

// The main menu with the editor's book submenu of three entries of its own.
Ref<NSMenu> mainMenuWithBookSubmenu()
{
    auto main = makeRef<NSMenu>("Main"_ns);
    auto submenu = makeRef<NSMenu>("Edit"_ns);
    for (const char *title : {"Undo", "Redo", "Cut"}) submenu->addItemWithTitle(ns(title), SEL(), NSString::string());
    auto entry = makeRef<NSMenuItem>("Edit"_ns, SEL(), NSString::string());
    entry->setTag(KRBookController::kBookMenuTag);
    entry->setSubmenu(submenu);
    main->addItem(entry);
    return main;
}

// Whichever sheet is cancelled, the editor's page entries leave the edit menu
// (they come back when the project is shown again).
TEST_F(EditorThemeChange, EveryCancelTakesTheEditorsEntriesOutOfTheEditMenu) {
    Ref<NSMenu> main = mainMenuWithBookSubmenu();
    NSApp->setMainMenu(main);
    NSMenu *submenu = main->itemWithTag(KRBookController::kBookMenuTag)->submenu();
    const std::pair<NSPanel *, void (KRBookController::*)(const id &)> cases[] = {
        {mController->themePanel(), &KRBookController::cancelThemeSelection},
        {mController->calendarThemePanel(), &KRBookController::cancelCalendarThemeSelection},
        {mController->cardThemePanel(), &KRBookController::cancelCardThemeSelection},
        {mController->cutSheetThemePanel(), &KRBookController::cancelCutSheetThemeSelection},
        {mController->slideshowThemePanel(), &KRBookController::cancelSlideshowThemeSelection},
    };
    for (const auto &[panel, cancel] : cases) {
        mController->loadEditMenuItems();
        ASSERT_EQ(submenu->numberOfItems(), 6);
        NSInteger code = -1;
        NSApp->beginSheet(panel, mWindow.get(), [&code](NSInteger c) { code = c; });
        (mController.get()->*cancel)(nullptr);
        EXPECT_EQ(code, 0);
        EXPECT_EQ(mController->activeThemePanel(), panel);
        EXPECT_EQ(submenu->numberOfItems(), 3);
        EXPECT_FALSE(submenu->itemWithTag(KRBookController::kFirstBookEntryTag));
    }
    NSApp->setMainMenu(nullptr);
}

// The main window showing a project album the editor holds no project of:
// the album's kind chooses the sheet.
TEST_F(EditorThemeChange, WithoutAProjectTheAlbumChoosesTheSheet) {
    struct Window : pvtest::FakeArchiveHost {
        Album *current = nullptr;
        Album *currentAlbum() override { return current; }
    } host;
    auto cards = makeRef<BookAlbum>();
    cards->setProductType(KRBookController::kCardProduct);
    host.current = cards.get();
    mController->setController(&host);
    mController->setBook(nullptr);
    mController->selectTheme(nullptr);
    EXPECT_EQ(mWindow->attachedSheet(), mController->cardThemePanel());
    EXPECT_EQ(mController->activeThemePanel(), mController->cardThemePanel());
    NSApp->endSheet(mController->cardThemePanel(), 0);
    mController->cardThemePanel()->orderOut(nullptr);
    mController->setController(nullptr);
    cards->prepareForRelease();
}

// Both conversions take the zoom back to 0 through the editor, so the main
// window's size slider follows.
TEST_F(EditorThemeChange, AConversionSetsTheZoomAndTheWindowsSliderToZero) {
    struct Window : pvtest::FakeArchiveHost {
        Ref<NSSlider> slider = [] {
            auto s = makeRef<NSSlider>(NSMakeRect(0, 0, 100, 20));
            s->setMaxValue(100);
            return s;
        }();
        NSSlider *thumbnailSizer() override { return slider.get(); }
    } host;
    mController->setController(&host);
    const char *themes[] = {"Plain", "Classic"};
    for (int i = 0; i < 2; ++i) {
        mController->setSizeIncrement(50);
        ASSERT_EQ(host.slider->floatValue(), 50);
        Ref<KRTemplate> next = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns(themes[i])));
        if (i == 0) mController->_changeTheme(next.get(), KRBookController::kBookProduct);
        else mController->applyThemeConversion(next.get(), KRBookController::kBookProduct);
        EXPECT_EQ(themeOfBook(), themes[i]);
        EXPECT_EQ(host.slider->floatValue(), 0) << themes[i];
        EXPECT_EQ(mView->sizeIncrement(), 0) << themes[i];
    }
    mController->setController(nullptr);
}

// Entries recorded before a conversion name pages of the old layout: the
// conversion drops them and records none of its own.
TEST_F(EditorThemeChange, AConversionLeavesNoUndoStepBehind) {
    mController->registerUndoForPage(book->pageAtIndex(1), "BKMovePhoto"_ns);
    ASSERT_TRUE(undo()->canUndo());
    Ref<KRTemplate> plain = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Plain")));
    mController->applyThemeConversion(plain.get(), KRBookController::kBookProduct);
    EXPECT_EQ(themeOfBook(), "Plain");
    EXPECT_FALSE(undo()->canUndo());
}

}  // namespace

// The editor's toolbars: the printing toolbar of a cut-sheet project item by
// item (the order, pictures, texts and commands of the printing toolbar's
// table), its contact-sheet variant, the page arrows and the photo-adjustment
// button as the page and the selection change, the view buttons by view
// style, the tooltips of the window's size controls while the printing
// toolbar shows, and the other kinds of project leaving the row alone.
#include "BookProjectSupport.h"
#include "tests/Book/EditorTestSupport.h"
#include "ThemeTestSupport.h"

#include "Album/Album.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Elements/KRGridElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "Edit/Views/EditArchiveHost.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSTextField.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "ui/controls/KRToolbarItem.h"
#include "ui/controls/KRToolbarView.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using booktest::generated;
using booktest::home;
using booktest::writeContactTheme;
using booktest::writePrintTheme;
using book_test::ns;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

// The main window as the editor sees it: its current album and its three
// size controls, each with a tooltip of its own.
struct FakeWindow : pvtest::FakeArchiveHost, EditArchiveHost {
    FakeWindow() {
        minButton->setToolTip("window min"_ns);
        maxButton->setToolTip("window max"_ns);
        slider->setToolTip("window slider"_ns);
    }
    Album *current = nullptr;
    Ref<NSView> minButton = makeRef<NSView>(NSMakeRect(0, 0, 10, 10));
    Ref<NSView> maxButton = makeRef<NSView>(NSMakeRect(0, 0, 10, 10));
    Ref<NSSlider> slider = makeRef<NSSlider>(NSMakeRect(0, 0, 80, 20));
    Album *currentAlbum() override { return current; }
    NSSlider *thumbnailSizer() override { return slider.get(); }
    NSView *minThumbSizeButton() override { return minButton.get(); }
    NSView *maxThumbSizeButton() override { return maxButton.get(); }
    void showPhotos(const id &) override {}
    std::vector<std::string> tooltips() const {
        return {str(minButton->toolTip()), str(maxButton->toolTip()), str(slider->toolTip())};
    }
};

// One item of the bar as the printing toolbar's table describes it.
struct Expected {
    int kind;
    const char *image, *label, *tooltip, *action;
};

// An item's picture: a button's image, or the image a menu item's pop-up shows.
std::string imageOf(KRToolbarItem *item) {
    NSImage *image = nullptr;
    if (NSButton *button = item->button()) image = button->image().get();
    else if (NSPopUpButton *popup = item->menuView()) image = popup->image().get();
    return image && image->name() ? image->name()->UTF8String() : "";
}

std::string labelOf(KRToolbarItem *item) {
    if (item->attributedLabel()) return str(item->attributedLabel()->string());
    return item->label() ? str(item->label()) : "";
}

class EditorToolbars : public book_test::ProjectOnLibrary, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        KRTemplate::_resetCatalogue();
        ASSERT_TRUE(mSession.begin("krt-toolbars", NSMakeSize(1024, 768)));
        openLibrary("editor-toolbars");
        writePrintTheme("Glossy", 9);
        writeContactTheme();
        KRTemplate::_resetCatalogue();
        makeEditorWindow();
        mController->setController(&window);
        mController->themePanel();  // loads the editor's layout, its toolbar among it
        mWindow->contentView()->addSubview(mController->parentView());
        owner = makeRef<PrintAlbum>();
        window.current = owner.get();
    }
    void TearDown() override {
        closeEditorWindow();
        book = nullptr;
        for (const auto &a : albums) a->prepareForRelease();
        albums.clear();
        if (owner) owner->prepareForRelease();
        owner = nullptr;
        KRTemplate::_resetCatalogue();
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    // A cut-sheet project of the theme with a photo a page (the contact
    // sheet: its one sheet), shown on its first page.
    void printProject(const char *themeName, int photoCount) {
        list.removeAll();
        for (int k = 1; k <= photoCount; ++k) {
            KRPhotoInfo *p = store->photoForKey(Key(k));
            if (!p) p = addPhoto(Key(k), 480, 640);
            owner->addPhoto(Key(k), false);
            list.insertPhoto(p, false, list.count(), false, false);
        }
        theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns(themeName)));
        ASSERT_TRUE(theme);
        book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
        book->setPhotoList(&list);
        book->buildOnTheme(theme, true);
        owner->setBook(book.get());
        mController->setBook(book.get());
        mController->setProductType(KRBookController::kCutSheetProduct);
        mController->setCurrentPage(book->pageAtIndex(0), true, false);
    }
    KRToolbarView *bar() const { return mController->toolbar(); }
    void expectBar(const std::vector<Expected> &expected) {
        const auto &items = bar()->items();
        ASSERT_EQ(items.size(), expected.size());
        for (size_t i = 0; i < items.size(); ++i) {
            KRToolbarItem *item = items[i].get();
            const Expected &e = expected[i];
            SCOPED_TRACE("item " + std::to_string(i));
            EXPECT_EQ(item->type(), e.kind);
            EXPECT_EQ(imageOf(item), e.image);
            EXPECT_EQ(labelOf(item), e.label);
            EXPECT_EQ(item->tooltip() ? str(item->tooltip()) : "", e.tooltip);
            EXPECT_STREQ(item->action().name(), e.action);
            if (item->isButtonKind()) {
                EXPECT_EQ(item->target(), static_cast<NSObject *>(mController.get()));
                EXPECT_EQ(item->button()->tag(), 0);
                EXPECT_TRUE(mController->respondsToSelector(item->action())) << e.action;
            }
        }
    }

    fixtures::VirtualScreenSession mSession;
    FakeWindow window;
    Ref<PrintAlbum> owner;
    std::vector<Ref<BookAlbum>> albums;
    Ref<KRTemplate> theme;
    KRPhotoList list;
};

// The printing toolbar's table, left to right, with the strings table's texts.
const Expected kSettings{KRToolbarImageButtonItem, "tools_organize-printing", "Print Settings",
                         "Choose the printer, paper and print size", "selectTheme:"};
const Expected kSeparator{KRToolbarSeparatorItem, "", "", "", ""};
const Expected kThemes{KRToolbarImageMenuItem, "tools_print-theme", "Themes", "Choose a theme for the prints", ""};
const Expected kBackgrounds{KRToolbarImageMenuItem, "tools_book-page-bg", "Background",
                            "Choose a background for the page", ""};
const Expected kFrames{KRToolbarImageMenuItem, "book-frames", "Borders", "Choose a border style for the photos", ""};
const Expected kPageType{KRToolbarImageMenuItem, "tools_book-page-design", "Layout", "Choose a layout for the page",
                         ""};
const Expected kContactSheet{KRToolbarCustomViewItem, "", "", "", ""};
const Expected kAdjust{KRToolbarImageButtonItem, "tools_book-adjust", "Adjust", "Adjust the selected photo",
                       "showImageEditControls:"};
const Expected kChangeSettings{KRToolbarImageButtonItem, "tools_book-settings", "Settings",
                               "Change the settings of the prints", "changeSettings:"};
const Expected kFlexible{KRToolbarFlexibleSpaceItem, "", "", "", ""};
const Expected kCancel{KRToolbarTextButtonItem, "", "Cancel", "Leave the prints without printing",
                       "cancelPrintProject:"};
const Expected kPrint{KRToolbarTextButtonItem, "", "Print", "Print the pages", "printBook:"};
const Expected kPrevious{KRToolbarNoSpaceButtonItem, "tools-btn_arrowLeft-N", "", "Show the previous page",
                         "selectPreviousPage:"};
const Expected kNext{KRToolbarNoSpaceButtonItem, "tools-btn_arrowRight-N", "", "Show the next page",
                     "selectNextPage:"};

}  // namespace

TEST_F(EditorToolbars, PrintsGetThePrintingToolbarItemByItem) {
    printProject("Glossy", 3);
    bar()->addItem(KRToolbarItem::separatorItem());  // whatever was there goes
    mController->_installPrintingToolbar();
    expectBar({kSettings, kSeparator, kThemes, kBackgrounds, kFrames, kPageType, kSeparator, kAdjust, kChangeSettings,
               kFlexible, kCancel, kPrint, kPrevious, kNext, kFlexible});
    const auto &items = bar()->items();
    // The menus' items are kept for the menus, the overflow menu shows their labels.
    EXPECT_EQ(mController->themesToolbarItem(), items[2].get());
    EXPECT_EQ(mController->backgroundsToolbarItem(), items[3].get());
    EXPECT_EQ(mController->altElementsToolbarItem(), items[4].get());
    EXPECT_EQ(mController->pageTypeToolbarItem(), items[5].get());
    EXPECT_EQ(str(items[3]->menuFormString()), "Background");
    EXPECT_EQ(items[5]->menuView()->menu(), mController->pageTypeMenu());
    EXPECT_EQ(mController->elementAdjustToolbarItem(), items[7].get());
    // The pressed arrows, their keys (Command-Left and Command-Right) and their repeat.
    for (size_t at : {12u, 13u}) {
        NSButton *arrow = items[at]->button();
        ASSERT_TRUE(arrow->alternateImage());
        EXPECT_EQ(str(arrow->alternateImage()->name()), at == 12 ? "tools-btn_arrowLeft-P" : "tools-btn_arrowRight-P");
        EXPECT_EQ(str(arrow->keyEquivalent()), at == 12 ? "\xEF\x9C\x82" : "\xEF\x9C\x83");
        EXPECT_EQ(arrow->keyEquivalentModifierMask(), 1UL << 20);
        EXPECT_TRUE(arrow->isContinuous());
    }
    EXPECT_EQ(mController->previousPageToolbarItem(), items[12].get());
    EXPECT_EQ(mController->nextPageToolbarItem(), items[13].get());
    EXPECT_FALSE(mController->contactSheetToolbarItem());
    // Laid out: the last item ends at the bar's right edge.
    ASSERT_FALSE(bar()->lastLayout().empty());
    EXPECT_EQ(bar()->lastLayout().back().item, items.back().get());
}

// The contact theme's grid: 2 rows of 2 columns.
TEST_F(EditorToolbars, ContactSheetsShowTheirColumnsInPlaceOfTheFrameMenu) {
    printProject("Contact", 3);
    ASSERT_TRUE(book->themeIsContactSheet());
    mController->_installPrintingToolbar();
    expectBar({kSettings, kSeparator, kThemes, kBackgrounds, kPageType, kContactSheet, kSeparator, kAdjust,
               kChangeSettings, kFlexible, kCancel, kPrint, kPrevious, kNext, kFlexible});
    KRToolbarItem *columns = bar()->items()[5].get();
    EXPECT_EQ(mController->contactSheetToolbarItem(), columns);
    EXPECT_EQ(columns->view(), mController->contactSheetToolbarView());
    EXPECT_EQ(mController->contactSheetColumnSlider()->intValue(), 2);
    EXPECT_EQ(mController->contactSheetColumnText()->intValue(), 2);
    EXPECT_FALSE(mController->altElementsToolbarItem());
    // The slider asks the editor for the columns.
    EXPECT_EQ(mController->contactSheetColumnSlider()->target(), static_cast<NSObject *>(mController.get()));
    EXPECT_STREQ(mController->contactSheetColumnSlider()->action().name(), "changeContactSheetColumns:");

    // Loaded again: the same item, once.
    mController->_installPrintingToolbar();
    EXPECT_EQ(bar()->items()[5].get(), columns);
    size_t views = 0;
    for (const auto &item : bar()->items()) views += item->type() == KRToolbarCustomViewItem ? 1 : 0;
    EXPECT_EQ(views, 1u);

    // Prints after it: no columns item, the frame menu is back.
    book = KRBook::init();
    book->setDB(store.get());
    printProject("Glossy", 2);
    mController->_installPrintingToolbar();
    expectBar({kSettings, kSeparator, kThemes, kBackgrounds, kFrames, kPageType, kSeparator, kAdjust, kChangeSettings,
               kFlexible, kCancel, kPrint, kPrevious, kNext, kFlexible});
    EXPECT_EQ(mController->contactSheetToolbarItem(), columns);
}

TEST_F(EditorToolbars, PageArrowsStopAtTheEnds) {
    printProject("Glossy", 3);
    mController->_installPrintingToolbar();
    KRToolbarItem *previous = mController->previousPageToolbarItem();
    KRToolbarItem *next = mController->nextPageToolbarItem();
    const struct {
        size_t page;
        bool previous, next;
    } cases[] = {{1, true, true}, {2, true, false}, {0, false, true}, {1, true, true}, {0, false, true}};
    for (const auto &c : cases) {
        mController->setCurrentPage(book->pageAtIndex(c.page), false, true);
        EXPECT_EQ(previous->isEnabled(), c.previous) << c.page;
        EXPECT_EQ(next->isEnabled(), c.next) << c.page;
    }
    // The arrows step through the pages.
    previous->button()->performClick(nullptr);
    EXPECT_EQ(mController->currentPage(), book->pageAtIndex(0));
    next->button()->performClick(nullptr);
    EXPECT_EQ(mController->currentPage(), book->pageAtIndex(1));
}

TEST_F(EditorToolbars, AOnePageProjectHasBothArrowsDisabled) {
    printProject("Glossy", 1);
    mController->_installPrintingToolbar();
    mController->setCurrentPage(book->pageAtIndex(0), true, true);
    EXPECT_FALSE(mController->previousPageToolbarItem()->isEnabled());
    EXPECT_FALSE(mController->nextPageToolbarItem()->isEnabled());
}

TEST_F(EditorToolbars, TheAdjustButtonServesASelectionThatBeginsWithAPhoto) {
    printProject("Glossy", 2);
    mController->_installPrintingToolbar();
    KRToolbarItem *adjust = mController->elementAdjustToolbarItem();
    KRPage *page = book->pageAtIndex(0);
    EXPECT_FALSE(adjust->isEnabled()) << "nothing selected";
    ASSERT_FALSE(page->holeElements().empty());
    Ref<KRPageElement> photo(page->holeElements().front());
    ASSERT_TRUE(photo->photoInfo());
    page->addToSelection(photo);
    mController->selectionChanged(false);
    EXPECT_TRUE(adjust->isEnabled());
    photo->createHole();
    mController->selectionChanged(false);
    EXPECT_FALSE(adjust->isEnabled()) << "an empty frame";
    page->clearSelection();
    mController->selectionChanged(false);
    EXPECT_FALSE(adjust->isEnabled());
}

TEST_F(EditorToolbars, SizeControlsShowTheEditorsTooltipsUntilTheViewGoes) {
    printProject("Glossy", 2);
    mController->_installPrintingToolbar();
    const std::vector<std::string> editors{"Zoom out", "Zoom in", "Zoom the page"};
    EXPECT_EQ(window.tooltips(), editors);
    // The shelf's buttons: the page strip's above the photos'.
    std::vector<std::string> shelfTips;
    Ref<NSArray> children = mController->shelfParentView()->subviews();
    for (NSUInteger i = 0; i < children->count(); ++i)
        if (auto *button = kr_cast<NSButton>(children->objectAtIndex(i).get())) shelfTips.push_back(str(button->toolTip()));
    EXPECT_EQ(shelfTips, (std::vector<std::string>{"Show the pages", "Show the photos"}));
    // A second cut-sheet project loaded meanwhile: the window's own tooltips come back all the same.
    mController->_installPrintingToolbar();
    EXPECT_EQ(window.tooltips(), editors);
    mController->viewWasRemoved();
    EXPECT_EQ(window.tooltips(), (std::vector<std::string>{"window min", "window max", "window slider"}));
    // Leaving again (or leaving a book) changes nothing.
    window.minButton->setToolTip("changed"_ns);
    mController->viewWasRemoved();
    EXPECT_EQ(str(window.minButton->toolTip()), "changed");
}

// A hardcover book is the project that may print on one side.
TEST_F(EditorToolbars, ViewButtonsFollowTheViewStyle) {
    book->setProductTypeCode(6);
    mController->setBook(book.get());
    auto page = makeRef<NSButtonCell>();
    auto spread = makeRef<NSButtonCell>();
    auto add = KRToolbarItem::buttonItemWithImageNamed("tools_book-adjust"_ns, nullptr, "Add"_ns, 0, nullptr,
                                                       mController.get(), SEL("addPage:"), nullptr);
    mController->setViewButtonCells(page, spread);
    mController->setAddPageToolbarItem(add);
    auto name = [](NSImage *image) { return image ? str(image->name()) : "(none)"; };
    const struct {
        int style;
        bool doubleSided;
        const char *page, *pagePressed, *spread, *spreadPressed, *label, *tooltip;
    } cases[] = {
        {1, true, "tools-btn_bookPage-NH-blue", "tools-btn_bookPage-PH-blue", "tools-btn_bookSpread-N",
         "tools-btn_bookSpread-P", "Add Page", "Add a page after this one"},
        {1, false, "tools-btn_bookPage-NH-blue", "tools-btn_bookPage-PH-blue", "tools-btn_bookSpread-D",
         "tools-btn_bookSpread-DH", "Add Page", "Add a page after this one"},
        {0, true, "tools-btn_bookPage-N", "tools-btn_bookPage-P", "tools-btn_bookSpread-NH-blue",
         "tools-btn_bookSpread-PH-blue", "Add Spread", "Add two pages after these"},
    };
    for (const auto &c : cases) {
        book->setDoubleSided(c.doubleSided);
        mController->setViewStyle(c.style);
        mController->_updateViewButtons();
        SCOPED_TRACE(std::to_string(c.style) + (c.doubleSided ? " double-sided" : " single-sided"));
        EXPECT_EQ(name(page->image().get()), c.page);
        EXPECT_EQ(name(page->alternateImage().get()), c.pagePressed);
        EXPECT_EQ(name(spread->image().get()), c.spread);
        EXPECT_EQ(name(spread->alternateImage().get()), c.spreadPressed);
        EXPECT_EQ(str(add->label()), c.label);
        EXPECT_EQ(str(add->tooltip()), c.tooltip);
    }
    // Without the window's buttons nothing is asked of them.
    mController->setViewButtonCells(nullptr, nullptr);
    mController->setAddPageToolbarItem(nullptr);
    mController->_updateViewButtons();
}

// A book loaded after the prints keeps the row it finds.
TEST_F(EditorToolbars, OtherProjectsLeaveTheRowAsItIs) {
    const std::string d = booktest::photoPageDesign("Two", 2);
    booktest::writeTheme(generated(), "Bar-Hard",
                         R"({"ProductType": "HardcoverBook", "ProductWidth": 700, "ProductHeight": 500, "DefaultCyclePages": ["Two"]})",
                         R"({"Width": 700, "Height": 500, "Pages": [)" + d + ", " +
                             booktest::photoPageDesign("Page-Blank", 0) + "]}");
    KRTemplate::_resetCatalogue();
    Ref<KRTemplate> t = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName("Bar-Hard"_ns));
    ASSERT_TRUE(t);
    auto album = makeRef<BookAlbum>();
    albums.push_back(album);
    Ref<KRBook> project = KRBook::initWithAlbum(album.get(), t.get());
    project->setDoubleSided(true);
    album->setBook(project.get());
    auto sentinel = KRToolbarItem::separatorItem();
    bar()->addItem(sentinel);
    window.current = album.get();
    ASSERT_TRUE(mController->loadCurrentBook());
    ASSERT_EQ(bar()->items().size(), 1u);
    EXPECT_EQ(bar()->items()[0], sentinel);
    EXPECT_EQ(window.tooltips(), (std::vector<std::string>{"window min", "window max", "window slider"}));
}

TEST_F(EditorToolbars, LoadingAPrintAlbumInstallsThePrintingToolbar) {
    printProject("Glossy", 2);
    owner->setProductType(KRBookController::kCutSheetProduct);
    mController->resetBook(false);
    ASSERT_TRUE(mController->loadCurrentBook());
    EXPECT_EQ(bar()->items().size(), 15u);
    EXPECT_EQ(mController->previousPageToolbarItem(), bar()->items()[12].get());
    EXPECT_EQ(window.tooltips(), (std::vector<std::string>{"Zoom out", "Zoom in", "Zoom the page"}));
    // Shown on its first page: there is no page before it.
    EXPECT_FALSE(mController->previousPageToolbarItem()->isEnabled());
    EXPECT_TRUE(mController->nextPageToolbarItem()->isEnabled());
}

// The cut-sheet preview in the print editor's cut-sheet theme panel: the
// copy of the open project it shows, the paper, photo size and theme choices
// of the panel laying it out anew, Cancel putting the panel's choices back,
// OK making the print album's cut-sheet project of the photos, and the
// re-layout of a project on a theme. Sheet counts and sizes are worked out
// by hand from the sheet layout: a printer whose printable area is 9 points
// in from each edge, so that a 792 x 612 sheet prints in 774 x 594, cells
// 5 points apart at least.
#include "tests/Book/BookProjectSupport.h"
#include "tests/Book/EditorTestSupport.h"
#include "tests/Book/FakeBookPrinters.h"
#include "tests/Book/ThemeTestSupport.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Book/Editor/BookHosts.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRProductViews.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "images/KROnscreenImageMgr.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "Print/KRCutSheetPreviewController.h"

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

std::string sizeText(NSSize s) { return std::to_string(int(s.width)) + "x" + std::to_string(int(s.height)); }

std::vector<Key> keysOf(Album *album) { return album ? album->photoKeys() : std::vector<Key>{}; }

struct FakeWindow : pvtest::FakeArchiveHost {
    Album *current = nullptr;
    AlbumMgr *albums = nullptr;
    DBAlbum *selected = nullptr;
    Album *currentAlbum() override { return current; }
    AlbumMgr *albumMgr() override { return albums; }
    void selectAlbum(DBAlbum *album) override { selected = album; }
};

// The output program's preview editors, as the program makes them.
struct Previews : BookPreviewControllers {
    Ref<KRBookPreviewController> newPreviewController(KRBookController *main) override {
        auto preview = makeRef<KRCutSheetPreviewController>();
        preview->setMainController(main);
        return preview;
    }
};

class CutSheetPreview : public book_test::ProjectOnLibrary, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        KRTemplate::_resetCatalogue();
        ASSERT_TRUE(mSession.begin("krt-cutsheetpreview", NSMakeSize(1024, 768)));
        for (const char *key : {"LastPrinter", "LastPaper", "LastPaperName"})
            NSUserDefaults::standardUserDefaults()->removeObjectForKey(ns(key));
        openLibrary("cutsheet-preview");
        writePrintTheme("Glossy", 9);
        writePrintTheme("Matte", 5);
        writeContactTheme();
        KRTemplate::_resetCatalogue();
        printers.printers.push_back(std::make_shared<booktest::FakePrinter>(
            "Office", true, std::vector<booktest::Paper>{{"Letter", 612, 792, 18}, {"A4", 595, 842, 18}}));
        BookPrinters::setShared(&printers);
        BookPreviewControllers::setShared(&previews);
        KRBookController::_resetCutSheetPrinting();
        KRBookController::setAutoPageRotationEnabled(false);
        makeEditorWindow();
        mController->setController(&window);
        mController->themePanel();
        mWindow->contentView()->addSubview(mController->parentView());
        owner = makeRef<PrintAlbum>();
        owner->setPhotoLayoutPreference(KRBook::kSeveralPagesPerSheet);
        window.current = owner.get();
    }
    void TearDown() override {
        if (NSWindow *sheet = mWindow->attachedSheet()) NSApp->endSheet(sheet, 0);
        closeEditorWindow();
        sheets = nullptr;
        if (owner) owner->prepareForRelease();
        owner = nullptr;
        BookPrinters::setShared(nullptr);
        BookPreviewControllers::setShared(nullptr);
        KRBookController::_resetCutSheetPrinting();
        KRBookController::setCutSheetPhotoLayout(1);
        KRBookController::setAutoPageRotationEnabled(false);
        KRTemplate::_resetCatalogue();
        mSession.finish(std::make_unique<KRVirtualScreen>());
    }
    // The photos 1..n, portrait, in the album and in `list`.
    void photos(int n) {
        list.removeAll();
        for (int k = 1; k <= n; ++k) {
            KRPhotoInfo *p = store->photoForKey(Key(k));
            if (!p) p = addPhoto(Key(k), 480, 640);
            owner->addPhoto(Key(k), false);
            list.insertPhoto(p, false, list.count(), false, false);
        }
    }
    // The album's open project: 3 x 4 prints of the photos on letter sheets, six a sheet.
    void openProject(int n) {
        photos(n);
        theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName("Matte"_ns));
        ASSERT_TRUE(theme);
        auto prints = KRBook::init();
        prints->setPhotoList(&list);
        prints->setDB(store.get());
        prints->buildOnTheme(theme, true);
        sheets = KRBook::bookWithEmbeddedBook(prints.get(), {612, 792}, {{0, 0}, {216, 288}},
                                              KRBook::kSeveralPagesPerSheet);
        sheets->setPhotoList(&list);
        sheets->setDB(store.get());
        owner->setBook(sheets.get());
        mController->setBook(sheets.get());
        mController->setCurrentPage(sheets->pageAtIndex(0), true, false);
    }
    KRCutSheetPreviewController *preview() {
        return dynamic_cast<KRCutSheetPreviewController *>(mController->themePreviewBookController());
    }
    // Per sheet of the project, the keys of the photos in its holes ("-" empty).
    static std::vector<std::string> sheetPhotos(KRBook *project) {
        std::vector<std::string> out;
        for (const auto &page : project->pages()) {
            std::string s;
            for (KRPageElement *hole : page->orderedHoleElements()) {
                KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo());
                s += (s.empty() ? "" : " ") + (photo ? std::to_string(photo->key()) : std::string("-"));
            }
            out.push_back(s);
        }
        return out;
    }
    // The size of every sheet, when they are all alike.
    static std::string sheetSize(KRBook *project) {
        std::string size;
        for (const auto &page : project->pages()) {
            const std::string s = sizeText(page->pageSize());
            if (!size.empty() && s != size) return "mixed";
            size = s;
        }
        return size;
    }
    // Chooses the entry of that title in the pop-up (or one of its submenus) as a click would.
    static void choose(NSPopUpButton *popup, const std::string &title) {
        NSMenu *menu = popup->menu();
        for (NSInteger i = 0; menu && i < menu->numberOfItems(); ++i) {
            NSMenuItem *item = menu->itemAtIndex(i);
            if (str(item->title()) == title) {
                popup->selectItem(item);
                menu->performActionForItemAtIndex(i);
                return;
            }
            if (NSMenu *sub = item->submenu())
                for (NSInteger j = 0; j < sub->numberOfItems(); ++j)
                    if (str(sub->itemAtIndex(j)->title()) == title) {
                        sub->performActionForItemAtIndex(j);
                        return;
                    }
        }
        ADD_FAILURE() << "no entry " << title;
    }
    // What the table tells its delegate when a click changes the selection.
    void selectionChanged(NSTableView *table) {
        mController->tableViewSelectionDidChange(
            NSNotification::notificationWithName("NSTableViewSelectionDidChangeNotification"_ns, id(table)).get());
    }
    std::string label() { return str(preview()->pageCountLabel()->stringValue()); }

    fixtures::VirtualScreenSession mSession;
    booktest::FakePrinters printers;
    Previews previews;
    FakeWindow window;
    Ref<PrintAlbum> owner;
    Ref<KRTemplate> theme;
    Ref<KRBook> sheets;
    KRPhotoList list;
};

TEST_F(CutSheetPreview, TheSheetShowsACopyOfTheProjectInThePanel) {
    mController->_populatePrinterMenu();
    openProject(7);
    ASSERT_EQ(sheets->pageCount(), 2u);
    mController->selectTheme(nullptr);
    ASSERT_EQ(mWindow->attachedSheet(), mController->cutSheetThemePanel());
    KRCutSheetPreviewController *shown = preview();
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->isThemePreviewController());
    EXPECT_EQ(shown->mainController(), mController.get());
    ASSERT_TRUE(shown->book());
    EXPECT_NE(shown->book(), sheets.get()) << "a copy";
    EXPECT_EQ(shown->book()->album(), shown->localPrintAlbum());
    EXPECT_EQ(keysOf(shown->localPrintAlbum()), (std::vector<Key>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(sheetPhotos(shown->book()), (std::vector<std::string>{"1 2 3 4 5 6", "7"}));
    EXPECT_EQ(label(), "Page 1 of 2");
    EXPECT_TRUE(shown->cutSheetThemePanelPrintingDisabled());

    // Its view sits in the panel and shows the cut sheets on a secondary view of its own.
    EXPECT_EQ(shown->parentView()->window(), static_cast<NSWindow *>(mController->cutSheetThemePanel()));
    KRBookView *view = shown->bookView();
    ASSERT_TRUE(view);
    EXPECT_TRUE(view->isSecondaryView());
    EXPECT_EQ(view->controller(), static_cast<KRBookController *>(shown));
    EXPECT_EQ(shown->bookScrollView()->documentView(), static_cast<NSView *>(view));
    EXPECT_EQ(view->window(), static_cast<NSWindow *>(mController->cutSheetThemePanel()));
    EXPECT_EQ(KRBookController::secondaryImageMgr()->delegate(), static_cast<KRImageMgrDelegate *>(shown));

    shown->selectNextPage(nullptr);
    EXPECT_EQ(shown->currentPage(), shown->book()->pageAtIndex(1));
    EXPECT_EQ(label(), "Page 2 of 2");
    shown->selectPreviousPage(nullptr);
    EXPECT_EQ(label(), "Page 1 of 2");
}

// Photo sizes on letter paper (printable 576 x 756 in, the sheet laid
// across printing in 774 x 594, cells laid across too): the whole printable
// area takes a sheet; wallets (252 x 180) go 3 x 3 across; 4 x 6 prints
// (432 x 288) go 1 x 2 either way and the sheet stands upright, which
// leaves more room. While the preview is rebuilt a print keeps the
// orientation of its theme page, which lies across, so no sheet turns for it.
TEST_F(CutSheetPreview, PhotoSizesOfThePanelLayThePreviewOutAnew) {
    mController->_populatePrinterMenu();
    openProject(7);
    mController->selectTheme(nullptr);
    KRCutSheetPreviewController *shown = preview();
    ASSERT_TRUE(shown);
    choose(mController->cutSheetThemePaperSizePopup(), "Letter");
    const struct {
        const char *title;
        size_t sheets;
        std::string size, print, label;
    } cases[] = {
        {"4 × 6", 4, "612x792", "288x432", "Page 1 of 4"},
        {"Standard", 7, "792x612", "576x756", "Page 1 of 7"},
        {"Wallet", 1, "792x612", "180x252", "Page 1 of 1"},
    };
    for (const auto &c : cases) {
        choose(mController->cutSheetPhotoSizePopup(), c.title);
        KRBook *now = shown->book();
        ASSERT_TRUE(now) << c.title;
        EXPECT_EQ(now->pageCount(), c.sheets) << c.title;
        EXPECT_EQ(sheetSize(now), c.size) << c.title;
        EXPECT_EQ(sizeText(now->embeddedPrintSize()), c.print) << c.title;
        EXPECT_EQ(sizeText(KRBookController::cutSheetPhotoRect().size), c.print) << c.title;
        EXPECT_EQ(now->album(), shown->localPrintAlbum()) << c.title;
        EXPECT_EQ(shown->localPrintAlbum()->bookIfLoaded(), now) << c.title;
        EXPECT_EQ(shown->currentPage(), now->pageAtIndex(0)) << c.title;
        EXPECT_EQ(label(), c.label) << c.title;
        EXPECT_EQ(str(now->bookTemplate()->bundleName()), "Matte") << "the theme chosen in the panel";
        EXPECT_TRUE(dynamic_cast<KRCutSheetView *>(shown->bookView())) << c.title;
        EXPECT_TRUE(shown->bookView()->isSecondaryView());
        EXPECT_FALSE(KRBookController::autoPageRotationEnabled()) << c.title;
    }
    EXPECT_EQ(sheets->pageCount(), 2u) << "the open project stays as it was";
    EXPECT_EQ(mController->book(), sheets.get());
}

// A4 (595 x 842, printable 559 x 806; across, 824 x 577): the whole printable
// area takes a sheet laid across; 4 x 6 prints go two a sheet on the sheet
// stood upright (1 x 1 across, 1 x 2 upright).
TEST_F(CutSheetPreview, APaperChangeReachesThePreview) {
    mController->_populatePrinterMenu();
    openProject(7);
    mController->selectTheme(nullptr);
    KRCutSheetPreviewController *shown = preview();
    ASSERT_TRUE(shown);
    const struct {
        const char *photoSize;
        std::string sheetSize;
        size_t sheets;
    } cases[] = {{"Standard", "842x595", 7}, {"4 × 6", "595x842", 4}};
    for (const auto &c : cases) {
        choose(mController->cutSheetThemePaperSizePopup(), "Letter");
        choose(mController->cutSheetPhotoSizePopup(), c.photoSize);
        choose(mController->cutSheetThemePaperSizePopup(), "A4");
        EXPECT_EQ(sizeText(KRBookController::cutSheetPaperSize()), "595x842");
        EXPECT_EQ(str(mController->cutSheetPhotoSizePopup()->titleOfSelectedItem()), c.photoSize);
        ASSERT_TRUE(shown->book());
        EXPECT_EQ(shown->book()->pageCount(), c.sheets) << c.photoSize;
        EXPECT_EQ(sheetSize(shown->book()), c.sheetSize) << c.photoSize;
        EXPECT_EQ(label(), "Page 1 of " + std::to_string(c.sheets));
    }
}

// A contact-sheet theme chosen in the list: never embedded, the paper's size,
// four photos a sheet; the photo size hides.
TEST_F(CutSheetPreview, AContactSheetThemeTakesThePaperSize) {
    mController->_populatePrinterMenu();
    openProject(7);
    mController->selectTheme(nullptr);
    KRCutSheetPreviewController *shown = preview();
    ASSERT_TRUE(shown);
    NSTableView *table = mController->cutSheetThemeTable();
    ASSERT_EQ(mController->numberOfRowsInTableView(table), 3);  // Glossy, Matte, Contact
    table->selectRow(2, false);
    selectionChanged(table);
    KRBook *now = shown->book();
    ASSERT_TRUE(now);
    EXPECT_TRUE(now->themeIsContactSheet());
    EXPECT_EQ(sizeText(now->bookSize()), "612x792");
    EXPECT_EQ(now->pageCount(), 2u);
    EXPECT_EQ(label(), "Page 1 of 2");
    EXPECT_TRUE(mController->cutSheetPhotoSizePopup()->isHidden());

    table->selectRow(0, false);
    selectionChanged(table);
    ASSERT_TRUE(shown->book());
    EXPECT_EQ(str(shown->book()->bookTemplate()->bundleName()), "Glossy");
    EXPECT_FALSE(mController->cutSheetPhotoSizePopup()->isHidden());
}

// The shared secondary image manager asks the preview while it lives, never after.
TEST_F(CutSheetPreview, TheSecondaryImageManagerForgetsAPreviewThatWent) {
    mController->resetCutSheetThemePanel();
    KRCutSheetPreviewController *shown = preview();
    ASSERT_TRUE(shown);
    EXPECT_EQ(KRBookController::secondaryImageMgr()->delegate(), static_cast<KRImageMgrDelegate *>(shown));
    mController = nullptr;  // the editor goes, and its preview with it
    EXPECT_EQ(KRBookController::secondaryImageMgr()->delegate(), nullptr);
}

// With no row selected, the first theme of the first category is the one used.
TEST_F(CutSheetPreview, WithoutASelectedRowTheFirstThemeIsUsed) {
    openProject(2);
    mController->selectTheme(nullptr);
    KRCutSheetPreviewController *shown = preview();
    ASSERT_TRUE(shown);
    mController->cutSheetThemeTable()->deselectAll(nullptr);
    Ref<KRTemplate> chosen = shown->selectedTheme();
    ASSERT_TRUE(chosen);
    EXPECT_EQ(str(chosen->bundleName()), "Glossy");
    mController->cutSheetThemeTable()->selectRow(1, false);
    EXPECT_EQ(str(shown->selectedTheme()->bundleName()), "Matte");
}

TEST_F(CutSheetPreview, CancelPutsThePanelsChoicesBackAndTheProjectStays) {
    mController->_populatePrinterMenu();
    openProject(7);
    KRBookController::setCutSheetPaperSize({612, 792});
    mController->selectTheme(nullptr);
    KRCutSheetPreviewController *shown = preview();
    ASSERT_TRUE(shown);
    choose(mController->cutSheetThemePaperSizePopup(), "A4");
    choose(mController->cutSheetPhotoSizePopup(), "Wallet");
    ASSERT_EQ(sizeText(KRBookController::cutSheetPhotoRect().size), "180x252");
    mController->cancelCutSheetThemeSelection(nullptr);
    EXPECT_FALSE(mWindow->attachedSheet());
    EXPECT_EQ(sizeText(KRBookController::cutSheetPaperSize()), "612x792");
    EXPECT_EQ(sizeText(KRBookController::cutSheetPhotoRect().size), "216x288");
    EXPECT_FALSE(shown->book()) << "the preview lets go";
    EXPECT_TRUE(keysOf(shown->localPrintAlbum()).empty());
    EXPECT_EQ(owner->bookIfLoaded(), sheets.get());
    EXPECT_EQ(mController->book(), sheets.get());
    EXPECT_EQ(sheetPhotos(sheets.get()), (std::vector<std::string>{"1 2 3 4 5 6", "7"}));
}

// A new cut sheet of the selected photos 2, 4 and 5 in 4 x 6 prints, two a
// sheet: OK hands it to the library's print album, which is shown.
TEST_F(CutSheetPreview, OKMakesACutSheetProjectOfTheSelectedPhotos) {
    AlbumMgr albums(nullptr, nullptr);
    window.albums = &albums;
    auto print = makeRef<PrintAlbum>();
    print->setGroup(kPrinterGroup);
    albums.addAlbum(print, nullptr);
    photos(5);
    KRPhotoList selection;
    for (Key key : {2, 4, 5}) selection.insertPhoto(store->photoForKey(key), false, selection.count(), false, false);
    mController->resetCutSheetThemePanel();
    mController->prepareForNewCutSheetWithSelection(&selection);
    KRCutSheetPreviewController *shown = preview();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->cutSheetThemePanelPrintingDisabled());
    EXPECT_EQ(shown->controller(), static_cast<ImportArchiveController *>(&window));
    ASSERT_TRUE(shown->book());
    EXPECT_EQ(label(), "Page 1 of " + std::to_string(shown->book()->pageCount()));
    choose(mController->cutSheetThemePaperSizePopup(), "Letter");
    choose(mController->cutSheetPhotoSizePopup(), "4 × 6");
    Ref<KRBook> made(shown->book());
    ASSERT_TRUE(made);
    EXPECT_EQ(sheetPhotos(made.get()), (std::vector<std::string>{"2 4", "5"}));

    mController->_selectCutSheetThemeCompleted(nullptr, 1);
    EXPECT_EQ(print->bookIfLoaded(), made.get());
    EXPECT_EQ(made->album(), print.get());
    EXPECT_EQ(keysOf(print.get()), (std::vector<Key>{2, 4, 5}));
    EXPECT_EQ(print->productType(), KRBookController::kCutSheetProduct);
    EXPECT_EQ(sizeText(print->paperSize()), "612x792");
    EXPECT_EQ(sizeText(print->photoRect().size), "288x432");
    EXPECT_EQ(window.selected, print.get());
    EXPECT_FALSE(shown->book());
    print->prepareForRelease();
}

// Without a project a rebuild does nothing; a photo the size of the paper
// makes the preview the project of prints itself, one photo a print.
TEST_F(CutSheetPreview, ARebuildWithoutEmbeddingShowsThePrintsThemselves) {
    photos(3);
    mController->resetCutSheetThemePanel();
    KRCutSheetPreviewController *shown = preview();
    ASSERT_TRUE(shown);
    shown->recreateBook(true);
    EXPECT_FALSE(shown->book());
    shown->localPrintAlbum()->addUniqueWithArray({1, 2, 3}, false);
    Ref<KRBook> start = KRBook::initWithAlbum(shown->localPrintAlbum(), KRTemplate::defaultPrintingTheme());
    start->setDB(store.get());
    shown->setBook(start.get());
    KRBookController::setCutSheetPaperSize({612, 792});
    KRBookController::setCutSheetPhotoRect({{0, 0}, {612, 792}});
    shown->recreateBook(true);
    KRBook *now = shown->book();
    ASSERT_TRUE(now);
    EXPECT_NE(now, start.get());
    EXPECT_EQ(now->pageCount(), 3u);
    EXPECT_EQ(sizeText(now->bookSize()), "612x792");
    EXPECT_EQ(sizeText(now->embeddedPrintSize()), "0x0") << "not embedded";
    EXPECT_EQ(now->album(), shown->localPrintAlbum());
    EXPECT_EQ(label(), "Page 1 of 3");
}

// The rotate argument: while rotating, a print keeps the orientation of its
// theme page (across), so its cell on the one-a-sheet sheet (792 x 612)
// stands as it is; without, the print takes the upright 4 x 6 size and is
// turned a quarter to lie across the sheet.
TEST_F(CutSheetPreview, TheRotateArgumentTurnsPrintsForTheirPhotos) {
    photos(3);
    owner->setPhotoLayoutPreference(KRBook::kOnePagePerSheet);
    mController->resetCutSheetThemePanel();
    KRCutSheetPreviewController *shown = preview();
    ASSERT_TRUE(shown);
    shown->localPrintAlbum()->addUniqueWithArray({1, 2, 3}, false);
    KRBookController::setCutSheetPaperSize({612, 792});
    KRBookController::setCutSheetPhotoRect({{0, 0}, {288, 432}});
    for (const auto &[rotate, turn] : {std::pair{true, 0.0}, std::pair{false, -90.0}}) {
        Ref<KRBook> start = KRBook::initWithAlbum(shown->localPrintAlbum(), KRTemplate::defaultPrintingTheme());
        start->setDB(store.get());
        start->setAlbum(owner.get());  // the project's album decides the photo layout
        shown->setBook(start.get());
        shown->recreateBook(rotate);
        KRBook *now = shown->book();
        ASSERT_TRUE(now);
        EXPECT_EQ(now->pageCount(), 3u) << rotate;
        EXPECT_EQ(sheetSize(now), "792x612") << rotate;
        for (const auto &sheet : now->pages()) {
            ASSERT_EQ(sheet->elements().size(), 1u);
            EXPECT_EQ(sheet->elements().front()->rotation(), turn) << rotate;
        }
        EXPECT_EQ(sheetPhotos(now), (std::vector<std::string>{"1", "2", "3"}));
        EXPECT_FALSE(KRBookController::autoPageRotationEnabled());
    }
}

// Landscape photos in a theme of square prints whose hole stands upright: a
// print turns for its photo (the hole then lying across) only while the
// preview rotates, and a square photo size never rotates, whatever asked.
TEST_F(CutSheetPreview, ASquarePhotoSizeNeverRotates) {
    const std::string path = booktest::writeTheme(
        generated(), "Upright", R"({"ProductType": "SimpleSheet", "DefaultCyclePages": ["Print"]})",
        R"({"Ranking": 99, "Width": 288, "Height": 288, "Pages": [{"PageDesignTag": "Print", "PageType": "Photo",
            "HoleCount": 1, "Elements": [{"Class": "KRImageElement", "X": 100, "Y": 100, "Width": 40, "Height": 50,
            "Orientation": "Portrait"}]}]})");
    booktest::writeFile(path + "/Contents/Resources/en.lproj/Localizable.strings",
                        "\"ThemeName\" = \"Upright Theme\";\n\"ThemeCategory\" = \"Prints\";\n");
    KRTemplate::_resetCatalogue();
    for (Key key : {21, 22}) addPhoto(key, 640, 480);
    owner->setPhotoLayoutPreference(KRBook::kOnePagePerSheet);
    mController->resetCutSheetThemePanel();
    KRCutSheetPreviewController *shown = preview();
    ASSERT_TRUE(shown);
    ASSERT_EQ(str(shown->selectedTheme()->bundleName()), "Upright");
    shown->localPrintAlbum()->addUniqueWithArray({21, 22}, false);
    KRBookController::setCutSheetPaperSize({612, 792});
    const struct {
        NSSize photo;
        bool rotate;
        const char *hole;
    } cases[] = {
        {{288, 432}, true, "Landscape"},
        {{288, 432}, false, "Portrait"},
        {{288, 288}, true, "Portrait"},
        {{288, 288}, false, "Portrait"},
    };
    for (const auto &c : cases) {
        KRBookController::setCutSheetPhotoRect({{0, 0}, c.photo});
        Ref<KRBook> start = KRBook::initWithAlbum(shown->localPrintAlbum(), KRTemplate::defaultPrintingTheme());
        start->setDB(store.get());
        start->setAlbum(owner.get());
        shown->setBook(start.get());
        shown->recreateBook(c.rotate);
        KRBook *now = shown->book();
        ASSERT_TRUE(now);
        ASSERT_EQ(now->pageCount(), 2u) << sizeText(c.photo) << c.rotate;
        for (const auto &sheet : now->pages()) {
            ASSERT_EQ(sheet->orderedHoleElements().size(), 1u);
            EXPECT_EQ(str(sheet->orderedHoleElements().front()->orientation()), c.hole)
                << sizeText(c.photo) << " " << c.rotate;
        }
        EXPECT_FALSE(KRBookController::autoPageRotationEnabled());
    }
}

// Re-laying a project out on a theme: 4 x 6 prints one a sheet on letter
// paper (turned upright for the upright prints); a cycle page laid across
// turns the prints across (sheets stay across); a contact sheet and a photo
// the size of the paper are not embedded.
TEST_F(CutSheetPreview, RelayoutBookLaysTheAlbumsPhotosOnTheTheme) {
    photos(3);
    mController->resetCutSheetThemePanel();
    KRCutSheetPreviewController *shown = preview();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->relayoutBook(nullptr, nullptr, 0));
    auto project = KRBook::init();
    project->setAlbum(owner.get());
    project->setDB(store.get());
    Ref<KRTemplate> matte = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName("Matte"_ns));
    Ref<KRTemplate> contact = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName("Contact"_ns));
    ASSERT_TRUE(matte && contact);
    // The theme's print design laid across.
    Ref<KRPage> across = KRPage::initWithPage(matte->prototype()->pageWithPageDesign("Print"_ns).get(), matte->prototype());
    across->setPageSize({432, 288}, false);

    const struct {
        const char *name;
        KRTemplate *theme;
        KRPage *cycle;
        NSSize photo;
        size_t pages;
        std::string size, print;
    } cases[] = {
        {"upright prints", matte.get(), nullptr, {288, 432}, 3, "612x792", "288x432"},
        {"cycle page across", matte.get(), across.get(), {288, 432}, 3, "792x612", "432x288"},
        {"contact sheet", contact.get(), nullptr, {288, 432}, 1, "612x792", "0x0"},
        {"photo is the paper", matte.get(), nullptr, {612, 792}, 3, "612x792", "0x0"},
    };
    KRBookController::setCutSheetPaperSize({612, 792});
    for (const auto &c : cases) {
        KRBookController::setCutSheetPhotoRect({{0, 0}, c.photo});
        c.theme->setCustomCyclePage(c.cycle);
        Ref<KRBook> made = shown->relayoutBook(project.get(), c.theme, KRBook::kOnePagePerSheet);
        c.theme->setCustomCyclePage(nullptr);
        ASSERT_TRUE(made) << c.name;
        EXPECT_EQ(made->pageCount(), c.pages) << c.name;
        EXPECT_EQ(sheetSize(made.get()), c.size) << c.name;
        EXPECT_EQ(sizeText(made->embeddedPrintSize()), c.print) << c.name;
        EXPECT_FALSE(KRBookController::autoPageRotationEnabled()) << c.name;
    }
    Ref<KRBook> fallback = shown->relayoutBook(project.get(), nullptr, KRBook::kOnePagePerSheet);
    ASSERT_TRUE(fallback);
    EXPECT_EQ(str(fallback->bookTemplate()->bundleName()), "Glossy") << "the default printing theme";
}

}  // namespace

// The cut-sheet theme sheet of an open project over a preview editor the
// test installs: the copy the preview shows, the sheet's printer, paper and
// photo size put back on Cancel, the preview project handed to the print
// album on OK; new cut-sheet projects prepared for a selection; multi-up
// sheets laid out anew from their cells (sheet counts worked out by hand);
// the default printing theme.
#include "BookProjectSupport.h"
#include "tests/Book/EditorTestSupport.h"
#include "tests/Book/FakeBookPrinters.h"
#include "ThemeTestSupport.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Book/Editor/BookHosts.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/KRBookPreviewController.h"
#include "Book/Elements/KRGridElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/PrintCore/PrintCore.h"
#include "tests/Browser/FakeArchiveHost.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <chrono>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

namespace {

using booktest::generated;
using booktest::home;
using booktest::writeContactTheme;
using booktest::writePrintTheme;
using book_test::ns;

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "(nil)"; }

// The main window as the editor sees it: its current album, its album
// manager, and the album it was asked to select.
struct FakeWindow : pvtest::FakeArchiveHost {
    Album *current = nullptr;
    AlbumMgr *albums = nullptr;
    DBAlbum *selected = nullptr;
    Album *currentAlbum() override { return current; }
    AlbumMgr *albumMgr() override { return albums; }
    void selectAlbum(DBAlbum *album) override { selected = album; }
};

// A preview editor that records what the main editor asks of it.
class FakePreview : public KRBookPreviewController {
public:
    PrintAlbum *localPrintAlbum() override {
        if (!local) local = makeRef<PrintAlbum>();
        return local.get();
    }
    void setDirectPrintingDisabled(bool flag) override {
        printingDisabled = flag;
        mCutSheetThemePanelPrintingDisabled = flag;  // as the output program's preview does
    }
    void setArchiveController(ArchiveControllerHost *controller) override { archive = controller; }
    void themeSelectionChanged(const id &) override { ++themeChanges; }
    KRBook *book() const override { return shown.get(); }
    void setBook(KRBook *project) override { shown = Ref<KRBook>(project); }
    bool loadCurrentBook() override {
        ++loads;
        return true;
    }
    void recreateBook(bool rotate) override { recreated.push_back(rotate); }
    // Records what it was asked to lay out and answers `relaid` (nil unless a test sets it).
    Ref<KRBook> relayoutBook(KRBook *project, KRTemplate *theme, int photoLayout) override {
        relayouts.push_back({project && project->album() ? project->album()->photoKeys() : std::vector<Key>{},
                             theme && theme->customCyclePage() ? theme->customCyclePage()->pageDesign() : nullptr,
                             theme && theme->customCyclePage() ? theme->customCyclePage()->pageSize() : NSZeroSize,
                             project ? project->bookSize() : NSZeroSize, photoLayout});
        return relaid;
    }
    struct Relayout {
        std::vector<Key> photos;
        Ref<NSString> design;
        NSSize designSize, sheetSize;
        int photoLayout;
    };
    std::vector<Relayout> relayouts;
    Ref<KRBook> relaid;

    Ref<PrintAlbum> local;
    Ref<KRBook> shown;
    bool printingDisabled = false;
    ArchiveControllerHost *archive = nullptr;
    int loads = 0;
    int themeChanges = 0;
    std::vector<bool> recreated;
};

struct FakePreviews : BookPreviewControllers {
    Ref<KRBookPreviewController> newPreviewController(KRBookController *main) override {
        ++made;
        given = main;
        preview = makeRef<FakePreview>();
        return preview;
    }
    Ref<FakePreview> preview;
    KRBookController *given = nullptr;
    int made = 0;
};

// A slider let go at once: its action runs while the mouse-up is the event in hand.
class ReleasedSlider : public NSSlider {
public:
    using NSSlider::NSSlider;
    void mouseDown(NSEvent *) override {}
    void mouseUp(NSEvent *) override { sendAction(action(), target()); }
};

std::vector<Key> keysOf(Album *album) { return album ? album->photoKeys() : std::vector<Key>{}; }

class EditorCutSheetTheme : public book_test::ProjectOnLibrary, protected booktest::EditorWindow {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        KRTemplate::_resetCatalogue();
        for (const char *key : {"LastPrinter", "LastPaper", "LastPaperName"})
            NSUserDefaults::standardUserDefaults()->removeObjectForKey(ns(key));
        ASSERT_TRUE(mSession.begin("krt-cutsheettheme", NSMakeSize(1024, 768)));
        openLibrary("editor-cutsheettheme");
        writePrintTheme("Glossy", 9);
        writePrintTheme("Matte", 5);
        BookPrinters::setShared(&printers);
        BookPreviewControllers::setShared(&previews);
        KRBookController::_resetCutSheetPrinting();
        KRBookController::setCutSheetPhotoLayout(KRBook::kSeveralPagesPerSheet);
        makeEditorWindow();
        mController->setController(&window);
        // The editor's layout goes into the window: its sheets run on it.
        mController->themePanel();
        mWindow->contentView()->addSubview(mController->parentView());
        owner = makeRef<PrintAlbum>();
        window.current = owner.get();
    }
    void TearDown() override {
        if (NSWindow *sheet = mWindow->attachedSheet()) NSApp->endSheet(sheet, 0);
        closeEditorWindow();
        book.reset();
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
    // The photos 1..n, portrait, in `list` in that order and, with the flag, in the album.
    void photos(int n, bool inAlbum = true) {
        list.removeAll();
        for (int k = 1; k <= n; ++k) {
            KRPhotoInfo *p = store->photoForKey(Key(k));
            if (!p) p = addPhoto(Key(k), 480, 640);
            if (inAlbum) owner->addPhoto(Key(k), false);
            list.insertPhoto(p, false, list.count(), false, false);
        }
    }
    // The album's project: 3 x 4 prints of the photos on letter paper,
    // several to a sheet, shown by the editor on its first sheet.
    void multiUpProject(const char *themeName, int n) {
        photos(n);
        theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns(themeName)));
        ASSERT_TRUE(theme);
        auto prints = KRBook::init();
        prints->setPhotoList(&list);
        prints->setDB(store.get());
        prints->buildOnTheme(theme, true);
        ASSERT_EQ(prints->pageCount(), size_t(n));
        sheets = KRBook::bookWithEmbeddedBook(prints.get(), {612, 792}, {{0, 0}, {216, 288}},
                                              KRBook::kSeveralPagesPerSheet);
        sheets->setPhotoList(&list);
        sheets->setDB(store.get());
        owner->setBook(sheets.get());
        mController->setBook(sheets.get());
        mController->setCurrentPage(sheets->pageAtIndex(0), true, false);
    }
    // Per sheet, the keys of the photos in its holes in hole order ("-" empty).
    std::vector<std::string> sheetPhotos() const {
        std::vector<std::string> out;
        for (const auto &page : mController->book()->pages()) {
            std::string s;
            for (KRPageElement *hole : page->orderedHoleElements()) {
                KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo());
                s += (s.empty() ? "" : " ") + (photo ? std::to_string(photo->key()) : std::string("-"));
            }
            out.push_back(s);
        }
        return out;
    }
    FakePreview *preview() { return previews.preview.get(); }
    // A print album in the window's albums, and the cut-sheet panel opened
    // over a three-photo multi-up project.
    Ref<PrintAlbum> openCutSheetPanelOverAPrintAlbum(AlbumMgr &albums) {
        window.albums = &albums;
        auto print = makeRef<PrintAlbum>();
        print->setGroup(kPrinterGroup);
        albums.addAlbum(print, nullptr);
        multiUpProject("Matte", 3);
        mController->createCutSheetProject();
        return print;
    }

    fixtures::VirtualScreenSession mSession;
    booktest::FakePrinters printers;
    FakePreviews previews;
    FakeWindow window;
    Ref<PrintAlbum> owner;
    Ref<KRTemplate> theme;
    Ref<KRBook> sheets;
    KRPhotoList list;
};

// A theme of photos at their own size: a design chosen for a sheet lays the
// sheet's photos out anew, as a scratch project of the sheet's size on a
// copy of the design turned the way its entry shows it (tag 1: upright), and
// the first sheet of that takes the old sheet's place. The scratch sheet lies
// the way the design's elements do.
TEST_F(EditorCutSheetTheme, ADesignOfAPhotoSizeThemeLaysTheSheetsPhotosOutAnew) {
    const std::string path = booktest::writeTheme(
        generated(), "AtSize",
        R"({"ProductType": "SimpleSheet", "DefaultCyclePages": ["Print"], "PageScalingMethod": "ScaleToPhotoSize"})",
        std::string(R"({"Width": 216, "Height": 288, "Pages": [)") + booktest::photoPageDesign("Print", 1) + ", " +
            booktest::photoPageDesign("Other", 1) + "]}");
    booktest::writeFile(path + "/Contents/Resources/en.lproj/Localizable.strings",
                        "\"ThemeName\" = \"AtSize Theme\";\n\"ThemeCategory\" = \"Prints\";\n");
    multiUpProject("AtSize", 3);
    ASSERT_EQ(theme->contentScalingMethod(), 6);
    ASSERT_TRUE(sheets->pageAtIndex(0)->hasGroupElements());
    ASSERT_NE(mController->themePreviewBookController(), nullptr);
    auto relaid = KRBook::init();
    Ref<KRPage> result = KRPage::initWithPage(theme->prototype()->pageWithPageDesign(ns("Print")).get(), relaid.get());
    result->setPageDesign(ns("Relaid"));
    relaid->addPage(result);
    preview()->relaid = relaid;
    const size_t count = sheets->pageCount();
    const NSSize sheetSize = sheets->pageAtIndex(0)->pageSize();
    auto entry = makeRef<NSMenuItem>();
    entry->setRepresentedObject(id(theme->prototype()->pageWithPageDesign(ns("Other")).get()));
    entry->setTag(0);
    mController->selectPageDesign(id(entry.get()));
    ASSERT_EQ(preview()->relayouts.size(), 1u);
    const auto &asked = preview()->relayouts.front();
    EXPECT_EQ(asked.photos, (std::vector<Key>{1, 2, 3})) << "the sheet's photos in hole order";
    EXPECT_EQ(str(asked.design), "Other");
    EXPECT_EQ(asked.designSize, (NSSize{288, 216})) << "an upright design turned for a tag of 0";
    // The design's one hole (50 x 40) lies across, the 612 x 792 sheet upright: the scratch sheet is turned.
    EXPECT_EQ(asked.sheetSize, (NSSize{sheetSize.height, sheetSize.width}));
    EXPECT_EQ(theme->customCyclePage(), nullptr) << "the custom cycle page is cleared again";
    EXPECT_EQ(sheets->pageCount(), count);
    EXPECT_EQ(str(sheets->pageAtIndex(0)->pageDesign()), "Relaid");
    EXPECT_EQ(mController->currentPage(), sheets->pageAtIndex(0));
    EXPECT_EQ(str(theme->prototype()->pageWithPageDesign(ns("Other"))->pageDesign()), "Other");
    EXPECT_EQ(theme->prototype()->pageWithPageDesign(ns("Other"))->pageSize(), (NSSize{216, 288}))
        << "the theme's own design is not turned";
}

// Six 3 x 4 prints go on a letter sheet: in the area 774 x 594 (the sheet
// less 18) the upright grid holds 2 x 2 of 288 x 216, the turned one 2 x 3,
// so the sheet turns to 612 x 792 and takes six.
TEST_F(EditorCutSheetTheme, TheSheetShowsACopyAndCancelPutsThePrintingBack) {
    printers.printers.push_back(std::make_shared<booktest::FakePrinter>(
        "Office", true, std::vector<booktest::Paper>{{"Letter", 612, 792, 18}}));
    printers.printers.push_back(std::make_shared<booktest::FakePrinter>(
        "Studio", false, std::vector<booktest::Paper>{{"A4", 595, 842, 18}}));
    mController->_populatePrinterMenu();
    multiUpProject("Matte", 7);
    ASSERT_EQ(sheets->pageCount(), 2u);
    EXPECT_EQ(sheets->bookSize().width, 612);
    EXPECT_EQ(sheets->bookSize().height, 792);

    mController->selectTheme(nullptr);
    ASSERT_EQ(mWindow->attachedSheet(), mController->cutSheetThemePanel());
    EXPECT_EQ(mController->activeThemePanel(), mController->cutSheetThemePanel());
    EXPECT_EQ(KRBookController::cutSheetPaperSize().width, 612);
    EXPECT_EQ(KRBookController::cutSheetPaperSize().height, 792);
    EXPECT_EQ(KRBookController::cutSheetPhotoRect().size.width, 216) << "the size of the first sheet's first cell";
    EXPECT_EQ(KRBookController::cutSheetPhotoRect().size.height, 288);
    EXPECT_EQ(mController->cutSheetThemeTable()->selectedRow(), 1) << "the project's theme, after Glossy";
    ASSERT_EQ(previews.made, 1);
    EXPECT_EQ(previews.given, mController.get());
    FakePreview *shown = preview();
    ASSERT_TRUE(shown->shown);
    EXPECT_NE(shown->shown.get(), sheets.get());
    EXPECT_EQ(shown->shown->pageCount(), 2u);
    EXPECT_EQ(shown->shown->album(), shown->local.get());
    EXPECT_EQ(shown->local->bookIfLoaded(), shown->shown.get());
    EXPECT_EQ(keysOf(shown->local.get()), (std::vector<Key>{1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(shown->mainController(), mController.get());
    EXPECT_EQ(shown->loads, 1);
    EXPECT_TRUE(shown->printingDisabled);

    // Another printer and paper, then Cancel: printer, sheet and photo size come back.
    NSPopUpButton *printerPopup = mController->cutSheetThemePrinterPopup();
    printerPopup->menu()->performActionForItemAtIndex(1);
    ASSERT_EQ(str(KRBookController::currentPrinter()->name()), "Studio");
    EXPECT_EQ(KRBookController::cutSheetPaperSize().width, 595);
    mController->cancelCutSheetThemeSelection(nullptr);
    EXPECT_FALSE(mWindow->attachedSheet());
    EXPECT_EQ(str(KRBookController::currentPrinter()->name()), "Office");
    EXPECT_EQ(KRBookController::cutSheetPaperSize().width, 612);
    EXPECT_EQ(KRBookController::cutSheetPaperSize().height, 792);
    EXPECT_EQ(KRBookController::cutSheetPhotoRect().size.width, 216);
    EXPECT_EQ(KRBookController::cutSheetPhotoRect().size.height, 288);
    auto *paper = kr_cast<PMPaper>(KRBookController::currentPaper().get());
    ASSERT_TRUE(paper);
    EXPECT_EQ(str(PMPaperGetName(paper)), "A4") << "the paper stays as chosen";
    EXPECT_FALSE(shown->shown);
    EXPECT_FALSE(shown->local->bookIfLoaded());
    EXPECT_TRUE(keysOf(shown->local.get()).empty());
    EXPECT_EQ(owner->bookIfLoaded(), sheets.get()) << "the album keeps its project";
    EXPECT_EQ(mController->book(), sheets.get());
}

// OK: the print album takes the preview's photos, layout and project, and is selected.
TEST_F(EditorCutSheetTheme, OKHandsThePreviewProjectToThePrintAlbum) {
    AlbumMgr albums(nullptr, nullptr);
    Ref<PrintAlbum> print = openCutSheetPanelOverAPrintAlbum(albums);
    ASSERT_EQ(mWindow->attachedSheet(), mController->cutSheetThemePanel());
    FakePreview *shown = preview();
    Ref<KRBook> previewProject = shown->shown;
    ASSERT_TRUE(previewProject);
    shown->local->setPhotoLayoutPreference(KRBook::kPageRepeatedOnSheet);
    mController->handleCutSheetThemeSelection(nullptr);
    EXPECT_FALSE(mWindow->attachedSheet());
    EXPECT_EQ(print->bookIfLoaded(), previewProject.get());
    EXPECT_EQ(previewProject->album(), print.get());
    EXPECT_EQ(keysOf(print.get()), (std::vector<Key>{1, 2, 3}));
    EXPECT_EQ(print->photoLayoutPreference(), KRBook::kPageRepeatedOnSheet);
    EXPECT_EQ(print->productType(), KRBookController::kCutSheetProduct);
    EXPECT_FALSE(print->photosAdded());
    EXPECT_EQ(print->paperSize().width, 612);
    EXPECT_EQ(mController->productType(), KRBookController::kCutSheetProduct);
    EXPECT_EQ(window.selected, print.get()) << "the main window is asked to show it";
    EXPECT_FALSE(shown->shown) << "the preview lets go";
    EXPECT_TRUE(keysOf(shown->local.get()).empty());
    print->prepareForRelease();
}

// Print in the open panel is its OK: the preview editor's print command
// hands the preview project to the print album instead of printing.
TEST_F(EditorCutSheetTheme, PrintInThePanelIsTheMainEditorsChoice) {
    AlbumMgr albums(nullptr, nullptr);
    Ref<PrintAlbum> print = openCutSheetPanelOverAPrintAlbum(albums);
    FakePreview *shown = preview();
    ASSERT_TRUE(shown && shown->printingDisabled);
    Ref<KRBook> previewProject = shown->shown;
    ASSERT_TRUE(previewProject);
    shown->printBook(nullptr);
    EXPECT_FALSE(mWindow->attachedSheet());
    EXPECT_EQ(print->bookIfLoaded(), previewProject.get());
    EXPECT_EQ(window.selected, print.get());
    print->prepareForRelease();
}

TEST_F(EditorCutSheetTheme, ANewCutSheetIsPreparedForTheSelection) {
    photos(3);
    mController->resetCutSheetThemePanel();  // as the main window does first
    mController->cutSheetThemeTable()->deselectAll(nullptr);
    mController->prepareForNewCutSheetWithSelection(&list);
    EXPECT_GT(mController->cutSheetThemePrinterPopup()->numberOfItems(), 0) << "the printer menu was built";
    EXPECT_EQ(mController->cutSheetThemeTable()->selectedRow(), 0);
    FakePreview *shown = preview();
    ASSERT_TRUE(shown);
    EXPECT_FALSE(shown->printingDisabled);
    EXPECT_EQ(shown->archive, &window);
    EXPECT_EQ(shown->mainController(), mController.get());
    EXPECT_EQ(keysOf(shown->local.get()), (std::vector<Key>{1, 2, 3}));
    ASSERT_TRUE(shown->shown);
    EXPECT_EQ(str(shown->shown->bookTemplate()->bundleName()), "Glossy") << "the default printing theme";
    EXPECT_TRUE(shown->shown->alwaysShowPlacard());
    EXPECT_EQ(shown->shown->album(), shown->local.get());
    EXPECT_EQ(shown->recreated, std::vector<bool>{true});
}

// A new cut sheet empties the second image manager and shows the page strip,
// both while it is prepared and once the panel's OK made the print album's project.
TEST_F(EditorCutSheetTheme, ANewCutSheetShowsThePageStripAndForgetsTheSecondImages) {
    AlbumMgr albums(nullptr, nullptr);
    mController->placeShelfForProductType(KRBookController::kCutSheetProduct);
    NSView *strip = mController->pageThumbView();
    ASSERT_TRUE(strip);
    photos(2);
    KROnscreenImageMgr *second = KRBookController::secondaryImageMgr();
    second->preloadPhoto(list.photoAtIndex(0), NSMakeSize(64, 64), 0, false);
    ASSERT_GT(second->numberOfImagesInCache(), 0u);
    mController->_showUnplacedPhotosView(false);
    ASSERT_TRUE(strip->isHidden());
    mController->resetCutSheetThemePanel();
    mController->prepareForNewCutSheetWithSelection(&list);
    EXPECT_EQ(second->numberOfImagesInCache(), 0u);
    EXPECT_FALSE(strip->isHidden());

    Ref<PrintAlbum> print = openCutSheetPanelOverAPrintAlbum(albums);
    ASSERT_EQ(mWindow->attachedSheet(), mController->cutSheetThemePanel());
    mController->_showUnplacedPhotosView(false);
    ASSERT_TRUE(strip->isHidden());
    mController->handleCutSheetThemeSelection(nullptr);
    EXPECT_EQ(window.selected, print.get());
    EXPECT_FALSE(strip->isHidden());
    print->prepareForRelease();
}

// The free-size fields are inches; a value of no usable size (none, negative,
// not a number, past 36 inches) leaves the project as it is.
TEST_F(EditorCutSheetTheme, TheWidthAndHeightFieldsSetThePaperInInches) {
    multiUpProject("Matte", 2);
    auto field = makeRef<NSTextField>(NSMakeRect(0, 0, 60, 22));
    const struct {
        bool width;
        double inches;
        NSSize size;
    } cases[] = {{true, 5, {360, 792}},   {false, 4, {360, 288}},         {true, 0, {360, 288}},
                 {false, -1, {360, 288}}, {true, double(NAN), {360, 288}}, {false, 37, {360, 288}},
                 {false, 36, {360, 2592}}};
    for (const auto &c : cases) {
        field->setDoubleValue(c.inches);
        if (c.width) mController->changeBookWidth(id(field.get()));
        else mController->changeBookHeight(id(field.get()));
        const NSSize size = mController->book()->bookSize();
        EXPECT_EQ(size.width, c.size.width) << c.inches;
        EXPECT_EQ(size.height, c.size.height) << c.inches;
    }
}

// Another print theme lays the sheets out anew from the album's photos, each once.
TEST_F(EditorCutSheetTheme, AnotherPrintThemeRefillsTheSheetsFromTheAlbum) {
    multiUpProject("Matte", 3);
    Ref<KRTemplate> glossy = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Glossy")));
    ASSERT_TRUE(glossy);
    mController->_changeTheme(glossy.get(), KRBookController::kCutSheetProduct);
    KRBook *project = mController->book();
    ASSERT_TRUE(project);
    EXPECT_EQ(str(project->bookTemplate()->bundleName()), "Glossy");
    std::multiset<Key> placed;
    for (const auto &page : project->pages())
        for (KRPageElement *hole : page->holeElements())
            if (KRPhotoInfo *photo = KRPhotoInfoFromObject(hole->photoInfo())) placed.insert(photo->key());
    EXPECT_EQ(placed, (std::multiset<Key>{1, 2, 3}));
    EXPECT_EQ(mController->currentPage(), project->firstPage());
    ASSERT_TRUE(mWindow->undoManager()->canUndo());
    EXPECT_EQ(str(mWindow->undoManager()->undoActionName()), "Change Theme");
}

// Without a preview editor the sheet still runs; OK makes nothing. The
// editor is loaded anew: its set-up already asks for the preview editor.
TEST_F(EditorCutSheetTheme, WithoutAPreviewEditorTheSheetRunsAlone) {
    BookPreviewControllers::setShared(nullptr);
    closeEditorWindow();
    makeEditorWindow();
    mController->setController(&window);
    mController->themePanel();
    mWindow->contentView()->addSubview(mController->parentView());
    multiUpProject("Matte", 2);
    mController->selectTheme(nullptr);
    ASSERT_EQ(mWindow->attachedSheet(), mController->cutSheetThemePanel());
    mController->handleCutSheetThemeSelection(nullptr);
    EXPECT_FALSE(mWindow->attachedSheet());
    EXPECT_EQ(owner->bookIfLoaded(), sheets.get());
    EXPECT_FALSE(mController->themePreviewBookController());
}

// The cells flow again from the album's photos: six a sheet, the last
// sheet holding the rest, the photos in album order.
TEST_F(EditorCutSheetTheme, AMultiUpRebuildLaysTheAlbumsPhotosOutSixToASheet) {
    const struct Case {
        int photos;
        std::vector<std::string> sheets;
    } cases[] = {
        {7, {"1 2 3 4 5 6", "7"}},
        {12, {"1 2 3 4 5 6", "7 8 9 10 11 12"}},
        {5, {"1 2 3 4 5"}},
    };
    for (const Case &c : cases) {
        multiUpProject("Matte", 7);
        photos(c.photos, false);
        sheets->setPhotoList(&list);
        mWindow->undoManager()->registerUndoWithTarget(id(mController.get()), SEL("undoBookChange:"),
                                                       id(NSDictionary::dictionary()));
        mController->_rebuildMultiUpBook(true);
        KRBook *now = mController->book();
        ASSERT_TRUE(now) << c.photos;
        EXPECT_NE(now, sheets.get()) << c.photos;
        EXPECT_EQ(owner->bookIfLoaded(), now) << c.photos;
        EXPECT_EQ(now->album(), owner.get());
        EXPECT_EQ(sheetPhotos(), c.sheets) << c.photos;
        EXPECT_EQ(now->bookSize().width, 612) << c.photos;
        EXPECT_EQ(now->bookSize().height, 792) << c.photos;
        EXPECT_EQ(now->embeddedPrintSize().width, 216);
        EXPECT_EQ(mController->currentPage(), now->pageAtIndex(0));
        ASSERT_TRUE(now->defaultLayoutPage());
        for (KRPageElement *hole : now->defaultLayoutPage()->holeElements()) EXPECT_FALSE(hole->photoInfo());
        EXPECT_FALSE(mWindow->undoManager()->canUndo()) << "entries of the old sheets are dropped";
        EXPECT_FALSE(KRBookController::autoPageRotationEnabled());
        owner->setBook(nullptr);
        owner->removeAll();
    }
}

// New cells repeat the last cell, or with a new layout the theme's first
// cycle design ("Pair", two photos a cell): seven photos in three old cells
// and two new ones fit one sheet of six cells.
TEST_F(EditorCutSheetTheme, ANewLayoutGivesNewCellsTheThemesCycleDesign) {
    const std::string path = booktest::writeTheme(
        generated(), "Duo", R"({"ProductType": "SimpleSheet", "DefaultCyclePages": ["Pair"]})",
        R"({"Width": 216, "Height": 288, "Pages": [)" + booktest::photoPageDesign("Print", 1) + ", " +
            booktest::photoPageDesign("Pair", 2) + "]}");
    booktest::writeFile(path + "/Contents/Resources/en.lproj/Localizable.strings",
                        "\"ThemeName\" = \"Duo Theme\";\n\"ThemeCategory\" = \"Prints\";\n");
    KRTemplate::_resetCatalogue();
    theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName("Duo"_ns));
    ASSERT_TRUE(theme);
    const struct {
        bool keepCycle;
        std::vector<std::string> sheets;
    } cases[] = {{true, {"1 2 3 4 5 6", "7"}}, {false, {"1 2 3 4 5 6 7"}}};
    for (const auto &c : cases) {
        photos(3, false);
        auto prints = KRBook::init();
        prints->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
        prints->setProductTypeCode(theme->productTypeCode());
        prints->setDB(store.get());
        for (KRPhotoInfo *photo : list.photos()) {
            Ref<KRPage> page = KRPage::initWithPage(theme->prototype()->pageWithPageDesign("Print"_ns).get(), prints.get());
            page->nextHole()->fillHole(KRPhotoInfoObject(photo));
            prints->addPage(page);
        }
        sheets = KRBook::bookWithEmbeddedBook(prints.get(), {612, 792}, {{0, 0}, {216, 288}},
                                              KRBook::kSeveralPagesPerSheet);
        photos(7, false);
        sheets->setPhotoList(&list);
        sheets->setDB(store.get());
        owner->setBook(sheets.get());
        mController->setBook(sheets.get());
        mController->setCurrentPage(sheets->pageAtIndex(0), true, false);
        ASSERT_EQ(sheetPhotos(), std::vector<std::string>{"1 2 3"});
        mController->_rebuildMultiUpBook(c.keepCycle);
        EXPECT_EQ(sheetPhotos(), c.sheets) << c.keepCycle;
        EXPECT_FALSE(theme->customCyclePage());
    }
}

// Photos the print album received while away: multi-up sheets are laid out
// anew, sheets of one print each get a sheet per photo; the flag clears.
TEST_F(EditorCutSheetTheme, PhotosAddedWhileAwayAreLaidOutWhenTheViewComesBack) {
    multiUpProject("Matte", 7);
    photos(13, false);
    sheets->setPhotoList(&list);
    owner->setPhotosAdded(true);
    mController->viewWasInstalled();
    EXPECT_EQ(sheetPhotos(), (std::vector<std::string>{"1 2 3 4 5 6", "7 8 9 10 11 12", "13"}));
    EXPECT_FALSE(owner->photosAdded());
    mController->viewWasRemoved();

    photos(3, false);
    auto single = KRBook::init();
    single->setPhotoList(&list);
    single->setDB(store.get());
    single->buildOnTheme(theme, true);
    owner->setBook(single.get());
    mController->setBook(single.get());
    mController->setCurrentPage(single->pageAtIndex(0), true, false);
    ASSERT_EQ(sheetPhotos(), (std::vector<std::string>{"1", "2", "3"}));
    photos(5, false);
    single->setPhotoList(&list);
    owner->setPhotosAdded(true);
    mController->viewWasInstalled();
    EXPECT_EQ(sheetPhotos(), (std::vector<std::string>{"1", "2", "3", "4", "5"}));
    EXPECT_FALSE(owner->photosAdded());
    EXPECT_FALSE(theme->customCyclePage());
    mController->viewWasRemoved();
}

// Grid 500 x 400. Cells of 100 x 80 (aspect 1.25) at 5 columns: height
// 500 / 5 / 1.25 = 80, 400 / 80 = 5 rows, 25 holes: one sheet for seven photos.
// Cells of 10 x 1000 at 2 columns: height 25000, no row fits, 1 row kept:
// two holes a sheet, four sheets.
TEST_F(EditorCutSheetTheme, TheColumnSliderRelaysTheContactSheetOnRelease) {
    writeContactTheme();
    KRTemplate::_resetCatalogue();
    photos(7);
    theme = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName("Contact"_ns));
    ASSERT_TRUE(theme && theme->isContactSheet());
    book->takeValuesFromDictionary(NSDictionary::dictionary(), theme.get());
    book->setPhotoList(&list);
    book->buildOnTheme(theme, false);
    ASSERT_EQ(book->pageCount(), 2u) << "four cells a sheet";
    owner->setBook(book.get());
    mController->setBook(book.get());
    mController->setCurrentPage(book->pageAtIndex(0), true, false);
    auto text = makeRef<NSTextField>(NSMakeRect(300, 10, 60, 22));
    auto slider = makeRef<ReleasedSlider>(NSMakeRect(20, 10, 200, 22));
    slider->setMinValue(1);
    slider->setMaxValue(10);
    slider->setTarget(mController.get());
    slider->setAction(SEL("changeContactSheetColumns:"));
    mWindow->contentView()->addSubview(slider);
    mWindow->contentView()->addSubview(text);
    mWindow->makeKeyAndOrderFront(nullptr);
    mController->setContactSheetColumnText(text.get());
    auto columns = [&] {
        auto *grid = dynamic_cast<KRGridElement *>(book->firstPage()->gridElements().front().get());
        return std::to_string(grid->numberOfRows()) + "x" + std::to_string(grid->numberOfColumns());
    };
    const struct {
        NSSize cell;
        int columns;
        std::string grid;
        size_t pages;
    } cases[] = {{{100, 80}, 5, "5x5", 1}, {{10, 1000}, 2, "1x2", 4}};
    for (const auto &c : cases) {
        book->setDefaultContactSheetCellSize(c.cell);
        const std::string before = columns();
        ASSERT_NE(before, c.grid);
        slider->setIntValue(c.columns);
        // Moved, not released: only the number shows.
        mController->changeContactSheetColumns(id(slider.get()));
        EXPECT_EQ(text->intValue(), c.columns);
        EXPECT_EQ(columns(), before) << "the grid waits for the release";
        EXPECT_TRUE(book->notificationIsActive());
        mSession.screen->clickView(slider.get());
        EXPECT_EQ(columns(), c.grid) << c.columns;
        EXPECT_EQ(book->pageCount(), c.pages) << c.columns;
        int filled = 0;
        for (const auto &page : book->pages())
            for (KRPageElement *hole : page->holeElements()) filled += hole->photoInfo() ? 1 : 0;
        EXPECT_EQ(filled, 7) << "every photo in a cell";
        EXPECT_EQ(book->firstPage()->totalHoleCount(), std::stoi(c.grid) * c.columns);
        EXPECT_TRUE(KRBookController::undoRegistrationEnabled());
        ASSERT_TRUE(mWindow->undoManager()->canUndo());
        EXPECT_EQ(str(mWindow->undoManager()->undoActionName()), "Change Columns");
    }
    // One step back: the 5 x 5 sheet.
    mWindow->undoManager()->undo();
    EXPECT_EQ(columns(), "5x5");
    EXPECT_EQ(book->pageCount(), 1u);
}

// A contact-sheet theme takes no photo size: the pop-up and its label hide.
TEST_F(EditorCutSheetTheme, ContactSheetThemesHideThePhotoSize) {
    writeContactTheme();
    KRTemplate::_resetCatalogue();
    mController->resetCutSheetThemePanel();
    NSTableView *table = mController->cutSheetThemeTable();
    ASSERT_EQ(mController->numberOfRowsInTableView(table), 3);  // Glossy, Matte, Contact by ranking
    for (const auto &[row, hidden] : {std::pair{2, true}, std::pair{0, false}}) {
        table->selectRow(row, false);
        mController->updateCutSheetThemeControls(nullptr);
        EXPECT_EQ(mController->cutSheetPhotoSizePopup()->isHidden(), hidden) << row;
        EXPECT_EQ(mController->cutSheetPhotoSizePopupLabel()->isHidden(), hidden) << row;
    }
    EXPECT_EQ(str(mController->cutSheetPhotoSizePopupLabel()->stringValue()), "Photo size:");
}

// The printing choices sit in the sheet under its preview, the contact
// sheets' group shown in place of the photo size.
TEST_F(EditorCutSheetTheme, ThePrintingChoicesAreInTheSheetUnderThePreview) {
    writeContactTheme();
    KRTemplate::_resetCatalogue();
    mController->resetCutSheetThemePanel();
    auto *sheet = static_cast<NSWindow *>(mController->cutSheetThemePanel());
    ASSERT_NE(sheet, nullptr);
    NSView *standard = mController->cutSheetStandardPrintControls();
    for (NSView *control : std::initializer_list<NSView *>{
             mController->cutSheetThemePrinterPopup(), mController->cutSheetThemePrinterLabel(),
             mController->cutSheetThemePaperSizePopup(), mController->cutSheetThemePaperTypePopup()}) {
        EXPECT_EQ(control->window(), sheet);
        EXPECT_EQ(control->superview(), standard);
    }
    NSView *custom = mController->cutSheetCustomControlView();
    EXPECT_EQ(mController->cutSheetPhotoSizePopup()->superview(), custom);
    EXPECT_EQ(standard->superview(), custom);
    EXPECT_EQ(custom->superview(), sheet->contentView());
    // Below the preview (300, 180, 280 x 192), inside the sheet's 600 x 420.
    EXPECT_LE(NSMaxY(custom->frame()), 180);
    EXPECT_GE(custom->frame().origin.y, 48) << "above the Cancel and OK buttons";
    EXPECT_LE(NSMaxX(custom->frame()), 600);

    NSTableView *table = mController->cutSheetThemeTable();
    ASSERT_EQ(mController->numberOfRowsInTableView(table), 3);  // Glossy, Matte, Contact
    for (const auto &[row, contact] : {std::pair{2, true}, std::pair{0, false}}) {
        table->selectRow(row, false);
        mController->updateCutSheetThemeControls(nullptr);
        EXPECT_EQ(mController->cutSheetContactSheetControls()->isHidden(), !contact) << row;
        EXPECT_EQ(mController->cutSheetPhotoSizePopup()->isHidden(), contact) << row;
    }
}

TEST_F(EditorCutSheetTheme, TheDefaultPrintingThemeIsTheFirstCutSheetTheme) {
    KRTemplate *first = KRTemplate::defaultPrintingTheme();
    ASSERT_TRUE(first);
    EXPECT_EQ(str(first->bundleName()), "Glossy") << "ranked first";
    EXPECT_EQ(KRTemplate::defaultPrintingTheme(), first) << "made once";
    home().clear();
    KRTemplate::_resetCatalogue();
    EXPECT_FALSE(KRTemplate::defaultPrintingTheme()) << "no cut-sheet theme";
}

}  // namespace

// The debugging saves: the library album is shown and the album shown before is marked for saving.
TEST_F(EditorCutSheetTheme, AForcedSaveShowsTheLibraryAndMarksTheAlbumShownBefore) {
    AlbumMgr albums(nullptr, nullptr);
    auto library = makeRef<ArchiveAlbum>();
    library->setGroup(kArchiveAlbumGroup);
    albums.addAlbum(library, nullptr);
    window.albums = &albums;
    owner->clearModified();
    ASSERT_FALSE(owner->isModified());
    mController->triggerWriteAndDeleteBook(nullptr);
    ASSERT_TRUE(window.selected);
    EXPECT_EQ(window.selected, static_cast<DBAlbum *>(library.get()));
    EXPECT_TRUE(owner->isModified());
}

// The purge waits its ten seconds before the album lets go of its project.
TEST_F(EditorCutSheetTheme, AForcedPurgeSavesAndWaitsFirst) {
    AlbumMgr albums(nullptr, nullptr);
    auto library = makeRef<ArchiveAlbum>();
    library->setGroup(kArchiveAlbumGroup);
    albums.addAlbum(library, nullptr);
    window.albums = &albums;
    owner->clearModified();
    const auto start = std::chrono::steady_clock::now();
    mController->triggerWriteAndPurgeBook(nullptr);
    EXPECT_GE(std::chrono::steady_clock::now() - start, KRBookController::kForcedPurgeDelay);
    EXPECT_TRUE(owner->isModified());
    EXPECT_TRUE(window.selected);
}

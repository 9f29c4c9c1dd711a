// The print project editor through the program's installation, on a
// virtual screen: the road library's "Book" album is given a hard-cover book
// on one of the build's themes and stored; the library opened again in its
// window, the album chosen in the source list and the print project editor
// asked for, the album hands the editor the project it reads from the
// library: the editor shows its cover in the hard-cover view and every page
// of the stored project in its page strip; the window's Print command then
// prints one sheet a page, of the project's size. A photo set in a hole of
// the page shown is in the stored project after the program is asked to quit.
#include "LibraryWindowInstall.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Book/Editor/BookHosts.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookInspector.h"
#include "ui/hud/windows/HUDWindow.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageThumbView.h"
#include "Book/Editor/Views/KRProductViews.h"
#include "Book/Editor/Views/KRThemeSelectionCell.h"
#include "platform/AppKit/NSMatrix.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/CachedBundle.h"
#include "Book/Theme/KRTemplate.h"
#include "SlideShow/KRBookSlideshows.h"
#include "SlideShow/KRXylaraPlayer.h"
#include "SlideShow/KRXylaraSlideshow.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSPrintInfo.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSArray.h"
#include "tests/fixtures/PdfReader.h"
#include "ScreenPixels.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

using namespace app_test;

namespace {

BookAlbum *albumNamed(AlbumMgr *albums, const char *name)
{
    return dynamic_cast<BookAlbum *>(albums->findWithSameCapitalization(NSString::stringWithUTF8String(name)));
}

class PrintProjectEditorInstallTest : public LibraryWindowInstallTest {
protected:
    // The stored book's page count and size, read from the album's own data.
    struct StoredBook {
        NSUInteger pages = 0;
        double width = 0, height = 0;
    };

    // The road library with its "Book" album given a hard-cover book on the
    // build's theme, stored as the editor stores a new one.
    void storeHardCoverBook(StoredBook &stored)
    {
        mRoot = mHome + "/Book Library";
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(mRoot, 2, 6, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        auto document = makeRef<DBDocument>();
        ASSERT_TRUE(document->setRoot(NSSTR(mRoot), false));
        BookAlbum *book = albumNamed(static_cast<AlbumMgr *>(document->albumMgr()), "Book");
        ASSERT_NE(book, nullptr);
        Ref<CachedBundle> bundle = KRTemplate::themeBundleWithName("Classic-Hardcover"_ns);
        ASSERT_TRUE(bundle) << "the build's hard-cover theme";
        Ref<KRTemplate> theme = KRTemplate::initWithBundle(bundle);
        ASSERT_EQ(theme->productTypeCode(), 6);
        document->db()->beginWriteTransaction();
        book->setProductType(KRBookController::kBookProduct);
        Ref<KRBook> made = KRBook::initWithAlbum(book, theme.get());
        made->setDoubleSided(true);
        book->setBook(made.get());
        book->saveBookToDatabase();
        document->db()->endTransaction();
        Ref<NSDictionary> data = book->bookData();
        ASSERT_TRUE(data);
        auto pages = kr_cast<NSArray>(data->objectForKey("Pages"_ns));
        ASSERT_TRUE(pages);
        stored.pages = pages->count();
        auto w = kr_cast<NSNumber>(data->objectForKey("Width"_ns)), h = kr_cast<NSNumber>(data->objectForKey("Height"_ns));
        ASSERT_TRUE(w && h);
        stored.width = w->doubleValue();
        stored.height = h->doubleValue();
        ASSERT_GE(stored.pages, 4u) << "covers, flaps and inside pages";
        document->db()->queueArchivingAsynch(false, false);
        book->prepareForRelease();
        document->close();
    }
    // The library opened again with the album chosen in its window and the
    // print project editor asked for.
    KRBookController *openEditor(BookAlbum *&album)
    {
        [&] { ASSERT_NO_FATAL_FAILURE(openUpgradedLibrary(mRoot)); }();
        ArchiveController *c = controller();
        album = c ? albumNamed(dynamic_cast<AlbumMgr *>(mDocument->albumMgr()), "Book") : nullptr;
        if (!album) return nullptr;
        EXPECT_EQ(album->bookIfLoaded(), nullptr) << "the project is read when the editor asks for it";
        [&] { ASSERT_NO_FATAL_FAILURE(chooseAlbum(album)); }();
        EXPECT_EQ(c->currentAlbum(), static_cast<Album *>(album));
        c->switchToBookView();
        KRVirtualScreen::drain();
        return dynamic_cast<KRBookController *>(c->printProjectController());
    }
    // In a child test's body: the hard-cover book stored and the editor
    // opened on it, then the body given the book as stored, its album and
    // the editor; the library closes and the child ends once the body leaves.
    template <class Body>
    void inTheEditor(Body body)
    {
        expectInChildProcess([&] {
            StoredBook stored;
            ASSERT_NO_FATAL_FAILURE(storeHardCoverBook(stored));
            ClosedAtTheEnd settled{this};
            BookAlbum *album = nullptr;
            KRBookController *editor = openEditor(album);
            ASSERT_NE(editor, nullptr);
            body(stored, album, editor);
        });
    }
};

TEST_F(PrintProjectEditorInstallTest, AStoredBookAlbumOpensInTheEditorOnItsCoverWithEveryPageInTheStrip)
{
    inTheEditor([&](const StoredBook &stored, BookAlbum *album, KRBookController *editor) {
        ArchiveController *c = controller();
        ASSERT_NE(c, nullptr);
        ASSERT_NE(album, nullptr);
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(editor));
        KRBook *project = editor->book();
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(static_cast<BookProject *>(project), album->bookIfLoaded());
        EXPECT_EQ(project->album(), album);
        EXPECT_EQ(project->pageCount(), stored.pages);
        EXPECT_EQ(editor->currentPage(), project->pageAtIndex(0)) << "the cover";
        EXPECT_NE(dynamic_cast<KRBookHardCoverView *>(editor->bookView()), nullptr) << "the hard-cover view";
        KRPageThumbView *strip = editor->pageThumbView();
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip, editor->horizontalPageThumbView());
        EXPECT_EQ(strip->cellCount(), long(stored.pages));
        EXPECT_EQ(editor->bookView()->window(), mDocument->window()) << "the cover is shown in the library window";
        NSWindow *window = mDocument->window();
        EXPECT_EQ(editor->mainView()->window(), window) << "the loading view gave the pages their place back";
        EXPECT_EQ(strip->window(), window) << "the strip is on the shelf beside the pages";

        // The window's Print command reaches the editor, whose print goes
        // through the program's generators into the print info's PDF file.
        const std::string pdf = mHome + "/printed.pdf";
        auto info = makeRef<NSPrintInfo>();
        info->setJobDisposition(NSPrintSaveJob.str());
        info->dictionary()->setObject(NSSTR(pdf), NSPrintSavePath.str());
        NSPrintInfo::setSharedPrintInfo(info);
        c->printDocument(nullptr);
        EXPECT_EQ(krtest::pdfinfoField(pdf, "Pages"), std::to_string(stored.pages));
        char size[64];
        std::snprintf(size, sizeof size, "%g x %g pts", stored.width, stored.height);
        EXPECT_EQ(krtest::pdfinfoField(pdf, "Page size").substr(0, std::strlen(size)), size);
    });
}

// The window's Play on a print project plays the project's pages in the
// program's slideshow player, from the current page's slide: each page is
// fitted into the screen on black; Escape ends the show and the library
// window has the keys again. A movie export gets a themed show of the same
// pages with the album's settings.
TEST_F(PrintProjectEditorInstallTest, TheWindowsPlayShowsTheProjectsPagesInThePlayer)
{
    inTheEditor([&](const StoredBook &stored, BookAlbum *album, KRBookController *editor) {
        EXPECT_EQ(&BookSlideshows::shared(), static_cast<BookSlideshows *>(&KRBookSlideshows::shared()));
        ArchiveController *c = controller();
        KRBook *project = editor->book();
        ASSERT_NE(project, nullptr);
        const KRBook::Pages slides = project->userPages();
        ASSERT_GE(slides.size(), 3u);
        editor->setCurrentPage(slides[2].get(), true, false);
        NSWindow *libraryWindow = mDocument->window();

        c->showSlides(nullptr, 0, 0);
        KRXylaraPlayer &player = KRXylaraPlayer::shared();
        ASSERT_TRUE(player.isPlaying());
        EXPECT_EQ(player.slideCount(), long(slides.size()));
        EXPECT_EQ(player.currentSlideIndex(), 2) << "the current page's slide";
        EXPECT_TRUE(NSEqualRects(player.window()->frame(), NSMakeRect(0, 0, 1024, 768))) << "the whole screen";
        // The page fitted into 1024 x 768, centred; outside it the screen is black.
        const double scale = std::min(1024 / stored.width, 768 / stored.height);
        const double w = std::floor(stored.width * scale), h = std::floor(stored.height * scale);
        CGImageRef screen = mScreen->copyScreenImage();
        uint8_t inside[4] = {0, 0, 0, 0}, outside[4] = {9, 9, 9, 9};
        KRImageGetPixelARGB(screen, 512, 384, inside);
        if (w < 1020) KRImageGetPixelARGB(screen, 2, 384, outside);
        else KRImageGetPixelARGB(screen, 512, 2, outside);
        CGImageRelease(screen);
        ASSERT_TRUE(w < 1020 || h < 764) << "the page's shape leaves a black band: " << w << " x " << h;
        EXPECT_EQ(outside[1] + outside[2] + outside[3], 0) << "black beside the page";
        EXPECT_GT(inside[1] + inside[2] + inside[3], 0) << "the page drawn";

        mScreen->key("", KRKeyCodeRightArrow);
        KRVirtualScreen::drain();
        EXPECT_EQ(player.currentSlideIndex(), 3);
        mScreen->key("\x1b", KRKeyCodeEscape);
        KRVirtualScreen::drain();
        EXPECT_FALSE(player.isPlaying());
        EXPECT_TRUE(libraryWindow->isKeyWindow()) << "back to the library window";

        auto show = kr_cast<KRXylaraSlideshow>(editor->slideshowForExport());
        ASSERT_TRUE(show);
        EXPECT_TRUE(show->hasSlideshowDelegate());
        ASSERT_NE(show->settingsDelegate(), nullptr);
        EXPECT_EQ(show->settingsDelegate()->db(), album->db()) << "the album's settings";
        EXPECT_EQ(show->assetDelegate()->bookPageCount(), 0u) << "the pages are drawn when the movie asks";
        CGImageRef page = show->assetDelegate()->bookPageImageForIndex(0, NSMakeSize(192, 120));
        ASSERT_NE(page, nullptr) << "the editor draws the movie's pages";
        EXPECT_EQ(CGImageGetWidth(page), 192u);
        CGImageRelease(page);
    });
}

// The end of making a theme available before a conversion: only its return
// code 1 puts the editor's open project onto the theme, as the kind of
// product the context's number holds.
TEST_F(PrintProjectEditorInstallTest, TheThemeMadeAvailableConvertsTheOpenProjectOnlyWhenItsSheetSaysGoAhead)
{
    inTheEditor([&](const StoredBook &, BookAlbum *album, KRBookController *editor) {
        ArchiveController *c = controller();
        ASSERT_NE(editor->book(), nullptr);
        auto themeOf = [&] {
            KRBook *project = editor->book();
            return std::string(project && project->themeName() ? project->themeName()->UTF8String() : "");
        };
        ASSERT_EQ(themeOf(), "Classic");
        Ref<CachedBundle> bundle = KRTemplate::themeBundleWithName("Portfolio-Hardcover"_ns);
        ASSERT_TRUE(bundle) << "the build's other hard-cover theme";
        Ref<KRTemplate> portfolio = KRTemplate::initWithBundle(bundle);
        const id book = NSNumber::numberWithInt(KRBookController::kBookProduct);
        c->_ensureLoadedComplete(portfolio.get(), 0, book);
        KRVirtualScreen::drain();
        EXPECT_EQ(themeOf(), "Classic") << "cancelled";
        c->_ensureLoadedComplete(portfolio.get(), 1, book);
        KRVirtualScreen::drain();
        EXPECT_EQ(themeOf(), "Portfolio");
        EXPECT_EQ(album->bookIfLoaded(), static_cast<BookProject *>(editor->book())) << "the album's project, loaded again";
    });
}

// The editor's theme sheet, run over the library window by the editor's
// Change Theme, is left by Escape as by its Cancel: the sheet goes and the
// project keeps its theme.
TEST_F(PrintProjectEditorInstallTest, EscapeLeavesTheEditorsThemeSheetAsItsCancelDoes)
{
    inTheEditor([&](const StoredBook &, BookAlbum *, KRBookController *editor) {
        ASSERT_NE(editor->book(), nullptr);
        NSWindow *window = mDocument->window();
        editor->selectTheme(nullptr);
        KRVirtualScreen::drain();
        ASSERT_EQ(window->attachedSheet(), static_cast<NSWindow *>(editor->themePanel())) << "the theme sheet shows";
        mScreen->key("\x1b", KRKeyCodeEscape);
        KRVirtualScreen::drain();
        EXPECT_EQ(window->attachedSheet(), nullptr) << "Escape leaves the theme sheet";
        EXPECT_EQ(editor->book()->themeName()->UTF8String(), "Classic");
    });
}

// Over the print project editor the window's close box closes the editor's
// open inspector and leaves the library window open; closing the window
// hides the inspector too.
TEST_F(PrintProjectEditorInstallTest, TheCloseBoxClosesTheEditorsOpenInspectorAndLeavesTheWindowOpen)
{
    inTheEditor([&](const StoredBook &, BookAlbum *, KRBookController *editor) {
        ArchiveController *c = controller();
        ASSERT_EQ(c->currentDisplay(), static_cast<KRViewController *>(editor));
        // The inspector as it opens over a calendar's cell: its panel in front.
        auto openInspector = [&] {
            editor->showCustomControls(nullptr);
            ASSERT_NE(editor->inspector(), nullptr);
            editor->inspector()->setTargetElement(nullptr, false);  // makes the panel
            ASSERT_NE(editor->inspector()->inspectorPanel(), nullptr);
            editor->inspector()->inspectorPanel()->makeKeyAndOrderFront(nullptr);
            KRVirtualScreen::drain();
            ASSERT_TRUE(editor->inspector()->isVisible());
        };
        ASSERT_NO_FATAL_FAILURE(openInspector());
        NSWindow *window = mDocument->window();
        window->performClose(nullptr);
        KRVirtualScreen::drain();
        EXPECT_FALSE(editor->inspector()->isVisible());
        EXPECT_TRUE(window->isVisible()) << "the library window stays";
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(editor));

        ASSERT_NO_FATAL_FAILURE(openInspector());
        c->windowWillClose(nullptr);
        EXPECT_FALSE(editor->inspector()->isVisible()) << "the window's end closes the inspector";
    });
}

// The editor's page showing, a photo set into its first empty hole as a drop
// sets it; then the program is asked to quit, as it is with the editor still
// open, and the library closes. Opened again, the stored project's page holds
// the photo in that hole.
TEST_F(PrintProjectEditorInstallTest, APhotoSetInAHoleOfTheShownPageIsStoredWhenTheProgramQuits)
{
    inTheEditor([&](const StoredBook &, BookAlbum *album, KRBookController *editor) {
        KRBook *project = editor->book();
        ASSERT_NE(project, nullptr);
        NSUInteger index = NSNotFound;
        KRImageElement *hole = nullptr;
        for (NSUInteger i = 0; i < project->pageCount() && !hole; ++i)
            for (KRPageElement *e : project->pageAtIndex(i)->orderedHoleElements())
                if (auto *image = dynamic_cast<KRImageElement *>(e); image && !image->photoInfo() && !hole) {
                    hole = image;
                    index = i;
                }
        ASSERT_NE(hole, nullptr) << "a page with an empty hole";
        editor->setCurrentPage(project->pageAtIndex(index), true, false);
        std::unique_ptr<KRPhotoList> photos(mDocument->albumMgr()->archiveAlbum()->visiblePhotos());
        ASSERT_GT(KRPhotoListCount(photos.get()), 0);
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos.get(), 0);
        const uint32_t key = photo->key();
        hole->setPhotoInfo(photo);
        const size_t holeIndex = [&] {
            std::vector<KRPageElement *> holes = project->pageAtIndex(index)->orderedHoleElements();
            return size_t(std::find(holes.begin(), holes.end(), hole) - holes.begin());
        }();

        mDriver->terminateQueue().applicationCanTerminate();  // whatever the members answer
        KRVirtualScreen::drain();
        closeLibrary();

        editor = openEditor(album);
        ASSERT_NE(editor, nullptr);
        ASSERT_NE(editor->book(), nullptr);
        ASSERT_LT(index, editor->book()->pageCount());
        std::vector<KRPageElement *> holes = editor->book()->pageAtIndex(index)->orderedHoleElements();
        ASSERT_LT(holeIndex, holes.size());
        KRPhotoInfo *stored = KRPhotoInfoFromObject(holes[holeIndex]->photoInfo());
        ASSERT_NE(stored, nullptr) << "the hole of page " << index << " is empty in the stored project";
        EXPECT_EQ(stored->key(), key);
    });
}

}  // namespace

// The editor's area as the library window shows it: the shelf at its top
// edge, the book under it and the toolbar at its foot, as in every mode; the
// shelf's page button is the gradient button with its picture in the middle,
// not a block of the picture's colour.
TEST_F(PrintProjectEditorInstallTest, TheShelfTopsTheEditorsAreaOverTheBookAndItsButtonsShowTheirPictures)
{
    inTheEditor([&](const StoredBook &, BookAlbum *, KRBookController *editor) {
        NSView *area = editor->parentView();
        NSView *shelf = editor->shelfParentView();
        ASSERT_TRUE(area && shelf && editor->toolbar());
        ASSERT_EQ(shelf->window(), mDocument->window()) << "the shelf is up";
        const NSRect areaRect = area->convertRectToView(area->bounds(), nullptr);
        const NSRect shelfRect = shelf->convertRectToView(shelf->bounds(), nullptr);
        const NSRect barRect = editor->toolbar()->convertRectToView(editor->toolbar()->bounds(), nullptr);
        const NSRect bookRect = editor->bookView()->enclosingScrollView()->convertRectToView(
            editor->bookView()->enclosingScrollView()->bounds(), nullptr);
        EXPECT_EQ(NSMaxY(shelfRect), NSMaxY(areaRect)) << "nothing above the shelf";
        EXPECT_EQ(NSMinY(barRect), NSMinY(areaRect)) << "the toolbar at the foot";
        EXPECT_LE(NSMaxY(barRect), NSMinY(bookRect)) << "the book over the toolbar";
        EXPECT_LT(NSMaxY(bookRect), NSMinY(shelfRect)) << "the book under the shelf";

        // The page button (the upper of the shelf's two buttons at its left).
        NSView *pages = nullptr;
        for (const Ref<NSView> &v : shelf->subviewList())
            if (dynamic_cast<NSButton *>(v.get()) && (!pages || v->frame().origin.y > pages->frame().origin.y))
                pages = v.get();
        ASSERT_NE(pages, nullptr);
        editor->showPageThumbView(nullptr);
        mDocument->window()->display();
        KRVirtualScreen::drain();
        const NSRect r = mDocument->window()->convertRectToScreen(pages->convertRectToView(pages->bounds(), nullptr));
        const ScreenPixels screen;
        auto grey = [](uint32_t c) {
            const int red = int(c >> 16 & 0xFF), green = int(c >> 8 & 0xFF), blue = int(c & 0xFF);
            return std::abs(red - green) <= 4 && std::abs(green - blue) <= 4;
        };
        const uint32_t corner = screen.at(int(NSMinX(r)) + 3, int(NSMinY(r)) + 3);
        EXPECT_TRUE(grey(corner)) << std::hex << "the button's own grey at its corner, not " << corner;
        int unlike = 0;
        for (int y = int(NSMinY(r)) + 4; y < int(NSMaxY(r)) - 4; ++y)
            for (int x = int(NSMinX(r)) + 4; x < int(NSMaxX(r)) - 4; ++x)
                unlike += !grey(screen.at(x, y));
        EXPECT_GT(unlike, 10) << "the picture of the page strip in the middle, in the on colour";
    });
}

// The card sheet's matrix over the build's card themes: each cell draws its
// theme's picture centred in it and the name in its lowest 24 points, so a
// cell leaves at least 24 points under the picture for the name (and as much
// above it).
TEST_F(PrintProjectEditorInstallTest, TheCardSheetsCellsKeepTheirNamesClearOfTheirPictures)
{
    inTheEditor([&](const StoredBook &, BookAlbum *, KRBookController *editor) {
        ASSERT_NE(editor->cardThemePanel(), nullptr);
        editor->resetCardThemePanel();
        NSMatrix *matrix = editor->cardThemeMatrix();
        ASSERT_NE(matrix, nullptr);
        const NSSize cell = matrix->cellSize();
        int themed = 0;
        for (NSInteger r = 0; r < matrix->numberOfRows(); ++r)
            for (NSInteger c = 0; c < matrix->numberOfColumns(); ++c) {
                auto *theme = kr_cast<KRThemeSelectionCell>(matrix->cellAtRow(r, c));
                if (!theme || !theme->theme() || !theme->image()) continue;
                ++themed;
                const NSSize art = theme->image()->size();
                EXPECT_GE(cell.height - art.height, 48) << theme->title()->UTF8String() << ": a cell " << cell.height
                                                        << " high under a picture " << art.height << " high";
                EXPECT_LE(art.width, cell.width);
            }
        EXPECT_GT(themed, 0) << "the build's card themes";
    });
}

// The editor's book theme sheet shows its list without a scroller while the
// list's rows fit in it, and so do the card sheet's keyword list and matrix.
TEST_F(PrintProjectEditorInstallTest, TheThemeSheetsListsShowAScrollerOnlyWhenTheirRowsDoNotFit)
{
    inTheEditor([&](const StoredBook &, BookAlbum *, KRBookController *editor) {
        editor->selectTheme(nullptr);
        KRVirtualScreen::drain();
        ASSERT_EQ(mDocument->window()->attachedSheet(), static_cast<NSWindow *>(editor->themePanel()));
        editor->resetCardThemePanel();
        auto fits = [](NSScrollView *scroll, CGFloat length) {
            return length <= NSScrollView::contentSizeForFrameSize(scroll->frame().size, false, false,
                                                                   scroll->borderType()).height;
        };
        NSTableView *themes = editor->themeTable();
        ASSERT_TRUE(themes && themes->numberOfRows() > 0);
        NSMatrix *matrix = editor->cardThemeMatrix();
        ASSERT_TRUE(matrix && matrix->numberOfRows() > 0);
        NSTableView *keywords = editor->cardKeywordTable();
        ASSERT_TRUE(keywords && keywords->numberOfRows() > 0);
        struct List {
            const char *name;
            NSScrollView *scroll;
            CGFloat length;
        } lists[] = {
            {"book themes", themes->enclosingScrollView(), NSMaxY(themes->rectOfRow(themes->numberOfRows() - 1))},
            {"card keywords", keywords->enclosingScrollView(), NSMaxY(keywords->rectOfRow(keywords->numberOfRows() - 1))},
            {"card themes", matrix->enclosingScrollView(), matrix->frame().size.height},
        };
        for (const List &list : lists) {
            ASSERT_NE(list.scroll, nullptr) << list.name;
            EXPECT_EQ(list.scroll->verticalScroller()->isHidden(), fits(list.scroll, list.length)) << list.name;
        }
        EXPECT_TRUE(fits(lists[0].scroll, lists[0].length)) << "the build's book themes fit";
    });
}

// The print sheet's labels beside its pop-ups ("Printer:", "Photo size:")
// are plain text, without a field's bezel or border, and wide enough for
// their whole text in their font.
TEST_F(PrintProjectEditorInstallTest, ThePrintSheetsLabelsArePlainAndShowTheirWholeText)
{
    inTheEditor([&](const StoredBook &, BookAlbum *, KRBookController *editor) {
        for (NSTextField *label : {editor->cutSheetThemePrinterLabel(), editor->cutSheetPhotoSizePopupLabel()}) {
            ASSERT_NE(label, nullptr);
            SCOPED_TRACE(label->stringValue()->UTF8String());
            EXPECT_FALSE(label->isBezeled());
            EXPECT_FALSE(label->isBordered());
            auto attributes = NSDictionary::dictionaryWithObject(Ref<NSFont>(label->font()), id(NSFontAttributeName));
            const CGFloat text = NSAttributedString::attributedStringWithString(label->stringValue(), attributes)->size().width;
            EXPECT_LE(text + 4, label->frame().size.width) << "the text is " << text << " wide";
        }
    });
}

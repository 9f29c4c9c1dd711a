// The print project editor through the program's installation, on a
// virtual screen: the road library's "Book" album is given a hard-cover book
// on one of the build's themes and stored; the library opened again in its
// window, the album chosen in the source list and the print project editor
// asked for, the album hands the editor the project it reads from the
// library: the editor shows its cover in the hard-cover view and every page
// of the stored project in its page strip; the window's Print command then
// prints one sheet a page, of the project's size.
#include "LibraryWindowInstall.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Archive/window/ArchiveController.h"
#include "Book/Editor/BookHosts.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageThumbView.h"
#include "Book/Editor/Views/KRProductViews.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/CachedBundle.h"
#include "Book/Theme/KRTemplate.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "platform/AppKit/NSPrintInfo.h"
#include "platform/Foundation/NSArray.h"
#include "tests/fixtures/PdfReader.h"

#include <cstdio>
#include <cstring>
#include <filesystem>

#include <string>

using namespace app_test;

namespace {

class PrintProjectEditorInstallTest : public LibraryWindowInstallTest {};

BookAlbum *albumNamed(AlbumMgr *albums, const char *name)
{
    return dynamic_cast<BookAlbum *>(albums->findWithSameCapitalization(NSString::stringWithUTF8String(name)));
}

TEST_F(PrintProjectEditorInstallTest, AStoredBookAlbumOpensInTheEditorOnItsCoverWithEveryPageInTheStrip)
{
    expectInChildProcess([&] {
        mRoot = mHome + "/Book Library";
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibraryWithAlbumKinds(mRoot, 2, 6, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));

        // The album's project, made and stored as the editor stores a new one.
        NSUInteger storedPages = 0;
        double width = 0, height = 0;
        {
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
            // The page count as stored, read from the album's own data.
            Ref<NSDictionary> stored = book->bookData();
            ASSERT_TRUE(stored);
            auto pages = kr_cast<NSArray>(stored->objectForKey("Pages"_ns));
            ASSERT_TRUE(pages);
            storedPages = pages->count();
            auto w = kr_cast<NSNumber>(stored->objectForKey("Width"_ns)), h = kr_cast<NSNumber>(stored->objectForKey("Height"_ns));
            ASSERT_TRUE(w && h);
            width = w->doubleValue();
            height = h->doubleValue();
            ASSERT_GE(storedPages, 4u) << "covers, flaps and inside pages";
            document->db()->queueArchivingAsynch(false, false);
            book->prepareForRelease();
            document->close();
        }

        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openUpgradedLibrary(mRoot));
        ArchiveController *c = controller();
        ASSERT_NE(c, nullptr);
        BookAlbum *album = albumNamed(dynamic_cast<AlbumMgr *>(mDocument->albumMgr()), "Book");
        ASSERT_NE(album, nullptr);
        EXPECT_EQ(album->bookIfLoaded(), nullptr) << "the project is read when the editor asks for it";
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(album));
        ASSERT_EQ(c->currentAlbum(), static_cast<Album *>(album));
        c->switchToBookView();
        KRVirtualScreen::drain();

        auto *editor = dynamic_cast<KRBookController *>(c->printProjectController());
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(c->currentDisplay(), static_cast<KRViewController *>(editor));
        KRBook *project = editor->book();
        ASSERT_NE(project, nullptr);
        EXPECT_EQ(static_cast<BookProject *>(project), album->bookIfLoaded());
        EXPECT_EQ(project->album(), album);
        EXPECT_EQ(project->pageCount(), storedPages);
        EXPECT_EQ(editor->currentPage(), project->pageAtIndex(0)) << "the cover";
        EXPECT_NE(dynamic_cast<KRBookHardCoverView *>(editor->bookView()), nullptr) << "the hard-cover view";
        KRPageThumbView *strip = editor->pageThumbView();
        ASSERT_NE(strip, nullptr);
        EXPECT_EQ(strip, editor->horizontalPageThumbView());
        EXPECT_EQ(strip->cellCount(), long(storedPages));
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
        EXPECT_EQ(krtest::pdfinfoField(pdf, "Pages"), std::to_string(storedPages));
        char size[64];
        std::snprintf(size, sizeof size, "%g x %g pts", width, height);
        EXPECT_EQ(krtest::pdfinfoField(pdf, "Page size").substr(0, std::strlen(size)), size);
    });
}

}  // namespace

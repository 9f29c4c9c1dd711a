#pragma once
// The twenty-photo album's library in the library window, as the tests of
// the window's new projects make it, choose the album and look at the
// project a theme sheet made.
#include "LibraryWindowInstall.h"
#include "TwentyPhotoLibrary.h"

#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Book/Editor/KRBookController.h"
#include "Book/Project/KRBook.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/AppKit/NSPanel.h"

#include <string>

namespace app_test {

class TwentyPhotoWindowTest : public LibraryWindowInstallTest {
protected:
    // The twenty-photo album's library made in mHome/folder and upgraded.
    void makeTwentyPhotoWindowLibrary(const std::string &folder)
    {
        mRoot = mHome + "/" + folder;
        std::string error;
        ASSERT_TRUE(makeTwentyPhotoAlbum(mRoot, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
    }
    // The upgraded library opened in its window, its album "Twenty" found.
    void openOnTwenty()
    {
        ASSERT_NO_FATAL_FAILURE(openUpgradedLibrary(mRoot));
        ASSERT_NE(controller(), nullptr);
        mAlbums = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        mTwenty = mAlbums ? mAlbums->findWithSameCapitalization("Twenty"_ns) : nullptr;
        ASSERT_NE(mTwenty, nullptr);
    }
    // The album "Twenty" chosen in the source list, all its photos selected.
    void selectAllOfTwenty()
    {
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(mTwenty));
        controller()->selectAll(nullptr);
        KRVirtualScreen::drain();
    }
    // The project editor with the theme sheet a new-project command put up.
    void editorWithSheetUp(NSPanel *(KRBookController::*sheet)(), const std::string &what, KRBookController **editor)
    {
        *editor = dynamic_cast<KRBookController *>(controller()->printProjectController());
        ASSERT_NE(*editor, nullptr);
        NSPanel *panel = ((*editor)->*sheet)();
        ASSERT_NE(panel, nullptr);
        ASSERT_TRUE(panel->isSheet()) << "the " << what << " theme sheet is up";
    }
    // The album named after the new project, of its product type and shown in the window.
    void madeAlbum(const char *name, int32_t productType, BookAlbum **made)
    {
        *made = dynamic_cast<BookAlbum *>(mAlbums->findWithSameCapitalization(NSSTR(name)));
        ASSERT_NE(*made, nullptr);
        EXPECT_EQ((*made)->productType(), productType);
        EXPECT_EQ(controller()->currentAlbum(), static_cast<Album *>(*made));
    }
    // A greeting card of all of "Twenty"'s photos made in the window, as a
    // person makes one: the new-card command, then the card theme sheet's
    // first greeting card; the editor shows it.
    void makeGreetingCardOfTwenty(KRBookController **editor, BookAlbum **card)
    {
        ASSERT_NO_FATAL_FAILURE(selectAllOfTwenty());
        controller()->makeNewCard(nullptr);
        KRVirtualScreen::drain();
        ASSERT_NO_FATAL_FAILURE(editorWithSheetUp(&KRBookController::cardThemePanel, "card", editor));
        (*editor)->cardTypePopup()->selectItemWithTitle("Greeting Cards"_ns);
        (*editor)->cardCategorySelectionDidChange(nullptr);
        (*editor)->handleCardThemeSelection(nullptr);
        KRVirtualScreen::drain();
        ASSERT_NO_FATAL_FAILURE(madeAlbum("Twenty Card", KRBookController::kCardProduct, card));
    }
    // A project on the named theme.
    static void expectProjectOnTheme(KRBook *project, const std::string &theme)
    {
        ASSERT_NE(project, nullptr);
        ASSERT_NE(project->bookTemplate(), nullptr);
        const Ref<NSString> name = project->bookTemplate()->bundleName();
        EXPECT_EQ(name ? name->UTF8String() : std::string(), theme);
    }

    AlbumMgr *mAlbums = nullptr;
    Album *mTwenty = nullptr;
};

}  // namespace app_test

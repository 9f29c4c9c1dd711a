// The library window's photo commands through the program's installation,
// on a virtual screen: Batch Change, sent along the window's responder
// chain, opens the batch-change sheet on the window, and the title typed
// into it and confirmed by a click on OK reaches the chosen photos' rows in
// KestroMain.db (python's sqlite3), undone by the window's Undo; a sender
// tagged 2 opens the adjust-date sheet instead. A click on the Flagged row's
// clear badge empties the flagged album in KestroMain.db. Duplicating a
// chosen album makes a copy under a unique name with the same photos in
// KestroMain.db, undone and redone by the window's undo manager, and the
// copy is in AlbumData.xml (python's plistlib) once the library is saved.
// A click on the bottom bar's new-album button opens the new-album sheet on
// the window, and its OK makes the album in KestroMain.db. New albums of
// the window, from the chosen photos or empty, are undone and redone.
#include "LibraryWindowInstall.h"
#include "ScreenPixels.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Album/KeywordController.h"
#include "platform/AppKit/NSButton.h"
#include "Album/Views/AddAlbum.h"
#include "Album/Views/BatchChangeSheets.h"
#include "Archive/sourcelist/AlbumView.h"
#include "Archive/window/ArchiveController.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "app/MainMenu.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace app_test;

namespace {

class WindowCommandsInstallTest : public LibraryWindowInstallTest {
protected:
    std::string captions() { return rows("SELECT primaryKey, caption FROM SqPhotoInfo WHERE primaryKey <= 4 ORDER BY primaryKey"); }
    // Photos 2 to 4 of the library chosen in the photo browser.
    void choosePhotos()
    {
        auto *albums = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(albums, nullptr);
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(albums->archiveAlbum()));
        ASSERT_EQ(controller()->currentDisplay(), static_cast<KRViewController *>(controller()->photoDisplay()));
        std::vector<KRPhotoInfo *> chosen;
        for (Key k = 2; k <= 4; ++k)
            chosen.push_back(mDocument->db()->photoForKey(k));
        controller()->setSelection(chosen);
        ASSERT_EQ(controller()->selectedPhotos().size(), 3u);
    }
    // The command as the window's menu item with the tag sends it, to whoever takes it first.
    void sendCommand(const char *action, NSInteger tag, bool windowTakesIt = true)
    {
        auto item = makeRef<NSMenuItem>("Command"_ns, SEL(action), ""_ns);
        item->setTag(tag);
        if (windowTakesIt) {
            ASSERT_EQ(NSApp->targetForAction(SEL(action)), static_cast<NSObject *>(controller()))
                << "the window takes " << action;
        }
        ASSERT_TRUE(NSApp->sendAction(SEL(action), nullptr, id(item.get())));
        KRVirtualScreen::drain();
    }
    void clickCentre(NSView *view)
    {
        ASSERT_NE(view, nullptr);
        ASSERT_NE(view->window(), nullptr);
        const NSRect r = view->convertRectToView(view->bounds(), nullptr);
        mScreen->click(view->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r))), 0);
        KRVirtualScreen::drain();
    }
    // Saves the library as on quit and closes it, then returns the albums of
    // the written AlbumData.xml that python's plistlib finds for the test
    // (a python expression over the name `a`), each as its name and sorted
    // keys on a line.
    std::string savedAlbums(const std::string &test)
    {
        saveAsOnQuitAndClose();
        return readerOutput("LC_ALL=C.UTF-8 python3 -c \"import plistlib,sys\n"
                            "d = plistlib.load(open(sys.argv[1], 'rb'))\n"
                            "for a in d['List of Albums']:\n"
                            "    if " + test + ": print(a['AlbumName'], *sorted(a['KeyList'], key=int))\" '" +
                            mRoot + "/AlbumData.xml' 2>&1");
    }
};

TEST_F(WindowCommandsInstallTest, BatchChangeTitlesTheChosenPhotosInTheLibraryAndUndoPutsTheTitlesBack)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Batch Library", 12));
        ASSERT_NO_FATAL_FAILURE(choosePhotos());
        const std::string before = captions();
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setBool(true, "BatchTitleAddsNumber"_ns);
        ASSERT_NO_FATAL_FAILURE(sendCommand("batchChange:", 0));
        BatchChangeSheets *sheets = controller()->batchChangePanel();
        ASSERT_NE(sheets, nullptr);
        ASSERT_TRUE(sheets->mBatchChangePanel->isVisible());
        EXPECT_EQ(controller()->documentWindow()->attachedSheet(), sheets->mBatchChangePanel.get())
            << "a sheet on the library window";
        // Title: a given text, numbered.
        sheets->mFieldPopup->selectItemWithTag(1);
        sheets->mValuePopup->selectItemWithTag(2);
        sheets->changeType(id(sheets->mFieldPopup));
        NSTextField *text = sheets->mTitleTextView->titleText();
        ASSERT_NO_FATAL_FAILURE(clickCentre(text));
        sheets->mBatchChangePanel->makeFirstResponder(text);
        mScreen->type("Beach");
        KRVirtualScreen::drain();
        ASSERT_NO_FATAL_FAILURE(clickCentre(sheets->mOKButton));
        EXPECT_FALSE(sheets->mBatchChangePanel->isVisible());
        const std::string after = captions();
        EXPECT_NE(after.find("2 Beach 1\n3 Beach 2\n4 Beach 3\n"), std::string::npos) << after;
        EXPECT_EQ(after.substr(0, after.find('\n')), before.substr(0, before.find('\n'))) << "photo 1 was not chosen";

        NSUndoManager *undo = controller()->documentUndoManager();
        ASSERT_NE(undo, nullptr);
        ASSERT_TRUE(undo->canUndo());
        undo->undo();
        EXPECT_EQ(captions(), before);
        undo->redo();
        EXPECT_EQ(captions(), after);
    });
}

TEST_F(WindowCommandsInstallTest, ASenderTaggedTwoOpensTheAdjustDateSheet)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Date Library", 12));
        ASSERT_NO_FATAL_FAILURE(choosePhotos());
        ASSERT_NO_FATAL_FAILURE(sendCommand("batchChange:", 2));
        BatchChangeSheets *sheets = controller()->batchChangePanel();
        ASSERT_NE(sheets, nullptr);
        ASSERT_NE(sheets->mChangeDatePanel, nullptr);
        EXPECT_TRUE(sheets->mChangeDatePanel->isVisible());
        EXPECT_FALSE(sheets->mBatchChangePanel && sheets->mBatchChangePanel->isVisible());
        EXPECT_EQ(controller()->documentWindow()->attachedSheet(), sheets->mChangeDatePanel.get());
        sheets->cancel(id(sheets->mAdjustButton));
    });
}

TEST_F(WindowCommandsInstallTest, TheFlaggedRowsClearBadgeEmptiesTheFlaggedAlbum)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Flagged Library", 12));
        auto *albums = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(albums, nullptr);
        Album *flagged = albums->shelfAlbum();
        ASSERT_NE(flagged, nullptr);
        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        flagged->addUniqueWithArray({2, 5, 7}, false);
        db->endTransaction();
        const std::string joined = "SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = 999035 ORDER BY sqPhotoInfo";
        ASSERT_EQ(rows(joined), "2\n5\n7\n");
        NSUserDefaults::standardUserDefaults()->setBool(true, "DontAskAboutClearFlagged"_ns);
        auto *list = dynamic_cast<AlbumView *>(controller()->albumView());
        ASSERT_NE(list, nullptr);
        list->reloadData();
        list->window()->display();
        const NSInteger row = list->rowForItem(id(flagged));
        ASSERT_GE(row, 0);
        const NSRect badge = list->convertRectToView(list->countClearRectForRow(row), nullptr);
        ASSERT_GT(badge.size.width, 0) << "the row shows its count badge";
        mScreen->click(list->window()->convertBaseToScreen(NSMakePoint(NSMidX(badge), NSMidY(badge))), 0);
        KRVirtualScreen::drain();
        EXPECT_EQ(rows(joined), "");
        EXPECT_EQ(flagged->visibleCount(), 0);
    });
}

TEST_F(WindowCommandsInstallTest, DuplicatingAnAlbumCopiesItsPhotosUnderAUniqueNameAndUndoAndRedoTakeTheCopy)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Duplicate Library", 12));
        auto *albums = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(albums, nullptr);
        Album *favourites = albums->find("Favourites"_ns);
        ASSERT_NE(favourites, nullptr);
        ASSERT_NO_FATAL_FAILURE(chooseAlbum(favourites));
        controller()->setSelection({});
        const std::string query = "SELECT a.name, group_concat(j.sqPhotoInfo, ' ') FROM SqAlbum a LEFT JOIN "
                                  "(SELECT * FROM AlbumsPhotosJoin ORDER BY sqPhotoInfo) j ON j.sqAlbum = a.primaryKey "
                                  "WHERE a.name LIKE 'Favourites%' GROUP BY a.primaryKey ORDER BY a.name";
        const std::string before = rows(query);
        ASSERT_EQ(before.find('\n'), before.size() - 1) << "one album: " << before;
        const std::string keys = before.substr(std::string("Favourites ").size());
        ASSERT_GT(keys.size(), 1u) << before;
        ASSERT_NO_FATAL_FAILURE(sendCommand("duplicateAlbums:", 0, false));
        const std::string duplicated = before + "Favourites 2 " + keys;
        EXPECT_EQ(rows(query), duplicated);
        EXPECT_EQ(mDocument->currentAlbum() ? std::string(mDocument->currentAlbum()->name()->UTF8String()) : "",
                  "Favourites 2")
            << "the copy is shown";

        NSUndoManager *undo = controller()->documentUndoManager();
        ASSERT_NE(undo, nullptr);
        ASSERT_TRUE(undo->canUndo());
        undo->undo();
        EXPECT_EQ(rows(query), before);
        ASSERT_TRUE(undo->canRedo());
        undo->redo();
        EXPECT_EQ(rows(query), duplicated);

        // Saved as on quit, then closed.
        const std::string exported = savedAlbums("a['AlbumName'].startswith('Favourites')");
        EXPECT_EQ(exported, duplicated);
    });
}

TEST_F(WindowCommandsInstallTest, TheNewAlbumButtonOpensTheNewAlbumSheetWhoseOKMakesTheAlbum)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("New Album Library", 12));
        NSWindow *window = controller()->documentWindow();
        ASSERT_NE(window, nullptr);
        window->display();
        KRVirtualScreen::drain();
        const std::string count = "SELECT count(*) FROM SqAlbum";
        const std::string before = rows(count);
        // The button at the bottom bar's left end, 10 points in.
        const NSRect frame = window->frame();
        mScreen->click(NSMakePoint(NSMinX(frame) + 25, NSMinY(frame) + 16), 0);
        KRVirtualScreen::drain();
        NSWindow *sheet = window->attachedSheet();
        ASSERT_NE(sheet, nullptr) << "the new-album sheet is on the window";
        auto *panel = kr_cast<AddAlbumPanel>(sheet);
        ASSERT_NE(panel, nullptr);
        ASSERT_NE(panel->addAlbum(), nullptr);
        ASSERT_NO_FATAL_FAILURE(clickCentre(panel->addAlbum()->mAlbumOKButton));
        EXPECT_EQ(window->attachedSheet(), nullptr);
        EXPECT_EQ(std::stoi(rows(count)), std::stoi(before) + 1) << rows("SELECT name FROM SqAlbum");
    });
}

// The new-album command of the window makes the album through the source
// list: from the chosen photos or empty, each an undoable step "New Album
// From Selection" or "New Album" whose undo takes the album's rows out of
// KestroMain.db and whose redo puts them back; the album from the photos is
// in AlbumData.xml (python's plistlib) once the library is saved.
TEST_F(WindowCommandsInstallTest, NewAlbumsOfTheWindowAreUndoneAndRedoneInTheLibrary)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("New Album Undo Library", 12));
        ASSERT_NO_FATAL_FAILURE(choosePhotos());
        NSUndoManager *undo = controller()->documentUndoManager();
        ASSERT_NE(undo, nullptr);
        const struct {
            const char *name;
            bool fromSelection;
            const char *undoName, *made;
        } cases[] = {
            {"Picked", true, "New Album From Selection", "Picked 2 3 4\n"},
            {"Empty Trip", false, "New Album", "Empty Trip None\n"},  // python prints no photos as None
        };
        for (const auto &k : cases) {
            SCOPED_TRACE(k.name);
            const std::string query = std::string("SELECT a.name, group_concat(j.sqPhotoInfo, ' ') FROM SqAlbum a "
                                                  "LEFT JOIN (SELECT * FROM AlbumsPhotosJoin ORDER BY sqPhotoInfo) j "
                                                  "ON j.sqAlbum = a.primaryKey WHERE a.name = '") +
                                      k.name + "' GROUP BY a.primaryKey";
            ASSERT_EQ(rows(query), "");
            controller()->CreateNewAlbum(NSSTR(k.name), k.fromSelection);
            KRVirtualScreen::drain();
            EXPECT_EQ(rows(query), k.made);
            ASSERT_TRUE(undo->canUndo());
            EXPECT_EQ(std::string(undo->undoActionName()->UTF8String()), k.undoName);
            undo->undo();
            EXPECT_EQ(rows(query), "") << "undone: the album's rows are gone";
            ASSERT_TRUE(undo->canRedo());
            undo->redo();
            EXPECT_EQ(rows(query), k.made) << "redone: the same rows again";
        }
        const std::string exported = savedAlbums("a['AlbumName'] == 'Picked'");
        EXPECT_EQ(exported, "Picked 2 3 4\n");
    });
}

}  // namespace

// The main menu's keys, typed on the library window with photos 2 to 4
// chosen, reach the window's commands: My Rating, Flag, Sort by Title, the
// Keywords window, the batch-change sheet and Cut (to the Trash).
// The menu's Export… opens the export panel in the middle of the screen,
// wholly on it, at the size of the plug-in it shows.
TEST_F(WindowCommandsInstallTest, TheExportPanelOpensInTheMiddleOfTheScreen)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Export Library", 6));
        NSApp->setDelegate(mDriver.get());
        KRInstallMainMenu();
        ASSERT_NO_FATAL_FAILURE(choosePhotos());
        KRTerminalFrontEnd::install(nullptr);  // a person answers the panel
        NSRect panel = NSZeroRect;
        mScreen->script([&] {
            NSWindow *shown = NSApp->modalWindow();
            if (!shown || shown == controller()->documentWindow())
                return false;
            panel = shown->frame();
            NSApp->abortModal();
            return true;
        }, "the export panel");
        mScreen->key("E", 0, NSCommandKeyMask | NSShiftKeyMask);
        KRVirtualScreen::drain();
        EXPECT_EQ(mScreen->scriptFailure(), "");
        const NSRect screen = NSScreen::mainScreen()->visibleFrame();
        ASSERT_FALSE(NSIsEmptyRect(panel));
        EXPECT_NEAR(NSMidX(panel), NSMidX(screen), 1) << "centred across the screen";
        EXPECT_TRUE(NSContainsRect(screen, panel)) << "wholly on the screen";
        EXPECT_GT(NSMidY(panel), NSMidY(screen) - 1) << "not below the middle";
    });
}

TEST_F(WindowCommandsInstallTest, TheMainMenusKeysRateFlagSortAndOpenTheKeywordsWindowAndTheBatchChangeSheet)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Keys Library", 12));
        NSApp->setDelegate(mDriver.get());
        KRInstallMainMenu();
        ASSERT_NO_FATAL_FAILURE(choosePhotos());
        PhotoViewer *grid = controller()->photoDisplay()->photoViewer();
        ASSERT_NE(grid, nullptr);
        controller()->documentWindow()->makeFirstResponder(grid);  // as a click on a photo leaves it
        const unsigned long command = NSCommandKeyMask, option = NSCommandKeyMask | NSAlternateKeyMask;
        const char *ranks = "SELECT ranking FROM SqPhotoInfo WHERE primaryKey IN (1, 5) ORDER BY primaryKey";
        const std::string unchosen = rows(ranks);

        mScreen->key("3", 0, command);
        KRVirtualScreen::drain();
        EXPECT_EQ(rows("SELECT ranking FROM SqPhotoInfo WHERE primaryKey BETWEEN 2 AND 4"), "3\n3\n3\n");
        EXPECT_EQ(rows(ranks), unchosen);

        mScreen->key(".", 0, command);
        KRVirtualScreen::drain();
        EXPECT_EQ(rows("SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = 999035 ORDER BY sqPhotoInfo"),
                  "2\n3\n4\n");

        mScreen->key("3", 0, option);
        KRVirtualScreen::drain();
        ASSERT_NE(controller()->currentAlbum(), nullptr);
        EXPECT_EQ(controller()->currentAlbum()->sortOrder(), 4) << "by title";

        mScreen->key("k", 0, command);
        KRVirtualScreen::drain();
        KeywordController *keywords = controller()->keywordController();
        ASSERT_NE(keywords, nullptr);
        ASSERT_NE(keywords->window(), nullptr);
        EXPECT_TRUE(keywords->window()->isVisible());
        keywords->close();
        controller()->documentWindow()->makeKeyAndOrderFront(nullptr);

        mScreen->key("b", 0, command | NSShiftKeyMask);
        KRVirtualScreen::drain();
        BatchChangeSheets *sheets = controller()->batchChangePanel();
        ASSERT_NE(sheets, nullptr);
        EXPECT_EQ(controller()->documentWindow()->attachedSheet(), sheets->mBatchChangePanel.get());
        sheets->cancel(nullptr);
        KRVirtualScreen::drain();

        // Cut moves them to the Trash.
        controller()->documentWindow()->makeFirstResponder(grid);
        mScreen->key("x", 0, command);
        KRVirtualScreen::drain();
        EXPECT_EQ(rows("SELECT sqPhotoInfo FROM AlbumsPhotosJoin WHERE sqAlbum = 999004 ORDER BY sqPhotoInfo"),
                  "2\n3\n4\n");
    });
}

// The keyword window's own buttons and keys, on photos 2 to 4 chosen in the
// library window: New makes an untitled keyword whose title is typed at once,
// Apply (or Return) gives the chosen keyword to the photos, Remove takes it
// away, Delete deletes it from the library once its alert is answered.
TEST_F(WindowCommandsInstallTest, TheKeywordWindowsButtonsAndReturnMakeGiveTakeAndDeleteAKeyword)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Keyword Window Library", 12));
        ASSERT_NO_FATAL_FAILURE(choosePhotos());
        ASSERT_NO_FATAL_FAILURE(sendCommand("showKeywords:", 0));
        KeywordController *keywords = controller()->keywordController();
        ASSERT_NE(keywords, nullptr);
        NSWindow *panel = keywords->window();
        ASSERT_TRUE(panel && panel->isVisible());
        auto button = [&](const char *title) {
            std::vector<NSButton *> found;
            for (const Ref<NSView> &v : panel->contentView()->subviewList())
                if (auto *b = kr_cast<NSButton>(v.get()); b && b->title() && std::string(title) == b->title()->UTF8String())
                    found.push_back(b);
            EXPECT_EQ(found.size(), 1u) << title;
            return found.empty() ? nullptr : found[0];
        };
        const std::string titles = "SELECT title FROM SqKeyword ORDER BY title";
        const std::string given = "SELECT j.sqPhotoInfo FROM KeywordsPhotosJoin j JOIN SqKeyword k ON k.primaryKey = "
                                  "j.sqKeyword WHERE k.title = 'Beach' ORDER BY j.sqPhotoInfo";
        const std::string before = rows(titles);
        ASSERT_EQ(before.find("Beach"), std::string::npos) << before;

        ASSERT_NO_FATAL_FAILURE(clickCentre(button("New")));
        mScreen->type("Beach");
        mScreen->key("\r", KRKeyCodeReturn);
        KRVirtualScreen::drain();
        EXPECT_NE(rows(titles).find("Beach\n"), std::string::npos) << rows(titles);
        EXPECT_EQ(rows(titles).find("Untitled"), std::string::npos) << "renamed as typed: " << rows(titles);
        Ref<Keyword> chosen = keywords->keywordAtRow(keywords->keywordTable()->selectedRow());
        ASSERT_TRUE(chosen && chosen->stringValue()->isEqualToString("Beach"_ns)) << "the new keyword stays chosen";

        ASSERT_NO_FATAL_FAILURE(clickCentre(button("Apply")));
        EXPECT_EQ(rows(given), "2\n3\n4\n");
        ASSERT_NO_FATAL_FAILURE(clickCentre(button("Remove")));
        EXPECT_EQ(rows(given), "");
        panel->makeKeyAndOrderFront(nullptr);
        panel->makeFirstResponder(keywords->keywordTable());
        mScreen->key("\r", KRKeyCodeReturn);
        KRVirtualScreen::drain();
        EXPECT_EQ(rows(given), "2\n3\n4\n") << "Return gives it";

        // The photos carry it: the alert's OK (the test driver's answer) deletes it.
        ASSERT_NO_FATAL_FAILURE(clickCentre(button("Delete")));
        EXPECT_EQ(rows(titles), before);
        EXPECT_EQ(rows(given), "");
    });
}

// The adjust-date sheet shows the first chosen photo's thumbnail in its
// untitled preview box, and its switch's label has room to show whole.
TEST_F(WindowCommandsInstallTest, TheAdjustDateSheetShowsTheFirstPhotosThumbnailAndItsWholeSwitch)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Preview Library", 12));
        ASSERT_NO_FATAL_FAILURE(choosePhotos());
        ASSERT_NO_FATAL_FAILURE(sendCommand("batchChange:", 2));
        BatchChangeSheets *sheets = controller()->batchChangePanel();
        ASSERT_NE(sheets, nullptr);
        NSWindow *sheet = sheets->mChangeDatePanel.get();
        ASSERT_TRUE(sheet && sheet->isVisible());
        sheet->display();
        KRVirtualScreen::drain();
        const ScreenPixels screen;
        // The thumbnail's own colour at its centre, against the sheet's ground beside the box.
        const NSPoint centre = KRVirtualScreen::screenCenterOfView(sheets->mImageView);
        const NSRect box = sheets->mBoxEnclosingImageView->convertRectToView(sheets->mBoxEnclosingImageView->bounds(), nullptr);
        const NSPoint beside = sheet->convertBaseToScreen(NSMakePoint(NSMaxX(box) + 6, NSMidY(box)));
        const uint32_t photo = screen.at(int(centre.x), int(centre.y)), ground = screen.at(int(beside.x), int(beside.y));
        int most = 0;
        for (int shift : {0, 8, 16})
            most = std::max(most, std::abs(int((photo >> shift) & 0xff) - int((ground >> shift) & 0xff)));
        EXPECT_GT(most, 40) << std::hex << "photo " << photo << ", sheet " << ground;
        EXPECT_EQ(sheets->mBoxEnclosingImageView->titlePosition(), NSNoTitle);
        NSButton *embed = sheets->mEmbedInEXIF;
        ASSERT_NE(embed, nullptr);
        EXPECT_LE(embed->cell()->cellSize().width, embed->frame().size.width) << "the label is not cut";
        EXPECT_LE(NSMaxX(embed->frame()), NSWidth(sheet->contentView()->frame()));
        sheets->cancel(nullptr);
    });
}

// The photo side of the library window through the program's installation,
// on a virtual screen, walked as a person walks it: what is typed and
// clicked goes where the person looks, and what it changes is in
// KestroMain.db as python's sqlite3 reads it.
#include "LibraryWindowInstall.h"

#include "Album/AlbumMgr.h"
#include "Album/Views/AddAlbum.h"
#include "Import/ImportManager.h"
#include "app/MainMenu.h"
#include "tests/fixtures/oldlib/OldLibraryBuilder.h"
#include "platform/AppKit/NSBox.h"
#include "platform/AppKit/NSToolbar.h"
#include "platform/Foundation/NSRunLoop.h"

#include <filesystem>
#include <string>

using namespace app_test;

namespace {

// What the sheet shows cut in the view's tree: a label whose text is wider
// than its frame ("label <text>"), a box with a title ("box <title>"), one a
// line.
void cutOrTitled(NSView *view, std::string &out)
{
    if (view->isHidden())
        return;
    if (auto *f = kr_cast<NSTextField>(view); f && !f->isEditable() && f->stringValue() &&
                                               f->cell()->cellSize().width > f->frame().size.width)
        out += std::string("label ") + f->stringValue()->UTF8String() + "\n";
    if (auto *b = kr_cast<NSBox>(view); b && b->titlePosition() != NSNoTitle && b->title() && b->title()->length())
        out += std::string("box ") + b->title()->UTF8String() + "\n";
    for (const Ref<NSView> &sub : view->subviewList())
        cutOrTitled(sub.get(), out);
}

class PhotoSideWalkInstallTest : public LibraryWindowInstallTest {
protected:
    std::string albumsNamed(const std::string &name)
    {
        return rows("SELECT count(*) FROM SqAlbum WHERE name = '" + name + "'");
    }
    // The library window's new-album sheet, opened by Command-N.
    AddAlbum *newAlbumSheet()
    {
        mScreen->key("n", 0, NSCommandKeyMask);
        KRVirtualScreen::drain();
        auto *panel = kr_cast<AddAlbumPanel>(mDocument->window()->attachedSheet());
        return panel ? panel->addAlbum() : nullptr;
    }
    // A click on the sheet's toolbar item of the kind.
    void clickKind(AddAlbum *sheet, const std::string &identifier)
    {
        NSToolbar *toolbar = sheet->panel()->toolbar();
        Ref<NSArray> items = toolbar->items();
        for (NSUInteger i = 0; i < items->count(); ++i) {
            if (!kr_cast<NSToolbarItem>(items->objectAtIndex(i))->itemIdentifier()->isEqualToString(NSSTR(identifier)))
                continue;
            auto *bar = static_cast<KRWindowToolbarView *>(toolbar->barView());
            const NSRect r = bar->rectOfItemAtIndex(NSInteger(i));
            mScreen->click(bar->window()->convertBaseToScreen(bar->convertPointToView(NSMakePoint(NSMidX(r), NSMidY(r)), nullptr)));
            KRVirtualScreen::drain();
        }
        ASSERT_TRUE(toolbar->selectedItemIdentifier()->isEqualToString(NSSTR(identifier))) << identifier;
    }
};

// The new-album command's sheet opens with its name field taking the
// keyboard and the suggested name selected: a name typed straight away
// replaces it, and Return makes the album of that name.
TEST_F(PhotoSideWalkInstallTest, TheNewAlbumSheetTakesANameTypedAsSoonAsItOpens)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Sheet Library", 6));
        KRInstallMainMenu();  // as the program does: File's New Album is Command-N
        NSWindow *window = mDocument->window();
        auto *albums = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        chooseAlbum(albums->archiveAlbum());
        ASSERT_NE(newAlbumSheet(), nullptr) << "Command-N shows the sheet";
        mScreen->type("Walkers");
        mScreen->key("\r");
        KRVirtualScreen::drain();
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return albumsNamed("Walkers") == "1\n"; }, 30))
            << "SqAlbum: " << rows("SELECT name FROM SqAlbum");
        EXPECT_EQ(window->attachedSheet(), nullptr);
    });
}

// A kind chosen in the sheet's toolbar puts its suggested name, selected,
// into its name field, which takes the keyboard: the name typed next
// replaces it, and Return makes the album, smart album or slideshow of
// that name.
TEST_F(PhotoSideWalkInstallTest, AKindChosenInTheNewAlbumSheetTakesANameTypedNext)
{
    for (const char *kind : {"SmartAlbum", "Slideshow", "Album"}) {
        SCOPED_TRACE(kind);
        expectInChildProcess([&] {
            ClosedAtTheEnd settled{this};
            ASSERT_NO_FATAL_FAILURE(openLibraryWindow(std::string(kind) + " Library", 6));
            KRInstallMainMenu();
            auto *albums = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
            chooseAlbum(albums->archiveAlbum());
            AddAlbum *sheet = newAlbumSheet();
            ASSERT_NE(sheet, nullptr);
            ASSERT_NO_FATAL_FAILURE(clickKind(sheet, kind));
            mScreen->type("Typed Name");
            mScreen->key("\r");
            KRVirtualScreen::drain();
            EXPECT_TRUE(NSRunLoop::runUntil([&] { return albumsNamed("Typed Name") == "1\n"; }, 30))
                << "SqAlbum: " << rows("SELECT name FROM SqAlbum");
        });
    }
}

// The smart album's pane in the sheet shows its name label whole and its
// conditions in a box without a title.
TEST_F(PhotoSideWalkInstallTest, TheSmartAlbumPaneShowsItsLabelsWholeAndNoBoxTitle)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Smart Pane Library", 6));
        KRInstallMainMenu();
        AddAlbum *sheet = newAlbumSheet();
        ASSERT_NE(sheet, nullptr);
        ASSERT_NO_FATAL_FAILURE(clickKind(sheet, "SmartAlbum"));
        std::string cut;
        cutOrTitled(sheet->panel()->contentView(), cut);
        EXPECT_EQ(cut, "");
    });
}

// What the last-import album announces: its 'alch' messages, and how many
// of them came while the library was still inside a write transaction that
// was not ending.
struct AnnouncedChanges {
    explicit AnnouncedChanges(Album *album, ImageDB *db) : db(db)
    {
        MessageReceiverInit(&receiver, handle, this);
        MessageSenderAddReceiver(album->messageSender(), &receiver);
    }
    ~AnnouncedChanges() { MessageReceiverDispose(&receiver); }
    static void handle(uint32_t code, SupportWord, SupportWord, SupportWord, void *self)
    {
        auto *a = static_cast<AnnouncedChanges *>(self);
        if (code != kMsgAlbumChanged)
            return;
        ++a->changes;
        if (a->db->isInWriteTransaction() && !a->db->finishingWriteTransaction())
            ++a->inside;
    }
    ImageDB *db;
    MessageReceiver receiver{};
    int changes = 0, inside = 0;
};

// An import through the window fills the last-import album inside the
// import's write transaction, and the album announces its new photos when
// that transaction ends, not while the new photos are still being put in.
TEST_F(PhotoSideWalkInstallTest, TheLastImportAlbumAnnouncesItsPhotosWhenTheImportsTransactionEnds)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Import Library", 6));
        const std::string folder = mHome + "/incoming";
        std::filesystem::create_directories(folder);
        auto paths = NSMutableArray::array();
        for (int i = 0; i < 2; ++i) {
            const std::string path = folder + "/IMG_" + std::to_string(i) + ".jpg";
            ASSERT_TRUE(oldlib::writeTinyJPEG(path, uint8_t(60 * i + 30), 120, 200));
            paths->addObject(NSSTR(path.c_str()));
        }
        auto *albums = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        Album *last = albums->lastImportAlbum();
        ASSERT_NE(last, nullptr);
        AnnouncedChanges announced(last, mDocument->db());
        ImportManager::sharedImportManager().importFiles(paths, mDocument->db(), nullptr, true, false, false, 0, false);
        ASSERT_TRUE(ImportManager::sharedImportManager().waitUntilIdle(60));
        NSRunLoop::currentRunLoop()->runUntilDate(NSDate::timeIntervalSinceReferenceDateNow() + 0.5);
        KRVirtualScreen::drain();
        EXPECT_EQ(last->count(), 2u);
        EXPECT_GT(announced.changes, 0) << "the album tells of its new photos";
        EXPECT_EQ(announced.inside, 0) << "but not from inside the import's transaction";
    });
}

}  // namespace

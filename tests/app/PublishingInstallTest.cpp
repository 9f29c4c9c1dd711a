// A published album in the library window through the program's publishing
// services: the services know the window's current album, put the option
// alert of a vanished web album on the library window as a sheet, and the
// "Remove" answer takes the album out of the source list without a second
// unpublish.
#include "LibraryWindowInstall.h"
#include "TransactionWarnings.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumWriteTransaction.h"
#include "Album/AlbumPublishing.h"
#include "SqDB/SqDB.h"
#include "app/AppController.h"
#include "platform/AppKit/KRTerminalFrontEnd.h"
#include "app/ProgramMail.h"
#include "Publish/Albums/PublishAlbumServices.h"
#include "Publish/Albums/PublishHost.h"
#include "Publish/Albums/KRHAnnounceEmail.h"
#include "Publish/Albums/PublishWebAlbum.h"
#include "Publish/KRHUpdateManager.h"
#include "Publish/KRHUpdateServices.h"
#include "app/AppSlots.h"
#include "Publish/TBPublishPhotoShare.h"
#include "Publish/TBUpdateServices.h"
#include "platform/Foundation/NSRunLoop.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "tests/Backup/ChildProcess.h"
#include "tests/fixtures/AlertWindow.h"
#include "tests/Publish/FakeGallery.h"
#include "Publish/KRHPluginManager.h"
#include "Publish/KRHKeychain.h"
#include "Publish/Plugins/KRHFeedService.h"
#include "Publish/Plugins/KRHGalleryUtilities.h"
#include "platform/Security/Keychain.h"
#include "support/MessageChannel.h"

#include <algorithm>
#include <chrono>
#include <fstream>
#include <iterator>
#include <sys/stat.h>
#include <thread>

using namespace app_test;

namespace {

// An album's end, heard as its messages' "died" without holding the album.
class AlbumEnd {
public:
    explicit AlbumEnd(Album &album)
    {
        MessageReceiverInit(&mReceiver, heard, &mEnded);
        MessageSenderAddReceiver(album.messageSender(), &mReceiver);
    }
    ~AlbumEnd() { MessageReceiverDispose(&mReceiver); }
    AlbumEnd(const AlbumEnd &) = delete;
    AlbumEnd &operator=(const AlbumEnd &) = delete;
    bool waitFor(double seconds)
    {
        return NSRunLoop::runUntil([&] { return mEnded; }, seconds);
    }

private:
    static void heard(uint32_t message, SupportWord, SupportWord, SupportWord, void *ended)
    {
        if (message == kMsgDied) *static_cast<bool *>(ended) = true;
    }
    MessageReceiver mReceiver;
    bool mEnded = false;
};

class PublishingInstallTest : public LibraryWindowInstallTest {
protected:
    // A published album of the library's first three photos, in the tree.
    Ref<PublishedAlbum> addPublishedAlbum(const char *name)
    {
        ImageDB *db = mDocument->db();
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        db->beginWriteTransaction();
        Ref<PublishedAlbum> album = PublishedAlbum::initWithDB(db, db->nextKeyAndIncrement(), true);
        album->setName(NSSTR(std::string(name)));
        album->setGroup(kPublishedGroup);
        std::vector<uint32_t> keys = mgr->archiveAlbum()->visiblePhotoKeys();
        keys.resize(3);
        album->addWithArray(keys);
        db->endTransaction();
        EXPECT_TRUE(PublishAlbumServices::shared().addPublishedAlbum(*album, db, false));
        return album;
    }
    bool inTree(Album *album)
    {
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        mDocument->db()->beginTransaction();
        const auto &albums = mgr->albumRecs();
        const bool found = std::find(albums.begin(), albums.end(), Ref<Album>(album)) != albums.end();
        mDocument->db()->endTransaction();
        return found;
    }
    // The program's update services over the loopback gallery, with the account u and its password.
    void setUpGallery(const FakeGallery &gallery)
    {
        ASSERT_GT(gallery.port(), 0);
        KRHInstallUpdateServices();
        KRHGalleryUtilities::setKeychain(&mKeychain);
        Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject(NSSTR(gallery.address("/")), "PublishGalleryAddress"_ns);
        defaults->setObject("u"_ns, "PublishGalleryAccount"_ns);
        mKeychain.saveKeychainInformationsForURL(
            NSURL::URLWithString(NSSTR("http://u@127.0.0.1:" + std::to_string(gallery.port()) + "/")), "secret"_ns);
    }
    void tearDownGallery()
    {
        KRHGalleryUtilities::setKeychain(nullptr);
        TBSetUpdateServices(nullptr);
    }
    // The library's published albums.
    std::vector<PublishedAlbum *> publishedAlbums()
    {
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        std::vector<PublishedAlbum *> found;
        mDocument->db()->beginTransaction();
        for (Album *album : mgr->allAlbumsInGroup(kPublishedGroup))
            if (auto *published = dynamic_cast<PublishedAlbum *>(album)) found.push_back(published);
        mDocument->db()->endTransaction();
        return found;
    }
    // No work of the album's sync is running or waiting.
    static bool isIdle(const PublishedAlbum &album)
    {
        const std::shared_ptr<AlbumWebAlbum> &web = album.publishedAlbum();
        return !album.publishIsUpdating() && album.queuedOperationCount() == 0 && !album.isQueueHalted() &&
               !(web && web->isUpdating());
    }

    MemoryPasswordItemKeychain mPasswords;
    KRHKeychain mKeychain{mPasswords};
};

TEST_F(PublishingInstallTest, TheServicesKnowTheCurrentAlbumAndAskOnTheLibraryWindow)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Publishing Library", 6));
        ASSERT_EQ(&AlbumPublishing(), static_cast<AlbumPublishServices *>(&PublishAlbumServices::shared())) << "installed";
        // The publishing host the program installs is over this library
        // window: without an application controller there is no application
        // library, and the document shown is the front window's.
        PublishHost *host = PublishInstalledHost();
        ASSERT_NE(host, nullptr);
        ASSERT_EQ(AppController::controller(), nullptr);
        EXPECT_EQ(host->archiveDocument(), nullptr);
        EXPECT_EQ(host->currentDocument(), mDocument.get());
        EXPECT_EQ(host->libraryWindowController(mDocument.get()), controller());
        EXPECT_EQ(host->libraryWindowController(nullptr), nullptr);
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        Album *library = mgr->archiveAlbum();
        Ref<PublishedAlbum> harbour = addPublishedAlbum("Harbour");

        ASSERT_NO_FATAL_FAILURE(chooseAlbum(library));
        EXPECT_TRUE(AlbumPublishing().isCurrentAlbum(*library));
        EXPECT_FALSE(AlbumPublishing().isCurrentAlbum(*harbour));
        mDocument->setCurrentAlbum(harbour.get());
        EXPECT_TRUE(AlbumPublishing().isCurrentAlbum(*harbour));
        EXPECT_FALSE(AlbumPublishing().isCurrentAlbum(*library));

        // The option alert: a sheet on the library window; its check box and OK reach the caller.
        NSWindow *window = mDocument->window();
        std::vector<std::pair<NSInteger, bool>> answers;
        AlbumPublishing().beginOptionAlert(*harbour, "Gone"_ns, "Not found.\n"_ns, "Keep the photos"_ns, true,
                                           "Keep"_ns, "Remove"_ns,
                                           [&](NSInteger code, bool option) { answers.push_back({code, option}); });
        Ref<NSWindow> sheet(window->attachedSheet());
        ASSERT_NE(sheet, nullptr);
        const std::vector<std::string> texts = fixtures::textsOf(sheet.get());
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Gone"), texts.end());
        NSButton *keep = fixtures::buttonOf(sheet.get(), "Keep");
        ASSERT_NE(keep, nullptr);
        mScreen->clickView(keep);
        EXPECT_EQ(window->attachedSheet(), nullptr);
        EXPECT_EQ(answers, (std::vector<std::pair<NSInteger, bool>>{{1, true}}));
        EXPECT_TRUE(inTree(harbour.get())) << "the alert alone removes nothing";

        // An album of a library without a window is not asked about.
        Ref<PublishedAlbum> loose = makeRef<PublishedAlbum>();
        AlbumPublishing().beginOptionAlert(*loose, "T"_ns, ""_ns, "O"_ns, false, "K"_ns, "R"_ns,
                                           [&](NSInteger code, bool option) { answers.push_back({code, option}); });
        EXPECT_EQ(window->attachedSheet(), nullptr);
        EXPECT_EQ(answers.size(), 1u);
        AlbumPublishing().deleteAlbumWithoutUnpublishing(*loose);  // nothing to delete it from
    });
}

// The web album vanished and the service says so: the album's own sheet
// comes up on the library window; "Remove Album" with the check box off
// stores the choice and the source list deletes the album.
TEST_F(PublishingInstallTest, RemovingAVanishedAlbumTakesItOutOfTheSourceList)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Vanished Library", 6));
        NSUserDefaults::standardUserDefaults()->setBool(true, "PKPublishImportOnDelete"_ns);
        Ref<PublishedAlbum> harbour = addPublishedAlbum("Harbour");
        ASSERT_TRUE(inTree(harbour.get()));

        auto info = NSDictionary::dictionaryWithObjectsAndKeys(
            NSNumber::numberWithBool(true), "KRH_ALBUM_ERROR"_ns, "The album was deleted."_ns,
            Ref<NSString>(NSLocalizedDescriptionKey));
        harbour->registerPublishError(NSError::errorWithDomain("NSURLErrorDomain"_ns, -1100, info), "%@"_ns);
        NSWindow *window = mDocument->window();
        Ref<NSWindow> sheet(window->attachedSheet());
        ASSERT_NE(sheet, nullptr);
        const std::vector<std::string> texts = fixtures::textsOf(sheet.get());
        EXPECT_NE(std::find(texts.begin(), texts.end(), "The album \"Harbour\" is no longer on the web."), texts.end());
        NSButton *option = fixtures::buttonOf(sheet.get(), "Keep the album's photos in the library");
        ASSERT_NE(option, nullptr);
        EXPECT_EQ(option->state(), 1) << "preset from the last choice";
        mScreen->clickView(option);
        NSButton *remove = fixtures::buttonOf(sheet.get(), "Remove Album");
        ASSERT_NE(remove, nullptr);
        mScreen->clickView(remove);
        KRVirtualScreen::drain();

        EXPECT_EQ(window->attachedSheet(), nullptr);
        EXPECT_FALSE(NSUserDefaults::standardUserDefaults()->boolForKey("PKPublishImportOnDelete"_ns));
        EXPECT_FALSE(inTree(harbour.get())) << "deleted by the source list";
        EXPECT_TRUE(harbour->trashPhotosOnRemove());
        EXPECT_FALSE(harbour->unpublishRequested());
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("PKPublishImportOnDelete"_ns);
        releaseInWriteTransaction(harbour);  // the deleted album's last reference
    });
}

// The same answer with no one else holding the album: the sheet's end is
// the album's last holder, and the album leaves the library (as python's
// sqlite3 reads KestroMain.db) changing it only inside write transactions:
// the library logs no transaction warning.
TEST_F(PublishingInstallTest, AVanishedAlbumsRemovalWritesOnlyInWriteTransactions)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Vanished Writes Library", 6));
        ImageDB *db = mDocument->db();
        ASSERT_TRUE(db->warnTransactions()) << "the library checks its transactions";
        Ref<PublishedAlbum> harbour = addPublishedAlbum("Harbour");
        const std::string album = "SELECT count(*) FROM SqAlbum WHERE primaryKey = " + std::to_string(harbour->key());
        ASSERT_EQ(rows(album), "1\n");

        TransactionWarnings warnings;
        auto info = NSDictionary::dictionaryWithObjectsAndKeys(
            NSNumber::numberWithBool(true), "KRH_ALBUM_ERROR"_ns, "The album was deleted."_ns,
            Ref<NSString>(NSLocalizedDescriptionKey));
        harbour->registerPublishError(NSError::errorWithDomain("NSURLErrorDomain"_ns, -1100, info), "%@"_ns);
        db->beginWriteTransaction();
        harbour = nullptr;  // the sheet holds the album now
        db->endTransaction();
        Ref<NSWindow> sheet(mDocument->window()->attachedSheet());
        ASSERT_NE(sheet, nullptr);
        NSButton *remove = fixtures::buttonOf(sheet.get(), "Remove Album");
        ASSERT_NE(remove, nullptr);
        mScreen->clickView(remove);
        KRVirtualScreen::drain();
        EXPECT_EQ(mDocument->window()->attachedSheet(), nullptr);
        EXPECT_EQ(warnings.count(), 0u) << warnings.text();
        EXPECT_EQ(rows(album), "0\n");
    });
}

// The same answer for an album that kept the error of an earlier sync: the
// answer clears the error, and the album still leaves the library only
// inside write transactions once no one holds it.
TEST_F(PublishingInstallTest, AVanishedAlbumWithAKeptErrorLeavesTheLibraryOnlyInWriteTransactions)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Kept Error Library", 6));
        ImageDB *db = mDocument->db();
        ASSERT_TRUE(db->warnTransactions()) << "the library checks its transactions";
        Ref<PublishedAlbum> harbour = addPublishedAlbum("Harbour");
        const std::string album = "SELECT count(*) FROM SqAlbum WHERE primaryKey = " + std::to_string(harbour->key());
        harbour->registerPublishError(NSError::errorWithDomain("NSURLErrorDomain"_ns, -1001, nullptr), "%@"_ns);
        ASSERT_TRUE(harbour->hasPublishError());

        TransactionWarnings warnings;
        auto info = NSDictionary::dictionaryWithObjectsAndKeys(
            NSNumber::numberWithBool(true), "KRH_ALBUM_ERROR"_ns, "The album was deleted."_ns,
            Ref<NSString>(NSLocalizedDescriptionKey));
        harbour->registerPublishError(NSError::errorWithDomain("NSURLErrorDomain"_ns, -1100, info), "%@"_ns);
        AlbumEnd end(*harbour);
        releaseInWriteTransaction(harbour);  // the sheet holds the album now
        Ref<NSWindow> sheet(mDocument->window()->attachedSheet());
        ASSERT_NE(sheet, nullptr);
        NSButton *remove = fixtures::buttonOf(sheet.get(), "Remove Album");
        ASSERT_NE(remove, nullptr);
        mScreen->clickView(remove);
        EXPECT_TRUE(end.waitFor(30)) << "the album's end";
        EXPECT_EQ(mDocument->window()->attachedSheet(), nullptr);
        EXPECT_EQ(warnings.count(), 0u) << warnings.text();
        EXPECT_EQ(rows(album), "0\n");
    });
}

// An album published to the loopback gallery through the plug-in's sheet,
// then taken off the web by the "Remove" answer of its own sheet, the
// gallery answering every request: the album's folder is deleted there, and
// the unpublish's end, the album's last holder, takes the album out of the
// library (as python's sqlite3 reads KestroMain.db) changing it only inside
// write transactions: the library logs no transaction warning.
TEST_F(PublishingInstallTest, AnUnpublishedAlbumLeavesTheLibraryOnlyInWriteTransactions)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        FakeGallery gallery("open");
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Unpublished Library", 3));
        ASSERT_NO_FATAL_FAILURE(setUpGallery(gallery));
        ImageDB *db = mDocument->db();
        ASSERT_TRUE(db->warnTransactions()) << "the library checks its transactions";
        NSWindow *window = mDocument->window();
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mgr->archiveAlbum()->publishSelection(nullptr, "KRHPublishServiceCumulo"_ns, "Quay"_ns, nullptr, false),
                  nullptr);
        Ref<NSWindow> settings(window->attachedSheet());
        ASSERT_NE(settings, nullptr) << "the gallery's sheet";
        NSButton *ok = fixtures::buttonOf(settings.get(), "OK");
        ASSERT_NE(ok, nullptr);
        mScreen->clickView(ok);
        KRVirtualScreen::drain();
        std::vector<PublishedAlbum *> published = publishedAlbums();
        ASSERT_EQ(published.size(), 1u);
        PublishedAlbum *quay = published.front();  // the library's until it leaves
        auto address = [&] {
            db->beginTransaction();
            Ref<NSString> url = quay->publishedURL();
            db->endTransaction();
            return url;
        };
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return address() && isIdle(*quay); }, 60)) << gallery.log();
        const Key key = quay->key();
        const std::string row = "SELECT count(*) FROM SqAlbum WHERE primaryKey = " + std::to_string(key);
        ASSERT_EQ(rows(row), "1\n");
        ASSERT_NE(gallery.log().find("MKCOL /u/"), std::string::npos) << gallery.log();

        TransactionWarnings warnings;
        KRTerminalFrontEnd::install(nullptr);  // the sheet stays up until it is clicked
        quay->publishSelection(nullptr, quay->publishServiceKey(), nullptr, nullptr, false);
        KRVirtualScreen::drain();
        Ref<NSWindow> sheet(window->attachedSheet());
        ASSERT_NE(sheet, nullptr);
        const std::vector<std::string> texts = fixtures::textsOf(sheet.get());
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Remove the album \"Quay\" from the web?"), texts.end());
        NSButton *remove = fixtures::buttonOf(sheet.get(), "Remove");
        ASSERT_NE(remove, nullptr);
        AlbumEnd end(*quay);
        quay = nullptr;
        mScreen->clickView(remove);
        EXPECT_TRUE(end.waitFor(60)) << "the album's end: " << gallery.log();
        EXPECT_TRUE(publishedAlbums().empty());
        EXPECT_EQ(rows(row), "0\n");
        EXPECT_NE(gallery.log().find("DELETE /u/"), std::string::npos) << gallery.log();
        EXPECT_EQ(gallery.log().find(" 401"), std::string::npos) << "nothing refused: " << gallery.log();
        EXPECT_EQ(warnings.count(), 0u) << warnings.text();
        tearDownGallery();
    });
}

// A sync holds the program's quit: the terminate queue asks, the sheet comes
// up on the library window, and "Don't Quit" calls the quit off; the
// album's end lets the queue go.
TEST_F(PublishingInstallTest, ASyncingAlbumHoldsTheProgramsQuit)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Quitting Library", 6));
        Ref<AppController> program = makeRef<AppController>();  // the running program's delegate
        ASSERT_EQ(AppController::controller(), program.get());
        AppTerminateQueue &queue = program->terminateQueue();
        const size_t before = queue.count();
        KRTerminalFrontEnd::install(nullptr);  // nothing answers the sheet: it stays up
        Ref<PublishedAlbum> harbour = addPublishedAlbum("Harbour");
        harbour->statusUpdated(0, nullptr);
        EXPECT_EQ(queue.count(), before + 1);
        auto *faces = dynamic_cast<ImageDBFaceDetector *>(mDocument->db()->faceDetector());
        ASSERT_TRUE(faces && faces->detector());
        EXPECT_TRUE(faces->detector()->isFaceDetectionSuspended()) << "the library's faces wait for the sync";
        EXPECT_EQ(queue.applicationCanTerminate(), int(AppTerminateQueue::kLater));
        NSWindow *window = mDocument->window();
        Ref<NSWindow> sheet(window->attachedSheet());
        ASSERT_NE(sheet, nullptr);
        const std::vector<std::string> texts = fixtures::textsOf(sheet.get());
        EXPECT_NE(std::find(texts.begin(), texts.end(), "Web albums are being updated"), texts.end());
        NSButton *stay = fixtures::buttonOf(sheet.get(), "Don't Quit");
        ASSERT_NE(stay, nullptr);
        mScreen->clickView(stay);
        EXPECT_EQ(window->attachedSheet(), nullptr);
        EXPECT_FALSE(PublishedAlbum::quitSheetShowing());
        harbour->statusUpdated(3, nullptr);
        EXPECT_EQ(queue.count(), before);
        EXPECT_FALSE(faces->detector()->isFaceDetectionSuspended());
    });
}

// Closing the library window while an album syncs: the quit waits for the
// sheet's answer. "Don't Quit" keeps the program running with the sync; a
// second close answered "Quit" cancels the sync, and the program quits once
// the sync has ended.
TEST_F(PublishingInstallTest, TheClosedLibraryWindowQuitsOnlyAfterTheQuitSheetsAnswer)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Closing Library", 6));
        Ref<AppController> program = makeRef<AppController>();  // the running program's delegate
        NSApp->setDelegate(program.get());
        KRTerminalFrontEnd::install(nullptr);  // the sheet stays up until it is clicked
        Ref<PublishedAlbum> harbour = addPublishedAlbum("Harbour");
        harbour->statusUpdated(0, nullptr);
        NSWindow *window = mDocument->window();
        auto *delegate = dynamic_cast<NSWindowDelegate *>(window->delegate());
        ASSERT_NE(delegate, nullptr);
        auto closeAndAnswer = [&](const char *button) {
            EXPECT_FALSE(delegate->windowShouldClose(window));
            Ref<NSWindow> sheet(window->attachedSheet());
            ASSERT_NE(sheet, nullptr) << "the quit sheet";
            EXPECT_EQ(mExits, 0) << "the quit waits for the answer";
            EXPECT_TRUE(program->quitAwaitsAnswer());
            NSButton *clicked = fixtures::buttonOf(sheet.get(), button);
            ASSERT_NE(clicked, nullptr) << button;
            mScreen->clickView(clicked);
            NSRunLoop::runUntil([] { return false; }, 0.3);
        };
        closeAndAnswer("Don't Quit");
        EXPECT_EQ(mExits, 0) << "the program keeps running";
        EXPECT_FALSE(program->quitAwaitsAnswer());
        EXPECT_EQ(PublishedAlbum::syncingAlbumCount(), 1u) << "and the sync with it";
        closeAndAnswer("Quit");
        EXPECT_EQ(mExits, 0) << "the sync has not ended yet";
        harbour->statusUpdated(4, nullptr);
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return mExits == 1; }, 10)) << "its end lets the quit go on";
        EXPECT_FALSE(program->quitAwaitsAnswer());
        PublishedAlbum::setQuitSheetShowing(false);
        NSApp->setDelegate(nullptr);
    });
}

// The program makes a published album's web album: its facade reads the
// album's photos in the album's order and keeps its photo database in the
// album's row, beside what else the row keeps there; a web album made later
// from the row reads the same photos and knows it must sync.
TEST_F(PublishingInstallTest, APublishedAlbumsWebAlbumKeepsItsPhotosInTheAlbumsRow)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Web Album Library", 6));
        Ref<PublishedAlbum> harbour = addPublishedAlbum("Harbour");
        TBSetUpdateServices(nullptr);
        EXPECT_EQ(PublishAlbumServices::shared().makeWebAlbum("KRHPublishServiceCumulo"_ns, *harbour), nullptr)
            << "no update services: the album keeps what its row knows";
        KRHInstallUpdateServices();  // the program's update queue and plug-in manager
        ImageDB *db = mDocument->db();
        std::vector<std::string> expected;
        db->beginWriteTransaction();
        for (uint32_t key : harbour->photoKeys())
            expected.push_back(db->photoForKey(key)->uid()->UTF8String());
        SqPublishedAlbumSetPersistentAlbumData(harbour->sqPublishedAlbum(),
                                               NSDictionary::dictionaryWithObjectsAndKeys("kept"_ns, "Older"_ns));
        harbour->createPublishedAlbumAtLocation(nullptr);
        db->endTransaction();
        ASSERT_EQ(expected.size(), 3u);

        auto *web = dynamic_cast<PublishWebAlbum *>(harbour->publishedAlbum().get());
        ASSERT_NE(web, nullptr) << "made by the program";
        ASSERT_NE(kr_cast<TBPublishedPhotoAlbum>(web->facade()), nullptr);
        auto listed = [](const Ref<NSArray> &uids) {
            std::vector<std::string> out;
            for (const id &uid : *uids) out.push_back(kr_cast<NSString>(uid)->UTF8String());
            return out;
        };
        EXPECT_EQ(listed(web->orderedPhotoUIDs()), expected);
        EXPECT_FALSE(web->facade()->needsUpdate());
        auto row = kr_cast<NSDictionary>(harbour->sqPublishedAlbum()->persistentAlbumData);
        ASSERT_NE(row, nullptr);
        EXPECT_NE(kr_cast<NSDictionary>(row->objectForKey("TB_PRIVATE_PhotoDBDictKey"_ns)), nullptr);
        EXPECT_NE(row->objectForKey("Older"_ns), nullptr) << "the row's other entries stay";

        PublishWebAlbum again(harbour->publishServiceKey(), *harbour);
        EXPECT_EQ(listed(again.orderedPhotoUIDs()), expected);
        EXPECT_TRUE(again.facade()->needsUpdate());

        // What the upload reads of a photo: its publication properties, no original's path.
        KRPhotoInfo *first = db->photoForUID(NSSTR(expected[0]));
        ASSERT_NE(first, nullptr);
        db->beginWriteTransaction();
        first->setCaption("Breakwater at dusk"_ns, true, false);
        db->endTransaction();
        TBAlbumContentsDelegate *contents = web->facade()->tbAlbumContentsDelegate();
        ASSERT_NE(contents, nullptr);
        Ref<NSDictionary> properties = contents->allPropertiesForPhotoWithUID(NSSTR(expected[0]));
        ASSERT_NE(properties, nullptr);
        EXPECT_EQ(std::string(kr_cast<NSString>(properties->objectForKey("TBPhotoUID"_ns))->UTF8String()), expected[0]);
        EXPECT_EQ(std::string(kr_cast<NSString>(properties->objectForKey("TBPhotoComments"_ns))->UTF8String()),
                  "Breakwater at dusk");
        EXPECT_EQ(properties->objectForKey("TBPhotoOriginalLocalPath"_ns), nullptr) << "a published album's upload";
        EXPECT_EQ(contents->allPropertiesForPhotoWithUID("no-such-photo"_ns), nullptr);

        // A photo the service dropped leaves the published album (and waits for no deletion).
        contents->deleteOldPhotoWithUID(NSSTR(expected[2]));
        EXPECT_FALSE(harbour->hasPhoto(db->photoForUID(NSSTR(expected[2]))->key()));
        EXPECT_TRUE(harbour->hasPhoto(first->key()));
        EXPECT_EQ(harbour->pendingUnpublish() ? harbour->pendingUnpublish()->count() : 0u, 0u);
        TBSetUpdateServices(nullptr);
    });
}

// What a sync uploads of a published album's photos, through the program's
// web album: a temporary JPEG copy whatever format is asked, bounded by the
// size asked, gone with its reference; the sprite sheet of the album's photos.
TEST_F(PublishingInstallTest, UploadsAreJPEGCopiesOfTheLibrarysPhotosAndTheSpriteIsTheirs)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Upload Library", 3));
        Ref<PublishedAlbum> harbour = addPublishedAlbum("Harbour");
        KRHInstallUpdateServices();
        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        harbour->createPublishedAlbumAtLocation(nullptr);
        std::vector<Ref<NSString>> uids;
        for (Key key : harbour->photoKeys()) uids.push_back(db->photoForKey(key)->uid());
        db->endTransaction();
        auto *web = dynamic_cast<PublishWebAlbum *>(harbour->publishedAlbum().get());
        ASSERT_NE(web, nullptr);
        TBAlbumContentsDelegate *contents = web->facade()->tbAlbumContentsDelegate();
        ASSERT_NE(contents, nullptr);
        ASSERT_EQ(uids.size(), 3u);

        Ref<TBPhotoRefImpl> ref = contents->refForPhotoWithUID(uids[0], 0x504E4766u /* 'PNGf' */, 1, 64);
        ASSERT_TRUE(ref);
        const std::string path = ref->path()->UTF8String();
        EXPECT_EQ(path.substr(path.size() - 4), ".jpg") << path;
        std::ifstream in(path, std::ios::binary);
        std::string head(3, '\0');
        in.read(head.data(), 3);
        EXPECT_EQ(head, "\xFF\xD8\xFF") << "a JPEG file for a PNG asked";
        EXPECT_TRUE(ref->isTemporary());
        EXPECT_LE(std::max(ref->imageSize().width, ref->imageSize().height), 64);
        EXPECT_GT(std::min(ref->imageSize().width, ref->imageSize().height), 0);
        ref = nullptr;
        struct stat st {};
        EXPECT_NE(stat(path.c_str(), &st), 0) << "the copy goes with its reference";
        EXPECT_FALSE(contents->refForPhotoWithUID("no-such-photo"_ns, 0x4A504547u /* 'JPEG' */, 1, 64));

        auto listed = NSMutableArray::array();
        for (const Ref<NSString> &uid : uids) listed->addObject(uid);
        listed->addObject("no-such-photo"_ns);
        auto sprite = kr_cast<NSString>(contents->prepareSpriteForUIDs(listed, 0.8f, 40));
        ASSERT_TRUE(sprite);
        std::ifstream sheet(sprite->UTF8String(), std::ios::binary);
        EXPECT_TRUE(sheet.good()) << "the sheet stays for the sync to send";
        TBSetUpdateServices(nullptr);
    });
}

// The library's photo share, made by the program's factory once update
// services stand: its properties are kept by the library (a share made
// later reads them, its own entries winning), its version counts from 0, and
// the end of any album's update operation saves it.
TEST_F(PublishingInstallTest, TheLibrarysPhotoShareKeepsItsPropertiesInTheLibrary)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Share Library", 2));
        ImageDB *db = mDocument->db();
        TBSetUpdateServices(nullptr);
        EXPECT_EQ(db->tbPhotoShare(), nullptr) << "no update services: no share";
        KRHInstallUpdateServices();
        auto *share = dynamic_cast<TBPublishPhotoShare *>(db->tbPhotoShare());
        ASSERT_NE(share, nullptr);
        TBShareContentsDelegate *contents = share->shareContentsDelegate();
        EXPECT_EQ(contents, db) << "the library database keeps the share";
        EXPECT_EQ(share->propertiesVersion()->unsignedLongValue(), 0u) << "bumped from nothing";
        share->bumpPropertiesVersion();
        EXPECT_EQ(share->propertiesVersion()->unsignedLongValue(), 1u);
        share->setProperty("A2,A1"_ns, "TBPhotoShareAlbumOrder"_ns);
        auto storedOrder = [&]() -> Ref<NSString> {
            Ref<NSDictionary> stored = db->persistentDictionaryForShare(share);
            return stored ? kr_cast<NSString>(stored->objectForKey("TBPhotoShareAlbumOrder"_ns)) : nullptr;
        };
        EXPECT_EQ(storedOrder(), nullptr) << "not saved yet";

        // Any operation's end saves the share.
        auto op = makeRef<KRHUpdateOperation>();
        DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), KRHUpdateTaskEnded,
                                           NSDictionary::dictionaryWithObjectsAndKeys(op, KRHUpdateOperationTarget.str()));
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return bool(storedOrder()); }, 10));
        EXPECT_TRUE(storedOrder()->isEqualToString("A2,A1"_ns));

        TBPublishPhotoShare other;
        other.setProperty("own"_ns, "TBPhotoShareAlbumOrder"_ns);
        other.setShareContentsDelegate(db);
        EXPECT_TRUE(kr_cast<NSString>(other.propertyForKey("TBPhotoShareAlbumOrder"_ns))->isEqualToString("own"_ns));
        EXPECT_EQ(other.propertiesVersion()->unsignedLongValue(), 1u);
        other.setProperty(nullptr, "TBPhotoShareAlbumOrder"_ns);
        EXPECT_EQ(other.propertyForKey("TBPhotoShareAlbumOrder"_ns), nullptr);
        TBSetUpdateServices(nullptr);
    });
}

}  // namespace

namespace {

// The program installs the update queue behind the web albums' update
// services: an unpublish made through them for an album's photo database
// runs on the shared queue, leaves the album's publication keys when no
// plug-in removes it, and the queue is idle again afterwards.
TEST_F(PublishingInstallTest, TheProgramsUpdateServicesRunOperationsOnTheSharedQueue)
{
    expectInChildProcess([&] {
        ASSERT_TRUE(TBUpdateServicesInstalled());
        EXPECT_NE(dynamic_cast<KRHUpdateServices *>(&TBUpdate()), nullptr);
        EXPECT_TRUE(KRMiswiredServiceSlots().empty());
        TBUpdateServices::SubscribeURLParts parts;
        ASSERT_TRUE(TBUpdate().parseSubscribeURL("wpp://h.example:8080/pictures/feed.xml"_ns, parts));
        EXPECT_EQ(parts.baseURL->absoluteString()->UTF8String(), std::string("http://h.example:8080"));
        EXPECT_EQ(parts.directoryName->UTF8String(), std::string("pictures"));
        EXPECT_EQ(TBUpdate().newPluginForServiceKey("KRHPublishServiceNone"_ns, nullptr), nullptr);

        auto db = makeRef<KRHArchivedPhotoDB>();
        db->photoDBExportedProperties()->setObject(id("KRHPublishedSetType"_ns), "KRHPublicationTypeKey"_ns);
        Ref<KRHUpdateOperation> operation = TBUpdate().unpublishOperationForBackgroundSet(db, nullptr);
        ASSERT_NE(operation, nullptr);
        EXPECT_EQ(operation->operationType()->UTF8String(), std::string("KRHUpdateOperationUnpublishType"));
        TBUpdate().addUpdateOperation(operation);
        auto queue = KRHUpdateManager::sharedInstance();
        EXPECT_EQ(queue->operationCount(), 1u);
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return queue->operationCount() == 0 && !queue->hasThread(); }, 10));
        EXPECT_NE(db->photoDBExportedProperties()->objectForKey("KRHPublicationTypeKey"_ns), nullptr);
    });
}

}  // namespace

namespace {

const std::string kOldLibraryWriter = std::string(KR_SOURCE_DIR "/tests/fixtures/pyoldlib/");

// What the independent checker (python3 reading the databases with SQLite)
// finds amiss in the web albums' rows of the library at root, against what
// the old archive held; empty when they agree.
std::string webAlbumDifferences(const std::string &manifest, const std::string &root)
{
    return upgrade_test::commandOutput("TZ=UTC LC_ALL=C python3 '" + kOldLibraryWriter +
                                       "check_upgraded_library.py' '" + manifest + "' '" + root +
                                       "' web-albums 2>&1");
}

// An old library written by the independent writer with a published album
// and a subscription that carry every key of their web albums, upgraded by
// the program's driver with the program's update services installed (the
// road opens the committed library again to import the image waiting in its
// "Import" folder): their rows hold what the old archive held. Opened
// afterwards in its window, the published
// album gets its web album again, which knows no address of its own (no
// publisher plug-in answers one): the album keeps the address its row holds,
// live as it was, and the rows still hold the old archive's values once the
// library is closed.
TEST_F(PublishingInstallTest, AnUpgradedLibrarysWebAlbumsKeepTheirRowsThroughTheUpgradeAndTheNextOpen)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_TRUE(TBUpdateServicesInstalled());
        const std::string root = mHome + "/Web Albums", manifest = mHome + "/web-albums.json";
        const std::string written = upgrade_test::commandOutput(
            "TZ=UTC LC_ALL=C python3 '" + kOldLibraryWriter + "make_old_library.py' '" + root +
            "' --generation 3 --dbvs 101 --shape web-albums --manifest '" + manifest + "' 2>&1 && echo written");
        ASSERT_NE(written.find("written"), std::string::npos) << written;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(root));
        EXPECT_EQ(webAlbumDifferences(manifest, root), "") << "after the upgrade";

        ASSERT_NO_FATAL_FAILURE(openUpgradedLibrary(root));
        auto *mgr = dynamic_cast<AlbumMgr *>(mDocument->albumMgr());
        ASSERT_NE(mgr, nullptr);
        bool madeWebAlbum = false;
        Ref<NSString> url;
        mDocument->db()->beginTransaction();
        auto *gallery = dynamic_cast<PublishedAlbum *>(mgr->findWithSameCapitalization("Web Gallery"_ns));
        if (gallery) {
            madeWebAlbum = gallery->publishedAlbum() != nullptr;
            url = gallery->publishedURL();
        }
        mDocument->db()->endTransaction();
        ASSERT_NE(gallery, nullptr);
        EXPECT_TRUE(madeWebAlbum) << "a stored address makes the web album";
        ASSERT_NE(url, nullptr);
        EXPECT_EQ(url->UTF8String(), std::string("http://example.com/gallery"));
        closeLibrary();
        EXPECT_EQ(webAlbumDifferences(manifest, root), "") << "after the library was opened";
    });
}

}  // namespace

// A protected subscription asks for its sign-in through the program's
// services: the settings sheets' password prompt on the library window;
// cancelling it for a subscription that worked leaves the error in the album.
TEST_F(PublishingInstallTest, ASubscriptionsSignInPromptIsTheSettingsSheetOnTheLibraryWindow)
{
    expectInChildProcess([&] {
        Ref<SubscribedAlbum> feed = makeRef<SubscribedAlbum>();  // the library knows it until it closes
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Subscribing Library", 3));
        ASSERT_TRUE(AlbumPublishing().makeSubscriptionPrompt()) << "the settings sheets are installed";
        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        feed->setKey(db->nextKeyAndIncrement());
        feed->setDB(db);
        feed->setName("Lighthouse"_ns);
        feed->setSubscriptionURL("http://photos.example.org/lighthouse.xml"_ns);
        SqSubscribedAlbumSetUrlValid(feed->sqSubscribedAlbum(), true);
        db->endTransaction();

        feed->_showAuthentication();
        NSWindow *window = mDocument->window();
        Ref<NSWindow> sheet(window->attachedSheet());
        ASSERT_NE(sheet, nullptr);
        const std::vector<std::string> texts = fixtures::textsOf(sheet.get());
        EXPECT_NE(std::find(texts.begin(), texts.end(),
                            "The subscription \"Lighthouse\" is protected. Enter your name and password."),
                  texts.end());
        NSButton *cancel = fixtures::buttonOf(sheet.get(), "Cancel");
        ASSERT_NE(cancel, nullptr);
        mScreen->clickView(cancel);
        EXPECT_EQ(window->attachedSheet(), nullptr);
        ASSERT_TRUE(feed->publishError());
        EXPECT_EQ(feed->publishError()->code(), -2);
        EXPECT_TRUE(feed->subscriptionURL()) << "a subscription that worked is kept";
    });
}

// Announcing a published album through the program's installation: the
// plain mail goes to the mail program as "xdg-email --utf8 --subject … --body …".
TEST_F(PublishingInstallTest, AnAnnouncementGoesToTheMailProgram)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Announcing Library", 3));
        const std::string script = mHome + "/fake-xdg-email", heard = mHome + "/mail-arguments";
        {
            std::ofstream out(script);
            out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > \"" << heard << ".part\"\nmv \""
                << heard << ".part\" \"" << heard << "\"\n";
        }
        ASSERT_EQ(chmod(script.c_str(), 0700), 0);
        ProgramMailHost::setMailCommand(script);
        Ref<PublishedAlbum> harbour = addPublishedAlbum("Harbour");
        KRHAnnounceEmail::announceEmailForAlbum(*harbour);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        struct stat st {};
        while (stat(heard.c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(heard);
        std::string arguments((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(arguments, "--utf8\n--\n--subject\n--\nHave a look at my photos\n--\n--body\n--\n"
                             "I put the album \"Harbour\" on the web. You can see it here:\n\n\n--\n");
        ProgramMailHost::setMailCommand("");
    });
}

// A published album's own announcement through the program's installation:
// the web album the program made is one this library published, so the
// plain mail goes to the mail program. Its account check asks the program's
// gallery plug-in, whose gallery and account are set up: nothing refuses,
// and what was noted meanwhile runs.
TEST_F(PublishingInstallTest, APublishedAlbumAnnouncesItselfAndPassesTheAccountCheck)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Announced Library", 3));
        const std::string script = mHome + "/fake-xdg-email", heard = mHome + "/mail-arguments";
        {
            std::ofstream out(script);
            out << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n--\\n' \"$a\"; done > \"" << heard << ".part\"\nmv \""
                << heard << ".part\" \"" << heard << "\"\n";
        }
        ASSERT_EQ(chmod(script.c_str(), 0700), 0);
        ProgramMailHost::setMailCommand(script);
        Ref<PublishedAlbum> harbour = addPublishedAlbum("Harbour");
        KRHInstallUpdateServices();
        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        harbour->createPublishedAlbumAtLocation(nullptr);
        db->endTransaction();
        ASSERT_NE(dynamic_cast<PublishWebAlbum *>(harbour->publishedAlbum().get()), nullptr);

        // Not the mail program that takes the gallery's page announcement: the plain mail.
        NSUserDefaults::standardUserDefaults()->setObject("xdg-email"_ns, "MailApp"_ns);
        harbour->createEmailWithPublishAnnouncement();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        struct stat st {};
        while (stat(heard.c_str(), &st) != 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        std::ifstream in(heard);
        std::string arguments((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(arguments, "--utf8\n--\n--subject\n--\nHave a look at my photos\n--\n--body\n--\n"
                             "I put the album \"Harbour\" on the web. You can see it here:\n\n\n--\n");
        ProgramMailHost::setMailCommand("");

        // The program's gallery plug-in, with a gallery and an account set up.
        ASSERT_TRUE(kr_cast<KRHGalleryUtilities>(KRHPluginManager::classNimboUtils()));
        MemoryPasswordItemKeychain passwords;
        KRHKeychain keychain(passwords);
        KRHGalleryUtilities::setKeychain(&keychain);
        NSUserDefaults::standardUserDefaults()->setObject("http://gallery.example.test/"_ns, "PublishGalleryAddress"_ns);
        NSUserDefaults::standardUserDefaults()->setObject("u"_ns, "PublishGalleryAccount"_ns);
        keychain.saveKeychainInformationsForURL(NSURL::URLWithString("http://u@gallery.example.test/"_ns), "secret"_ns);
        Ref<NSError> error;
        EXPECT_TRUE(AlbumPublishing().canTalkToNimbo(&error));
        EXPECT_EQ(error, nullptr);
        harbour->_checkNimbo();
        const Ref<NSThread> check = harbour->checkNimboThread();
        ASSERT_TRUE(check);
        EXPECT_TRUE(harbour->isQueueHalted());
        db->beginTransaction();
        Ref<NSString> first = db->photoForKey(harbour->photoKeys().front())->uid();
        db->endTransaction();
        harbour->_noteModifiedUID(first, true);
        EXPECT_EQ(harbour->queuedOperationCount(), 1u) << "held while the check runs";
        ASSERT_TRUE(NSRunLoop::runUntil(
            [&] { return (!check || check->isFinished()) && harbour->queuedOperationCount() == 0; }, 20));
        EXPECT_FALSE(harbour->isQueueHalted());
        EXPECT_FALSE(harbour->hasPublishError());
        KRHGalleryUtilities::setKeychain(nullptr);
        TBSetUpdateServices(nullptr);
    });
}

// The announcement page of a published album with a key photo: the key
// photo's framed tile, PNG bytes of 160 by 160, takes the primary image's
// place as an attachment named after the photo's file, keeping its other
// attributes.
TEST_F(PublishingInstallTest, TheAnnouncementPageShowsTheKeyPhotosTile)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Tiled Library", 3));
        Ref<PublishedAlbum> harbour = addPublishedAlbum("Harbour");
        KRHInstallUpdateServices();
        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        harbour->createPublishedAlbumAtLocation(nullptr);
        KRPhotoInfo *key = db->photoForKey(harbour->photoKeys().front());
        const std::string stem = key->imagePath(kKRPathRaw)->lastPathComponent()->stringByDeletingPathExtension()->UTF8String();
        harbour->setKeyPhotoUID(key->uid());
        db->endTransaction();
        ASSERT_NE(harbour->publishedAlbum(), nullptr);
        ASSERT_GT(harbour->publishedAlbum()->photoCount(), 0u);

        auto images = NSMutableDictionary::dictionary();
        Ref<NSXMLDocument> page = KRHAnnounceEmail::_populateHTMLTemplate(
            "<html><body><p><img id=\"primaryImage\" src=\"key.png\" width=\"160\"/></p></body></html>"_ns,
            *harbour, images);
        ASSERT_TRUE(page);
        ASSERT_EQ(images->count(), 1u);
        const std::string cid = kr_cast<NSString>(images->allKeys()->objectAtIndex(0))->UTF8String();
        EXPECT_EQ(cid.rfind("cid:" + stem + "@", 0), 0u) << cid;
        EXPECT_EQ(cid.size(), 4 + stem.size() + 1 + 36 + 4) << "the stem, a UUID and the extension";
        EXPECT_EQ(cid.substr(cid.size() - 4), ".png");
        auto png = kr_cast<NSData>(images->objectForKey(NSSTR(cid)));
        ASSERT_TRUE(png);
        ASSERT_GT(png->length(), 24u);
        const auto *b = static_cast<const unsigned char *>(png->bytes());
        EXPECT_EQ(std::string(reinterpret_cast<const char *>(b) + 1, 3), "PNG");
        EXPECT_EQ((b[16] << 24 | b[17] << 16 | b[18] << 8 | b[19]), 160) << "width";
        EXPECT_EQ((b[20] << 24 | b[21] << 16 | b[22] << 8 | b[23]), 160) << "height";
        const std::string html = page->XMLString()->UTF8String();
        EXPECT_NE(html.find("data=\"" + cid + "\""), std::string::npos) << html;
        EXPECT_NE(html.find("id=\"primaryImage\""), std::string::npos) << "its other attributes stay: " << html;
        EXPECT_NE(html.find("width=\"160\""), std::string::npos) << html;
        EXPECT_EQ(html.find("key.png"), std::string::npos) << html;
        TBSetUpdateServices(nullptr);
    });
}

// A subscription through the program's installation: the plug-in manager
// finds the built-in feed plug-in in the program's plug-ins; setting the
// address makes the subscription's web album, whose update fetches the feed
// and each of its photos' preview and image from the loopback gallery; a
// poll of all subscriptions fetches the feed again.
TEST_F(PublishingInstallTest, ASubscriptionFetchesItsFeedAndPhotosThroughTheFeedPlugin)
{
    expectInChildProcess([&] {
        Ref<SubscribedAlbum> feed = makeRef<SubscribedAlbum>();  // the library knows it until it closes
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Feed Library", 3));
        Ref<KRHPluginManager> manager = KRHPluginManager::sharedPluginManager();
        ASSERT_TRUE(manager);
        id plugin = manager->pluginForServiceKey("KRHRSSServiceKey"_ns);
        ASSERT_TRUE(kr_cast<KRHFeedService>(plugin)) << "the feed plug-in's bundle is among the program's plug-ins";

        FakeGallery gallery("open");
        ASSERT_GT(gallery.port(), 0);
        for (const char *name : {"a.png", "b.png"})
            ASSERT_TRUE(kr::fs::writeFile(gallery.root() + "/" + name, kPNG.data(), kPNG.size()));
        std::string text = "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Quay</title>";
        for (const char *n : {"a", "b"})
            text += std::string("<item><title>") + n + "</title><guid>guid-" + n + "</guid><enclosure url=\"" +
                    gallery.address(std::string("/") + n + ".png") + "\" type=\"image/png\" length=\"1\"/></item>";
        text += "</channel></rss>\n";
        ASSERT_TRUE(kr::fs::writeFile(gallery.root() + "/feed.xml", text.data(), text.size()));

        ImageDB *db = mDocument->db();
        db->beginWriteTransaction();
        feed->setKey(db->nextKeyAndIncrement());
        feed->setDB(db);
        feed->setName("Quay"_ns);
        feed->setSubscriptionURL(NSSTR(gallery.address("/feed.xml")));
        db->endTransaction();
        ASSERT_TRUE(feed->publishedAlbum()) << "setting the address makes the web album";

        auto requests = [&](const std::string &line) {
            const std::string log = gallery.log();
            size_t n = 0;
            for (size_t at = log.find(line); at != std::string::npos; at = log.find(line, at + 1)) ++n;
            return n;
        };
        auto settledWith = [&](size_t feeds) {
            return NSRunLoop::runUntil(
                [&] { return requests("GET /feed.xml 200") == feeds && !feed->publishedAlbum()->isUpdating(); }, 30);
        };
        feed->updateNow(nullptr);
        ASSERT_TRUE(settledWith(1)) << gallery.log();
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return requests("GET /b.png 200") == 2; }, 30)) << gallery.log();
        EXPECT_EQ(requests("GET /a.png 200"), 2u) << "the preview and the image of each photo";
        EXPECT_EQ(gallery.log().find(" 40"), std::string::npos) << "nothing refused: " << gallery.log();
        // Each item became a photo of the subscription, its image written below the library.
        ASSERT_TRUE(NSRunLoop::runUntil([&] { return feed->photoKeys().size() == 2; }, 30)) << feed->photoKeys().size();
        for (Key key : feed->photoKeys()) {
            KRPhotoInfo *photo = db->photoForKey(key);
            ASSERT_TRUE(photo);
            EXPECT_FALSE(photo->showInLibrary());
            Ref<NSString> path = photo->imagePath(1);
            ASSERT_TRUE(path);
            EXPECT_EQ(path->UTF8String().rfind(mDocument->root()->UTF8String(), 0), 0u) << path->UTF8String();
            std::string bytes;
            EXPECT_TRUE(kr::fs::readFile(path->UTF8String(), bytes)) << path->UTF8String();
            EXPECT_EQ(bytes, std::string(kPNG.begin(), kPNG.end())) << path->UTF8String();
        }

        SubscribedAlbum::updateAllSubscriptions(false);
        EXPECT_TRUE(settledWith(2)) << gallery.log();
    });
}

// The library window's subscription by address goes through the program's
// publishing services: the feed reader's subscription is made, chosen in the
// source list, and its first update fetches the feed; the same address again
// chooses it without a second one.
TEST_F(PublishingInstallTest, TheLibraryWindowSubscribesToAnAddressThroughTheInstalledServices)
{
    expectInChildProcess([&] {
        ClosedAtTheEnd settled{this};
        ASSERT_NO_FATAL_FAILURE(openLibraryWindow("Subscribing Library", 3));
        FakeGallery gallery("open");
        ASSERT_GT(gallery.port(), 0);
        const std::string text =
            "<?xml version=\"1.0\"?>\n<rss version=\"2.0\"><channel><title>Pier</title></channel></rss>\n";
        ASSERT_TRUE(kr::fs::writeFile(gallery.root() + "/feed.xml", text.data(), text.size()));

        const std::string address = gallery.address("/feed.xml");
        Album *made = controller()->subscribeToAlbumWithURL(NSSTR(" " + address + "\n"));
        auto *subscription = dynamic_cast<SubscribedAlbum *>(made);
        ASSERT_NE(subscription, nullptr) << "made by the installed services";
        ASSERT_TRUE(subscription->subscriptionURL());
        EXPECT_EQ(subscription->subscriptionURL()->UTF8String(), address);
        EXPECT_EQ(controller()->selectedAlbum(), made);
        EXPECT_TRUE(inTree(made));
        ASSERT_TRUE(NSRunLoop::runUntil(
            [&] {
                return gallery.log().find("GET /feed.xml 200") != std::string::npos && subscription->publishedAlbum() &&
                       !subscription->publishedAlbum()->isUpdating();
            },
            30))
            << gallery.log();
        EXPECT_EQ(controller()->subscribeToAlbumWithURL(NSSTR(address)), made);
    });
}

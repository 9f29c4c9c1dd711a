// A published album's operation queue and triggers, and how its syncs end,
// over a web album and services of the test's own: network operations one
// after the other, the pending upload and delete sets, imports holding the
// queue, the automatic sync's timer on a fake clock, selection, the
// credentials check, errors shown once and the unpublish flow.
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/Publish/Albums/PublishFakes.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumPublishing.h"
#include "SqDB/SqDB.h"
#include "model/KRPhotoInfo.h"
#include "support/MessageChannel.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "tests/fixtures/AlertWindow.h"
#include "Utils/KeychainURLItem.h"
#include "platform/Security/Keychain.h"
#include "platform/DravikCore/DVMessage.h"
#include "tests/fixtures/VirtualScreenSession.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <optional>
#include <mutex>
#include <string>
#include <thread>

namespace {

class PublishedAlbumSyncTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        screen = fixtures::startVirtualScreen(NSMakeSize(1024, 768));
        openLibrary(6);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("PublishPollingInterval2"_ns);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("PKPublishImportOnDelete"_ns);
        album = makeGalleryAlbum(db, "Harbour"_ns, "harbour"_ns, {photos[0], photos[1]});
        web = services.web;
        ASSERT_TRUE(web);
        web->forget();
    }
    void TearDown() override {
        settle();
        album->prepareForRelease();
        AlbumSampleLibraryTest::TearDown();
        fixtures::stopVirtualScreen();
    }
    bool runUntil(const std::function<bool()> &done) { return AlbumRunMainLoopUntil(done); }
    bool heard(const std::string &call) {
        return runUntil([&] {
            auto calls = web->heard();
            return std::find(calls.begin(), calls.end(), call) != calls.end();
        });
    }
    long updates() {
        std::vector<std::string> calls = web->heard();
        return std::count(calls.begin(), calls.end(), "update");
    }
    // Operation threads still waiting for the main thread get their turn.
    void settle() {
        for (int i = 0; i < 20; ++i)
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, KRClock::current().now() + 0.005);
    }
    std::string uid(size_t i) { return db->photoForKey(photos[i])->uid()->UTF8String(); }
    static std::vector<std::string> sorted(std::vector<std::string> texts) {
        std::sort(texts.begin(), texts.end());
        return texts;
    }
    static std::vector<std::string> texts(const Ref<NSSet> &set) {
        std::vector<std::string> out;
        if (set)
            for (const id &o : *set) out.push_back(kr_cast<NSString>(o)->UTF8String());
        std::sort(out.begin(), out.end());
        return out;
    }
    // The web album's update ends as the web album reports it.
    void endSync(const Ref<NSError> &error = nullptr, const char *type = "TBPhotoAlbumUpdateStatusUpdateOperation") {
        auto properties = NSMutableDictionary::dictionary();
        properties->setObject(ns(type), "TBPhotoAlbumUpdateStatusOperationType"_ns);
        if (error) properties->setObject(error, "TBPhotoAlbumUpdateStatusError"_ns);
        web->updating = false;
        album->statusUpdated(4, properties);
    }

    KRVirtualScreen *screen = nullptr;
    FakeServices services;
    Ref<PublishedAlbum> album;
    std::shared_ptr<FakeWebAlbum> web;
};

}  // namespace

// Photos that join and leave between syncs: an addition taken back before the
// next sync leaves nothing to send; the sync sends deletions, then additions.
TEST_F(PublishedAlbumSyncTest, ThePendingSetsTakeBackWhatWasUndoneAndGoWithTheNextSync) {
    EXPECT_EQ(texts(album->pendingPublish()), sorted({uid(0), uid(1)}));
    db->beginWriteTransaction();
    album->addWithArray({photos[2]});
    album->removeWithArray({photos[2]});  // added and taken back: nothing to send
    album->removeWithArray({photos[0]});  // never uploaded: its upload is dropped
    db->endTransaction();
    EXPECT_EQ(texts(album->pendingPublish()), std::vector<std::string>{uid(1)});
    EXPECT_TRUE(texts(album->pendingUnpublish()).empty());

    album->updateNow();
    ASSERT_TRUE(heard("new " + uid(1)));
    ASSERT_TRUE(heard("update"));
    EXPECT_TRUE(runUntil([&] { return album->pendingPublish()->count() == 0; }));
    EXPECT_TRUE(album->publishIsUpdating());
    endSync();

    // A synced photo that leaves waits for its deletion; brought back, it is not deleted.
    db->beginWriteTransaction();
    album->removeWithArray({photos[1]});
    EXPECT_EQ(texts(album->pendingUnpublish()), std::vector<std::string>{uid(1)});
    album->addWithArray({photos[1]});
    db->endTransaction();
    EXPECT_TRUE(texts(album->pendingUnpublish()).empty());
    EXPECT_TRUE(texts(album->pendingPublish()).empty());
}

// While a network operation runs, noted changes wait; the sync's end works
// the queue half a second later, and the photo being sent is not noted again.
TEST_F(PublishedAlbumSyncTest, NetworkOperationsRunOneAfterTheOtherAndChangesWaitForTheEnd) {
    album->updateNow();
    ASSERT_TRUE(heard("update"));
    web->updating = true;
    album->_noteModifiedUID(ns(uid(0).c_str()), true);
    album->_noteModifiedUID(ns(uid(1).c_str()), false);
    album->updateNow();
    // Two notes, the pending sets and the second update.
    EXPECT_EQ(album->queuedOperationCount(), 5u);
    EXPECT_FALSE(album->canPublish());
    endSync();
    EXPECT_EQ(album->queuedOperationCount(), 5u);  // not before the half second
    ASSERT_TRUE(heard("properties " + uid(0)));
    ASSERT_TRUE(heard("modified " + uid(1)));
    ASSERT_TRUE(runUntil([&] { return album->queuedOperationCount() == 0; }));
    // The last operation left the queue; its update runs on its own thread.
    EXPECT_TRUE(runUntil([&] { return updates() == 2; })) << updates() << " updates";
    EXPECT_FALSE(album->syncNeeded());
}

// A change the sync itself makes (inside a publish transaction) notes nothing.
TEST_F(PublishedAlbumSyncTest, ChangesInsidePublishTransactionsAreNotNoted) {
    db->beginWriteTransaction();
    db->setTransactionIsPublish(true);
    album->_noteModifiedUID(ns(uid(0).c_str()), true);
    album->addWithArray({photos[3]});
    db->setTransactionIsPublish(false);
    db->endTransaction();
    settle();
    EXPECT_TRUE(web->heard().empty());
    EXPECT_EQ(texts(album->pendingPublish()), sorted({uid(0), uid(1)}));
}

// An operation noted during an import runs when the import ends, not before.
TEST_F(PublishedAlbumSyncTest, AnImportHoldsTheQueueUntilItEnds) {
    for (const char *end : {"ICImportDone", "ICImportCanceled"}) {
        SCOPED_TRACE(end);
        web->forget();
        NSNotificationCenter::defaultCenter()->postNotificationName("ICImportStarted"_ns, nullptr);
        EXPECT_TRUE(album->isImporting());
        album->_noteModifiedUID(ns(uid(0).c_str()), false);
        settle();
        EXPECT_EQ(album->queuedOperationCount(), 1u);
        EXPECT_TRUE(web->heard().empty());
        NSNotificationCenter::defaultCenter()->postNotificationName(ns(end), nullptr);
        EXPECT_TRUE(heard("modified " + uid(0)));
        EXPECT_EQ(album->queuedOperationCount(), 0u);
    }
}

// With the interval at -1 a burst of changes syncs once, 10 s after the last;
// other intervals start no timer.
TEST_F(PublishedAlbumSyncTest, TheAutomaticSyncFollowsTheLastChangeByTenSeconds) {
    KRFakeClock clock;
    KRClock::install(&clock);
    struct Case {
        id interval;  // nil: not set
        bool syncs;
    } cases[] = {{NSNumber::numberWithInt(-1), true}, {NSNumber::numberWithInt(0), false},
                 {NSNumber::numberWithInt(300), false}, {nullptr, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.interval ? std::to_string(kr_cast<NSNumber>(c.interval)->intValue()) : "unset");
        if (c.interval) NSUserDefaults::standardUserDefaults()->setObject(c.interval, "PublishPollingInterval2"_ns);
        else NSUserDefaults::standardUserDefaults()->removeObjectForKey("PublishPollingInterval2"_ns);
        settle();
        web->forget();
        const NSTimeInterval start = clock.now();
        for (int i = 0; i < 3; ++i) {
            album->_resetAutoPublish();
            clock.advance(4);
        }
        const NSTimeInterval last = start + 8;
        EXPECT_TRUE(album->syncNeeded());
        NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, last + 9.9);
        EXPECT_EQ(updates(), 0);
        NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, last + 10.5);
        if (c.syncs) {
            EXPECT_GE(clock.now(), last + 10.0);
            EXPECT_TRUE(heard("update"));
            endSync();
        } else {
            settle();
            EXPECT_EQ(updates(), 0);
        }
        EXPECT_EQ(updates(), c.syncs ? 1 : 0);
    }
    settle();
    KRClock::install(nullptr);
}

// Selecting the album syncs it when it never synced, or (interval -1) when
// its last sync is more than a minute old.
TEST_F(PublishedAlbumSyncTest, SelectionSyncsAStaleAlbum) {
    struct Case {
        const char *what;
        double age;  // < 0: never synced
        id interval;
        bool syncs;
    } cases[] = {
        {"never synced", -1, nullptr, true},
        {"30 s ago", 30, NSNumber::numberWithInt(-1), false},
        {"61 s ago", 61, NSNumber::numberWithInt(-1), true},
        {"61 s ago, no interval", 61, nullptr, false},
        {"61 s ago, interval 0", 61, NSNumber::numberWithInt(0), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.interval) NSUserDefaults::standardUserDefaults()->setObject(c.interval, "PublishPollingInterval2"_ns);
        else NSUserDefaults::standardUserDefaults()->removeObjectForKey("PublishPollingInterval2"_ns);
        db->beginWriteTransaction();
        SqPublishedAlbumSetLastSyncDate(album->sqPublishedAlbum(),
                                        c.age < 0 ? nullptr : NSDate::dateWithTimeIntervalSinceNow(-c.age));
        db->endTransaction();
        web->forget();
        album->albumWillBeSelected();
        if (c.syncs) {
            EXPECT_TRUE(heard("update"));
            endSync();
            auto last = kr_cast<NSDate>(album->sqPublishedAlbum()->lastSyncDate);
            ASSERT_TRUE(last);
            EXPECT_LT(-last->timeIntervalSinceNow(), 5.0);
        } else {
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, KRClock::current().now() + 0.3);
            std::vector<std::string> calls = web->heard();
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "update"), 0);
        }
    }
}

// Refused credentials drop the operation: an update registers the error with
// the network's text; an unpublish ends as an unpublish with that error.
TEST_F(PublishedAlbumSyncTest, RefusedCredentialsDropTheOperationAndReportIt) {
    services.plugin.valid = false;
    album->updateNow();
    settle();
    std::vector<std::string> calls = web->heard();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "update"), 0);
    ASSERT_TRUE(album->publishError());
    EXPECT_EQ(album->publishError()->code(), -1013);
    EXPECT_EQ(album->publishError()->localizedDescription()->UTF8String(),
                 "The album \"Harbour\" could not be brought up to date on the web.");
    EXPECT_EQ(album->publishError()->localizedFailureReason()->UTF8String(), "Sign in again.");
    EXPECT_FALSE(album->publishIsUpdating());

    album->unpublish();
    settle();
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].title, "The album \"Harbour\" could not be removed from the web.");
    EXPECT_EQ(services.alerts[0].message, "Sign in again.\n");
    EXPECT_TRUE(album->unpublishRequested());
    calls = web->heard();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "unpublish"), 0);
}

// An error is kept with the album and shown once, on the next selection.
TEST_F(PublishedAlbumSyncTest, AnErrorIsShownOnceOnTheNextSelection) {
    album->updateNow();
    ASSERT_TRUE(heard("update"));
    auto failure = NSError::errorWithDomain(
        "NSURLErrorDomain"_ns, -1001, NSDictionary::dictionaryWithObjectsAndKeys("The server timed out."_ns,
                                                                                 "NSLocalizedDescription"_ns));
    endSync(failure);
    ASSERT_TRUE(album->hasPublishError());
    EXPECT_EQ(album->publishError()->localizedFailureReason()->UTF8String(), "The server timed out.");
    int shown = 0;
    screen->script([&] {
        if (!NSApp->modalWindow()) return false;
        ++shown;
        return true;
    }, "error shown");
    screen->scriptClick([] { return fixtures::buttonOf(NSApp->modalWindow(), "OK"); }, "OK");
    album->albumWillBeSelected();
    EXPECT_TRUE(screen->scriptFinished()) << screen->scriptFailure();
    EXPECT_EQ(shown, 1);
    EXPECT_FALSE(album->_showPublishError());  // reported: not again
    EXPECT_TRUE(album->hasPublishError());     // the alert icon stays

    // A cancelled error reads "stopped" and is not shown while quitting.
    album->registerPublishError(NSError::errorWithDomain("NSURLErrorDomain"_ns, -999, nullptr), "Title %@"_ns);
    EXPECT_EQ(album->publishError()->localizedDescription()->UTF8String(), "Publishing was stopped.");
    PublishedAlbum::setQuitSheetShowing(true);
    EXPECT_TRUE(album->_showPublishError());
    PublishedAlbum::setQuitSheetShowing(false);
    EXPECT_EQ(album->publishError()->userInfo()->objectForKey("reported"_ns), nullptr);
}

// A remote album that vanished marks the album unpublished; only an album
// error asks whether to keep the local album.
TEST_F(PublishedAlbumSyncTest, AVanishedRemoteAlbumIsKeptOrRemovedAsTheUserChooses) {
    struct Case {
        const char *what;
        bool albumError;
        NSInteger button;
        bool option;
        bool removed, trash, storedOption;
    } cases[] = {
        {"no album marker: no question", false, 1, false, false, false, false},
        {"keep", true, 1, true, false, false, false},
        {"remove, photos kept", true, 0, true, true, false, true},
        {"remove, photos to the trash", true, 0, false, true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        services.alerts.clear();
        services.deleted.clear();
        services.answer = std::make_pair(c.button, c.option);
        auto info = NSMutableDictionary::dictionary();
        if (c.albumError) info->setObject(NSNumber::numberWithBool(true), "KRH_ALBUM_ERROR"_ns);
        auto gone = NSError::errorWithDomain("NSURLErrorDomain"_ns, -1100, info);
        album->registerPublishError(gone, "ignored %@"_ns);
        ASSERT_EQ(services.alerts.size(), c.albumError ? 1u : 0u);
        if (c.albumError) {
            EXPECT_EQ(services.alerts[0].title, "The album \"Harbour\" is no longer on the web.");
            EXPECT_EQ(services.alerts[0].message, "");  // no description: no line break either
            EXPECT_EQ(services.alerts[0].option, "Keep the album's photos in the library");
        }
        EXPECT_EQ(services.deleted.size(), c.removed ? 1u : 0u);
        EXPECT_EQ(album->unpublishRequested(), !c.albumError);
        if (c.removed) {
            EXPECT_FALSE(album->publishedAlbum());
            EXPECT_FALSE(album->publishedName());
            EXPECT_EQ(album->trashPhotosOnRemove(), c.trash);
            EXPECT_EQ(NSUserDefaults::standardUserDefaults()->boolForKey("PKPublishImportOnDelete"_ns),
                      c.storedOption);
            db->beginWriteTransaction();
            album->createPublishedAlbumAtLocation("harbour"_ns);  // published again for the next case
            SqPublishedAlbumSetPublishedName(album->sqPublishedAlbum(), "Harbour"_ns);
            db->endTransaction();
            web = services.web;
        } else if (c.albumError) {
            EXPECT_TRUE(album->publishError());  // kept with its error, publishable later
            EXPECT_TRUE(album->publishedAlbum());
        }
    }
}

// A first publish that fails before the service gave an address removes the
// half-published album; a failed update of a published album keeps it.
TEST_F(PublishedAlbumSyncTest, AFailedFirstPublishLeavesNoHalfPublishedAlbum) {
    auto failure = NSError::errorWithDomain("KRHErrorDomain"_ns, 5, nullptr);
    album->publish();
    web = services.web;  // the publication's own web album
    ASSERT_TRUE(heard("publish"));
    EXPECT_TRUE(album->publishRequested());
    web->updating = false;
    album->statusUpdated(4, NSDictionary::dictionaryWithObjectsAndKeys(
                                "TBPhotoAlbumUpdateStatusPublishOperation"_ns,
                                "TBPhotoAlbumUpdateStatusOperationType"_ns, failure,
                                "TBPhotoAlbumUpdateStatusError"_ns));
    EXPECT_FALSE(album->publishRequested());
    ASSERT_TRUE(runUntil([&] { return !services.deleted.empty(); }));
    EXPECT_EQ(services.deleted[0], album.get());
    EXPECT_FALSE(album->publishedAlbum());
    EXPECT_FALSE(album->publishedURL());
}

TEST_F(PublishedAlbumSyncTest, AFailedUpdateOfAPublishedAlbumKeepsIt) {
    db->beginWriteTransaction();
    SqPublishedAlbumSetPublishedURL(album->sqPublishedAlbum(), "http://gallery.test/anna/harbour"_ns);
    SqPublishedAlbumSetIsLive(album->sqPublishedAlbum(), true);
    db->endTransaction();
    album->updateNow();
    ASSERT_TRUE(heard("update"));
    endSync(NSError::errorWithDomain("KRHErrorDomain"_ns, 5, nullptr));
    settle();
    EXPECT_TRUE(services.deleted.empty());
    EXPECT_TRUE(album->publishedAlbum());
    EXPECT_TRUE(album->hasPublishError());
    EXPECT_EQ(album->publishedURL()->UTF8String(), "http://gallery.test/anna/harbour");
}

// Leaving the tree: a photo made from a download joins the library (to the
// trash when the album's photos go there); undoing hides it again.
TEST_F(PublishedAlbumSyncTest, RemovalShowsDownloadedPhotosAndUnpublishes) {
    db->beginWriteTransaction();
    KRPhotoInfo *downloaded = db->photoForKey(photos[1]);
    downloaded->setShowInLibrary(false, true);
    downloaded->setReadOnly(true);
    for (Album *other : mgr->allAlbums())  // the sample's own albums let go of it
        if (other->isInGroup(kUserCreatedGroup)) other->removeWithArray({photos[1]});
    db->endTransaction();
    album->setTrashPhotosOnRemove(true);
    Album *trash = mgr->trashAlbum();
    ASSERT_TRUE(trash);
    int movedToTrash = 0;
    id observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        "ACMovedImagesToTrash"_ns, nullptr, [&](NSNotification *) { ++movedToTrash; });

    album->willBeRemoved();
    EXPECT_TRUE(downloaded->showInLibrary());
    EXPECT_FALSE(downloaded->isReadOnly());
    EXPECT_TRUE(trash->hasPhoto(photos[1]));
    EXPECT_FALSE(trash->hasPhoto(photos[0]));  // a library photo stays where it is
    EXPECT_EQ(movedToTrash, 1);
    EXPECT_TRUE(album->unpublishRequested());
    EXPECT_TRUE(heard("unpublish"));

    album->willUndoRemove();
    EXPECT_FALSE(downloaded->showInLibrary());
    EXPECT_TRUE(downloaded->isReadOnly());
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
}

// The key photo, the account name, the name and the comments reach the web
// album; a settings change without a service announces both setting fields
// and syncs.
TEST_F(PublishedAlbumSyncTest, AlbumFieldsTheWebAlbumHoldsAreToldIt) {
    db->beginWriteTransaction();
    album->setKeyPhotoUID(ns(uid(0).c_str()));
    album->setServiceUsername("anna"_ns);
    album->setName("Quay"_ns);
    album->setComments("At dawn"_ns);
    db->endTransaction();
    std::vector<std::string> calls = web->heard();
    for (const std::string &told : {"TBPhotoAlbumKeyPhotoUID=" + uid(0), std::string("KRHPublishServerUsernameKey=anna"),
                                    std::string("TBPhotoAlbumName=Quay"), std::string("TBPhotoAlbumComments=At dawn")})
        EXPECT_NE(std::find(calls.begin(), calls.end(), "property " + told), calls.end()) << told;
    auto settings = album->publishedSettings();
    EXPECT_EQ(std::string(kr_cast<NSString>(settings->objectForKey("TBPhotoAlbumName"_ns))->UTF8String()), "Quay");
    EXPECT_EQ(std::string(kr_cast<NSString>(settings->objectForKey("TBPhotoAlbumComments"_ns))->UTF8String()), "At dawn");

    web->forget();
    uint64_t announced = 0;
    auto listener = [](uint32_t code, SupportWord, SupportWord data2, SupportWord, void *seen) {
        if (code == kMsgAlbumChanged) *static_cast<uint64_t *>(seen) |= *reinterpret_cast<const uint64_t *>(data2);
    };
    MessageReceiver receiver{};
    MessageReceiverInit(&receiver, listener, &announced);
    MessageSenderAddReceiver(album->messageSender(), &receiver);
    db->beginWriteTransaction();
    album->setPublishServiceKey(nullptr);
    db->endTransaction();
    album->setPublishSettings(NSDictionary::dictionaryWithObjectsAndKeys("x"_ns, "KRHPublishSetNameKey"_ns));
    EXPECT_EQ(announced & 0x3800000, 0x3000000u);
    EXPECT_TRUE(heard("update"));
    MessageReceiverDispose(&receiver);
}

// Reading an old archive's album makes its web album when it had a published
// name; loading a row with an address takes the web album's own address (a
// web album that knows none leaves the row's) and tells it the row's account
// name.
TEST_F(PublishedAlbumSyncTest, ReadingAndLoadingMakeTheWebAlbum) {
    services.subscribeURL = "http://gallery.test/anna/quay/"_ns;
    struct Case {
        const char *name;  // nullptr: none
        bool made;
    } cases[] = {{"Quay", true}, {nullptr, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name ? c.name : "no name");
        services.web = nullptr;
        auto read = makeRef<PublishedAlbum>();
        auto archived = NSMutableDictionary::dictionary();
        archived->setObject("http://gallery.test/old"_ns, "AlbumWebGalleryURL"_ns);
        if (c.name) archived->setObject(ns(c.name), "AlbumPublishedName"_ns);
        read->initWithDictionary(archived);
        EXPECT_EQ(services.web != nullptr, c.made);
        EXPECT_EQ(read->publishedAlbum() != nullptr, c.made);
        read->prepareForRelease();
    }

    const Key key = 888500;
    db->beginWriteTransaction();
    auto stored = makeRef<PublishedAlbum>();
    stored->setKey(key);
    stored->setDB(db);
    SqPublishedAlbumSetPublishServiceKey(stored->sqPublishedAlbum(), "vnd.test.Gallery"_ns);
    SqPublishedAlbumSetPublishedURL(stored->sqPublishedAlbum(), "http://gallery.test/anna/old/"_ns);
    SqPublishedAlbumSetServiceUsername(stored->sqPublishedAlbum(), "anna"_ns);
    ASSERT_TRUE(stored->addToSqDB(db->sqDB()));
    db->endTransaction();
    // A web album that knows no address of its own leaves the row's; one
    // that knows one replaces it.
    struct Load {
        const char *webAddress;  // nullptr: the web album knows none
        const char *stored;      // the row's address afterwards
    } loads[] = {{nullptr, "http://gallery.test/anna/old/"},
                 {"http://gallery.test/anna/quay/", "http://gallery.test/anna/quay/"}};
    for (const Load &l : loads) {
        SCOPED_TRACE(l.webAddress ? l.webAddress : "no address");
        services.subscribeURL = l.webAddress ? ns(l.webAddress) : nullptr;
        services.web = nullptr;
        db->beginWriteTransaction();
        auto reopened = makeRef<PublishedAlbum>();
        reopened->setKey(key);
        reopened->loadFromSqDB(db->sqDB()->albumForKey(key));
        db->endTransaction();
        ASSERT_TRUE(reopened->publishedAlbum());
        ASSERT_NE(reopened->sqPublishedAlbum()->publishedURL, nullptr);
        EXPECT_EQ(std::string(reopened->sqPublishedAlbum()->publishedURL->UTF8String()), l.stored);
        std::vector<std::string> calls = services.web->heard();
        EXPECT_NE(std::find(calls.begin(), calls.end(), "property KRHPublishServerUsernameKey=anna"), calls.end());
        reopened->prepareForRelease();
    }
    stored->prepareForRelease();
}

// A library photo change reaches the web album by its mask: metadata
// (captions, comments, keywords...) and event changes send the properties only, image changes the photo; an event
// change also marks the album; other bits and other photos note nothing.
TEST_F(PublishedAlbumSyncTest, PhotoChangesAreNotedByTheirMask) {
    struct Case {
        uint64_t mask;
        size_t photo;
        const char *noted;  // nullptr: nothing
        bool album;
    } cases[] = {
        {0x80, 0, "properties", false},       // a metadata bit
        {0x200, 0, "properties", false},      // the keywords
        {0x100, 0, "properties", false},      // the comments
        {0x10000000000ull, 0, "properties", false},  // a place key (high word 256)
        {0x400000, 0, "modified", false},     // rotation
        {0x400080, 1, "modified", false},     // rotation with metadata: the whole photo
        {0x8, 0, "properties", true},         // the photo's event
        {0x40, 0, nullptr, false},            // in no mask
        {0x80, 4, nullptr, false},            // not a photo of the album
        {0x20, 0, "properties", true},        // visibility, the photo still visible: an event change
        {0x10, 0, "properties", false},       // the date
        {0x2000, 0, "properties", false},
        {0x10000, 0, "properties", false},    // the original file name
        {0x100000000ull, 0, "properties", false},  // high word 1
        {0x8000000000ull, 0, "properties", false}, // high word 128
        {0x4000000, 0, "modified", false},    // the photo's size
        {0x80000000ull, 1, "modified", false},
        {0x4000008, 1, "modified", true},     // a new size in another event: the photo and the album
        {0x1, 0, nullptr, false},
        {0x4000, 0, nullptr, false},
        {0x800000, 0, nullptr, false},        // an album's photo-size bit means nothing for a photo
        {0x200000000ull, 0, nullptr, false},  // high word 2
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.mask));
        settle();
        web->forget();
        KRPhotoInfo *photo = db->photoForKey(photos[c.photo]);
        uint64_t mask = c.mask;
        MessageSenderSend(db->messageSender(), kMsgPhotosChanged, SupportWord(static_cast<KRSelectable *>(photo)),
                          SupportWord(&mask), 0);
        if (c.noted) {
            EXPECT_TRUE(heard(std::string(c.noted) + " " + uid(c.photo)));
        }
        settle();
        std::vector<std::string> calls = web->heard();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "album"), c.album ? 1 : 0);
        if (!c.noted) {
            EXPECT_TRUE(calls.empty());
        }
    }
}

// Changes made to a photo of the opened library, as the info panel makes
// them (sent to the library's listeners): a keyword, the title, the
// comments and the rating each note the photo's properties for the web
// album; a photo of no published album notes nothing.
TEST_F(PublishedAlbumSyncTest, ChangesMadeToTheLibrarysPhotosNoteTheirProperties) {
    const struct {
        const char *what;
        size_t photo;
        std::function<void(KRPhotoInfo *)> change;
        bool noted;
    } cases[] = {
        {"a keyword", 0, [](KRPhotoInfo *p) { p->setKeywordStrings(NSArray::arrayWithObject("Harbour"_ns), true, true, false); }, true},
        {"the title", 1, [](KRPhotoInfo *p) { p->setCaption("Quay"_ns, true, false); }, true},
        {"the comments", 0, [](KRPhotoInfo *p) { p->setComments("At dawn"_ns, true, false); }, true},
        {"the rating", 1, [](KRPhotoInfo *p) { p->setRating(uint16_t(5), true, false); }, true},
        {"outside the album", 4, [](KRPhotoInfo *p) { p->setKeywordStrings(NSArray::arrayWithObject("Harbour"_ns), true, true, false); }, false},
    };
    db->clearLoadingFlag();  // as the program does once the library is open: photo changes are announced
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        settle();
        web->forget();
        db->beginWriteTransaction();
        c.change(db->photoForKey(photos[c.photo]));
        db->endTransaction();
        if (c.noted) {
            EXPECT_TRUE(heard("properties " + uid(c.photo))) << ::testing::PrintToString(web->heard());
        } else {
            settle();
            EXPECT_TRUE(web->heard().empty());
        }
    }
}

// Album fields by the album mask (key photo and name 4, sort 8, photo order
// 0x4000, publish state 0x1000000, protection 0x2000000, slideshow 0x4000000,
// bit 0x40000000) and photo sizes (0x800000) tell the web album the album
// changed; photo sizes mark the own still photos, protection the own photos
// when the service protects each photo; photos joining or leaving (0x1000,
// 0x2000) only ask for a sync; other bits and publish changes do nothing.
TEST_F(PublishedAlbumSyncTest, AlbumFieldChangesAreNotedByTheAlbumMask) {
    auto own = [&](bool movie) {
        return NSDictionary::dictionaryWithObjectsAndKeys(db->uid(), "KRHPublicationSourceUIDKey"_ns,
                                                          NSNumber::numberWithBool(movie), "TBPhotoIsMovie"_ns);
    };
    web->photoProperties[uid(0)] = own(false);
    web->photoProperties[uid(1)] = own(true);
    struct Case {
        uint64_t fields;
        bool perPhoto, publishChange;
        bool album, sync;
        std::vector<std::string> marked;  // "state uid-index"
    } cases[] = {
        {0x4, false, false, true, true, {}},
        {0x8, false, false, true, true, {}},
        {0x4000, false, false, true, true, {}},
        {0x1000000, false, false, true, true, {}},
        {0x2000000, false, false, true, true, {}},
        {0x2000000, true, false, true, true, {"5 0", "5 1"}},
        {0x4000000, false, false, true, true, {}},
        {0x40000000, false, false, true, true, {}},
        {0x800000, false, false, true, true, {"7 0"}},
        {0x1000, false, false, false, true, {}},
        {0x2000, false, false, false, true, {}},
        {0x10, false, false, false, false, {}},
        {0x1000000000ull, false, false, false, false, {}},
        {0x80000000ull, false, false, false, false, {}},
        {0x4, false, true, false, false, {}},
        {0x800000, false, true, false, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.fields) + (c.perPhoto ? " per photo" : "") + (c.publishChange ? " publish" : ""));
        settle();
        db->beginWriteTransaction();
        album->setSyncNeeded(false);
        db->endTransaction();
        web->forget();
        services.plugin.perPhoto = c.perPhoto;
        db->beginWriteTransaction();
        db->setTransactionIsPublish(c.publishChange);
        album->noteChangedFields(c.fields);
        db->setTransactionIsPublish(false);
        db->endTransaction();
        std::vector<std::string> calls = web->heard(), marked;
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "album"), c.album ? 1 : 0);
        for (const std::string &call : calls)
            for (size_t i = 0; i < 2; ++i)
                for (const char *state : {"7", "5"})
                    if (call == std::string("state ") + state + " " + uid(i))
                        marked.push_back(std::string(state) + " " + std::to_string(i));
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(album->syncNeeded(), c.sync);
    }
    services.plugin.perPhoto = false;
}

// New photo sizes mark the album's own still photos for new full images; new
// protection marks every own photo's properties when the service protects
// each photo; photos from other libraries are left alone.
TEST_F(PublishedAlbumSyncTest, SettingsChangesMarkTheAlbumsOwnPhotos) {
    db->beginWriteTransaction();
    album->addWithArray({photos[2]});
    db->endTransaction();
    auto own = [&](bool movie) {
        return NSDictionary::dictionaryWithObjectsAndKeys(db->uid()->lowercaseString(), "KRHPublicationSourceUIDKey"_ns,
                                                          NSNumber::numberWithBool(movie), "TBPhotoIsMovie"_ns);
    };
    web->photoProperties[uid(0)] = own(false);
    web->photoProperties[uid(1)] = own(true);
    web->photoProperties[uid(2)] = NSDictionary::dictionaryWithObjectsAndKeys("OTHER-LIBRARY"_ns,
                                                                             "KRHPublicationSourceUIDKey"_ns);
    struct Case {
        const char *what;
        bool sizes, protection, perPhoto;
        std::vector<std::string> marked;  // "state uid-index"
    } cases[] = {
        {"photo sizes", true, false, false, {"7 0"}},
        {"protection, per album", false, true, false, {}},
        {"protection, per photo", false, true, true, {"5 0", "5 1"}},
    };
    auto settings = [](const char *size) {
        return NSDictionary::dictionaryWithObjectsAndKeys(
            NSDictionary::dictionaryWithObjectsAndKeys(ns(size), "Size"_ns), "vnd.test.Gallery"_ns);
    };
    db->beginWriteTransaction();
    album->setPublishSettings(settings("small"));
    db->endTransaction();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        settle();
        web->forget();
        services.plugin.sizes = c.sizes;
        services.plugin.protection = c.protection;
        services.plugin.perPhoto = c.perPhoto;
        album->setPublishSettings(settings(c.sizes ? "large" : "small"));
        std::vector<std::string> marked;
        for (const std::string &call : web->heard())
            for (size_t i = 0; i < 3; ++i)
                for (const char *state : {"7", "5"})
                    if (call == std::string("state ") + state + " " + uid(i))
                        marked.push_back(std::string(state) + " " + std::to_string(i));
        EXPECT_EQ(marked, c.marked);
        EXPECT_TRUE(heard("update"));  // the change syncs
        endSync();
    }
}

// A photo whose id an earlier photo of the album has gets a fresh one: the web
// album hears of the new id and the old id is noted modified once.
TEST_F(PublishedAlbumSyncTest, ARepairedDuplicateIdReachesTheWebAlbum) {
    db->beginWriteTransaction();
    Ref<NSString> shared = db->photoForKey(photos[0])->uid();
    db->photoForKey(photos[1])->setUid(shared);
    db->endTransaction();
    web->forget();
    album->checkForUIDDuplicates();
    const std::string fresh = uid(1);
    EXPECT_NE(fresh, shared->UTF8String());
    EXPECT_TRUE(heard("new " + fresh));
    EXPECT_TRUE(heard(std::string("modified ") + shared->UTF8String()));
}

// The announcement mail is for a web album the library published: not for a
// subscription's web album, nor without a web album.
TEST_F(PublishedAlbumSyncTest, OnlyAnAlbumPublishedHereIsAnnounced) {
    album->createEmailWithPublishAnnouncement();
    EXPECT_EQ(services.announced, std::vector<PublishedAlbum *>{album.get()});
    web->publishedHere = false;
    album->createEmailWithPublishAnnouncement();
    EXPECT_EQ(services.announced.size(), 1u);
    db->beginWriteTransaction();
    Ref<PublishedAlbum> bare = PublishedAlbum::initWithDB(db, db->nextKeyAndIncrement(), true);
    db->endTransaction();
    ASSERT_FALSE(bare->publishedAlbum());
    bare->createEmailWithPublishAnnouncement();
    EXPECT_EQ(services.announced.size(), 1u);
    bare->prepareForRelease();
}

// Publishing an album that already has a web album asks first: the default
// button unpublishes it, the other keeps it.
TEST_F(PublishedAlbumSyncTest, PublishingAPublishedAlbumAgainAsksToRemoveIt) {
    struct Host : AlbumAppHost {
        Host() { AlbumSetAppHost(this); }
        ~Host() override { AlbumSetAppHost(nullptr); }
        NSWindow *documentWindow(DBDocument *) override { return window.get(); }
        Ref<NSWindow> window = makeRef<NSWindow>();
    } host;
    host.window->orderFront(nullptr);
    auto press = [&](const char *button) {
        EXPECT_EQ(album->publishSelection(nullptr, "vnd.test.Gallery"_ns, nullptr, nullptr, false), nullptr);
        ASSERT_TRUE(runUntil([&] { return host.window->attachedSheet() != nullptr; }));
        NSWindow *sheet = host.window->attachedSheet();
        std::vector<std::string> shown = fixtures::textsOf(sheet);
        EXPECT_NE(std::find(shown.begin(), shown.end(), "Remove the album \"Harbour\" from the web?"), shown.end());
        NSButton *clicked = fixtures::buttonOf(sheet, button);
        ASSERT_TRUE(clicked);
        screen->clickView(clicked);
        EXPECT_TRUE(runUntil([&] { return host.window->attachedSheet() == nullptr; }));
    };
    press("Keep");
    EXPECT_FALSE(album->unpublishRequested());
    press("Remove");
    EXPECT_TRUE(album->unpublishRequested());
    EXPECT_TRUE(heard("unpublish"));
}

// What the service's own settings say comes from the plug-in; the album's
// service is its subgroup.
TEST_F(PublishedAlbumSyncTest, TheServiceSettingsAreReadThroughThePlugin) {
    struct Captions {
        int32_t plugin, shown;
    } captions[] = {{-1, 4}, {0, 0}, {2, 2}, {3, 3}, {4, 4}, {99, 4}};
    for (const Captions &c : captions) {
        services.plugin.captions = c.plugin;
        EXPECT_EQ(album->showCaptionsSetting(), c.shown) << c.plugin;
    }
    db->beginWriteTransaction();
    EXPECT_EQ(album->publishUsername(), nullptr);
    album->setPublishUsername("visitor"_ns);
    db->endTransaction();
    ASSERT_TRUE(album->publishUsername());
    EXPECT_EQ(album->publishUsername()->UTF8String(), std::string("visitor"));
    Ref<NSDictionary> stored = album->publishedSettings();
    ASSERT_TRUE(stored);
    EXPECT_EQ(kr_cast<NSString>(stored->objectForKey("KRHPublicationServiceKey"_ns))->UTF8String(),
              std::string("vnd.test.Gallery"));
    EXPECT_TRUE(kr_cast<NSDictionary>(stored->objectForKey("vnd.test.Gallery"_ns)));
    EXPECT_FALSE(album->allowsContributions());
    EXPECT_EQ(album->contributionEmailAddress(), nullptr);
    auto settings = NSMutableDictionary::dictionaryWithDictionary(stored);
    settings->setObject(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithBool(true), "contributions"_ns,
                                                                   "photos@example.net"_ns, "mail"_ns),
                        "vnd.test.Gallery"_ns);
    album->setPublishSettings(settings);
    EXPECT_TRUE(album->allowsContributions());
    EXPECT_EQ(album->contributionEmailAddress()->UTF8String(), std::string("photos@example.net"));
    EXPECT_EQ(album->publishServiceXMLName()->UTF8String(), std::string("Test Gallery"));

    EXPECT_EQ(kr_cast<NSString>(album->subgroup())->UTF8String(), std::string("vnd.test.Gallery"));
    EXPECT_TRUE(album->isInGroup(kPublishedGroup, "vnd.test.Gallery"_ns));
    EXPECT_TRUE(album->isInGroup(kPublishedGroup, nullptr));
    EXPECT_FALSE(album->isInGroup(kPublishedGroup, "vnd.test.Other"_ns));
    EXPECT_FALSE(album->isInGroup(kSubscriptionGroup, "vnd.test.Gallery"_ns));
    album->setSubgroup("vnd.test.Other"_ns);
    EXPECT_EQ(album->publishServiceKey()->UTF8String(), std::string("vnd.test.Other"));

    // Without a plug-in for its service (and no web album to ask): the neutral answers.
    Ref<PublishedAlbum> other = makeRef<PublishedAlbum>();
    other->setSubgroup("vnd.test.Other"_ns);
    EXPECT_EQ(other->publishServiceXMLName()->UTF8String(), std::string("Other"));
    EXPECT_EQ(other->showCaptionsSetting(), 0);
    EXPECT_FALSE(other->allowsContributions());
    EXPECT_EQ(other->publishUsername(), nullptr);
}

// The album members a published album answers for its web album.
TEST_F(PublishedAlbumSyncTest, ThePublishedAlbumsOwnAnswers) {
    Ref<PublishedAlbum> unpublished = makeRef<PublishedAlbum>();
    Ref<SubscribedAlbum> subscribed = makeRef<SubscribedAlbum>();
    EXPECT_TRUE(unpublished->isPublished()) << "not the address: published from the start";
    EXPECT_FALSE(subscribed->isPublished());

    // The script address: the published one of a live album only.
    db->beginWriteTransaction();
    SqPublishedAlbumSetPublishedURL(album->sqPublishedAlbum(), "https://gallery.example.net/harbour"_ns);
    SqPublishedAlbumSetIsLive(album->sqPublishedAlbum(), false);
    db->endTransaction();
    EXPECT_EQ(album->aeAlbumURL(), nullptr);
    db->beginWriteTransaction();
    SqPublishedAlbumSetIsLive(album->sqPublishedAlbum(), true);
    db->endTransaction();
    ASSERT_TRUE(album->aeAlbumURL());
    EXPECT_EQ(album->aeAlbumURL()->UTF8String(), std::string("https://gallery.example.net/harbour"));

    // The shown count: the one a running sync expects, else the visible photos.
    db->beginWriteTransaction();
    album->setExpectedSyncCount(7);
    db->endTransaction();
    EXPECT_EQ(album->previousVisibleCount(), 7);
    db->beginWriteTransaction();
    album->setExpectedSyncCount(-1);
    db->endTransaction();
    EXPECT_EQ(album->previousVisibleCount(), 2);

    // A mounted (read-only) library's album may not be changed; else its own flag.
    EXPECT_TRUE(album->allowsModification());
    db->document()->setIsMounted(true);
    EXPECT_FALSE(album->allowsModification());
    db->document()->setIsMounted(false);
    album->setAllowsModification(false);
    EXPECT_FALSE(album->allowsModification());
    album->setAllowsModification(true);

    // Each slideshow setter tells the web album, even with the value unchanged.
    const std::vector<std::function<void()>> setters = {
        [&] { album->setSecondsPerSlide(5); }, [&] { album->setSecondsPerSlide(5); },
        [&] { album->setRepeatSlideShow(true); }, [&] { album->setSlideShowTransitionName("Dissolve"_ns); },
        [&] { album->setSlideShowTransitionSpeed(2.0f); }, [&] { album->setEnableBackgroundMusic(false); },
        [&] { album->setSlideShowPlaylistName("Evening"_ns); }};
    for (size_t i = 0; i < setters.size(); ++i) {
        web->forget();
        db->beginWriteTransaction();
        setters[i]();
        db->endTransaction();
        std::vector<std::string> calls = web->heard();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "album"), 1) << i;
    }
}

// Attached to a library the web album gets the library's share object, and
// one that knows a different photo count starts over.
TEST_F(PublishedAlbumSyncTest, TheLibraryHandsTheWebAlbumItsShare) {
    ASSERT_FALSE(web->shares.empty()) << "given when made";
    EXPECT_EQ(web->shares.back(), db->tbPhotoShare());
    web->knownPhotos = 2;
    album->setDB(db);
    EXPECT_EQ(web->heard(), std::vector<std::string>{}) << "the same count: kept";
    web->knownPhotos = 5;
    album->setDB(db);
    EXPECT_EQ(web->heard(), std::vector<std::string>{"reset"});
}

// One sync as the web album reports it: the operation's bracket, the address
// and live state it brings, the photo it names, and the service's order at the end.
TEST_F(PublishedAlbumSyncTest, ASyncsReportsBracketItAndItsEndTakesTheServiceOrder) {
    album->statusUpdated(0, nullptr);
    EXPECT_EQ(PublishedAlbum::syncingAlbumCount(), 1u);
    ASSERT_TRUE(album->reservedPaths());
    EXPECT_TRUE(album->reservePath("Originals/2026/a.jpg"));
    EXPECT_FALSE(album->reservePath("Originals/2026/a.jpg")) << "handed out once per operation";
    ASSERT_TRUE(album->syncedPhotos());
    album->statusUpdated(0, nullptr);
    EXPECT_EQ(PublishedAlbum::syncingAlbumCount(), 1u) << "an album counts once";

    // Progress brings the address (first publish) and the live state.
    db->beginWriteTransaction();
    SqPublishedAlbumSetPublishedURL(album->sqPublishedAlbum(), nullptr);
    SqPublishedAlbumSetIsLive(album->sqPublishedAlbum(), false);
    db->endTransaction();
    web->subscribeURL = "https://gallery.example.net/harbour"_ns;
    auto progress = NSMutableDictionary::dictionary();
    progress->setObject(NSNumber::numberWithBool(true), "TBPhotoAlbumUpdateStatusIsLive"_ns);
    progress->setObject(NSNumber::numberWithDouble(0.5), "TBPhotoAlbumUpdateStatusProgress"_ns);
    progress->setObject(NSDictionary::dictionaryWithObjectsAndKeys(ns(uid(1).c_str()), "TBPhotoUpdateStatusCurrentUID"_ns),
                        "TBPhotoAlbumUpdateStatusCurrentUpdatedPhotoStatus"_ns);
    album->statusUpdated(2, progress);
    EXPECT_EQ(album->sqPublishedAlbum()->publishedURL, nullptr) << "not asked to publish, and no address before";
    EXPECT_TRUE(album->sqPublishedAlbum()->isLive);
    ASSERT_TRUE(album->currentUpdatingUID());
    EXPECT_EQ(album->currentUpdatingUID()->UTF8String(), uid(1));
    db->beginWriteTransaction();
    SqPublishedAlbumSetPublishedURL(album->sqPublishedAlbum(), "https://gallery.example.net/old"_ns);
    db->endTransaction();
    album->statusUpdated(2, progress);
    EXPECT_EQ(album->sqPublishedAlbum()->publishedURL->UTF8String(), std::string("https://gallery.example.net/harbour"))
        << "a changed address is taken over";

    // The end: bracket closed, the service's photo order installed.
    web->serviceOrder = NSArray::arrayWithObjects(ns(uid(1).c_str()), "no-such-photo"_ns, ns(uid(0).c_str()));
    db->beginWriteTransaction();
    album->setExpectedSyncCount(9);
    db->endTransaction();
    endSync();
    EXPECT_EQ(PublishedAlbum::syncingAlbumCount(), 0u);
    EXPECT_EQ(album->reservedPaths(), nullptr);
    EXPECT_EQ(album->syncedPhotos(), nullptr);
    EXPECT_EQ(album->expectedSyncCount(), -1);
    EXPECT_EQ(album->currentUpdatingUID(), nullptr);
    EXPECT_EQ(album->photoKeys(), (std::vector<Key>{photos[1], photos[0]}));

    // A sync that ends with an error keeps the local order.
    web->serviceOrder = NSArray::arrayWithObjects(ns(uid(0).c_str()), ns(uid(1).c_str()));
    album->statusUpdated(0, nullptr);
    endSync(NSError::errorWithDomain("NSURLErrorDomain"_ns, -1001, nullptr));
    EXPECT_EQ(album->photoKeys(), (std::vector<Key>{photos[1], photos[0]}));
    album->statusUpdated(0, nullptr);
    album->statusUpdated(3, nullptr);
    EXPECT_EQ(PublishedAlbum::syncingAlbumCount(), 0u) << "a refused operation leaves too";
}

// Quitting while albums sync: the terminate queue holds the class while any
// album syncs; without a window to ask in, the syncs are cancelled at once
// and the quit waits for their ends.
TEST_F(PublishedAlbumSyncTest, QuittingCancelsTheRunningSyncs) {
    struct Host : AlbumAppHost {
        Host() { AlbumSetAppHost(this); }
        ~Host() override { AlbumSetAppHost(nullptr); }
        void addToTerminateQueue(const id &object, SEL selector) override {
            members.push_back(object);
            asked = selector;
        }
        void removeFromTerminateQueue(const id &object) override { std::erase(members, object); }
        std::vector<id> members;
        SEL asked;
    } host;
    album->updateNow();
    ASSERT_TRUE(heard("update"));
    web->updating = true;
    album->statusUpdated(0, nullptr);
    ASSERT_EQ(host.members.size(), 1u);
    EXPECT_EQ(host.asked, SEL("_canTerminate"));
    Ref<NSNumber> answer = kr_cast<NSNumber>(host.members[0]->performSelector(SEL("_canTerminate")));
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->intValue(), 2) << "later";
    EXPECT_TRUE(PublishedAlbum::quitSheetShowing());
    EXPECT_TRUE(heard("cancel")) << "the sync is told to stop";
    endSync(NSError::errorWithDomain("NSURLErrorDomain"_ns, -999, nullptr));
    EXPECT_TRUE(host.members.empty()) << "the last end lets the quit go on";
    PublishedAlbum::setQuitSheetShowing(false);
}

// The account a web album signs in with: none for a published album; a
// subscription's user and the keychain item of its address with that user,
// else the password an older row kept.
TEST_F(PublishedAlbumSyncTest, ASubscriptionSignsInWithItsUserAndTheKeychainsPassword) {
    MemoryPasswordItemKeychain keychain;
    PublishedAlbum::setProtectionKeychain(&keychain);
    EXPECT_EQ(album->loginForAlbum(), nullptr);
    EXPECT_EQ(album->passwordForAlbum(), nullptr);

    Ref<SubscribedAlbum> feed = makeRef<SubscribedAlbum>();
    EXPECT_EQ(feed->loginForAlbum(), nullptr);
    EXPECT_EQ(feed->passwordForAlbum(), nullptr);
    feed->setSubscriptionURL("http://feeds.example.net:8080/harbour/feed.xml"_ns);
    SqPublishedAlbumSetPublishUsername(feed->sqPublishedAlbum(), "u"_ns);
    SqPublishedAlbumSetPublishPassword(feed->sqPublishedAlbum(), "older"_ns);
    ASSERT_TRUE(feed->loginForAlbum());
    EXPECT_EQ(feed->loginForAlbum()->UTF8String(), std::string("u"));
    ASSERT_TRUE(feed->passwordForAlbum());
    EXPECT_EQ(feed->passwordForAlbum()->UTF8String(), std::string("older")) << "the keychain has none";
    KeychainPasswordItem item =
        KRKeychainItemForURL(NSURL::URLWithString("http://u@feeds.example.net:8080/harbour/feed.xml"_ns));
    ASSERT_TRUE(keychain.addPasswordItem(item, "pw-9Zq"));
    EXPECT_EQ(feed->passwordForAlbum()->UTF8String(), std::string("pw-9Zq"));
    PublishedAlbum::setProtectionKeychain(nullptr);
}

// Quitting with a library window: the sheet asks; "Don't Quit" calls the
// quit off and leaves the sync running, "Quit" cancels it.
TEST_F(PublishedAlbumSyncTest, TheQuitSheetCallsTheQuitOffOrCancelsTheSyncs) {
    struct Host : AlbumAppHost {
        Host() { AlbumSetAppHost(this); }
        ~Host() override { AlbumSetAppHost(nullptr); }
        NSWindow *documentWindow(DBDocument *) override { return window.get(); }
        void replyToApplicationShouldTerminate(bool ok, const id &, SEL selector) override {
            replies.push_back(ok);
            EXPECT_EQ(selector, SEL("_canTerminate"));
        }
        Ref<NSWindow> window = makeRef<NSWindow>();
        std::vector<bool> replies;
    } host;
    host.window->orderFront(nullptr);
    web->updating = true;
    album->statusUpdated(0, nullptr);
    auto answer = [&](const char *button) {
        EXPECT_EQ(PublishedAlbum::_canTerminate()->intValue(), 2);
        ASSERT_TRUE(runUntil([&] { return host.window->attachedSheet() != nullptr; }));
        NSWindow *sheet = host.window->attachedSheet();
        std::vector<std::string> shown = fixtures::textsOf(sheet);
        EXPECT_NE(std::find(shown.begin(), shown.end(), "Web albums are being updated"), shown.end());
        NSButton *clicked = fixtures::buttonOf(sheet, button);
        ASSERT_TRUE(clicked);
        screen->clickView(clicked);
        EXPECT_TRUE(runUntil([&] { return host.window->attachedSheet() == nullptr; }));
    };
    answer("Don't Quit");
    EXPECT_EQ(host.replies, std::vector<bool>{false});
    EXPECT_FALSE(PublishedAlbum::quitSheetShowing());
    settle();
    const std::vector<std::string> calls = web->heard();
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "cancel"), 0);
    answer("Quit");
    EXPECT_TRUE(heard("cancel"));
    EXPECT_EQ(host.replies, std::vector<bool>{false}) << "the quit goes on when the syncs end";
    endSync(NSError::errorWithDomain("NSURLErrorDomain"_ns, -999, nullptr));
    EXPECT_EQ(PublishedAlbum::syncingAlbumCount(), 0u);
    PublishedAlbum::setQuitSheetShowing(false);
}

// The progress's stop button outside a quit asks first; OK cancels the running sync.
TEST_F(PublishedAlbumSyncTest, StoppingASyncAsksFirst) {
    struct Host : AlbumAppHost {
        Host() { AlbumSetAppHost(this); }
        ~Host() override { AlbumSetAppHost(nullptr); }
        NSWindow *documentWindow(DBDocument *) override { return window.get(); }
        Ref<NSWindow> window = makeRef<NSWindow>();
    } host;
    host.window->orderFront(nullptr);
    web->updating = true;
    for (const char *button : {"Cancel", "OK"}) {
        album->albumProgressCanceled(nullptr);
        ASSERT_TRUE(runUntil([&] { return host.window->attachedSheet() != nullptr; }));
        NSWindow *sheet = host.window->attachedSheet();
        std::vector<std::string> shown = fixtures::textsOf(sheet);
        EXPECT_NE(std::find(shown.begin(), shown.end(), "Stop updating this album?"), shown.end());
        NSButton *clicked = fixtures::buttonOf(sheet, button);
        ASSERT_TRUE(clicked);
        screen->clickView(clicked);
        EXPECT_TRUE(runUntil([&] { return host.window->attachedSheet() == nullptr; }));
        settle();
        std::vector<std::string> calls = web->heard();
        EXPECT_EQ(std::count(calls.begin(), calls.end(), "cancel"), std::string(button) == "OK" ? 1 : 0) << button;
    }
}

// Face detection waits while a sync runs; the photos whose full image arrived
// are detected at its end. A removed photo's faces from the web album, and
// all of them when the album is unpublished, are forgotten.
TEST_F(PublishedAlbumSyncTest, FaceDetectionWaitsForTheSyncAndForgetsWhatLeaves) {
    const std::string albumKey = std::to_string(album->key());
    album->statusUpdated(3, nullptr);
    EXPECT_EQ(services.faces, std::vector<std::string>{}) << "a refusal without a start holds nothing";
    album->statusUpdated(0, nullptr);
    album->statusUpdated(0, nullptr);
    db->beginTransaction();
    album->addSyncedPhoto(db->photoForKey(photos[1]));
    db->endTransaction();
    endSync();
    EXPECT_EQ(services.faces, (std::vector<std::string>{"suspend", "detect FR_PUBSUB_CONTEXT " + std::to_string(photos[1]),
                                                         "resume"}));
    services.faces.clear();
    db->beginWriteTransaction();
    album->removeWithArray({photos[0]});
    db->endTransaction();
    EXPECT_EQ(services.faces, std::vector<std::string>{"forget " + std::to_string(photos[0]) + " of " + albumKey});
    services.faces.clear();
    album->_proceedWithUnpublish(true);
    EXPECT_EQ(services.faces, std::vector<std::string>{"forget all of " + albumKey});
}

namespace {

// Republishing under a new location: the stored web album is emptied and the
// album takes the new name; with a location and a name its web album is made
// again there and the album is live at the address that one names.
TEST_F(PublishedAlbumSyncTest, RepublishingRemakesTheWebAlbumAtTheNewLocation) {
    const std::shared_ptr<FakeWebAlbum> before = services.web;
    db->beginWriteTransaction();
    SqPublishedAlbumSetPersistentAlbumData(album->sqPublishedAlbum(),
                                           NSDictionary::dictionaryWithObjectsAndKeys("old"_ns, "Older"_ns));
    album->republishAtLocation(nullptr, "Old Pier"_ns);
    db->endTransaction();
    auto stored = kr_cast<NSDictionary>(album->sqPublishedAlbum()->persistentAlbumData);
    ASSERT_TRUE(stored);
    EXPECT_EQ(stored->count(), 0u);
    EXPECT_EQ(std::string(album->sqPublishedAlbum()->publishedName->UTF8String()), "Old Pier");
    EXPECT_EQ(services.web, before) << "no location: the web album stays";

    services.subscribeURL = "http://gallery.test/anna/pier/"_ns;
    db->beginWriteTransaction();
    SqPublishedAlbumSetIsLive(album->sqPublishedAlbum(), false);
    album->republishAtLocation("pier"_ns, "Pier"_ns);
    db->endTransaction();
    EXPECT_NE(services.web, before) << "made again at the location";
    EXPECT_EQ(album->publishedAlbum(), services.web);
    EXPECT_EQ(std::string(album->sqPublishedAlbum()->publishedName->UTF8String()), "Pier");
    ASSERT_TRUE(album->sqPublishedAlbum()->publishedURL);
    EXPECT_EQ(std::string(album->sqPublishedAlbum()->publishedURL->UTF8String()), "http://gallery.test/anna/pier/");
    EXPECT_TRUE(album->sqPublishedAlbum()->isLive);
}

}  // namespace

// The published album's account check on a thread of its own: the queue
// holds what is noted while the gallery is asked; an answer of yes lets the
// held operations run, a refusal drops them and keeps the gallery's reason as
// the album's error. Nothing but the gallery's answer is read off the main
// thread, and the check's thread is gone at the end.
#include "tests/Album/AlbumSampleLibrary.h"
#include "tests/Publish/Albums/PublishFakes.h"

#include "Album/AlbumKinds.h"
#include "Publish/Albums/PublishedAlbum.h"
#include "Album/AlbumPublishing.h"
#include "SqDB/SqDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>

namespace {

class PublishedAlbumCheckThreadTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(800, 600), 1));
        NSApplication::sharedApplication();
        openLibrary(3);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("PublishPollingInterval2"_ns);
        album = makeGalleryAlbum(db, "Pier"_ns, "pier"_ns, {photos[0], photos[1]});
        web = services.web;
        ASSERT_TRUE(web);
        web->forget();
    }
    void TearDown() override {
        services.openCheck();  // a failed test leaves no thread waiting
        runUntil([&] { return finished(album->checkNimboThread()); });
        album->prepareForRelease();
        AlbumSampleLibraryTest::TearDown();
        KRVirtualScreen::drain();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(nullptr);
    }
    bool runUntil(const std::function<bool()> &done) { return AlbumRunMainLoopUntil(done); }
    // Whether the thread ran to its end (no thread: nothing runs).
    static bool finished(const Ref<NSThread> &thread) { return !thread || thread->isFinished(); }
    void settle() {
        for (int i = 0; i < 20; ++i)
            NSRunLoop::currentRunLoop()->runMode(NSDefaultRunLoopMode, KRClock::current().now() + 0.005);
    }
    std::string uid(size_t i) { return db->photoForKey(photos[i])->uid()->UTF8String(); }
    bool heardCall(const std::string &call) {
        std::vector<std::string> calls = web->heard();
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }

    FakeServices services;
    Ref<PublishedAlbum> album;
    std::shared_ptr<FakeWebAlbum> web;
};

}  // namespace

TEST_F(PublishedAlbumCheckThreadTest, TheQueueWaitsForTheAccountCheckAndRunsWhenItPasses) {
    album->_checkNimbo();
    const Ref<NSThread> thread = album->checkNimboThread();
    ASSERT_TRUE(thread);
    EXPECT_TRUE(album->isQueueHalted());
    ASSERT_TRUE(runUntil([&] { return services.checksSeen() == 1; }));
    // Noted while the gallery is being asked: held.
    album->_noteModifiedUID(NSSTR(uid(0)), true);
    album->_noteModifiedUID(NSSTR(uid(1)), false);
    EXPECT_EQ(album->queuedOperationCount(), 2u);
    EXPECT_TRUE(web->heard().empty());

    services.openCheck();
    ASSERT_TRUE(runUntil([&] { return finished(thread); })) << "the check's thread ends";
    ASSERT_TRUE(runUntil([&] { return heardCall("properties " + uid(0)) && heardCall("modified " + uid(1)); }));
    EXPECT_EQ(album->queuedOperationCount(), 0u);
    EXPECT_FALSE(album->isQueueHalted());
    EXPECT_FALSE(album->hasPublishError());
    EXPECT_FALSE(services.checkedOnMain) << "the gallery is asked off the main thread";
    EXPECT_EQ(services.checksSeen(), 1);
}

TEST_F(PublishedAlbumCheckThreadTest, ARefusedAccountCheckDropsTheQueueAndKeepsTheReason) {
    services.refuseCheck = true;
    services.checkError = NSError::errorWithDomain(
        "KRHNimboErrorDomain"_ns, 7,
        NSDictionary::dictionaryWithObjectsAndKeys("The account is not set up."_ns,
                                                   Ref<NSString>(NSLocalizedDescriptionKey)));
    album->_checkNimbo();
    const Ref<NSThread> thread = album->checkNimboThread();
    ASSERT_TRUE(thread);
    ASSERT_TRUE(runUntil([&] { return services.checksSeen() == 1; }));
    album->_noteModifiedUID(NSSTR(uid(0)), true);
    album->_noteModifiedUID(NSSTR(uid(1)), false);
    PublishedAlbum::PubSubOperation update;
    update.kind = PublishedAlbum::PubSubOperation::UpdateNow;
    album->forceQueuePubSubOperation(update);  // a network operation waits as well
    EXPECT_EQ(album->queuedOperationCount(), 3u);

    services.openCheck();
    ASSERT_TRUE(runUntil([&] { return finished(thread); }));
    ASSERT_TRUE(runUntil([&] { return !album->isQueueHalted(); }));
    settle();
    EXPECT_EQ(album->queuedOperationCount(), 0u);
    EXPECT_TRUE(web->heard().empty()) << "nothing of the dropped queue ran";
    ASSERT_TRUE(album->hasPublishError());
    EXPECT_EQ(std::string(album->publishError()->localizedDescription()->UTF8String()), "The account is not set up.");
    EXPECT_FALSE(album->publishIsUpdating());
}

// Checks one after the other each end with their own thread; none is left.
TEST_F(PublishedAlbumCheckThreadTest, RepeatedChecksLeaveNoThreadBehind) {
    services.openCheck();
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE(round);
        album->_checkNimbo();
        const Ref<NSThread> thread = album->checkNimboThread();
        ASSERT_TRUE(thread);
        album->_noteModifiedUID(NSSTR(uid(round % 2)), true);
        ASSERT_TRUE(runUntil([&] { return finished(thread) && !album->isQueueHalted(); }));
        ASSERT_TRUE(runUntil([&] { return album->queuedOperationCount() == 0; }));
    }
    EXPECT_EQ(services.checksSeen(), 5);
    EXPECT_TRUE(runUntil([&] {
        std::vector<std::string> calls = web->heard();
        return std::count_if(calls.begin(), calls.end(),
                             [](const std::string &c) { return c.rfind("properties ", 0) == 0; }) == 5;
    }));
}

// A sync thread hands the pending sets over: the main thread tells the web
// album each UID (empty ones are skipped) and takes it out of its set while
// the thread waits.
TEST_F(PublishedAlbumCheckThreadTest, ThePendingSetsAreHandedOverFromASyncThread) {
    db->beginWriteTransaction();
    album->removeWithArray({photos[1]});
    db->endTransaction();
    // Photo 1 was never sent: its upload is dropped, nothing waits for deletion.
    ASSERT_EQ(album->pendingPublish()->count(), 1u);
    db->beginWriteTransaction();
    SqPublishedAlbumSetPendingUnpublish(album->sqPublishedAlbum(), NSSet::setWithObject(NSSTR(uid(2))));
    db->endTransaction();
    settle();
    web->forget();
    const Ref<NSSet> added = NSSet::setWithObjects(id(NSSTR(uid(0))), id(""_ns)),
                     deleted = NSSet::setWithObject(NSSTR(uid(2)));
    std::atomic<bool> done{false};
    Ref<NSThread> thread = NSThread::detachNewThreadWithBlock([&] {
        album->newPhotosWithUID(added);
        album->deletePhotosWithUID(deleted);
        done = true;
    });
    ASSERT_TRUE(thread);
    ASSERT_TRUE(runUntil([&] { return done && finished(thread); }));
    EXPECT_EQ(web->heard(), (std::vector<std::string>{"new " + uid(0), "delete " + uid(2)}));
    EXPECT_EQ(album->pendingPublish()->count(), 0u);
    EXPECT_EQ(album->pendingUnpublish()->count(), 0u);
}

// The rotation queue: queueing while idle or busy, queueing the current
// photo again, photos in use postponed and taken first after a selection
// change, imports and publishing holding the queue, rotation changes of the
// library queued once, the stored queue with its postponed photos, and the
// removal of the photo being worked on while its cycle runs.
#include "AlbumSampleLibrary.h"

#include "Album/RotationAlbum.h"
#include "DB/ImageDB.h"
#include "Utils/ThreadManager.h"
#include "model/KRPhotoInfo.h"
#include "platform/DravikCore/DVMessage.h"
#include "tests/fixtures/MainThreadFence.h"
#include "platform/DravikCore/DVThread.h"
#include "Utils/FilePath.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>

#include <unistd.h>
#include <cstdio>

namespace {

using Keys = std::vector<Key>;

// Records the photos it is asked about; `during` runs inside the call.
class FakeWorker : public RotationAlbumWorker {
public:
    FakeWorker() { RotationAlbumSetWorker(this); }
    ~FakeWorker() override { RotationAlbumSetWorker(nullptr); }
    bool updateThumbnailRotation(KRPhotoInfo *photo, bool asynchronous) override {
        asked.push_back(photo->key());
        EXPECT_TRUE(asynchronous);
        if (during) during(photo);
        return answer;
    }
    std::vector<Key> asked;
    std::function<void(KRPhotoInfo *)> during;
    bool answer = false;
};

class RotationAlbumTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(4);
        album = Ref<RotationAlbum>(dynamic_cast<RotationAlbum *>(mgr->rotationAlbum()));
        ASSERT_TRUE(album);
        album->setRegisterTaskHook([this] { ++registrations; });
        ASSERT_GE(photos.size(), 3u);
    }
    void TearDown() override {
        if (album) album->setRegisterTaskHook(nullptr);
        album = nullptr;
        AlbumSampleLibraryTest::TearDown();
    }
    KRPhotoInfo *photo(int i) { return db->photoForKey(photos[i]); }
    void queue(int i) {
        db->beginWriteTransaction();
        album->add(photo(i));
        db->endTransaction();
    }
    Key current() { return album->currentPhoto() ? album->currentPhoto()->key() : 0; }
    Keys stored() {
        db->beginTransaction();
        Keys keys = album->photoKeys();
        db->endTransaction();
        return keys;
    }
    // Runs the main run loop until a message sent now arrives: the ones sent before it have arrived too.
    bool deliverMainThreadMessages() { return DeliverMainThreadMessages(); }
    // Runs the main run loop until the task is registered again.
    bool waitForRegistration(int count) { return NSRunLoop::runUntil([&] { return registrations >= count; }, 10); }

    Ref<RotationAlbum> album;
    int registrations = 0;
};

}  // namespace

TEST_F(RotationAlbumTest, QueueingWhileIdleStartsAtOnceAndWhileBusyAppends) {
    FakeWorker worker;
    queue(0);
    EXPECT_EQ(current(), photos[0]);
    EXPECT_EQ(stored(), Keys{});
    EXPECT_EQ(registrations, 1);
    queue(1);
    queue(2);
    EXPECT_EQ(current(), photos[0]);
    EXPECT_EQ(stored(), (Keys{photos[1], photos[2]}));
    // A job that does not start ends the cycle; the next photo leaves the queue when its cycle runs.
    album->performTask();
    EXPECT_EQ(worker.asked, Keys{photos[0]});
    EXPECT_EQ(current(), photos[1]);
    ASSERT_TRUE(waitForRegistration(2));
    album->performTask();
    EXPECT_EQ(stored(), Keys{photos[2]});
    ASSERT_TRUE(waitForRegistration(3));
    album->performTask();
    EXPECT_EQ(worker.asked, (Keys{photos[0], photos[1], photos[2]}));
    EXPECT_TRUE(album->isIdle());
    EXPECT_EQ(stored(), Keys{});
}

TEST_F(RotationAlbumTest, QueueingTheCurrentPhotoDuringItsCycleRunsItOnceMore) {
    FakeWorker worker;
    worker.during = [&](KRPhotoInfo *p) {
        if (worker.asked.size() == 1) queue(0);
    };
    queue(0);
    queue(1);
    album->performTask();
    EXPECT_EQ(current(), photos[0]);
    EXPECT_EQ(stored(), Keys{photos[1]});
    ASSERT_TRUE(waitForRegistration(2));
    album->performTask();
    EXPECT_EQ(current(), photos[1]);
    EXPECT_EQ(worker.asked, (Keys{photos[0], photos[0]}));
}

TEST_F(RotationAlbumTest, APhotoInUseIsPostponedAndTakenFirstAfterTheSelectionChanges) {
    FakeWorker worker;
    queue(0);
    queue(1);
    KRPhotoInfo *first = photo(0);
    db->beginTransaction();
    auto thumbnail = first->thumbnailPath(kKRPathResolve, false);
    db->endTransaction();
    ASSERT_TRUE(thumbnail && FilePath::doesFileExist(thumbnail)) << "the sample library has thumbnails";
    first->beginImageUse();
    album->performTask();
    first->endImageUse();
    EXPECT_EQ(worker.asked, Keys{});
    EXPECT_TRUE(album->isIdle());  // postponing does not move on by itself
    EXPECT_EQ(album->postponedPhotoKeys(), Keys{photos[0]});
    // The stored queue includes the postponed photo; the live one does not change.
    auto encoded = NSMutableDictionary::dictionary();
    album->encodeWithDictionary(encoded);
    auto keys = kr_cast<KeyMgr>(encoded->objectForKey("Keys"_ns));
    ASSERT_TRUE(keys);
    EXPECT_EQ(keys->keys(), (Keys{photos[1], photos[0]}));
    EXPECT_EQ(stored(), Keys{photos[1]});
    NSNotificationCenter::defaultCenter()->postNotificationName("ACCurrentImageChangedNotification"_ns, nullptr);
    EXPECT_EQ(current(), photos[0]);
    album->performTask();
    EXPECT_EQ(worker.asked, Keys{photos[0]});
    EXPECT_EQ(album->postponedPhotoKeys(), Keys{});
}

// The files are looked at by name without following a link: a source image
// that is a link or missing drops the photo; a thumbnail that is a link counts
// as missing, so a photo in use is not postponed but worked on at once.
TEST_F(RotationAlbumTest, FileChecksTakeNoLinkForAFile) {
    enum File { Regular, Link, Missing };
    enum Outcome { Dropped, Postponed, Worked };
    struct Case {
        File source, thumbnail;
        Outcome outcome;
    };
    // One photo of the library per case; the postponed one last (it stays postponed).
    const Case cases[] = {
        {Link, Regular, Dropped},
        {Missing, Regular, Dropped},
        {Regular, Link, Worked},
        {Regular, Regular, Postponed},
    };
    auto pathOf = [&](KRPhotoInfo *p, bool source) {
        db->beginTransaction();
        auto path = source ? p->imagePath(kKRPathResolve) : p->thumbnailPath(kKRPathResolve, false);
        db->endTransaction();
        return path ? path->UTF8String() : std::string();
    };
    // The file becomes a link to a copy beside it, or goes.
    auto make = [](const std::string &path, File kind) {
        if (kind == Regular) return true;
        std::string aside = path + ".aside";
        if (::rename(path.c_str(), aside.c_str()) != 0) return false;
        return kind == Missing || ::symlink(aside.c_str(), path.c_str()) == 0;
    };
    ASSERT_GE(photos.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const Case &c = cases[i];
        KRPhotoInfo *p = photo(int(i));
        std::string source = pathOf(p, true), thumbnail = pathOf(p, false);
        ASSERT_TRUE(kr::fs::regularFileExists(source) && kr::fs::regularFileExists(thumbnail));
        ASSERT_TRUE(make(source, c.source) && make(thumbnail, c.thumbnail));
        FakeWorker worker;
        queue(int(i));
        p->beginImageUse();
        album->performTask();
        p->endImageUse();
        EXPECT_EQ(worker.asked, c.outcome == Worked ? Keys{photos[i]} : Keys{});
        EXPECT_EQ(album->postponedPhotoKeys(), c.outcome == Postponed ? Keys{photos[i]} : Keys{});
        EXPECT_TRUE(album->isIdle());
    }
}

TEST_F(RotationAlbumTest, ImportsAndPublishingHoldTheQueueUntilTheLastEnds) {
    FakeWorker worker;
    auto center = NSNotificationCenter::defaultCenter();
    auto import = makeRef<NSObject>();
    auto target = makeRef<NSObject>();
    NSInteger publish = DVMessage::registerMessageCategoryForName("KRHUpdateOperation"_ns);
    auto payload = NSDictionary::dictionaryWithObject(target, "KRHUpdateOperationTarget"_ns);
    center->postNotificationName("IDBBeginImport"_ns, import);
    DVMessage::sendMessageWithCategory(publish, 2, payload);
    ASSERT_TRUE(deliverMainThreadMessages());
    queue(0);
    EXPECT_TRUE(album->isIdle());
    EXPECT_EQ(stored(), Keys{photos[0]});
    center->postNotificationName("IDBEndImport"_ns, import);
    EXPECT_TRUE(album->isIdle());  // the publish operation still runs
    DVMessage::sendMessageWithCategory(publish, 4, payload);
    ASSERT_TRUE(deliverMainThreadMessages());
    EXPECT_EQ(current(), photos[0]);
    ASSERT_TRUE(waitForRegistration(1));
}

TEST_F(RotationAlbumTest, RotationChangesOfTheLibraryAreQueuedOnce) {
    FakeWorker worker;
    auto send = [&](int i, uint64_t mask) {
        db->beginWriteTransaction();
        MessageSenderSend(db->messageSender(), kMsgPhotosChanged, SupportWord(photo(i)), SupportWord(&mask), 0);
        db->endTransaction();
    };
    send(0, 0x400);  // a rating change
    EXPECT_TRUE(album->isIdle());
    send(0, 0x2000000);
    EXPECT_EQ(current(), photos[0]);
    send(1, 0x2000000 | 0x400);
    send(1, 0x2000000);
    EXPECT_EQ(stored(), Keys{photos[1]});
}

TEST_F(RotationAlbumTest, RemovingAQueuedPhotoTakesEveryEntryAndItsPostponement) {
    queue(0);
    db->beginWriteTransaction();
    album->Album::addPhoto(photos[1], false);
    album->Album::addPhoto(photos[1], false);
    EXPECT_TRUE(album->removePhoto(photos[1]));
    EXPECT_FALSE(album->removePhoto(photos[2]));
    // The current photo is only marked: the album still holds it until its cycle ends.
    album->removeRecForProcessing(photo(0));
    EXPECT_EQ(current(), photos[0]);
    db->endTransaction();
    EXPECT_EQ(stored(), Keys{});
    FakeWorker worker;
    album->performTask();
    EXPECT_EQ(worker.asked, Keys{});  // a removed photo is not worked on
    EXPECT_TRUE(album->isIdle());
}

// The photo being worked on is removed from the library while the worker is
// inside its job: the removal returns at once, and the worker and the end of
// the cycle still find a live photo (ASan).
using RotationAlbumThreadTest = AlbumSampleLibraryTest;

TEST_F(RotationAlbumThreadTest, RemovingTheCurrentPhotoMidCycleReturnsAtOnce) {
    openLibrary(3);
    Ref<RotationAlbum> album(dynamic_cast<RotationAlbum *>(mgr->rotationAlbum()));
    ASSERT_TRUE(album);

    std::mutex lock;
    std::condition_variable changed;
    bool entered = false, go = false;
    std::atomic<Key> seenKey{0};
    FakeWorker worker;
    worker.answer = true;
    worker.during = [&](KRPhotoInfo *p) {
        std::unique_lock l(lock);
        entered = true;
        changed.notify_all();
        changed.wait_for(l, std::chrono::seconds(10), [&] { return go; });
        seenKey = p->key();  // the photo is still alive
        EXPECT_TRUE(p->isRemoved());
    };

    db->beginWriteTransaction();
    Key key = photos.front();
    KRPhotoInfo *photo = db->photoForKey(key);
    Ref<NSObject> proxy(photo->objcProxy());
    ThreadManager::sharedManager()->start();
    album->add(photo);
    db->endTransaction();
    ASSERT_TRUE(NSRunLoop::runUntil(
        [&] {
            std::lock_guard l(lock);
            return entered;
        },
        10));

    auto started = std::chrono::steady_clock::now();
    db->beginWriteTransaction();
    photo->setVisible(false, true);
    db->addToPendingRemove(photo);
    db->notifyPendingRemoves();
    db->endTransaction();
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_LT(took, std::chrono::seconds(1));
    EXPECT_FALSE(db->photoForKey(key));
    {
        std::lock_guard l(lock);
        go = true;
        changed.notify_all();
    }
    ASSERT_TRUE(ThreadManager::sharedManager()->waitForTasksBeforeDate(NSDate::date()->timeIntervalSinceReferenceDate() + 10));
    EXPECT_EQ(seenKey.load(), key);
    // The job's end releases the photo for good.
    NSNotificationCenter::defaultCenter()->postNotificationName("KRPhotoRotated"_ns, proxy);
    EXPECT_TRUE(album->isIdle());
    EXPECT_EQ(album->count(), 0);
}

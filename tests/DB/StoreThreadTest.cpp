// Transactions across threads: the interface thread keeps its run loop
// turning while it waits, a background writer broadcasts nothing but still
// marks its photos for backup, and a hand-over to the interface thread from
// inside a transaction neither deadlocks nor loses the caller's depth.
#include "DBTestSupport.h"

#include "model/KRPhotoInfo.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "SqDB/SqDB.h"

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

namespace {

constexpr double kDeadline = 10.0;  // seconds

struct Recorder {
    Recorder(MessageSender *sender) : sender(sender) {
        MessageReceiverInit(&receiver, &Recorder::proc, this);
        MessageSenderAddReceiver(sender, &receiver);
    }
    ~Recorder() {
        MessageSenderRemoveReceiver(sender, &receiver);
        MessageReceiverDispose(&receiver);
    }
    static void proc(uint32_t message, SupportWord, SupportWord, SupportWord, void *self) {
        static_cast<Recorder *>(self)->codes.push_back(message);
    }
    MessageSender *sender;
    MessageReceiver receiver{};
    std::vector<uint32_t> codes;
};

}  // namespace

TEST(StoreThreadTest, InterfaceThreadServesItsRunLoopWhileWaiting) {
    TestStore db;
    std::promise<void> holding;
    std::atomic<bool> sawWaiting{false}, release{false};
    std::atomic<int> priorityWhileWaiting{-1};
    const int priorityBefore = DVThread::mainThread()->minMessagePriority();
    std::thread worker([&] {
        db->beginWriteTransaction();
        holding.set_value();
        // The interface thread runs this while it waits for the lock.
        KRPerformOnMainThread([&] {
            sawWaiting = db->guiThreadWaiting();
            priorityWhileWaiting = DVThread::mainThread()->minMessagePriority();
            release = true;
        }, false, {NSConnectionReplyMode});
        auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(kDeadline);
        while (!release && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        db->endTransaction();
    });
    // A worker that never takes the lock fails the test rather than hanging it.
    ASSERT_EQ(holding.get_future().wait_for(std::chrono::duration<double>(kDeadline)), std::future_status::ready);
    db->beginWriteTransaction();
    EXPECT_TRUE(db->isInWriteTransaction());
    db->endTransaction();
    worker.join();
    EXPECT_TRUE(release);
    EXPECT_TRUE(sawWaiting);
    EXPECT_FALSE(db->guiThreadWaiting());
    // Only urgent thread messages while it waited; the old threshold after.
    EXPECT_EQ(priorityWhileWaiting, 7);
    EXPECT_EQ(DVThread::mainThread()->minMessagePriority(), priorityBefore);
}

TEST(StoreThreadTest, BackgroundWriterBroadcastsNothingButMarksBackups) {
    TestStore db;
    db->clearLoadingFlag();
    db->beginWriteTransaction();
    KRPhotoInfo *photo = KRPhotoInfo::KRPhotoInfo_new(0, db.get(), 0);
    photo->setKey(12, false);
    db->_addPhotoToMap(photo);
    photo->release();
    db->endTransaction();
    Recorder recorder(db->messageSender());
    std::thread worker([&] {
        db->beginWriteTransaction();
        db->photoForKey(12)->setCaption("changed"_ns, true, false);
        db->endTransaction();
    });
    worker.join();
    EXPECT_EQ(db->photosNeedingBackup().count(12), 1u);
    // Control: the same change on the interface thread is announced. The
    // store's messages come in order, so once it is heard, anything the
    // worker had announced would be heard before it.
    db->beginWriteTransaction();
    db->photoForKey(12)->setCaption("changed again"_ns, true, false);
    db->endTransaction();
    auto heard = [&](uint32_t message) { return std::count(recorder.codes.begin(), recorder.codes.end(), message); };
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return heard(kMsgDone) > 0; }, kDeadline));
    EXPECT_EQ(heard(kMsgPhotosChanged), 1);  // the interface thread's change only
    EXPECT_EQ(heard(kMsgDone), 1);
}

TEST(StoreThreadTest, HandOverAtDepthTwoReentersAsRead) {
    TestStore db;
    std::atomic<bool> ranOnMain{false}, mainCouldWrite{false}, done{false};
    std::atomic<int> depthAfter{0};
    std::atomic<bool> writeAfter{true};
    std::thread worker([&] {
        db->beginWriteTransaction();
        db->beginWriteTransaction();
        db->callPerformSelectorOnMainThread([&] {
            ranOnMain = true;
            db->beginWriteTransaction();  // the worker let the lock go
            mainCouldWrite = db->isInWriteTransaction();
            db->endTransaction();
        });
        depthAfter = db->transactionDepth();
        writeAfter = db->isInWriteTransaction();
        db->endTransaction();
        db->endTransaction();
        done = true;
    });
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return done.load(); }, kDeadline));
    worker.join();
    EXPECT_TRUE(ranOnMain);
    EXPECT_TRUE(mainCouldWrite);
    EXPECT_EQ(depthAfter, 2);
    EXPECT_FALSE(writeAfter);
    EXPECT_EQ(db->transactionDepth(), 0);
}

namespace {

// An album of the store with its own message sender.
class SendingAlbum : public DBAlbum {
public:
    SendingAlbum(ImageDB *db, uint32_t key, bool pendingRemoval = false)
        : mDB(db), mKey(key), mPendingRemoval(pendingRemoval) {
        MessageSenderInit(&mSender);
    }
    ~SendingAlbum() override { MessageSenderDispose(&mSender); }
    uint32_t key() const override { return mKey; }
    KRLibraryStore *db() const override { return mDB; }
    bool isPendingRemoval() const override { return mPendingRemoval; }
    MessageSender *messageSender() override { return &mSender; }

private:
    ImageDB *mDB;
    uint32_t mKey;
    bool mPendingRemoval;
    MessageSender mSender{};
};

// What an album's listeners heard: the message and, for a change, its mask.
struct AlbumHearing {
    explicit AlbumHearing(MessageSender *sender) : sender(sender) {
        MessageReceiverInit(&receiver, &AlbumHearing::proc, this);
        MessageSenderAddReceiver(sender, &receiver);
    }
    ~AlbumHearing() {
        MessageSenderRemoveReceiver(sender, &receiver);
        MessageReceiverDispose(&receiver);
    }
    static void proc(uint32_t message, SupportWord, SupportWord mask, SupportWord, void *self) {
        const uint64_t m = message == kMsgAlbumChanged && mask ? *reinterpret_cast<const uint64_t *>(mask) : 0;
        static_cast<AlbumHearing *>(self)->heard.emplace_back(message, m);
    }
    MessageSender *sender;
    MessageReceiver receiver{};
    std::vector<std::pair<uint32_t, uint64_t>> heard;
};

}  // namespace

// Albums refiltered inside a transaction are announced once it has ended, on
// the main thread: each album still in the library tells its listeners that
// its photos changed (mask 0x4000), then that it is done; an album on its
// way out, or one that left the library before the announcement ran, tells
// nothing. Outside a transaction the change is told at once.
TEST(StoreThreadTest, RefilteredAlbumsAreAnnouncedAfterTheTransactionOnTheMainThread) {
    TestStore db;
    auto kept = makeRef<SendingAlbum>(db.get(), 1001), leaving = makeRef<SendingAlbum>(db.get(), 1002, true),
         gone = makeRef<SendingAlbum>(db.get(), 1003);
    for (SendingAlbum *album : {kept.get(), leaving.get(), gone.get()}) db->addAlbumToDB(album);
    AlbumHearing keptHears(kept->messageSender()), leavingHears(leaving->messageSender()), goneHears(gone->messageSender());
    db->beginWriteTransaction();
    for (SendingAlbum *album : {kept.get(), leaving.get(), gone.get()}) db->albumRefiltered(album);
    EXPECT_TRUE(keptHears.heard.empty());  // not inside the transaction
    db->endTransaction();
    EXPECT_TRUE(keptHears.heard.empty());  // not before the main thread's turn
    db->removeAlbumFromDB(gone.get());
    using Heard = std::vector<std::pair<uint32_t, uint64_t>>;
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return !keptHears.heard.empty(); }, kDeadline));
    EXPECT_EQ(keptHears.heard, (Heard{{kMsgAlbumChanged, 0x4000}, {kMsgDone, 0}}));
    EXPECT_TRUE(leavingHears.heard.empty());
    EXPECT_TRUE(goneHears.heard.empty());

    db->albumRefiltered(kept.get());
    EXPECT_EQ(keptHears.heard, (Heard{{kMsgAlbumChanged, 0x4000}, {kMsgDone, 0}, {kMsgAlbumChanged, 0x4000}}));
    db->removeAlbumFromDB(kept.get());
    db->removeAlbumFromDB(leaving.get());
}

// A transaction that changes a photo's visibility posts
// "IDBGlobalPhotoVisibilityChanged" (object: the store) on the main thread
// once it has ended; one that changes only a caption posts nothing.
TEST(StoreThreadTest, AVisibilityChangePostsTheGlobalNotificationAfterTheTransaction) {
    DBTempDir d;
    {
        SqDB made(d.path);
        ASSERT_TRUE(made.create());
        ASSERT_EQ(made.beginExclusiveTransaction(), 0);
        SqPhotoInfo *photo = SqPhotoInfoCreate();
        ASSERT_TRUE(made.addPhotoInfo(photo, false));
        ASSERT_EQ(made.endTransaction(), 0);
    }
    TestStore store;
    ASSERT_TRUE(store->setRoot(d.ns()));
    SqDB *sq = store->sqDB();
    ASSERT_TRUE(sq);
    std::vector<SqPhotoInfo *> photos;
    sq->allPhotoInfos(photos);
    ASSERT_EQ(photos.size(), 1u);
    std::vector<NSObject *> posted;
    auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        "IDBGlobalPhotoVisibilityChanged"_ns, nullptr, [&](NSNotification *note) { posted.push_back(note->object().get()); });
    auto settle = [] { NSRunLoop::runUntil([] { return false; }, 0.05); };

    store->beginWriteTransaction();
    SqPhotoInfoSetCaption(photos[0], "only words"_ns);
    store->endTransaction();
    settle();
    EXPECT_TRUE(posted.empty());

    store->beginWriteTransaction();
    SqPhotoInfoSetIsVisible(photos[0], false);
    EXPECT_TRUE(posted.empty());
    store->endTransaction();
    EXPECT_TRUE(posted.empty());  // the main thread's turn comes after
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return !posted.empty(); }, kDeadline));
    EXPECT_EQ(posted, (std::vector<NSObject *>{store.get()}));
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
}

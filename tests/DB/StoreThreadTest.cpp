// Transactions across threads: the interface thread keeps its run loop
// turning while it waits, a background writer broadcasts nothing but still
// marks its photos for backup, and a hand-over to the interface thread from
// inside a transaction neither deadlocks nor loses the caller's depth.
#include "DBTestSupport.h"

#include "model/KRPhotoInfo.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSRunLoop.h"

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
        db->callPerformOnMainThread([&] {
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

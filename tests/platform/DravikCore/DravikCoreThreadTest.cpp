// Threads, categories, subscriptions, replies and priorities of the
// thread-and-message framework. Suites end in ThreadTest: they also run
// under ThreadSanitizer.
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

constexpr NSTimeInterval kDeadline = 10;

// A subscriber reached by selector; records what it got and where.
class DVRecorder : public NSObject {
    KR_DECLARE_CLASS(DVRecorder, NSObject)
public:
    void got(const Ref<DVMessage> &m)
    {
        std::lock_guard<std::mutex> g(mMutex);
        mMessages.push_back(m);
        mOnMain.push_back(NSThread::isMainThread());
        mThreads.push_back(DVThread::currentThread().get());
        if (mReplyToMessages)
            m->reply();
    }
    void answered(const Ref<DVMessage> &m) { got(m); }
    size_t count()
    {
        std::lock_guard<std::mutex> g(mMutex);
        return mMessages.size();
    }
    std::mutex mMutex;
    std::vector<Ref<DVMessage>> mMessages;
    std::vector<bool> mOnMain;
    std::vector<DVThread *> mThreads;
    bool mReplyToMessages = false;
};

KR_DEFINE_CLASS(DVRecorder, NSObject)
KR_METHODS(DVRecorder)
{
    cls.addMethod("got:", &DVRecorder::got);
    cls.addMethod("answered:", &DVRecorder::answered);
}

NSInteger freshCategory(const char *name) { return DVMessage::registerMessageCategoryForName(NSString::stringWithUTF8String(name)); }

} // namespace

TEST(DravikCoreThreadTest, CategoriesAreNumberedOncePerName)
{
    NSInteger a = freshCategory("DVTestCategoryA");
    NSInteger b = freshCategory("DVTestCategoryB");
    EXPECT_NE(a, b);
    EXPECT_EQ(a, freshCategory("DVTestCategoryA"));
    EXPECT_GE(a, 16);
}

TEST(DravikCoreThreadTest, MainThreadSubscribersGetBroadcastsOnTheMainThreadUntilRemoved)
{
    NSInteger cat = freshCategory("DVTestMainBroadcast");
    auto rec = makeRef<DVRecorder>();
    DVThread::mainThread()->addSubscriber(rec.get(), SEL("got:"), cat, 1);

    auto payload = NSMutableDictionary::dictionary();
    payload->setObject(NSNumber::numberWithInt(42), "kValue"_ns);
    DVMessage::sendMessageWithCategory(cat, 1, payload);
    DVMessage::sendMessageWithCategory(cat, 2, payload);  // another task: not subscribed
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return rec->count() == 1; }, kDeadline));
    EXPECT_TRUE(rec->mOnMain[0]);
    EXPECT_EQ(rec->mMessages[0]->task(), 1);
    EXPECT_EQ(kr_cast<NSNumber>(rec->mMessages[0]->valueForKey("kValue"_ns))->intValue(), 42);

    DVThread::mainThread()->removeSubscriber(rec.get());
    DVMessage::sendMessageWithCategory(cat, 1, payload);
    DVThread::mainThread()->waitUntilIdle(kDeadline);
    EXPECT_EQ(rec->count(), 1u);
}

TEST(DravikCoreThreadTest, RemovingByCategoryOrTaskLeavesTheSubscribersOtherSubscriptions)
{
    NSInteger red = freshCategory("DVTestRemoveRed"), blue = freshCategory("DVTestRemoveBlue");
    auto a = makeRef<DVRecorder>(), b = makeRef<DVRecorder>();
    auto main = DVThread::mainThread();
    main->addSubscriber(a.get(), SEL("got:"), red, 1);
    main->addSubscriber(a.get(), SEL("got:"), red, 2);
    main->addSubscriber(a.get(), SEL("got:"), blue, 1);
    main->addSubscriber(b.get(), SEL("got:"), red, 1);

    // What a and b get of red/1, red/2 and blue/1 after each removal.
    const struct {
        NSInteger category;
        NSInteger task;
        size_t aGets, bGets;
    } steps[] = {
        {kDVAnyCategory, 3, 3, 1},  // a task it never asked for: nothing goes
        {red, 2, 2, 1},
        {blue, kDVAnyTask, 1, 1},
        {kDVAnyCategory, kDVAnyTask, 0, 1},
    };
    for (const auto &step : steps) {
        main->removeSubscriber(a.get(), step.category, step.task);
        a->mMessages.clear();
        b->mMessages.clear();
        DVMessage::sendMessageWithCategory(red, 1, nullptr);
        DVMessage::sendMessageWithCategory(red, 2, nullptr);
        DVMessage::sendMessageWithCategory(blue, 1, nullptr);
        ASSERT_TRUE(main->waitUntilIdle(kDeadline));
        EXPECT_EQ(a->count(), step.aGets) << step.category << "/" << step.task;
        EXPECT_EQ(b->count(), step.bGets) << step.category << "/" << step.task;
    }
    main->removeSubscriber(b.get());
    main->removeSubscriber(b.get());  // a second removal finds nothing and is harmless
}

TEST(DravikCoreThreadTest, LocalMessageToAnObjectOnItsThreadRepliesOnTheSendingThread)
{
    auto worker = DVThread::newThreadWithType(2);
    worker->setName("DVTestWorker"_ns);
    auto receiver = makeRef<DVRecorder>();
    receiver->mReplyToMessages = true;
    worker->addObjectSubscriber(receiver.get(), SEL("got:"), 7);
    worker->start();

    auto sender = makeRef<DVRecorder>();
    auto m = DVMessage::messageWithTarget(receiver, 7);
    m->setToBeReturned("ticket"_ns);
    DVThread::sendLocalMessage(m, worker, sender, SEL("answered:"));
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return sender->count() == 1; }, kDeadline));
    EXPECT_EQ(receiver->mThreads[0], worker.get());
    EXPECT_FALSE(receiver->mOnMain[0]);
    EXPECT_TRUE(sender->mOnMain[0]);  // the reply came back to the main thread
    EXPECT_TRUE(kr_cast<NSString>(sender->mMessages[0]->toBeReturned())->isEqualToString("ticket"_ns));

    // A second reply of the same message does nothing.
    m->reply();
    DVThread::mainThread()->waitUntilIdle(kDeadline);
    EXPECT_EQ(sender->count(), 1u);
    worker->removeSubscriber(receiver.get());
    worker->stop();
    receiver->mMessages.clear();  // the messages hold their target
}

TEST(DravikCoreThreadTest, MessagesBelowTheMinimumPriorityWaitUntilItIsLowered)
{
    NSInteger cat = freshCategory("DVTestPriority");
    auto rec = makeRef<DVRecorder>();
    auto main = DVThread::mainThread();
    main->addSubscriber(rec.get(), SEL("got:"), cat, 1);
    main->setMinMessagePriority(7);
    auto low = DVMessage::messageWithCategory(cat, 1);
    auto high = DVMessage::messageWithCategory(cat, 1);
    high->setPriority(8);
    main->sendMessage(low);
    main->sendMessage(high);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return rec->count() == 1; }, kDeadline));
    main->waitUntilIdle(kDeadline);
    EXPECT_EQ(rec->count(), 1u);
    EXPECT_EQ(rec->mMessages[0], high);

    main->setMinMessagePriority(0);
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return rec->count() == 2; }, kDeadline));
    EXPECT_EQ(rec->mMessages[1], low);
    main->removeSubscriber(rec.get());
}

TEST(DravikCoreThreadTest, RemovingASubscriberWaitsForItsRunningDelivery)
{
    NSInteger cat = freshCategory("DVTestRemovalWaits");
    auto general = DVThread::generalThread();
    auto owner = makeRef<DVRecorder>();
    std::atomic<bool> started{false}, finished{false};
    general->addSubscriber(owner.get(), [&](const Ref<DVMessage> &) {
        started = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        finished = true;
    }, cat, 1);
    DVMessage::sendMessageWithCategory(cat, 1);
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!started && std::chrono::steady_clock::now() < until)
        std::this_thread::yield();
    ASSERT_TRUE(started);
    general->removeSubscriber(owner.get());
    EXPECT_TRUE(finished);
}

TEST(DravikCoreThreadTest, ManySendersReachOneSubscriberInOrderPerSender)
{
    NSInteger cat = freshCategory("DVTestManySenders");
    auto worker = DVThread::newThread();
    worker->start();
    std::mutex m;
    std::vector<std::vector<int>> seen(4);
    auto owner = makeRef<DVRecorder>();
    worker->addSubscriber(owner.get(), [&](const Ref<DVMessage> &msg) {
        int sender = kr_cast<NSNumber>(msg->valueForKey("s"_ns))->intValue();
        int n = kr_cast<NSNumber>(msg->valueForKey("n"_ns))->intValue();
        std::lock_guard<std::mutex> g(m);
        seen[sender].push_back(n);
    }, cat, 3);
    std::vector<std::thread> senders;
    for (int s = 0; s < 4; ++s)
        senders.emplace_back([s, cat] {
            for (int n = 0; n < 1000; ++n) {
                auto p = NSMutableDictionary::dictionary();
                p->setObject(NSNumber::numberWithInt(s), "s"_ns);
                p->setObject(NSNumber::numberWithInt(n), "n"_ns);
                DVMessage::sendMessageWithCategory(cat, 3, p);
            }
        });
    for (auto &t : senders)
        t.join();
    ASSERT_TRUE(worker->waitUntilIdle(kDeadline));
    worker->removeSubscriber(owner.get());
    worker->stop();
    for (int s = 0; s < 4; ++s) {
        ASSERT_EQ(seen[s].size(), 1000u);
        for (int n = 0; n < 1000; ++n)
            ASSERT_EQ(seen[s][n], n);
    }
}

namespace {

// A target whose end takes its subscriptions off the main thread.
class SubscribedTarget : public NSObject {
public:
    ~SubscribedTarget() override { DVThread::mainThread()->removeSubscriber(this); }
};

} // namespace

TEST(DravikCoreThreadTest, AMessageHoldingTheLastReferenceToItsTargetIsLetGoOfOutsideTheQueuesLock)
{
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 300 && !done; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done)
            std::abort();  // the main thread is stuck on the queue's lock
    });
    auto other = makeRef<NSObject>();
    {
        // The first message holds the target's last reference; the second
        // one is taken from the queue after the first was delivered.
        auto target = makeRef<SubscribedTarget>();
        DVThread::sendLocalMessage(DVMessage::messageWithTarget(target, 1), DVThread::mainThread());
        DVThread::sendLocalMessage(DVMessage::messageWithTarget(other, 2), DVThread::mainThread());
    }
    NSRunLoop::runUntil([] { return false; }, 0.5);  // the main thread takes both messages
    done = true;
    watchdog.join();
}

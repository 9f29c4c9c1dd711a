#include "Utils/HeartBeat.h"
#include "Utils/PathLocker.h"
#include "Utils/ThreadsafeMutableArray.h"

#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

Ref<NSArray> contents(ThreadsafeMutableArray &array)
{
    auto out = NSMutableArray::array();
    for (NSUInteger i = 0; i < array.count(); ++i)
        out->addObject(array.objectAtIndex(i));
    return out;
}

TEST(ThreadsafeMutableArrayTest, AddUniqueMovesToTheEndAndNilDoesNothing)
{
    auto array = ThreadsafeMutableArray::array();
    array->addObjectsFromArray(NSArray::arrayWithObjects("a"_ns, "b"_ns, "a"_ns, "c"_ns));
    array->addUniqueObject("a"_ns);
    EXPECT_TRUE(contents(*array)->isEqual(NSArray::arrayWithObjects("b"_ns, "c"_ns, "a"_ns)));
    array->addUniqueObject("b"_ns);  // the first element moves to the end
    EXPECT_TRUE(contents(*array)->isEqual(NSArray::arrayWithObjects("c"_ns, "a"_ns, "b"_ns)));

    array->addObject(nullptr);
    array->removeObject(nullptr);
    array->addUniqueObject(nullptr);
    array->addObjectsFromArray(nullptr);
    array->removeObjectsInArray(nullptr);
    EXPECT_EQ(array->count(), 3u);
    array->removeObjectsInArray(NSArray::arrayWithObjects("c"_ns, "b"_ns));
    EXPECT_EQ(array->indexOfObject("a"_ns), 0u);
    EXPECT_TRUE(array->containsObject("a"_ns));
}

TEST(ThreadsafeMutableArrayTest, ABadIndexRaisesAndLeavesTheArrayUsable)
{
    auto array = ThreadsafeMutableArray::array();
    std::vector<std::string> lines;
    kr::setLogSink([&](const std::string &line) { lines.push_back(line); });
    EXPECT_THROW(array->objectAtIndex(0), NSExceptionError);
    kr::setLogSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("--- WWHHHYYYY!!!!"), std::string::npos);

    EXPECT_THROW(array->removeLastObject(), NSExceptionError);
    EXPECT_THROW(array->replaceObjectAtIndex(3, "x"_ns), NSExceptionError);
    array->insertObject("x"_ns, 0);  // the lock was given back each time
    array->lock();
    array->unlock();
    EXPECT_EQ(array->count(), 1u);
    array->setArray(NSArray::arrayWithObjects("p"_ns, "q"_ns));
    array->removeObjectAtIndex(0);
    EXPECT_TRUE(array->objectAtIndex(0)->isEqual("q"_ns));
    array->removeAllObjects();
    EXPECT_EQ(array->count(), 0u);
}

TEST(ThreadsafeMutableArrayThreadTest, ConcurrentChangesAreSerialised)
{
    auto array = ThreadsafeMutableArray::array();
    constexpr int kThreads = 4, kEach = 500;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                array->addObject(NSNumber::numberWithInt(t * kEach + i));
                array->addUniqueObject(NSNumber::numberWithInt(-1));
                (void)array->count();
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(array->count(), NSUInteger(kThreads * kEach + 1));
}

// ---------------------------------------------------------------------------

// Runs `body` on a thread and tells when it has come back.
class Worker {
public:
    explicit Worker(std::function<void()> body)
        : mThread([this, body] {
              mThreadID = pid_t(::syscall(SYS_gettid));
              mStarted = true;
              body();
              mDone = true;
          })
    {
    }
    ~Worker() { mThread.join(); }
    // Waits, ten seconds at most, until the body sleeps in the kernel on a
    // lock or a condition: the thread's state in /proc is S, and its wait
    // channel (where the kernel shows it) a futex.
    bool blocked() const
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!(mStarted && sleepsOnFutex())) {
            if (std::chrono::steady_clock::now() > deadline || mDone)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return true;
    }
    bool done() const { return mDone; }
    bool waitDone() { return NSRunLoop::runUntil([this] { return done(); }, 10); }

private:
    bool sleepsOnFutex() const
    {
        const std::string task = "/proc/self/task/" + std::to_string(mThreadID.load());
        std::string stat, channel;
        std::getline(std::ifstream(task + "/stat"), stat);
        std::getline(std::ifstream(task + "/wchan"), channel);
        const size_t name = stat.rfind(')');  // the state follows the parenthesised name
        if (name == std::string::npos || name + 2 >= stat.size() || stat[name + 2] != 'S')
            return false;
        return channel.empty() || channel == "0" || channel.find("futex") != std::string::npos;
    }

    std::atomic<pid_t> mThreadID{0};
    std::atomic<bool> mStarted{false}, mDone{false};
    std::thread mThread;
};

// How long a blocked worker took to come back after it was let go; the
// locker's own safety-net wake-up comes only after a second.
template <class Release>
std::chrono::milliseconds timeToWake(Worker &worker, Release release)
{
    const auto start = std::chrono::steady_clock::now();
    release();
    EXPECT_TRUE(worker.waitDone());
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
}

TEST(PathLockerThreadTest, PathsDifferingOnlyInExtensionShareALock)
{
    auto locker = makeRef<PathLocker>();
    locker->lockPath("/lib/Originals/IMG_1.jpg"_ns);
    EXPECT_TRUE(locker->isPathLocked("/lib/Originals/IMG_1.tiff"_ns));
    EXPECT_FALSE(locker->isPathLocked("/lib/Originals/img_1.jpg"_ns)) << "keys compare exactly";

    std::atomic<bool> unlocked{false}, sawUnlocked{false};
    {
        Worker other([&] {
            locker->lockPath("/lib/Originals/IMG_1.tiff"_ns);
            sawUnlocked = unlocked.load();
            locker->unlockPath("/lib/Originals/IMG_1.tiff"_ns);
        });
        EXPECT_TRUE(other.blocked());
        EXPECT_FALSE(other.done());
        unlocked = true;
        EXPECT_LT(timeToWake(other, [&] { locker->unlockPath("/lib/Originals/IMG_1.jpg"_ns); }).count(), 900);
    }
    EXPECT_TRUE(sawUnlocked);
    EXPECT_FALSE(locker->isPathLocked("/lib/Originals/IMG_1.jpg"_ns));
    locker->unlockPath("/not/locked"_ns);
    locker->lockPath(nullptr);
    locker->unlockPath(nullptr);
}

TEST(PathLockerThreadTest, ReleaseAllFreesWaitersAndLocksNothingMore)
{
    auto locker = makeRef<PathLocker>();
    locker->lockPath("/a/b.jpg"_ns);
    {
        Worker waiter([&] { locker->lockPath("/a/b.png"_ns); });
        EXPECT_TRUE(waiter.blocked());
        EXPECT_LT(timeToWake(waiter, [&] { locker->releaseAll(); }).count(), 900);
    }
    locker->lockPath("/a/b.jpg"_ns);  // returns at once although the key is listed
    locker->lockPath("/c/d.jpg"_ns);
    EXPECT_FALSE(locker->isPathLocked("/c/d.jpg"_ns));
}

// ---------------------------------------------------------------------------

class BeatCounter : public NSObject, public KRHeartBeatClient {
public:
    std::function<void(BeatCounter *)> onBeat;
    std::atomic<int> beats{0};
    std::atomic<const HeartBeatTimes *> seen{nullptr};
    void heartBeat(const HeartBeatTimes *times) override
    {
        seen = times;
        beats.fetch_add(1);
        if (onBeat)
            onBeat(this);
    }
};

class HeartBeatThreadTest : public ::testing::Test {
protected:
    void SetUp() override { HeartBeat::setHeartBeatCycle(0.001); }
    void TearDown() override { HeartBeat::setHeartBeatCycle(0.03); }
    // The heartbeat thread holds the heartbeat while it runs.
    bool threadEnded() { return NSRunLoop::runUntil([this] { return mHeart->retainCount() == 1; }, 10); }
    bool until(const std::function<bool()> &done) { return NSRunLoop::runUntil(done, 10); }
    Ref<HeartBeat> mHeart = makeRef<HeartBeat>();
};

TEST_F(HeartBeatThreadTest, ClientsBeatUntilRemovedAndNotAfterwards)
{
    auto a = makeRef<BeatCounter>(), b = makeRef<BeatCounter>();
    mHeart->addHeartBeatView(a);
    mHeart->addHeartBeatView(a);  // once only
    mHeart->addHeartBeatView(b);
    EXPECT_EQ(mHeart->viewCount(), 2);
    ASSERT_TRUE(until([&] { return a->beats >= 3 && b->beats >= 3; }));
    EXPECT_EQ(a->seen, &mHeart->times());

    mHeart->removeHeartBeatView(a);
    const int afterRemoval = a->beats;
    ASSERT_TRUE(until([&] { return b->beats >= afterRemoval + 3; }));
    EXPECT_EQ(a->beats, afterRemoval);
    mHeart->removeHeartBeatView(b);
    mHeart->removeHeartBeatView(b);
    EXPECT_EQ(mHeart->viewCount(), 0);
    ASSERT_TRUE(threadEnded());

    mHeart->addHeartBeatView(b);  // a new thread for the new client
    const int before = b->beats;
    ASSERT_TRUE(until([&] { return b->beats > before; }));
    mHeart->removeHeartBeatView(b);
    ASSERT_TRUE(threadEnded());
}

TEST_F(HeartBeatThreadTest, AClientMayRemoveItselfAndAddOthersFromItsCall)
{
    auto second = makeRef<BeatCounter>();
    auto first = makeRef<BeatCounter>();
    first->onBeat = [&](BeatCounter *self) {
        mHeart->addHeartBeatView(second);
        mHeart->removeHeartBeatView(self->self());
    };
    mHeart->addHeartBeatView(first);
    ASSERT_TRUE(until([&] { return second->beats >= 2; }));
    EXPECT_EQ(first->beats, 1);
    mHeart->removeHeartBeatView(second);
    ASSERT_TRUE(threadEnded());
    EXPECT_THROW(mHeart->addHeartBeatView("no client"_ns), NSExceptionError);
}

}  // namespace

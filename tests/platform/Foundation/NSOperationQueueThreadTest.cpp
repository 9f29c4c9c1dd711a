// NSOperationQueue: operations run one at a time in the order added on the
// queue's thread; cancelling raises the flag the operations read.
#include "platform/Foundation/NSOperation.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace {

constexpr NSTimeInterval kPatience = 30;

class Step : public NSOperation {
public:
    Step(int number, std::vector<int> &log, std::mutex &lock) : mNumber(number), mLog(log), mLock(lock) {}
    void main() override {
        std::lock_guard<std::mutex> hold(mLock);
        mLog.push_back(isCancelled() ? -mNumber : mNumber);
        ranOn = std::this_thread::get_id();
    }
    std::thread::id ranOn;

private:
    int mNumber;
    std::vector<int> &mLog;
    std::mutex &mLock;
};

// An operation that waits until it is let go.
class Gate : public NSOperation {
public:
    void main() override {
        std::unique_lock<std::mutex> hold(mLock);
        mOpened.wait(hold, [&] { return mOpen; });
    }
    void open() {
        {
            std::lock_guard<std::mutex> hold(mLock);
            mOpen = true;
        }
        mOpened.notify_all();
    }

private:
    std::mutex mLock;
    std::condition_variable mOpened;
    bool mOpen = false;
};

TEST(NSOperationQueueThreadTest, OperationsRunInOrderOnTheQueuesThread) {
    std::vector<int> log;
    std::mutex lock;
    auto queue = makeRef<NSOperationQueue>();
    std::vector<Ref<Step>> steps;
    for (int i = 1; i <= 5; ++i) {
        steps.push_back(makeRef<Step>(i, log, lock));
        queue->addOperation(steps.back());
    }
    ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(kPatience));
    EXPECT_EQ(log, (std::vector<int>{1, 2, 3, 4, 5}));
    EXPECT_EQ(queue->operationCount(), 0u);
    for (const auto &step : steps) {
        EXPECT_TRUE(step->isFinished());
        EXPECT_NE(step->ranOn, std::this_thread::get_id());
    }
}

TEST(NSOperationQueueThreadTest, CancellingAllRaisesTheFlagOfTheWaitingAndTheRunningOnes) {
    std::vector<int> log;
    std::mutex lock;
    auto queue = makeRef<NSOperationQueue>();
    auto gate = makeRef<Gate>();
    auto later = makeRef<Step>(7, log, lock);
    queue->addOperation(gate);
    queue->addOperation(later);
    EXPECT_FALSE(queue->waitUntilAllOperationsAreFinished(0.05));  // the gate holds the queue
    EXPECT_EQ(queue->operationCount(), 2u);
    queue->cancelAllOperations();
    EXPECT_TRUE(gate->isCancelled());
    gate->open();
    ASSERT_TRUE(queue->waitUntilAllOperationsAreFinished(kPatience));
    EXPECT_EQ(log, std::vector<int>{-7});  // its main ran and saw the flag
}

TEST(NSOperationQueueThreadTest, AQueueThatGoesAwayFinishesTheRunningOneAndDropsTheRest) {
    std::vector<int> log;
    std::mutex lock;
    auto gate = makeRef<Gate>();
    auto dropped = makeRef<Step>(1, log, lock);
    {
        auto queue = makeRef<NSOperationQueue>();
        queue->addOperation(gate);
        queue->addOperation(dropped);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!gate->isExecuting() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        if (!gate->isExecuting()) {
            gate->open();  // the queue's end must not wait for it
            FAIL() << "the gate never started";
        }
        std::thread opener([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
            gate->open();
        });
        queue = nullptr;  // waits for the gate
        opener.join();
    }
    EXPECT_TRUE(gate->isFinished());
    EXPECT_FALSE(dropped->isFinished());
    EXPECT_TRUE(log.empty());
}

}  // namespace

// The reader/writer lock: readers together, nested writers, a thread's own
// reads under its write, a wrong unlock refused, and many threads at once.
#include "Sharing/Client/DPAPLock.h"
#include "platform/Foundation/NSException.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

namespace {

// Waits up to 5 s for the condition.
bool Within(const std::function<bool()>& condition, double seconds = 5) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::yield();
    }
    return true;
}

// Holds that the flag stays false for a short while (the request waits).
bool StaysFalse(const std::atomic<bool>& flag) { return !Within([&] { return flag.load(); }, 0.2); }

TEST(DPAPLockThreadTest, TwoReadersAreGrantedTogether) {
    DPAPLock lock;
    std::atomic<bool> firstHolds{false}, secondHolds{false}, release{false};
    std::thread first([&] {
        lock.readLock("first");
        firstHolds = true;
        Within([&] { return release.load(); });
        lock.readUnlock();
    });
    ASSERT_TRUE(Within([&] { return firstHolds.load(); }));
    std::thread second([&] {
        lock.readLock("second");
        secondHolds = true;
        lock.readUnlock();
    });
    EXPECT_TRUE(Within([&] { return secondHolds.load(); }));
    release = true;
    first.join();
    second.join();
}

TEST(DPAPLockThreadTest, OwnReadsDoNotBlockTheWriteOtherReadsDo) {
    DPAPLock lock;
    lock.readLock();
    lock.writeLock();  // alone: granted over its own read
    EXPECT_TRUE(lock.isWrittenByCurrentThread());
    lock.writeUnlock();
    lock.readUnlock();

    std::atomic<bool> readerHolds{false}, release{false}, written{false};
    std::thread reader([&] {
        lock.readLock();
        lock.readLock();
        readerHolds = true;
        Within([&] { return release.load(); });
        lock.readUnlock();
        Within([&] { return release.load() && !written.load(); });
        lock.readUnlock();
    });
    ASSERT_TRUE(Within([&] { return readerHolds.load(); }));
    std::thread writer([&] {
        lock.readLock();
        lock.writeLock();
        written = true;
        lock.writeUnlock();
        lock.readUnlock();
    });
    EXPECT_TRUE(StaysFalse(written));
    release = true;  // the reader gives back one read, then its last
    EXPECT_TRUE(Within([&] { return written.load(); }));
    reader.join();
    writer.join();
}

TEST(DPAPLockThreadTest, NestedWriteHoldsUntilTheLastUnlock) {
    DPAPLock lock;
    std::atomic<int> step{0};
    std::atomic<bool> read{false};
    std::thread writer([&] {
        lock.writeLock();
        lock.writeLock();
        step = 1;
        Within([&] { return step.load() == 2; });
        lock.writeUnlock();
        step = 3;
        Within([&] { return step.load() == 4; });
        lock.writeUnlock();
    });
    ASSERT_TRUE(Within([&] { return step.load() == 1; }));
    std::thread reader([&] {
        lock.readLock();
        read = true;
        lock.readUnlock();
    });
    EXPECT_TRUE(StaysFalse(read));
    step = 2;
    ASSERT_TRUE(Within([&] { return step.load() == 3; }));
    EXPECT_TRUE(StaysFalse(read));
    step = 4;
    EXPECT_TRUE(Within([&] { return read.load(); }));
    writer.join();
    reader.join();
}

TEST(DPAPLockThreadTest, UnlockByAnotherThreadIsRefusedAndTheWriterKeepsTheLock) {
    DPAPLock lock;
    std::atomic<bool> holds{false}, release{false}, stillWriter{false};
    std::thread writer([&] {
        lock.writeLock();
        holds = true;
        Within([&] { return release.load(); });
        stillWriter = lock.isWrittenByCurrentThread();
        lock.writeUnlock();
    });
    ASSERT_TRUE(Within([&] { return holds.load(); }));
    try {
        lock.writeUnlock("intruder");
        ADD_FAILURE() << "no exception";
    } catch (const NSExceptionError& error) {
        EXPECT_EQ(error.name()->UTF8String(), std::string("NSInvalidArgumentException"));
    }
    std::atomic<bool> read{false};
    std::thread reader([&] {
        lock.readLock();
        read = true;
        lock.readUnlock();
    });
    EXPECT_TRUE(StaysFalse(read));
    release = true;
    writer.join();
    reader.join();
    EXPECT_TRUE(stillWriter);
    EXPECT_TRUE(read);
    lock.writeLock();  // still usable
    lock.writeUnlock();
}

TEST(DPAPLockThreadTest, LockerAnswersItsObjectAndPlainObjectsHaveNoLock) {
    auto text = std::make_shared<std::string>("wrapped");
    DPAPLocker<std::string> locker(text);
    std::string* held = locker.writeLock("test");
    EXPECT_EQ(held, text.get());
    locker.writeUnlock();
    EXPECT_EQ(locker.readLock(), text.get());
    locker.readUnlock();
    DPAPLocking plain;
    try {
        plain.dpapLock();
        ADD_FAILURE() << "no exception";
    } catch (const NSExceptionError& error) {
        EXPECT_EQ(error.name()->UTF8String(), std::string("ImplementationHoleException"));
    }
}

TEST(DPAPLockThreadTest, ManyThreadsReadAndWrite) {
    DPAPLock lock;
    long shared = 0;  // written only under the write lock
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 300; ++i) {
                if ((i + t) % 3 == 0) {
                    lock.writeLock();
                    lock.writeLock();
                    ++shared;
                    lock.writeUnlock();
                    lock.writeUnlock();
                } else {
                    lock.readLock();
                    long seen = shared;
                    EXPECT_GE(seen, 0);
                    lock.readUnlock();
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(shared, 400);
}

}  // namespace

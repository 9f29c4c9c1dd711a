// Two threads on one library database: the owner thread's connection and the
// second connection meet in SQLite's file locks.
#include "SqDBTestSupport.h"

#include <barrier>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace {

// Short busy steps for the tests; restores the defaults afterwards.
class BusyPolicy {
public:
    BusyPolicy(int intervalMicroseconds, int limit)
        : mInterval(SqBusyIntervalMicroseconds()), mLimit(SqBusyRetryLimit()) {
        SqSetBusyPolicy(intervalMicroseconds, limit);
    }
    ~BusyPolicy() {
        SqSetBusyPolicy(mInterval, mLimit);
        SqSetBusyObserver(nullptr);
    }

private:
    int mInterval, mLimit;
};

TEST(SqDBThreadTest, ReaderWaitsForTheWriterThenSucceeds) {
    BusyPolicy policy(1000, 10000);
    TempFolder folder;
    CountingDelegate delegate;
    SqDB db(folder.path);
    db.mDelegate = &delegate;
    ASSERT_TRUE(db.create());

    std::mutex lock;
    std::condition_variable changed;
    bool readerWaited = false;
    SqSetBusyObserver([&] {
        std::lock_guard<std::mutex> guard(lock);
        readerWaited = true;
        changed.notify_all();
    });

    ASSERT_EQ(db.beginExclusiveTransaction(), 0);
    SqKeyword *keyword = SqKeywordCreate();
    ASSERT_TRUE(db.addKeyword(keyword, false));

    int readerResult = -1;
    KeyList readerKeys;
    sqlite3 *readerConnection = nullptr;
    std::thread reader([&] {
        readerConnection = db.connectionForCurrentThread();
        readerResult = db.keywordKeysWhere("1", readerKeys);
    });
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(changed.wait_for(guard, std::chrono::seconds(30), [&] { return readerWaited; }));
    }
    ASSERT_EQ(db.endTransaction(), 0);
    reader.join();
    EXPECT_EQ(readerConnection, db.mOtherConnection);
    EXPECT_EQ(readerResult, 0);
    EXPECT_EQ(readerKeys, KeyList{keyword->primaryKey});
}

TEST(SqDBThreadTest, DeadlockEndsInAReportedError) {
    BusyPolicy policy(1000, 50);
    TempFolder folder;
    SqDB db(folder.path);
    ASSERT_TRUE(db.create());
    ASSERT_TRUE(db.addKeyword(SqKeywordCreate(), false));

    std::barrier<> step(2);
    int otherInsert = -1;
    std::thread other([&] {
        KeyList keys;
        EXPECT_EQ(db.exec("BEGIN TRANSACTION"), 0);
        EXPECT_EQ(db.selectKeys("SELECT primaryKey FROM SqKeyword", keys), 0);  // holds a read lock
        step.arrive_and_wait();
        step.arrive_and_wait();
        otherInsert = db.runStatement("INSERT INTO SqKeyword (title) VALUES ('other')");
        db.exec("ROLLBACK TRANSACTION");
    });
    KeyList keys;
    EXPECT_EQ(db.exec("BEGIN TRANSACTION"), 0);
    EXPECT_EQ(db.selectKeys("SELECT primaryKey FROM SqKeyword", keys), 0);
    step.arrive_and_wait();
    EXPECT_EQ(db.runStatement("INSERT INTO SqKeyword (title) VALUES ('owner')"), 0);
    step.arrive_and_wait();
    // Each side waits for the other's lock: one of them must give up.
    int ownerCommit = db.exec("END TRANSACTION");
    other.join();
    if (ownerCommit != 0) db.exec("ROLLBACK TRANSACTION");
    EXPECT_TRUE(otherInsert == SQLITE_BUSY || ownerCommit == SQLITE_BUSY)
        << "other " << otherInsert << ", owner " << ownerCommit;
    EXPECT_NE(sqlite3_get_autocommit(db.mOwnerConnection), 0);
}

}  // namespace

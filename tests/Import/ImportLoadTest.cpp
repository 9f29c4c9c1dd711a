#include "Import/ImportIO.h"
#include "Import/ImportLoad.h"
#include "support/SupportBase.h"
#include "tests/Import/ImportTestSupport.h"

#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

TEST(ImportLoadTest, WorkersAndBudget) {
    struct Case {
        uint32_t processors;
        uint64_t megabytes;
        int32_t workers, budget;
    };
    const Case cases[] = {
        {2, 4096, 7, 10}, {2, 1024, 2, 3}, {1, 1024, 1, 1}, {4, 1024, 4, 6},
        {1, 1535, 1, 1}, {1, 1536, 2, 3}, {16, 65536, 7, 10},
    };
    for (const Case &c : cases) {
        int32_t n = ImportWorkerCount(c.processors, c.megabytes);
        EXPECT_EQ(n, c.workers) << c.processors << " CPUs, " << c.megabytes << " MB";
        EXPECT_EQ(ImportLoadBudget(n), c.budget) << n;
    }
    EXPECT_GE(ImportThreadLoad(), 1);
    EXPECT_LE(ImportThreadLoad(), 7);
}

TEST(ImportLoadTest, Weights) {
    struct Case {
        uint32_t format;
        bool raw, movie;
        uint64_t size;
        int32_t weight;
    };
    const uint64_t MiB = 1048576;
    const Case cases[] = {
        {FourCC("cr2 "), true, false, 20971520, 3},     {FourCC("cr2 "), true, false, 20971521, 4},
        {FourCC("nef "), true, false, 30 * MiB, 4},     {FourCC("nef "), true, false, 30 * MiB + 1, 5},
        {FourCC("dng "), true, false, 40 * MiB, 5},     {FourCC("dng "), true, false, 40 * MiB + 1, 6},
        {FourCC("TIFF"), true, false, 100, 3},          {FourCC("TIFF"), false, false, 900 * MiB, 2},
        {FourCC("BMPf"), false, false, 10, 2},          {FourCC("JP2 "), false, false, 10, 2},
        {FourCC("JPEG"), false, false, 90 * MiB, 1},    {FourCC("PNGf"), false, false, 10, 1},
        {FourCC("MooV"), false, true, 900 * MiB, 0},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ImportLoadWeight(c.format, c.raw, c.movie, c.size), c.weight) << c.size;
}

// A request larger than the budget waits until nothing else is loaded;
// waiting requests go in arrival order.
TEST(ImportQueueThreadTest, BudgetServesInArrivalOrder) {
    ImportTaskLoad load(3);
    load.requestTaskLoad(2, 1);
    std::mutex orderLock;
    std::vector<int32_t> order;
    auto request = [&](int32_t weight, int32_t key) {
        return std::async(std::launch::async, [&, weight, key] {
            load.requestTaskLoad(weight, key);
            std::lock_guard<std::mutex> hold(orderLock);
            order.push_back(key);
        });
    };
    auto big = request(6, 2);
    // Until the big request is queued a small one could slip in: wait for it.
    for (auto until = std::chrono::steady_clock::now() + 10s; load.waitingCount() < 1;) {
        ASSERT_LT(std::chrono::steady_clock::now(), until);
        std::this_thread::yield();
    }
    auto small = request(1, 3);  // would fit now, but the big one came first
    EXPECT_EQ(small.wait_for(100ms), std::future_status::timeout);
    load.releaseTaskLoad(2, 1);
    ASSERT_EQ(big.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(small.wait_for(50ms), std::future_status::timeout);  // 6 + 1 is over the budget
    load.releaseTaskLoad(6, 2);
    ASSERT_EQ(small.wait_for(10s), std::future_status::ready);
    EXPECT_EQ(order, (std::vector<int32_t>{2, 3}));
    EXPECT_EQ(load.taskLoad(), 1);
}

TEST(ImportLoadTest, SpaceLimits) {
    struct Case {
        int64_t freeBytes, total;
        bool startup, copy;
        bool pass;
        int64_t warn, fail;
    };
    const int64_t GiB = 1073741824;
    const Case cases[] = {
        {GiB, 100 * GiB, false, true, false, 2147483648LL, 1073741824LL},
        {GiB, 100 * GiB, false, false, false, 715827882LL, 357913941LL},
        {20 * GiB, 100 * GiB, true, true, true, 0, 0},
        {15 * GiB, 100 * GiB, true, false, true, 0, 0},
        {14 * GiB, 100 * GiB, true, true, false, 3221225472LL, 2147483648LL},
        {14 * GiB, 100 * GiB, true, false, false, 1073741824LL, 715827882LL},
        {0, 0, true, true, true, 0, 0},  // no measure: the ratio is not a number
    };
    for (const Case &c : cases) {
        ImportSpaceLimits limits = ImportDiskSpaceLimits(c.freeBytes, c.total, c.startup, c.copy);
        EXPECT_EQ(limits.pass, c.pass) << c.freeBytes << " of " << c.total;
        if (c.pass) continue;
        EXPECT_EQ(limits.warn, c.warn);
        EXPECT_EQ(limits.fail, c.fail);
    }
}

// 500 MB free of 100 GB on a disk that is not the startup disk, and a
// startup disk with 20 % free.
TEST(ImportLoadTest, SpaceCheckAsksAndRefuses) {
    import_test::pinEnvironment();
    const int64_t freeBytes = 500000000, total = 100000000000;
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "WarnLowDiskSpaceDuringImport"_ns);
    {
        import_test::ScriptedAlerts alerts({1});  // "Yes"
        EXPECT_TRUE(ImportCheckDiskSpace(freeBytes, total, false, false));
        EXPECT_EQ(alerts.titles, std::vector<std::string>{"ImportDiskSpaceWarningTitle"});
    }
    {
        import_test::ScriptedAlerts alerts({0});  // "No"
        EXPECT_FALSE(ImportCheckDiskSpace(freeBytes, total, false, true));
        EXPECT_TRUE(ImportCheckDiskSpace(300000000, 1500000000, true, true));  // 20 % of the startup disk
        EXPECT_EQ(alerts.titles.size(), 1u);
    }
    defaults->setBool(false, "WarnLowDiskSpaceDuringImport"_ns);
    {
        import_test::ScriptedAlerts alerts;
        EXPECT_TRUE(ImportCheckDiskSpace(freeBytes, total, false, false));  // above 357913941
        EXPECT_FALSE(ImportCheckDiskSpace(freeBytes, total, false, true));  // below 1073741824
        EXPECT_EQ(alerts.titles, std::vector<std::string>{"ImportDiskSpaceFailureTitle"});
    }
}

}  // namespace

#include "images/KRObjectCache.h"

#include <gtest/gtest.h>

#include <thread>
#include <utility>
#include <vector>

namespace {

struct Released {
    std::vector<std::pair<uint32_t, int32_t>> entries;
    static void proc(uint32_t key, const KRDataBlock &, int32_t size, void *refCon) {
        static_cast<Released *>(refCon)->entries.emplace_back(key, size);
    }
};

KRDataBlock block(int32_t size) { return std::make_shared<const std::vector<uint8_t>>(size_t(size), uint8_t(size)); }

TEST(KRObjectCacheTest, EvictsOldestUntilBelowCapacity) {
    struct Case {
        std::vector<int32_t> sizes;
        std::vector<uint32_t> kept;
        int32_t size;
    } cases[] = {
        {{40, 40, 30}, {2, 3}, 70},
        {{60, 40}, {2}, 40},
        {{100}, {}, 0},
        {{10, 20, 30}, {1, 2, 3}, 60},
    };
    for (const auto &c : cases) {
        Released released;
        KRObjectCache cache(100, Released::proc, &released);
        for (size_t i = 0; i < c.sizes.size(); ++i) cache.insert(uint32_t(i + 1), block(c.sizes[i]), c.sizes[i]);
        EXPECT_EQ(cache.currentSize(), c.size);
        for (uint32_t key = 1; key <= c.sizes.size(); ++key) {
            bool kept = std::find(c.kept.begin(), c.kept.end(), key) != c.kept.end();
            EXPECT_EQ(cache.contains(key), kept) << key;
        }
    }
}

TEST(KRObjectCacheTest, LookupProtectsTheOldestContainsDoesNot) {
    Released released;
    KRObjectCache cache(100, Released::proc, &released);
    cache.insert(1, block(40), 40);
    cache.insert(2, block(40), 40);
    EXPECT_TRUE(cache.contains(1));
    ASSERT_TRUE(cache.lookup(1));
    cache.insert(3, block(30), 30);
    EXPECT_TRUE(cache.contains(1));
    EXPECT_FALSE(cache.contains(2));
    EXPECT_EQ(released.entries, (std::vector<std::pair<uint32_t, int32_t>>{{2, 40}}));
}

TEST(KRObjectCacheTest, UpdateReplaceAndRemove) {
    Released released;
    KRObjectCache cache(1000, Released::proc, &released);
    EXPECT_FALSE(cache.update(5, block(10), 10));
    EXPECT_TRUE(released.entries.empty());
    cache.insert(5, block(10), 10);
    EXPECT_TRUE(cache.update(5, block(20), 20));
    int32_t size = 0;
    ASSERT_TRUE(cache.lookup(5, &size));
    EXPECT_EQ(size, 20);
    cache.replace(6, block(5), 5);
    cache.replace(6, block(7), 7);
    cache.remove(5);
    EXPECT_FALSE(cache.lookup(5, &size));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(cache.currentSize(), 7);
    EXPECT_EQ(released.entries, (std::vector<std::pair<uint32_t, int32_t>>{{5, 10}, {6, 5}, {5, 20}}));
    cache.empty();
    EXPECT_EQ(cache.currentSize(), 0);
}

TEST(KRObjectCacheTest, DestructorReleasesInAscendingKeyOrder) {
    Released released;
    {
        KRObjectCache cache(1 << 20, Released::proc, &released);
        cache.insert((3u << 24) + 5, block(8), 8);
        cache.insert((2u << 24) + 1, block(8), 8);
        cache.insert((2u << 24) + 9, block(8), 8);
    }
    ASSERT_EQ(released.entries.size(), 3u);
    EXPECT_EQ(released.entries[0].first, (2u << 24) + 1);
    EXPECT_EQ(released.entries[1].first, (2u << 24) + 9);
    EXPECT_EQ(released.entries[2].first, (3u << 24) + 5);
}

TEST(KRObjectCacheTest, EvictedBlocksStayValidForTheirHolders) {
    KRObjectCache cache(100, nullptr, nullptr);
    cache.insert(1, block(60), 60);
    KRDataBlock held = cache.lookup(1);
    cache.insert(2, block(60), 60);  // evicts 1
    EXPECT_FALSE(cache.contains(1));
    ASSERT_TRUE(held);
    EXPECT_EQ(held->size(), 60u);
    EXPECT_EQ((*held)[59], 60);
}

TEST(KRObjectCacheTest, CapacityFromDefaults) {
    const std::pair<int32_t, int32_t> cases[] = {
        {0, 25 << 20}, {1, 25 << 20}, {201, 25 << 20}, {2, 2 << 20}, {200, 200 << 20}, {-3, 25 << 20},
        {4096, 25 << 20},  // 4096 << 20 wraps to 0
    };
    for (auto [mb, bytes] : cases) EXPECT_EQ(KRThumbCacheCapacityForMB(mb), bytes) << mb;
}

TEST(KRObjectCacheThreadTest, ConcurrentInsertsAndLookups) {
    KRObjectCache cache(4000, nullptr, nullptr);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (uint32_t i = 0; i < 500; ++i) {
                uint32_t key = uint32_t(t) << 16 | i;
                cache.insert(key, block(100), 100);
                if (auto b = cache.lookup(key)) { EXPECT_EQ(b->size(), 100u); }
                (void)cache.currentSize();
            }
        });
    for (auto &thread : threads) thread.join();
    EXPECT_LT(cache.currentSize(), 4000);
}

}  // namespace

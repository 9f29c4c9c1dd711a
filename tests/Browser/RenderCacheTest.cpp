// The render cache: slots and flags, ownership of the images handed in
// (followed by each image's own end), recency by storing, eviction past the
// capacity, hold, and use from several threads.
#include "Browser/grid/RenderCache.h"

#include "tests/fixtures/VirtualScreenSession.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace {

class RenderCacheTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.pinDesktop("rendercache")); }
    void TearDown() override { kr::fs::removeItem(session.home); }
    fixtures::VirtualScreenSession session;
};

// Counts how many of its images have gone (their provider is let go with them).
struct Ends {
    std::atomic<int> gone{0};
};

const uint8_t kPixel[4] = {255, 10, 20, 30};

void providerGone(void *info, const void *, size_t) { static_cast<Ends *>(info)->gone.fetch_add(1); }

// A new 1 x 1 image (one reference, the caller's) whose end bumps `ends`.
CGImageRef makeImage(Ends &ends) {
    CGDataProviderRef p = CGDataProviderCreateWithData(&ends, kPixel, sizeof kPixel, &providerGone);
    CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
    CGImageRef image = CGImageCreate(1, 1, 8, 32, 4, rgb, kCGImageAlphaNoneSkipFirst, p, nullptr, false,
                                     kCGRenderingIntentDefault);
    CGColorSpaceRelease(rgb);
    CGDataProviderRelease(p);
    return image;
}

TEST_F(RenderCacheTest, SlotSixAndAboveStoreAndAnswerNothing) {
    Ends ends;
    {
        RenderCache cache(300);
        CGImageRef image = makeImage(ends);
        for (unsigned slot : {6u, 7u, 0xffffffffu}) {
            cache.setImage(1, slot, image, 9);
            EXPECT_EQ(cache.count(), 0);
            CGImageRef out = reinterpret_cast<CGImageRef>(0x1);
            uint8_t flag = 77;
            EXPECT_FALSE(cache.getImage(1, slot, &out, &flag));
            EXPECT_EQ(out, reinterpret_cast<CGImageRef>(0x1));
            EXPECT_EQ(flag, 77);
        }
        // The caller still holds its only reference.
        CGImageRelease(image);
        EXPECT_EQ(ends.gone, 1);
    }
    EXPECT_EQ(ends.gone, 1);
}

TEST_F(RenderCacheTest, UnknownKeyWritesNothingKnownKeyEmptySlotWritesNull) {
    Ends ends;
    RenderCache cache(300);
    CGImageRef out = reinterpret_cast<CGImageRef>(0x1);
    uint8_t flag = 77;
    EXPECT_FALSE(cache.getImage(42, 0, &out, &flag));
    EXPECT_EQ(out, reinterpret_cast<CGImageRef>(0x1));
    EXPECT_EQ(flag, 77);
    CGImageRef image = makeImage(ends);
    cache.setImage(42, 1, image, 5);
    EXPECT_FALSE(cache.getImage(42, 0, &out, &flag));
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(flag, 0);
    EXPECT_TRUE(cache.getImage(42, 1, &out, &flag));
    EXPECT_EQ(out, image);
    EXPECT_EQ(flag, 5);
    EXPECT_TRUE(cache.getImage(42, 1, nullptr, nullptr));
    // Keys are plain 64-bit numbers: the high half tells keys apart.
    EXPECT_FALSE(cache.getImage(42 | (uint64_t(1) << 32), 1, nullptr, nullptr));
}

// An image stored, read back and stored again (as the grid does after every
// drawing), with and without a second holder: the cache keeps the one
// reference it had, and the image ends exactly when its last holder lets go.
TEST_F(RenderCacheTest, StoringTheHeldImageAgainKeepsItsReferences) {
    for (bool otherHolder : {false, true}) {
        SCOPED_TRACE(otherHolder ? "with another holder" : "cache alone");
        Ends ends;
        RenderCache cache(300);
        CGImageRef image = makeImage(ends);
        if (otherHolder) CGImageRetain(image);
        cache.setImage(7, 0, image, 0);
        for (int round = 0; round < 3; ++round) {
            CGImageRef drawn = nullptr;
            ASSERT_TRUE(cache.getImage(7, 0, &drawn, nullptr));
            cache.setImage(7, 0, drawn, 0);
        }
        EXPECT_EQ(ends.gone, 0);
        cache.remove(7);
        EXPECT_EQ(ends.gone, otherHolder ? 0 : 1);
        if (otherHolder) {
            CGImageRelease(image);
            EXPECT_EQ(ends.gone, 1);
        }
    }
}

TEST_F(RenderCacheTest, HeldImageStoredInASecondSlotIsReleasedOncePerSlot) {
    Ends ends, other;
    RenderCache cache(300);
    CGImageRef image = makeImage(ends);
    cache.setImage(3, 0, image, 0);
    CGImageRef drawn = nullptr;
    ASSERT_TRUE(cache.getImage(3, 0, &drawn, nullptr));
    cache.setImage(3, 1, drawn, 0);
    // Slot 0 gets another image: slot 1 still holds the first.
    cache.setImage(3, 0, makeImage(other), 0);
    EXPECT_EQ(ends.gone, 0);
    ASSERT_TRUE(cache.getImage(3, 1, &drawn, nullptr));
    EXPECT_EQ(drawn, image);
    cache.remove(3);
    EXPECT_EQ(ends.gone, 1);
    EXPECT_EQ(other.gone, 1);
}

TEST_F(RenderCacheTest, ReplacingASlotReleasesTheOldImageOnceAndKeepsTheOthers) {
    Ends old, fresh, neighbours;
    RenderCache cache(300);
    CGImageRef first = makeImage(old);
    CGImageRetain(first);  // a second holder outside the cache
    cache.setImage(9, 2, first, 1);
    for (unsigned slot : {0u, 1u, 3u, 4u, 5u}) cache.setImage(9, slot, makeImage(neighbours), uint8_t(slot));
    cache.setImage(9, 2, makeImage(fresh), 8);
    EXPECT_EQ(old.gone, 0);  // the outside holder's reference is left alone
    CGImageRelease(first);
    EXPECT_EQ(old.gone, 1);
    EXPECT_EQ(neighbours.gone, 0);
    for (unsigned slot : {0u, 1u, 3u, 4u, 5u}) {
        uint8_t flag = 99;
        EXPECT_TRUE(cache.getImage(9, slot, nullptr, &flag));
        EXPECT_EQ(flag, slot);
    }
    uint8_t flag = 0;
    EXPECT_TRUE(cache.getImage(9, 2, nullptr, &flag));
    EXPECT_EQ(flag, 8);
    cache.clear();
    EXPECT_EQ(neighbours.gone, 5);
    EXPECT_EQ(fresh.gone, 1);
    EXPECT_EQ(cache.count(), 0);
}

TEST_F(RenderCacheTest, TheThreeHundredFirstKeyEvictsTheOldestStoredWithItsImages) {
    Ends first, rest;
    RenderCache cache(300);
    cache.setImage(1000, 0, makeImage(first), 0);
    cache.setImage(1000, 1, makeImage(first), 0);
    for (RenderCacheKey k = 1001; k < 1300; ++k) cache.setImage(k, 0, makeImage(rest), 0);
    EXPECT_EQ(cache.count(), 300);
    // Reading does not refresh: key 1000 is still the oldest stored.
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(cache.getImage(1000, 0, nullptr, nullptr));
    cache.setImage(1300, 0, makeImage(rest), 0);
    EXPECT_EQ(cache.count(), 300);
    EXPECT_FALSE(cache.getImage(1000, 0, nullptr, nullptr));
    EXPECT_FALSE(cache.getImage(1000, 1, nullptr, nullptr));
    EXPECT_EQ(first.gone, 2);
    EXPECT_EQ(rest.gone, 0);
    EXPECT_TRUE(cache.getImage(1001, 0, nullptr, nullptr));
    EXPECT_TRUE(cache.getImage(1300, 0, nullptr, nullptr));
}

TEST_F(RenderCacheTest, StoringAgainMakesAKeyTheNewest) {
    Ends ends;
    RenderCache cache(3);
    for (RenderCacheKey k : {1, 2, 3}) cache.setImage(k, 0, makeImage(ends), 0);
    CGImageRef drawn = nullptr;
    ASSERT_TRUE(cache.getImage(1, 0, &drawn, nullptr));
    cache.setImage(1, 0, drawn, 0);  // 2, 3, 1
    cache.setImage(4, 0, makeImage(ends), 0);  // evicts 2
    EXPECT_TRUE(cache.getImage(1, 0, nullptr, nullptr));
    EXPECT_FALSE(cache.getImage(2, 0, nullptr, nullptr));
    EXPECT_EQ(cache.description()->UTF8String(), "RenderCache (3 of 3) 3 1 4");
    cache.setCapacity(1);
    EXPECT_EQ(cache.count(), 1);
    EXPECT_TRUE(cache.getImage(4, 0, nullptr, nullptr));
    EXPECT_EQ(ends.gone, 3);  // 2, then 3 and 1; 4 stays
}

TEST_F(RenderCacheTest, HoldKeepsEverythingUntilReleasedThenTrimsOldestFirst) {
    Ends ends;
    RenderCache cache(300);
    for (RenderCacheKey k = 0; k < 300; ++k) cache.setImage(k, 0, makeImage(ends), 0);
    cache.setHold(true);
    for (RenderCacheKey k = 300; k < 310; ++k) cache.setImage(k, 0, makeImage(ends), 0);
    EXPECT_EQ(cache.count(), 310);
    cache.remove(5);
    cache.clear();
    EXPECT_EQ(cache.count(), 310);
    EXPECT_TRUE(cache.getImage(5, 0, nullptr, nullptr));
    // An existing key stored while held stays in the list once, now newest.
    CGImageRef drawn = nullptr;
    ASSERT_TRUE(cache.getImage(0, 0, &drawn, nullptr));
    cache.setImage(0, 1, drawn, 0);
    EXPECT_EQ(cache.count(), 310);
    EXPECT_EQ(ends.gone, 0);
    cache.setHold(false);
    EXPECT_EQ(cache.count(), 300);
    // Keys 1 .. 10 were the oldest; 0 was stored again.
    EXPECT_TRUE(cache.getImage(0, 0, nullptr, nullptr));
    for (RenderCacheKey k = 1; k <= 10; ++k) EXPECT_FALSE(cache.getImage(k, 0, nullptr, nullptr)) << k;
    EXPECT_TRUE(cache.getImage(11, 0, nullptr, nullptr));
    EXPECT_EQ(ends.gone, 10);
}

TEST_F(RenderCacheTest, DestroyingAHeldCacheReleasesEveryImage) {
    Ends ends;
    {
        RenderCache cache(300);
        cache.setHold(true);
        for (RenderCacheKey k = 0; k < 320; ++k)
            for (unsigned slot = 0; slot < 2; ++slot) cache.setImage(k, slot, makeImage(ends), 0);
        EXPECT_EQ(ends.gone, 0);
    }
    EXPECT_EQ(ends.gone, 640);
}

TEST_F(RenderCacheTest, DefaultCapacityIsOneHundred) {
    Ends ends;
    RenderCache cache;
    for (RenderCacheKey k = 0; k < 101; ++k) cache.setImage(k, 0, makeImage(ends), 0);
    EXPECT_EQ(cache.count(), 100);
    EXPECT_EQ(RenderCache().description()->UTF8String(), "RenderCache (0 of 100)");
}

// Several threads store, read, remove and count at once; every image ends
// exactly once when the cache goes.
TEST_F(RenderCacheTest, ConcurrentUseKeepsOwnershipExact) {
    Ends ends;
    std::atomic<int> made{0};
    {
        RenderCache cache(40);
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t)
            threads.emplace_back([&, t] {
                for (int i = 0; i < 2000 && std::chrono::steady_clock::now() < deadline; ++i) {
                    const RenderCacheKey key = RenderCacheKey((i * 7 + t) % 64);
                    switch (i % 5) {
                    case 0:
                    case 1:
                        cache.setImage(key, unsigned(i % 2), makeImage(ends), 0);
                        made.fetch_add(1);
                        break;
                    case 2: {
                        uint8_t flag = 1;
                        if (cache.getImage(key, 0, nullptr, &flag)) {
                            EXPECT_EQ(flag, 0);
                        }
                        break;
                    }
                    case 3: cache.remove(key); break;
                    default:
                        cache.setHold(i % 10 == 4);
                        EXPECT_LE(cache.count(), 64);
                        break;
                    }
                }
            });
        for (std::thread &th : threads) th.join();
        cache.setHold(false);
        EXPECT_LE(cache.count(), 40);
    }
    EXPECT_EQ(ends.gone.load(), made.load());
}

}  // namespace

// The thumbnail cache statistics panel on a virtual screen: one panel for the
// program, its figures, the reset of the request counters and the emptying
// of the main photo browser's object cache.
#include "ThumbnailLibraryFixture.h"
#include "images/ThumbCacheStats.h"
#include "images/ThumbnailManager.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/NSBundle.h"

#include <gtest/gtest.h>

#include <array>

namespace {

// The fields in the panel's order, with the figure each was given.
constexpr size_t kFields = 14;
using Figures = std::array<int, kFields>;

Figures shown(ThumbCacheStatsController *c) {
    NSTextField *fields[kFields] = {
        c->mCacheCapacityText.get(),          c->mCacheSizeText.get(),
        c->mCacheHitsText.get(),              c->mCacheMissesText.get(),
        c->mCacheObjects32Text.get(),         c->mCacheObjects64Text.get(),
        c->mCacheObjectsJPGText.get(),        c->mCacheRequestsThreadedText.get(),
        c->mCacheRequestsInlineText.get(),    c->mCacheRequestsThreadedRejectedText.get(),
        c->mCacheRequestsInlineRejectedText.get(), c->mCacheRequestsPreloadText.get(),
        c->mCacheRequestsPreloadRejectedText.get(), c->mCacheRequestsPreloadStoppedText.get(),
    };
    Figures out{};
    for (size_t i = 0; i < kFields; ++i) out[i] = fields[i] ? std::stoi(fields[i]->stringValue()->UTF8String()) : -1;
    return out;
}

// Capacity 1000, size 500, and the counters 3 to 14 in the panel's order.
void fillStatistics() {
    ThumbnailStatistics &s = ThumbnailManager::statistics();
    s.cacheCapacity = 1000, s.cacheSize = 500, s.hits = 3, s.misses = 4, s.cached32 = 5, s.cached64 = 6;
    s.cachedJPEG = 7, s.threadedRequests = 8, s.inlineRequests = 9, s.threadedRejected = 10;
    s.inlineRejected = 11, s.preloadRequests = 12, s.preloadsRejected = 13, s.preloadsStopped = 14;
}
constexpr Figures kFilled{1000, 500, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14};
// The nine request counters at 0; the object counts, capacity and size kept.
constexpr Figures kCleared{1000, 500, 0, 0, 5, 6, 7, 0, 0, 0, 0, 0, 0, 0};

class ThumbCacheStatsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TZ", "UTC", 1);
        ::setenv("LC_ALL", "C", 1);
        NSBundle::setMainResourcesPath(NSSTR(std::string(KR_SOURCE_DIR "/resources")));
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>(NSMakeSize(1024, 768), 1));
        NSApplication::sharedApplication();
        ThumbnailManager::statistics().reset();
        ThumbCacheSetMainBrowserThumbnails(nullptr);
    }
    void TearDown() override {
        ThumbCacheSetMainBrowserThumbnails(nullptr);
        ThumbnailManager::statistics().reset();
        NSApplication::resetSharedApplication();
        KRWindowServer::setShared(std::make_unique<KRVirtualScreen>());
        NSBundle::setMainResourcesPath(nullptr);
    }
};

TEST_F(ThumbCacheStatsTest, OpeningTwiceShowsOnePanelWithTheFiguresOfTheLastRefresh) {
    fillStatistics();
    ThumbnailManager::openThumbCacheStatsPanel();
    ThumbCacheStatsController *controller = ThumbCacheStatsController::shared();
    ASSERT_NE(controller, nullptr);
    NSPanel *panel = controller->panel();
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(NSApp->keyWindow(), panel);
    EXPECT_EQ(controller->topLevelObjects()->count(), 1u);
    EXPECT_EQ(shown(controller), kFilled);

    ThumbnailManager::statistics().hits = 40;  // not shown until a refresh
    panel->orderOut(nullptr);
    ThumbnailManager::openThumbCacheStatsPanel();
    EXPECT_EQ(ThumbCacheStatsController::shared(), controller);
    EXPECT_EQ(controller->panel(), panel);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(shown(controller)[2], 3);

    // A manager's refresh takes its own cache's capacity and size (none: 0).
    kr_test::ThumbnailLibrary library({kr_test::Kind::Normal});
    Ref<ThumbnailManager> manager = library.manager();
    ThumbnailManager::updateThumbCacheStatsPanel(manager.get());
    const int32_t capacity = manager->objectCache() ? manager->objectCache()->capacity() : 0;
    const int32_t size = manager->objectCache() ? manager->objectCache()->currentSize() : 0;
    Figures refreshed = kFilled;
    refreshed[0] = capacity, refreshed[1] = size, refreshed[2] = 40;
    EXPECT_EQ(shown(controller), refreshed);
}

// What each button does to the figures and to the main browser's cache.
TEST_F(ThumbCacheStatsTest, ClearingKeepsObjectsCapacityAndSizeAndEmptyingNeedsABrowser) {
    kr_test::ThumbnailLibrary library({kr_test::Kind::Normal});
    Ref<ThumbnailManager> manager = library.manager();
    if (!manager->objectCache()) manager->createObjectCaches();
    ASSERT_NE(manager->objectCache(), nullptr);
    Ref<ThumbCacheStatsController> controller = ThumbCacheStatsController::initWithNib("ThumbCacheStats.nib"_ns);
    ASSERT_NE(controller->panel(), nullptr);
    NSButton *clear = controller->mClearStatsButton.get();
    ASSERT_NE(clear, nullptr);
    const uint8_t bytes[64] = {1};
    struct Case {
        const char *what;
        bool browser;
        void (*act)(ThumbCacheStatsController *, NSButton *);
        Figures figures;
        bool emptied;
    } cases[] = {
        {"clear button", true, [](ThumbCacheStatsController *, NSButton *b) { b->performClick(nullptr); }, kCleared,
         false},
        {"empty, no browser", false, [](ThumbCacheStatsController *c, NSButton *) { c->emptyCache(); }, kFilled, false},
        {"empty, browser", true, [](ThumbCacheStatsController *c, NSButton *) { c->emptyCache(); }, kCleared, true},
    };
    for (const Case &c : cases) {
        manager->objectCache()->insert(1, KRDataBlockCopy(bytes, sizeof bytes), int32_t(sizeof bytes));
        ASSERT_GT(manager->objectCache()->currentSize(), 0);
        fillStatistics();
        controller->displayStats(nullptr);
        ThumbnailManager *browsed = manager.get();
        if (c.browser)
            ThumbCacheSetMainBrowserThumbnails([browsed] { return browsed; });
        else
            ThumbCacheSetMainBrowserThumbnails([] { return static_cast<ThumbnailManager *>(nullptr); });
        c.act(controller.get(), clear);
        EXPECT_EQ(shown(controller.get()), c.figures) << c.what;
        if (c.figures == kCleared) {
            EXPECT_EQ(ThumbnailManager::statistics().hits.load(), 0) << c.what;
        }
        EXPECT_EQ(manager->objectCache()->currentSize() == 0, c.emptied) << c.what;
    }
}

}  // namespace

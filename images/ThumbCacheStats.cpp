#include "images/ThumbCacheStats.h"

#include "images/ThumbnailManager.h"
#include "platform/AppKit/NSApplication.h"

#include <map>
#include <string>

KR_DEFINE_CLASS(ThumbCacheStatsController, NSObject)
KR_METHODS(ThumbCacheStatsController) {
    cls.addMethod("clearStatsButtonAction:", &ThumbCacheStatsController::clearStatsButtonAction);
    cls.addMethod("emptyCacheButtonAction:", &ThumbCacheStatsController::emptyCacheButtonAction);
}

namespace {

Ref<ThumbCacheStatsController> &sharedController() {
    static Ref<ThumbCacheStatsController> controller;
    return controller;
}

ThumbCacheMainBrowserThumbnails &mainBrowserThumbnails() {
    static ThumbCacheMainBrowserThumbnails finder;
    return finder;
}

using Layout = void (*)(ThumbCacheStatsController *);
const std::map<std::string, Layout> &layouts() {
    static const std::map<std::string, Layout> table{{"ThumbCacheStats.nib", &ThumbCacheStatsLayout},
                                                     {"ThumbCacheStats", &ThumbCacheStatsLayout}};
    return table;
}

// Each field with the figure it shows.
struct Figure {
    Ref<NSTextField> ThumbCacheStatsController::*field;
    std::atomic<int32_t> ThumbnailStatistics::*value;
};
constexpr Figure kFigures[] = {
    {&ThumbCacheStatsController::mCacheCapacityText, &ThumbnailStatistics::cacheCapacity},
    {&ThumbCacheStatsController::mCacheSizeText, &ThumbnailStatistics::cacheSize},
    {&ThumbCacheStatsController::mCacheHitsText, &ThumbnailStatistics::hits},
    {&ThumbCacheStatsController::mCacheMissesText, &ThumbnailStatistics::misses},
    {&ThumbCacheStatsController::mCacheObjects32Text, &ThumbnailStatistics::cached32},
    {&ThumbCacheStatsController::mCacheObjects64Text, &ThumbnailStatistics::cached64},
    {&ThumbCacheStatsController::mCacheObjectsJPGText, &ThumbnailStatistics::cachedJPEG},
    {&ThumbCacheStatsController::mCacheRequestsThreadedText, &ThumbnailStatistics::threadedRequests},
    {&ThumbCacheStatsController::mCacheRequestsInlineText, &ThumbnailStatistics::inlineRequests},
    {&ThumbCacheStatsController::mCacheRequestsThreadedRejectedText, &ThumbnailStatistics::threadedRejected},
    {&ThumbCacheStatsController::mCacheRequestsInlineRejectedText, &ThumbnailStatistics::inlineRejected},
    {&ThumbCacheStatsController::mCacheRequestsPreloadText, &ThumbnailStatistics::preloadRequests},
    {&ThumbCacheStatsController::mCacheRequestsPreloadRejectedText, &ThumbnailStatistics::preloadsRejected},
    {&ThumbCacheStatsController::mCacheRequestsPreloadStoppedText, &ThumbnailStatistics::preloadsStopped},
};

// The request counters a reset clears.
constexpr std::atomic<int32_t> ThumbnailStatistics::*kRequestCounters[] = {
    &ThumbnailStatistics::hits,          &ThumbnailStatistics::misses,           &ThumbnailStatistics::preloadsStopped,
    &ThumbnailStatistics::preloadsRejected, &ThumbnailStatistics::preloadRequests, &ThumbnailStatistics::inlineRejected,
    &ThumbnailStatistics::threadedRejected, &ThumbnailStatistics::inlineRequests, &ThumbnailStatistics::threadedRequests,
};

}  // namespace

void ThumbCacheSetMainBrowserThumbnails(ThumbCacheMainBrowserThumbnails finder) {
    mainBrowserThumbnails() = std::move(finder);
}

bool ThumbCacheMainBrowserThumbnailsInstalled() { return bool(mainBrowserThumbnails()); }

Ref<ThumbCacheStatsController> ThumbCacheStatsController::initWithNib(const Ref<NSString> &nibName) {
    auto controller = makeRef<ThumbCacheStatsController>();
    auto it = nibName ? layouts().find(nibName->UTF8String()) : layouts().end();
    if (it != layouts().end()) it->second(controller.get());
    return controller;
}

ThumbCacheStatsController *ThumbCacheStatsController::shared() { return sharedController().get(); }

void ThumbCacheStatsController::awakeFromNib() { displayStats(nullptr); }

void ThumbCacheStatsController::showWindow() {
    if (mThumbCacheStatsPanel) mThumbCacheStatsPanel->makeKeyAndOrderFront(nullptr);
}

void ThumbCacheStatsController::displayStats(ThumbnailManager *) {
    ThumbnailStatistics &stats = ThumbnailManager::statistics();
    for (const Figure &figure : kFigures)
        if (NSTextField *field = (this->*figure.field).get()) field->setIntValue(int((stats.*figure.value).load()));
}

void ThumbCacheStatsController::clearStats() {
    ThumbnailStatistics &stats = ThumbnailManager::statistics();
    for (auto counter : kRequestCounters) (stats.*counter).store(0);
    displayStats(nullptr);
}

void ThumbCacheStatsController::emptyCache() {
    ThumbnailManager *manager = mainBrowserThumbnails() ? mainBrowserThumbnails()() : nullptr;
    if (!manager) return;
    manager->emptyObjectCaches();
    clearStats();
}

// ---- The thumbnail manager's side

void ThumbnailManager::openThumbCacheStatsPanel() {
    if (!sharedController()) sharedController() = ThumbCacheStatsController::initWithNib("ThumbCacheStats.nib"_ns);
    sharedController()->showWindow();
}

void ThumbnailManager::updateThumbCacheStatsPanel() {
    updateStats();
    if (ThumbCacheStatsController *controller = ThumbCacheStatsController::shared()) controller->displayStats(this);
}

void ThumbnailManager::updateThumbCacheStatsPanel(ThumbnailManager *manager) {
    if (manager) manager->updateThumbCacheStatsPanel();
}

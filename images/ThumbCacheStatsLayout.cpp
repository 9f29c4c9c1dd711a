// The layout "ThumbCacheStats": a utility panel with a label and a figure on
// each row, top to bottom in the order of the statistics, and the reset and
// empty buttons at the bottom.
#include "images/ThumbCacheStats.h"

#include "Utils/StringUtil.h"

namespace {

constexpr CGFloat kWidth = 320, kRowHeight = 20, kTop = 10, kBottomBar = 50;
constexpr CGFloat kLabelX = 16, kLabelWidth = 200, kFigureX = 220, kFigureWidth = 84;

struct Row {
    const char *labelKey;
    Ref<NSTextField> ThumbCacheStatsController::*outlet;
};
constexpr Row kRows[] = {
    {"ThumbCacheCapacity", &ThumbCacheStatsController::mCacheCapacityText},
    {"ThumbCacheSize", &ThumbCacheStatsController::mCacheSizeText},
    {"ThumbCacheHits", &ThumbCacheStatsController::mCacheHitsText},
    {"ThumbCacheMisses", &ThumbCacheStatsController::mCacheMissesText},
    {"ThumbCacheObjects32", &ThumbCacheStatsController::mCacheObjects32Text},
    {"ThumbCacheObjects64", &ThumbCacheStatsController::mCacheObjects64Text},
    {"ThumbCacheObjectsJPG", &ThumbCacheStatsController::mCacheObjectsJPGText},
    {"ThumbCacheRequestsThreaded", &ThumbCacheStatsController::mCacheRequestsThreadedText},
    {"ThumbCacheRequestsInline", &ThumbCacheStatsController::mCacheRequestsInlineText},
    {"ThumbCacheThreadedRejected", &ThumbCacheStatsController::mCacheRequestsThreadedRejectedText},
    {"ThumbCacheInlineRejected", &ThumbCacheStatsController::mCacheRequestsInlineRejectedText},
    {"ThumbCachePreloads", &ThumbCacheStatsController::mCacheRequestsPreloadText},
    {"ThumbCachePreloadsRejected", &ThumbCacheStatsController::mCacheRequestsPreloadRejectedText},
    {"ThumbCachePreloadsStopped", &ThumbCacheStatsController::mCacheRequestsPreloadStoppedText},
};
constexpr size_t kRowCount = sizeof kRows / sizeof kRows[0];

Ref<NSTextField> labelAt(const char *key, NSRect frame) {
    Ref<NSTextField> field = NSTextField::labelWithString(StringUtil::localizedString(NSSTR(key)));
    field->setFrame(frame);
    return field;
}

Ref<NSButton> buttonAt(const char *key, NSRect frame, ThumbCacheStatsController *owner, const char *action) {
    auto button = makeRef<NSButton>(frame);
    button->setTitle(StringUtil::localizedString(NSSTR(key)));
    button->setTarget(owner);
    button->setAction(SEL(action));
    return button;
}

}  // namespace

void ThumbCacheStatsLayout(ThumbCacheStatsController *owner) {
    const CGFloat height = kTop + kRowCount * kRowHeight + kBottomBar;
    auto panel = makeRef<NSPanel>(NSMakeRect(100, 100, kWidth, height), NSTitledWindowMask | NSClosableWindowMask,
                                  NSBackingStoreBuffered, false);
    panel->setTitle(StringUtil::localizedString("ThumbCacheStatsTitle"_ns));
    NSView *content = panel->contentView();
    for (size_t i = 0; i < kRowCount; ++i) {
        const CGFloat y = height - kTop - (i + 1) * kRowHeight;
        content->addSubview(labelAt(kRows[i].labelKey, NSMakeRect(kLabelX, y, kLabelWidth, kRowHeight)));
        Ref<NSTextField> figure = labelAt("", NSMakeRect(kFigureX, y, kFigureWidth, kRowHeight));
        content->addSubview(figure);
        owner->*kRows[i].outlet = figure;
    }
    owner->mClearStatsButton = buttonAt("ThumbCacheClearStats", NSMakeRect(16, 12, 136, 28), owner,
                                        "clearStatsButtonAction:");
    content->addSubview(owner->mClearStatsButton);
    content->addSubview(buttonAt("ThumbCacheEmptyCache", NSMakeRect(168, 12, 136, 28), owner,
                                 "emptyCacheButtonAction:"));
    owner->mThumbCacheStatsPanel = panel;
    owner->mNibTopObjects = NSArray::arrayWithObject(panel);
    owner->awakeFromNib();
}

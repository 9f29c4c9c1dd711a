// The thumbnail cache statistics panel: the thumbnail manager's request
// counters and the object cache's fill, with buttons that reset the counters
// or empty the object cache of the main photo browser's library. One
// controller for the program, made on first use and kept.
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSPanel.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSArray.h"

#include <functional>

class ThumbnailManager;

class ThumbCacheStatsController : public NSObject {
    KR_DECLARE_CLASS(ThumbCacheStatsController, NSObject)
public:
    ThumbCacheStatsController() = default;
    // Builds the panel of the layout of that name with this controller as
    // owner, keeping its top-level objects; an unknown layout builds nothing.
    static Ref<ThumbCacheStatsController> initWithNib(const Ref<NSString> &nibName);
    // The program's controller; null until the panel was first opened.
    static ThumbCacheStatsController *shared();

    void showWindow();
    void closeWindow() {}
    // Writes each figure into its field.
    void displayStats(ThumbnailManager *manager);
    // Resets the nine request counters (not the object counts, capacity or size).
    void clearStats();
    // Empties the object cache of the main photo browser's library, then
    // clears the counters; nothing without that browser.
    void emptyCache();
    void clearStatsButtonAction(const id &sender) { clearStats(); }
    void emptyCacheButtonAction(const id &sender) { emptyCache(); }
    void awakeFromNib();

    NSPanel *panel() const { return mThumbCacheStatsPanel.get(); }
    Ref<NSArray> topLevelObjects() const { return mNibTopObjects; }

    // The outlets the layout connects, in the order of the panel's rows.
    Ref<NSArray> mNibTopObjects;
    Ref<NSPanel> mThumbCacheStatsPanel;
    Ref<NSTextField> mCacheCapacityText, mCacheSizeText, mCacheHitsText, mCacheMissesText, mCacheObjects32Text,
        mCacheObjects64Text, mCacheObjectsJPGText, mCacheRequestsThreadedText, mCacheRequestsInlineText,
        mCacheRequestsThreadedRejectedText, mCacheRequestsInlineRejectedText, mCacheRequestsPreloadText,
        mCacheRequestsPreloadRejectedText, mCacheRequestsPreloadStoppedText;
    Ref<NSButton> mClearStatsButton;
};

// The layout "ThumbCacheStats": the panel with one labelled field per
// figure and the two buttons, outlets and actions connected to the owner,
// then awakeFromNib.
void ThumbCacheStatsLayout(ThumbCacheStatsController *owner);

// The thumbnail manager of the main photo browser's library (the browser
// lives above this layer; the program installs the finder). Null when there
// is no browser, no library or no manager.
using ThumbCacheMainBrowserThumbnails = std::function<ThumbnailManager *()>;
void ThumbCacheSetMainBrowserThumbnails(ThumbCacheMainBrowserThumbnails finder);
bool ThumbCacheMainBrowserThumbnailsInstalled();

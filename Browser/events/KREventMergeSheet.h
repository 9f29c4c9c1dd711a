// KREventMergeSheet: the delegate of the sheets that confirm a merge of
// events (the selected ones, or the ones dropped onto an event). It keeps
// the keys of the events chosen when the sheet opened (the grid may be
// rebuilt while the sheet is up) and hands the answer to the grid if the
// grid is still there.
#pragma once

#include "platform/AppKit/NSApplication.h"
#include "platform/Foundation/KRWeak.h"

#include <cstdint>
#include <vector>

class KREventView;

class KREventMergeSheet : public NSObject, public KRModalDelegate {
public:
    // A merge of the selected events (the first is the target).
    KREventMergeSheet(KREventView *grid, std::vector<uint32_t> eventKeys);
    // A drop of events onto the event `targetKey`.
    KREventMergeSheet(KREventView *grid, std::vector<uint32_t> eventKeys, uint32_t targetKey);
    void modalDidEnd(SEL didEndSelector, NSObject *sheetOrAlert, NSInteger returnCode, void *contextInfo) override;
    const std::vector<uint32_t> &eventKeys() const { return mEventKeys; }
    uint32_t targetKey() const { return mTargetKey; }

private:
    KRWeak<KREventView> mGrid;
    std::vector<uint32_t> mEventKeys;
    uint32_t mTargetKey = 0;
    bool mDrop = false;
};

#include "Browser/events/KREventMergeSheet.h"

#include "Browser/KREventView.h"
#include "model/KRLibraryStore.h"
#include "ui/controls/Alerts.h"

KREventMergeSheet::KREventMergeSheet(KREventView *grid, std::vector<uint32_t> eventKeys)
    : mGrid(grid), mEventKeys(std::move(eventKeys)) {}

KREventMergeSheet::KREventMergeSheet(KREventView *grid, std::vector<uint32_t> eventKeys, uint32_t targetKey)
    : mGrid(grid), mEventKeys(std::move(eventKeys)), mTargetKey(targetKey), mDrop(true) {}

void KREventMergeSheet::modalDidEnd(SEL, NSObject *, NSInteger returnCode, void *contextInfo) {
    auto *alert = static_cast<OptionAlert *>(contextInfo);
    Ref<NSObject> keep = self();  // the alert may hold the last reference
    Ref<KREventView> grid = mGrid.strong();
    if (!grid) {
        if (alert) alert->close();
    } else if (mDrop) {
        grid->_dragMergeConfirmSheetEnded(alert, returnCode, mEventKeys, mTargetKey);
    } else {
        grid->_mergeSelectedConfirmSheetEnded(alert, returnCode, mEventKeys);
    }
}

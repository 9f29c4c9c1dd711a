// DBRepairPrompt: the dialog in which the user chooses what to repair in a
// library. Answers the chosen repair options as a bit set: 1 small
// thumbnails, 2 large thumbnails, 8 orphaned images, 32 permissions, 128
// rebuild from the metadata backup, 256 reclaim database space; 0 when
// cancelled. The rebuild can be chosen only when the library holds a usable
// metadata backup; OK needs at least one option.
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSWindow.h"

class DBRepairPrompt : public NSObject {
    KR_DECLARE_CLASS(DBRepairPrompt, NSObject)
public:
    enum Option : int {
        kSmallThumbs = 1,
        kLargeThumbs = 2,
        kOrphanedImages = 8,
        kRepairPermissions = 32,
        kRebuildFromBackup = 128,
        kReclaimDatabaseSpace = 256,
    };

    DBRepairPrompt() = default;
    // Shows the dialog modally; the window argument is not used.
    static int runInWindow(NSWindow *window, const Ref<NSString> &rootPath);
    // Builds the dialog (the layout "DBRepair") for the library at root.
    static Ref<DBRepairPrompt> promptForRoot(const Ref<NSString> &rootPath);

    void setAllowRebuildOption(bool allow) { mAllowRebuild = allow; }
    int repairOptions() const { return mRepairOptions; }
    NSWindow *window() const { return mRepairWindow.get(); }
    void setOption(int bit, NSButton *checkbox);
    void _updateOptions();

    // Actions of the layout.
    void repairOptionChanged(const id &sender);
    void ok(const id &sender);
    void cancel(const id &sender);
    void awakeFromNib() {}

    // Outlets, connected by the layout builder.
    Ref<NSWindow> mRepairWindow;
    Ref<NSButton> mSmallThumbs, mLargeThumbs, mOrphanedImages, mRepairPermissions, mRebuildFromBackup,
        mReclaimDatabaseSpace, mOKButton, mCancelButton;

private:
    int mRepairOptions = 0;
    bool mAllowRebuild = false;
};

// The window layout "DBRepair": the six check boxes and the two buttons.
void KRBuildDBRepairLayout(DBRepairPrompt *owner);

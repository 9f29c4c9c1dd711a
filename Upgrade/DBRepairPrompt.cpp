#include "Upgrade/DBRepairPrompt.h"

#include "Backup/LibraryBackup.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSApplication.h"

KR_DEFINE_CLASS(DBRepairPrompt, NSObject)
KR_METHODS(DBRepairPrompt)
{
    cls.addMethod("repairOptionChanged:", &DBRepairPrompt::repairOptionChanged);
    cls.addMethod("ok:", &DBRepairPrompt::ok);
    cls.addMethod("cancel:", &DBRepairPrompt::cancel);
}

Ref<DBRepairPrompt> DBRepairPrompt::promptForRoot(const Ref<NSString> &rootPath)
{
    auto prompt = makeRef<DBRepairPrompt>();
    KRBuildDBRepairLayout(prompt.get());
    prompt->setAllowRebuildOption(LibraryBackup::mightBeAbleToRestoreAtRoot(rootPath));
    prompt->_updateOptions();
    return prompt;
}

int DBRepairPrompt::runInWindow(NSWindow *, const Ref<NSString> &rootPath)
{
    Ref<DBRepairPrompt> prompt = promptForRoot(rootPath);
    const NSInteger code = NSApplication::sharedApplication()->runModalForWindow(prompt->window());
    prompt->window()->orderOut(nullptr);
    return code == 1 ? prompt->repairOptions() : 0;
}

void DBRepairPrompt::setOption(int bit, NSButton *checkbox)
{
    if (checkbox && checkbox->state() == NSOnState)
        mRepairOptions |= bit;
    else
        mRepairOptions &= ~bit;
}

void DBRepairPrompt::_updateOptions()
{
    setOption(kSmallThumbs, mSmallThumbs.get());
    setOption(kLargeThumbs, mLargeThumbs.get());
    setOption(kRepairPermissions, mRepairPermissions.get());
    setOption(kOrphanedImages, mOrphanedImages.get());
    setOption(kRebuildFromBackup, mRebuildFromBackup.get());  // follows its box even while disabled
    setOption(kReclaimDatabaseSpace, mReclaimDatabaseSpace.get());
    mRebuildFromBackup->setEnabled(mAllowRebuild);
    mOKButton->setEnabled(mRepairOptions != 0);
}

void DBRepairPrompt::repairOptionChanged(const id &) { _updateOptions(); }

void DBRepairPrompt::ok(const id &)
{
    _updateOptions();
    NSApplication::sharedApplication()->stopModalWithCode(1);
}

void DBRepairPrompt::cancel(const id &)
{
    mRepairOptions = 0;
    NSApplication::sharedApplication()->stopModalWithCode(0);
}

// ---- The layout "DBRepair"

namespace {
struct CheckboxRow {
    Ref<NSButton> DBRepairPrompt::*outlet;
    const char *titleKey;
};
constexpr CheckboxRow kRows[] = {
    {&DBRepairPrompt::mSmallThumbs, "DBRepairSmallThumbs"},
    {&DBRepairPrompt::mLargeThumbs, "DBRepairLargeThumbs"},
    {&DBRepairPrompt::mOrphanedImages, "DBRepairOrphanedImages"},
    {&DBRepairPrompt::mRepairPermissions, "DBRepairPermissions"},
    {&DBRepairPrompt::mRebuildFromBackup, "DBRepairRebuildFromBackup"},
    {&DBRepairPrompt::mReclaimDatabaseSpace, "DBRepairReclaimSpace"},
};

Ref<NSButton> button(DBRepairPrompt *owner, NSRect frame, const char *titleKey, const char *action)
{
    auto b = makeRef<NSButton>(frame);
    b->setTitle(StringUtil::localizedString(NSSTR(titleKey)));
    b->setTarget(owner);
    b->setAction(SEL(action));
    return b;
}
}  // namespace

void KRBuildDBRepairLayout(DBRepairPrompt *owner)
{
    auto window = makeRef<NSWindow>(NSMakeRect(0, 0, 420, 300), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setTitle(StringUtil::localizedString("DBRepairTitle"_ns));
    NSView *content = window->contentView();
    CGFloat y = 250;
    for (const CheckboxRow &row : kRows) {
        Ref<NSButton> box = button(owner, NSMakeRect(20, y, 380, 22), row.titleKey, "repairOptionChanged:");
        box->setButtonType(NSSwitchButton);
        content->addSubview(box);
        owner->*row.outlet = box;
        y -= 30;
    }
    owner->mCancelButton = button(owner, NSMakeRect(200, 15, 100, 32), "Cancel", "cancel:");
    owner->mOKButton = button(owner, NSMakeRect(310, 15, 100, 32), "OK", "ok:");
    owner->mOKButton->setKeyEquivalent("\r"_ns);
    content->addSubview(owner->mCancelButton);
    content->addSubview(owner->mOKButton);
    owner->mRepairWindow = window;
    window->center();
    owner->awakeFromNib();
}

#include "Import/ImportSheet.h"

#include "DB/DBAlert.h"
#include "platform/AppKit/NSApplication.h"

KR_DEFINE_CLASS(ImportSheet, NSObject)

KR_METHODS(ImportSheet)
{
    cls.addMethod("yes:", &ImportSheet::yes);
    cls.addMethod("no:", &ImportSheet::no);
    cls.addMethod("toggleDelete:", &ImportSheet::toggleDelete);
}

void ImportSheet::yes(const id &)
{
    if (NSApp && mSheet)
        NSApp->endSheet(mSheet.get(), 1);
}

void ImportSheet::no(const id &)
{
    if (NSApp && mSheet)
        NSApp->endSheet(mSheet.get(), 0);
}

void ImportSheet::toggleDelete(const id &sender)
{
    if (auto box = kr_cast<NSButton>(sender))
        mDeleteAfter = box->state() == NSOnState;
}

namespace {

constexpr NSRect kSheet{{0, 0}, {360, 110}};

Ref<NSButton> button(NSRect frame, const char *titleKey, ImportSheet *target, const char *action)
{
    auto b = makeRef<NSButton>(frame);
    b->setTitle(DBLocalizedString(NSString::stringWithUTF8String(titleKey)));
    b->setTarget(target);
    b->setAction(SEL(action));
    return b;
}

}  // namespace

void KRBuildImportSheetLayout(ImportSheet *owner)
{
    owner->mSheet = makeRef<NSPanel>(kSheet, NSTitledWindowMask, NSBackingStoreBuffered, true);
    NSView *content = owner->mSheet->contentView();
    owner->mDeleteAfterBox = button(NSMakeRect(20, 64, 320, 22), "ICDeleteOriginalPhotos", owner, "toggleDelete:");
    owner->mDeleteAfterBox->setButtonType(NSSwitchButton);
    auto no = button(NSMakeRect(160, 16, 84, 28), "No", owner, "no:");
    auto yes = button(NSMakeRect(256, 16, 84, 28), "Yes", owner, "yes:");
    yes->setKeyEquivalent("\r"_ns);
    for (const Ref<NSButton> &b : {owner->mDeleteAfterBox, no, yes})
        content->addSubview(b);
}

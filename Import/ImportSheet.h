// The yes/no sheet of an import, with the check box that asks for the source
// files to be deleted after the import. KRBuildImportSheetLayout makes the
// sheet window; the owner shows it with -[NSApplication beginSheet...] and
// reads the return code (1 yes, 0 no) and deleteAfter() when it ends.
#pragma once
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSWindow.h"

class ImportSheet : public NSObject {
    KR_DECLARE_CLASS(ImportSheet, NSObject)
public:
    ImportSheet() = default;

    NSWindow *sheet() const { return mSheet.get(); }
    bool deleteAfter() const { return mDeleteAfter; }

    // Actions of the sheet's buttons and check box.
    void yes(const id &sender);
    void no(const id &sender);
    void toggleDelete(const id &sender);

    // Outlets (filled by the layout).
    Ref<NSWindow> mSheet;
    Ref<NSButton> mDeleteAfterBox;

private:
    bool mDeleteAfter = false;
};

// The layout "ImportSheet": the question's buttons and the check box, wired
// to `owner`'s actions.
void KRBuildImportSheetLayout(ImportSheet *owner);

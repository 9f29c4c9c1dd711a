#include "DB/DBPanels.h"

#include "DB/DBAlert.h"
#include "DB/ImageDBFiles.h"
#include "Utils/FilePath.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSSavePanel.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSFileManager.h"

namespace {

// Where the diagnostics go; the rest of the window text is fixed.
constexpr const char *kDiagnosticsAddress = "diagnostics@kestro.invalid";

Ref<NSWindow> &traceWindow() {
    static Ref<NSWindow> window;
    return window;
}

}  // namespace

Ref<NSString> DBLibraryLocationPanel(const char *titleKey) {
    auto folder = NSHomeDirectory()->stringByAppendingPathComponent(DBImageDBString("IDBRootDirectory"));
    auto format = DBImageDBString("IDBArchiveDirectory");
    auto proposed = FilePath::makeUniquePath(
        folder->stringByAppendingPathComponent(NSString::stringWithFormat(format, DBLocalizedString("AppName"_ns))));
    auto panel = NSSavePanel::savePanel();
    panel->setTitle(DBLocalizedString(NSString::stringWithUTF8String(titleKey)));
    panel->setAllowedFileTypes(nullptr);
    if (panel->runModalForDirectory(folder, proposed->lastPathComponent()) != NSOKButton) return nullptr;
    return panel->filename();
}

Ref<NSString> DBRepairLibraryPanel() { return DBLibraryLocationPanel("NewDocumentLocation"); }

NSWindow *DBShowDangerousStackTraceWarning(const Ref<NSString> &trace) {
    auto version = StringUtil::stringWithKey("CFBundleVersion"_ns);
    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 800, 500), NSTitledWindowMask | NSClosableWindowMask,
                                    NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);  // kept here until the next trace
    NSView *content = window->contentView();
    auto field = makeRef<NSTextField>(content->bounds());
    field->setStringValue(NSString::stringWithFormat(
        "ATTENTION.  Important debugging information.\rPlease copy the text below and send it by e-mail to %s.\r\r"
        "Kestro build %@\r%@"_ns,
        kDiagnosticsAddress, version, trace));
    content->addSubview(field);
    window->center();
    window->makeKeyAndOrderFront(nullptr);
    traceWindow() = window;
    return window.get();
}

NSWindow *DBDangerousStackTraceWindow() { return traceWindow().get(); }

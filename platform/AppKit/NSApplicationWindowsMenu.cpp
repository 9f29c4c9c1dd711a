// NSApplication's Window menu: one item per window that asked for one, found
// by its target (the window) and tagged with the window's number, so that
// the item of a window being destroyed is still found.
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"

namespace {

const SEL kBringFront("makeKeyAndOrderFront:");

NSInteger indexOfWindowsItem(NSMenu *menu, const NSWindow *window) {
    for (NSInteger i = 0; i < menu->numberOfItems(); ++i) {
        NSMenuItem *item = menu->itemAtIndex(i);
        if (item->action() != kBringFront || item->tag() != window->windowNumber()) continue;
        if (item->target() == window || !item->target()) return i;
    }
    return -1;
}

}  // namespace

void NSApplication::setWindowsMenu(const Ref<NSMenu> &menu) { mWindowsMenu = menu; }

void NSApplication::changeWindowsItem(NSWindow *window, const Ref<NSString> &title, bool isFilename) {
    if (!window || !mWindowsMenu || !KRCheckMainThread("NSApplication changeWindowsItem")) return;
    Ref<NSString> shown = title ? title : ""_ns;
    if (isFilename) shown = shown->lastPathComponent();
    NSInteger index = indexOfWindowsItem(mWindowsMenu.get(), window);
    if (index >= 0) {
        mWindowsMenu->itemAtIndex(index)->setTitle(shown);
        return;
    }
    Ref<NSMenuItem> item = mWindowsMenu->addItemWithTitle(shown, kBringFront, ""_ns);
    item->setTarget(window);
    item->setTag(window->windowNumber());
}

void NSApplication::removeWindowsItem(NSWindow *window) {
    if (!window || !mWindowsMenu) return;
    NSInteger index = indexOfWindowsItem(mWindowsMenu.get(), window);
    if (index >= 0) mWindowsMenu->removeItemAtIndex(index);
}

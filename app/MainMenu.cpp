#include "app/MainMenu.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSApplication.h"

Ref<NSMenu> KRMakeMainMenu()
{
    Ref<NSString> name = StringUtil::localizedString("AppName"_ns);
    auto application = makeRef<NSMenu>(name);
    application->addItemWithTitle("Preferences…"_ns, SEL("showPreferencePanel:"), ","_ns);
    // Undo and Redo go along the responder chain to the key window, whose
    // undo manager (its delegate's, for the library window) holds the steps.
    auto edit = makeRef<NSMenu>("Edit"_ns);
    edit->addItemWithTitle("Undo"_ns, SEL("undo:"), "z"_ns);
    edit->addItemWithTitle("Redo"_ns, SEL("redo:"), "Z"_ns);
    auto menu = makeRef<NSMenu>(""_ns);
    menu->addItemWithTitle(name, SEL(), ""_ns)->setSubmenu(application);
    menu->addItemWithTitle("Edit"_ns, SEL(), ""_ns)->setSubmenu(edit);
    return menu;
}

void KRInstallMainMenu() { NSApplication::sharedApplication()->setMainMenu(KRMakeMainMenu()); }

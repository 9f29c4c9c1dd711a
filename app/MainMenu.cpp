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
    // Print goes along the responder chain too: the library window's
    // controller prints the chosen photos, or the print project it shows.
    auto file = makeRef<NSMenu>("File"_ns);
    file->addItemWithTitle("Print…"_ns, SEL("printDocument:"), "p"_ns);
    auto menu = makeRef<NSMenu>(""_ns);
    menu->addItemWithTitle(name, SEL(), ""_ns)->setSubmenu(application);
    menu->addItemWithTitle("File"_ns, SEL(), ""_ns)->setSubmenu(file);
    menu->addItemWithTitle("Edit"_ns, SEL(), ""_ns)->setSubmenu(edit);
    return menu;
}

void KRInstallMainMenu() { NSApplication::sharedApplication()->setMainMenu(KRMakeMainMenu()); }

#include "app/MainMenu.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSApplication.h"

Ref<NSMenu> KRMakeMainMenu()
{
    Ref<NSString> name = StringUtil::localizedString("AppName"_ns);
    auto application = makeRef<NSMenu>(name);
    application->addItemWithTitle("Preferences…"_ns, SEL("showPreferencePanel:"), ","_ns);
    auto menu = makeRef<NSMenu>(""_ns);
    menu->addItemWithTitle(name, SEL(), ""_ns)->setSubmenu(application);
    return menu;
}

void KRInstallMainMenu() { NSApplication::sharedApplication()->setMainMenu(KRMakeMainMenu()); }

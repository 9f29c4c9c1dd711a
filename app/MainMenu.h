// The application's main menu: its application menu (titled with the
// program's name) holds "Preferences…" (Command-comma; the real display's
// Control key stands for Command), whose action showPreferencePanel: goes
// along the responder chain to the application delegate; the File, Edit,
// Photos, View and Window menus hold the library window's commands, each
// with a key equivalent of its own (the help book's shortcuts page lists
// them). The kit draws no menu bar: the menu takes the key equivalents the
// windows did not take.
#pragma once

#include "platform/AppKit/NSMenu.h"

// The menu, made anew.
Ref<NSMenu> KRMakeMainMenu();
// Makes it the application's main menu.
void KRInstallMainMenu();

// The application's main menu: its application menu (titled with the
// program's name) holds "Preferences…" (Command-comma; the real display's
// Control key stands for Command), whose action showPreferencePanel: goes
// along the responder chain to the application delegate; its File menu holds
// Print… (Command-P) and its Edit menu Undo (Command-Z) and Redo
// (Shift-Command-Z). The kit draws no
// menu bar: the menu takes the key equivalents the windows did not take.
#pragma once

#include "platform/AppKit/NSMenu.h"

// The menu, made anew.
Ref<NSMenu> KRMakeMainMenu();
// Makes it the application's main menu.
void KRInstallMainMenu();

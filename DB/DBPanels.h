// Panels and windows of the library store and its document.
#pragma once
#include "platform/Foundation/NSString.h"

class NSWindow;

// A modal save panel asking where a library goes: titled with the localized
// text of titleKey, in the folder "IDBRootDirectory" (table "ImageDB") of
// the home folder, proposing the unique name made from the format
// "IDBArchiveDirectory" filled with the application's name; no required file
// type. The chosen path on OK, else nil.
Ref<NSString> DBLibraryLocationPanel(const char *titleKey);
// The document's repair panel: a new location for the library.
Ref<NSString> DBRepairLibraryPanel();

// The window asking the user to send a symbolized stack trace to the
// developers (main thread only). It stays open until the user closes it.
NSWindow *DBShowDangerousStackTraceWarning(const Ref<NSString> &trace);
// The window shown last, or null (tests).
NSWindow *DBDangerousStackTraceWindow();

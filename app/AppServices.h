// What the program installs at start-up for the layers below it: the
// library document's conversion for the upgrade driver, the upgrade window
// as the store's progress display, and the permission check of a library.
#pragma once

// Installs every service; called once by main before the event loop.
void KRInstallAppServices();

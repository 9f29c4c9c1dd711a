// What the program installs at start-up for the layers below it: the
// library document's conversion for the upgrade driver, the upgrade window
// as the store's progress display, the store's alerts, application delegate,
// backup, permission check and scanner, the image host, the album host and
// the photo model's services. AppSlots.h lists every slot and which stay
// empty on purpose.
#pragma once

// Installs every service; called once by main before the event loop.
void KRInstallAppServices();

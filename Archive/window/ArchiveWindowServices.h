// ArchiveWindowServices: what the library window asks of the program above
// it: the backup service's browser, a new copy of the program that carries
// out a recorded whole-library restore, the places manager's sheet and the
// export panel. The neutral services have none of them: the browser does
// not come up, no copy starts (this process goes on) and nothing opens.
#pragma once

#include "platform/Foundation/NSObject.h"

class DBDocument;
class ImageDB;
class NSWindow;

class ArchiveWindowServices {
public:
    virtual ~ArchiveWindowServices() = default;

    static ArchiveWindowServices &shared();
    static void setShared(ArchiveWindowServices *services);  // not owned; null restores the neutral ones

    // Brings up the backup browser for the library unless one is open.
    virtual void showBackupBrowser(ImageDB *) {}
    // The restore is recorded in the defaults: the window's library is
    // closed, a new copy of the program starts, and this process ends
    // (status 0). Answers only when no copy could start.
    virtual void relaunchForRestore(DBDocument *) {}
    // The places manager's sheet on the window over the library's saved
    // places, with no place chosen.
    virtual void showUserPlacesSheet(NSWindow *, ImageDB *) {}
    // The export panel over the document's library.
    virtual void showExporter(DBDocument *) {}
};

#include "ui/controls/ArchiveControllerHost.h"

#include "Album/AlbumAppHost.h"
#include "platform/Foundation/NSData.h"
#include "DB/DBServices.h"


#include <atomic>

namespace {
std::atomic<ArchiveControllerApplication *> gApplication{nullptr};
}

void ArchiveControllerSetApplication(ArchiveControllerApplication *application) { gApplication.store(application); }

ArchiveControllerApplication *ArchiveControllerGetApplication() { return gApplication.load(); }

ArchiveControllerHost *ArchiveControllerGetHost() {
    ArchiveControllerApplication *application = gApplication.load();
    return application ? application->archiveController() : nullptr;
}

ImageDB *ArchiveControllerApplication::dbWithKey(uint32_t key) { return DBApplication::dbWithKey(key); }

bool ArchiveControllerApplication::finishedLaunching() { return AlbumApp().finishedLaunching(); }

#include "ui/controls/ArchiveControllerHost.h"

#include <atomic>

namespace {
std::atomic<ArchiveControllerApplication *> gApplication{nullptr};
}

void ArchiveControllerSetApplication(ArchiveControllerApplication *application) { gApplication.store(application); }

ArchiveControllerApplication *ArchiveControllerGetApplication() { return gApplication.load(); }

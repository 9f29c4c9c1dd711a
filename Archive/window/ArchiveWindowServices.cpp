#include "Archive/window/ArchiveWindowServices.h"

#include <atomic>

namespace {
ArchiveWindowServices gNeutral;
std::atomic<ArchiveWindowServices *> gInstalled{nullptr};
}  // namespace

ArchiveWindowServices &ArchiveWindowServices::shared()
{
    ArchiveWindowServices *installed = gInstalled.load();
    return installed ? *installed : gNeutral;
}

void ArchiveWindowServices::setShared(ArchiveWindowServices *services) { gInstalled.store(services); }

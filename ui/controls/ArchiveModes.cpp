#include "ui/controls/ArchiveModes.h"

#include <atomic>

namespace {
ArchiveModes gNeutralModes;
std::atomic<ArchiveModes *> gModes{nullptr};
}  // namespace

ArchiveModes &ArchiveModes::shared()
{
    ArchiveModes *modes = gModes.load(std::memory_order_acquire);
    return modes ? *modes : gNeutralModes;
}

void ArchiveModes::setShared(ArchiveModes *modes) { gModes.store(modes, std::memory_order_release); }

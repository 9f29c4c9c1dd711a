#include "Publish/TBUpdateServices.h"

#include <atomic>

namespace {
std::atomic<TBUpdateServices *> gServices{nullptr};
}

void TBSetUpdateServices(TBUpdateServices *services) { gServices = services; }

TBUpdateServices &TBUpdate() {
    static TBUpdateServices neutral;
    TBUpdateServices *installed = gServices;
    return installed ? *installed : neutral;
}

bool TBUpdateServicesInstalled() { return gServices.load() != nullptr; }

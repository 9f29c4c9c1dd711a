#include "Utils/KRCurrentEvent.h"

#include <atomic>

namespace {
std::atomic<KRCurrentEventProvider> gProvider{nullptr};
}

void KRSetCurrentEventProvider(KRCurrentEventProvider provider) { gProvider.store(provider); }
KRCurrentEventProvider KRInstalledCurrentEventProvider() { return gProvider.load(); }

KRCurrentEventInfo KRCurrentEvent() {
    KRCurrentEventProvider provider = gProvider.load();
    return provider ? provider() : KRCurrentEventInfo{};
}

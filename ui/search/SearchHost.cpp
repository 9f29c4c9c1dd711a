#include "ui/search/SearchHost.h"

#include <atomic>

namespace {
SearchHost gNeutralHost;
std::atomic<SearchHost *> gHost{nullptr};
}  // namespace

SearchHost &SearchHost::shared() {
    SearchHost *host = gHost.load(std::memory_order_acquire);
    return host ? *host : gNeutralHost;
}

void SearchHost::setShared(SearchHost *host) { gHost.store(host, std::memory_order_release); }

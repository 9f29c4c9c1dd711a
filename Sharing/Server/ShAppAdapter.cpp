#include "Sharing/Server/ShAppAdapter.h"

#include <atomic>

namespace {
std::atomic<ShAppHooks*> gHooks{nullptr};
}

ShAppHooks* ShHooks() { return gHooks.load(std::memory_order_acquire); }
void ShInstallAppHooks(ShAppHooks* hooks) { gHooks.store(hooks, std::memory_order_release); }
void ShAppDeleteAdapter(ShAppAdapter* adapter) { delete adapter; }

#include "platform/Foundation/KRWeak.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace {
struct WeakRegistry {
    std::mutex mutex;
    std::unordered_map<const NSObject *, std::vector<const NSObject **>> slots;
};

// Never destroyed: objects may die during static destruction.
WeakRegistry &registry() {
    static WeakRegistry *r = new WeakRegistry;
    return *r;
}

std::atomic<std::size_t> gReferencedObjects{0};

// A filter of the addresses that ever had a weak reference: a destroyed
// object whose bit is clear needs no look-up under the lock, so objects
// without weak references (nearly all) pay two atomic loads. Bits are never
// cleared; a stale bit only costs the look-up.
constexpr std::size_t kFilterBits = 4096;
std::atomic<uint64_t> gFilter[kFilterBits / 64];

std::size_t filterBit(const NSObject *object) {
    auto x = reinterpret_cast<std::uintptr_t>(object) >> 4;
    return static_cast<std::size_t>((x * 0x9E3779B97F4A7C15ull) >> 52) % kFilterBits;
}
}  // namespace

namespace kr::detail {

void registerWeakSlot(const NSObject *object, const NSObject **slot) {
    WeakRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    auto &list = r.slots[object];
    if (list.empty()) gReferencedObjects.fetch_add(1, std::memory_order_relaxed);
    std::size_t bit = filterBit(object);
    gFilter[bit / 64].fetch_or(uint64_t(1) << (bit % 64), std::memory_order_relaxed);
    list.push_back(slot);
}

void unregisterWeakSlot(const NSObject *object, const NSObject **slot) {
    WeakRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    auto it = r.slots.find(object);
    if (it == r.slots.end()) return;
    auto &list = it->second;
    list.erase(std::remove(list.begin(), list.end(), slot), list.end());
    if (list.empty()) {
        r.slots.erase(it);
        gReferencedObjects.fetch_sub(1, std::memory_order_relaxed);
    }
}

void clearWeakSlots(const NSObject *object) noexcept {
    if (gReferencedObjects.load(std::memory_order_relaxed) == 0) return;
    std::size_t bit = filterBit(object);
    if (!(gFilter[bit / 64].load(std::memory_order_relaxed) & (uint64_t(1) << (bit % 64)))) return;
    WeakRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    auto it = r.slots.find(object);
    if (it == r.slots.end()) return;
    for (const NSObject **slot : it->second) *slot = nullptr;
    r.slots.erase(it);
    gReferencedObjects.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace kr::detail

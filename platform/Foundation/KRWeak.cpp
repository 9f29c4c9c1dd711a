#include "platform/Foundation/KRWeak.h"

#include <algorithm>
#include <atomic>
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
}  // namespace

namespace kr::detail {

void registerWeakSlot(const NSObject *object, const NSObject **slot) {
    WeakRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    auto &list = r.slots[object];
    if (list.empty()) gReferencedObjects.fetch_add(1, std::memory_order_relaxed);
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
    WeakRegistry &r = registry();
    std::lock_guard<std::mutex> guard(r.mutex);
    auto it = r.slots.find(object);
    if (it == r.slots.end()) return;
    for (const NSObject **slot : it->second) *slot = nullptr;
    r.slots.erase(it);
    gReferencedObjects.fetch_sub(1, std::memory_order_relaxed);
}

}  // namespace kr::detail

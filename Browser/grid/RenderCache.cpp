#include "Browser/grid/RenderCache.h"

#include <algorithm>

RenderCache::RenderCache() : RenderCache(100) {}

RenderCache::RenderCache(int cap) : capacity(cap), lock(makeRef<NSRecursiveLock>()) { hold = false; }

RenderCache::~RenderCache() {
    hold = false;
    clear();
}

void RenderCache::releaseImages(const RenderCacheRec& rec) {
    for (const RenderCacheRec::Slot& s : rec.slots) CGImageRelease(s.image);
}

bool RenderCache::getImage(RenderCacheKey key, unsigned slot, CGImageRef* image, uint8_t* flag) {
    if (slot >= RenderCacheRec::kSlotCount) return false;
    KRLockGuard guard(*lock);
    auto it = entries.find(key);
    if (it == entries.end()) return false;
    const RenderCacheRec::Slot& s = it->second.rec.slots[slot];
    if (image) *image = s.image;
    if (flag) *flag = s.flag;
    return s.image != nullptr;
}

void RenderCache::setImage(RenderCacheKey key, unsigned slot, CGImageRef image, uint8_t flag) {
    if (slot >= RenderCacheRec::kSlotCount || !image) return;
    KRLockGuard guard(*lock);
    auto it = entries.find(key);
    if (it == entries.end()) {
        keys.push_back(key);
        it = entries.emplace(key, Entry{{}, std::prev(keys.end())}).first;
    } else {
        keys.splice(keys.end(), keys, it->second.order);  // the newest now
    }
    RenderCacheRec &rec = it->second.rec;
    bool held = false;
    for (const RenderCacheRec::Slot& s : rec.slots) held = held || s.image == image;
    RenderCacheRec::Slot& s = rec.slots[slot];
    if (s.image != image) {
        CGImageRelease(s.image);
        // Held in another slot: that slot keeps its reference, this one
        // takes its own. Not held: the caller's reference becomes the slot's.
        s.image = held ? CGImageRetain(image) : image;
    }
    s.flag = flag;
    trimLocked();
}

void RenderCache::removeLocked(RenderCacheKey key) {
    auto it = entries.find(key);
    if (it == entries.end()) return;
    releaseImages(it->second.rec);
    keys.erase(it->second.order);
    entries.erase(it);
}

void RenderCache::remove(RenderCacheKey key) {
    if (hold) return;
    KRLockGuard guard(*lock);
    removeLocked(key);
}

void RenderCache::clear() {
    if (hold) return;
    KRLockGuard guard(*lock);
    keys.clear();
    for (const auto& [key, entry] : entries) releaseImages(entry.rec);
    entries.clear();
}

void RenderCache::setHold(bool flag) {
    hold = flag;
    if (!flag) trim();
}

void RenderCache::setCapacity(int cap) {
    {
        KRLockGuard guard(*lock);
        capacity = cap;
    }
    trim();
}

void RenderCache::trim() {
    if (hold) return;
    KRLockGuard guard(*lock);
    trimLocked();
}

void RenderCache::trimLocked() {
    if (hold) return;
    const long excess = long(keys.size()) - long(capacity);
    for (long i = 0; i < excess && !keys.empty(); ++i) removeLocked(keys.front());
}

int RenderCache::count() {
    KRLockGuard guard(*lock);
    return int(keys.size());
}

Ref<NSMutableString> RenderCache::description() {
    KRLockGuard guard(*lock);
    auto text = NSMutableString::stringWithFormat("RenderCache (%d of %d)", int(keys.size()), capacity);
    for (RenderCacheKey key : keys) text->appendFormat(" %i"_ns, int(uint32_t(key)));
    return text;
}

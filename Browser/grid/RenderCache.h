// Finished cell renderings by key, so that a grid redraws a cell by drawing
// one image instead of composing it again.
//
// Each 64-bit key has six image slots with a byte flag each (the flag is the
// caller's; the cache stores and returns it). The least recently *stored*
// keys beyond the capacity are forgotten; reading never refreshes a key.
// While held (an animation or a drag runs) nothing is removed or evicted.
//
// Ownership: the cache owns one reference per image it holds. `setImage`
// takes over the caller's reference of an image the entry does not hold yet;
// storing an image the entry already holds (one drawn from the cache and
// stored again) hands over nothing. Whether the entry holds it is decided by
// identity, never by reference counts.
#pragma once

#include "platform/Foundation/NSLock.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <unordered_map>

typedef uint64_t RenderCacheKey;

struct RenderCacheRec {
    struct Slot {
        CGImageRef image = nullptr;
        uint8_t flag = 0;
    };
    static constexpr unsigned kSlotCount = 6;
    std::array<Slot, kSlotCount> slots{};
};

class RenderCache {
public:
    RenderCache();
    explicit RenderCache(int capacity);
    ~RenderCache();
    RenderCache(const RenderCache&) = delete;
    RenderCache& operator=(const RenderCache&) = delete;

    // True when the slot holds an image; the image (not retained for the
    // caller) and flag go to the pointers that are not null. An unknown key
    // or a slot above 5 writes nothing.
    bool getImage(RenderCacheKey key, unsigned slot, CGImageRef* image, uint8_t* flag);
    // Stores the image and flag in the key's slot and makes the key the
    // newest. A slot above 5 stores nothing (the caller keeps its reference).
    void setImage(RenderCacheKey key, unsigned slot, CGImageRef image, uint8_t flag);
    void remove(RenderCacheKey key);
    void clear();
    void setHold(bool hold);
    void setCapacity(int capacity);
    void trim();
    int count();
    Ref<NSMutableString> description();

private:
    void removeLocked(RenderCacheKey key);
    void trimLocked();  // trim with the lock already held
    static void releaseImages(const RenderCacheRec& rec);

    struct Entry {
        RenderCacheRec rec;
        std::list<RenderCacheKey>::iterator order;  // its place in `keys`
    };
    std::list<RenderCacheKey> keys;  // oldest stored first
    std::unordered_map<RenderCacheKey, Entry> entries;
    std::atomic<bool> hold{false};
    int capacity = 0;
    Ref<NSRecursiveLock> lock;
};

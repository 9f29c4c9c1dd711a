// Recently used blocks kept in memory up to a capacity in bytes, keyed by a
// 32-bit key; the least recently used blocks go first. Blocks are shared: the
// cache holds one reference and the release callback learns when the cache
// drops it, so a block a caller obtained stays valid after its eviction.
#pragma once
#include "images/KRDataBlock.h"

#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>

using KRObjectReleaseProc = void (*)(uint32_t key, const KRDataBlock &data, int32_t size, void *refCon);

struct KRCachedObject {
    uint32_t key;
    KRDataBlock data;
    int32_t size;
    KRCachedObject *older;
    KRCachedObject *newer;
};

class KRObjectCache {
public:
    KRObjectCache(int32_t capacity, KRObjectReleaseProc releaseProc, void *refCon);
    virtual ~KRObjectCache();
    KRObjectCache(const KRObjectCache &) = delete;
    KRObjectCache &operator=(const KRObjectCache &) = delete;

    // The key must be absent (look it up first).
    void insert(uint32_t key, KRDataBlock data, int32_t size);
    void replace(uint32_t key, KRDataBlock data, int32_t size);
    // True when the key was present and now holds the new block; false (and
    // nothing changed) when it was absent.
    bool update(uint32_t key, KRDataBlock data, int32_t size);
    void remove(uint32_t key);
    // The block (which becomes the newest) or null; size 0 when absent.
    KRDataBlock lookup(uint32_t key, int32_t *size = nullptr);
    bool contains(uint32_t key);
    void empty();
    int32_t capacity() const { return mCapacity; }
    int32_t currentSize() const { return mSize; }

private:
    void insertLocked(uint32_t key, KRDataBlock data, int32_t size);
    void unlink(KRCachedObject *entry);
    void removeEntry(KRCachedObject *entry);

    const int32_t mCapacity;
    std::atomic<int32_t> mSize{0};
    KRObjectReleaseProc mReleaseProc;
    void *mRefCon;
    KRCachedObject *mNewest = nullptr;
    KRCachedObject *mOldest = nullptr;
    std::map<uint32_t, KRCachedObject *> mMap;
    std::mutex mLock;
};

// The thumbnail cache's capacity from "ThumbCacheCapacityMB": the MiB figure
// shifted into bytes (32-bit); anything not above 1 MiB or above 200 MiB
// gives 25 MiB.
int32_t KRThumbCacheCapacityForMB(int32_t megabytes);

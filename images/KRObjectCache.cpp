#include "images/KRObjectCache.h"

KRObjectCache::KRObjectCache(int32_t capacity, KRObjectReleaseProc releaseProc, void *refCon)
    : mCapacity(capacity), mReleaseProc(releaseProc), mRefCon(refCon) {}

KRObjectCache::~KRObjectCache() {
    std::lock_guard<std::mutex> guard(mLock);
    for (auto &[key, entry] : mMap) {  // ascending key order
        if (mReleaseProc) mReleaseProc(key, entry->data, entry->size, mRefCon);
        delete entry;
    }
    mMap.clear();
}

void KRObjectCache::unlink(KRCachedObject *entry) {
    if (entry == mOldest) mOldest = entry->newer;
    if (entry == mNewest) mNewest = entry->older;
    if (entry->older) entry->older->newer = entry->newer;
    if (entry->newer) entry->newer->older = entry->older;
    entry->older = entry->newer = nullptr;
}

void KRObjectCache::removeEntry(KRCachedObject *entry) {
    unlink(entry);
    if (mReleaseProc) mReleaseProc(entry->key, entry->data, entry->size, mRefCon);
    mSize -= entry->size;
    mMap.erase(entry->key);
    delete entry;
}

void KRObjectCache::insertLocked(uint32_t key, KRDataBlock data, int32_t size) {
    auto *entry = new KRCachedObject{key, std::move(data), size, mNewest, nullptr};
    if (mNewest) mNewest->newer = entry;
    mNewest = entry;
    if (!mOldest) mOldest = entry;
    mMap[key] = entry;
    mSize += size;
    while (mOldest && mSize >= mCapacity) removeEntry(mOldest);
}

void KRObjectCache::insert(uint32_t key, KRDataBlock data, int32_t size) {
    std::lock_guard<std::mutex> guard(mLock);
    if (mMap.count(key)) return;  // callers look up first; never leak an entry
    insertLocked(key, std::move(data), size);
}

void KRObjectCache::replace(uint32_t key, KRDataBlock data, int32_t size) {
    std::lock_guard<std::mutex> guard(mLock);
    if (auto it = mMap.find(key); it != mMap.end()) removeEntry(it->second);
    insertLocked(key, std::move(data), size);
}

bool KRObjectCache::update(uint32_t key, KRDataBlock data, int32_t size) {
    std::lock_guard<std::mutex> guard(mLock);
    auto it = mMap.find(key);
    if (it == mMap.end()) return false;
    removeEntry(it->second);
    insertLocked(key, std::move(data), size);
    return true;
}

void KRObjectCache::remove(uint32_t key) {
    std::lock_guard<std::mutex> guard(mLock);
    if (auto it = mMap.find(key); it != mMap.end()) removeEntry(it->second);
}

KRDataBlock KRObjectCache::lookup(uint32_t key, int32_t *size) {
    std::lock_guard<std::mutex> guard(mLock);
    auto it = mMap.find(key);
    if (it == mMap.end()) {
        if (size) *size = 0;
        return nullptr;
    }
    KRCachedObject *entry = it->second;
    if (entry != mNewest) {
        unlink(entry);
        entry->older = mNewest;
        if (mNewest) mNewest->newer = entry;
        mNewest = entry;
        if (!mOldest) mOldest = entry;
    }
    if (size) *size = entry->size;
    return entry->data;
}

bool KRObjectCache::contains(uint32_t key) {
    std::lock_guard<std::mutex> guard(mLock);
    return mMap.count(key) != 0;
}

void KRObjectCache::empty() {
    std::lock_guard<std::mutex> guard(mLock);
    while (mOldest) removeEntry(mOldest);
}

int32_t KRThumbCacheCapacityForMB(int32_t megabytes) {
    int32_t bytes = int32_t(uint32_t(megabytes) << 20);
    constexpr int32_t kMiB = 1 << 20;
    return bytes > kMiB && bytes <= 200 * kMiB ? bytes : 25 * kMiB;
}

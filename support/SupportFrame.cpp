#include "support/SupportFrame.h"

#include <cstdlib>
#include <cstring>
#include <mutex>
#include <utility>

#include "support/Threads.h"

namespace {
constexpr uint32_t kMemHandleSignature = FourCC("MemH");
constexpr uint32_t kFixedPoolMagic = FourCC("FixA");
constexpr uint32_t kFixedChunkMagic = FourCC("FixL");

struct ExitCleanupSlot {
    ExitCleanupProc proc;
    SupportWord a, b, c;
};

int32_t gInitCount = 0;
Lock gLibraryLock;
uint64_t gStartTime = 0;
ExitCleanupSlot gCleanups[kExitCleanupSlots];
}  // namespace

// ---- start-up and exit ---------------------------------------------------------

OSStatus SupportLibraryInitialize() {
    if (__atomic_fetch_add(&gInitCount, 1, __ATOMIC_ACQ_REL) != 0) return supNoErr;
    OSStatus err = LockInit(&gLibraryLock);
    if (err) {
        __atomic_fetch_sub(&gInitCount, 1, __ATOMIC_ACQ_REL);
        return err;
    }
    InstallResourceFlippers();
    if (gStartTime == 0) gStartTime = MonotonicMicroseconds();
    return supNoErr;
}

void SupportLibraryTerminate() {
    if (__atomic_load_n(&gInitCount, __ATOMIC_ACQUIRE) <= 0) return;
    if (__atomic_fetch_sub(&gInitCount, 1, __ATOMIC_ACQ_REL) != 1) return;
    // The table is walked without the lock: a cleanup may take the library
    // lock itself (and no client code runs with it held).
    for (int slot = kExitCleanupSlots - 1; slot >= 0; slot--) {
        ExitCleanupSlot entry = gCleanups[slot];
        if (!entry.proc) continue;
        gCleanups[slot].proc = nullptr;
        entry.proc(entry.a, entry.b, entry.c);
    }
    LockDispose(&gLibraryLock);
}

OSStatus RegisterExitCleanup(ExitCleanupProc proc, SupportWord a, SupportWord b, SupportWord c,
                             int32_t* outIndex) {
    if (!proc) return supParamErr;
    OSStatus err = LockAcquire(&gLibraryLock);
    if (err) return err;
    for (int slot = 0; slot < kExitCleanupSlots; slot++) {
        if (gCleanups[slot].proc) continue;
        gCleanups[slot] = {proc, a, b, c};
        LockRelease(&gLibraryLock);
        if (outIndex) *outIndex = slot;
        return supNoErr;
    }
    LockRelease(&gLibraryLock);
    return supMemFullErr;
}

OSStatus SupportLibraryLock() { return LockAcquire(&gLibraryLock); }
OSStatus SupportLibraryUnlock() { return LockRelease(&gLibraryLock); }
uint64_t SupportLibraryStartTime() { return gStartTime; }

// ---- plain memory ----------------------------------------------------------------

void* MemAlloc(size_t size) { return std::malloc(size ? size : 1); }
void* MemAllocClear(size_t size) { return std::calloc(1, size ? size : 1); }
void* MemRealloc(void* pointer, size_t size) { return std::realloc(pointer, size ? size : 1); }
void MemFree(void* pointer) { std::free(pointer); }

void ZeroMemory(void* pointer, long size) {
    if (!pointer || size < 0) return;
    std::memset(pointer, 0, size_t(size));
}

void BlockMoveChecked(const void* source, void* destination, long size) {
    if (!source || !destination || size < 0) return;
    std::memmove(destination, source, size_t(size));
}

void MemFill(void* pointer, long size, uint8_t byte) {
    if (!pointer || size <= 0) return;
    std::memset(pointer, byte, size_t(size));
}

bool MemEqual(const void* a, const void* b, size_t size) {
    if (size == 0) return true;
    if (!a || !b) return a == b;
    return std::memcmp(a, b, size) == 0;
}

// ---- movable blocks ----------------------------------------------------------------

namespace {
MemHandle MemHandleMake(uint32_t size, bool clear) {
    auto* handle = static_cast<MemHandleRecord*>(std::calloc(1, sizeof(MemHandleRecord)));
    if (!handle) return nullptr;
    if (size) {
        handle->data = clear ? std::calloc(1, size) : std::malloc(size);
        if (!handle->data) {
            std::free(handle);
            return nullptr;
        }
    }
    handle->signature = kMemHandleSignature;
    handle->size = size;
    return handle;
}
bool ValidHandle(MemHandle h) { return h && h->signature == kMemHandleSignature; }
}  // namespace

MemHandle MemHandleNew(uint32_t size) { return MemHandleMake(size, false); }
MemHandle MemHandleNewClear(uint32_t size) { return MemHandleMake(size, true); }
uint32_t MemHandleGetSize(MemHandle handle) { return ValidHandle(handle) ? handle->size : 0; }

OSStatus MemHandleSetSize(MemHandle handle, uint32_t size) {
    if (!ValidHandle(handle)) return supParamErr;
    if (size == 0) {
        std::free(handle->data);
        handle->data = nullptr;
        handle->size = 0;
        return supNoErr;
    }
    void* data = std::realloc(handle->data, size);
    if (!data) return supMemFullErr;
    handle->data = data;
    handle->size = size;
    return supNoErr;
}

OSStatus MemHandleGrowBy(MemHandle* handle, int32_t delta) {
    if (!handle) return supParamErr;
    if (!*handle) {
        if (delta < 0) return supMemFullErr;
        MemHandle h = MemHandleNewClear(uint32_t(delta));
        if (!h) return supMemFullErr;
        *handle = h;
        return supNoErr;
    }
    MemHandle h = *handle;
    if (!ValidHandle(h)) return supParamErr;
    int64_t newSize = int64_t(h->size) + delta;
    if (newSize < 0 || newSize > int64_t(UINT32_MAX)) return supParamErr;
    uint32_t oldSize = h->size;
    OSStatus err = MemHandleSetSize(h, uint32_t(newSize));
    if (err) return err;
    if (delta > 0) std::memset(static_cast<char*>(h->data) + oldSize, 0, size_t(delta));
    return supNoErr;
}

void MemHandleDispose(MemHandle handle) {
    if (!ValidHandle(handle)) return;
    std::free(handle->data);
    handle->data = nullptr;
    handle->signature = 0;
    std::free(handle);
}

// ---- fixed-size block pools -----------------------------------------------------------

namespace {
constexpr size_t kChunkHeader = (sizeof(FixedPoolChunk) + 15) & ~size_t(15);
bool ValidPool(const FixedPool* pool) { return pool && pool->magic == kFixedPoolMagic; }
}  // namespace

OSStatus FixedPoolCreate(uint32_t blockSize, uint32_t blocksPerChunk, FixedPool** outPool) {
    if (!outPool) return supParamErr;
    *outPool = nullptr;
    if (blockSize > 0x7FFFFFF0u) return supParamErr;
    auto* pool = static_cast<FixedPool*>(std::calloc(1, sizeof(FixedPool)));
    if (!pool) return supMemFullErr;
    if (blockSize < 4) blockSize = 4;
    pool->blockSize = (blockSize + 15) & ~15u;
    pool->blocksPerChunk = blocksPerChunk ? blocksPerChunk : 1;
    pool->magic = kFixedPoolMagic;
    *outPool = pool;
    return supNoErr;
}

void* FixedPoolAlloc(FixedPool* pool) {
    if (!ValidPool(pool)) return nullptr;
    FixedPoolChunk* chunk = pool->chunks;
    while (chunk && chunk->freeCount == 0) chunk = chunk->next;
    if (!chunk) {
        size_t bytes = kChunkHeader + size_t(pool->blockSize) * pool->blocksPerChunk;
        chunk = static_cast<FixedPoolChunk*>(std::malloc(bytes));
        if (!chunk) return nullptr;
        chunk->magic = kFixedChunkMagic;
        chunk->pool = pool;
        chunk->blockCount = chunk->freeCount = pool->blocksPerChunk;
        chunk->firstBlock = reinterpret_cast<char*>(chunk) + kChunkHeader;
        chunk->lastBlock = chunk->firstBlock + size_t(pool->blockSize) * (pool->blocksPerChunk - 1);
        chunk->freeList = nullptr;
        for (uint32_t i = pool->blocksPerChunk; i-- > 0;) {
            void* block = chunk->firstBlock + size_t(pool->blockSize) * i;
            *static_cast<void**>(block) = chunk->freeList;
            chunk->freeList = block;
        }
        chunk->next = pool->chunks;
        pool->chunks = chunk;
    }
    void* block = chunk->freeList;
    chunk->freeList = *static_cast<void**>(block);
    chunk->freeCount--;
    std::memset(block, 0, pool->blockSize);
    return block;
}

void FixedPoolFree(FixedPool* pool, void* block) {
    if (!ValidPool(pool) || !block) return;
    char* b = static_cast<char*>(block);
    FixedPoolChunk** link = &pool->chunks;
    while (*link && !(b >= (*link)->firstBlock && b <= (*link)->lastBlock)) link = &(*link)->next;
    FixedPoolChunk* chunk = *link;
    if (!chunk) return;
    if ((b - chunk->firstBlock) % pool->blockSize != 0) return;  // not the start of a block
    chunk->freeCount++;
    if (chunk->freeCount == chunk->blockCount && !(pool->chunks == chunk && !chunk->next)) {
        *link = chunk->next;
        chunk->magic = 0;
        std::free(chunk);
        return;
    }
    *static_cast<void**>(block) = chunk->freeList;
    chunk->freeList = block;
}

void FixedPoolDispose(FixedPool* pool) {
    if (!ValidPool(pool)) return;
    FixedPoolChunk* chunk = pool->chunks;
    while (chunk) {
        FixedPoolChunk* next = chunk->next;
        std::free(chunk);
        chunk = next;
    }
    std::memset(pool, 0, sizeof *pool);
    std::free(pool);
}

// ---- resource byte order ------------------------------------------------------------------

namespace {
inline uint16_t Load16(const uint8_t* p) { uint16_t v; std::memcpy(&v, p, 2); return v; }
inline void Swap16(uint8_t* p) { std::swap(p[0], p[1]); }
inline void Swap32(uint8_t* p) { std::swap(p[0], p[3]); std::swap(p[1], p[2]); }

// Reads a 16-bit count field in native order whichever order the data is in.
inline uint16_t NativeCount(const uint8_t* p, bool currentlyNative) {
    uint16_t v = Load16(p);
    return currentlyNative ? v : uint16_t((v >> 8) | (v << 8));
}

void Swap16Run(uint8_t* p, int count) { for (int i = 0; i < count; i++) Swap16(p + 2 * i); }

OSStatus FlipTxtr(uint32_t, void* data, uint32_t size, bool) {
    if (size < 16) return supParamErr;
    Swap16Run(static_cast<uint8_t*>(data), 8);
    return supNoErr;
}

OSStatus FlipPSLD(uint32_t, void* data, uint32_t size, bool) {
    if (size < 52) return supParamErr;
    auto* p = static_cast<uint8_t*>(data);
    Swap16Run(p, 4);
    Swap32(p + 8);
    Swap16Run(p + 12, 20);
    return supNoErr;
}

OSStatus FlipPANI(uint32_t, void* data, uint32_t size, bool) {
    if (size < 32) return supParamErr;
    auto* p = static_cast<uint8_t*>(data);
    Swap32(p);
    Swap32(p + 4);
    Swap16Run(p + 8, 5);
    Swap16Run(p + 24, 4);
    return supNoErr;
}

OSStatus FlipPBUT(uint32_t, void* data, uint32_t size, bool currentlyNative) {
    if (size < 16) return supParamErr;
    auto* p = static_cast<uint8_t*>(data);
    int16_t count = int16_t(NativeCount(p + 14, currentlyNative));
    size_t entrySize = p[13] == 1 ? 32 : 24;
    size_t entries = count > 0 ? size_t(count) : 0;
    if (16 + entries * entrySize > size) return supParamErr;
    Swap16(p);
    Swap16(p + 2);
    Swap32(p + 4);
    Swap16(p + 14);
    Swap16Run(p + 16, int(entries * entrySize / 2));
    return supNoErr;
}

OSStatus FlipXMNU(uint32_t, void* data, uint32_t size, bool currentlyNative) {
    if (size < 340) return supParamErr;
    auto* p = static_cast<uint8_t*>(data);
    int16_t count = int16_t(NativeCount(p + 338, currentlyNative));
    // Check every item against the data before anything is swapped.
    size_t offset = 340;
    for (int i = 0; i < count; i++) {
        if (offset + 2 > size) return supParamErr;
        size_t itemEnd = offset + 2 + NativeCount(p + offset, currentlyNative);
        if (itemEnd > size) return supParamErr;
        offset = itemEnd;
    }
    Swap32(p + 256);
    Swap16(p + 338);
    offset = 340;
    for (int i = 0; i < count; i++) {
        size_t itemEnd = offset + 2 + NativeCount(p + offset, currentlyNative);
        auto fits = [&](size_t at, size_t width) { return offset + at + width <= itemEnd; };
        Swap16(p + offset);
        if (fits(2, 4)) Swap32(p + offset + 2);
        if (fits(8, 2)) Swap16(p + offset + 8);
        if (fits(10, 4)) Swap32(p + offset + 10);
        if (fits(14, 4)) Swap32(p + offset + 14);
        offset = itemEnd;
    }
    return supNoErr;
}

struct FlipperEntry {
    uint32_t domain;
    uint32_t type;
    ResourceFlipper flipper;
};
std::mutex gFlipperMutex;
FlipperEntry gFlippers[16];
int gFlipperCount = 0;

OSStatus InstallFlipper(uint32_t domain, uint32_t type, ResourceFlipper flipper) {
    std::lock_guard<std::mutex> guard(gFlipperMutex);
    for (int i = 0; i < gFlipperCount; i++) {
        if (gFlippers[i].domain == domain && gFlippers[i].type == type) {
            gFlippers[i].flipper = flipper;
            return supNoErr;
        }
    }
    if (gFlipperCount == int(sizeof gFlippers / sizeof gFlippers[0])) return supMemFullErr;
    gFlippers[gFlipperCount++] = {domain, type, flipper};
    return supNoErr;
}
}  // namespace

OSStatus InstallResourceFlippers() {
    OSStatus err = InstallFlipper(kResourceDomain, FourCC("PBUT"), FlipPBUT);
    err = InstallFlipper(kResourceDomain, FourCC("PSLD"), FlipPSLD);
    err = InstallFlipper(kResourceDomain, FourCC("PANI"), FlipPANI);
    err = InstallFlipper(kResourceDomain, FourCC("xMNU"), FlipXMNU);
    err = InstallFlipper(kResourceDomain, FourCC("Txtr"), FlipTxtr);
    return err;
}

OSStatus FlipResourceData(uint32_t domain, uint32_t type, void* data, uint32_t size, bool currentlyNative) {
    if (!data) return supParamErr;
    ResourceFlipper flipper = nullptr;
    {
        std::lock_guard<std::mutex> guard(gFlipperMutex);
        for (int i = 0; i < gFlipperCount; i++)
            if (gFlippers[i].domain == domain && gFlippers[i].type == type) flipper = gFlippers[i].flipper;
    }
    if (!flipper) return supParamErr;
    return flipper(type, data, size, currentlyNative);
}

// The support library's frame: start-up and exit hooks with the exit-cleanup
// table, the library lock, plain memory, movable blocks, fixed-size block
// pools and the byte-order flippers of the program's resource types.
#pragma once

#include "support/SupportBase.h"

// ---- start-up and exit ------------------------------------------------------
typedef void (*ExitCleanupProc)(SupportWord a, SupportWord b, SupportWord c);

constexpr int kExitCleanupSlots = 50;

OSStatus SupportLibraryInitialize();
void SupportLibraryTerminate();
// Cleanups run at the last terminate, last registered (highest slot) first.
OSStatus RegisterExitCleanup(ExitCleanupProc proc, SupportWord a, SupportWord b, SupportWord c,
                             int32_t* outIndex);
OSStatus SupportLibraryLock();
OSStatus SupportLibraryUnlock();
// Microseconds since system start when the library was first initialised; 0 before.
uint64_t SupportLibraryStartTime();

// ---- plain memory -------------------------------------------------------------
void* MemAlloc(size_t size);
void* MemAllocClear(size_t size);
void* MemRealloc(void* pointer, size_t size);
void MemFree(void* pointer);
void ZeroMemory(void* pointer, long size);
void BlockMoveChecked(const void* source, void* destination, long size);
void MemFill(void* pointer, long size, uint8_t byte);
bool MemEqual(const void* a, const void* b, size_t size);

// ---- movable blocks -------------------------------------------------------------
struct MemHandleRecord {
    void* data;          // null for an empty block
    uint32_t signature;  // 'MemH'
    uint32_t size;
};
typedef MemHandleRecord* MemHandle;

MemHandle MemHandleNew(uint32_t size);
MemHandle MemHandleNewClear(uint32_t size);
uint32_t MemHandleGetSize(MemHandle handle);
OSStatus MemHandleSetSize(MemHandle handle, uint32_t size);
OSStatus MemHandleGrowBy(MemHandle* handle, int32_t delta);
void MemHandleDispose(MemHandle handle);

// ---- fixed-size block pools --------------------------------------------------------
struct FixedPoolChunk;

struct FixedPool {
    uint32_t magic;  // 'FixA'
    uint32_t blockSize;
    uint32_t blocksPerChunk;
    FixedPoolChunk* chunks;  // newest first
};

struct FixedPoolChunk {
    uint32_t magic;  // 'FixL'
    FixedPool* pool;
    FixedPoolChunk* next;
    uint32_t blockCount;
    uint32_t freeCount;
    char* firstBlock;
    char* lastBlock;
    void* freeList;
};

OSStatus FixedPoolCreate(uint32_t blockSize, uint32_t blocksPerChunk, FixedPool** outPool);
void* FixedPoolAlloc(FixedPool* pool);
void FixedPoolFree(FixedPool* pool, void* block);
void FixedPoolDispose(FixedPool* pool);

// ---- resource byte order -------------------------------------------------------------
// Converts a resource's data in place between big-endian (resource file) order
// and native order. currentlyNative tells which order the data is in now.
// Count and length fields are checked against size: nothing outside the data
// is read or written, and a resource whose counts run past its data is
// refused with supParamErr (the bytes are then left as they were).
typedef OSStatus (*ResourceFlipper)(uint32_t type, void* data, uint32_t size, bool currentlyNative);

constexpr uint32_t kResourceDomain = FourCC("rsrc");

OSStatus InstallResourceFlippers();
// Runs the flipper installed for (domain, type); supParamErr when there is none.
OSStatus FlipResourceData(uint32_t domain, uint32_t type, void* data, uint32_t size, bool currentlyNative);

// MemBuffer: a chained memory buffer that grows in chunks of at least 1 MB,
// never copies existing data when it grows, and can adopt a caller's block.
#pragma once

#include "support/LinkedLists.h"

struct MemBufferChunk {
    SLinkElement next;
    void* data;
    uint32_t size;
    uint8_t notOwned;  // the data belongs to the caller
};

struct MemBuffer {
    uint32_t magic;  // 'bmem'
    uint32_t capacity;
    uint32_t length;
    SLinkList chunks;  // in order of the data
};

constexpr uint32_t kMemBufferMinChunk = 1048576;

OSStatus MemBufferInit(MemBuffer* buffer);
OSStatus MemBufferDispose(MemBuffer* buffer);
uint32_t MemBufferGetSize(MemBuffer* buffer);
OSStatus MemBufferAdoptData(MemBuffer* buffer, void* data, uint32_t size, uint32_t length, bool notOwned);
OSStatus MemBufferSetLength(MemBuffer* buffer, uint32_t newLength);
OSStatus MemBufferRead(MemBuffer* buffer, uint32_t offset, void* destination, uint32_t count,
                       uint32_t* outCount);
OSStatus MemBufferWrite(MemBuffer* buffer, uint32_t offset, const void* source, uint32_t count,
                        uint32_t* outCount);

#include "support/MemBuffer.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {
constexpr uint32_t kMemBufferMagic = FourCC("bmem");
bool Valid(const MemBuffer* b) { return b && b->magic == kMemBufferMagic; }
MemBufferChunk* ChunkOf(SLinkElement* e) { return reinterpret_cast<MemBufferChunk*>(e); }

// Copies count bytes between the caller's memory and the chunks, starting at
// offset; answers supIOErr when the chain ends first.
OSStatus Transfer(MemBuffer* b, uint32_t offset, char* memory, uint32_t count, bool toChunks, uint32_t* done) {
    *done = 0;
    SLinkElement* e = b->chunks.head;
    while (e && offset >= ChunkOf(e)->size) {
        offset -= ChunkOf(e)->size;
        e = e->next;
    }
    while (*done < count) {
        if (!e) return supIOErr;
        MemBufferChunk* c = ChunkOf(e);
        uint32_t n = std::min(count - *done, c->size - offset);
        char* at = static_cast<char*>(c->data) + offset;
        if (toChunks)
            std::memcpy(at, memory + *done, n);
        else
            std::memcpy(memory + *done, at, n);
        *done += n;
        offset = 0;
        e = e->next;
    }
    return supNoErr;
}
}  // namespace

OSStatus MemBufferInit(MemBuffer* buffer) {
    if (!buffer) return supParamErr;
    std::memset(buffer, 0, sizeof *buffer);
    buffer->magic = kMemBufferMagic;
    return supNoErr;
}

OSStatus MemBufferDispose(MemBuffer* buffer) {
    if (!Valid(buffer)) return supParamErr;
    while (SLinkElement* e = SLinkListPop(&buffer->chunks)) {
        MemBufferChunk* c = ChunkOf(e);
        if (!c->notOwned) std::free(c->data);
        std::free(c);
    }
    std::memset(buffer, 0, sizeof *buffer);
    return supNoErr;
}

uint32_t MemBufferGetSize(MemBuffer* buffer) { return Valid(buffer) ? buffer->length : 0; }

OSStatus MemBufferAdoptData(MemBuffer* buffer, void* data, uint32_t size, uint32_t length, bool notOwned) {
    if (!Valid(buffer) || buffer->chunks.head || (!data && size) || length > size) return supParamErr;
    auto* c = static_cast<MemBufferChunk*>(std::calloc(1, sizeof(MemBufferChunk)));
    if (!c) return supMemFullErr;
    c->data = data;
    c->size = size;
    c->notOwned = notOwned;
    SLinkListAppend(&buffer->chunks, &c->next);
    buffer->capacity = size;
    buffer->length = length;
    return supNoErr;
}

OSStatus MemBufferSetLength(MemBuffer* buffer, uint32_t newLength) {
    if (!Valid(buffer)) return supParamErr;
    if (buffer->capacity < newLength) {
        uint32_t size = std::max(newLength - buffer->capacity, kMemBufferMinChunk);
        if (uint64_t(buffer->capacity) + size > UINT32_MAX) return supParamErr;
        auto* c = static_cast<MemBufferChunk*>(std::calloc(1, sizeof(MemBufferChunk)));
        void* data = c ? std::malloc(size) : nullptr;
        if (!data) {
            std::free(c);
            return supParamErr;
        }
        c->data = data;
        c->size = size;
        SLinkListAppend(&buffer->chunks, &c->next);
        buffer->capacity += size;
    }
    buffer->length = newLength;
    return supNoErr;
}

OSStatus MemBufferRead(MemBuffer* buffer, uint32_t offset, void* destination, uint32_t count,
                       uint32_t* outCount) {
    if (outCount) *outCount = 0;
    if (!Valid(buffer)) return supParamErr;
    if (count == 0) return supNoErr;
    if (!destination || offset > buffer->length) return supParamErr;
    OSStatus result = supNoErr;
    if (uint64_t(offset) + count > buffer->length) {
        count = buffer->length - offset;
        result = supEOFErr;
    }
    uint32_t done = 0;
    OSStatus err = Transfer(buffer, offset, static_cast<char*>(destination), count, false, &done);
    if (outCount) *outCount = done;
    return err ? err : result;
}

OSStatus MemBufferWrite(MemBuffer* buffer, uint32_t offset, const void* source, uint32_t count,
                        uint32_t* outCount) {
    if (outCount) *outCount = 0;
    if (!Valid(buffer)) return supParamErr;
    if (count == 0) return supNoErr;
    if (!source || offset > buffer->length) return supParamErr;
    if (uint64_t(offset) + count > UINT32_MAX) return supParamErr;
    if (offset + count > buffer->length) {
        OSStatus err = MemBufferSetLength(buffer, offset + count);
        if (err) return err;
    }
    uint32_t done = 0;
    OSStatus err = Transfer(buffer, offset, const_cast<char*>(static_cast<const char*>(source)), count, true, &done);
    if (outCount) *outCount = done;
    return err;
}

// Tagged content: a tree of items, each a four-character code, a 32-bit
// big-endian length and that many value bytes (integers, UTF-8 strings or
// nested items). The server writes its answers with ShContentBuffer; a client
// wraps a received body in one and reads it item by item.
#pragma once

#include "support/MemBuffer.h"
#include "support/UnicodeText.h"

#include <cstdint>

// Bytes in a memory buffer, optionally replaced by their gzip form.
class ShDynamicBuffer {
public:
    ShDynamicBuffer();
    // Takes the caller's bytes as contents without copying; with keep they are
    // never freed, without it they are freed (std::free) with the buffer.
    ShDynamicBuffer(void* bytes, uint32_t length, bool keep);
    virtual ~ShDynamicBuffer();
    ShDynamicBuffer(const ShDynamicBuffer&) = delete;
    ShDynamicBuffer& operator=(const ShDynamicBuffer&) = delete;

    uint32_t size();
    OSStatus setContents(const void* bytes, uint32_t length);
    // Copies everything when it fits; answers 0 without copying when not.
    OSStatus copyContents(void* destination, uint32_t capacity);
    // Replaces the contents by one gzip member of them.
    OSStatus compress();
    bool isCompressed() const { return mCompressed != 0; }

protected:
    MemBuffer mBuffer;
    uint8_t mCompressed = 0;
};

class ShContentBuffer : public ShDynamicBuffer {
public:
    using ShDynamicBuffer::ShDynamicBuffer;
    ~ShContentBuffer() override;

    // ---- writing: every write appends at the end ----
    OSStatus addItemHeader(uint32_t code, uint32_t length);
    OSStatus addInt8(uint32_t code, uint8_t value);
    OSStatus addInt16(uint32_t code, uint16_t value);
    OSStatus addInt32(uint32_t code, uint32_t value);
    OSStatus addInt64(uint32_t code, uint64_t value);
    OSStatus addString(uint32_t code, const char* text);
    OSStatus addUnicodeString(uint32_t code, const HFSUniStr255* text);
    OSStatus addBytes(uint32_t code, const void* bytes, uint32_t length);
    OSStatus appendInt32(uint32_t value);
    OSStatus patchInt32(uint32_t offset, uint32_t value);

    // ---- reading: missing bytes of an integer read as zero ----
    uint8_t readInt8();
    uint16_t readInt16();
    uint32_t readInt32();
    uint64_t readInt64();
    // Lengths 1 and 2 for every form, 4 for the 32- and 64-bit forms, 8 for the
    // 64-bit form; answers the bytes consumed, 0 (value 0) for any other.
    uint32_t readInteger(uint32_t length, uint16_t* outValue);
    uint32_t readInteger(uint32_t length, uint32_t* outValue);
    uint32_t readInteger(uint32_t length, uint64_t* outValue);
    // count bytes in a scratch block valid until the next readBytes; null on
    // short data (the position then stays).
    const uint8_t* readBytes(uint32_t count);
    uint64_t position() const { return mPosition; }
    void skip(uint32_t count) { mPosition += count; }
    uint64_t remaining();

    // Bounded reading of a tree: reads the header of the next item when the
    // header and its whole value lie before end (a container's end or the
    // body's); false, position unchanged, otherwise.
    bool readItemHeader(uint64_t end, uint32_t* outCode, uint32_t* outLength);

private:
    uint64_t readUnsigned(uint32_t width);
    OSStatus append(const void* bytes, uint32_t length);

    uint64_t mPosition = 0;
    uint8_t* mScratch = nullptr;
    uint32_t mScratchCapacity = 0;
};

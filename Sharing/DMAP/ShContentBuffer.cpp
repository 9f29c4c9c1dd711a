#include "Sharing/DMAP/ShContentBuffer.h"

#include "support/Gzip.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {
void PutBE(uint8_t* out, uint64_t value, uint32_t width) {
    for (uint32_t i = 0; i < width; ++i) out[i] = uint8_t(value >> (8 * (width - 1 - i)));
}
struct FreeDeleter {
    void operator()(void* p) const { std::free(p); }
};
}  // namespace

// ---- ShDynamicBuffer -----------------------------------------------------------

ShDynamicBuffer::ShDynamicBuffer() { MemBufferInit(&mBuffer); }

ShDynamicBuffer::ShDynamicBuffer(void* bytes, uint32_t length, bool keep) {
    MemBufferInit(&mBuffer);
    if (bytes) MemBufferAdoptData(&mBuffer, bytes, length, length, keep);
}

ShDynamicBuffer::~ShDynamicBuffer() { MemBufferDispose(&mBuffer); }

uint32_t ShDynamicBuffer::size() { return MemBufferGetSize(&mBuffer); }

OSStatus ShDynamicBuffer::setContents(const void* bytes, uint32_t length) {
    if (!bytes) return supParamErr;
    OSStatus err = MemBufferSetLength(&mBuffer, 0);
    return err ? err : MemBufferWrite(&mBuffer, 0, bytes, length, nullptr);
}

OSStatus ShDynamicBuffer::copyContents(void* destination, uint32_t capacity) {
    if (!destination) return supParamErr;
    if (size() > capacity) return supNoErr;
    return MemBufferRead(&mBuffer, 0, destination, size(), nullptr);
}

OSStatus ShDynamicBuffer::compress() {
    uint32_t length = size();
    std::unique_ptr<void, FreeDeleter> plain(std::malloc(length ? length : 1));
    if (!plain) return supMemFullErr;
    OSStatus err = MemBufferRead(&mBuffer, 0, plain.get(), length, nullptr);
    if (err) return err;
    size_t bound = GzipCompressBound(length);
    std::unique_ptr<void, FreeDeleter> packed(std::malloc(bound));
    if (!packed) return supMemFullErr;
    size_t packedLength = 0;
    err = GzipCompress(plain.get(), length, packed.get(), bound, &packedLength);
    if (err) return err;
    if (packedLength > UINT32_MAX) return supParamErr;
    err = setContents(packed.get(), uint32_t(packedLength));
    if (!err) mCompressed = 1;
    return err;
}

// ---- ShContentBuffer: writing ----------------------------------------------------

ShContentBuffer::~ShContentBuffer() { std::free(mScratch); }

OSStatus ShContentBuffer::append(const void* bytes, uint32_t length) {
    return MemBufferWrite(&mBuffer, size(), bytes, length, nullptr);
}

OSStatus ShContentBuffer::addItemHeader(uint32_t code, uint32_t length) {
    uint8_t header[8];
    PutBE(header, code, 4);
    PutBE(header + 4, length, 4);
    return append(header, 8);
}

OSStatus ShContentBuffer::addInt8(uint32_t code, uint8_t value) {
    return addBytes(code, &value, 1);
}

OSStatus ShContentBuffer::addInt16(uint32_t code, uint16_t value) {
    uint8_t bytes[2];
    PutBE(bytes, value, 2);
    return addBytes(code, bytes, 2);
}

OSStatus ShContentBuffer::addInt32(uint32_t code, uint32_t value) {
    uint8_t bytes[4];
    PutBE(bytes, value, 4);
    return addBytes(code, bytes, 4);
}

OSStatus ShContentBuffer::addInt64(uint32_t code, uint64_t value) {
    uint8_t bytes[8];
    PutBE(bytes, value, 8);
    return addBytes(code, bytes, 8);
}

OSStatus ShContentBuffer::addString(uint32_t code, const char* text) {
    size_t length = text ? std::strlen(text) : 0;
    if (length > UINT32_MAX) return supParamErr;
    return addBytes(code, text, uint32_t(length));
}

OSStatus ShContentBuffer::addUnicodeString(uint32_t code, const HFSUniStr255* text) {
    if (!text) return supParamErr;
    char utf8[1025];
    uint32_t length = 0;
    OSStatus err = UnicodeToUTF8(text->unicode, text->length, utf8, 1024, &length);
    if (err) return err;
    return addBytes(code, utf8, length);
}

OSStatus ShContentBuffer::addBytes(uint32_t code, const void* bytes, uint32_t length) {
    OSStatus err = addItemHeader(code, length);
    return err || length == 0 ? err : append(bytes, length);
}

OSStatus ShContentBuffer::appendInt32(uint32_t value) {
    uint8_t bytes[4];
    PutBE(bytes, value, 4);
    return append(bytes, 4);
}

OSStatus ShContentBuffer::patchInt32(uint32_t offset, uint32_t value) {
    if (uint64_t(offset) + 4 > size()) return supParamErr;
    uint8_t bytes[4];
    PutBE(bytes, value, 4);
    return MemBufferWrite(&mBuffer, offset, bytes, 4, nullptr);
}

// ---- ShContentBuffer: reading -----------------------------------------------------

uint64_t ShContentBuffer::remaining() {
    uint64_t total = size();
    return mPosition < total ? total - mPosition : 0;
}

uint64_t ShContentBuffer::readUnsigned(uint32_t width) {
    uint8_t bytes[8] = {};
    if (mPosition < size()) MemBufferRead(&mBuffer, uint32_t(mPosition), bytes, width, nullptr);
    mPosition += width;
    uint64_t value = 0;
    for (uint32_t i = 0; i < width; ++i) value = (value << 8) | bytes[i];
    return value;
}

uint8_t ShContentBuffer::readInt8() { return uint8_t(readUnsigned(1)); }
uint16_t ShContentBuffer::readInt16() { return uint16_t(readUnsigned(2)); }
uint32_t ShContentBuffer::readInt32() { return uint32_t(readUnsigned(4)); }
uint64_t ShContentBuffer::readInt64() { return readUnsigned(8); }

uint32_t ShContentBuffer::readInteger(uint32_t length, uint16_t* outValue) {
    bool ok = length == 1 || length == 2;
    *outValue = ok ? uint16_t(readUnsigned(length)) : 0;
    return ok ? length : 0;
}

uint32_t ShContentBuffer::readInteger(uint32_t length, uint32_t* outValue) {
    bool ok = length == 1 || length == 2 || length == 4;
    *outValue = ok ? uint32_t(readUnsigned(length)) : 0;
    return ok ? length : 0;
}

uint32_t ShContentBuffer::readInteger(uint32_t length, uint64_t* outValue) {
    bool ok = length == 1 || length == 2 || length == 4 || length == 8;
    *outValue = ok ? readUnsigned(length) : 0;
    return ok ? length : 0;
}

const uint8_t* ShContentBuffer::readBytes(uint32_t count) {
    if (count > remaining()) return nullptr;
    if (count > mScratchCapacity || !mScratch) {
        auto* block = static_cast<uint8_t*>(std::malloc(count ? count : 1));
        if (!block) return nullptr;
        std::free(mScratch);
        mScratch = block;
        mScratchCapacity = count;
    }
    if (count && MemBufferRead(&mBuffer, uint32_t(mPosition), mScratch, count, nullptr) != supNoErr) return nullptr;
    mPosition += count;
    return mScratch;
}

bool ShContentBuffer::readItemHeader(uint64_t end, uint32_t* outCode, uint32_t* outLength) {
    uint64_t limit = end < size() ? end : size();
    if (mPosition > limit || limit - mPosition < 8) return false;
    uint64_t start = mPosition;
    uint32_t code = readInt32();
    uint32_t length = readInt32();
    if (limit - mPosition < length) {
        mPosition = start;
        return false;
    }
    *outCode = code;
    *outLength = length;
    return true;
}

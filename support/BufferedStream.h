// A buffered stream: one read-ahead or write-behind buffer in front of a byte
// stream, so that many small reads or writes become few large ones. Transfers
// larger than the buffer go straight between the caller and the stream.
// The memory stream under a buffered stream is the asynchronous streams'
// memory kind (BufferedStreamOpenMemory, platform/Network/AsyncStream.h).
#pragma once

#include "support/SupportBase.h"

#include <cstdint>

// The stream under a buffered stream. read answers supEOFErr with the bytes
// available when fewer than asked for remain; flushVolume (optional) makes a
// written stream's data durable after its close.
struct ByteStreamOps {
    OSStatus (*read)(void* context, void* destination, uint32_t count, uint32_t* outCount);
    OSStatus (*write)(void* context, const void* source, uint32_t count, uint32_t* outCount);
    OSStatus (*getPosition)(void* context, uint64_t* outPosition);
    OSStatus (*setPosition)(void* context, uint64_t position);
    OSStatus (*getSize)(void* context, uint64_t* outSize);
    OSStatus (*close)(void* context);
    OSStatus (*flushVolume)(void* context);
};

struct ByteStream {
    const ByteStreamOps* ops;
    void* context;
};

struct BufferedStream {
    uint32_t magic;  // 'buff'
    uint8_t closing;
    uint8_t reading;   // current direction
    uint8_t readOnly;  // a read-only stream never switches to writing
    ByteStream stream;
    uint32_t bufferSize;
    uint8_t* buffer;
    uint32_t cursor;  // reading: next byte to hand out; writing: bytes buffered
    uint32_t filled;  // reading: bytes of the buffer that are valid
    uint64_t streamPosition;  // the stream's position after the last read-ahead
};

constexpr uint32_t kBufferedStreamDefaultSize = 131072;

OSStatus BufferedStreamOpen(BufferedStream* record, bool reading, uint32_t bufferSize, ByteStream stream);
OSStatus BufferedStreamRead(BufferedStream* record, uint32_t* count, void* destination);
OSStatus BufferedStreamWrite(BufferedStream* record, uint32_t* count, const void* source);
OSStatus BufferedStreamGetPosition(BufferedStream* record, uint64_t* outPosition);
OSStatus BufferedStreamSetPosition(BufferedStream* record, uint64_t position);
OSStatus BufferedStreamGetSize(BufferedStream* record, uint64_t* outSize);
OSStatus BufferedStreamClose(BufferedStream* record);

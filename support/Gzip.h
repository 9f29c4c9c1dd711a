// gzip members over zlib's raw deflate streams, content-encoding decoding of
// HTTP bodies and the incremental decoder of chunked transfer encoding.
#pragma once

#include "support/SupportBase.h"

struct GzipHeader {
    uint8_t id1, id2, method, flags;
    uint32_t modificationTime;  // seconds since 1904-01-01 (Unix time + 2082844800)
    uint8_t extraFlags;
    uint8_t operatingSystem;
};

// Parses the header of a gzip member; everything after length is ignored.
// Every out argument is optional; name and comment are cut at nameMax /
// commentMax bytes (including the terminating zero).
OSStatus GzipParseHeader(const void* data, size_t length, GzipHeader* outHeader, void* extra,
                         uint16_t* outExtraLength, char* name, size_t nameMax, char* comment, size_t commentMax,
                         uint16_t* outHeaderCRC, const uint8_t** outDataStart);

enum : uint32_t {
    kGzipAllocStandard = 0,  // malloc / realloc / free
    kGzipAllocLibrary = 1,   // MemAlloc / MemRealloc / MemFree
};

// Inflation never produces more than this unless a larger cap is given.
constexpr size_t kGzipDefaultInflateLimit = size_t(256) << 20;

// Inflates one whole gzip member and checks its CRC-32 and length trailer.
// Output larger than kGzipDefaultInflateLimit is refused with supMemFullErr;
// damaged data (including a wrong trailer) with supParamErr. The caller frees
// outBuffer with the allocator of allocationKind.
OSStatus GzipInflate(const void* data, size_t length, void** outBuffer, size_t* outLength,
                     uint32_t allocationKind);
OSStatus GzipInflateLimited(const void* data, size_t length, void** outBuffer, size_t* outLength,
                            uint32_t allocationKind, size_t maxOutput);

size_t GzipCompressBound(size_t length);
OSStatus GzipCompress(const void* source, size_t length, void* destination, size_t capacity, size_t* outLength);

// Decodes a response body by its "Content-Encoding" header value (null or
// empty: nothing to do). On success *outBody (malloc'ed, or null when the body
// is unchanged) holds the decoded body. A coding other than gzip / x-gzip ends
// with supParamErr and leaves the body as it is.
OSStatus HTTPDecodeContentEncoding(const char* contentEncoding, const void* body, size_t bodyLength,
                                   void** outBody, size_t* outLength);

// Chunked transfer decoding in place, keeping its state between calls, so
// that a body can be fed in any number of pieces.
struct ChunkedDecoder {
    uint32_t state;      // 1 .. 18; 18 is the end of the body
    uint32_t remaining;  // size digits while in states 1-8, data bytes left in state 11
    uint32_t digits;
};

constexpr uint32_t kChunkedDone = 18;

void ChunkedDecoderInit(ChunkedDecoder* decoder);
// Decodes data[0 .. length) in place; *outLength receives the decoded bytes
// now at the start of data. supEOFErr for malformed framing or bytes after
// the end.
OSStatus ChunkedDecode(ChunkedDecoder* decoder, uint8_t* data, size_t length, size_t* outLength);

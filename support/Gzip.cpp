#include "support/Gzip.h"

#include <zlib.h>

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "support/SupportFrame.h"

namespace {
constexpr uint8_t kFlagHeaderCRC = 2, kFlagExtra = 4, kFlagName = 8, kFlagComment = 16;
constexpr uint32_t kSeconds1904To1970 = 2082844800u;

uint32_t LE32(const uint8_t* p) {
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
void PutLE32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; i++) p[i] = uint8_t(v >> (8 * i));
}

// Copies a zero-terminated field starting at *at; false when it does not end
// within the data.
bool TakeString(const uint8_t* p, size_t length, size_t* at, char* out, size_t outMax) {
    const void* end = std::memchr(p + *at, 0, length - *at);
    if (!end) return false;
    size_t n = size_t(static_cast<const uint8_t*>(end) - (p + *at));
    if (out && outMax) {
        size_t copy = n < outMax - 1 ? n : outMax - 1;
        std::memcpy(out, p + *at, copy);
        out[copy] = 0;
    }
    *at += n + 1;
    return true;
}

void* Allocate(uint32_t kind, size_t size) { return kind == kGzipAllocLibrary ? MemAlloc(size) : std::malloc(size); }
void* Reallocate(uint32_t kind, void* p, size_t size) {
    return kind == kGzipAllocLibrary ? MemRealloc(p, size) : std::realloc(p, size);
}
void Release(uint32_t kind, void* p) { kind == kGzipAllocLibrary ? MemFree(p) : std::free(p); }
}  // namespace

OSStatus GzipParseHeader(const void* data, size_t length, GzipHeader* outHeader, void* extra,
                         uint16_t* outExtraLength, char* name, size_t nameMax, char* comment, size_t commentMax,
                         uint16_t* outHeaderCRC, const uint8_t** outDataStart) {
    const auto* p = static_cast<const uint8_t*>(data);
    if (!p || length < 10 || p[0] != 0x1F || p[1] != 0x8B) return supParamErr;
    uint8_t flags = p[3];
    size_t at = 10;
    uint16_t extraLength = 0;
    if (flags & kFlagExtra) {
        if (length - at < 2) return supParamErr;
        extraLength = uint16_t(p[at] | p[at + 1] << 8);
        at += 2;
        if (length - at < extraLength) return supParamErr;
        if (extra) std::memcpy(extra, p + at, extraLength);
        at += extraLength;
    }
    if ((flags & kFlagName) && !TakeString(p, length, &at, name, nameMax)) return supParamErr;
    if ((flags & kFlagComment) && !TakeString(p, length, &at, comment, commentMax)) return supParamErr;
    uint16_t headerCRC = 0;
    if (flags & kFlagHeaderCRC) {
        if (length - at < 2) return supParamErr;
        headerCRC = uint16_t(p[at] | p[at + 1] << 8);
        at += 2;
    }
    if (outHeader) {
        outHeader->id1 = p[0], outHeader->id2 = p[1], outHeader->method = p[2], outHeader->flags = flags;
        outHeader->modificationTime = LE32(p + 4) + kSeconds1904To1970;
        outHeader->extraFlags = p[8], outHeader->operatingSystem = p[9];
    }
    if (outExtraLength) *outExtraLength = extraLength;
    if (outHeaderCRC) *outHeaderCRC = headerCRC;
    if (outDataStart) *outDataStart = p + at;
    return supNoErr;
}

OSStatus GzipInflate(const void* data, size_t length, void** outBuffer, size_t* outLength,
                     uint32_t allocationKind) {
    return GzipInflateLimited(data, length, outBuffer, outLength, allocationKind, kGzipDefaultInflateLimit);
}

OSStatus GzipInflateLimited(const void* data, size_t length, void** outBuffer, size_t* outLength,
                            uint32_t allocationKind, size_t maxOutput) {
    if (outBuffer) *outBuffer = nullptr;
    if (outLength) *outLength = 0;
    if (!outBuffer || !outLength) return supParamErr;
    if (allocationKind != kGzipAllocStandard && allocationKind != kGzipAllocLibrary) return supParamErr;
    const uint8_t* start = nullptr;
    OSStatus err = GzipParseHeader(data, length, nullptr, nullptr, nullptr, nullptr, 0, nullptr, 0, nullptr, &start);
    if (err) return err;
    const auto* base = static_cast<const uint8_t*>(data);
    size_t rawLength = length - size_t(start - base);

    z_stream z{};
    if (inflateInit2(&z, -15) != Z_OK) return supParamErr;
    constexpr size_t kStep = 65536;
    size_t capacity = kStep;
    auto* out = static_cast<uint8_t*>(Allocate(allocationKind, capacity));
    if (!out) {
        inflateEnd(&z);
        return supMemFullErr;
    }
    z.next_in = const_cast<Bytef*>(start);
    size_t inLeft = rawLength;
    size_t produced = 0;
    int zr = Z_OK;
    OSStatus result = supNoErr;
    for (;;) {
        if (produced == capacity) {
            if (capacity >= maxOutput) {  // a bomb, or simply too big
                result = supMemFullErr;
                break;
            }
            size_t grown = capacity + kStep < maxOutput ? capacity + kStep : maxOutput;
            auto* bigger = static_cast<uint8_t*>(Reallocate(allocationKind, out, grown));
            if (!bigger) {
                result = supMemFullErr;
                break;
            }
            out = bigger;
            capacity = grown;
        }
        uInt inChunk = inLeft > 0x40000000u ? 0x40000000u : uInt(inLeft);
        size_t room = capacity - produced;
        z.avail_in = inChunk;
        z.next_out = out + produced;
        z.avail_out = room > 0x40000000u ? 0x40000000u : uInt(room);
        uInt availOut = z.avail_out;
        zr = inflate(&z, Z_SYNC_FLUSH);
        inLeft -= inChunk - z.avail_in;
        produced += availOut - z.avail_out;
        if (zr == Z_STREAM_END) break;
        if (zr == Z_MEM_ERROR) {
            result = supMemFullErr;
            break;
        }
        if (zr != Z_OK && !(zr == Z_BUF_ERROR && z.avail_out == 0)) {
            result = supParamErr;  // damaged or truncated
            break;
        }
    }
    inflateEnd(&z);
    if (result == supNoErr) {
        // The trailer: CRC-32 and length (mod 2^32) of the inflated data.
        const uint8_t* trailer = z.next_in;
        uLong crc = crc32(0L, Z_NULL, 0);
        for (size_t at = 0; at < produced;) {
            uInt n = produced - at > 0x40000000u ? 0x40000000u : uInt(produced - at);
            crc = crc32(crc, out + at, n);
            at += n;
        }
        if (inLeft < 8 || LE32(trailer) != uint32_t(crc) || LE32(trailer + 4) != uint32_t(produced))
            result = supParamErr;
    }
    if (result != supNoErr) {
        Release(allocationKind, out);
        return result;
    }
    if (produced < capacity) {
        void* cut = Reallocate(allocationKind, out, produced ? produced : 1);
        if (cut) out = static_cast<uint8_t*>(cut);
    }
    *outBuffer = out;
    *outLength = produced;
    return supNoErr;
}

size_t GzipCompressBound(size_t length) { return length + length / 1000 + 30 + (length < 1000 ? 1 : 0); }

OSStatus GzipCompress(const void* source, size_t length, void* destination, size_t capacity, size_t* outLength) {
    if (!source || length == 0) return supNoErr;
    if (!destination || capacity == 0 || capacity < GzipCompressBound(length)) return supParamErr;
    if (length > 0x40000000u) return supParamErr;
    auto* out = static_cast<uint8_t*>(destination);
    const uint8_t header[10] = {0x1F, 0x8B, 0x08, 0, 0, 0, 0, 0, 0, 0xFF};
    std::memcpy(out, header, 10);
    z_stream z{};
    int zr = deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (zr != Z_OK) return zr == Z_MEM_ERROR ? supMemFullErr : supParamErr;
    z.next_in = const_cast<Bytef*>(static_cast<const Bytef*>(source));
    z.avail_in = uInt(length);
    z.next_out = out + 10;
    z.avail_out = uInt(capacity - 18);
    zr = deflate(&z, Z_FINISH);
    size_t compressed = (capacity - 18) - z.avail_out;
    deflateEnd(&z);
    if (zr != Z_STREAM_END) {
        if (zr == Z_OK) zr = Z_BUF_ERROR;
        return zr == Z_MEM_ERROR ? supMemFullErr : supParamErr;
    }
    uLong crc = crc32(crc32(0L, Z_NULL, 0), static_cast<const Bytef*>(source), uInt(length));
    PutLE32(out + 10 + compressed, uint32_t(crc));
    PutLE32(out + 14 + compressed, uint32_t(length));
    if (outLength) *outLength = 10 + compressed + 8;
    return supNoErr;
}

OSStatus HTTPDecodeContentEncoding(const char* contentEncoding, const void* body, size_t bodyLength,
                                   void** outBody, size_t* outLength) {
    if (!outBody || !outLength) return supParamErr;
    *outBody = nullptr;
    *outLength = 0;
    if (!contentEncoding) return supNoErr;
    std::vector<std::string> codings;
    std::string current;
    for (const char* p = contentEncoding;; p++) {
        if (*p == ',' || *p == 0) {
            size_t b = current.find_first_not_of(" \t\r\n"), e = current.find_last_not_of(" \t\r\n");
            codings.push_back(b == std::string::npos ? std::string() : current.substr(b, e - b + 1));
            current.clear();
            if (*p == 0) break;
        } else {
            current += char(std::tolower(static_cast<unsigned char>(*p)));
        }
    }
    if (codings.size() == 1 && codings[0].empty()) return supNoErr;
    // Every coding must be one we undo before anything is touched.
    for (const std::string& c : codings)
        if (c != "gzip" && c != "x-gzip") return supParamErr;
    if (!body && bodyLength) return supParamErr;
    void* data = nullptr;
    size_t length = 0;
    for (size_t i = codings.size(); i-- > 0;) {
        void* next = nullptr;
        size_t nextLength = 0;
        OSStatus err = GzipInflate(data ? data : body, data ? length : bodyLength, &next, &nextLength,
                                   kGzipAllocStandard);
        std::free(data);
        if (err) return err;
        data = next;
        length = nextLength;
    }
    *outBody = data;
    *outLength = length;
    return supNoErr;
}

// ---- chunked transfer decoding ----

void ChunkedDecoderInit(ChunkedDecoder* decoder) {
    if (decoder) *decoder = {1, 0, 0};
}

namespace {
int HexValue(uint8_t c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

OSStatus ChunkedDecode(ChunkedDecoder* d, uint8_t* data, size_t length, size_t* outLength) {
    if (outLength) *outLength = 0;
    if (!d || (!data && length)) return supParamErr;
    size_t in = 0, out = 0;
    OSStatus result = supNoErr;
    while (in < length && result == supNoErr) {
        uint8_t c = data[in];
        switch (d->state) {
            case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 8: {
                int v = HexValue(c);
                if (v >= 0 && d->state <= 8 && d->digits < 8) {
                    if (d->digits == 0) d->remaining = 0;
                    d->remaining = d->remaining * 16 + uint32_t(v);
                    d->digits++;
                    d->state = d->digits + 1 > 8 ? 8 : d->digits + 1;
                    in++;
                } else if (d->digits == 0 || v >= 0) {
                    result = supEOFErr;  // no size digit, or more than eight
                } else {
                    d->state = 9;  // extensions or the line end follow
                }
                break;
            }
            case 9:
                if (c == '\r') d->state = 10;
                in++;
                break;
            case 10:
                if (c != '\n') {
                    result = supEOFErr;
                    break;
                }
                in++;
                d->digits = 0;
                d->state = d->remaining == 0 ? 16 : 11;
                break;
            case 11: {
                size_t n = length - in < d->remaining ? length - in : d->remaining;
                std::memmove(data + out, data + in, n);
                out += n, in += n;
                d->remaining -= uint32_t(n);
                if (d->remaining == 0) d->state = 12;
                break;
            }
            case 12:
            case 13:
                if (c != (d->state == 12 ? '\r' : '\n')) {
                    result = supEOFErr;
                    break;
                }
                in++;
                d->state = d->state == 12 ? 13 : 1;
                break;
            case 14:
                if (c == '\r') d->state = 15;
                in++;
                break;
            case 15:
                if (c != '\n') {
                    result = supEOFErr;
                    break;
                }
                in++;
                d->state = 16;
                break;
            case 16:
                d->state = c == '\r' ? 17 : 14;
                in++;
                break;
            case 17:
                if (c != '\n') {
                    result = supEOFErr;
                    break;
                }
                in++;
                d->state = kChunkedDone;
                break;
            default:  // bytes after the end, or a damaged state
                result = supEOFErr;
                break;
        }
    }
    if (outLength) *outLength = out;
    return result;
}

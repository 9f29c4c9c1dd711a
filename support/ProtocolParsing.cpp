#include "support/ProtocolParsing.h"

#include <cstring>
#include <initializer_list>

#include "support/TextUtils.h"

namespace {
struct Base64Table {
    int8_t value[256];
    Base64Table() {
        std::memset(value, -1, sizeof value);
        const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
        for (int i = 0; i < 64; i++) value[uint8_t(alphabet[i])] = int8_t(i);
        value[uint8_t('=')] = 64;  // pad
    }
};
}  // namespace

uint32_t Base64Decode(const char* text, uint32_t length, void* out) {
    static const Base64Table table;  // built once
    if (!text || !out) return 0;
    auto* o = static_cast<uint8_t*>(out);
    uint32_t written = 0;
    uint32_t group[4];
    int have = 0, pads = 0;
    auto flush = [&](bool final) {
        // A group of n symbols (pads excluded) gives n - 1 bytes (at most 3).
        int symbols = have - pads;
        if (!final && have < 4) return;
        if (symbols < 2) {
            have = pads = 0;
            return;
        }
        uint32_t bits = 0;
        for (int i = 0; i < 4; i++) bits = (bits << 6) | (i < symbols ? group[i] : 0);
        for (int i = 0; i < symbols - 1; i++) o[written++] = uint8_t(bits >> (16 - 8 * i));
        have = pads = 0;
    };
    for (uint32_t i = 0; i < length; i++) {
        int v = table.value[uint8_t(text[i])];
        if (v < 0) continue;
        if (v == 64) {
            if (have == 0) continue;  // stray pad
            pads++;
            group[have++] = 0;
        } else {
            if (pads) flush(true);  // data after a padded group starts a new one
            group[have++] = uint32_t(v);
        }
        if (have == 4) flush(true);
    }
    flush(true);
    return written;
}

void ParseURL(const char* text, URLParts* outParts) {
    if (!outParts) return;
    std::memset(outParts, 0, sizeof *outParts);
    if (!text) return;
    const char* p = text;
    const char* colon = std::strchr(text, ':');
    if (colon && colon[1] == '/' && colon[2] == '/') {
        outParts->scheme = {text, uint32_t(colon - text)};
        p = colon + 1;
    }
    while (*p == '/') p++;
    const char* slash = std::strchr(p, '/');
    const char* end = slash ? slash : p + std::strlen(p);
    const char* at = static_cast<const char*>(std::memchr(p, '@', size_t(end - p)));
    if (at) {
        const char* sep = static_cast<const char*>(std::memchr(p, ':', size_t(at - p)));
        if (sep) {
            outParts->user = {p, uint32_t(sep - p)};
            outParts->password = {sep + 1, uint32_t(at - sep - 1)};
        } else {
            outParts->user = {p, uint32_t(at - p)};
        }
        p = at + 1;
    }
    const char* host = p;
    if (*p == '[') {
        while (*p && *p != ']' && *p != '/') p++;
        if (*p == ']') p++;
    } else {
        while (*p && *p != ':' && *p != '/') p++;
    }
    if (p > host) outParts->host = {host, uint32_t(p - host)};
    if (*p == ':') {
        p++;
        int64_t port = 0;
        for (; *p >= '0' && *p <= '9'; p++)
            if (port <= 65535) port = port * 10 + (*p - '0');
        outParts->port = port > 65535 ? -1 : int32_t(port);  // out of range: invalid
        while (*p && *p != '/') p++;
    }
    if (*p != '/') return;
    p++;
    size_t pathLength = std::strlen(p);
    outParts->path = {p, uint32_t(pathLength)};
    const char* query = std::strchr(p, '?');
    const char* nameEnd = query ? query : p + pathLength;
    const char* name = nameEnd;
    while (name > p && name[-1] != '/') name--;
    if (nameEnd > name) {
        outParts->fileName = {name, uint32_t(nameEnd - name)};
        int32_t ext = FindFileExtension(name, int32_t(nameEnd - name));
        if (ext > 0) outParts->extension = {name + ext, uint32_t(nameEnd - name - ext)};
    }
}

namespace {
bool CopyPart(const uint8_t* from, size_t n, char* to, uint32_t max) {
    if (!to) return true;
    if (n + 1 > max) return false;
    std::memcpy(to, from, n);
    to[n] = 0;
    return true;
}
}  // namespace

OSStatus ParseHTTPHead(const void* data, uint32_t length, char* part1, uint32_t part1Max, char* part2,
                       uint32_t part2Max, char* part3, uint32_t part3Max, uint32_t* outHeaderOffset,
                       uint32_t* outHeaderLength, uint32_t* outBodyOffset, uint32_t* outBodyLength) {
    for (uint32_t* o : {outHeaderOffset, outHeaderLength, outBodyOffset, outBodyLength})
        if (o) *o = 0;
    const auto* d = static_cast<const uint8_t*>(data);
    if (!d) return supParamErr;
    uint32_t lineEnd = MemFindPattern(d, length, "\r\n", 2, 0);
    if (!lineEnd) return supParamErr;
    lineEnd -= 1;  // index of the CR
    const auto* space1 = static_cast<const uint8_t*>(std::memchr(d, ' ', lineEnd));
    if (!space1) return supParamErr;
    size_t first = size_t(space1 - d);
    const auto* space2 = static_cast<const uint8_t*>(std::memchr(space1 + 1, ' ', lineEnd - first - 1));
    if (!space2) return supParamErr;
    size_t second = size_t(space2 - d);
    if (!CopyPart(d, first, part1, part1Max) || !CopyPart(space1 + 1, second - first - 1, part2, part2Max) ||
        !CopyPart(space2 + 1, lineEnd - second - 1, part3, part3Max))
        return supParamErr;
    uint32_t blank = MemFindPattern(d + lineEnd, length - lineEnd, "\r\n\r\n", 4, 0);
    if (!blank) return supEOFErr;
    uint32_t headerStart = lineEnd + 2;
    uint32_t bodyStart = lineEnd + (blank - 1) + 4;
    if (outHeaderOffset) *outHeaderOffset = headerStart;
    if (outHeaderLength) *outHeaderLength = bodyStart - headerStart;
    if (outBodyOffset) *outBodyOffset = bodyStart;
    if (outBodyLength) *outBodyLength = length - bodyStart;
    return supNoErr;
}

#include "support/TextUtils.h"

#include <cstdio>
#include <cstring>

namespace {
const char kHexDigits[] = "0123456789ABCDEF";

int HexNibble(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

char AsciiUpper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }
}  // namespace

void BytesToHexPString(const void* bytes, uint32_t count, StringPtr pstring) {
    if (!pstring) return;
    pstring[0] = 0;
    if (!bytes || count >= 128) return;
    BytesToHexChars(bytes, count, reinterpret_cast<char*>(pstring + 1), 255);
    pstring[0] = uint8_t(2 * count);
}

void BytesToHexChars(const void* bytes, uint32_t count, char* out, uint32_t outSize) {
    if (!bytes || !out || uint64_t(count) * 2 > outSize) return;
    const auto* b = static_cast<const uint8_t*>(bytes);
    for (uint32_t i = 0; i < count; i++) {
        out[2 * i] = kHexDigits[b[i] >> 4];
        out[2 * i + 1] = kHexDigits[b[i] & 15];
    }
}

bool IsHexString(const char* chars, uint32_t length) {
    if (!chars) return length == 0;
    for (uint32_t i = 0; i < length; i++)
        if (HexNibble(chars[i]) < 0) return false;
    return true;
}

void ParseHexChars(const char* chars, uint32_t count, void* out, uint32_t outSize) {
    if (!chars || !out || uint64_t(outSize) * 2 < count) return;
    auto* o = static_cast<uint8_t*>(out);
    std::memset(o, 0, outSize);
    uint32_t bytes = (count + 1) / 2;
    // From the right: the last character is the low nibble of the last byte.
    for (uint32_t k = 0; k < count; k++) {
        int v = HexNibble(chars[count - 1 - k]);
        if (v < 0) v = 0;
        uint32_t byte = bytes - 1 - k / 2;
        o[byte] |= uint8_t(k % 2 == 0 ? v : v << 4);
    }
}

uint64_t PStringHexToUInt64(ConstStringPtr pstring) {
    if (!pstring) return 0;
    uint64_t v = 0;
    for (uint32_t i = 1; i <= pstring[0]; i++) {
        int n = HexNibble(char(pstring[i]));
        if (n >= 0) v = (v << 4) | uint64_t(n);
    }
    return v;
}

void PStringInsert(ConstStringPtr insert, uint32_t index, StringPtr pstring) {
    if (!insert || !pstring) return;
    uint32_t length = pstring[0], add = insert[0];
    if (length + add >= 256 || index == 0 || index > length + 1) return;
    std::memmove(pstring + index + add, pstring + index, length - index + 1);
    std::memcpy(pstring + index, insert + 1, add);
    pstring[0] = uint8_t(length + add);
}

void PStringReplaceParam(StringPtr out, ConstStringPtr templ, ConstStringPtr replacement) {
    if (!out || !templ) return;
    Str255 copy;
    std::memcpy(copy, templ, size_t(templ[0]) + 1);
    uint32_t length = copy[0];
    uint32_t at = 0, width = 0;
    int lowest = 10;
    for (uint32_t i = 1; i <= length; i++) {
        if (copy[i] != '%' && copy[i] != '^') continue;
        uint8_t next = i < length ? copy[i + 1] : 0;
        if (next < '1' || next > '9') {
            at = i, width = 1;
            break;
        }
        if (next - '0' < lowest) {
            lowest = next - '0';
            at = i, width = 2;
        }
    }
    if (!at) {
        std::memcpy(out, copy, length + 1);
        return;
    }
    std::memmove(copy + at, copy + at + width, length - (at + width - 1));
    copy[0] = uint8_t(length - width);
    Str255 rep = {0};
    if (replacement) std::memcpy(rep, replacement, size_t(replacement[0]) + 1);
    if (rep[0] + copy[0] > 255) rep[0] = uint8_t(255 - copy[0]);
    PStringInsert(rep, at, copy);
    std::memcpy(out, copy, size_t(copy[0]) + 1);
}

void NumToString(int32_t number, StringPtr out) {
    if (!out) return;
    char text[16];
    int n = std::snprintf(text, sizeof text, "%d", number);
    out[0] = uint8_t(n);
    std::memcpy(out + 1, text, size_t(n));
}

void PStringFormatNumber(StringPtr out, ConstStringPtr templ, int32_t number) {
    Str255 digits;
    NumToString(number, digits);
    PStringReplaceParam(out, templ, digits);
}

void CStringFormatNumber(StringPtr out, const char* cTemplate, int32_t number) {
    if (!out || !cTemplate) return;
    Str255 templ;
    CStringToPString(cTemplate, templ, 255);
    PStringFormatNumber(out, templ, number);
}

void StringToNum(ConstStringPtr pstring, int32_t *outNumber) {
    if (!outNumber) return;
    *outNumber = 0;
    if (!pstring) return;
    uint32_t i = 1, length = pstring[0];
    bool negative = false;
    if (i <= length && (pstring[i] == '-' || pstring[i] == '+')) negative = pstring[i++] == '-';
    uint32_t v = 0;
    for (; i <= length && pstring[i] >= '0' && pstring[i] <= '9'; i++) v = v * 10 + uint32_t(pstring[i] - '0');
    *outNumber = negative ? int32_t(0u - v) : int32_t(v);
}

int32_t PStringToNumber(ConstStringPtr pstring) {
    int32_t number = 0;
    StringToNum(pstring, &number);
    return number;
}

int32_t FindFileExtension(const char* name, int32_t length) {
    if (!name || length < 2) return -1;
    for (int32_t i = length - 1; i >= 0 && i >= length - 5; i--) {
        if (name[i] == ' ') return -1;
        if (name[i] != '.') continue;
        if (i == 0 || i == length - 1) return -1;
        return i + 1;
    }
    return -1;
}

size_t CStringLength(const char* s) { return s ? std::strlen(s) : 0; }

bool CStringEqual(const char* a, const char* b, uint32_t flags) {
    if (!a || !b) return a == b;
    for (;; a++, b++) {
        char x = *a, y = *b;
        if (flags & 1) x = AsciiUpper(x), y = AsciiUpper(y);
        if (x != y) return false;
        if (!x) return true;
    }
}

void CStringToPString(const char* s, StringPtr out, uint32_t maximum) {
    if (!out) return;
    if (maximum > 255) maximum = 255;
    uint32_t n = 0;
    if (s)
        while (n < maximum && s[n]) n++;
    std::memcpy(out + 1, s, n);
    out[0] = uint8_t(n);
}

uint32_t CStringCopyMax(const char* source, char* destination, uint32_t maximum) {
    if (!destination) return 0;
    uint32_t n = 0;
    if (source)
        while (n < maximum && source[n]) {
            destination[n] = source[n];
            n++;
        }
    destination[n] = 0;
    return n;
}

void PStringDeleteRange(StringPtr pstring, uint32_t position, uint32_t count) {
    if (!pstring || position == 0 || count == 0) return;
    uint32_t length = pstring[0];
    if (position + count - 1 > length) return;
    std::memmove(pstring + position, pstring + position + count, length - (position + count - 1));
    pstring[0] = uint8_t(length - count);
}

uint32_t MemFindPattern(const void* buffer, uint32_t bufferLength, const void* pattern, uint32_t patternLength,
                        uint32_t flags) {
    if (!buffer || !pattern || patternLength == 0 || patternLength > bufferLength) return 0;
    const auto* b = static_cast<const char*>(buffer);
    const auto* p = static_cast<const char*>(pattern);
    for (uint32_t i = 0; i + patternLength <= bufferLength; i++) {
        uint32_t k = 0;
        for (; k < patternLength; k++) {
            char x = b[i + k], y = p[k];
            if (flags & 1) x = AsciiUpper(x), y = AsciiUpper(y);
            if (x != y) break;
        }
        if (k == patternLength) return i + 1;
    }
    return 0;
}

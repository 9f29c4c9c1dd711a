// Tiger hash (192 bits, three passes, message padding starting with 0x01) of
// strings, data and byte ranges, as text: the three state words as 16
// upper-case hexadecimal digits each, separated by single blanks (50
// characters), the printing of the algorithm's reference implementation.
#pragma once
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSString.h"
#include <cstdint>

class TigerHash {
public:
    TigerHash() = delete;
    static Ref<NSString> hashOfData(const Ref<NSData> &data);
    static Ref<NSString> hashOfData(const void *bytes, int32_t length);
    static Ref<NSString> hashOfBytes(const void *bytes, int32_t length);
    static Ref<NSString> hashOfString(const Ref<NSString> &string);
};

// The three state words after hashing the bytes.
void TigerHashBytes(const void *bytes, uint64_t length, uint64_t state[3]);

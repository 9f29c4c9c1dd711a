// Common types of the support library: status codes, four-character codes and
// the untyped data word.
#pragma once

#include <cstddef>
#include <cstdint>

typedef int32_t OSStatus;
typedef int16_t OSErr;

// Status codes in the numbering of the old operating system's errors.
enum : OSStatus {
    supNoErr = 0,
    supParamErr = -50,         // null pointer, wrong magic, index out of range, not found
    supMemFullErr = -108,      // out of memory, a fixed-size table is full, a size cap reached
    supIOErr = -36,            // a memory buffer's chain is shorter than its length says
    supEOFErr = -39,           // fewer bytes were available than asked for
    supShortWriteErr = -34,    // a write stored fewer bytes than asked for
    supWritePermErr = -61,     // write refused: the stream is read-only
    supHashInvalidErr = -100000,
    supSemDeletedErr = -29295, // semaphore deleted while waiting
    supSemTimeoutErr = -29296, // semaphore wait timed out
};

// A four-character code, first character in the most significant byte.
constexpr uint32_t FourCC(const char (&s)[5]) {
    return (uint32_t(uint8_t(s[0])) << 24) | (uint32_t(uint8_t(s[1])) << 16) |
           (uint32_t(uint8_t(s[2])) << 8) | uint32_t(uint8_t(s[3]));
}

// An untyped word that may carry a pointer (message data, cleanup arguments).
typedef uintptr_t SupportWord;

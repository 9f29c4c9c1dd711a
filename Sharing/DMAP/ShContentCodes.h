// The content codes of the sharing protocol: the 42 codes of the core
// protocol, then the 21 codes of the photo protocol, in the order in which the
// content-codes answer lists them.
#pragma once

#include "Sharing/DMAP/ShContentBuffer.h"

#include <cstddef>
#include <cstdint>

// Value kinds by the type number the content-codes answer gives.
enum : uint16_t {
    kShTypeInt8 = 1,
    kShTypeInt16 = 3,
    kShTypeInt32 = 5,
    kShTypeInt64 = 7,
    kShTypeString = 9,
    kShTypeDate = 10,
    kShTypeVersion = 11,
    kShTypeContainer = 12,
};

struct ShContentCode {
    uint32_t code;
    const char* name;
    uint16_t type;
};

constexpr std::size_t kShCoreCodeCount = 42;
constexpr std::size_t kShPhotoCodeCount = 21;
extern const ShContentCode kShContentCodeTable[kShCoreCodeCount + kShPhotoCodeCount];

// The table entry of a code, or null.
const ShContentCode* ShFindContentCode(uint32_t code);
// Appends one mdcl container (mcnm, mcna, mcty) for each of count entries of
// the table from first on.
OSStatus ShAddContentCodeEntries(ShContentBuffer* buffer, std::size_t first, std::size_t count);

// A block of bytes shared between the thumbnail cache files, the object cache
// and the callers that read thumbnails. Every holder keeps its own reference,
// so a block taken from the object cache stays valid after the cache lets go
// of it.
#pragma once
#include <cstdint>
#include <memory>
#include <vector>

using KRDataBlock = std::shared_ptr<const std::vector<uint8_t>>;

inline KRDataBlock KRDataBlockCopy(const void *bytes, size_t length) {
    auto p = static_cast<const uint8_t *>(bytes);
    return std::make_shared<const std::vector<uint8_t>>(p, p + length);
}

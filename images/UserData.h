// A user-data list of the movie file format: typed items in order, several
// items may share a type (numbered from 1 within it). Flattened as atoms:
// [32-bit big-endian size counting the 8-byte header][type][bytes].
#pragma once
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

struct UserDataItem {
    uint32_t type;
    std::vector<uint8_t> bytes;
};

class UserData {
public:
    // Null when an atom's size is below 8 or runs past the end. A trailing
    // 32-bit zero (the old flattener's terminator) is accepted.
    static std::unique_ptr<UserData> parse(const uint8_t *bytes, size_t length);
    std::vector<uint8_t> flatten() const;

    // The index-th item of the type (from 1), or null.
    const std::vector<uint8_t> *item(uint32_t type, int index = 1) const;
    std::vector<uint8_t> *item(uint32_t type, int index = 1);
    void add(uint32_t type, std::vector<uint8_t> bytes);
    int count(uint32_t type) const;
    const std::vector<UserDataItem> &items() const { return mItems; }
    void clear() { mItems.clear(); }

private:
    std::vector<UserDataItem> mItems;
};

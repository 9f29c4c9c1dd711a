// UnsignedLongSet: an ordered set of unsigned 32-bit values (the grid's
// selected cell indexes) with a built-in iteration cursor.
#pragma once

#include <cstdint>
#include <set>

class UnsignedLongSet {
public:
    static constexpr uint32_t kNone = 0xffffffffu;

    UnsignedLongSet() = default;
    UnsignedLongSet(const UnsignedLongSet &) = delete;
    UnsignedLongSet &operator=(const UnsignedLongSet &) = delete;

    bool add(uint32_t value) { return mValues.insert(value).second; }
    bool remove(uint32_t value) {
        auto it = mValues.find(value);
        if (it == mValues.end()) return false;
        if (it == mCursor) ++mCursor;
        mValues.erase(it);
        return true;
    }
    bool contains(uint32_t value) const { return mValues.count(value) != 0; }
    uint32_t count() const { return uint32_t(mValues.size()); }
    bool isEmpty() const { return mValues.empty(); }
    void removeAll() {
        mValues.clear();
        mCursor = mValues.end();
    }
    uint32_t first() const { return mValues.empty() ? kNone : *mValues.begin(); }
    uint32_t last() const { return mValues.empty() ? kNone : *mValues.rbegin(); }
    // The cursor: reset, then next() walks the values in ascending order
    // (kNone at the end).
    void resetIterator() { mCursor = mValues.begin(); }
    uint32_t next() { return mCursor == mValues.end() ? kNone : *mCursor++; }
    const std::set<uint32_t> &values() const { return mValues; }

private:
    std::set<uint32_t> mValues;
    std::set<uint32_t>::const_iterator mCursor = mValues.end();
};

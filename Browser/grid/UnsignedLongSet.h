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

    // Inserts the value once; false when it was there.
    bool add(uint32_t value) { return mValues.insert(value).second; }
    // A cursor standing on the removed value steps back to the value before it
    // (to no position for the smallest), so that the walk goes on unchanged.
    bool remove(uint32_t value)
    {
        auto it = mValues.find(value);
        if (it == mValues.end())
            return false;
        if (mPlaced && it == mCursor) {
            if (it == mValues.begin())
                mPlaced = false;
            else
                --mCursor;
        }
        mValues.erase(it);
        return true;
    }
    bool contains(uint32_t value) const { return mValues.count(value) != 0; }
    uint32_t count() const { return uint32_t(mValues.size()); }
    bool isEmpty() const { return mValues.empty(); }
    void removeAll()
    {
        mValues.clear();
        resetIterator();
    }
    // The smallest value (kNone for none); the cursor is placed on it.
    uint32_t first()
    {
        mCursor = mValues.begin();
        mPlaced = !mValues.empty();
        return mPlaced ? *mCursor : kNone;
    }
    uint32_t last() const { return mValues.empty() ? kNone : *mValues.rbegin(); }
    // The cursor: with no position, next() answers the smallest value and
    // stands on it; then each call advances, and past the end it stays there
    // answering kNone. resetIterator() takes the position away (the walk
    // starts again).
    void resetIterator()
    {
        mPlaced = false;
        mCursor = mValues.end();
    }
    uint32_t next()
    {
        if (!mPlaced)
            return first();
        if (mCursor != mValues.end())
            ++mCursor;
        return mCursor == mValues.end() ? kNone : *mCursor;
    }
    const std::set<uint32_t> &values() const { return mValues; }

private:
    std::set<uint32_t> mValues;
    std::set<uint32_t>::const_iterator mCursor = mValues.end();
    bool mPlaced = false;
};

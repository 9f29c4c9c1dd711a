// NSIndexSet / NSMutableIndexSet: sorted sets of unsigned indexes, stored as
// disjoint ranges. Iterate with range-for: `for (NSUInteger i : *set)`.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSRange.h"

#include <iterator>
#include <vector>

class NSMutableIndexSet;

class NSIndexSet : public NSObject {
    KR_DECLARE_CLASS(NSIndexSet, NSObject)
public:
    class const_iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = NSUInteger;
        using difference_type = std::ptrdiff_t;
        using pointer = const NSUInteger *;
        using reference = NSUInteger;
        const_iterator() = default;
        const_iterator(const std::vector<NSRange> *ranges, std::size_t range, NSUInteger offset)
            : mRanges(ranges), mRange(range), mOffset(offset) {}
        NSUInteger operator*() const { return (*mRanges)[mRange].location + mOffset; }
        const_iterator &operator++() {
            if (++mOffset >= (*mRanges)[mRange].length) { ++mRange; mOffset = 0; }
            return *this;
        }
        const_iterator operator++(int) { auto t = *this; ++*this; return t; }
        friend bool operator==(const const_iterator &a, const const_iterator &b) {
            return a.mRange == b.mRange && a.mOffset == b.mOffset;
        }

    private:
        const std::vector<NSRange> *mRanges = nullptr;
        std::size_t mRange = 0;
        NSUInteger mOffset = 0;
    };

    NSIndexSet() = default;

    static Ref<NSIndexSet> indexSet();
    static Ref<NSIndexSet> indexSetWithIndex(NSUInteger index);
    static Ref<NSIndexSet> indexSetWithIndexesInRange(NSRange range);
    static Ref<NSIndexSet> indexSetWithIndexSet(const Ref<NSIndexSet> &other);

    NSUInteger count() const noexcept;
    NSUInteger firstIndex() const noexcept;  // NSNotFound when empty
    NSUInteger lastIndex() const noexcept;   // NSNotFound when empty
    NSUInteger indexGreaterThanIndex(NSUInteger index) const noexcept;
    NSUInteger indexGreaterThanOrEqualToIndex(NSUInteger index) const noexcept;
    NSUInteger indexLessThanIndex(NSUInteger index) const noexcept;
    NSUInteger indexLessThanOrEqualToIndex(NSUInteger index) const noexcept;
    bool containsIndex(NSUInteger index) const noexcept;
    bool containsIndexesInRange(NSRange range) const noexcept;
    bool containsIndexes(const Ref<NSIndexSet> &other) const;
    bool intersectsIndexesInRange(NSRange range) const noexcept;
    NSUInteger countOfIndexesInRange(NSRange range) const noexcept;
    // Copies up to capacity indexes inside *range (all when range is null),
    // starting at range->location, and moves range past the last one copied.
    NSUInteger getIndexes(NSUInteger *buffer, NSUInteger capacity, NSRange *range) const;
    bool isEqualToIndexSet(const Ref<NSIndexSet> &other) const;

    const std::vector<NSRange> &ranges() const noexcept { return mRanges; }
    const_iterator begin() const noexcept { return const_iterator(&mRanges, 0, 0); }
    const_iterator end() const noexcept { return const_iterator(&mRanges, mRanges.size(), 0); }

    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;
    // "(1-3, 7)" style listing with the count.
    Ref<NSString> description() const override;
    id copyWithZone(void *zone) const override;
    id mutableCopyWithZone(void *zone) const override;
    Ref<NSIndexSet> copy() const;
    Ref<NSMutableIndexSet> mutableCopy() const;

protected:
    void addRange(NSRange range);
    void removeRange(NSRange range);
    std::vector<NSRange> mRanges;  // sorted, disjoint, not adjacent, non-empty
};

class NSMutableIndexSet : public NSIndexSet {
    KR_DECLARE_CLASS(NSMutableIndexSet, NSIndexSet)
public:
    NSMutableIndexSet() = default;

    static Ref<NSMutableIndexSet> indexSet();
    static Ref<NSMutableIndexSet> indexSetWithIndex(NSUInteger index);
    static Ref<NSMutableIndexSet> indexSetWithIndexesInRange(NSRange range);

    void addIndex(NSUInteger index);
    void addIndexes(const Ref<NSIndexSet> &other);
    void addIndexesInRange(NSRange range);
    void removeIndex(NSUInteger index);
    void removeIndexes(const Ref<NSIndexSet> &other);
    void removeIndexesInRange(NSRange range);
    void removeAllIndexes() noexcept { mRanges.clear(); }
    // Moves every index >= index by delta. A negative delta first removes
    // the indexes in [index + delta, index), then moves the rest down.
    void shiftIndexesStartingAtIndex(NSUInteger index, NSInteger delta);

    id copyWithZone(void *zone) const override;
};

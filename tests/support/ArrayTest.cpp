#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <numeric>
#include <vector>

#include "support/Array.h"

namespace {
int32_t CompareInts(const void* a, const void* b) {
    int x = *static_cast<const int*>(a), y = *static_cast<const int*>(b);
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Items of 8 bytes: a key that orders and a tag that tells equal keys apart.
struct Tagged {
    int32_t key;
    int32_t tag;
};
int32_t CompareTagged(const void* a, const void* b) {
    return CompareInts(&static_cast<const Tagged*>(a)->key, &static_cast<const Tagged*>(b)->key);
}

std::vector<int> Contents(Array* a) {
    std::vector<int> v;
    for (uint32_t i = 1; i <= a->itemCount; i++) v.push_back(*static_cast<int*>(ArrayGetItemPtr(a, i)));
    return v;
}

class ArrayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(ArrayInit(sizeof(int), CompareInts, false, &ints), 0); }
    void TearDown() override { ArrayDispose(&ints); }
    void Append(std::initializer_list<int> values) {
        for (int v : values) ASSERT_NE(ArrayAppendItem(&ints, &v), 0u);
    }
    Array ints;
};
}  // namespace

TEST_F(ArrayTest, GrowthDoublesUntilTheStepReachesSixtyFourKilobytes) {
    Array a;
    ArrayInit(8, nullptr, false, &a);
    struct Step {
        uint32_t count;
        int32_t allocated;
    };
    const Step steps[] = {{1, 8}, {2, 16}, {3, 32}, {5, 64}, {8, 64}, {9, 128}};
    uint64_t item = 0;
    for (const Step& s : steps) {
        while (a.itemCount < s.count) ASSERT_NE(ArrayAppendItem(&a, &item), 0u);
        EXPECT_EQ(a.dataAllocated, s.allocated) << "after " << s.count << " items";
        EXPECT_EQ(a.dataStored, int32_t(s.count * 8));
    }
    while (a.itemCount < 8192 + 1) ArrayAppendItem(&a, &item);  // past 64 KB of items
    EXPECT_EQ(a.dataAllocated, 65536 + 65536);                // linear step above 64 KB
    ArrayDeleteItems(&a, 1, kArrayLastItem);                  // shrink keeps the spare tail
    EXPECT_EQ(a.dataAllocated, 65536 + 65536 - 8);
    ArrayDispose(&a);
}

TEST_F(ArrayTest, IndexesOutsideTheItemsGiveNull) {
    Append({10, 20});
    EXPECT_EQ(ArrayGetItemPtr(&ints, 0), nullptr);
    EXPECT_EQ(ArrayGetItemPtr(&ints, 3), nullptr);
    EXPECT_NE(ArrayGetItemPtr(&ints, 2), nullptr);
}

TEST_F(ArrayTest, LockRefusesChangesAndGatesLockedPointers) {
    Append({1, 2, 3});
    EXPECT_EQ(ArrayGetLockedItemPtr(&ints, 1), nullptr);
    ArrayLock(&ints);
    int v = 9;
    EXPECT_EQ(ArrayAppendItem(&ints, &v), 0u);
    EXPECT_EQ(ArrayInsertItems(&ints, 1, 1, &v), 0u);
    ArrayDeleteItems(&ints, 1, 1);
    EXPECT_EQ(Contents(&ints), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(ArrayGetLockedItemPtr(&ints, 1), ArrayGetItemPtr(&ints, 1));
    ArrayUnlock(&ints);
    ArrayUnlock(&ints);  // never below zero
    EXPECT_EQ(ints.lockCount, 0);
    ArrayDeleteItems(&ints, 1, 1);
    EXPECT_EQ(Contents(&ints), (std::vector<int>{2, 3}));
}

struct DeleteCase {
    uint32_t count;
    uint32_t index;
    std::vector<int> left;
};
class ArrayDeleteTest : public ::testing::TestWithParam<DeleteCase> {};

TEST_P(ArrayDeleteTest, RemovesTheRunCutAtTheEnd) {
    Array a;
    ArrayInit(sizeof(int), nullptr, false, &a);
    for (int v = 1; v <= 5; v++) ArrayAppendItem(&a, &v);
    ArrayDeleteItems(&a, GetParam().count, GetParam().index);
    EXPECT_EQ(Contents(&a), GetParam().left);
    EXPECT_EQ(a.dataStored, int32_t(GetParam().left.size() * sizeof(int)));
    ArrayDispose(&a);
}
INSTANTIATE_TEST_SUITE_P(Cases, ArrayDeleteTest,
                         ::testing::Values(DeleteCase{2, 2, {1, 4, 5}}, DeleteCase{9, 4, {1, 2, 3}},
                                           DeleteCase{1, kArrayLastItem, {1, 2, 3, 4}},
                                           DeleteCase{1, 0, {1, 2, 3, 4, 5}}, DeleteCase{1, 6, {1, 2, 3, 4, 5}},
                                           DeleteCase{5, 1, {}}));

struct InsertCase {
    uint32_t count;
    uint32_t index;
    uint32_t position;
    std::vector<int> after;
};
class ArrayInsertTest : public ::testing::TestWithParam<InsertCase> {};

TEST_P(ArrayInsertTest, InsertsCopiesAtTheClampedIndex) {
    Array a;
    ArrayInit(sizeof(int), nullptr, false, &a);
    for (int v = 1; v <= 3; v++) ArrayAppendItem(&a, &v);
    int seven = 7;
    EXPECT_EQ(ArrayInsertItems(&a, GetParam().count, GetParam().index, &seven), GetParam().position);
    EXPECT_EQ(Contents(&a), GetParam().after);
    ArrayDispose(&a);
}
INSTANTIATE_TEST_SUITE_P(Cases, ArrayInsertTest,
                         ::testing::Values(InsertCase{1, 0, 1, {7, 1, 2, 3}}, InsertCase{2, 2, 2, {1, 7, 7, 2, 3}},
                                           InsertCase{1, 4, 4, {1, 2, 3, 7}}, InsertCase{1, 99, 4, {1, 2, 3, 7}},
                                           InsertCase{0, 1, 0, {1, 2, 3}}));

TEST(ArraySortedTest, SortedInsertPlacesEqualItemsBeforeTheFoundOne) {
    Array a;
    ArrayInit(sizeof(Tagged), CompareTagged, true, &a);
    EXPECT_EQ(ArrayInsertItems(&a, 1, 0, nullptr), 0u);  // keepSorted needs an item
    struct Step {
        Tagged item;
        uint32_t position;
    };
    const Step steps[] = {{{5, 0}, 1}, {{1, 1}, 1}, {{9, 2}, 3}, {{5, 3}, 2}, {{7, 4}, 4}, {{0, 5}, 1}};
    for (const Step& s : steps) EXPECT_EQ(ArrayAppendItem(&a, &s.item), s.position) << s.item.key;
    std::vector<std::pair<int, int>> got;
    for (uint32_t i = 1; i <= a.itemCount; i++) {
        auto* t = static_cast<Tagged*>(ArrayGetItemPtr(&a, i));
        got.emplace_back(t->key, t->tag);
    }
    EXPECT_EQ(got, (std::vector<std::pair<int, int>>{{0, 5}, {1, 1}, {5, 3}, {5, 0}, {7, 4}, {9, 2}}));
    ArrayDispose(&a);
}

TEST(ArraySortedTest, ShellSortOrdersEveryLengthAroundTheGapThresholds) {
    for (uint32_t n : {0u, 1u, 2u, 17u, 18u, 40u, 121u, 1000u}) {
        Array a;
        ArrayInit(sizeof(int), CompareInts, false, &a);
        std::vector<int> values(n);
        for (uint32_t i = 0; i < n; i++) values[i] = int((i * 7919u) % 257u);
        for (int v : values) ArrayAppendItem(&a, &v);
        ArraySort(&a);
        std::sort(values.begin(), values.end());
        EXPECT_EQ(Contents(&a), values) << n;
        if (n >= 2) {
            EXPECT_TRUE(a.isSorted);
        }
        ArrayDispose(&a);
    }
}

TEST(ArraySortedTest, UnsortedKeepSortedArrayIsSortedBeforeInsert) {
    Array a;
    ArrayInit(sizeof(int), CompareInts, false, &a);
    for (int v : {4, 2, 8}) ArrayAppendItem(&a, &v);
    a.keepSorted = 1;  // switched on over unsorted contents
    int five = 5;
    EXPECT_EQ(ArrayInsertItems(&a, 1, 0, &five), 3u);
    EXPECT_EQ(Contents(&a), (std::vector<int>{2, 4, 5, 8}));
    ArrayDispose(&a);
}

TEST(ArrayLifecycleTest, DisposeOfNeverGrownArrayLeavesAllZeroRecord) {
    Array a;
    ArrayInit(12, nullptr, true, &a);
    EXPECT_FALSE(a.keepSorted);  // no compare procedure
    ArrayDispose(&a);
    Array zero{};
    EXPECT_EQ(std::memcmp(&a, &zero, sizeof a), 0);
    int v = 1;
    EXPECT_EQ(ArrayAppendItem(&a, &v), 0u);  // wrong magic
    EXPECT_EQ(ArrayInit(4, nullptr, false, nullptr), supParamErr);
}

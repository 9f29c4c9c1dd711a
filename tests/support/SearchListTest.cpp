// Search lists and the string catalog: sharing, growth, evaluation order,
// numeric operators and refused nesting.
#include "support/SearchList.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

struct CatalogFixture : ::testing::Test {
    StringCatalog catalog;
    void SetUp() override { ASSERT_EQ(StringCatalogInit(&catalog, kStringCatalogShare), 0); }
    void TearDown() override { StringCatalogDispose(&catalog); }
};

TEST_F(CatalogFixture, SharedStringSurvivesItsFirstRelease) {
    int32_t a = 0, b = 0;
    ASSERT_EQ(StringCatalogAdd(&catalog, "hello", 5, &a), 0);
    ASSERT_EQ(StringCatalogAdd(&catalog, "hello", 5, &b), 0);
    EXPECT_EQ(a, b);
    ASSERT_EQ(StringCatalogRelease(&catalog, a), 0);
    const void *p = nullptr;
    uint32_t length = 0;
    EXPECT_EQ(StringCatalogGet(&catalog, a, &p, &length), -50);  // not locked
    StringCatalogLock(&catalog);
    ASSERT_EQ(StringCatalogGet(&catalog, a, &p, &length), 0);
    EXPECT_EQ(std::memcmp(p, "hello", 5), 0);
    EXPECT_EQ(StringCatalogRelease(&catalog, a), -50);  // refused while locked
    StringCatalogUnlock(&catalog);
    ASSERT_EQ(StringCatalogRelease(&catalog, a), 0);
    StringCatalogLock(&catalog);
    EXPECT_EQ(StringCatalogGet(&catalog, a, &p, &length), -50);  // released now
    StringCatalogUnlock(&catalog);
}

TEST_F(CatalogFixture, FiftyFirstStringGrowsTheTableTo100) {
    int32_t index = 0;
    for (int i = 0; i < 50; ++i) {
        std::string s = "s" + std::to_string(i);
        ASSERT_EQ(StringCatalogAdd(&catalog, s.data(), uint32_t(s.size()), &index), 0);
    }
    EXPECT_EQ(catalog.entryCount, 50);
    ASSERT_EQ(StringCatalogAdd(&catalog, "last", 4, &index), 0);
    EXPECT_EQ(index, 51);
    EXPECT_EQ(catalog.entryCount, 100);
    EXPECT_EQ(MemHandleGetSize(catalog.entries), 100u * 8u);
}

TEST_F(CatalogFixture, CompactionKeepsLiveStringsAndReusesEntries) {
    std::vector<int32_t> kept;
    std::string big(100, 'x');
    // 100 strings of 100 bytes, every other released: the used bytes pass the
    // grow step (8192) and half of them are garbage.
    for (int i = 0; i < 100; ++i) {
        big[0] = char(i);
        int32_t index;
        ASSERT_EQ(StringCatalogAdd(&catalog, big.data(), uint32_t(big.size()), &index), 0);
        if (i % 2) ASSERT_EQ(StringCatalogRelease(&catalog, index), 0);
        else kept.push_back(index);
    }
    int32_t index;
    ASSERT_EQ(StringCatalogAdd(&catalog, "new", 3, &index), 0);
    // Without compaction all 10003 bytes would still be in use.
    EXPECT_LT(MemHandleGetSize(catalog.storage) - catalog.room, 10003u - 1000u);
    StringCatalogLock(&catalog);
    for (std::size_t k = 0; k < kept.size(); ++k) {
        const void *p;
        uint32_t length;
        ASSERT_EQ(StringCatalogGet(&catalog, kept[k], &p, &length), 0);
        EXPECT_EQ(length, 100u);
        EXPECT_EQ(static_cast<const char *>(p)[0], char(2 * k));
    }
    StringCatalogUnlock(&catalog);
}

// Callback: the term's first data byte is its truth; counts the calls.
OSStatus ByteTruth(const SearchTermInfo *term, SupportWord, SupportWord, void *refCon, bool *outResult) {
    ++*static_cast<int *>(refCon);
    *outResult = static_cast<const uint8_t *>(term->data)[0] != 0;
    return 0;
}

struct ListFixture : ::testing::Test {
    std::vector<SearchList *> lists;
    SearchList *make(uint32_t flags) {
        SearchList *list = nullptr;
        EXPECT_EQ(SearchListCreate(flags, &list), 0);
        lists.push_back(list);
        return list;
    }
    void add(SearchList *list, uint8_t truth) { ASSERT_EQ(SearchListAddTerm(list, -1, 1, 7, &truth, 1), 0); }
    void TearDown() override {
        for (auto *l : lists) SearchListRelease(l);
    }
};

TEST_F(ListFixture, OrAndStopEarlyAndEmptyIsFalse) {
    struct Case { uint32_t flags; uint8_t first, second; int calls; bool result; } cases[] = {
        {kSearchListOr, 1, 0, 1, true}, {0, 0, 1, 1, false}, {kSearchListOr, 0, 1, 2, true}, {0, 1, 1, 2, true}};
    for (auto &c : cases) {
        SearchList *list = make(c.flags);
        add(list, c.first);
        add(list, c.second);
        int calls = 0;
        bool result = !c.result;
        ASSERT_EQ(SearchListEvaluate(list, 0, 0, ByteTruth, &calls, &result), 0);
        EXPECT_EQ(calls, c.calls);
        EXPECT_EQ(result, c.result);
    }
    int calls = 0;
    bool result = true;
    ASSERT_EQ(SearchListEvaluate(make(0), 0, 0, ByteTruth, &calls, &result), 0);
    EXPECT_FALSE(result);
}

TEST_F(ListFixture, SelfInclusionAndCyclesAreRefused) {
    SearchList *a = make(0), *b = make(0);
    EXPECT_EQ(SearchListAppendSubList(a, 1, a), -50);
    ASSERT_EQ(SearchListAppendSubList(a, 1, b), 0);
    EXPECT_EQ(SearchListAppendSubList(b, 1, a), -50);
    EXPECT_EQ(SearchListAppendSubList(a, 0, b), -50);  // operator bit 0 missing
}

TEST_F(ListFixture, NestingDeeperThan64IsRefused) {
    SearchList *inner = make(0);
    add(inner, 1);
    OSStatus err = 0;
    int depth = 1;
    while (!err && depth < 100) {
        SearchList *outer = make(0);
        err = SearchListAppendSubList(outer, 1, inner);
        if (!err) inner = outer, ++depth;
    }
    EXPECT_EQ(err, -50);
    EXPECT_EQ(depth, kSearchListMaxDepth);
    int calls = 0;
    bool result = false;
    ASSERT_EQ(SearchListEvaluate(inner, 0, 0, ByteTruth, &calls, &result), 0);
    EXPECT_TRUE(result);
}

TEST_F(ListFixture, SharedSubListOutlivesOneParent) {
    SearchList *sub = make(0), *p1 = make(0), *p2 = make(0);
    add(sub, 1);
    ASSERT_EQ(SearchListAppendSubList(p1, 1, sub), 0);
    ASSERT_EQ(SearchListAppendSubList(p2, 1, sub), 0);
    SearchListRelease(p1);
    lists.erase(lists.begin() + 1);
    int calls = 0;
    bool result = false;
    ASSERT_EQ(SearchListEvaluate(p2, 0, 0, ByteTruth, &calls, &result), 0);
    EXPECT_TRUE(result);
    EXPECT_EQ(sub->magic, kSearchListMagic);
}

TEST(SearchListNumbers, OperatorsAndNegation) {
    struct Case { uint32_t op; uint64_t value; bool result; } cases[] = {
        {256, 5, true}, {256, 10, true}, {512, 5, false}, {512, 10, false}, {512, 7, true},
        {256 | kSearchNegate, 11, true}, {256 | kSearchNegate, 7, false}, {1, 5, true}, {16, 6, true},
        {32, 5, true}, {64, 4, true}, {128, 6, false}};
    for (auto &c : cases) {
        bool result = !c.result;
        ASSERT_EQ(SearchListCompareNumbers(c.op, c.value, 5, 10, &result), 0);
        EXPECT_EQ(result, c.result) << c.op << " " << c.value;
    }
    bool r;
    EXPECT_EQ(SearchListCompareNumbers(2, 1, 1, 1, &r), -50);
}

OSStatus ReadRange(const SearchTermInfo *term, SupportWord, SupportWord, void *refCon, bool *outResult) {
    uint8_t block[kRangeBlockSize + 1];
    // A misaligned copy: bounds are read byte-wise.
    OSStatus err = SearchListCopyRangeData(term, block + 1);
    if (err) return err;
    *static_cast<uint64_t *>(refCon) = RangeBoundHigh(block + 1);
    *outResult = RangeBoundLow(block + 1) == RangeBoundHigh(block + 1);
    return 0;
}

TEST_F(ListFixture, NumberTermsCarryARangeBlock) {
    SearchList *list = make(0);
    ASSERT_EQ(SearchListAddNumberTerm(list, 256, 3, 0x1122334455667788ull), 0);
    EXPECT_EQ(SearchListAddNumberTerm(list, 2, 3, 1), -50);
    uint64_t high = 0;
    bool result = false;
    ASSERT_EQ(SearchListEvaluate(list, 0, 0, ReadRange, &high, &result), 0);
    EXPECT_TRUE(result);
    EXPECT_EQ(high, 0x1122334455667788ull);
    SearchTermInfo info;
    EXPECT_EQ(SearchListGetTerm(list, 0, &info), -50);  // only during an evaluation
}

}  // namespace

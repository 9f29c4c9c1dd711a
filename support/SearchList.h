// Search lists and the string catalog.
//
// A StringCatalog keeps byte strings in one growing block with a table of
// 1-based entries; released entries are reclaimed by compaction once a sixth
// of the used bytes is garbage. With kStringCatalogShare equal strings share
// one entry and a reference count.
//
// A SearchList is a reference-counted node of terms combined with AND or OR
// (kSearchListOr); a term tests one item property through the caller's
// callback, or is a sub-list. Term data lives in the list's catalog and stays
// valid for a whole evaluation. A sub-list that would make a cycle is
// refused, and so is nesting deeper than kSearchListMaxDepth.
#pragma once

#include "support/SupportBase.h"
#include "support/SupportFrame.h"

#include <cstdint>

constexpr uint32_t kStringCatalogMagic = FourCC("strc");
constexpr uint32_t kSearchListMagic = FourCC("SLst");
constexpr uint32_t kStringCatalogShare = 1;
constexpr uint32_t kSearchListOr = 1;
constexpr int kSearchListMaxDepth = 64;
constexpr uint32_t kSearchNegate = 0x2000000;  // operator bit: negate the comparison
constexpr uint32_t kRangeBlockSize = 68;

struct StringCatalog {
    uint32_t magic;
    uint32_t flags;
    MemHandle entries;    // {int32 offset, int32 length} per entry
    MemHandle refCounts;  // uint32 per entry, only with sharing
    MemHandle storage;
    int32_t entryCount;
    int32_t firstFree;
    uint32_t room;
    uint32_t growStep;
    int32_t lockCount;
    uint32_t garbage;
};

OSStatus StringCatalogInit(StringCatalog* catalog, uint32_t flags);
void StringCatalogDispose(StringCatalog* catalog);
OSStatus StringCatalogLock(StringCatalog* catalog);
OSStatus StringCatalogUnlock(StringCatalog* catalog);
OSStatus StringCatalogAdd(StringCatalog* catalog, const void* bytes, uint32_t length, int32_t* outIndex);
// Only while locked; index 0 gives null outputs.
OSStatus StringCatalogGet(StringCatalog* catalog, int32_t index, const void** outPointer, uint32_t* outLength);
OSStatus StringCatalogRelease(StringCatalog* catalog, int32_t index);

struct SearchList;

struct SearchTerm {
    uint32_t property;
    uint32_t op;
    uint8_t isSubList;
    uint8_t spare1;
    uint8_t enabled;
    uint8_t spare2;
    uint32_t dataLength;
    SupportWord data;  // catalog index, sub-list pointer, or the value itself
};

struct SearchTermInfo {
    uint32_t property;
    uint32_t op;
    bool isSubList;
    bool enabled;
    const void* data;  // the term's bytes, or the SearchList
    uint32_t dataLength;
};

struct SearchList {
    uint32_t magic;
    int32_t refCount;
    int32_t useCount;
    uint32_t flags;
    int32_t termCount;
    int32_t termCapacity;
    StringCatalog catalog;
    SearchTerm* terms;
};

// Sets *outResult for one term of one item.
typedef OSStatus (*SearchListCallback)(const SearchTermInfo* term, SupportWord a, SupportWord b, void* refCon,
                                       bool* outResult);

OSStatus SearchListCreate(uint32_t flags, SearchList** outList);
void SearchListRelease(SearchList* list);
// index: 0-based position, -1 appends.
OSStatus SearchListAddTerm(SearchList* list, int32_t index, uint32_t op, uint32_t property, const void* data,
                           uint32_t length);
OSStatus SearchListAddUnicodeTerm(SearchList* list, uint32_t op, uint32_t property, const uint16_t* text);
OSStatus SearchListAddNumberTerm(SearchList* list, uint32_t op, uint32_t property, uint64_t value);
OSStatus SearchListAddSubList(SearchList* list, int32_t index, uint32_t op, SearchList* subList);
OSStatus SearchListAppendSubList(SearchList* list, uint32_t op, SearchList* subList);
OSStatus SearchListGetTerm(SearchList* list, int32_t index, SearchTermInfo* outInfo);
OSStatus SearchListCopyRangeData(const SearchTermInfo* info, void* out);
OSStatus SearchListEvaluate(SearchList* list, SupportWord a, SupportWord b, SearchListCallback callback, void* refCon,
                            bool* outResult);
OSStatus SearchListCompareNumbers(uint32_t op, uint64_t value, uint64_t low, uint64_t high, bool* outResult);
uint64_t RangeBoundLow(const void* block);
uint64_t RangeBoundHigh(const void* block);

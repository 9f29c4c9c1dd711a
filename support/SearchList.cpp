#include "support/SearchList.h"

#include <cstring>

namespace {

constexpr int32_t kFreeEntry = INT32_MIN;            // 0x80000000
constexpr int32_t kReleasedEntry = INT32_MIN + 1;    // 0x80000001
constexpr int32_t kEntryGrowth = 50;
constexpr int32_t kTermGrowth = 3;

struct Entry {
    int32_t offset;
    int32_t length;
};

Entry* Entries(StringCatalog* c) { return c->entries ? static_cast<Entry*>(c->entries->data) : nullptr; }
uint32_t* RefCounts(StringCatalog* c) { return c->refCounts ? static_cast<uint32_t*>(c->refCounts->data) : nullptr; }
uint8_t* Storage(StringCatalog* c) { return c->storage ? static_cast<uint8_t*>(c->storage->data) : nullptr; }
uint32_t Used(StringCatalog* c) { return MemHandleGetSize(c->storage) - c->room; }
bool Sharing(StringCatalog* c) { return c->flags & kStringCatalogShare; }
bool Live(const Entry& e) { return e.offset >= 0 && e.length >= 1; }

int32_t FindShared(StringCatalog* c, const void* bytes, uint32_t length) {
    Entry* entries = Entries(c);
    for (int32_t i = 0; i < c->entryCount; ++i)
        if (Live(entries[i]) && uint32_t(entries[i].length) == length &&
            std::memcmp(Storage(c) + entries[i].offset, bytes, length) == 0)
            return i + 1;
    return 0;
}

void Compact(StringCatalog* c) {
    uint32_t used = Used(c);
    if (c->garbage == 0 || used <= c->growStep || used / c->garbage >= 6) return;
    uint32_t size = used + c->growStep - c->garbage;
    MemHandle store = MemHandleNew(size);
    if (!store) return;
    uint8_t* to = static_cast<uint8_t*>(store->data);
    uint32_t at = 0;
    Entry* entries = Entries(c);
    for (int32_t i = 0; i < c->entryCount; ++i) {
        Entry& e = entries[i];
        if (Live(e)) {
            std::memcpy(to + at, Storage(c) + e.offset, uint32_t(e.length));
            e.offset = int32_t(at);
            at += uint32_t(e.length);
        } else if (e.offset == kReleasedEntry) {
            e = {kFreeEntry, c->firstFree};
            c->firstFree = i + 1;
        }
    }
    MemHandleDispose(c->storage);
    c->storage = store;
    c->garbage = 0;
    c->room = c->growStep;
}

OSStatus GrowEntries(StringCatalog* c) {
    int32_t delta = kEntryGrowth * int32_t(sizeof(Entry));
    OSStatus err = MemHandleGrowBy(&c->entries, delta);
    if (err) return err;
    if (Sharing(c)) {
        err = MemHandleGrowBy(&c->refCounts, kEntryGrowth * int32_t(sizeof(uint32_t)));
        if (err) {
            MemHandleGrowBy(&c->entries, -delta);
            return err;
        }
    }
    Entry* entries = Entries(c);
    for (int32_t i = 0; i < kEntryGrowth; ++i) {
        int32_t index = c->entryCount + i + 1;
        entries[index - 1] = {kFreeEntry, i + 1 < kEntryGrowth ? index + 1 : c->firstFree};
    }
    c->firstFree = c->entryCount + 1;
    c->entryCount += kEntryGrowth;
    return supNoErr;
}

OSStatus MakeRoom(StringCatalog* c, uint32_t length) {
    if (length <= c->room) return supNoErr;
    uint32_t grow = length > c->growStep ? length : c->growStep;
    if (grow > uint32_t(INT32_MAX) || MemHandleGetSize(c->storage) > uint32_t(INT32_MAX) - grow) return supMemFullErr;
    OSStatus err = MemHandleGrowBy(&c->storage, int32_t(grow));
    if (err) return err;
    c->room += grow;
    if (c->growStep < 8192) c->growStep *= 2;
    return supNoErr;
}

bool ValidIndex(StringCatalog* c, int32_t index) { return index >= 1 && index <= c->entryCount; }

}  // namespace

OSStatus StringCatalogInit(StringCatalog* catalog, uint32_t flags) {
    if (!catalog) return supParamErr;
    std::memset(catalog, 0, sizeof *catalog);
    catalog->magic = kStringCatalogMagic;
    catalog->flags = flags;
    catalog->growStep = 512;
    return supNoErr;
}

void StringCatalogDispose(StringCatalog* catalog) {
    if (!catalog || catalog->magic != kStringCatalogMagic) return;
    MemHandleDispose(catalog->entries);
    MemHandleDispose(catalog->refCounts);
    MemHandleDispose(catalog->storage);
    std::memset(catalog, 0, sizeof *catalog);
}

OSStatus StringCatalogLock(StringCatalog* catalog) {
    if (!catalog || catalog->magic != kStringCatalogMagic) return supParamErr;
    catalog->lockCount++;
    return supNoErr;
}

OSStatus StringCatalogUnlock(StringCatalog* catalog) {
    if (!catalog || catalog->magic != kStringCatalogMagic || catalog->lockCount <= 0) return supParamErr;
    catalog->lockCount--;
    return supNoErr;
}

OSStatus StringCatalogAdd(StringCatalog* c, const void* bytes, uint32_t length, int32_t* outIndex) {
    if (!outIndex) return supParamErr;
    *outIndex = 0;
    if (!c || c->magic != kStringCatalogMagic || c->lockCount > 0) return supParamErr;
    if (length == 0) return supNoErr;
    if (!bytes || length > uint32_t(INT32_MAX)) return supParamErr;
    if (Sharing(c)) {
        if (int32_t found = FindShared(c, bytes, length)) {
            RefCounts(c)[found - 1]++;
            *outIndex = found;
            return supNoErr;
        }
    }
    Compact(c);
    if (c->firstFree == 0) {
        if (OSStatus err = GrowEntries(c)) return err;
    }
    int32_t index = c->firstFree;
    Entry& e = Entries(c)[index - 1];
    c->firstFree = e.length;
    if (OSStatus err = MakeRoom(c, length)) {
        Entries(c)[index - 1] = {kFreeEntry, c->firstFree};
        c->firstFree = index;
        return err;
    }
    uint32_t at = Used(c);
    std::memcpy(Storage(c) + at, bytes, length);
    c->room -= length;
    Entries(c)[index - 1] = {int32_t(at), int32_t(length)};
    if (Sharing(c)) RefCounts(c)[index - 1] = 1;
    *outIndex = index;
    return supNoErr;
}

OSStatus StringCatalogGet(StringCatalog* c, int32_t index, const void** outPointer, uint32_t* outLength) {
    if (outPointer) *outPointer = nullptr;
    if (outLength) *outLength = 0;
    if (!c || c->magic != kStringCatalogMagic || c->lockCount <= 0) return supParamErr;
    if (index == 0) return supNoErr;
    if (!ValidIndex(c, index) || !Live(Entries(c)[index - 1])) return supParamErr;
    const Entry& e = Entries(c)[index - 1];
    if (outPointer) *outPointer = Storage(c) + e.offset;
    if (outLength) *outLength = uint32_t(e.length);
    return supNoErr;
}

OSStatus StringCatalogRelease(StringCatalog* c, int32_t index) {
    if (!c || c->magic != kStringCatalogMagic || c->lockCount > 0) return supParamErr;
    if (index == 0) return supNoErr;
    if (!ValidIndex(c, index) || !Live(Entries(c)[index - 1])) return supParamErr;
    if (Sharing(c) && --RefCounts(c)[index - 1] > 0) return supNoErr;
    Entry& e = Entries(c)[index - 1];
    c->garbage += uint32_t(e.length);
    e.offset = kReleasedEntry;
    return supNoErr;
}

// ---- search lists --------------------------------------------------------------

namespace {

bool ValidList(const SearchList* list) { return list && list->magic == kSearchListMagic; }

// Whether `inner` is `outer` or holds it at any depth.
bool Holds(const SearchList* inner, const SearchList* outer, int depth) {
    if (inner == outer) return true;
    if (depth > kSearchListMaxDepth) return true;
    for (int32_t i = 0; i < inner->termCount; ++i)
        if (inner->terms[i].isSubList &&
            Holds(reinterpret_cast<const SearchList*>(inner->terms[i].data), outer, depth + 1))
            return true;
    return false;
}

int Depth(const SearchList* list) {
    int deepest = 0;
    for (int32_t i = 0; i < list->termCount; ++i)
        if (list->terms[i].isSubList) {
            int d = Depth(reinterpret_cast<const SearchList*>(list->terms[i].data));
            if (d > deepest) deepest = d;
        }
    return deepest + 1;
}

OSStatus InsertTerm(SearchList* list, int32_t index, const SearchTerm& term) {
    if (list->termCount == list->termCapacity) {
        int32_t capacity = list->termCapacity + kTermGrowth;
        auto* terms = static_cast<SearchTerm*>(MemAllocClear(size_t(capacity) * sizeof(SearchTerm)));
        if (!terms) return supMemFullErr;
        if (list->terms) std::memcpy(terms, list->terms, size_t(list->termCount) * sizeof(SearchTerm));
        MemFree(list->terms);
        list->terms = terms;
        list->termCapacity = capacity;
    }
    if (index < 0 || index > list->termCount) index = list->termCount;
    std::memmove(list->terms + index + 1, list->terms + index, size_t(list->termCount - index) * sizeof(SearchTerm));
    list->terms[index] = term;
    list->termCount++;
    return supNoErr;
}

void BeginUse(SearchList* list) {
    if (list->useCount++ == 0) StringCatalogLock(&list->catalog);
    for (int32_t i = 0; i < list->termCount; ++i)
        if (list->terms[i].isSubList) BeginUse(reinterpret_cast<SearchList*>(list->terms[i].data));
}

void EndUse(SearchList* list) {
    for (int32_t i = 0; i < list->termCount; ++i)
        if (list->terms[i].isSubList) EndUse(reinterpret_cast<SearchList*>(list->terms[i].data));
    if (--list->useCount == 0) StringCatalogUnlock(&list->catalog);
}

OSStatus Evaluate(SearchList* list, SupportWord a, SupportWord b, SearchListCallback callback, void* refCon,
                  bool* outResult, int depth) {
    if (depth > kSearchListMaxDepth) return supParamErr;
    *outResult = false;
    bool isOr = list->flags & kSearchListOr;
    for (int32_t i = 0; i < list->termCount; ++i) {
        SearchTermInfo info;
        OSStatus err = SearchListGetTerm(list, i, &info);
        if (err) return err;
        if (!info.enabled) continue;
        if (info.isSubList)
            err = Evaluate(const_cast<SearchList*>(static_cast<const SearchList*>(info.data)), a, b, callback, refCon,
                           outResult, depth + 1);
        else
            err = callback(&info, a, b, refCon, outResult);
        if (err) return err;
        if (*outResult == isOr) break;
    }
    return supNoErr;
}

void StoreBound(uint8_t* at, uint64_t base, uint64_t count, uint64_t unit) {
    std::memcpy(at, &base, 8);
    std::memcpy(at + 8, &count, 8);
    std::memcpy(at + 16, &unit, 8);
}

uint64_t ReadBound(const uint8_t* at) {
    uint64_t base, count, unit;
    std::memcpy(&base, at, 8);
    std::memcpy(&count, at + 8, 8);
    std::memcpy(&unit, at + 16, 8);
    return base + count * unit;
}

}  // namespace

OSStatus SearchListCreate(uint32_t flags, SearchList** outList) {
    if (!outList) return supParamErr;
    *outList = nullptr;
    auto* list = static_cast<SearchList*>(MemAllocClear(sizeof(SearchList)));
    if (!list) return supMemFullErr;
    list->magic = kSearchListMagic;
    list->refCount = 1;
    list->flags = flags;
    StringCatalogInit(&list->catalog, 0);
    *outList = list;
    return supNoErr;
}

void SearchListRelease(SearchList* list) {
    if (!ValidList(list) || --list->refCount > 0) return;
    for (int32_t i = 0; i < list->termCount; ++i)
        if (list->terms[i].isSubList) SearchListRelease(reinterpret_cast<SearchList*>(list->terms[i].data));
    MemFree(list->terms);
    StringCatalogDispose(&list->catalog);
    std::memset(list, 0, sizeof *list);
    MemFree(list);
}

OSStatus SearchListAddTerm(SearchList* list, int32_t index, uint32_t op, uint32_t property, const void* data,
                           uint32_t length) {
    if (!ValidList(list) || (length && !data) || length > uint32_t(INT32_MAX) - 3) return supParamErr;
    SearchTerm term{property, op, 0, 0, 1, 0, length, 0};
    if (length) {
        uint32_t padded = (length + 3) & ~3u;
        auto* copy = static_cast<uint8_t*>(MemAllocClear(padded));
        if (!copy) return supMemFullErr;
        std::memcpy(copy, data, length);
        int32_t entry = 0;
        OSStatus err = StringCatalogAdd(&list->catalog, copy, padded, &entry);
        MemFree(copy);
        if (err) return err;
        term.data = SupportWord(entry);
    } else {
        term.data = reinterpret_cast<SupportWord>(data);
    }
    OSStatus err = InsertTerm(list, index, term);
    if (err && length) StringCatalogRelease(&list->catalog, int32_t(term.data));
    return err;
}

OSStatus SearchListAddUnicodeTerm(SearchList* list, uint32_t op, uint32_t property, const uint16_t* text) {
    if (!text || (op & 15) == 0) return supParamErr;
    uint16_t units;
    std::memcpy(&units, text, 2);
    return SearchListAddTerm(list, -1, op, property, text, 2u + 2u * units);
}

OSStatus SearchListAddNumberTerm(SearchList* list, uint32_t op, uint32_t property, uint64_t value) {
    if ((op & 0x3F1) == 0) return supParamErr;
    uint8_t block[kRangeBlockSize] = {};
    StoreBound(block, value, 0, 1);
    StoreBound(block + 24, value, 0, 1);
    return SearchListAddTerm(list, -1, op, property, block, sizeof block);
}

OSStatus SearchListAddSubList(SearchList* list, int32_t index, uint32_t op, SearchList* subList) {
    if (!(op & 1) || !ValidList(list) || !ValidList(subList)) return supParamErr;
    // A list inside itself would recurse for ever; very deep nesting is refused too.
    if (Holds(subList, list, 0) || Depth(subList) + 1 > kSearchListMaxDepth) return supParamErr;
    SearchTerm term{0, op, 1, 0, 1, 0, 0, reinterpret_cast<SupportWord>(subList)};
    OSStatus err = InsertTerm(list, index, term);
    if (!err) subList->refCount++;
    return err;
}

OSStatus SearchListAppendSubList(SearchList* list, uint32_t op, SearchList* subList) {
    return SearchListAddSubList(list, -1, op, subList);
}

OSStatus SearchListGetTerm(SearchList* list, int32_t index, SearchTermInfo* outInfo) {
    if (!ValidList(list) || !outInfo || list->useCount <= 0 || index < 0 || index >= list->termCount)
        return supParamErr;
    const SearchTerm& t = list->terms[index];
    *outInfo = {t.property, t.op, t.isSubList != 0, t.enabled != 0, nullptr, t.dataLength};
    if (t.isSubList) {
        outInfo->data = reinterpret_cast<const void*>(t.data);
        return supNoErr;
    }
    if (t.dataLength == 0) {
        outInfo->data = reinterpret_cast<const void*>(t.data);
        return supNoErr;
    }
    return StringCatalogGet(&list->catalog, int32_t(t.data), &outInfo->data, nullptr);
}

OSStatus SearchListCopyRangeData(const SearchTermInfo* info, void* out) {
    if (!info || !out || info->isSubList || info->dataLength != kRangeBlockSize || !info->data) return supParamErr;
    std::memcpy(out, info->data, kRangeBlockSize);
    return supNoErr;
}

OSStatus SearchListEvaluate(SearchList* list, SupportWord a, SupportWord b, SearchListCallback callback, void* refCon,
                            bool* outResult) {
    if (!ValidList(list) || !callback || !outResult) return supParamErr;
    BeginUse(list);
    OSStatus err = Evaluate(list, a, b, callback, refCon, outResult, 1);
    EndUse(list);
    return err;
}

OSStatus SearchListCompareNumbers(uint32_t op, uint64_t value, uint64_t low, uint64_t high, bool* outResult) {
    if (!outResult) return supParamErr;
    bool r;
    switch (op & 0xFFFFFF) {
    case 1: r = value == low; break;
    case 16: r = value > low; break;
    case 32: r = value >= low; break;
    case 64: r = value < low; break;
    case 128: r = value <= low; break;
    case 256: r = low <= value && value <= high; break;
    case 512: r = low < value && value < high; break;
    default: return supParamErr;
    }
    *outResult = (op & kSearchNegate) ? !r : r;
    return supNoErr;
}

uint64_t RangeBoundLow(const void* block) { return block ? ReadBound(static_cast<const uint8_t*>(block)) : 0; }
uint64_t RangeBoundHigh(const void* block) {
    return block ? ReadBound(static_cast<const uint8_t*>(block) + 24) : 0;
}

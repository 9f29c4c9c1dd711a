#include "support/Array.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr uint32_t kArrayMagic = FourCC("aray");

bool Valid(const Array* a) { return a && a->magic == kArrayMagic; }

char* ItemAt(Array* a, uint32_t n) {  // n is 1-based and known to be in range
    return static_cast<char*>(a->itemsHandle->data) + size_t(n - 1) * a->itemSize;
}

void CopyItem(void* to, const void* from, uint32_t size) {
    if (size == 4)
        std::memcpy(to, from, 4);  // one word
    else
        std::memmove(to, from, size);
}

OSStatus ArraySetAllocated(Array* a, int64_t bytes) {
    if (bytes == a->dataAllocated) return supNoErr;
    if (bytes < 0 || bytes > INT32_MAX) return supMemFullErr;
    if (a->itemsHandle) {
        OSStatus err = MemHandleSetSize(a->itemsHandle, uint32_t(bytes));
        if (err) return err;
    } else {
        a->itemsHandle = MemHandleNewClear(uint32_t(bytes));
        if (!a->itemsHandle) return supMemFullErr;
    }
    a->dataAllocated = int32_t(bytes);
    return supNoErr;
}

OSStatus ArrayResize(Array* a, int64_t delta) {
    int64_t newCount = int64_t(a->itemCount) + delta;
    int64_t newBytes = newCount * a->itemSize;
    if (newCount < 0 || newBytes > INT32_MAX) return supMemFullErr;
    if (newBytes > a->dataAllocated) {
        int64_t needed = delta * a->itemSize;
        int64_t extra = std::max<int64_t>(needed, std::min<int64_t>(std::max<int64_t>(a->dataAllocated, needed), 65536));
        OSStatus err = ArraySetAllocated(a, a->dataAllocated + extra);
        if (err) {
            err = ArraySetAllocated(a, newBytes);
            if (err) return err;
        }
    } else if (delta < 0) {
        OSStatus err = ArraySetAllocated(a, newBytes + (a->dataAllocated - a->dataStored));
        if (err) return err;
    }
    a->itemCount = uint32_t(newCount);
    a->dataStored = int32_t(newBytes);
    return supNoErr;
}

void ArrayMoveItems(Array* a, uint32_t first, uint32_t last, int64_t shift) {
    if (first > last) return;
    char* from = ItemAt(a, first);
    std::memmove(from + shift * a->itemSize, from, size_t(last - first + 1) * a->itemSize);
}
}  // namespace

OSStatus ArrayInit(uint32_t itemSize, ArrayCompareProc compareProc, bool keepSorted, Array* array) {
    if (!array) return supParamErr;
    std::memset(array, 0, sizeof *array);
    array->magic = kArrayMagic;
    array->itemSize = itemSize;
    array->compareProc = compareProc;
    array->keepSorted = compareProc && keepSorted;
    array->isSorted = 1;
    return supNoErr;
}

OSStatus ArrayDispose(Array* array) {
    if (!array) return supParamErr;
    if (array->itemsHandle) MemHandleDispose(array->itemsHandle);
    std::memset(array, 0, sizeof *array);
    return supNoErr;
}

void ArrayLock(Array* array) {
    if (array) array->lockCount++;
}

void ArrayUnlock(Array* array) {
    if (array && array->lockCount > 0) array->lockCount--;
}

void* ArrayGetItemPtr(Array* array, uint32_t n) {
    if (!Valid(array) || n == 0 || n > array->itemCount) return nullptr;
    return ItemAt(array, n);
}

void* ArrayGetLockedItemPtr(Array* array, uint32_t n) {
    if (!array || array->lockCount == 0) return nullptr;
    return ArrayGetItemPtr(array, n);
}

uint32_t ArrayAppendItem(Array* array, const void* itemPtr) {
    if (!Valid(array)) return 0;
    if (array->keepSorted) return ArrayInsertItems(array, 1, 0, itemPtr);
    if (array->lockCount > 0) return 0;
    array->isSorted = 0;
    if (ArrayResize(array, 1) != supNoErr) return 0;
    if (itemPtr) CopyItem(ItemAt(array, array->itemCount), itemPtr, array->itemSize);
    return array->itemCount;
}

uint32_t ArrayInsertItems(Array* array, uint32_t count, uint32_t index, const void* itemPtr) {
    if (!Valid(array) || count == 0 || array->lockCount > 0) return 0;
    if (array->keepSorted && !itemPtr) return 0;
    uint32_t oldCount = array->itemCount;
    uint32_t position;
    if (array->keepSorted) {
        if (!array->isSorted) ArraySort(array);
        if (!array->compareProc || !array->isSorted) {
            position = oldCount + 1;
        } else {
            array->lockCount++;
            int64_t lo = 1, hi = oldCount, mid = 1;
            int32_t c = 0;
            position = 1;
            while (lo <= hi) {
                mid = (lo + hi) / 2;
                c = array->compareProc(ItemAt(array, uint32_t(mid)), itemPtr);
                if (c == 0) break;
                if (c > 0)
                    hi = mid - 1;
                else
                    lo = mid + 1;
            }
            array->lockCount--;
            if (oldCount > 0) position = uint32_t(c < 0 ? mid + 1 : mid);
        }
    } else {
        position = index == 0 ? 1 : (index > oldCount ? oldCount + 1 : index);
    }
    if (ArrayResize(array, count) != supNoErr) return 0;
    array->lockCount++;
    if (oldCount > 0 && position <= oldCount) ArrayMoveItems(array, position, oldCount, count);
    array->isSorted = array->keepSorted;
    if (itemPtr)
        for (uint32_t i = 0; i < count; i++) CopyItem(ItemAt(array, position + i), itemPtr, array->itemSize);
    array->lockCount--;
    return position;
}

void ArrayDeleteItems(Array* array, uint32_t count, uint32_t index) {
    if (!Valid(array) || array->lockCount > 0) return;
    if (index == kArrayLastItem) index = array->itemCount;
    if (index == 0 || index > array->itemCount || count == 0) return;
    if (count > array->itemCount - index + 1) count = array->itemCount - index + 1;
    array->lockCount++;
    if (index + count <= array->itemCount) ArrayMoveItems(array, index + count, array->itemCount, -int64_t(count));
    array->lockCount--;
    if (ArrayResize(array, -int64_t(count)) != supNoErr) {
        array->itemCount -= count;
        array->dataStored = int32_t(int64_t(array->itemCount) * array->itemSize);
    }
}

void ArraySort(Array* array) {
    if (!Valid(array) || array->isSorted || array->itemCount < 2 || !array->compareProc) return;
    uint32_t n = array->itemCount;
    uint32_t h = 1;
    while (h < n / 9) h = 3 * h + 1;
    void* temp = MemAlloc(array->itemSize);
    if (!temp) return;
    array->lockCount++;
    for (; h > 0; h /= 3) {
        for (uint32_t i = h + 1; i <= n; i++) {
            CopyItem(temp, ItemAt(array, i), array->itemSize);
            int64_t j = int64_t(i) - h;
            while (j > 0 && array->compareProc(temp, ItemAt(array, uint32_t(j))) < 0) {
                CopyItem(ItemAt(array, uint32_t(j + h)), ItemAt(array, uint32_t(j)), array->itemSize);
                j -= h;
            }
            CopyItem(ItemAt(array, uint32_t(j + h)), temp, array->itemSize);
        }
    }
    array->lockCount--;
    MemFree(temp);
    array->isSorted = 1;
}

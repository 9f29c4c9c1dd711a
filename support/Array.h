// Array: a growable array of fixed-size items, copied in by value and
// addressed by 1-based index. It can keep itself sorted and can be locked so
// that item pointers handed out stay valid.
#pragma once

#include "support/SupportFrame.h"

typedef int32_t (*ArrayCompareProc)(const void* a, const void* b);

struct Array {
    uint32_t magic;  // 'aray'
    uint32_t itemSize;
    uint32_t itemCount;
    int32_t dataStored;
    int32_t dataAllocated;
    int32_t lockCount;
    MemHandle itemsHandle;
    ArrayCompareProc compareProc;
    uint8_t keepSorted;
    uint8_t isSorted;
};

constexpr uint32_t kArrayLastItem = 0x7FFFFFFF;

OSStatus ArrayInit(uint32_t itemSize, ArrayCompareProc compareProc, bool keepSorted, Array* array);
OSStatus ArrayDispose(Array* array);
void ArrayLock(Array* array);
void ArrayUnlock(Array* array);
void* ArrayGetItemPtr(Array* array, uint32_t n);
void* ArrayGetLockedItemPtr(Array* array, uint32_t n);
uint32_t ArrayAppendItem(Array* array, const void* itemPtr);
uint32_t ArrayInsertItems(Array* array, uint32_t count, uint32_t index, const void* itemPtr);
void ArrayDeleteItems(Array* array, uint32_t count, uint32_t index);
void ArraySort(Array* array);
inline uint32_t ArrayGetCount(const Array* array) { return array ? array->itemCount : 0; }

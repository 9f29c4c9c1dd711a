// ThreadsafeMutableArray: a mutable array whose every operation runs under one
// lock, for lists that a background thread and the main thread share.
//
// The lock is released however an operation ends (a bad index raises
// NSRangeException and leaves the array usable). lock()/unlock() take the same
// lock for a sequence of reads; it is not recursive, so the array's own
// operations must not be called between them.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSLock.h"

class ThreadsafeMutableArray : public NSObject, public NSLocking {
    KR_DECLARE_CLASS(ThreadsafeMutableArray, NSObject)
public:
    ThreadsafeMutableArray();

    static Ref<ThreadsafeMutableArray> array();

    NSUInteger count() const;
    NSUInteger indexOfObject(const id &object) const;
    bool containsObject(const id &object) const;
    id objectAtIndex(NSUInteger index) const;
    void insertObject(const id &object, NSUInteger index);
    void replaceObjectAtIndex(NSUInteger index, const id &object);
    void setArray(const Ref<NSArray> &other);
    void removeAllObjects();
    void removeLastObject();
    void removeObjectAtIndex(NSUInteger index);
    // These do nothing for nil.
    void addObject(const id &object);
    void addObjectsFromArray(const Ref<NSArray> &other);
    void removeObject(const id &object);
    void removeObjectsInArray(const Ref<NSArray> &other);
    // Removes every element equal to `object`, then appends it: it ends up
    // once, at the end. Nil does nothing.
    void addUniqueObject(const id &object);

    void lock() override;
    void unlock() override;

private:
    // Runs `body` with the inner array under the lock.
    template <class F>
    auto locked(F &&body) const
    {
        KRLockGuard g(*mLock);
        return body(*mArray);
    }

    mutable Ref<NSLock> mLock;
    Ref<NSMutableArray> mArray;
};

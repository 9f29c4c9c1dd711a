#include "Utils/ThreadsafeMutableArray.h"

#include "platform/Foundation/NSLog.h"

KR_DEFINE_CLASS(ThreadsafeMutableArray, NSObject)

ThreadsafeMutableArray::ThreadsafeMutableArray() : mLock(makeRef<NSLock>()), mArray(NSMutableArray::array()) {}

Ref<ThreadsafeMutableArray> ThreadsafeMutableArray::array() { return makeRef<ThreadsafeMutableArray>(); }

NSUInteger ThreadsafeMutableArray::count() const
{
    KRLockGuard g(*mLock);
    return mArray->count();
}

NSUInteger ThreadsafeMutableArray::indexOfObject(const id &object) const
{
    KRLockGuard g(*mLock);
    return mArray->indexOfObject(object);
}

bool ThreadsafeMutableArray::containsObject(const id &object) const
{
    KRLockGuard g(*mLock);
    return mArray->containsObject(object);
}

id ThreadsafeMutableArray::objectAtIndex(NSUInteger index) const
{
    KRLockGuard g(*mLock);
    if (index == 0 && mArray->count() == 0)
        NSLogString("--- WWHHHYYYY!!!!"_ns);
    return mArray->objectAtIndex(index);
}

void ThreadsafeMutableArray::insertObject(const id &object, NSUInteger index)
{
    KRLockGuard g(*mLock);
    mArray->insertObject(object, index);
}

void ThreadsafeMutableArray::replaceObjectAtIndex(NSUInteger index, const id &object)
{
    KRLockGuard g(*mLock);
    mArray->replaceObjectAtIndex(index, object);
}

void ThreadsafeMutableArray::setArray(const Ref<NSArray> &other)
{
    KRLockGuard g(*mLock);
    mArray->setArray(other);
}

void ThreadsafeMutableArray::removeAllObjects()
{
    KRLockGuard g(*mLock);
    mArray->removeAllObjects();
}

void ThreadsafeMutableArray::removeLastObject()
{
    KRLockGuard g(*mLock);
    mArray->removeLastObject();
}

void ThreadsafeMutableArray::removeObjectAtIndex(NSUInteger index)
{
    KRLockGuard g(*mLock);
    mArray->removeObjectAtIndex(index);
}

void ThreadsafeMutableArray::addObject(const id &object)
{
    if (!object)
        return;
    KRLockGuard g(*mLock);
    mArray->addObject(object);
}

void ThreadsafeMutableArray::addObjectsFromArray(const Ref<NSArray> &other)
{
    if (!other)
        return;
    KRLockGuard g(*mLock);
    mArray->addObjectsFromArray(other);
}

void ThreadsafeMutableArray::removeObject(const id &object)
{
    if (!object)
        return;
    KRLockGuard g(*mLock);
    mArray->removeObject(object);
}

void ThreadsafeMutableArray::removeObjectsInArray(const Ref<NSArray> &other)
{
    if (!other)
        return;
    KRLockGuard g(*mLock);
    mArray->removeObjectsInArray(other);
}

void ThreadsafeMutableArray::addUniqueObject(const id &object)
{
    if (!object)
        return;
    KRLockGuard g(*mLock);
    mArray->removeObject(object);
    mArray->addObject(object);
}

void ThreadsafeMutableArray::lock() { mLock->lock(); }

void ThreadsafeMutableArray::unlock() { mLock->unlock(); }

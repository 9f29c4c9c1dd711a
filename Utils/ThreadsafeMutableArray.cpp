#include "Utils/ThreadsafeMutableArray.h"

#include "platform/Foundation/NSLog.h"

KR_DEFINE_CLASS(ThreadsafeMutableArray, NSObject)

ThreadsafeMutableArray::ThreadsafeMutableArray() : mLock(makeRef<NSLock>()), mArray(NSMutableArray::array()) {}

Ref<ThreadsafeMutableArray> ThreadsafeMutableArray::array() { return makeRef<ThreadsafeMutableArray>(); }

NSUInteger ThreadsafeMutableArray::count() const
{
    return locked([](NSMutableArray &a) { return a.count(); });
}

NSUInteger ThreadsafeMutableArray::indexOfObject(const id &object) const
{
    return locked([&](NSMutableArray &a) { return a.indexOfObject(object); });
}

bool ThreadsafeMutableArray::containsObject(const id &object) const
{
    return locked([&](NSMutableArray &a) { return a.containsObject(object); });
}

id ThreadsafeMutableArray::objectAtIndex(NSUInteger index) const
{
    return locked([&](NSMutableArray &a) {
        if (index == 0 && a.count() == 0)
            NSLogString("--- WWHHHYYYY!!!!"_ns);
        return a.objectAtIndex(index);
    });
}

void ThreadsafeMutableArray::insertObject(const id &object, NSUInteger index)
{
    locked([&](NSMutableArray &a) { a.insertObject(object, index); });
}

void ThreadsafeMutableArray::replaceObjectAtIndex(NSUInteger index, const id &object)
{
    locked([&](NSMutableArray &a) { a.replaceObjectAtIndex(index, object); });
}

void ThreadsafeMutableArray::setArray(const Ref<NSArray> &other)
{
    locked([&](NSMutableArray &a) { a.setArray(other); });
}

void ThreadsafeMutableArray::removeAllObjects()
{
    locked([](NSMutableArray &a) { a.removeAllObjects(); });
}

void ThreadsafeMutableArray::removeLastObject()
{
    locked([](NSMutableArray &a) { a.removeLastObject(); });
}

void ThreadsafeMutableArray::removeObjectAtIndex(NSUInteger index)
{
    locked([&](NSMutableArray &a) { a.removeObjectAtIndex(index); });
}

void ThreadsafeMutableArray::addObject(const id &object)
{
    if (object)
        locked([&](NSMutableArray &a) { a.addObject(object); });
}

void ThreadsafeMutableArray::addObjectsFromArray(const Ref<NSArray> &other)
{
    if (other)
        locked([&](NSMutableArray &a) { a.addObjectsFromArray(other); });
}

void ThreadsafeMutableArray::removeObject(const id &object)
{
    if (object)
        locked([&](NSMutableArray &a) { a.removeObject(object); });
}

void ThreadsafeMutableArray::removeObjectsInArray(const Ref<NSArray> &other)
{
    if (other)
        locked([&](NSMutableArray &a) { a.removeObjectsInArray(other); });
}

void ThreadsafeMutableArray::addUniqueObject(const id &object)
{
    if (!object)
        return;
    locked([&](NSMutableArray &a) {
        a.removeObject(object);
        a.addObject(object);
    });
}

void ThreadsafeMutableArray::lock() { mLock->lock(); }

void ThreadsafeMutableArray::unlock() { mLock->unlock(); }

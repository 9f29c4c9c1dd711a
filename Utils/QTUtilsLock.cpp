#include "Utils/QTUtilsLock.h"

#include "platform/Foundation/NSLock.h"

namespace {
NSRecursiveLock &imageCallLock()
{
    // Kept for the life of the process: image calls may run during exit.
    static NSRecursiveLock *const lock = [] {
        auto *l = new NSRecursiveLock();
        l->retain();
        return l;
    }();
    return *lock;
}
}  // namespace

void QTUtilsAcquireLock() { imageCallLock().lock(); }

void QTUtilsReleaseLock() { imageCallLock().unlock(); }

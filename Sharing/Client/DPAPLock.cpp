#include "Sharing/Client/DPAPLock.h"

#include "Sharing/Client/ClientRaise.h"

// The writing thread may read what it writes: its read request is granted.
bool DPAPLock::tryReadLock() {
    std::lock_guard<std::mutex> hold(mAccessLock);
    std::thread::id self = std::this_thread::get_id();
    if (mWriteThreadLockCount != 0 && mWriteThread != self) return false;
    ++mReadThreadToLockCountMap[self];
    return true;
}

DPAPLock* DPAPLock::readLock(const char*) {
    while (!tryReadLock()) std::this_thread::yield();
    return this;
}

// A read unlock without a read lock changes nothing.
void DPAPLock::readUnlock(const char*) {
    std::lock_guard<std::mutex> hold(mAccessLock);
    auto entry = mReadThreadToLockCountMap.find(std::this_thread::get_id());
    if (entry == mReadThreadToLockCountMap.end()) return;
    if (entry->second <= 1) mReadThreadToLockCountMap.erase(entry);
    else --entry->second;
}

bool DPAPLock::tryWriteLock() {
    std::lock_guard<std::mutex> hold(mAccessLock);
    std::thread::id self = std::this_thread::get_id();
    if (mWriteThreadLockCount != 0) {
        if (mWriteThread != self) return false;
        ++mWriteThreadLockCount;
        return true;
    }
    for (const auto& [thread, count] : mReadThreadToLockCountMap)
        if (thread != self && count != 0) return false;
    mWriteThread = self;
    mWriteThreadLockCount = 1;
    return true;
}

DPAPLock* DPAPLock::writeLock(const char*) {
    while (!tryWriteLock()) std::this_thread::yield();
    return this;
}

void DPAPLock::writeUnlock(const char*) {
    {
        std::lock_guard<std::mutex> hold(mAccessLock);
        if (mWriteThreadLockCount != 0 && mWriteThread == std::this_thread::get_id()) {
            if (--mWriteThreadLockCount == 0) mWriteThread = std::thread::id{};
            return;
        }
    }
    ClientRaise("NSInvalidArgumentException", "DPAPLock", "writeUnlock:");
}

uint32_t DPAPLock::readCountOfCurrentThread() {
    std::lock_guard<std::mutex> hold(mAccessLock);
    auto entry = mReadThreadToLockCountMap.find(std::this_thread::get_id());
    return entry == mReadThreadToLockCountMap.end() ? 0 : entry->second;
}

bool DPAPLock::isWrittenByCurrentThread() {
    std::lock_guard<std::mutex> hold(mAccessLock);
    return mWriteThreadLockCount != 0 && mWriteThread == std::this_thread::get_id();
}

DPAPLock* DPAPLocking::dpapLock() { ClientRaise("ImplementationHoleException", "NSObject", "dpapLock"); }

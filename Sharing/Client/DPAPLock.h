#pragma once
// The sharing client's reader/writer lock: any number of threads read at
// once, one thread writes and may lock again, and a thread's own read locks
// never block its write lock. A waiting thread retries at once (it yields,
// it does not sleep). The context arguments describe the caller; the lock
// does not use them.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

class DPAPLock {
public:
    DPAPLock() = default;
    DPAPLock(const DPAPLock&) = delete;
    DPAPLock& operator=(const DPAPLock&) = delete;

    DPAPLock* readLock(const char* context = nullptr);
    void readUnlock(const char* context = nullptr);
    DPAPLock* writeLock(const char* context = nullptr);
    // Raises NSInvalidArgumentException when the calling thread is not the writer.
    void writeUnlock(const char* context = nullptr);
    void setDebugMode(bool on) { mIsDebugMode = on; }

    // For tests: the calling thread's read count and whether it writes.
    uint32_t readCountOfCurrentThread();
    bool isWrittenByCurrentThread();

private:
    bool tryReadLock();
    bool tryWriteLock();

    std::map<std::thread::id, uint32_t> mReadThreadToLockCountMap;
    std::thread::id mWriteThread{};
    std::mutex mAccessLock;
    uint32_t mWriteThreadLockCount = 0;
    bool mIsDebugMode = false;
};

// The locking messages every locking object answers; dpapLock names the lock.
class DPAPLocking {
public:
    virtual ~DPAPLocking() = default;
    // Raises "ImplementationHoleException" unless a subclass names its lock.
    virtual DPAPLock* dpapLock();

    void readLock(const char* context = nullptr) { dpapLock()->readLock(context); }
    void readUnlock(const char* context = nullptr) { dpapLock()->readUnlock(context); }
    void writeLock(const char* context = nullptr) { dpapLock()->writeLock(context); }
    void writeUnlock(const char* context = nullptr) { dpapLock()->writeUnlock(context); }
};

// Any object with a lock of its own: the lock's answers are the object itself.
template <class T>
class DPAPLocker : public DPAPLocking {
public:
    explicit DPAPLocker(std::shared_ptr<T> object) : mObject(std::move(object)) {}
    DPAPLock* dpapLock() override { return &mObjectLock; }
    const std::shared_ptr<T>& object() const { return mObject; }

    T* readLock(const char* context = nullptr) {
        mObjectLock.readLock(context);
        return mObject.get();
    }
    T* writeLock(const char* context = nullptr) {
        mObjectLock.writeLock(context);
        return mObject.get();
    }

private:
    DPAPLock mObjectLock;
    std::shared_ptr<T> mObject;
};

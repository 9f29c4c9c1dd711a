#include "Utils/KRCALRunLoopSemaphore.h"

#include "platform/Foundation/NSException.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

KR_DEFINE_CLASS(KRCALRunLoopSemaphore, NSObject)

namespace {
// Longest single pass of the run loop while waiting.
constexpr NSTimeInterval kPassLimit = 86400;
}  // namespace

KRCALRunLoopSemaphore::KRCALRunLoopSemaphore() : KRCALRunLoopSemaphore(NSRunLoop::currentRunLoop()) {}

KRCALRunLoopSemaphore::KRCALRunLoopSemaphore(const Ref<NSRunLoop> &runLoop)
    : _rloop(runLoop ? runLoop : NSRunLoop::currentRunLoop())
{
    // Non-blocking on both ends: a full pipe already holds a pending wake-up,
    // so up() never blocks, and the source drains whatever is there.
    if (pipe2(_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        NSException::raise(NSGenericException, "KRCALRunLoopSemaphore: no pipe (errno %d)"_ns, errno);
    KRCALRunLoopSemaphore *semaphore = this;
    const int readEnd = _pipe[0];
    _socketSource = KRRunLoopSource::sourceWithFileDescriptor(
        readEnd, POLLIN,
        [semaphore, readEnd](short) {
            char bytes[64];
            while (read(readEnd, bytes, sizeof bytes) > 0) {
            }
            semaphore->awake();
        },
        0);
    _rloop->addSource(_socketSource.get(), NSRunLoopCommonModes);
}

KRCALRunLoopSemaphore::~KRCALRunLoopSemaphore()
{
    if (_socketSource) {
        _rloop->removeSource(_socketSource.get(), NSRunLoopCommonModes);
        _socketSource->invalidate();
    }
    for (int &fd : _pipe) {
        if (fd >= 0)
            close(fd);
        fd = -1;
    }
}

void KRCALRunLoopSemaphore::down() { downBeforeDate(KRTimeIntervalForever); }

bool KRCALRunLoopSemaphore::downBeforeDate(NSTimeInterval deadline)
{
    if (NSRunLoop::currentRunLoop() != _rloop)
        NSException::raise(NSInternalInconsistencyException,
                           "KRCALRunLoopSemaphore: down on a thread other than its run loop's"_ns);
    deadline = KRClockNormalizeDeadline(deadline);
    {
        std::lock_guard<std::mutex> g(_countLock);
        --_count;
    }
    for (;;) {
        {
            std::lock_guard<std::mutex> g(_countLock);
            if (_count >= 0)
                return true;
        }
        const NSTimeInterval now = KRClock::current().now();
        if (now >= deadline) {
            std::lock_guard<std::mutex> g(_countLock);
            if (_count >= 0)
                return true;
            ++_count;  // give the unit we are owed back
            return false;
        }
        _rloop->runMode(NSDefaultRunLoopMode, std::min(deadline, now + kPassLimit));
    }
}

void KRCALRunLoopSemaphore::up()
{
    {
        std::lock_guard<std::mutex> g(_countLock);
        ++_count;
    }
    const char one = 1;
    ssize_t n;
    do
        n = write(_pipe[1], &one, 1);
    while (n < 0 && errno == EINTR);
    // EAGAIN: the pipe is full of wake-ups already.
}

int32_t KRCALRunLoopSemaphore::value()
{
    std::lock_guard<std::mutex> g(_countLock);
    return _count;
}

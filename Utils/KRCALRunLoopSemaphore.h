// KRCALRunLoopSemaphore: a counting semaphore whose waiting side keeps its
// thread's run loop turning, so that a thread with a run loop (usually the
// main thread) can wait for work done elsewhere without blocking its timers
// and sources.
//
// up() may be called from any thread; it writes a byte to a pipe whose read
// end is a source of the semaphore's run loop, which wakes the loop. down()
// must run on the thread of that run loop (elsewhere it raises
// NSInternalInconsistencyException instead of waiting for ever).
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSRunLoop.h"

#include <mutex>

class KRCALRunLoopSemaphore : public NSObject {
    KR_DECLARE_CLASS(KRCALRunLoopSemaphore, NSObject)
public:
    // On the current thread's run loop.
    KRCALRunLoopSemaphore();
    explicit KRCALRunLoopSemaphore(const Ref<NSRunLoop> &runLoop);
    ~KRCALRunLoopSemaphore() override;

    // Takes one unit, running the run loop (default mode) until there is one.
    void down();
    // The same, giving up at the absolute deadline (seconds since the reference
    // date, as KRClock): false then, with the count as it was before the call.
    bool downBeforeDate(NSTimeInterval deadline);
    // Adds one unit and wakes the run loop. Any thread.
    void up();
    // The count; negative while a waiter waits.
    int32_t value();
    // Called when a wake-up arrived; nothing to do.
    void awake() {}

private:
    Ref<NSRunLoop> _rloop;
    int32_t _count = 0;
    int _pipe[2] = {-1, -1};  // read end, write end
    Ref<KRRunLoopSource> _socketSource;
    std::mutex _countLock;  // guards _count
};

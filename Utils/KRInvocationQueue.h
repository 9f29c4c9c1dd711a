// KRInvocationQueue: prepared invocations, each filed under an unsigned key,
// worked off one at a time per serving thread (or by a timer on the run loop).
//
// Actions go to the head or the tail; a caller can ask whether an action with
// a key waits or runs, move a waiting one to the head, remove it, or empty the
// queue. When an action has run, a completion message can be sent to a target
// on the main thread, carrying the action's object result.
//
// One lock guards the queue, the running keys and the busy count; no action
// and no completion runs with it held. Serving threads hold the queue until
// stop() ends them.
#pragma once

#include "Utils/KRInvoker.h"
#include "platform/Foundation/NSTimer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <vector>


class KRInvocationQueue : public NSObject {
    KR_DECLARE_CLASS(KRInvocationQueue, NSObject)
public:
    KRInvocationQueue() = default;
    ~KRInvocationQueue() override;

    // Processors of the host, read once per process (1 when unknown).
    static unsigned numProcessors();

    // Each starts serving once; a second start of any kind does nothing.
    void startUsingOneThread();
    void startUsingProcessorCountThreads();
    // A repeating timer on the current run loop serves one action per firing,
    // every tenth of a second; a firing with nothing queued returns at once.
    void startUsingTimer();

    // Queues `invocation` under `key`. When `target` and `action` are given,
    // `action` is sent to `target` on the main thread after the invocation ran,
    // with its object result when `returnsObject` (else nil). Several entries
    // may share a key. Wakes the serving threads.
    void queueAction(const Ref<KRInvocation> &invocation, uint32_t key, const id &target, SEL action,
                     bool returnsObject, bool insertAtHead);
    // True when an entry with `key` waits. Then `*active` (when given) is set
    // to false and, with `moveToHead`, the first such entry moves to the head.
    // When an action with the key runs, `*active` is set to true (also when
    // none waits). Otherwise `*active` is left as it was.
    bool queueHasActionWithKey(uint32_t key, bool *active, bool moveToHead);
    // Removes the first waiting entry with `key`; a running action is not affected.
    bool unqueueActionWithKey(uint32_t key);
    // Number of waiting entries; stores the number of running actions in `*busy`.
    NSUInteger queueCount(int32_t *busy);
    void emptyQueue();
    // Ends serving: the timer stops, serving threads finish their running action
    // and end. Waiting actions stay queued until emptyQueue().
    void stop();
    // Waits until no action of this queue runs (after stop(): until the
    // running ones have ended). Never called from one of the queue's actions.
    void waitUntilIdle();

    // Serves one action; true when one ran. A serving thread waits once for
    // work when the queue is empty (a timer pass does not).
    bool processOne();
    // The body of a serving thread: serves until stopped.
    void processThread();

private:
    struct IQEntry {
        uint32_t key = 0;
        Ref<KRInvocation> invocation;
        id target;
        SEL action;
        bool returnsObject = false;
    };
    bool serveOne(bool waitWhenEmpty);
    void startThreads(unsigned count);

    std::deque<IQEntry> _processQueue;
    int32_t _busyThreads = 0;
    bool _started = false;
    bool _cancelled = false;
    Ref<NSTimer> _timer;
    std::vector<uint32_t> _active;
    std::mutex _processLock;
    std::condition_variable _processCondition;
    std::condition_variable _idleCondition;  // an action ended
};

#include "Utils/KRInvocationQueue.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSTimer.h"
#include "support/Threads.h"

#include <algorithm>

KR_DEFINE_CLASS(KRInvocationQueue, NSObject)

namespace {
// One tenth of a second as the timer's single-precision interval gave it.
constexpr NSTimeInterval kTimerInterval = static_cast<double>(0.1f);
}  // namespace

KRInvocationQueue::~KRInvocationQueue()
{
    Ref<NSTimer> timer;
    {
        std::lock_guard<std::mutex> g(_processLock);
        timer = std::move(_timer);
        _cancelled = true;
        _processQueue.clear();
    }
    if (timer)
        timer->invalidate();
}

unsigned KRInvocationQueue::numProcessors()
{
    static const unsigned count = [] {
        uint32_t n = GetProcessorCount();
        return n > 0 ? n : 1u;
    }();
    return count;
}

void KRInvocationQueue::startThreads(unsigned count)
{
    {
        std::lock_guard<std::mutex> g(_processLock);
        if (_started)
            return;
        _started = true;
    }
    Ref<KRInvocationQueue> queue(this);
    for (unsigned i = 0; i < count; ++i)
        NSThread::detachNewThreadWithBlock([queue] { queue->processThread(); }, "KRInvocationQueue");
}

void KRInvocationQueue::startUsingOneThread() { startThreads(1); }

void KRInvocationQueue::startUsingProcessorCountThreads() { startThreads(numProcessors()); }

void KRInvocationQueue::startUsingTimer()
{
    {
        std::lock_guard<std::mutex> g(_processLock);
        if (_started)
            return;
        _started = true;
    }
    // The timer holds the queue until stop() invalidates it.
    Ref<KRInvocationQueue> queue(this);
    auto timer = NSTimer::scheduledTimerWithTimeInterval(kTimerInterval, true,
                                                         [queue](NSTimer *) { queue->serveOne(false); });
    std::lock_guard<std::mutex> g(_processLock);
    _timer = timer;
}

void KRInvocationQueue::queueAction(const Ref<KRInvocation> &invocation, uint32_t key, const id &target, SEL action,
                                    bool returnsObject, bool insertAtHead)
{
    if (!invocation)
        NSException::raise(NSInvalidArgumentException, "KRInvocationQueue: nil invocation"_ns);
    IQEntry entry{key, invocation, target, action, returnsObject};
    {
        std::lock_guard<std::mutex> g(_processLock);
        if (insertAtHead)
            _processQueue.push_front(std::move(entry));
        else
            _processQueue.push_back(std::move(entry));
    }
    _processCondition.notify_all();
}

bool KRInvocationQueue::queueHasActionWithKey(uint32_t key, bool *active, bool moveToHead)
{
    std::lock_guard<std::mutex> g(_processLock);
    auto it = std::find_if(_processQueue.begin(), _processQueue.end(), [key](const IQEntry &e) { return e.key == key; });
    if (it != _processQueue.end()) {
        if (active)
            *active = false;
        if (moveToHead && it != _processQueue.begin()) {
            IQEntry entry = std::move(*it);
            _processQueue.erase(it);
            _processQueue.push_front(std::move(entry));
        }
        return true;
    }
    if (active && std::find(_active.begin(), _active.end(), key) != _active.end())
        *active = true;
    return false;
}

bool KRInvocationQueue::unqueueActionWithKey(uint32_t key)
{
    IQEntry removed{};
    {
        std::lock_guard<std::mutex> g(_processLock);
        auto it =
            std::find_if(_processQueue.begin(), _processQueue.end(), [key](const IQEntry &e) { return e.key == key; });
        if (it == _processQueue.end())
            return false;
        removed = std::move(*it);
        _processQueue.erase(it);
    }
    return true;  // the entry's invocation and target are let go outside the lock
}

NSUInteger KRInvocationQueue::queueCount(int32_t *busy)
{
    std::lock_guard<std::mutex> g(_processLock);
    if (busy)
        *busy = _busyThreads;
    return _processQueue.size();
}

void KRInvocationQueue::emptyQueue()
{
    std::deque<IQEntry> removed;
    {
        std::lock_guard<std::mutex> g(_processLock);
        removed.swap(_processQueue);
    }
}

void KRInvocationQueue::stop()
{
    Ref<NSTimer> timer;
    {
        std::lock_guard<std::mutex> g(_processLock);
        if (_started) {
            timer = std::move(_timer);
            _cancelled = true;
            _started = false;
        }
    }
    if (timer)
        timer->invalidate();
    _processCondition.notify_all();
}

void KRInvocationQueue::waitUntilIdle()
{
    std::unique_lock<std::mutex> lock(_processLock);
    _idleCondition.wait(lock, [this] { return _busyThreads == 0; });
}

bool KRInvocationQueue::processOne() { return serveOne(true); }

bool KRInvocationQueue::serveOne(bool waitWhenEmpty)
{
    IQEntry entry;
    {
        std::unique_lock<std::mutex> lock(_processLock);
        if (_processQueue.empty()) {
            // Checked under the lock, so a stop() cannot slip in before the wait.
            if (waitWhenEmpty && !_cancelled)
                _processCondition.wait(lock);
            return false;
        }
        entry = std::move(_processQueue.front());
        _processQueue.pop_front();
        ++_busyThreads;
        _active.push_back(entry.key);
    }
    // Whatever way the action ends, it no longer counts as running.
    struct Finish {
        KRInvocationQueue *queue;
        uint32_t key;
        ~Finish()
        {
            std::lock_guard<std::mutex> g(queue->_processLock);
            --queue->_busyThreads;
            auto it = std::find(queue->_active.begin(), queue->_active.end(), key);
            if (it != queue->_active.end())
                queue->_active.erase(it);
            queue->_idleCondition.notify_all();
        }
    };
    bool caught = false;
    {
        Finish finish{this, entry.key};
        try {
            entry.invocation->invoke();
        } catch (const NSExceptionError &e) {
            NSLogString(e.exception()->description());
            caught = true;
        }
    }
    if (entry.target && entry.action) {
        id result = entry.returnsObject && !caught ? entry.invocation->returnValue() : id();
        entry.target->performSelectorOnMainThread(entry.action, result, false);
    }
    return true;
}

void KRInvocationQueue::processThread()
{
    for (;;) {
        {
            std::lock_guard<std::mutex> g(_processLock);
            if (_cancelled)
                return;
        }
        serveOne(true);
    }
}

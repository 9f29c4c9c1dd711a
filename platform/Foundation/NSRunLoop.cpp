#include "platform/Foundation/NSRunLoop.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSTimer.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cmath>
#include <condition_variable>
#include <deque>

KR_DEFINE_CLASS(KRRunLoopSource, NSObject)
KR_DEFINE_CLASS(NSRunLoop, NSObject)

// ---------------------------------------------------------------------------
// Modes

KRRunLoopMode::KRRunLoopMode(NSStringConstant name) : mName(name.UTF8String()) {}
KRRunLoopMode::KRRunLoopMode(const NSString *name) : mName(name ? name->UTF8String() : std::string()) {}
KRRunLoopMode::KRRunLoopMode(const Ref<NSString> &name) : mName(name ? name->UTF8String() : std::string()) {}

bool KRRunLoopMode::isCommonModes() const { return mName == NSRunLoopCommonModes.UTF8String(); }

KRRunLoopModes KRRunLoopModesFromArray(const NSArray *modes)
{
    KRRunLoopModes result;
    if (!modes)
        return result;
    for (NSUInteger i = 0; i < modes->count(); ++i)
        if (auto s = kr_cast<NSString>(modes->objectAtIndex(i)))
            result.emplace_back(s);
    return result;
}

namespace {

std::vector<std::string> modeNames(const KRRunLoopModes &modes)
{
    std::vector<std::string> names;
    for (const auto &m : modes)
        if (!m.name().empty() && std::find(names.begin(), names.end(), m.name()) == names.end())
            names.push_back(m.name());
    return names;
}

// Kept to the end of the process: a loop may still run in the exit handlers
// (an object destroyed there waits for work its threads hand to the main
// thread), and statics made before this name are destroyed after it.
const std::string &commonModesName()
{
    static const std::string *const name = new std::string(NSRunLoopCommonModes.UTF8String());
    return *name;
}

NSTimeInterval deadlineOf(const NSDate *limit)
{
    return limit ? limit->timeIntervalSinceReferenceDate() : -KRTimeIntervalForever;
}

// Releases a waiting caller of performInModes when the work has run (or failed,
// or will never run).
struct Completion {
    std::mutex mutex;
    std::condition_variable cv;
    bool done = false;

    void finish()
    {
        {
            std::lock_guard<std::mutex> g(mutex);
            done = true;
        }
        cv.notify_all();
    }
    void wait()
    {
        std::unique_lock<std::mutex> g(mutex);
        cv.wait(g, [this] { return done; });
    }
};

struct SourceEntry {
    Ref<KRRunLoopSource> source;
    std::vector<std::string> modes;
};

struct OrderedPerform {
    NSUInteger order;
    unsigned long long sequence;
    SEL selector;
    id target;
    id argument;
    std::vector<std::string> modes;
};

struct QueuedWork {
    unsigned long long sequence;
    std::function<void()> work;
    std::vector<std::string> modes;
    std::shared_ptr<Completion> completion;
};

std::atomic<unsigned long long> gTimerSequence{0};

std::mutex gMainLoopMutex;
NSRunLoop *gMainLoop = nullptr;  // kept for the life of the process

thread_local Ref<NSRunLoop> tLoop;

} // namespace

struct NSRunLoop::State {
    std::vector<Ref<NSTimer>> timers;
    std::vector<SourceEntry> sources;
    std::vector<OrderedPerform> ordered;
    std::deque<QueuedWork> queue;
    std::vector<std::string> commonModes;
    std::vector<std::string> modeStack;
    unsigned long long nextSequence = 0;
};

// Keeps the running mode on the mode stack for the length of a pass.
struct NSRunLoop::PassGuard {
    NSRunLoop &loop;
    PassGuard(NSRunLoop &l, const std::string &mode) : loop(l)
    {
        std::lock_guard<std::mutex> g(loop.mMutex);
        loop.mState->modeStack.push_back(mode);
    }
    ~PassGuard()
    {
        std::lock_guard<std::mutex> g(loop.mMutex);
        loop.mState->modeStack.pop_back();
    }
};

// ---------------------------------------------------------------------------
// Sources

KRRunLoopSource::~KRRunLoopSource() = default;

Ref<KRRunLoopSource> KRRunLoopSource::sourceWithCallback(Callback perform, long order)
{
    auto s = makeRef<KRRunLoopSource>();
    s->mPerform = std::move(perform);
    s->mOrder = order;
    return s;
}

Ref<KRRunLoopSource> KRRunLoopSource::sourceWithFileDescriptor(int fd, short events, DescriptorCallback callback,
                                                               long order)
{
    auto s = makeRef<KRRunLoopSource>();
    s->mFd = fd;
    s->mEvents = events;
    s->mDescriptorCallback = std::move(callback);
    s->mOrder = order;
    return s;
}

void KRRunLoopSource::signal()
{
    if (!isValid())
        return;
    mSignalled.store(true, std::memory_order_release);
    std::lock_guard<std::mutex> g(mLoopsMutex);
    for (NSRunLoop *loop : mLoops)
        loop->wakeUp();
}

void KRRunLoopSource::invalidate()
{
    mValid.store(false, std::memory_order_release);
    // The loops drop the source on their next look; wake them so that none
    // waits on its descriptor meanwhile.
    std::lock_guard<std::mutex> g(mLoopsMutex);
    for (NSRunLoop *loop : mLoops)
        loop->wakeUp();
}

void KRRunLoopSource::attach(NSRunLoop *loop)
{
    std::lock_guard<std::mutex> g(mLoopsMutex);
    if (std::find(mLoops.begin(), mLoops.end(), loop) == mLoops.end())
        mLoops.push_back(loop);
}

void KRRunLoopSource::detach(NSRunLoop *loop)
{
    std::lock_guard<std::mutex> g(mLoopsMutex);
    mLoops.erase(std::remove(mLoops.begin(), mLoops.end(), loop), mLoops.end());
}

// ---------------------------------------------------------------------------
// Loops

NSRunLoop::NSRunLoop() : NSRunLoop(false) {}

NSRunLoop::NSRunLoop(bool isMain) : mIsMain(isMain), mState(std::make_unique<State>())
{
    mWakeFd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    mState->commonModes.push_back(NSDefaultRunLoopMode.UTF8String());
    if (isMain)
        mState->commonModes.push_back(NSEventTrackingRunLoopMode.UTF8String());
}

NSRunLoop::~NSRunLoop()
{
    // Nothing runs this loop any more: release whoever waits for queued work.
    for (auto &w : mState->queue)
        if (w.completion)
            w.completion->finish();
    for (auto &t : mState->timers) {
        std::lock_guard<std::mutex> g(t->mMutex);
        if (t->mLoop == this)
            t->mLoop = nullptr;
    }
    for (auto &e : mState->sources)
        e.source->detach(this);
    if (mWakeFd >= 0)
        close(mWakeFd);
}

Ref<NSRunLoop> NSRunLoop::mainRunLoop()
{
    std::lock_guard<std::mutex> g(gMainLoopMutex);
    if (!gMainLoop) {
        gMainLoop = new NSRunLoop(true);
        gMainLoop->retain();
    }
    return Ref<NSRunLoop>(gMainLoop);
}

Ref<NSRunLoop> NSRunLoop::currentRunLoop()
{
    if (NSThread::isMainThread())
        return mainRunLoop();
    if (!tLoop)
        tLoop = makeRef<NSRunLoop>();
    return tLoop;
}

Ref<NSString> NSRunLoop::currentMode() const
{
    std::string mode;
    {
        std::lock_guard<std::mutex> g(mMutex);
        if (mState->modeStack.empty())
            return nullptr;
        mode = mState->modeStack.back();
    }
    return NSString::stringWithUTF8String(mode);
}

void NSRunLoop::wakeUp()
{
    if (mWakeFd >= 0) {
        uint64_t one = 1;
        [[maybe_unused]] ssize_t n = write(mWakeFd, &one, sizeof one);
    }
}

void NSRunLoop::stop()
{
    mStopRequested.store(true, std::memory_order_release);
    wakeUp();
}

bool NSRunLoop::isActiveIn(const std::vector<std::string> &itemModes, const std::string &mode) const
{
    for (const auto &m : itemModes) {
        if (m == mode)
            return true;
        if (m == commonModesName() &&
            std::find(mState->commonModes.begin(), mState->commonModes.end(), mode) != mState->commonModes.end())
            return true;
    }
    return false;
}

bool NSRunLoop::hasWorkLocked(const std::string &mode) const
{
    // The main loop stands for the program's event loop: it always has input.
    if (mIsMain)
        return true;
    for (const auto &t : mState->timers) {
        std::lock_guard<std::mutex> g(t->mMutex);
        if (t->isValid() && isActiveIn(t->mModes, mode))
            return true;
    }
    for (const auto &e : mState->sources)
        if (e.source->isValid() && isActiveIn(e.modes, mode))
            return true;
    for (const auto &p : mState->ordered)
        if (isActiveIn(p.modes, mode))
            return true;
    for (const auto &w : mState->queue)
        if (isActiveIn(w.modes, mode))
            return true;
    return false;
}

void NSRunLoop::addCommonMode(const KRRunLoopMode &mode)
{
    if (mode.name().empty() || mode.isCommonModes())
        return;
    {
        std::lock_guard<std::mutex> g(mMutex);
        auto &cm = mState->commonModes;
        if (std::find(cm.begin(), cm.end(), mode.name()) == cm.end())
            cm.push_back(mode.name());
    }
    wakeUp();
}

std::vector<std::string> NSRunLoop::commonModes() const
{
    std::lock_guard<std::mutex> g(mMutex);
    return mState->commonModes;
}

// -- Timers

void NSRunLoop::addTimer(NSTimer *timer, const KRRunLoopMode &mode)
{
    if (!timer || mode.name().empty())
        return;
    {
        std::lock_guard<std::mutex> g(mMutex);
        std::lock_guard<std::mutex> tg(timer->mMutex);
        if (!timer->isValid() || (timer->mLoop && timer->mLoop != this))
            return;
        if (!timer->mLoop) {
            timer->mLoop = this;
            timer->mSequence = ++gTimerSequence;
            mState->timers.emplace_back(timer);
        }
        if (std::find(timer->mModes.begin(), timer->mModes.end(), mode.name()) == timer->mModes.end())
            timer->mModes.push_back(mode.name());
    }
    wakeUp();
}

void NSRunLoop::timerRescheduled() { wakeUp(); }

void NSRunLoop::fireDueTimers(const std::string &mode)
{
    const NSTimeInterval now = KRClock::current().now();
    std::vector<NSTimer *> fired;  // each timer fires at most once per pass
    for (;;) {
        Ref<NSTimer> next;
        std::vector<Ref<NSTimer>> dropped;  // released outside the lock
        {
            std::lock_guard<std::mutex> g(mMutex);
            auto &timers = mState->timers;
            NSTimeInterval best = 0;
            unsigned long long bestSeq = 0;
            for (auto it = timers.begin(); it != timers.end();) {
                NSTimer *t = it->get();
                std::lock_guard<std::mutex> tg(t->mMutex);
                if (!t->isValid()) {
                    t->mLoop = nullptr;
                    dropped.push_back(std::move(*it));
                    it = timers.erase(it);
                    continue;
                }
                if (!t->mFiring && t->mFireTime <= now && isActiveIn(t->mModes, mode) &&
                    std::find(fired.begin(), fired.end(), t) == fired.end() &&
                    (!next || t->mFireTime < best || (t->mFireTime == best && t->mSequence < bestSeq))) {
                    next = *it;
                    best = t->mFireTime;
                    bestSeq = t->mSequence;
                }
                ++it;
            }
        }
        dropped.clear();
        if (!next)
            return;
        fired.push_back(next.get());
        next->fireFromLoop(now);
    }
}

// -- Sources

void NSRunLoop::addSource(KRRunLoopSource *source, const KRRunLoopMode &mode)
{
    if (!source || !source->isValid() || mode.name().empty())
        return;
    {
        std::lock_guard<std::mutex> g(mMutex);
        auto &sources = mState->sources;
        auto it = std::find_if(sources.begin(), sources.end(), [&](const SourceEntry &e) { return e.source.get() == source; });
        if (it == sources.end()) {
            sources.push_back({Ref<KRRunLoopSource>(source), {mode.name()}});
            source->attach(this);
        } else if (std::find(it->modes.begin(), it->modes.end(), mode.name()) == it->modes.end()) {
            it->modes.push_back(mode.name());
        }
    }
    wakeUp();
}

void NSRunLoop::removeSource(KRRunLoopSource *source, const KRRunLoopMode &mode)
{
    Ref<KRRunLoopSource> dropped;
    {
        std::lock_guard<std::mutex> g(mMutex);
        auto &sources = mState->sources;
        auto it = std::find_if(sources.begin(), sources.end(), [&](const SourceEntry &e) { return e.source.get() == source; });
        if (it == sources.end())
            return;
        it->modes.erase(std::remove(it->modes.begin(), it->modes.end(), mode.name()), it->modes.end());
        if (it->modes.empty()) {
            dropped = std::move(it->source);
            sources.erase(it);
            dropped->detach(this);
        }
    }
    wakeUp();
}

bool NSRunLoop::containsSource(KRRunLoopSource *source, const KRRunLoopMode &mode) const
{
    std::lock_guard<std::mutex> g(mMutex);
    for (const auto &e : mState->sources)
        if (e.source.get() == source && e.source->isValid() && isActiveIn(e.modes, mode.name()))
            return true;
    return false;
}

bool NSRunLoop::runSignalledSources(const std::string &mode)
{
    std::vector<Ref<KRRunLoopSource>> ready;
    std::vector<Ref<KRRunLoopSource>> dropped;
    {
        std::lock_guard<std::mutex> g(mMutex);
        auto &sources = mState->sources;
        for (auto it = sources.begin(); it != sources.end();) {
            if (!it->source->isValid()) {
                it->source->detach(this);
                dropped.push_back(std::move(it->source));
                it = sources.erase(it);
                continue;
            }
            if (it->source->mPerform && it->source->isSignalled() && isActiveIn(it->modes, mode))
                ready.push_back(it->source);
            ++it;
        }
    }
    dropped.clear();
    std::stable_sort(ready.begin(), ready.end(), [](const auto &a, const auto &b) { return a->order() < b->order(); });
    bool handled = false;
    for (auto &s : ready) {
        if (s->isValid() && s->mSignalled.exchange(false, std::memory_order_acq_rel)) {
            handled = true;
            s->mPerform();
        }
    }
    return handled;
}

// -- Performs

void NSRunLoop::performSelector(SEL sel, const id &target, const id &argument, NSUInteger order,
                                const KRRunLoopModes &modes)
{
    auto names = modeNames(modes);
    if (!target || !sel || names.empty())
        return;
    {
        std::lock_guard<std::mutex> g(mMutex);
        mState->ordered.push_back({order, mState->nextSequence++, sel, target, argument, std::move(names)});
    }
    wakeUp();
}

void NSRunLoop::performSelector(SEL sel, const id &target, const id &argument, NSUInteger order, const NSArray *modes)
{
    performSelector(sel, target, argument, order, KRRunLoopModesFromArray(modes));
}

void NSRunLoop::cancelPerformSelector(SEL sel, const id &target, const id &argument)
{
    std::vector<OrderedPerform> dropped;
    std::lock_guard<std::mutex> g(mMutex);
    auto &ordered = mState->ordered;
    for (auto it = ordered.begin(); it != ordered.end();) {
        bool sameArgument = it->argument == argument || (it->argument && it->argument->isEqual(argument));
        if (it->target == target && it->selector == sel && sameArgument) {
            dropped.push_back(std::move(*it));
            it = ordered.erase(it);
        } else {
            ++it;
        }
    }
    // `dropped` is declared before the guard: it is destroyed after the unlock.
}

void NSRunLoop::cancelPerformSelectorsWithTarget(const id &target)
{
    std::vector<OrderedPerform> dropped;
    std::lock_guard<std::mutex> g(mMutex);
    auto &ordered = mState->ordered;
    for (auto it = ordered.begin(); it != ordered.end();) {
        if (it->target == target) {
            dropped.push_back(std::move(*it));
            it = ordered.erase(it);
        } else {
            ++it;
        }
    }
}

bool NSRunLoop::runOrderedPerforms(const std::string &mode)
{
    std::vector<OrderedPerform> due;
    {
        std::lock_guard<std::mutex> g(mMutex);
        auto &ordered = mState->ordered;
        for (auto it = ordered.begin(); it != ordered.end();) {
            if (isActiveIn(it->modes, mode)) {
                due.push_back(std::move(*it));
                it = ordered.erase(it);
            } else {
                ++it;
            }
        }
    }
    std::stable_sort(due.begin(), due.end(), [](const auto &a, const auto &b) { return a.order < b.order; });
    for (auto &p : due)
        p.target->performSelector(p.selector, p.argument);
    return !due.empty();
}

void NSRunLoop::performInModes(std::function<void()> work, const KRRunLoopModes &modes, bool wait)
{
    if (!work)
        return;
    const bool onOwnThread = mIsMain ? NSThread::isMainThread() : tLoop.get() == this;
    if (wait && onOwnThread) {
        work();
        return;
    }
    auto names = modeNames(modes);
    if (names.empty())
        return;
    auto completion = wait ? std::make_shared<Completion>() : nullptr;
    {
        std::lock_guard<std::mutex> g(mMutex);
        mState->queue.push_back({mState->nextSequence++, std::move(work), std::move(names), completion});
    }
    wakeUp();
    if (completion)
        completion->wait();
}

bool NSRunLoop::runQueuedWork(const std::string &mode)
{
    unsigned long long limit;
    {
        std::lock_guard<std::mutex> g(mMutex);
        limit = mState->nextSequence;  // work queued by this pass waits for the next one
    }
    bool handled = false;
    for (;;) {
        QueuedWork item;
        {
            std::lock_guard<std::mutex> g(mMutex);
            auto &queue = mState->queue;
            auto it = std::find_if(queue.begin(), queue.end(), [&](const QueuedWork &w) {
                return w.sequence < limit && isActiveIn(w.modes, mode);
            });
            if (it == queue.end())
                return handled;
            item = std::move(*it);
            queue.erase(it);
        }
        handled = true;
        struct Finish {
            std::shared_ptr<Completion> &c;
            ~Finish()
            {
                if (c)
                    c->finish();
            }
        } finish{item.completion};
        item.work();
    }
}

void NSRunLoop::cancelDelayedPerforms(NSObject *target, SEL sel, const id &argument, bool anySelector)
{
    std::vector<Ref<NSTimer>> matches;
    {
        std::lock_guard<std::mutex> g(mMutex);
        for (auto &t : mState->timers) {
            std::lock_guard<std::mutex> tg(t->mMutex);
            if (!t->mIsPerformRequest || t->mPerformTarget.get() != target || !t->isValid())
                continue;
            if (!anySelector) {
                bool sameArgument = t->mPerformArgument == argument ||
                                    (t->mPerformArgument && t->mPerformArgument->isEqual(argument));
                if (t->mPerformSelector != sel || !sameArgument)
                    continue;
            }
            matches.push_back(t);
        }
    }
    for (auto &t : matches)
        t->invalidate();
}

// -- Running

bool NSRunLoop::waitAndDispatch(const std::string &mode, NSTimeInterval deadline, double realSlice)
{
    KRClock &clock = KRClock::current();
    const NSTimeInterval now = clock.now();
    std::vector<pollfd> fds;
    std::vector<Ref<KRRunLoopSource>> fdSources;
    bool workPending = mStopRequested.load(std::memory_order_acquire);
    NSTimeInterval nextTimer = KRTimeIntervalForever;
    {
        std::lock_guard<std::mutex> g(mMutex);
        for (const auto &w : mState->queue)
            workPending = workPending || isActiveIn(w.modes, mode);
        for (const auto &p : mState->ordered)
            workPending = workPending || isActiveIn(p.modes, mode);
        for (const auto &e : mState->sources) {
            if (!e.source->isValid() || !isActiveIn(e.modes, mode))
                continue;
            if (e.source->mPerform && e.source->isSignalled())
                workPending = true;
            if (e.source->mFd >= 0 && e.source->mDescriptorCallback) {
                fds.push_back({e.source->mFd, e.source->mEvents, 0});
                fdSources.push_back(e.source);
            }
        }
        for (const auto &t : mState->timers) {
            std::lock_guard<std::mutex> tg(t->mMutex);
            if (t->isValid() && !t->mFiring && isActiveIn(t->mModes, mode))
                nextTimer = std::min(nextTimer, t->mFireTime);
        }
    }
    fds.push_back({mWakeFd, POLLIN, 0});

    const NSTimeInterval waitUntil = std::min(deadline, nextTimer);
    double real = 0;
    bool clockWait = false;
    if (!workPending && waitUntil > now) {
        real = clock.realWaitFor(waitUntil);
        clockWait = true;
        if (realSlice > 0 && (real < 0 || real > realSlice)) {
            real = realSlice;
            clockWait = false;
        }
    }
    int timeoutMs = -1;
    if (real >= 0)
        timeoutMs = static_cast<int>(std::min(std::ceil(real * 1000.0), double(INT_MAX)));
    int n = poll(fds.data(), fds.size(), timeoutMs);
    if (n < 0)
        n = 0;  // interrupted: look again
    if (n == 0 && clockWait)
        clock.waitTimedOut(waitUntil);
    if (fds.back().revents & POLLIN) {
        uint64_t count;
        [[maybe_unused]] ssize_t r = read(mWakeFd, &count, sizeof count);
    }
    fds.pop_back();

    std::vector<std::pair<Ref<KRRunLoopSource>, short>> ready;
    for (std::size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents)
            ready.emplace_back(fdSources[i], fds[i].revents);
    std::stable_sort(ready.begin(), ready.end(), [](const auto &a, const auto &b) { return a.first->order() < b.first->order(); });
    bool handled = false;
    for (auto &[source, revents] : ready) {
        if (!containsSource(source.get(), mode))
            continue;  // removed or invalidated by an earlier callback
        handled = true;
        source->mDescriptorCallback(revents);
    }
    return handled;
}

KRRunLoopResult NSRunLoop::runCore(const std::string &mode, NSTimeInterval deadline, bool returnAfterSourceHandled,
                                   bool waitEvenIfEmpty)
{
    return runCoreSliced(mode, deadline, returnAfterSourceHandled, waitEvenIfEmpty, 0);
}

KRRunLoopResult NSRunLoop::runCoreSliced(const std::string &mode, NSTimeInterval deadline,
                                         bool returnAfterSourceHandled, bool waitEvenIfEmpty, double realSlice)
{
    deadline = KRClockNormalizeDeadline(deadline);
    {
        std::lock_guard<std::mutex> g(mMutex);
        if (!waitEvenIfEmpty && !hasWorkLocked(mode))
            return KRRunLoopResult::Finished;
    }
    PassGuard pass(*this, mode);
    for (;;) {
        if (mStopRequested.exchange(false, std::memory_order_acq_rel))
            return KRRunLoopResult::Stopped;
        runOrderedPerforms(mode);
        bool handled = runQueuedWork(mode);
        fireDueTimers(mode);
        handled = runSignalledSources(mode) || handled;
        if (handled && returnAfterSourceHandled)
            return KRRunLoopResult::HandledSource;
        if (mStopRequested.exchange(false, std::memory_order_acq_rel))
            return KRRunLoopResult::Stopped;

        handled = waitAndDispatch(mode, deadline, realSlice);
        if (handled && returnAfterSourceHandled)
            return KRRunLoopResult::HandledSource;
        if (mStopRequested.exchange(false, std::memory_order_acq_rel))
            return KRRunLoopResult::Stopped;
        if (realSlice > 0 || KRClock::current().now() >= deadline) {
            // Work that became due with the deadline still runs in this pass.
            runQueuedWork(mode);
            fireDueTimers(mode);
            return KRRunLoopResult::TimedOut;
        }
        std::lock_guard<std::mutex> g(mMutex);
        if (!waitEvenIfEmpty && !hasWorkLocked(mode))
            return KRRunLoopResult::Finished;
    }
}

KRRunLoopResult NSRunLoop::runInMode(const KRRunLoopMode &mode, NSTimeInterval seconds, bool returnAfterSourceHandled)
{
    const NSTimeInterval deadline =
        std::isfinite(seconds) ? KRClock::current().now() + std::max(seconds, 0.0) : KRTimeIntervalForever;
    return runCore(mode.name(), deadline, returnAfterSourceHandled, false);
}

bool NSRunLoop::runMode(const KRRunLoopMode &mode, NSTimeInterval limitDate)
{
    return runCore(mode.name(), limitDate, true, false) != KRRunLoopResult::Finished;
}

bool NSRunLoop::runMode(const KRRunLoopMode &mode, const NSDate *limitDate)
{
    return runMode(mode, deadlineOf(limitDate));
}

void NSRunLoop::runUntilDate(NSTimeInterval limitDate)
{
    while (KRClock::current().now() < limitDate)
        if (!runMode(NSDefaultRunLoopMode, limitDate))
            break;
}

void NSRunLoop::runUntilDate(const NSDate *limitDate) { runUntilDate(deadlineOf(limitDate)); }

void NSRunLoop::run()
{
    while (runMode(NSDefaultRunLoopMode, KRTimeIntervalForever)) {
    }
}

void NSRunLoop::acceptInputForMode(const KRRunLoopMode &mode, const NSDate *limitDate)
{
    runCore(mode.name(), deadlineOf(limitDate), true, false);
}

NSTimeInterval NSRunLoop::limitTimeForMode(const KRRunLoopMode &mode)
{
    fireDueTimers(mode.name());
    std::lock_guard<std::mutex> g(mMutex);
    NSTimeInterval next = KRTimeIntervalForever;
    for (const auto &t : mState->timers) {
        std::lock_guard<std::mutex> tg(t->mMutex);
        if (t->isValid() && isActiveIn(t->mModes, mode.name()))
            next = std::min(next, t->mFireTime);
    }
    if (std::isfinite(next))
        return next;
    return hasWorkLocked(mode.name()) ? KRTimeIntervalForever : std::nan("");
}

Ref<NSDate> NSRunLoop::limitDateForMode(const KRRunLoopMode &mode)
{
    NSTimeInterval t = limitTimeForMode(mode);
    if (std::isnan(t))
        return nullptr;
    if (!std::isfinite(t))
        return NSDate::distantFuture();
    return NSDate::dateWithTimeIntervalSinceReferenceDate(t);
}

bool NSRunLoop::runUntil(const std::function<bool()> &done, NSTimeInterval timeout, const KRRunLoopMode &mode)
{
    Ref<NSRunLoop> loop = currentRunLoop();
    const NSTimeInterval deadline =
        std::isfinite(timeout) ? KRClock::current().now() + std::max(timeout, 0.0) : KRTimeIntervalForever;
    while (!done()) {
        if (KRClock::current().now() >= deadline)
            return done();
        loop->runCoreSliced(mode.name(), deadline, true, true, 0.01);
    }
    return true;
}

// ---------------------------------------------------------------------------

void KRPerformOnMainThread(std::function<void()> work, bool wait)
{
    NSRunLoop::mainRunLoop()->performInModes(std::move(work), {NSRunLoopCommonModes}, wait);
}

void KRPerformOnMainThread(std::function<void()> work, bool wait, const KRRunLoopModes &modes)
{
    NSRunLoop::mainRunLoop()->performInModes(std::move(work), modes, wait);
}

// ---------------------------------------------------------------------------
// NSObject's delayed and main-thread performs

struct KRTimerAccess {
    static void scheduleDelayedPerform(NSObject *target, SEL sel, const id &arg, double delay,
                                       const KRRunLoopModes &modes);
};

void KRTimerAccess::scheduleDelayedPerform(NSObject *target, SEL sel, const id &arg, double delay,
                                           const KRRunLoopModes &modes)
{
    if (!sel || modes.empty())
        return;
    auto timer = NSTimer::make(KRClock::current().now() + std::max(delay, 0.0), 0, false);
    timer->mIsPerformRequest = true;
    timer->mPerformTarget = id(target);
    timer->mPerformSelector = sel;
    timer->mPerformArgument = arg;
    auto loop = NSRunLoop::currentRunLoop();
    for (const auto &m : modes)
        loop->addTimer(timer.get(), m);
}

namespace {
void scheduleDelayedPerform(NSObject *target, SEL sel, const id &arg, double delay, const KRRunLoopModes &modes)
{
    KRTimerAccess::scheduleDelayedPerform(target, sel, arg, delay, modes);
}
} // namespace

void NSObject::performSelector(SEL sel, const id &arg, double afterDelay)
{
    scheduleDelayedPerform(this, sel, arg, afterDelay, {NSDefaultRunLoopMode});
}

void NSObject::performSelector(SEL sel, const id &arg, double afterDelay, const Ref<NSArray> &modes)
{
    scheduleDelayedPerform(this, sel, arg, afterDelay, KRRunLoopModesFromArray(modes.get()));
}

void NSObject::performSelectorOnMainThread(SEL sel, const id &arg, bool waitUntilDone)
{
    id target(this);
    KRPerformOnMainThread([target, sel, arg] { target->performSelector(sel, arg); }, waitUntilDone);
}

void NSObject::cancelPreviousPerformRequestsWithTarget(NSObject *target)
{
    if (target)
        NSRunLoop::currentRunLoop()->cancelDelayedPerforms(target, SEL(), nullptr, true);
}

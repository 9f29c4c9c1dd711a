// Run loops: one per thread, with named modes, timers, input sources, ordered
// performs and work handed over from other threads.
//
// A pass of a run loop in a mode runs, in this order: the ordered performs of
// the mode (performSelector(sel, target, argument, order, modes)), the work
// queued by other threads (performInModes, perform-on-main-thread), the due
// timers (earliest fire date first), the signalled sources and the sources
// whose file descriptors are ready (lowest order first). With nothing to do it
// waits (poll(2)) until the next timer, a ready descriptor, a wake-up or the
// limit date. Time comes from KRClock, so a fake clock makes every wait with a
// deadline return at once, the clock having moved to that deadline.
//
// Only items of the running mode take part; an item added to the common modes
// (NSRunLoopCommonModes) takes part in every mode of the loop's common-mode set
// (NSDefaultRunLoopMode, on the main run loop also NSEventTrackingRunLoopMode;
// addCommonMode adds more). A loop can be run again from inside one of its
// callouts (a nested, e.g. modal, loop); items of the outer mode then wait.
#pragma once

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class NSArray;
class NSDate;
class NSRunLoop;
class NSTimer;

// Mode names.
inline constexpr NSStringConstant NSDefaultRunLoopMode{"NSDefaultRunLoopMode"};
inline constexpr NSStringConstant NSRunLoopCommonModes{"NSRunLoopCommonModes"};
inline constexpr NSStringConstant NSModalPanelRunLoopMode{"NSModalPanelRunLoopMode"};
inline constexpr NSStringConstant NSEventTrackingRunLoopMode{"NSEventTrackingRunLoopMode"};
inline constexpr NSStringConstant NSConnectionReplyMode{"NSConnectionReplyMode"};

// A run-loop mode name as the loop keeps it; made from any string form.
class KRRunLoopMode {
public:
    KRRunLoopMode(const char *name) : mName(name ? name : "") {}
    KRRunLoopMode(std::string name) : mName(std::move(name)) {}
    KRRunLoopMode(NSStringConstant name);
    KRRunLoopMode(const NSString *name);
    KRRunLoopMode(const Ref<NSString> &name);
    const std::string &name() const { return mName; }
    bool isCommonModes() const;
    friend bool operator==(const KRRunLoopMode &a, const KRRunLoopMode &b) { return a.mName == b.mName; }

private:
    std::string mName;
};

using KRRunLoopModes = std::vector<KRRunLoopMode>;
// The modes of an array of mode strings (other members are skipped).
KRRunLoopModes KRRunLoopModesFromArray(const NSArray *modes);

// Why a run of a loop (runInMode) returned.
enum class KRRunLoopResult {
    Finished,       // the mode has no sources, timers or pending work
    Stopped,        // stop() was called
    TimedOut,       // the limit date was reached
    HandledSource,  // a source (or work from another thread) was handled, when asked to return then
};

// An input source: a callback run on the loop's thread, either after signal()
// (from any thread) or whenever a file descriptor is ready. A source may be
// added to several loops and modes; invalidate() takes it out of all of them.
class KRRunLoopSource : public NSObject {
    KR_DECLARE_CLASS(KRRunLoopSource, NSObject)
public:
    using Callback = std::function<void()>;
    using DescriptorCallback = std::function<void(short revents)>;

    KRRunLoopSource() = default;
    ~KRRunLoopSource() override;

    // Runs `perform` after each signal() (signals before it runs count once).
    static Ref<KRRunLoopSource> sourceWithCallback(Callback perform, long order = 0);
    // Runs `callback` with the poll(2) result flags while `fd` reports one of
    // `events` (POLLIN, POLLOUT; errors and hang-ups always). The source does
    // not own the descriptor; the callback must consume what made it ready.
    static Ref<KRRunLoopSource> sourceWithFileDescriptor(int fd, short events, DescriptorCallback callback,
                                                         long order = 0);

    // Marks the source ready and wakes the loops it is in. Any thread.
    void signal();
    // Removes the source from every loop; its callback never runs again.
    void invalidate();
    bool isValid() const { return mValid.load(std::memory_order_acquire); }
    bool isSignalled() const { return mSignalled.load(std::memory_order_acquire); }
    long order() const { return mOrder; }
    int fileDescriptor() const { return mFd; }
    short events() const { return mEvents; }

private:
    friend class NSRunLoop;
    void attach(NSRunLoop *loop);
    void detach(NSRunLoop *loop);

    Callback mPerform;
    DescriptorCallback mDescriptorCallback;
    int mFd = -1;
    short mEvents = 0;
    long mOrder = 0;
    std::atomic<bool> mValid{true};
    std::atomic<bool> mSignalled{false};
    std::mutex mLoopsMutex;
    std::vector<NSRunLoop *> mLoops;  // loops the source is in (each loop holds a Ref to it)
};

class NSRunLoop : public NSObject {
    KR_DECLARE_CLASS(NSRunLoop, NSObject)
public:
    // The loop of the calling thread, created on first use.
    static Ref<NSRunLoop> currentRunLoop();
    // The main thread's loop (NSThread::mainThread()), from any thread.
    static Ref<NSRunLoop> mainRunLoop();

    NSRunLoop();
    ~NSRunLoop() override;

    bool isMainRunLoop() const { return mIsMain; }
    // The mode of the innermost running pass; nil when the loop is not running.
    Ref<NSString> currentMode() const;

    // -- Running (on the loop's own thread) --
    // Runs until a source was handled or `limitDate` passed; timers fire on the
    // way. False at once when the mode has nothing to run.
    bool runMode(const KRRunLoopMode &mode, const NSDate *limitDate);
    bool runMode(const KRRunLoopMode &mode, NSTimeInterval limitDate);
    // Runs the default mode until the date (or until the loop has nothing left).
    void runUntilDate(const NSDate *limitDate);
    void runUntilDate(NSTimeInterval limitDate);
    // Runs the default mode for as long as it has anything to run.
    void run();
    // One pass in the mode: like runMode but answers nothing.
    void acceptInputForMode(const KRRunLoopMode &mode, const NSDate *limitDate);
    // Fires the mode's due timers and answers the next fire date; the distant
    // future when only sources are left, nil when the mode has nothing.
    Ref<NSDate> limitDateForMode(const KRRunLoopMode &mode);
    // The time form of limitDateForMode: KRTimeIntervalForever when only sources
    // are left, NaN when the mode has nothing.
    NSTimeInterval limitTimeForMode(const KRRunLoopMode &mode);
    // The run primitive: runs the mode for at most `seconds` (may be infinite).
    KRRunLoopResult runInMode(const KRRunLoopMode &mode, NSTimeInterval seconds, bool returnAfterSourceHandled);

    // Ends the innermost running pass of this loop (or the next one to start,
    // when none runs). Any thread.
    void stop();
    // Makes a waiting pass look at its work again. Any thread.
    void wakeUp();

    // Runs the calling thread's loop in `mode` until `done()` answers true or
    // `timeout` seconds of clock time have passed; answers done(). Work handed
    // to this thread by others (perform-on-main-thread, performInModes) keeps
    // running meanwhile, so the caller may wait for work that itself needs this
    // thread. done() is checked after every handled source and at least every
    // 10 ms of real time, also on a loop with nothing attached.
    static bool runUntil(const std::function<bool()> &done, NSTimeInterval timeout = KRTimeIntervalForever,
                         const KRRunLoopMode &mode = NSDefaultRunLoopMode);

    // -- Timers and sources --
    // Schedules the timer in the mode. A timer belongs to one loop: adding it
    // to a second loop, or adding an invalidated timer, does nothing.
    void addTimer(NSTimer *timer, const KRRunLoopMode &mode);
    void addSource(KRRunLoopSource *source, const KRRunLoopMode &mode);
    void removeSource(KRRunLoopSource *source, const KRRunLoopMode &mode);
    bool containsSource(KRRunLoopSource *source, const KRRunLoopMode &mode) const;
    void addCommonMode(const KRRunLoopMode &mode);
    std::vector<std::string> commonModes() const;

    // -- Performs --
    // Sends `sel` with `argument` to `target` at the start of the next pass in
    // one of the modes, lower order first. The loop keeps target and argument.
    void performSelector(SEL sel, const id &target, const id &argument, NSUInteger order,
                         const KRRunLoopModes &modes);
    void performSelector(SEL sel, const id &target, const id &argument, NSUInteger order, const NSArray *modes);
    void cancelPerformSelector(SEL sel, const id &target, const id &argument);
    void cancelPerformSelectorsWithTarget(const id &target);

    // Hands `work` to this loop from any thread: it runs on the loop's thread,
    // first in first out, in a pass in one of the modes (counting as a handled
    // source). `wait`: the caller blocks until it has run; a call from the loop's
    // own thread with `wait` runs it at once. An exception thrown by the work
    // propagates on the loop's thread; a waiting caller is released all the same.
    void performInModes(std::function<void()> work, const KRRunLoopModes &modes = {NSRunLoopCommonModes},
                        bool wait = false);

    // Internal: delayed performs of NSObject (timers tagged with their request).
    void cancelDelayedPerforms(NSObject *target, SEL sel, const id &argument, bool anySelector);

private:
    friend class KRRunLoopSource;
    friend class NSTimer;
    struct State;
    struct PassGuard;

    explicit NSRunLoop(bool isMain);
    KRRunLoopResult runCore(const std::string &mode, NSTimeInterval deadline, bool returnAfterSourceHandled,
                            bool waitEvenIfEmpty);
    // realSlice > 0: one pass that waits at most that many real seconds.
    KRRunLoopResult runCoreSliced(const std::string &mode, NSTimeInterval deadline, bool returnAfterSourceHandled,
                                  bool waitEvenIfEmpty, double realSlice);
    bool isActiveIn(const std::vector<std::string> &itemModes, const std::string &mode) const;  // under mMutex
    bool hasWorkLocked(const std::string &mode) const;
    bool runOrderedPerforms(const std::string &mode);
    bool runQueuedWork(const std::string &mode);
    void fireDueTimers(const std::string &mode);
    bool runSignalledSources(const std::string &mode);
    bool waitAndDispatch(const std::string &mode, NSTimeInterval deadline, double realSlice);
    void timerRescheduled();

    const bool mIsMain;
    mutable std::mutex mMutex;
    std::unique_ptr<State> mState;
    int mWakeFd = -1;
    std::atomic<bool> mStopRequested{false};
};

// Runs `work` on the main thread: queued to the main run loop (common modes),
// or at once when called on the main thread with `wait`. With `wait` the caller
// blocks until it has run.
void KRPerformOnMainThread(std::function<void()> work, bool wait);
void KRPerformOnMainThread(std::function<void()> work, bool wait, const KRRunLoopModes &modes);

// NSThread: named threads and the main-thread identity.
//
// The main thread is the thread that ran the program's start-up (static
// initialisation) unless NSThread::setMainThread() names another one; call that
// once at start-up, before other threads use the runtime. Threads made with
// detachNewThread... keep their target and argument until they end.
#pragma once

#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSObject.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>

class NSDate;
class NSMutableDictionary;
class NSString;

class NSThread : public NSObject {
    KR_DECLARE_CLASS(NSThread, NSObject)
public:
    NSThread() = default;
    ~NSThread() override;

    static Ref<NSThread> currentThread();
    static Ref<NSThread> mainThread();
    static bool isMainThread();
    // Makes the calling thread the main thread.
    static void setMainThread();

    // Starts a new thread that sends `selector` with `argument` to `target`.
    static void detachNewThreadSelector(SEL selector, const id &target, const id &argument);
    // Starts a new thread running `body`; answers its thread object.
    static Ref<NSThread> detachNewThreadWithBlock(std::function<void()> body, const std::string &name = {});

    // Blocks the calling thread (measured by the installed KRClock: a fake clock
    // moves to the end at once).
    static void sleepForTimeInterval(NSTimeInterval seconds);
    static void sleepUntilDate(const NSDate *date);
    static void sleepUntilTime(NSTimeInterval time);

    // Scheduling priority, 0.0 to 1.0 (0.5 unless set). Recorded per thread;
    // the threads all run at the system's normal priority.
    static double threadPriority();
    static bool setThreadPriority(double priority);

    Ref<NSString> name() const;
    void setName(const Ref<NSString> &name);
    void setName(const std::string &name);
    std::string nameString() const;

    // The thread's own dictionary (made on first use). Meant for the thread
    // itself: other threads must not change it while it runs.
    Ref<NSMutableDictionary> threadDictionary();

    bool isExecuting() const { return mState.load(std::memory_order_acquire) == Executing; }
    bool isFinished() const { return mState.load(std::memory_order_acquire) == Finished; }
    bool isMainThreadObject() const { return mIsMain; }

private:
    enum StateValue { Created, Executing, Finished };
    static Ref<NSThread> start(Ref<NSThread> thread, std::function<void()> body);
    void applyNameToSystemThread() const;

    mutable std::mutex mMutex;
    std::string mName;
    id mThreadDictionary;  // an NSMutableDictionary
    double mPriority = 0.5;
    bool mIsMain = false;
    std::atomic<int> mState{Created};
};

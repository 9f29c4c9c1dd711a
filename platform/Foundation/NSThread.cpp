#include "platform/Foundation/NSThread.h"

#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSString.h"

#include <pthread.h>

#include <condition_variable>
#include <thread>

KR_DEFINE_CLASS(NSThread, NSObject)

namespace {

std::atomic<std::thread::id> gMainId{std::thread::id()};

void recordMainThreadIfUnset()
{
    std::thread::id none;
    gMainId.compare_exchange_strong(none, std::this_thread::get_id(), std::memory_order_acq_rel);
}

// The thread that runs static initialisation is the program's main thread.
[[maybe_unused]] const bool kMainThreadRecorded = (recordMainThreadIfUnset(), true);

std::mutex gMainObjectMutex;
NSThread *gMainObject = nullptr;  // kept for the life of the process

thread_local Ref<NSThread> tCurrent;

} // namespace

NSThread::~NSThread() = default;

bool NSThread::isMainThread()
{
    recordMainThreadIfUnset();
    return gMainId.load(std::memory_order_acquire) == std::this_thread::get_id();
}

void NSThread::setMainThread()
{
    gMainId.store(std::this_thread::get_id(), std::memory_order_release);
}

Ref<NSThread> NSThread::mainThread()
{
    std::lock_guard<std::mutex> g(gMainObjectMutex);
    if (!gMainObject) {
        gMainObject = new NSThread();
        gMainObject->retain();
        gMainObject->mIsMain = true;
        gMainObject->mState.store(Executing);
        gMainObject->mName = "main";
    }
    return Ref<NSThread>(gMainObject);
}

Ref<NSThread> NSThread::currentThread()
{
    if (isMainThread())
        return mainThread();
    if (!tCurrent) {
        tCurrent = makeRef<NSThread>();
        tCurrent->mState.store(Executing);
    }
    return tCurrent;
}

Ref<NSMutableDictionary> NSThread::threadDictionary()
{
    std::lock_guard<std::mutex> g(mMutex);
    if (!mThreadDictionary)
        mThreadDictionary = NSMutableDictionary::dictionary();
    return kr_cast<NSMutableDictionary>(mThreadDictionary);
}

Ref<NSThread> NSThread::start(Ref<NSThread> thread, std::function<void()> body)
{
    thread->mState.store(Executing, std::memory_order_release);
    std::thread([thread, body = std::move(body)]() mutable {
        tCurrent = thread;
        thread->applyNameToSystemThread();
        body();
        body = nullptr;  // let go of what the body holds before the thread counts as finished
        thread->mState.store(Finished, std::memory_order_release);
        tCurrent = nullptr;
    }).detach();
    return thread;
}

void NSThread::detachNewThreadSelector(SEL selector, const id &target, const id &argument)
{
    start(makeRef<NSThread>(), [selector, target, argument] { KR_SEND(target, performSelector(selector, argument)); });
}

Ref<NSThread> NSThread::detachNewThreadWithBlock(std::function<void()> body, const std::string &name)
{
    auto thread = makeRef<NSThread>();
    thread->mName = name;
    return start(std::move(thread), std::move(body));
}

void NSThread::sleepUntilTime(NSTimeInterval time)
{
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> g(m);
    KRClockWaitUntil(cv, g, time, [] { return false; });
}

void NSThread::sleepForTimeInterval(NSTimeInterval seconds)
{
    if (seconds > 0)
        sleepUntilTime(KRClock::current().now() + seconds);
}

void NSThread::sleepUntilDate(const NSDate *date)
{
    if (date)
        sleepUntilTime(date->timeIntervalSinceReferenceDate());
}

double NSThread::threadPriority()
{
    auto t = currentThread();
    std::lock_guard<std::mutex> g(t->mMutex);
    return t->mPriority;
}

bool NSThread::setThreadPriority(double priority)
{
    if (!(priority >= 0.0 && priority <= 1.0))
        return false;
    auto t = currentThread();
    std::lock_guard<std::mutex> g(t->mMutex);
    t->mPriority = priority;
    return true;
}

Ref<NSString> NSThread::name() const
{
    return NSString::stringWithUTF8String(nameString());
}

std::string NSThread::nameString() const
{
    std::lock_guard<std::mutex> g(mMutex);
    return mName;
}

void NSThread::setName(const Ref<NSString> &name)
{
    setName(name ? name->UTF8String() : std::string());
}

void NSThread::setName(const std::string &name)
{
    {
        std::lock_guard<std::mutex> g(mMutex);
        mName = name;
    }
    if (currentThread().get() == this)
        applyNameToSystemThread();
}

void NSThread::applyNameToSystemThread() const
{
    // The system keeps at most 15 bytes of a thread name.
    std::string n = nameString().substr(0, 15);
    if (!n.empty())
        pthread_setname_np(pthread_self(), n.c_str());
}

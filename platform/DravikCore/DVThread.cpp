#include "platform/DravikCore/DVThread.h"

#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSThread.h"

#include <algorithm>
#include <atomic>
#include <chrono>

KR_DEFINE_CLASS(DVThread, NSObject)

namespace {

// Every thread that can receive messages: the main and general threads for
// ever, others from their creation until stopped. The registry, like the
// main and general threads, is never destroyed: threads still working at
// exit send and reply through it.
std::mutex &gRegistryMutex = *new std::mutex;
std::vector<Ref<DVThread>> &gRegistry = *new std::vector<Ref<DVThread>>;

thread_local DVThread *tCurrentThread = nullptr;

std::atomic<uint64_t> gNextSubscriptionId{1};

// The general thread's own type, which no caller passes.
constexpr int kGeneralType = -2;

} // namespace

DVThread::~DVThread() = default;

Ref<DVThread> DVThread::makeRegistered(int type)
{
    auto t = makeRef<DVThread>();
    t->mType = type;
    std::lock_guard<std::mutex> g(gRegistryMutex);
    gRegistry.push_back(t);
    return t;
}

Ref<DVThread> DVThread::mainThread()
{
    static const Ref<DVThread> *main = new Ref<DVThread>([] {
        auto t = makeRegistered(1);
        t->mIsMain = true;
        t->mRunning = true;
        t->mName = "main";
        t->mPriority = 5;
        return t;
    }());
    return *main;
}

Ref<DVThread> DVThread::generalThread()
{
    static const Ref<DVThread> *general = new Ref<DVThread>([] {
        auto t = makeRegistered(kGeneralType);
        t->mName = "DVGeneralThread";
        t->start();
        return t;
    }());
    return *general;
}

Ref<DVThread> DVThread::currentThread()
{
    if (NSThread::isMainThread())
        return mainThread();
    return tCurrentThread ? Ref<DVThread>(tCurrentThread) : nullptr;
}

Ref<DVThread> DVThread::newThread() { return makeRegistered(0); }

Ref<DVThread> DVThread::newThreadWithType(int type) { return makeRegistered(type); }

void DVThread::setName(const Ref<NSString> &name)
{
    std::lock_guard<std::mutex> g(mMutex);
    mName = kr::toStdString(name);
}

Ref<NSString> DVThread::name() const
{
    std::lock_guard<std::mutex> g(mMutex);
    return NSString::stringWithUTF8String(mName.c_str());
}

void DVThread::setPriority(int priority)
{
    std::lock_guard<std::mutex> g(mMutex);
    mPriority = priority;
}

int DVThread::priority() const
{
    std::lock_guard<std::mutex> g(mMutex);
    return mPriority;
}

void DVThread::enableRunLoopMode(const KRRunLoopMode &mode)
{
    std::lock_guard<std::mutex> g(mMutex);
    if (std::find(mModes.begin(), mModes.end(), mode.name()) == mModes.end())
        mModes.push_back(mode.name());
}

void DVThread::start()
{
    std::unique_lock<std::mutex> g(mMutex);
    if (mRunning || mIsMain)
        return;
    mRunning = true;
    mStopping = false;
    std::string name = mName;
    g.unlock();
    Ref<DVThread> self(this);
    mThread = NSThread::detachNewThreadWithBlock([self] { self->runLoop(); }, name);
}

void DVThread::stop()
{
    Ref<DVThread> self(this);
    {
        std::lock_guard<std::mutex> g(mMutex);
        if (mIsMain || mType == kGeneralType)
            return;
        mStopping = true;
        mQueue.clear();
    }
    mWake.notify_all();
    std::lock_guard<std::mutex> g(gRegistryMutex);
    gRegistry.erase(std::remove(gRegistry.begin(), gRegistry.end(), self), gRegistry.end());
}

bool DVThread::isRunning() const
{
    std::lock_guard<std::mutex> g(mMutex);
    return mRunning && !mStopping;
}

int DVThread::minMessagePriority() const
{
    std::lock_guard<std::mutex> g(mMutex);
    return mMinMessagePriority;
}

void DVThread::setMinMessagePriority(int priority)
{
    bool lowered;
    {
        std::lock_guard<std::mutex> g(mMutex);
        lowered = priority < mMinMessagePriority;
        mMinMessagePriority = priority;
    }
    if (!lowered)
        return;
    if (mIsMain)
        scheduleMainDrain();
    else
        mWake.notify_all();
}

// -- Subscriptions --

void DVThread::addSubscription(Subscription s)
{
    std::lock_guard<std::mutex> g(mMutex);
    s.id = gNextSubscriptionId++;
    mSubscriptionIds[s.subscriber].push_back(s.id);
    mSubscriptions.emplace(s.id, std::move(s));
}

void DVThread::addObjectSubscriber(NSObject *subscriber, SEL selector, NSInteger task)
{
    addSubscription({subscriber, selector, nullptr, kDVAnyCategory, task, true});
}

void DVThread::addObjectSubscriber(NSObject *subscriber, DVMessageHandler handler, NSInteger task)
{
    addSubscription({subscriber, SEL(), std::move(handler), kDVAnyCategory, task, true});
}

void DVThread::addSubscriber(NSObject *subscriber, SEL selector, NSInteger category, NSInteger task)
{
    addSubscription({subscriber, selector, nullptr, category, task, false});
}

void DVThread::addSubscriber(NSObject *subscriber, DVMessageHandler handler, NSInteger category, NSInteger task)
{
    addSubscription({subscriber, SEL(), std::move(handler), category, task, false});
}

void DVThread::removeSubscriber(NSObject *subscriber, NSInteger category, NSInteger task)
{
    // Taking the delivery lock waits for a delivery running on another thread.
    std::lock_guard<std::recursive_mutex> d(mDeliveryLock);
    std::lock_guard<std::mutex> g(mMutex);
    // Most objects that let go of their subscriptions on release never made
    // one; the others find theirs by id, whatever the number of subscribers.
    auto own = mSubscriptionIds.find(subscriber);
    if (own == mSubscriptionIds.end())
        return;
    std::erase_if(own->second, [&](uint64_t sid) {
        auto it = mSubscriptions.find(sid);
        if (it == mSubscriptions.end())
            return true;
        const Subscription &s = it->second;
        if ((category != kDVAnyCategory && s.category != category) || (task != kDVAnyTask && s.task != task))
            return false;
        mSubscriptions.erase(it);
        return true;
    });
    if (own->second.empty())
        mSubscriptionIds.erase(own);
}

void DVThread::removeSubscriber(NSObject *subscriber) { removeSubscriber(subscriber, kDVAnyCategory, kDVAnyTask); }

bool DVThread::matches(const Subscription &s, const DVMessage &m) const
{
    if (s.task != kDVAnyTask && s.task != m.task())
        return false;
    if (s.byTarget)
        return m.target().get() == s.subscriber;
    return !m.target() && (s.category == kDVAnyCategory || s.category == m.category());
}

bool DVThread::hasSubscriptionFor(const DVMessage &m) const
{
    std::lock_guard<std::mutex> g(mMutex);
    return std::any_of(mSubscriptions.begin(), mSubscriptions.end(),
                       [&](const auto &entry) { return matches(entry.second, m); });
}

std::vector<Ref<DVThread>> DVThread::threadsSubscribedTo(const Ref<DVMessage> &message)
{
    std::vector<Ref<DVThread>> threads;
    std::lock_guard<std::mutex> g(gRegistryMutex);
    for (const auto &t : gRegistry)
        if (t->hasSubscriptionFor(*message))
            threads.push_back(t);
    return threads;
}

// -- Sending --

void DVThread::sendLocalMessage(const Ref<DVMessage> &message, const Ref<DVThread> &destThread)
{
    if (message && destThread)
        destThread->enqueue({message, nullptr});
}

void DVThread::sendLocalMessage(const Ref<DVMessage> &message, const Ref<DVThread> &destThread, const id &replyTarget,
                                SEL replySelector)
{
    if (!message || !destThread)
        return;
    auto here = currentThread();
    message->setReplyRoute(here ? here : generalThread(), replyTarget, replySelector);
    destThread->enqueue({message, nullptr});
}

void DVThread::sendMessage(const Ref<DVMessage> &message)
{
    if (!message)
        return;
    for (const auto &t : threadsSubscribedTo(message))
        t->enqueue({message, nullptr});
}

void DVThread::sendMessage(const Ref<DVMessage> &message, const id &replyTarget, SEL replySelector)
{
    if (!message)
        return;
    message->setReplyRoute(Ref<DVThread>(this), replyTarget, replySelector);
    sendMessage(message);
}

void DVThread::perform(std::function<void()> work) { enqueue({nullptr, std::move(work)}); }

// -- Queue and delivery --

void DVThread::enqueue(Item item)
{
    {
        std::lock_guard<std::mutex> g(mMutex);
        if (mStopping)
            return;
        mQueue.push_back(std::move(item));
    }
    if (mIsMain)
        scheduleMainDrain();
    else
        mWake.notify_all();
}

void DVThread::scheduleMainDrain()
{
    KRRunLoopModes modes{NSRunLoopCommonModes};
    {
        std::lock_guard<std::mutex> g(mMutex);
        if (mDrainScheduled)
            return;
        mDrainScheduled = true;
        for (const auto &m : mModes)
            modes.emplace_back(m);
    }
    Ref<DVThread> self(this);
    NSRunLoop::mainRunLoop()->performInModes([self] { self->drainMain(); }, modes, false);
}

void DVThread::drainMain()
{
    {
        std::lock_guard<std::mutex> g(mMutex);
        mDrainScheduled = false;
    }
    for (;;) {
        // A message delivered is let go of before the queue's lock is taken
        // again: the last reference to its target may go with it, and the
        // target's end removes its subscriptions under that lock.
        Item item;
        if (!takeDeliverable(item))
            return;
        deliver(item);
    }
}

bool DVThread::takeDeliverableLocked(Item &out)
{
    auto it = std::find_if(mQueue.begin(), mQueue.end(), [&](const Item &i) {
        return !i.message || i.message->priority() >= mMinMessagePriority;
    });
    if (it == mQueue.end())
        return false;
    out = std::move(*it);
    mQueue.erase(it);
    return true;
}

bool DVThread::takeDeliverable(Item &out)
{
    std::lock_guard<std::mutex> g(mMutex);
    return takeDeliverableLocked(out);
}

void DVThread::runLoop()
{
    tCurrentThread = this;
    for (;;) {
        Item item;
        {
            std::unique_lock<std::mutex> g(mMutex);
            mDelivering = false;
            mWake.notify_all();
            mWake.wait(g, [&] { return mStopping || takeDeliverableLocked(item); });
            if (mStopping)
                break;
            mDelivering = true;
        }
        deliver(item);
    }
    std::lock_guard<std::mutex> g(mMutex);
    mRunning = false;
    mDelivering = false;
    mThread = nullptr;
    mWake.notify_all();
    tCurrentThread = nullptr;
}

void DVThread::deliver(const Item &item)
{
    std::lock_guard<std::recursive_mutex> d(mDeliveryLock);
    try {
        if (item.work)
            item.work();
        else
            deliverMessage(item.message);
    } catch (const std::exception &e) {
        NSLog("DVThread %s: a message handler raised: %s"_ns, mName.c_str(), e.what());
    }
}

void DVThread::deliverMessage(const Ref<DVMessage> &message)
{
    std::vector<uint64_t> ids;
    {
        std::lock_guard<std::mutex> g(mMutex);
        for (const auto &[sid, s] : mSubscriptions)
            if (matches(s, *message))
                ids.push_back(sid);
    }
    for (uint64_t sid : ids) {
        Subscription s;
        {
            // A handler may have removed later subscriptions: look each one up again.
            std::lock_guard<std::mutex> g(mMutex);
            auto it = mSubscriptions.find(sid);
            if (it == mSubscriptions.end())
                continue;
            s = it->second;
        }
        if (s.handler)
            s.handler(message);
        else
            s.subscriber->performSelector(s.selector, message);
    }
}

bool DVThread::waitUntilIdle(NSTimeInterval timeout)
{
    auto done = std::make_shared<std::atomic<bool>>(false);
    perform([done] { done->store(true); });
    if (mIsMain)
        return NSRunLoop::runUntil([done] { return done->load(); }, timeout);
    std::unique_lock<std::mutex> g(mMutex);
    auto deadline = std::chrono::steady_clock::now() +
                    std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(timeout));
    while (!done->load()) {
        if (!mRunning || mStopping)
            return false;
        // The flag is set outside this mutex: wake up now and then to look at it.
        if (mWake.wait_until(g, std::min(deadline, std::chrono::steady_clock::now() + std::chrono::milliseconds(5))) ==
                std::cv_status::timeout &&
            std::chrono::steady_clock::now() >= deadline)
            return done->load();
    }
    return true;
}

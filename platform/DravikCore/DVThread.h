// DVThread: a thread with a message queue, and the subscriptions that route
// messages (DVMessage) to objects on it.
//
// - mainThread() delivers on the main run loop (common modes and the modes
//   given with enableRunLoopMode), so the main thread must run its loop.
// - generalThread() is a shared background thread, started on first use.
// - newThread() / newThreadWithType() make a thread of our own; it receives
//   messages once started and lives until stopped.
//
// Subscriptions: addSubscriber (a category and task) and addObjectSubscriber
// (messages addressed to the subscriber with that task) run the selector, or
// the handler, on this thread with the message. Subscribers are not retained:
// remove them before they go (removeSubscriber). A removal waits for a
// delivery that is running on another thread, so after it returns the
// subscriber gets nothing more.
//
// Priorities: a message whose priority is below the thread's minimum message
// priority waits in the queue until the minimum is lowered again.
#pragma once

#include "platform/DravikCore/DVMessage.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSRunLoop.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

class NSThread;

using DVMessageHandler = std::function<void(const Ref<DVMessage> &)>;

// Any category or any task in a subscription (matches every message).
inline constexpr NSInteger kDVAnyCategory = -1;
inline constexpr NSInteger kDVAnyTask = -1;

class DVThread : public NSObject {
    KR_DECLARE_CLASS(DVThread, NSObject)
public:
    DVThread() = default;
    ~DVThread() override;

    static Ref<DVThread> mainThread();
    static Ref<DVThread> generalThread();
    // The thread that runs the caller: the main thread on the main thread, a
    // started thread inside its deliveries, else nil.
    static Ref<DVThread> currentThread();
    // new: a thread that is not started yet. The type is kept, not used.
    static Ref<DVThread> newThread();
    static Ref<DVThread> newThreadWithType(int type);

    void setName(const Ref<NSString> &name);
    Ref<NSString> name() const;
    int type() const { return mType; }
    void setPriority(int priority);
    int priority() const;
    // Main thread: also deliver while the main loop runs in `mode`.
    void enableRunLoopMode(const KRRunLoopMode &mode);

    void start();
    // Ends the thread after the delivery in progress; queued messages are dropped.
    void stop();
    bool isRunning() const;

    int minMessagePriority() const;
    void setMinMessagePriority(int priority);

    void addObjectSubscriber(NSObject *subscriber, SEL selector, NSInteger task);
    void addObjectSubscriber(NSObject *subscriber, DVMessageHandler handler, NSInteger task);
    void addSubscriber(NSObject *subscriber, SEL selector, NSInteger category, NSInteger task);
    void addSubscriber(NSObject *subscriber, DVMessageHandler handler, NSInteger category, NSInteger task);
    void removeSubscriber(NSObject *subscriber, NSInteger category, NSInteger task);
    void removeSubscriber(NSObject *subscriber);

    // Delivers the message on `destThread` (to its subscriptions that match).
    // With a reply target, the reply selector runs on the sending thread (the
    // general thread when the sender is no framework thread).
    static void sendLocalMessage(const Ref<DVMessage> &message, const Ref<DVThread> &destThread);
    static void sendLocalMessage(const Ref<DVMessage> &message, const Ref<DVThread> &destThread, const id &replyTarget,
                                 SEL replySelector);
    // Sends through this thread: to every thread with a matching subscription.
    void sendMessage(const Ref<DVMessage> &message);
    void sendMessage(const Ref<DVMessage> &message, const id &replyTarget, SEL replySelector);

    // Runs `work` on this thread, in order with its messages.
    void perform(std::function<void()> work);
    // Waits until everything queued before the call has been handled (not on
    // the thread itself; on the main thread's object it runs the main loop).
    // Answers false when the timeout passed first.
    bool waitUntilIdle(NSTimeInterval timeout);

    // Every registered thread with a subscription matching the message.
    static std::vector<Ref<DVThread>> threadsSubscribedTo(const Ref<DVMessage> &message);

private:
    struct Subscription {
        NSObject *subscriber = nullptr;
        SEL selector;
        DVMessageHandler handler;
        NSInteger category = kDVAnyCategory;  // kDVAnyCategory with `byTarget`
        NSInteger task = kDVAnyTask;
        bool byTarget = false;
        uint64_t id = 0;
    };
    struct Item {
        Ref<DVMessage> message;            // nil for a work item
        std::function<void()> work;
    };

    static Ref<DVThread> makeRegistered(int type);
    void addSubscription(Subscription s);
    bool matches(const Subscription &s, const DVMessage &m) const;
    bool hasSubscriptionFor(const DVMessage &m) const;
    void enqueue(Item item);
    void scheduleMainDrain();
    void drainMain();
    void runLoop();
    bool takeDeliverable(Item &out);
    bool takeDeliverableLocked(Item &out);  // mMutex held
    void deliver(const Item &item);
    void deliverMessage(const Ref<DVMessage> &message);

    mutable std::mutex mMutex;  // queue, subscriptions, settings
    std::condition_variable mWake;
    std::recursive_mutex mDeliveryLock;  // held while a delivery runs
    std::deque<Item> mQueue;
    std::map<uint64_t, Subscription> mSubscriptions;  // by id: the order they were made
    std::unordered_map<const NSObject *, std::vector<uint64_t>> mSubscriptionIds;  // per subscriber, in order
    std::vector<std::string> mModes;
    std::string mName;
    int mType = 0;
    int mPriority = 0;
    int mMinMessagePriority = 0;
    bool mIsMain = false;
    bool mRunning = false;
    bool mStopping = false;
    bool mDelivering = false;
    bool mDrainScheduled = false;
    Ref<NSThread> mThread;
};

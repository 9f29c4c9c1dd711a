// DVMessage: one message of the thread-and-message framework.
//
// A message is either addressed to a target object (delivered to the threads
// on which that object subscribed for the message's task) or broadcast in a
// message category (delivered to every subscriber of that category and task,
// each on the thread it subscribed on). Its payload is a dictionary of values;
// a message may carry a reply route, so that `reply` hands it back to a reply
// target on the sending thread.
//
// Categories are numbers handed out by name: the same name always gives the
// same number in one process.
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <mutex>

class DVThread;

// Messages below a thread's minimum message priority wait (DVThread).
inline constexpr int kDVDefaultMessagePriority = 5;

class DVMessage : public NSObject {
    KR_DECLARE_CLASS(DVMessage, NSObject)
public:
    DVMessage() = default;
    // initWithTarget:task: (the target is retained while the message lives).
    DVMessage(const id &target, NSInteger task);
    ~DVMessage() override;

    static Ref<DVMessage> messageWithTarget(const id &target, NSInteger task);
    static Ref<DVMessage> messageWithCategory(NSInteger category, NSInteger task);
    // A copy: the same target or category, task, priority, a copy of the
    // payload and the to-be-returned object; no reply route (nil for nil).
    static Ref<DVMessage> messageWithMessage(const Ref<DVMessage> &message);

    // The number of the category named `name` (registered on first use, from 16 up).
    static NSInteger registerMessageCategoryForName(const Ref<NSString> &name);

    // Broadcast: a new message of the category and task with the values of
    // `payload` (nil: none) reaches every subscriber, unanswered.
    static void sendMessageWithCategory(NSInteger category, NSInteger task, const Ref<NSDictionary> &payload = nullptr);
    // The same, expecting one reply: the reply selector runs on `replyThread`
    // with the answered message, whose toBeReturned is `tbr`.
    static void sendMessageWithCategory(NSInteger category, NSInteger task, const Ref<NSDictionary> &payload,
                                        const Ref<DVThread> &replyThread, const id &replyTarget, SEL replySelector,
                                        const id &tbr);

    NSInteger category() const { return mCategory; }
    void setCategory(NSInteger category) { mCategory = category; }
    NSInteger task() const { return mTask; }
    void setTask(NSInteger task) { mTask = task; }
    id target() const { return mTarget; }
    int priority() const { return mPriority; }
    void setPriority(int priority) { mPriority = priority; }

    // The payload (made on first use). Thread-safe through valueForKey/setValue.
    Ref<NSMutableDictionary> payload();
    void setPayload(const Ref<NSDictionary> &payload);
    id valueForKey(const Ref<NSString> &key);
    void setValue(const id &value, const Ref<NSString> &key);  // nil removes

    id toBeReturned();
    void setToBeReturned(const id &object);

    // Answers the message: its reply target receives it on the reply thread.
    // Nothing happens for a message without reply route, or after the first
    // reply (the route is dropped once used).
    void reply();
    void replyWithPayload(const Ref<NSDictionary> &payload);

    // The reply route (set by the senders that expect a reply).
    void setReplyRoute(const Ref<DVThread> &thread, const id &target, SEL selector);
    bool hasReplyRoute();

private:
    NSInteger mCategory = 0;
    NSInteger mTask = 0;
    int mPriority = kDVDefaultMessagePriority;
    id mTarget;
    std::mutex mMutex;
    Ref<NSMutableDictionary> mPayload;
    id mToBeReturned;
    Ref<DVThread> mReplyThread;
    id mReplyTarget;
    SEL mReplySelector;
    bool mReplied = false;
};

// The terminate queue: objects that must be asked before the program may
// quit (they may be writing the library, thumbnails or face data). Each
// member is a target and a selector; the selector takes no argument and
// answers an object whose intValue is 0 (cancel), 1 (now) or 2 (later).
//
// Every operation holds one recursive lock, so members may join and leave
// from any thread. A member's question is asked on the asking thread with
// the lock held: it must not wait for a thread that is joining or leaving.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSObject.h"

#include <functional>
#include <mutex>

class AppTerminateRequestor : public NSObject {
    KR_DECLARE_CLASS(AppTerminateRequestor, NSObject)
public:
    AppTerminateRequestor() = default;
    static Ref<AppTerminateRequestor> initWithTarget(const id &target, SEL selector);

    id target() const { return mTarget; }
    void setTarget(const id &target) { mTarget = target; }
    SEL selector() const { return mSelector; }
    void setSelector(SEL selector) { mSelector = selector; }
    bool flaggedLater() const { return mFlaggedLater; }
    void setFlaggedLater(bool later) { mFlaggedLater = later; }
    // Same selector and the same target object.
    bool isEqual(const id &other) const override;
    bool matches(NSObject *target, SEL selector) const { return mTarget.get() == target && mSelector == selector; }

private:
    id mTarget;
    SEL mSelector;
    bool mFlaggedLater = false;
};

class AppTerminateQueue {
public:
    enum Reply : int { kCancel = 0, kNow = 1, kLater = 2 };

    // The application object's replyToApplicationShouldTerminate:, and what
    // commits the library window's pending edits before the members are asked.
    explicit AppTerminateQueue(std::function<void(bool)> replyToApplication = nullptr,
                               std::function<void()> commitEdits = nullptr)
        : mReplyToApplication(std::move(replyToApplication)), mCommitEdits(std::move(commitEdits)) {}

    void addToTerminateQueue(const id &target, SEL selector);
    void removeFromTerminateQueue(NSObject *target);
    void removeFromTerminateQueue(NSObject *target, SEL selector);
    void replyToApplicationShouldTerminate(bool ok, NSObject *target, SEL selector);
    // The pending edits are committed first (outside the lock); then 0 when a
    // member refused (the members after it are not asked), else 2
    // when one asked for later, else 1; an empty queue gives 1. A member
    // that asks for later is flagged: its leaving replies yes, and the last
    // reply owed completes the quit.
    int applicationCanTerminate();
    size_t count();

private:
    std::recursive_mutex mTerminateQueueLock;
    Ref<NSMutableArray> mQueue = NSMutableArray::array();
    std::function<void(bool)> mReplyToApplication;
    std::function<void()> mCommitEdits;
};

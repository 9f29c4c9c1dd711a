// KRHUpdateOperation: the base of every operation the update queue runs one
// at a time (syncs, unpublishing). Queue, operations and observers talk
// through messages of the category "KRHUpdateOperation" whose payload names
// the operation concerned under "KRHUpdateOperationTarget".
//
// Once given a thread (the queue's), an operation receives start, end and
// resume there, and cancel and pause on the general thread, so that they
// reach it while its own thread is busy. The base handlers answer a message
// that names this operation and ignore the others; subclasses do their work
// first.
#pragma once

#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSError.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <mutex>

// Tasks of the category.
inline constexpr NSInteger KRHUpdateTaskStart = 2;
inline constexpr NSInteger KRHUpdateTaskStatus = 3;
inline constexpr NSInteger KRHUpdateTaskEnded = 4;
inline constexpr NSInteger KRHUpdateTaskCancel = 5;
inline constexpr NSInteger KRHUpdateTaskPause = 6;
inline constexpr NSInteger KRHUpdateTaskResume = 7;

inline constexpr NSStringConstant KRHUpdateOperationTarget{"KRHUpdateOperationTarget"};
inline constexpr NSStringConstant KRHUpdateOperationType{"KRHUpdateOperationType"};
inline constexpr NSStringConstant KRHUpdateOperationStatusType{"KRHUpdateOperationStatusType"};
inline constexpr NSStringConstant KRHUpdateStatusTasksDetermined{"KRHUpdateStatusTasksDetermined"};
inline constexpr NSStringConstant KRHUpdateStatusProgressType{"KRHUpdateStatusProgressType"};
inline constexpr NSStringConstant KRHUpdateStatusProgressValue{"KRHUpdateStatusProgressValue"};

class KRHUpdateOperation : public NSObject {
    KR_DECLARE_CLASS(KRHUpdateOperation, NSObject)
public:
    KRHUpdateOperation() = default;
    explicit KRHUpdateOperation(const id &backgroundSet) : mBackgroundSet(backgroundSet) {}  // initWithBackgroundSet:
    ~KRHUpdateOperation() override;

    static NSInteger messageCategory();

    id backgroundSet() const;
    void setBackgroundSet(const id &set);
    Ref<NSString> operationKey() const;
    void setOperationKey(const Ref<NSString> &key);
    Ref<NSError> error() const;
    void setError(const Ref<NSError> &error);
    virtual Ref<NSString> operationType() const { return nullptr; }

    // The thread the operation runs on; changing it moves the subscriptions.
    void setThread(const Ref<DVThread> &thread);
    DVThread *thread() const { return mThread; }

    virtual void start(const Ref<DVMessage> &message);
    virtual void end(const Ref<DVMessage> &message);
    virtual void cancel(const Ref<DVMessage> &message);
    virtual void pause(const Ref<DVMessage> &message);
    virtual void resume(const Ref<DVMessage> &message);

    // The operation a message names (nil when it names none).
    static id targetOf(const Ref<DVMessage> &message);
    bool isTargetOf(const Ref<DVMessage> &message) const;
    // A payload naming this operation (and its type, when it has one).
    Ref<NSMutableDictionary> payload();

protected:
    void answerIfTarget(const Ref<DVMessage> &message);

private:
    void unsubscribe();

    mutable std::mutex mMutex;
    Ref<NSString> mOperationKey;
    Ref<NSError> mError;
    DVThread *mThread = nullptr;  // not retained
    Ref<DVThread> mSubscribedThread;
    id mBackgroundSet;
};

#include "Publish/KRHUpdateOperation.h"

KR_DEFINE_CLASS(KRHUpdateOperation, NSObject)

KRHUpdateOperation::~KRHUpdateOperation() { unsubscribe(); }

NSInteger KRHUpdateOperation::messageCategory() {
    static const NSInteger category = DVMessage::registerMessageCategoryForName("KRHUpdateOperation"_ns);
    return category;
}

id KRHUpdateOperation::backgroundSet() const {
    std::lock_guard<std::mutex> g(mMutex);
    return mBackgroundSet;
}

void KRHUpdateOperation::setBackgroundSet(const id &set) {
    std::lock_guard<std::mutex> g(mMutex);
    mBackgroundSet = set;
}

Ref<NSString> KRHUpdateOperation::operationKey() const {
    std::lock_guard<std::mutex> g(mMutex);
    return mOperationKey;
}

void KRHUpdateOperation::setOperationKey(const Ref<NSString> &key) {
    std::lock_guard<std::mutex> g(mMutex);
    mOperationKey = key;
}

Ref<NSError> KRHUpdateOperation::error() const {
    std::lock_guard<std::mutex> g(mMutex);
    return mError;
}

void KRHUpdateOperation::setError(const Ref<NSError> &error) {
    std::lock_guard<std::mutex> g(mMutex);
    mError = error;
}

void KRHUpdateOperation::unsubscribe() {
    if (mSubscribedThread) mSubscribedThread->removeSubscriber(this);
    DVThread::generalThread()->removeSubscriber(this);
    mSubscribedThread = nullptr;
}

void KRHUpdateOperation::setThread(const Ref<DVThread> &thread) {
    if (thread.get() == mThread) return;
    unsubscribe();
    mThread = thread.get();
    if (!thread) return;
    mSubscribedThread = thread;
    NSInteger category = messageCategory();
    auto handler = [this](void (KRHUpdateOperation::*method)(const Ref<DVMessage> &)) {
        return [this, method](const Ref<DVMessage> &m) { (this->*method)(m); };
    };
    thread->addSubscriber(this, handler(&KRHUpdateOperation::start), category, KRHUpdateTaskStart);
    thread->addSubscriber(this, handler(&KRHUpdateOperation::end), category, KRHUpdateTaskEnded);
    thread->addSubscriber(this, handler(&KRHUpdateOperation::resume), category, KRHUpdateTaskResume);
    auto general = DVThread::generalThread();
    general->addSubscriber(this, handler(&KRHUpdateOperation::cancel), category, KRHUpdateTaskCancel);
    general->addSubscriber(this, handler(&KRHUpdateOperation::pause), category, KRHUpdateTaskPause);
}

id KRHUpdateOperation::targetOf(const Ref<DVMessage> &message) {
    return message ? message->valueForKey(KRHUpdateOperationTarget.str()) : nullptr;
}

bool KRHUpdateOperation::isTargetOf(const Ref<DVMessage> &message) const { return targetOf(message).get() == this; }

void KRHUpdateOperation::answerIfTarget(const Ref<DVMessage> &message) {
    if (isTargetOf(message)) message->reply();
}

void KRHUpdateOperation::start(const Ref<DVMessage> &message) { answerIfTarget(message); }
void KRHUpdateOperation::end(const Ref<DVMessage> &message) { answerIfTarget(message); }
void KRHUpdateOperation::cancel(const Ref<DVMessage> &message) { answerIfTarget(message); }
void KRHUpdateOperation::pause(const Ref<DVMessage> &message) { answerIfTarget(message); }
void KRHUpdateOperation::resume(const Ref<DVMessage> &message) { answerIfTarget(message); }

Ref<NSMutableDictionary> KRHUpdateOperation::payload() {
    auto p = NSMutableDictionary::dictionary();
    p->setObject(id(this), KRHUpdateOperationTarget.str());
    if (auto type = operationType()) p->setObject(type, KRHUpdateOperationType.str());
    return p;
}

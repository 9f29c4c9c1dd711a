#include "Publish/KRHUpdateManager.h"

#include "Publish/KRHDiffWorker.h"

#include "Utils/FilePath.h"
#include "platform/Foundation/NSRunLoop.h"

KR_DEFINE_CLASS(KRHUpdateManager, NSObject)

KR_METHODS(KRHUpdateManager) {
    cls.addMethod("prepareOperationReply:", &KRHUpdateManager::prepareOperationReply);
    cls.addMethod("operationEnded:", &KRHUpdateManager::operationEnded);
    cls.addMethod("_replyToPause:", &KRHUpdateManager::replyToPause);
}

namespace {
const SEL kPrepareReply("prepareOperationReply:");
const SEL kOperationEnded("operationEnded:");
const SEL kReplyToPause("_replyToPause:");
}  // namespace

KRHUpdateManager::KRHUpdateManager() {
    DVThread::generalThread()->addObjectSubscriber(
        this, [this](const Ref<DVMessage> &m) { prepareOperation(m); }, KRHUpdateTaskPrepare);
}

KRHUpdateManager::~KRHUpdateManager() { DVThread::generalThread()->removeSubscriber(this); }

Ref<KRHUpdateManager> KRHUpdateManager::sharedInstance() {
    static KRHUpdateManager *const shared = [] {
        auto *queue = new KRHUpdateManager();
        queue->retain();  // never released
        return queue;
    }();
    return Ref<KRHUpdateManager>(shared);
}

void KRHUpdateManager::addUpdateOperation(const Ref<KRHUpdateOperation> &operation) {
    Ref<KRHUpdateManager> self(this);
    KRPerformOnMainThread([self, operation] { self->addUpdateOperationOnMainThread(operation); }, true);
}

void KRHUpdateManager::prioritizeUpdateOperation(const Ref<KRHUpdateOperation> &operation) {
    Ref<KRHUpdateManager> self(this);
    KRPerformOnMainThread([self, operation] { self->prioritizeUpdateOperationOnMainThread(operation); }, true);
}

bool KRHUpdateManager::isPending(const id &operation) const {
    return mPendingOperations && mPendingOperations->indexOfObjectIdenticalTo(operation) != NSNotFound;
}

void KRHUpdateManager::removePending(const id &operation) {
    if (!mPendingOperations) return;
    mPendingOperations->removeObjectIdenticalTo(operation);
    if (mPendingOperations->count() == 0) mPendingOperations = nullptr;
}

void KRHUpdateManager::push(const Ref<KRHUpdateOperation> &operation) {
    if (!mPendingOperations) mPendingOperations = NSMutableArray::array();
    mPendingOperations->addObject(id(operation));
}

void KRHUpdateManager::broadcast(const Ref<KRHUpdateOperation> &operation, NSInteger task) {
    DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), task, operation->payload());
}

void KRHUpdateManager::addUpdateOperationOnMainThread(const Ref<KRHUpdateOperation> &operation) {
    if (!operation || operation == mCurrentOperation) return;
    Ref<NSString> key = operation->operationKey();
    if (!key) {
        key = FilePath::generateUUID();
        operation->setOperationKey(key);
    }
    if (mUpdateOperationsByKey && mUpdateOperationsByKey->objectForKey(key)) return;
    if (!mUpdateOperationsByKey) mUpdateOperationsByKey = NSMutableDictionary::dictionary();
    mUpdateOperationsByKey->setObject(id(operation), key);

    auto prepare = DVMessage::messageWithTarget(id(this), KRHUpdateTaskPrepare);
    prepare->setToBeReturned(id(operation));
    auto main = DVThread::mainThread();
    if (mCurrentOperation && !isPending(id(mCurrentOperation))) {
        auto payload = mCurrentOperation->payload();
        auto type = mCurrentOperation->operationType();
        id set = operation->backgroundSet();
        bool cancelsUnpublish = type && type->isEqualToString(KRHUpdateOperationUnpublishType.str()) && set &&
                                set == mCurrentOperation->backgroundSet();
        NSInteger task = cancelsUnpublish ? KRHUpdateTaskCancel : KRHUpdateTaskPause;
        if (!cancelsUnpublish) push(mCurrentOperation);
        DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), task, payload, main, id(this),
                                           kPrepareReply, id(operation));
        return;
    }
    if (!mThread) {
        mThread = DVThread::newThread();
        mThread->setName("KRHUpdateManager"_ns);
        mThread->start();
        DVThread::sendLocalMessage(prepare, DVThread::generalThread(), id(this), kPrepareReply);
        return;
    }
    prepareOperationReply(prepare);
}

void KRHUpdateManager::prepareOperation(const Ref<DVMessage> &message) {
    KRHDiffWorker::startThreads();
    message->reply();
}

void KRHUpdateManager::prepareOperationReply(const Ref<DVMessage> &message) {
    auto operation = kr_cast<KRHUpdateOperation>(message->toBeReturned());
    if (!operation) return;
    setCurrentOperation(operation);
    operation->setThread(mThread);
    DVMessage::sendMessageWithCategory(KRHUpdateOperation::messageCategory(), KRHUpdateTaskStart,
                                       operation->payload(), DVThread::mainThread(), id(this), kOperationEnded,
                                       id(operation));
}

void KRHUpdateManager::operationEnded(const Ref<DVMessage> &message) {
    auto operation = kr_cast<KRHUpdateOperation>(message->toBeReturned());
    if (!operation) return;
    broadcast(operation, KRHUpdateTaskEnded);
    removePending(id(operation));
    if (mUpdateOperationsByKey) {
        if (auto key = operation->operationKey()) mUpdateOperationsByKey->removeObjectForKey(key);
    }
    Ref<DVThread> retired;
    if (!mUpdateOperationsByKey || mUpdateOperationsByKey->count() == 0) {
        mUpdateOperationsByKey = nullptr;
        KRHDiffWorker::stopThreads();
        retired.swap(mThread);
    }
    releaseThreadAfterEnd(operation, retired);
    // A cancelled unpublish ends after its successor became current: the
    // successor goes on, nothing resumes beside it.
    if (operation != mCurrentOperation) return;
    Ref<KRHUpdateOperation> next;
    if (mUpdateOperationsByKey && mPendingOperations) {
        next = kr_cast<KRHUpdateOperation>(mPendingOperations->lastObject());
        removePending(id(next));
    }
    setCurrentOperation(next);
    if (next) broadcast(next, KRHUpdateTaskResume);
}

// The end message reaches the operation on its thread: its subscriptions go,
// and a retired queue thread stops, only once that thread has handled it.
void KRHUpdateManager::releaseThreadAfterEnd(const Ref<KRHUpdateOperation> &operation, const Ref<DVThread> &retired) {
    Ref<DVThread> thread(operation->thread());
    if (!thread) {
        if (retired) retired->stop();
        return;
    }
    Ref<KRHUpdateManager> self(this);
    thread->perform([self, operation, thread, retired] {
        KRPerformOnMainThread(
            [self, operation, thread, retired] {
                if (operation->thread() == thread.get() && !self->isKnown(operation)) operation->setThread(nullptr);
                if (retired) retired->stop();
            },
            false);
    });
}

bool KRHUpdateManager::isKnown(const Ref<KRHUpdateOperation> &operation) const {
    auto key = operation->operationKey();
    return key && mUpdateOperationsByKey && mUpdateOperationsByKey->objectForKey(key) == operation;
}

void KRHUpdateManager::prioritizeUpdateOperationOnMainThread(const Ref<KRHUpdateOperation> &operation) {
    if (!operation || !mCurrentOperation || operation == mCurrentOperation) return;
    if (!isPending(id(operation))) return;  // only a paused operation can resume
    auto pause = DVMessage::messageWithCategory(KRHUpdateOperation::messageCategory(), KRHUpdateTaskPause);
    pause->setPayload(mCurrentOperation->payload());
    pause->setToBeReturned(id(operation));
    bool pushed = !isPending(id(mCurrentOperation));
    if (pushed) push(mCurrentOperation);
    removePending(id(operation));
    setCurrentOperation(operation);
    if (pushed)
        DVThread::generalThread()->sendMessage(pause, id(this), kReplyToPause);
    else
        replyToPause(pause);
}

void KRHUpdateManager::replyToPause(const Ref<DVMessage> &message) {
    if (auto operation = kr_cast<KRHUpdateOperation>(message->toBeReturned())) broadcast(operation, KRHUpdateTaskResume);
}

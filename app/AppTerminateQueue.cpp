#include "app/AppTerminateQueue.h"

#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSString.h"

KR_DEFINE_CLASS(AppTerminateRequestor, NSObject)

Ref<AppTerminateRequestor> AppTerminateRequestor::initWithTarget(const id &target, SEL selector)
{
    auto r = makeRef<AppTerminateRequestor>();
    r->setTarget(target);
    r->setSelector(selector);
    return r;
}

bool AppTerminateRequestor::isEqual(const id &other) const
{
    auto *o = kr_cast<AppTerminateRequestor>(other.get());
    return o && o->mSelector == mSelector && o->mTarget.get() == mTarget.get();
}

namespace {
AppTerminateRequestor *requestorAt(const Ref<NSMutableArray> &queue, NSUInteger i)
{
    return kr_cast<AppTerminateRequestor>(queue->objectAtIndex(i).get());
}
// The intValue of an answer; a nil answer is 0, as a message to nil.
int replyValue(const id &answer)
{
    if (auto n = kr_cast<NSNumber>(answer))
        return n->intValue();
    if (auto s = kr_cast<NSString>(answer))
        return s->intValue();
    return 0;
}
}  // namespace

void AppTerminateQueue::addToTerminateQueue(const id &target, SEL selector)
{
    std::lock_guard<std::recursive_mutex> lock(mTerminateQueueLock);
    mQueue->addObject(AppTerminateRequestor::initWithTarget(target, selector));
}

void AppTerminateQueue::removeFromTerminateQueue(NSObject *target)
{
    std::lock_guard<std::recursive_mutex> lock(mTerminateQueueLock);
    std::vector<Ref<AppTerminateRequestor>> found;
    for (NSUInteger i = 0; i < mQueue->count(); ++i)
        if (AppTerminateRequestor *r = requestorAt(mQueue, i); r->target().get() == target)
            found.emplace_back(r);
    for (const auto &r : found)
        if (r->flaggedLater())
            replyToApplicationShouldTerminate(true, target, r->selector());
    for (const auto &r : found)
        mQueue->removeObjectIdenticalTo(r);
}

void AppTerminateQueue::removeFromTerminateQueue(NSObject *target, SEL selector)
{
    std::lock_guard<std::recursive_mutex> lock(mTerminateQueueLock);
    for (NSUInteger i = 0; i < mQueue->count(); ++i) {
        Ref<AppTerminateRequestor> r(requestorAt(mQueue, i));
        if (!r->matches(target, selector))
            continue;
        if (r->flaggedLater())
            replyToApplicationShouldTerminate(true, target, selector);
        mQueue->removeObjectIdenticalTo(r);
        return;
    }
}

void AppTerminateQueue::replyToApplicationShouldTerminate(bool ok, NSObject *target, SEL selector)
{
    std::lock_guard<std::recursive_mutex> lock(mTerminateQueueLock);
    bool stillLater = false;
    bool cleared = false;
    for (NSUInteger i = 0; i < mQueue->count(); ++i) {
        AppTerminateRequestor *r = requestorAt(mQueue, i);
        if (!cleared && r->matches(target, selector)) {
            r->setFlaggedLater(false);
            cleared = true;
        } else if (r->flaggedLater()) {
            stillLater = true;
        }
    }
    // A refusal always reaches the application; a consent only from the
    // last member that still owed one.
    if ((!ok || !stillLater) && mReplyToApplication)
        mReplyToApplication(ok);
}

int AppTerminateQueue::applicationCanTerminate()
{
    if (mCommitEdits)
        mCommitEdits();
    std::lock_guard<std::recursive_mutex> lock(mTerminateQueueLock);
    int reply = kNow;
    Ref<NSArray> members = NSArray::arrayWithArray(mQueue);  // a member may leave while asked
    for (NSUInteger i = 0; i < members->count() && reply != kCancel; ++i) {
        auto *r = kr_cast<AppTerminateRequestor>(members->objectAtIndex(i).get());
        id answer = r->target() ? r->target()->performSelector(r->selector()) : nullptr;
        const int value = replyValue(answer);
        if (value == kLater) {
            r->setFlaggedLater(true);  // it owes the reply it gives when it leaves or answers
            reply = kLater;
        }
        else if (value == kCancel)
            reply = kCancel;
    }
    return reply;
}

size_t AppTerminateQueue::count()
{
    std::lock_guard<std::recursive_mutex> lock(mTerminateQueueLock);
    return mQueue->count();
}

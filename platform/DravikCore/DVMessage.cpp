#include "platform/DravikCore/DVMessage.h"

#include "platform/DravikCore/DVThread.h"

#include <map>
#include <string>

KR_DEFINE_CLASS(DVMessage, NSObject)

DVMessage::DVMessage(const id &target, NSInteger task) : mTask(task), mTarget(target) {}

DVMessage::~DVMessage() = default;

Ref<DVMessage> DVMessage::messageWithTarget(const id &target, NSInteger task)
{
    return makeRef<DVMessage>(target, task);
}

Ref<DVMessage> DVMessage::messageWithMessage(const Ref<DVMessage> &message)
{
    if (!message)
        return nullptr;
    auto copy = makeRef<DVMessage>(message->mTarget, message->mTask);
    copy->mCategory = message->mCategory;
    copy->mPriority = message->mPriority;
    std::lock_guard<std::mutex> g(message->mMutex);
    if (message->mPayload)
        copy->mPayload = message->mPayload->mutableCopy();
    copy->mToBeReturned = message->mToBeReturned;
    return copy;
}

Ref<DVMessage> DVMessage::messageWithCategory(NSInteger category, NSInteger task)
{
    auto m = makeRef<DVMessage>();
    m->mCategory = category;
    m->mTask = task;
    return m;
}

NSInteger DVMessage::registerMessageCategoryForName(const Ref<NSString> &name)
{
    // Never destroyed: threads still working at exit register categories too.
    static std::mutex &mutex = *new std::mutex;
    static std::map<std::string, NSInteger> &categories = *new std::map<std::string, NSInteger>;
    std::lock_guard<std::mutex> g(mutex);
    auto [it, added] = categories.emplace(kr::toStdString(name), 0);
    if (added)
        it->second = NSInteger(16 + categories.size() - 1);
    return it->second;
}

void DVMessage::sendMessageWithCategory(NSInteger category, NSInteger task, const Ref<NSDictionary> &payload)
{
    auto m = messageWithCategory(category, task);
    if (payload)
        m->setPayload(payload);
    DVThread::generalThread()->sendMessage(m);
}

void DVMessage::sendMessageWithCategory(NSInteger category, NSInteger task, const Ref<NSDictionary> &payload,
                                        const Ref<DVThread> &replyThread, const id &replyTarget, SEL replySelector,
                                        const id &tbr)
{
    auto m = messageWithCategory(category, task);
    if (payload)
        m->setPayload(payload);
    m->setToBeReturned(tbr);
    m->setReplyRoute(replyThread, replyTarget, replySelector);
    DVThread::generalThread()->sendMessage(m);
}

Ref<NSMutableDictionary> DVMessage::payload()
{
    std::lock_guard<std::mutex> g(mMutex);
    if (!mPayload)
        mPayload = NSMutableDictionary::dictionary();
    return mPayload;
}

void DVMessage::setPayload(const Ref<NSDictionary> &payload)
{
    auto copy = payload ? payload->mutableCopy() : nullptr;
    std::lock_guard<std::mutex> g(mMutex);
    mPayload = copy;
}

id DVMessage::valueForKey(const Ref<NSString> &key)
{
    std::lock_guard<std::mutex> g(mMutex);
    return mPayload && key ? mPayload->objectForKey(key) : nullptr;
}

void DVMessage::setValue(const id &value, const Ref<NSString> &key)
{
    if (!key)
        return;
    std::lock_guard<std::mutex> g(mMutex);
    if (!mPayload)
        mPayload = NSMutableDictionary::dictionary();
    if (value)
        mPayload->setObject(value, key);
    else
        mPayload->removeObjectForKey(key);
}

id DVMessage::toBeReturned()
{
    std::lock_guard<std::mutex> g(mMutex);
    return mToBeReturned;
}

void DVMessage::setToBeReturned(const id &object)
{
    std::lock_guard<std::mutex> g(mMutex);
    mToBeReturned = object;
}

void DVMessage::setReplyRoute(const Ref<DVThread> &thread, const id &target, SEL selector)
{
    std::lock_guard<std::mutex> g(mMutex);
    mReplyThread = thread;
    mReplyTarget = target;
    mReplySelector = selector;
    mReplied = false;
}

bool DVMessage::hasReplyRoute()
{
    std::lock_guard<std::mutex> g(mMutex);
    return mReplyThread && mReplyTarget;
}

void DVMessage::reply()
{
    Ref<DVThread> thread;
    id target;
    SEL selector;
    {
        std::lock_guard<std::mutex> g(mMutex);
        if (mReplied || !mReplyThread || !mReplyTarget)
            return;
        mReplied = true;
        thread = std::move(mReplyThread);  // the route is used once: let go of it
        target = std::move(mReplyTarget);
        selector = mReplySelector;
    }
    Ref<DVMessage> self(this);
    thread->perform([target, selector, self] { target->performSelector(selector, self); });
}

void DVMessage::replyWithPayload(const Ref<NSDictionary> &payload)
{
    setPayload(payload);
    reply();
}

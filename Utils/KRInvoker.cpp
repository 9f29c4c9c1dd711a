#include "Utils/KRInvoker.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSValue.h"

KR_DEFINE_CLASS(KRInvocation, NSObject)
KR_DEFINE_CLASS(KRInvoker, NSObject)
KR_DEFINE_CLASS(MainThreadMessageReceiver, NSObject)
KR_DEFINE_CLASS(CPlusObjectHolder, NSObject)

// ---------------------------------------------------------------------------
// KRInvocation

KRInvocation::KRInvocation(id target, SEL selector, Body body)
    : mTarget(std::move(target)), mSelector(selector), mBody(std::move(body))
{
}

Ref<KRInvocation> KRInvocation::invocationWithSelector(const id &target, SEL selector, const id &argument1,
                                                       const id &argument2)
{
    return makeRef<KRInvocation>(target, selector, [selector, argument1, argument2](NSObject *receiver) {
        switch (selector.argumentCount()) {
        case 0:
            return receiver->performSelector(selector);
        case 1:
            return receiver->performSelector(selector, argument1);
        default:
            return receiver->performSelector(selector, argument1, argument2);
        }
    });
}

Ref<KRInvocation> KRInvocation::invocationWithBody(const id &target, Body body, SEL selector)
{
    return makeRef<KRInvocation>(target, selector, std::move(body));
}

void KRInvocation::invoke()
{
    id target;
    {
        std::lock_guard<std::mutex> g(mLock);
        target = mTarget;
    }
    if (!target || !mBody)
        return;
    id result = mBody(target.get());
    std::lock_guard<std::mutex> g(mLock);
    mReturnValue = std::move(result);
}

id KRInvocation::returnValue() const
{
    std::lock_guard<std::mutex> g(mLock);
    return mReturnValue;
}

id KRInvocation::target() const
{
    std::lock_guard<std::mutex> g(mLock);
    return mTarget;
}

void KRInvocation::setTarget(const id &target)
{
    std::lock_guard<std::mutex> g(mLock);
    mTarget = target;
}

Ref<NSString> KRInvocation::description() const
{
    id target = this->target();
    return NSString::stringWithFormat("<KRInvocation: %@ %s>", target ? target->className() : Ref<NSString>(),
                                      mSelector ? mSelector.name() : "(call)");
}

// ---------------------------------------------------------------------------
// KRInvoker

KRInvoker::KRInvoker(const id &target, Mode mode, NSTimeInterval delay, bool includeModalModes)
    : _target(target), _delay(delay), _includeModalModes(includeModalModes), mMode(mode)
{
}

KRInvoker::~KRInvoker() = default;

Ref<KRInvoker> KRInvoker::performOnMainThreadWithInvocationTarget(const id &target)
{
    return makeRef<KRInvoker>(target, kPerformOnMainThread);
}

Ref<KRInvoker> KRInvoker::waitForPerformOnMainThreadWithInvocationTarget(const id &target)
{
    return makeRef<KRInvoker>(target, kWaitForPerformOnMainThread);
}

Ref<KRInvoker> KRInvoker::performOnNewThreadWithInvocationTarget(const id &target)
{
    return makeRef<KRInvoker>(target, kPerformOnNewThread);
}

Ref<KRInvoker> KRInvoker::performAfterTimerDelay(NSTimeInterval delay, const id &target)
{
    return makeRef<KRInvoker>(target, kPerformAfterTimerDelay, delay);
}

Ref<KRInvoker> KRInvoker::performAfterDelay(NSTimeInterval delay, const id &target, bool includeModalModes)
{
    return makeRef<KRInvoker>(target, kPerformAfterDelay, delay, includeModalModes);
}

Ref<KRInvoker> KRInvoker::prepareWithInvocationTarget(const id &target)
{
    return makeRef<KRInvoker>(target, kPrepare);
}

id KRInvoker::send(SEL selector, const id &argument1, const id &argument2)
{
    if (_target && !_target->respondsToSelector(selector))
        NSException::raise(NSInvalidArgumentException, "KRInvoker: %@ does not answer %s"_ns, _target->className(),
                           selector.name());
    auto invocation = KRInvocation::invocationWithSelector(_target, selector, argument1, argument2);
    forwardInvocation(invocation);
    return mMode == kWaitForPerformOnMainThread ? invocation->returnValue() : id();
}

void KRInvoker::invokeTarget(const Ref<KRInvocation> &invocation)
{
    if (invocation)
        invocation->invoke();
}

void KRInvoker::forwardInvocation(const Ref<KRInvocation> &invocation)
{
    if (!invocation)
        return;
    if (!_target)
        NSLogString("No target set!"_ns);
    invocation->setTarget(_target);
    switch (mMode) {
    case kPerformOnMainThread:
    case kWaitForPerformOnMainThread:
        KRPerformOnMainThread([invocation] { invokeTarget(invocation); }, mMode == kWaitForPerformOnMainThread);
        break;
    case kPerformOnNewThread:
        NSThread::detachNewThreadWithBlock(
            [invocation] {
                // Nothing above this thread could catch a failure of the message.
                try {
                    invokeTarget(invocation);
                } catch (const NSExceptionError &e) {
                    NSLog("KRInvoker: %@ raised %@", invocation, e.exception());
                }
            },
            "KRInvoker");
        break;
    case kPerformAfterTimerDelay:
        NSTimer::scheduledTimerWithTimeInterval(_delay, false, [invocation](NSTimer *) { invokeTarget(invocation); });
        break;
    case kPerformAfterDelay: {
        auto timer = NSTimer::timerWithTimeInterval(_delay, false, [invocation](NSTimer *) { invokeTarget(invocation); });
        auto loop = NSRunLoop::currentRunLoop();
        if (_includeModalModes) {
            loop->addTimer(timer.get(), NSDefaultRunLoopMode);
            loop->addTimer(timer.get(), NSModalPanelRunLoopMode);
        } else {
            loop->addTimer(timer.get(), NSRunLoopCommonModes);
        }
        break;
    }
    case kPrepare: {
        std::lock_guard<std::mutex> g(mLock);
        _invocation = invocation;
        break;
    }
    }
}

Ref<KRInvocation> KRInvoker::preparedInvocation() const
{
    std::lock_guard<std::mutex> g(mLock);
    return _invocation;
}

// ---------------------------------------------------------------------------
// MainThreadMessageReceiver

namespace {
const NSStringConstant kMessageKey{"message"};
const NSStringConstant kData1Key{"messageData1"};
const NSStringConstant kData2Key{"messageData2"};
const NSStringConstant kData3Key{"messageData3"};
const NSStringConstant kUserDataKey{"userData"};

Ref<NSNumber> wordNumber(uintptr_t value) { return NSNumber::numberWithUnsignedLongLong(value); }
}  // namespace

void MainThreadMessageReceiver::callFunction(MessageHandlerProc function, uint32_t message, SupportWord data1,
                                             SupportWord data2, SupportWord data3, void *userData)
{
    if (!function)
        return;
    auto receiver = makeRef<MainThreadMessageReceiver>(function);
    auto values = NSMutableDictionary::dictionary();
    values->setObject(NSNumber::numberWithUnsignedInt(message), kMessageKey);
    values->setObject(wordNumber(static_cast<uintptr_t>(data1)), kData1Key);
    values->setObject(wordNumber(static_cast<uintptr_t>(data2)), kData2Key);
    values->setObject(wordNumber(static_cast<uintptr_t>(data3)), kData3Key);
    values->setObject(wordNumber(reinterpret_cast<uintptr_t>(userData)), kUserDataKey);
    Ref<NSDictionary> frozen = values;
    KRPerformOnMainThread([receiver, frozen] { receiver->doItOnMainThread(frozen); }, true);
}

void MainThreadMessageReceiver::doItOnMainThread(const Ref<NSDictionary> &values)
{
    if (!values || !mFuncToCall)
        return;
    auto number = [&](const NSStringConstant &key) { return kr_cast<NSNumber>(values->objectForKey(key)); };
    auto message = number(kMessageKey), data1 = number(kData1Key), data2 = number(kData2Key),
         data3 = number(kData3Key), userData = number(kUserDataKey);
    if (!message || !data1 || !data2 || !data3 || !userData)
        return;
    mFuncToCall(message->unsignedIntValue(), static_cast<SupportWord>(data1->unsignedLongLongValue()),
                static_cast<SupportWord>(data2->unsignedLongLongValue()),
                static_cast<SupportWord>(data3->unsignedLongLongValue()),
                reinterpret_cast<void *>(static_cast<uintptr_t>(userData->unsignedLongLongValue())));
}

// ---------------------------------------------------------------------------
// CPlusObjectHolder

Ref<CPlusObjectHolder> CPlusObjectHolder::hold(void *object, int32_t type)
{
    return makeRef<CPlusObjectHolder>(object, type);
}

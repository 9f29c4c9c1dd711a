// Moving work and objects between threads and between the C++ model and the
// message-based interface layer:
//
// - KRInvocation: one recorded message (target, what to send, its arguments
//   held by the invocation) that can be invoked later, on any thread.
// - KRInvoker: records one message and replays it on the main thread (waiting
//   or not), on a new thread, after a delay, from a timer, or keeps it for a
//   queue to run later (preparedInvocation).
// - MainThreadMessageReceiver: runs a message-channel handler on the main
//   thread and waits for it.
// - CPlusObjectHolder: a retainable box for a C++ object pointer and a type
//   number.
//
// Recording a message: the invoker stands in for its target. By name,
//   KRInvoker::performOnMainThreadWithInvocationTarget(view)->send(SEL("setNeedsDisplay:"), flag);
// or as a typed member call (arguments are copied into the invocation, so
// Ref<> arguments stay alive until it has run):
//   KRInvoker::performOnNewThreadWithInvocationTarget(loader)->call(&Loader::load, path, 3);
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSObject.h"
#include "support/MessageChannel.h"

#include <functional>
#include <memory>
#include <mutex>
#include <type_traits>
#include <utility>

// ---------------------------------------------------------------------------

class KRInvocation : public NSObject {
    KR_DECLARE_CLASS(KRInvocation, NSObject)
public:
    // The body receives the current target (never null when it runs) and
    // answers the object result (nil for none).
    using Body = std::function<id(NSObject *target)>;

    KRInvocation() = default;
    KRInvocation(id target, SEL selector, Body body);

    // A message by name: sends `selector` with up to two object arguments
    // (the invocation holds them).
    static Ref<KRInvocation> invocationWithSelector(const id &target, SEL selector, const id &argument1 = nullptr,
                                                    const id &argument2 = nullptr);
    // Any call on the target; `selector` only names it for descriptions.
    static Ref<KRInvocation> invocationWithBody(const id &target, Body body, SEL selector = SEL());

    // Runs the message and keeps its object result. With no target it does
    // nothing. Exceptions of the message pass on to the caller.
    void invoke();
    id returnValue() const;

    id target() const;
    void setTarget(const id &target);
    SEL selector() const { return mSelector; }

    Ref<NSString> description() const override;

private:
    mutable std::mutex mLock;  // guards target and result: an invocation may cross threads
    id mTarget;
    SEL mSelector;
    Body mBody;
    id mReturnValue;
};

// ---------------------------------------------------------------------------

// What a typed call through KRInvoker answers: the member's result as a value.
template <class R>
using KRInvokerResult = std::conditional_t<std::is_void_v<R>, void, std::decay_t<R>>;

class KRInvoker : public NSObject {
    KR_DECLARE_CLASS(KRInvoker, NSObject)
public:
    // What happens to the recorded message (the values of _mode).
    enum Mode : int32_t {
        kPerformOnMainThread = 0,      // on the main thread; the sender does not wait
        kWaitForPerformOnMainThread = 1,  // on the main thread; the sender waits
        kPerformOnNewThread = 2,       // on a newly detached thread
        kPerformAfterTimerDelay = 3,   // by a one-shot timer on the current run loop
        kPerformAfterDelay = 4,        // after the delay on the current run loop, in chosen modes
        kPrepare = 5,                  // kept; see preparedInvocation()
    };

    KRInvoker() = default;
    KRInvoker(const id &target, Mode mode, NSTimeInterval delay = 0, bool includeModalModes = false);
    ~KRInvoker() override;

    static Ref<KRInvoker> performOnMainThreadWithInvocationTarget(const id &target);
    static Ref<KRInvoker> waitForPerformOnMainThreadWithInvocationTarget(const id &target);
    static Ref<KRInvoker> performOnNewThreadWithInvocationTarget(const id &target);
    static Ref<KRInvoker> performAfterTimerDelay(NSTimeInterval delay, const id &target);
    // Runs in the default and modal-panel modes when `includeModalModes`, else
    // in the common modes.
    static Ref<KRInvoker> performAfterDelay(NSTimeInterval delay, const id &target, bool includeModalModes);
    static Ref<KRInvoker> prepareWithInvocationTarget(const id &target);

    // Records a message by name and hands it on by the mode. Raises
    // NSInvalidArgumentException when the target does not answer the selector.
    // Answers the message's result in mode 1 (it has run), nil otherwise.
    id send(SEL selector, const id &argument1 = nullptr, const id &argument2 = nullptr);

    // Records a typed member call of the target. Raises NSInvalidArgumentException
    // when the target is not a T. Answers the result in mode 1, a zero value
    // otherwise.
    template <class T, class R, class... P, class... A>
    KRInvokerResult<R> call(R (T::*member)(P...), A &&...arguments)
    {
        return record<T, R>(member, std::forward<A>(arguments)...);
    }
    template <class T, class R, class... P, class... A>
    KRInvokerResult<R> call(R (T::*member)(P...) const, A &&...arguments)
    {
        return record<T, R>(member, std::forward<A>(arguments)...);
    }

    // Hands a recorded invocation on by the mode (the target becomes the
    // invoker's target). Without a target it writes "No target set!" to the
    // console log and carries on.
    void forwardInvocation(const Ref<KRInvocation> &invocation);
    // The invocation recorded in mode 5 (nil before a message was recorded).
    Ref<KRInvocation> preparedInvocation() const;
    // Invokes it (on the calling thread).
    static void invokeTarget(const Ref<KRInvocation> &invocation);

    Mode mode() const { return mMode; }
    id target() const { return _target; }

private:
    template <class T>
    T *typedTarget() const;
    template <class T, class R, class M, class... A>
    KRInvokerResult<R> record(M member, A &&...arguments);

    id _target;
    NSTimeInterval _delay = 0;
    bool _includeModalModes = false;
    Mode mMode = kPerformOnMainThread;  // _mode
    mutable std::mutex mLock;           // guards _invocation
    Ref<KRInvocation> _invocation;
};

template <class T>
T *KRInvoker::typedTarget() const
{
    T *typed = dynamic_cast<T *>(_target.get());
    if (_target && !typed)
        NSException::raise(NSInvalidArgumentException, "KRInvoker: %@ does not answer this message"_ns,
                           _target->className());
    return typed;
}

template <class T, class R, class M, class... A>
KRInvokerResult<R> KRInvoker::record(M member, A &&...arguments)
{
    typedTarget<T>();
    using Result = std::conditional_t<std::is_void_v<R>, int, std::decay_t<R>>;
    auto result = std::make_shared<Result>();
    auto body = [member, result, ... args = std::decay_t<A>(std::forward<A>(arguments))](NSObject *target) mutable -> id {
        T *typed = dynamic_cast<T *>(target);
        if (!typed)
            NSException::raise(NSInvalidArgumentException, "KRInvoker: %@ does not answer this message"_ns,
                               target->className());
        if constexpr (std::is_void_v<R>) {
            (typed->*member)(args...);
            return nullptr;
        } else {
            *result = (typed->*member)(args...);
            if constexpr (std::is_convertible_v<Result, id>)
                return id(*result);
            else
                return nullptr;
        }
    };
    forwardInvocation(KRInvocation::invocationWithBody(_target, std::move(body)));
    if constexpr (!std::is_void_v<R>)
        return mMode == kWaitForPerformOnMainThread ? *result : Result{};
}

// ---------------------------------------------------------------------------

class MainThreadMessageReceiver : public NSObject {
    KR_DECLARE_CLASS(MainThreadMessageReceiver, NSObject)
public:
    MainThreadMessageReceiver() = default;
    explicit MainThreadMessageReceiver(MessageHandlerProc function) : mFuncToCall(function) {}

    // Calls `function` (message, data1, data2, data3, userData) on the main
    // thread and returns when it has run; on the main thread it runs at once.
    // Must not be used while the main thread waits for the calling thread
    // without serving its run loop.
    static void callFunction(MessageHandlerProc function, uint32_t message, SupportWord data1, SupportWord data2,
                             SupportWord data3, void *userData);
    // The main-thread half: calls the function when the dictionary holds all of
    // "message", "messageData1", "messageData2", "messageData3" and "userData".
    void doItOnMainThread(const Ref<NSDictionary> &values);

private:
    MessageHandlerProc mFuncToCall = nullptr;
};

// ---------------------------------------------------------------------------

class CPlusObjectHolder : public NSObject {
    KR_DECLARE_CLASS(CPlusObjectHolder, NSObject)
public:
    CPlusObjectHolder() = default;
    // The holder neither owns nor deletes the object.
    explicit CPlusObjectHolder(void *object, int32_t type = 0) : mObject(object), mType(type) {}

    static Ref<CPlusObjectHolder> hold(void *object, int32_t type = 0);

    void *object() const { return mObject; }
    int32_t type() const { return mType; }

private:
    void *mObject = nullptr;
    int32_t mType = 0;
};

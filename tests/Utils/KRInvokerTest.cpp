#include "Utils/KRInvoker.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// A target that notes what it was sent and where.
class Recorder : public NSObject {
    KR_DECLARE_CLASS(Recorder, NSObject)
public:
    Recorder() = default;
    void note(const Ref<NSString> &text)
    {
        std::lock_guard<std::mutex> g(mLock);
        mNotes += text->UTF8String();
        mOnMain = NSThread::isMainThread();
        mCalls.fetch_add(1);
    }
    Ref<NSString> answer() { return "forty-two"_ns; }
    void fail() { NSException::raise(NSGenericException, "cannot"_ns); }
    std::string notesCopy() const { return "copy"; }
    int add(int a, int b)
    {
        mOnMain = NSThread::isMainThread();
        mCalls.fetch_add(1);
        return a + b;
    }
    std::string notes()
    {
        std::lock_guard<std::mutex> g(mLock);
        return mNotes;
    }
    int calls() const { return mCalls.load(); }
    bool onMain() const { return mOnMain.load(); }

private:
    std::mutex mLock;
    std::string mNotes;
    std::atomic<int> mCalls{0};
    std::atomic<bool> mOnMain{false};
};

}  // namespace

KR_DEFINE_CLASS(Recorder, NSObject)
KR_METHODS(Recorder)
{
    cls.addMethod("note:", &Recorder::note);
    cls.addMethod("answer", &Recorder::answer);
    cls.addMethod("fail", &Recorder::fail);
}

namespace {

bool serveMainUntil(const std::function<bool()> &done) { return NSRunLoop::runUntil(done, 10); }

TEST(KRInvokerThreadTest, MainThreadModesRunOnTheMainThreadWaitingOrNot)
{
    auto target = makeRef<Recorder>();
    // Mode 0 from the main thread: queued for the next pass.
    EXPECT_FALSE(KRInvoker::performOnMainThreadWithInvocationTarget(target)->send(SEL("note:"), "a"_ns));
    EXPECT_EQ(target->calls(), 0);
    ASSERT_TRUE(serveMainUntil([&] { return target->calls() == 1; }));
    EXPECT_TRUE(target->onMain());

    // Mode 1 from the main thread: done when the call returns, with its result.
    id result = KRInvoker::waitForPerformOnMainThreadWithInvocationTarget(target)->send(SEL("answer"));
    EXPECT_TRUE(result && result->isEqual("forty-two"_ns));
    EXPECT_EQ(KRInvoker::waitForPerformOnMainThreadWithInvocationTarget(target)->call(&Recorder::add, 2, 3), 5);
    EXPECT_EQ(target->calls(), 2);
    EXPECT_EQ(KRInvoker::waitForPerformOnMainThreadWithInvocationTarget(target)->call(&Recorder::notesCopy), "copy");

    // Mode 1 from another thread: the sender waits until the main thread ran it.
    std::atomic<int> sum{0};
    std::atomic<int> callsSeen{-1};
    std::thread sender([&] {
        sum = KRInvoker::waitForPerformOnMainThreadWithInvocationTarget(target)->call(&Recorder::add, 20, 22);
        callsSeen = target->calls();
    });
    ASSERT_TRUE(serveMainUntil([&] { return callsSeen.load() >= 0; }));
    sender.join();
    EXPECT_EQ(sum, 42);
    EXPECT_EQ(callsSeen, 3);
    EXPECT_TRUE(target->onMain());
}

TEST(KRInvokerThreadTest, NewThreadModeRunsOffTheMainThreadAndHoldsItsArguments)
{
    auto target = makeRef<Recorder>();
    {
        auto text = NSMutableString::stringWithString("held"_ns);
        KRInvoker::performOnNewThreadWithInvocationTarget(target)->call(&Recorder::note, Ref<NSString>(text));
    }  // the caller's reference is gone; the invocation keeps its own
    ASSERT_TRUE(serveMainUntil([&] { return target->calls() == 1; }));
    EXPECT_EQ(target->notes(), "held");
    EXPECT_FALSE(target->onMain());

    // A failure on the new thread is logged instead of ending the program.
    std::mutex linesLock;
    std::vector<std::string> lines;
    kr::setLogSink([&](const std::string &line) {
        std::lock_guard<std::mutex> g(linesLock);
        lines.push_back(line);
    });
    KRInvoker::performOnNewThreadWithInvocationTarget(target)->send(SEL("fail"));
    const bool logged = serveMainUntil([&] {
        std::lock_guard<std::mutex> g(linesLock);
        return !lines.empty();
    });
    kr::setLogSink({});
    ASSERT_TRUE(logged);
    EXPECT_NE(lines[0].find("cannot"), std::string::npos) << lines[0];
}

TEST(KRInvokerTest, PreparedInvocationRunsOnlyWhenInvoked)
{
    auto target = makeRef<Recorder>();
    auto invoker = KRInvoker::prepareWithInvocationTarget(target);
    EXPECT_FALSE(invoker->preparedInvocation());
    invoker->send(SEL("note:"), "later"_ns);
    auto invocation = invoker->preparedInvocation();
    ASSERT_TRUE(invocation);
    EXPECT_EQ(target->calls(), 0);
    invocation->invoke();
    EXPECT_EQ(target->notes(), "later");
    EXPECT_EQ(invocation->target(), id(target));
}

TEST(KRInvokerTest, DelayedModesFireAtTheirTimeInTheirModes)
{
    KRScopedFakeClock clock;
    auto loop = NSRunLoop::currentRunLoop();
    auto timed = makeRef<Recorder>();
    KRInvoker::performAfterTimerDelay(5, timed)->send(SEL("note:"), "t"_ns);
    loop->runUntilDate(clock.now() + 4.9);
    EXPECT_EQ(timed->calls(), 0);
    loop->runUntilDate(clock.now() + 0.2);
    EXPECT_EQ(timed->notes(), "t");

    struct Case {
        bool includeModalModes;
        bool firesInModalPanelMode;
    };
    for (Case c : {Case{true, true}, Case{false, false}}) {
        SCOPED_TRACE(c.includeModalModes);
        auto target = makeRef<Recorder>();
        KRInvoker::performAfterDelay(1, target, c.includeModalModes)->send(SEL("note:"), "d"_ns);
        loop->runMode(NSModalPanelRunLoopMode, clock.now() + 2);
        EXPECT_EQ(target->calls(), c.firesInModalPanelMode ? 1 : 0);
        loop->runUntilDate(clock.now() + 0.5);
        EXPECT_EQ(target->calls(), 1);
    }
}

TEST(KRInvokerTest, MessagesTheTargetCannotTakeAreRefusedAndNoTargetIsLogged)
{
    auto target = makeRef<Recorder>();
    EXPECT_THROW(KRInvoker::prepareWithInvocationTarget(target)->send(SEL("noSuchMessage")), NSExceptionError);
    auto notRecorder = "text"_ns;
    EXPECT_THROW(KRInvoker::prepareWithInvocationTarget(id(notRecorder))->call(&Recorder::add, 1, 2), NSExceptionError);

    std::vector<std::string> lines;
    kr::setLogSink([&](const std::string &line) { lines.push_back(line); });
    auto invoker = KRInvoker::waitForPerformOnMainThreadWithInvocationTarget(nullptr);
    EXPECT_FALSE(invoker->send(SEL("note:"), "x"_ns));
    kr::setLogSink({});
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("No target set!"), std::string::npos);
}

// A message-channel handler as a photo's change handler would be.
struct Delivery {
    uint32_t message = 0;
    SupportWord data[3] = {};
    void *userData = nullptr;
    bool onMain = false;
};
void recordDelivery(uint32_t message, SupportWord d1, SupportWord d2, SupportWord d3, void *userData)
{
    auto *out = static_cast<Delivery *>(userData);
    *out = {message, {d1, d2, d3}, userData, NSThread::isMainThread()};
}

TEST(MainThreadMessageReceiverThreadTest, HandlerRunsOnTheMainThreadWithEveryValueWhileTheSenderWaits)
{
    Delivery got;
    const SupportWord wide = static_cast<SupportWord>(0x0123456789abcdefULL);
    std::atomic<bool> returned{false};
    std::thread sender([&] {
        MainThreadMessageReceiver::callFunction(recordDelivery, kMsgThumbnailCompleted, wide, 2, 0, &got);
        returned = true;
    });
    ASSERT_TRUE(serveMainUntil([&] { return returned.load(); }));
    sender.join();
    EXPECT_EQ(got.message, kMsgThumbnailCompleted);
    EXPECT_EQ(got.data[0], wide);
    EXPECT_EQ(got.data[1], 2u);
    EXPECT_EQ(got.userData, &got);
    EXPECT_TRUE(got.onMain);

    Delivery direct;
    MainThreadMessageReceiver::callFunction(recordDelivery, kMsgThumbnailFailed, 1, 2, 3, &direct);
    EXPECT_EQ(direct.message, kMsgThumbnailFailed);  // ran at once on the main thread
    MainThreadMessageReceiver::callFunction(nullptr, kMsgDone, 0, 0, 0, nullptr);  // nothing to call

    int handled = 0;
    auto receiver = makeRef<MainThreadMessageReceiver>(
        [](uint32_t, SupportWord, SupportWord, SupportWord, void *counter) { ++*static_cast<int *>(counter); });
    auto incomplete = NSMutableDictionary::dictionary();
    for (const char *key : {"message", "messageData1", "messageData2", "messageData3"})
        incomplete->setObject(NSNumber::numberWithInt(1), NSString::stringWithUTF8String(key));
    receiver->doItOnMainThread(incomplete);
    EXPECT_EQ(handled, 0) << "a value is missing";
    incomplete->setObject(NSNumber::numberWithUnsignedLongLong(reinterpret_cast<uintptr_t>(&handled)), "userData"_ns);
    receiver->doItOnMainThread(incomplete);
    EXPECT_EQ(handled, 1);
}

TEST(CPlusObjectHolderTest, HoldsThePointerAndType)
{
    int object = 7;
    auto plain = CPlusObjectHolder::hold(&object);
    EXPECT_EQ(plain->object(), &object);
    EXPECT_EQ(plain->type(), 0);
    auto typed = CPlusObjectHolder::hold(&object, 2);
    EXPECT_EQ(typed->type(), 2);
    EXPECT_EQ(object, 7);
}

}  // namespace

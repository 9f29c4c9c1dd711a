#include "RuntimeTestSupport.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using Strings = std::vector<std::string>;

// An observer that logs "<its tag>:<notification name>" and can run an action
// while it is being notified.
class RuntimeObserver : public NSObject {
    KR_DECLARE_CLASS(RuntimeObserver, NSObject)
public:
    RuntimeObserver() = default;
    RuntimeObserver(std::string tag, Strings *log) : mTag(std::move(tag)), mLog(log) {}
    void observe(const Ref<NSNotification> &n)
    {
        mLog->push_back(mTag + ":" + (n->name() ? n->name()->UTF8String() : "nil"));
        mOnMain = NSThread::isMainThread();
        if (auto action = mAction)  // a copy: the action may replace itself
            action();
    }
    std::function<void()> mAction;
    std::atomic<bool> mOnMain{false};

private:
    std::string mTag;
    Strings *mLog = nullptr;
};

KR_DEFINE_CLASS(RuntimeObserver, NSObject)
KR_METHODS(RuntimeObserver) { cls.addMethod("observe:", &RuntimeObserver::observe); }

class NotificationTest : public ::testing::Test {
protected:
    Ref<RuntimeObserver> observer(const char *tag)
    {
        auto o = makeRef<RuntimeObserver>(tag, &mLog);
        mObservers.push_back(o);
        return o;
    }
    void TearDown() override
    {
        for (auto &o : mObservers)
            mCenter->removeObserver(o.get());
    }

    Ref<NSNotificationCenter> mCenter = makeRef<NSNotificationCenter>();
    std::vector<Ref<RuntimeObserver>> mObservers;
    Strings mLog;
    const SEL kObserve{"observe:"};
};

TEST_F(NotificationTest, NameAndObjectFilters)
{
    auto x = makeRef<RuntimeRecorder>();
    auto y = makeRef<RuntimeRecorder>();
    mCenter->addObserver(observer("nameN1").get(), kObserve, ns("N1"), nullptr);
    mCenter->addObserver(observer("objectX").get(), kObserve, nullptr, x.get());
    mCenter->addObserver(observer("N1andX").get(), kObserve, ns("N1"), x.get());
    mCenter->addObserver(observer("nameN2").get(), kObserve, ns("N2"), nullptr);
    mCenter->addObserver(observer("all").get(), kObserve, nullptr, nullptr);

    const struct {
        const char *name;
        NSObject *object;
        Strings expected;
    } cases[] = {
        {"N1", x.get(), {"nameN1:N1", "objectX:N1", "N1andX:N1", "all:N1"}},
        {"N1", y.get(), {"nameN1:N1", "all:N1"}},
        {"N2", x.get(), {"objectX:N2", "nameN2:N2", "all:N2"}},
        {"N2", nullptr, {"nameN2:N2", "all:N2"}},
        {"N3", nullptr, {"all:N3"}},
    };
    for (const auto &c : cases) {
        mLog.clear();
        mCenter->postNotificationName(ns(c.name), id(c.object));
        EXPECT_EQ(mLog, c.expected) << c.name << (c.object == x.get() ? " x" : c.object ? " y" : " nil");
    }
}

TEST_F(NotificationTest, NotificationCarriesObjectAndUserInfo)
{
    auto sender = makeRef<RuntimeRecorder>();
    auto info = NSDictionary::dictionaryWithObject(ns("value"), ns("key"));
    Ref<NSNotification> received;
    auto token = mCenter->addObserverForName(ns("Info"), nullptr, [&](NSNotification *n) { received = n; });
    mCenter->postNotificationName(ns("Info"), sender, info);
    ASSERT_TRUE(received);
    EXPECT_EQ(received->object(), sender);
    EXPECT_EQ(received->userInfo(), info);
    EXPECT_EQ(received->name()->UTF8String(), "Info");
    mCenter->removeObserver(token.get());
    EXPECT_EQ(mCenter->observerCount(), 0u);
}

TEST_F(NotificationTest, ChangesDuringAPost)
{
    // First observer removes itself and the third; the second registers a
    // fourth. The post reaches first and second only; the next reaches second and fourth.
    auto first = observer("first"), second = observer("second"), third = observer("third"),
         fourth = observer("fourth");
    first->mAction = [&] {
        mCenter->removeObserver(first.get());
        mCenter->removeObserver(third.get());
    };
    second->mAction = [&] {
        second->mAction = nullptr;
        mCenter->addObserver(fourth.get(), kObserve, ns("Change"), nullptr);
    };
    for (auto &o : {first, second, third})
        mCenter->addObserver(o.get(), kObserve, ns("Change"), nullptr);

    mCenter->postNotificationName(ns("Change"), nullptr);
    EXPECT_EQ(mLog, (Strings{"first:Change", "second:Change"}));
    mLog.clear();
    mCenter->postNotificationName(ns("Change"), nullptr);
    EXPECT_EQ(mLog, (Strings{"second:Change", "fourth:Change"}));
}

TEST_F(NotificationTest, ABlockObserverRemovingItselfWhileRunning)
{
    int calls = 0;
    id token;
    token = mCenter->addObserverForName(ns("Once"), nullptr, [&](NSNotification *) {
        ++calls;
        mCenter->removeObserver(token.get());
        token = nullptr;  // the center still keeps the running block alive
    });
    mCenter->postNotificationName(ns("Once"), nullptr);
    mCenter->postNotificationName(ns("Once"), nullptr);
    EXPECT_EQ(calls, 1);
}

TEST_F(NotificationTest, RemovalByNameAndObject)
{
    auto x = makeRef<RuntimeRecorder>();
    auto o = observer("o");
    mCenter->addObserver(o.get(), kObserve, ns("A"), nullptr);
    mCenter->addObserver(o.get(), kObserve, ns("B"), nullptr);
    mCenter->addObserver(o.get(), kObserve, ns("B"), x.get());

    mCenter->removeObserver(o.get(), ns("B"), x.get());
    mCenter->postNotificationName(ns("B"), x);
    EXPECT_EQ(mLog, Strings{"o:B"});  // the registration without an object remains

    mLog.clear();
    mCenter->removeObserver(o.get(), ns("B"), nullptr);
    mCenter->postNotificationName(ns("B"), nullptr);
    mCenter->postNotificationName(ns("A"), nullptr);
    EXPECT_EQ(mLog, Strings{"o:A"});

    mCenter->removeObserver(o.get(), nullptr, nullptr);
    EXPECT_EQ(mCenter->observerCount(), 0u);
}

TEST(NotificationCenterTest, DefaultCenterIsShared)
{
    EXPECT_EQ(NSNotificationCenter::defaultCenter(), NSNotificationCenter::defaultCenter());
}

TEST(NotificationThreadTest, PostOnTheMainThreadFromAWorker)
{
    ASSERT_TRUE(NSThread::isMainThread());
    auto center = makeRef<NSNotificationCenter>();
    Strings log;  // written on the main thread only
    auto o = makeRef<RuntimeObserver>("main", &log);
    center->addObserver(o.get(), SEL("observe:"), ns("FromWorker"), nullptr);

    std::atomic<bool> waitedPostDone{false};
    std::atomic<bool> sawDelivery{false};
    std::thread worker([&] {
        center->postNotificationOnMainThread(NSNotification::notificationWithName(ns("FromWorker"), nullptr), true);
        sawDelivery = o->mOnMain.load();  // delivered before the waiting post returned
        waitedPostDone = true;
        center->postNotificationOnMainThread(NSNotification::notificationWithName(ns("FromWorker"), nullptr), false);
    });
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return waitedPostDone && log.size() == 2; }, 60.0));
    worker.join();
    EXPECT_TRUE(sawDelivery);
    EXPECT_TRUE(o->mOnMain);
    EXPECT_EQ(log, (Strings{"main:FromWorker", "main:FromWorker"}));
    center->removeObserver(o.get());
}

TEST(NotificationThreadTest, PostsFromSeveralThreadsWhileObserversChange)
{
    auto center = makeRef<NSNotificationCenter>();
    std::atomic<int> delivered{0};
    auto token = center->addObserverForName(ns("Busy"), nullptr, [&](NSNotification *) { ++delivered; });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 200; ++i) {
                if (t == 0) {
                    auto extra = center->addObserverForName(ns("Other"), nullptr, [](NSNotification *) {});
                    center->removeObserver(extra.get());
                } else {
                    center->postNotificationName(ns("Busy"), nullptr);
                }
            }
        });
    for (auto &t : threads)
        t.join();
    EXPECT_EQ(delivered, 3 * 200);
    center->removeObserver(token.get());
}

TEST_F(NotificationTest, RemovalsAmongManyKeepTheOthersInTheirOrder)
{
    // Sixty observers of one name, every fourth also of every name; every
    // third removed, then one added back (it goes last).
    std::vector<Ref<RuntimeObserver>> all;
    for (int i = 0; i < 60; ++i) {
        all.push_back(observer(std::to_string(i).c_str()));
        mCenter->addObserver(all.back().get(), kObserve, ns("Many"), nullptr);
        if (i % 4 == 0)
            mCenter->addObserver(all.back().get(), kObserve, nullptr, nullptr);
    }
    for (int i = 0; i < 60; i += 3)
        mCenter->removeObserver(all[i].get());
    mCenter->addObserver(all[0].get(), kObserve, ns("Many"), nullptr);

    Strings expected;
    for (int i = 0; i < 60; ++i) {
        if (i % 3 == 0)
            continue;
        expected.push_back(std::to_string(i) + ":Many");
        if (i % 4 == 0)
            expected.push_back(std::to_string(i) + ":Many");
    }
    expected.push_back("0:Many");
    mCenter->postNotificationName(ns("Many"), nullptr);
    EXPECT_EQ(mLog, expected);
    // 40 named of the 60 remain, 10 of the 15 unnamed, and the one added back.
    EXPECT_EQ(mCenter->observerCount(), 51u);

    mLog.clear();
    mCenter->postNotificationName(ns("Other"), nullptr);
    EXPECT_EQ(mLog.size(), 10u);
}

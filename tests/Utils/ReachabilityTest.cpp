// The host reachability manager over a fake probe: shared records, the
// reachability rule, and probes that never run under the manager's lock.
#include "Utils/KRHostReachabilityMgr.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Network/Reachability.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <thread>

namespace {

class FakeProbe : public ReachabilityProbe {
public:
    std::optional<uint32_t> flagsForHost(const std::string &host) override {
        std::unique_lock<std::mutex> lock(mutex);
        ++asked[host];
        if (host == blockedHost) {
            entered = true;
            cv.notify_all();
            cv.wait_for(lock, std::chrono::seconds(10), [&] { return !blockedHost.size(); });
        }
        auto found = flags.find(host);
        return found == flags.end() ? std::nullopt : std::optional<uint32_t>(found->second);
    }
    void watch(const std::string &host, std::function<void(uint32_t)> changed) override {
        std::lock_guard<std::mutex> guard(mutex);
        watchers[host].push_back(std::move(changed));
    }
    void change(const std::string &host, uint32_t value) {
        std::vector<std::function<void(uint32_t)>> list;
        {
            std::lock_guard<std::mutex> guard(mutex);
            flags[host] = value;
            list = watchers[host];
        }
        for (auto &f : list) f(value);
    }
    std::mutex mutex;
    std::condition_variable cv;
    std::map<std::string, uint32_t> flags;
    std::map<std::string, int> asked;
    std::map<std::string, std::vector<std::function<void(uint32_t)>>> watchers;
    std::string blockedHost;
    bool entered = false;
};

class ReachObserver : public NSObject {
    KR_DECLARE_CLASS(ReachObserver, NSObject)
public:
    void observe(const Ref<NSNotification> &n) {
        auto info = n->userInfo();
        seen.push_back(kr_cast<NSString>(info->objectForKey(NSString::stringWithUTF8String("reachability-host-name")))
                           ->UTF8String() +
                       (kr_cast<NSNumber>(info->objectForKey(NSString::stringWithUTF8String("reachability-status")))
                                ->boolValue()
                            ? ":up"
                            : ":down"));
    }
    std::vector<std::string> seen;
};

KR_DEFINE_CLASS(ReachObserver, NSObject)
KR_METHODS(ReachObserver) { cls.addMethod("observe:", &ReachObserver::observe); }

Ref<NSString> S(const std::string &s) { return NSString::stringWithUTF8String(s); }
constexpr uint32_t kUp = kReachabilityReachable;

struct ReachabilityTest : ::testing::Test {
    std::shared_ptr<FakeProbe> probe = std::make_shared<FakeProbe>();
    Ref<KRHostReachabilityMgr> mgr = makeRef<KRHostReachabilityMgr>();
    void SetUp() override { SetReachabilityProbe(probe); }
    void TearDown() override { SetReachabilityProbe(nullptr); }
    static void drain() { NSRunLoop::runUntil([] { return false; }, 0.05); }
};

TEST_F(ReachabilityTest, ObserversOfOneHostShareItsRecord) {
    probe->flags = {{"a.example", kUp}, {"b.example", 0}};
    auto one = makeRef<ReachObserver>(), two = makeRef<ReachObserver>(), other = makeRef<ReachObserver>();
    EXPECT_TRUE(mgr->addObserver(one.get(), SEL("observe:"), S("a.example")));
    EXPECT_TRUE(mgr->addObserver(two.get(), SEL("observe:"), S("a.example")));
    EXPECT_FALSE(mgr->addObserver(other.get(), SEL("observe:"), S("b.example")));
    EXPECT_EQ(mgr->watchedHostCount(), 2u);
    EXPECT_EQ(probe->watchers["a.example"].size(), 1u);
    probe->change("a.example", 0);
    drain();
    EXPECT_EQ(one->seen, std::vector<std::string>{"a.example:down"});
    EXPECT_EQ(two->seen, std::vector<std::string>{"a.example:down"});
    EXPECT_TRUE(other->seen.empty());
    EXPECT_FALSE(mgr->hostIsReachable(S("a.example")));
    for (auto *o : {one.get(), two.get(), other.get()}) mgr->removeObserver(o);
}

TEST_F(ReachabilityTest, ConnectionRequiredIsNotReachable) {
    probe->flags = {{"dialup.example", kUp | kReachabilityConnectionRequired}};
    EXPECT_FALSE(mgr->hostIsReachable(S("dialup.example")));
    EXPECT_FALSE(mgr->hostIsReachable(S("unknown.example")));  // flags unreadable
    EXPECT_EQ(mgr->watchedHostCount(), 0u);
    SetInternetProbeHost("net.example");
    probe->flags["net.example"] = kUp;
    EXPECT_TRUE(InternetReachable());
}

// A probe that hangs for one host blocks only its own caller.
TEST_F(ReachabilityTest, SlowProbeDoesNotFreezeOtherCallers) {
    probe->flags = {{"fast.example", kUp}, {"slow.example", kUp}};
    auto observer = makeRef<ReachObserver>();
    mgr->addObserver(observer.get(), SEL("observe:"), S("fast.example"));
    probe->blockedHost = "slow.example";
    std::thread slow([&] { mgr->hostIsReachable(S("slow.example")); });
    {
        std::unique_lock<std::mutex> lock(probe->mutex);
        ASSERT_TRUE(probe->cv.wait_for(lock, std::chrono::seconds(10), [&] { return probe->entered; }));
    }
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_TRUE(mgr->hostIsReachable(S("fast.example")));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count(), 1.0);
    {
        std::lock_guard<std::mutex> guard(probe->mutex);
        probe->blockedHost.clear();
    }
    probe->cv.notify_all();
    slow.join();
    mgr->removeObserver(observer.get());
}

}  // namespace

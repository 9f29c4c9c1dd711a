// The browser's table read from other threads while the main thread adds and
// removes libraries, and an unload asked for from another thread, done on
// the main thread.
#include "FakeDiscovery.h"
#include "Sharing/Client/DPAPClient.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace {

class Delegate : public DPAPClientDelegate {
public:
    bool dpapClientShouldIncludeService(DPAPClient&, DMAPClientService&) override { return true; }
    std::optional<std::string> dpapClientPasswordForService(DPAPClient&, DMAPClientService&, int) override {
        return std::nullopt;
    }
    bool dpapClientDpapServiceError(DPAPClient&, DMAPClientService&) override { return false; }
};

sockaddr_in Nowhere() { return client::FakeDiscovery::loopback(1); }

TEST(DPAPClientThreadTest, TableReadFromOtherThreadsWhileTheMainThreadChangesIt) {
    Delegate delegate;
    DPAPClient client(&delegate);
    std::atomic<bool> stop{false};
    std::atomic<size_t> reads{0}, largest{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < 4; ++i)
        readers.emplace_back([&] {
            while (!stop) {
                size_t count = client.dpapServices().size();
                largest = std::max(largest.load(), count);
                ++reads;
            }
        });
    const std::string txt = "Version=65537\x01KRSh Version=131072\x01Machine Name=Lib";
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (uint32_t round = 0; (round < 200 || reads < 200) && std::chrono::steady_clock::now() < deadline; ++round) {
        DPAPNetService service{1000 + round, "Lib " + std::to_string(round % 5), "_dpap._tcp", "local.", ""};
        client.netServiceBrowserDidFindService(service, false);
        client.netServiceDidResolve(service.serviceId, Nowhere(), txt);
        if (round % 3 == 2) client.netServiceBrowserDidRemoveService(service, false);
    }
    stop = true;
    for (auto& reader : readers) reader.join();
    EXPECT_GE(reads.load(), 200u);
    EXPECT_LE(largest.load(), 5u);  // five names at most

    std::atomic<int> unloaded{0};
    bool onMain = false;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(
        kDPAPClientDidUnloadService, nullptr, [&](NSNotification*) {
            onMain = NSThread::isMainThread();
            ++unloaded;
        });
    auto services = client.dpapServices();
    ASSERT_FALSE(services.empty());
    std::thread([&] { client.unloadService(services[0]); }).join();
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return unloaded.load() == 1; }, 5));
    EXPECT_TRUE(onMain);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
}

}  // namespace

// The DNS-SD registry fed with replies directly: address preference,
// notifications, and callbacks that remove their own client.
#include "platform/Network/ServiceDiscovery.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <cstring>
#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

class FakeBackend : public DiscoveryBackend {
public:
    bool startBrowse(uint32_t, const std::string &, const std::string &) override { return true; }
    void stopBrowse(uint32_t) override {}
    bool startResolve(uint32_t id, const std::string &, const std::string &, const std::string &) override {
        resolving.insert(id);
        return true;
    }
    void stopResolve(uint32_t id) override { resolving.erase(id); }
    std::set<uint32_t> resolving;
};

struct Event {
    uint32_t code, serviceId, address;
    uint16_t port;
    std::string txt, name;
};

void Record(uint32_t, uint32_t event, const DiscoveryEventInfo *info, void *user) {
    static_cast<std::vector<Event> *>(user)->push_back(
        {event, info->serviceId, info->address, info->port, info->txt ? info->txt : "", info->name ? info->name : ""});
}

sockaddr_in Address(const char *text, uint16_t port) {
    sockaddr_in in{};
    in.sin_family = AF_INET;
    in.sin_port = htons(port);
    inet_pton(AF_INET, text, &in.sin_addr);
    return in;
}

struct ServiceDiscoveryTest : ::testing::Test {
    std::shared_ptr<FakeBackend> backend = std::make_shared<FakeBackend>();
    uint32_t browser = 0;
    std::vector<Event> events;
    void SetUp() override {
        DiscoverySetBackend(backend);
        ASSERT_EQ(DiscoveryBrowserCreate("_kestro._tcp", "local.", &browser), 0);
        ASSERT_EQ(DiscoveryClientAdd(browser, 7, Record, &events, nullptr), 0);
    }
    void TearDown() override {
        DiscoveryBrowserDispose(browser, false);
        DiscoverySetBackend(nullptr);
    }
    uint32_t add(const char *name) {
        DiscoveryBrowseReply(0, name, "_kestro._tcp", "local.", 0, browser);
        return events.back().serviceId;
    }
    void resolve(uint32_t id, const char *address, const char *txt) {
        sockaddr_in in = Address(address, 8770);
        DiscoveryResolveReply(0, reinterpret_cast<sockaddr *>(&in), txt, std::strlen(txt), 0, id);
    }
};

TEST_F(ServiceDiscoveryTest, LinkLocalThenRoutableEndsOnTheSecond) {
    uint32_t id = add("Ann's Photos");
    EXPECT_EQ(events.back().code, kDiscoveryAdded);
    resolve(id, "169.254.10.1", "v=1");
    EXPECT_TRUE(DiscoveryIsResolving(id));
    resolve(id, "169.254.10.2", "v=2");  // a second link-local address is ignored
    resolve(id, "192.168.1.5", "v=3");
    EXPECT_FALSE(DiscoveryIsResolving(id));
    EXPECT_TRUE(backend->resolving.empty());
    std::vector<Event> ress;
    for (auto &e : events)
        if (e.code == kDiscoveryResolved) ress.push_back(e);
    ASSERT_EQ(ress.size(), 2u);
    EXPECT_EQ(ress[1].address, 0xC0A80105u);
    EXPECT_EQ(ress[1].port, 8770);
    EXPECT_EQ(ress[1].txt, "v=3");
}

TEST_F(ServiceDiscoveryTest, RoutableFirstKeepsIt) {
    uint32_t id = add("Bob");
    resolve(id, "192.168.1.5", "");
    resolve(id, "169.254.10.1", "");
    int ress = 0;
    for (auto &e : events) ress += e.code == kDiscoveryResolved;
    EXPECT_EQ(ress, 1);
    EXPECT_FALSE(DiscoveryIsResolving(id));
}

TEST_F(ServiceDiscoveryTest, RemovedAndReaddedServices) {
    add("Cat");
    DiscoveryBrowseReply(0, "Cat", "_kestro._tcp", "local.", 0, browser);  // again: removed, then added
    DiscoveryBrowseReply(1, "Cat", "_kestro._tcp", "local.", 0, browser);
    std::vector<uint32_t> codes;
    for (auto &e : events) codes.push_back(e.code);
    EXPECT_EQ(codes, (std::vector<uint32_t>{kDiscoveryAdded, kDiscoveryRemoved, kDiscoveryAdded, kDiscoveryRemoved}));
}

// A name longer than a DNS label set allows is cut to 255 bytes, and the
// service is found again under the cut name.
TEST_F(ServiceDiscoveryTest, LongNameIsCopiedWithBounds) {
    std::string longName(399, 'n');
    longName += 'z';
    uint32_t id = add(longName.c_str());
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].code, kDiscoveryAdded);
    EXPECT_EQ(events[0].name, std::string(255, 'n'));
    EXPECT_TRUE(DiscoveryIsResolving(id));
    DiscoveryBrowseReply(1, std::string(255, 'n').c_str(), "_kestro._tcp", "local.", 0, browser);
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].code, kDiscoveryRemoved);
    EXPECT_EQ(events[1].name, std::string(255, 'n'));
    EXPECT_FALSE(DiscoveryIsResolving(id));
}

uint32_t gSelfClient = 0;
void RemoveSelf(uint32_t, uint32_t event, const DiscoveryEventInfo *, void *user) {
    if (event == kDiscoveryAdded) DiscoveryClientRemove(gSelfClient, true);
    ++*static_cast<std::atomic<int> *>(user);
}

TEST_F(ServiceDiscoveryTest, CallbackMayRemoveItsOwnClient) {
    // A browser of its own whose one client counts into a static: the reply
    // runs on a thread that touches nothing of this test's frame, so a
    // deadlocked thread can be left behind without writing into a dead one.
    static std::atomic<int> calls{0};
    uint32_t own = 0;
    ASSERT_EQ(DiscoveryBrowserCreate("_kestro._tcp", "local.", &own), 0);
    ASSERT_EQ(DiscoveryClientAdd(own, 1, RemoveSelf, &calls, &gSelfClient), 0);
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread replier([done, own] {
        DiscoveryBrowseReply(0, "Dee", "_kestro._tcp", "local.", 0, own);
        done->set_value();
    });
    bool ended = finished.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
    if (!ended) {
        replier.detach();
        FAIL() << "a callback that removes its client deadlocked";
    }
    replier.join();
    EXPECT_EQ(calls, 2);  // "adds", then its own "fini"
    EXPECT_TRUE(events.empty());  // the fixture's browser heard nothing
    EXPECT_EQ(DiscoveryBrowserDispose(own, false), 0);
}

TEST(ServiceDiscoveryNoBackend, MissingServiceIsReported) {
    DiscoverySetBackend(nullptr);
    uint32_t id = 0;
    EXPECT_EQ(DiscoveryBrowserCreate("_x._tcp", nullptr, &id), kDiscoveryMissingErr);
}

}  // namespace

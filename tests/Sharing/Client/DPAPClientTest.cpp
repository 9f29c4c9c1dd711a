// The browser of shared libraries on a discovery registry fed by a fake
// backend (no avahi-daemon needed): keys, duplicates, the delegate's choice,
// removal, the delayed unload after an error, and a library found on the
// network that is our own server on loopback, read through its session.
#include "ClientFixture.h"
#include "FakeDiscovery.h"
#include "Sharing/Client/DPAPClient.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Network/ServiceDiscovery.h"

#include <chrono>
#include <cstring>
#include <thread>

namespace {

using client::FakeDiscovery;

class Delegate : public DPAPClientDelegate {
public:
    bool dpapClientShouldIncludeService(DPAPClient&, DMAPClientService& service) override {
        asked.push_back(service.name());
        return include;
    }
    std::optional<std::string> dpapClientPasswordForService(DPAPClient&, DMAPClientService&, int attempt) override {
        attempts.push_back(attempt);
        return password;
    }
    bool dpapClientDpapServiceError(DPAPClient&, DMAPClientService&) override { return handled; }

    bool include = true, handled = false;
    std::optional<std::string> password;
    std::vector<std::string> asked;
    std::vector<int> attempts;
};

// Every notification of the browser, with its session.
class Recorder {
public:
    Recorder() {
        for (const char* name : {"DPAPClientDidAddService", "DPAPClientWillRemoveService",
                                 "DPAPClientWillUnloadService", "DPAPClientDidUnloadService"}) {
            tokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
                NSString::stringWithUTF8String(name), nullptr, [this](NSNotification* note) {
                    names.push_back(note->name()->UTF8String());
                    services.push_back(DMAPClientServiceObject::serviceOf(note->object()));
                    times.push_back(std::chrono::steady_clock::now());
                }));
        }
    }
    ~Recorder() {
        for (auto& token : tokens) NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    }
    std::vector<std::string> names;
    std::vector<std::shared_ptr<DMAPClientService>> services;
    std::vector<std::chrono::steady_clock::time_point> times;

private:
    std::vector<id> tokens;
};

sockaddr_in Loopback(uint16_t port) { return FakeDiscovery::loopback(port); }

// TXT text as the discovery backend hands it over: entries joined by 0x01.
const std::string kOurTXT = std::string("txtvers=1\x01Version=65537\x01KRSh Version=131072\x01") +
                            "Machine Name=Test Library\x01Machine ID=02123456789A\x01Password=false";

// Addresses as a resolution lists them.
sockaddr_storage Stored(const sockaddr_in& address) {
    sockaddr_storage stored{};
    std::memcpy(&stored, &address, sizeof address);
    return stored;
}

sockaddr_storage IPv6(uint16_t port) {
    sockaddr_in6 address{};
    address.sin6_family = AF_INET6;
    address.sin6_port = htons(port);
    address.sin6_addr = in6addr_loopback;
    sockaddr_storage stored{};
    std::memcpy(&stored, &address, sizeof address);
    return stored;
}

class DPAPClientTest : public client::ClientServerTest {
protected:
    void SetUp() override {
        client::ClientServerTest::SetUp();
        DiscoverySetBackend(backend);
    }
    void TearDown() override {
        DiscoverySetBackend(nullptr);
        client::ClientServerTest::TearDown();
    }
    void found(const std::string& name) { backend->found(name); }
    void removed(const std::string& name) { backend->removed(name); }
    void resolved(const std::string& name, uint16_t port, const std::string& txt = kOurTXT) {
        backend->resolved(name, port, txt);
    }

    std::shared_ptr<FakeDiscovery> backend = std::make_shared<FakeDiscovery>();
    Delegate delegate;
    Recorder recorder;
};

TEST(DPAPClientKeyTest, KeysIgnoreCaseBlanksUnderscoresAndThePrefix) {
    struct Case {
        const char *a, *b;
        bool same;
    } cases[] = {
        {"<x 1> Tim's Photos._dpap._tcp.local.", "<y 2> tim'sphotos.dpap.tcp.local.", true},
        {"<x 1> A_B C", "<other prefix entirely> a b_c", true},
        {"<x> one>two", "<x> ONE>TWO", true},
        {"<x> Photos 1", "<x> Photos 2", false},
        {"no bracket", "", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DPAPClient::_keyForNetService(c.a) == DPAPClient::_keyForNetService(c.b), c.same) << c.a;
    EXPECT_EQ(DPAPClient::_keyForNetService("<x 1> Tim's Photos._dpap._tcp.local."), "tim'sphotos.dpap.tcp.local.");
}

TEST(DPAPClientKeyTest, TXTTextSplitsIntoEntries) {
    auto entries = DMAPClientService::txtEntries(std::string("a=1\x01" "b\x01=x\x01\x01" "c=d=e\x01" "e=", 17));
    std::vector<std::pair<std::string, std::string>> expected{{"a", "1"}, {"b", ""}, {"c", "d=e"}, {"e", ""}};
    EXPECT_EQ(entries, expected);
    std::string huge = "k=" + std::string(70000, 'v');
    ASSERT_EQ(DMAPClientService::txtEntries(huge).size(), 1u);
    EXPECT_EQ(DMAPClientService::txtEntries(huge)[0].second.size(), 65535u - 2);
}

// The resolution's answer: the first IPv4 address among all, the TXT record
// when there is one, the owner told once; nothing without an IPv4 address.
TEST(DMAPClientServiceTest, ResolvedAddressesGiveTheFirstIPv4One) {
    struct Owner : client::Owner {
        int resolved = 0;
        void dmapServiceDidResolve(DMAPClientService&) override { ++resolved; }
    };
    const std::string oldTXT = std::string("Version=65536\x01Machine Name=Other Name\x01Machine ID=02:12:34:56:78:9A");
    struct Row {
        const char* what;
        std::vector<sockaddr_storage> addresses;
        std::optional<std::string> txt;
        int told;         // dmapServiceDidResolve calls
        int port;         // of the kept address; 0: none kept
        std::string name;  // the service's name afterwards
        uint64_t machineID;
    } rows[] = {
        {"no addresses", {}, kOurTXT, 0, 0, "Found", 0},
        {"IPv6 only", {IPv6(5)}, kOurTXT, 0, 0, "Test Library", 0x02123456789A},
        {"IPv6 then IPv4", {IPv6(5), Stored(Loopback(7)), Stored(Loopback(8))}, kOurTXT, 1, 7, "Test Library",
         0x02123456789A},
        {"no TXT record", {Stored(Loopback(9))}, std::nullopt, 1, 9, "Found", 0},
        {"an old server's TXT", {Stored(Loopback(9))}, oldTXT, 1, 9, "Found", 0x02123456789A},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        Owner owner;
        DPAPNetService netService;
        netService.name = "Found";
        auto service = std::make_shared<DMAPClientService>(netService, "dpap", &owner);
        service->netServiceDidResolveAddress({row.addresses, row.txt});
        EXPECT_EQ(owner.resolved, row.told);
        if (row.port) {
            EXPECT_EQ(service->portNumber(), row.port);
            EXPECT_EQ(service->urlString(), "dpap://127.0.0.1:" + std::to_string(row.port));
        } else {
            EXPECT_THROW(service->socketAddress(), NSExceptionError);
        }
        EXPECT_EQ(service->name(), row.name);
        EXPECT_EQ(service->getMachineID(), row.machineID);
    }
}

// Once the address is known, or once the service stopped, answers change nothing.
TEST(DMAPClientServiceTest, LaterResolutionsAreIgnored) {
    struct Owner : client::Owner {
        int resolved = 0;
        void dmapServiceDidResolve(DMAPClientService&) override { ++resolved; }
    } owner;
    DPAPNetService netService;
    netService.name = "Found";
    auto service = std::make_shared<DMAPClientService>(netService, "dpap", &owner);
    service->netServiceDidResolveAddress({{Stored(Loopback(7))}, kOurTXT});
    service->netServiceDidResolveAddress({{Stored(Loopback(8))}, std::string("Machine Name=Else")});
    EXPECT_EQ(owner.resolved, 1);
    EXPECT_EQ(service->portNumber(), 7);
    EXPECT_EQ(service->name(), "Test Library");
    auto stopped = std::make_shared<DMAPClientService>(netService, "dpap", &owner);
    stopped->stop();
    stopped->netServiceDidResolveAddress({{Stored(Loopback(7))}, kOurTXT});
    EXPECT_EQ(owner.resolved, 1);
    EXPECT_THROW(stopped->socketAddress(), NSExceptionError);
    auto untracked = std::make_shared<DMAPClientService>("dpap", "Made by hand", &owner);
    untracked->netServiceDidResolveAddress({{Stored(Loopback(7))}, kOurTXT});
    EXPECT_EQ(owner.resolved, 1);
}

TEST_F(DPAPClientTest, OffTheMainThreadRaises) {
    std::string name;
    std::thread([&] {
        try {
            DPAPClient client(&delegate);
        } catch (const NSExceptionError& error) {
            name = error.name()->UTF8String();
        }
    }).join();
    EXPECT_EQ(name, "NSInternalInconsistencyException");
}

TEST_F(DPAPClientTest, OurServerFoundResolvedAddedAndRead) {
    startServer();
    DPAPClient client(&delegate);
    EXPECT_EQ(backend->browsedType, "_dpap._tcp");
    EXPECT_EQ(backend->browsedDomain, "local.");
    found("Test Library");
    EXPECT_TRUE(recorder.names.empty());
    resolved("Test Library", server->port());
    ASSERT_EQ(recorder.names, (std::vector<std::string>{"DPAPClientDidAddService"}));
    EXPECT_EQ(delegate.asked, (std::vector<std::string>{"Test Library"}));
    auto session = recorder.services[0];
    ASSERT_TRUE(session);
    EXPECT_EQ(client.dpapServices(), (std::vector<std::shared_ptr<DMAPClientService>>{session}));
    EXPECT_EQ(session->getMachineID(), 0x02123456789Aull);
    EXPECT_FALSE(session->isPasswordRequired());
    EXPECT_EQ(session->urlString(), "dpap://127.0.0.1:" + std::to_string(server->port()));
    std::string name;
    serveWhile([&] { name = session->info() ? session->info()->name() : "no info"; });
    EXPECT_EQ(name, "Test Library");

    found("Test Library");  // the registry reports it anew: gone, then found again
    EXPECT_EQ(recorder.names.back(), "DPAPClientWillRemoveService");
    EXPECT_TRUE(client.dpapServices().empty());
    removed("Test Library");
    EXPECT_EQ(recorder.names.size(), 2u);
    client.stop();
    EXPECT_FALSE(client.isBrowsing());
}

TEST_F(DPAPClientTest, DuplicateReportsMakeOneSession) {
    DPAPClient client(&delegate);
    DPAPNetService first{1001, "Photos", "_dpap._tcp", "local.", ""}, again{1002, "PHOTOS", "_dpap_._tcp", "local.", ""};
    client.netServiceBrowserDidFindService(first, true);
    client.netServiceBrowserDidFindService(again, false);
    client.netServiceDidResolve(1002, Loopback(1), kOurTXT);  // the duplicate made no session
    EXPECT_TRUE(delegate.asked.empty());
    client.netServiceDidResolve(1001, Loopback(1), kOurTXT);
    client.netServiceDidResolve(1001, Loopback(1), kOurTXT);  // a second answer is ignored
    EXPECT_EQ(delegate.asked, (std::vector<std::string>{"Test Library"}));
    EXPECT_EQ(client.dpapServices().size(), 1u);
    client.netServiceBrowserDidFindService(again, false);  // shown: still a duplicate
    client.netServiceDidResolve(1002, Loopback(1), kOurTXT);
    EXPECT_EQ(delegate.asked.size(), 1u);
}

TEST_F(DPAPClientTest, RejectedServiceIsFreedAndAskedAgainLater) {
    delegate.include = false;
    DPAPClient client(&delegate);
    DPAPNetService service{7, "Other", "_dpap._tcp", "local.", ""};
    client.netServiceBrowserDidFindService(service, false);
    client.netServiceDidResolve(7, Loopback(1), kOurTXT);
    EXPECT_TRUE(recorder.names.empty());
    EXPECT_TRUE(client.dpapServices().empty());
    delegate.include = true;
    client.netServiceBrowserDidFindService(service, false);
    client.netServiceDidResolve(7, Loopback(1), kOurTXT);
    EXPECT_EQ(delegate.asked.size(), 2u);
    EXPECT_EQ(recorder.names, (std::vector<std::string>{"DPAPClientDidAddService"}));
}

TEST_F(DPAPClientTest, RemovedWhileResolvingAnnouncesNothing) {
    DPAPClient client(&delegate);
    found("Gone Soon");
    removed("Gone Soon");
    resolved("Gone Soon", 1);  // the registry forgot it: no answer reaches anyone
    EXPECT_TRUE(recorder.names.empty());
    EXPECT_TRUE(delegate.asked.empty());
    found("Gone Soon");  // found anew: a new session, asked as usual
    resolved("Gone Soon", 1);
    EXPECT_EQ(delegate.asked.size(), 1u);
    EXPECT_EQ(recorder.names, (std::vector<std::string>{"DPAPClientDidAddService"}));
}

TEST_F(DPAPClientTest, UnhandledErrorUnloadsHalfASecondLaterAndKeepsTheEntry) {
    DPAPClient client(&delegate);
    found("Failing");
    resolved("Failing", 1);
    auto session = client.dpapServices().at(0);
    auto start = std::chrono::steady_clock::now();
    delegate.handled = true;
    client.dmapServiceError(*session);
    delegate.handled = false;
    client.dmapServiceError(*session);
    EXPECT_EQ(recorder.names.size(), 1u);  // nothing yet
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return recorder.names.size() == 3; }, 5));
    EXPECT_EQ(recorder.names, (std::vector<std::string>{"DPAPClientDidAddService", "DPAPClientWillUnloadService",
                                                        "DPAPClientDidUnloadService"}));
    EXPECT_EQ(recorder.services[2], session);
    EXPECT_GE(recorder.times[1] - start, std::chrono::milliseconds(450));
    EXPECT_EQ(client.dpapServices().size(), 1u);
    found("Failing");  // still shown: a new report replaces it through removal
    EXPECT_EQ(recorder.names.back(), "DPAPClientWillRemoveService");
}

TEST_F(DPAPClientTest, PasswordQuestionsGoToTheDelegate) {
    DPAPClient client(&delegate);
    found("Locked");
    resolved("Locked", 1, std::string("Version=65537\x01Password=true", 28));
    auto session = client.dpapServices().at(0);
    EXPECT_TRUE(session->isPasswordRequired());
    delegate.password = "secret";
    EXPECT_EQ(client.dmapServicePassword(*session, 1), "secret");
    EXPECT_EQ(delegate.attempts, (std::vector<int>{1}));
}

TEST_F(DPAPClientTest, NoDiscoveryServiceFindsNothing) {
    DiscoverySetBackend(nullptr);
    DPAPClient client(&delegate);
    EXPECT_FALSE(client.isBrowsing());
    EXPECT_TRUE(client.dpapServices().empty());
}

}  // namespace

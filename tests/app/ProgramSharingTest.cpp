// Sharing through the program's own installation: with the services
// installed and a library open, switching sharing on serves that library.
#include "AppTestSupport.h"
#include "FakeLogin.h"
#include "RoadLibraries.h"

#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Sharing/Client/DMAPClientService.h"
#include "Sharing/Client/DPAPClientDatabase.h"
#include "Sharing/Client/DPAPClientItemDataRequestHandler.h"
#include "Sharing/Library/KestroSharingAdapter.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "Sharing/Server/ShServer.h"
#include "app/AppServices.h"
#include "app/LogindPower.h"
#include "app/ProgramSharing.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "support/Threads.h"
#include "tests/Sharing/Client/FakeDiscovery.h"
#include "tests/platform/Network/PrivateAvahi.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace app_test;

namespace {

// One GET on a fresh connection; the answer's head and body as text.
std::string Get(uint16_t port, const std::string& path) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    timeval timeout{10, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    std::string answer;
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0) {
        std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n";
        send(fd, request.data(), request.size(), MSG_NOSIGNAL);
        char buffer[4096];
        for (ssize_t n; (n = recv(fd, buffer, sizeof buffer, 0)) > 0;) answer.append(buffer, size_t(n));
    }
    close(fd);
    return answer;
}

class ProgramSharingTest : public AppTest {
protected:
    void SetUp() override {
        setUpApp(true);
        KRInstallAppServices();
        mRoot = mHome + "/Library";
    }
    // An upgraded road library, open.
    void openRoadLibrary(Ref<DBDocument>& document) {
        std::string error;
        ASSERT_TRUE(road_test::makeRoadLibrary(mRoot, 3, 12, &error)) << error;
        ASSERT_NO_FATAL_FAILURE(upgradeWithNewDriver(mRoot));
        document = makeRef<DBDocument>();
        ASSERT_TRUE(document->setRoot(NSSTR(mRoot), false));
    }
    std::string mRoot;
};

TEST_F(ProgramSharingTest, SharingServesTheOpenLibraryThroughTheProgramsInstallation) {
    expectInChildProcess([&] {
        Ref<DBDocument> document;
        ASSERT_NO_FATAL_FAILURE(openRoadLibrary(document));
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject("Program Library"_ns, "DPAPService.databaseName"_ns);
        defaults->setBool(true, "DPAPService.isEnabled"_ns);
        ASSERT_NE(dynamic_cast<KRShAppHooks*>(ShHooks()), nullptr);
        KRToggleSharingServer();
        SharingContext* context = KRSharingContext();
        ASSERT_NE(context->server, nullptr);
        auto* adapter = dynamic_cast<KestroSharingAdapter*>(context->adapter);
        ASSERT_NE(adapter, nullptr);
        EXPECT_EQ(adapter->libraryDocument(), document.get());
        std::string info, databases;
        uint32_t session = 0;
        std::atomic<bool> done{false};
        std::thread client([&] {
            info = Get(context->port, "/server-info");
            // The login's body ends with the session id (mlid, 32-bit big-endian).
            std::string login = Get(context->port, "/login");
            for (size_t i = login.size() >= 4 ? login.size() - 4 : login.size(); i < login.size(); ++i)
                session = session << 8 | uint8_t(login[i]);
            databases = Get(context->port, "/databases?session-id=" + std::to_string(session));
            done = true;
        });
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return done.load(); }, 60));
        client.join();
        EXPECT_EQ(info.rfind("HTTP/1.1 200", 0), 0u) << info.substr(0, 200);
        EXPECT_NE(info.find("Program Library"), std::string::npos);
        EXPECT_EQ(databases.rfind("HTTP/1.1 200", 0), 0u) << databases.substr(0, 200);
        // The library's database, by its key, in the listing.
        const uint32_t key = document->db()->key();
        const char miid[] = {'m', 'i', 'i', 'd', 0, 0, 0, 4, char(key >> 24), char(key >> 16), char(key >> 8), char(key)};
        EXPECT_NE(databases.find(std::string(miid, sizeof miid)), std::string::npos);
        // While the client is logged in a quit asks first; the alert's
        // default (Cancel, the answer given here) keeps the program and sharing.
        auto driver = makeRef<AppController>();
        EXPECT_EQ(driver->_canSharingTerminate()->intValue(), AppTerminateQueue::kCancel);
        EXPECT_NE(context->server, nullptr);
        std::string logout;
        done = false;
        std::thread leaving([&] {
            logout = Get(context->port, "/logout?session-id=" + std::to_string(session));
            done = true;
        });
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return done.load(); }, 60));
        leaving.join();
        EXPECT_EQ(logout.rfind("HTTP/1.1 204", 0), 0u) << logout.substr(0, 200);
        // Without clients a quit switches sharing off and waits for the server to drain.
        EXPECT_TRUE(NSRunLoop::runUntil(
            [&] { return driver->_canSharingTerminate()->intValue() == AppTerminateQueue::kNow; }, 30));
        EXPECT_EQ(context->server, nullptr);
        EXPECT_EQ(context->adapter, nullptr);
        // Switched on again from the preference, and off.
        KRToggleSharingServer();
        EXPECT_NE(context->server, nullptr);
        defaults->setBool(false, "DPAPService.isEnabled"_ns);
        KRToggleSharingServer();
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return SharingFinishShutdown(context); }, 30));
        document->close();
    });
}

namespace {

// Records what the delegate asks of the system's power service.
struct FakePower : SystemPowerNotifier {
    bool registerForSystemPower(Callback c) override {
        ++registrations;
        callback = std::move(c);
        return reachable;
    }
    void allowPowerChange(intptr_t argument) override { allowed.push_back(argument); }
    void deregisterForSystemPower() override { ++deregistrations, callback = nullptr; }
    bool reachable = true;
    int registrations = 0, deregistrations = 0;
    std::vector<intptr_t> allowed;
    Callback callback;
};

bool Serving(SharingContext* context) { return context->server && !context->server->isStopping(); }
bool Stopped(SharingContext* context) { return NSRunLoop::runUntil([&] { return SharingFinishShutdown(context); }, 30); }

}  // namespace

TEST_F(ProgramSharingTest, SleepSwitchesSharingOffAndTheWakeBackToItsPreference) {
    expectInChildProcess([&] {
        Ref<DBDocument> document;
        ASSERT_NO_FATAL_FAILURE(openRoadLibrary(document));
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setBool(true, "DPAPService.isEnabled"_ns);
        FakePower power;
        SharingSetPowerNotifier(&power);
        SharingContext* context = KRSharingContext();
        KRToggleSharingServer();
        ASSERT_TRUE(Serving(context));
        auto controller = makeRef<AppController>();
        ASSERT_EQ(power.registrations, 1);
        ASSERT_TRUE(power.callback);
        struct Step {
            uint32_t message;
            intptr_t argument;
            bool enabled, serving;
            std::vector<intptr_t> allowed;
        } steps[] = {
            {SystemPowerNotifier::kSystemWillSleep, 7, true, false, {7}},
            {SystemPowerNotifier::kSystemHasPoweredOn, 0, true, true, {7}},
            {0xE0000310, 9, true, true, {7}},  // another message changes nothing
            {SystemPowerNotifier::kCanSystemSleep, 8, true, false, {7, 8}},
            {SystemPowerNotifier::kSystemHasPoweredOn, 0, false, false, {7, 8}},
        };
        for (const Step& step : steps) {
            defaults->setBool(step.enabled, "DPAPService.isEnabled"_ns);
            power.callback(step.message, step.argument);
            EXPECT_EQ(Serving(context), step.serving) << std::hex << step.message;
            EXPECT_EQ(power.allowed, step.allowed) << std::hex << step.message;
            if (!step.serving) {
                EXPECT_TRUE(Stopped(context));
            }
        }
        // A later delegate takes the registration over: the first one's
        // messages are ignored and its end leaves the registration alone.
        defaults->setBool(true, "DPAPService.isEnabled"_ns);
        KRToggleSharingServer();
        auto later = makeRef<AppController>();
        controller->systemPowerCallback(SystemPowerNotifier::kSystemWillSleep, 10);
        EXPECT_TRUE(Serving(context));
        controller = nullptr;
        EXPECT_EQ(power.deregistrations, 0);
        later = nullptr;
        EXPECT_EQ(power.deregistrations, 1);
        // Without a registration (the service unreachable) no message acts.
        power.reachable = false;
        auto unregistered = makeRef<AppController>();
        unregistered->systemPowerCallback(SystemPowerNotifier::kSystemWillSleep, 11);
        EXPECT_TRUE(Serving(context));
        EXPECT_EQ(power.allowed, (std::vector<intptr_t>{7, 8}));
        SetSharingEnabled(context, false);
        EXPECT_TRUE(Stopped(context));
        document->close();
    });
}

// The program's own notifier against a login manager on a private system bus:
// the delegate holds a delay inhibitor, lets it go once sharing is off before
// the sleep, takes a new one after the wake and switches sharing back on.
TEST_F(ProgramSharingTest, TheLoginManagersSleepReachesSharingThroughTheProgramsNotifier) {
    expectInChildProcess([&] {
        ASSERT_NE(dynamic_cast<LogindPowerNotifier*>(SharingPowerNotifier()), nullptr);
        Ref<DBDocument> document;
        ASSERT_NO_FATAL_FAILURE(openRoadLibrary(document));  // (its upgrade's delegate is gone)
        PrivateSystemBus bus;
        ASSERT_TRUE(bus.started) << (bus.skip.empty() ? "the private bus did not start" : bus.skip);
        FakeLogin login(bus.address());
        ASSERT_TRUE(login.owned) << bus.log();
        NSUserDefaults::standardUserDefaults()->setBool(true, "DPAPService.isEnabled"_ns);
        SharingContext* context = KRSharingContext();
        KRToggleSharingServer();
        ASSERT_TRUE(Serving(context));
        auto controller = makeRef<AppController>();
        ASSERT_EQ(login.inhibits().size(), 1u);
        EXPECT_EQ(login.inhibits()[0].substr(0, 12), "sleep Kestro");
        EXPECT_EQ(login.inhibits()[0].substr(login.inhibits()[0].size() - 6), " delay");
        EXPECT_FALSE(login.latestReleased());

        login.prepareForSleep(true);
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return login.latestReleased(); }, 10)) << "the sleep was held back";
        EXPECT_FALSE(Serving(context));
        EXPECT_TRUE(Stopped(context));

        login.prepareForSleep(false);
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return Serving(context); }, 10));
        ASSERT_EQ(login.inhibits().size(), 2u);
        EXPECT_FALSE(login.latestReleased());

        // Once the delegate is gone its registration ends with it.
        controller = nullptr;
        EXPECT_TRUE(login.latestReleased());
        login.prepareForSleep(true);
        EXPECT_FALSE(NSRunLoop::runUntil([&] { return !Serving(context); }, 1));
        SetSharingEnabled(context, false);
        EXPECT_TRUE(Stopped(context));
        document->close();
    });
}

// The program's activity handler against a login manager on a private system
// bus: one "idle" block inhibitor for a run of requests, let go a linger after
// the last request (not the first); without the login manager the call fails.
TEST_F(ProgramSharingTest, RequestsHoldOneIdleInhibitorUntilALingerPastTheLast) {
    expectInChildProcess([&] {
        using namespace std::chrono;
        auto* inhibitor = dynamic_cast<LogindActivityInhibitor*>(InstalledSystemActivityHandler());
        ASSERT_NE(inhibitor, nullptr);
        EXPECT_EQ(inhibitor->linger(), seconds(60));
        PrivateSystemBus bus;
        ASSERT_TRUE(bus.started) << bus.skip;
        // Long enough that a loaded machine's late wake-ups (the sleep below
        // is a third of it) never let it run out between the two batches.
        const milliseconds linger(1500);
        inhibitor->setLinger(linger);
        {
            FakeLogin login(bus.address());
            ASSERT_TRUE(login.owned) << bus.log();
            for (int i = 0; i < 50; ++i) ASSERT_EQ(NoteSystemActivity(0), 0);
            std::this_thread::sleep_for(linger / 3);
            for (int i = 0; i < 50; ++i) ASSERT_EQ(NoteSystemActivity(0), 0);
            const auto last = steady_clock::now();
            ASSERT_EQ(login.inhibits().size(), 1u);
            EXPECT_EQ(login.inhibits()[0].substr(0, 12), "idle Kestro ");
            EXPECT_EQ(login.inhibits()[0].substr(login.inhibits()[0].size() - 6), " block");
            EXPECT_FALSE(login.latestReleased());
            const auto deadline = last + seconds(10);
            while (!login.latestReleased() && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
            ASSERT_TRUE(login.latestReleased()) << "the inhibitor was kept";
            EXPECT_GE(steady_clock::now() - last, linger);
            EXPECT_FALSE(inhibitor->holding());
            // The next request takes a new one.
            EXPECT_EQ(NoteSystemActivity(0), 0);
            EXPECT_EQ(login.inhibits().size(), 2u);
            EXPECT_TRUE(inhibitor->holding());
            EXPECT_TRUE(NSRunLoop::runUntil([&] { return login.latestReleased(); }, 10));
        }
        EXPECT_EQ(NoteSystemActivity(0), -1);  // no login manager on the bus
        EXPECT_FALSE(inhibitor->holding());
    });
}

// Requests served by the program's sharing server keep the computer awake:
// a hundred of them, one "idle" block inhibitor from the login manager on a
// private system bus, let go a linger after the last answer.
TEST_F(ProgramSharingTest, ServedRequestsHoldTheLoginManagersIdleInhibitor) {
    expectInChildProcess([&] {
        using namespace std::chrono;
        auto* inhibitor = dynamic_cast<LogindActivityInhibitor*>(InstalledSystemActivityHandler());
        ASSERT_NE(inhibitor, nullptr);
        Ref<DBDocument> document;
        ASSERT_NO_FATAL_FAILURE(openRoadLibrary(document));
        PrivateSystemBus bus;
        ASSERT_TRUE(bus.started) << bus.skip;
        FakeLogin login(bus.address());
        ASSERT_TRUE(login.owned) << bus.log();
        // Long enough that a loaded machine's slow requests and late wake-ups
        // never let it run out before the checks right after the last answer.
        const milliseconds linger(3000);
        inhibitor->setLinger(linger);
        NSUserDefaults::standardUserDefaults()->setBool(true, "DPAPService.isEnabled"_ns);
        KRToggleSharingServer();
        SharingContext* context = KRSharingContext();
        ASSERT_TRUE(Serving(context));
        auto idleInhibits = [&] {
            size_t count = 0;
            for (const std::string& call : login.inhibits()) count += call.rfind("idle Kestro ", 0) == 0;
            return count;
        };
        EXPECT_EQ(idleInhibits(), 0u);
        int answered = 0;
        std::atomic<bool> done{false};
        // The linger starts at the last answer, which the server gives after
        // the last request is sent and before the client has read it.
        steady_clock::time_point lastAsked;
        std::thread client([&] {
            for (int i = 0; i < 100; ++i) {
                if (i == 99) lastAsked = steady_clock::now();
                answered += Get(context->port, "/server-info").rfind("HTTP/1.1 200", 0) == 0;
            }
            done = true;
        });
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return done.load(); }, 60));
        client.join();
        EXPECT_EQ(answered, 100);
        EXPECT_EQ(idleInhibits(), 1u);
        EXPECT_FALSE(login.latestReleased());
        EXPECT_TRUE(inhibitor->holding());
        const auto deadline = lastAsked + seconds(10);
        while (!login.latestReleased() && steady_clock::now() < deadline) std::this_thread::sleep_for(milliseconds(5));
        ASSERT_TRUE(login.latestReleased()) << "the inhibitor was kept";
        EXPECT_GE(steady_clock::now() - lastAsked, linger);
        EXPECT_EQ(idleInhibits(), 1u);
        SetSharingEnabled(context, false);
        EXPECT_TRUE(Stopped(context));
        document->close();
    });
}

TEST_F(ProgramSharingTest, OtherComputersLibrariesAppearInTheOpenLibrarysSharedGroup) {
    expectInChildProcess([&] {
        Ref<DBDocument> document;
        ASSERT_NO_FATAL_FAILURE(openRoadLibrary(document));
        NSUserDefaults::standardUserDefaults()->setObject("Program Library"_ns, "DPAPService.databaseName"_ns);
        KREnableDPAPClient();  // the Avahi daemon, when one runs, goes behind the registry once
        KRDisableDPAPClient();
        auto backend = std::make_shared<client::FakeDiscovery>();
        DiscoverySetBackend(backend);
        KREnableDPAPClient();
        ASSERT_TRUE(KRDPAPClientController()->isDPAPClient());
        auto appear = [&](const std::string& name, const std::string& txt) {
            backend->found(name);
            backend->resolved(name, 8770, txt);
        };
        auto* manager = dynamic_cast<AlbumMgr*>(document->albumMgr());
        ASSERT_NE(manager, nullptr);
        if (auto own = KRDPAPClientController()->ownMachineID()) {
            char id[16];
            std::snprintf(id, sizeof id, "%012llX", static_cast<unsigned long long>(*own));
            appear("Program Library", std::string("Version=65537\x01KRSh Version=131072\x01Machine Name=Program "
                                                  "Library\x01Machine ID=") + id);
            EXPECT_EQ(manager->firstAlbumInGroup(kDPAPGroup), nullptr);  // this computer's own library
        }
        appear("Neighbour", "Version=65537\x01KRSh Version=131072\x01Machine Name=Neighbour\x01Machine ID=0A0B0C0D0E0F");
        auto* library = dynamic_cast<DPAPDatabaseAlbum*>(manager->firstAlbumInGroup(kDPAPGroup));
        ASSERT_NE(library, nullptr);
        EXPECT_EQ(std::string(library->name()->UTF8String()), "Neighbour");
        EXPECT_EQ(DPAPAlbumHost::shared(), KRDPAPClientController());
        KRDisableDPAPClient();
        EXPECT_EQ(manager->firstAlbumInGroup(kDPAPGroup), nullptr);
        DiscoverySetBackend(nullptr);
        document->close();
    });
}

namespace {

// avahi-browse's parsable resolved lines (service types as written) ("=;iface;proto;name;type;domain;
// host;address;port;txt") for the type, as fields; waits on no daemon.
std::vector<std::vector<std::string>> BrowseResolved(const std::string& type) {
    std::vector<std::vector<std::string>> lines;
    FILE* p = popen(("timeout 10 avahi-browse -rptk " + type + " 2>/dev/null").c_str(), "r");
    if (!p) return lines;
    char buffer[4096];
    while (fgets(buffer, sizeof buffer, p)) {
        std::string line(buffer);
        if (line.rfind("=;", 0) != 0) continue;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
        std::vector<std::string> fields;
        for (size_t at = 0;;) {
            size_t semi = fields.size() < 9 ? line.find(';', at) : std::string::npos;
            fields.push_back(line.substr(at, semi == std::string::npos ? std::string::npos : semi - at));
            if (semi == std::string::npos) break;
            at = semi + 1;
        }
        if (fields.size() == 10) lines.push_back(fields);
    }
    pclose(p);
    return lines;
}

// avahi-browse writes a space of a name as "\032" (decimal escapes).
std::string Unescaped(const std::string& text) {
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\\' && i + 3 < text.size() && std::isdigit(static_cast<unsigned char>(text[i + 1]))) {
            out += char(std::stoi(text.substr(i + 1, 3)));
            i += 3;
        } else {
            out += text[i];
        }
    }
    return out;
}

// The resolved line of the service named name, polled on another thread
// while the main run loop turns; empty when none came within the seconds.
std::vector<std::string> ResolvedService(const std::string& name, double seconds, bool wantGone = false) {
    std::vector<std::string> found;
    std::atomic<bool> done{false};
    std::thread browser([&] {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (std::chrono::steady_clock::now() < deadline) {
            found.clear();
            for (auto& fields : BrowseResolved("_dpap._tcp"))
                if (Unescaped(fields[3]) == name) found = fields;
            if (found.empty() == wantGone) break;
            usleep(200000);
        }
        done = true;
    });
    NSRunLoop::runUntil([&] { return done.load(); }, seconds + 15);
    browser.join();
    return found;
}

}  // namespace

// An outside reader of the local network's service announcements finds the
// program's library under its name, its port and its TXT record.
TEST_F(ProgramSharingTest, AnOutsideBrowserReadsTheAnnouncedLibrary) {
    expectInChildProcess([&] {
        PrivateAvahi avahi;
        ASSERT_EQ(avahi.skipReason(), "") << "a private avahi-daemon is needed";
        ASSERT_TRUE(avahi.started) << avahi.log();
        Ref<DBDocument> document;
        ASSERT_NO_FATAL_FAILURE(openRoadLibrary(document));
        auto defaults = NSUserDefaults::standardUserDefaults();
        defaults->setObject("Program Library"_ns, "DPAPService.databaseName"_ns);
        defaults->setBool(true, "DPAPService.isEnabled"_ns);
        KRToggleSharingServer();
        SharingContext* context = KRSharingContext();
        ASSERT_NE(context->server, nullptr);
        std::vector<std::string> service = ResolvedService("Program Library", 20);
        ASSERT_EQ(service.size(), 10u) << avahi.log();
        EXPECT_EQ(service[4], "_dpap._tcp");
        EXPECT_EQ(service[8], std::to_string(context->port));
        // The TXT strings, each in double quotes.
        std::vector<std::string> txt;
        for (size_t at = service[9].find('"'); at != std::string::npos; at = service[9].find('"', at)) {
            size_t end = service[9].find('"', at + 1);
            if (end == std::string::npos) break;
            txt.push_back(service[9].substr(at + 1, end - at - 1));
            at = end + 1;
        }
        std::string machineID;
        for (const std::string& entry : txt)
            if (entry.rfind("Machine ID=", 0) == 0) machineID = entry.substr(11);
        std::sort(txt.begin(), txt.end());
        std::vector<std::string> expected = {"KRSh Version=131072", "Machine Name=Program Library", "Password=false",
                                             "Version=65537", "txtvers=1"};
        uint8_t address[6];
        if (SharingGetHost()->ethernetAddress(address)) {
            char hex[13];
            std::snprintf(hex, sizeof hex, "%02X%02X%02X%02X%02X%02X", address[0], address[1], address[2],
                          address[3], address[4], address[5]);
            expected.push_back(std::string("Machine ID=") + hex);
            std::sort(expected.begin(), expected.end());
        }
        EXPECT_EQ(txt, expected) << service[9];
        if (!machineID.empty()) {
            EXPECT_EQ(machineID.find_first_not_of("0123456789ABCDEF"), std::string::npos);
        }
        // Switched off: the announcement goes.
        defaults->setBool(false, "DPAPService.isEnabled"_ns);
        KRToggleSharingServer();
        EXPECT_TRUE(ResolvedService("Program Library", 20, true).empty());
        EXPECT_TRUE(NSRunLoop::runUntil([&] { return SharingFinishShutdown(context); }, 30));
        document->close();
    });
}

// A network image asks its own library's handler through the program's
// sharing services: here the library cannot be reached, so the handler's
// fetch marks the thumbnail failed (the neutral services leave it requested).
TEST(ProgramSharingServicesTest, NetworkImagesReachTheirLibrarysHandler) {
    KRInstallAppServices();
    auto service = std::make_shared<DMAPClientService>("dpap", "Nowhere", nullptr);
    service->setSocketAddress(client::FakeDiscovery::loopback(1));
    auto remotePhoto = service->dpapDatabase()->localItemWithId(7);
    auto store = makeRef<ImageDB>();
    KRPhotoInfo *photo = KRPhotoInfo::KRPhotoInfo_new(0, store.get(), 0);
    photo->setKey(7, false);
    auto *thumb = new KRNetworkImage(remotePhoto->networkSource(), true, photo);
    photo->storeImage(kKRImageThumbnail, thumb);
    thumb->requestData();
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return thumb->state() == KRNetworkImage::kStateOne; }, 20));
    auto handler = service->itemDataRequestHandlerForType("dpap.thumb");
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return handler->isIdle(); }, 20));
    service->unload();
    photo->release();
    store->prepareForRelease();
}

}  // namespace

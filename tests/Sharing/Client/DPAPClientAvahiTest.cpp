// Two processes through a private avahi-daemon: a python sharing server
// announced with avahi-publish, found and resolved by our browser on the
// Avahi backend, its TXT record read, the password asked again after a wrong
// one, shown as a library album whose remote albums come from the server,
// and removed when the announcement ends.
#include "tests/platform/Network/PrivateAvahi.h"

#include "Sharing/Client/DPAPAlbums.h"
#include "Sharing/Client/DPAPClient.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Network/AvahiDiscovery.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Shows every library; gives a wrong password first, then the right one.
class Accepting : public DPAPClientDelegate {
public:
    bool dpapClientShouldIncludeService(DPAPClient&, DMAPClientService&) override { return true; }
    std::optional<std::string> dpapClientPasswordForService(DPAPClient&, DMAPClientService&, int attempt) override {
        attempts.push_back(attempt);
        return attempt == 0 ? "wrong" : "p@ss";
    }
    std::vector<int> attempts;
    bool dpapClientDpapServiceError(DPAPClient&, DMAPClientService&) override { return true; }
};

TEST(DPAPClientAvahiTest, AnnouncedServerBecomesALibraryAlbum) {
    PrivateAvahi avahi;
    ASSERT_EQ(avahi.skipReason(), "") << "a private avahi-daemon is needed";
    ASSERT_TRUE(avahi.started) << avahi.log();
    const char* previous = std::getenv("TMPDIR");
    std::string keptTMPDIR = previous ? previous : "";
    setenv("TMPDIR", avahi.dir.c_str(), 1);  // the session's temporary folder goes with the daemon's
    std::string command = "python3 " + std::string(KR_TEST_DATA_DIR "/dpap_server.py ") + avahi.dir + "/requests.log password";
    FILE* server = popen(command.c_str(), "r");
    char line[32] = {};
    ASSERT_TRUE(server && fgets(line, sizeof line, server));
    const int port = std::atoi(line);
    pid_t publisher = SpawnLogging({"avahi-publish", "-s", "Python Library", "_dpap._tcp", std::to_string(port),
                                    "txtvers=1", "Version=65537", "KRSh Version=131072", "Machine Name=Python Library",
                                    "Machine ID=0A0B0C0D0E0F", "Password=true"},
                                   avahi.dir + "/publish.log");
    {
        OSStatus err = 0;
        auto backend = AvahiDiscoveryBackend::create(&err);
        ASSERT_TRUE(backend) << err;
        DiscoverySetBackend(backend);
        std::vector<std::string> notes;
        std::shared_ptr<DMAPClientService> session;
        std::vector<id> tokens;
        for (auto name : {kDPAPClientDidAddService, kDPAPClientWillRemoveService})
            tokens.push_back(NSNotificationCenter::defaultCenter()->addObserverForName(
                name, nullptr, [&](NSNotification* note) {
                    notes.push_back(note->name()->UTF8String());
                    session = DMAPClientServiceObject::serviceOf(note->object());
                }));
        Accepting delegate;
        {
            DPAPClient client(&delegate);
            ASSERT_TRUE(client.isBrowsing());
            ASSERT_TRUE(NSRunLoop::runUntil([&] { return !notes.empty(); }, 20)) << ReadWholeFile(avahi.dir + "/publish.log");
            ASSERT_TRUE(session);
            EXPECT_EQ(session->urlString(), "dpap://127.0.0.1:" + std::to_string(port));
            EXPECT_EQ(session->name(), "Python Library");
            EXPECT_EQ(session->getMachineID(), 0x0A0B0C0D0E0Full);
            EXPECT_EQ(session->netServiceInfo().protocolMajorVersion, 1);
            EXPECT_TRUE(session->isPasswordRequired());  // from the TXT record

            auto library = makeRef<DPAPDatabaseAlbum>(session);
            library->albumWillBeSelected();
            EXPECT_FALSE(library->faultDidFail());
            EXPECT_EQ(delegate.attempts, (std::vector<int>{0, 1}));
            std::vector<std::string> names;
            for (Album* child : library->visibleChildren()) names.push_back(child->name()->UTF8String());
            std::sort(names.begin(), names.end());
            EXPECT_EQ(names, (std::vector<std::string>{"Beach", "Empty", "Family"}));

            StopProcess(publisher);
            publisher = 0;
            EXPECT_TRUE(NSRunLoop::runUntil([&] { return notes.size() == 2; }, 20));
            EXPECT_EQ(notes.back(), "DPAPClientWillRemoveService");
            EXPECT_TRUE(client.dpapServices().empty());
            client.stop();
        }
        for (auto& token : tokens) NSNotificationCenter::defaultCenter()->removeObserver(token.get());
        DiscoverySetBackend(nullptr);
    }
    StopProcess(publisher);
    int fd = HTTP::newSocketToURL(ClientURL::urlWithString("dpap://127.0.0.1:" + std::to_string(port)));
    if (fd >= 0) {
        const char quit[] = "GET /quit HTTP/1.1\r\n\r\n";
        send(fd, quit, sizeof quit - 1, MSG_NOSIGNAL);
        close(fd);
    }
    pclose(server);
    if (previous) setenv("TMPDIR", keptTMPDIR.c_str(), 1);
    else unsetenv("TMPDIR");
}

}  // namespace

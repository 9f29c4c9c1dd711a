// DNS-SD against a real avahi-daemon on a private system bus (loopback
// only). The daemon and the bus are this test's own processes, stopped by
// their process ids; when another avahi-daemon runs already, the test is
// skipped (there is one daemon per machine).
#include "LoopbackServer.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Network/AvahiDiscovery.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <functional>

namespace {

pid_t Spawn(const std::vector<std::string> &args, const std::string &output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    std::vector<std::string> copy = args;
    std::vector<char *> argv;
    for (auto &a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) pid = 0;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool WaitFor(const std::function<bool()> &done, double seconds) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        usleep(20000);
    }
    return true;
}

struct Seen {
    std::vector<uint32_t> codes;
    uint32_t address = 0;
    uint16_t port = 0;
    std::string txt;
};

void Record(uint32_t, uint32_t event, const DiscoveryEventInfo *info, void *user) {
    auto *seen = static_cast<Seen *>(user);
    seen->codes.push_back(event);
    if (event == kDiscoveryResolved) {
        seen->address = info->address;
        seen->port = info->port;
        seen->txt = info->txt ? info->txt : "";
    }
}

bool Has(const Seen &seen, uint32_t code) {
    return std::find(seen.codes.begin(), seen.codes.end(), code) != seen.codes.end();
}

TEST(AvahiDiscovery, RegistersBrowsesAndResolvesOnLoopback) {
    if (access("/usr/sbin/avahi-daemon", X_OK) != 0 || access("/usr/bin/dbus-daemon", X_OK) != 0)
        GTEST_SKIP() << "avahi-daemon or dbus-daemon missing";
    if (system("avahi-daemon -c >/dev/null 2>&1") == 0) GTEST_SKIP() << "another avahi-daemon runs";
    char folder[] = "/tmp/kr-avahi-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    std::string dir = folder;
    std::ofstream(dir + "/bus.conf")
        << "<busconfig><type>system</type>"
           "<listen>unix:path=" << dir << "/bus</listen><auth>EXTERNAL</auth><policy context=\"default\">"
           "<allow user=\"*\"/><allow own=\"*\"/><allow send_type=\"method_call\"/><allow send_destination=\"*\"/>"
           "<allow receive_sender=\"*\"/></policy></busconfig>\n";
    std::ofstream(dir + "/avahi.conf") << "[server]\nuse-ipv4=yes\nuse-ipv6=no\nallow-interfaces=lo\nenable-dbus=yes\n"
                                          "[publish]\npublish-workstation=no\n[reflector]\n[rlimits]\n";
    pid_t bus = Spawn({"dbus-daemon", "--nofork", "--config-file=" + dir + "/bus.conf"}, dir + "/bus.log");
    ASSERT_TRUE(WaitFor([&] { return access((dir + "/bus").c_str(), F_OK) == 0; }, 5)) << ReadFile(dir + "/bus.log");
    setenv("DBUS_SYSTEM_BUS_ADDRESS", ("unix:path=" + dir + "/bus").c_str(), 1);
    pid_t daemon = Spawn({"avahi-daemon", "-f", dir + "/avahi.conf", "--no-drop-root", "--no-chroot", "--no-rlimits"},
                         dir + "/avahi.log");
    bool started = WaitFor([&] { return ReadFile(dir + "/avahi.log").find("Server startup complete") !=
                                        std::string::npos; }, 10);
    pid_t publisher = 0;
    {
        std::shared_ptr<AvahiDiscoveryBackend> backend;
        if (started) {
            OSStatus err = 0;
            backend = AvahiDiscoveryBackend::create(&err);
            EXPECT_EQ(err, 0);
        }
        if (backend) {
            // Our registration, seen by avahi-browse with its port and TXT.
            EXPECT_EQ(backend->registerService("Kestro Test", "_kestro._tcp", 8770, {"v=1"}), 0);
            std::string listing;
            WaitFor([&] {
                FILE *p = popen("timeout 5 avahi-browse -rpt _kestro._tcp 2>/dev/null", "r");
                listing.clear();
                char line[512];
                while (p && fgets(line, sizeof line, p)) listing += line;
                if (p) pclose(p);
                return listing.find("=;") != std::string::npos;
            }, 15);
            EXPECT_NE(listing.find("Kestro\\032Test;_kestro._tcp;local;"), std::string::npos) << listing;
            EXPECT_NE(listing.find(";127.0.0.1;8770;\"v=1\""), std::string::npos) << listing;

            // An avahi-publish service reaches our browser: adds, ress, then rems once it is gone.
            DiscoverySetBackend(backend);
            uint32_t browser = 0;
            ASSERT_EQ(DiscoveryBrowserCreate("_kestrp._tcp", "local.", &browser), 0);
            Seen seen;
            ASSERT_EQ(DiscoveryClientAdd(browser, 1, Record, &seen, nullptr), 0);
            publisher = Spawn({"avahi-publish", "-s", "Pub Svc", "_kestrp._tcp", "9999", "k=v", "Machine Name=My Photos"},
                              dir + "/pub.log");
            EXPECT_TRUE(NSRunLoop::runUntil([&] { return Has(seen, kDiscoveryResolved); }, 15));
            EXPECT_TRUE(Has(seen, kDiscoveryAdded));
            EXPECT_EQ(seen.address, 0x7F000001u);
            EXPECT_EQ(seen.port, 9999);
            EXPECT_EQ(seen.txt, "k=v\x01Machine Name=My Photos");  // entries apart by 0x01: blanks stay in values
            StopProcess(publisher);
            publisher = 0;
            EXPECT_TRUE(NSRunLoop::runUntil([&] { return Has(seen, kDiscoveryRemoved); }, 15));
            DiscoveryBrowserDispose(browser, false);
            DiscoverySetBackend(nullptr);
        }
    }
    StopProcess(publisher);
    StopProcess(daemon);
    StopProcess(bus);
    unsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    std::string log = ReadFile(dir + "/avahi.log");
    EXPECT_EQ(system(("rm -rf '" + dir + "'").c_str()), 0);
    ASSERT_TRUE(started) << log;
}

}  // namespace

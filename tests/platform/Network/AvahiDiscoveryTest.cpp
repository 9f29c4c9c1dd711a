// DNS-SD against a real avahi-daemon on a private system bus (loopback
// only). The daemon and the bus are this test's own processes, stopped by
// their process ids; when another avahi-daemon runs already, the test is
// skipped (there is one daemon per machine).
#include "PrivateAvahi.h"

#include "platform/Foundation/NSRunLoop.h"
#include "platform/Network/AvahiDiscovery.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <fcntl.h>
#include <functional>

namespace {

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
    PrivateAvahi avahi;
    ASSERT_EQ(avahi.skipReason(), "") << "a private avahi-daemon is needed";
    ASSERT_TRUE(avahi.busStarted) << avahi.busLog();
    const std::string &dir = avahi.dir;
    bool started = avahi.started;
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
            publisher = SpawnLogging({"avahi-publish", "-s", "Pub Svc", "_kestrp._tcp", "9999", "k=v", "Machine Name=My Photos"},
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
    std::string log = avahi.log();
    ASSERT_TRUE(started) << log;
}

}  // namespace

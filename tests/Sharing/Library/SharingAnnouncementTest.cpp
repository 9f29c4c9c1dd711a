// The announcement's TXT text and names, the registration's conflict replies,
// and the switch refusing to share openly when the password cannot be read.
#include "SharingTestHost.h"

#include "Sharing/Library/KestroSharingAdapter.h"
#include "Sharing/Server/ShServer.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace {

HFSUniStr255 Name(const std::string& text) {
    HFSUniStr255 out{};
    UTF8ToHFSUniStr255(text.data(), uint32_t(text.size()), &out);
    return out;
}

class SharingAnnouncementTest : public ::testing::Test {
protected:
    void SetUp() override {
        static std::string home = [] {
            std::string pattern = (std::filesystem::temp_directory_path() / "sharing-home-XXXXXX").string();
            return std::string(mkdtemp(pattern.data()));
        }();
        setenv("HOME", home.c_str(), 1);
        setenv("TZ", "UTC", 1);
        setenv("LC_ALL", "C", 1);
        NSUserDefaults::setDefaultsRoot(NSString::stringWithUTF8String(home.c_str()));
        NSUserDefaults::resetStandardUserDefaults();
        setDefault("DPAPService.isAuthenticationRequired", false);
        ShInstallAppHooks(&hooks);
    }
    void TearDown() override {
        if (context.server) {
            SetSharingEnabled(&context, false);
            EXPECT_TRUE(NSRunLoop::runUntil([this] { return SharingFinishShutdown(&context); }, 20));
        }
    }
    void setDefault(const char* key, bool value) {
        NSUserDefaults::standardUserDefaults()->setBool(value, NSString::stringWithUTF8String(key));
    }

    KRShAppHooks hooks;
    TestSharingHost host;
    SharingContext context;
};

TEST_F(SharingAnnouncementTest, TXTTextIsByteExactInItsOrder) {
    context.settings.sharedLibraryName = Name("Anna's Photos");
    std::string text;
    ASSERT_EQ(SharingBuildTXTRecord(&context, &text), 0);
    EXPECT_EQ(text, std::string("txtvers=1\x01Version=65537\x01KRSh Version=131072\x01Machine ID=02123456789A\x01"
                                "Machine Name=Anna's Photos\x01Password=false"));
}

TEST_F(SharingAnnouncementTest, TXTTextEdges) {
    context.settings.sharedLibraryName = Name("L");
    context.settings.sharingPasswordEnabled = true;
    std::string text;
    // The option on but no password: not announced as protected.
    ASSERT_EQ(SharingBuildTXTRecord(&context, &text), 0);
    EXPECT_NE(text.find("Password=false"), std::string::npos);
    context.settings.sharingPassword = Name("p@ss");
    ASSERT_EQ(SharingBuildTXTRecord(&context, &text), 0);
    EXPECT_NE(text.find("Password=true"), std::string::npos);
    // Without a hardware address there is no machine id.
    host.hasAddress = false;
    ASSERT_EQ(SharingBuildTXTRecord(&context, &text), 0);
    EXPECT_EQ(text.find("Machine ID"), std::string::npos);
    // An empty library name fails the entry: nothing to announce.
    context.settings.sharedLibraryName = Name("");
    EXPECT_EQ(SharingBuildTXTRecord(&context, &text), -50);
    EXPECT_TRUE(text.empty());
}

TEST_F(SharingAnnouncementTest, ServiceNamesFitOneDNSLabelWithTheSuffixWhole) {
    const uint8_t address[6] = {0x02, 0x12, 0x34, 0x56, 0x78, 0x9A};
    std::string seventy(70, 'x');
    for (int i = 0; i < 70; ++i) seventy[i] = char('a' + i % 26);
    struct Case {
        bool password;
        uint32_t iteration;
        std::string expected;
    } cases[] = {
        {false, 0, seventy.substr(0, 63)},
        {true, 0, seventy.substr(0, 63)},
        {false, 1, seventy.substr(0, 50) + "_02123456789A"},
        {false, 2, seventy.substr(0, 48) + "_02123456789A_1"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SharingServiceName(Name(seventy), c.password, c.iteration, address), c.expected)
            << c.password << " " << c.iteration;
    EXPECT_EQ(SharingServiceName(Name("Home"), true, 0, address), "Home_PW");
    EXPECT_EQ(SharingServiceName(Name("Home"), false, 3, address), "Home_02123456789A_2");
    // Two-byte characters are never cut in half.
    std::string accented;
    for (int i = 0; i < 40; ++i) accented += "\xC3\xA9";
    std::string cut = SharingServiceName(Name(accented), false, 0, address);
    EXPECT_EQ(cut.size(), 62u);
}

TEST_F(SharingAnnouncementTest, NameConflictsRegisterAgainUnderTheNextName) {
    context.settings.sharedLibraryName = Name("Home");
    context.port = 8770;
    ASSERT_EQ(SharingSetServiceRegistered(&context, true), 0);
    ASSERT_EQ(host.recorder.registrations.size(), 1u);
    const RecordedRegistration& first = host.recorder.registrations[0];
    EXPECT_EQ(first.name, "Home");
    EXPECT_EQ(first.type, "_dpap._tcp.");
    EXPECT_EQ(first.port, 8770);
    EXPECT_EQ(first.txt, (std::vector<std::string>{"txtvers=1", "Version=65537", "KRSh Version=131072",
                                                   "Machine ID=02123456789A", "Machine Name=Home", "Password=false"}));
    context.serviceInfo.sharingError = kSharingNameConflictErr;
    SharingHandleRegistrationReply(&context, &context.serviceInfo);
    context.serviceInfo.sharingError = kSharingNameConflictErr;
    SharingHandleRegistrationReply(&context, &context.serviceInfo);
    ASSERT_EQ(host.recorder.registrations.size(), 3u);
    EXPECT_TRUE(host.recorder.registrations[0].deallocated);
    EXPECT_EQ(host.recorder.registrations[1].name, "Home_02123456789A");
    EXPECT_EQ(host.recorder.registrations[2].name, "Home_02123456789A_1");
    EXPECT_FALSE(context.serviceInfo.active);
    context.serviceInfo.sharingError = 0;
    SharingHandleRegistrationReply(&context, &context.serviceInfo);
    EXPECT_TRUE(context.serviceInfo.active);
    // Withdrawing clears the conflict count.
    SharingSetServiceRegistered(&context, false);
    EXPECT_EQ(context.serviceInfo.nameIteration, 0u);
    EXPECT_TRUE(host.recorder.registrations[2].deallocated);
}

// A reply from the daemon's thread is handled on the main thread.
TEST_F(SharingAnnouncementTest, RegistrationRepliesArriveOnTheMainThread) {
    SetSharingEnabled(&context, false);  // makes the context the current one
    context.settings.sharedLibraryName = Name("Home");
    SharingSetServiceRegistered(&context, true);
    ASSERT_EQ(host.recorder.registrations.size(), 1u);
    std::thread daemon([&] { host.recorder.registrations[0].reply(kSharingNameConflictErr); });
    daemon.join();
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return host.recorder.registrations.size() == 2; }, 10));
    ASSERT_EQ(host.recorder.registrations.size(), 2u);
    EXPECT_EQ(host.recorder.registrations[1].name, "Home_02123456789A");
    host.recorder.registrations[1].reply(0);
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return context.serviceInfo.active; }, 10));
}

TEST_F(SharingAnnouncementTest, OtherRegistrationErrorsLeaveTheServiceUnannounced) {
    context.settings.sharedLibraryName = Name("Home");
    SharingSetServiceRegistered(&context, true);
    context.serviceInfo.sharingError = -65537;
    SharingHandleRegistrationReply(&context, &context.serviceInfo);
    EXPECT_EQ(host.recorder.registrations.size(), 1u);
    EXPECT_TRUE(host.recorder.registrations[0].deallocated);
    EXPECT_FALSE(context.serviceInfo.active);
    EXPECT_EQ(context.serviceInfo.serviceRef, nullptr);
}

// With the password option on, an empty or unreadable password shares
// nothing: no server, no announcement.
TEST_F(SharingAnnouncementTest, PasswordOptionWithoutAReadablePasswordSharesNothing) {
    setDefault("DPAPService.isAuthenticationRequired", true);
    struct Case {
        const char* what;
        bool readable;
        std::string stored;
    } cases[] = {{"empty", true, ""}, {"unreadable", false, "p@ss"}};
    for (const Case& c : cases) {
        host.keychainReadable = c.readable;
        host.memoryKeychain.storeGenericPassword(kSharingPasswordService, kSharingPasswordAccount, c.stored);
        if (c.stored.empty()) host.memoryKeychain.removeGenericPassword(kSharingPasswordService, kSharingPasswordAccount);
        testing::internal::CaptureStderr();
        SetSharingEnabled(&context, true);
        std::string log = testing::internal::GetCapturedStderr();
        EXPECT_EQ(context.server, nullptr) << c.what;
        EXPECT_TRUE(host.recorder.registrations.empty()) << c.what;
        EXPECT_NE(log.find("password is required"), std::string::npos) << c.what;
        EXPECT_EQ(log.find("p@ss"), std::string::npos) << c.what;
    }
    // With the password readable the server runs and the name says so.
    host.keychainReadable = true;
    host.memoryKeychain.storeGenericPassword(kSharingPasswordService, kSharingPasswordAccount, "p@ss");
    SetSharingEnabled(&context, true);
    ASSERT_NE(context.server, nullptr);
    ASSERT_EQ(host.recorder.registrations.size(), 1u);
    EXPECT_EQ(host.recorder.registrations[0].name, "Test Library_PW");
    EXPECT_TRUE(context.adapter->isPasswordRequired());
}

// Switches arriving while the server is still stopping: the last one
// decides. A restart (off, then on) followed by another switch-on, as the
// preferences window sends when its sharing settings change twice within the
// shutdown, ends with a server running, not with sharing off while the
// settings say on.
TEST_F(SharingAnnouncementTest, SwitchesWhileTheServerStopsEndAsTheLastOneSays) {
    struct Case {
        const char* what;
        std::vector<bool> switches;  // after the first switch-off
        bool running;
    } cases[] = {
        {"restart", {true}, true},
        {"restart, then on again", {true, true}, true},
        {"restart twice", {false, true, false, true}, true},
        {"restart, then off", {true, false}, false},
        {"off", {}, false},
    };
    for (const Case& c : cases) {
        SetSharingEnabled(&context, true);
        ASSERT_NE(context.server, nullptr) << c.what;
        ShServer* first = context.server;
        SetSharingEnabled(&context, false);
        ASSERT_TRUE(first->isStopping()) << c.what;
        for (bool on : c.switches) SetSharingEnabled(&context, on);
        // The shutdown checker's turns, until no server is stopping.
        EXPECT_TRUE(NSRunLoop::runUntil(
            [&] {
                SharingCheckShutdown(&context);
                return !context.server || !context.server->isStopping();
            },
            20))
            << c.what;
        EXPECT_EQ(context.server != nullptr, c.running) << c.what;
        if (context.server) {
            EXPECT_FALSE(context.server->isStopping()) << c.what;
            SetSharingEnabled(&context, false);
            EXPECT_TRUE(NSRunLoop::runUntil([this] { return SharingFinishShutdown(&context); }, 20)) << c.what;
        }
    }
}

// A listening socket on the port (any address, reused as the server's are),
// or -1 when the port is in use.
int ListenOn(uint16_t port) {
    const int taken = socket(AF_INET, SOCK_STREAM, 0);
    if (taken < 0) return -1;
    const int on = 1;
    setsockopt(taken, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    if (bind(taken, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && listen(taken, 1) == 0)
        return taken;
    close(taken);
    return -1;
}

// A restart while the old server stops announces at once; when the port is
// taken by another program meanwhile, the new server listens on another one,
// and the announcement then names that port, not the old server's.
TEST_F(SharingAnnouncementTest, ARestartedServerOnAnotherPortIsAnnouncedOnItsOwnPort) {
    auto answerLastRegistration = [this] {
        context.serviceInfo.sharingError = 0;
        SharingHandleRegistrationReply(&context, &context.serviceInfo);
    };
    auto restartEnds = [this] {
        return NSRunLoop::runUntil(
            [&] {
                SharingCheckShutdown(&context);
                return context.server && !context.server->isStopping();
            },
            20);
    };
    SetSharingEnabled(&context, true);
    ASSERT_NE(context.server, nullptr);
    answerLastRegistration();
    ASSERT_TRUE(context.serviceInfo.active);
    // The preferences window's restart: off, then on while the server stops;
    // then another program takes the old server's port. The stop frees the
    // port at once, and a server of a test running beside this one may bind
    // it first: the restart is then let end and made again.
    uint16_t first = 0;
    int taken = -1;
    for (int attempt = 0; attempt < 20 && taken < 0; ++attempt) {
        if (attempt) {
            ASSERT_TRUE(restartEnds());
        }
        first = context.port;
        SetSharingEnabled(&context, false);
        SetSharingEnabled(&context, true);
        answerLastRegistration();
        taken = ListenOn(first);
    }
    ASSERT_GE(taken, 0) << "port " << first << " always taken before this test";
    EXPECT_TRUE(restartEnds());
    close(taken);
    ASSERT_NE(context.server, nullptr);
    EXPECT_NE(context.port, first);
    const RecordedRegistration* live = nullptr;
    for (const RecordedRegistration& r : host.recorder.registrations)
        if (!r.deallocated) live = &r;
    ASSERT_NE(live, nullptr);
    EXPECT_EQ(live->port, context.port) << "the announcement names the port the server listens on";
}

TEST(SharingFieldBitsTest, MetaNamesSetTheirBitsExactly) {
    struct Case {
        std::vector<std::string> names;
        uint64_t bits;
    } cases[] = {
        {{"dpap.hires"}, 0x2000},
        {{"dpap.thumb"}, 0x1000},
        {{"dpap.thumb", "dmap.itemid", "dpap.filedata"}, 0x1060},
        {{"dmap.itemkind", "dmap.itemname", "dmap.itemid"}, 0x4C0},
        {{"dpap.kestroslideshowadvancedoptions", "dpap.aspectratio"}, 0x200001},
        {{"DPAP.HIRES", "dpap.unknown", ""}, 0},
        // "all": every field of an entry but the image data, its size and the slideshow settings.
        {{"all"}, 0x1 | 0x2 | 0x8 | 0x10 | 0x40 | 0x80 | 0x100 | 0x200 | 0x400 | 0x800 | 0x4000 | 0x8000 | 0x10000 |
                      0x20000 | 0x40000 | 0x80000},
        {{"all", "dpap.thumb", "dpap.filedata"}, 0xFCFDB | 0x1000 | 0x20},
        {{"ALL"}, 0},
        {{}, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(KRShFieldBitsForMetaList(c.names), c.bits);
}

TEST(SharingFieldBitsTest, SingleBitsMapToFieldIndexes) {
    const std::pair<uint64_t, uint32_t> cases[] = {
        {0x1, 1},     {0x4, 2},     {0x8, 3},      {0x10, 4},     {0x40, 5},     {0x80, 6},
        {0x100, 7},   {0x200, 8},   {0x800, 9},    {0x4000, 10},  {0x8000, 11},  {0x10000, 12},
        {0x20000, 13}, {0x40000, 14}, {0x80000, 15}, {0x3, 0},      {0, 0},        {0x2, 0},
        {0x20, 0},    {0x400, 0},   {0x1000, 0},   {0x2000, 0},   {0x100000, 0}, {0x200000, 0},
    };
    for (const auto& [bit, index] : cases) EXPECT_EQ(KRShFieldIndexForBit(bit), index) << std::hex << bit;
}

}  // namespace

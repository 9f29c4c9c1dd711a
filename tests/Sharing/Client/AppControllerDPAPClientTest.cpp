// The application's side of shared libraries with a fake main window: the
// group of shared libraries as libraries come and go on a fake discovery
// backend, which libraries are shown, password questions, handled errors,
// eject, the auto-expansion default, the firewall check and the quit check.
#include "ClientFixture.h"
#include "FakeDiscovery.h"
#include "Album/AlbumMgr.h"
#include "Sharing/Client/AppControllerDPAPClient.h"
#include "platform/Foundation/NSBundle.h"
#include "Utils/StringUtil.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Network/ServiceDiscovery.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

using client::FakeDiscovery;

class MainWindow : public DPAPClientAppHost {
public:
    AlbumMgr* albumManager() override { return &manager; }
    std::vector<Ref<Album>> dpapSelectionPath() override { return path; }
    void restoreDPAPSelectionPath(const std::vector<Ref<Album>>& restored) override {
        calls.push_back("restore " + std::to_string(restored.size()));
    }
    void removeAlbum(Album* album, bool undo) override {
        Ref<Album> keep(album);
        if (album->parent()) album->setParent(nullptr);
        else manager.removeAlbum(keep, false, true);
        calls.push_back(std::string("remove ") + album->name()->UTF8String() + (undo ? " undo" : ""));
    }
    void selectAlbum(Album* album) override { calls.push_back(album ? "select" : "select nil"); }
    Album* currentAlbum() override { return current; }
    void expandItem(Album*) override { calls.push_back("expand"); }
    void endCurrentSlideshow() override { calls.push_back("endCurrentSlideshow"); }
    void setLoadingString(const Ref<NSString>&) override {}
    std::optional<std::string> runPasswordPanel(const std::string& name, bool rejected) override {
        calls.push_back("password panel " + name + (rejected ? " again" : ""));
        return password;
    }
    bool runAlertPanel(const std::string& title, const std::string&, const std::string& defaultButton,
                       const std::string& otherButton) override {
        calls.push_back("alert " + title + "|" + defaultButton + "|" + otherButton);
        return alertDefault;
    }
    void runAlertSheet(const std::string&, const std::string&, const std::string&) override { calls.push_back("sheet"); }
    std::string localHostName() override { return hostName; }
    std::string normalizedSharedLibraryName() override { return ownName; }
    bool ethernetAddress(uint8_t out[6]) override {
        if (!hasAddress) return false;
        const uint8_t fixed[6] = {0x02, 0x12, 0x34, 0x56, 0x78, 0x9A};
        std::copy(fixed, fixed + 6, out);
        return true;
    }
    bool sharingHasConnectedClients() override { return clients; }

    AlbumMgr manager{nullptr, nullptr};
    std::vector<Ref<Album>> path;
    std::vector<std::string> calls;
    bool alertDefault = true;
    Album* current = nullptr;
    std::optional<std::string> password;
    std::string hostName = "kestro", ownName = "Own Library";
    bool hasAddress = true, clients = false;
};

std::string TXT(const std::string& name, const std::string& machine = "0A0B0C0D0E0F") {
    return "txtvers=1\x01Version=65537\x01KRSh Version=131072\x01Machine Name=" + name + "\x01Machine ID=" + machine;
}

class AppControllerDPAPClientTest : public client::ClientServerTest {
protected:
    void SetUp() override {
        client::ClientServerTest::SetUp();
        fs::create_directories(temp + "/home");
        setenv("HOME", (temp + "/home").c_str(), 1);
        NSUserDefaults::setDefaultsRoot(NSString::stringWithUTF8String((temp + "/home").c_str()));
        NSUserDefaults::resetStandardUserDefaults();
        DiscoverySetBackend(backend);
    }
    void TearDown() override {
        NSUserDefaults::setDefaultsRoot(nullptr);  // nothing is written there at exit
        NSUserDefaults::resetStandardUserDefaults();
        DiscoverySetBackend(nullptr);
        client::ClientServerTest::TearDown();
    }
    void appear(const std::string& name, const std::string& txt) {
        backend->found(name);
        backend->resolved(name, 1, txt);
    }
    void vanish(const std::string& name) { backend->removed(name); }
    Album* group() { return window.manager.firstAlbumInGroup(kDPAPGroup); }
    std::vector<std::string> childNames(Album* album) {
        std::vector<std::string> names;
        for (Album* child : album->visibleChildren()) names.push_back(child->name()->UTF8String());
        return names;
    }
    std::shared_ptr<DMAPClientService> session(const std::string& name, const std::string& host, uint64_t machine) {
        DPAPNetService net{1, name, "_dpap._tcp", "local.", host};
        auto service = std::make_shared<DMAPClientService>(net, "dpap", nullptr);
        char id[16];
        std::snprintf(id, sizeof id, "%012llX", static_cast<unsigned long long>(machine));
        service->readTXTRecord({{"Version", "65537"}, {"KRSh Version", "131072"}, {"Machine Name", name}, {"Machine ID", id}});
        return service;
    }

    std::shared_ptr<FakeDiscovery> backend = std::make_shared<FakeDiscovery>();
    MainWindow window;
};

TEST_F(AppControllerDPAPClientTest, GroupFollowsTheLibrariesOnTheNetwork) {
    AppControllerDPAPClient controller(&window);
    controller.enableDPAPClient();
    EXPECT_TRUE(controller.isDPAPClient());
    EXPECT_EQ(group(), nullptr);
    appear("Zeta", TXT("Zeta"));
    ASSERT_TRUE(kr_cast<DPAPDatabaseAlbum>(group()));
    EXPECT_EQ(std::string(group()->name()->UTF8String()), "Zeta");

    appear("Alpha", TXT("Alpha"));
    auto* browser = kr_cast<DPAPBrowserAlbum>(group());
    ASSERT_TRUE(browser);
    EXPECT_EQ(window.manager.albumsInGroup(kDPAPGroup).size(), 1u);
    EXPECT_TRUE(browser->nameSort());
    EXPECT_EQ(childNames(browser), (std::vector<std::string>{"Alpha", "Zeta"}));

    appear("Beta", TXT("Beta"));
    EXPECT_EQ(childNames(group()), (std::vector<std::string>{"Alpha", "Beta", "Zeta"}));
    vanish("Zeta");
    vanish("Alpha");
    ASSERT_TRUE(kr_cast<DPAPDatabaseAlbum>(group()));  // the one left is the group's album again
    EXPECT_EQ(std::string(group()->name()->UTF8String()), "Beta");
    EXPECT_EQ(window.manager.albumsInGroup(kDPAPGroup).size(), 1u);
    vanish("Beta");
    EXPECT_EQ(group(), nullptr);

    appear("Gamma", TXT("Gamma"));
    controller.disableDPAPClient();
    EXPECT_FALSE(controller.isDPAPClient());
    EXPECT_EQ(group(), nullptr);
}

TEST_F(AppControllerDPAPClientTest, RemovingTheShownLibrarySelectsTheOwnLibraryAndForgetsThePath) {
    AppControllerDPAPClient controller(&window);
    controller.enableDPAPClient();
    appear("Alpha", TXT("Alpha"));
    appear("Beta", TXT("Beta"));
    Album* alpha = group()->visibleChildren().at(0);
    window.current = alpha;
    window.path = {Ref<Album>(group()), Ref<Album>(alpha)};
    window.calls.clear();
    vanish("Alpha");
    window.current = nullptr;
    EXPECT_EQ(window.calls, (std::vector<std::string>{"select nil", "remove Alpha", "remove " +
                                                      std::string(StringUtil::localizedString("ANetwork"_ns)->UTF8String()),
                                                      "restore 0"}));
}

TEST_F(AppControllerDPAPClientTest, WhichLibrariesAreShown) {
    struct Case {
        const char* serviceHost;
        const char* name;
        uint64_t machine;
        bool includeSelf, shown;
    } cases[] = {
        {"KESTRO.local.", "Own Library", 0x0A0B0C0D0E0F, false, false},  // this computer, own name
        {"KESTRO.local.", "Own Library", 0x0A0B0C0D0E0F, true, true},    // unless asked for
        {"KESTRO.local.", "Other", 0x0A0B0C0D0E0F, false, true},         // another library here
        {"elsewhere.local.", "Own Library", 0x0A0B0C0D0E0F, false, true},
        {"elsewhere.local.", "Own Library", 0x02123456789A, true, false},  // the own machine id
        {"elsewhere.local.", "Other", 0x02123456789A, false, true},
    };
    for (const Case& c : cases) {
        NSUserDefaults::standardUserDefaults()->setBool(c.includeSelf, "DPAPClient.shouldIncludeSelf"_ns);
        AppControllerDPAPClient controller(&window);
        DPAPClient browser(&controller);
        auto service = session(c.name, c.serviceHost, c.machine);
        EXPECT_EQ(controller.dpapClientShouldIncludeService(browser, *service), c.shown) << c.serviceHost << " " << c.name;
    }
    window.hasAddress = false;
    window.hostName.clear();  // no local name: nothing counts as local
    AppControllerDPAPClient controller(&window);
    EXPECT_FALSE(controller.ownMachineID());
    DPAPClient browser(&controller);
    EXPECT_TRUE(controller.dpapClientShouldIncludeService(browser, *session("Own Library", "kestro.local.", 0x02123456789A)));
}

TEST_F(AppControllerDPAPClientTest, DeclinedPasswordIsHandledOtherFailuresAreNot) {
    library.password = "p@ss";
    startServer();
    AppControllerDPAPClient controller(&window);
    DPAPClient browser(&controller);
    struct Recorder : DMAPClientServiceOwner {
        AppControllerDPAPClient* controller;
        DPAPClient* browser;
        std::vector<bool> handled;
        std::optional<std::string> dmapServicePassword(DMAPClientService& s, int attempt) override {
            return controller->dpapClientPasswordForService(*browser, s, attempt);
        }
        void dmapServiceError(DMAPClientService& s) override {
            handled.push_back(controller->dpapClientDpapServiceError(*browser, s));
        }
    } owner;
    owner.controller = &controller;
    owner.browser = &browser;
    auto service = std::make_shared<DMAPClientService>("dpap", "Locked", &owner);
    service->setSocketAddress(FakeDiscovery::loopback(server->port()));
    serveWhile([&] { EXPECT_EQ(service->sessionId(), 0u); });  // the panel is cancelled
    EXPECT_EQ(window.calls, (std::vector<std::string>{"password panel Test Library"}));
    EXPECT_TRUE(controller.shouldSelectDPAPAlbumDidGenerateMouseEvents());
    EXPECT_EQ(owner.handled, (std::vector<bool>{true}));
    auto gone = std::make_shared<DMAPClientService>("dpap", "Gone", &owner);
    gone->setSocketAddress(FakeDiscovery::loopback(1));  // nobody listens there
    EXPECT_FALSE(gone->info());
    EXPECT_EQ(owner.handled, (std::vector<bool>{true, false}));
    gone->stop();
    service->stop();
    auto library = makeRef<DPAPDatabaseAlbum>(service);
    EXPECT_FALSE(controller.shouldSelectDPAPAlbum(library.get()));
    EXPECT_FALSE(controller.shouldSelectDPAPAlbumDidGenerateMouseEvents());
}

TEST_F(AppControllerDPAPClientTest, EjectPutsAFreshAlbumInPlace) {
    AppControllerDPAPClient controller(&window);
    controller.enableDPAPClient();
    appear("Alpha", TXT("Alpha"));
    Ref<Album> before(group());
    auto* library = kr_cast<DPAPDatabaseAlbum>(before.get());
    ASSERT_TRUE(library);
    library->eject();
    auto* after = kr_cast<DPAPDatabaseAlbum>(group());
    ASSERT_TRUE(after);
    EXPECT_NE(after, library);
    EXPECT_EQ(after->dpapService(), library->dpapService());
    EXPECT_EQ(window.manager.albumsInGroup(kDPAPGroup).size(), 1u);
}

TEST_F(AppControllerDPAPClientTest, GroupAlbumExpansionIsRemembered) {
    AppControllerDPAPClient controller(&window);
    auto defaults = NSUserDefaults::standardUserDefaults();
    auto browser = makeRef<DPAPBrowserAlbum>();
    auto plain = makeRef<DPAPContainerAlbum>(3);
    controller._updateDPAPBrowserAutoExpansionDefault(plain.get(), true);
    EXPECT_FALSE(defaults->objectForKey("AlbumView.shouldAutoExpandDPAPBrowser"_ns));
    controller._updateDPAPBrowserAutoExpansionDefault(browser.get(), true);
    EXPECT_TRUE(defaults->boolForKey("AlbumView.shouldAutoExpandDPAPBrowser"_ns));

    controller.enableDPAPClient();
    appear("Alpha", TXT("Alpha"));
    appear("Beta", TXT("Beta"));
    ASSERT_TRUE(NSRunLoop::runUntil([&] {
        return std::find(window.calls.begin(), window.calls.end(), "expand") != window.calls.end();
    }, 5));
    controller._updateDPAPBrowserAutoExpansionDefault(group(), false);
    EXPECT_FALSE(defaults->boolForKey("AlbumView.shouldAutoExpandDPAPBrowser"_ns));
}

TEST_F(AppControllerDPAPClientTest, LibraryLocationSwitchesSharingOff) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setBool(true, "DPAPService.isEnabled"_ns);
    defaults->setObject(NSArray::arrayWithObjects(NSNumber::numberWithInt(3)), "DPAPService.sharedContainerDMAPIds"_ns);
    AppControllerDPAPClient controller(&window);
    controller.didResolveLibraryLocation(false);
    EXPECT_TRUE(defaults->boolForKey("DPAPService.isEnabled"_ns));
    controller.didResolveLibraryLocation(true);
    EXPECT_FALSE(defaults->boolForKey("DPAPService.isEnabled"_ns));
    EXPECT_FALSE(defaults->boolForKey("DPAPService.isContainerSpecific"_ns));
    EXPECT_FALSE(defaults->objectForKey("DPAPService.sharedContainerDMAPIds"_ns));
    EXPECT_EQ(controller.dpapServiceController(), nullptr);
}

TEST_F(AppControllerDPAPClientTest, QuitAsksOnlyWhileClientsAreConnectedAndTheTextsExist) {
    AppControllerDPAPClient controller(&window);
    EXPECT_EQ(controller._canSharingTerminate(), 1);
    EXPECT_TRUE(window.calls.empty());
    window.clients = true;
    window.alertDefault = true;  // Cancel: the program keeps running
    EXPECT_EQ(controller._canSharingTerminate(), 0);
    window.alertDefault = false;
    EXPECT_EQ(controller._canSharingTerminate(), 1);
    EXPECT_EQ(window.calls, (std::vector<std::string>{
                                "alert Other computers are looking at your shared photos.|Cancel|Quit Anyway",
                                "alert Other computers are looking at your shared photos.|Cancel|Quit Anyway"}));
    // Without the texts (no strings tables) nothing is asked.
    window.calls.clear();
    NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(temp.c_str()));
    EXPECT_EQ(controller._canSharingTerminate(), 1);
    NSBundle::setMainResourcesPath(nullptr);
    EXPECT_TRUE(window.calls.empty());
}

// Firewall settings written by python's plistlib.
TEST_F(AppControllerDPAPClientTest, FirewallSettings) {
    std::string script = temp + "/firewall.py";
    FILE* out = fopen(script.c_str(), "w");
    ASSERT_TRUE(out);
    fputs("import plistlib, sys\n"
          "state, enable, ports = sys.argv[2] == '1', sys.argv[3] == '1', sys.argv[4:]\n"
          "rules = {'sharing': {'enable': enable, 'port': ports}, 'other': {'enable': True, 'port': ['22']}}\n"
          "plistlib.dump({'state': state, 'firewall': rules}, open(sys.argv[1], 'wb'))\n",
          out);
    fclose(out);
    std::string plist = temp + "/firewall.plist";
    struct Case {
        const char* arguments;
        bool blocked;
    } cases[] = {
        {"0 1 8770", false}, {"1 1 8770", false}, {"1 1 8000-8770", false}, {"1 1 8770-9000", false},
        {"1 1 8000-9000", true}, {"1 1 *", true}, {"1 0 8770", true}, {"1 1 87700 770", true},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(std::system(("python3 " + script + " " + plist + " " + c.arguments).c_str()), 0);
        EXPECT_EQ(HTTP::isSharingFirewallBlockingPort(8770, plist), c.blocked) << c.arguments;
    }
    EXPECT_FALSE(HTTP::isSharingFirewallBlockingPort(8770, temp + "/missing.plist"));

    AppControllerDPAPClient controller(&window);
    EXPECT_FALSE(controller.isDPAPBlockedBySharingFirewall());  // no settings file configured
    NSUserDefaults::standardUserDefaults()->setObject(NSString::stringWithUTF8String(plist.c_str()),
                                                      "DPAPClient.firewallSettingsPath"_ns);
    EXPECT_TRUE(HTTP::isSharingFirewallBlockingPort(8770));
    EXPECT_FALSE(controller.isDPAPBlockedBySharingFirewall());  // asked once per run
    controller.runFirewallAlertOnWindow();
    EXPECT_EQ(window.calls, (std::vector<std::string>{"sheet"}));
}

}  // namespace

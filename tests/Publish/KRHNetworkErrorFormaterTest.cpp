#include "Publish/KRHNetworkErrorFormater.h"

#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Network/Reachability.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>

namespace {

std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "<nil>"; }
Ref<NSURL> U(const char *s) { return s ? NSURL::URLWithString(std::string_view(s)) : nullptr; }

class KRHNetworkErrorFormaterTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char *tmp = std::getenv("TMPDIR");
        mRoot = std::string(tmp ? tmp : "/tmp") + "/krh-errors-" + std::to_string(::getpid());
        NSUserDefaults::setDefaultsRoot(NSString::stringWithUTF8String(mRoot));
        NSUserDefaults::resetStandardUserDefaults();
        auto suffixes = NSArray::arrayWithObjects("online.test"_ns, "online-old.test"_ns);
        NSUserDefaults::standardUserDefaults()->registerDefaults(
            NSDictionary::dictionaryWithObject(suffixes, "KRHOnlineServiceDomainSuffixes"_ns));
        NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(std::string(KR_SOURCE_DIR "/resources")));
        NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
    }
    void TearDown() override {
        NSUserDefaults::resetStandardUserDefaults();
        std::system(("rm -rf '" + mRoot + "'").c_str());
    }
    static std::string text(const char *domain, NSInteger code, const char *url) {
        auto error = NSError::errorWithDomain(NSString::stringWithUTF8String(domain), code, nullptr);
        return str(KRHNetworkErrorFormater::errorDisplayStringForError(error, U(url)));
    }
    std::string mRoot;
};

constexpr const char *URL = "NSURLErrorDomain";
constexpr const char *POSIX = "NSPOSIXErrorDomain";
constexpr const char *KIT = "CUKitErrorDomain";

TEST_F(KRHNetworkErrorFormaterTest, TextsByDomainCodeAndAddress) {
    struct Case {
        const char *domain;
        NSInteger code;
        const char *url;
        const char *expected;
    } cases[] = {
        {URL, -1001, "http://www.online.test/x", "Request to .Nimbo timed out."},
        {URL, -1001, "http://h.test/a", "Request to http://h.test/a timed out."},
        {URL, -1001, nullptr, "Request timed out."},
        {URL, -1005, "file:///no/host", "Connection with server has been closed."},
        {URL, -1005, "http://h.test/a", "Connection with server h.test has been closed."},
        {URL, -1013, nullptr, "Authentication with server failed. Please check your login and password information."},
        {URL, -1000, "http://h.test/a", "http://h.test/a is not a valid location for this request"},
        {URL, -1000, "http://online-old.test/", "This is not a valid location for this request."},
        {URL, -1009, "http://h.test/a", "Network is unreachable."},
        {URL, -1100, "http://h.test/a", "Divevuvid Irazu could not be found or is invalid.."},
        {URL, 12345, "http://h.test/a", "Request to the server http://h.test/a failed."},
        {URL, 12345, "http://online.test/", "Request to the server failed"},
        {"Elsewhere", 7, "http://h.test/a", "Request encountered an unexpected error (domain Elsewhere / code 7)."},
        {"Elsewhere", 7, "http://online.test/", "Request encountered an unexpected error (domain Elsewhere / code 7)."},
        {KIT, 102, "http://online.test/", "Could not publish Divevuvid Irazu. Stowbin might be full or your subscription has expired."},
        {KIT, 102, "http://h.test/a", "Could not publish Divevuvid Irazu on http://h.test/a. Disk might be full."},
        {KIT, 999, "http://h.test/a", "Request to the server http://h.test/a failed."},
        {POSIX, 61, "file:///no/host", "Request failed because the server refused the connection."},
        {POSIX, 61, "http://h.test/a", "Connection to the server h.test was refused."},
        {POSIX, 61, "http://online.test/", "Request failed because .Nimbo server refused the connection."},
        {POSIX, 65, "http://h.test/a", "Connection to h.test failed because it is unreachable or down."},
        {POSIX, 99, "http://h.test/a", "Request encountered an unexpected network error (code 99)."},
        {"NSStreamSocketSSLErrorDomain", -9807, "http://h.test/a",
         "Unexpected secure name resolution error (code -9807). The server name h.test may be incorrect."},
        {"NSStreamSocketSSLErrorDomain", -9807, "http://online.test/", "Unexpected secure connection error (code -9807)."},
        {"NSOSStatusErrorDomain", -50, "http://online.test/", "Request encountered an unexpected System error (code -50)."},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.domain) + " " + std::to_string(c.code) + " " + (c.url ? c.url : "nil"));
        EXPECT_EQ(text(c.domain, c.code, c.url), c.expected);
    }
}

TEST_F(KRHNetworkErrorFormaterTest, AddressesAreShownWithoutCredentials) {
    EXPECT_EQ(text(URL, -1001, "http://u:pw-9Zq@h.test:8080/a"), "Request to http://h.test:8080/a timed out.");
}

TEST_F(KRHNetworkErrorFormaterTest, NameResolutionTextsAndTheirTranslation) {
    auto netdb = [](NSInteger code, const char *url) {
        return str(KRHNetworkErrorFormater::errorDisplayStringForNetDBError(
            NSError::errorWithDomain("netdb"_ns, code, nullptr), U(url)));
    };
    // The key holds a backslash and U2019; its English text the apostrophe.
    EXPECT_EQ(netdb(4, "http://h.test/a"), "Can\xE2\x80\x99t get info on h.test.");
    EXPECT_EQ(netdb(8, "file:///x"), "Server is currently unreachable or its name is invalid.");
    EXPECT_EQ(netdb(2, "http://h.test/a"), "Unexpected name resolution error (code 2). The server name h.test may be incorrect.");
    EXPECT_EQ(str(KRHNetworkErrorFormater::nimboErrorDisplayStringForNetDBError(
                  NSError::errorWithDomain("netdb"_ns, 2, nullptr))),
              "Unexpected name resolution error (code 2). The server name may be incorrect.");
}

TEST_F(KRHNetworkErrorFormaterTest, KitAndHTTPCodesTranslateToURLLoadingCodes) {
    struct Case {
        NSInteger from, kit, http;
    } cases[] = {{101, -1013, -1}, {102, -3003, -1}, {103, -1005, -1}, {104, -1100, -1}, {105, -1101, -1},
                 {151, -1001, -1}, {-1, -1, -1011}, {-2, -1, -1007},    {-3, -1, -1000},   {-1000, -1, -1013},
                 {-1002, -1, -1013}, {-2097, -1, -1005}, {7, -1, -1}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.from);
        auto e = NSError::errorWithDomain("x"_ns, c.from, nullptr);
        auto kit = KRHNetworkErrorFormater::translateNBKitError(e);
        auto http = KRHNetworkErrorFormater::translateCFNetworkHTTPError(e);
        EXPECT_EQ(kit->code(), c.kit);
        EXPECT_EQ(http->code(), c.http);
        EXPECT_EQ(str(kit->domain()), "NSURLErrorDomain");
        EXPECT_FALSE(kit->userInfo() && kit->userInfo()->count());
    }
    EXPECT_FALSE(KRHNetworkErrorFormater::errorFromNBKitTransaction("anything"_ns));
}

TEST_F(KRHNetworkErrorFormaterTest, EveryTextHasItsEnglishEntry) {
    const char *keys[] = {
        "Authentication with server failed (%@). Please check your login and password information.",
        "Request to %@ timed out.", "Access to the Divevuvid Irazu %@ is not permitted.",
        "Access to the Divevuvid Irazu is not permitted.",
        "Divevuvid Irazu %@ could not be accessed. It may be used by someone else. Please try later.",
        "The request on %@ generates a conflict.", "The request generates a conflict.",
        "Could not publish Divevuvid Irazu on %@. Disk might be full.",
        "Could not publish Divevuvid Irazu. Disk might be full.", "%@ is not a valid location for this request",
        "This is not a valid location for this request", "This is not a valid location for this request.",
        "Connection with server %@ has been closed.", "Request was aborted.", "Request to the server %@ failed.",
        "Request to the server failed.", "Request to the server failed",
        ".Nimbo member name is not correct. Publishing to .Nimbo requires a properly configured .Nimbo account.",
        "Divevuvid Irazu could not be found on .Nimbo server.",
        "Your .Nimbo account information is not correct. The provided login or password is not valid.",
        "Connection with .Nimbo server has been closed.", "Request to .Nimbo timed out.",
        "Request failed because the .Nimbo server is unreachable or down.",
        "Request failed because the server is unreachable or down.", "Can\\U2019t get info on host.",
        "Unable to contact .Nimbo", "Server is currently unreachable or its name (%@) is invalid.",
        "Unexpected name resolution error (code %li). The server name %@ may be incorrect.",
        "Unexpected secure name resolution error (code %li). The server name may be incorrect.",
    };
    for (const char *key : keys) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(NSBundle::mainBundle()->lookUpLocalizedString(NSString::stringWithUTF8String(key),
                                                                  "PubSubErrors"_ns));
    }
}

TEST_F(KRHNetworkErrorFormaterTest, AMissingTranslationShowsTheKey) {
    NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(mRoot + "/no-resources"));
    EXPECT_EQ(text(URL, -1001, "http://h.test/a"), "Request to http://h.test/a timed out.");
}

TEST(KRNetDiagnosticsTest, DiagnosticsRunWhatTheProgramInstalled) {
    KRSetNetDiagnosticsHandler(nullptr);
    EXPECT_FALSE(KRCanDoNetDiagnostics());
    KRShowNetDiagnostics();
    int shown = 0;
    KRSetNetDiagnosticsHandler([&] { ++shown; });
    EXPECT_TRUE(KRCanDoNetDiagnostics());
    KRShowNetDiagnostics();
    EXPECT_EQ(shown, 1);
    KRSetNetDiagnosticsHandler(nullptr);
}

// The network counts as disconnected unless the web host is reachable
// without a connection to be set up first.
TEST(KRNetDiagnosticsTest, TheNetworkIsDisconnectedUnlessTheWebHostIsReachable) {
    struct Probe : ReachabilityProbe {
        std::optional<uint32_t> flags;
        std::string asked;
        std::optional<uint32_t> flagsForHost(const std::string &host) override {
            asked = host;
            return flags;
        }
        void watch(const std::string &, std::function<void(uint32_t)>) override {}
    };
    auto probe = std::make_shared<Probe>();
    const std::string host = InternetProbeHost();
    SetReachabilityProbe(probe);
    SetInternetProbeHost("web.example");
    struct Case {
        std::optional<uint32_t> flags;
        bool disconnected;
    } cases[] = {
        {kReachabilityReachable, false},
        {kReachabilityReachable | kReachabilityConnectionRequired, true},
        {kReachabilityConnectionRequired, true},
        {0u, true},
        {std::nullopt, true},  // unreadable
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags ? std::to_string(*c.flags) : "none");
        probe->flags = c.flags;
        probe->asked.clear();
        EXPECT_EQ(KRIsNetworkDisconnected(), c.disconnected);
        EXPECT_EQ(probe->asked, "web.example");
        probe->asked.clear();
        EXPECT_EQ(KRWebHostReachable(), !c.disconnected);
        EXPECT_EQ(probe->asked, "web.example");
    }
    // The system's probe: the loopback host is always reachable, no connection set up.
    SetReachabilityProbe(nullptr);
    SetInternetProbeHost("127.0.0.1");
    EXPECT_FALSE(KRIsNetworkDisconnected());
    EXPECT_TRUE(KRWebHostReachable());
    SetInternetProbeHost(host);
}

}  // namespace

#include "Publish/KRHKeychain.h"

#include "platform/Security/Keychain.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

Ref<NSURL> U(const char *s) { return NSURL::URLWithString(std::string_view(s)); }
std::string str(const Ref<NSString> &s) { return s ? s->UTF8String() : "<nil>"; }

// Counts the lookups, to show where walks stop.
class CountingKeychain : public MemoryPasswordItemKeychain {
public:
    std::optional<KeychainPasswordMatch> findPasswordItem(const KeychainPasswordItem &item, bool anyAccount) override {
        ++finds;
        return MemoryPasswordItemKeychain::findPasswordItem(item, anyAccount);
    }
    int finds = 0;
};

class KRHKeychainTest : public ::testing::Test {
protected:
    CountingKeychain store;
    Ref<KRHKeychain> keychain = makeRef<KRHKeychain>(store);

    static KeychainPasswordItem internet(const char *server, const char *path, int port, const char *protocol,
                                         const char *account) {
        KeychainPasswordItem i;
        i.internet = true;
        i.server = server;
        i.path = path;
        i.port = port;
        i.protocol = protocol;
        i.account = account;
        return i;
    }
    std::string stored(const KeychainPasswordItem &item) {
        auto found = store.findPasswordItem(item, false);
        return found ? found->password : "<none>";
    }
};

TEST_F(KRHKeychainTest, ItemsAreNamedByTheAddressesScheme) {
    struct Case {
        const char *url;
        KeychainPasswordItem item;
    } cases[] = {
        {"https://u@h.test/a?x=1", internet("h.test", "/a?x=1", 0, "htps", "u")},
        {"http://u@h.test:8080/dav/", internet("h.test", "/dav/", 8080, "http", "u")},
        {"ftp://u@h.test/up", internet("h.test", "/up", 0, "ftp ", "u")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        keychain->saveKeychainInformationsForURL(U(c.url), "pw"_ns);
        EXPECT_EQ(stored(c.item), "pw");
        EXPECT_EQ(str(keychain->loadKeychainInformationsForURL(U(c.url))), "pw");
    }
    KeychainPasswordItem generic;
    generic.service = "webcal://h.test/cal.ics";
    generic.account = "u";
    keychain->saveKeychainInformationsForURL(U("webcal://u@h.test/cal.ics"), "wc"_ns);
    EXPECT_EQ(stored(generic), "wc");
    EXPECT_EQ(store.count(), 4u);
}

TEST_F(KRHKeychainTest, NothingIsWrittenWithoutPasswordUserOrHost) {
    keychain->saveKeychainInformationsForURL(U("https://u@h.test/a"), ""_ns);
    keychain->saveKeychainInformationsForURL(U("https://u@h.test/a"), nullptr);
    keychain->saveKeychainInformationsForURL(U("https://h.test/a"), "pw"_ns);
    keychain->saveKeychainInformationsForURL(U("https://@h.test/a"), "pw"_ns);
    keychain->saveKeychainInformationsForURL(nullptr, "pw"_ns);
    EXPECT_EQ(store.count(), 0u);
}

TEST_F(KRHKeychainTest, AnExistingItemStaysUntilRemoved) {
    auto url = U("https://u@h.test/a");
    keychain->saveKeychainInformationsForURL(url, "first"_ns);
    keychain->saveKeychainInformationsForURL(url, "second"_ns);
    EXPECT_EQ(str(keychain->loadKeychainInformationsForURL(url)), "first");
    keychain->removeKeychainInformationsForURL(url);
    EXPECT_EQ(store.count(), 0u);
    keychain->saveKeychainInformationsForURL(url, "second"_ns);
    EXPECT_EQ(str(keychain->loadKeychainInformationsForURL(url)), "second");
}

TEST_F(KRHKeychainTest, LoadingWithoutUserReportsTheItemsAccount) {
    keychain->saveKeychainInformationsForURL(U("https://ann@h.test/a"), "pw"_ns);
    Ref<NSString> login = "stale"_ns;
    EXPECT_EQ(str(keychain->loadKeychainInformationsForURL(U("https://h.test/a"), &login)), "pw");
    EXPECT_EQ(str(login), "ann");
    // The one-argument form needs a user.
    EXPECT_EQ(str(keychain->loadKeychainInformationsForURL(U("https://h.test/a"))), "<nil>");
    login = "stale"_ns;
    EXPECT_EQ(str(keychain->loadKeychainInformationsForURL(U("https://h.test/other"), &login)), "<nil>");
    EXPECT_EQ(str(login), "<nil>");
    login = "stale"_ns;
    EXPECT_EQ(str(keychain->loadKeychainInformationsForURL(U("https://bob@h.test/a"), &login)), "<nil>");
    EXPECT_EQ(str(login), "bob");
}

TEST_F(KRHKeychainTest, PasswordsAreUTF8AndOtherBytesReadAsMacRoman) {
    auto url = U("https://u@h.test/a");
    keychain->saveKeychainInformationsForURL(url, NSString::stringWithUTF8String("p\xC3\xA4ss"));
    EXPECT_EQ(stored(internet("h.test", "/a", 0, "htps", "u")), "p\xC3\xA4ss");
    EXPECT_EQ(str(keychain->loadKeychainInformationsForURL(url)), "p\xC3\xA4ss");
    // 0xA5 is no UTF-8; in Mac OS Roman it is the bullet U+2022.
    store.addPasswordItem(internet("h.test", "/old", 0, "htps", "u"), "a\xA5");
    EXPECT_EQ(str(keychain->loadKeychainInformationsForURL(U("https://u@h.test/old"))), "a\xE2\x80\xA2");
}

TEST_F(KRHKeychainTest, OlderItemsAreFoundByTheirService) {
    KeychainPasswordItem old;
    old.service = "DAV Access : http://h.test/x";
    old.account = "u";
    store.addPasswordItem(old, "legacy");
    EXPECT_EQ(str(keychain->loadOldKeychainForURL(U("http://u@h.test/x"))), "legacy");
    EXPECT_EQ(str(keychain->loadOldKeychainForURL(U("http://h.test/x"))), "<nil>");
    EXPECT_EQ(str(keychain->loadOldKeychainForURL(U("http://v@h.test/x"))), "<nil>");
}

TEST_F(KRHKeychainTest, GuessingWalksUpThePath) {
    keychain->saveKeychainInformationsForURL(U("http://ann@h.test/a"), "pw"_ns);
    Ref<NSString> login, password;
    keychain->guessLoginPasswordForURL(U("http://h.test/a/b/c/d"), &login, &password);
    EXPECT_EQ(str(login), "ann");
    EXPECT_EQ(str(password), "pw");
    EXPECT_EQ(store.finds, 4);  // /a/b/c/d, /a/b/c, /a/b, /a
    EXPECT_EQ(str(keychain->guessPasswordForURL(U("http://ann@h.test/a/b"))), "pw");

    login = "stale"_ns, password = "stale"_ns;
    keychain->guessLoginPasswordForURL(U("http://elsewhere.test/a/b"), &login, &password);
    EXPECT_EQ(str(login), "<nil>");
    EXPECT_EQ(str(password), "<nil>");
    EXPECT_EQ(str(keychain->guessPasswordForURL(U("http://ann@elsewhere.test/a/b"))), "<nil>");
}

TEST_F(KRHKeychainTest, AnItemWithAPortIsFoundOnlyAtTheFirstStep) {
    keychain->saveKeychainInformationsForURL(U("http://ann@h.test:8080/a"), "pw"_ns);
    EXPECT_EQ(str(keychain->guessPasswordForURL(U("http://ann@h.test:8080/a"))), "pw");
    EXPECT_EQ(str(keychain->guessPasswordForURL(U("http://ann@h.test:8080/a/b"))), "<nil>");
}

TEST_F(KRHKeychainTest, WalksEndWithinTheirBound) {
    std::string deep = "http://ann@h.test";
    for (int i = 0; i < 100; ++i) deep += "/d";
    EXPECT_EQ(str(keychain->guessPasswordForURL(U(deep.c_str()))), "<nil>");
    EXPECT_EQ(store.finds, KRHKeychain::kMaxGuessSteps);
    store.finds = 0;
    Ref<NSString> login, password;
    keychain->guessLoginPasswordForURL(U(deep.c_str()), &login, &password);
    EXPECT_EQ(store.finds, KRHKeychain::kMaxGuessSteps);
    EXPECT_EQ(str(keychain->guessPasswordForURL(nullptr)), "<nil>");
}

// Runs inside the private keyring session the next test starts.
TEST(KRHKeychainDesktopTest, InsidePrivateSession) {
    if (!getenv("KR_KEYCHAIN_INNER")) return;
    auto keychain = KRHKeychain::sharedKeychain();
    auto url = NSURL::URLWithString(std::string_view("https://u@gallery.test/a?x=1"));
    keychain->saveKeychainInformationsForURL(url, "pw-9Zq"_ns);
    keychain->saveKeychainInformationsForURL(url, "replaced"_ns);
    keychain->saveKeychainInformationsForURL(NSURL::URLWithString(std::string_view("https://gone@gallery.test/b")),
                                             "gone"_ns);
    keychain->removeKeychainInformationsForURL(NSURL::URLWithString(std::string_view("https://gone@gallery.test/b")));
    Ref<NSString> login;
    auto password = keychain->loadKeychainInformationsForURL(
        NSURL::URLWithString(std::string_view("https://gallery.test/a?x=1")), &login);
    if (str(password) != "pw-9Zq" || str(login) != "u") std::exit(4);
}

TEST(KRHKeychainDesktopTest, ItemsReachAPrivateGnomeKeyringAsSecretToolReadsThem) {
    if (getenv("KR_KEYCHAIN_INNER")) return;
    const char *tmp = getenv("TMPDIR");
    std::string home = std::string(tmp ? tmp : "/tmp") + "/krh-keychain-XXXXXX";
    ASSERT_TRUE(mkdtemp(home.data()));
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    const std::string script = home + "/session.sh";
    FILE *f = fopen(script.c_str(), "w");
    ASSERT_TRUE(f);
    fputs("printf kr-test | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1 || exit 2\n"
          "\"$1\" --gtest_filter=KRHKeychainDesktopTest.InsidePrivateSession >/dev/null 2>&1 || exit 3\n"
          "{ secret-tool lookup kind inet server gallery.test path '/a?x=1' port 0 protocol htps account u; echo\n"
          "secret-tool lookup kind inet server gallery.test path /b account gone || echo absent; } >\"$HOME/found\"\n",
          f);
    fclose(f);
    std::string command = "env -i HOME='" + home + "' XDG_RUNTIME_DIR='" + home +
                          "' PATH=/usr/bin:/bin LC_ALL=C.UTF-8 TZ=UTC KR_KEYCHAIN_INNER=1 ASAN_OPTIONS=detect_leaks=0 "
                          "timeout -k 5 30 dbus-run-session -- bash '" + script + "' '" + self + "' 2>&1";
    FILE *pipe = popen(command.c_str(), "r");
    ASSERT_TRUE(pipe);
    std::string out;
    char buf[512];
    while (size_t got = fread(buf, 1, sizeof buf, pipe)) out.append(buf, got);
    int status = pclose(pipe);
    std::string found;
    if (FILE *r = fopen((home + "/found").c_str(), "r")) {
        while (size_t got = fread(buf, 1, sizeof buf, r)) found.append(buf, got);
        fclose(r);
    }
    std::string cleanup = "rm -rf '" + home + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(found, "pw-9Zq\nabsent\n");
}

}  // namespace

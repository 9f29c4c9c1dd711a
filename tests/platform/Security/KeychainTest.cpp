// The keychain on libsecret: without a Secret Service nothing is found and
// writes fail; against a private gnome-keyring (own session bus, temporary
// HOME) items are stored, updated in place and found again.
#include "platform/Security/Keychain.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace {

TEST(SecretServiceKeychain, WithoutSecretServiceWritesFail) {
    if (getenv("KR_KEYCHAIN_INNER")) GTEST_SKIP();
    setenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/kr-no-bus", 1);
    SecretServiceKeychain keychain;
    EXPECT_FALSE(keychain.storeGenericPassword(kSharingPasswordService, kSharingPasswordAccount, "secret"));
    EXPECT_FALSE(keychain.findGenericPassword(kSharingPasswordService, kSharingPasswordAccount));
    HTTPKeychainItem item;
    item.account = "me";
    item.server = "h";
    item.protocol = "http";
    EXPECT_FALSE(keychain.store(item, "pw"));
    EXPECT_TRUE(keychain.internetPasswords().empty());
}

// Runs inside the private session that the next test starts.
TEST(SecretServiceDaemon, Inner) {
    if (!getenv("KR_KEYCHAIN_INNER")) GTEST_SKIP();
    SecretServiceKeychain keychain;
    ASSERT_TRUE(keychain.storeGenericPassword(kSharingPasswordService, kSharingPasswordAccount, "first"));
    ASSERT_TRUE(keychain.storeGenericPassword(kSharingPasswordService, kSharingPasswordAccount, "second"));
    EXPECT_EQ(keychain.findGenericPassword(kSharingPasswordService, kSharingPasswordAccount).value_or(""), "second");
    EXPECT_TRUE(keychain.removeGenericPassword(kSharingPasswordService, kSharingPasswordAccount));
    EXPECT_FALSE(keychain.findGenericPassword(kSharingPasswordService, kSharingPasswordAccount));
    HTTPKeychainItem item;
    item.account = "me";
    item.server = "photos.example";
    item.port = 8080;
    item.securityDomain = "realm";
    item.protocol = "htps";
    item.comment = "default";
    ASSERT_TRUE(keychain.store(item, "pw1"));
    item.comment = "";
    ASSERT_TRUE(keychain.store(item, "pw2"));
    auto items = keychain.internetPasswords();
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].account, "me");
    EXPECT_EQ(items[0].port, 8080);
    EXPECT_EQ(items[0].protocol, "htps");
    EXPECT_EQ(items[0].comment, "");
    EXPECT_EQ(keychain.password(items[0]).value_or(""), "pw2");
    EXPECT_TRUE(keychain.setComment(items[0], "default"));
    EXPECT_EQ(keychain.internetPasswords()[0].comment, "default");

    // Password items: added only when absent, found with or without account.
    KeychainPasswordItem web;
    web.internet = true;
    web.server = "gallery.example";
    web.path = "/a?x=1";
    web.protocol = "htps";
    web.account = "u";
    ASSERT_TRUE(keychain.addPasswordItem(web, "wpw1"));
    EXPECT_FALSE(keychain.addPasswordItem(web, "wpw2"));
    auto otherPath = web;
    otherPath.path = "/b";
    EXPECT_FALSE(keychain.findPasswordItem(otherPath, true));
    auto open = web;
    open.account = "";
    auto found = keychain.findPasswordItem(open, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->account, "u");
    EXPECT_EQ(found->password, "wpw1");
    EXPECT_FALSE(keychain.findPasswordItem(open, false));
    EXPECT_TRUE(keychain.removePasswordItem(web));
    EXPECT_FALSE(keychain.findPasswordItem(web, false));
}

TEST(SecretServiceDaemon, PrivateGnomeKeyring) {
    if (getenv("KR_KEYCHAIN_INNER")) GTEST_SKIP();
    ASSERT_EQ(access("/usr/bin/gnome-keyring-daemon", X_OK), 0) << "gnome-keyring holds the test's secrets";
    ASSERT_EQ(access("/usr/bin/dbus-run-session", X_OK), 0) << "dbus runs the test's session bus";
    char home[] = "/tmp/kr-keychain-XXXXXX";
    ASSERT_TRUE(mkdtemp(home));
    char self[4096];
    ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
    ASSERT_GT(n, 0);
    self[n] = 0;
    std::string script = "printf 'kr-test' | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>&1; "
                         "exec \"$0\" --gtest_filter=SecretServiceDaemon.Inner";
    std::vector<std::string> args = {"dbus-run-session", "--", "bash", "-c", script, self};
    std::vector<std::string> env = {std::string("HOME=") + home, "KR_KEYCHAIN_INNER=1", "LC_ALL=C.UTF-8", "TZ=UTC",
                                    "PATH=/usr/bin:/bin", "XDG_RUNTIME_DIR=" + std::string(home),
                                    "LSAN_OPTIONS=suppressions=" + std::string(KR_TEST_DATA_DIR "/lsan.supp")};
    std::vector<char *> argv, envp;
    for (auto &a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto &e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_t pid = 0;
    posix_spawnattr_t attr;
    posix_spawnattr_init(&attr);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);  // its own group: the daemons go with it
    ASSERT_EQ(posix_spawnp(&pid, "dbus-run-session", nullptr, &attr, argv.data(), envp.data()), 0);
    posix_spawnattr_destroy(&attr);
    int status = -1;
    bool exited = false;
    for (int i = 0; i < 3000 && !exited; ++i) {  // 30 s
        exited = waitpid(pid, &status, WNOHANG) == pid;
        if (!exited) usleep(10000);
    }
    if (!exited) {
        kill(-pid, SIGKILL);
        waitpid(pid, &status, 0);
    } else {
        kill(-pid, SIGTERM);  // a daemon left in the session's group
    }
    std::string cleanup = std::string("rm -rf '") + home + "'";
    EXPECT_EQ(system(cleanup.c_str()), 0);
    ASSERT_TRUE(exited) << "the private keychain session did not finish in 30 s";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}

TEST(MemoryGenericKeychain, StoresAndRefuses) {
    MemoryGenericKeychain keychain;
    EXPECT_TRUE(keychain.storeGenericPassword("s", "a", "p"));
    EXPECT_EQ(keychain.findGenericPassword("s", "a").value_or(""), "p");
    keychain.refuseWrites = true;
    EXPECT_FALSE(keychain.storeGenericPassword("s", "a", "q"));
    EXPECT_EQ(keychain.findGenericPassword("s", "a").value_or(""), "p");
}

}  // namespace

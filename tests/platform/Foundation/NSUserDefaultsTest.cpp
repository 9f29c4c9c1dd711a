// User defaults: typed getters, the domain search order, files shared between
// processes, and the preference functions over the same store.
#include "platform/Foundation/Foundation.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/platform/Foundation/TempFolderTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using krtest::ns;

class UserDefaultsTest : public krtest::TempFolderTest {
protected:
    UserDefaultsTest() : TempFolderTest("kr-defaults-") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        if (HasFatalFailure()) return;
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::setDefaultsRoot(ns(mDir + "/Preferences"));
        NSUserDefaults::setArguments(std::vector<std::string>{"test"});
        NSUserDefaults::setApplicationIdentifier(nullptr);
    }
    void TearDown() override {
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::setDefaultsRoot(nullptr);
        NSUserDefaults::setArguments(std::vector<std::string>{"test"});
        TempFolderTest::TearDown();
    }
    std::string file(const std::string &domain) const { return mDir + "/Preferences/" + domain + ".plist"; }
    Ref<NSDictionary> onDisk(const std::string &domain) const {
        return NSDictionary::dictionaryWithContentsOfFile(ns(file(domain)));
    }
    // Runs `body` in a child process and answers its exit status.
    template <class F>
    static pid_t spawn(F body) {
        pid_t pid = ::fork();
        if (pid == 0) {
            int status = 1;
            try {
                status = body() ? 0 : 1;
            } catch (...) {
            }
            ::_exit(status);
        }
        return pid;
    }
    static int wait(pid_t pid) {
        int status = -1;
        ::waitpid(pid, &status, 0);
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};

TEST_F(UserDefaultsTest, TypedGettersReadNumbersAndText) {
    struct Case {
        const char *key;
        id value;
        bool asBool;
        NSInteger asInteger;
        double asDouble;
        const char *asString;  // nullptr: nil
    } cases[] = {
        {"yesText", "YES"_ns, true, 0, 0.0, "YES"},
        {"noText", "NO"_ns, false, 0, 0.0, "NO"},
        {"trueText", "true"_ns, true, 0, 0.0, "true"},
        {"digitText", "42"_ns, true, 42, 42.0, "42"},
        {"zeroText", "0"_ns, false, 0, 0.0, "0"},
        {"realText", "3.5"_ns, true, 3, 3.5, "3.5"},
        {"boolean", NSNumber::numberWithBool(true), true, 1, 1.0, "1"},
        {"integer", NSNumber::numberWithInt(7), true, 7, 7.0, "7"},
        {"real", NSNumber::numberWithDouble(2.5), true, 2, 2.5, "2.5"},
        {"array", NSArray::arrayWithObject("x"_ns), false, 0, 0.0, nullptr},
    };
    auto defaults = NSUserDefaults::standardUserDefaults();
    for (const Case &c : cases) defaults->setObject(c.value, ns(c.key));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.key);
        Ref<NSString> key = ns(c.key);
        EXPECT_EQ(defaults->boolForKey(key), c.asBool);
        EXPECT_EQ(defaults->integerForKey(key), c.asInteger);
        EXPECT_DOUBLE_EQ(defaults->doubleForKey(key), c.asDouble);
        Ref<NSString> s = defaults->stringForKey(key);
        if (c.asString) {
            EXPECT_TRUE(s && s->isEqualToString(ns(c.asString))) << kr::toStdString(s);
        } else {
            EXPECT_FALSE(s);
        }
    }
    EXPECT_FALSE(defaults->objectForKey("absent"_ns));
    EXPECT_FALSE(defaults->boolForKey("absent"_ns));
    EXPECT_TRUE(defaults->arrayForKey("array"_ns));
    EXPECT_FALSE(defaults->dictionaryForKey("array"_ns));
    EXPECT_TRUE(defaults->stringArrayForKey("array"_ns));
}

TEST_F(UserDefaultsTest, ArgumentDomainWinsOverStoredAndRegisteredValues) {
    NSUserDefaults::setArguments(std::vector<std::string>{"tool", "-Mode", "fromCommandLine", "-List", "(a, b)", "-Flag", "NO"});
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->registerDefaults(NSDictionary::dictionaryWithObjectsAndKeys("registered"_ns, "Mode"_ns, "YES"_ns, "Flag"_ns,
                                                                          "registered"_ns, "OnlyRegistered"_ns));
    defaults->setObject("stored"_ns, "Mode"_ns);
    defaults->setBool(true, "Flag"_ns);
    EXPECT_TRUE(defaults->stringForKey("Mode"_ns)->isEqualToString("fromCommandLine"_ns));
    EXPECT_FALSE(defaults->boolForKey("Flag"_ns));
    auto list = defaults->arrayForKey("List"_ns);
    ASSERT_TRUE(list);
    EXPECT_EQ(list->count(), 2u);
    EXPECT_TRUE(defaults->stringForKey("OnlyRegistered"_ns)->isEqualToString("registered"_ns));
    // The stored value is still what the application's domain holds.
    EXPECT_TRUE(kr_cast<NSString>(defaults->persistentDomainForName(KRApplicationDomain)->objectForKey("Mode"_ns))
                    ->isEqualToString("stored"_ns));
    EXPECT_TRUE(kr_cast<NSString>(defaults->dictionaryRepresentation()->objectForKey("Mode"_ns))
                    ->isEqualToString("fromCommandLine"_ns));
}

TEST_F(UserDefaultsTest, RegisteredDefaultsNeverReachTheFile) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->registerDefaults(NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(1), "Registered"_ns));
    defaults->setInteger(2, "Stored"_ns);
    ASSERT_TRUE(defaults->synchronize());
    auto disk = onDisk(KRApplicationDomain.UTF8String());
    ASSERT_TRUE(disk);
    EXPECT_TRUE(disk->objectForKey("Stored"_ns));
    EXPECT_FALSE(disk->objectForKey("Registered"_ns));
    EXPECT_EQ(defaults->integerForKey("Registered"_ns), 1);
    // Only the domain file and its lock file: no temporary files left.
    std::vector<std::string> names;
    kr::fs::listDirectory(mDir + "/Preferences", names);
    EXPECT_EQ(names, (std::vector<std::string>{"vnd.zenta.Kestro.plist", "vnd.zenta.Kestro.plist.lock"}));
}

TEST_F(UserDefaultsTest, AValueSynchronizedByOneProcessIsReadByAnother) {
    pid_t child = spawn([] {
        auto defaults = makeRef<NSUserDefaults>();
        defaults->setObject("/Users/someone/Pictures/Library"_ns, "RootDirectory"_ns);
        defaults->setDouble(0.75, "EmailCompressionQuality"_ns);
        return defaults->synchronize();
    });
    ASSERT_EQ(wait(child), 0);
    auto fresh = makeRef<NSUserDefaults>();
    EXPECT_TRUE(fresh->stringForKey("RootDirectory"_ns)->isEqualToString("/Users/someone/Pictures/Library"_ns));
    EXPECT_DOUBLE_EQ(fresh->doubleForKey("EmailCompressionQuality"_ns), 0.75);

    // An instance that was already running sees the change after synchronize.
    auto running = NSUserDefaults::standardUserDefaults();
    running->objectForKey("anything"_ns);
    child = spawn([] {
        auto defaults = makeRef<NSUserDefaults>();
        defaults->setObject("changed"_ns, "RootDirectory"_ns);
        return defaults->synchronize();
    });
    ASSERT_EQ(wait(child), 0);
    int posts = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(NSUserDefaultsDidChangeNotification, running.get(),
                                                                         [&](NSNotification *) { ++posts; });
    EXPECT_TRUE(running->synchronize());
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    EXPECT_TRUE(running->stringForKey("RootDirectory"_ns)->isEqualToString("changed"_ns));
    EXPECT_EQ(posts, 1);
}

TEST_F(UserDefaultsTest, PendingChangesAreWrittenAtNormalExit) {
    pid_t child = ::fork();
    if (child == 0) {
        NSUserDefaults::standardUserDefaults()->setObject("set without synchronize"_ns, "AtExit"_ns);
        std::exit(0);  // runs the exit handlers
    }
    ASSERT_EQ(wait(child), 0);
    auto disk = onDisk(KRApplicationDomain.UTF8String());
    ASSERT_TRUE(disk);
    EXPECT_TRUE(disk->objectForKey("AtExit"_ns));
}

TEST_F(UserDefaultsTest, TwoProcessesWritingDifferentKeysLoseNeither) {
    auto writer = [](const char *prefix) {
        return [prefix] {
            bool ok = true;
            for (int i = 0; i < 25; ++i) {
                auto defaults = makeRef<NSUserDefaults>();
                defaults->setInteger(i, NSString::stringWithFormat("%s%d", prefix, i));
                ok = defaults->synchronize() && ok;
            }
            return ok;
        };
    };
    auto parent = NSUserDefaults::standardUserDefaults();
    parent->setObject("parent"_ns, "ParentKey"_ns);
    pid_t a = spawn(writer("first"));
    pid_t b = spawn(writer("second"));
    EXPECT_EQ(wait(a), 0);
    EXPECT_EQ(wait(b), 0);
    ASSERT_TRUE(parent->synchronize());  // merges: the parent's key joins the children's
    auto disk = onDisk(KRApplicationDomain.UTF8String());
    ASSERT_TRUE(disk);
    EXPECT_EQ(disk->count(), 51u);
    for (int i = 0; i < 25; ++i) {
        EXPECT_TRUE(disk->objectForKey(NSString::stringWithFormat("first%d", i))) << i;
        EXPECT_TRUE(disk->objectForKey(NSString::stringWithFormat("second%d", i))) << i;
    }
    EXPECT_TRUE(parent->objectForKey("first24"_ns));
}

TEST_F(UserDefaultsTest, ChangesPostTheNotificationAndRemovalReachesTheFile) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    int posts = 0;
    id token = NSNotificationCenter::defaultCenter()->addObserverForName(NSUserDefaultsDidChangeNotification, defaults.get(),
                                                                         [&](NSNotification *) { ++posts; });
    defaults->setBool(true, "A"_ns);
    defaults->setObject("text"_ns, "B"_ns);
    defaults->removeObjectForKey("A"_ns);
    NSNotificationCenter::defaultCenter()->removeObserver(token.get());
    EXPECT_EQ(posts, 3);
    ASSERT_TRUE(defaults->synchronize());
    auto disk = onDisk(KRApplicationDomain.UTF8String());
    EXPECT_FALSE(disk->objectForKey("A"_ns));
    EXPECT_TRUE(disk->objectForKey("B"_ns));
}

TEST_F(UserDefaultsTest, PersistentDomainsByName) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_FALSE(defaults->persistentDomainForName(KRFamilyDomain));
    defaults->setPersistentDomain(NSDictionary::dictionaryWithObject("shared"_ns, "FamilyKey"_ns), KRFamilyDomain);
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_TRUE(onDisk(KRFamilyDomain.UTF8String())->objectForKey("FamilyKey"_ns));
    auto fresh = makeRef<NSUserDefaults>();
    EXPECT_TRUE(fresh->persistentDomainForName(KRFamilyDomain)->objectForKey("FamilyKey"_ns));
    EXPECT_FALSE(fresh->objectForKey("FamilyKey"_ns)) << "another domain is not searched";
    fresh->addSuiteNamed(KRFamilyDomain);
    EXPECT_TRUE(fresh->objectForKey("FamilyKey"_ns));

    fresh->removePersistentDomainForName(KRFamilyDomain);
    ASSERT_TRUE(fresh->synchronize());
    EXPECT_FALSE(kr::fs::exists(file(KRFamilyDomain.UTF8String())));
}

TEST_F(UserDefaultsTest, PreferenceFunctionsShareTheStore) {
    CFPreferencesSetAppValue("RootDirectory"_ns, "~/Pictures/Kestro Library"_ns, KRApplicationDomain);
    ASSERT_TRUE(CFPreferencesAppSynchronize(KRApplicationDomain));
    NSUserDefaults::resetStandardUserDefaults();
    id value = CFPreferencesCopyAppValue("RootDirectory"_ns, KRApplicationDomain);
    ASSERT_TRUE(value);
    EXPECT_TRUE(kr_cast<NSString>(value)->isEqualToString("~/Pictures/Kestro Library"_ns));
    EXPECT_TRUE(NSUserDefaults::standardUserDefaults()->stringForKey("RootDirectory"_ns));
    EXPECT_TRUE(CFPreferencesCopyAppValue("RootDirectory"_ns, kCFPreferencesCurrentApplication));

    CFPreferencesSetValue("HotPlugActionPath"_ns, "/Applications/X"_ns, "vnd.zenta.ImageCapture"_ns,
                          kCFPreferencesCurrentUser, kCFPreferencesCurrentHost);
    ASSERT_TRUE(CFPreferencesSynchronize("vnd.zenta.ImageCapture"_ns, kCFPreferencesCurrentUser, kCFPreferencesCurrentHost));
    EXPECT_TRUE(CFPreferencesCopyValue("HotPlugActionPath"_ns, "vnd.zenta.ImageCapture"_ns, kCFPreferencesCurrentUser,
                                       kCFPreferencesCurrentHost));
    EXPECT_FALSE(CFPreferencesCopyValue("HotPlugActionPath"_ns, "vnd.zenta.ImageCapture"_ns, kCFPreferencesCurrentUser,
                                        kCFPreferencesAnyHost));
}

TEST_F(UserDefaultsTest, RefusesValuesAndDomainNamesItCannotStore) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    defaults->setObject(NSNull::null(), "Null"_ns);
    EXPECT_FALSE(defaults->objectForKey("Null"_ns));
    defaults->setPersistentDomain(NSDictionary::dictionaryWithObject("x"_ns, "k"_ns), "../escaped"_ns);
    defaults->setObject("x"_ns, "k"_ns, "../../escaped"_ns);
    EXPECT_TRUE(defaults->synchronize());
    EXPECT_FALSE(kr::fs::exists(mDir + "/escaped.plist"));
    EXPECT_FALSE(kr::fs::exists(mDir + "/Preferences/../escaped.plist"));
}

TEST_F(UserDefaultsTest, UnreadableFileCountsAsEmptyAndIsKeptAside) {
    ASSERT_TRUE(kr::fs::createDirectory(mDir + "/Preferences", true));
    const char junk[] = "<?xml version=\"1.0\"?><plist><dict><key>cut";
    ASSERT_TRUE(kr::fs::writeFile(file(KRApplicationDomain.UTF8String()), junk, sizeof junk - 1));
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_FALSE(defaults->objectForKey("cut"_ns));
    defaults->setBool(true, "Fresh"_ns);
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_TRUE(onDisk(KRApplicationDomain.UTF8String())->objectForKey("Fresh"_ns));
    std::string kept;
    ASSERT_TRUE(kr::fs::readFile(file(KRApplicationDomain.UTF8String()) + ".unreadable", kept));
    EXPECT_EQ(kept, std::string(junk, sizeof junk - 1)) << "the unreadable file is kept aside, not lost";
}

using UserDefaultsThreadTest = UserDefaultsTest;

TEST_F(UserDefaultsThreadTest, ThreadsSettingAndSynchronizingKeepEveryKey) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([defaults, t] {
            for (int i = 0; i < 20; ++i) {
                defaults->setInteger(i, NSString::stringWithFormat("thread%d-%d", t, i));
                if (i % 5 == 0) defaults->synchronize();
                defaults->integerForKey(NSString::stringWithFormat("thread%d-%d", (t + 1) % 8, i));
            }
        });
    }
    for (auto &th : threads) th.join();
    ASSERT_TRUE(defaults->synchronize());
    EXPECT_EQ(onDisk(KRApplicationDomain.UTF8String())->count(), 160u);
}

TEST(UserDefaultsRootTest, RootComesFromTheSetterThenEnvironmentThenConfigFolder) {
    const char *names[] = {"KR_DEFAULTS_ROOT", "XDG_CONFIG_HOME", "HOME"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char *n : names)
        if (const char *v = std::getenv(n)) saved.emplace_back(n, v);
    struct Case {
        const char *setter, *env, *xdg, *home, *expected;
    } cases[] = {
        {"/set", "/env", "/xdg", "/home/u", "/set"},
        {nullptr, "/env", "/xdg", "/home/u", "/env"},
        {nullptr, nullptr, "/xdg", "/home/u", "/xdg/Kestro/Preferences"},
        {nullptr, nullptr, "relative", "/home/u", "/home/u/.config/Kestro/Preferences"},
        {nullptr, nullptr, nullptr, "/home/u", "/home/u/.config/Kestro/Preferences"},
    };
    for (const Case &c : cases) {
        NSUserDefaults::setDefaultsRoot(c.setter ? ns(c.setter) : nullptr);
        for (const char *n : names) ::unsetenv(n);
        if (c.env) ::setenv("KR_DEFAULTS_ROOT", c.env, 1);
        if (c.xdg) ::setenv("XDG_CONFIG_HOME", c.xdg, 1);
        if (c.home) ::setenv("HOME", c.home, 1);
        EXPECT_EQ(kr::toStdString(NSUserDefaults::defaultsRoot()), c.expected);
    }
    NSUserDefaults::setDefaultsRoot(nullptr);
    for (const char *n : names) ::unsetenv(n);
    for (const auto &[n, v] : saved) ::setenv(n.c_str(), v.c_str(), 1);
}

}  // namespace

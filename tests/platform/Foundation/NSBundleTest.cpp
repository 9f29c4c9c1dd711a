// Resource lookup and localized string tables.
#include "platform/Foundation/Foundation.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/platform/Foundation/TempFolderTest.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

using krtest::ns;

std::string utf16le(const std::u16string &s) {
    std::string out = "\xFF\xFE";
    for (char16_t c : s) {
        out += char(c & 0xFF);
        out += char(c >> 8);
    }
    return out;
}

class BundleTest : public krtest::TempFolderTest {
protected:
    BundleTest() : TempFolderTest("kr-bundle-") {}
    void SetUp() override {
        TempFolderTest::SetUp();
        if (HasFatalFailure()) return;
        for (const char *d : {"en.lproj", "German.lproj", "fr.lproj", "Images"}) ASSERT_TRUE(kr::fs::createDirectory(mDir + "/" + d, true));
        write("en.lproj/Localizable.strings",
              "/* Alerts */\n"
              "\"Hello\" = \"Hello\";\n"
              "\"OnlyEnglish\" = \"English only\";\n"
              "// a line comment\n"
              "\"Escapes\" = \"Tab\\there \\\"quoted\\\" \\U00e9\";\n"
              "Bare = unquoted;\n"
              "\"Last\" = \"no semicolon at the end\"");
        write("German.lproj/Localizable.strings", utf16le(u"\"Hello\" = \"Hallo \U0001F600\";\n\"Escapes\" = \"\u00dc\";"));
        auto french = NSDictionary::dictionaryWithObjectsAndKeys("Bonjour"_ns, "Hello"_ns, NSNumber::numberWithInt(3), "NotText"_ns);
        ASSERT_TRUE(kr::writePropertyListToFile(french, ns(mDir + "/fr.lproj/Localizable.strings"), NSPropertyListBinaryFormat_v1_0, true));
        ASSERT_TRUE(NSDictionary::dictionaryWithObject("From XML"_ns, "Title"_ns)->writeToFile(ns(mDir + "/en.lproj/Other.strings"), true));
        write("Images/icon.png", "png");
        write("en.lproj/Help.html", "en help");
        write("German.lproj/Help.html", "de help");
        ASSERT_TRUE(NSDictionary::dictionaryWithObject("vnd.zenta.Test"_ns, "CFBundleIdentifier"_ns)->writeToFile(ns(mDir + "/Info.plist"), true));
        NSBundle::setMainResourcesPath(ns(mDir));
    }
    void TearDown() override {
        NSBundle::setMainResourcesPath(nullptr);
        NSBundle::setPreferredLanguages(nullptr);
        TempFolderTest::TearDown();
    }
    void write(const std::string &name, const std::string &text) {
        ASSERT_TRUE(kr::fs::writeFile(mDir + "/" + name, text.data(), text.size()));
    }
    static void prefer(std::initializer_list<const char *> languages) {
        std::vector<id> items;
        for (const char *l : languages) items.push_back(ns(l));
        NSBundle::setPreferredLanguages(NSArray::arrayWithVector(items));
    }
};

TEST_F(BundleTest, LooksUpKeysByPreferredLanguageWithThePlatformFallbacks) {
    struct Case {
        std::initializer_list<const char *> languages;
        const char *key;
        const char *value;  // nullptr: nil
        const char *table;
        std::u16string expected;
    } cases[] = {
        {{"en"}, "Hello", nullptr, nullptr, u"Hello"},
        {{"de_DE", "de"}, "Hello", nullptr, nullptr, u"Hallo \U0001F600"},    // UTF-16 table, older folder name
        {{"de"}, "OnlyEnglish", nullptr, nullptr, u"English only"},           // falls back to the development language
        {{"fr"}, "Hello", nullptr, nullptr, u"Bonjour"},                      // binary property-list table
        {{"fr"}, "NotText", nullptr, nullptr, u"NotText"},                    // non-text values are not entries
        {{"en"}, "Escapes", nullptr, nullptr, u"Tab\there \"quoted\" \u00e9"},
        {{"en"}, "Bare", nullptr, nullptr, u"unquoted"},
        {{"en"}, "Last", nullptr, nullptr, u"no semicolon at the end"},
        {{"en"}, "Title", nullptr, "Other", u"From XML"},
        {{"en"}, "Missing", "Given", nullptr, u"Given"},                      // missing: the value when not empty
        {{"en"}, "Missing", "", nullptr, u"Missing"},                         // else the key
        {{"en"}, "Missing", nullptr, nullptr, u"Missing"},
        {{"en"}, "Hello", nullptr, "NoSuchTable", u"Hello"},
        {{"ko"}, "Hello", nullptr, nullptr, u"Hello"},                        // no Korean: development language
    };
    auto bundle = NSBundle::mainBundle();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.key) + " / " + *c.languages.begin());
        prefer(c.languages);
        Ref<NSString> got = bundle->localizedStringForKey(ns(c.key), c.value ? ns(c.value) : nullptr,
                                                          c.table ? ns(c.table) : nullptr);
        EXPECT_EQ(got->utf16(), c.expected);
    }
    prefer({"en"});
    EXPECT_FALSE(bundle->lookUpLocalizedString("Missing"_ns, nullptr)) << "the caller chooses what a missing key gives";
    EXPECT_TRUE(NSLocalizedString("Hello"_ns, "greeting"_ns)->isEqualToString("Hello"_ns));
    EXPECT_TRUE(NSLocalizedStringFromTable("Title"_ns, "Other"_ns, nullptr)->isEqualToString("From XML"_ns));
}

TEST_F(BundleTest, PreferredLanguagesComeFromTheEnvironment) {
    struct Case {
        const char *language, *lcAll, *lang;
        std::vector<std::string> expected;
    } cases[] = {
        {"pt_BR:de", nullptr, "fr_FR.UTF-8", {"pt_BR", "pt", "de", "fr_FR", "fr", "en"}},
        {nullptr, "ja_JP.UTF-8", "fr_FR.UTF-8", {"ja_JP", "ja", "en"}},
        {nullptr, nullptr, "C", {"en"}},
        {nullptr, nullptr, "de_CH@euro", {"de_CH", "de", "en"}},
    };
    const char *names[] = {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"};
    std::vector<std::pair<std::string, std::string>> saved;
    for (const char *n : names)
        if (const char *v = std::getenv(n)) saved.emplace_back(n, v);
    NSBundle::setPreferredLanguages(nullptr);
    for (const Case &c : cases) {
        for (const char *n : names) ::unsetenv(n);
        if (c.language) ::setenv("LANGUAGE", c.language, 1);
        if (c.lcAll) ::setenv("LC_ALL", c.lcAll, 1);
        if (c.lang) ::setenv("LANG", c.lang, 1);
        std::vector<std::string> got;
        Ref<NSArray> languages = NSBundle::preferredLanguages();
        for (const id &l : *languages) got.push_back(kr::toStdString(kr_cast<NSString>(l)));
        EXPECT_EQ(got, c.expected);
    }
    ::setenv("LANGUAGE", "de", 1);
    EXPECT_TRUE(NSBundle::mainBundle()->localizedStringForKey("Escapes"_ns, nullptr, nullptr)->isEqualToString(u"\u00dc"_ns));
    for (const char *n : names) ::unsetenv(n);
    for (const auto &[n, v] : saved) ::setenv(n.c_str(), v.c_str(), 1);
}

TEST_F(BundleTest, FindsResourcesInsideAndOutsideLanguageFolders) {
    auto bundle = NSBundle::mainBundle();
    prefer({"de"});
    EXPECT_TRUE(bundle->pathForResource("icon"_ns, "png"_ns, "Images"_ns)->isEqualToString(ns(mDir + "/Images/icon.png")));
    EXPECT_TRUE(bundle->pathForResource("icon.png"_ns, nullptr, "Images"_ns));
    EXPECT_TRUE(bundle->pathForResource("Help"_ns, "html"_ns)->isEqualToString(ns(mDir + "/German.lproj/Help.html")));
    prefer({"en"});
    EXPECT_TRUE(bundle->pathForResource("Help"_ns, "html"_ns)->isEqualToString(ns(mDir + "/en.lproj/Help.html")));
    EXPECT_FALSE(bundle->pathForResource("icon"_ns, "png"_ns));
    EXPECT_FALSE(bundle->pathForResource("../etc/passwd"_ns, nullptr));
    EXPECT_EQ(bundle->pathsForResourcesOfType("png"_ns, "Images"_ns)->count(), 1u);
    EXPECT_TRUE(bundle->bundleIdentifier()->isEqualToString("vnd.zenta.Test"_ns));
    EXPECT_EQ(bundle->localizations()->count(), 3u);

    auto plain = NSBundle::bundleWithPath(ns(mDir + "/Images"));
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->bundleIdentifier());
    EXPECT_FALSE(NSBundle::bundleWithPath(ns(mDir + "/missing")));
}

// Generated content: the variable's folder when it is set (even over a
// bundled one), else the resources' subfolder when it is a folder, else the
// build's folder (also for a subfolder that is a file or missing).
TEST_F(BundleTest, GeneratedContentComesFromTheVariableThenTheResourcesThenTheBuild) {
    struct Case {
        const char *variable, *subfolder, *expected;
    } cases[] = {
        {"/from/variable", "Images", "/from/variable"},
        {"", "Images", "<resources>/Images"},
        {nullptr, "Images", "<resources>/Images"},
        {nullptr, "Images/icon.png", "/build/out"},
        {nullptr, "Missing", "/build/out"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.subfolder);
        if (c.variable) setenv("KR_TEST_GENERATED_DIR", c.variable, 1);
        else unsetenv("KR_TEST_GENERATED_DIR");
        std::string expected = c.expected;
        if (expected.rfind("<resources>", 0) == 0) expected = mDir + expected.substr(11);
        EXPECT_EQ(KRGeneratedResourceFolder("KR_TEST_GENERATED_DIR", c.subfolder, "/build/out"), expected);
    }
    unsetenv("KR_TEST_GENERATED_DIR");
}

TEST(BundleDefaultsTest, MainBundleWithoutInformationAnswersTheApplicationIdentifier) {
    std::string dir;
    ASSERT_TRUE(kr::fs::makeTemporaryDirectory(kr::fs::temporaryDirectory(), "kr-bundle-", dir));
    NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(dir.c_str()));
    EXPECT_TRUE(NSBundle::mainBundle()->bundleIdentifier()->isEqualToString(KRApplicationDomain));
    EXPECT_TRUE(NSBundle::mainBundle()->localizedStringForKey("Anything"_ns, " "_ns, nullptr)->isEqualToString(" "_ns));
    NSBundle::setMainResourcesPath(nullptr);
    kr::fs::removeItem(dir);
}

}  // namespace

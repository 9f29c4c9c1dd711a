// The theme cache in the library folder: what a scan writes (read back by
// python's plistlib), when a later launch trusts it and when it scans again,
// and a planted bundle path that fails the restore.
#include "Book/BookHost.h"
#include "Book/Theme/KRTemplate.h"
#include "model/KRModelServices.h"
#include "BookTestSupport.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSKeyedArchiver.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>

namespace fs = std::filesystem;
using booktest::home;
using booktest::writeFile;

namespace {

class TestLibraryHost : public BookHost {
public:
    Ref<NSString> libraryRootPath() override { return NSString::stringWithUTF8String(home().root + "/Library"); }
};

std::string themesFolder() { return home().root + "/generated"; }
std::string cacheFile() { return home().root + "/Library/ThemeCache"; }

void writeTheme(const std::string &file, const std::string &identifier, const std::string &name, int ranking) {
    const std::string path = themesFolder() + "/" + file;
    writeFile(path + "/Contents/Info.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>CFBundleIdentifier</key>"
              "<string>" + identifier + "</string></dict></plist>\n");
    writeFile(path + "/Contents/Resources/Implementation.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>ProductType</key>"
              "<string>HardcoverBook</string></dict></plist>\n");
    writeFile(path + "/Contents/Resources/DesignPrototype.plist",
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>Ranking</key><integer>" +
                  std::to_string(ranking) + "</integer></dict></plist>\n");
    writeFile(path + "/Contents/Resources/en.lproj/Localizable.strings",
              "\"ThemeName\" = \"" + name + "\";\n\"ThemeCategory\" = \"Simple\";\n");
}

std::vector<std::string> names() {
    std::vector<std::string> out;
    Ref<NSArray> themes = KRTemplate::availableThemesForHardcoverCategory("Simple"_ns);
    if (themes)
        for (const id &o : *themes) out.push_back(KRTemplate::localizedNameForTheme(kr_cast<CachedBundle>(o))->UTF8String());
    return out;
}

std::string pythonReading(const std::string &file) {
    const std::string command = "/usr/bin/python3 " KR_TEST_DATA_DIR "/theme_cache_keys.py '" + file + "'";
    std::string out;
    FILE *pipe = popen(command.c_str(), "r");
    if (!pipe) return out;
    char buffer[512];
    while (fgets(buffer, sizeof buffer, pipe)) out += buffer;
    EXPECT_EQ(pclose(pipe), 0);
    return out;
}

// The next launch: a catalogue and search path of its own.
void relaunch() { KRTemplate::_resetCatalogue(); }

void touchFolder(const std::string &folder, double unixTime) { kr::fs::setModificationTime(folder, unixTime); }

class ThemeCacheTest : public ::testing::Test {
protected:
    void SetUp() override {
        home().apply();
        home().clear();
        fs::remove_all(home().root + "/Library");
        fs::create_directories(home().root + "/Library");
        NSUserDefaults::standardUserDefaults()->setObject(NSArray::arrayWithObject("en"_ns), "ZentaLanguages"_ns);
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("IgnoreThemeCache"_ns);
        BookHost::setShared(&mHost);
        writeTheme("Classic-Hardcover.KRBookTheme", "k.classic", "Classic", 50);
        writeTheme("Plain.KRBookTheme", "k.plain", "Plain", 1);
        fs::create_directories(themesFolder() + "/ThemeGlobals.KRCommon/Contents/Resources");
        touchFolder(themesFolder(), 1e9);
        relaunch();
    }
    void TearDown() override {
        BookHost::setShared(nullptr);
        relaunch();
    }
    TestLibraryHost mHost;
};

TEST_F(ThemeCacheTest, AScanWritesTheCatalogue) {
    EXPECT_EQ(names(), (std::vector<std::string>{"Plain", "Classic"}));
    ASSERT_TRUE(fs::exists(cacheFile()));
    EXPECT_EQ(pythonReading(cacheFile()),
              "keys CBCCollections CBCThemePaths CBCVersion ThemeGlobals ThemeLangage\n"
              "version 10\n"
              "language en\n"
              "collections 13\n"
              "folder " + themesFolder() + "\n"
              // Names are read when the order needs them (here: never), rankings always.
              "bundle k.classic Classic-Hardcover.KRBookTheme None -50.0\n"
              "bundle k.plain Plain.KRBookTheme None 1.0\n");
}

TEST_F(ThemeCacheTest, AnUnchangedFolderIsNotScannedAgain) {
    names();
    // A change deep inside a bundle leaves the folder's date alone: the cached ranking stays.
    writeTheme("Plain.KRBookTheme", "k.plain", "Plain", -1000);
    touchFolder(themesFolder(), 1e9);
    relaunch();
    EXPECT_EQ(names(), (std::vector<std::string>{"Plain", "Classic"}));
    // A new bundle changes the folder's date: scanned.
    writeTheme("Added.KRBookTheme", "k.added", "Added", 7);
    touchFolder(themesFolder(), 1e9 + 60);
    relaunch();
    EXPECT_EQ(names(), (std::vector<std::string>{"Added", "Classic", "Plain"}));
}

TEST_F(ThemeCacheTest, LanguageIgnoreFlagAndMissingGlobalsForceAScan) {
    names();
    // Each step turns the order round without touching the folder: only a scan sees it.
    writeTheme("Plain.KRBookTheme", "k.plain", "Plain", -1000);
    touchFolder(themesFolder(), 1e9);
    NSUserDefaults::standardUserDefaults()->setObject(NSArray::arrayWithObject("de"_ns), "ZentaLanguages"_ns);
    relaunch();
    EXPECT_EQ(names(), (std::vector<std::string>{"Classic", "Plain"}));

    writeTheme("Plain.KRBookTheme", "k.plain", "Plain", 1000);
    touchFolder(themesFolder(), 1e9);
    NSUserDefaults::standardUserDefaults()->setObject(NSNumber::numberWithBool(true), "IgnoreThemeCache"_ns);
    relaunch();
    EXPECT_EQ(names(), (std::vector<std::string>{"Plain", "Classic"}));
    NSUserDefaults::standardUserDefaults()->removeObjectForKey("IgnoreThemeCache"_ns);

    // Without theme globals the cache is written without them and never trusted.
    fs::remove_all(themesFolder() + "/ThemeGlobals.KRCommon");
    touchFolder(themesFolder(), 1e9 + 120);
    relaunch();
    names();
    EXPECT_EQ(pythonReading(cacheFile()).substr(0, 61), "keys CBCCollections CBCThemePaths CBCVersion ThemeLangage\nver");
    writeTheme("Plain.KRBookTheme", "k.plain", "Plain", -1000);
    touchFolder(themesFolder(), 1e9 + 120);
    relaunch();
    EXPECT_EQ(names(), (std::vector<std::string>{"Classic", "Plain"}));
}

TEST_F(ThemeCacheTest, APlantedBundlePathFailsTheRestore) {
    names();
    writeTheme("Plain.KRBookTheme", "k.plain", "Plain", -1000);
    touchFolder(themesFolder(), 1e9);
    // The archive now sends a theme to a folder outside the search path.
    std::string bytes;
    ASSERT_TRUE(kr::fs::readFile(cacheFile(), bytes));
    auto root = kr_cast<NSDictionary>(NSKeyedUnarchiver::unarchiveObjectWithData(NSData::dataWithBytes(bytes.data(), bytes.size())));
    ASSERT_TRUE(root);
    Ref<NSMutableDictionary> planted = root->mutableCopy();
    Ref<NSMutableArray> collections = NSMutableArray::arrayWithArray(kr_cast<NSArray>(root->objectForKey("CBCCollections"_ns)));
    Ref<NSMutableDictionary> hardcover = kr_cast<NSDictionary>(collections->objectAtIndex(0))->mutableCopy();
    Ref<NSMutableArray> simple = NSMutableArray::arrayWithArray(kr_cast<NSArray>(hardcover->objectForKey("Simple"_ns)));
    Ref<NSMutableDictionary> bundle = kr_cast<NSDictionary>(simple->objectAtIndex(0))->mutableCopy();
    writeTheme("../elsewhere/Away.KRBookTheme", "k.away", "Away", 1);
    bundle->setObject(NSString::stringWithUTF8String(home().root + "/elsewhere/Away.KRBookTheme"), "CBBundlePath"_ns);
    bundle->setObject("Planted"_ns, "CBName"_ns);
    bundle->setObject(NSNumber::numberWithBool(true), "CBNameIsCached"_ns);
    simple->replaceObjectAtIndex(0, bundle);
    hardcover->setObject(simple, "Simple"_ns);
    collections->replaceObjectAtIndex(0, hardcover);
    planted->setObject(collections, "CBCCollections"_ns);
    Ref<NSData> data = NSKeyedArchiver::archivedDataWithRootObject(planted);
    ASSERT_TRUE(kr::fs::writeFile(cacheFile(), data->bytes(), data->length()));
    touchFolder(themesFolder(), 1e9);
    relaunch();
    EXPECT_EQ(names(), (std::vector<std::string>{"Classic", "Plain"}));
}

// The user quits while the catalogue scans: asked at once, it answers
// "terminate later", stops, writes no cache and leaves the queue.
class QuittingApplication : public KRApplicationServices {
public:
    void addToTerminateQueue(const id &object, SEL selector) override {
        answer = object->performSelector(selector);
        ++added;
    }
    void removeFromTerminateQueue(const id &) override { ++removed; }
    id answer;
    int added = 0, removed = 0;
};

TEST_F(ThemeCacheTest, AQuitDuringTheScanStopsItWithoutACache) {
    QuittingApplication application;
    KRApplicationServices::setShared(&application);
    EXPECT_EQ(names(), std::vector<std::string>());
    KRApplicationServices::setShared(nullptr);
    EXPECT_EQ(application.added, 1);
    EXPECT_EQ(application.removed, 1);
    auto answer = kr_cast<NSNumber>(application.answer);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->intValue(), 2);
    EXPECT_TRUE(KRTemplate::terminateRequested());
    EXPECT_FALSE(fs::exists(cacheFile()));
}

}  // namespace

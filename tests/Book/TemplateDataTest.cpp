// The theme asset database: its schema, recorded themes and assets, and the
// inspector's lists, read back with Python's sqlite3.
#include "BookElementFakes.h"

#include "ThemeTestSupport.h"

#include "Book/BookHost.h"
#include "Book/Elements/KRTemplateData.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/Foundation/NSUserDefaults.h"

#include "platform/Foundation/NSDictionary.h"

#include <gtest/gtest.h>

namespace {

using namespace book_test;

std::string databasePath(const char *name) {
    const std::string path = scratchFolder() + "/" + name;
    std::remove(path.c_str());
    return path;
}

// What Python's sqlite3 reads from the database: one line per row, columns joined by "|".
std::string python(const std::string &path, const std::string &sql) {
    return commandOutput("/usr/bin/python3 -c \"import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); "
                         "print('\\n'.join('|'.join(str(v) for v in r) for r in c.execute(sys.argv[2])))\" '" +
                         path + "' \"" + sql + "\"");
}

Ref<NSSet> setOf(std::initializer_list<const char *> names) {
    auto set = NSMutableSet::set();
    for (const char *n : names) set->addObject(ns(n));
    return set;
}

std::vector<std::string> texts(const Ref<NSArray> &list) {
    std::vector<std::string> out;
    for (const id &v : *list) out.push_back(kr_cast<NSString>(v)->UTF8String());
    return out;
}

auto resolver = [](const Ref<NSString> &name) -> Ref<NSString> {
    std::string n = name->UTF8String();
    return n == "missing.png" ? nullptr : NSString::stringWithUTF8String(("/themes/" + n).c_str());
};

TEST(TemplateData, ANewDatabaseHasTheVersion4Schema) {
    const std::string path = databasePath("templates-new.db");
    {
        KRTemplateData data(ns(path.c_str()));
        EXPECT_TRUE(data.hasDatabase());
    }
    EXPECT_EQ(python(path, "SELECT version FROM SCHEMA_VERSION"), "4\n");
    EXPECT_EQ(python(path, "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name"),
              "ASSETS\nSCHEMA_VERSION\nTHEMES\nTHEME_ASSETS\n");
}

TEST(TemplateData, AnOlderSchemaLosesItsRecords) {
    for (const char *old : {"CREATE TABLE SCHEMA_VERSION (version int); INSERT INTO SCHEMA_VERSION VALUES (3);",
                            "CREATE TABLE SCHEMA_VERSION (version int);"}) {
        const std::string path = databasePath("templates-old.db");
        commandOutput("/usr/bin/python3 -c \"import sqlite3, sys; c = sqlite3.connect(sys.argv[1]); c.executescript(sys.argv[2] + "
                      "'CREATE TABLE THEMES (id INTEGER PRIMARY KEY, name); INSERT INTO THEMES VALUES (7, \\'Old\\');'); "
                      "c.commit()\" '" +
                      path + "' '" + old + "'");
        ASSERT_EQ(python(path, "SELECT count(*) FROM THEMES"), "1\n") << old;
        KRTemplateData data(ns(path.c_str()));
        EXPECT_TRUE(texts(data.themeNames()).empty()) << old;
        EXPECT_EQ(python(path, "SELECT version FROM SCHEMA_VERSION"), "4\n") << old;
        EXPECT_EQ(python(path, "SELECT count(*) FROM THEMES"), "0\n") << old;
    }
}

TEST(TemplateData, ThemesShareAssetsAndARecordingReplacesTheThemesOwn) {
    const std::string path = databasePath("templates-shared.db");
    KRTemplateData data(ns(path.c_str()));
    data.updateAssetUsage(ns("Travel"), setOf({"frame.png", "paper.jpg", "missing.png"}), resolver);
    data.updateAssetUsage(ns("Classic's"), setOf({"paper.jpg", "it's.png"}), resolver);
    data.updateAssetUsage(ns("Travel"), setOf({"paper.jpg", "stamp.png"}), resolver);
    EXPECT_EQ(python(path, "SELECT name FROM THEMES ORDER BY id"), "Travel\nClassic's\n");
    EXPECT_EQ(python(path, "SELECT count(*) FROM ASSETS WHERE name = 'paper.jpg'"), "1\n");
    EXPECT_EQ(python(path, "SELECT path FROM ASSETS WHERE name = 'missing.png'"), "\n");  // stored empty
    EXPECT_EQ(python(path, "SELECT a.name FROM THEME_ASSETS t JOIN ASSETS a ON a.id = t.asset_id WHERE t.theme_id = 1 "
                           "ORDER BY a.name"),
              "paper.jpg\nstamp.png\n");
    EXPECT_EQ(texts(data.themeNames()), (std::vector<std::string>{"Classic's", "Travel"}));
    auto assets = data.assetsForTheme(ns("Classic's"));
    ASSERT_EQ(assets->count(), 2u);
    auto first = kr_cast<NSDictionary>(assets->objectAtIndex(0));  // by path: "/themes/it's.png" first
    EXPECT_EQ(std::string(kr_cast<NSString>(first->objectForKey("name"_ns))->UTF8String()), "it's.png");
    EXPECT_EQ(std::string(kr_cast<NSString>(first->objectForKey("path"_ns))->UTF8String()), "/themes/it's.png");
    const int64_t paper = std::stoll(python(path, "SELECT id FROM ASSETS WHERE name = 'paper.jpg'"));
    EXPECT_EQ(kr_cast<NSNumber>(kr_cast<NSDictionary>(assets->objectAtIndex(1))->objectForKey("id"_ns))->longLongValue(),
              paper);
    EXPECT_EQ(texts(data.themesUsingAssetWithID(paper)), (std::vector<std::string>{"Classic's", "Travel"}));
    EXPECT_TRUE(texts(data.themesUsingAssetWithID(999)).empty());
}

TEST(TemplateData, ADatabaseThatCannotBeOpenedAnswersNothing) {
    KRTemplateData data(ns((scratchFolder() + "/no-such-folder/templates.db").c_str()));
    EXPECT_FALSE(data.hasDatabase());
    data.updateAssetUsage(ns("Travel"), setOf({"a.png"}), resolver);
    EXPECT_TRUE(texts(data.themeNames()).empty());
    EXPECT_EQ(data.assetsForTheme(ns("Travel"))->count(), 0u);
}

// A library folder for the theme asset database.
struct LibraryHost : BookHost {
    std::string folder;
    Ref<NSString> libraryRootPath() override { return ns(folder.c_str()); }
};

class TemplateDataRecording : public booktest::ThemeFoldersTest {};

// A theme "Harbour" whose prototype names two fill textures, one of them there.
void writeHarbourTheme() {
    const std::string theme = booktest::home().root + "/generated/Harbour.KRBookTheme";
    const std::string resources = theme + "/Contents/Resources";
    auto plist = [](const std::string &path, const std::string &json) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        std::ofstream(path + ".json") << json;
        plistlib("write '" + path + "' \"$(cat '" + path + ".json')\"");
        std::filesystem::remove(path + ".json");
    };
    plist(theme + "/Contents/Info.plist", R"({"CFBundleIdentifier": "t.Harbour"})");
    plist(resources + "/Implementation.plist", R"({"ProductType": "HardcoverBook", "VisiblePageDesigns": ["Page-1"]})");
    plist(resources + "/DesignPrototype.plist",
          R"({"Pages": [{"PageDesignTag": "Page-1", "PageType": "OnePhoto", "Elements": [
               {"Class": "KRPageElement", "X": 10, "Y": 10, "Width": 5, "Height": 5, "FillTexture": "paper.jpg"},
               {"Class": "KRPageElement", "X": 30, "Y": 10, "Width": 5, "Height": 5, "FillTexture": "gone.jpg"}]}]})");
    booktest::writeFile(resources + "/paper.jpg", "not really a picture");
}

// Opens "Harbour" with BookDataCollectionMode on while the library folder is open.
Ref<KRTemplate> openHarbourIn(const std::string &folder) {
    LibraryHost host;
    host.folder = folder;
    std::filesystem::remove_all(host.folder);
    std::filesystem::create_directories(host.folder);
    BookHost::setShared(&host);
    NSUserDefaults::standardUserDefaults()->setBool(true, "BookDataCollectionMode"_ns);
    auto opened = KRTemplate::initWithBundle(KRTemplate::themeBundleWithName(ns("Harbour")));
    NSUserDefaults::standardUserDefaults()->setBool(false, "BookDataCollectionMode"_ns);
    BookHost::setShared(nullptr);
    return opened;
}

// While BookDataCollectionMode is on, opening a theme records its prototype's assets.
TEST_F(TemplateDataRecording, AnOpenedThemeRecordsItsPrototypesAssets) {
    writeHarbourTheme();
    const std::string folder = scratchFolder() + "/library-assets";
    auto opened = openHarbourIn(folder);
    ASSERT_TRUE(opened->themeBundle());
    const std::string db = folder + "/templates.db";
    EXPECT_EQ(python(db, "SELECT name FROM THEMES"), "Harbour\n");
    EXPECT_EQ(python(db, "SELECT name FROM ASSETS ORDER BY name"), "gone.jpg\npaper.jpg\n");
    EXPECT_EQ(python(db, "SELECT path FROM ASSETS WHERE name = 'gone.jpg'"), "\n");
    const std::string paper = python(db, "SELECT path FROM ASSETS WHERE name = 'paper.jpg'");
    EXPECT_NE(paper.find("Harbour.KRBookTheme/Contents/Resources/paper.jpg"), std::string::npos) << paper;
    EXPECT_EQ(python(db, "SELECT count(*) FROM THEME_ASSETS"), "2\n");
}

// An asset the bundle lacks but the themes' shared search folder holds is
// recorded with the path where it was found.
TEST_F(TemplateDataRecording, AnAssetOnTheSharedSearchPathIsRecordedWithItsPath) {
    writeHarbourTheme();
    const std::string shared = booktest::generated() + "/gone.jpg";
    booktest::writeFile(shared, "not really a picture either");
    const std::string folder = scratchFolder() + "/library-shared-asset";
    ASSERT_TRUE(openHarbourIn(folder)->themeBundle());
    const std::string db = folder + "/templates.db";
    EXPECT_EQ(python(db, "SELECT path FROM ASSETS WHERE name = 'gone.jpg'"), shared + "\n");
    const std::string paper = python(db, "SELECT path FROM ASSETS WHERE name = 'paper.jpg'");
    EXPECT_NE(paper.find("Harbour.KRBookTheme/Contents/Resources/paper.jpg"), std::string::npos) << paper;
}

// A theme opened after another library was opened is recorded in that
// library's database, not in the first one's.
TEST_F(TemplateDataRecording, EachLibraryRecordsIntoItsOwnDatabase) {
    writeHarbourTheme();
    const std::string first = scratchFolder() + "/library-first", second = scratchFolder() + "/library-second";
    ASSERT_TRUE(openHarbourIn(first)->themeBundle());
    ASSERT_TRUE(openHarbourIn(second)->themeBundle());
    EXPECT_EQ(python(second + "/templates.db", "SELECT name FROM THEMES"), "Harbour\n");
    EXPECT_EQ(python(second + "/templates.db", "SELECT count(*) FROM THEME_ASSETS"), "2\n");
    EXPECT_EQ(python(first + "/templates.db", "SELECT count(*) FROM THEMES"), "1\n");
}

}  // namespace

// The theme catalogue over theme folders the test lays out: search path and
// precedence, families, categories and card keywords, ranking order, the
// lookups by name (plain names only, no links out of a folder) and update
// records; two threads asking at once.
#include "Book/Theme/KRTemplate.h"
#include "ThemeTestSupport.h"
#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <thread>

namespace fs = std::filesystem;
using booktest::home;
using booktest::writeFile;

namespace {

std::string xmlEscape(const std::string &text) {
    std::string out;
    for (char ch : text) out += ch == '&' ? "&amp;" : ch == '<' ? "&lt;" : std::string(1, ch);
    return out;
}

// A property list of string, number, boolean and string-array values, each
// given as its XML element.
std::string plist(const std::map<std::string, std::string> &values) {
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n";
    for (const auto &[key, element] : values) out += "<key>" + xmlEscape(key) + "</key>" + element + "\n";
    return out + "</dict>\n</plist>\n";
}
std::string str(const std::string &s) { return "<string>" + xmlEscape(s) + "</string>"; }
std::string real(double v) { return "<real>" + std::to_string(v) + "</real>"; }

struct Theme {
    Theme(std::string folder, std::string file, std::string identifier, std::string productType, std::string name,
          std::string category, double ranking = 0, bool hidden = false, std::vector<std::string> keywords = {},
          int version = -1)
        : folder(std::move(folder)), file(std::move(file)), identifier(std::move(identifier)),
          productType(std::move(productType)), name(std::move(name)), category(std::move(category)), ranking(ranking),
          hidden(hidden), keywords(std::move(keywords)), version(version) {}
    std::string folder, file, identifier, productType, name, category;
    double ranking;
    bool hidden;
    std::vector<std::string> keywords;
    int version;
};

void writeTheme(const Theme &t) {
    const std::string path = t.folder + "/" + t.file;
    writeFile(path + "/Contents/Info.plist", plist({{"CFBundleIdentifier", str(t.identifier)}}));
    std::map<std::string, std::string> implementation;
    if (!t.productType.empty()) implementation["ProductType"] = str(t.productType);
    if (t.hidden) implementation["Hidden"] = "<true/>";
    if (!t.keywords.empty()) {
        std::string list = "<array>";
        for (const std::string &k : t.keywords) list += str(k);
        implementation["Keywords"] = list + "</array>";
    }
    writeFile(path + "/Contents/Resources/Implementation.plist", plist(implementation));
    std::map<std::string, std::string> prototype{{"Ranking", real(t.ranking)}};
    if (t.version >= 0) prototype["Version"] = "<integer>" + std::to_string(t.version) + "</integer>";
    writeFile(path + "/Contents/Resources/DesignPrototype.plist", plist(prototype));
    std::string strings = "\"ThemeName\" = \"" + t.name + "\";\n";
    if (!t.category.empty()) strings += "\"ThemeCategory\" = \"" + t.category + "\";\n";
    writeFile(path + "/Contents/Resources/en.lproj/Localizable.strings", strings);
}

std::string userThemes8() { return home().root + "/data/Kestro/Themes8"; }
std::string userThemes() { return home().root + "/data/Kestro/Themes"; }
std::string machineThemes() { return home().root + "/machine/Kestro/Themes"; }
std::string generated() { return home().root + "/generated"; }

std::vector<std::string> names(const Ref<NSArray> &bundles) {
    std::vector<std::string> out;
    if (!bundles) return out;
    for (const id &o : *bundles) out.push_back(KRTemplate::localizedNameForTheme(kr_cast<CachedBundle>(o))->UTF8String());
    return out;
}

std::vector<std::string> strings(const Ref<NSArray> &list) {
    std::vector<std::string> out;
    if (!list) return out;
    for (const id &o : *list) out.push_back(kr_cast<NSString>(o)->UTF8String());
    return out;
}

class ThemeCatalogueTest : public booktest::ThemeFoldersTest {};

TEST_F(ThemeCatalogueTest, SearchPathRunsFromTheUserToTheApplication) {
    for (const std::string &folder : {userThemes(), userThemes8(), machineThemes(), generated()}) fs::create_directories(folder);
    std::vector<std::string> paths;
    for (const id &o : *KRTemplate::themeBundlePaths()) {
        auto entry = kr_cast<NSDictionary>(o);
        paths.push_back(kr_cast<NSString>(entry->objectForKey("ThemeBundlePath"_ns))->UTF8String());
        EXPECT_TRUE(entry->objectForKey("ThemeBundlePathModDate"_ns));
    }
    // The machine's "Themes8" and the second data folder do not exist.
    EXPECT_EQ(paths, (std::vector<std::string>{userThemes8(), userThemes(), machineThemes(), generated()}));
}

TEST_F(ThemeCatalogueTest, TheFirstBundleOfAnIdentifierWins) {
    writeTheme({userThemes8(), "Mine.KRBookTheme", "com.kestro.theme.a", "HardcoverBook", "Mine", "Travel", 5});
    writeTheme({machineThemes(), "Theirs.KRBookTheme", "com.kestro.theme.a", "HardcoverBook", "Theirs", "Travel", 9});
    writeTheme({generated(), "Other.KRBookTheme", "com.kestro.theme.b", "HardcoverBook", "Other", "Travel", 1});
    EXPECT_EQ(names(KRTemplate::availableThemesForHardcoverCategory("Travel"_ns)), (std::vector<std::string>{"Mine", "Other"}));
    EXPECT_EQ(KRTemplate::globalThemes()->count(), 2u);
}

TEST_F(ThemeCatalogueTest, FamiliesCategoriesAndRankingOrder) {
    struct Case {
        const char *file, *identifier, *type, *name, *category;
        double ranking;
    } cases[] = {
        {"Classic-Hardcover.KRBookTheme", "t.1", "HardcoverBook", "Classic", "Simple", 50},  // legacy: -50
        {"Modern.KRBookTheme", "t.2", "ExtraLargeHardcoverBook", "Modern", "Simple", 0},
        {"Bold.KRBookTheme", "t.3", "HardcoverBook", "Bold", "Simple", 10},
        {"Alpha.KRBookTheme", "t.4", "HardcoverBook", "Alpha", "Simple", 10},  // equal: by name
        {"Soft.KRBookTheme", "t.5", "SoftcoverBook", "Soft", "Simple", 0},
        {"Wall.KRBookTheme", "t.6", "WallCalendar", "Wall", "Months", 0},
        {"Desk.KRBookTheme", "t.7", "DeskCalendar", "Desk", "Months", 1},
        {"Prints.KRBookTheme", "t.8", "SimpleSheet", "Prints", "Sampler", 0},
        {"Contact.KRBookTheme", "t.9", "SimpleSheet", "Contact", "Contact Sheet", 0},
        {"Show.KRBookTheme", "t.10", "Slideshow", "Show", "Shows", 0},
        {"Nowhere.KRBookTheme", "t.11", "HardcoverBook", "Nowhere", "", 0},
    };
    for (const Case &c : cases) writeTheme({generated(), c.file, c.identifier, c.type, c.name, c.category, c.ranking});
    EXPECT_EQ(strings(KRTemplate::hardcoverThemeCategories()), (std::vector<std::string>{"Simple", "<Undefined>"}));
    EXPECT_EQ(names(KRTemplate::availableThemesForHardcoverCategory("Simple"_ns)),
              (std::vector<std::string>{"Alpha", "Bold", "Modern", "Classic"}));
    EXPECT_FLOAT_EQ(KRTemplate::rankingForTheme(KRTemplate::themeBundleWithName("Classic-Hardcover"_ns)), -50);
    EXPECT_EQ(names(KRTemplate::availableThemesForHardcoverCategory("<Undefined>"_ns)), (std::vector<std::string>{"Nowhere"}));
    EXPECT_EQ(names(KRTemplate::availableThemesForSoftcoverCategory("Simple"_ns)), (std::vector<std::string>{"Soft"}));
    EXPECT_EQ(names(KRTemplate::availableThemesForCalendarCategory("Months"_ns)), (std::vector<std::string>{"Desk", "Wall"}));
    EXPECT_EQ(strings(KRTemplate::cutSheetThemeCategories()), (std::vector<std::string>{"Contact Sheet", "Sampler"}));
    EXPECT_EQ(names(KRTemplate::availableThemesForSlideshowCategory("Shows"_ns)), (std::vector<std::string>{"Show"}));
    EXPECT_FALSE(KRTemplate::availableThemesForCalendarCategory("Simple"_ns));
    // One other-book category: no wire-bound pair.
    EXPECT_EQ(KRTemplate::wireboundThemeCategories()->count(), 0u);
}

TEST_F(ThemeCatalogueTest, CardKeywords) {
    writeTheme({generated(), "Snow.KRBookTheme", "c.1", "FoldedGreetingCard", "Snow", "Greetings", 1, false,
                {"CARDCategoryHolidayEvents", "CARDCategorySeasonal", "CARDCategoryBirthday"}});
    writeTheme({generated(), "Cake.KRBookTheme", "c.2", "Postcard", "Cake", "Greetings", 500, false,
                {"CARDCategoryBirthday", "CARDCategoryFun", "CARDCategoryFormal"}});
    EXPECT_EQ(strings(KRTemplate::cardThemeCategories()), (std::vector<std::string>{"Greetings"}));
    EXPECT_EQ(strings(KRTemplate::keywordsForCardCategory("Greetings"_ns)),
              (std::vector<std::string>{"All", "Holiday & Events", "Birthday"}));
    // The holiday theme counts 1000 more everywhere.
    EXPECT_EQ(names(KRTemplate::availableThemesForCardCategory("Greetings"_ns, "All"_ns)), (std::vector<std::string>{"Snow", "Cake"}));
    EXPECT_EQ(names(KRTemplate::availableThemesForCardCategory("Greetings"_ns, "Birthday"_ns)), (std::vector<std::string>{"Snow", "Cake"}));
    EXPECT_FALSE(KRTemplate::availableThemesForCardCategory("Greetings"_ns, "Seasonal"_ns));
    EXPECT_FALSE(KRTemplate::keywordsForCardCategory("Nothing"_ns));
}

TEST_F(ThemeCatalogueTest, HiddenThemesAreRegisteredButNotListed) {
    writeTheme({generated(), "Secret.KRBookTheme", "h.1", "HardcoverBook", "Secret", "Simple", 0, true});
    EXPECT_EQ(KRTemplate::hardcoverThemeCategories()->count(), 0u);
    EXPECT_TRUE(KRTemplate::globalThemes()->objectForKey("h.1"_ns));
    EXPECT_TRUE(KRTemplate::themeBundleWithName("Secret"_ns));
}

TEST_F(ThemeCatalogueTest, ThemesAreFoundByPlainNameInsideTheirFolders) {
    writeTheme({userThemes(), "Mine.KRBookTheme", "n.1", "HardcoverBook", "Mine", "Simple"});
    writeTheme({generated(), "Mine.KRBookTheme", "n.2", "HardcoverBook", "Mine too", "Simple"});
    writeTheme({home().root + "/elsewhere", "Away.KRBookTheme", "n.3", "HardcoverBook", "Away", "Simple"});
    fs::create_symlink(home().root + "/elsewhere/Away.KRBookTheme", generated() + "/Linked.KRBookTheme");
    Ref<CachedBundle> mine = KRTemplate::themeBundleWithName("Mine"_ns);
    ASSERT_TRUE(mine);
    EXPECT_EQ(mine->bundleIdentifier()->UTF8String(), std::string("n.1"));
    for (const char *name : {"Linked", "../../elsewhere/Away", "../Mine", "..", "", "Nothing", "/tmp/Mine"})
        EXPECT_FALSE(KRTemplate::themeBundleWithName(NSString::stringWithUTF8String(name))) << name;
    // The link is not catalogued either.
    EXPECT_FALSE(KRTemplate::globalThemes()->objectForKey("n.3"_ns));
    EXPECT_EQ(KRTemplate::globalThemes()->count(), 2u);
}

TEST_F(ThemeCatalogueTest, ResourcePathsLoseTheirSearchFolder) {
    fs::create_directories(userThemes());
    fs::create_directories(generated());
    EXPECT_EQ(KRTemplate::relativeResourcePath(NSString::stringWithUTF8String(generated() + "/A.KRBookTheme/x.png"))->UTF8String(),
              std::string("/A.KRBookTheme/x.png"));
    EXPECT_EQ(KRTemplate::relativeResourcePath("/opt/x.png"_ns)->UTF8String(), std::string("/opt/x.png"));
}

TEST_F(ThemeCatalogueTest, UpdateRecordsForOlderVersions) {
    writeTheme({generated(), "Old.KRBookTheme", "u.1", "HardcoverBook", "Old", "Simple", 0, false, {}, 3});
    writeTheme({generated(), "New.KRBookTheme", "u.2", "HardcoverBook", "New", "Simple", 0, false, {}, 7});
    KRTemplate::findAvailableThemes();
    Ref<NSArray> themes = NSArray::arrayWithObjects(
        NSDictionary::dictionaryWithObjectsAndKeys("Old"_ns, "name"_ns, "u.1"_ns, "id"_ns, NSNumber::numberWithInt(4), "version"_ns),
        NSDictionary::dictionaryWithObjectsAndKeys("New"_ns, "name"_ns, "u.2"_ns, "id"_ns, NSNumber::numberWithInt(7), "version"_ns),
        NSDictionary::dictionaryWithObjectsAndKeys("Gone"_ns, "name"_ns, NSNumber::numberWithInt(1), "version"_ns));
    Ref<NSArray> updates = KRTemplate::findUpdatedThemes(NSDictionary::dictionaryWithObjectsAndKeys(themes, "themes"_ns));
    ASSERT_EQ(updates->count(), 2u);
    auto first = kr_cast<NSDictionary>(updates->objectAtIndex(0));
    EXPECT_TRUE(first->objectForKey("existing"_ns));
    EXPECT_FALSE(kr_cast<NSDictionary>(updates->objectAtIndex(1))->objectForKey("existing"_ns));
    auto registry = KRTemplate::globalThemes();
    EXPECT_EQ(kr_cast<CachedBundle>(registry->objectForKey("u.1"_ns))->status(), CachedBundle::kStatusNeedsUpdate);
    EXPECT_EQ(kr_cast<CachedBundle>(registry->objectForKey("u.2"_ns))->status(), CachedBundle::kStatusCurrent);
    EXPECT_FALSE(KRTemplate::findUpdatedThemes(NSDictionary::dictionary()));
    auto old = kr_cast<CachedBundle>(registry->objectForKey("u.1"_ns));
    KRTemplate::productTypeForTheme(old);
    EXPECT_EQ(std::string(old->description()->UTF8String()),
              "CachedBundle: u.1 Type: HardcoverBook Status: Needs Update");
}

TEST_F(ThemeCatalogueTest, TwoThreadsAskingAtOnceSeeOneCatalogue) {
    for (int i = 0; i < 20; ++i)
        writeTheme({generated(), "T" + std::to_string(i) + ".KRBookTheme", "p." + std::to_string(i), "HardcoverBook",
                    "T" + std::to_string(i), "Simple", double(i)});
    KRTemplate::themeBundlePaths();
    size_t counts[2] = {0, 0};
    std::thread a([&] { counts[0] = KRTemplate::availableThemesForHardcoverCategory("Simple"_ns)->count(); });
    std::thread b([&] { counts[1] = KRTemplate::globalThemes()->count(); });
    a.join();
    b.join();
    EXPECT_EQ(counts[0], 20u);
    EXPECT_EQ(counts[1], 20u);
}

}  // namespace

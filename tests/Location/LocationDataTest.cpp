#include "Location/GeoType.h"
#include "Location/LocationData.h"
#include "Location/PlaceGazetteer.h"
#include "SqDB/SqDB.h"
#include "model/KRLibraryStore.h"

#include "LocationTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <utility>
#include <set>

namespace {

using places_test::execSQL;
using places_test::ScratchFolder;

std::vector<std::string> persons(const Ref<NSMutableArray> &results) {
    std::vector<std::string> names;
    for (const id &r : *results) names.push_back(kr_cast<NSString>(kr_cast<NSDictionary>(r)->objectForKey("Person"_ns))->UTF8String());
    return names;
}

int number(const Ref<NSDictionary> &d, const char *key) {
    return kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key)))->intValue();
}

class Search : public ::testing::Test {
protected:
    void SetUp() override {
        execSQL(path, "CREATE TABLE GeoLookup_en (searchString TEXT, description TEXT, aoi INTEGER, city INTEGER, "
                      "county INTEGER, state INTEGER, country INTEGER);"
                      "INSERT INTO GeoLookup_en VALUES ('San Jose', 'California, United States', 0, 5392171, 0, 7, 1061338),"
                      "('Costa San', NULL, 0, 11, 0, 12, 13), ('Sanford', 'Maine', 0, 21, 0, 22, 1061338),"
                      "('Pier 39', 'San Francisco', 41, 42, 0, 43, 1061338), ('Martha''s Vineyard', 'Cape', 0, 51, 0, 52, 53),"
                      "(NULL, NULL, 0, 61, 0, 62, 63), ('Sun 100%', 'x', 0, 71, 0, 72, 73);"
                      "CREATE TABLE GeoLookup_ptbr (searchString TEXT, description TEXT, aoi INTEGER, city INTEGER, "
                      "county INTEGER, state INTEGER, country INTEGER);"
                      "INSERT INTO GeoLookup_ptbr VALUES ('Sao Paulo', 'SP, Brasil', 0, 1, 0, 2, 76);");
        data = makeRef<LocationData>(path);
    }
    Ref<NSMutableArray> find(const char *text, bool contains, bool words, const char *language = "en") {
        return data->pointsOfInterestFromQueryString(NSString::stringWithUTF8String(text), contains, words,
                                                     NSMakePoint(7, 48), NSString::stringWithUTF8String(language));
    }
    ScratchFolder folder;
    std::string path = folder / "PointOfInterest.db";
    Ref<LocationData> data;
};

TEST_F(Search, NameConditionsByFlags) {
    using Names = std::vector<std::string>;
    EXPECT_EQ(persons(find("san", true, true)), (Names{"Costa San", "San Jose"}));
    EXPECT_EQ(persons(find("san", false, false)), (Names{"San Jose", "Sanford"}));
    EXPECT_EQ(persons(find("san", false, true)), (Names{"San Jose"}));
    EXPECT_EQ(persons(find("an", true, false)), (Names{"Costa San", "San Jose", "Sanford"}));
    EXPECT_EQ(persons(find("martha's", false, false)), (Names{"Martha's Vineyard"}));
    EXPECT_EQ(persons(find("sao", false, false, "pt-br")), (Names{"Sao Paulo"}));
    EXPECT_EQ(find("x", false, false, "ko")->count(), 0u);  // no table for that language
    EXPECT_EQ(find("x", false, false, "en\" ; DROP TABLE GeoLookup_en; --")->count(), 0u);
    EXPECT_EQ(persons(find("san", false, false)).size(), 2u);
}

TEST_F(Search, ResultDictionaries) {
    auto results = find("pier", false, false);
    ASSERT_EQ(results->count(), 1u);
    auto pier = kr_cast<NSDictionary>(results->objectAtIndex(0));
    EXPECT_EQ(number(pier, "aoi id"), 41);
    EXPECT_EQ(number(pier, "city id"), 42);
    EXPECT_EQ(number(pier, "state id"), 43);
    EXPECT_EQ(number(pier, "country id"), 1061338);
    EXPECT_EQ(number(pier, "data source"), 3);
    // Four identifiers set; one more outside a US locale for a place in the United States.
    EXPECT_EQ(number(pier, "Accuracy"), LocationData::localeCountryCode() == "US" ? 4 : 5);
    EXPECT_EQ(kr_cast<NSString>(pier->objectForKey("DisplayString"_ns))->UTF8String(), "San Francisco");
    auto costa = kr_cast<NSDictionary>(find("costa", false, false)->objectAtIndex(0));
    EXPECT_EQ(kr_cast<NSString>(costa->objectForKey("DisplayString"_ns))->UTF8String(), "");
    EXPECT_EQ(number(costa, "Accuracy"), 3);
    EXPECT_NEAR(LocationData::sortingAnchor().y, 48, 1e-6);
}

TEST_F(Search, ExcludesRowsFoundBefore) {
    data->recordResultStrings();
    EXPECT_EQ(find("san j", false, false)->count(), 1u);
    data->excludePreviousResults();
    EXPECT_EQ(persons(find("san", false, false)), (std::vector<std::string>{"Sanford"}));
    data->clearResultStrings();
    EXPECT_EQ(find("san", false, false)->count(), 2u);
}

TEST(LocationDataBuilt, SearchesTheBuiltDatabase) {
    auto data = makeRef<LocationData>(PlaceGazetteer::defaultDataFolder() + "/PointOfInterest.db");
    auto munich = data->pointsOfInterestFromQueryString("München"_ns, false, true, NSMakePoint(0, 0), "de"_ns);
    std::set<int> cities;
    for (const id &r : *munich) cities.insert(number(kr_cast<NSDictionary>(r), "city id"));
    EXPECT_TRUE(cities.count(2867714));
    auto many = data->pointsOfInterestFromQueryString("S"_ns, false, false, NSMakePoint(0, 0), "en"_ns);
    EXPECT_EQ(many->count(), 200u);
    for (const std::string &name : persons(many)) EXPECT_TRUE(name[0] == 'S' || name[0] == 's') << name;
}

TEST(LocationDataRecords, EnsurePlaceCopiesTheRowAndItsNames) {
    ScratchFolder folder;
    std::string path = folder / "PointOfInterest.db";
    execSQL(path, "CREATE TABLE GeoPlaces (primaryKey INTEGER PRIMARY KEY, defaultName INTEGER, recordLocator INTEGER, "
                  "type INTEGER, latitude REAL, longitude REAL, version INTEGER, parent INTEGER);"
                  "CREATE TABLE GeoPlaceNames (primaryKey INTEGER PRIMARY KEY, string TEXT, language TEXT, place INTEGER);"
                  "INSERT INTO GeoPlaces VALUES (7, 71, 545678, 48, 48.5, 7.9, 1, 0);"
                  "INSERT INTO GeoPlaceNames VALUES (70, 'Ortenaukreis', 'de', 7), (71, 'Ortenau', 'en', 7);");
    auto data = makeRef<LocationData>(path);
    std::filesystem::create_directories(folder / "library");
    SqDB db(folder / "library");
    ASSERT_TRUE(db.create());
    auto library = makeRef<places_test::SqLibrary>(&db);
    ASSERT_EQ(db.beginExclusiveTransaction(), 0);
    SqPlace *county = data->ensurePlaceForLocator(545678, 4, library.get());
    ASSERT_TRUE(county);
    EXPECT_EQ(county->type, 4);  // found through the second county kind, recorded as asked
    EXPECT_DOUBLE_EQ(county->latitude, 48.5);
    SqPlaceName *name = db.placeNameForKey(county->defaultName);
    ASSERT_TRUE(name);
    EXPECT_EQ(data->ensurePlaceForLocator(545678, 4, library.get()), county);
    SqPlace *unknown = data->ensurePlaceForLocator(99, 16, library.get());
    ASSERT_TRUE(unknown);
    EXPECT_EQ(unknown->latitude, 0.0);
    EXPECT_EQ(unknown->defaultName, 0u);
    ASSERT_EQ(db.endTransaction(), 0);
    std::vector<SqPlaceName *> names;
    db.findPlaceNamesWherePlace(county->primaryKey, names);
    EXPECT_EQ(names.size(), 2u);
}

}  // namespace

namespace {

// x'..' of little-endian doubles, written here byte by byte.
std::string outlineHex(std::initializer_list<double> values) {
    std::string hex;
    for (double v : values) {
        uint64_t bits = 0;
        std::memcpy(&bits, &v, sizeof bits);
        for (int i = 0; i < 8; ++i) {
            const unsigned byte = unsigned(bits >> (8 * i)) & 0xff;
            hex += "0123456789abcdef"[byte >> 4], hex += "0123456789abcdef"[byte & 15];
        }
    }
    return "x'" + hex;
}

// Bounds go through the outline's single-precision points.
TEST(LocationDataLandMasses, TheBoundsOfEachOutlineAreWrittenBack) {
    places_test::ScratchFolder folder;
    const std::string land = folder / "VectorMaps.db";
    places_test::execSQL(land, "CREATE TABLE paths (id INTEGER PRIMARY KEY, type INTEGER, data BLOB, S REAL, W REAL, "
                               "N REAL, E REAL);"
                               "INSERT INTO paths VALUES (1, 2, " + outlineHex({5.9, 47.3, 15.0, 47.3, 15.0, 55.1}) +
                                   "', 0, 0, 0, 0);"
                               "INSERT INTO paths VALUES (2, 1, " + outlineHex({177.0, -17.0, 179.9, -16.0}) +
                                   "78797a', 9, 9, 9, 9);"
                               "INSERT INTO paths VALUES (3, 1, x'', 9, 9, 9, 9);");
    auto data = makeRef<LocationData>(folder / "none.db", land);
    ASSERT_TRUE(data->calculateBoundsForLandMasses());
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(land.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "SELECT id, W, S, E, N FROM paths ORDER BY id", -1, &rows, nullptr), SQLITE_OK);
    std::vector<std::vector<double>> got;
    while (sqlite3_step(rows) == SQLITE_ROW)
        got.push_back({sqlite3_column_double(rows, 0), sqlite3_column_double(rows, 1), sqlite3_column_double(rows, 2),
                       sqlite3_column_double(rows, 3), sqlite3_column_double(rows, 4)});
    sqlite3_finalize(rows);
    sqlite3_close(db);
    const std::vector<std::vector<double>> expected = {
        {1, double(5.9f), double(47.3f), 15.0, double(55.1f)},
        {2, 177.0, -17.0, double(179.9f), -16.0},
        {3, 0, 0, 0, 0},  // no outline: an empty box
    };
    EXPECT_EQ(got, expected);
    EXPECT_FALSE(makeRef<LocationData>(folder / "none.db", folder / "missing.db")->calculateBoundsForLandMasses());
}

}  // namespace

namespace {

std::string poiEntity(int id, int type, const char *label, const char *german) {
    std::string lang = german ? std::string(R"([{"code":"de","label":")") + german + "\"}]" : "[]";
    return "{\"id\":" + std::to_string(id) + ",\"typeid\":" + std::to_string(type) + ",\"label\":\"" + label +
           "\",\"code\":\"en\",\"ver\":1,\"lang\":" + lang + "}";
}

// One row per language of the bottom place; the enclosing places named in
// that language where they have a name in it.
TEST(LocationDataPointsOfInterest, AHierarchyBecomesOneSearchRowPerLanguage) {
    places_test::ScratchFolder folder;
    const std::string poi = folder / "PointOfInterest.db";
    places_test::execSQL(poi, "CREATE TABLE GeoLookup (searchString TEXT, description TEXT, language TEXT, aoi INTEGER, "
                              "city INTEGER, county INTEGER, state INTEGER, country INTEGER);");
    auto data = makeRef<LocationData>(poi, "");
    auto harbour = JSONParser::geoHierarchyWithJSONString(NSString::stringWithUTF8String(
        "{\"con\":[" + poiEntity(276, 1, "Germany", "Deutschland") + "," + poiEntity(101, 2, "Baden-Wurttemberg", nullptr) +
        "," + poiEntity(2891951, 16, "Kehl", "Kehl") + "," + poiEntity(900, 45, "Rhine Harbour", "Rheinhafen") + "]}"));
    auto country = JSONParser::geoHierarchyWithJSONString(
        NSString::stringWithUTF8String("{\"con\":[" + poiEntity(250, 1, "France", nullptr) + "]}"));
    ASSERT_TRUE(data->saveHierarchyForLocalPOI(harbour));
    ASSERT_TRUE(data->saveHierarchyForLocalPOI(country));
    EXPECT_FALSE(data->saveHierarchyForLocalPOI(nullptr));
    sqlite3 *db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(poi.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt *rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db,
                                 "SELECT searchString || '|' || ifnull(description, 'NULL') || '|' || language || '|' || "
                                 "aoi || '|' || city || '|' || county || '|' || state || '|' || country FROM GeoLookup "
                                 "ORDER BY country DESC, language",
                                 -1, &rows, nullptr),
              SQLITE_OK);
    std::vector<std::string> got;
    while (sqlite3_step(rows) == SQLITE_ROW) got.push_back(reinterpret_cast<const char *>(sqlite3_column_text(rows, 0)));
    sqlite3_finalize(rows);
    sqlite3_close(db);
    EXPECT_EQ(got, (std::vector<std::string>{
                       "Rheinhafen|Kehl, Baden-Wurttemberg, Deutschland|de|900|2891951|0|101|276",
                       "Rhine Harbour|Kehl, Baden-Wurttemberg, Germany|en|900|2891951|0|101|276",
                       "France|France|en|0|0|0|0|250",  // only a city leaves itself out
                   }));
}

}  // namespace

namespace {

// The record list's two outside steps recorded: the chosen file and the requests.
class RecordingLocationData : public LocationData {
public:
    RecordingLocationData(const std::string &poi, std::string list) : LocationData(poi, ""), mList(std::move(list)) {}
    std::string chooseLookupListFile() override { ++chooserRuns; return mList; }
    void lookupCloudRecord(int32_t placeId, int32_t type) override { asked.push_back({placeId, type}); }
    std::vector<std::pair<int32_t, int32_t>> asked;
    int chooserRuns = 0;

private:
    std::string mList;
};

int countRows(const std::string &path, const char *sql) {
    sqlite3 *db = nullptr;
    sqlite3_stmt *statement = nullptr;
    int count = -1;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK && sqlite3_step(statement) == SQLITE_ROW)
        count = sqlite3_column_int(statement, 0);
    sqlite3_finalize(statement);
    sqlite3_close(db);
    return count;
}

// The record list: the old search rows go, each "identifier,type" line is
// asked in file order, short or unreadable lines skipped; only once a process.
TEST(LocationDataPointsOfInterest, TheRecordListAsksEveryListedRecordOnce) {
    places_test::ScratchFolder folder;
    const std::string poi = folder / "PointOfInterest.db";
    places_test::execSQL(poi, "CREATE TABLE GeoLookup (searchString TEXT); INSERT INTO GeoLookup VALUES ('old');");
    const std::string list = folder / "records.txt";
    {
        std::ofstream out(list);
        out << "2891951,16\n276,1\n900\n\nKehl,16\n101, 2\n";
    }
    auto data = makeRef<RecordingLocationData>(poi, list);
    EXPECT_EQ(data->lookupAllPointsOfInterest(), 3);
    EXPECT_EQ(data->asked, (std::vector<std::pair<int32_t, int32_t>>{{2891951, 16}, {276, 1}, {101, 2}}));
    EXPECT_EQ(countRows(poi, "SELECT count(*) FROM GeoLookup"), 0);
    // The table is made with the columns the hierarchy rows are written to.
    EXPECT_EQ(countRows(poi, "SELECT count(*) FROM pragma_table_info('GeoLookup')"), 8);

    EXPECT_EQ(data->lookupAllPointsOfInterest(), 0);
    EXPECT_EQ(data->chooserRuns, 1);
    EXPECT_EQ(data->asked.size(), 3u);
}

}  // namespace

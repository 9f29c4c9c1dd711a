#include "Location/LocationData.h"
#include "Location/PlaceGazetteer.h"
#include "SqDB/SqDB.h"
#include "model/KRLibraryStore.h"

#include "LocationTestSupport.h"

#include <gtest/gtest.h>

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

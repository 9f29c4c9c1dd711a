// Place-database routines on a library: saved places found by the start of
// their name, and a search result made into the library's place records and
// given to a photo or an event.
#include "Location/LocationData.h"
#include "Location/PlaceGazetteer.h"

#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include "LocationTestSupport.h"

#include <algorithm>
#include <cstdio>

namespace {

// The sqlite3 command-line program's answer on the built place database.
std::string builtPlaces(const std::string &query) {
    std::string out;
    const std::string path = PlaceGazetteer::defaultDataFolder() + "/PointOfInterest.db";
    if (FILE *p = popen(("/usr/bin/sqlite3 '" + path + "' \"" + query + "\"").c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        pclose(p);
    }
    if (!out.empty() && out.back() == '\n') out.pop_back();
    return out;
}

double builtNumber(const std::string &query) { return std::stod(builtPlaces(query)); }

class LibraryPlaces : public places_test::EventLibrary<> {
protected:
    void addSavedPlace(const char *name, double latitude) {
        SqUserPlace *place = SqUserPlaceCreate();
        SqUserPlaceSetName(place, NSString::stringWithUTF8String(name));
        SqUserPlaceSetDescription(place, "Somewhere"_ns);
        SqUserPlaceSetLatitude(place, latitude);
        ASSERT_TRUE(store->sqDB()->addUserPlace(place, false));
    }
    std::vector<std::string> names(const Ref<NSArray> &results) {
        std::vector<std::string> out;
        for (const id &r : *results) out.push_back(kr_cast<NSString>(kr_cast<NSDictionary>(r)->objectForKey("Person"_ns))->UTF8String());
        return out;
    }
    Ref<LocationData> data = makeRef<LocationData>();
};

TEST_F(LibraryPlaces, SavedPlacesBeginningWithTheTextIgnoringCaseSortedByName) {
    store->beginWriteTransaction();
    for (const char *name : {"Garden", "gazebo", "Park", "Garage", "O'Hara Airport", "Bigarden"}) addSavedPlace(name, 1.5);
    store->endTransaction();
    Ref<NSArray> found = data->userDefinedPlacesFromQueryString("Gar"_ns, NSMakePoint(0, 0), store.get());
    EXPECT_EQ(names(found), (std::vector<std::string>{"Garage", "Garden"}));
    std::vector<std::string> anyCase = names(data->userDefinedPlacesFromQueryString("GA"_ns, NSMakePoint(0, 0), store.get()));
    std::sort(anyCase.begin(), anyCase.end());
    EXPECT_EQ(anyCase, (std::vector<std::string>{"Garage", "Garden", "gazebo"}));
    auto first = kr_cast<NSDictionary>(found->objectAtIndex(0));
    EXPECT_EQ(kr_cast<NSString>(first->objectForKey("DisplayString"_ns))->UTF8String(), std::string("Somewhere"));
    EXPECT_DOUBLE_EQ(kr_cast<NSNumber>(first->objectForKey("latitude"_ns))->doubleValue(), 1.5);
    EXPECT_GT(kr_cast<NSNumber>(first->objectForKey("user place id"_ns))->unsignedIntValue(), 0u);
    // The text is a value, not SQL: a quote finds the name with it.
    EXPECT_EQ(names(data->userDefinedPlacesFromQueryString("O'"_ns, NSMakePoint(0, 0), store.get())),
              std::vector<std::string>{"O'Hara Airport"});
    EXPECT_EQ(data->userDefinedPlacesFromQueryString("x' OR 1=1 --"_ns, NSMakePoint(0, 0), store.get())->count(), 0u);
}

TEST_F(LibraryPlaces, ACountryAloneGivesThePhotoOnlyItsCountryAtTheCountrysCentre) {
    store->beginWriteTransaction();
    KRPhotoInfo *photo = addPhoto(31, 10, 10);
    store->endTransaction();
    auto poi = NSMutableDictionary::dictionary();
    poi->setObject(NSNumber::numberWithInt(276), "country id"_ns);
    data->addLocationFromPOI(poi, 31, 0, store.get());
    SqPlace *country = store->sqDB()->placeForKey(photo->countryKeyOrEvent(false));
    ASSERT_TRUE(country);
    EXPECT_EQ(country->recordLocator, 276);
    EXPECT_EQ(photo->cityKeyOrEvent(false), 0u);
    EXPECT_EQ(photo->provinceKeyOrEvent(false), 0u);
    EXPECT_NEAR(photo->gpsLatitude(), builtNumber("SELECT latitude FROM GeoPlaces WHERE recordLocator = 276 AND type = 1"), 1e-9);
    EXPECT_TRUE(photo->manualLocation());
}

TEST_F(LibraryPlaces, ACityResultGivesTheEventItsChainAndTheCitysPosition) {
    const int state = std::stoi(builtPlaces("SELECT p.recordLocator FROM GeoPlaces c JOIN GeoPlaces p ON p.primaryKey = "
                                            "c.parent WHERE c.recordLocator = 2891951 AND c.type = 16"));
    auto poi = NSMutableDictionary::dictionary();
    poi->setObject(NSNumber::numberWithInt(276), "country id"_ns);
    poi->setObject(NSNumber::numberWithInt(state), "state id"_ns);
    poi->setObject(NSNumber::numberWithInt(2891951), "city id"_ns);
    data->addLocationFromPOI(poi, 8, 1, store.get());
    SqPlace *city = store->sqDB()->placeForKey(roll->cityKey());
    ASSERT_TRUE(city);
    EXPECT_EQ(city->recordLocator, 2891951);
    SqPlace *province = store->sqDB()->placeForKey(city->parent);
    ASSERT_TRUE(province);
    EXPECT_EQ(province->recordLocator, state);
    EXPECT_EQ(province->primaryKey, roll->provinceKey());
    EXPECT_EQ(store->sqDB()->placeForKey(province->parent)->recordLocator, 276);
    EXPECT_FLOAT_EQ(roll->locationLatitude(), float(builtNumber("SELECT latitude FROM GeoPlaces WHERE recordLocator = 2891951")));
    EXPECT_TRUE(roll->manualLocation());
    // Another kind of key: only the place records.
    data->addLocationFromPOI(poi, 8, 2, store.get());
    EXPECT_EQ(roll->cityKey(), uint32_t(city->primaryKey));
}

}  // namespace

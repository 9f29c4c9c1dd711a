// The place browser's tree of a set of photos: the four columns, their
// "all" and "other" entries, the conditions its nodes give, the map lists.
#include "Location/LocationStats.h"

#include "Utils/PlaceGeometry.h"
#include "model/KRPhotoList.h"

#include "LocationTestSupport.h"

#include <map>

namespace {

// Place names by key (the place records carry the service identifiers).
class NamingStore : public fixtures::FakeLibraryStore {
public:
    using FakeLibraryStore::FakeLibraryStore;
    Ref<NSString> localizedNameForPlace(SqPlace *place, const Ref<NSString> &) override {
        auto it = names.find(uint32_t(place->primaryKey));
        return it == names.end() ? nullptr : NSSTR(it->second);
    }
    std::map<uint32_t, std::string> names;
};

enum : uint32_t { kFrance = 1, kItaly = 2, kRhone = 3, kLyon = 4, kLazio = 5, kSubstates = 6, kCounty = 7, kCity = 8, kPark = 9 };

class LocationStatsTest : public places_test::EventLibrary<NamingStore> {
protected:
    void SetUp() override {
        EventLibrary::SetUp();
        store->names = {{kFrance, "France"}, {kItaly, "Italy"},        {kRhone, "Rhone"},  {kLyon, "Lyon"},
                        {kLazio, "Lazio"},   {kSubstates, "Province"}, {kCounty, "County"}, {kCity, "Town"},
                        {kPark, "Park"}};
        store->beginWriteTransaction();
        places_test::addPlaceRecords(store->sqDB(), 1, 9);
        SqPlaceSetRecordLocator(store->sqDB()->placeForKey(kSubstates), 545678);
        store->endTransaction();
    }
    struct Places {
        uint32_t country = 0, province = 0, county = 0, city = 0, aoi = 0;
    };
    KRPhotoInfo *photo(uint32_t key, Places p) {
        store->beginWriteTransaction();
        KRPhotoInfo *photo = addPhoto(key, 45, 5);
        SqPhotoInfo *r = photo->record();
        SqPhotoInfoSetCountry(r, p.country);
        SqPhotoInfoSetProvince(r, p.province);
        SqPhotoInfoSetCounty(r, p.county);
        SqPhotoInfoSetCity(r, p.city);
        SqPhotoInfoSetAoi(r, p.aoi);
        roll->insertPhoto(photo, false, -1, false, false);
        store->endTransaction();
        return photo;
    }
    void gather() {
        KRPhotoList photos(roll, 0, -1);
        stats.gatherDataForPhotos(&photos);
    }
    static std::string nameOf(LocationIdentifier *node) {
        return node && node->name() ? node->name()->UTF8String() : "<none>";
    }
    std::vector<std::string> names(LocationIdentifier *node) {
        std::vector<std::string> out;
        for (NSUInteger i = 0; node && i < node->childCount(); ++i) out.push_back(nameOf(node->childAtIndex(i)));
        return out;
    }
    // A first-column node (the list keeps them; the "all" entry lives in the array it comes in).
    LocationIdentifier *top(NSUInteger i) {
        return kr_cast<LocationIdentifier>(stats.topLevelLocationIdentifiers()->objectAtIndex(i)).get();
    }

    LocationStats stats;
};

TEST_F(LocationStatsTest, PhotosInTwoCountriesGiveTwoNodesAndTheirAllEntry) {
    photo(1, {kFrance, kRhone, 0, kLyon});
    photo(2, {kItaly, kLazio});
    gather();
    Ref<NSArray> level = stats.topLevelLocationIdentifiers();
    ASSERT_EQ(level->count(), 3u);
    EXPECT_EQ(nameOf(top(0)), "France");
    EXPECT_EQ(nameOf(top(1)), "Italy");
    auto all = kr_cast<LocationIdentifier>(level->objectAtIndex(2));
    EXPECT_EQ(nameOf(all.get()), "All countries (2)");
    EXPECT_TRUE(all->isAggregateLocation());
    EXPECT_TRUE(LocationStats::containsMultipleLocations(level));
    EXPECT_EQ(names(top(0)), std::vector<std::string>{"Rhone"});
    EXPECT_EQ(names(top(0)->childAtIndex(0)), std::vector<std::string>{"Lyon"});
    // Italy has a province and no city: the province's "other" entry holds the photo.
    ASSERT_EQ(top(1)->childCount(), 1u);
    LocationIdentifier *lazio = top(1)->childAtIndex(0);
    ASSERT_EQ(lazio->childCount(), 1u);
    LocationIdentifier *other = lazio->childAtIndex(0);
    EXPECT_EQ(other->type(), LocationIdentifier::kOtherType);
    EXPECT_EQ(nameOf(other), "Other places (Lazio)");
    EXPECT_EQ(other->photoKeys()->keys(), std::vector<Key>{2});
    EXPECT_EQ(other->filter()->type(), Filter::photoKeyFilterWithPhotoKeys(KeyMgr::keyMgr())->type());
}

TEST_F(LocationStatsTest, AProvinceWithSubstatesShowsItsCountyThenItsCity) {
    photo(1, {kFrance, kSubstates, kCounty, kCity, kPark});
    gather();
    LocationIdentifier *province = top(0)->childAtIndex(0);
    EXPECT_EQ(nameOf(province), "Province");
    EXPECT_EQ(names(province), std::vector<std::string>{"County"});
    EXPECT_EQ(names(province->childAtIndex(0)), (std::vector<std::string>{"Town", "Park"}));
}

TEST_F(LocationStatsTest, APhotoPlacedOnlyThroughItsEventTakesTheEventsColumns) {
    store->beginWriteTransaction();
    roll->setCountryKey(kFrance);
    roll->setProvinceKey(kRhone);
    roll->setCityKey(kLyon);
    store->endTransaction();
    photo(1, {});
    gather();
    ASSERT_EQ(stats.topLevelLocationIdentifiers()->count(), 2u);
    EXPECT_EQ(nameOf(top(0)), "France");
    EXPECT_EQ(names(top(0)->childAtIndex(0)), std::vector<std::string>{"Lyon"});
}

TEST_F(LocationStatsTest, NodesSortAllFirstOtherLastThenByNameIgnoringCase) {
    auto all = LocationIdentifier::initWithLevelType(1, LocationIdentifier::kCountryType, nullptr);
    auto alpha = LocationIdentifier::initWithLevelPlaceKey(1, 4, "alpha"_ns);
    auto beta = LocationIdentifier::initWithLevelPlaceKey(1, 5, "Beta"_ns);
    auto other = LocationIdentifier::initWithLevelType(2, LocationIdentifier::kOtherType, ""_ns);
    EXPECT_EQ(all->compare(alpha.get()), NSOrderedAscending);
    EXPECT_EQ(alpha->compare(beta.get()), NSOrderedAscending);
    EXPECT_EQ(beta->compare(alpha.get()), NSOrderedDescending);
    EXPECT_EQ(other->compare(beta.get()), NSOrderedDescending);
    EXPECT_TRUE(alpha->isEqual(LocationIdentifier::initWithLevelPlaceKey(1, 9, "alpha"_ns).get()));
    EXPECT_FALSE(alpha->isEqual(LocationIdentifier::initWithLevelPlaceKey(2, 4, "alpha"_ns).get()));
    EXPECT_EQ(alpha->key(), "level 1 place 4 alpha");
}

TEST_F(LocationStatsTest, EachNodeKindGivesItsCondition) {
    struct Case {
        int32_t type;
        int32_t filterType;  // 0: none
    } cases[] = {{LocationIdentifier::kCountryType, 22}, {LocationIdentifier::kCityType, 22},
                 {LocationIdentifier::kLibraryPlaceType, 26}, {LocationIdentifier::kUserPlaceType, 27},
                 {LocationIdentifier::kPhotoSetType, 23}, {7, 22}};
    for (const Case &c : cases) {
        auto node = LocationIdentifier::initWithLevelType(1, c.type, "Lyon"_ns);
        node->setCountryFilterString("France"_ns);
        node->setCityFilterString("Lyon"_ns);
        Ref<Filter> f = node->filter();
        ASSERT_TRUE(f) << c.type;
        EXPECT_EQ(f->type(), c.filterType) << c.type;
    }
    auto unnamedState = LocationIdentifier::initWithLevelType(2, LocationIdentifier::kStateType, "x"_ns);
    unnamedState->setStateFilterString(""_ns);  // kept as none
    EXPECT_FALSE(unnamedState->filter());
    auto city = LocationIdentifier::initWithLevelType(3, LocationIdentifier::kCityType, "Lyon"_ns);
    city->setCityFilterString("Lyon"_ns);
    city->setStateFilterString("Rhone"_ns);
    EXPECT_EQ(city->filter()->intArg1(), 5);  // city within a state
}

TEST_F(LocationStatsTest, MapListsMergeEqualNodesAndSkipPhotosWithoutAPosition) {
    photo(1, {kFrance, kRhone, 0, kLyon});
    photo(2, {kFrance, kRhone, 0, kLyon});
    store->beginWriteTransaction();
    KRPhotoInfo *nowhere = addPhoto(3, kNoPositionMarker, kNoPositionMarker);
    roll->insertPhoto(nowhere, false, -1, false, false);
    store->endTransaction();
    KRPhotoList photos(roll, 0, -1);
    Ref<NSArray> cities = stats.placeIdentifiersForPhotos(&photos, true);
    ASSERT_EQ(cities->count(), 1u);
    auto lyon = kr_cast<LocationIdentifier>(cities->objectAtIndex(0));
    EXPECT_EQ(nameOf(lyon.get()), "France|Rhone|Lyon");
    EXPECT_EQ(lyon->photoKeys()->keys(), (std::vector<Key>{1, 2}));
    EXPECT_EQ(std::string(lyon->tooltip()->UTF8String()), "Lyon");
    EXPECT_EQ(stats.photoIdentifiersForPhotos(&photos, false), cities);  // the cached list
}

TEST(LocationStatsHome, WithoutAKnownHomeOnlyTheFallbackAnswers) {
    // An empty home: no address book, no own card.
    const std::string home = fixtures::makeTempFolder("krhome");
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
    setenv("KR_DEFAULTS_ROOT", (home + "/defaults").c_str(), 1);
    EXPECT_FALSE(LocationStats::home());
    Ref<NSDictionary> fallback = LocationStats::homeWithFallback(true);
    ASSERT_TRUE(fallback);
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(fallback->objectForKey("latitude"_ns))->floatValue(), 37.318809509277344f);
    EXPECT_FLOAT_EQ(kr_cast<NSNumber>(fallback->objectForKey("longitude"_ns))->floatValue(), -122.02925109863281f);
    fixtures::removeTree(home);
}

}  // namespace

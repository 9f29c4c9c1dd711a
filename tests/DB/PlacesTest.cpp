// The library's own answers about places: names per language through a
// cache, the saved place around a position, the photos an update of the
// place service names, and lookups asked again for photos left waiting.
#include "DBTestSupport.h"

#include "DB/DBServices.h"
#include "SqDB/SqDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSBundle.h"

#include <cfloat>
#include <cmath>
#include <functional>
#include <vector>

namespace {

void makeLibrary(const DBTempDir &d, const std::function<void(SqDB &)> &fill) {
    SqDB db(d.path);
    ASSERT_TRUE(db.create());
    ASSERT_EQ(db.beginExclusiveTransaction(), 0);
    fill(db);
    ASSERT_EQ(db.endTransaction(), 0);
}

SqPlace *addPlace(SqDB &db, uint32_t key, int32_t locator) {
    SqPlace *place = SqPlaceCreate();
    SqPlaceSetPrimaryKey(place, key);
    SqPlaceSetRecordLocator(place, locator);
    EXPECT_TRUE(db.addPlace(place, false));
    return place;
}

SqPlaceName *addName(SqDB &db, uint32_t place, const char *language, const char *text) {
    SqPlaceName *name = SqPlaceNameCreate();
    EXPECT_TRUE(db.addPlaceName(name, false));
    SqPlaceNameSetPlace(name, place);
    SqPlaceNameSetLanguage(name, NSString::stringWithUTF8String(language));
    SqPlaceNameSetString(name, NSString::stringWithUTF8String(text));
    return name;
}

SqPhotoInfo *addPhoto(SqDB &db, double latitude, double longitude, uint32_t city = 0, int32_t waiting = 0) {
    SqPhotoInfo *photo = SqPhotoInfoCreate();
    db.addPhotoInfo(photo, false);
    SqPhotoInfoSetGpsLatitude(photo, latitude);
    SqPhotoInfoSetGpsLongitude(photo, longitude);
    SqPhotoInfoSetCity(photo, city);
    SqPhotoInfoSetNeedsLocationLookup(photo, waiting);
    return photo;
}

void addUserPlace(SqDB &db, uint32_t key, double latitude, double longitude, double radius) {
    SqUserPlace *place = SqUserPlaceCreate();
    SqUserPlaceSetPrimaryKey(place, key);
    SqUserPlaceSetLatitude(place, latitude);
    SqUserPlaceSetLongitude(place, longitude);
    SqUserPlaceSetRadius(place, radius);
    EXPECT_TRUE(db.addUserPlace(place, false));
}

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : "<nil>"; }

// The place subsystem's part as the store sees it: the photos handed over.
struct RecordingPlaces : DBPlaceCache {
    RecordingPlaces() { DBSetPlaceCache(this); }
    ~RecordingPlaces() override { DBSetPlaceCache(nullptr); }
    void reverseGeocodePhoto(KRPhotoInfo *photo) override { asked.push_back(photo->key()); }
    std::vector<uint32_t> asked;
};

}  // namespace

TEST(PlacesTest, NamesComeInTheLanguageAskedOrTheDefaultAndAreCached) {
    DBTempDir d;
    makeLibrary(d, [](SqDB &db) {
        SqPlace *lyon = addPlace(db, 12, 1);
        SqPlaceSetDefaultName(lyon, addName(db, 12, "en", "Lyons")->primaryKey);
        addName(db, 12, "fr", "Lyon");
        SqPlace *other = addPlace(db, 123, 2);
        SqPlaceSetDefaultName(other, addName(db, 123, "en", "Other")->primaryKey);
        addPlace(db, 7, 3);  // no name at all
    });
    TestStore store;
    ASSERT_TRUE(store->setRoot(d.ns()));
    store->beginWriteTransaction();
    EXPECT_EQ(text(store->localizedNameForPlaceKey(12, "fr"_ns)), "Lyon");
    EXPECT_EQ(text(store->localizedNameForPlaceKey(12, "de"_ns)), "Lyons");  // the default name
    EXPECT_EQ(text(store->localizedNameForPlace(store->sqDB()->placeForKey(123), "de"_ns)), "Other");
    EXPECT_EQ(text(store->localizedNameForPlaceKey(99, "de"_ns)), "");  // no such place
    EXPECT_EQ(text(store->localizedNameForPlaceKey(7, "de"_ns)), "");
    EXPECT_EQ(text(store->localizedNameForPlace(nullptr, "de"_ns)), "");

    // Names changed in the database keep their cached text until cleared.
    std::vector<SqPlaceName *> names;
    store->sqDB()->allPlaceNames(names);
    for (SqPlaceName *name : names) SqPlaceNameSetString(name, NSString::stringWithFormat("%@!", name->string));
    SqPlace *unnamed = store->sqDB()->placeForKey(7);
    SqPlaceSetDefaultName(unnamed, addName(*store->sqDB(), 7, "en", "Late")->primaryKey);
    EXPECT_EQ(text(store->localizedNameForPlaceKey(12, "de"_ns)), "Lyons");
    EXPECT_EQ(text(store->localizedNameForPlaceKey(123, "de"_ns)), "Other");
    EXPECT_EQ(text(store->localizedNameForPlaceKey(7, "de"_ns)), "Late");  // nothing was cached for it

    store->clearLocalizedNameForPlaceKey(12);  // every language of 12, nothing of 123
    EXPECT_EQ(text(store->localizedNameForPlaceKey(12, "de"_ns)), "Lyons!");
    EXPECT_EQ(text(store->localizedNameForPlaceKey(12, "fr"_ns)), "Lyon!");
    EXPECT_EQ(text(store->localizedNameForPlaceKey(123, "de"_ns)), "Other");
    store->clearLocalizedNameForPlaceKey(123, "fr"_ns);  // another language: still cached
    EXPECT_EQ(text(store->localizedNameForPlaceKey(123, "de"_ns)), "Other");
    store->clearLocalizedNameForPlace(store->sqDB()->placeForKey(123), "de"_ns);
    EXPECT_EQ(text(store->localizedNameForPlaceKey(123, "de"_ns)), "Other!");
    store->endTransaction();
}

TEST(PlacesTest, TheNearestSavedPlaceWhoseCircleHoldsThePosition) {
    DBTempDir d;
    // Along a meridian one degree of arc is 69.09 miles.
    const double mile = 1 / 69.09;
    makeLibrary(d, [&](SqDB &db) {
        addUserPlace(db, 1, 4 * mile, 0, 5);
        addUserPlace(db, 2, -6 * mile, 0, 10);
        addUserPlace(db, 3, -30 + 6 * mile, 0, 5);
        addUserPlace(db, 4, 48.2, 2.0, 3000.0);  // far-reaching
    });
    TestStore store;
    ASSERT_TRUE(store->setRoot(d.ns()));
    auto keyAt = [&](double latitude, double longitude) {
        SqUserPlace *place = store->closestUserPlaceToLatitude(latitude, longitude);
        return place ? uint32_t(place->primaryKey) : 0u;
    };
    EXPECT_EQ(keyAt(0, 0), 1u);          // 4 and 6 miles: both hold it, the nearer wins
    EXPECT_EQ(keyAt(-3 * mile, 0), 2u);  // 7 miles from the first
    EXPECT_EQ(keyAt(-30 + 2 * mile, 0), 3u);  // 4 miles, radius 5
    EXPECT_EQ(keyAt(-30, 0), 0u);             // 6 miles, radius 5
    EXPECT_EQ(keyAt(48.2, 2.0), 4u);          // its own centre (acos of just over 1)
    EXPECT_EQ(keyAt(FLT_MAX, FLT_MAX), 0u);   // no position: no place, however wide
    EXPECT_EQ(keyAt(NAN, 2.0), 0u);
}

TEST(PlacesTest, TheUpdateListReadsNumbersEachWithOneSeparator) {
    struct Case {
        const char *text;
        std::set<int32_t> ids;
    } cases[] = {
        {"11,0\n33", {11, 33}},
        {"11,,22", {11}},  // no number after the one separator: the list ends
        {" 5\n-7,", {5, -7}},
        {"", {}},
        {"x1", {}},
        {"99999999999,4", {4}},  // out of range: left out
    };
    for (const Case &c : cases) EXPECT_EQ(ImageDB::readGeocodeUpdateList(c.text), c.ids) << c.text;
}

TEST(PlacesTest, PhotosOfPlacesTheUpdateListNamesWaitForALookup) {
    DBTempDir d;
    ASSERT_TRUE(kr::fs::createDirectory(d.file("Resources"), true));
    const char list[] = "1001,0\n1003";
    ASSERT_TRUE(kr::fs::writeFile(d.file("Resources/GeocodeUpdateList.802.csv"), list, sizeof list - 1));
    NSBundle::setMainResourcesPath(NSString::stringWithUTF8String(d.file("Resources").c_str()));
    uint32_t first = 0, second = 0, third = 0, far = 0;
    makeLibrary(d, [&](SqDB &db) {
        addPlace(db, 1, 1001);
        addPlace(db, 2, 1002);
        addPlace(db, 3, 1003);
        first = uint32_t(addPhoto(db, 45, 4, 1)->primaryKey);
        second = uint32_t(addPhoto(db, 45, 4, 2)->primaryKey);
        third = uint32_t(addPhoto(db, 45, 4, 3)->primaryKey);
        far = uint32_t(addPhoto(db, FLT_MAX, FLT_MAX, 3)->primaryKey);  // no position
    });
    TestStore store;
    ASSERT_TRUE(store->setRoot(d.ns()));
    store->beginWriteTransaction();
    store->markPhotosNeedingReverseGeocodeUpgrade();
    auto state = [&](uint32_t key) { return store->sqDB()->photoInfoForKey(key)->needsLocationLookup; };
    EXPECT_EQ(state(first), 3);
    EXPECT_EQ(state(second), 0);
    EXPECT_EQ(state(third), 3);
    EXPECT_EQ(state(far), 0);
    store->endTransaction();
    NSBundle::setMainResourcesPath(nullptr);
}

TEST(PlacesTest, LookupsStartAgainForPhotosWaitingOrWithoutAPlace) {
    DBTempDir d;
    std::vector<uint32_t> expected;
    uint32_t unplaced = 0, markerWaiting = 0;
    makeLibrary(d, [&](SqDB &db) {
        addPlace(db, 1, 1001);
        expected.push_back(uint32_t(addPhoto(db, 45, 4, 1, 3)->primaryKey));  // placed, but asked again
        addPhoto(db, 45, 4, 1, 0);                                           // placed
        unplaced = uint32_t(addPhoto(db, 45, 4, 0, 0)->primaryKey);
        expected.push_back(unplaced);
        markerWaiting = uint32_t(addPhoto(db, FLT_MAX, FLT_MAX, 0, 1)->primaryKey);  // no position
        addPhoto(db, 45, 200, 0, 1);                                                // longitude out of range
    });
    RecordingPlaces places;
    TestStore store;
    ASSERT_TRUE(store->setRoot(d.ns()));
    store->resetNeedsLocationLookup();
    EXPECT_EQ(places.asked, expected);
    store->beginTransaction();
    EXPECT_EQ(store->sqDB()->photoInfoForKey(unplaced)->needsLocationLookup, 1);  // waiting now
    EXPECT_EQ(store->sqDB()->photoInfoForKey(markerWaiting)->needsLocationLookup, 1);
    store->endTransaction();
}

// Place assignments between photos or events and location dictionaries and
// geocoder hierarchies, on a real library database.
#include "Location/LocationCommon.h"
#include "Import/ICObject.h"
#include "model/KRImageServices.h"
#include "Utils/PlaceGeometry.h"
#include "LocationTestSupport.h"

#include <gtest/gtest.h>

#include <map>

namespace {

// A store that names its places from a table.
class NamingStore : public fixtures::FakeLibraryStore {
public:
    using FakeLibraryStore::FakeLibraryStore;
    Ref<NSString> localizedNameForPlace(SqPlace *place, const Ref<NSString> &) override {
        auto it = names.find(uint32_t(place->primaryKey));
        return it == names.end() ? nullptr : NSString::stringWithUTF8String(it->second);
    }
    std::map<uint32_t, std::string> names;
};

class LocationDictionaries : public places_test::EventLibrary<NamingStore> {
protected:
    void SetUp() override {
        EventLibrary::SetUp();
        store->beginWriteTransaction();
        photo = addPhoto(1, kNoPositionMarker, kNoPositionMarker);
        store->endTransaction();
    }
    Ref<GeoHierarchy> hierarchy(const std::string &entities) {
        return JSONParser::geoHierarchyWithJSONString(NSString::stringWithUTF8String("{\"con\":[" + entities + "]}"));
    }
    static std::string entity(int id, int type) {
        return "{\"id\":" + std::to_string(id) + ",\"typeid\":" + std::to_string(type) + ",\"label\":\"P" +
               std::to_string(id) + "\",\"code\":\"en\",\"ver\":1}";
    }
    uint32_t placeKey(int locator, int type) {
        std::string predicate = "recordLocator = " + std::to_string(locator) + " AND type = " + std::to_string(type);
        return store->sqDB()->firstPlaceKeyWhere(predicate.c_str());
    }

    KRPhotoInfo *photo = nullptr;
};

// A photo takes the second county kind before the first; an event takes the first.
TEST_F(LocationDictionaries, HierarchyCountiesForPhotoAndEvent) {
    auto h = hierarchy(entity(1, 1) + "," + entity(2, 2) + "," + entity(3, 48) + "," + entity(4, 4) + "," + entity(5, 16));
    store->beginWriteTransaction();
    LocationCommon::setLocationForPhoto(photo, h, nullptr, false);
    LocationCommon::setLocationForRoll(roll, h, nullptr, false);
    store->endTransaction();
    store->beginTransaction();
    EXPECT_EQ(photo->countyKeyOrEvent(false), placeKey(3, 48));
    EXPECT_EQ(roll->countyKey(), placeKey(4, 4));
    EXPECT_EQ(photo->countryKeyOrEvent(false), placeKey(1, 1));
    EXPECT_EQ(photo->cityKeyOrEvent(false), placeKey(5, 16));
    EXPECT_EQ(roll->cityKey(), placeKey(5, 16));
    EXPECT_NE(placeKey(5, 16), 0u);
    store->endTransaction();
}

TEST_F(LocationDictionaries, AHierarchyWithoutACityClearsThePhotosAndKeepsTheEvents) {
    store->beginWriteTransaction();
    LocationCommon::setLocationForPhoto(photo, hierarchy(entity(1, 1) + "," + entity(5, 16)), nullptr, false);
    LocationCommon::setLocationForRoll(roll, hierarchy(entity(1, 1) + "," + entity(5, 16)), nullptr, false);
    LocationCommon::setLocationForPhoto(photo, hierarchy(entity(9, 44)), nullptr, false);
    LocationCommon::setLocationForRoll(roll, hierarchy(entity(9, 44)), nullptr, false);
    store->endTransaction();
    store->beginTransaction();
    EXPECT_EQ(photo->cityKeyOrEvent(false), 0u);
    EXPECT_EQ(photo->countryKeyOrEvent(false), 0u);
    EXPECT_EQ(photo->oceanKeyOrEvent(false), placeKey(9, 44));
    EXPECT_EQ(roll->cityKey(), placeKey(5, 16));
    EXPECT_EQ(roll->oceanKey(), placeKey(9, 44));
    store->endTransaction();
}

TEST_F(LocationDictionaries, EmptyDictionaryClearsKeysAndSetsTheMarker) {
    store->beginWriteTransaction();
    SqPhotoInfoSetCity(photo->record(), 5);
    SqPhotoInfoSetGpsLatitude(photo->record(), 48.5);
    store->endTransaction();
    LocationCommon::setLocationForPhoto(photo, NSDictionary::dictionary());
    store->beginTransaction();
    EXPECT_EQ(photo->record()->city, 0u);
    EXPECT_EQ(photo->record()->gpsLatitude, kNoPositionMarker);
    EXPECT_EQ(photo->record()->gpsLongitude, kNoPositionMarker);
    store->endTransaction();
}

TEST_F(LocationDictionaries, NameFormOfAPhotoWithoutPosition) {
    store->beginWriteTransaction();
    store->names = {{7, "Kehl"}};
    SqPlace *place = SqPlaceCreate();
    SqPlaceSetPrimaryKey(place, 7);
    ASSERT_TRUE(store->sqDB()->addPlace(place, false));
    roll->setCityKey(7);
    store->endTransaction();
    store->beginTransaction();
    auto dict = LocationCommon::locationDictFromPhoto(photo);
    store->endTransaction();
    ASSERT_TRUE(dict);
    EXPECT_EQ(kr_cast<NSNumber>(dict->objectForKey("latitude"_ns))->doubleValue(), kNoPositionMarker);
    EXPECT_EQ(kr_cast<NSNumber>(dict->objectForKey("longitude"_ns))->doubleValue(), kNoPositionMarker);
    EXPECT_EQ(kr_cast<NSString>(dict->objectForKey("LocalityName"_ns))->UTF8String(), "Kehl");  // the event's city
    EXPECT_FALSE(dict->objectForKey("city id"_ns));                                            // not the photo's own
    EXPECT_EQ(kr_cast<NSString>(dict->objectForKey("CountryNameCode"_ns))->UTF8String(), "");
    EXPECT_EQ(kr_cast<NSNumber>(dict->objectForKey("image query"_ns))->intValue(), 1);
    EXPECT_FALSE(LocationCommon::locationDictFromPhoto(nullptr));
}

TEST_F(LocationDictionaries, ForeignKeyFormRoundTrip) {
    auto dict = NSMutableDictionary::dictionary();
    const std::pair<const char *, int> values[] = {{"OceanCode", 11}, {"CountryNameCode", 12}, {"AdministrativeAreaName", 13},
                                                   {"SubAdministrativeAreaName", 14}, {"LocalityName", 15},
                                                   {"neighborhood id", 16}, {"aoi id", 17}, {"poi id", 18},
                                                   {"user place id", 19}};
    for (auto [key, value] : values) dict->setObject(NSNumber::numberWithInt(value), NSString::stringWithUTF8String(key));
    dict->setObject(NSNumber::numberWithDouble(48.25), "latitude"_ns);
    dict->setObject("7.5"_ns, "longitude"_ns);  // a text is read through its number
    store->beginWriteTransaction();
    places_test::addPlaceRecords(store->sqDB(), 11, 18);  // the records the keys name
    SqUserPlace *saved = SqUserPlaceCreate();
    SqUserPlaceSetPrimaryKey(saved, 19);
    ASSERT_TRUE(store->sqDB()->addUserPlace(saved, false));
    LocationCommon::assignLocationForiegnKeyDict(dict, photo);
    LocationCommon::assignLocationDict(dict, roll);
    auto back = LocationCommon::locationForiegnKeyDictFromPhoto(photo);
    auto event = LocationCommon::locationDictFromRoll(roll);
    store->endTransaction();
    auto number = [](const Ref<NSDictionary> &d, const char *key) {
        auto n = kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key)));
        return n ? n->intValue() : -1;
    };
    for (auto [key, value] : values) {
        EXPECT_EQ(number(back, key), value) << key;
        EXPECT_EQ(number(event, key), value) << key;
    }
    EXPECT_DOUBLE_EQ(kr_cast<NSNumber>(back->objectForKey("longitude"_ns))->doubleValue(), 7.5);
    EXPECT_EQ(number(event, "city id"), 15);
    EXPECT_EQ(kr_cast<NSString>(event->objectForKey("image query"_ns))->UTF8String(), "Event 8");
    EXPECT_FALSE(event->objectForKey("radius"_ns));
    EXPECT_FALSE(back->objectForKey("ocean id"_ns));
}

// Image metadata with a GPS position of its own.
class PositionedMetadata : public KRImageMetadata {
public:
    double gpsLatitude() const override { return 45.5; }
    double gpsLongitude() const override { return 6.25; }
};

class UserPlaces : public LocationDictionaries {
protected:
    void addSavedPlace() {
        store->beginWriteTransaction();
        places_test::addPlaceRecords(store->sqDB(), 1, 8);
        SqUserPlace *saved = SqUserPlaceCreate();
        SqUserPlaceSetPrimaryKey(saved, 5);
        SqUserPlaceSetLatitude(saved, 48.2);
        SqUserPlaceSetLongitude(saved, 2.0);
        SqUserPlaceSetRadius(saved, 3.0);
        SqUserPlaceSetCountry(saved, 1);
        SqUserPlaceSetCity(saved, 4);
        ASSERT_TRUE(store->sqDB()->addUserPlace(saved, false));
        store->endTransaction();
    }
};

TEST_F(UserPlaces, ASavedPlaceGivesPositionAndKeys) {
    addSavedPlace();
    LocationCommon::setLocationForPhoto(photo, 5u);
    LocationCommon::setLocationForRoll(roll, 5u);
    store->beginTransaction();
    EXPECT_EQ(photo->record()->namedPlace, 5u);
    EXPECT_DOUBLE_EQ(photo->record()->gpsLatitude, 48.2);
    EXPECT_EQ(photo->cityKeyOrEvent(false), 4u);
    EXPECT_EQ(photo->countryKeyOrEvent(false), 1u);
    EXPECT_EQ(roll->namedPlaceKey(), 5u);
    EXPECT_FLOAT_EQ(roll->locationRadius(), 3.0f);
    EXPECT_EQ(roll->cityKey(), 4u);
    store->endTransaction();
}

TEST_F(UserPlaces, AKeyNamingNoSavedPlaceChangesNothing) {
    addSavedPlace();
    LocationCommon::setLocationForRoll(roll, 5u);
    LocationCommon::setLocationForRoll(roll, 77u);
    LocationCommon::setLocationForPhoto(photo, 77u);
    store->beginTransaction();
    EXPECT_EQ(roll->namedPlaceKey(), 5u);
    EXPECT_EQ(roll->cityKey(), 4u);
    EXPECT_EQ(photo->record()->gpsLatitude, kNoPositionMarker);
    store->endTransaction();
}

TEST_F(UserPlaces, ClearingRestoresTheMetadataPosition) {
    addSavedPlace();
    LocationCommon::setLocationForPhoto(photo, 5u);
    store->beginWriteTransaction();
    photo->setUserData(makeRef<PositionedMetadata>(), false, false);
    LocationCommon::setLocationForPhoto(photo, 0u);
    store->endTransaction();
    store->beginTransaction();
    EXPECT_EQ(photo->record()->namedPlace, 0u);
    EXPECT_EQ(photo->cityKeyOrEvent(false), 0u);
    EXPECT_DOUBLE_EQ(photo->record()->gpsLatitude, 45.5);
    EXPECT_DOUBLE_EQ(photo->record()->gpsLongitude, 6.25);
    store->endTransaction();
}

}  // namespace

namespace {

// A device photo's object keeps what a lookup does not give only when asked to.
TEST_F(LocationDictionaries, ADevicePhotosObjectTakesNameCityAndState) {
    struct Case {
        const char *name;
        bool withName, withCity, preserve;
        const char *expectedName, *expectedCity, *expectedState;
    };
    const Case cases[] = {
        {"all given", true, true, true, "Harbour", "Kehl", "Baden-Wurttemberg"},
        {"missing kept", false, false, true, "old name", "old city", "Baden-Wurttemberg"},
        {"missing cleared", false, false, false, "(nil)", "(nil)", "Baden-Wurttemberg"},
    };
    auto text = [](const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto device = makeRef<ICObject>();
        device->setLocationName("old name"_ns);
        device->setLocationCity("old city"_ns);
        device->setLocationState("old state"_ns);
        store->beginWriteTransaction();
        photo->setCameraImage(device);
        store->endTransaction();
        auto dict = NSMutableDictionary::dictionary();
        if (c.withCity) dict->setObject("Kehl"_ns, "LocalityName"_ns);
        dict->setObject("Baden-Wurttemberg"_ns, "AdministrativeAreaName"_ns);
        LocationCommon::setLocationForDevicePhoto(photo, dict, c.withName ? "Harbour"_ns : nullptr, c.preserve);
        EXPECT_EQ(text(device->locationName()), c.expectedName);
        EXPECT_EQ(text(device->locationCity()), c.expectedCity);
        EXPECT_EQ(text(device->locationState()), c.expectedState);
    }
    LocationCommon::setLocationForDevicePhoto(nullptr, nullptr, nullptr, false);  // nothing to write
}

}  // namespace

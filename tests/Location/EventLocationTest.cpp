// An event's places from its photos' predominant places, and its centre and
// radius from their positions.
#include "Location/LocationCommon.h"
#include "Utils/PlaceGeometry.h"
#include "LocationTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

struct PhotoSpec {
    double lat, lon;
    uint32_t country, province, city;
};

class EventLocation : public places_test::EventLibrary<> {
protected:
    void SetUp() override {
        EventLibrary::SetUp();
        store->beginWriteTransaction();
        places_test::addPlaceRecords(store->sqDB(), 1, 40);
        store->endTransaction();
    }
    void addPhotos(const std::vector<PhotoSpec> &specs) {
        store->beginWriteTransaction();
        for (const PhotoSpec &s : specs) {
            KRPhotoInfo *p = addPhoto(++lastKey, s.lat, s.lon);
            SqPhotoInfoSetCountry(p->record(), s.country);
            SqPhotoInfoSetProvince(p->record(), s.province);
            SqPhotoInfoSetCity(p->record(), s.city);
            roll->insertPhoto(p, false, -1, false, false);
        }
        store->endTransaction();
    }
    std::vector<PhotoSpec> repeat(size_t n, PhotoSpec spec) { return std::vector<PhotoSpec>(n, spec); }
    void determine() { LocationCommon::determineLocationForEvent(roll, new KRPhotoList(roll, 0, -1)); }
    void bounds() {
        store->beginWriteTransaction();
        LocationCommon::recomputeLocationBoundsForEvent(roll);
        store->endTransaction();
    }

    uint32_t lastKey = 0;
};

TEST_F(EventLocation, NineOfTenIsPredominantEightIsNot) {
    addPhotos(repeat(9, {48, 7, 1, 0, 0}));
    addPhotos({{48, 7, 2, 0, 0}});
    determine();
    store->beginTransaction();
    EXPECT_EQ(roll->countryKey(), 1u);
    store->endTransaction();
}

TEST_F(EventLocation, EightOfTenLeavesTheEventsCountry) {
    store->beginWriteTransaction();
    roll->setCountryKey(3);
    store->endTransaction();
    addPhotos(repeat(8, {48, 7, 1, 0, 0}));
    addPhotos(repeat(2, {48, 7, 2, 0, 0}));
    determine();
    store->beginTransaction();
    EXPECT_EQ(roll->countryKey(), 3u);
    store->endTransaction();
}

TEST_F(EventLocation, WithoutPositionsTheMostFrequentWins) {
    const double m = kNoPositionMarker;
    addPhotos(repeat(3, {m, m, 1, 0, 0}));
    addPhotos(repeat(2, {m, m, 2, 0, 0}));
    determine();
    store->beginTransaction();
    EXPECT_EQ(roll->countryKey(), 1u);
    store->endTransaction();
}

TEST_F(EventLocation, CitiesSplitSixToFourKeepTheEventsCity) {
    store->beginWriteTransaction();
    roll->setCityKey(30);
    store->endTransaction();
    addPhotos(repeat(6, {48, 7, 1, 5, 10}));
    addPhotos(repeat(4, {48, 7, 1, 5, 11}));
    determine();
    store->beginTransaction();
    EXPECT_EQ(roll->countryKey(), 1u);
    EXPECT_EQ(roll->provinceKey(), 5u);
    EXPECT_EQ(roll->cityKey(), 30u);
    store->endTransaction();
}

TEST_F(EventLocation, APhotoWaitingForALookupStopsTheEvent) {
    addPhotos(repeat(3, {48, 7, 1, 0, 0}));
    store->beginWriteTransaction();
    roll->photoAtIndex(1)->setNeedsLocationLookup(1);
    store->endTransaction();
    LocationCommon::determineLocationForEventIfNecessary(roll);
    store->beginTransaction();
    EXPECT_EQ(roll->countryKey(), 0u);
    store->endTransaction();
}

TEST_F(EventLocation, BoundsOfLatitudes) {
    addPhotos({{10, 5, 0, 0, 0}, {20, 5, 0, 0, 0}, {15, 5, 0, 0, 0}});
    bounds();
    store->beginTransaction();
    EXPECT_FLOAT_EQ(roll->locationLatitude(), 15);
    EXPECT_FLOAT_EQ(roll->locationLongitude(), 5);
    EXPECT_NEAR(roll->locationRadius(), 10 * 69.09, 0.01);
    store->endTransaction();
}

// Shifted longitudes alone put photos beside the prime meridian at 180.
TEST_F(EventLocation, BoundsTakeTheShorterSpan) {
    addPhotos({{51.5, 0.1, 0, 0, 0}, {51.5, -0.1, 0, 0, 0}});
    bounds();
    store->beginTransaction();
    EXPECT_NEAR(roll->locationLongitude(), 0, 1e-5);
    EXPECT_FLOAT_EQ(roll->locationLatitude(), 51.5);
    EXPECT_NEAR(roll->locationRadius(), 8.60, 0.005);
    store->endTransaction();
}

TEST_F(EventLocation, BoundsAcrossTheDateLine) {
    addPhotos({{0, 179, 0, 0, 0}, {0, -179, 0, 0, 0}});
    bounds();
    store->beginTransaction();
    EXPECT_FLOAT_EQ(roll->locationLongitude(), 180);
    EXPECT_NEAR(roll->locationRadius(), 2 * 69.09, 0.01);
    store->endTransaction();
}

TEST_F(EventLocation, AnEventWithoutPositionsKeepsItsLocation) {
    store->beginWriteTransaction();
    roll->setLocationLatitude(12);
    roll->setLocationLongitude(34);
    store->endTransaction();
    addPhotos({{kNoPositionMarker, kNoPositionMarker, 1, 0, 0}, {NAN, 3, 0, 0, 0}});
    bounds();
    store->beginTransaction();
    EXPECT_FLOAT_EQ(roll->locationLatitude(), 12);
    EXPECT_FLOAT_EQ(roll->locationLongitude(), 34);
    KRPhotoList list(roll, 0, -1);
    EXPECT_FALSE(LocationCommon::gpsDataExistsForPhotos(&list));
    store->endTransaction();
}

}  // namespace

// Map areas around a point; the expected rectangles worked out by hand: half
// height = radius / 68.9100652 miles per degree of latitude, half width =
// radius / (cos(latitude) * 111.325 / 1.609344) miles per degree of longitude.
TEST(LocationCommonMapRect, RadiusInMilesAroundAPoint) {
    struct Case {
        const char *what;
        double longitude, latitude;
        float radius;
        double x, y, width, height;
    } cases[] = {
        {"one degree of latitude at the equator", 10, 0, 68.9100652f, 9.0038177, -1.0, 1.9923647, 2.0},
        {"100 miles at 45 degrees", -2.5, 45, 100, -4.5444250, 43.5488332, 4.0888500, 2.9023336},
        {"15 miles around Paris", 2.35, 48.85, 15, 2.0204662, 48.6323250, 0.6590677, 0.4353500},
        {"at 60 degrees a degree of longitude is half as long", 20, 60, 34.4550326f, 19.0038177, 59.5, 1.9923647, 1.0},
        {"no radius", -70, -33, 0, -70, -33, 0, 0},
    };
    for (const Case &c : cases) {
        NSRect r = LocationCommon::mapRectCenteredOnCoordinate(NSMakePoint(c.longitude, c.latitude), c.radius);
        EXPECT_NEAR(r.origin.x, c.x, 1e-4) << c.what;
        EXPECT_NEAR(r.origin.y, c.y, 1e-4) << c.what;
        EXPECT_NEAR(r.size.width, c.width, 1e-4) << c.what;
        EXPECT_NEAR(r.size.height, c.height, 1e-4) << c.what;
    }
}

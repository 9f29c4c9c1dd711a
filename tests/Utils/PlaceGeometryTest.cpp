#include "Utils/PlaceGeometry.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

TEST(PlaceGeometry, DistanceOfOneDegreeOfArcIs6909Miles) {
    EXPECT_NEAR(PlaceDistanceMiles(0, 0, 0, 1), 69.09, 1e-9);
    EXPECT_NEAR(PlaceDistanceMiles(0, 0, 1, 0), 69.09, 1e-9);
}

// sin²+cos² of 48.2° sums a rounding step above 1: without the clamp acos gives NaN.
TEST(PlaceGeometry, IdenticalPositionsAreZeroMilesApart) {
    for (double lat : {48.2, 0.0, -33.8568, 89.9, 51.5})
        for (double lon : {2.0, 0.1, 151.2153, -179.99}) {
            double d = PlaceDistanceMiles(lat, lon, lat, lon);
            EXPECT_FALSE(std::isnan(d)) << lat << ", " << lon;
            EXPECT_EQ(d, 0.0) << lat << ", " << lon;
        }
}

TEST(PlaceGeometry, MercatorNorthing) {
    EXPECT_EQ(MercatorYFromLatitude(90), MercatorYFromLatitude(89.5));
    EXPECT_EQ(MercatorYFromLatitude(-90), MercatorYFromLatitude(-89.5));
    EXPECT_NEAR(MercatorYFromLatitude(0), 0.0, 1e-9);
    // The WGS 84 ellipsoidal northing of 45 degrees (hand computation of the formula).
    EXPECT_NEAR(MercatorYFromLatitude(45), 5591295.9185, 1e-3);
    EXPECT_EQ(MercatorYFromLatitudeF(90), MercatorYFromLatitudeF(89.5f));
    EXPECT_NEAR(MercatorYFromLatitudeF(45), float(MercatorYFromLatitude(45)), 1.0f);
}

TEST(PlaceGeometry, InverseNorthing) {
    EXPECT_NEAR(LatitudeFromMercatorY(0), 0.0, 1e-12);
    for (double lat : {45.0, -33.0, 80.0, 10.5})
        EXPECT_NEAR(LatitudeFromMercatorY(MercatorYFromLatitude(lat)), lat, 1e-7) << lat;
}

TEST(PlaceGeometry, Easting) {
    EXPECT_NEAR(MercatorXFromLongitude(180), M_PI * 6378137, 1e-6);
    EXPECT_NEAR(LongitudeFromMercatorX(MercatorXFromLongitude(-73.5)), -73.5, 1e-12);
}

TEST(PlaceGeometry, MapRectAroundAPoint) {
    NSRect r = PlaceMapRectCenteredOnCoordinate(NSMakePoint(10, 0), 68.9100652f);
    EXPECT_NEAR(r.origin.y, -1.0, 1e-5);
    EXPECT_NEAR(r.size.height, 2.0, 1e-5);
    double dLon = 68.9100652 / (111.325 / 1.609344);
    EXPECT_NEAR(r.origin.x, 10 - dLon, 1e-4);
    EXPECT_NEAR(r.size.width, 2 * dLon, 1e-4);
}

// cos(90°) in float is -4.4e-8: the half-width was a huge negative number.
TEST(PlaceGeometry, MapRectAtThePoleIsCappedAtHalfTheWorld) {
    for (float lat : {90.0f, -90.0f, 89.9999999f}) {
        NSRect r = PlaceMapRectCenteredOnCoordinate(NSMakePoint(20, lat), 100);
        EXPECT_GE(r.size.width, 0.0f) << lat;
        EXPECT_LE(r.size.width, 360.0f) << lat;
        EXPECT_NEAR(r.origin.x, 20 - r.size.width / 2, 1e-3) << lat;
    }
    EXPECT_FLOAT_EQ(PlaceMapRectCenteredOnCoordinate(NSMakePoint(20, 90), 100).size.width, 360.0f);
}

TEST(PlaceGeometry, LocationAlongLatitude) {
    NSPoint p = PlaceLocationAlongLatitude(69.17f, NSMakePoint(5, 0));
    EXPECT_NEAR(p.x, 5 + 69.17 / (111.32 / 1.609344), 1e-4);
    EXPECT_EQ(p.y, 0.0f);
}

TEST(PlaceGeometry, PixelOfLongitudeAcrossTheDateLine) {
    NSRect bounds = NSMakeRect(170, -10, 20, 20), frame = NSMakeRect(0, 0, 400, 300);
    NSPoint p = PlacePixelCoordinatesForGPSLocation(NSMakePoint(-180, 0), bounds, frame);
    EXPECT_NEAR(p.x, 200, 1e-3);
    EXPECT_NEAR(p.y, 150, 1e-3);  // the equator halfway up a symmetric map
    NSPoint invalid = PlacePixelCoordinatesForGPSLocation(NSMakePoint(0, 91), bounds, frame);
    EXPECT_EQ(invalid.x, FLT_MAX);
    EXPECT_EQ(invalid.y, FLT_MAX);
}

TEST(PlaceGeometry, PixelsAndCoordinatesRoundTrip) {
    NSRect bounds = NSMakeRect(-10, 40, 30, 15), frame = NSMakeRect(0, 0, 800, 600);
    NSPoint pixel = PlacePixelCoordinatesForGPSLocation(NSMakePoint(2.35f, 48.85f), bounds, frame);
    NSPoint back = PlaceGPSCoordinatesForPixelLocation(pixel, bounds, frame);
    EXPECT_NEAR(back.x, 2.35, 1e-3);
    EXPECT_NEAR(back.y, 48.85, 1e-3);
}

TEST(PlaceGeometry, LatLngStrings) {
    struct Case {
        const char *text;
        float lat, lng;
    } cases[] = {{"48.5, 7.8", 48.5f, 7.8f}, {"", 0, 0}, {"12.25", 12.25f, 0}, {"-1,2,3", -1, 2}, {" 3 , -4.5", 3, -4.5f}};
    for (const Case &c : cases) {
        float lat = -99, lng = -99;
        PlaceStringToLatLng(c.text, &lat, &lng);
        EXPECT_FLOAT_EQ(lat, c.lat) << c.text;
        EXPECT_FLOAT_EQ(lng, c.lng) << c.text;
    }
}

TEST(PlaceGeometry, ISO6709) {
    struct Case {
        const char *text;
        bool ok;
        double lat, lng;
    } cases[] = {
        {"+40.7500-073.9833/", true, 40.75, -73.9833},
        {"+4045-07359/", true, 40.75, -(73 + 59 / 60.0)},
        {"+40-073", true, 40, -73},
        {"-334541+1511258/", true, -(33 + 45 / 60.0 + 41 / 3600.0), 151 + 12 / 60.0 + 58 / 3600.0},
        {"+48.5745+007.8155+140.000/", true, 48.5745, 7.8155},
        {"+40.75-073.98CRSWGS_84/", true, 40.75, -73.98},
        {"++40-073", false, 0, 0},
        {"+040-073", false, 0, 0},
        {"+40+73", false, 0, 0},
        {"40-073", false, 0, 0},
        {"+40", false, 0, 0},
        {"", false, 0, 0},
    };
    for (const Case &c : cases) {
        float lat = -99, lng = -99;
        EXPECT_EQ(ParseISO6709Location(c.text, &lat, &lng), c.ok) << c.text;
        EXPECT_NEAR(lat, c.lat, 1e-4) << c.text;
        EXPECT_NEAR(lng, c.lng, 1e-4) << c.text;
    }
    EXPECT_TRUE(ParseISO6709Location("+40-073", nullptr, nullptr));
}

TEST(PlaceGeometry, ItemLabels) {
    EXPECT_STREQ(PlaceItemLabelForIndex(0), "A");
    EXPECT_STREQ(PlaceItemLabelForIndex(9), "J");
    EXPECT_STREQ(PlaceItemLabelForIndex(12), "C");
}

}  // namespace

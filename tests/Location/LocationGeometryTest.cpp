// The places code's geometry under the names the views call, against values
// worked out by hand (python, math module) from the formulas.
#include "Location/LocationCommon.h"
#include "Utils/PlaceGeometry.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(LocationGeometry, DistancesInMiles) {
    struct Case { double lat1, lng1, lat2, lng2, miles; };
    const Case cases[] = {
        {0, 0, 0, 1, 69.09},          // one degree of arc
        {0, 0, 1, 0, 69.09},
        {0, 0, 0, 90, 90 * 69.09},    // a quarter of the equator
        {45, 10, 45, 10, 0},
        {90, 0, -90, 0, 180 * 69.09}, // pole to pole
    };
    for (const Case &c : cases)
        EXPECT_NEAR(LocationCommon::distanceFrom(c.lat1, c.lng1, c.lat2, c.lng2), c.miles, 1e-3)
            << c.lat1 << "," << c.lng1 << " -> " << c.lat2 << "," << c.lng2;
}

TEST(LocationGeometry, DistanceEastAlongALatitude) {
    // At 60 degrees a degree of longitude is cos(60) * 111.32 / 1.609344 = 34.5855 miles.
    NSPoint p = LocationCommon::locationAlongLatitudeOfGivenDistance(20, NSMakePoint(10, 60));
    EXPECT_NEAR(p.x, 10.578277, 1e-4);
    EXPECT_EQ(p.y, 60);
    p = LocationCommon::locationAlongLatitudeOfGivenDistance(69.1711, NSMakePoint(-5, 0));
    EXPECT_NEAR(p.x, -4.0, 1e-4);
}

TEST(LocationGeometry, MapPixelsAndCoordinates) {
    const NSRect bounds = NSMakeRect(-10, 10, 40, 40);  // west -10, south 10, to 30 E and 50 N
    const NSRect frame = NSMakeRect(300, 300, 200, 100);  // only its size counts
    struct Case { NSPoint pixel; double lng, lat; };
    const Case cases[] = {
        {{0, 0}, -10, 9.999994},
        {{50, 50}, 0, 32.146693},
        {{200, 100}, 30, 49.999991},
    };
    for (const Case &c : cases) {
        NSPoint g = LocationCommon::gpsCoordinatesForPixelLocation(c.pixel, bounds, frame);
        EXPECT_NEAR(g.x, c.lng, 1e-4) << c.pixel.x;
        EXPECT_NEAR(g.y, c.lat, 1e-4) << c.pixel.y;
    }
    // Latitude 30 lies 44.7623 % of the way up the Mercator span from 10 to 50.
    NSPoint px = LocationCommon::pixelCoordinatesForGPSLocation(NSMakePoint(10, 30), bounds, frame);
    EXPECT_NEAR(px.x, 100, 1e-3);
    EXPECT_NEAR(px.y, 44.762291, 1e-3);
    // Bounds across the date line: -180 counts as 180, the frame's middle.
    px = LocationCommon::pixelCoordinatesForGPSLocation(NSMakePoint(-180, 10), NSMakeRect(170, 0, 20, 20), frame);
    EXPECT_NEAR(px.x, 100, 1e-3);
    for (NSPoint bad : {NSMakePoint(0, 91), NSMakePoint(181, 0), NSMakePoint(0, -90.5)}) {
        px = LocationCommon::pixelCoordinatesForGPSLocation(bad, bounds, frame);
        EXPECT_EQ(px.x, 3.4028234663852886e38);
        EXPECT_EQ(px.y, 3.4028234663852886e38);
    }
}

TEST(LocationGeometry, LatitudeAndLongitudeText) {
    struct Case { const char *text; float lat, lng; };
    const Case cases[] = {
        {"40.75,-73.98", 40.75f, -73.98f},
        {"48.5, 7.8", 48.5f, 7.8f},
        {"1,2,3", 1, 2},  // only up to the second comma
        {"12", 12, 0},    // a missing part is 0
        {"", 0, 0},
    };
    for (const Case &c : cases) {
        float lat = -1, lng = -1;
        LocationCommon::stringToLatLng(NSString::stringWithUTF8String(c.text), &lat, &lng);
        EXPECT_FLOAT_EQ(lat, c.lat) << c.text;
        EXPECT_FLOAT_EQ(lng, c.lng) << c.text;
    }
    float lat = -1, lng = -1;
    LocationCommon::stringToLatLng(nullptr, &lat, &lng);
    EXPECT_EQ(lat, 0);
    EXPECT_EQ(lng, 0);
}

}  // namespace

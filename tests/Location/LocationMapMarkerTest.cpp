// Map pins: their rectangles, radius and orders.
#include "Location/LocationMapMarker.h"

#include <gtest/gtest.h>

namespace {

std::vector<double> parts(NSRect r) { return {r.origin.x, r.origin.y, r.size.width, r.size.height}; }

TEST(MapMarker, TheHeadAndItsTopFollowThePinsRectangle) {
    auto marker = makeRef<LocationMapMarker>(NSMakePoint(7, 48), -3, "A"_ns, 2, 0);
    EXPECT_EQ(marker->radius(), 0);  // a negative radius becomes 0
    marker->setMarkerRect(NSMakeRect(100, 200, 32, 39));
    EXPECT_EQ(parts(marker->hitRect()), (std::vector<double>{110, 211, 14, 28}));
    EXPECT_EQ(parts(marker->overlapRect()), (std::vector<double>{110, 225, 14, 14}));
    // Laid out for a pixel position: the icon's bottom centre 2 points below it.
    marker->updateMarkerRectForTargetPoint(NSMakePoint(50, 60));
    const NSSize icon = LocationMapMarker::iconSize();
    EXPECT_EQ(parts(marker->markerRect()), (std::vector<double>{50 - icon.width / 2, 58, icon.width, icon.height}));
}

TEST(MapMarker, NorthFirstAndNearerTheSeedFirst) {
    auto north = makeRef<LocationMapMarker>(NSMakePoint(0, 10), 0, nullptr, 4, 0);
    auto south = makeRef<LocationMapMarker>(NSMakePoint(0, -10), 0, nullptr, 4, 1);
    EXPECT_EQ(north->sortMarkerNorthToSouth(south.get()), NSOrderedAscending);
    EXPECT_EQ(south->sortMarkerNorthToSouth(north.get()), NSOrderedDescending);
    EXPECT_EQ(north->sortMarkerNorthToSouth(north.get()), NSOrderedSame);
    auto seed = makeRef<LocationMapMarker>(NSMakePoint(0, 9), 0, nullptr, 4, 2);
    EXPECT_EQ(north->sortMarkerByDistanceFromSeed(south.get(), seed.get()), NSOrderedAscending);
}

}  // namespace

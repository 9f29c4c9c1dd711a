// Map pins: their rectangles, radius, orders, pin image and the photos of
// their place.
#include "Location/AsyncLocationLookupMgr.h"
#include "Location/LocationMapMarker.h"
#include "Location/LocationStats.h"

#include "LocationTestSupport.h"

#include "platform/Graphics/NSImage.h"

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

// The pin art fits the pin's geometry: 32 by 39, its head filling the top of
// the hit rectangle (10 points in, 14 wide, the top 14 rows), its tip at the
// bottom centre, clear corners; the shadow falls to the right of the tip.
TEST(MapMarker, ThePinArtHasItsHeadWhereThePinIsHitAndItsTipAtTheBottomCentre) {
    struct Pin {
        const char *name;
        bool gold;
    };
    const auto pixel = [](const Ref<NSImage> &image, size_t x, size_t yFromTop) {
        uint8_t argb[4] = {0, 0, 0, 0};
        KRImageGetPixelARGB(image->cgImage(), x, yFromTop, argb);
        return std::vector<int>{argb[0], argb[1], argb[2], argb[3]};
    };
    for (const Pin &pin : {Pin{"map-pinMd-red.png", false}, Pin{"map-pinMd-gold.png", true}}) {
        SCOPED_TRACE(pin.name);
        Ref<NSImage> art = NSImage::imageNamed(NSString::stringWithUTF8String(pin.name));
        ASSERT_TRUE(art) << "the art is generated into the resources";
        EXPECT_EQ(art->size(), NSMakeSize(32, 39));
        auto marker = makeRef<LocationMapMarker>(NSMakePoint(7, 48), 0, "A"_ns, pin.gold ? 1 : 2, 0);
        marker->setMarkerRect(NSMakeRect(0, 0, 32, 39));
        EXPECT_EQ(marker->icon().get(), art.get());
        // The overlap rectangle's centre (17, 32 up) is the head, opaque in the pin's colour.
        const NSRect top = marker->overlapRect();
        const std::vector<int> head = pixel(art, size_t(NSMidX(top)), size_t(39 - NSMidY(top)));
        EXPECT_EQ(head[0], 255);
        EXPECT_GT(head[1], 150);
        if (pin.gold)
            EXPECT_GT(head[2], 120);
        else
            EXPECT_LT(head[2], 80);
        EXPECT_GT(pixel(art, 15, 38)[0] + pixel(art, 16, 38)[0], 255) << "the tip";
        for (size_t x : {size_t(0), size_t(31)})
            for (size_t y : {size_t(0), size_t(38)}) EXPECT_EQ(pixel(art, x, y)[0], 0) << x << ", " << y;
    }
    Ref<NSImage> shadow = NSImage::imageNamed("map-pinMd-shadow.png"_ns);
    ASSERT_TRUE(shadow);
    EXPECT_GT(pixel(shadow, 26, 31)[0], 40) << "right of the tip";
    EXPECT_EQ(pixel(shadow, 6, 31)[0], 0) << "left of the tip";
}

// The zoom button's art, generated into the resources, comes with the pins'
// class images: the same size in both looks, brighter and opaque under the
// pointer, its rounded corners clear.
TEST(MapMarker, TheZoomButtonArtComesWithThePinsInItsNormalAndRolloverLooks) {
    auto marker = makeRef<LocationMapMarker>(NSMakePoint(7, 48), 0, "A"_ns, 2, 0);
    const auto pixel = [](const Ref<NSImage> &image, size_t x, size_t yFromTop) {
        uint8_t argb[4] = {0, 0, 0, 0};
        KRImageGetPixelARGB(image->cgImage(), x, yFromTop, argb);
        return std::vector<int>{argb[0], argb[1], argb[2], argb[3]};
    };
    Ref<NSImage> normal = LocationMapMarker::zoomButtonImage(false), rollover = LocationMapMarker::zoomButtonImage(true);
    ASSERT_TRUE(normal) << "the art is generated into the resources";
    ASSERT_TRUE(rollover);
    EXPECT_EQ(normal.get(), NSImage::imageNamed("MapZoom-Normal.png"_ns).get());
    EXPECT_EQ(rollover.get(), NSImage::imageNamed("MapZoom-Rollover.png"_ns).get());
    for (const Ref<NSImage> &art : {normal, rollover}) {
        EXPECT_EQ(art->size(), NSMakeSize(17, 18));
        for (size_t x : {size_t(0), size_t(16)})
            for (size_t y : {size_t(0), size_t(17)}) EXPECT_LT(pixel(art, x, y)[0], 64) << x << ", " << y;
    }
    // The face beside the lens: lighter and opaque under the pointer.
    const std::vector<int> face = pixel(normal, 2, 16), lit = pixel(rollover, 2, 16);
    EXPECT_EQ(lit[0], 255);
    EXPECT_LT(face[0], 255);
    EXPECT_GT(face[0], 160);
    for (int channel = 1; channel < 4; ++channel) EXPECT_GT(lit[channel], face[channel]) << channel;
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

TEST(MapMarker, APlaceGivesThePinItsFirstPhotoAndSkimmingPicksByShareOfTheStrip) {
    places_test::PhotoShelf library({11, 12, 13, 14});
    AsyncLocationLookupMgr::sharedManager()->setCurrentLibrary(&library);
    auto place = LocationIdentifier::initWithLevelType(3, LocationIdentifier::kCityType, "Kehl"_ns);
    for (Key key : {11, 12, 13, 14}) place->addPhotoKey(key);
    auto marker = makeRef<LocationMapMarker>(NSMakePoint(7.8, 48.6), 0, "A"_ns, 2, 0);
    marker->setLocationIdentifier(place);
    EXPECT_EQ(marker->identifier(), place.get());
    ASSERT_TRUE(marker->photoInfo());
    EXPECT_EQ(marker->photoInfo()->key(), 11u);
    marker->setSkimmableImageAtPoint(60);  // no strip yet: nothing changes
    EXPECT_EQ(marker->photoInfo()->key(), 11u);
    marker->setPhotoRect(NSMakeRect(200, 40, 100, 20));
    // Four photos over 100 points: 0..24 the first, 25..49 the second, and so on.
    const std::vector<std::pair<float, uint32_t>> cases = {{0, 11}, {24.9f, 11}, {25, 12}, {60, 13}, {99.9f, 14}};
    for (const auto &[x, key] : cases) {
        marker->setSkimmableImageAtPoint(x);
        EXPECT_EQ(marker->photoInfo()->key(), key) << "at " << x;
    }
    // Without photos the pin keeps none.
    auto empty = makeRef<LocationMapMarker>(NSMakePoint(0, 0), 0, "B"_ns, 2, 1);
    empty->setLocationIdentifier(LocationIdentifier::initWithLevelType(3, LocationIdentifier::kCityType, "X"_ns));
    EXPECT_EQ(empty->photoInfo(), nullptr);
    AsyncLocationLookupMgr::sharedManager()->setCurrentLibrary(nullptr);
}

TEST(MapMarker, ADescriptionNamesTypeLabelIndexAndShownPosition) {
    auto marker = makeRef<LocationMapMarker>(NSMakePoint(7.5, 48.25), 0, "C"_ns, 4, 2);
    EXPECT_EQ(marker->description()->UTF8String(),
                 "Map Marker: type=4, label=C, index=2, momentaryLocation={7.5, 48.25}");
}

}  // namespace

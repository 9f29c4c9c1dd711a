// The map overlay's tracks, marker groups, pin queries and page loading, on
// a map page of 100 pixels a degree (longitudes 7 to 11, latitudes 46 to 49).
#include "DB/DBServices.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "Location/AsyncLocationLookupMgr.h"
#include "Location/GoogleMapWebView.h"
#include "Location/LocationMapMarkerGroup.h"
#include "Location/LocationMapOverlay.h"

#include "SqDB/SqDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSRunLoop.h"

#include "MapPageFake.h"

#include <cmath>
#include "MapOverlayFixture.h"

namespace {

Ref<NSDictionary> place(double latitude, double longitude, int index) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithDouble(latitude), "latitude"_ns);
    d->setObject(NSNumber::numberWithDouble(longitude), "longitude"_ns);
    d->setObject(NSNumber::numberWithDouble(0), "radius"_ns);
    d->setObject(NSNumber::numberWithInt(index), "Index"_ns);
    return d;
}

Ref<NSDictionary> trackpoint(int track, double latitude, double longitude) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithInt(track), "trackID"_ns);
    d->setObject(NSNumber::numberWithDouble(latitude), "lat"_ns);
    d->setObject(NSNumber::numberWithDouble(longitude), "lon"_ns);
    return d;
}

class GroupOwner : public LocationMapOverlayOwner {
public:
    void switchToDetailViewForMarkers(const Ref<NSArray> &m) override { details.push_back(m->count()); }
    void zoomMapOnMarkers(const Ref<NSArray> &m) override { zooms.push_back(m->count()); }
    std::vector<NSUInteger> details, zooms;
};

class OverlayGroups : public places_test::MapOverlayScreen<GroupOwner> {
protected:
    void answerPage() override { page->answers["getBounds();"] = "46,7,49,11"; }
    LocationMapMarker *marker(NSUInteger i) {
        return kr_cast<LocationMapMarker>(overlay->allMarkers()->objectAtIndex(i)).get();
    }
    LocationMapMarkerGroup *group(NSUInteger i) {
        return kr_cast<LocationMapMarkerGroup>(overlay->markerGroups()->objectAtIndex(i)).get();
    }
    // Pins at view points (100, 200), (150, 200), (200, 200) and (100, 100), grouped.
    void fourGroupedPins() {
        overlay->markPlaces(NSArray::arrayWithObjects(id(place(48, 8, 0)), id(place(48, 8.5, 1)), id(place(48, 9, 2)),
                                                      id(place(47, 8, 3))),
                            4, true, false);
        Ref<NSArray> pins = NSArray::arrayWithArray(overlay->allMarkers());
        overlay->addMarkers(pins, true, true);
        NSUserDefaults::standardUserDefaults()->setBool(true, "ShowMapMarkerRegions"_ns);
        window->display();
    }

};

// Each ungrouped pin in turn seeds a group of the pins nearest it (in miles)
// while they lie under 65 points from it; a pin may join a second group.
TEST_F(OverlayGroups, PinsWithin65PointsOfTheSeedShareItsGroup) {
    fourGroupedPins();
    ASSERT_EQ(overlay->markerGroups()->count(), 3u);
    const std::vector<std::vector<LocationMapMarker *>> expected = {
        {marker(0), marker(1)}, {marker(2), marker(1)}, {marker(3)}};
    for (NSUInteger g = 0; g < 3; ++g) {
        ASSERT_EQ(group(g)->markers()->count(), expected[g].size()) << g;
        for (NSUInteger i = 0; i < expected[g].size(); ++i)
            EXPECT_EQ(kr_cast<LocationMapMarker>(group(g)->markers()->objectAtIndex(i)).get(), expected[g][i]);
    }
    window->display();  // grouped pins stay in their groups
    EXPECT_EQ(overlay->markerGroups()->count(), 3u);
    overlay->addMarkers(nullptr, false, true);
    EXPECT_EQ(overlay->markerGroups()->count(), 0u);
}

TEST_F(OverlayGroups, AClickInAGroupWaitsHalfASecondADoubleClickDoesNot) {
    fourGroupedPins();
    const NSRect box = group(0)->boundingRect();
    const NSPoint inside = NSMakePoint(box.origin.x + 2, box.origin.y + 2);  // beside the pin's head
    overlay->mouseMoved(mouse(NSMouseMoved, inside).get());
    ASSERT_EQ(overlay->activeMarkerGroup(), group(0));
    overlay->mouseDown(mouse(NSLeftMouseDown, inside).get());
    overlay->mouseUp(mouse(NSLeftMouseUp, inside).get());
    EXPECT_TRUE(owner.zooms.empty());
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !owner.zooms.empty(); }, 5));
    EXPECT_EQ(owner.zooms, std::vector<NSUInteger>{2});
    EXPECT_EQ(overlay->activeMarkerGroup(), nullptr);
    EXPECT_FALSE(page->sent("setCenter(").empty());

    overlay->mouseMoved(mouse(NSMouseMoved, inside).get());
    overlay->mouseDown(mouse(NSLeftMouseDown, inside, 2).get());
    overlay->mouseUp(mouse(NSLeftMouseUp, inside, 2).get());
    EXPECT_EQ(owner.details, std::vector<NSUInteger>{2});
    // Outside every group, without marker regions, a double click asks to zoom the map there.
    NSUserDefaults::standardUserDefaults()->setBool(false, "ShowMapMarkerRegions"_ns);
    overlay->mouseMoved(mouse(NSMouseMoved, NSMakePoint(350, 50)).get());
    EXPECT_EQ(overlay->activeMarkerGroup(), nullptr);
}

TEST_F(OverlayGroups, TracksAreDrawnInKeyOrderAboveZoomSix) {
    auto points = NSMutableDictionary::dictionary();
    // Keys out of order: the track runs west to east along latitude 47.5 (view y 150).
    points->setObject(trackpoint(1, 47.5, 10), NSNumber::numberWithInt(3));
    points->setObject(trackpoint(1, 47.5, 8), NSNumber::numberWithInt(1));
    points->setObject(trackpoint(1, 47.5, 9), NSNumber::numberWithInt(2));
    overlay->addTrackpoints(points);
    ASSERT_EQ(overlay->trackpoints()->count(), 3u);
    EXPECT_EQ(kr_cast<NSNumber>(kr_cast<NSDictionary>(overlay->trackpoints()->objectAtIndex(0))->objectForKey("lon"_ns))
                  ->doubleValue(),
              8);
    // Blue at half alpha over the window's background.
    const std::array<int, 4> before = pixelAt(overlay.get(), NSMakePoint(250, 60));
    const std::array<int, 4> onTrack = pixelAt(overlay.get(), NSMakePoint(150, 150));
    EXPECT_GT(onTrack[3], onTrack[1]);  // blue over red
    EXPECT_EQ(pixelAt(overlay.get(), NSMakePoint(350, 150)), before);  // east of the last point
    page->answers["getZoom();"] = "6";
    EXPECT_EQ(pixelAt(overlay.get(), NSMakePoint(150, 150)), before);
    overlay->clearTrackpoints();
    EXPECT_FALSE(overlay->trackpoints());
}

TEST_F(OverlayGroups, TheZoomMarkerAndTheOverlappingPins) {
    overlay->markPlaces(NSArray::arrayWithObjects(id(place(48, 8, 0)), id(place(47.5, 9, 1)), id(place(47.5, 9.05, 2))),
                        4, true, false);
    window->display();
    // Nearest to the view's centre (200, 150): the pin at (200, 150).
    EXPECT_EQ(overlay->zoomMarker(), marker(1));
    EXPECT_FALSE(overlay->overlappingMarkerList());
    overlay->selectMarkerAtIndex(2);
    EXPECT_EQ(overlay->zoomMarker(), marker(2));
    // The selected pin first, then the visible pin 5 points away (the one 100 points away does not overlap).
    Ref<NSArray> list = overlay->overlappingMarkerList();
    ASSERT_EQ(list->count(), 2u);
    EXPECT_EQ(kr_cast<LocationMapMarker>(list->objectAtIndex(0)).get(), marker(2));
    EXPECT_EQ(kr_cast<LocationMapMarker>(list->objectAtIndex(1)).get(), marker(1));
}

TEST_F(OverlayGroups, TheHighlightSquareIsTheRadiusOnTheMapsScale) {
    // The map shows latitudes 46 to 49: 207.3 miles (3 degrees of 69.09 miles) over 300 points.
    overlay->setRegionHighlightRadius(20.73f);
    const NSRect square = overlay->ellipseRectForBounds(NSMakeRect(0, 0, 400, 300), false);
    EXPECT_NEAR(square.size.width, 60, 0.2);
    EXPECT_NEAR(NSMidX(square), 200, 1e-9);
    EXPECT_NEAR(NSMidY(square), 150, 1e-9);
}

TEST_F(OverlayGroups, APageThatFailsToLoadShowsTheOfflineScreen) {
    overlay->resourceWillLoad(map.get());
    overlay->resourceWillLoad(map.get());
    overlay->setMapIsLoading(true);
    overlay->resourceDidFinishLoading(map.get());
    EXPECT_TRUE(overlay->mapIsLoading());  // one resource still loading
    overlay->resourceDidFailLoading(map.get());
    EXPECT_FALSE(overlay->networkAvailable());
    EXPECT_TRUE(overlay->mapIsLoading());
}

}  // namespace

namespace {

// A library of two photos in event 1, and the overlay over it.
class OverlayPhotoDrop : public OverlayGroups {
protected:
    void SetUp() override {
        OverlayGroups::SetUp();
        root = fixtures::makeTempFolder("krdrop");
        {
            SqDB sq(root);
            ASSERT_TRUE(sq.create());
            ASSERT_EQ(sq.beginExclusiveTransaction(), 0);
            SqEvent *event = SqEventCreate();
            sq.addEvent(event, false);
            for (const char *uid : {"photo-a", "photo-b"}) {
                SqPhotoInfo *photo = SqPhotoInfoCreate();
                sq.addPhotoInfo(photo, false);
                SqPhotoInfoSetUid(photo, NSSTR(uid));
                SqPhotoInfoSetEvent(photo, uint32_t(event->primaryKey));
                photoKeys.push_back(uint32_t(photo->primaryKey));
            }
            ASSERT_EQ(sq.endTransaction(), 0);
        }
        db = makeRef<ImageDB>();
        ASSERT_TRUE(db->setRoot(NSSTR(root)));
        db->setKey(DBApplication::addDB(db.get()));
        NSUserDefaults::standardUserDefaults()->setInteger(2, "GeocodeLookupPreference"_ns);
    }
    void TearDown() override {
        DBApplication::removeDB(db.get());
        db->prepareForRelease();
        db = nullptr;
        fixtures::removeTree(root);
        OverlayGroups::TearDown();
    }
    // A pasteboard holding the key list of the photos given (and a missing one).
    Ref<NSPasteboard> keyList(const std::vector<uint32_t> &keys) {
        auto list = makeRef<DBKeyMgr>();
        list->initWithDB(db.get());
        for (uint32_t key : keys) list->add(key);
        Ref<NSPasteboard> board = NSPasteboard::pasteboardWithUniqueName();
        board->declareTypes(NSArray::arrayWithObjects(id("KeyMgrPboardType"_ns)), nullptr);
        board->setData(NSArchiver::archivedDataWithRootObject(list), "KeyMgrPboardType"_ns);
        return board;
    }
    std::pair<double, double> positionOf(uint32_t key) {
        db->beginTransaction();
        SqPhotoInfo *r = db->photoForKey(key)->record();
        const std::pair<double, double> at{r->gpsLatitude, r->gpsLongitude};
        db->endTransaction();
        return at;
    }
    uint32_t countryOf(uint32_t key) {
        db->beginTransaction();
        SqPhotoInfo *r = db->photoForKey(key)->record();
        SqPlace *country = r->country ? db->sqDB()->placeForKey(r->country) : nullptr;
        const uint32_t locator = country ? uint32_t(country->recordLocator) : 0;
        db->endTransaction();
        return locator;
    }

    std::string root;
    Ref<ImageDB> db;
    std::vector<uint32_t> photoKeys;
};

TEST_F(OverlayPhotoDrop, DroppedPhotosTakeThePositionAndArePlaced) {
    // The view's centre (200, 150) is latitude 47.5, longitude 9 on this page: in Switzerland.
    const auto untouched = positionOf(photoKeys[1]);  // the no-position marker
    overlay->dropPhotosAt(NSMakePoint(200, 150), keyList({photoKeys[0], 999}).get());
    EXPECT_NEAR(positionOf(photoKeys[0]).first, 47.5, 1e-5);
    EXPECT_NEAR(positionOf(photoKeys[0]).second, 9, 1e-5);
    EXPECT_EQ(positionOf(photoKeys[1]), untouched);  // not dropped
    ASSERT_TRUE(NSRunLoop::runUntil([] { return AsyncLocationLookupMgr::sharedManager()->openTaskCount() == 0; }, 30));
    EXPECT_EQ(countryOf(photoKeys[0]), 756u);  // ISO 3166-1 numeric of Switzerland
}

TEST_F(OverlayPhotoDrop, NothingIsWrittenWithoutALoadedPageOrAKeyList) {
    const auto untouched = positionOf(photoKeys[0]);
    page->loaded = false;
    overlay->dropPhotosAt(NSMakePoint(200, 150), keyList({photoKeys[0]}).get());
    EXPECT_EQ(positionOf(photoKeys[0]), untouched);
    page->loaded = true;
    Ref<NSPasteboard> damaged = NSPasteboard::pasteboardWithUniqueName();
    damaged->declareTypes(NSArray::arrayWithObjects(id("KeyMgrPboardType"_ns)), nullptr);
    damaged->setData(NSData::dataWithBytes("not an archive", 14), "KeyMgrPboardType"_ns);
    overlay->dropPhotosAt(NSMakePoint(200, 150), damaged.get());
    EXPECT_EQ(positionOf(photoKeys[0]), untouched);
}

}  // namespace

namespace {

TEST_F(OverlayGroups, TheMapCentreIsNamedByTheGeocoder) {
    NSUserDefaults::standardUserDefaults()->setInteger(2, "GeocodeLookupPreference"_ns);
    page->answers["getCenter();"] = "48.5745,7.8155";  // Kehl
    overlay->getMapName();
    ASSERT_TRUE(overlay->mapNameDictionary());
    EXPECT_NEAR(kr_cast<NSNumber>(overlay->mapNameDictionary()->objectForKey("latitude"_ns))->doubleValue(), 48.5745, 1e-5);
    ASSERT_TRUE(NSRunLoop::runUntil([] { return AsyncLocationLookupMgr::sharedManager()->openTaskCount() == 0; }, 30));
    EXPECT_GT(overlay->mapNameDictionary()->count(), 2u);  // the place's keys were filled in
    // Asked again, the dictionary starts afresh.
    page->answers["getCenter();"] = "47.5,9";
    overlay->getMapName();
    EXPECT_NEAR(kr_cast<NSNumber>(overlay->mapNameDictionary()->objectForKey("longitude"_ns))->doubleValue(), 9, 1e-5);
    ASSERT_TRUE(NSRunLoop::runUntil([] { return AsyncLocationLookupMgr::sharedManager()->openTaskCount() == 0; }, 30));
}

// A view that shades the map outside a 60-point circle around its centre.
class ShadedOverlay : public LocationMapOverlay {
public:
    using LocationMapOverlay::LocationMapOverlay;
    void drawRect(NSRect) override { drawShadingInRect(bounds()); }
};

TEST_F(OverlayGroups, ShadingDarkensOutsideTheHighlightCircle) {
    auto shaded = makeRef<ShadedOverlay>(NSMakeRect(0, 0, 400, 300));
    shaded->setMapView(map.get());
    shaded->setRegionHighlightRadius(20.73f);  // 60 points across on this map (see above)
    const std::array<int, 4> plain = pixelAt(overlay.get(), NSMakePoint(10, 10));
    window->contentView()->addSubview(shaded);
    EXPECT_EQ(pixelAt(shaded.get(), NSMakePoint(200, 150)), plain);  // inside the circle
    EXPECT_LT(pixelAt(shaded.get(), NSMakePoint(10, 10))[1], plain[1]);  // outside: darker
    EXPECT_LT(pixelAt(shaded.get(), NSMakePoint(200, 190))[1], plain[1]);  // 40 points up: outside
}

}  // namespace

namespace {

// After a delay frame, the eased fraction (sin((2t - 1) pi/2) + 1) / 2 of the
// way: t = 1/4 gives (1 - sqrt(1/2)) / 2, t = 1/2 half the way.
TEST(LocationMapMarkerAnimation, EasesFromTheStartAfterItsDelay) {
    auto pin = makeRef<LocationMapMarker>(NSMakePoint(8, 4), 0, nullptr, 2, 0);
    pin->setStartingLocation(NSMakePoint(0, 0));
    pin->setMomentaryLocation(NSMakePoint(0, 0));
    pin->setAnimationFrameDelay(1);
    pin->setTotalFrames(4);
    pin->advanceAnimation();
    EXPECT_EQ(pin->elapsedFrames(), 0);
    EXPECT_EQ(pin->momentaryLocation().x, 0);
    pin->advanceAnimation();
    const double quarter = (1 - std::sqrt(0.5)) / 2;
    EXPECT_NEAR(pin->momentaryLocation().x, 8 * quarter, 1e-5);
    EXPECT_NEAR(pin->momentaryLocation().y, 4 * quarter, 1e-5);
    pin->advanceAnimation();
    EXPECT_NEAR(pin->momentaryLocation().x, 4, 1e-5);
    EXPECT_FALSE(pin->completedAnimation());
    pin->advanceAnimation(), pin->advanceAnimation();
    EXPECT_TRUE(pin->completedAnimation());
    EXPECT_NEAR(pin->momentaryLocation().x, 8, 1e-5);
    EXPECT_NEAR(pin->momentaryLocation().y, 4, 1e-5);
}

TEST(LocationMapMarkerAnimation, OnlyAHiddenPinHasAHotspot) {
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef context = CGBitmapContextCreate(nullptr, 64, 64, 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    ASSERT_TRUE(context);
    makeRef<LocationMapMarker>(NSMakePoint(8, 4), 0, nullptr, 2, 0)->addHotspotInContext(context, NSMakePoint(30, 30), 0, false);
    EXPECT_TRUE(CGContextIsPathEmpty(context));
    makeRef<LocationMapMarker>(NSMakePoint(8, 4), 0, nullptr, 7, 0)->addHotspotInContext(context, NSMakePoint(30, 30), 0, false);
    EXPECT_FALSE(CGContextIsPathEmpty(context));
    CGPathRef path = CGContextCopyPath(context);
    EXPECT_TRUE(CGPathContainsPoint(path, nullptr, CGPointMake(41, 30), false));   // 11 points off
    EXPECT_FALSE(CGPathContainsPoint(path, nullptr, CGPointMake(43, 30), false));  // 13 points off
    CGPathRelease(path);
    CGContextRelease(context);
}

TEST_F(OverlayGroups, AnimatedPinsArriveAndTheAnimationStops) {
    overlay->markPlaces(NSArray::arrayWithObjects(id(place(48, 8, 0))), 4, true, false);
    LocationMapMarker *pin = marker(0);
    pin->setStartingLocation(NSMakePoint(7, 47));
    pin->setMomentaryLocation(NSMakePoint(7, 47));
    pin->setTotalFrames(6);
    overlay->animateMarkers(NSArray::arrayWithObjects(id(pin)));
    ASSERT_TRUE(overlay->isAnimating());
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return !overlay->isAnimating(); }, 5));
    EXPECT_NEAR(pin->momentaryLocation().x, 8, 1e-5);
    EXPECT_NEAR(pin->momentaryLocation().y, 48, 1e-5);
    // New pins stop a running animation.
    overlay->animateMarkers(NSArray::arrayWithObjects(id(pin)));
    overlay->markPlaces(nullptr, 4, true, false);
    EXPECT_FALSE(overlay->isAnimating());
}

}  // namespace

namespace {

// A view that draws the region highlight: a 60-point circle on this map.
class HighlightedOverlay : public LocationMapOverlay {
public:
    using LocationMapOverlay::LocationMapOverlay;
    void drawRect(NSRect) override { drawRegionHighlightInRect(bounds()); }
};

TEST_F(OverlayGroups, TheRegionHighlightIsABlueRingOfItsLineWidth) {
    auto highlighted = makeRef<HighlightedOverlay>(NSMakeRect(0, 0, 400, 300));
    highlighted->setMapView(map.get());
    highlighted->setRegionHighlightRadius(20.73f);
    highlighted->setRegionHighlightLineWidth(6);
    const std::array<int, 4> plain = pixelAt(overlay.get(), NSMakePoint(10, 10));
    window->contentView()->addSubview(highlighted);
    const std::array<int, 4> ring = pixelAt(highlighted.get(), NSMakePoint(200 - 30 + 1, 150 + 10));  // on the ring
    EXPECT_GT(ring[3], ring[1] + 100);  // blue
    EXPECT_EQ(pixelAt(highlighted.get(), NSMakePoint(200 - 50, 150 + 10)), plain);  // outside the ring and its shadow
}

}  // namespace

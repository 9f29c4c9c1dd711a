// Events found by their position on the map, and the counts of persons and
// places shown with the People and Places albums (through the installed
// sources; none installed: 0), and the photos handed to the geocoder.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumPeopleAndPlaces.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include <cmath>
#include <iterator>

namespace {

class AlbumEventQueriesTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(24);
        for (const auto &[key, roll] : db->rollsNoCopy()) events.push_back(roll);
        ASSERT_GE(events.size(), 4u);
    }
    void place(KRRoll *roll, double latitude, double longitude, double radius) {
        db->beginWriteTransaction();
        roll->setLocationLatitude(latitude);
        roll->setLocationLongitude(longitude);
        roll->setLocationRadius(radius);
        db->endTransaction();
    }
    // Which of the events the region takes, by their index.
    std::vector<int> taken(NSRect region) {
        std::vector<int> out;
        for (const auto &keys : mgr->rollAlbumsWithLocationInRegion(region))
            for (size_t i = 0; i < events.size(); ++i)
                if (keys->isEqualKeys(mgr->rollForKey(events[i]->key()))) out.push_back(int(i));
        return out;
    }

    std::vector<KRRoll *> events;
};

class FixedCounts : public AlbumFaceSource, public AlbumPlaceSource {
public:
    FixedCounts() {
        AlbumSetFaceSource(this);
        AlbumSetPlaceSource(this);
    }
    ~FixedCounts() override {
        AlbumSetFaceSource(nullptr);
        AlbumSetPlaceSource(nullptr);
    }
    NSUInteger uniqueFaceCount(ImageDB *, bool withUnnamed) override { return withUnnamed ? 9 : 7; }
    NSUInteger numberOfUniqueLocationCombinations(ImageDB *, int32_t) override { return 5; }
    std::optional<KeySet> photoKeysForNamedFaces(ImageDB *) override { return KeySet{1, 2}; }
};

}  // namespace

TEST_F(AlbumEventQueriesTest, EventsOnTheMapByPointOrArea) {
    // 0: a point in Paris; 1: latitude 95 (unusable) but longitude 10, tested
    // as a point; 2: both unusable; 3: 100 miles around a point west of the region.
    place(events[0], 48.85, 2.35, 0);
    place(events[1], 95, 10, 0);
    place(events[2], 95, 200, 0);
    place(events[3], 45, -2.5, 100);
    // One degree of latitude is 68.91 miles; at 45 degrees one of longitude is 48.97 miles.
    const double halfWidth = 100 / (std::cos(45 * M_PI / 180) * 111.325 / 1.609344);
    NSRect area = AlbumMapRectCenteredOnCoordinate(NSMakePoint(-2.5, 45), 100);
    EXPECT_NEAR(area.origin.x, -2.5 - halfWidth, 1e-6);
    EXPECT_NEAR(area.size.height, 200 / 68.9100652, 1e-6);

    struct Case {
        const char *what;
        NSRect region;
        std::vector<int> events;
    } cases[] = {
        {"France", NSMakeRect(-1, 42, 10, 10), {0, 3}},  // the area reaches 2.04 degrees east of -2.5
        {"around longitude 10", NSMakeRect(9, 94, 2, 2), {1}},
        {"the whole map", NSMakeRect(-180, -90, 360, 180), {0, 3}},  // 95 lies outside it, 200 is unusable
        {"beyond the poles", NSMakeRect(-180, -100, 400, 200), {0, 1, 3}},
        {"nowhere near", NSMakeRect(100, -40, 5, 5), {}},
    };
    for (const Case &c : cases) EXPECT_EQ(taken(c.region), c.events) << c.what;
    // Events never placed carry 4294967295 for both coordinates: left out.
    place(events[0], 4294967295.0, 4294967295.0, 0);
    EXPECT_EQ(taken(NSMakeRect(-1e12, -1e12, 2e12, 2e12)), (std::vector<int>{1, 3}));
}

TEST_F(AlbumEventQueriesTest, PeopleAndPlacesCountPersonsAndPlaces) {
    FilterAlbum *people = mgr->peopleAlbum();
    FilterAlbum *places = mgr->placesAlbum();
    ASSERT_TRUE(people && places);
    EXPECT_EQ(people->previousVisibleCount(), 0);
    EXPECT_EQ(places->previousVisibleCount(), 0);
    EXPECT_FALSE(mgr->photoKeysForNamedFaces());
    FixedCounts counts;
    EXPECT_EQ(people->previousVisibleCount(), 7);
    EXPECT_EQ(people->visiblePersonCount(0, true), 9);
    EXPECT_EQ(places->previousVisibleCount(), 5);
    EXPECT_EQ(mgr->photoKeysForNamedFaces(), (KeySet{1, 2}));
}

namespace {

// Records the photos handed to the geocoding manager.
class RecordingPlaces : public AlbumPlaceSource {
public:
    RecordingPlaces() { AlbumSetPlaceSource(this); }
    ~RecordingPlaces() override { AlbumSetPlaceSource(nullptr); }
    void reverseGeocodePhoto(KRPhotoInfo *photo) override { asked.push_back(photo->key()); }
    std::vector<Key> asked;
};

}  // namespace

// Photos with a usable latitude (within 90.1 degrees) that wait for their
// place are asked for it; after an upgrade every photo with a usable one is.
TEST_F(AlbumEventQueriesTest, PhotosWithAPositionAreHandedToTheGeocoder) {
    struct Case {
        double latitude;
        int32_t waiting;
        bool usable;
    } cases[] = {{48.85, 1, true}, {-90.05, 1, true}, {90.2, 1, false}, {-95, 1, false}, {10, 0, true}};
    ASSERT_GE(photos.size(), std::size(cases));
    db->beginWriteTransaction();
    for (Key k : photos) db->photoForKey(k)->setGpsLatitude(255, false);
    for (size_t i = 0; i < std::size(cases); ++i) {
        KRPhotoInfo *photo = db->photoForKey(photos[i]);
        photo->setGpsLatitude(cases[i].latitude, false);
        photo->setNeedsLocationLookup(cases[i].waiting);
    }
    db->endTransaction();
    std::vector<Key> expected;
    for (size_t i = 0; i < std::size(cases); ++i)
        if (cases[i].usable && (cases[i].waiting == 1 || mgr->wasUpgraded())) expected.push_back(photos[i]);
    RecordingPlaces places;
    mgr->reverseGeocodeAlbums();
    std::sort(places.asked.begin(), places.asked.end());
    EXPECT_EQ(places.asked, expected);
}

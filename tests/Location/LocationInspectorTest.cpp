// The location inspector: which photos and events of a selection are pinned
// with which marker type, what the map zooms to, and the pins' clicks and drags.
#include "Location/LocationInspector.h"

#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"

#include "LocationTestSupport.h"
#include "MapPageFake.h"
#include "PlacesScreenFixture.h"

namespace {

class MainWindow : public LocationInspectorHost {
public:
    KRSelectionList *newSelection() override { return KRSelectionListNewCopy(&selection); }
    KRPhotoList *newVisiblePhotosOfCurrentAlbum() override {
        auto *list = new KRPhotoList();
        for (KRPhotoInfo *photo : album) list->insertPhoto(photo, false, list->count(), false, false);
        return list;
    }
    KRLibraryStore *library() override { return store; }
    void showMagnifierForPhotoInfo(KRPhotoInfo *photo) override { magnified.push_back(photo->key()); }
    void dismissMagnifier() override { magnified.push_back(0); }
    KRSelectionList selection;
    std::vector<KRPhotoInfo *> album;
    KRLibraryStore *store = nullptr;
    std::vector<uint32_t> magnified;
};

class Inspector : public places_test::EventLibrary<> {
protected:
    void SetUp() override {
        EventLibrary::SetUp();
        session.start();
        host.store = store.get();
        store->beginWriteTransaction();
        same = {addPhoto(1, 48.5, 7.75), addPhoto(2, 48.5, 7.75), addPhoto(3, 48.5, 7.75)};
        others = {addPhoto(4, 48.6, 7.8), addPhoto(5, 48.7, 7.9)};
        unlocated = addPhoto(6, 95, 0);
        KRPhotoList members;
        for (KRPhotoInfo *photo : {same[0], same[1], same[2], others[0], others[1], unlocated})
            members.insertPhoto(photo, false, members.count(), false, false);
        roll->addPhotosIfAbsent(&members, false);
        roll->setLocationLatitude(48.55);
        roll->setLocationLongitude(7.77);
        store->endTransaction();
        inspector = makeRef<LocationInspector>(&host, page);
    }
    void TearDown() override {
        inspector->hide();
        inspector = nullptr;
        host.selection.removeAll();  // the selection's photos go before their library
        session.stop();
        EventLibrary::TearDown();
    }
    void select(std::initializer_list<KRSelectable *> items) {
        host.selection.removeAll();
        for (KRSelectable *item : items) host.selection.insertSelectable(item, true, host.selection.count());
    }
    LocationInspectorMarks marks() {
        std::unique_ptr<KRSelectionList> selection(host.newSelection());
        return LocationInspector::marksForSelection(selection.get(), store.get());
    }

    places_test::ScreenSession session;
    std::shared_ptr<places_test::FakeMapPage> page = std::make_shared<places_test::FakeMapPage>();
    MainWindow host;
    std::vector<KRPhotoInfo *> same, others;
    KRPhotoInfo *unlocated = nullptr;
    Ref<LocationInspector> inspector;
};

TEST_F(Inspector, PhotosAtOnePlaceGiveOnePinAndTheEventsOtherPhotosTheirOwnKind) {
    select({same[0], same[1], same[2]});
    LocationInspectorMarks m = marks();
    EXPECT_EQ(m.selectedPhotos->count(), 1u);
    // The event's other located photos (the unlocated one left out), not zoomed to.
    EXPECT_EQ(m.otherPhotos->count(), 2u);
    EXPECT_FALSE(m.zoomToAll);
    select({same[0], others[0], others[1], unlocated});
    m = marks();
    EXPECT_EQ(m.selectedPhotos->count(), 3u);
    EXPECT_EQ(m.otherPhotos->count(), 0u);
    EXPECT_TRUE(m.zoomToAll);
}

TEST_F(Inspector, ASelectedEventGetsItsOwnPinOnlyWithoutItsPhotosSelected) {
    select({roll});
    EXPECT_EQ(marks().events->count(), 1u);
    EXPECT_TRUE(marks().zoomToAll);
    select({same[0], roll});
    LocationInspectorMarks m = marks();
    EXPECT_EQ(m.events->count(), 0u);
    EXPECT_EQ(m.selectedPhotos->count(), 1u);
    // Photos after an event count as other photos; the event's siblings are not added then.
    select({roll, others[0]});
    m = marks();
    EXPECT_EQ(m.otherPhotos->count(), 1u);
    EXPECT_EQ(m.selectedPhotos->count(), 0u);
}

TEST_F(Inspector, WithNothingSelectedTheAlbumsPhotosAreShownAsSelectedAndZoomedTo) {
    host.album = {same[0], others[0], others[1]};
    inspector->show();
    EXPECT_TRUE(inspector->isVisible());
    EXPECT_TRUE(inspector->isListening());
    ASSERT_EQ(inspector->mapOverlay()->allMarkers()->count(), 3u);
    for (const id &m : *inspector->mapOverlay()->allMarkers()) EXPECT_EQ(kr_cast<LocationMapMarker>(m)->type(), 1);
    ASSERT_FALSE(page->sent("showAllMarkers").empty());
    const std::string shown = page->sent("showAllMarkers").back();
    EXPECT_EQ(shown.substr(shown.size() - 5), ", 1);") << shown;
    inspector->hide();
    EXPECT_FALSE(inspector->isListening());
}

TEST_F(Inspector, AClickTogglesTheMagnifierADragMovesThePhoto) {
    auto marker = makeRef<LocationMapMarker>(NSMakePoint(7.5, 48.25), 0, nullptr, 1, 0);
    marker->setPhotoKey(4);
    inspector->clickedMapMarker(marker.get());
    inspector->clickedMapMarker(marker.get());
    EXPECT_EQ(host.magnified, (std::vector<uint32_t>{4, 0}));
    inspector->takeNewLocationFromMapMarker(marker.get());
    EXPECT_DOUBLE_EQ(others[0]->gpsLatitude(), 48.25);
    EXPECT_DOUBLE_EQ(others[0]->gpsLongitude(), 7.5);
    auto stray = makeRef<LocationMapMarker>(NSMakePoint(1, 1), 0, nullptr, 1, 0);  // no photo: ignored
    inspector->clickedMapMarker(stray.get());
    EXPECT_EQ(host.magnified.size(), 2u);
}

TEST_F(Inspector, PathDrawingSwitchesBetweenTheLineThePolygonAndNothing) {
    auto map = makeRef<GoogleMapWebView>(NSMakeRect(0, 0, 100, 100), page);
    page->scripts.clear();
    LocationInspector::togglePathDrawing(map.get(), false);
    LocationInspector::togglePathDrawing(map.get(), false);
    LocationInspector::togglePathDrawing(map.get(), true);
    EXPECT_EQ(page->scripts, (std::vector<std::string>{"drawPolyline();", "removeAreaPolygon();", "removePolyline();",
                                                       "removeAreaPolygon();", "removePolyline();", "drawAreaPolygon();"}));
    LocationInspector::togglePathDrawing(map.get(), false);  // back off for the next test
}

}  // namespace

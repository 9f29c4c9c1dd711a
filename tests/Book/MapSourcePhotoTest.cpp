// A map linked to a photo element follows the photo: when the page's
// contents change, its markers become the one place of the photo in the
// source's hole and the view centres on it; an empty hole or a photo without
// a valid position only drops the old markers. Maps that are not linked keep
// theirs, and a map stops listening when it goes away.
#include "BookProjectSupport.h"

#include "Book/Elements/KRMapElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Location/KRMapElementMarker.h"

#include "platform/Foundation/NSNotification.h"

#include <gtest/gtest.h>

namespace {

constexpr double kNoPosition = 3.4028234663852886e38;

class MapSourcePhoto : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override {
        openLibrary("map-source-photo");
        book->setNotificationIsActive(true);  // the page posts its notices
    }
    void TearDown() override { book->setDB(nullptr); }

    KRPhotoInfo *placedPhoto(uint32_t key, double latitude, double longitude) {
        KRPhotoInfo *p = addPhoto(key, 3000, 2000);
        store->beginWriteTransaction();
        p->setGpsLatitude(latitude, false);
        p->setGpsLongitude(longitude, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        store->endTransaction();
        return p;
    }
    // A page with a photo element named "Photo" and a map linked to it, the
    // map holding two markers of its own (Oslo and Cairo) and a view of its own.
    void makePage() {
        photo = makeRef<KRImageElement>();
        photo->setSize({300, 200});
        photo->setElementName(book_test::ns("Photo"));
        linked = makeRef<KRMapElement>();
        linked->setSourceElementName(book_test::ns("Photo"));
        auto p = KRPage::initWithBook(book.get(), {photo, linked});
        p->setPageSize({600, 400});
        book->addPage(p);
        page = p.get();
        ASSERT_EQ(linked->sourceElement(), photo.get());
        linked->addMarkerWithName(book_test::ns("Oslo"), 59.91, 10.75);
        linked->addMarkerWithName(book_test::ns("Cairo"), 30.04, 31.24);
        linked->setCenterCoordinates({12, 34});
        linked->setDistanceScale(5000);
    }
    size_t markerCount(KRMapElement *m) {
        Ref<NSMutableArray> list = m->markers();
        return list ? list->count() : 0;
    }

    Ref<KRImageElement> photo;
    Ref<KRMapElement> linked;
    KRPage *page = nullptr;
};

TEST_F(MapSourcePhoto, APhotoDroppedIntoTheSourceBecomesTheMapsOneMarkerAndCentre) {
    makePage();
    photo->fillHole(KRPhotoInfoObject(placedPhoto(1, 48.8566, 2.3522)));
    page->notifyContentsChanged();
    Ref<NSMutableArray> markers = linked->markers();
    ASSERT_NE(markers, nullptr);
    ASSERT_EQ(markers->count(), 1u);
    auto marker = kr_cast<KRMapElementMarker>(markers->objectAtIndex(0));
    EXPECT_DOUBLE_EQ(marker->latitude(), 48.8566);
    EXPECT_DOUBLE_EQ(marker->longitude(), 2.3522);
    EXPECT_EQ(marker->order(), 9999);
    // The photo has no place record and no event: an empty name, not none.
    ASSERT_NE(marker->name(), nullptr);
    EXPECT_EQ(marker->name()->length(), 0u);
    // One place: centred on it, 500 km raised by 1.8, no pan.
    EXPECT_FLOAT_EQ(linked->centerCoordinates().x, 2.3522f);
    EXPECT_FLOAT_EQ(linked->centerCoordinates().y, 48.8566f);
    EXPECT_FLOAT_EQ(linked->distanceScale(), 900);
    EXPECT_FLOAT_EQ(linked->mercatorPan().x, 0);
    EXPECT_FLOAT_EQ(linked->mercatorPan().y, 0);
    ASSERT_EQ(linked->visibleMarkers()->count(), 1u);
    EXPECT_EQ(linked->visibleMarkers()->objectAtIndex(0).get(), marker.get());

    // Another photo in the hole: the map moves with it.
    photo->createHole();
    photo->fillHole(KRPhotoInfoObject(placedPhoto(2, -33.8688, 151.2093)));
    page->notifyContentsChanged();
    ASSERT_EQ(markerCount(linked.get()), 1u);
    EXPECT_FLOAT_EQ(linked->centerCoordinates().x, 151.2093f);
    EXPECT_FLOAT_EQ(linked->centerCoordinates().y, -33.8688f);
}

TEST_F(MapSourcePhoto, PositionsAtTheEdgeOfTheWorldCountAndThoseBeyondDropTheMarkersOnly) {
    struct Case {
        double latitude, longitude;
        bool followed;
    };
    const Case cases[] = {
        {90, -180, true},  {-90, 180, true},          {90.001, 0, false},
        {0, 180.001, false}, {kNoPosition, kNoPosition, false},
    };
    uint32_t key = 10;
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.latitude << ", " << c.longitude);
        makePage();
        photo->fillHole(KRPhotoInfoObject(placedPhoto(key++, c.latitude, c.longitude)));
        linked->centerMapOnSourcePhotoMarker();
        if (c.followed) {
            ASSERT_EQ(markerCount(linked.get()), 1u);
            auto marker = kr_cast<KRMapElementMarker>(linked->markers()->objectAtIndex(0));
            EXPECT_EQ(marker->latitude(), c.latitude);
            EXPECT_EQ(marker->longitude(), c.longitude);
            EXPECT_FLOAT_EQ(linked->centerCoordinates().x, float(c.longitude));
            EXPECT_FLOAT_EQ(linked->centerCoordinates().y, float(c.latitude));
            EXPECT_FLOAT_EQ(linked->distanceScale(), 900);
        } else {
            // Oslo and Cairo are gone (the project has no places to give
            // instead), and the view stays where it was.
            EXPECT_EQ(linked->markers(), nullptr);
            EXPECT_FLOAT_EQ(linked->centerCoordinates().x, 12);
            EXPECT_FLOAT_EQ(linked->centerCoordinates().y, 34);
            EXPECT_FLOAT_EQ(linked->distanceScale(), 5000);
        }
    }
}

TEST_F(MapSourcePhoto, AnEmptySourceHoleDropsTheMarkersAndLeavesTheView) {
    makePage();
    ASSERT_EQ(markerCount(linked.get()), 2u);
    ASSERT_EQ(linked->visibleMarkers()->count(), 2u);
    page->notifyContentsChanged();
    EXPECT_EQ(linked->markers(), nullptr);  // nor has the project places to give instead
    EXPECT_EQ(linked->visibleMarkers()->count(), 0u);
    EXPECT_FLOAT_EQ(linked->centerCoordinates().x, 12);
    EXPECT_FLOAT_EQ(linked->centerCoordinates().y, 34);
    EXPECT_FLOAT_EQ(linked->distanceScale(), 5000);
}

TEST_F(MapSourcePhoto, OnlyLinkedMapsFollowAndOnlyTheirOwnPagesNotices) {
    makePage();
    auto plain = makeRef<KRMapElement>();
    page->addElement(plain, false);
    plain->addMarkerWithName(book_test::ns("Oslo"), 59.91, 10.75);
    photo->fillHole(KRPhotoInfoObject(placedPhoto(1, 48.8566, 2.3522)));

    // A notice of another page changes nothing here.
    auto other = KRPage::initWithBook(book.get(), KRPage::Elements{});
    book->addPage(other);
    other->notifyContentsChanged();
    EXPECT_EQ(markerCount(linked.get()), 2u);
    EXPECT_FLOAT_EQ(linked->centerCoordinates().x, 12);

    page->notifyContentsChanged();
    EXPECT_EQ(markerCount(linked.get()), 1u);
    EXPECT_FLOAT_EQ(linked->centerCoordinates().y, 48.8566f);
    // The map that is not linked keeps the marker the user gave it.
    ASSERT_EQ(markerCount(plain.get()), 1u);
    EXPECT_DOUBLE_EQ(kr_cast<KRMapElementMarker>(plain->markers()->objectAtIndex(0))->latitude(), 59.91);
}

TEST_F(MapSourcePhoto, AMapListensFromItsMakingUntilItGoesAway) {
    auto center = NSNotificationCenter::defaultCenter();
    const size_t before = center->observerCount();
    {
        auto m = makeRef<KRMapElement>();
        EXPECT_EQ(center->observerCount(), before + 1);
        auto copy = m->copyElement();
        EXPECT_EQ(center->observerCount(), before + 2);
    }
    EXPECT_EQ(center->observerCount(), before);
    // Nobody is left to hear a later notice.
    center->postNotificationName("BookPageContentsChanged"_ns, nullptr);
}

}  // namespace

// The places of the album's photos on a project's maps: one marker per
// place name with the position and order of the latest photo by date
// (photos without a valid position left out), and a photo leaving the
// project takes its marker off every map only when no other photo shares
// its position.
#include "BookProjectSupport.h"

#include "Book/Elements/KRMapElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Location/KRMapElementMarker.h"

#include "model/KRPhotoList.h"

#include <gtest/gtest.h>

namespace {

class BookMapMarkers : public book_test::ProjectOnLibrary {
protected:
    void SetUp() override { openLibrary("book-map-markers"); }
    KRPhotoInfo *placedPhoto(uint32_t key, double date, double latitude, double longitude) {
        KRPhotoInfo *p = addPhoto(key, 3000, 2000);
        store->beginWriteTransaction();
        p->setPhotoDate(date, false);
        p->setGpsLatitude(latitude, false);
        p->setGpsLongitude(longitude, false);
        KRPhotoInfo::flushPendingChanges(p, false);
        store->endTransaction();
        return p;
    }
    void givePhotos(std::initializer_list<KRPhotoInfo *> photos) {
        KRPhotoList list;
        for (KRPhotoInfo *p : photos) list.insertPhoto(p, false, list.count(), false, false);
        book->setPhotoList(&list);
    }
};

constexpr double kNoPosition = 3.4028234663852886e38;

TEST_F(BookMapMarkers, PhotosOfOneNameGiveOneMarkerAtTheLatestPhotosPosition) {
    // None has a place name: all share the default name.
    givePhotos({placedPhoto(1, 100, 10, 20), placedPhoto(2, 300, 30, 40), placedPhoto(3, 200, kNoPosition, kNoPosition),
                placedPhoto(4, 400, 95, 0)});
    Ref<NSArray> markers = book->mapMarkers();
    ASSERT_EQ(markers->count(), 1u);
    auto marker = kr_cast<KRMapElementMarker>(markers->objectAtIndex(0));
    EXPECT_EQ(marker->latitude(), 30);
    EXPECT_EQ(marker->longitude(), 40);
    EXPECT_EQ(marker->order(), 2);  // the third by date; the one at latitude 95 is no position
    EXPECT_EQ(book->mapMarkers().get(), markers.get());  // made once
    book->clearMapMarkers();
    EXPECT_NE(book->mapMarkers().get(), markers.get());
}

TEST_F(BookMapMarkers, AnAlbumWithoutPhotosGivesNoMarkers) {
    givePhotos({});
    EXPECT_EQ(book->mapMarkers()->count(), 0u);
}

TEST_F(BookMapMarkers, APhotoLeavingTakesItsMarkerOffOnlyWhenNoOtherPhotoSharesThePlace) {
    KRPhotoInfo *shared = placedPhoto(1, 100, 10, 20);
    placedPhoto(2, 200, 10, 20);
    KRPhotoInfo *alone = placedPhoto(3, 300, 30, 40);
    givePhotos({shared, store->photoForKey(2), alone});
    EXPECT_TRUE(book->containsMultiplePhotosWithLatitude(10, 20));
    EXPECT_FALSE(book->containsMultiplePhotosWithLatitude(30, 40));
    auto map = makeRef<KRMapElement>();
    auto page = KRPage::initWithBook(book.get(), {map});
    book->addPage(page);
    // The map starts with the project's places; this test gives it two of its own.
    ASSERT_EQ(map->markers()->count(), 1u);
    map->markers()->removeAllObjects();
    map->addMarkerWithName(book_test::ns("Here"), 10, 20);
    map->addMarkerWithName(book_test::ns("There"), 30, 40);
    book->createHolesForPageElementsWithPhoto(shared);
    EXPECT_EQ(map->markers()->count(), 2u);
    book->createHolesForPageElementsWithPhoto(alone);
    ASSERT_EQ(map->markers()->count(), 1u);
    EXPECT_EQ(kr_cast<KRMapElementMarker>(map->markers()->objectAtIndex(0))->latitude(), 10);
}

}  // namespace

namespace {

TEST_F(BookMapMarkers, ResettingMapsLeavesThoseTheUserAlteredAndLinkedCopies) {
    auto plain = makeRef<KRMapElement>(), altered = makeRef<KRMapElement>(), linked = makeRef<KRMapElement>();
    linked->setSourceElementName(book_test::ns("Source"));
    book->addPage(KRPage::initWithBook(book.get(), {plain, altered, linked}));
    for (const auto &m : {plain, altered, linked}) {
        m->addMarkerWithName(book_test::ns("Here"), 10, 20);
        m->setUserAltered(m == altered);
    }
    book->recenterMapElements(true);
    auto count = [](KRMapElement *m) { return m->markers() ? m->markers()->count() : 0u; };
    EXPECT_EQ(count(plain.get()), 0u);  // back to the page's own markers: none here
    EXPECT_EQ(count(altered.get()), 1u);
    EXPECT_EQ(count(linked.get()), 1u);
}

}  // namespace

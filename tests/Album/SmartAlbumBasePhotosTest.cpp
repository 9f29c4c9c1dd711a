// Smart albums: the conditions split by kind and kept between passes until
// they change, the base photos a pass runs over, and the dynamic album that
// rebuilds its order when a library ends an update.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumAppHost.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSNotification.h"
#include "SqDB/SqDB.h"

#include <algorithm>

namespace {

using Keys = std::vector<Key>;

class SmartAlbumBasePhotosTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(6);
        ASSERT_GE(photos.size(), 6u);
        db->clearLoadingFlag();
        // Ratings by hand: photo i is rated i % 4 (0, 1, 2, 3, 0, 1).
        db->beginWriteTransaction();
        for (size_t i = 0; i < photos.size(); ++i) db->photoForKey(photos[i])->setRating(uint16_t(i % 4), true, false);
        db->endTransaction();
    }
    void TearDown() override {
        for (auto &a : made) a->prepareForRelease();
        made.clear();
        AlbumSampleLibraryTest::TearDown();
    }
    FilterAlbum *smart(std::vector<Ref<Filter>> conditions, bool matchAll = true) {
        auto album = makeRef<FilterAlbum>();
        db->beginWriteTransaction();
        album->setDB(db);
        mgr->addAlbum(album, nullptr);
        album->setMatchAllFilters(matchAll);
        for (auto &c : conditions) album->addFilter(c);
        db->endTransaction();
        made.push_back(album);
        return album.get();
    }
    Keys keysOf(Album *a) { return albumPhotoKeysSorted(db, a); }
    // A fresh pass over the album's conditions.
    Keys refiltered(FilterAlbum *a) {
        db->beginTransaction();
        a->_forceFilterScheduling();
        db->endTransaction();
        return keysOf(a);
    }
    Keys rated(std::initializer_list<size_t> indexes) {
        Keys k;
        for (size_t i : indexes) k.push_back(photos[i]);
        std::sort(k.begin(), k.end());
        return k;
    }
    static Ref<Filter> ratedAtLeast(int32_t r) { return Filter::rankingFilterWithOperation(kFilterGreaterThanOrEqual, r, r); }
    static Ref<Filter> ratedExactly(int32_t r) { return Filter::rankingFilterWithOperation(kFilterEqual, r, r); }

    AlbumLaunchedHost host;
    std::vector<Ref<FilterAlbum>> made;
};

}  // namespace

TEST_F(SmartAlbumBasePhotosTest, TheSplitByKindIsMadeOnceAndRemadeWhenTheConditionsChange) {
    FilterAlbum *album = smart({ratedAtLeast(1), Filter::cityNameFilter("Nowhere"_ns), ratedAtLeast(2),
                                Filter::peopleFilterFaceKeys(true, KeyMgr::keyMgrWithKey(7))},
                               false);
    EXPECT_EQ(album->filterSubsets(), nullptr);  // nothing made before a pass asks
    db->beginTransaction();
    album->_ensureFilterSubsets();
    db->endTransaction();
    const FilterSet *split = album->filterSubsets();
    ASSERT_NE(split, nullptr);
    struct Counts {
        size_t location, people, other;
    };
    auto counts = [](const FilterSet *s) { return Counts{s->locationCount(), s->peopleCount(), s->otherCount()}; };
    EXPECT_EQ(counts(split).location, 1u);
    EXPECT_EQ(counts(split).people, 1u);
    EXPECT_EQ(counts(split).other, 2u);
    // A pass uses the split it finds; asking again keeps it.
    keysOf(album);
    db->beginTransaction();
    album->_ensureFilterSubsets();
    db->endTransaction();
    EXPECT_EQ(album->filterSubsets(), split);
    // Each kind of change drops it.
    db->beginWriteTransaction();
    album->addFilter(ratedExactly(3));
    EXPECT_EQ(album->filterSubsets(), nullptr);
    album->_ensureFilterSubsets();
    EXPECT_EQ(album->filterSubsets()->otherCount(), 3u);
    album->replaceFilterAtIndex(0, Filter::cityNameFilter("Elsewhere"_ns));
    EXPECT_EQ(album->filterSubsets(), nullptr);
    album->_ensureFilterSubsets();
    EXPECT_EQ(album->filterSubsets()->locationCount(), 2u);
    EXPECT_EQ(album->filterSubsets()->otherCount(), 2u);
    album->releaseFilters(false);
    EXPECT_EQ(album->filterSubsets(), nullptr);
    album->_ensureFilterSubsets();  // no condition vector: nothing to split
    EXPECT_EQ(album->filterSubsets(), nullptr);
    db->endTransaction();
}

TEST_F(SmartAlbumBasePhotosTest, APassFollowsTheConditionsAsTheyAreNow) {
    // Match all over the ratings 0,1,2,3,0,1 (by hand).
    FilterAlbum *album = smart({ratedAtLeast(1)});
    EXPECT_EQ(refiltered(album), rated({1, 2, 3, 5}));
    db->beginWriteTransaction();
    album->addFilter(ratedAtLeast(2));
    db->endTransaction();
    EXPECT_EQ(refiltered(album), rated({2, 3}));
    // The second condition turns into a location condition nothing meets:
    // under match all it must still hold, so nothing is taken.
    db->beginWriteTransaction();
    album->replaceFilterAtIndex(1, Filter::cityNameFilter("Nowhere"_ns));
    db->endTransaction();
    EXPECT_EQ(refiltered(album), Keys{});
    // The same conditions under match any: the rating alone decides.
    db->beginWriteTransaction();
    album->setMatchAllFilters(false);
    db->endTransaction();
    EXPECT_EQ(refiltered(album), rated({1, 2, 3, 5}));
    // Two place conditions (any one of them will do, even under match all)
    // become two rating conditions (both must hold): a split kept from the
    // places would take any one rating, 1, 2, 3 and 5.
    db->beginWriteTransaction();
    album->setMatchAllFilters(true);
    album->setFilters(NSArray::arrayWithObjects(id(Filter::cityNameFilter("Nowhere"_ns)),
                                                id(Filter::cityNameFilter("Elsewhere"_ns))));
    db->endTransaction();
    EXPECT_EQ(refiltered(album), Keys{});
    db->beginWriteTransaction();
    album->replaceFilterAtIndex(0, ratedAtLeast(1));
    album->replaceFilterAtIndex(1, ratedAtLeast(2));
    db->endTransaction();
    EXPECT_EQ(refiltered(album), rated({2, 3}));
    // Copies of other conditions replace them all.
    db->beginWriteTransaction();
    album->setFilters(NSArray::arrayWithObject(id(ratedExactly(3))));
    db->endTransaction();
    EXPECT_EQ(refiltered(album), rated({3}));
}

TEST_F(SmartAlbumBasePhotosTest, APassRunsOverTheBasePhotosAndARemovedPhotoLeavesThem) {
    FilterAlbum *album = smart({ratedAtLeast(1)});
    EXPECT_FALSE(album->basePhotos().has_value());  // the library's photos
    EXPECT_EQ(refiltered(album), rated({1, 2, 3, 5}));
    db->beginTransaction();
    album->setBasePhotos(Keys{photos[0], photos[1], photos[2], photos[4]});
    db->endTransaction();
    ASSERT_TRUE(album->basePhotos().has_value());
    EXPECT_EQ(*album->basePhotos(), (Keys{photos[0], photos[1], photos[2], photos[4]}));
    EXPECT_EQ(refiltered(album), rated({1, 2}));
    // A photo removed from the album goes from its base too: the next pass does not bring it back.
    db->beginWriteTransaction();
    EXPECT_TRUE(album->removePhoto(photos[1]));
    db->endTransaction();
    EXPECT_EQ(*album->basePhotos(), (Keys{photos[0], photos[2], photos[4]}));
    EXPECT_EQ(refiltered(album), rated({2}));
    // A photo the album does not hold still leaves the base.
    db->beginWriteTransaction();
    EXPECT_FALSE(album->removePhoto(photos[0]));
    db->endTransaction();
    EXPECT_EQ(*album->basePhotos(), (Keys{photos[2], photos[4]}));
    // Back to the library's photos.
    db->beginTransaction();
    album->setBasePhotos(std::nullopt);
    db->endTransaction();
    EXPECT_FALSE(album->basePhotos().has_value());
    EXPECT_EQ(refiltered(album), rated({1, 2, 3, 5}));
}

TEST_F(SmartAlbumBasePhotosTest, ADynamicAlbumRebuildsItsOrderWhenALibraryEndsAnUpdate) {
    for (Ref<Album> album : {Ref<Album>(makeRef<DynamicAlbum>()), Ref<Album>(makeRef<KeywordAlbum>())}) {
        SCOPED_TRACE(album->className()->UTF8String());
        auto *dynamic = dynamic_cast<DynamicAlbum *>(album.get());
        ASSERT_TRUE(dynamic);
        EXPECT_TRUE(dynamic->shouldRebuild());
        EXPECT_EQ(album->group(), kSearchResultsGroup);
        EXPECT_EQ(album->acceptsInternalDrop(), 0u);
        EXPECT_EQ(kr::toStdString(album->sqAlbum()->iconImageName), "dynamic");
        EXPECT_FALSE(album->sqAlbum()->largeIconImageName);
        auto type = kr_cast<NSString>(album->attribute("Type"_ns));
        ASSERT_TRUE(type);
        EXPECT_EQ(kr::toStdString(type), "Dynamic");
        db->beginWriteTransaction();
        album->setKey(db->nextKeyAndIncrement());
        album->setDB(db);
        for (Key k : photos) album->addPhoto(k, true);
        album->sortBy(2, 0, 0, false);
        db->endTransaction();
        ASSERT_TRUE(album->isSorted());
        db->beginTransaction();
        album->clearSort();
        db->endTransaction();
        ASSERT_FALSE(album->isSorted());
        // The library's update ends: the order is made again at once.
        db->beginUpdate(false);
        db->endUpdate();
        EXPECT_TRUE(album->isSorted());
        // Also when the notification comes directly.
        db->beginTransaction();
        album->clearSort();
        db->endTransaction();
        NSNotificationCenter::defaultCenter()->postNotificationName("IDBEndUpdate"_ns, Ref<NSObject>(db));
        EXPECT_TRUE(album->isSorted());
    }
    // A dynamic album that is gone hears nothing more.
    NSNotificationCenter::defaultCenter()->postNotificationName("IDBEndUpdate"_ns, Ref<NSObject>(db));
}

// A smart album's pass reads from each photo only the values its conditions
// test. For a condition of each kind, and for a mix of kinds, the album takes
// the photos worked out by hand from the sample library, and a pass over
// every value of every photo takes the same ones.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumKeywords.h"
#include "Album/AlbumPeopleAndPlaces.h"
#include "Album/FilterSet.h"
#include "Album/KeywordMgr.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "Utils/PhotoDate.h"
#include "Utils/PreferenceKeys.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"

#include <algorithm>

namespace {

using Keys = std::vector<Key>;

// Keys first..last.
Keys span(Key first, Key last) {
    Keys out;
    for (Key k = first; k <= last; ++k) out.push_back(k);
    return out;
}

// The sample library of 24 photos: photo i + 1 of event 25 + i / 6 (roll
// IDs 1 to 4, stored names "Roll 1" to "Roll 4", the default ones), dated
// 1 + i % 28 June 2007, rated i % 6, with keyword "Family" when i % 3 == 0
// and "Travel" when i % 4 == 1. The test adds: a caption to photo 2, comments
// to photo 3, a city (Lyon) to photo 4, a city (Grenoble) to event 28 and so
// to its photos 19 to 24, a name to event 26 (photos 7 to 12), a position to
// photo 1 and hides photo 8.
class SmartAlbumValueFillTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(24);
        ASSERT_EQ(photos, span(1, 24));
        db->beginWriteTransaction();
        db->photoForKey(2)->setCaption(ns("Sunset at the pier"), false, true);
        db->photoForKey(3)->setComments(ns("A pier at dusk"), false, true);
        db->photoForKey(8)->setUserHidden(true, false);
        db->photoForKey(1)->setGpsLatitude(45.76, false);
        db->photoForKey(1)->setGpsLongitude(4.84, false);
        addCity(900, "Lyon");
        addCity(901, "Grenoble");
        SqPhotoInfoSetCity(db->photoForKey(4)->record(), 900);
        db->rollForKey(28)->setCityKey(901);
        db->rollForKey(26)->setName(ns("Pier walk"));
        db->endTransaction();
    }
    void TearDown() override {
        for (auto &a : made) a->prepareForRelease();
        made.clear();
        AlbumSampleLibraryTest::TearDown();
    }
    void addCity(Key key, const char *text) {
        SqPlace *place = SqPlaceCreate();
        SqPlaceSetPrimaryKey(place, key);
        ASSERT_TRUE(db->sqDB()->addPlace(place, false));
        SqPlaceName *name = SqPlaceNameCreate();
        ASSERT_TRUE(db->sqDB()->addPlaceName(name, false));
        SqPlaceNameSetPlace(name, key);
        SqPlaceNameSetLanguage(name, PreferenceKeys::preferredLanguageCode());
        SqPlaceNameSetString(name, ns(text));
    }
    // The photos a smart album of these conditions (every one must hold) takes.
    Keys albumTakes(const std::vector<Ref<Filter>> &conditions) {
        auto album = makeRef<FilterAlbum>();
        db->beginWriteTransaction();
        album->setDB(db);
        mgr->addAlbum(album, nullptr);
        album->setMatchAllFilters(true);
        for (const auto &c : conditions) album->addFilter(c);
        db->endTransaction();
        made.push_back(album);
        return albumPhotoKeysSorted(db, album.get());
    }
    // The photos the same conditions take over every value of every photo.
    Keys fullFillTakes(const std::vector<Ref<Filter>> &conditions) {
        KeywordMgr *keywords = mgr->keywordMgr();
        FilterSet set(conditions, true);
        Keys taken;
        db->beginTransaction();
        set.prepare(mgr);
        for (Key k : photos)
            if (set.matches(FilterPhotoValuesOfPhoto(db->photoForKey(k), keywords, kFilterValuesAll)))
                taken.push_back(k);
        db->endTransaction();
        return taken;
    }

    std::vector<Ref<FilterAlbum>> made;
};

Ref<Filter> keywordKey(Key key) {
    return Filter::keywordFilterWithOperation(kFilterEqual, NSArray::arrayWithObject(NSNumber::numberWithUnsignedInt(key)));
}

TEST_F(SmartAlbumValueFillTest, EachKindOfConditionTakesTheSamePhotosAsAPassOverEveryValue) {
    const double june5 = PhotoDateFromYearMonthDay(2007, 6, 5), june6 = PhotoDateFromYearMonthDay(2007, 6, 6);
    struct Case {
        const char *what;
        std::vector<Ref<Filter>> conditions;
        Keys expected;
    };
    const Case cases[] = {
        {"a word of a caption and of comments", {Filter::userTextFilter(ns("pier"), true)}, {2, 3}},
        {"the whole text in a caption or comments", {Filter::textFilter(kFilterAnyText, kFilterInRange, ns("pier"), true)},
         {2, 3}},
        {"the whole text in no field nor keyword",
         {Filter::textFilter(kFilterAnyText, kFilterNotInRange, ns("travel"), true)},
         {1, 3, 4, 5, 7, 8, 9, 11, 12, 13, 15, 16, 17, 19, 20, 21, 23, 24}},
        {"a caption", {Filter::textFilter(kFilterTitle, kFilterInRange, ns("sunset"), true)}, {2}},
        {"comments", {Filter::textFilter(kFilterComments, kFilterInRange, ns("dusk"), true)}, {3}},
        {"a keyword", {keywordKey(3)}, {2, 6, 10, 14, 18, 22}},
        {"a word of a keyword", {Filter::userTextFilter(ns("travel"), true)}, {2, 6, 10, 14, 18, 22}},
        {"words of two keywords", {Filter::userTextFilter(ns("family travel"), true)}, {10, 22}},
        {"a word of an event's name", {Filter::rollFilterText(kFilterRoll, kFilterInRange, ns("pier"), true, true)},
         span(7, 12)},
        {"words of an event's default name, its earliest day",
         {Filter::rollFilterText(kFilterRoll, kFilterInRange, ns("Jun 13"), true, true)}, span(13, 18)},
        {"a word of an event's city", {Filter::rollFilterText(kFilterRoll, kFilterInRange, ns("grenoble"), true, true)},
         span(19, 24)},
        {"the photo's own city", {Filter::cityNameFilter(ns("Lyon"))}, {4}},
        {"the event's city where the photo has none", {Filter::cityNameFilter(ns("Grenoble"))}, span(19, 24)},
        {"a word of the event's city", {Filter::userTextFilter(ns("grenoble"), true)}, span(19, 24)},
        {"any place name", {Filter::placesFilter(true)}, {4, 19, 20, 21, 22, 23, 24}},
        {"the photo's place key", {Filter::placeKeyFilter(900)}, {4}},
        {"the event's place key", {Filter::placeKeyFilter(901)}, span(19, 24)},
        {"a rating", {Filter::rankingFilterWithOperation(kFilterEqual, 3, 3)}, {4, 10, 16, 22}},
        {"a range of days", {Filter::dateFilterWithOperation(kFilterInRange, june5, june6)}, {5, 6}},
        {"hidden", {Filter::photoAttributeFilterWithOperation(kFilterEqual, 1)}, {8}},
        {"not hidden", {Filter::photoAttributeFilterWithOperation(kFilterNotEqual, 1)},
         {1, 2, 3, 4, 5, 6, 7, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24}},
        {"near a point", {Filter::gpsProximityFilter(ns("45.76,4.84,5"), false, true)}, {1}},
        {"a keyword and a rating", {keywordKey(3), Filter::rankingFilterWithOperation(kFilterEqual, 5, 5)}, {6, 18}},
        {"a caption word and a place",
         {Filter::userTextFilter(ns("photo"), true), Filter::cityNameFilter(ns("Grenoble"))}, span(19, 24)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(albumTakes(c.conditions), c.expected);
        EXPECT_EQ(fullFillTakes(c.conditions), c.expected);
    }
}

// A face store whose person 1 is on photos 5 to 8, with a face wholly
// inside photos 5, 7 and 8 only; it notes the photos it is asked about.
class FacesOnFourPhotos : public AlbumFaceSource {
public:
    std::optional<KeySet> photoKeysForFaceKeys(ImageDB *, const Ref<KeyMgr> &) override { return KeySet{5, 6, 7, 8}; }
    bool hasFaceInsidePhoto(ImageDB *, Key photoKey) override {
        asked.push_back(photoKey);
        return photoKey != 6;
    }
    Keys asked;
};

// A person's condition takes the photos where the person's face lies inside
// the photo, leaving out the hidden photo 8; the face store is asked only
// about the person's photos, not about every photo of the library.
TEST_F(SmartAlbumValueFillTest, APersonConditionAsksTheFaceStoreOnlyAboutThePersonsPhotos) {
    FacesOnFourPhotos faces;
    AlbumSetFaceSource(&faces);
    const Keys taken = albumTakes({Filter::peopleFilterFaceKeys(true, KeyMgr::keyMgrWithKeys(Keys{1}.data(), 1))});
    AlbumSetFaceSource(nullptr);
    EXPECT_EQ(taken, (Keys{5, 7}));
    Keys asked = faces.asked;
    std::sort(asked.begin(), asked.end());
    asked.erase(std::unique(asked.begin(), asked.end()), asked.end());
    EXPECT_FALSE(asked.empty());
    for (Key k : asked) EXPECT_TRUE(k >= 5 && k <= 8) << k;
}

}  // namespace

// The search lists a smart album's pass reads: each writer of a value they
// copy makes the very next pass see the change, and over texts of every
// kind the pass takes the photos a pass over the photo objects takes.
#include "AlbumSampleLibrary.h"

#include "Album/FilterSearchLists.h"
#include "Album/FilterSet.h"
#include "Album/KeywordMgr.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "Utils/PreferenceKeys.h"
#include "model/KRPhotoInfo.h"

#include <algorithm>
#include <functional>

namespace {

using Keys = std::vector<Key>;

class FilterSearchListsTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override { openLibrary(8); }
    void TearDown() override {
        for (auto &a : made) a->prepareForRelease();
        made.clear();
        AlbumSampleLibraryTest::TearDown();
    }
    KRPhotoInfo *photo(int i) { return db->photoForKey(photos[size_t(i)]); }
    void write(const std::function<void()> &step) {
        db->beginWriteTransaction();
        step();
        db->endTransaction();
    }
    FilterAlbum *album(const std::vector<Ref<Filter>> &conditions, bool matchAll) {
        auto a = makeRef<FilterAlbum>();
        db->beginWriteTransaction();
        a->setDB(db);
        mgr->addAlbum(a, nullptr);
        a->setMatchAllFilters(matchAll);
        for (const auto &c : conditions) a->addFilter(c);
        db->endTransaction();
        made.push_back(a);
        return a.get();
    }
    // A pass of the album now, its photos sorted.
    Keys pass(FilterAlbum *a) {
        db->beginWriteTransaction();
        a->filterPhotos(*mgr);
        Keys keys = a->photoKeys();
        db->endTransaction();
        std::sort(keys.begin(), keys.end());
        return keys;
    }
    // The lists the last pass made, when they still stand.
    bool listsStand() {
        db->beginTransaction();
        const bool stand = mgr->searchLists(false) != nullptr;
        db->endTransaction();
        return stand;
    }
    // The photos the conditions take over every value of every photo object.
    Keys objectPass(const std::vector<Ref<Filter>> &conditions, bool matchAll) {
        KeywordMgr *keywords = mgr->keywordMgr();
        FilterSet set(conditions, matchAll);
        Keys taken;
        db->beginTransaction();
        set.prepare(mgr);
        for (Key k : photos)
            if (KRPhotoInfo *p = db->photoForKey(k))
                if (set.matches(FilterPhotoValuesOfPhoto(p, keywords, kFilterValuesAll))) taken.push_back(k);
        db->endTransaction();
        return taken;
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

    std::vector<Ref<FilterAlbum>> made;
};

TEST_F(FilterSearchListsTest, EachWriterIsSeenByTheNextPass) {
    FilterAlbum *zebra = album({Filter::userTextFilter(ns("zebra"), true)}, false);
    ASSERT_EQ(pass(zebra), Keys{});
    ASSERT_TRUE(listsStand());
    EXPECT_EQ(pass(zebra), Keys{});
    EXPECT_TRUE(listsStand());  // a pass alone writes nothing: the lists stay
    Key zebraKeyword = 0;
    const Key p0 = photos[0], p1 = photos[1], p2 = photos[2], p3 = photos[3], p4 = photos[4];
    struct Case {
        const char *writer;
        std::function<void()> step;
        Keys expected;
    };
    const Case cases[] = {
        {"caption", [&] { photo(0)->setCaption(ns("A Zebra crossing"), true, false); }, {p0}},
        {"comments", [&] { photo(1)->setComments(ns("zebra"), true, false); }, {p0, p1}},
        {"file name", [&] { photo(2)->setArchiveFilename(ns("ZEBRA.jpg"), true); }, {p0, p1, p2}},
        {"keyword added",
         [&] {
             zebraKeyword = mgr->keywordMgr()->findOrAddKeywordByString(ns("Zebras"))->key();
             photo(3)->setKeywords(KeyMgr::keyMgrWithKeys(&zebraKeyword, 1), true, false);
         },
         {p0, p1, p2, p3}},
        {"keyword removed", [&] { photo(3)->setKeywords(KeyMgr::keyMgr(), true, false); }, {p0, p1, p2}},
        {"keyword renamed",
         [&] {
             photo(3)->setKeywords(KeyMgr::keyMgrWithKeys(&zebraKeyword, 1), true, false);
             mgr->keywordMgr()->keywordWithKey(zebraKeyword)->setStringValue(ns("Horses"));
         },
         {p0, p1, p2}},
        {"caption not ASCII", [&] { photo(0)->setCaption(ns("Zèbre, zebra"), true, false); }, {p0, p1, p2}},
        {"caption removed", [&] { photo(0)->setCaption(nullptr, true, false); }, {p1, p2}},
        {"place set on the record as location code sets it",
         [&] {
             addCity(9001, "Zebra Bay");
             SqPhotoInfoSetCity(photo(4)->record(), 9001);
         },
         {p1, p2, p4}},
        {"photo removed", [&] { db->removeImageWithKey(p1, false); }, {p2, p4}},
    };
    for (const Case &c : cases) {
        write(c.step);
        EXPECT_FALSE(listsStand()) << c.writer;
        Keys expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(pass(zebra), expected) << c.writer;
        EXPECT_TRUE(listsStand()) << c.writer;
    }
}

TEST_F(FilterSearchListsTest, TheLibraryAlbumShowsAPhotoHiddenOrShownAgainAtOnce) {
    Album *library = mgr->archiveAlbum();
    ASSERT_TRUE(library);
    auto shown = [&] {
        db->beginTransaction();
        Keys keys = library->photoKeys();
        db->endTransaction();
        std::sort(keys.begin(), keys.end());
        return keys;
    };
    FilterAlbum *any = album({Filter::userTextFilter(ns("zebra"), true)}, false);
    pass(any);
    ASSERT_TRUE(listsStand());
    EXPECT_EQ(shown(), photos);
    write([&] { photo(5)->setVisible(false, true); });
    Keys without = photos;
    without.erase(without.begin() + 5);
    EXPECT_EQ(shown(), without);
    pass(any);  // the lists made again
    ASSERT_TRUE(listsStand());
    EXPECT_EQ(shown(), without);
    write([&] { photo(5)->setVisible(true, true); });
    EXPECT_EQ(shown(), photos);
}

TEST_F(FilterSearchListsTest, TextsOfEveryKindTakeWhatAPassOverThePhotoObjectsTakes) {
    const char *texts[][3] = {
        {"Beach day", nullptr, "IMG_0001.JPG"},
        {"", "BEACH", "beach.jpg"},
        {"Zürich Beach", "plage", nullptr},
        {"beaCH", "Straße", "x.jpg"},
        {nullptr, nullptr, nullptr},
        {"Ｂｅａｃｈ wide", "e\xcc\x81t\xc3\xa9", "ok"},
    };
    write([&] {
        for (int i = 0; i < 6; ++i) {
            photo(i)->setCaption(texts[i][0] ? ns(texts[i][0]) : nullptr, true, false);
            photo(i)->setComments(texts[i][1] ? ns(texts[i][1]) : nullptr, true, false);
            photo(i)->setArchiveFilename(texts[i][2] ? ns(texts[i][2]) : nullptr, true);
        }
    });
    struct Case {
        const char *what;
        std::vector<Ref<Filter>> conditions;
        bool matchAll;
    };
    auto any = [](int32_t op, const char *text) { return Filter::textFilter(kFilterAnyText, op, ns(text), true); };
    const Case cases[] = {
        {"one word anywhere", {any(kFilterInRange, "beach")}, false},
        {"upper case", {any(kFilterInRange, "BEACH")}, false},
        {"not ASCII", {any(kFilterInRange, "zürich")}, false},
        {"sharp s", {any(kFilterInRange, "strasse")}, false},
        {"composed and decomposed", {any(kFilterInRange, "\xc3\xa9t")}, false},
        {"empty text", {any(kFilterInRange, "")}, false},
        {"not in", {any(kFilterNotInRange, "beach")}, false},
        {"equal", {any(kFilterEqual, "beach")}, false},
        {"begins", {any(kFilterNotInLast, "bea")}, false},
        {"ends", {any(kFilterInLast, ".jpg")}, false},
        {"a keyword title", {any(kFilterInRange, "travel")}, false},
        {"several words", {Filter::userTextFilter(ns("beach jpg"), true)}, false},
        {"several words, one not ASCII", {Filter::userTextFilter(ns("Zürich beach"), true)}, false},
        {"a word and a keyword", {Filter::userTextFilter(ns("family beach"), true)}, false},
        {"all of two", {any(kFilterInRange, "beach"), any(kFilterInRange, "img")}, true},
    };
    for (const Case &c : cases) {
        FilterAlbum *a = album(c.conditions, c.matchAll);
        const Keys listed = pass(a);
        ASSERT_TRUE(listsStand()) << c.what;
        EXPECT_EQ(listed, objectPass(c.conditions, c.matchAll)) << c.what;
    }
    // By hand for the plain word: the first four photos, the full-width one not.
    EXPECT_EQ(pass(album({any(kFilterInRange, "beach")}, false)), (Keys{photos[0], photos[1], photos[2], photos[3]}));
}

}  // namespace

// When smart albums filter again: library changes that concern their
// conditions, changes of the albums a condition names, the live-filtering
// timer, canceled passes, and interest registered only after launch.
#include "AlbumSampleLibrary.h"

#include "Album/AlbumAppHost.h"
#include "Album/AlbumKeywords.h"
#include "Album/KeywordMgr.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSValue.h"
#include "SqDB/SqDB.h"
#include "Utils/PreferenceKeys.h"

#include <algorithm>
#include <functional>
#include <string>

namespace {

using Keys = std::vector<Key>;

class SmartAlbumRefilteringTest : public AlbumSampleLibraryTest {
protected:
    void SetUp() override {
        openLibrary(6);
        db->clearLoadingFlag();  // as the program does once the library is open: photo changes are announced
        db->beginWriteTransaction();
        for (Key k : photos) db->photoForKey(k)->setRating(0, true, false);
        db->endTransaction();
        ASSERT_GE(photos.size(), 4u);
    }
    void TearDown() override {
        NSUserDefaults::standardUserDefaults()->removeObjectForKey("CountInAlbumNames"_ns);
        for (auto &a : made) a->prepareForRelease();
        made.clear();
        AlbumSampleLibraryTest::TearDown();
    }
    // A smart album of the manager with one condition, interest registered.
    FilterAlbum *smart(const Ref<Filter> &condition) {
        auto album = makeRef<FilterAlbum>();
        db->beginWriteTransaction();
        album->setDB(db);
        mgr->addAlbum(album, nullptr);
        album->addFilter(condition);
        db->endTransaction();
        album->reobserveAllNotifications();
        made.push_back(album);
        return album.get();
    }
    void rate(int i, uint16_t rating) {
        db->beginWriteTransaction();
        db->photoForKey(photos[i])->setRating(rating, true, false);
        db->endTransaction();
    }
    Keys keysOf(Album *a) { return albumPhotoKeysSorted(db, a); }

    AlbumLaunchedHost host;
    std::vector<Ref<FilterAlbum>> made;
};

}  // namespace

TEST_F(SmartAlbumRefilteringTest, OnlyChangesTheConditionsWatchMakeThePhotosOutOfDate) {
    FilterAlbum *rated = smart(Filter::rankingFilterWithOperation(kFilterEqual, 5, 5));
    FilterAlbum *titled = smart(Filter::textFilter(kFilterTitle, kFilterEqual, ns("Nothing such"), true));
    EXPECT_EQ(rated->photoInfoChangeMask(), 0x400u);
    EXPECT_FALSE(rated->photosAreComputed());  // registering interest schedules a pass
    EXPECT_EQ(keysOf(rated), Keys{});
    EXPECT_EQ(keysOf(titled), Keys{});
    EXPECT_TRUE(rated->photosAreComputed() && titled->photosAreComputed());
    rate(1, 5);  // a rating change: the rating album only
    EXPECT_FALSE(rated->photosAreComputed());
    EXPECT_TRUE(titled->photosAreComputed());
    EXPECT_EQ(keysOf(rated), Keys{photos[1]});
    // Without live filtering nothing runs until the photos are read.
    EXPECT_FALSE(rated->isRefilterTimerPending());
}

TEST_F(SmartAlbumRefilteringTest, AChangeOfANamedAlbumRefiltersAndLiveFilteringRunsOnTheTimer) {
    NSUserDefaults::standardUserDefaults()->setBool(true, "CountInAlbumNames"_ns);
    auto plain = makeRef<Album>();
    db->beginWriteTransaction();
    plain->setKey(db->nextKeyAndIncrement());
    plain->setDB(db);
    plain->setName(ns("Holiday"));
    mgr->addAlbum(plain, nullptr);
    plain->addPhoto(photos[0], true);
    db->endTransaction();
    FilterAlbum *inAlbum = smart(Filter::albumFilterKey(kFilterAlbum, kFilterEqual, plain->key()));
    ASSERT_TRUE(inAlbum->liveFilteringEnabled());
    ASSERT_TRUE(inAlbum->isRefilterTimerPending());
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return inAlbum->photosAreComputed(); }, 5));
    EXPECT_EQ(keysOf(inAlbum), Keys{photos[0]});
    db->beginWriteTransaction();
    plain->addPhoto(photos[2], true);
    db->endTransaction();
    EXPECT_FALSE(inAlbum->photosAreComputed());
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return inAlbum->photosAreComputed(); }, 5));
    Keys both{photos[0], photos[2]};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(keysOf(inAlbum), both);
}

TEST_F(SmartAlbumRefilteringTest, AChildsPhotoChangesReachASmartAlbumOnItsParentUntilItLeaves) {
    auto trips = makeRef<Album>(), beach = makeRef<Album>();
    db->beginWriteTransaction();
    trips->setKey(db->nextKeyAndIncrement());
    trips->setDB(db);
    trips->setName(ns("Trips"));
    mgr->addAlbum(trips, nullptr);
    beach->setKey(db->nextKeyAndIncrement());
    beach->setDB(db);
    beach->setName(ns("Beach"));
    beach->setParent(trips.get());
    db->endTransaction();
    FilterAlbum *onTrips = smart(Filter::albumFilterKey(kFilterAlbum, kFilterEqual, trips->key()));
    keysOf(onTrips);
    ASSERT_TRUE(onTrips->photosAreComputed());
    db->beginWriteTransaction();
    beach->addPhoto(photos[1], true);
    db->endTransaction();
    EXPECT_FALSE(onTrips->photosAreComputed());  // heard through the parent
    keysOf(onTrips);
    db->beginWriteTransaction();
    beach->setParent(nullptr);
    db->endTransaction();
    keysOf(onTrips);
    ASSERT_TRUE(onTrips->photosAreComputed());
    db->beginWriteTransaction();
    beach->addPhoto(photos[2], true);
    db->endTransaction();
    EXPECT_TRUE(onTrips->photosAreComputed());
}

TEST_F(SmartAlbumRefilteringTest, ACanceledPassKeepsThePreviousPhotosAndStaysOutOfDate) {
    FilterAlbum *rated = smart(Filter::rankingFilterWithOperation(kFilterEqual, 5, 5));
    rate(0, 5);
    EXPECT_EQ(keysOf(rated), Keys{photos[0]});
    rate(3, 5);
    rated->cancelFiltering();
    EXPECT_FALSE(rated->filterPhotos(*mgr));
    EXPECT_FALSE(rated->photosAreComputed());
    rated->_didEndFiltering();
    Keys both{photos[0], photos[3]};
    std::sort(both.begin(), both.end());
    EXPECT_EQ(keysOf(rated), both);
}

TEST_F(SmartAlbumRefilteringTest, InterestWaitsForTheLaunchAndKeepingEventsTogetherAddsTheirPhotos) {
    host.launched = false;
    FilterAlbum *rated = smart(Filter::rankingFilterWithOperation(kFilterEqual, 5, 5));
    EXPECT_EQ(rated->photoInfoChangeMask(), 0x400u);
    EXPECT_EQ(keysOf(rated), Keys{});
    rate(2, 5);
    EXPECT_FALSE(rated->photosAreComputed());  // the masks are known before the launch
    host.launched = true;
    NSNotificationCenter::defaultCenter()->postNotificationName("AppDidFinishLaunching"_ns, nullptr);
    db->beginWriteTransaction();
    rated->setKeepRollsTogether(true);
    db->endTransaction();
    // Every photo of the event of photo 2 (the first six photos form one event).
    EXPECT_EQ(keysOf(rated).size(), std::min<size_t>(photos.size(), 6));
}

TEST_F(SmartAlbumRefilteringTest, TheEmptyEventAlbumIsNamedAfterTheLastEmptyEvent) {
    KRRoll *event = db->rollsNoCopy().begin()->second;
    ASSERT_TRUE(event && event->count() > 0);
    db->beginWriteTransaction();
    db->setLastEmptyEventKey(event->key());
    FilterAlbum *album = mgr->emptyEventAlbum();
    db->endTransaction();
    ASSERT_TRUE(album);
    db->beginWriteTransaction();
    album->_forceFilterScheduling();
    db->endTransaction();
    EXPECT_TRUE(album->name()->isEqualToString(event->displayName(true, true))) << kr::toStdString(album->name());
    // Without such an event it takes the text of a new event.
    db->beginWriteTransaction();
    db->setLastEmptyEventKey(999999);
    album->_forceFilterScheduling();
    db->endTransaction();
    EXPECT_TRUE(album->name()->isEqualToString("New Event"_ns)) << kr::toStdString(album->name());
    EXPECT_TRUE(album->coreName()->isEqualToString("New Event"_ns));
}

// A pass fills the costly values (keywords, place names) only for the
// conditions that test them: each kind still finds its photos.
TEST_F(SmartAlbumRefilteringTest, TextKeywordAndPlaceConditionsFindTheirPhotos) {
    auto *keywords = dynamic_cast<AlbumKeywordManager *>(db->keywordMgr())->manager();
    db->beginWriteTransaction();
    auto beach = keywords->findOrAddKeywordByString(ns("Beach")), sun = keywords->findOrAddKeywordByString(ns("Sun")),
         dog = keywords->findOrAddKeywordByString(ns("Dog"));
    auto tag = [&](int i, std::vector<Ref<Keyword>> words) {
        auto keys = KeyMgr::keyMgr();
        for (auto &w : words) keys->add(w->key());
        db->photoForKey(photos[i])->setKeywords(keys, false, true);
    };
    tag(0, {beach, sun});
    tag(1, {sun});
    tag(2, {dog});
    SqPlace *lyon = SqPlaceCreate();
    SqPlaceSetPrimaryKey(lyon, 900);
    ASSERT_TRUE(db->sqDB()->addPlace(lyon, false));
    SqPlaceName *name = SqPlaceNameCreate();
    ASSERT_TRUE(db->sqDB()->addPlaceName(name, false));
    SqPlaceNameSetPlace(name, 900);
    SqPlaceNameSetLanguage(name, PreferenceKeys::preferredLanguageCode());
    SqPlaceNameSetString(name, ns("Lyon"));
    SqPhotoInfoSetCity(db->photoForKey(photos[3])->record(), 900);
    db->endTransaction();

    struct Case {
        const char *what;
        Ref<Filter> condition;
        Keys expected;
    };
    const Case cases[] = {
        {"a word of a keyword", Filter::userTextFilter(ns("beach"), true), {photos[0]}},
        {"words of two keywords", Filter::userTextFilter(ns("sun beach"), true), {photos[0]}},
        {"a word of a place name", Filter::userTextFilter(ns("lyon"), true), {photos[3]}},
        {"a keyword",
         Filter::keywordFilterWithOperation(kFilterEqual, NSArray::arrayWithObject(NSNumber::numberWithInt(int(dog->key())))),
         {photos[2]}},
        {"a city", Filter::cityNameFilter(ns("Lyon")), {photos[3]}},
    };
    for (const Case &c : cases) {
        FilterAlbum *album = smart(c.condition);
        Keys expected = c.expected;
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(keysOf(album), expected) << c.what;
    }
}

// A pass that changes the photos tells the folder above and is announced by
// the library as a refiltered album ('alch' 0x4000 and 'done' on the main
// thread once the pass's transaction ends); a pass that changes nothing is
// not announced.
TEST_F(SmartAlbumRefilteringTest, APassThatChangesThePhotosIsAnnouncedAsRefiltered) {
    auto folder = makeRef<FolderAlbum>();
    auto rated = makeRef<FilterAlbum>();
    db->beginWriteTransaction();
    folder->setKey(db->nextKeyAndIncrement());
    folder->setDB(db);
    mgr->addAlbum(folder, nullptr);
    rated->setKey(db->nextKeyAndIncrement());
    rated->setDB(db);
    rated->addFilter(Filter::rankingFilterWithOperation(kFilterEqual, 5, 5));
    folder->addChild(rated);
    db->endTransaction();
    rated->reobserveAllNotifications();
    made.push_back(rated);
    EXPECT_EQ(keysOf(rated.get()), Keys{});

    // Refiltered announcements, and the 'done' messages right behind one.
    struct Heard {
        int refiltered = 0, done = 0;
        bool afterRefiltered = false;
    } heard;
    MessageReceiver listener{};
    MessageReceiverInit(&listener, [](uint32_t code, SupportWord, SupportWord data2, SupportWord, void *h) {
        auto *heard = static_cast<Heard *>(h);
        const bool refiltered = code == kMsgAlbumChanged && *reinterpret_cast<const uint64_t *>(data2) == 0x4000;
        heard->refiltered += refiltered;
        if (code == kMsgDone && heard->afterRefiltered) ++heard->done;
        heard->afterRefiltered = refiltered;
    }, &heard);
    MessageSenderAddReceiver(rated->messageSender(), &listener);
    // Work queued on the main thread before the marker has run when the marker runs.
    auto drainMainThread = [] {
        bool marker = false;
        KRPerformOnMainThread([&marker] { marker = true; }, false);
        return NSRunLoop::runUntil([&] { return marker; }, 5);
    };

    rate(1, 5);
    ASSERT_FALSE(rated->photosAreComputed());
    EXPECT_EQ(keysOf(rated.get()), Keys{photos[1]});  // the pass runs here
    EXPECT_EQ(keysOf(folder.get()), Keys{photos[1]});
    ASSERT_TRUE(drainMainThread());
    EXPECT_EQ(heard.refiltered, 1);
    EXPECT_EQ(heard.done, 1);

    // Filtering again finds the same photo: nothing to announce.
    db->beginTransaction();
    rated->_forceFilterScheduling();
    db->endTransaction();
    EXPECT_EQ(keysOf(rated.get()), Keys{photos[1]});
    ASSERT_TRUE(drainMainThread());
    EXPECT_EQ(heard.refiltered, 1);

    rate(1, 0);
    EXPECT_EQ(keysOf(rated.get()), Keys{});
    EXPECT_EQ(keysOf(folder.get()), Keys{});
    ASSERT_TRUE(drainMainThread());
    EXPECT_EQ(heard.refiltered, 2);
    EXPECT_EQ(heard.done, 2);
    MessageReceiverDispose(&listener);
}

// A smart album on a folder hears what happens two levels down, through the
// folder's own sender; a rename is heard but is not what an album condition
// watches; an album that has left the tree is heard no more.
TEST_F(SmartAlbumRefilteringTest, ChangesBelowAFolderReachASmartAlbumOnItAsTheConditionWatches) {
    auto trips = makeRef<Album>(), europe = makeRef<Album>(), rome = makeRef<Album>();
    db->beginWriteTransaction();
    int n = 0;
    for (const auto &a : {trips, europe, rome}) {
        a->setKey(db->nextKeyAndIncrement());
        a->setDB(db);
        a->setName(ns((std::string("Album ") + std::to_string(++n)).c_str()));
    }
    mgr->addAlbum(trips, nullptr);
    europe->setParent(trips.get());
    rome->setParent(europe.get());
    db->endTransaction();
    FilterAlbum *onTrips = smart(Filter::albumFilterKey(kFilterAlbum, kFilterEqual, trips->key()));
    struct Case {
        const char *what;
        std::function<void()> change;
        bool outOfDate;
    } cases[] = {
        {"a photo into the child", [&] { europe->addPhoto(photos[0], true); }, true},
        {"a photo into the grandchild", [&] { rome->addPhoto(photos[1], true); }, true},
        {"the grandchild renamed", [&] { rome->setName(ns("Roma")); }, false},
        {"the child renamed", [&] { europe->setName(ns("Europa")); }, false},
        {"a photo out of the grandchild", [&] { rome->removePhoto(photos[1]); }, true},
        {"the grandchild, empty again, leaves the tree", [&] { rome->setParent(nullptr); }, false},
        {"a photo into the album that left", [&] { rome->addPhoto(photos[2], true); }, false},
        {"the album that left renamed", [&] { rome->setName(ns("Rome")); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        keysOf(onTrips);
        ASSERT_TRUE(onTrips->photosAreComputed());
        db->beginWriteTransaction();
        c.change();
        db->endTransaction();
        EXPECT_EQ(!onTrips->photosAreComputed(), c.outOfDate);
    }
}

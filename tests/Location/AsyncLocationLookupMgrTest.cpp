// The lookup manager over the whole road: photo or event -> manager -> local
// gazetteer service -> JSON -> place records -> keys of the photo or event.
#include "Location/AsyncLocationLookupMgr.h"

#include "DB/DBServices.h"
#include "Utils/PlaceGeometry.h"
#include "model/AlbumInterface.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "tests/fixtures/MainThreadFence.h"

#include "LocationTestSupport.h"

#include <sqlite3.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <set>
#include <thread>
#include <vector>

namespace {

constexpr double kPatience = 30;
constexpr int32_t kKehl = 2891951;       // GeoNames id of Kehl
constexpr int32_t kGermany = 276;        // ISO 3166-1 numeric

class LookupManager : public places_test::EventLibrary<> {
protected:
    void SetUp() override {
        EventLibrary::SetUp();
        NSUserDefaults::resetStandardUserDefaults();
        NSUserDefaults::standardUserDefaults()->setInteger(2, "GeocodeLookupPreference"_ns);
    }
    void TearDown() override {
        manager = nullptr;
        NSUserDefaults::resetStandardUserDefaults();
        EventLibrary::TearDown();
    }
    void start(bool withWorker = true) {
        lookup = makeRef<LocationLookup>(withWorker);
        manager = makeRef<AsyncLocationLookupMgr>(lookup);
    }
    KRPhotoInfo *photoAt(uint32_t key, double latitude, double longitude) {
        store->beginWriteTransaction();
        KRPhotoInfo *p = addPhoto(key, latitude, longitude);
        store->endTransaction();
        return p;
    }
    bool waitForAnswers() {
        return NSRunLoop::runUntil([&] { return manager->openTaskCount() == 0; }, kPatience);
    }
    // The gazetteer locator of a place record (0 for none).
    int32_t locatorOf(uint32_t placeKey) {
        SqPlace *place = placeKey ? store->sqDB()->placeForKey(placeKey) : nullptr;
        return place ? place->recordLocator : 0;
    }
    void addFarReachingSavedPlace() {
        store->beginWriteTransaction();
        SqUserPlace *saved = SqUserPlaceCreate();
        SqUserPlaceSetPrimaryKey(saved, 5);
        SqUserPlaceSetLatitude(saved, 48.2);
        SqUserPlaceSetLongitude(saved, 2.0);
        SqUserPlaceSetRadius(saved, 3000.0);
        ASSERT_TRUE(store->sqDB()->addUserPlace(saved, false));
        store->endTransaction();
    }
    struct Keys {
        uint32_t named, ocean, country, province, city;
        int32_t state;
        double latitude, longitude;
    };
    Keys keysOf(KRPhotoInfo *p) {
        store->beginTransaction();
        SqPhotoInfo *r = p->record();
        Keys k{r->namedPlace, r->ocean, r->country, r->province, r->city, p->needsLocationLookup(), r->gpsLatitude,
               r->gpsLongitude};
        store->endTransaction();
        return k;
    }

    Ref<LocationLookup> lookup;
    Ref<AsyncLocationLookupMgr> manager;
};

class LookupManagerThreadTest : public LookupManager {};

TEST_F(LookupManager, APhotoIsPlacedAndItsWaitIsRecordedMeanwhile) {
    start();
    KRPhotoInfo *p = photoAt(1, 48.5745, 7.8155);
    manager->reverseGeocodePhoto(p);
    EXPECT_EQ(keysOf(p).state, 1);  // in flight: asked again after a quit
    EXPECT_TRUE(manager->hasTask("P-1"));
    ASSERT_TRUE(waitForAnswers());
    Keys k = keysOf(p);
    EXPECT_EQ(k.state, 0);
    EXPECT_EQ(locatorOf(k.city), kKehl);
    EXPECT_EQ(locatorOf(k.country), kGermany);
    EXPECT_NE(k.province, 0u);
    EXPECT_DOUBLE_EQ(k.latitude, 48.5745);
    EXPECT_EQ(manager->showActivityCount(), 0);
}

// Odd positions never reach the service and never take a saved place, even
// one whose radius would hold every point of the earth.
TEST_F(LookupManager, OddPositionsChangeNothing) {
    start();
    addFarReachingSavedPlace();
    const double positions[][2] = {{NAN, 0},    {0, NAN},    {91, 0}, {0, 181}, {-90.5, 10},
                                   {10, -180.5}, {INFINITY, 0}, {kNoPositionMarker, kNoPositionMarker}};
    uint32_t key = 1;
    for (const auto &pos : positions) {
        SCOPED_TRACE(key);
        KRPhotoInfo *p = photoAt(key, pos[0], pos[1]);
        manager->reverseGeocodePhoto(p);
        EXPECT_FALSE(manager->hasTask("P-" + std::to_string(key)));
        Keys k = keysOf(p);
        EXPECT_EQ(k.named, 0u);
        EXPECT_EQ(k.state, 0);
        EXPECT_EQ(k.country + k.ocean + k.city, 0u);
        if (!std::isnan(pos[0])) {
            EXPECT_EQ(k.latitude, pos[0]);
        }
        store->beginWriteTransaction();
        roll->setLocationLatitude(pos[0]);
        roll->setLocationLongitude(pos[1]);
        store->endTransaction();
        manager->reverseGeocodeEvent(roll);
        EXPECT_FALSE(manager->hasTask("E-8"));
        store->beginTransaction();
        EXPECT_EQ(roll->namedPlaceKey(), 0u);
        EXPECT_EQ(roll->countryKey() + roll->oceanKey(), 0u);
        store->endTransaction();
        auto dict = NSMutableDictionary::dictionary();
        dict->setObject(NSNumber::numberWithDouble(pos[0]), "latitude"_ns);
        dict->setObject(NSNumber::numberWithDouble(pos[1]), "longitude"_ns);
        manager->reverseGeocodeDictionary(dict);
        EXPECT_EQ(dict->count(), 2u);
        EXPECT_EQ(manager->openTaskCount(), 0u);
        ++key;
    }
    EXPECT_EQ(manager->openTaskCount(), 0u);
    EXPECT_EQ(manager->showActivityCount(), 0);
}

TEST_F(LookupManager, NullIslandIsTheGulfOfGuineaOnly) {
    start();
    KRPhotoInfo *p = photoAt(1, 0, 0);
    manager->reverseGeocodePhoto(p);
    ASSERT_TRUE(waitForAnswers());
    Keys k = keysOf(p);
    ASSERT_NE(k.ocean, 0u);
    store->beginTransaction();
    SqPlace *ocean = store->sqDB()->placeForKey(k.ocean);
    ASSERT_TRUE(ocean);
    EXPECT_EQ(ocean->type, 44);
    store->endTransaction();
    EXPECT_EQ(k.country + k.province + k.city, 0u);
    EXPECT_EQ(k.state, 0);
}

TEST_F(LookupManager, ASavedPlaceAroundThePhotoNeedsNoRequest) {
    start(false);  // a request would never be answered
    addFarReachingSavedPlace();
    KRPhotoInfo *p = photoAt(1, 48.5745, 7.8155);
    manager->reverseGeocodePhoto(p);
    EXPECT_EQ(manager->openTaskCount(), 0u);
    Keys k = keysOf(p);
    EXPECT_EQ(k.named, 5u);
    EXPECT_DOUBLE_EQ(k.latitude, 48.2);
}

// The event's places come from the answer's hierarchy; the answer's flat
// form (no position, no keys) must not take them away again.
TEST_F(LookupManager, AnEventKeepsTheHierarchysPlacesAndItsPosition) {
    start();
    store->beginWriteTransaction();
    roll->setLocationLatitude(48.5745);
    roll->setLocationLongitude(7.8155);
    store->endTransaction();
    manager->reverseGeocodeEvent(roll);
    EXPECT_TRUE(manager->hasTask("E-8"));
    ASSERT_TRUE(waitForAnswers());
    store->beginTransaction();
    EXPECT_EQ(locatorOf(roll->cityKey()), kKehl);
    EXPECT_EQ(locatorOf(roll->countryKey()), kGermany);
    EXPECT_NEAR(roll->locationLatitude(), 48.5745, 1e-4);
    EXPECT_NEAR(roll->locationLongitude(), 7.8155, 1e-4);
    store->endTransaction();
}

TEST_F(LookupManager, AnEventWithoutAPositionIsNotAsked) {
    start();
    addFarReachingSavedPlace();
    manager->reverseGeocodeEvent(roll);  // the new event holds the no-position marker
    EXPECT_EQ(manager->openTaskCount(), 0u);
    store->beginTransaction();
    EXPECT_EQ(roll->namedPlaceKey(), 0u);
    store->endTransaction();
}

// An address answer moves the photo; the places it has stay.
TEST_F(LookupManager, AnAddressAnswerWritesThePositionOnly) {
    start(false);
    KRPhotoInfo *p = photoAt(1, 48.5745, 7.8155);
    store->beginWriteTransaction();
    places_test::addPlaceRecords(store->sqDB(), 1, 4);
    p->setCountryKey(1, true, false);
    p->setCityKey(4, true, false);
    store->endTransaction();
    manager->reverseGeocodePhoto(p);
    ASSERT_TRUE(manager->hasTask("P-1"));
    auto position = NSMutableDictionary::dictionary();
    position->setObject(NSNumber::numberWithDouble(10.5), "latitude"_ns);
    position->setObject(NSNumber::numberWithDouble(20.25), "longitude"_ns);
    auto request = NSMutableDictionary::dictionary();
    request->setObject("geocode"_ns, "_type"_ns);
    request->setObject("P-1"_ns, "_referenceObject"_ns);
    auto info = NSMutableDictionary::dictionary();
    info->setObject(NSArray::arrayWithObject(position), "search results"_ns);
    info->setObject(request, "_userInfo"_ns);
    manager->_searchComplete(info);
    Keys k = keysOf(p);
    EXPECT_DOUBLE_EQ(k.latitude, 10.5);
    EXPECT_DOUBLE_EQ(k.longitude, 20.25);
    EXPECT_EQ(k.country, 1u);
    EXPECT_EQ(k.city, 4u);
    EXPECT_EQ(k.state, 0);
    EXPECT_EQ(manager->openTaskCount(), 0u);
}

// 30 m from an answered photo: the cached answer, no request; 60 m: a request.
TEST_F(LookupManager, NearbyPhotosUseTheRecentAnswer) {
    start();
    KRPhotoInfo *first = photoAt(1, 48.5745, 7.8155);
    manager->reverseGeocodePhoto(first);
    ASSERT_TRUE(waitForAnswers());
    const double metresPerDegree = 6371008.8 * M_PI / 180;
    KRPhotoInfo *near = photoAt(2, 48.5745 + 30 / metresPerDegree, 7.8155);
    KRPhotoInfo *far = photoAt(3, 48.5745 + 60 / metresPerDegree, 7.8155);
    manager->reverseGeocodePhoto(near);
    EXPECT_FALSE(manager->hasTask("P-2"));
    EXPECT_EQ(locatorOf(keysOf(near).city), kKehl);
    manager->reverseGeocodePhoto(far);
    EXPECT_TRUE(manager->hasTask("P-3"));
    ASSERT_TRUE(waitForAnswers());
    EXPECT_EQ(locatorOf(keysOf(far).city), kKehl);
}

TEST_F(LookupManager, TheHundredAndFirstAnswerDropsTheOldest) {
    start(false);
    auto hierarchy = makeRef<GeoHierarchy>(NSArray::array(), nullptr);
    for (int i = 0; i <= 100; ++i) manager->_cacheGeoHierarchyResult(hierarchy, i, 0);
    EXPECT_FALSE(manager->_cachedGeoHierarchyForLatitude(0, 0));
    EXPECT_TRUE(manager->_cachedGeoHierarchyForLatitude(1, 0));
    EXPECT_TRUE(manager->_cachedGeoHierarchyForLatitude(100, 0));
}

TEST_F(LookupManager, ADictionaryGainsTheAnswersKeys) {
    start();
    auto odd = NSMutableDictionary::dictionary();
    odd->setObject(NSNumber::numberWithDouble(91), "latitude"_ns);
    odd->setObject(NSNumber::numberWithDouble(0), "longitude"_ns);
    manager->reverseGeocodeDictionary(odd);
    EXPECT_EQ(manager->openTaskCount(), 0u);
    auto dict = NSMutableDictionary::dictionary();
    dict->setObject(NSNumber::numberWithDouble(48.5745), "latitude"_ns);
    dict->setObject(NSNumber::numberWithDouble(7.8155), "longitude"_ns);
    manager->reverseGeocodeDictionary(dict);
    ASSERT_EQ(manager->openTaskCount(), 1u);
    ASSERT_TRUE(waitForAnswers());
    EXPECT_GT(dict->count(), 2u);
    EXPECT_DOUBLE_EQ(kr_cast<NSNumber>(dict->objectForKey("latitude"_ns))->doubleValue(), 48.5745);
}

TEST_F(LookupManager, NothingWithoutPermission) {
    NSUserDefaults::standardUserDefaults()->setInteger(1, "GeocodeLookupPreference"_ns);
    start();
    KRPhotoInfo *p = photoAt(1, 48.5745, 7.8155);
    manager->reverseGeocodePhoto(p);
    manager->reverseGeocodeEvent(roll);
    EXPECT_EQ(manager->openTaskCount(), 0u);
    EXPECT_EQ(keysOf(p).state, 0);
}

// Photos asked from several threads at once: saved-place, cache and answer
// writes all reach the main thread; each photo ends placed, nothing left open.
TEST_F(LookupManager, PhotosAskedFromManyThreads) {
    start();
    constexpr int kThreads = 4, kEach = 8;
    const double metresPerDegree = 6371008.8 * M_PI / 180;
    std::vector<KRPhotoInfo *> photos;
    for (int t = 0; t < kThreads; ++t)
        for (int j = 0; j < kEach; ++j)
            photos.push_back(photoAt(uint32_t(t * 100 + j + 1), 48.5745 + (j * 100 + t * 20) / metresPerDegree, 7.8155));
    std::atomic<int> finished{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int j = 0; j < kEach; ++j) manager->reverseGeocodePhoto(photos[size_t(t * kEach + j)]);
            ++finished;
        });
    bool done = NSRunLoop::runUntil([&] { return finished == kThreads && manager->openTaskCount() == 0; }, kPatience);
    for (auto &thread : threads) thread.join();
    ASSERT_TRUE(done);
    for (KRPhotoInfo *p : photos) {
        Keys k = keysOf(p);
        EXPECT_EQ(k.state, 0);
        EXPECT_EQ(locatorOf(k.city), kKehl);
    }
    EXPECT_EQ(manager->showActivityCount(), 0);
}

// Eight threads ask for 2,000 photos each while a ninth stops and restarts
// the lookup's worker every few milliseconds and the main thread takes the
// answers: every photo ends placed in the one place record of its city,
// nothing is left open and nothing waits for ever.
TEST_F(LookupManagerThreadTest, EightThreadsOfTwoThousandPhotosWhileTheWorkerStopsAndRestarts) {
    start();
    constexpr int kThreads = 8, kEach = 2000, kSpots = 40;
    const double metresPerDegree = 6371008.8 * M_PI / 180;
    // The scratch library's writes need not reach the disk one by one.
    std::vector<KRPhotoInfo *> photos;
    store->beginWriteTransaction();
    sqlite3 *connection = store->sqDB()->connectionForCurrentThread();
    auto sql = [&](const char *text) { return sqlite3_exec(connection, text, nullptr, nullptr, nullptr); };
    ASSERT_EQ(sql("PRAGMA journal_mode=MEMORY"), SQLITE_OK);
    ASSERT_EQ(sql("PRAGMA synchronous=OFF"), SQLITE_OK);
    ASSERT_EQ(sql("BEGIN"), SQLITE_OK);
    for (int t = 0; t < kThreads; ++t)
        for (int j = 0; j < kEach; ++j)  // spots 100 m apart, all in Kehl
            photos.push_back(addPhoto(uint32_t(t * kEach + j + 1), 48.5745 + (j % kSpots) * 100 / metresPerDegree, 7.8155));
    ASSERT_EQ(sql("COMMIT"), SQLITE_OK);
    store->endTransaction();
    std::atomic<int> finished{0};
    std::atomic<bool> toggled{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&, t] {
            for (int j = 0; j < kEach; ++j) manager->reverseGeocodePhoto(photos[size_t(t * kEach + j)]);
            ++finished;
        });
    threads.emplace_back([&] {
        for (int i = 0; finished < kThreads; ++i) {
            if (i % 2) lookup->restartAsyncLookup();
            else lookup->stopAsyncLookup();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        lookup->restartAsyncLookup();
        toggled = true;
    });
    bool done = NSRunLoop::runUntil([&] { return toggled && manager->openTaskCount() == 0; }, 600);
    for (auto &thread : threads) thread.join();
    ASSERT_TRUE(done) << manager->openTaskCount() << " lookups left open";
    std::set<uint32_t> cities;
    int unplaced = 0;
    for (KRPhotoInfo *p : photos) {
        Keys k = keysOf(p);
        if (k.state != 0 || locatorOf(k.city) != kKehl) ++unplaced;
        cities.insert(k.city);
    }
    EXPECT_EQ(unplaced, 0);
    EXPECT_EQ(cities.size(), 1u) << "one place record for the one city";
    EXPECT_EQ(manager->showActivityCount(), 0);
}

}  // namespace

// An imported item's answer and its photo meet in either order.
TEST_F(LookupManager, AnImportedItemIsPlacedWhicheverOfAnswerAndPhotoComesFirst) {
    start();
    for (bool photoFirst : {false, true}) {
        SCOPED_TRACE(photoFirst ? "photo first" : "answer first");
        const uint32_t key = photoFirst ? 2 : 1;
        auto lookup = makeRef<ImportLocationLookup>(48.5745, 7.8155, 3000.5);
        KRPhotoInfo *p = photoAt(key, 48.5745, 7.8155);
        auto handOver = [&] {
            ImportLocationLookup::lock();
            lookup->setPhoto(p);
            ImportLocationLookup::unlock();
        };
        if (photoFirst) handOver();
        ASSERT_TRUE(manager->reverseGeocodeImportLocationLookup(lookup));
        ASSERT_TRUE(waitForAnswers());
        if (!photoFirst) {
            EXPECT_EQ(keysOf(p).city, 0u);  // no photo yet: the answer waits in the lookup
            handOver();
        }
        EXPECT_EQ(locatorOf(keysOf(p).city), kKehl);
        EXPECT_EQ(locatorOf(keysOf(p).country), kGermany);
    }
}

TEST_F(LookupManager, ASavedPlaceFoundForAnImportedItemWaitsForItsPhoto) {
    start(false);
    addFarReachingSavedPlace();
    manager->setCurrentLibrary(store.get());
    auto lookup = makeRef<ImportLocationLookup>(48.5745, 7.8155, 3000.5);
    EXPECT_TRUE(manager->reverseGeocodeImportLocationLookup(lookup));
    EXPECT_EQ(manager->openTaskCount(), 0u);
    KRPhotoInfo *p = photoAt(1, 48.5745, 7.8155);
    lookup->setPhoto(p);
    EXPECT_EQ(keysOf(p).named, 5u);
    manager->setCurrentLibrary(nullptr);
}

TEST_F(LookupManager, ImportedItemsAreRefusedWhileLookupsAreNotAllowed) {
    start(false);
    NSUserDefaults::standardUserDefaults()->setInteger(0, "GeocodeLookupPreference"_ns);
    EXPECT_FALSE(manager->reverseGeocodeImportLocationLookup(makeRef<ImportLocationLookup>(48.5, 7.8, 0)));
    EXPECT_FALSE(manager->reverseGeocodeImportLocationLookup(nullptr));
    NSUserDefaults::standardUserDefaults()->setInteger(2, "GeocodeLookupPreference"_ns);
    // A position no service could answer is accepted, and asks nothing.
    EXPECT_TRUE(manager->reverseGeocodeImportLocationLookup(makeRef<ImportLocationLookup>(NAN, 7.8, 0)));
    EXPECT_EQ(manager->openTaskCount(), 0u);
}

namespace {

// A library whose album manager has a Places album.
class PlacesAlbumManager : public DBAlbumManager {
public:
    void readAlbums(bool) override {}
    std::vector<DBAlbum *> dbAlbums() override { return {album.get()}; }
    DBAlbum *placesAlbumIfExists() override { return album.get(); }
    Ref<DBAlbum> album = makeRef<DBAlbum>();
};

class PlacesAlbumLibrary : public fixtures::FakeLibraryStore {
public:
    using FakeLibraryStore::FakeLibraryStore;
    KRAlbumManagerInterface *albumManager() override { return &albums; }
    PlacesAlbumManager albums;
};

class LookupActivity : public places_test::EventLibrary<PlacesAlbumLibrary> {
protected:
    void SetUp() override {
        EventLibrary::SetUp();
        NSUserDefaults::resetStandardUserDefaults();
        manager = makeRef<AsyncLocationLookupMgr>(makeRef<LocationLookup>(false));
        album = store->albums.album.get();
        DVThread::mainThread()->addObjectSubscriber(
            album, [this](const Ref<DVMessage> &m) { got.push_back(NSDictionary::dictionaryWithDictionary(m->payload())); },
            1);
    }
    void TearDown() override {
        DVThread::mainThread()->removeSubscriber(album);
        kr::setLogSink(nullptr);
        manager = nullptr;
        NSUserDefaults::resetStandardUserDefaults();
        EventLibrary::TearDown();
    }
    // Every message the general thread has sent so far has reached the main thread.
    bool settle() {
        std::atomic<bool> passed{false};
        DVThread::generalThread()->perform([&passed] { passed = true; });
        return NSRunLoop::runUntil([&] { return passed.load(); }, kPatience) && DeliverMainThreadMessages();
    }
    // "value/wanted" of each message the album got, e.g. "-1.0/YES".
    std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto &m : got) {
            auto value = kr_cast<NSNumber>(m->objectForKey(kAlbumProgressValueKey));
            auto wanted = kr_cast<NSNumber>(m->objectForKey(kAlbumProgressWantedKey));
            char text[64];
            std::snprintf(text, sizeof text, "%.1f/%s", value ? value->doubleValue() : 99.0,
                          wanted ? (wanted->boolValue() ? "YES" : "NO") : "absent");
            out.push_back(text);
        }
        return out;
    }
    // A place-record answer (an empty hierarchy) for the task with this id.
    void answerPlaceRecord(int32_t placeId) {
        auto request = NSMutableDictionary::dictionary();
        request->setObject("reverse geocode"_ns, "_type"_ns);
        request->setObject(NSString::stringWithFormat("CRS-%i", int(placeId)), "_referenceObject"_ns);
        auto info = NSMutableDictionary::dictionary();
        info->setObject(NSArray::arrayWithObject(makeRef<GeoHierarchy>(NSArray::array(), nullptr)), "search results"_ns);
        info->setObject(request, "_userInfo"_ns);
        manager->_searchComplete(info);
    }

    Ref<AsyncLocationLookupMgr> manager;
    DBAlbum *album = nullptr;
    std::vector<Ref<NSDictionary>> got;
};

// The Places album is told when lookups start and when the last one is back;
// the changes between say nothing.
TEST_F(LookupActivity, ThePlacesAlbumShowsWhetherLookupsAreOut) {
    struct Case {
        const char *name;
        std::vector<bool> steps;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"up and down", {true, true, false, false}, {"-1.0/YES", "-1.0/NO"}},
        {"one", {true, false}, {"-1.0/YES", "-1.0/NO"}},
        // A place-record answer lowers the count without raising it.
        {"below zero and back", {false, true}, {"-1.0/NO", "-1.0/NO"}},
        {"still out", {true, true, false}, {"-1.0/YES"}},
    };
    manager->setCurrentLibrary(store.get());
    for (const Case &c : cases) {
        got.clear();
        for (bool step : c.steps) manager->showActivity(step);
        ASSERT_TRUE(settle()) << c.name;
        EXPECT_EQ(messages(), c.expected) << c.name;
        while (manager->showActivityCount() > 0) manager->showActivity(false);
        while (manager->showActivityCount() < 0) manager->showActivity(true);
        ASSERT_TRUE(settle());
    }
    // Without a library there is no album to tell.
    manager->setCurrentLibrary(nullptr);
    got.clear();
    manager->showActivity(true);
    manager->showActivity(false);
    ASSERT_TRUE(settle());
    EXPECT_TRUE(got.empty());
}

// A long run of place records reports the number left at every thousand,
// below 100 and above 59200.
TEST_F(LookupActivity, PlaceRecordAnswersReportTheNumberLeftNowAndThen) {
    std::vector<std::string> lines;
    kr::setLogSink([&lines](const std::string &line) {
        auto at = line.find("Remaining lookup items: ");
        if (at != std::string::npos) lines.push_back(line.substr(at, line.find('\n', at) - at));
    });
    manager->setCurrentLibrary(store.get());
    int32_t asked = 0;
    auto askUpTo = [&](int32_t open) {
        while (int32_t(manager->openTaskCount()) < open) manager->lookupCloudRecord(++asked, 3);
    };
    const std::pair<int32_t, bool> steps[] = {{100, true}, {101, false}, {1001, true}, {1002, false},
                                              {59202, true}, {59201, false}};
    int32_t answered = 0;
    for (const auto &[open, reported] : steps) {
        askUpTo(open);
        lines.clear();
        answerPlaceRecord(++answered);
        ASSERT_EQ(manager->openTaskCount(), size_t(open - 1));
        std::vector<std::string> expected;
        if (reported) expected.push_back("Remaining lookup items: " + std::to_string(open - 1));
        EXPECT_EQ(lines, expected) << open;
    }
    manager->setCurrentLibrary(nullptr);
}

}  // namespace

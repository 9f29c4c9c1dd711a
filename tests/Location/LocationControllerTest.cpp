// The places controller: photos placed from a GPS track stored with their
// event, place data cleared from a selection, and the answers it takes.
#include "Location/GazetteerSearchPage.h"
#include "Location/LocationCommon.h"
#include "Location/LocationController.h"
#include "Location/PlaceGazetteer.h"

#include "SqDB/SqRecordOps.h"
#include "Utils/KRInvoker.h"
#include "Utils/PhotoDate.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"

#include "LocationTestSupport.h"

#include <cfloat>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace {

// A track written as GPX text: 10:00:00 (48.0, 2.0), 10:10:00 (49.0, 3.0)
// and 10:20:00 (49.0, 5.0) GMT on 1 June 2009.
constexpr const char *kTrack = R"(<?xml version="1.0"?>
<gpx version="1.1"><trk><trkseg>
<trkpt lat="48.0" lon="2.0"><time>2009-06-01T10:00:00Z</time></trkpt>
<trkpt lat="49.0" lon="3.0"><time>2009-06-01T10:10:00Z</time></trkpt>
<trkpt lat="49.0" lon="5.0"><time>2009-06-01T10:20:00Z</time></trkpt>
</trkseg></trk></gpx>
)";

class LocationControllerTest : public places_test::EventLibrary<> {
protected:
    void SetUp() override {
        setenv("TZ", "UTC", 1);  // the computer's zone is GMT
        EventLibrary::SetUp();
        controller = makeRef<LocationController>(makeRef<LocationLookup>(false));
        trackPath = root + "/walk.gpx";
        std::ofstream(trackPath) << kTrack;
        selection.insertSelectable(roll, true, -1);
    }
    void TearDown() override {
        controller = nullptr;
        selection.removeAll();  // it holds the event, which goes with the store
        EventLibrary::TearDown();
    }
    // A photo of event 8 taken at the time of day on 1 June 2009, without a position.
    KRPhotoInfo *photoAt(uint32_t key, int hour, int minute, int second) {
        store->beginWriteTransaction();
        KRPhotoInfo *p = addPhoto(key, FLT_MAX, FLT_MAX);
        p->setPhotoDate(PhotoDateFromYearMonthDay(2009, 6, 1) + PhotoDateTimeOfDay(hour, minute, second), false);
        roll->insertPhoto(p, false, -1, false, false);
        store->endTransaction();
        return p;
    }
    std::pair<double, double> positionOf(KRPhotoInfo *p) {
        store->beginTransaction();
        std::pair<double, double> at{p->gpsLatitude(), p->gpsLongitude()};
        store->endTransaction();
        return at;
    }
    size_t storedTracks() {
        std::vector<SqGpsTrack *> tracks;
        store->sqDB()->allGpsTracks(tracks);
        return tracks.size();
    }

    Ref<LocationController> controller;
    std::string trackPath;
    KRSelectionList selection;
};

TEST_F(LocationControllerTest, PhotosInsideTheTrackTakeThePositionBetweenItsPoints) {
    struct Case {
        int hour, minute, second;
        double latitude, longitude;  // FLT_MAX: not placed
    } cases[] = {
        {10, 5, 0, 48.5, 2.5},       // halfway between the first two points
        {10, 10, 0, 49.0, 3.0},      // exactly at an inner point
        {10, 15, 0, 49.0, 4.0},
        {10, 0, 0, FLT_MAX, FLT_MAX},   // at the first time: outside
        {10, 20, 0, FLT_MAX, FLT_MAX},  // at the last time: outside
        {9, 59, 59, FLT_MAX, FLT_MAX},
    };
    std::vector<KRPhotoInfo *> photos;
    uint32_t key = 0;
    for (const Case &c : cases) photos.push_back(photoAt(++key, c.hour, c.minute, c.second));
    controller->loadGPSTrackFile(NSSTR(trackPath), &selection);
    ASSERT_EQ(controller->trackPoints()->count(), 3u);
    controller->addGPSTrackingDataToEvents(&selection);
    for (size_t i = 0; i < photos.size(); ++i) {
        auto [latitude, longitude] = positionOf(photos[i]);
        EXPECT_FLOAT_EQ(latitude, cases[i].latitude) << "photo " << i + 1;
        EXPECT_FLOAT_EQ(longitude, cases[i].longitude) << "photo " << i + 1;
    }
}

TEST_F(LocationControllerTest, AFileChosenAgainKeepsItsStoredTrackJoinedToTheEvent) {
    controller->loadGPSTrackFile(NSSTR(trackPath), &selection);
    controller->loadGPSTrackFile(NSSTR(trackPath), &selection);
    store->beginTransaction();
    EXPECT_EQ(storedTracks(), 1u);
    std::vector<SqGpsTrack *> joined;
    SqEventGpsTracks(roll->record(), joined);
    ASSERT_EQ(joined.size(), 1u);
    EXPECT_EQ(std::string(joined[0]->name->UTF8String()), trackPath);
    store->endTransaction();
}

TEST_F(LocationControllerTest, PhotosAreMatchedAgainFromTheTracksStoredWithTheirEvents) {
    KRPhotoInfo *photo = photoAt(1, 10, 5, 0);
    controller->loadGPSTrackFile(NSSTR(trackPath), &selection);
    controller->addGPSTrackingDataToEvents(&selection);
    // The photo's time changes; a fresh controller knows only the stored track.
    store->beginWriteTransaction();
    photo->setPhotoDate(PhotoDateFromYearMonthDay(2009, 6, 1) + PhotoDateTimeOfDay(10, 15, 0), false);
    store->endTransaction();
    auto later = makeRef<LocationController>(makeRef<LocationLookup>(false));
    KRPhotoList photos(roll, 0, -1);
    later->reprocessGPSTrackingDataForPhotos(&photos);
    auto [latitude, longitude] = positionOf(photo);
    EXPECT_FLOAT_EQ(latitude, 49.0);
    EXPECT_FLOAT_EQ(longitude, 4.0);
}

TEST_F(LocationControllerTest, ClearingASelectedEventClearsItsPlacesAndItsPhotosButNotTheirPositions) {
    store->beginWriteTransaction();
    places_test::addPlaceRecords(store->sqDB(), 1, 9);
    KRPhotoInfo *p = addPhoto(1, 48.5, 7.8);
    roll->insertPhoto(p, false, -1, false, false);
    SqPhotoInfoSetCity(p->record(), 3);
    SqPhotoInfoSetCountry(p->record(), 4);
    SqPhotoInfoSetManualLocation(p->record(), true);
    roll->setCityKey(3);
    roll->setCountryKey(4);
    store->endTransaction();
    controller->clearLocationForSelection(&selection);
    store->beginTransaction();
    EXPECT_EQ(p->record()->city, 0u);
    EXPECT_EQ(p->record()->country, 0u);
    EXPECT_FALSE(p->record()->manualLocation);
    EXPECT_EQ(roll->cityKey(), 0u);
    EXPECT_EQ(roll->countryKey(), 0u);
    EXPECT_DOUBLE_EQ(p->gpsLatitude(), 48.5);
    EXPECT_DOUBLE_EQ(p->gpsLongitude(), 7.8);
    store->endTransaction();
}

TEST_F(LocationControllerTest, AnswersToAnotherKindOfReferenceAreNotTaken) {
    KRPhotoInfo *photo = photoAt(1, 12, 0, 0);
    auto answer = [&](int type) {
        auto request = NSMutableDictionary::dictionary();
        request->setObject(CPlusObjectHolder::hold(photo), "_referenceObject"_ns);
        request->setObject(NSNumber::numberWithInt(type), "_referenceObjectType"_ns);
        request->setObject(NSNumber::numberWithFloat(45.5f), "_lat"_ns);
        request->setObject(NSNumber::numberWithFloat(6.25f), "_lon"_ns);
        auto info = NSMutableDictionary::dictionary();
        info->setObject(request, "_userInfo"_ns);
        NSNotificationCenter::defaultCenter()->postNotificationName(kLocationSearchComplete, controller, info);
    };
    answer(1);
    EXPECT_EQ(positionOf(photo).first, double(FLT_MAX));
    answer(0);  // no result: the position asked about is kept
    EXPECT_DOUBLE_EQ(positionOf(photo).first, 45.5);
    EXPECT_DOUBLE_EQ(positionOf(photo).second, 6.25);
}

TEST_F(LocationControllerTest, AReverseAnswerPlacesThePhotoFromItsHierarchyAndAnEventWithoutAPlace) {
    store->beginWriteTransaction();
    KRPhotoInfo *photo = addPhoto(1, 48.5745, 7.8155);  // Kehl
    roll->insertPhoto(photo, false, -1, false, false);
    store->endTransaction();
    // The local gazetteer answers on the lookup's own worker.
    auto placing = makeRef<LocationController>(makeRef<LocationLookup>(true));
    KRPhotoList photos(roll, 0, -1);
    placing->reverseLookupGeocodeForPhotos(&photos);
    auto keyOf = [&](auto read) {
        store->beginTransaction();
        uint32_t key = read();
        store->endTransaction();
        return key;
    };
    ASSERT_TRUE(NSRunLoop::runUntil([&] { return keyOf([&] { return roll->cityKey(); }) != 0; }, 30));
    store->beginTransaction();
    SqPlace *country = store->sqDB()->placeForKey(photo->record()->country);
    ASSERT_TRUE(country);
    EXPECT_EQ(country->recordLocator, 276);  // Germany
    SqPlace *city = store->sqDB()->placeForKey(photo->record()->city);
    ASSERT_TRUE(city);
    EXPECT_EQ(city->type, 16);
    EXPECT_EQ(roll->cityKey(), photo->record()->city);
    EXPECT_DOUBLE_EQ(photo->gpsLatitude(), 48.5745);  // the position asked about stays
    store->endTransaction();
}

// ---- City positions of the place database

using places_test::RecordingPage;

// Python's sqlite3 runs a script on the database (argv[1]) and prints what it prints.
std::string python(const std::string &database, const std::string &script) {
    places_test::ScratchFolder scripts;
    std::string file = scripts / "run.py";
    std::ofstream(file) << "import sqlite3, sys\nc = sqlite3.connect(sys.argv[1])\n" << script << "\nc.commit()\n";
    std::string out;
    if (FILE *p = popen(("/usr/bin/python3 " + file + " '" + database + "'").c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

class CityFill : public ::testing::Test {
protected:
    void SetUp() override {
        database = folder / "PointOfInterest.db";
        python(database,
               "c.execute('CREATE TABLE GeoPlacesLookup (cityId INTEGER, cityName TEXT, stateName TEXT, "
               "countryName TEXT, cityLang TEXT, latitude2 REAL, longitude2 REAL)')\n"
               "c.executemany('INSERT INTO GeoPlacesLookup VALUES (?, ?, ?, ?, ?, ?, ?)', [\n"
               "  (1, 'Kehl', 'Baden-W\\u00fcrttemberg', 'Germany', 'en', 0, 0),\n"
               "  (2, 'Kehl', 'Baden-W\\u00fcrttemberg', 'Deutschland', 'de', 0, 0),\n"
               "  (3, 'Perth', 'Western Australia', 'Australia', 'en', 777.0, 777.0),\n"
               "  (4, 'Springfield', 'Illinois', 'United States', 'en', 0, 0),\n"
               "  (5, 'Nowhere Upon Nothing', '', 'United States', 'en', 1.5, 2.5),\n"
               "  (6, 'Sydney', 'New South Wales', 'Australia', 'en', 0, 0)])");
        lookup = makeRef<LocationLookup>(false);
        lookup->setLocalSearch(makeRef<GLocalSearch>(recording));
        controller = makeRef<LocationController>(lookup);
    }
    std::vector<std::string> sent(const char *call) const {
        std::vector<std::string> scripts;
        for (const auto &c : recording->calls)
            if (c.script.rfind(call, 0) == 0) scripts.push_back(c.script);
        return scripts;
    }

    places_test::ScratchFolder folder;
    std::string database;
    std::shared_ptr<RecordingPage> recording = std::make_shared<RecordingPage>();
    Ref<LocationLookup> lookup;
    Ref<LocationController> controller;
};

TEST_F(CityFill, EnglishCitiesNotTriedYetAreLookedUpAndFoundOnesGetTheirPosition) {
    KRScopedFakeClock clock(1000);
    controller->_getGPSForCities(database);
    EXPECT_EQ(controller->gpsFetchQueueCount(), 4u);  // the German row and the tried Perth stay out
    ASSERT_TRUE(NSRunLoop::runUntil(
        [&] { return controller->gpsFetchQueueCount() == 0 && lookup->pageRequestCount() == 0; }, 60));
    // The state only for cities of the United States; each query also searched near (0, 0).
    EXPECT_EQ(sent("geocodeAddress"),
              (std::vector<std::string>{"geocodeAddress(\"Kehl, Germany\");",
                                        "geocodeAddress(\"Springfield, Illinois, United States\");",
                                        "geocodeAddress(\"Nowhere Upon Nothing, United States\");",
                                        "geocodeAddress(\"Sydney, Australia\");"}));
    ASSERT_EQ(sent("doLocalSearchNearString").size(), 4u);
    EXPECT_EQ(sent("doLocalSearchNearString")[0], "doLocalSearchNearString(\"Kehl, Germany\", \"0.000000, 0.000000\");");
    // Found cities hold their position (Springfield, Illinois at 39.80, -89.64 by GeoNames: the
    // "United States" of the query finds the gazetteer's "United States of America"), a city
    // not found the mark of a tried one.
    EXPECT_EQ(python(database,
                     "for r in c.execute('SELECT cityId, round(latitude2, 1), round(longitude2, 1) FROM "
                     "GeoPlacesLookup ORDER BY cityId'): print(*r)"),
              "1 48.6 7.8\n2 0.0 0.0\n3 777.0 777.0\n4 39.8 -89.6\n5 777.0 777.0\n6 -33.9 151.2\n");
}

TEST_F(CityFill, ACityIsTakenFromTheQueueEvery1Point2Seconds) {
    KRScopedFakeClock clock(1000);
    controller->_getGPSForCities(database);
    std::vector<NSTimeInterval> taken;
    NSUInteger left = controller->gpsFetchQueueCount();
    ASSERT_TRUE(NSRunLoop::runUntil(
        [&] {
            if (controller->gpsFetchQueueCount() < left) left = controller->gpsFetchQueueCount(), taken.push_back(clock.now() - 1000);
            return left == 0;
        },
        60));
    ASSERT_EQ(taken.size(), 4u);
    for (size_t i = 0; i < taken.size(); ++i) EXPECT_NEAR(taken[i], 1.2 * double(i + 1), 1e-6) << i;
}

TEST_F(CityFill, ADatabaseThatDoesNotOpenQueuesNothing) {
    controller->_getGPSForCities(folder / "missing/PointOfInterest.db");
    EXPECT_EQ(controller->gpsFetchQueueCount(), 0u);
    // A table missing: the statement does not prepare.
    python(database, "c.execute('DROP TABLE GeoPlacesLookup')");
    controller->_getGPSForCities(database);
    EXPECT_EQ(controller->gpsFetchQueueCount(), 0u);
}

TEST_F(CityFill, AnAnswerOutsideTheRangeOrWithoutResultsChangesNothing) {
    controller->_getGPSForCities(database);
    auto answer = [&](const id &first) {
        auto request = NSMutableDictionary::dictionary();
        request->setObject(NSNumber::numberWithInt(5), "_referenceObject"_ns);
        auto info = NSMutableDictionary::dictionary();
        info->setObject(request, "_userInfo"_ns);
        if (first) info->setObject(NSArray::arrayWithObjects(first), "search results"_ns);
        NSNotificationCenter::defaultCenter()->postNotificationName(kLocationSearchComplete, controller, info);
    };
    auto place = [](double latitude, double longitude) {
        auto d = NSMutableDictionary::dictionary();
        d->setObject(NSNumber::numberWithDouble(latitude), "latitude"_ns);
        d->setObject(NSNumber::numberWithDouble(longitude), "longitude"_ns);
        return d;
    };
    answer(nullptr);
    answer(place(91, 0));
    answer(place(0, NAN));
    auto position = [&] {
        return python(database, "print(*c.execute('SELECT latitude2, longitude2 FROM GeoPlacesLookup WHERE cityId = "
                                "5').fetchone())");
    };
    EXPECT_EQ(position(), "1.5 2.5\n");  // not yet tried, no answer taken
    answer(place(-12.25, 130.5));  // an answer to the city's local search
    EXPECT_EQ(position(), "-12.25 130.5\n");
}

// The sqlite3 command-line program answers a query on the database.
std::string sqliteCli(const std::string &database, const std::string &query) {
    std::string out;
    if (FILE *p = popen(("/usr/bin/sqlite3 '" + database + "' \"" + query + "\"").c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// The fill on the place database that the build makes from the gazetteer data:
// every English city queued, the first one found by the geocoder and its
// position stored where it belongs.
TEST(CityFillOnTheBuiltDatabase, EveryEnglishCityIsQueuedAndTheFirstFoundHasItsPositionStored) {
    places_test::ScratchFolder folder;
    const std::string database = folder / "PointOfInterest.db";
    std::filesystem::copy_file(PlaceGazetteer::defaultDataFolder() + "/PointOfInterest.db", database);
    const std::string english = "FROM GeoPlacesLookup WHERE cityLang = 'en'";
    ASSERT_EQ(sqliteCli(database, "SELECT count(*) " + english + " AND latitude2 = 0 AND longitude2 = 0"),
              sqliteCli(database, "SELECT count(*) FROM GeoPlaces WHERE type = 16"));
    const std::string first = sqliteCli(database, "SELECT cityId " + english + " LIMIT 1");
    const std::string position = "SELECT round(latitude2, 3), round(longitude2, 3) FROM GeoPlacesLookup WHERE cityId = ";

    KRScopedFakeClock clock(1000);
    auto recording = std::make_shared<RecordingPage>();
    auto lookup = makeRef<LocationLookup>(false);
    lookup->setLocalSearch(makeRef<GLocalSearch>(recording));
    auto controller = makeRef<LocationController>(lookup);
    controller->_getGPSForCities(database);
    EXPECT_EQ(std::to_string(controller->gpsFetchQueueCount()) + "\n", sqliteCli(database, "SELECT count(*) " + english));
    const NSUInteger queued = controller->gpsFetchQueueCount();
    ASSERT_TRUE(NSRunLoop::runUntil(
        [&] { return controller->gpsFetchQueueCount() + 5 <= queued; }, 60));  // 6 s of the fill
    // Found at its own gazetteer position, in every language's row of the city.
    const std::string gazetteer = sqliteCli(database, "SELECT round(latitude, 3), round(longitude, 3) " + english +
                                                          " AND cityId = " + first);
    EXPECT_EQ(sqliteCli(database, position + first + " AND cityLang = 'en'"), gazetteer);
    EXPECT_EQ(sqliteCli(database, "SELECT count(*) FROM GeoPlacesLookup WHERE cityId = " + first +
                                      " AND latitude2 IN (0, 777)"),
              "0\n");
    // Every city taken from the queue is marked as tried or found; the others are untouched.
    EXPECT_EQ(sqliteCli(database, "SELECT count(*) " + english + " AND latitude2 = 0 AND longitude2 = 0"),
              std::to_string(controller->gpsFetchQueueCount()) + "\n");
}

// ---- Queued event answers

class RollQueue : public places_test::EventLibrary<> {};

TEST_F(RollQueue, TheFirstQueuedEventTakesTheFirstResultAndTheQueueEndsEmpty) {
    auto controller = makeRef<LocationController>(makeRef<LocationLookup>(false));
    auto queue = NSMutableArray::array();
    queue->addObject(CPlusObjectHolder::hold(roll));
    queue->addObject(CPlusObjectHolder::hold(roll));
    controller->setRollBatchQueue(queue);
    auto place = NSMutableDictionary::dictionary();
    place->setObject(NSNumber::numberWithDouble(48.5), "latitude"_ns);
    place->setObject(NSNumber::numberWithDouble(7.75), "longitude"_ns);
    auto info = NSMutableDictionary::dictionary();
    info->setObject(NSArray::arrayWithObjects(id(place)), "search results"_ns);
    controller->_consumeRollUpdateSearchResult(info);
    EXPECT_EQ(queue->count(), 1u);
    store->beginTransaction();
    EXPECT_FLOAT_EQ(roll->locationLatitude(), 48.5f);
    EXPECT_FLOAT_EQ(roll->locationLongitude(), 7.75f);
    store->endTransaction();
    controller->_consumeRollUpdateSearchResult(NSDictionary::dictionary());  // no result: only dequeued
    EXPECT_EQ(queue->count(), 0u);
}

}  // namespace

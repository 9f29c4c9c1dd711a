// The places controller: photos placed from a GPS track stored with their
// event, place data cleared from a selection, and the answers it takes.
#include "Location/LocationController.h"

#include "SqDB/SqRecordOps.h"
#include "Utils/KRInvoker.h"
#include "Utils/PhotoDate.h"
#include "model/KRSelectionList.h"
#include "platform/Foundation/NSNotification.h"

#include "LocationTestSupport.h"

#include <cfloat>
#include <fstream>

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

}  // namespace

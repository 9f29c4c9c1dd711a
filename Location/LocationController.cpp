#include "Location/LocationController.h"

#include "DB/ImageDB.h"
#include "Location/AsyncLocationLookupMgr.h"
#include "Location/GPSTrackParsers.h"
#include "Location/LocationCommon.h"
#include "Location/LocationData.h"
#include "Location/LocationEventBrowser.h"
#include "Location/LocationStringParser.h"
#include "Location/PhoneLogController.h"
#include "Location/PlaceGazetteer.h"
#include "SqDB/SqDB.h"
#include "SqDB/SqRecordOps.h"
#include "Utils/KRInvoker.h"
#include "Utils/PhotoDate.h"
#include "Utils/PlaceGeometry.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSOpenPanel.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"

#include <cmath>
#include <memory>
#include <vector>

KR_DEFINE_CLASS(LocationController, NSObject)
KR_METHODS(LocationController) {}

namespace {

// A track point's coordinate as a float: GPX gives strings, NMEA numbers.
float coordinateOf(const Ref<NSDictionary> &point, const char *key) {
    id value = point ? point->objectForKey(NSString::stringWithUTF8String(key)) : nullptr;
    if (auto n = kr_cast<NSNumber>(value)) return n->floatValue();
    if (auto s = kr_cast<NSString>(value)) return s->floatValue();
    return 0;
}

// The reader a track file's extension asks for (compared without case).
Ref<NSDictionary> readTrack(const Ref<NSString> &path) {
    Ref<NSString> ext = path->pathExtension()->lowercaseString();
    if (ext->isEqualToString("log"_ns))
        return NMEAParser::isNMEAFile(path) ? Ref<NSDictionary>(makeRef<NMEAParser>()->parseFile(path)) : nullptr;
    if (ext->isEqualToString("fonixalog"_ns)) return makeRef<PhoneLogParser>()->parseFile(path);
    return makeRef<GPXParser>()->parseFile(path);
}

struct PhotoListDeleter {
    void operator()(KRPhotoList *list) const { KRPhotoListDelete(list); }
};
using OwnedPhotoList = std::unique_ptr<KRPhotoList, PhotoListDeleter>;

bool hasValidPosition(KRPhotoInfo *photo) {
    return PlaceIsValidPosition(float(photo->gpsLatitude()), float(photo->gpsLongitude()));
}

// The event's key photo when it has a position, else its first photo that has one.
KRPhotoInfo *positionedPhotoOf(KRRoll *event) {
    KRPhotoInfo *key = event->pickKeyPhoto(1);
    if (!key) return nullptr;
    if (hasValidPosition(key)) return key;
    for (int32_t i = 0; i < event->count(); ++i)
        if (KRPhotoInfo *p = event->photoAtIndex(i); p && hasValidPosition(p)) return p;
    return nullptr;
}

}  // namespace

LocationController::LocationController(Ref<LocationLookup> lookup)
    : mLocationLookup(lookup ? std::move(lookup) : makeRef<LocationLookup>(true)) {
    mObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        kLocationSearchComplete, this, [this](NSNotification *note) { reverseLookupComplete(note->userInfo()); });
}

LocationController::~LocationController() {
    NSNotificationCenter::defaultCenter()->removeObserver(mObserver.get());
    if (mGpsFetchTimer) mGpsFetchTimer->invalidate();
    sqlite3_close(_db);
    mLocationLookup->stopAsyncLookup();
}

Ref<LocationController> LocationController::sharedLocationController() {
    static Ref<LocationController> shared = makeRef<LocationController>();
    return shared;
}

// ---- GPS tracks

void LocationController::setTrackPoints(const Ref<NSDictionary> &points) {
    mTrackPoints = points;
    mTrackTimes = points ? points->allKeys()->sortedArrayUsingSelector(SEL("compare:")) : nullptr;
}

void LocationController::addGPSTrackingDataToEvents(KRSelectionList *selection) {
    if (!selection || selection->count() == 0) return;
    if (!mTrackPoints) selectGPSTrackingDataForSelection(selection);
    _addGPSDataToEvents(selection);
}

void LocationController::addGPSTrackingDataFromPhoneForEvents(KRSelectionList *selection) {
    if (!selection || selection->count() == 0) return;
    LocationEventBrowser *browser = LocationInstalledEventBrowser();
    NSView *events = browser ? browser->eventView() : nullptr;
    NSWindow *window = events ? events->window() : nullptr;
    if (!window) return;
    PhoneLogController::sharedController()->showSheetInWindow(id(window), this, selection);
}

void LocationController::selectGPSTrackingDataForSelection(KRSelectionList *selection) {
    setTrackPoints(nullptr);
    auto panel = NSOpenPanel::openPanel();
    panel->setAllowsMultipleSelection(false);
    auto types = NSArray::arrayWithObjects(id("gpx"_ns), id("GPX"_ns), id("log"_ns), id("LOG"_ns), id("FonixaLog"_ns));
    if (panel->runModalForTypes(types) != NSOKButton) return;
    Ref<NSArray> chosen = panel->filenames();
    if (chosen && chosen->count() > 0) loadGPSTrackFile(kr_cast<NSString>(chosen->objectAtIndex(0)), selection);
}

void LocationController::loadGPSTrackFile(const Ref<NSString> &path, KRSelectionList *selection) {
    setTrackPoints(nullptr);
    if (!path) return;
    setTrackPoints(readTrack(path));
    std::unique_ptr<std::vector<KRRoll *>> events(selection ? selection->newRollVector() : nullptr);
    KRLibraryStore *db = events && !events->empty() ? events->front()->database() : nullptr;
    SqDB *sq = db ? db->sqDB() : nullptr;
    if (!sq) return;
    db->beginWriteTransaction();
    std::vector<SqGpsTrack *> same;
    sq->findGpsTracksWhereName(path, same);  // the path is a bound value
    SqGpsTrack *track = same.empty() ? nullptr : same.front();
    if (!track) {
        track = SqGpsTrackCreate();
        if (!sq->addGpsTrack(track)) {
            SqGpsTrackFree(track);
            track = nullptr;
        } else {
            SqGpsTrackSetName(track, path);
            SqGpsTrackSetPoints(track, mTrackPoints ? id(mTrackPoints) : id(NSDictionary::dictionary()));
        }
    }
    if (track)
        for (KRRoll *event : *events) event->addGpsTrack(track);
    db->endTransaction();
}

void LocationController::_addGPSDataToEvents(KRSelectionList *selection) {
    if (!mTrackTimes || mTrackTimes->count() < 2 || !selection) return;
    OwnedPhotoList photos(selection->newPhotoList(false, 1, false));
    const NSUInteger last = mTrackTimes->count() - 1;
    auto timeAt = [&](NSUInteger i) { return kr_cast<NSDate>(mTrackTimes->objectAtIndex(i))->timeIntervalSinceReferenceDate(); };
    for (int32_t i = 0; i < KRPhotoListCount(photos.get()); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos.get(), i);
        KRLibraryStore *db = photo->database();
        if (!db) continue;
        // The photo's local time read in this computer's zone, against the track's GMT times.
        db->beginTransaction();
        const NSTimeInterval when = PhotoDateToAbsoluteTime(photo->photoDate(), PhotoDateTimeZone());
        db->endTransaction();
        if (!(timeAt(0) < when && when < timeAt(last))) continue;
        NSUInteger next = 1;
        while (timeAt(next) <= when) ++next;
        const NSUInteger prev = next - 1;
        const double ratio = (when - timeAt(prev)) / (timeAt(next) - timeAt(prev));
        auto a = kr_cast<NSDictionary>(mTrackPoints->objectForKey(mTrackTimes->objectAtIndex(prev)));
        auto b = kr_cast<NSDictionary>(mTrackPoints->objectForKey(mTrackTimes->objectAtIndex(next)));
        const float latitude = coordinateOf(a, "lat") + float((coordinateOf(b, "lat") - coordinateOf(a, "lat")) * ratio);
        const float longitude = coordinateOf(a, "lon") + float((coordinateOf(b, "lon") - coordinateOf(a, "lon")) * ratio);
        db->beginWriteTransaction();
        photo->setGpsLatitude(latitude, true);
        photo->setGpsLongitude(longitude, true);
        db->endTransaction();
        AsyncLocationLookupMgr::sharedManager()->reverseGeocodePhoto(photo);
    }
}

void LocationController::reprocessGPSTrackingDataForPhotos(KRPhotoList *photos) {
    auto points = NSMutableDictionary::dictionary();
    setTrackPoints(points);
    mTrackTimes = nullptr;
    KRLibraryStore *db = KRPhotoListCount(photos) > 0 ? KRPhotoListPhotoAtIndex(photos, 0)->database() : nullptr;
    if (!db) return;
    db->beginWriteTransaction();
    KRRoll *previous = nullptr;
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) {
        KRRoll *event = KRPhotoListPhotoAtIndex(photos, i)->roll();
        if (!event || event == previous) continue;
        previous = event;
        std::vector<SqGpsTrack *> tracks;
        if (event->record()) SqEventGpsTracks(event->record(), tracks);
        for (SqGpsTrack *track : tracks)
            if (auto trackPoints = kr_cast<NSDictionary>(SqGpsTrackPoints(track))) points->addEntriesFromDictionary(trackPoints);
        mTrackTimes = points->allKeys()->sortedArrayUsingSelector(SEL("compare:"));
        if (mTrackTimes->count() == 0) continue;
        KRSelectionList only;
        only.insertSelectable(event, true, -1);
        addGPSTrackingDataToEvents(&only);
    }
    db->endTransaction();
}

// ---- Searches for a typed place

void LocationController::performSearchWithLocation(const Ref<NSString> &text, const id &sender) {
    if (!text) return;
    Ref<NSString> query = text;
    Ref<NSArray> entries = mLocationLookup->addressBookLookup(text, true);
    const bool fromAddressBook = entries && entries->count() > 0;
    if (fromAddressBook) query = LocationCommon::descriptionForPlace(kr_cast<NSDictionary>(entries->objectAtIndex(0)));
    mLocationLookup->performGeocodeAddress(query, sender, nullptr);
    if (fromAddressBook) return;
    Ref<NSString> placeName;
    if (auto parser = LocationStringParser::parser()) parser->parse(text, &placeName);
    if (!placeName) return;
    Ref<NSArray> spots = LocationStringParser::translateSpot(placeName);
    for (NSUInteger i = 0; spots && i < spots->count(); ++i)
        mLocationLookup->performGeocodeAddress(kr_cast<NSString>(spots->objectAtIndex(i)), sender, nullptr);
}

void LocationController::performSecondarySearch(const Ref<NSString> &text, const Ref<NSDictionary> &place,
                                                const id &sender) {
    if (!place) return;
    auto number = [&](const char *key) { return kr_cast<NSNumber>(place->objectForKey(NSString::stringWithUTF8String(key))); };
    auto field = [&](const char *key) { return kr_cast<NSString>(place->objectForKey(NSString::stringWithUTF8String(key))); };
    auto latitude = number("latitude"), longitude = number("longitude");
    mLocationLookup->performLocalSearch(text, latitude ? latitude->floatValue() : 0.0f,
                                        longitude ? longitude->floatValue() : 0.0f, sender, nullptr);
    mLocationLookup->performLocalSearch(text,
                                        NSString::stringWithFormat("%@ %@ %@"_ns, field("LocalityName"),
                                                                   field("AdministrativeAreaName"), field("CountryNameCode")),
                                        sender);
}

// ---- Reverse lookups answered here

void LocationController::sendReverse(KRPhotoInfo *photo) {
    KRLibraryStore *db = photo ? photo->database() : nullptr;
    if (!db) return;
    db->beginTransaction();
    const float latitude = float(photo->gpsLatitude()), longitude = float(photo->gpsLongitude());
    const PhotoDate date = photo->originalPhotoDate();
    db->endTransaction();
    if (!PlaceIsValidPosition(latitude, longitude)) return;
    mLocationLookup->performReverseGeocodeFromLatitude(latitude, longitude, date, self(),
                                                       CPlusObjectHolder::hold(photo), 0, true);
}

void LocationController::reverseLookupGeocodeForPhotos(KRPhotoList *photos) {
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) sendReverse(KRPhotoListPhotoAtIndex(photos, i));
}

void LocationController::resolveGPSLocationForPhoto(KRPhotoInfo *photo) {
    KRLibraryStore *db = photo ? photo->database() : nullptr;
    if (!db) return;
    db->beginTransaction();
    const bool hasCity = photo->cityName(true, false, nullptr)->length() > 0;
    db->endTransaction();
    if (!hasCity) sendReverse(photo);
}

void LocationController::setLocationForGPSPhotosForDB(ImageDB *db) {
    if (!db) return;
    db->beginTransaction();
    ImageDBPhotoIterator it(db);
    std::vector<KRPhotoInfo *> photos;
    while (KRPhotoInfo *p = it.next()) photos.push_back(p);
    db->endTransaction();
    for (KRPhotoInfo *photo : photos) resolveGPSLocationForPhoto(photo);
}

void LocationController::resolveEventLocationsForDB(ImageDB *db) {
    if (!db) return;
    std::vector<KRPhotoInfo *> chosen;
    db->beginTransaction();
    for (const auto &[key, event] : db->rollsNoCopy())
        if (event && event->count() > 0)
            if (KRPhotoInfo *photo = positionedPhotoOf(event)) chosen.push_back(photo);
    db->endTransaction();
    for (KRPhotoInfo *photo : chosen) sendReverse(photo);
    if (mRollBatchQueue) _searchNextRollInQueue();
}

void LocationController::applyAnswer(KRPhotoInfo *photo, const id &first, const Ref<NSDictionary> &info) {
    auto hierarchy = kr_cast<GeoHierarchy>(first);
    auto address = kr_cast<NSDictionary>(first);
    if (hierarchy) {
        LocationCommon::setLocationForPhoto(photo, hierarchy, nullptr, false);
    } else if (address) {
        LocationCommon::setLocationForPhoto(photo, address);
    } else {
        auto number = [&](const char *key) { return kr_cast<NSNumber>(info->objectForKey(NSString::stringWithUTF8String(key))); };
        if (auto lat = number("_lat")) photo->setGpsLatitude(lat->doubleValue(), true);
        if (auto lon = number("_lon")) photo->setGpsLongitude(lon->doubleValue(), true);
    }
    KRRoll *event = photo->roll();
    if (!event || event->placeName(true, nullptr)->length() > 0) return;
    if (hierarchy) {
        LocationCommon::setLocationForRoll(event, hierarchy, nullptr, false);
    } else if (address) {
        auto copy = NSMutableDictionary::dictionaryWithDictionary(address);
        for (const char *key : {"ThoroughfareName", "Person", "DisplayString"})
            copy->removeObjectForKey(NSString::stringWithUTF8String(key));
        LocationCommon::setLocationForRoll(event, copy);
    }
}

void LocationController::reverseLookupComplete(const Ref<NSDictionary> &userInfo) {
    auto info = userInfo ? kr_cast<NSDictionary>(userInfo->objectForKey("_userInfo"_ns)) : nullptr;
    if (!info) return;
    // Answers to other kinds of reference are not this controller's.
    if (auto type = kr_cast<NSNumber>(info->objectForKey("_referenceObjectType"_ns)); type && type->intValue() != 0) return;
    // The city fill's local searches carry the city's id.
    if (kr_cast<NSNumber>(info->objectForKey("_referenceObject"_ns))) return cityGPSFetchComplete(userInfo);
    auto holder = kr_cast<CPlusObjectHolder>(info->objectForKey("_referenceObject"_ns));
    auto *photo = holder ? static_cast<KRPhotoInfo *>(holder->object()) : nullptr;
    KRLibraryStore *db = photo ? photo->database() : nullptr;
    if (!db) return;
    auto results = kr_cast<NSArray>(userInfo->objectForKey("search results"_ns));
    id first = results && results->count() > 0 ? results->objectAtIndex(0) : nullptr;
    db->beginWriteTransaction();
    applyAnswer(photo, first, info);
    db->endTransaction();
}

// ---- Selections

void LocationController::reverseGeocodeSelection(KRSelectionList *selection) {
    if (!selection || selection->count() == 0) return;
    OwnedPhotoList photos(selection->newPhotoList(false, 1, false));
    std::vector<KRPhotoInfo *> placed;
    for (int32_t i = 0; i < KRPhotoListCount(photos.get()); ++i)
        if (KRPhotoInfo *p = KRPhotoListPhotoAtIndex(photos.get(), i); p->database()) {
            p->database()->beginTransaction();
            if (PlaceIsValidPosition(p->gpsLatitude(), p->gpsLongitude())) placed.push_back(p);
            p->database()->endTransaction();
        }
    for (KRPhotoInfo *photo : placed) AsyncLocationLookupMgr::sharedManager()->reverseGeocodePhoto(photo);
}

void LocationController::clearLocationForSelection(KRSelectionList *selection) {
    if (!selection || selection->count() == 0) return;
    std::unique_ptr<std::vector<KRRoll *>> events(selection->newRollVector());
    OwnedPhotoList photos(selection->newPhotoList(false, 1, false));
    KRLibraryStore *db = !events->empty() ? events->front()->database()
                         : KRPhotoListCount(photos.get()) > 0 ? KRPhotoListPhotoAtIndex(photos.get(), 0)->database()
                                                              : nullptr;
    if (!db) return;
    db->beginWriteTransaction();
    for (KRRoll *event : *events)
        if (SqEvent *r = event->record()) {
            SqEventSetManualLocation(r, false);
            for (auto set : {SqEventSetOcean, SqEventSetCountry, SqEventSetProvince, SqEventSetCounty, SqEventSetCity,
                             SqEventSetNeighborhood, SqEventSetAoi, SqEventSetPoi, SqEventSetNamedPlace})
                set(r, 0);
        }
    for (int32_t i = 0; i < KRPhotoListCount(photos.get()); ++i)
        if (SqPhotoInfo *r = KRPhotoListPhotoAtIndex(photos.get(), i)->record()) {
            SqPhotoInfoSetManualLocation(r, false);
            for (auto set : {SqPhotoInfoSetOcean, SqPhotoInfoSetCountry, SqPhotoInfoSetProvince, SqPhotoInfoSetCounty,
                             SqPhotoInfoSetCity, SqPhotoInfoSetNeighborhood, SqPhotoInfoSetAoi, SqPhotoInfoSetPoi,
                             SqPhotoInfoSetNamedPlace})
                set(r, 0);
        }
    db->endTransaction();
}

// ---- Queued event answers

void LocationController::_consumeRollUpdateSearchResult(const Ref<NSDictionary> &userInfo) {
    if (!mRollBatchQueue || mRollBatchQueue->count() == 0) return;
    auto holder = kr_cast<CPlusObjectHolder>(mRollBatchQueue->objectAtIndex(0));
    auto *event = holder ? static_cast<KRRoll *>(holder->object()) : nullptr;
    auto results = userInfo ? kr_cast<NSArray>(userInfo->objectForKey("search results"_ns)) : nullptr;
    auto first = results && results->count() > 0 ? kr_cast<NSDictionary>(results->objectAtIndex(0)) : nullptr;
    if (event && first && event->database()) {
        event->database()->beginWriteTransaction();
        LocationCommon::setLocationForRoll(event, first);
        event->database()->endTransaction();
    }
    mRollBatchQueue->removeObjectAtIndex(0);
    // The controller keeps observing its own answers: the reverse lookups it asks for come back the same way.
    if (mRollBatchQueue->count() == 0)
        mRollBatchQueue = nullptr;
    else
        _searchNextRollInQueue();
}

// ---- City positions of the place database

namespace {

bool runCityUpdate(sqlite3 *db, const char *sql, double latitude, double longitude, int cityId) {
    sqlite3_stmt *statement = nullptr;
    bool ok = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK;
    if (ok) {
        sqlite3_bind_double(statement, 1, latitude);
        sqlite3_bind_double(statement, 2, longitude);
        sqlite3_bind_int(statement, 3, cityId);
        ok = sqlite3_step(statement) == SQLITE_DONE;
    }
    sqlite3_finalize(statement);
    if (!ok) NSLog("SQL error: %s"_ns, sqlite3_errmsg(db));
    return ok;
}

Ref<NSString> textColumn(sqlite3_stmt *row, int column) {
    const unsigned char *text = sqlite3_column_text(row, column);
    return NSString::stringWithUTF8String(text ? reinterpret_cast<const char *>(text) : "");
}

// The query a city is looked up by: a state only for cities of the United States.
Ref<NSString> cityQuery(sqlite3_stmt *row) {
    Ref<NSString> city = textColumn(row, 1), state = textColumn(row, 2), country = textColumn(row, 3);
    if (state->length() > 0 && country->isEqualToString("United States"_ns))
        return NSString::stringWithFormat("%@, %@, %@"_ns, city, state, country);
    return NSString::stringWithFormat("%@, %@"_ns, city, country);
}

double doubleOf(const id &value) {
    if (auto n = kr_cast<NSNumber>(value)) return n->doubleValue();
    if (auto s = kr_cast<NSString>(value)) return s->doubleValue();
    return NAN;
}

}  // namespace

void LocationController::_getGPSForCities() { _getGPSForCities(PlaceGazetteer::defaultDataFolder() + "/PointOfInterest.db"); }

void LocationController::_getGPSForCities(const std::string &pointsOfInterestPath) {
    sqlite3_close(_db);
    _db = LocationOpenDatabase(pointsOfInterestPath, SQLITE_OPEN_READWRITE, "Can't open database: %s");
    if (!_db) return;
    sqlite3_stmt *rows = nullptr;
    int rc = sqlite3_prepare_v2(_db,
                                "select cityId, cityName, stateName, countryName from GeoPlacesLookup where cityLang = "
                                "'en' and latitude2 != 777.0;",
                                -1, &rows, nullptr);
    if (rc != SQLITE_OK) {
        NSLog("sqlite3_prepare error: %d"_ns, rc);
        return;
    }
    if (!_gpsFetchQueue) _gpsFetchQueue = NSMutableArray::array();
    while (sqlite3_step(rows) == SQLITE_ROW) {
        auto item = NSMutableDictionary::dictionary();
        item->setObject(NSNumber::numberWithInt(sqlite3_column_int(rows, 0)), "cityId"_ns);
        item->setObject(cityQuery(rows), "query"_ns);
        _gpsFetchQueue->addObject(item);
    }
    sqlite3_finalize(rows);
    if (mGpsFetchTimer) mGpsFetchTimer->invalidate();
    mGpsFetchTimer = NSTimer::scheduledTimerWithTimeInterval(1.2, true, [this](NSTimer *timer) { _gpsFetchTimer(timer); });
}

void LocationController::_gpsFetchTimer(NSTimer *timer) {
    if (!_gpsFetchQueue || _gpsFetchQueue->count() == 0) {
        if (timer) timer->invalidate();
        if (timer == mGpsFetchTimer.get()) mGpsFetchTimer = nullptr;
        return;
    }
    auto item = kr_cast<NSDictionary>(_gpsFetchQueue->objectAtIndex(0));
    auto cityId = kr_cast<NSNumber>(item->objectForKey("cityId"_ns));
    auto query = kr_cast<NSString>(item->objectForKey("query"_ns));
    if (_db)
        runCityUpdate(_db, "update GeoPlacesLookup set latitude2 = ?1, longitude2 = ?2 where cityId = ?3", 777.0,
                      777.0, cityId->intValue());
    mLocationLookup->performGeocodeAddress(query, self(), item->objectForKey("row"_ns));
    mLocationLookup->performLocalSearch(query, 0.0f, 0.0f, self(), cityId);
    _gpsFetchQueue->removeObjectAtIndex(0);
}

void LocationController::cityGPSFetchComplete(const Ref<NSDictionary> &userInfo) {
    auto info = userInfo ? kr_cast<NSDictionary>(userInfo->objectForKey("_userInfo"_ns)) : nullptr;
    auto cityId = info ? kr_cast<NSNumber>(info->objectForKey("_referenceObject"_ns)) : nullptr;
    auto results = kr_cast<NSArray>(userInfo->objectForKey("search results"_ns));
    auto first = results && results->count() > 0 ? kr_cast<NSDictionary>(results->objectAtIndex(0)) : nullptr;
    if (!cityId || !first || !_db) return;
    const double latitude = doubleOf(first->objectForKey("latitude"_ns));
    const double longitude = doubleOf(first->objectForKey("longitude"_ns));
    if (!PlaceIsValidPosition(latitude, longitude)) return;
    runCityUpdate(_db, "update GeoPlacesLookup set latitude2 = ?1, longitude2 = ?2 where cityId = ?3", latitude,
                  longitude, cityId->intValue());
    id locality = first->objectForKey("LocalityName"_ns), area = first->objectForKey("AdministrativeAreaName"_ns);
    id country = first->objectForKey("CountryNameCode"_ns);
    const int left = int(gpsFetchQueueCount());
    if (area)
        NSLog("Processed: %@, %@, %@ -- lat = %f, lon = %f (queue = %i)"_ns, locality, area, country, latitude,
              longitude, left);
    else
        NSLog("Processed: %@, %@ -- lat = %f, lon = %f (queue = %i)"_ns, locality, country, latitude, longitude, left);
}

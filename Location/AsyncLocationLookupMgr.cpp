#include "Location/AsyncLocationLookupMgr.h"

#include "DB/DBServices.h"
#include "DB/ImageDB.h"

#include "Location/LocationCommon.h"
#include "SqDB/SqDB.h"
#include "Utils/KRHostReachabilityMgr.h"
#include "Utils/KRInvoker.h"
#include "Utils/PlaceGeometry.h"
#include "Utils/PreferenceKeys.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"
#include "model/AlbumInterface.h"
#include "model/KRRoll.h"
#include "platform/DravikCore/DVMessage.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSValue.h"

#include "Location/LocationLookupURLs.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

KR_DEFINE_CLASS(CachedGeoHierarchyResult, NSObject)
KR_METHODS(CachedGeoHierarchyResult) {}
KR_DEFINE_CLASS(SetLocationProxy, NSObject)
KR_METHODS(SetLocationProxy) {}
KR_DEFINE_CLASS(AsyncLocationLookupMgr, NSObject)
KR_METHODS(AsyncLocationLookupMgr) {
    cls.addMethod("_reverseGeocodeHostStatusNotification:", &AsyncLocationLookupMgr::_reverseGeocodeHostStatusNotification);
    cls.addMethod("_geocodeHostStatusNotification:", &AsyncLocationLookupMgr::_geocodeHostStatusNotification);
}

namespace {

std::string textOf(const id &value) {
    auto s = kr_cast<NSString>(value);
    return s ? s->UTF8String() : std::string();
}

char prefixOf(const Ref<NSString> &key) {
    std::string k = key ? key->UTF8String() : std::string();
    if (k.rfind("CRS-", 0) == 0) return 'C';
    return k.size() > 1 && k[1] == '-' ? k[0] : '\0';
}

template <class T>
T *heldObject(const id &task) {
    auto holder = kr_cast<CPlusObjectHolder>(task);
    return holder ? static_cast<T *>(holder->object()) : nullptr;
}

double numberIn(const Ref<NSDictionary> &d, const char *key, double otherwise) {
    auto n = d ? kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(key))) : nullptr;
    return n ? n->doubleValue() : otherwise;
}

Ref<NSMutableDictionary> withoutPosition(const Ref<NSDictionary> &flat) {
    auto copy = flat ? NSMutableDictionary::dictionaryWithDictionary(flat) : NSMutableDictionary::dictionary();
    copy->removeObjectForKey("latitude"_ns);
    copy->removeObjectForKey("longitude"_ns);
    return copy;
}

// Runs on the main thread, at once when already there, else waiting until done.
void onMainThread(const std::function<void()> &work) {
    if (NSThread::isMainThread())
        work();
    else
        KRPerformOnMainThread(work, true);
}

}  // namespace

Ref<SetLocationProxy> SetLocationProxy::setLocationProxyForPhoto(KRPhotoInfo *photo, const Ref<GeoHierarchy> &hierarchy,
                                                                 uint32_t userPlaceKey) {
    auto proxy = makeRef<SetLocationProxy>();
    proxy->mPhoto = photo;
    proxy->mGeoHierarchy = hierarchy;
    proxy->mUserPlaceKey = userPlaceKey;
    return proxy;
}

AsyncLocationLookupMgr::AsyncLocationLookupMgr(Ref<LocationLookup> lookup)
    : mLookup(lookup ? std::move(lookup) : makeRef<LocationLookup>(true)) {
    mObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        kLocationSearchComplete, this, [this](NSNotification *note) { _searchComplete(note->userInfo()); });
    mDefaultsObserver = NSNotificationCenter::defaultCenter()->addObserverForName(
        kReverseGeocodeDefaultsChanged, nullptr, [this](NSNotification *) { reverseGeocodeChanged(); });
    observeHost(LocationLookup::reverseGeocodeHostName(), SEL("_reverseGeocodeHostStatusNotification:"));
    observeHost(mapServiceHostName(), SEL("_geocodeHostStatusNotification:"));
}

AsyncLocationLookupMgr::~AsyncLocationLookupMgr() {
    NSNotificationCenter::defaultCenter()->removeObserver(mObserver.get());
    NSNotificationCenter::defaultCenter()->removeObserver(mDefaultsObserver.get());
    KRHostReachabilityMgr::sharedManager()->removeObserver(this);
    if (mLookup) mLookup->stopAsyncLookup();
}

namespace {
std::mutex gSharedCreation;
Ref<AsyncLocationLookupMgr> gShared;
}  // namespace

Ref<AsyncLocationLookupMgr> AsyncLocationLookupMgr::sharedManager() {
    std::lock_guard<std::mutex> hold(gSharedCreation);
    if (!gShared) gShared = makeRef<AsyncLocationLookupMgr>();
    return gShared;
}

void AsyncLocationLookupMgr::libraryWillClose(KRLibraryStore *library) {
    Ref<AsyncLocationLookupMgr> shared;
    {
        std::lock_guard<std::mutex> hold(gSharedCreation);
        shared = gShared;
    }
    if (!shared || !library) return;
    std::lock_guard<std::recursive_mutex> hold(shared->mSearchLock);
    if (shared->mCurrentLibrary == library) shared->mCurrentLibrary = nullptr;
}

bool AsyncLocationLookupMgr::isValidPosition(double latitude, double longitude) {
    return PlaceIsValidPosition(latitude, longitude);
}

Ref<NSString> AsyncLocationLookupMgr::taskKey(const char *prefix, int32_t number) {
    return NSString::stringWithFormat("%s-%i", prefix, int(number));
}

bool AsyncLocationLookupMgr::_reverseGeocodeHostIsAvailable() const {
    Ref<NSString> host = LocationLookup::reverseGeocodeHostName();
    // The local gazetteer answers in-process: it is always there.
    if (std::strcmp(host->UTF8String().c_str(), LocationLookupURLs::kLocalHost) == 0) return true;
    return KRHostReachabilityMgr::sharedManager()->hostIsReachable(host);
}

Ref<NSString> AsyncLocationLookupMgr::mapServiceHostName() {
    return NSString::stringWithUTF8String(LocationLookupURLs::kLocalHost);
}

// The local gazetteer and the local-search page answer in-process: they are
// never away, and their name must not go to the resolver.
void AsyncLocationLookupMgr::observeHost(const Ref<NSString> &host, SEL selector) {
    if (!host || std::strcmp(host->UTF8String().c_str(), LocationLookupURLs::kLocalHost) == 0) return;
    KRHostReachabilityMgr::sharedManager()->addObserver(this, selector, host);
}

namespace {
bool HostCameBack(const Ref<NSNotification> &note) {
    Ref<NSDictionary> info = note ? note->userInfo() : nullptr;
    Ref<NSNumber> status = info ? kr_cast<NSNumber>(info->objectForKey("reachability-status"_ns)) : nullptr;
    return status && status->boolValue();
}
}  // namespace

void AsyncLocationLookupMgr::_reverseGeocodeHostStatusNotification(const Ref<NSNotification> &note) {
    if (HostCameBack(note)) searchForPhotosNeedingReverseGeoLookup();
}

void AsyncLocationLookupMgr::_geocodeHostStatusNotification(const Ref<NSNotification> &note) {
    if (HostCameBack(note)) searchForPhotosNeedingForwardGeoLookup();
}

SqUserPlace *AsyncLocationLookupMgr::closestUserPlace(KRLibraryStore *db, double latitude, double longitude) {
    return db ? db->closestUserPlaceToLatitude(latitude, longitude) : nullptr;
}

void AsyncLocationLookupMgr::setNeedsLookup(KRPhotoInfo *photo, int32_t state) {
    onMainThread([this, photo, state] { _setNeedsReverseGeoLookupOnMainThread(photo, state); });
}

void AsyncLocationLookupMgr::_setNeedsReverseGeoLookupOnMainThread(KRPhotoInfo *photo, int32_t state) {
    KRLibraryStore *db = photo ? photo->database() : nullptr;
    if (!db) return;
    db->beginWriteTransaction();
    photo->setNeedsLocationLookup(state);
    db->endTransaction();
}

void AsyncLocationLookupMgr::applyOnMainThread(KRPhotoInfo *photo, const Ref<GeoHierarchy> &hierarchy,
                                               uint32_t userPlaceKey) {
    auto proxy = SetLocationProxy::setLocationProxyForPhoto(photo, hierarchy, userPlaceKey);
    onMainThread([this, proxy] { _setLocationOnMainThread(proxy); });
}

void AsyncLocationLookupMgr::reverseGeocodePhoto(KRPhotoInfo *photo) {
    KRLibraryStore *db = photo ? photo->database() : nullptr;
    if (!PreferenceKeys::reverseGeocodeAllowedToProceed() || !db) return;
    db->beginTransaction();
    double latitude = photo->gpsLatitude(), longitude = photo->gpsLongitude();
    db->endTransaction();
    // A photo without a position has no place to find, saved or looked up.
    if (!isValidPosition(latitude, longitude)) return;
    if (SqUserPlace *place = closestUserPlace(db, latitude, longitude)) {
        applyOnMainThread(photo, nullptr, place->primaryKey);
        return;
    }
    if (Ref<GeoHierarchy> cached = _cachedGeoHierarchyForLatitude(latitude, longitude)) {
        applyOnMainThread(photo, cached, 0);
        return;
    }
    // Recorded before the request leaves, so an answer always comes after it
    // and a lookup cut short by quitting is asked again later.
    setNeedsLookup(photo, 1);
    if (!_reverseGeocodeHostIsAvailable()) return;
    std::lock_guard<std::recursive_mutex> hold(mSearchLock);
    Ref<NSString> key = taskKey("P", int32_t(photo->key()));
    mTasks->setObject(CPlusObjectHolder::hold(photo), key);
    showActivity(true);
    db->beginTransaction();
    PhotoDate date = photo->originalPhotoDate();
    db->endTransaction();
    mLookup->performReverseGeocodeFromLatitude(float(latitude), float(longitude), date, self(), key, 0, true);
}

void AsyncLocationLookupMgr::reverseGeocodeEvent(KRRoll *event) {
    if (!PreferenceKeys::reverseGeocodeAllowedToProceed() || !event) return;
    std::lock_guard<std::recursive_mutex> hold(mSearchLock);
    KRLibraryStore *db = event->database();
    if (!db) return;
    db->beginTransaction();
    float latitude = event->locationLatitude(), longitude = event->locationLongitude();
    PhotoDate date = event->earliestDate();
    db->endTransaction();
    if (!isValidPosition(latitude, longitude)) return;
    if (SqUserPlace *place = closestUserPlace(db, latitude, longitude)) {
        LocationCommon::setLocationForRoll(event, place->primaryKey);
        return;
    }
    Ref<NSString> key = taskKey("E", int32_t(event->key()));
    mTasks->setObject(CPlusObjectHolder::hold(event), key);
    showActivity(true);
    mLookup->performReverseGeocodeFromLatitude(latitude, longitude, date, self(), key, 0, true);
}

// The address parts of a photo's or event's place text, read in a transaction of its library.
template <class Dictionary>
static Ref<NSArray> addressOf(KRLibraryStore *db, Dictionary &&dictionary) {
    if (!db) return NSArray::array();
    db->beginTransaction();
    Ref<NSArray> components = AsyncLocationLookupMgr::_searchComponentsFromData(dictionary());
    db->endTransaction();
    return components;
}

Ref<NSArray> AsyncLocationLookupMgr::_searchComponentsFromData(const Ref<NSDictionary> &data) {
    auto components = NSMutableArray::array();
    for (const char *key : {"ThoroughfareName", "LocalityName", "AdministrativeAreaName", "PostalCodeNumber"})
        if (id value = data ? data->objectForKey(NSString::stringWithUTF8String(key)) : nullptr) components->addObject(value);
    return components;
}

// The addresses are answered by the local-search page in-process: always there.
bool AsyncLocationLookupMgr::_geocodeHostIsAvailable() const { return true; }

void AsyncLocationLookupMgr::geocodePhoto(KRPhotoInfo *photo) {
    if (!photo) return;
    std::lock_guard<std::recursive_mutex> hold(mSearchLock);
    if (!_geocodeHostIsAvailable()) {
        setNeedsLookup(photo, 2);
        return;
    }
    Ref<NSArray> components = addressOf(photo->database(), [photo] { return LocationCommon::locationDictFromPhoto(photo); });
    if (components->count() == 0) return;
    Ref<NSString> key = taskKey("P", int32_t(photo->key()));
    mTasks->setObject(CPlusObjectHolder::hold(photo), key);
    showActivity(true);
    mLookup->performGeocodeAddress(components->componentsJoinedByString(", "_ns), self(), key);
}

void AsyncLocationLookupMgr::geocodeEvent(KRRoll *event) {
    if (!event) return;
    std::lock_guard<std::recursive_mutex> hold(mSearchLock);
    Ref<NSArray> components = addressOf(event->database(), [event] { return LocationCommon::locationDictFromRoll(event); });
    if (components->count() == 0) return;
    Ref<NSString> key = taskKey("E", int32_t(event->key()));
    mTasks->setObject(CPlusObjectHolder::hold(event), key);
    showActivity(true);
    mLookup->performGeocodeAddress(components->componentsJoinedByString(", "_ns), self(), key);
}

void AsyncLocationLookupMgr::searchForPhotosNeedingForwardGeoLookup() {
    auto *db = dynamic_cast<ImageDB *>(currentLibrary());
    if (!db) return;
    KRPhotoList *photos = db->photosNeedingLocationLookup(2);
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) geocodePhoto(KRPhotoListPhotoAtIndex(photos, i));
    KRPhotoListDelete(photos);
}

bool AsyncLocationLookupMgr::reverseGeocodeImportLocationLookup(const Ref<ImportLocationLookup> &lookup) {
    if (!lookup) return false;
    const bool reachable = _reverseGeocodeHostIsAvailable();
    if (reachable && !PreferenceKeys::reverseGeocodeAllowedToProceed()) return false;
    // Accepted without a request: the item keeps no place from this lookup.
    if (!reachable || !isValidPosition(lookup->latitude(), lookup->longitude())) return true;
    if (KRLibraryStore *db = currentLibrary())
        if (SqUserPlace *place = db->closestUserPlaceToLatitude(lookup->latitude(), lookup->longitude())) {
            lookup->lookupFoundUserPlace(place);
            return true;
        }
    if (Ref<GeoHierarchy> cached = _cachedGeoHierarchyForLatitude(lookup->latitude(), lookup->longitude())) {
        lookup->lookupComplete(cached);
        return true;
    }
    std::lock_guard<std::recursive_mutex> hold(mSearchLock);
    Ref<NSString> key = taskKey("I", ++mNextDictionaryNumber);
    mTasks->setObject(lookup, key);
    showActivity(true);
    mLookup->performReverseGeocodeFromLatitude(float(lookup->latitude()), float(lookup->longitude()),
                                               PhotoDate(lookup->photoDate()), self(), key, 0, true);
    return true;
}

void AsyncLocationLookupMgr::reverseGeocodeDictionary(const Ref<NSMutableDictionary> &dict) {
    if (!PreferenceKeys::reverseGeocodeAllowedToProceed() || !dict) return;
    std::lock_guard<std::recursive_mutex> hold(mSearchLock);
    float latitude = float(numberIn(dict, "latitude", NAN)), longitude = float(numberIn(dict, "longitude", NAN));
    if (!isValidPosition(latitude, longitude)) return;
    Ref<NSString> key = taskKey("D", ++mNextDictionaryNumber);
    mTasks->setObject(dict, key);
    showActivity(true);
    mLookup->performReverseGeocodeFromLatitude(latitude, longitude, 0, self(), key, 0, true);
}

void AsyncLocationLookupMgr::lookupCloudRecord(int32_t placeId, int32_t type) {
    std::lock_guard<std::recursive_mutex> hold(mSearchLock);
    Ref<NSString> key = taskKey("CRS", placeId);
    mTasks->setObject(NSNumber::numberWithInt(placeId), key);
    mLookup->performCloudLookupWithID(placeId, type, self(), key);
}

void AsyncLocationLookupMgr::setCurrentLibrary(KRLibraryStore *library) {
    std::lock_guard<std::recursive_mutex> hold(mSearchLock);
    mCurrentLibrary = library;
}

KRLibraryStore *AsyncLocationLookupMgr::currentLibrary() const {
    std::lock_guard<std::recursive_mutex> hold(mSearchLock);
    return mCurrentLibrary;
}

void AsyncLocationLookupMgr::searchForPhotosNeedingReverseGeoLookup() {
    auto *db = dynamic_cast<ImageDB *>(currentLibrary());
    if (!PreferenceKeys::reverseGeocodeAllowedToProceed() || !db) return;
    for (int32_t state : {1, 3}) {
        KRPhotoList *photos = db->photosNeedingLocationLookup(state);
        for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) reverseGeocodePhoto(KRPhotoListPhotoAtIndex(photos, i));
        KRPhotoListDelete(photos);
    }
}

void AsyncLocationLookupMgr::reverseGeocodeChanged() {
    if (!PreferenceKeys::reverseGeocodeAllowedToProceed()) {
        mLookup->stopAsyncLookup();
        return;
    }
    mLookup->restartAsyncLookup();
    if (auto *db = dynamic_cast<ImageDB *>(currentLibrary())) db->resetNeedsLocationLookup();
}

bool AsyncLocationLookupMgr::waitForLookups(KRLibraryStore *library, double stallSeconds,
                                            const std::function<void()> &tick) {
    KRLibraryStore *previous = currentLibrary();
    setCurrentLibrary(library);
    int32_t out = showActivityCount();
    auto lastTick = std::chrono::steady_clock::now();
    auto answered = [&] {
        if (tick && std::chrono::steady_clock::now() - lastTick > std::chrono::milliseconds(100)) {
            lastTick = std::chrono::steady_clock::now();
            tick();
        }
        return showActivityCount() < out;
    };
    // Each answer starts the wait afresh.
    while (out > 0 && NSRunLoop::runUntil(answered, stallSeconds)) out = showActivityCount();
    setCurrentLibrary(previous);
    return out <= 0;
}

void AsyncLocationLookupMgr::showActivity(bool show) {
    std::lock_guard<std::recursive_mutex> hold(mSearchLock);
    const bool wasIdle = _showActivityCount == 0;
    _showActivityCount += show ? 1 : -1;
    if (mCurrentLibrary && wasIdle != (_showActivityCount == 0)) sendPlacesActivity(_showActivityCount > 0);
    if (_showActivityCount <= 0)
        NSNotificationCenter::defaultCenter()->postNotificationName(kLocationInfoChanged, nullptr, nullptr);
}

// The Places album's row shows an indeterminate progress while lookups are out.
void AsyncLocationLookupMgr::sendPlacesActivity(bool wanted) {
    KRLibraryStore *db = mCurrentLibrary;
    db->beginTransaction();
    auto *albums = dynamic_cast<DBAlbumManager *>(db->albumManager());
    DBAlbum *album = albums ? albums->placesAlbumIfExists() : nullptr;
    Ref<DVMessage> message;
    if (album) {
        message = DVMessage::messageWithTarget(id(album), kAlbumProgressTask);
        message->setValue(NSNumber::numberWithDouble(-1.0), kAlbumProgressValueKey);
        message->setValue(NSNumber::numberWithBool(wanted), kAlbumProgressWantedKey);
    }
    db->endTransaction();
    if (message)
        DVThread::generalThread()->perform([message] { DVThread::sendLocalMessage(message, DVThread::mainThread()); });
}

int32_t AsyncLocationLookupMgr::showActivityCount() const {
    std::lock_guard<std::recursive_mutex> hold(mSearchLock);
    return _showActivityCount;
}

size_t AsyncLocationLookupMgr::openTaskCount() const {
    std::lock_guard<std::recursive_mutex> hold(mSearchLock);
    return mTasks->count();
}

bool AsyncLocationLookupMgr::hasTask(const std::string &key) const {
    std::lock_guard<std::recursive_mutex> hold(mSearchLock);
    return mTasks->objectForKey(NSString::stringWithUTF8String(key)) != nullptr;
}

id AsyncLocationLookupMgr::takeTask(const Ref<NSString> &key) {
    id task = key ? mTasks->objectForKey(key) : nullptr;
    if (task) mTasks->removeObjectForKey(key);
    return task;
}

void AsyncLocationLookupMgr::_searchComplete(const Ref<NSDictionary> &userInfo) {
    std::lock_guard<std::recursive_mutex> hold(mSearchLock);
    auto results = userInfo ? kr_cast<NSArray>(userInfo->objectForKey("search results"_ns)) : nullptr;
    auto request = userInfo ? kr_cast<NSDictionary>(userInfo->objectForKey("_userInfo"_ns)) : nullptr;
    auto key = request ? kr_cast<NSString>(request->objectForKey("_referenceObject"_ns)) : nullptr;
    std::string type = request ? textOf(request->objectForKey("_type"_ns)) : std::string();
    id first = results && results->count() > 0 ? results->objectAtIndex(0) : nullptr;
    if (first && type == "geocode") applyForwardAnswer(key, kr_cast<NSDictionary>(first));
    if (first && type == "reverse geocode") applyReverseAnswer(key, first, request);
    showActivity(false);
    if (mTasks->count() == 0)
        NSNotificationCenter::defaultCenter()->postNotificationName(kLocationInfoBulkChange, nullptr, nullptr);
}

// An address answer moves the photo or event to its position; the places
// it already has stay as they are.
void AsyncLocationLookupMgr::applyForwardAnswer(const Ref<NSString> &key, const Ref<NSDictionary> &answer) {
    double latitude = numberIn(answer, "latitude", NAN), longitude = numberIn(answer, "longitude", NAN);
    if (!isValidPosition(latitude, longitude)) return;
    auto position = NSMutableDictionary::dictionary();
    position->setObject(NSNumber::numberWithDouble(latitude), "latitude"_ns);
    position->setObject(NSNumber::numberWithDouble(longitude), "longitude"_ns);
    switch (prefixOf(key)) {
    case 'P': _setLocationFromDictForPhotoKey(position, key); break;
    case 'E': _setLocationFromDictForEventKey(position, key); break;
    default: return;
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(kLocationInfoChanged, nullptr, nullptr);
}

void AsyncLocationLookupMgr::_setLocationFromDictForPhotoKey(const Ref<NSDictionary> &dict, const Ref<NSString> &key) {
    auto *photo = heldObject<KRPhotoInfo>(takeTask(key));
    double latitude = numberIn(dict, "latitude", NAN), longitude = numberIn(dict, "longitude", NAN);
    if (!photo || !isValidPosition(latitude, longitude)) return;
    KRLibraryStore *db = photo->database();
    db->beginWriteTransaction();
    photo->setNeedsLocationLookup(0);
    photo->setGpsLatitude(latitude, true);
    photo->setGpsLongitude(longitude, true);
    db->endTransaction();
    LocationCommon::determineLocationForEventIfNecessary(photo->roll());
}

void AsyncLocationLookupMgr::_setLocationFromDictForEventKey(const Ref<NSDictionary> &dict, const Ref<NSString> &key) {
    auto *event = heldObject<KRRoll>(takeTask(key));
    double latitude = numberIn(dict, "latitude", NAN), longitude = numberIn(dict, "longitude", NAN);
    if (!event || !isValidPosition(latitude, longitude)) return;
    KRLibraryStore *db = event->database();
    db->beginWriteTransaction();
    event->setLocationLatitude(latitude);
    event->setLocationLongitude(longitude);
    db->endTransaction();
}

void AsyncLocationLookupMgr::_setLocationFromDictForDictionary(const Ref<NSDictionary> &dict, const Ref<NSString> &key) {
    auto target = kr_cast<NSMutableDictionary>(takeTask(key));
    if (!target || !dict) return;
    Ref<NSMutableDictionary> values = withoutPosition(dict);
    Ref<NSArray> names = values->allKeys();
    for (const id &name : *names) target->setObject(values->objectForKey(name), name);
}

void AsyncLocationLookupMgr::_setLocationFromDictForDevicePhotoKey(const Ref<NSDictionary> &dict,
                                                                   const Ref<NSString> &key) {
    auto *photo = heldObject<KRPhotoInfo>(takeTask(key));
    if (!photo || !dict) return;
    LocationCommon::setLocationForDevicePhoto(photo, withoutPosition(dict), nullptr, true);
}

void AsyncLocationLookupMgr::_setLocationFromHierarchyForPhotoKey(const Ref<GeoHierarchy> &hierarchy,
                                                                  const Ref<NSString> &key) {
    if (auto *photo = heldObject<KRPhotoInfo>(takeTask(key))) _setLocationFromHierarchy(hierarchy, photo);
}

void AsyncLocationLookupMgr::_setLocationFromHierarchyForEventKey(const Ref<GeoHierarchy> &hierarchy,
                                                                  const Ref<NSString> &key) {
    auto *event = heldObject<KRRoll>(takeTask(key));
    if (!event) return;
    KRLibraryStore *db = event->database();
    db->beginWriteTransaction();
    LocationCommon::setLocationForRoll(event, hierarchy, nullptr, true);
    db->endTransaction();
}

void AsyncLocationLookupMgr::_setLocationFromHierarchyForImportLocationLookup(const Ref<GeoHierarchy> &hierarchy,
                                                                              const Ref<NSString> &key) {
    if (auto lookup = kr_cast<ImportLocationLookup>(takeTask(key))) lookup->lookupComplete(hierarchy);
}

// A place record asked by id goes into the current library.
void AsyncLocationLookupMgr::_saveHierarchy(const Ref<GeoHierarchy> &hierarchy, const Ref<NSString> &key) {
    if (!takeTask(key) || !mCurrentLibrary) return;
    mCurrentLibrary->beginWriteTransaction();
    LocationCommon::addGeoHierarchy(hierarchy, mCurrentLibrary);
    mCurrentLibrary->endTransaction();
    const size_t left = mTasks->count();
    // A long run of place records reports now and then, and at its start and end.
    if (left % 1000 == 0 || left <= 99 || left > 59200) NSLog("Remaining lookup items: %i"_ns, int(left));
}

// A hierarchy is written once, through its places; only dictionary and
// device tasks take the flat form (a flat dictionary holds no position and no
// keys, and would take both from a photo or an event).
void AsyncLocationLookupMgr::applyReverseAnswer(const Ref<NSString> &key, const id &answer,
                                                const Ref<NSDictionary> &request) {
    auto hierarchy = kr_cast<GeoHierarchy>(answer);
    const char prefix = prefixOf(key);
    const float latitude = float(numberIn(request, "_lat", NAN)), longitude = float(numberIn(request, "_lon", NAN));
    if (hierarchy && (prefix == 'P' || prefix == 'I')) _cacheGeoHierarchyResult(hierarchy, latitude, longitude);
    auto flat = hierarchy ? Ref<NSDictionary>(hierarchy->flatDictionary()) : kr_cast<NSDictionary>(answer);
    if (hierarchy && prefix == 'P') _setLocationFromHierarchyForPhotoKey(hierarchy, key);
    else if (hierarchy && prefix == 'E') _setLocationFromHierarchyForEventKey(hierarchy, key);
    else if (hierarchy && prefix == 'I') _setLocationFromHierarchyForImportLocationLookup(hierarchy, key);
    else if (hierarchy && prefix == 'C') _saveHierarchy(hierarchy, key);
    else if (prefix == 'D') _setLocationFromDictForDictionary(flat, key);
    else if (prefix == 'V') _setLocationFromDictForDevicePhotoKey(flat, key);
    else takeTask(key);
}

void AsyncLocationLookupMgr::_setLocationFromHierarchy(const Ref<GeoHierarchy> &hierarchy, KRPhotoInfo *photo) {
    if (!photo) return;
    KRLibraryStore *db = photo->database();
    db->beginWriteTransaction();
    photo->setNeedsLocationLookup(0);
    LocationCommon::setLocationForPhoto(photo, hierarchy, nullptr, true);
    db->endTransaction();
    LocationCommon::determineLocationForEventIfNecessary(photo->roll());
}

void AsyncLocationLookupMgr::_setLocationOnMainThread(const Ref<SetLocationProxy> &proxy) {
    if (!proxy || !proxy->mPhoto) return;
    if (proxy->mGeoHierarchy) {
        _setLocationFromHierarchy(proxy->mGeoHierarchy, proxy->mPhoto);
        return;
    }
    LocationCommon::setLocationForPhoto(proxy->mPhoto, proxy->mUserPlaceKey);
    LocationCommon::determineLocationForEventIfNecessary(proxy->mPhoto->roll());
}

void AsyncLocationLookupMgr::_cacheGeoHierarchyResult(const Ref<GeoHierarchy> &hierarchy, double latitude,
                                                      double longitude) {
    std::lock_guard<std::mutex> hold(mReverseGeoCacheLock);
    if (!_reverseGeoLookupCache) _reverseGeoLookupCache = NSMutableArray::arrayWithCapacity(kCacheSize);
    if (_reverseGeoLookupCache->count() == kCacheSize) _reverseGeoLookupCache->removeLastObject();
    _reverseGeoLookupCache->insertObject(CachedGeoHierarchyResult::initWithGeoHierarchy(hierarchy, latitude, longitude), 0);
}

Ref<GeoHierarchy> AsyncLocationLookupMgr::_cachedGeoHierarchyForLatitude(double latitude, double longitude) {
    std::lock_guard<std::mutex> hold(mReverseGeoCacheLock);
    if (!_reverseGeoLookupCache) return nullptr;
    for (const id &item : *_reverseGeoLookupCache) {
        auto entry = kr_cast<CachedGeoHierarchyResult>(item);
        double miles = PlaceDistanceMiles(entry->mLatitude, entry->mLongitude, latitude, longitude);
        if (!std::isnan(miles) && miles <= kCacheRadiusMiles) return entry->mGeoHierarchy;
    }
    return nullptr;
}

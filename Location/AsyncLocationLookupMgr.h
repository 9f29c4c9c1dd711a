// AsyncLocationLookupMgr: the one object through which the library gets
// places for positions in the background. It tries the cheap answers first
// (a saved place around the position, a recent answer within 50 m), else
// records a task under a text key ("P-<photo>", "E-<event>", "D-<n>",
// "CRS-<place>") and submits a request through its LocationLookup. Answers
// arrive on the main thread, find their task by key and are written into the
// library in a write transaction.
#pragma once

#include "Location/GeoType.h"
#include "Location/ImportLocationLookup.h"
#include "Location/LocationLookup.h"

#include <cstdint>
#include <functional>
#include <mutex>

class KRLibraryStore;
class KRPhotoInfo;
class KRRoll;
struct SqUserPlace;

// Posted (object nil) when place data of the library changed.
inline constexpr NSStringConstant kLocationInfoChanged{"LocationInfoChanged"};
// Posted (object nil) when the user allows or refuses place lookups.
inline constexpr NSStringConstant kReverseGeocodeDefaultsChanged{"ReverseGeocodeDefaultsChanged"};

// One reverse-geocoding answer and the position that was asked for.
class CachedGeoHierarchyResult : public NSObject {
    KR_DECLARE_CLASS(CachedGeoHierarchyResult, NSObject)
public:
    CachedGeoHierarchyResult() = default;
    static Ref<CachedGeoHierarchyResult> initWithGeoHierarchy(const Ref<GeoHierarchy> &hierarchy, double latitude,
                                                              double longitude) {
        auto result = makeRef<CachedGeoHierarchyResult>();
        result->mGeoHierarchy = hierarchy;
        result->mLatitude = latitude;
        result->mLongitude = longitude;
        return result;
    }

    Ref<GeoHierarchy> mGeoHierarchy;
    double mLatitude = 0;
    double mLongitude = 0;
};

// One pending assignment handed to the main thread: a hierarchy, or a saved
// place's key when the hierarchy is nil. The photo is not retained.
class SetLocationProxy : public NSObject {
    KR_DECLARE_CLASS(SetLocationProxy, NSObject)
public:
    static Ref<SetLocationProxy> setLocationProxyForPhoto(KRPhotoInfo *photo, const Ref<GeoHierarchy> &hierarchy,
                                                          uint32_t userPlaceKey);

    Ref<GeoHierarchy> mGeoHierarchy;
    uint32_t mUserPlaceKey = 0;
    KRPhotoInfo *mPhoto = nullptr;
};

class AsyncLocationLookupMgr : public NSObject {
    KR_DECLARE_CLASS(AsyncLocationLookupMgr, NSObject)
public:
    static constexpr size_t kCacheSize = 100;
    static constexpr double kCacheRadiusMiles = 0.0310685596;  // 50 metres

    // The manager over a lookup of its own (the local gazetteer's worker); a
    // lookup given here (tests) is used instead.
    explicit AsyncLocationLookupMgr(Ref<LocationLookup> lookup = nullptr);
    ~AsyncLocationLookupMgr() override;
    static Ref<AsyncLocationLookupMgr> sharedManager();

    // Any thread. A photo or event without a valid position is never sent
    // and never takes a saved place.
    void reverseGeocodePhoto(KRPhotoInfo *photo);
    void reverseGeocodeEvent(KRRoll *event);
    // The answer's keys (not "latitude"/"longitude") are merged into the dictionary.
    void reverseGeocodeDictionary(const Ref<NSMutableDictionary> &dict);
    // The address of the photo's or event's place text is looked up for its
    // position (the photo waits in state 2 while the map service is away).
    void geocodePhoto(KRPhotoInfo *photo);
    void geocodeEvent(KRRoll *event);
    // Street, locality, administrative area and postal code present in the dictionary, in that order.
    static Ref<NSArray> _searchComponentsFromData(const Ref<NSDictionary> &data);
    bool _geocodeHostIsAvailable() const;
    // Asks again for the positions of the current library's photos waiting for one (state 2).
    void searchForPhotosNeedingForwardGeoLookup();
    // An imported item's lookup: NO when refused (no lookup, or lookups not
    // allowed while the service is there); else the lookup gets a saved
    // place, a recent answer or, later, the service's answer.
    bool reverseGeocodeImportLocationLookup(const Ref<ImportLocationLookup> &lookup);
    // A place record asked by id; its answer is stored into the current library.
    void lookupCloudRecord(int32_t placeId, int32_t type);
    // The library that place-record answers go to (the application installs it).
    void setCurrentLibrary(KRLibraryStore *library);
    KRLibraryStore *currentLibrary() const;
    // A closing library stops being the shared manager's current one (no
    // manager is made for it).
    static void libraryWillClose(KRLibraryStore *library);
    // Asks again for the places of the current library's photos left waiting
    // (state 1, then those the "geocode" command marked, state 3).
    void searchForPhotosNeedingReverseGeoLookup();
    // "ReverseGeocodeDefaultsChanged": allowed now, the current library's
    // photos waiting or without a place are looked up; else the worker stops.
    void reverseGeocodeChanged();

    // Main thread: runs the run loop while the library's lookups are out,
    // giving up once none has come back for `stallSeconds`; the library is
    // the current one meanwhile. `tick` runs now and then (a window kept
    // responsive). False when some were left waiting (state 1: asked again
    // at the next open).
    bool waitForLookups(KRLibraryStore *library, double stallSeconds, const std::function<void()> &tick = nullptr);

    void showActivity(bool show);
    int32_t showActivityCount() const;
    size_t openTaskCount() const;
    bool hasTask(const std::string &key) const;

    // The nearest saved place of the library whose radius (miles) holds the position; null for none.
    static SqUserPlace *closestUserPlace(KRLibraryStore *db, double latitude, double longitude);
    static bool isValidPosition(double latitude, double longitude);

    // Main thread: "location search complete" addressed to this manager.
    void _searchComplete(const Ref<NSDictionary> &userInfo);
    void _setLocationOnMainThread(const Ref<SetLocationProxy> &proxy);
    void _setLocationFromHierarchy(const Ref<GeoHierarchy> &hierarchy, KRPhotoInfo *photo);
    void _cacheGeoHierarchyResult(const Ref<GeoHierarchy> &hierarchy, double latitude, double longitude);
    Ref<GeoHierarchy> _cachedGeoHierarchyForLatitude(double latitude, double longitude);
    // The answers applied to their tasks (each task goes, the event's
    // hierarchy task included): a position to a photo ("P...") or an event
    // ("E..."), the flat names to a dictionary ("D...") or a device photo
    // ("V...", keeping what the answer lacks); a hierarchy to a photo, an
    // event or an import lookup ("I..."), or a place record into the current
    // library ("CRS...").
    void _setLocationFromDictForPhotoKey(const Ref<NSDictionary> &dict, const Ref<NSString> &key);
    void _setLocationFromDictForEventKey(const Ref<NSDictionary> &dict, const Ref<NSString> &key);
    void _setLocationFromDictForDictionary(const Ref<NSDictionary> &dict, const Ref<NSString> &key);
    void _setLocationFromDictForDevicePhotoKey(const Ref<NSDictionary> &dict, const Ref<NSString> &key);
    void _setLocationFromHierarchyForPhotoKey(const Ref<GeoHierarchy> &hierarchy, const Ref<NSString> &key);
    void _setLocationFromHierarchyForEventKey(const Ref<GeoHierarchy> &hierarchy, const Ref<NSString> &key);
    void _setLocationFromHierarchyForImportLocationLookup(const Ref<GeoHierarchy> &hierarchy, const Ref<NSString> &key);
    void _saveHierarchy(const Ref<GeoHierarchy> &hierarchy, const Ref<NSString> &key);
    // Main thread: the photo's needs-lookup state in a write transaction of its library (nothing without a photo).
    void _setNeedsReverseGeoLookupOnMainThread(KRPhotoInfo *photo, int32_t state);
    bool _reverseGeocodeHostIsAvailable() const;
    // The hosts' reachability notices: a host back ("reachability-status" YES)
    // retries the photos that waited for it (states 1 and 3, or 2).
    void _reverseGeocodeHostStatusNotification(const Ref<NSNotification> &note);
    void _geocodeHostStatusNotification(const Ref<NSNotification> &note);
    // The map service's host, whose addresses the forward lookups ask for.
    static Ref<NSString> mapServiceHostName();

private:
    static Ref<NSString> taskKey(const char *prefix, int32_t number);
    id takeTask(const Ref<NSString> &key);  // removes it; the caller holds mSearchLock
    void applyReverseAnswer(const Ref<NSString> &key, const id &answer, const Ref<NSDictionary> &request);
    void applyForwardAnswer(const Ref<NSString> &key, const Ref<NSDictionary> &position);
    void applyOnMainThread(KRPhotoInfo *photo, const Ref<GeoHierarchy> &hierarchy, uint32_t userPlaceKey);
    void setNeedsLookup(KRPhotoInfo *photo, int32_t state);
    void sendPlacesActivity(bool wanted);  // the caller holds mSearchLock
    // Watches a host that is not answered in-process.
    void observeHost(const Ref<NSString> &host, SEL selector);

    static constexpr NSInteger kAlbumProgressTask = 1;

    mutable std::recursive_mutex mSearchLock;
    std::mutex mReverseGeoCacheLock;
    Ref<NSMutableDictionary> mTasks = NSMutableDictionary::dictionary();
    Ref<LocationLookup> mLookup;
    Ref<NSMutableArray> _reverseGeoLookupCache;
    int32_t _showActivityCount = 0;
    int32_t mNextDictionaryNumber = 0;
    KRLibraryStore *mCurrentLibrary = nullptr;
    id mObserver;
    id mDefaultsObserver;
};

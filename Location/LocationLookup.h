// LocationLookup: the web-service route of the location lookups. It builds
// the reverse-geocoding and place-record requests, hands them to its worker
// thread, and reports every answer with "location search complete" addressed
// to the asking object.
#pragma once

#include "Location/AsyncGeocodeLookup.h"
#include "Location/GLocalSearch.h"
#include "platform/Foundation/NSTimer.h"
#include "Utils/PhotoDate.h"

#include <map>
#include <string>

inline constexpr NSStringConstant kLocationSearchComplete{"location search complete"};

class LocationLookup : public NSObject {
    KR_DECLARE_CLASS(LocationLookup, NSObject)
public:
    LocationLookup() : LocationLookup(true) {}
    // With async enabled the lookup owns a worker over the given transport (the local gazetteer by default).
    explicit LocationLookup(bool asyncEnabled, std::shared_ptr<GeocodeTransport> transport = nullptr);
    ~LocationLookup() override;

    // The reverse-geocoding service's host: the local gazetteer.
    static Ref<NSString> reverseGeocodeHostName();

    void performReverseGeocodeFromLatitude(float latitude, float longitude, PhotoDate date, const id &object,
                                           const id &reference, int type, bool isUserData);
    void performCloudLookupWithID(int placeId, int type, const id &object, const id &reference);
    // The page route (any thread; served on the main thread, one request at a time).
    void performGeocodeAddress(const Ref<NSString> &address, const id &object, const id &reference);
    void performLocalSearch(const Ref<NSString> &text, const Ref<NSString> &nearText, const id &object);
    void performLocalSearch(const Ref<NSString> &text, float nearLat, float nearLng, const id &object,
                            const id &reference);
    // The address book's entries named so (a fresh lookup of the address book each time).
    Ref<NSArray> addressBookLookup(const Ref<NSString> &text, bool exactMatch);
    // The stored home address; asks for it (once, when places may be looked up) while unknown.
    Ref<NSDictionary> homeAddress();
    static Ref<NSDictionary> homeAddressIfResolved();
    static bool homeAddressIsUnknown();
    // The local-search page the page route uses (made on the first tick when none is given).
    void setLocalSearch(const Ref<GLocalSearch> &page) { m_localSearch = page; }
    size_t pageRequestCount() const { return m_queue->count(); }
    void stopAsyncLookup();
    void restartAsyncLookup();
    // Main thread: posts the answer of a web-route request to its caller.
    void lookupComplete(const Ref<NSMutableDictionary> &request);

    // Address answers ordered by "Accuracy", highest first.
    static Ref<NSArray> sortByDecreasingAccuracy(const Ref<NSArray> &answers);
    static NSComparisonResult CompareByAccuracy(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b);
    // Counted sets of locality names, administrative areas and country codes over a batch.
    struct Counts {
        std::map<std::string, uint32_t> localities, areas, countries;
    };
    static uint32_t ScoreGeocodeResult(const Ref<NSDictionary> &result, const Counts &counts);
    static NSComparisonResult CompareGeocodeResultsByScore(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b,
                                                           const Counts &counts);
    // Percent-escapes in UTF-8, also "?=&+"; and back.
    static Ref<NSString> _encodeQueryStringData(const Ref<NSString> &text);
    static Ref<NSString> _decodeQueryStringData(const Ref<NSString> &text);

    // Page route: each 0.5 s tick sends the first request or polls for its answer.
    void _localLookupTimer();
    void initializeLocalSearch();

private:
    void push(const Ref<NSMutableDictionary> &request);
    void _pushRequest(const Ref<NSMutableDictionary> &request);  // main thread
    void postPageAnswer(const Ref<NSMutableDictionary> &request, const Ref<NSString> &xml);

    Ref<AsyncGeocodeLookup> m_asyncGeocodeLookup;
    Ref<NSTimer> m_timer;
    int m_queueState = 1;  // 1: send the first request; 2: its answer is awaited
    Ref<NSMutableArray> m_queue = NSMutableArray::array();
    Ref<GLocalSearch> m_localSearch;
};

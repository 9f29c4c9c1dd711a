// LocationLookup: the web-service route of the location lookups. It builds
// the reverse-geocoding and place-record requests, hands them to its worker
// thread, and reports every answer with "location search complete" addressed
// to the asking object.
#pragma once

#include "Location/AsyncGeocodeLookup.h"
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

    void performReverseGeocode(float latitude, float longitude, PhotoDate date, const id &object, const id &reference,
                               int type, bool isUserData);
    void performCloudLookup(int placeId, int type, const id &object, const id &reference);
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

private:
    void push(const Ref<NSMutableDictionary> &request);

    Ref<AsyncGeocodeLookup> m_asyncGeocodeLookup;
};

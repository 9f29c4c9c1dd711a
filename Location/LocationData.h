// LocationData: the place databases among the resources: name search for
// completion and place records of the library made from its rows (the
// points-of-interest database), and the land regions and their labels of the
// print maps (the land-mass database).
#pragma once

#include "Location/BookMapServices.h"
#include "platform/Foundation/Foundation.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <vector>

class KRLibraryStore;
struct SqPlace;

// An outline of the land-mass database: little-endian doubles in pairs
// (longitude, latitude); a trailing part of a pair is left out.
std::vector<NSPoint> LocationOutlineFromBlob(const void *blob, int bytes);

// Opens a place database; on failure logs the format with SQLite's message
// ("...: %s"), closes the handle and answers null.
sqlite3 *LocationOpenDatabase(const std::string &path, int flags, const char *failureFormat);

class GeoHierarchy;

class LocationData : public NSObject {
    KR_DECLARE_CLASS(LocationData, NSObject)
public:
    // Opens the place databases of the resources.
    LocationData();
    // Opens the points-of-interest database at a path (tests, tools), and the land-mass database when given.
    explicit LocationData(const std::string &pointsOfInterestPath, const std::string &landMassPath = {});
    ~LocationData() override;
    bool isOpen() const { return mPointsOfInterestDB != nullptr; }

    // Rows whose name matches the text in a language, at most 200, as search
    // result dictionaries sorted by alphabeticalSort. The point becomes the sorting anchor.
    Ref<NSMutableArray> pointsOfInterestFromQueryString(const Ref<NSString> &text, bool containsMatch, bool wordsOnly,
                                                        NSPoint sortedByDistanceFrom, const Ref<NSString> &language);
    void recordResultStrings();
    void excludePreviousResults();
    void clearResultStrings();

    // The library's place for a service identifier and type, made from the
    // database's row (and its names) when the library has none.
    SqPlace *ensurePlaceForLocator(int32_t locator, int32_t type, KRLibraryStore *library);

    // The library's saved places whose name begins with the text, as
    // user-place results ("user place id", "Person", "DisplayString",
    // "latitude", "longitude") sorted by alphabeticalSort. The point is not used.
    Ref<NSMutableArray> userDefinedPlacesFromQueryString(const Ref<NSString> &text, NSPoint sortedByDistanceFrom,
                                                         KRLibraryStore *library);
    // Makes the library's places of a search result (country, state, county,
    // city, area of interest, parents linked) and gives them to the photo
    // (type 0) or the event (type 1) of the key, with the most specific
    // place's position, as set by hand. Another type, or no such photo or
    // event: the place records only. One write transaction.
    void addLocationFromPOI(const Ref<NSDictionary> &poi, uint32_t associateWithKey, int ofType, KRLibraryStore *library);

    // Registers the land regions whose bounds meet the area (x longitude, y
    // latitude) with a region table (the maps' installed one unless given),
    // and the region labels once.
    void loadLandMassesIntersectingSouthwest(NSPoint southwest, NSPoint northeast,
                                             BookMapRegions &regions = BookMapRegionTable());
    bool hasLandMasses() const { return mLandMassDB != nullptr; }
    // Developer tool for building the land-mass database: writes each
    // outline's bounding box into its S, W, N, E columns (through a writing
    // connection of its own). False when the database could not be written.
    bool calculateBoundsForLandMasses();
    // Developer tool for building the points-of-interest database: one
    // GeoLookup row per language of the hierarchy's bottom entity. False when
    // nothing could be written.
    bool saveHierarchyForLocalPOI(const Ref<GeoHierarchy> &hierarchy);
    // Developer tool for building the points-of-interest database, once per
    // process: GeoLookup is made anew, then every "identifier,type" line of a
    // file the user chooses is asked of the geocoding manager as a place
    // record (its answers become place records of the current library).
    // Lines with fewer than two fields are skipped. The number of records asked.
    int lookupAllPointsOfInterest();
    // Its two outside steps: the list file (an open panel for one file;
    // empty when cancelled) and the record request (the shared geocoding manager).
    virtual std::string chooseLookupListFile();
    virtual void lookupCloudRecord(int32_t placeId, int32_t type);
    // The language the region labels are named in (a service language code); the preferred one unless set.
    void setLabelLanguage(const Ref<NSString> &language) { mLabelLanguage = language; }

    static NSPoint sortingAnchor();
    // The two orderings of search results (-1, 0, 1 as NSComparisonResult).
    static NSComparisonResult alphabeticalSort(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b);
    static NSComparisonResult distanceFromHomeSort(const Ref<NSDictionary> &a, const Ref<NSDictionary> &b);
    // The country of the process's locale ("US", "DE", ...), read once.
    static std::string localeCountryCode();

private:
    void _openPointsOfInterestDBWithPath(const std::string &path);
    bool recreateLookupTable();
    void _openLandMassDBWithPath(const std::string &path);
    void loadLabels(BookMapRegions &regions);
    Ref<NSString> labelText(sqlite3_stmt *names, int32_t identifier, const Ref<NSString> &label) const;
    Ref<NSDictionary> resultFromRow(sqlite3_stmt *row);

    sqlite3 *mPointsOfInterestDB = nullptr;
    sqlite3 *mLandMassDB = nullptr;
    std::string mLandMassPath, mPointsOfInterestPath;
    bool mRecordResultStrings = false;
    bool mExcludePreviousResults = false;
    Ref<NSMutableArray> mResultStrings;
    Ref<NSString> mLabelLanguage;
};

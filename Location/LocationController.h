// LocationController: the shared places controller behind the place
// commands: reverse lookups of chosen photos and events, clearing the place
// data of a selection, and positions for photos from a GPS track stored with
// their events.
#pragma once

#include "Location/LocationLookup.h"

#include <sqlite3.h>

#include <string>

class ImageDB;
class KRLibraryStore;
class KRPhotoInfo;
class KRPhotoList;
class KRRoll;
class KRSelectionList;

class LocationController : public NSObject {
    KR_DECLARE_CLASS(LocationController, NSObject)
public:
    // The controller over a lookup of its own (the local gazetteer's worker);
    // a lookup given here (tests) is used instead.
    explicit LocationController(Ref<LocationLookup> lookup = nullptr);
    ~LocationController() override;
    static Ref<LocationController> sharedLocationController();

    // ---- GPS tracks
    // Matches the selection's photos against the loaded track, asking for a file first when none is.
    void addGPSTrackingDataToEvents(KRSelectionList *selection);
    // A non-empty selection: the phone sheet opens over the window of the
    // main window's event view (the installed event browser; none: nothing).
    void addGPSTrackingDataFromPhoneForEvents(KRSelectionList *selection);
    // Asks for a track file ("gpx", "log", "FonixaLog"), then loadGPSTrackFile.
    void selectGPSTrackingDataForSelection(KRSelectionList *selection);
    // Reads the file into the loaded track and stores it with the selection's
    // events (a file stored before keeps its record).
    void loadGPSTrackFile(const Ref<NSString> &path, KRSelectionList *selection);
    // Photos inside the track's time span get positions between its two points around their time.
    void _addGPSDataToEvents(KRSelectionList *selection);
    // Matches the events of the photos again from the tracks stored with them.
    void reprocessGPSTrackingDataForPhotos(KRPhotoList *photos);
    void clearGPSTrackingData() {}  // the loaded track stays for the next matching
    Ref<NSDictionary> trackPoints() const { return mTrackPoints; }

    // ---- Searches for a typed place, answered to the sender
    // An address-book name stands for its address; a known place name inside the text is looked up too.
    void performSearchWithLocation(const Ref<NSString> &text, const id &sender);
    // The text searched near the place's position, then near its place text.
    void performSecondarySearch(const Ref<NSString> &text, const Ref<NSDictionary> &place, const id &sender);
    LocationLookup *locationLookup() const { return mLocationLookup.get(); }

    // ---- Reverse lookups answered to this controller
    void reverseLookupGeocodeForPhotos(KRPhotoList *photos);
    void resolveGPSLocationForPhoto(KRPhotoInfo *photo);  // unless it has a city already
    void setLocationForGPSPhotosForDB(ImageDB *db);
    // One photo per event: its key photo, else its first photo with a position.
    void resolveEventLocationsForDB(ImageDB *db);
    void reverseLookupComplete(const Ref<NSDictionary> &userInfo);

    // ---- Selections
    // Every photo of the selection with a position goes to the geocoding manager.
    void reverseGeocodeSelection(KRSelectionList *selection);
    // The selection's events and photos lose their places (not their positions).
    void clearLocationForSelection(KRSelectionList *selection);

    // ---- Queued event answers
    // The events (holders of a KRRoll) waiting, in order, for an answer each.
    void setRollBatchQueue(const Ref<NSMutableArray> &queue) { mRollBatchQueue = queue; }
    // The first queued event takes the answer's first result; the queue is dropped once empty.
    void _consumeRollUpdateSearchResult(const Ref<NSDictionary> &userInfo);
    void _searchNextRollInQueue() {}

    // ---- City positions of the place database (a maintenance routine)
    // Queues the English cities of the database not tried yet and looks one up every 1.2 s.
    void _getGPSForCities();
    void _getGPSForCities(const std::string &pointsOfInterestPath);
    // Marks the first queued city as tried and asks for its position.
    void _gpsFetchTimer(NSTimer *timer);
    // A local-search answer for a city: its first result's position is stored.
    void cityGPSFetchComplete(const Ref<NSDictionary> &userInfo);
    NSUInteger gpsFetchQueueCount() const { return KR_SEND(_gpsFetchQueue, count()); }

private:
    void sendReverse(KRPhotoInfo *photo);
    void applyAnswer(KRPhotoInfo *photo, const id &first, const Ref<NSDictionary> &info);
    void setTrackPoints(const Ref<NSDictionary> &points);

    Ref<LocationLookup> mLocationLookup;
    Ref<NSDictionary> mTrackPoints;
    Ref<NSArray> mTrackTimes;
    id mObserver;
    Ref<NSMutableArray> mRollBatchQueue;
    sqlite3 *_db = nullptr;
    Ref<NSMutableArray> _gpsFetchQueue;
    Ref<NSTimer> mGpsFetchTimer;
};

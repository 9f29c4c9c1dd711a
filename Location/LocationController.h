// LocationController: the shared places controller behind the place
// commands: reverse lookups of chosen photos and events, clearing the place
// data of a selection, and positions for photos from a GPS track stored with
// their events.
#pragma once

#include "Location/LocationLookup.h"

class ImageDB;
class KRLibraryStore;
class KRPhotoInfo;
class KRPhotoList;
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

private:
    void sendReverse(KRPhotoInfo *photo);
    void applyAnswer(KRPhotoInfo *photo, const id &first, const Ref<NSDictionary> &info);
    void setTrackPoints(const Ref<NSDictionary> &points);

    Ref<LocationLookup> mLocationLookup;
    Ref<NSDictionary> mTrackPoints;
    Ref<NSArray> mTrackTimes;
    id mObserver;
};

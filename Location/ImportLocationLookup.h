// ImportLocationLookup: where an imported item's reverse-lookup answer (or a
// saved place near its position) and its new photo meet. Either may come
// first; whichever comes second writes the place into the photo. The
// importer holds lock() while it hands over photos, the answers take the
// same lock.
#pragma once

#include "Location/GeoType.h"

#include <mutex>

class KRPhotoInfo;
struct SqUserPlace;

class ImportLocationLookup : public NSObject {
    KR_DECLARE_CLASS(ImportLocationLookup, NSObject)
public:
    ImportLocationLookup(double latitude, double longitude, double photoDate)
        : _latitude(latitude), _longitude(longitude), _photoDate(photoDate) {}

    double latitude() const { return _latitude; }
    double longitude() const { return _longitude; }
    double photoDate() const { return _photoDate; }

    // The importer, holding lock(): the photo made for the item (not retained).
    void setPhoto(KRPhotoInfo *photo);
    // The geocoding manager, on the main thread.
    void lookupComplete(const Ref<GeoHierarchy> &hierarchy);
    void lookupFoundUserPlace(SqUserPlace *place);

    static void lock();
    static void unlock();

private:
    static std::recursive_mutex &sharedLock();
    void applyToPhoto(bool updateEvent);

    double _latitude, _longitude, _photoDate;
    KRPhotoInfo *_photo = nullptr;
    Ref<GeoHierarchy> _results;
    SqUserPlace *_userPlace = nullptr;
};

#include "Location/ImportLocationLookup.h"

#include "Location/LocationCommon.h"
#include "SqDB/SqDB.h"
#include "model/KRLibraryStore.h"
#include "model/KRPhotoInfo.h"

KR_DEFINE_CLASS(ImportLocationLookup, NSObject)
KR_METHODS(ImportLocationLookup) {}

std::recursive_mutex &ImportLocationLookup::sharedLock() {
    static std::recursive_mutex lock;
    return lock;
}

void ImportLocationLookup::lock() { sharedLock().lock(); }
void ImportLocationLookup::unlock() { sharedLock().unlock(); }

// The place that arrived goes into the photo: a saved place by its key, else the answer's places.
void ImportLocationLookup::applyToPhoto(bool updateEvent) {
    KRLibraryStore *db = _photo ? _photo->database() : nullptr;
    if (!db) return;
    db->beginWriteTransaction();
    _photo->setNeedsLocationLookup(0);
    if (_userPlace)
        LocationCommon::setLocationForPhoto(_photo, _userPlace->tag == kSqUserPlaceTag ? uint32_t(_userPlace->primaryKey) : 0u);
    else
        LocationCommon::setLocationForPhoto(_photo, _results, nullptr, true);
    db->endTransaction();
    if (updateEvent) LocationCommon::determineLocationForEventIfNecessary(_photo->roll());
}

void ImportLocationLookup::setPhoto(KRPhotoInfo *photo) {
    _photo = photo;
    if (_userPlace || _results) applyToPhoto(false);
}

void ImportLocationLookup::lookupComplete(const Ref<GeoHierarchy> &hierarchy) {
    std::lock_guard<std::recursive_mutex> hold(sharedLock());
    _results = hierarchy;
    if (_photo && _results) applyToPhoto(true);
}

void ImportLocationLookup::lookupFoundUserPlace(SqUserPlace *place) {
    std::lock_guard<std::recursive_mutex> hold(sharedLock());
    _userPlace = place;
    if (_photo && _userPlace) applyToPhoto(true);
}

// Members the album kinds add to what every album answers: the scripting
// photo list, the event album's event in the database and its up-to-date
// photos, the trash's own count and index.
#include "Album/AlbumKinds.h"

#include "Album/Filter.h"
#include "DB/ImageDB.h"
#include "SqDB/SqDB.h"
#include "Utils/FilePath.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSValue.h"

#include <set>
#include <string>

namespace {

// The scripting objects of the library's photos of the keys, in that order (photos without one left out).
Ref<NSArray> scriptingObjects(ImageDB *db, const std::vector<Key> &keys) {
    auto objects = NSMutableArray::array();
    if (!db) return objects;
    db->beginTransaction();
    for (Key k : keys)
        if (KRPhotoInfo *photo = db->photoForKey(k))
            if (KRPhotoObjCProxy *proxy = photo->objcProxy()) objects->addObject(Ref<NSObject>(proxy));
    db->endTransaction();
    return objects;
}

}  // namespace

Ref<NSArray> Album::aeVisiblePhotos() { return scriptingObjects(mDB, visiblePhotoKeys()); }

// ---- Event albums -----------------------------------------------------------------------------------------

namespace {

// The event the first condition naming a single event names (0: none).
Key eventNamedByConditions(const Ref<NSArray> &conditions) {
    if (conditions)
        for (const id &o : *conditions)
            if (auto condition = kr_cast<Filter>(o))
                if (condition->type() == kFilterRoll && condition->operation() == kFilterEqual) return condition->keyArg1();
    return 0;
}

}  // namespace

bool EventAlbum::addToSqDB(SqDB *db) {
    const SqFilterAlbum *row = sqFilterAlbum();
    bool entering = db && mPersistent && row && !row->owner;
    if (entering && mRollID != 0 && eventNamedByConditions(filters()) == 0)
        addFilter(Filter::rollFilter(kFilterRoll, kFilterEqual, mRollID));
    return FilterAlbum::addToSqDB(db);
}

void EventAlbum::loadFromSqDB(SqAlbum *record) {
    FilterAlbum::loadFromSqDB(record);
    if (Key key = eventNamedByConditions(filters())) mRollID = key;
}

bool EventAlbum::photosAreComputed() const {
    if (FilterAlbum::photosAreComputed()) return true;
    photoKeys();  // runs the pending filtering
    return FilterAlbum::photosAreComputed();
}

// ---- Trash ----------------------------------------------------------------------------------------------

int32_t TrashAlbum::visibleIndexOfPhoto(Key key, int32_t) {
    if (key == 0) return -1;
    if (mDB) mDB->beginTransaction();
    std::vector<Key> sorted = sortedPhotoKeys();
    if (mDB) mDB->endTransaction();
    auto it = std::find(sorted.begin(), sorted.end(), key);
    return it == sorted.end() ? -1 : int32_t(it - sorted.begin());
}

Ref<NSArray> TrashAlbum::aeVisiblePhotos() { return scriptingObjects(mDB, photoKeys()); }

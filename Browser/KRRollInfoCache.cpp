#include "Browser/KRRollInfoCache.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"

#include <set>
#include <vector>

KR_DEFINE_CLASS(KRRollInfoCache, NSObject)

KRRollInfoCache::KRRollInfoCache() : _emptyEventKeys(KeyMgr::keyMgr<DBKeyMgr>()) {}

KRRollInfoCache::~KRRollInfoCache() { _clearCaches(); }

Ref<KRRollInfoCache> KRRollInfoCache::cacheForPhotoList(const KRPhotoList *photos) {
    return cacheForPhotoList(photos, nullptr);
}

Ref<KRRollInfoCache> KRRollInfoCache::cacheForPhotoList(const KRPhotoList *photos,
                                                        const KRSelectionList *emptyEvents) {
    auto cache = makeRef<KRRollInfoCache>();
    cache->_cacheForPhotoList(photos, emptyEvents);
    return cache;
}

void KRRollInfoCache::_clearCaches() {
    _infoMap.clear();
    _keyMap.clear();
}

RollInfoCacheRecord KRRollInfoCache::recordForEvent(KRRoll *event, bool displayNameAlways) {
    RollInfoCacheRecord r;
    bool generated = !displayNameAlways && event->hasDefaultName();
    r.name = generated ? ""_ns : event->displayName(true, false);
    if (!r.name) r.name = ""_ns;
    r.storedName = event->name(false, false);
    r.comment = event->comment(true);
    if (!r.comment) r.comment = ""_ns;
    r.eventKey = event->key();
    r.keyPhotoKey = event->storedKeyPhotoKey();
    r.date = event->earliestDate();
    r.emptyRoll = event->isEmptyRoll();
    r.displayOrder = event->displayOrder();
    return r;
}

void KRRollInfoCache::_cacheForPhotoList(const KRPhotoList *photos, const KRSelectionList *emptyEvents) {
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        if (!KRPhotoInfo::isValid(photo)) continue;
        KRLibraryStore *db = photo->database();
        if (db) db->beginTransaction();
        RollCachePhotoEntry entry{photo->eventKey(), photo->showInLibrary(), photo->isReadOnly()};
        if (_keyMap.emplace(photo->key(), entry).second && !_infoMap.count(entry.eventKey))
            if (KRRoll *event = db ? db->rollForKey(entry.eventKey) : nullptr)
                _infoMap.emplace(entry.eventKey, recordForEvent(event, false));
        if (db) db->endTransaction();
    }
    for (int32_t i = 0; emptyEvents && i < emptyEvents->count(); ++i) {
        auto *event = dynamic_cast<KRRoll *>(emptyEvents->selectableAtIndex(i));
        if (!event) continue;
        KRLibraryStore *db = event->database();
        _emptyEventKeys->setDB(dynamic_cast<ImageDB *>(db));
        _emptyEventsStore = db;
        _emptyEventKeys->add(event->key());
        if (db) db->beginTransaction();
        _infoMap.emplace(event->key(), recordForEvent(event, true));
        if (db) db->endTransaction();
    }
}

KRRoll *KRRollInfoCache::eventForRecord(KRLibraryStore *db, const RollInfoCacheRecord &record) {
    if (KRRoll *event = db->rollForKey(record.eventKey)) return event;
    auto *event = new KRRoll();
    event->setKey(record.eventKey);
    event->setDatabase(db);
    db->addRollToDB(event);
    event->release();  // the library holds it now
    return db->rollForKey(record.eventKey);
}

// An empty recorded name stands for the event's default name: the event
// gets back the text it stored then (an event re-created since would
// otherwise number its default name anew). An empty comment stands for none.
void KRRollInfoCache::applyRecord(KRRoll *event, const RollInfoCacheRecord &record, KRLibraryStore *) {
    const bool noName = !record.name || record.name->length() == 0;
    if (!noName) {
        event->setName(record.name);
    } else {
        Ref<NSString> now = event->name(false, false);
        const bool same = now && record.storedName ? now->isEqualToString(record.storedName) : !now && !record.storedName;
        if (!same) event->setName(record.storedName);
    }
    const bool noComment = !record.comment || record.comment->length() == 0;
    Ref<NSString> comment = event->comment(true);
    if (!(noComment && (!comment || comment->length() == 0))) event->setComment(noComment ? nullptr : record.comment);
    event->setKeyPhotoKey(record.keyPhotoKey);
    event->setRollDate(record.date);
    event->invalidateDateRange();
    event->setEmptyRoll(record.emptyRoll);
    event->setDisplayOrder(record.displayOrder);
}

void KRRollInfoCache::restoreForPhotoList(const KRPhotoList *photos, bool movePhotos) {
    std::set<uint32_t> restored;
    std::vector<KRRoll *> emptied;  // held until the transaction is over
    KRLibraryStore *db = nullptr;
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        if (!KRPhotoInfo::isValid(photo)) continue;
        if (!db) {
            db = photo->database();
            if (!db) continue;
            db->beginWriteTransaction();
        }
        auto entry = _keyMap.find(photo->key());
        if (entry == _keyMap.end()) continue;
        auto record = _infoMap.find(entry->second.eventKey);
        if (record == _infoMap.end()) continue;
        KRRoll *event = eventForRecord(db, record->second);
        if (!event) continue;
        if (restored.insert(record->second.eventKey).second) applyRecord(event, record->second, db);
        if (photo->eventKey() != record->second.eventKey) {
            KRRoll *former = db->rollForKey(photo->eventKey());
            if (former) former->remove(photo);
            event->addPhoto(photo, movePhotos);
            if (photo->key() == record->second.keyPhotoKey) event->setKeyPhotoKey(photo->key());
            if (former && former->count() == 0) {
                // Detached here, inside the transaction: its release below
                // then has no library left to leave.
                former->retain();
                former->setDatabase(nullptr);
                emptied.push_back(former);
            }
        }
        photo->setShowInLibrary(entry->second.showInLibrary, true);
        photo->setReadOnly(entry->second.readOnly);
    }
    if (db) db->endTransaction();
    for (KRRoll *former : emptied) former->release();
    restoreEmptyEvents(restored);
}

void KRRollInfoCache::restoreEmptyEvents(const std::set<uint32_t> &restored) {
    KRLibraryStore *db = _emptyEventsStore;
    if (!db || _emptyEventKeys->count() == 0) return;
    db->beginWriteTransaction();
    for (NSUInteger i = 0; i < _emptyEventKeys->count(); ++i) {
        uint32_t key = _emptyEventKeys->keyAtIndex(i);
        auto record = _infoMap.find(key);
        if (record == _infoMap.end() || restored.count(key)) continue;
        if (KRRoll *event = eventForRecord(db, record->second)) applyRecord(event, record->second, db);
    }
    db->endTransaction();
}

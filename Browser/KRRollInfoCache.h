// KRRollInfoCache: a snapshot of which event each photo of a list belongs
// to and of those events' settings (name, comment, key photo, date, empty
// flag, display order), so that an undo can put every photo back into the
// event it was in and re-create events deleted since. It holds keys and
// copied values only, never pointers to photos or events.
#pragma once

#include "DB/OldArchiveRecords.h"

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <cstdint>
#include <map>
#include <set>

class KRLibraryStore;
class KRPhotoList;
class KRRoll;
class KRSelectionList;

struct RollInfoCacheRecord {
    Ref<NSString> name;  // empty when the event carried its default name
    Ref<NSString> storedName;  // the name as the event stored it (a default name's text too)
    Ref<NSString> comment;
    uint32_t eventKey = 0;
    uint32_t keyPhotoKey = 0;
    double date = 0;  // the earliest photo date, PhotoDate days
    bool emptyRoll = false;
    int32_t displayOrder = 0;
};

struct RollCachePhotoEntry {
    uint32_t eventKey = 0;
    bool showInLibrary = false;
    bool readOnly = false;
};

class KRRollInfoCache : public NSObject {
    KR_DECLARE_CLASS(KRRollInfoCache, NSObject)
public:
    KRRollInfoCache();
    ~KRRollInfoCache() override;

    static Ref<KRRollInfoCache> cacheForPhotoList(const KRPhotoList *photos);
    // Also a record for each listed event, to re-create it as an empty event.
    static Ref<KRRollInfoCache> cacheForPhotoList(const KRPhotoList *photos, const KRSelectionList *emptyEvents);
    // Puts the photos back into their recorded events (movePhotos only
    // changes how the event additions drain their work).
    void restoreForPhotoList(const KRPhotoList *photos, bool movePhotos);

    void _cacheForPhotoList(const KRPhotoList *photos, const KRSelectionList *emptyEvents);
    void _clearCaches();

    const std::map<uint32_t, RollInfoCacheRecord> &infoMap() const { return _infoMap; }
    const std::map<uint32_t, RollCachePhotoEntry> &keyMap() const { return _keyMap; }
    DBKeyMgr *emptyEventKeys() const { return _emptyEventKeys.get(); }

private:
    static RollInfoCacheRecord recordForEvent(KRRoll *event, bool displayNameAlways);
    static void applyRecord(KRRoll *event, const RollInfoCacheRecord &record, KRLibraryStore *db);
    // The recorded event, created under its key when it is gone.
    static KRRoll *eventForRecord(KRLibraryStore *db, const RollInfoCacheRecord &record);
    void restoreEmptyEvents(const std::set<uint32_t> &restored);

    std::map<uint32_t, RollInfoCacheRecord> _infoMap;
    std::map<uint32_t, RollCachePhotoEntry> _keyMap;
    Ref<DBKeyMgr> _emptyEventKeys;
    KRLibraryStore *_emptyEventsStore = nullptr;  // the store of those events (not retained)
};

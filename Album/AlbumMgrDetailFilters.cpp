// AlbumMgr: the conditions of the detail albums (the views of single
// events, persons and places): the events, persons and places they show,
// and events added to or taken from what the event detail albums show.
#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"

#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "model/KRPhotoInfo.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>

namespace {

Ref<DBKeyMgr> keysOfStore(Album *album) {
    auto keys = KeyMgr::keyMgr<DBKeyMgr>();
    keys->setDB(album ? album->imageDB() : nullptr);
    return keys;
}

// The index of the first condition of the type (and operation, when one is given); -1 for none.
int32_t conditionIndex(const FilterAlbum &album, int32_t type, int32_t operation = -1) {
    for (NSUInteger i = 0; i < album.filterCount(); ++i)
        if (Ref<Filter> f = album.filterAtIndex(i); f && f->type() == type && (operation < 0 || f->operation() == operation))
            return int32_t(i);
    return -1;
}

// The event detail album's events after the change, or nothing when the album shows none of the base events.
std::optional<Ref<KeyMgr>> changedEvents(FilterAlbum &album, int32_t index, Key key, const Ref<KeyMgr> &baseKeys,
                                         bool adding) {
    id query = album.filterAtIndex(NSUInteger(index))->queryValue();
    if (!query || (baseKeys && !baseKeys->hasAnyKeys(query))) return std::nullopt;
    auto keys = KeyMgr::keyMgr();
    for (Key k : album.filterAtIndex(NSUInteger(index))->queryKeys())
        if (adding || k != key) keys->addUnique(k);
    if (adding) keys->add(key);
    return keys;
}

}  // namespace

Ref<DBKeyMgr> AlbumMgr::eventKeysInDetailAlbum(Album *album) const {
    Ref<DBKeyMgr> keys = keysOfStore(album);
    if (!album) return keys;
    auto *smart = dynamic_cast<FilterAlbum *>(album);
    if (album->key() == kLastImportAlbumKey || (album->isDetailAlbum(false) && !smart)) {
        for (Key k : album->photoKeys())
            if (KRPhotoInfo *photo = mDB ? mDB->photoForKey(k) : nullptr; photo && photo->eventKey())
                keys->addUnique(photo->eventKey());
        return keys;
    }
    if (int32_t i = smart ? conditionIndex(*smart, kFilterRoll, kFilterInKeyList) : -1; i >= 0)
        for (Key k : smart->filterAtIndex(NSUInteger(i))->queryKeys()) keys->add(k);
    return keys;
}

Ref<DBKeyMgr> AlbumMgr::personKeysInDetailAlbum(Album *album) const {
    Ref<DBKeyMgr> keys = keysOfStore(album);
    auto *smart = dynamic_cast<FilterAlbum *>(album);
    if (!smart || !smart->isPeopleDetailAlbum(false)) return keys;
    for (NSUInteger i = 0; i < smart->filterCount(); ++i)
        if (Ref<Filter> f = smart->filterAtIndex(i); f && f->type() == kFilterPeople && f->operation() == kFilterEqual) {
            std::vector<Key> query = f->queryKeys();
            keys->addUniqueWithKeyMgr(KeyMgr::keyMgrWithKeys(query.data(), query.size()));
        }
    return keys;
}

int32_t AlbumMgr::placeCountInDetailAlbum(Album *album) const {
    auto *smart = dynamic_cast<FilterAlbum *>(album);
    if (!smart || !smart->isPlacesDetailAlbum(false)) return 0;
    int32_t count = 0;
    for (NSUInteger i = 0; i < smart->filterCount(); ++i)
        if (Ref<Filter> f = smart->filterAtIndex(i); f && f->type() == kFilterPlaces && f->intArg1() != 0) ++count;
    return count;
}

void AlbumMgr::addKeyToDetailFilter(Key key, const Ref<KeyMgr> &baseKeys) { changeDetailFilters(key, baseKeys, true); }

void AlbumMgr::removeKeyFromDetailFilter(Key key, const Ref<KeyMgr> &baseKeys) {
    changeDetailFilters(key, baseKeys, false);
}

// The event detail album (named after its events) and the empty-event album
// (keeping its name) both take the change; the shown one updates its headers.
void AlbumMgr::changeDetailFilters(Key key, const Ref<KeyMgr> &baseKeys, bool adding) {
    if (!mDB) return;
    DBAlbum *current = mDocument ? mDocument->currentAlbum() : nullptr;
    for (Key detail : {kEventDetailAlbumKey, kEmptyEventAlbumKey}) {
        auto *album = dynamic_cast<Album *>(mDB->albumForKey(detail));
        if (!album) continue;
        const bool name = detail == kEventDetailAlbumKey, headers = album == current;
        if (adding) _addKeyToDetailFilter(key, baseKeys, album, name, headers);
        else _removeKeyFromDetailFilter(key, baseKeys, album, name, headers);
    }
}

void AlbumMgr::_addKeyToDetailFilter(Key key, const Ref<KeyMgr> &baseKeys, Album *album, bool updateName,
                                     bool updateHeaderVisibility) {
    changeDetailFilter(key, baseKeys, album, updateName, updateHeaderVisibility, true);
}

void AlbumMgr::_removeKeyFromDetailFilter(Key key, const Ref<KeyMgr> &baseKeys, Album *album, bool updateName,
                                          bool updateHeaderVisibility) {
    changeDetailFilter(key, baseKeys, album, updateName, updateHeaderVisibility, false);
}

void AlbumMgr::changeDetailFilter(Key key, const Ref<KeyMgr> &baseKeys, Album *album, bool updateName,
                                  bool updateHeaderVisibility, bool adding) {
    auto *smart = dynamic_cast<FilterAlbum *>(album);
    if (!smart || !smart->isDetailAlbum(false)) return;
    const int32_t index = conditionIndex(*smart, kFilterRoll);
    if (index < 0) return;
    std::optional<Ref<KeyMgr>> events = changedEvents(*smart, index, key, baseKeys, adding);
    if (!events) return;
    ImageDB *db = smart->imageDB();
    if (db) db->beginWriteTransaction();
    if (updateName) AlbumApp().smartNameAlbum(smart, *events);
    if (updateHeaderVisibility) AlbumApp().setShowFilmRolls((*events)->count() != 1, false);
    smart->replaceFilterAtIndex(NSUInteger(index), Filter::rollFilterWithRollsInKeyMgr(*events));
    smart->reobserveAllNotifications();
    if (db) db->endTransaction();
}

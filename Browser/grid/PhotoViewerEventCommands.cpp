// Event commands of the photo grid: merging the selection's event with its
// neighbour or several whole events, splitting an event at the selection,
// adding the flagged photos or the cut photos to the event shown, revealing
// and concealing an event's hidden photos, and the undo and redo of each
// (snapshots of the photos' events before and after).
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Album/AlbumMgr.h"
#include "Browser/KREventView.h"
#include "Browser/KRRollInfoCache.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "Key/KeyMgr.h"
#include "Utils/StringUtil.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "ui/controls/ArchiveControllerHost.h"

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cmath>

namespace {

uint32_t eventKeyOf(KRPhotoInfo *photo) { return KRPhotoInfo::isValid(photo) ? photo->eventKey() : 0; }

void addPhotoKeys(const Ref<KeyMgr> &keys, const KRPhotoList *photos) {
    for (int32_t i = 0; i < KRPhotoListCount(photos); ++i)
        if (KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i)) keys->add(photo->key());
}

// Deletes a photo list when it goes out of scope.
struct ListHold {
    explicit ListHold(KRPhotoList *l) : list(l) {}
    ~ListHold() { KRPhotoListDelete(list); }
    ListHold(const ListHold &) = delete;
    ListHold &operator=(const ListHold &) = delete;
    KRPhotoList *list;
};

KRPhotoInfo *photoAt(KRPhotoList *list, int32_t i) {
    return i >= 0 && i < KRPhotoListCount(list) ? KRPhotoListPhotoAtIndex(list, i) : nullptr;
}

void sortLikeAlbum(KRPhotoList *list, Album *album) {
    if (album) KRPhotoListSortByKind(list, album->sortOrder(), album->sortDirection() != 0, album->sortHonorRolls());
}

// The event's photos as the album shows them, sorted like it (new list).
KRPhotoList *newSortedVisiblePhotos(KRRoll *event, Album *album, bool showFilmRolls) {
    KRPhotoList *list = event ? event->newVisiblePhotoList(showFilmRolls) : KRPhotoListNew();
    sortLikeAlbum(list, album);
    return list;
}

// Whether the list holds every photo of the other.
bool holdsAll(KRPhotoList *list, KRPhotoList *all) {
    for (int32_t i = 0; i < KRPhotoListCount(all); ++i)
        if (!KRPhotoListContains(list, KRPhotoListPhotoAtIndex(all, i))) return false;
    return true;
}

void removeEventPhotos(KRPhotoList *list, uint32_t eventKey) {
    for (int32_t i = KRPhotoListCount(list); i-- > 0;)
        if (eventKeyOf(KRPhotoListPhotoAtIndex(list, i)) == eventKey) KRPhotoListRemoveAtIndex(list, i);
}

KREventView *eventsViewOf(ArchiveControllerHost *host) {
    return host ? dynamic_cast<KREventView *>(host->eventView()) : nullptr;
}

// The events album orders its events by hand.
bool keepsManualEventOrder(AlbumMgr *mgr) {
    Album *events = mgr ? mgr->eventsAlbum() : nullptr;
    return events && (events->sortHonorRolls() == 4 || events->sortHonorRolls() == 7);
}

bool countsAsShown(KRPhotoInfo *photo) {
    if (!KRPhotoInfo::isValid(photo) || !photo->isVisible()) return false;
    return !photo->isUserHidden() || NSUserDefaults::standardUserDefaults()->boolForKey("ShowUserHidden"_ns);
}

// Events whose shown photos the list holds whole, counted from its first
// photo on; stops at the first event held only in part (answered in `partial`).
int32_t countWholeEvents(KRPhotoList *photos, Album *album, bool showFilmRolls, bool *partial) {
    KRPhotoList *copy = KRPhotoListNewCopy(photos);
    ListHold hold(copy);
    int32_t whole = 0;
    *partial = false;
    while (KRPhotoListCount(copy) > 0) {
        KRPhotoInfo *first = KRPhotoListPhotoAtIndex(copy, 0);
        const uint32_t key = eventKeyOf(first);
        KRPhotoList *shown = newSortedVisiblePhotos(KRPhotoInfo::isValid(first) ? first->roll() : nullptr, album,
                                                    showFilmRolls);
        ListHold shownHold(shown);
        if (!holdsAll(copy, shown)) {
            *partial = true;
            break;
        }
        removeEventPhotos(copy, key);
        ++whole;
    }
    return whole;
}

NSInteger senderTag(const id &sender) {
    if (auto *item = kr_cast<NSMenuItem>(sender.get())) return item->tag();
    if (auto *button = kr_cast<NSButton>(sender.get())) return button->tag();
    return 0;
}

void setActionName(NSUndoManager *manager, const Ref<NSString> &name) {
    if (manager) manager->setActionName(name);
}

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

// The end of a merge or split: the photos' events as they are now against
// the snapshot taken before, one undo step on the grid's window (named by
// the action's key) that puts them back and mends the detail filter.
void registerSplitMergeUndo(PhotoViewer *grid, KRPhotoList *photos, const Ref<KRRollInfoCache> &begin,
                            const Ref<KeyMgr> &base, const Ref<KeyMgr> &added, const Ref<KeyMgr> &removed,
                            const char *actionKey) {
    Ref<KRRollInfoCache> end = KRRollInfoCache::cacheForPhotoList(photos);
    NSUndoManager *manager = grid->window() ? grid->window()->undoManager() : nullptr;
    if (manager) {
        Ref<PLHolder> held = PLHolder::hold(photos);
        KRWeak<PhotoViewer> weak(grid);
        manager->registerUndo(grid, [weak, held, begin, end, base, added, removed, manager] {
            if (Ref<PhotoViewer> g = weak.strong())
                g->undoRedoSplitMergePhotos(held, begin, end, base, added, removed, manager);
        });
    }
    setActionName(manager, localized(actionKey));
}

}  // namespace

// ---- Where events meet

bool PhotoViewer::isEventCapableAlbum() const {
    Album *album = mCurrentAlbum.get();
    return album && (album->isEventAlbum(true) || album->isDetailAlbum(true) || album->key() == kLastImportAlbumKey);
}

bool PhotoViewer::eventCommandsShowFilmRolls() const {
    if (mArchiveController) return mArchiveController->showFilmRolls();
    return (mgViewState & kPVShowRolls) != 0;
}

uint32_t PhotoViewer::keyOfAdjacentRoll(uint32_t index, bool below) {
    if (index >= msCellCount) return kNoCell;
    const ViewStruct &cell = msPhotos[index];
    const uint32_t own = (cell.kind & kViewStructPhoto) ? eventKeyOf(cell.photo) : (cell.kind & kViewStructRoll) ? cell.key : 0;
    for (uint32_t i = index; below ? i + 1 < msCellCount : i > 0;) {
        i = below ? i + 1 : i - 1;
        if ((msPhotos[i].kind & kViewStructRoll) && msPhotos[i].key != own) return msPhotos[i].key;
    }
    return kNoCell;
}

uint32_t PhotoViewer::_keyOfAdjacentRoll(uint32_t index, bool below) {
    if (index >= msCellCount) return kNoCell;
    for (uint32_t i = index; below ? i + 1 < msCellCount : i > 0;) {
        i = below ? i + 1 : i - 1;
        if (msPhotos[i].kind & kViewStructRoll) return msPhotos[i].key;
    }
    return kNoCell;
}

// ---- Merging

bool PhotoViewer::canMergeBasedOnSelection(int32_t *mode) {
    const bool rolls = eventCommandsShowFilmRolls();
    if (!rolls || !isEventCapableAlbum()) return false;
    Album *album = mCurrentAlbum.get();
    KRPhotoList *selection = selectedPhotos();
    ListHold selectionHold(selection);
    KRPhotoList *shown = album->visiblePhotos();
    ListHold shownHold(shown);
    const int32_t n = KRPhotoListCount(selection), count = KRPhotoListCount(shown);
    KRPhotoInfo *first = photoAt(selection, 0);
    KRPhotoInfo *albumFirst = photoAt(shown, 0), *albumLast = photoAt(shown, count - 1);
    if (n == 1 && albumFirst && eventKeyOf(albumFirst) != eventKeyOf(first)) {
        KRPhotoList *event = newSortedVisiblePhotos(first->roll(), album, rolls);
        ListHold eventHold(event);
        if (photoAt(event, 0) == first) {
            if (mode) *mode = 0;
            return true;
        }
    }
    if (n < 1 || !shown || shown->rollCount() < 2) return false;
    KRPhotoList *event = newSortedVisiblePhotos(first->roll(), album, rolls);
    ListHold eventHold(event);
    bool sameEvent = n >= 2;
    for (int32_t i = 1; sameEvent && i < n; ++i) sameEvent = eventKeyOf(photoAt(selection, i)) == eventKeyOf(first);
    if (sameEvent && n == KRPhotoListCount(event)) {
        const uint32_t key = eventKeyOf(first);
        if (mode) *mode = eventKeyOf(albumFirst) == key ? 2 : eventKeyOf(albumLast) == key ? 1 : 3;
        return true;
    }
    bool partial = false;
    if (countWholeEvents(selection, album, rolls, &partial) >= 2) {
        if (mode) *mode = 4;
        return true;
    }
    return false;
}

void PhotoViewer::mergeBasedOnSelectionAction(const id &sender) {
    const bool below = senderTag(sender) != 0;
    int32_t mode = -1;
    if (!canMergeBasedOnSelection(&mode) || !mgCurrentDB) return;
    ImageDB *db = mgCurrentDB.get();
    AlbumMgr *mgr = db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
    KRPhotoList *selection = selectedPhotos();
    ListHold selectionHold(selection);
    KRPhotoInfo *first = photoAt(selection, 0);
    Ref<KeyMgr> base = KeyMgr::keyMgr(), added = KeyMgr::keyMgr(), removed = KeyMgr::keyMgr();
    if (mgr) base->addWithKeyMgr(mgr->eventKeysInDetailAlbum(mCurrentAlbum.get()));
    Ref<KeyMgr> fadeOut = KeyMgr::keyMgr(), postSlide = KeyMgr::keyMgrWithKeyMgr(base), changing = KeyMgr::keyMgr();
    KRPhotoList *photos = nullptr;
    const uint32_t targetKey = mode == 4 ? eventKeyOf(first) : keyOfAdjacentRoll(viewerIndexForPhoto(first), below);
    db->beginTransaction();
    KRRoll *target = targetKey == kNoCell ? nullptr : db->rollForKey(targetKey);
    db->endTransaction();
    if (mode < 4) {
        KRRoll *source = first->roll();
        const uint32_t sourceKey = eventKeyOf(first);
        photos = source ? KRPhotoListNewCopy(source) : KRPhotoListNew();
        Ref<KRRollInfoCache> begin = KRRollInfoCache::cacheForPhotoList(photos);
        postSlide->remove(targetKey);
        postSlide->remove(sourceKey);
        fadeOut->addUnique(sourceKey);
        if (target && fadeOut->count() + 1 == base->count()) fadeOut->addUnique(targetKey);
        if (target && below) {
            fadeOut->addUnique(targetKey);
            addPhotoKeys(changing, target);
        }
        prepAnimateEventWithFadeOutKeys(fadeOut, nullptr, nullptr, postSlide, changing);
        db->beginWriteTransaction();
        KRPhotoList *moving = KRPhotoListNewCopy(photos);
        db->makeEventWithPhotos(moving, target, nullptr, true);
        addPhotoKeys(changing, moving);
        KRPhotoListDelete(moving);
        if (mgr) mgr->removeKeyFromDetailFilter(sourceKey, base);
        removed->addUnique(sourceKey);
        postSlide->addUnique(sourceKey);
        db->endTransaction();
        startAnimateEvent();
        registerSplitMergeUndo(this, photos, begin, base, added, removed, "CommandMergeEvents");
    } else {
        // The snapshots cover every photo of the merged events, not only the
        // selected ones: a partly selected event merges whole, and its undo
        // must bring all of it back.
        photos = KRPhotoListNewCopy(selection);
        db->beginTransaction();
        for (Key key : std::vector<Key>(selection->rollKeys()->keys()))
            if (KRRoll *event = db->rollForKey(key)) KRPhotoListAddListUnique(photos, event);
        db->endTransaction();
        Ref<KRRollInfoCache> begin = KRRollInfoCache::cacheForPhotoList(photos);
        postSlide->remove(targetKey);
        for (Key key : base->keys())
            if (key != targetKey) {
                postSlide->remove(key);
                fadeOut->addUnique(key);
            }
        if (fadeOut->count() + 1 == base->count()) fadeOut->addUnique(targetKey);
        prepAnimateEventWithFadeOutKeys(fadeOut, nullptr, nullptr, postSlide, changing);
        db->beginWriteTransaction();
        Ref<KeyMgr> events = selection->rollKeys();
        for (Key key : std::vector<Key>(events->keys())) {
            if (key == targetKey) continue;
            db->beginTransaction();
            KRRoll *event = db->rollForKey(key);
            KRPhotoList *moving = event ? KRPhotoListNewCopy(event) : nullptr;
            db->endTransaction();
            if (!moving) continue;
            db->makeEventWithPhotos(moving, target, nullptr, true);
            addPhotoKeys(changing, moving);
            KRPhotoListDelete(moving);
            if (mgr) mgr->removeKeyFromDetailFilter(key, base);
            removed->addUnique(key);
        }
        db->endTransaction();
        startAnimateEvent();
        registerSplitMergeUndo(this, photos, begin, base, added, removed, "CommandMergeEvents");
    }
    KRPhotoListDelete(photos);
}

// ---- Splitting

bool PhotoViewer::canSplitBasedOnSelection(int32_t *mode) {
    if (!isEventCapableAlbum()) return false;
    Album *album = mCurrentAlbum.get();
    const bool rolls = eventCommandsShowFilmRolls();
    KRPhotoList *selection = selectedPhotos();
    ListHold selectionHold(selection);
    const int32_t n = KRPhotoListCount(selection);
    KRPhotoInfo *first = photoAt(selection, 0);
    if (n < 1 || !KRPhotoInfo::isValid(first)) return false;
    KRRoll *event = first->roll();
    KRPhotoList *sorted = newSortedVisiblePhotos(event, album, rolls);
    ListHold sortedHold(sorted);
    if (n == 1) {
        if (photoAt(sorted, 0) == first) return false;
        if (mode) *mode = 0;
        return true;
    }
    const int32_t start = KRPhotoListIndexOf(sorted, first);
    bool run = start >= 0;
    for (int32_t k = 0; run && k < n; ++k) run = photoAt(sorted, start + k) == photoAt(selection, k);
    if (run && event && n != event->countVisiblePhotos(rolls)) {
        if (mode) *mode = 1;
        return true;
    }
    if (run) return false;
    KRPhotoList *shown = KRPhotoListNew();
    ListHold shownHold(shown);
    for (int32_t i = 0; i < n; ++i)
        if (countsAsShown(photoAt(selection, i))) KRPhotoListAddPhoto(shown, photoAt(selection, i));
    bool partial = false;
    countWholeEvents(shown, album, rolls, &partial);
    if (!partial) return false;
    if (mode) *mode = 2;
    return true;
}

void PhotoViewer::setSplitDifferenceRollDateForRoll(uint32_t rollKey, double startDate, double endDate) {
    if (!mgCurrentDB) return;
    mgCurrentDB->requireWriteTransaction();
    KRRoll *event = mgCurrentDB->rollForKey(rollKey);
    if (!event) return;
    const double a = std::floor(startDate), b = std::floor(endDate);
    event->setRollDate(a + ((startDate - a) + (b > a ? 1.0 : endDate - b)) / 2);
}

void PhotoViewer::splitBasedOnSelectionAction(const id &) {
    int32_t mode = -1;
    if (!canSplitBasedOnSelection(&mode) || !mgCurrentDB) return;
    ImageDB *db = mgCurrentDB.get();
    Album *album = mCurrentAlbum.get();
    AlbumMgr *mgr = db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
    KRPhotoList *selection = selectedPhotos();
    ListHold selectionHold(selection);
    const int32_t n = KRPhotoListCount(selection);
    KRPhotoInfo *first = photoAt(selection, 0);
    KRRoll *event = first->roll();
    KRPhotoList *photos = mode == 2 ? KRPhotoListNewCopy(selection) : event ? KRPhotoListNewCopy(event) : KRPhotoListNew();
    ListHold photosHold(photos);
    sortLikeAlbum(photos, album);
    Ref<KRRollInfoCache> begin = KRRollInfoCache::cacheForPhotoList(photos);

    Ref<KeyMgr> base = KeyMgr::keyMgr(), added = KeyMgr::keyMgr(), removed = KeyMgr::keyMgr();
    if (mgr) base->addWithKeyMgr(mgr->eventKeysInDetailAlbum(album));
    const uint32_t adjacentKey = keyOfAdjacentRoll(viewerIndexForPhoto(first), album->sortDirection() == 0);
    db->beginTransaction();
    KRRoll *adjacent = adjacentKey == kNoCell ? nullptr : db->rollForKey(adjacentKey);
    double start = event ? event->earliestDate() : first->photoDate();
    const double end = adjacent ? adjacent->earliestDate() : double(std::floor(float(start))) + 1.0;
    db->endTransaction();

    Ref<KeyMgr> preSlide = KeyMgr::keyMgrWithKeyMgr(base), fadeIn = KeyMgr::keyMgr(), changing = KeyMgr::keyMgr();
    preSlide->removeWithKeyMgr(selection->rollKeys());
    uint32_t lastNew = 0;
    auto makeEvent = [&](KRPhotoList *list) {
        const uint32_t key = db->makeEventWithPhotos(list, nullptr, nullptr, false);
        addPhotoKeys(changing, list);
        setSplitDifferenceRollDateForRoll(key, start, end);
        fadeIn->addUnique(key);
        added->addUnique(key);
        preSlide->remove(key);
        if (mgr) mgr->addKeyToDetailFilter(key, base);
        lastNew = key;
        return key;
    };
    db->beginWriteTransaction();
    if (mode == 1) {
        const int32_t i = KRPhotoListIndexOf(photos, first), j = KRPhotoListIndexOf(photos, photoAt(selection, n - 1));
        if (i > 0 && j >= i) {
            KRPhotoList *run = KRPhotoListNewRange(photos, i, j - i + 1);
            const uint32_t key = makeEvent(run);
            KRPhotoListDelete(run);
            if (KRRoll *made = db->rollForKey(key)) start = made->earliestDate();
        }
        if (i >= 0 && j >= i && j + 1 < KRPhotoListCount(photos)) {
            KRPhotoList *tail = KRPhotoListNewRange(photos, j + 1, KRPhotoListCount(photos) - j - 1);
            makeEvent(tail);
            KRPhotoListDelete(tail);
        }
    } else if (mode == 0) {
        const int32_t i = KRPhotoListIndexOf(photos, first);
        if (i >= 0) {
            KRPhotoList *tail = KRPhotoListNewRange(photos, i, KRPhotoListCount(photos) - i);
            makeEvent(tail);
            KRPhotoListDelete(tail);
        }
    } else {
        KRPhotoList *picked = KRPhotoListNewCopy(selection);
        makeEvent(picked);
        KRPhotoListDelete(picked);
    }
    prepAnimateEventWithFadeOutKeys(nullptr, fadeIn, preSlide, nullptr, changing);
    KREventView *events = eventsViewOf(mArchiveController);
    if (events && added->count() > 0 && keepsManualEventOrder(mgr)) {
        db->endTransaction();
        events->moveEventsWithKeys(added->keys(), events->indexOfRollWithKey(event ? event->key() : 0) + 1);
        db->beginWriteTransaction();
    }
    db->endTransaction();
    if (lastNew) _eventCreatedBySplit = lastNew;
    startAnimateEvent();
    registerSplitMergeUndo(this, photos, begin, base, added, removed, "CommandSplitEvents");
}

// The automatic split is the events view's: its granularity, naming and undo.
bool PhotoViewer::canAutoSplitSelectedEvents() {
    return isEventCapableAlbum() && eventCommandsShowFilmRolls() && mCurrentSelection && mCurrentSelection->count() > 1;
}

void PhotoViewer::autoSplitSelectedEvents(const id &) {
    KREventView *events = eventsViewOf(mArchiveController);
    KRPhotoList *selection = selectedPhotos();
    ListHold selectionHold(selection);
    KRPhotoInfo *first = photoAt(selection, 0);
    if (!events || KRPhotoListCount(selection) < 2 || !KRPhotoInfo::isValid(first)) return;
    events->autoSplitPhotos(selection, true, false, false, false, events->indexOfRollWithKey(first->eventKey()));
}

// ---- Adding photos to the event shown

void PhotoViewer::addFlaggedPhotosToSelectedEvent(const id &) {
    ImageDB *db = mgCurrentDB.get();
    AlbumMgr *mgr = db && db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
    if (!mgr || !mCurrentAlbum) return;
    Ref<DBKeyMgr> detail = mgr->eventKeysInDetailAlbum(mCurrentAlbum.get());
    Album *flagged = mgr->albumWithKey(kShelfAlbumKey);
    if (!detail || detail->count() == 0 || !flagged) return;
    KRPhotoList *photos = flagged->unsortedArray();
    ListHold photosHold(photos);
    db->beginWriteTransaction();
    KRRoll *target = db->rollForKey(detail->keyAtIndex(0));
    if (!target || KRPhotoListCount(photos) == 0) {
        db->endTransaction();
        return;
    }
    Ref<KRRollInfoCache> begin = KRRollInfoCache::cacheForPhotoList(photos);
    db->makeEventWithPhotos(photos, target, nullptr, false);
    Ref<KRRollInfoCache> end = KRRollInfoCache::cacheForPhotoList(photos);
    NSUndoManager *manager = window() ? window()->undoManager() : nullptr;
    if (manager) {
        Ref<PLHolder> held = PLHolder::hold(photos);
        KRWeak<PhotoViewer> weak(this);
        manager->registerUndo(this, [weak, held, begin, end, manager] {
            if (Ref<PhotoViewer> g = weak.strong()) g->undoRedoAddFlaggedPhotosToSelectedEvent(held, begin, end, manager);
        });
    }
    setActionName(manager, localized("CommandAddFlaggedPhotosToSelectedEvent"));
    db->endTransaction();
}

void PhotoViewer::_moveCutPhotosToCurrentDetailEvent() {
    ImageDB *db = mgCurrentDB.get();
    if (!db || !mCurrentAlbum || !(mCurrentAlbum->isDetailAlbum(false) || isDetailView())) return;
    AlbumMgr *mgr = db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
    if (!mgr || db->cutListCount() < 1) return;
    Ref<DBKeyMgr> detail = mgr->eventKeysInDetailAlbum(mCurrentAlbum.get());
    if (!detail || detail->count() != 1) return;
    Ref<PLHolder> held = PLHolder::hold(db->cutList());
    KRPhotoList *photos = held->photoList();
    db->beginWriteTransaction();
    KRRoll *target = db->rollForKey(detail->keyAtIndex(0));
    if (!target) {
        db->endTransaction();
        return;
    }
    Ref<KRRollInfoCache> begin = KRRollInfoCache::cacheForPhotoList(photos);
    db->makeEventWithPhotos(photos, target, nullptr, false);
    Ref<KRRollInfoCache> end = KRRollInfoCache::cacheForPhotoList(photos);
    db->clearCutList();
    db->endTransaction();
    const int32_t count = KRPhotoListCount(photos);
    Ref<NSString> name = count == 1 ? StringUtil::localizedStringWithFormatKey(
                                          "CommandPasteSingle"_ns, KRPhotoListPhotoAtIndex(photos, 0)->caption(true))
                                    : StringUtil::localizedStringWithFormatKey("CommandPasteMultiple"_ns, count);
    NSUndoManager *manager = window() ? window()->undoManager() : nullptr;
    if (manager) {
        KRWeak<PhotoViewer> weak(this);
        manager->registerUndo(this, [weak, held, begin, end, manager] {
            if (Ref<PhotoViewer> g = weak.strong()) g->undoRedoPasteCutPhotos(held, begin, end, manager);
        });
    }
    setActionName(manager, name);
}

// ---- Hidden photos of an event

void PhotoViewer::toggleRevealConcealForRollWithKey(uint32_t rollKey) {
    ImageDB *db = mgCurrentDB.get();
    if (!db) return;
    db->beginTransaction();
    KRRoll *event = db->rollForKey(rollKey);
    if (!event) {
        db->endTransaction();
        return;
    }
    Ref<KeyMgr> hidden = KeyMgr::keyMgr(), others = KeyMgr::keyMgr();
    KRPhotoList *hiddenPhotos = event->newHiddenPhotoList();
    addPhotoKeys(hidden, hiddenPhotos);
    KRPhotoListDelete(hiddenPhotos);
    for (const auto &[key, roll] : db->rollsNoCopy())
        if (key != rollKey) others->add(key);
    const bool showing = event->showHiddenPhotos();
    db->endTransaction();
    if (showing) prepAnimateEventWithFadeOutKeys(hidden, nullptr, nullptr, others, nullptr);
    else prepAnimateEventWithFadeOutKeys(nullptr, hidden, others, nullptr, nullptr);
    event->setShowHiddenPhotos(!showing);
    NSNotificationCenter::defaultCenter()->postNotificationName("UserHiddenVisibilityChanged"_ns, self(), nullptr);
    ++mDefeatKeepSelectionVisible;
    resetAlbum();
    --mDefeatKeepSelectionVisible;
    startAnimateEvent();
}

// ---- Undo and redo: each registers itself with the states swapped (the
// group keeps the command's action name), then puts the photos back into
// the events of its begin state.

void PhotoViewer::undoRedoSplitMergePhotos(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                           const Ref<KRRollInfoCache> &endState, const Ref<KeyMgr> &baseFilterKeys,
                                           const Ref<KeyMgr> &addedFilterKeys, const Ref<KeyMgr> &removedFilterKeys,
                                           NSUndoManager *undoManager) {
    if (undoManager) {
        KRWeak<PhotoViewer> weak(this);
        undoManager->registerUndo(this, [=] {
            if (Ref<PhotoViewer> g = weak.strong())
                g->undoRedoSplitMergePhotos(photos, endState, beginState, baseFilterKeys, removedFilterKeys,
                                            addedFilterKeys, undoManager);
        });
    }
    stopEventAnimation();
    if (beginState && photos) beginState->restoreForPhotoList(photos->photoList(), true);
    ImageDB *db = mgCurrentDB.get();
    AlbumMgr *mgr = db && db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
    if (!mgr) return;
    if (addedFilterKeys)
        for (Key key : std::vector<Key>(addedFilterKeys->keys())) mgr->removeKeyFromDetailFilter(key, baseFilterKeys);
    if (removedFilterKeys)
        for (Key key : std::vector<Key>(removedFilterKeys->keys())) mgr->addKeyToDetailFilter(key, baseFilterKeys);
}

void PhotoViewer::_undoRedoMovePhotosToNewEvent(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                                const Ref<KRRollInfoCache> &endState, const Ref<KeyMgr> &addedKeys,
                                                const Ref<KeyMgr> &removedKeys, NSUndoManager *undoManager) {
    if (undoManager) {
        KRWeak<PhotoViewer> weak(this);
        undoManager->registerUndo(this, [=] {
            if (Ref<PhotoViewer> g = weak.strong())
                g->_undoRedoMovePhotosToNewEvent(photos, endState, beginState, removedKeys, addedKeys, undoManager);
        });
    }
    if (beginState && photos) beginState->restoreForPhotoList(photos->photoList(), true);
    ImageDB *db = mgCurrentDB.get();
    AlbumMgr *mgr = db && db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
    if (!mgr) return;
    if (addedKeys)
        for (Key key : std::vector<Key>(addedKeys->keys())) mgr->removeKeyFromDetailFilter(key, nullptr);
    if (removedKeys)
        for (Key key : std::vector<Key>(removedKeys->keys())) mgr->addKeyToDetailFilter(key, nullptr);
}

void PhotoViewer::undoRedoAddFlaggedPhotosToSelectedEvent(const Ref<PLHolder> &photos,
                                                          const Ref<KRRollInfoCache> &beginState,
                                                          const Ref<KRRollInfoCache> &endState,
                                                          NSUndoManager *undoManager) {
    if (undoManager) {
        KRWeak<PhotoViewer> weak(this);
        undoManager->registerUndo(this, [=] {
            if (Ref<PhotoViewer> g = weak.strong())
                g->undoRedoAddFlaggedPhotosToSelectedEvent(photos, endState, beginState, undoManager);
        });
    }
    if (beginState && photos) beginState->restoreForPhotoList(photos->photoList(), true);
}

void PhotoViewer::undoRedoPasteCutPhotos(const Ref<PLHolder> &photos, const Ref<KRRollInfoCache> &beginState,
                                         const Ref<KRRollInfoCache> &endState, NSUndoManager *undoManager) {
    if (undoManager) {
        KRWeak<PhotoViewer> weak(this);
        undoManager->registerUndo(this, [=] {
            if (Ref<PhotoViewer> g = weak.strong()) g->undoRedoPasteCutPhotos(photos, endState, beginState, undoManager);
        });
    }
    KRPhotoList *list = photos ? photos->photoList() : nullptr;
    if (beginState) beginState->restoreForPhotoList(list, true);
    KRPhotoInfo *first = KRPhotoListCount(list) ? KRPhotoListPhotoAtIndex(list, 0) : nullptr;
    ImageDB *db = KRPhotoInfo::isValid(first) ? dynamic_cast<ImageDB *>(first->database()) : nullptr;
    if (!db) return;
    db->beginWriteTransaction();
    db->clearCutList();
    if (undoManager && undoManager->isUndoing()) db->addPhotoListToCutList(list);
    db->endTransaction();
}

// Whole persons in the grid: merging (the menu command, a drop of tiles on a
// tile, a name typed as another person's), rearranging the manual order by
// a drop between tiles, the drag pasteboard, the selection for the rest of
// the application, key photos and the people detail album's names.
#include "People/grid/KRPeopleView.h"

#include "Album/Album.h"
#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "Album/Filter.h"
#include "Browser/KRPhotoPasteboard.h"
#include "Browser/grid/PhotoViewer.h"
#include "Browser/views/PhotoDisplay.h"
#include "DB/DBDocument.h"
#include "platform/AppKit/NSWindow.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "FaceDetection/KRPersonSelectable.h"
#include "model/KRModelServices.h"
#include "model/KRPhotoInfo.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSUndoManager.h"
#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"

#include <algorithm>

namespace {

Ref<NSString> localized(const char *key) { return StringUtil::localizedString(NSString::stringWithUTF8String(key)); }

// The window's photo browser; null without one.
PhotoViewer *photoBrowserOf(ArchiveControllerHost *window) {
    KRViewController *organize = window ? window->organizeView() : nullptr;
    auto *display = organize ? kr_cast<PhotoDisplay>(static_cast<NSObject *>(organize)) : nullptr;
    return display ? display->photoViewer() : nullptr;
}

// The photo browser's header follows the album it shows, on the main thread.
void updateBrowserHeader() {
    auto update = [] {
        if (PhotoViewer *browser = photoBrowserOf(ArchiveControllerGetHost())) browser->updateFixedHeaderView();
    };
    if (NSThread::isMainThread())
        update();
    else
        KRPerformOnMainThread(update, false);
}

std::vector<int32_t> keysOf(const KeyMgr *keys) {
    std::vector<int32_t> out;
    for (NSUInteger i = 0; keys && i < keys->count(); ++i) out.push_back(int32_t(keys->keyAtIndex(i)));
    return out;
}

}  // namespace

// ---- Merging

void KRPeopleView::mergeFaceKeys(const std::vector<int32_t> &sources, int32_t target,
                                 const Ref<FaceKeyState> &before) {
    NewFaceDetector *faces = faceDetector();
    if (!faces || sources.empty()) return;
    std::vector<int32_t> stateKeys = sources;
    stateKeys.push_back(target);
    Ref<FaceKeyState> begin = before ? before : faces->gatherStateForFaceKeys(&stateKeys);
    faces->mergeFaceKeys(&sources, target, false);
    Ref<FaceKeyState> end = faces->gatherStateForFaceKeys(&stateKeys);
    NSUndoManager *undo = undoManager();
    registerUndo(undo, [this, sources, target, begin, end, undo] {
        undoRedoMergeFaceKeys(sources, target, begin, end, undo);
    });
    if (undo) undo->setActionName(localized("CommandMergeFaces"));
    selectNone();
    relayoutAfterChange();
}

void KRPeopleView::undoRedoMergeFaceKeys(const std::vector<int32_t> &sources, int32_t target,
                                         const Ref<FaceKeyState> &begin, const Ref<FaceKeyState> &end,
                                         NSUndoManager *undo) {
    registerUndo(undo, [this, sources, target, begin, end, undo] {
        undoRedoMergeFaceKeys(sources, target, begin, end, undo);
    });
    NewFaceDetector *faces = faceDetector();
    if (!faces || !undo || (!undo->isUndoing() && !undo->isRedoing())) return;
    faces->restoreFaceKeyState(undo->isUndoing() ? begin : end);
    faces->invalidateSimilarFacesCaches();
    selectNone();
    relayoutAfterChange();
}

// The first selected person takes in every other selected one.
void KRPeopleView::mergePeople(const id &) {
    if (_selection.size() < 2) return;
    std::vector<int32_t> keys;
    for (uint32_t cellKey : _selection)
        if (int32_t key = faceKeyForCellKey(cellKey); key != -1) keys.push_back(key);
    if (keys.size() < 2) return;
    const int32_t target = keys.front();
    std::vector<int32_t> sources;
    for (size_t i = 1; i < keys.size(); ++i)
        if (keys[i] != target) sources.push_back(keys[i]);
    mergeFaceKeys(sources, target);
}

// ---- Drops

void KRPeopleView::gridPerformDragOperation(NSDraggingInfo *, NSPasteboard *board) {
    performPeopleDrop(KRKeyMgrFromPasteboard(board, "PeopleKeyMgrPboardType"_ns));
}

bool KRPeopleView::performPeopleDrop(const Ref<KeyMgr> &dragged) {
    if (const CellData *target = cellAtIndex(_dragMergeTargetIndex)) {
        const NSRect photo = photoRectFromCellRect(cellRectForIndex(_dragMergeTargetIndex));
        if (!NSPointInRect(_dragMergeTargetPoint, photo) || !dragged) return false;
        const int32_t t = faceKeyForCellKey(target->key);
        std::vector<int32_t> keys = keysOf(dragged.get());
        if (t == -1 || std::find(keys.begin(), keys.end(), t) != keys.end()) return false;
        mergeFaceKeys(keys, t);
        return true;
    }
    if (_dragMoveTargetIndex == -1 || !dragged) return false;
    stopDropHoleAnimation();
    KRWeak<KRPeopleView> weak(this);
    const int32_t index = _dragMoveTargetIndex;
    setInvokeAfterAnimation([weak, dragged, index] {
        if (KRPeopleView *grid = weak.get()) grid->movePeopleWithKeys(dragged.get(), index);
    });
    animateDropHoleAtIndex(index, true);
    return true;
}

void KRPeopleView::movePeopleWithKeys(const KeyMgr *faceKeys, int32_t toIndex) {
    KRLibraryStore *db = _db.get();
    auto *album = dynamic_cast<Album *>(_album.get());
    if (!db || !_model) return;
    db->beginWriteTransaction();
    const bool manual = !album || album->sortOrder() == 0;
    if (!manual) {
        _model->copyCurrentOrderToManual();
        album->sortBy(0, album->sortDirection(), 0, false);
    }
    _model->movePeopleWithKeys(faceKeys, toIndex);
    db->endTransaction();
    if (manual) relayout(false);
}

// ---- Selection for the rest of the application

KRSelectionList *KRPeopleView::selectionListForCurrentSelection() {
    auto *list = new KRSelectionList;
    KRLibraryStore *db = _db.get();
    for (uint32_t cellKey : _selection) {
        const CellData *cell = cellForKey(cellKey);
        if (!cell || !cell->photos) continue;
        const KRPhotoList *photos = cell->photos.get();
        const int32_t n = photos->count();
        if (n > 0) {
            const int32_t i = cell->currentIndex >= 0 && cell->currentIndex < n ? cell->currentIndex
                              : cell->keyIndex >= 0 && cell->keyIndex < n   ? cell->keyIndex
                                                                            : 0;
            list->insertSelectable(photos->photoAtIndex(i), true, list->count());
        }
        KRPersonInfo *person = _model ? _model->personAtIndex(int(cellKey)) : nullptr;
        if (!person) continue;
        auto *selectable = new KRPersonSelectable;
        selectable->setPersonKey(person->faceKey);
        selectable->setPersonName(person->name);
        if (db) db->beginTransaction();
        for (const KRFaceIdentifier &face : person->faces)
            if (KRPhotoInfo *photo = db ? db->photoForKey(face.imageKey) : nullptr)
                selectable->insertPhoto(photo, false, selectable->count(), false, false);
        if (db) db->endTransaction();
        list->insertSelectable(selectable, false, list->count());
        selectable->release();
    }
    return list;
}

KRPhotoList *KRPeopleView::photosForFaceKey(int32_t faceKey, Ref<NSString> *name) {
    KRPersonInfo *person = _model ? _model->personWithFaceKey(faceKey) : nullptr;
    if (person && name) *name = person->name;
    if (!_model) return nullptr;
    const int index = _model->indexOfPersonWithFaceKey(faceKey);
    const CellData *cell = index < 0 ? nullptr : cellForKey(uint32_t(index));
    return cell ? cell->photos.get() : nullptr;
}

// ---- Key photo

void KRPeopleView::makePhotoEventKey(const id &) {
    CellData *cell = cellAtIndex(_lastHoverIndex);
    NewFaceDetector *faces = faceDetector();
    if (!cell || activeMagnifier() || cell->currentIndex == -1 || !cell->photos) return;
    KRPhotoInfo *photo = cell->photos->photoAtIndex(cell->currentIndex);
    KRPersonInfo *person = _model ? _model->personAtIndex(int(cell->key)) : nullptr;
    if (!photo || !person) return;
    cell->keyIndex = cell->currentIndex;
    person->keyImageKey = photo->key();
    if (faces) faces->setKeyImageKey(photo->key(), person->faceKey);
}

// ---- Names of the people detail album

Ref<NSString> KRPeopleView::smartAlbumNameForCellKeys(const std::vector<uint32_t> &cellKeys, bool *plural,
                                                      Ref<NSString> *specialName) const {
    std::vector<int32_t> faceKeys;
    for (uint32_t key : cellKeys) faceKeys.push_back(faceKeyForCellKey(key));
    Ref<NSString> name = smartAlbumNameForFaceKeys(faceKeys, plural, nullptr);
    if (specialName) {
        *specialName = nullptr;
        if (cellKeys.size() == 1)
            if (KRPersonInfo *person = _model ? _model->personAtIndex(int(cellKeys.front())) : nullptr)
                *specialName = person->name ? person->name : NSString::string();
    }
    return name;
}

Ref<NSString> KRPeopleView::smartAlbumNameForFaceKeys(const std::vector<int32_t> &faceKeys, bool *plural,
                                                      Ref<NSString> *specialName) const {
    const bool one = faceKeys.size() == 1;
    if (plural) *plural = !one;
    if (specialName) *specialName = nullptr;
    return localized(one ? "APeopleDetail" : "APeopleDetailPlural");
}

bool KRPeopleView::smartNameAlbum(Album *album, const std::vector<uint32_t> &cellKeys) {
    bool plural = false;
    Ref<NSString> special;
    Ref<NSString> name = smartAlbumNameForCellKeys(cellKeys, &plural, &special);
    if (!album) return plural;
    KRLibraryStore *db = album->db();
    if (db) db->beginWriteTransaction();
    album->setName(name);
    if (special) album->setAttribute("AlbumPublishTitleOverride"_ns, id(special));
    if (db) db->endTransaction();
    updateBrowserHeader();
    return plural;
}

// ---- Dragging people out

void KRPeopleView::fillPasteboardWithSelection(NSPasteboard *pasteboard) {
    if (!pasteboard || _selection.empty()) return;
    ImageDB *db = imageDB();
    Ref<DBKeyMgr> photoKeys = KeyMgr::keyMgr<DBKeyMgr>(), peopleKeys = KeyMgr::keyMgr<DBKeyMgr>();
    photoKeys->setDB(db);
    peopleKeys->setDB(db);
    Ref<NSMutableArray> paths = NSMutableArray::array();
    Ref<NSMutableDictionary> entries = NSMutableDictionary::dictionary();
    const bool originals = PreferenceKeys::optionKeyDown();
    for (uint32_t cellKey : _selection) {
        const CellData *cell = cellForKey(cellKey);
        if (!cell) continue;
        peopleKeys->add(Key(uint32_t(faceKeyForCellKey(cellKey))));
        for (int32_t i = 0; cell->photos && i < cell->photos->count(); ++i) {
            KRPhotoInfo *photo = cell->photos->photoAtIndex(i);
            if (!photo) continue;
            photoKeys->add(Key(photo->key()));
            Ref<NSMutableDictionary> entry = NSMutableDictionary::dictionary();
            photo->writeLibraryXMLEntry(entry);
            entries->setObject(id(entry), id(NSString::stringWithFormat("%u", photo->key())));
            Ref<NSString> path = GridDragFilePath(photo, originals);
            if (path && path->length() > 0) paths->addObject(id(path));
        }
    }
    Ref<NSMutableArray> types = NSMutableArray::array();
    for (const NSStringConstant &type : {NSFilenamesPboardType, NSStringConstant("KeyMgrPboardType"),
                                         NSStringConstant("ImageDataListPboardType"),
                                         NSStringConstant("PeopleKeyMgrPboardType")})
        types->addObject(id(type.str()));
    pasteboard->declareTypes(types, this);
    pasteboard->setPropertyList(id(paths), NSFilenamesPboardType.str());
    pasteboard->setPropertyList(id(entries), "ImageDataListPboardType"_ns);
    pasteboard->setData(NSArchiver::archivedDataWithRootObject(id(photoKeys)), "KeyMgrPboardType"_ns);
    pasteboard->setData(NSArchiver::archivedDataWithRootObject(id(peopleKeys)), "PeopleKeyMgrPboardType"_ns);
}

// ---- The album the grid shows

FilterAlbum *KRPeopleAlbumOf(ImageDB *db) {
    AlbumMgr *mgr = AlbumMgr::ofLibrary(db);
    return mgr ? mgr->peopleAlbum() : nullptr;
}

AlbumInterface *KRPeopleView::getNewSourceAlbum() const {
    return AlbumMgr::viewAlbumAtSwitch(KRApplicationServices::shared().currentAlbum(), kPeopleAlbumKey,
                                       &AlbumMgr::peopleAlbum);
}

AlbumInterface *KRPeopleView::defaultAlbum() const {
    ArchiveControllerHost *window = ArchiveControllerGetHost();
    AlbumMgr *manager = window ? window->albumMgr() : nullptr;
    return manager ? manager->peopleAlbum() : nullptr;
}

// ---- Opening persons' photos in the people detail album

namespace {

// The library's people detail album, made (persistent, under the library
// album, by date ascending) when it has none.
Ref<FilterAlbum> detailAlbumOf(ImageDB *db, AlbumMgr *mgr) {
    if (auto *found = dynamic_cast<FilterAlbum *>(db->albumForKey(kKRPeopleDetailAlbumKey))) return Ref<FilterAlbum>(found);
    Ref<FilterAlbum> made = makeRef<FilterAlbum>();
    made->setKey(kKRPeopleDetailAlbumKey);
    made->setDB(db);
    made->setAlbumMgr(mgr);
    made->setPersistent(true);
    if (mgr) made->setParent(mgr->archiveAlbum());
    made->setSortOrder(1);
    made->setSortDirection(0);
    return made;
}

}  // namespace

void KRPeopleView::updateDetailViewWithFaceKeys(const KeyMgr *faceKeys, bool, const Ref<NSString> &albumName,
                                                const Ref<NSString> &specialName) {
    ArchiveControllerHost *host = ArchiveControllerGetHost();
    Album *current = host ? host->currentAlbum() : dynamic_cast<Album *>(_album.get());
    ImageDB *db = current ? current->imageDB() : nullptr;
    DBDocument *doc = db ? db->document() : nullptr;
    auto *mgr = doc ? dynamic_cast<AlbumMgr *>(doc->albumMgr()) : nullptr;
    if (!db || !mgr || !faceKeys) return;
    NSDisableScreenUpdates();
    if (NSWindow *shownIn = window()) shownIn->disableScreenUpdatesUntilFlush();
    db->beginWriteTransaction();
    FilterAlbum *people = mgr->peopleAlbum();
    if (current->key() == 999023 || current->key() > 1879048190) current = people;
    Ref<FilterAlbum> detail = detailAlbumOf(db, mgr);
    const bool currentIsDetail = current == detail.get();
    detail->setRepresentedAlbum(Ref<Album>(people));
    if (!currentIsDetail) {
        detail->setShowRolls(false);
        detail->setShowDates(false);
    }
    GridSettleDetailAlbum(*detail, "sl-icon-small_people"_ns, "sl-icon_people"_ns);
    ImageDB *windowDB = GridWindowDatabase(host);
    Album *library = dynamic_cast<Album *>(mgr->archiveAlbum());
    if (detail->parent() != library && db == windowDB)
        detail->setParent(library);
    else if (mgr->hasAlbum(detail.get()))
        mgr->moveAlbum(detail.get(), people);
    else
        mgr->addAlbum(Ref<Album>(detail.get()), people);
    detail->setVisible(false);
    detail->addFilter(Filter::peopleFilterFaceKeys(true, Ref<KeyMgr>(const_cast<KeyMgr *>(faceKeys))));
    detail->reobserveAllNotifications();
    detail->resortIfNeeded();
    detail->setName(albumName);
    if (specialName) detail->setAttribute("AlbumPublishTitleOverride"_ns, id(specialName));
    PhotoViewer *browser = photoBrowserOf(host);
    if (currentIsDetail && browser) {
        browser->setNeedsRebuild(true);
        browser->refreshPeopleDetailSetup();
    }
    db->endTransaction();
    // The source list lists the album (invisible) once the write is over.
    if (auto *sourceList = host ? dynamic_cast<NSTableView *>(host->albumView()) : nullptr) sourceList->reloadData();
    const bool mainLibrary = static_cast<KRLibraryStore *>(windowDB) == _db.get() && windowDB;
    if (mainLibrary && !(current && current->isPeopleAlbum(true))) {
        host->setOneShotSkipAlbumChange(true);
        AlbumApp().setFauxPeople(true);
    } else {
        AlbumApp().setFauxPeople(false);
    }
    if (host && !currentIsDetail) {
        const bool saved = _returnEmptySelection;
        _returnEmptySelection = true;
        doc->setCurrentAlbum(detail.get());
        _returnEmptySelection = saved;
    }
    updateBrowserHeader();
    if (browser) {
        KRSelectionList empty;
        browser->installSelection(&empty);
    }
    detail->setKeyOfFirstVisibleImage(Key(-1));
    if (host && host->showFilmRolls())
        host->setShowFilmRolls(false, false);
    else if (browser && browser->rollsVisible())
        browser->setRollsVisible(false, false);
    AlbumApp().setFauxPeople(mainLibrary);
    if (host) host->switchToOrganizeView();
    NSEnableScreenUpdates();
}

void KRPeopleView::updateDetailViewWithFaceKey(int32_t faceKey, ImageDB *db) {
    Ref<DBKeyMgr> keys = KeyMgr::keyMgrWithKey<DBKeyMgr>(Key(uint32_t(faceKey)));
    keys->setDB(db);
    bool plural = false;
    Ref<NSString> special;
    const int index = _model ? _model->indexOfPersonWithFaceKey(faceKey) : -1;
    Ref<NSString> name = index >= 0 ? smartAlbumNameForCellKeys({uint32_t(index)}, &plural, &special)
                                    : smartAlbumNameForFaceKeys({faceKey}, &plural, &special);
    updateDetailViewWithFaceKeys(keys.get(), plural, name, special);
}

void KRPeopleView::updateDetailViewWithFaceKey(int32_t faceKey, const Ref<NSString> &name) {
    ArchiveControllerHost *host = ArchiveControllerGetHost();
    Album *current = host ? host->currentAlbum() : nullptr;
    Ref<DBKeyMgr> keys = KeyMgr::keyMgrWithKey<DBKeyMgr>(Key(uint32_t(faceKey)));
    keys->setDB(current ? current->imageDB() : nullptr);
    bool plural = false;
    Ref<NSString> albumName = smartAlbumNameForFaceKeys({faceKey}, &plural, nullptr);
    updateDetailViewWithFaceKeys(keys.get(), plural, albumName, name);
}

void KRPeopleView::updateDetailViewWithCellKeys(const KeyMgr *cellKeys) {
    std::vector<uint32_t> keys;
    for (NSUInteger i = 0; cellKeys && i < cellKeys->count(); ++i) keys.push_back(uint32_t(cellKeys->keyAtIndex(i)));
    updateDetailViewWithCellKeys(keys);
}

void KRPeopleView::updateDetailViewWithCellKeys(const std::vector<uint32_t> &cellKeys) {
    Ref<DBKeyMgr> keys = KeyMgr::keyMgr<DBKeyMgr>();
    keys->setDB(imageDB());
    for (uint32_t cellKey : cellKeys)
        if (int32_t key = faceKeyForCellKey(cellKey); key != -1) keys->add(Key(uint32_t(key)));
    bool plural = false;
    Ref<NSString> special;
    Ref<NSString> name = smartAlbumNameForCellKeys(cellKeys, &plural, &special);
    updateDetailViewWithFaceKeys(keys.get(), plural, name, special);
}

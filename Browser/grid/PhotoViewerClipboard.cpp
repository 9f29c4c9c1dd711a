// PhotoViewer: the Edit menu's cut, copy and paste, the paste and drop
// machinery (photos into the album at the drop position, files imported,
// sounds made the album's music), the library's cut list and the order
// snapshots with which order changes are undone. Every change is one
// undoable step inside write transactions of the library.
//
// Undo records hold the album and the library by reference, the photo lists
// in holders and the grid weakly: an undo after the grid went still restores
// the model.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Album/AlbumAppHost.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumWriteTransaction.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "Import/ImportManager.h"
#include "Import/ImportSession2.h"
#include "images/QTUtils.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "model/KRStack.h"
#include "ui/hud/HUDHost.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "Utils/StringUtil.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSUndoManager.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {


std::vector<Key> keysOfList(const KRPhotoList *list) {
    std::vector<Key> keys;
    for (int32_t i = 0; i < KRPhotoListCount(list); ++i)
        if (KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(list, i)) keys.push_back(photo->key());
    return keys;
}

// The photo list of an album's stored order (a new list; the caller deletes it).
KRPhotoList *orderOfAlbum(Album *album) { return album ? album->unsortedArray() : KRPhotoListNew(); }

// The selection's photos with the photos of its events and people lists.
KRPhotoList *expandedPhotos(const KRSelectionList *selection) {
    return selection ? selection->newPhotoList(false, 1, false) : KRPhotoListNew();
}

// A photo's title or an event's display name; empty for anything else.
Ref<NSString> titleOfItem(KRSelectable *item) {
    if (!item) return ""_ns;
    if (item->selectableKind() == kKRSelectablePhoto) {
        Ref<NSString> name = static_cast<KRPhotoInfo *>(item)->caption(true);
        return name ? name : ""_ns;
    }
    if (item->selectableKind() == kKRSelectableEvent) {
        Ref<NSString> name = static_cast<KRRoll *>(item)->displayName(true, true);
        return name ? name : ""_ns;
    }
    return ""_ns;
}

// "…Single" with the item's title for one item, "…Multiple" with the count.
Ref<NSString> actionName(const char *base, int32_t count, KRSelectable *first) {
    std::string key = base;
    if (count == 1)
        return StringUtil::localizedStringWithFormatKey(NSString::stringWithUTF8String(key + "Single"), titleOfItem(first));
    return StringUtil::localizedStringWithFormatKey(NSString::stringWithUTF8String(key + "Multiple"), int(count));
}

void rebuildGrid(const KRWeak<PhotoViewer> &grid) {
    if (Ref<PhotoViewer> view = grid.strong()) {
        view->setNeedsRebuild(true);
        view->rebuildView(static_cast<NSNotification *>(nullptr));
    }
}

// ---- Paste into an album

struct PasteRecord {
    Ref<SLHolder> selection;
    Ref<Album> album;
    Ref<PLHolder> over, target;  // one photo each, or empty
    Ref<PLHolder> order;
    int32_t sortOrder = 0, sortDirection = 0;
    bool uniqueOnly = false;
    KRWeak<PhotoViewer> grid;
};

KRPhotoInfo *onlyPhoto(const Ref<PLHolder> &holder) {
    return holder ? KRPhotoListPhotoAtIndex(holder->photoList(), 0) : nullptr;
}

Ref<PLHolder> holdPhoto(KRPhotoInfo *photo) {
    KRPhotoList *list = KRPhotoListNew();
    if (photo) KRPhotoListAddPhoto(list, photo);
    return PLHolder::holdNoCopy(list);
}

void undoPaste(const PasteRecord &record, NSUndoManager *undo);

Ref<NSString> pasteActionName(const PasteRecord &record) {
    const KRSelectionList *selection = record.selection->selectionList();
    return actionName("CommandPaste", KRSelectionListCount(selection), KRSelectionListSelectableAtIndex(selection, 0));
}

void doPaste(const PasteRecord &record, NSUndoManager *undo) {
    Album *album = record.album.get();
    const KRSelectionList *selection = record.selection->selectionList();
    KRPhotoList *photos = expandedPhotos(selection);
    std::vector<Key> keys = keysOfList(photos);
    KRPhotoListDelete(photos);
    if (record.uniqueOnly) keys = album->uniquePhotos(keys);
    if (undo) {
        undo->registerUndo(album, [record, undo] { undoPaste(record, undo); });
        undo->setActionName(pasteActionName(record));
    }
    {
        AlbumWriteTransaction transaction(album->imageDB());
        album->sortBy(0, album->sortDirection(), 0, true);
        album->addUniqueWithArray(keys, false);
        // The pasted photos go before the target: the ones just added and,
        // in a reorder, the ones the album held already.
        KRPhotoInfo *target = onlyPhoto(record.target);
        album->movePhotos(keys, target ? target->key() : 0);
    }
    rebuildGrid(record.grid);
}

void undoPaste(const PasteRecord &record, NSUndoManager *undo) {
    Album *album = record.album.get();
    if (undo) {
        // The redo pastes again from the order as it is now.
        PasteRecord redo = record;
        undo->registerUndo(album, [redo, undo] {
            PasteRecord again = redo;
            KRPhotoList *order = orderOfAlbum(again.album.get());
            again.order = PLHolder::holdNoCopy(order);
            again.sortOrder = again.album->sortOrder(), again.sortDirection = again.album->sortDirection();
            doPaste(again, undo);
        });
        undo->setActionName(pasteActionName(record));
    }
    {
        AlbumWriteTransaction transaction(album->imageDB());
        album->setSortOrder(record.sortOrder);
        album->setSortDirection(record.sortDirection);
        album->removeAll();
        album->addUniqueWithArray(keysOfList(record.order->photoList()), false);
        album->contentsChanged(true);
    }
    rebuildGrid(record.grid);
}

// ---- Cut from an album

struct CutRecord {
    Ref<SLHolder> selection;
    Ref<Album> album;
    Ref<PLHolder> order;  // the manual order before the cut, or null
    Ref<NSDictionary> state;
    KRWeak<PhotoViewer> grid;
};

void undoCut(const CutRecord &record, NSUndoManager *undo);

Ref<NSString> cutActionName(const CutRecord &record) {
    const KRSelectionList *selection = record.selection->selectionList();
    return actionName("CommandCut", KRSelectionListCount(selection), KRSelectionListSelectableAtIndex(selection, 0));
}

void doCut(const CutRecord &record, NSUndoManager *undo, const Ref<NSString> &name) {
    Album *album = record.album.get();
    if (undo) {
        undo->registerUndo(album, [record, undo] { undoCut(record, undo); });
        if (name) undo->setActionName(name);
    }
    KRPhotoList *photos = expandedPhotos(record.selection->selectionList());
    {
        AlbumWriteTransaction transaction(album->imageDB());
        album->removeWithArray(keysOfList(photos));
    }
    KRPhotoListDelete(photos);
    rebuildGrid(record.grid);
}

void undoCut(const CutRecord &record, NSUndoManager *undo) {
    Album *album = record.album.get();
    Ref<PhotoViewer> grid = record.grid.strong();
    ArchiveControllerHost *controller = grid ? grid->archiveController() : nullptr;
    if (controller && record.state) controller->resetState(record.state);
    if (undo) {
        undo->setActionName(cutActionName(record));
        CutRecord redo = record;
        redo.state = controller ? controller->stateDictionary() : record.state;
        undo->registerUndo(album, [redo, undo] {
            CutRecord again = redo;
            Ref<PhotoViewer> view = again.grid.strong();
            if (view && view->archiveController() && again.state) view->archiveController()->resetState(again.state);
            if (again.album->sortOrder() == 0) again.order = PLHolder::holdNoCopy(orderOfAlbum(again.album.get()));
            doCut(again, undo, cutActionName(again));
        });
    }
    {
        AlbumWriteTransaction transaction(album->imageDB());
        if (record.order) {
            album->removeAll();
            album->addWithArray(keysOfList(record.order->photoList()));
            album->contentsChanged(true);
        } else {
            KRPhotoList *photos = expandedPhotos(record.selection->selectionList());
            album->addWithArray(keysOfList(photos));
            KRPhotoListDelete(photos);
        }
    }
    rebuildGrid(record.grid);
    if (grid) grid->installSelection(record.selection->selectionList());
}

// ---- The cut list

void replaceCutList(ImageDB *db, const KRPhotoList *photos) {
    AlbumWriteTransaction transaction(db);
    db->clearCutList();
    KRPhotoList *copy = KRPhotoListNewCopy(photos);
    db->addPhotoListToCutList(copy);
    KRPhotoListDelete(copy);
}

// ---- Order snapshots

Ref<NSDictionary> snapshot(uint32_t key, const KRPhotoList *order) {
    auto entry = NSMutableDictionary::dictionary();
    entry->setObject(NSNumber::numberWithUnsignedInt(key), "key"_ns);
    entry->setObject(PLHolder::hold(order), "content"_ns);
    return entry;
}

uint32_t keyOfSnapshot(const id &entry) {
    auto *d = kr_cast<NSDictionary>(entry.get());
    auto *n = d ? kr_cast<NSNumber>(d->objectForKey("key"_ns).get()) : nullptr;
    return n ? n->unsignedIntValue() : 0;
}

const KRPhotoList *contentOfSnapshot(const id &entry) {
    auto *d = kr_cast<NSDictionary>(entry.get());
    auto *holder = d ? kr_cast<PLHolder>(d->objectForKey("content"_ns).get()) : nullptr;
    return holder ? holder->photoList() : nullptr;
}

int32_t intOfSnapshot(const id &entry, const char *name) {
    auto *d = kr_cast<NSDictionary>(entry.get());
    auto *n = d ? kr_cast<NSNumber>(d->objectForKey(NSString::stringWithUTF8String(name)).get()) : nullptr;
    return n ? n->intValue() : 0;
}

AlbumMgr *albumManagerOf(ImageDB *db) {
    DBDocument *document = db ? db->document() : nullptr;
    return document ? dynamic_cast<AlbumMgr *>(document->albumMgr()) : nullptr;
}

// Empties a photo list kept by the library (an event, a stack) and puts the
// saved photos back in order.
void restoreList(KRPhotoList *list, const KRPhotoList *saved, bool unique) {
    if (!list) return;
    list->removeAll();
    if (saved) list->insertList(saved, unique, list->count(), false, false);
}

}  // namespace

// ---- The commands

bool PhotoViewer::_canCut() {
    Album *album = currentAlbum();
    if (!album || album->key() == kPeopleDetailAlbumKey || album->isInGroup(0x1f8) || album->isInGroup(kSmartGroup) ||
        !album->allowsModification())
        return false;
    uint32_t key = album->key();
    if (key == 999001 || key == 999002 || key == 999022 || (key >= 999010 && key <= 999019)) return false;
    if (!mCurrentSelection || mCurrentSelection->isEmpty()) return false;
    if (!album->isDetailAlbum(true) && album->group() != kArchiveAlbumGroup) return true;
    KRSelectionList *selection = retrieveSelection();
    bool photo = false;
    for (int32_t i = 0; i < KRSelectionListCount(selection) && !photo; ++i)
        photo = KRSelectionListSelectableAtIndex(selection, i)->selectableKind() == kKRSelectablePhoto;
    KRSelectionListDelete(selection);
    return photo;
}

bool PhotoViewer::_canCopy() {
    Album *album = currentAlbum();
    if (!album || album->isInGroup(0x1f8)) return false;
    return mCurrentSelection && !mCurrentSelection->isEmpty();
}

namespace {
// The detail album shows exactly one event and the library has a cut list.
bool detailPasteMovesCutPhotos(PhotoViewer *grid) {
    Album *album = grid->currentAlbum();
    ImageDB *db = grid->db();
    if (!album || !db || !(album->isDetailAlbum(true) || grid->isDetailView())) return false;
    if (db->cutListCount() <= 0) return false;
    std::vector<Key> keys = album->visiblePhotoKeys();
    std::vector<Key> events;
    for (Key key : keys)
        if (KRPhotoInfo *photo = db->photoForKey(key))
            if (std::find(events.begin(), events.end(), photo->eventKey()) == events.end())
                events.push_back(photo->eventKey());
    return events.size() == 1;
}
}  // namespace

bool PhotoViewer::_canPaste() {
    Album *album = currentAlbum();
    if (!album) return false;
    if (album->isDetailAlbum(true) && detailPasteMovesCutPhotos(this)) return true;
    auto board = NSPasteboard::generalPasteboard();
    Ref<NSArray> types = board->types();
    if (types->containsObject(KRKeyMgrPboardType)) {
        if (album->group() == kArchiveAlbumGroup || album->isInGroup(kSmartGroup)) return false;
        return album->allowsModification();
    }
    return types->containsObject(NSFilenamesPboardType);
}

void PhotoViewer::cut(const id &) {
    if (!_canCut()) return;
    Ref<PhotoViewer> keep(this);
    _fillPasteboardWithSelection(NSPasteboard::generalPasteboard().get(), false);
    KRSelectionList *selection = retrieveSelection();
    Album *album = currentAlbum();
    if (!album->isDetailAlbum(true) && album->group() != kArchiveAlbumGroup && !isDetailView())
        _doCommandCutImages(selection, album, nullptr);
    else
        _setCutList(selection);
    KRSelectionListDelete(selection);
}

void PhotoViewer::copy(const id &) {
    if (!_canCopy()) return;
    if (ImageDB *library = db()) {
        AlbumWriteTransaction transaction(library);
        library->clearCutList();
    }
    _fillPasteboardWithSelection(NSPasteboard::generalPasteboard().get(), false);
}

KR_METHODS(PhotoViewer) {
    cls.addMethod("pasteLocation:", &PhotoViewer::pasteLocation);
}

// Each photo of the pasteboard's key list that the grid's library knows
// gives its own location to every selected photo, in turn: the last decides.
void PhotoViewer::pasteLocation(const id &) {
    ImageDB *library = db();
    Ref<KeyMgr> keys = KRKeyMgrFromPasteboard(NSPasteboard::generalPasteboard().get(), KRKeyMgrPboardType);
    if (!library || !keys || !mCurrentSelection || mCurrentSelection->count() == 0) return;
    HUDHost &places = HUDHost::current();
    AlbumWriteTransaction transaction(library);
    std::vector<KRPhotoInfo *> targets;
    {
        RebuildLock lock(this);
        for (uint32_t i : mCurrentSelection->values())
            if (i < msCellCount && i < msPhotos.size() && msPhotos[i].kind == kViewStructPhoto && msPhotos[i].photo)
                targets.push_back(msPhotos[i].photo);
    }
    for (NSUInteger k = 0; k < keys->count(); ++k) {
        KRPhotoInfo *source = library->photoForKey(keys->keyAtIndex(k));
        Ref<NSDictionary> location = source ? places.locationDictFromPhoto(source) : nullptr;
        if (!location) continue;
        for (KRPhotoInfo *photo : targets) places.setLocationForPhoto(photo, location);
    }
}

void PhotoViewer::paste(const id &) {
    if (!_canPaste()) return;
    Ref<PhotoViewer> keep(this);
    Album *album = currentAlbum();
    if ((album->isDetailAlbum(true) || isDetailView()) && detailPasteMovesCutPhotos(this)) {
        // Moving the cut photos into the shown event belongs to the event commands.
        return;
    }
    if (ImageDB *library = db()) {
        AlbumWriteTransaction transaction(library);
        library->clearCutList();
    }
    mCurrentDragIndex = msCellCount;
    _pasteFromPasteboard(NSPasteboard::generalPasteboard().get(), this, true);
}

// ---- Paste and drop

void PhotoViewer::_pasteFromPasteboard(NSPasteboard *board, NSObject *source, bool uniqueOnly) {
    Album *album = currentAlbum();
    if (!board || !album) return;
    Ref<PhotoViewer> keep(this);
    Ref<NSString> type = board->availableTypeFromArray(
        NSArray::arrayWithObjects(id(KRKeyMgrPboardType), id(NSFilenamesPboardType), id(KRPromisedFilePboardType)));
    if (!type) return;
    if (type->isEqualToString(NSFilenamesPboardType)) {
        id list = board->propertyListForType(NSFilenamesPboardType);  // held: it may be made now
        auto *paths = kr_cast<NSArray>(list.get());
        auto existing = NSMutableArray::array();
        std::vector<std::string> missing;
        for (NSUInteger i = 0; paths && i < paths->count(); ++i) {
            auto *path = kr_cast<NSString>(paths->objectAtIndex(i).get());
            if (!path) continue;
            if (QTUtils::isSoundFile(path)) {
                AlbumWriteTransaction transaction(album->imageDB());
                album->setSlideShowSongPath(path);
                AlbumApp().addSongToMusicChoices(path);
            } else if (kr::fs::exists(path->UTF8String())) {
                existing->addObject(path);
            } else {
                missing.push_back(path->UTF8String());
            }
        }
        if (existing->count() > 0) {
            bool intoAlbum = album->allowsModification() && !album->isInGroup(kSubscriptionGroup) &&
                             !album->isInGroup(kSmartGroup) && !album->computesPhotos();
            ImportManager::sharedImportManager().importFiles(existing, album->imageDB(), intoAlbum ? album : nullptr,
                                                             false, false, false, 0, false);
        }
        if (!missing.empty())
            if (Ref<ImportSession2> session = ImportSession2::importSession()) session->displayFailedImageList(missing);
        return;
    }
    if (!type->isEqualToString(KRKeyMgrPboardType)) return;  // a promised file has no meaning here
    bool fromHere = source == this;
    if (!fromHere && (mCurrentDragIndex == kNoCell || mCurrentDragIndex == kNoCell - 1)) {
        mCurrentDragIndex = msCellCount ? msCellCount - 1 : 0;
        mCurrentDragBefore = false;
    }
    if (fromHere && mCurrentDragIndex == kNoCell) return;
    Ref<KeyMgr> keys = KRKeyMgrFromPasteboard(board, KRKeyMgrPboardType);
    auto *bound = kr_cast<DBKeyMgr>(keys.get());
    ImageDB *library = bound && bound->db() ? bound->db() : db();
    if (!keys || !library) return;
    KRSelectionList *dropped = KRSelectionListNew();
    {
        AlbumWriteTransaction transaction(library);
        for (NSUInteger i = 0; i < keys->count(); ++i)
            if (KRPhotoInfo *photo = library->photoForKey(keys->keyAtIndex(i)))
                KRSelectionListAddSelectableUnique(dropped, photo);
    }
    // The over photo is the cell at the drop position; the target the photo
    // to insert before (none after the last cell).
    KRPhotoInfo *over = nullptr, *target = nullptr;
    {
        RebuildLock lock(this);
        auto photoAt = [&](uint32_t i) -> KRPhotoInfo * {
            return i < msCellCount && i < msPhotos.size() && msPhotos[i].kind == kViewStructPhoto ? msPhotos[i].photo
                                                                                                  : nullptr;
        };
        over = photoAt(mCurrentDragIndex);
        if (mCurrentDragBefore) {
            target = over;
        } else {
            for (uint32_t i = mCurrentDragIndex + 1; mCurrentDragIndex < msCellCount && i < msCellCount; ++i)
                if ((target = photoAt(i))) break;
        }
    }
    // From this grid: a reorder of the album (or a paste, which comes as
    // this grid's own). Drops from other views move photos into an event,
    // and onto a stack or within one stack go to the stack commands.
    bool atCell = mCurrentDragIndex < msCellCount && mCurrentDragIndex < msPhotos.size();
    bool eventTarget = (mgViewState & kPVShowRolls) && atCell && msPhotos[mCurrentDragIndex].kind == kViewStructRoll &&
                       album->group() != kUserCreatedGroup;
    bool reorder = !eventTarget && !mDragIsFromOneStack && !mInsertionOnStack &&
                   (album->group() == kPublishedGroup || album->group() == kUserCreatedGroup ||
                    album->group() == kArchiveAlbumGroup);
    if (fromHere && reorder && library == db() && KRSelectionListCount(dropped) > 0)
        _doCommandPasteImages(dropped, album, over, target, uniqueOnly);
    KRSelectionListDelete(dropped);
}

void PhotoViewer::_doCommandPasteImages(const KRSelectionList *selection, Album *album, KRPhotoInfo *over,
                                        KRPhotoInfo *target, bool uniqueOnly) {
    if (!selection || !album) return;
    PasteRecord record;
    record.selection = SLHolder::hold(selection);
    record.album = Ref<Album>(album);
    record.over = holdPhoto(over), record.target = holdPhoto(target);
    record.order = PLHolder::holdNoCopy(orderOfAlbum(album));
    record.sortOrder = album->sortOrder(), record.sortDirection = album->sortDirection();
    record.uniqueOnly = uniqueOnly;
    record.grid = KRWeak<PhotoViewer>(this);
    doPaste(record, documentUndoManager());
}

void PhotoViewer::_undoCommandPasteImages(const KRSelectionList *selection, Album *album, KRPhotoInfo *over,
                                          KRPhotoInfo *target, const KRPhotoList *originalOrder,
                                          int32_t originalSortOrder, int32_t originalSortDirection, bool uniqueOnly) {
    if (!selection || !album) return;
    PasteRecord record;
    record.selection = SLHolder::hold(selection);
    record.album = Ref<Album>(album);
    record.over = holdPhoto(over), record.target = holdPhoto(target);
    record.order = PLHolder::hold(originalOrder);
    record.sortOrder = originalSortOrder, record.sortDirection = originalSortDirection;
    record.uniqueOnly = uniqueOnly;
    record.grid = KRWeak<PhotoViewer>(this);
    undoPaste(record, documentUndoManager());
}

void PhotoViewer::_doCommandCutImages(const KRSelectionList *selection, Album *album, const Ref<NSDictionary> &state) {
    if (!selection || !album) return;
    if (state && mArchiveController) mArchiveController->resetState(state);
    CutRecord record;
    record.selection = SLHolder::hold(selection);
    record.album = Ref<Album>(album);
    if (album->sortOrder() == 0) record.order = PLHolder::holdNoCopy(orderOfAlbum(album));
    record.state = mArchiveController ? mArchiveController->stateDictionary() : nullptr;
    record.grid = KRWeak<PhotoViewer>(this);
    doCut(record, documentUndoManager(), cutActionName(record));
}

void PhotoViewer::_undoCommandCutImages(const KRSelectionList *selection, Album *album,
                                        const KRPhotoList *sortedArray, const Ref<NSDictionary> &state) {
    if (!selection || !album) return;
    CutRecord record;
    record.selection = SLHolder::hold(selection);
    record.album = Ref<Album>(album);
    if (sortedArray) record.order = PLHolder::hold(sortedArray);
    record.state = state;
    record.grid = KRWeak<PhotoViewer>(this);
    undoCut(record, documentUndoManager());
}

void PhotoViewer::_setCutList(const KRSelectionList *selection) {
    ImageDB *library = db();
    if (!library || !selection) return;
    KRPhotoList *photos = expandedPhotos(selection);
    NSUndoManager *undo = documentUndoManager();
    _undoRedoSetCutList(library, photos, library->cutList(), undo);
    if (undo) undo->setActionName(actionName("CommandCut", KRPhotoListCount(photos), KRPhotoListPhotoAtIndex(photos, 0)));
    KRPhotoListDelete(photos);
}

void PhotoViewer::_undoRedoSetCutList(ImageDB *db, const KRPhotoList *cutList, const KRPhotoList *oldCutList,
                                      NSUndoManager *undoManager) {
    if (!db) return;
    Ref<ImageDB> library(db);
    Ref<PLHolder> now = PLHolder::hold(cutList), before = PLHolder::hold(oldCutList);
    if (undoManager)
        undoManager->registerUndo(db, [library, now, before, undoManager] {
            _undoRedoSetCutList(library.get(), before->photoList(), now->photoList(), undoManager);
        });
    replaceCutList(db, now->photoList());
}

// ---- Order snapshots

void PhotoViewer::prepareOrderChangeUndo(const Ref<KeyMgr> &albums, const Ref<KeyMgr> &rolls,
                                         const Ref<KeyMgr> &stacks, bool allManualAlbums, ImageDB *db) {
    if (!db) return;
    auto rollSnapshots = NSMutableArray::array(), stackSnapshots = NSMutableArray::array(),
         albumSnapshots = NSMutableArray::array();
    std::vector<Album *> taken;
    auto addAlbum = [&](Album *album) {
        if (!album || std::find(taken.begin(), taken.end(), album) != taken.end()) return;
        taken.push_back(album);
        KRPhotoList *order = orderOfAlbum(album);
        auto entry = NSMutableDictionary::dictionaryWithDictionary(snapshot(album->key(), order));
        KRPhotoListDelete(order);
        entry->setObject(NSNumber::numberWithInt(album->sortOrder()), "order"_ns);
        entry->setObject(NSNumber::numberWithInt(album->sortDirection()), "direction"_ns);
        albumSnapshots->addObject(entry);
    };
    {
        AlbumWriteTransaction transaction(db);
        for (NSUInteger i = 0; rolls && i < rolls->count(); ++i)
            if (KRRoll *roll = db->rollForKey(rolls->keyAtIndex(i)))
                rollSnapshots->addObject(snapshot(roll->key(), roll));
        for (NSUInteger i = 0; stacks && i < stacks->count(); ++i)
            if (KRStack *stack = db->stackForKey(stacks->keyAtIndex(i)))
                stackSnapshots->addObject(snapshot(stack->key(), stack));
        AlbumMgr *manager = albumManagerOf(db);
        for (NSUInteger i = 0; albums && i < albums->count() && manager; ++i)
            addAlbum(manager->albumWithKey(albums->keyAtIndex(i)));
        if (allManualAlbums && manager)
            for (Album *album : manager->allAlbums())
                if (!album->computesPhotos() && album->sortOrder() == 0 && album->allowsModification()) addAlbum(album);
    }
    if (NSUndoManager *undo = documentUndoManager()) {
        Ref<ImageDB> library(db);
        Ref<NSArray> r = rollSnapshots, s = stackSnapshots, a = albumSnapshots;
        undo->registerUndo(db, [library, r, s, a, undo] { _undoOrderChanges(library.get(), r, s, a, undo); });
    }
}

void PhotoViewer::_undoOrderChanges(ImageDB *db, const Ref<NSArray> &rolls, const Ref<NSArray> &stacks,
                                    const Ref<NSArray> &albums, NSUndoManager *undoManager) {
    if (!db) return;
    Ref<ImageDB> library(db);
    if (undoManager)
        undoManager->registerUndo(db, [library, rolls, stacks, albums, undoManager] {
            _redoOrderChanges(library.get(), rolls, stacks, albums, undoManager);
        });
    AlbumWriteTransaction transaction(db);
    for (NSUInteger i = 0; rolls && i < rolls->count(); ++i)
        restoreList(db->rollForKey(keyOfSnapshot(rolls->objectAtIndex(i))), contentOfSnapshot(rolls->objectAtIndex(i)),
                    false);
    for (NSUInteger i = 0; stacks && i < stacks->count(); ++i)
        restoreList(db->stackForKey(keyOfSnapshot(stacks->objectAtIndex(i))),
                    contentOfSnapshot(stacks->objectAtIndex(i)), true);
    AlbumMgr *manager = albumManagerOf(db);
    for (NSUInteger i = 0; albums && manager && i < albums->count(); ++i) {
        const id &entry = albums->objectAtIndex(i);
        Album *album = manager->albumWithKey(keyOfSnapshot(entry));
        if (!album) continue;
        album->setSortOrder(intOfSnapshot(entry, "order"));
        album->setSortDirection(intOfSnapshot(entry, "direction"));
        album->removeAll();
        album->addUniqueWithArray(keysOfList(contentOfSnapshot(entry)), false);
        album->contentsChanged(true);
    }
}

void PhotoViewer::_redoOrderChanges(ImageDB *db, const Ref<NSArray> &rolls, const Ref<NSArray> &stacks,
                                    const Ref<NSArray> &albums, NSUndoManager *undoManager) {
    // The order stays as the undo left it; only the undo comes back.
    if (!db || !undoManager) return;
    Ref<ImageDB> library(db);
    undoManager->registerUndo(db, [library, rolls, stacks, albums, undoManager] {
        _undoOrderChanges(library.get(), rolls, stacks, albums, undoManager);
    });
}

void PhotoViewer::sortPhotoListLikeAlbum(KRPhotoList *photos) {
    Album *album = currentAlbum();
    if (!photos || !album) return;
    if (album->sortOrder() == 0) {
        KRPhotoList *order = orderOfAlbum(album);
        photos->sortInOrderOf(order);
        KRPhotoListDelete(order);
        return;
    }
    photos->sortByKind(album->sortOrder(), album->sortDirection() != 0, album->sortHonorRolls() ? 1 : 0);
}

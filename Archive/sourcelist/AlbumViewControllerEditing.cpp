// Making, removing, renaming and moving albums from the source list, each
// with its undo step (the arguments travel in the steps; the steps hold the
// albums, so undo and redo bring back the very same album with its key).
#include "Album/AlbumKinds.h"
#include "Album/AlbumMgr.h"
#include "Album/AlbumWriteTransaction.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"

#include <algorithm>
#include <cstdio>

namespace {

Album *asAlbum(const id &item) { return kr_cast<Album>(item.get()); }

struct RemovalName {
    uint64_t group;
    const char *one, *several;
};
constexpr RemovalName kRemovalNames[] = {
    {kBookGroup, "CommandRemoveKeepsake", "CommandRemoveKeepsakes"},
    {kSlideshowGroup, "CommandRemoveSlideshow", "CommandRemoveSlideshows"},
    {kFolderGroup, "CommandRemoveFolder", "CommandRemoveFolders"},
};

Ref<NSString> removalActionName(const Album &album, bool several) {
    for (const RemovalName &entry : kRemovalNames)
        if (album.isInGroup(entry.group)) return AVLocalized(NSSTR(several ? entry.several : entry.one));
    return AVLocalized(several ? "CommandRemoveAlbums"_ns : "CommandRemoveAlbum"_ns);
}

// Albums whose names the list never edits.
constexpr uint64_t kFixedNameGroups = kArchiveAlbumGroup | kPredefinedGroup | kLastImportGroup | kSearchResultsGroup |
                                      kTrashGroup | kRollGroup | kRecentGroup | kShelfGroup | kAllEventsGroup |
                                      kPeopleGroup | kPlacesGroup | kSubscriptionGroup;
constexpr Key kImportingAlbumKey = 999023;

// The photos of the keys that the library has, held for an undo step.
Ref<PLHolder> holdPhotos(ImageDB *db, const std::vector<Key> &keys) {
    KRPhotoList *list = KRPhotoListNew();
    list->setListDatabase(db);
    for (Key key : keys)
        if (KRPhotoInfo *photo = db ? db->photoForKey(uint32_t(key)) : nullptr) KRPhotoListAddPhoto(list, photo);
    return PLHolder::holdNoCopy(list);
}

std::vector<Key> heldKeys(const PLHolder *holder) {
    std::vector<Key> keys;
    KRPhotoList *list = holder ? holder->photoList() : nullptr;
    for (int32_t i = 0, n = KRPhotoListCount(list); i < n; ++i)
        keys.push_back(Key(KRPhotoListPhotoAtIndex(list, i)->key()));
    return keys;
}
}  // namespace

// ---- Creating

Album *AlbumViewController::createNewAlbumInDB(ImageDB *db, const Ref<NSString> &name, NSInteger beforeIndex,
                                               bool select, bool startEdit, const NSClass *albumClass) {
    AlbumMgr *mgr = db ? dynamic_cast<AlbumMgr *>(db->document() ? db->document()->albumMgr() : nullptr) : nullptr;
    if (!mgr) return nullptr;
    Ref<Album> album;
    if (albumClass) album = kr_cast<Album>(albumClass->createInstance());
    if (!album) album = makeRef<Album>();
    Ref<NSString> title = name && name->length() ? name : mgr->uniqueNameFromStringIfNeeded(AVLocalized("UntitledAlbum"_ns));
    if (NSUndoManager *undo = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        undo->registerUndo(this, [weak, album] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_undoCreateNewAlbum(album);
        });
        undo->setActionName(AVLocalized("CommandNewAlbum"_ns));
    }
    {
        AlbumWriteTransaction write(db);
        album->setName(title);
        album->setPersistent(true);
        album->setKey(db->nextKeyAndIncrement());
        album->setDB(db);
        if (Album *library = mgr->archiveAlbum()) album->copySlideshowMusicFrom(*library);
        album->setSortOrder(1);
        album->setSortDirection(0);
        mgr->addAlbumWithName(album, title, nullptr);
        if (beforeIndex >= 0) moveAlbum(album.get(), beforeIndex, nullptr);
    }
    if (AlbumView *view = albumView()) view->rebuild();
    revealRow(album.get(), false);
    bool editMode = mHost && mHost->isInEditMode();
    KRWeak<AlbumViewController> weak(this);
    if (startEdit && !editMode) {
        NSTimer::scheduledTimerWithTimeInterval(0.1, false, [weak, album](NSTimer *) {
            if (Ref<AlbumViewController> self = weak.strong()) self->delayedEditModeForAlbum(album.get());
        });
    } else if (select && !editMode) {
        KRPerformOnMainThread([weak, album] {
            if (Ref<AlbumViewController> self = weak.strong()) self->delayedSelectForAlbum(album.get());
        }, false);
    }
    return album.get();
}

Album *AlbumViewController::createNewFolderInDB(ImageDB *db, const Ref<NSString> &name, NSInteger beforeIndex,
                                                bool select, bool startEdit) {
    AlbumMgr *mgr = db ? dynamic_cast<AlbumMgr *>(db->document() ? db->document()->albumMgr() : nullptr) : nullptr;
    if (!mgr) return nullptr;
    Ref<Album> folder = makeRef<FolderAlbum>();
    if (NSUndoManager *undo = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        undo->registerUndo(this, [weak, folder] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_undoCreateNewFolder(folder);
        });
        undo->setActionName(AVLocalized("CommandNewFolder"_ns));
    }
    {
        AlbumWriteTransaction write(db);
        Ref<NSString> title =
            mgr->uniqueNameFromStringIfNeeded(name && name->length() ? name : AVLocalized("UntitledAlbum"_ns));
        folder->setName(title);
        folder->setPersistent(true);
        folder->setKey(db->nextKeyAndIncrement());
        folder->setDB(db);
        folder->setSortOrder(1);
        folder->setSortDirection(0);
        mgr->addAlbumWithName(folder, title, nullptr);
        if (beforeIndex >= 0) moveAlbum(folder.get(), beforeIndex, nullptr);
        if (AlbumView *view = albumView()) view->rebuild();
    }
    bool editMode = mHost && mHost->isInEditMode();
    revealRow(folder.get(), select && !editMode);
    if (startEdit && !editMode) {
        KRWeak<AlbumViewController> weak(this);
        NSTimer::scheduledTimerWithTimeInterval(0.1, false, [weak, folder](NSTimer *) {
            if (Ref<AlbumViewController> self = weak.strong()) self->delayedEditModeForAlbum(folder.get());
        });
    }
    return folder.get();
}

Album *AlbumViewController::createNewAlbumInDB(ImageDB *db, const Ref<NSString> &name, const std::vector<Key> &photos,
                                               NSInteger beforeIndex, const NSClass *albumClass) {
    AlbumMgr *mgr = db ? dynamic_cast<AlbumMgr *>(db->document() ? db->document()->albumMgr() : nullptr) : nullptr;
    if (!mgr) return nullptr;
    Ref<Album> album;
    if (albumClass) album = kr_cast<Album>(albumClass->createInstance());
    if (!album) album = makeRef<Album>();
    Ref<NSString> title = name && name->length() ? name : AVLocalized("UntitledAlbum"_ns);
    if (NSUndoManager *undo = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        Ref<PLHolder> held = holdPhotos(db, photos);
        undo->registerUndo(this, [weak, album, held] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_undoCreateNewAlbumFromSelection(album, held);
        });
        undo->setActionName(AVLocalized("CommandNewAlbumFromSelection"_ns));
    }
    {
        AlbumWriteTransaction write(db);
        album->setName(title);
        album->setPersistent(true);
        album->setKey(db->nextKeyAndIncrement());
        album->setDB(db);
        album->setSortOrder(1);
        album->setSortDirection(0);
        album->addUniqueWithArray(photos, false);
        album->resort();
        mgr->addAlbumWithName(album, title, nullptr);
    }
    if (beforeIndex >= 0) moveAlbum(album.get(), beforeIndex, nullptr);
    if (AlbumView *view = albumView()) view->rebuild();
    selectAlbum(album.get());
    revealRow(album.get(), true);
    return album.get();
}

void AlbumViewController::fillNewAlbum(Album *album, ImageDB *db, AlbumMgr *mgr, const Ref<NSString> &title,
                                       const std::vector<Key> &photos, NSInteger beforeIndex) {
    album->setName(title);
    album->setPersistent(true);
    album->setKey(db->nextKeyAndIncrement());
    album->setDB(db);
    auto *current = mDocument ? dynamic_cast<Album *>(mDocument->currentAlbum()) : nullptr;
    album->setSortOrder(current ? current->sortOrder() : 1);
    album->setSortDirection(0);
    album->addUniqueWithArray(photos, false);
    album->resort();
    if (auto *slideshow = dynamic_cast<SlideshowAlbum *>(album)) slideshow->newSlideshow();
    mgr->addAlbumWithName(Ref<Album>(album), title, nullptr);
    if (beforeIndex >= 0) moveAlbum(album, beforeIndex, nullptr);
    if (AlbumView *view = albumView()) view->rebuild();
    selectAlbum(album);
    revealRow(album, true);
}

Album *AlbumViewController::createNewBookInDB(ImageDB *db, const Ref<NSString> &name, const std::vector<Key> &photos,
                                              NSInteger beforeIndex) {
    AlbumMgr *mgr = db ? dynamic_cast<AlbumMgr *>(db->document() ? db->document()->albumMgr() : nullptr) : nullptr;
    if (!mgr) return nullptr;
    auto book = makeRef<BookAlbum>();
    Ref<NSString> title =
        mgr->uniqueNameFromStringIfNeeded(name && name->length() ? name : AVLocalized("UntitledKeepsake"_ns));
    fillNewAlbum(book.get(), db, mgr, title, photos, beforeIndex);
    return book.get();
}

Album *AlbumViewController::createNewSlideshowInDB(ImageDB *db, const Ref<NSString> &name,
                                                   const std::vector<Key> &photos, NSInteger beforeIndex) {
    AlbumMgr *mgr = db ? dynamic_cast<AlbumMgr *>(db->document() ? db->document()->albumMgr() : nullptr) : nullptr;
    if (!mgr) return nullptr;
    Ref<Album> slideshow = makeRef<SlideshowAlbum>();
    Ref<NSString> title =
        mgr->uniqueNameFromStringIfNeeded(name && name->length() ? name : AVLocalized("UntitledSlideshow"_ns));
    if (NSUndoManager *undo = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        Ref<PLHolder> held = holdPhotos(db, photos);
        undo->registerUndo(this, [weak, slideshow, held] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_undoCreateNewAlbumFromSelection(slideshow, held);
        });
        undo->setActionName(AVLocalized("CommandNewSlideshow"_ns));
    }
    {
        AlbumWriteTransaction write(db);
        fillNewAlbum(slideshow.get(), db, mgr, title, photos, beforeIndex);
    }
    KRWeak<AlbumViewController> weak(this);
    NSTimer::scheduledTimerWithTimeInterval(0.1, false, [weak, slideshow](NSTimer *) {
        if (Ref<AlbumViewController> self = weak.strong()) self->delayedEditModeForAlbum(slideshow.get());
    });
    return slideshow.get();
}

void AlbumViewController::installAlbum(Album *given, NSInteger beforeIndex, bool startEdit) {
    AlbumMgr *mgr = mainAlbumMgr();
    if (!given || !mgr) return;
    Ref<Album> album(given);
    if (NSUndoManager *undo = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        undo->registerUndo(this, [weak, album] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_undoCreateNewAlbum(album);
        });
        undo->setActionName(AVLocalized("CommandNewAlbum"_ns));
    }
    {
        AlbumWriteTransaction write(mainDB());
        mgr->addAlbumWithName(album, album->name(), nullptr);
    }
    if (beforeIndex >= 0) moveAlbum(album.get(), beforeIndex, nullptr);
    if (AlbumView *view = albumView()) view->rebuild();
    selectAlbum(album.get());
    revealRow(album.get(), true);
    AlbumView *view = albumView();
    NSInteger row = view ? view->rowForItem(id(album)) : -1;
    if (startEdit && row >= 0 && !(mHost && mHost->isInEditMode())) view->editColumn(0, row, nullptr, true);
}

Album *AlbumViewController::createDuplicateOfAlbum(Album *source, const Ref<NSString> &name, bool select) {
    AlbumMgr *mgr = mainAlbumMgr();
    if (!source || !mgr) return nullptr;
    Ref<Album> copy;
    {
        AlbumWriteTransaction write(source->imageDB());
        copy = source->makeCopyWithDB(true, false);
        if (!copy) return nullptr;
        copy->setName(name);
        if (auto *book = dynamic_cast<BookAlbum *>(copy.get()))
            if (auto *from = dynamic_cast<BookAlbum *>(source)) book->setProductType(from->productType());
        if (Album *parent = source->parent()) {
            AlbumView *view = albumView();
            NSInteger row = view ? view->rowForItem(id(source)) : -1;
            moveAlbum(copy.get(), row >= 0 ? row + 1 : -1, parent);
        } else {
            mgr->addAlbumWithName(copy, name, source);
        }
    }
    if (NSUndoManager *undo = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        undo->registerUndo(this, [weak, copy] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_undoCreateNewAlbum(copy);
        });
        undo->setActionName(AVLocalized("CommandDuplicateAlbum"_ns));
    }
    if (AlbumView *view = albumView()) view->rebuild();
    AlbumView *view = albumView();
    if (!view || view->rowForItem(id(copy)) < 0) return copy.get();
    if (select) revealRow(copy.get(), true);
    return copy.get();
}

void AlbumViewController::revealRow(Album *album, bool select) {
    AlbumView *view = albumView();
    if (!album || !view) return;
    makeAlbumVisible(album);
    NSInteger row = view->rowForItem(id(album));
    if (row < 0) return;
    if (select) view->selectRowIndexes(NSIndexSet::indexSetWithIndex(NSUInteger(row)).get(), false);
    view->scrollRowToVisible(row);
}

void AlbumViewController::_undoCreateNewAlbum(const Ref<Album> &album) {
    if (NSUndoManager *undo = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        undo->registerUndo(this, [weak, album] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_redoCreateNewAlbum(album);
        });
    }
    removeAlbum(album.get(), false);
}

void AlbumViewController::_redoCreateNewAlbum(const Ref<Album> &album) {
    AlbumMgr *mgr = mainAlbumMgr();
    if (!mgr || !album) return;
    if (NSUndoManager *undo = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        undo->registerUndo(this, [weak, album] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_undoCreateNewAlbum(album);
        });
    }
    {
        AlbumWriteTransaction write(mainDB());
        album->willUndoRemove();
        mgr->addAlbumWithName(album, album->name(), nullptr);
    }
    if (AlbumView *view = albumView()) view->rebuild();
    revealRow(album.get(), true);
}

void AlbumViewController::_undoCreateNewAlbumFromSelection(const Ref<Album> &album, const Ref<PLHolder> &photos) {
    if (NSUndoManager *undo = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        undo->registerUndo(this, [weak, album, photos] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_redoCreateNewAlbumFromSelection(album, photos);
        });
    }
    removeAlbum(album.get(), false);
}

void AlbumViewController::_redoCreateNewAlbumFromSelection(const Ref<Album> &album, const Ref<PLHolder> &photos) {
    AlbumMgr *mgr = mainAlbumMgr();
    if (!mgr || !album) return;
    if (NSUndoManager *undo = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        undo->registerUndo(this, [weak, album, photos] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_undoCreateNewAlbumFromSelection(album, photos);
        });
    }
    AlbumWriteTransaction write(album->imageDB());
    album->willUndoRemove();
    mgr->addAlbumWithName(album, album->name(), nullptr);
    if (AlbumView *view = albumView()) view->rebuild();
    revealRow(album.get(), true);
    album->addUniqueWithArray(heldKeys(photos.get()), false);
    album->resort();
}

// A folder is made, taken back and made again as an album is.
void AlbumViewController::_undoCreateNewFolder(const Ref<Album> &folder) { _undoCreateNewAlbum(folder); }

void AlbumViewController::_redoCreateNewFolder(const Ref<Album> &folder) { _redoCreateNewAlbum(folder); }

// ---- Removing

// A folder member leaves its folder and the library and the manager tells
// its listeners; a top-level album leaves through the manager.
void AlbumViewController::removeOne(Album *given) {
    Ref<Album> album(given);
    AlbumMgr *mgr = mainAlbumMgr();
    ImageDB *db = album->imageDB();
    if (Album *parentRaw = album->parent()) {
        Ref<Album> parent(parentRaw);
        {
            AlbumWriteTransaction write(db);
            album->willBeRemoved();
            album->setParent(nullptr);
            if (db) db->removeAlbumFromDB(album.get());
        }
        if (mgr) mgr->broadcastListChange(kAlbumListRemoved, album.get(), true);
        if (album->isInGroup(kPublishedGroup) && mHost) mHost->publishedAlbumRemoved(album.get(), parent.get());
        if (mgr) MessageSenderSend(mgr->messageSender(), kMsgDone, SupportWord(mgr), 0, 0);
    } else if (mgr) {
        AlbumWriteTransaction write(db);
        mgr->removeAlbum(album, true, true);
    }
}

// A top-level album's index in the manager's list (-1 for an album of a folder).
NSInteger AlbumViewController::listIndex(Album *album) const {
    AlbumMgr *mgr = mainAlbumMgr();
    if (!mgr || album->parent()) return -1;
    const std::vector<Ref<Album>> &list = mgr->albumList();
    auto at = std::find(list.begin(), list.end(), Ref<Album>(album));
    return at == list.end() ? -1 : NSInteger(at - list.begin());
}

void AlbumViewController::removeAlbum(Album *given, bool undo) {
    if (!given) return;
    Ref<Album> album(given);
    Ref<AlbumViewController> keep(this);
    if (NSUndoManager *manager = undo ? undoManager() : nullptr) {
        Ref<Album> parent(album->parent());
        const NSInteger row = listIndex(album.get());
        KRWeak<AlbumViewController> weak(this);
        manager->registerUndo(this, [weak, album, parent, row] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_undoRemoveAlbum(album, parent, row);
        });
        manager->setActionName(removalActionName(*album, false));
    }
    removeOne(album.get());
    if (AlbumView *view = albumView()) view->rebuild();
}

void AlbumViewController::removeAlbums(const AVAlbums &given, bool undo) {
    if (given.empty()) return;
    Ref<AlbumViewController> keep(this);
    AlbumView *view = albumView();
    AlbumWriteTransaction write(mainDB());
    Ref<NSString> actionName = removalActionName(*given.front(), true);
    AVAlbums ordered = given;
    auto rowOf = [&](const Ref<Album> &a) { return view ? view->rowForItem(id(a)) : NSInteger(-1); };
    std::stable_sort(ordered.begin(), ordered.end(), [&](const Ref<Album> &a, const Ref<Album> &b) { return rowOf(a) < rowOf(b); });
    std::vector<NSInteger> rows;
    for (const Ref<Album> &a : ordered) rows.push_back(listIndex(a.get()));
    if (NSUndoManager *manager = undo ? undoManager() : nullptr) {
        AVAlbums parents;
        for (const Ref<Album> &a : ordered) parents.emplace_back(a->parent());
        KRWeak<AlbumViewController> weak(this);
        manager->registerUndo(this, [weak, ordered, parents, rows] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_undoRemoveAlbums(ordered, parents, rows);
        });
        manager->setActionName(actionName);
    }
    _suspendNotify = true;
    for (const Ref<Album> &album : ordered) removeOne(album.get());
    _suspendNotify = false;
    if (AlbumMgr *mgr = mainAlbumMgr()) MessageSenderSend(mgr->messageSender(), kMsgDone, SupportWord(mgr), 0, 0);
    outlineViewSelectionDidChange(nullptr);
}

// The album goes back where it stood: a top-level album at its index of the
// manager's list, an album of a folder into the folder (its order number
// among the folder's albums is kept), the folder first back at the end of the
// list when it is gone too.
void AlbumViewController::putBack(const Ref<Album> &album, const Ref<Album> &parent, NSInteger position) {
    AlbumMgr *mgr = mainAlbumMgr();
    if (!mgr || !album) return;
    AlbumWriteTransaction write(album->imageDB());
    album->willUndoRemove();
    if (parent && !mgr->hasAlbum(parent.get())) mgr->addAlbumWithName(parent, parent->name(), nullptr);
    if (parent) album->setParent(parent.get());
    else mgr->_addAlbum(album, size_t(std::clamp<NSInteger>(position, 0, NSInteger(mgr->albumList().size()))));
    mgr->broadcastListChange(kAlbumListAdded, album.get(), true);
}

void AlbumViewController::_undoRemoveAlbum(const Ref<Album> &album, const Ref<Album> &parent, NSInteger position) {
    if (NSUndoManager *manager = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        manager->registerUndo(this, [weak, album] {
            if (Ref<AlbumViewController> self = weak.strong()) self->removeAlbum(album.get(), true);
        });
    }
    putBack(album, parent, position);
    if (AlbumView *view = albumView()) view->rebuild();
    makeAlbumVisible(album.get());
    selectAlbum(album.get());
}

void AlbumViewController::_undoRemoveAlbums(const AVAlbums &albums, const AVAlbums &parents,
                                            const std::vector<NSInteger> &positions) {
    if (NSUndoManager *manager = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        manager->registerUndo(this, [weak, albums] {
            if (Ref<AlbumViewController> self = weak.strong()) self->removeAlbums(albums, true);
        });
    }
    if (positions.size() != albums.size() || parents.size() != albums.size()) return;
    // Top-level albums from the lowest index up (each lands where it was), then those of folders.
    std::vector<size_t> order(albums.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) {
        return !parents[a] && (parents[b] || positions[a] < positions[b]);
    });
    {
        AlbumWriteTransaction write(mainDB());
        for (size_t i : order) putBack(albums[i], parents[i], positions[i]);
    }
    if (AlbumView *view = albumView()) {
        view->rebuild();
        for (const Ref<Album> &album : albums) makeAlbumVisible(album.get());
        view->setSelectedAlbums(albums, true);
    }
}

// ---- Renaming

bool AlbumViewController::outlineViewShouldEditTableColumn(NSOutlineView *, NSTableColumn *, const id &item) {
    Album *album = asAlbum(item);
    if (!album || album->isInGroup(kFixedNameGroups) || !album->allowsModification() || album->key() == kImportingAlbumKey)
        return false;
    if (AlbumView *view = albumView()) view->setDoingEdit(true);
    return true;
}

bool AlbumViewController::outlineViewControlTextShouldEndEditing(NSOutlineView *, NSControl *) {
    mNameWasEdited = true;
    return true;
}

bool AlbumViewController::outlineViewControlDoCommandBySelector(NSOutlineView *outline, NSControl *, SEL command) {
    if (command != SEL("insertNewline:") && command != SEL("insertNewlineIgnoringFieldEditor:")) return false;
    NSWindow *window = outline ? outline->window() : nullptr;
    if (!window || !window->makeFirstResponder(window)) NSBeep();
    return true;
}

void AlbumViewController::setAlbumNameRecord(Album *album, const Ref<NSString> &name) {
    AlbumWriteTransaction write(album->imageDB());
    album->setName(name);
}

void AlbumViewController::outlineViewSetObjectValue(NSOutlineView *, const id &value, NSTableColumn *, const id &item) {
    if (kr_cast<AVSection>(item.get()) || !mNameWasEdited) return;
    mNameWasEdited = false;
    Album *album = asAlbum(item);
    auto *text = kr_cast<NSString>(value.get());
    if (AlbumView *view = albumView()) view->setDoingEdit(false);
    if (!album || !text) {
        std::fprintf(stderr, "problem in outlineView:setObjectValue: nil album or object\n");
        return;
    }
    Ref<Album> keep(album);
    Ref<NSString> old = album->name();
    if (NSUndoManager *manager = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        manager->registerUndo(this, [weak, old, keep] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_undoRedoChangeAlbumName(old, keep);
        });
    }
    setAlbumNameRecord(album, Ref<NSString>(text));
}

void AlbumViewController::_undoRedoChangeAlbumName(const Ref<NSString> &name, const Ref<Album> &album) {
    if (!album) return;
    Ref<NSString> current = album->name();
    if (NSUndoManager *manager = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        manager->registerUndo(this, [weak, current, album] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_undoRedoChangeAlbumName(current, album);
        });
    }
    setAlbumNameRecord(album.get(), name);
    if (AlbumView *view = albumView()) view->rebuild();
}

// ---- Moving

void AlbumViewController::moveAlbum(Album *album, NSInteger beforeIndex, Album *newParent) {
    if (album) moveAlbums({Ref<Album>(album)}, beforeIndex, nullptr, newParent);
}

void AlbumViewController::moveAlbums(const AVAlbums &albums, NSInteger beforeIndex, Album *beforeAlbum,
                                     Album *newParent) {
    AlbumMgr *mgr = mainAlbumMgr();
    AlbumView *view = albumView();
    if (albums.empty() || !mgr) return;
    Ref<AlbumViewController> keep(this);
    {
        AlbumWriteTransaction write(mainDB());
        if (beforeIndex == -1) beforeIndex = endIndexOfGroup(kUserCreatedGroup) + 1;
        Ref<Album> anchor(beforeAlbum ? beforeAlbum : view ? view->albumAtRow(beforeIndex) : nullptr);
        if (anchor) {
            Album *anchorParent = anchor->parent();
            if (anchorParent != newParent) anchor = nullptr;
        }
        for (const Ref<Album> &album : albums) {
            if (album.get() == newParent || album == anchor) continue;
            if (album->parent()) album->setParent(nullptr);
            else mgr->_removeAlbumRec(album.get());
            if (newParent) {
                std::vector<Ref<Album>> children = newParent->children();
                std::stable_sort(children.begin(), children.end(), [](const Ref<Album> &a, const Ref<Album> &b) {
                    return a->compareOrder(*b) == NSOrderedAscending;
                });
                int32_t order = 1;
                bool placed = false;
                for (const Ref<Album> &child : children) {
                    if (child == album) continue;
                    if (!placed && child == anchor) {
                        album->setOrder(order++);
                        placed = true;
                    }
                    child->setOrder(order++);
                }
                if (!placed) album->setOrder(order);
                album->setParent(newParent);
            } else {
                const std::vector<Ref<Album>> &list = mgr->albumList();
                auto at = anchor ? std::find(list.begin(), list.end(), anchor) : list.end();
                mgr->_addAlbum(album, size_t(at - list.begin()));
            }
        }
    }
    mgr->broadcastListChange(kAlbumListMoved, nullptr, true);
}

void AlbumViewController::_undoReorderAlbums(const AVAlbums &after, const AVAlbums &before, const Ref<Album> &selected) {
    if (NSUndoManager *manager = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        manager->registerUndo(this, [weak, after, before, selected] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_redoReorderAlbums(after, before, selected);
        });
    }
    AlbumView *view = albumView();
    if (view && (view->editedRow() != -1 || view->editedColumn() != -1) && view->window())
        view->window()->makeFirstResponder(view);
    if (AlbumMgr *mgr = mainAlbumMgr()) {
        AlbumWriteTransaction write(mainDB());
        mgr->setAlbumRecs(before);
    }
    if (view) view->rebuild();
    selectAlbum(selected.get());
}

void AlbumViewController::_redoReorderAlbums(const AVAlbums &after, const AVAlbums &before, const Ref<Album> &selected) {
    if (NSUndoManager *manager = undoManager()) {
        KRWeak<AlbumViewController> weak(this);
        manager->registerUndo(this, [weak, after, before, selected] {
            if (Ref<AlbumViewController> self = weak.strong()) self->_undoReorderAlbums(after, before, selected);
        });
    }
    AlbumView *view = albumView();
    if (AlbumMgr *mgr = mainAlbumMgr()) {
        AlbumWriteTransaction write(mainDB());
        mgr->setAlbumRecs(after);
    }
    if (view) view->rebuild();
    selectAlbum(selected.get());
}

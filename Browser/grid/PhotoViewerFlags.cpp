// Hidden, flagged and key photos: hiding and showing photos, flagging and
// unflagging them (the flagged-photos album), and the key photo of an
// event, a web album or a person; each an undoable command.
#include "Browser/grid/PhotoViewer.h"

#include <set>

#include "Album/Album.h"
#include "Album/AlbumKinds.h"
#include "Album/AlbumPublishing.h"
#include "Album/AlbumMgr.h"
#include "DB/DBDocument.h"
#include "DB/DBServices.h"
#include "DB/ImageDB.h"
#include "DB/OldArchiveRecords.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "model/KRHolders.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRRoll.h"
#include "model/KRSelectionList.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRViewController.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSIndexPath.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"

namespace {

constexpr uint32_t kFlaggedAlbumKey = 999035;

void postHiddenVisibilityChanged(PhotoViewer *grid) {
    NSNotificationCenter::defaultCenter()->postNotificationName("UserHiddenVisibilityChanged"_ns, grid->self());
}

void setActionName(NSUndoManager *undo, const char *key) {
    undo->setActionName(StringUtil::localizedString(NSString::stringWithUTF8String(key)));
}

ImageDB *libraryOf(KRPhotoInfo *photo) { return photo ? dynamic_cast<ImageDB *>(photo->database()) : nullptr; }

// Whether some selected cell's photo has (or lacks) the user-hidden flag.
bool someSelectedPhoto(PhotoViewer *grid, bool hidden) {
    UnsignedLongSet *set = grid->currentSelection();
    if (!set) return false;
    for (uint32_t i : set->values())
        if (ViewStruct *cell = grid->cellAtIndex(i); cell && cell->photo && cell->photo->isUserHidden() == hidden)
            return true;
    return false;
}

// The one selected cell's photo; null unless exactly one photo cell is selected.
KRPhotoInfo *onlySelectedPhoto(PhotoViewer *grid) {
    UnsignedLongSet *set = grid->currentSelection();
    if (!set || set->count() != 1) return nullptr;
    ViewStruct *cell = grid->cellAtIndex(*set->values().begin());
    return cell && cell->kind == kViewStructPhoto ? cell->photo : nullptr;
}

// What an event animation moves when photos leave or join the grid: the
// photos whose event does not show its hidden photos, and, where the album
// keeps events together and events are shown, every other event of the
// library. False when no photo moves.
bool hiddenChangeAnimationKeys(PhotoViewer *grid, const KRPhotoList *photos, Ref<KeyMgr> *moving,
                               Ref<KeyMgr> *sliding) {
    ImageDB *db = grid->db();
    Album *album = grid->currentAlbum();
    if (!db || !album) return false;
    *moving = KeyMgr::keyMgr();
    std::set<uint32_t> ownEvents;
    for (int32_t i = 0, n = KRPhotoListCount(photos); i < n; ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        KRRoll *roll = photo ? photo->roll() : nullptr;
        if (!photo || (roll && roll->showHiddenPhotos())) continue;
        (*moving)->add(photo->key());
        ownEvents.insert(photo->eventKey());
    }
    if ((*moving)->count() == 0) return false;
    *sliding = nullptr;
    if (album->sortHonorRolls() != 0 && (grid->viewState() & kPVShowRolls)) {
        *sliding = KeyMgr::keyMgr();
        for (const auto &[key, roll] : db->rollsNoCopy())
            if (!ownEvents.count(key)) (*sliding)->add(key);
    }
    return true;
}

// The photos leave or join the grid: the cells are made again under the
// animation prepared for them.
void runHiddenChangeAnimation(PhotoViewer *grid, bool pauseInfo) {
    ArchiveControllerHost *host = grid->archiveController();
    if (pauseInfo && host)
        if (auto *panel = dynamic_cast<DBInfoPanel *>(host->infoController().get())) panel->pauseUpdating();
    ++grid->mDefeatKeepSelectionVisible;
    grid->resetAlbum();
    --grid->mDefeatKeepSelectionVisible;
    grid->startAnimateEvent();
}

void redrawCellOfPhoto(PhotoViewer *grid, KRPhotoInfo *photo) {
    if (ViewStruct *cell = grid->cellAtIndex(grid->indexOfPhoto(photo)))
        grid->setNeedsDisplayInRect(NSInsetRect(cell->frameRect, -2, -2));
}

NewFaceDetector *facesOf(ImageDB *db) {
    auto *faces = db ? dynamic_cast<ImageDBFaceDetector *>(db->faceDetector()) : nullptr;
    return faces ? faces->detector() : nullptr;
}

}  // namespace

KR_METHODS(PhotoViewer) {
    cls.addMethod("hideUserHiddenPhotos:", &PhotoViewer::hideUserHiddenPhotos);
    cls.addMethod("showUserHiddenPhotos:", &PhotoViewer::showUserHiddenPhotos);
    cls.addMethod("addSelectedPhotosToShelf:", &PhotoViewer::addSelectedPhotosToShelf);
    cls.addMethod("removeSelectedPhotosFromShelf:", &PhotoViewer::removeSelectedPhotosFromShelf);
    cls.addMethod("clearShelf:", &PhotoViewer::clearShelf);
    cls.addMethod("makePhotoEventKey:", &PhotoViewer::makePhotoEventKey);
}

NSUndoManager *PhotoViewer::documentUndoManager() const {
    if (mArchiveController)
        if (NSWindow *w = mArchiveController->documentWindow()) return w->undoManager();
    return window() ? window()->undoManager() : nullptr;
}

Album *PhotoViewer::flaggedAlbum() const {
    return mgCurrentDB ? dynamic_cast<Album *>(mgCurrentDB->albumForKey(kFlaggedAlbumKey)) : nullptr;
}

// ---- Hide and show

bool PhotoViewer::_canShowUserHiddenPhotos() { return !_eaAnimating && someSelectedPhoto(this, true); }

bool PhotoViewer::_canHideUserHiddenPhotos() { return !_eaAnimating && someSelectedPhoto(this, false); }

void PhotoViewer::hideUserHiddenPhotos(const id &) {
    ImageDB *db = mgCurrentDB.get();
    if (_eaAnimating || !db) return;
    KRSelectionList *before = retrieveSelection();
    if (mArchiveController && mArchiveController->currentDisplay()) mArchiveController->currentDisplay()->dismissMagnifier();
    const bool shown = userHiddenVisible();
    bool disappear = false, animate = false;
    if (!shown) {
        KRPhotoList *selected = KRSelectionListNewPhotoList(before, false, 0, false);
        Ref<KeyMgr> fadeOut, postSlide;
        if (hiddenChangeAnimationKeys(this, selected, &fadeOut, &postSlide)) {
            prepAnimateEventWithFadeOutKeys(fadeOut, nullptr, nullptr, postSlide, nullptr);
            animate = true;
        }
        KRPhotoListDelete(selected);
    }
    KRPhotoList *changed = KRPhotoListNew();
    PVRectList redraw;
    db->beginWriteTransaction();
    for (int32_t i = KRSelectionListCount(before) - 1; i >= 0; --i) {
        KRSelectable *s = KRSelectionListSelectableAtIndex(before, i);
        if (!s || s->selectableKind() != kKRSelectablePhoto) continue;
        auto *photo = static_cast<KRPhotoInfo *>(s);
        if (photo->isUserHidden()) continue;
        KRRoll *roll = photo->roll();
        if (!shown && !(roll && roll->showHiddenPhotos())) disappear = true;
        photo->setUserHidden(true, true);
        if (ViewStruct *cell = shown ? cellAtIndex(indexOfPhoto(photo)) : nullptr)
            redraw.push_back(NSInsetRect(cell->frameRect, -2, -2));
        KRPhotoListAddPhoto(changed, photo);
    }
    PhotoViewerInvalidateRects(redraw, this);
    db->endTransaction();
    postHiddenVisibilityChanged(this);
    if (NSUndoManager *undo = documentUndoManager()) {
        Ref<PLHolder> photos = PLHolder::holdNoCopy(changed);
        Ref<SLHolder> oldSel = SLHolder::holdNoCopy(before);
        Ref<SLHolder> newSel = SLHolder::holdNoCopy(retrieveSelection());
        Ref<PhotoViewer> self(this);
        undo->registerUndo(this, [self, photos, oldSel, newSel, undo] {
            self->_undoRedoShowHidePhotos(photos, oldSel, newSel, undo);
        });
        setActionName(undo, "HidePhotosMenuItem");
    } else {
        KRPhotoListDelete(changed);
        KRSelectionListDelete(before);
    }
    // The photos leave the grid: its cells are made again.
    if (animate) runHiddenChangeAnimation(this, true);
    else if (disappear) setNeedsRebuild(true);
}

void PhotoViewer::showUserHiddenPhotos(const id &) {
    ImageDB *db = mgCurrentDB.get();
    if (_eaAnimating || !db) return;
    KRSelectionList *before = retrieveSelection();
    if (mArchiveController && mArchiveController->currentDisplay()) mArchiveController->currentDisplay()->dismissMagnifier();
    const bool shown = userHiddenVisible();
    bool appear = false, animate = false;
    KRPhotoList *photos = KRSelectionListNewPhotoList(before, false, 1, false);
    if (!shown) {
        Ref<KeyMgr> fadeIn, preSlide;
        if (hiddenChangeAnimationKeys(this, photos, &fadeIn, &preSlide)) {
            prepAnimateEventWithFadeOutKeys(nullptr, fadeIn, preSlide, nullptr, nullptr);
            animate = true;
        }
    }
    PVRectList redraw;
    db->beginWriteTransaction();
    for (int32_t i = KRPhotoListCount(photos) - 1; i >= 0; --i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(photos, i);
        if (!photo || !photo->isUserHidden()) {
            KRPhotoListRemoveAtIndex(photos, i);
            continue;
        }
        KRRoll *roll = photo->roll();
        if (!shown && !(roll && roll->showHiddenPhotos())) appear = true;
        photo->setUserHidden(false, true);
        if (ViewStruct *cell = shown ? cellAtIndex(indexOfPhoto(photo)) : nullptr)
            redraw.push_back(NSInsetRect(cell->frameRect, -2, -2));
    }
    PhotoViewerInvalidateRects(redraw, this);
    db->endTransaction();
    postHiddenVisibilityChanged(this);
    if (NSUndoManager *undo = documentUndoManager()) {
        Ref<PLHolder> held = PLHolder::hold(photos);
        Ref<SLHolder> oldSel = SLHolder::hold(before);
        KRSelectionList *after = retrieveSelection();
        Ref<SLHolder> newSel = SLHolder::hold(after);
        KRSelectionListDelete(after);
        Ref<PhotoViewer> self(this);
        undo->registerUndo(this, [self, held, oldSel, newSel, undo] {
            self->_undoRedoShowHidePhotos(held, oldSel, newSel, undo);
        });
        setActionName(undo, "ShowPhotosMenuItem");
    }
    KRPhotoListDelete(photos);
    KRSelectionListDelete(before);
    if (animate) runHiddenChangeAnimation(this, false);
    else if (appear) setNeedsRebuild(true);
}

void PhotoViewer::_undoRedoShowHidePhotos(const Ref<PLHolder> &photos, const Ref<SLHolder> &oldSelection,
                                          const Ref<SLHolder> &newSelection, NSUndoManager *undo) {
    if (undo) {
        Ref<PhotoViewer> self(this);
        undo->registerUndo(this, [self, photos, oldSelection, newSelection, undo] {
            self->_undoRedoShowHidePhotos(photos, newSelection, oldSelection, undo);
        });
    }
    KRPhotoList *list = photos ? photos->photoList() : nullptr;
    if (KRPhotoListCount(list) == 0) return;
    ImageDB *db = libraryOf(KRPhotoListPhotoAtIndex(list, 0));
    if (!db) return;
    db->beginWriteTransaction();
    for (int32_t i = 0, n = KRPhotoListCount(list); i < n; ++i)
        if (KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(list, i)) {
            photo->setUserHidden(!photo->isUserHidden(), true);
            redrawCellOfPhoto(this, photo);
        }
    db->endTransaction();
    postHiddenVisibilityChanged(this);
    if (!userHiddenVisible()) setNeedsRebuild(true);
    // Still the selection the command left: the one before it comes back.
    const KRSelectionList *held = newSelection ? newSelection->selectionList() : nullptr;
    KRSelectionList *now = retrieveSelection();
    bool same = KRSelectionListCount(now) == KRSelectionListCount(held);
    for (int32_t i = 0, n = KRSelectionListCount(held); same && i < n; ++i)
        same = KRSelectionListContains(now, KRSelectionListSelectableAtIndex(held, i));
    KRSelectionListDelete(now);
    if (same && oldSelection) installSelection(oldSelection->selectionList());
}

// ---- Flagged photos

void PhotoViewer::addSelectedPhotosToShelf(const id &) { shelveSelectedPhotos(true); }

void PhotoViewer::removeSelectedPhotosFromShelf(const id &) { shelveSelectedPhotos(false); }

void PhotoViewer::shelveSelectedPhotos(bool add) {
    ImageDB *db = mgCurrentDB.get();
    if (!db || !mCurrentSelection) return;
    Album *flagged = flaggedAlbum();
    KRPhotoList *collected = KRPhotoListNew();
    PVRectList redraw;
    db->beginWriteTransaction();
    for (uint32_t i : mCurrentSelection->values()) {
        ViewStruct *cell = cellAtIndex(i);
        if (!cell) continue;
        if (add)
            cell->state |= kViewStateFlagged;
        else
            cell->state &= uint16_t(~kViewStateFlagged);
        if (flagged && cell->photo) {
            const uint32_t key = cell->photo->key();
            if (add ? flagged->addPhoto(key, true) : flagged->removePhoto(key)) KRPhotoListAddPhoto(collected, cell->photo);
        }
        redraw.push_back(NSInsetRect(cell->frameRect, -2, -2));
    }
    PhotoViewerInvalidateRects(redraw, this);
    db->endTransaction();
    if (NSUndoManager *undo = documentUndoManager()) {
        Ref<PLHolder> held = PLHolder::hold(collected);
        Ref<PhotoViewer> self(this);
        undo->registerUndo(this, [self, held, add, undo] { self->_undoRedoShelfPhotos(held, add, undo); });
        setActionName(undo, add ? "FlagPhotos" : "UnflagPhotos");
    }
    KRPhotoListDelete(collected);
    callUpdateStatus();
}

void PhotoViewer::_undoRedoShelfPhotos(const Ref<PLHolder> &photos, bool add, NSUndoManager *undo) {
    if (undo) {
        Ref<PhotoViewer> self(this);
        undo->registerUndo(this, [self, photos, add, undo] { self->_undoRedoShelfPhotos(photos, !add, undo); });
    }
    KRPhotoList *list = photos ? photos->photoList() : nullptr;
    if (KRPhotoListCount(list) == 0) return;
    ImageDB *db = libraryOf(KRPhotoListPhotoAtIndex(list, 0));
    Album *flagged = db ? dynamic_cast<Album *>(db->albumForKey(kFlaggedAlbumKey)) : nullptr;
    if (!flagged) return;
    db->beginWriteTransaction();
    for (int32_t i = 0, n = KRPhotoListCount(list); i < n; ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(list, i);
        if (!photo) continue;
        // add: the command had added the photos, so they leave again.
        if (add)
            flagged->removePhoto(photo->key());
        else
            flagged->addPhoto(photo->key(), true);
        if (ViewStruct *cell = cellAtIndex(indexOfPhoto(photo))) {
            if (add)
                cell->state &= uint16_t(~kViewStateFlagged);
            else
                cell->state |= kViewStateFlagged;
            setNeedsDisplayInRect(NSInsetRect(cell->frameRect, -2, -2));
        }
    }
    db->endTransaction();
    callUpdateStatus();
}

void PhotoViewer::clearShelf(const id &) {
    ImageDB *db = mgCurrentDB.get();
    Album *flagged = flaggedAlbum();
    if (!db || !flagged) return;
    db->beginWriteTransaction();
    KRPhotoList *all = flagged->unsortedArray();
    std::vector<Key> keys;
    for (int32_t i = 0, n = KRPhotoListCount(all); i < n; ++i) {
        KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(all, i);
        if (!photo) continue;
        keys.push_back(photo->key());
        if (ViewStruct *cell = cellAtIndex(indexOfPhoto(photo))) {
            cell->state &= uint16_t(~kViewStateFlagged);
            setNeedsDisplayInRect(NSInsetRect(cell->frameRect, -2, -2));
        }
    }
    flagged->removeWithArray(keys);
    KRPhotoListDelete(all);
    db->endTransaction();
}

void PhotoViewer::addToShelf(KRPhotoInfo *photo) {
    ImageDB *db = mCurrentAlbum ? mCurrentAlbum->imageDB() : nullptr;
    if (!db || !photo) return;
    db->beginWriteTransaction();
    KRSelectionList *kept = retrieveSelection();
    updateUIToInfo(photo);
    shelveSelectedPhotos(true);
    installSelection(kept);
    KRSelectionListDelete(kept);
    db->endTransaction();
}

void PhotoViewer::removeFromShelf(KRPhotoInfo *photo) {
    ImageDB *db = mCurrentAlbum ? mCurrentAlbum->imageDB() : nullptr;
    if (!db || !photo) return;
    db->beginWriteTransaction();
    KRSelectionList *kept = retrieveSelection();
    updateUIToInfo(photo);
    shelveSelectedPhotos(false);
    installSelection(kept);
    KRSelectionListDelete(kept);
    db->endTransaction();
}

// ---- Key photos

void PhotoViewer::makePhotoEventKey(const id &) {
    if (mCurrentAlbum && mCurrentAlbum->isPeopleDetailAlbum(false))
        setPersonKeyPhotoToSelectedPhoto();
    else
        setEventKeyPhotoToSelectedPhoto();
}

void PhotoViewer::setEventKeyPhotoToSelectedPhoto() {
    ImageDB *db = mgCurrentDB.get();
    KRPhotoInfo *photo = onlySelectedPhoto(this);
    if (!db || !photo) return;
    NSUndoManager *undo = documentUndoManager();
    Ref<PhotoViewer> self(this);
    db->beginWriteTransaction();
    Album *represented = mCurrentAlbum ? mCurrentAlbum->representedAlbum() : nullptr;
    if (AlbumPublication *web = represented ? represented->publication() : nullptr) {
        if (!photo->isUserHidden()) {
            Ref<Album> album(represented);
            Ref<NSString> oldUID = web->keyPhotoUID(), newUID = photo->uid();
            if (undo) {
                undo->registerUndo(this, [self, album, oldUID, newUID, undo] {
                    self->_undoRedoMakeKeyPhotoForAlbum(album, oldUID, newUID, undo);
                });
                setActionName(undo, "MakeKeyPhotoMenuItem");
            }
            web->setKeyPhotoUID(newUID);
        }
    } else if (KRRoll *roll = db->rollForKey(photo->eventKey())) {
        if (KRPhotoInfo *old = roll->effectiveKeyPhoto(); old && undo) {
            Ref<RollHolder> holder = RollHolder::hold(roll);
            Ref<KRPhotoObjCProxy> oldProxy = KRPhotoObjCProxy::proxyWithPhotoInfo(old);
            Ref<KRPhotoObjCProxy> newProxy = KRPhotoObjCProxy::proxyWithPhotoInfo(photo);
            undo->registerUndo(this, [self, holder, oldProxy, newProxy, undo] {
                self->_undoRedoMakeKeyPhotoForRoll(holder, oldProxy, newProxy, undo);
            });
            setActionName(undo, "MakeKeyPhotoMenuItem");
        }
        roll->setKeyPhotoKey(photo->key());
    }
    db->endTransaction();
}

void PhotoViewer::setPersonKeyPhotoToSelectedPhoto() {
    ImageDB *db = mgCurrentDB.get();
    KRPhotoInfo *photo = onlySelectedPhoto(this);
    auto *mgr = db && db->document() ? dynamic_cast<AlbumMgr *>(db->document()->albumMgr()) : nullptr;
    NewFaceDetector *faces = facesOf(db);
    if (!photo || !mgr || !faces || !mCurrentAlbum) return;
    Ref<DBKeyMgr> persons = mgr->personKeysInDetailAlbum(mCurrentAlbum.get());
    if (!persons || persons->count() != 1) return;
    const int32_t person = int32_t(persons->keyAtIndex(0));
    db->beginWriteTransaction();
    Ref<NSIndexPath> current = faces->keyImageKeyForFaceKey(person, nullptr);
    const uint32_t oldKey = current && current->length() > 0 ? uint32_t(current->indexAtPosition(0)) : 0;
    const uint32_t newKey = photo->key();
    faces->setKeyImageKey(newKey, person);
    if (NSUndoManager *undo = documentUndoManager()) {
        Ref<PhotoViewer> self(this);
        Ref<ImageDB> library(db);
        undo->registerUndo(this, [self, person, oldKey, newKey, library, undo] {
            self->_undoRedoSetPersonKeyPhotoForPerson(person, oldKey, newKey, library, undo);
        });
        setActionName(undo, "MakeKeyPhotoMenuItem");
    }
    if (NSView *header = peopleDetailHeaderView()) header->setNeedsDisplay(true);
    db->endTransaction();
}

void PhotoViewer::_undoRedoMakeKeyPhotoForRoll(const Ref<RollHolder> &roll, const Ref<KRPhotoObjCProxy> &oldPhoto,
                                               const Ref<KRPhotoObjCProxy> &newPhoto, NSUndoManager *undo) {
    if (undo) {
        Ref<PhotoViewer> self(this);
        undo->registerUndo(this, [self, roll, oldPhoto, newPhoto, undo] {
            self->_undoRedoMakeKeyPhotoForRoll(roll, newPhoto, oldPhoto, undo);
        });
        setActionName(undo, "MakeKeyPhotoMenuItem");
    }
    KRRoll *event = roll ? roll->roll() : nullptr;
    KRPhotoInfo *photo = oldPhoto ? oldPhoto->photoInfo() : nullptr;
    ImageDB *db = event ? dynamic_cast<ImageDB *>(event->database()) : nullptr;
    if (!db || !photo) return;
    db->beginWriteTransaction();
    event->setKeyPhotoKey(photo->key());
    db->endTransaction();
}

void PhotoViewer::_undoRedoMakeKeyPhotoForAlbum(const Ref<Album> &album, const Ref<NSString> &oldPhotoUID,
                                                const Ref<NSString> &newPhotoUID, NSUndoManager *undo) {
    if (undo) {
        Ref<PhotoViewer> self(this);
        undo->registerUndo(this, [self, album, oldPhotoUID, newPhotoUID, undo] {
            self->_undoRedoMakeKeyPhotoForAlbum(album, newPhotoUID, oldPhotoUID, undo);
        });
        setActionName(undo, "MakeKeyPhotoMenuItem");
    }
    AlbumPublication *web = album ? album->publication() : nullptr;
    ImageDB *db = web ? album->imageDB() : nullptr;
    if (!db) return;
    db->beginWriteTransaction();
    web->setKeyPhotoUID(oldPhotoUID);
    db->endTransaction();
}

void PhotoViewer::_undoRedoSetPersonKeyPhotoForPerson(int32_t faceKey, uint32_t oldKeyImageKey, uint32_t newKeyImageKey,
                                                      const Ref<ImageDB> &db, NSUndoManager *undo) {
    if (undo) {
        Ref<PhotoViewer> self(this);
        undo->registerUndo(this, [self, faceKey, oldKeyImageKey, newKeyImageKey, db, undo] {
            self->_undoRedoSetPersonKeyPhotoForPerson(faceKey, newKeyImageKey, oldKeyImageKey, db, undo);
        });
        setActionName(undo, "MakeKeyPhotoMenuItem");
    }
    NewFaceDetector *faces = facesOf(db.get());
    if (!faces) return;
    db->beginWriteTransaction();
    faces->setKeyImageKey(oldKeyImageKey, faceKey);
    db->endTransaction();
    if (NSView *header = peopleDetailHeaderView()) header->setNeedsDisplay(true);
}

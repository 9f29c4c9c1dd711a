// The edit mode controller organising the photo it shows (stacks, flags,
// hiding, the trash) with undo, choosing the photo that takes the place of
// one that leaves, following the library's changes, and the small hooks of
// the main window.
#include "Edit/Views/EditArchiveHost.h"
#include "Edit/Views/EditMgr.h"
#include "ui/hud/widgets/HUDSliders.h"

#include "Album/Album.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Edit/EditFilter.h"
#include "Utils/StringUtil.h"
#include "model/KRPhotoInfo.h"
#include "model/KRStack.h"
#include "platform/AppKit/NSSlider.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/ArchiveControllerHost.h"

#include <cmath>

namespace {

ImageDB *dbOf(Album *album) { return album ? album->imageDB() : nullptr; }

// One write transaction of the library around the change.
void inWriteTransaction(ImageDB *db, const std::function<void()> &change) {
    if (!db) return change();
    db->beginWriteTransaction();
    change();
    db->endTransaction();
}

EditArchiveHost *editHost(ImportArchiveController *c) { return dynamic_cast<EditArchiveHost *>(c); }

// Marks the photo hidden or shown. The album's visible list is cached and a
// hidden mark alone does not drop it, so the album is told its contents
// changed: the strip's rebuild then leaves a hidden photo out.
void markHidden(Album *album, KRPhotoInfo *photo, bool hidden) {
    inWriteTransaction(dbOf(album), [&] {
        photo->setUserHidden(hidden, true);
        if (album) album->contentsChanged(true);
    });
}
}  // namespace

NSUndoManager *EditMgr::documentUndo() { return KRViewController::undoManager(); }

// -- Stacks

void EditMgr::openStackAction(const id &) {
    KRPhotoInfo *photo = currentPhoto();
    Album *album = currentAlbum();
    if (!photo || !album) return;
    KRPhotoList *secondary = mThumbView ? mThumbView->secondarySelectedPhotos() : nullptr;
    inWriteTransaction(dbOf(album), [&] { album->setStackOpen(true, photo); });
    selectPhoto(photo, secondary);
    KRPhotoListDelete(secondary);
}

void EditMgr::closeStackAction(const id &) {
    KRPhotoInfo *photo = currentPhoto();
    Album *album = currentAlbum();
    KRStack *stack = KRPhotoInfo::isValid(photo) ? photo->stack() : nullptr;
    if (!photo || !album || !stack) return;
    KRPhotoInfo *key = stack->keyPhoto();
    KRPhotoList *secondary = mThumbView ? mThumbView->secondarySelectedPhotos() : nullptr;
    inWriteTransaction(dbOf(album), [&] { album->setStackOpen(false, photo); });
    selectPhoto(key, secondary);
    KRPhotoListDelete(secondary);
    if (key && key != currentPhoto()) {
        replaceEditForPhoto(key, album, mCurrentEditIndex, 0);
        layoutViews();
    }
}

// -- Flags

void EditMgr::changeShelf(bool add) {
    KRPhotoInfo *photo = currentPhoto();
    ImageDB *db = dbOf(currentAlbum());
    auto *shelf = db ? dynamic_cast<Album *>(db->albumForKey(kShelfAlbumKey)) : nullptr;
    if (!photo || !shelf) return;
    bool changed = false;
    inWriteTransaction(db, [&] {
        if (add) {
            changed = shelf->addPhoto(photo->key(), true);
        } else if (shelf->containsPhoto(photo)) {
            shelf->remove(photo);
            changed = true;
        }
    });
    if (changed) {
        NSUndoManager *undo = documentUndo();
        if (undo) {
            std::vector<KRPhotoInfo *> held{photo};
            Ref<EditMgr> self(this);
            undo->registerUndo(this, [self, held, add, undo] { self->_undoRedoShelfPhotos(held, add, undo); });
            undo->setActionName(NSLocalizedString(add ? "FlagPhotos"_ns : "UnflagPhotos"_ns, nullptr));
        }
    }
    rebuildView(nullptr);
}

void EditMgr::_undoRedoShelfPhotos(const std::vector<KRPhotoInfo *> &photos, bool wasAdded, NSUndoManager *undo) {
    Ref<EditMgr> self(this);
    if (undo) undo->registerUndo(this, [self, photos, wasAdded, undo] { self->_undoRedoShelfPhotos(photos, !wasAdded, undo); });
    ImageDB *db = photos.empty() ? nullptr : dynamic_cast<ImageDB *>(photos.front()->database());
    auto *shelf = db ? dynamic_cast<Album *>(db->albumForKey(kShelfAlbumKey)) : nullptr;
    if (shelf)
        inWriteTransaction(db, [&] {
            for (KRPhotoInfo *p : photos)
                if (wasAdded) shelf->remove(p);
                else shelf->addPhoto(p->key(), true);
        });
    rebuildView(nullptr);
}

// -- Hiding

KRPhotoInfo *EditMgr::replacementAfter(KRPhotoInfo *from) {
    KRPhotoInfo *start = currentPhoto(), *photo = from;
    int32_t bound = KRPhotoListCount(visiblePhotos());
    for (int32_t walked = 0; walked < bound; ++walked) {
        photo = infoAfterOnScreenImage(photo);
        if (!photo || photo == start) return nullptr;
        if (!photoIsHidden(photo) && !photoIsACurrentPhoto(photo)) return photo;
    }
    return nullptr;
}

void EditMgr::changeHidden(bool hide) {
    KRPhotoInfo *photo = currentPhoto();
    if (!photo) return;
    if (hide) mPhotoInfoAfterDelete = mThumbView && mThumbView->count() > editCount() ? replacementAfter(photo) : nullptr;
    if (NSUndoManager *undo = documentUndo()) {
        Ref<EditMgr> self(this);
        undo->registerUndo(this, [self, photo, hide, undo] { self->_undoRedoHiddenPhotos(photo, hide, undo); });
        undo->setActionName(NSLocalizedString(hide ? "HidePhotosMenuItem"_ns : "ShowPhotosMenuItem"_ns, nullptr));
    }
    markHidden(currentAlbum(), photo, hide);
    _hiddenVisibilityChanged(nullptr);
}

void EditMgr::_undoRedoHiddenPhotos(KRPhotoInfo *photo, bool show, NSUndoManager *undo) {
    Ref<EditMgr> self(this);
    if (undo) undo->registerUndo(this, [self, photo, show, undo] { self->_undoRedoHiddenPhotos(photo, !show, undo); });
    markHidden(currentAlbum(), photo, !show);
    _hiddenVisibilityChanged(nullptr);
}

void EditMgr::toggleShowHiddenPhotos(const id &sender) {
    if (auto *host = editHost(KRViewController::controller())) host->toggleShowHiddenPhotos(sender);
}

// The container that shows the leaving photo is current: it takes the
// chosen replacement, or the next photo after the leaving one.
bool EditMgr::replaceLeaving(KRPhotoInfo *leaving) {
    KRPhotoInfo *next = mPhotoInfoAfterDelete ? mPhotoInfoAfterDelete : replacementAfter(leaving);
    if (!next || next == currentPhoto()) return false;
    replaceEditForPhoto(next, currentAlbum(), mCurrentEditIndex, 0);
    updatePanelsForEditChange();
    return true;
}

void EditMgr::_hiddenVisibilityChanged(NSNotification *) {
    bool showHidden = NSUserDefaults::standardUserDefaults()->boolForKey("ShowUserHidden"_ns);
    if (mThumbView) mThumbView->rebuildViewWithController(this, true);
    long n = mThumbView ? mThumbView->count() : 0;
    int32_t m = editCount();
    bool changed = false;
    for (int32_t i = m - 1; !showHidden && i >= 0; --i) {
        if (i >= editCount()) continue;
        KRPhotoInfo *photo = mPhotoGrid[size_t(i)]->edit()->currentInfo();
        if (!photo || !photo->isUserHidden()) continue;
        makeEditCurrent2(i);
        if (mCurrentEdit->hasPendingEdit()) mCurrentEdit->commitImageEdits();
        if (n >= m) changed |= replaceLeaving(photo);
        else if (m > 1 && n > 0) removeEditAtIndex(i), changed = true;
    }
    if (n == 0) {
        if (auto *host = editHost(KRViewController::controller())) host->showPhotos(id(this));
    } else {
        if (changed && editCount() > 0) {
            makeEditCurrent2(0);
            layoutViews();
        }
        updatePanelsForEditChange();
        if (mThumbView) mThumbView->rebuildViewWithController(this, true);
        updateThumbViewSelectionsForThumbView();
    }
    mPhotoInfoAfterDelete = nullptr;
}

// -- The trash and the library's changes

void EditMgr::deleteCurrentImage(bool toTrash) {
    KRPhotoInfo *photo = currentPhoto();
    mPhotoInfoAfterDelete =
        photo && mThumbView && mThumbView->count() > editCount() ? replacementAfter(photo) : nullptr;
    auto *host = editHost(KRViewController::controller());
    if (!host) return;
    if (toTrash) host->moveToTrash(id(this));
    else host->trashAction(id(this));
}

void EditMgr::infoReverted(KRPhotoInfo *photo) {
    for (auto &c : mPhotoGrid)
        if (c->edit()->currentInfo() == photo) c->edit()->currentPhotoDidRevert();
    refreshRAW();
    updateToolbarEnableState();
}

void EditMgr::imageRotated(KRImage *image, KRPhotoInfo *photo) {
    for (auto &c : mPhotoGrid) {
        if (c->edit()->currentInfo() != photo) continue;
        c->edit()->updateRotationForImage(image);
        if (c->editLayer()) c->editLayer()->quickResetBounds();
        c->edit()->displayImage();
    }
}

void EditMgr::infoDeleted(KRPhotoInfo *photo) {
    if (mThumbView) mThumbView->rebuildViewWithController(this, true);
    long n = mThumbView ? mThumbView->count() : 0;
    int32_t m = editCount(), i = -1;
    for (int32_t k = 0; k < m && i < 0; ++k)
        if (mPhotoGrid[size_t(k)]->edit()->currentInfo() == photo) i = k;
    if (i < 0) return updateThumbViewSelectionsForThumbView();
    makeEditCurrent2(i);
    bool layout = false;
    if (n >= m) {
        layout = replaceLeaving(photo);
    } else if (m >= 2) {
        removeEditAtIndex(i);
        if (i == editCount()) --i;
        layout = true;
    }
    makeEditCurrent2(i);
    if (layout) layoutViews();
    if (mThumbView) mThumbView->rebuildViewWithController(this, true);
    updatePanelsForEditChange();
    mPhotoInfoAfterDelete = nullptr;
    updateThumbViewSelectionsForThumbView();
}

// -- Hooks of the main window

// The zoom follows the size slider in use (the argument is not read).
void EditMgr::setSizeIncrement(double) {
    if (!mMainView) return;
    double lo = 0, hi = 0, value = 0;
    if (mInFullScreen) {
        if (!mZoomSlider) return;
        lo = mZoomSlider->minValue(), hi = mZoomSlider->maxValue(), value = mZoomSlider->floatValue();
    } else if (auto *slider = dynamic_cast<NSSlider *>(thumbnailSizer())) {
        lo = slider->minValue(), hi = slider->maxValue(), value = slider->doubleValue();
    } else {
        return;
    }
    double range = hi - lo;
    mMainView->setSizeIncrement(range > 0 ? (value - lo) / range : 0);
}

void EditMgr::updateSizer(double fraction) {
    NSControl *sizer = thumbnailSizer();
    if (sizer && std::isfinite(fraction)) {
        if (mInFullScreen && mZoomSlider) {
            mZoomSlider->setCurrentValue(float((double(mZoomSlider->maxValue()) - mZoomSlider->minValue()) * fraction));
        } else if (auto *slider = dynamic_cast<NSSlider *>(sizer)) {
            slider->setDoubleValue(fraction * (slider->maxValue() - slider->minValue()));
        }
        sizer->setNeedsDisplay(true);
    }
    if (mCurrentEdit) mCurrentEdit->updateNavigator();
}

Ref<NSString> EditMgr::updateStatus() {
    if (ArchiveControllerApplication *app = ArchiveControllerGetApplication(); app && app->isQuitting())
        return NSString::string();
    KRPhotoInfo *photo = currentPhoto();
    Album *album = currentAlbum();
    int32_t index = photo && album ? album->visibleIndexOfPhotoNoMovies(photo->key()) : -1;
    if (index < 0) return nullptr;
    uint64_t position = uint64_t(index) + 1, count = uint64_t(album->visibleStillPhotoCount());
    Ref<NSString> p = thousandSeparatorFormattedNumber(position), c = thousandSeparatorFormattedNumber(count);
    bool shortForm = (position > 9999 && count > 9999) || (position > 999 && count > 99999) || count > 999999;
    Ref<NSString> format = shortForm ? "#%1$@/%2$@"_ns : StringUtil::localizedFormatString("EditingPhoto"_ns, count);
    return NSString::stringWithFormat(format, p, c);
}

void EditMgr::magnifierIsClosing() {
    KRViewController::magnifierIsClosing();
    if (mCurrentEdit) mCurrentEdit->become_Active();
}

void EditMgr::toggleThumbView(const id &sender) {
    if (mInFullScreen) {
        if (mFullScreenController) mFullScreenController->toggleThumbView(sender);
        return;
    }
    if (NSWindow *w = window()) w->disableScreenUpdatesUntilFlush();
    auto *defaults = NSUserDefaults::standardUserDefaults().get();
    if (showingPlacardView()) {
        removePlacardViewWithAnimation(false);
        defaults->setBool(false, "ShowEditThumbnails"_ns);
    } else if (mThumbPlacard) {
        installPlacardView(mThumbPlacard.get(), KRPlacardSplitTop, false);
        if (mThumbView) mThumbView->scrollSelectedThumbToVisible();
        defaults->setBool(true, "ShowEditThumbnails"_ns);
    }
    if (NSWindow *w = window(); w && mMainView && mMainView->view()) w->makeFirstResponder(mMainView->view());
}

void EditMgr::_preheat() { EditFilter::loadQuartzAndCustomFilters(); }

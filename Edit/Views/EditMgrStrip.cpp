// The edit mode controller and its film strip: the grid of containers
// follows the strip's selection, the strip's marks follow the grid, and the
// strip order gives the neighbours of a photo.
#include "Edit/Views/EditMgr.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "Utils/KRLogger.h"
#include "Utils/PreferenceKeys.h"
#include "images/KROnscreenImageMgr.h"
#include "model/KRPhotoInfo.h"
#include "model/KRSelectionList.h"
#include "model/KRStack.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSException.h"
#include "ui/controls/ArchiveControllerHost.h"

namespace {
// The selection lists the strip hands out, deleted with the holder.
struct OwnedList {
    KRPhotoList *list;
    explicit OwnedList(KRPhotoList *l) : list(l) {}
    ~OwnedList() { KRPhotoListDelete(list); }
    OwnedList(const OwnedList &) = delete;
    OwnedList &operator=(const OwnedList &) = delete;
    KRPhotoInfo *first() const { return KRPhotoListCount(list) > 0 ? KRPhotoListPhotoAtIndex(list, 0) : nullptr; }
    bool contains(KRPhotoInfo *p) const { return KRPhotoListContains(list, p); }
};
}  // namespace

// -- Neighbours in the strip

KRPhotoList *EditMgr::visiblePhotos() const { return mThumbView ? mThumbView->visiblePhotos() : nullptr; }

// The walk stops at the first photo that is shown in the strip: not a
// photo object, without a stack, in a stack open in the album, or its key
// photo. It visits each photo of the list at most once, so a start that has
// left the list, among hidden members only, still ends (at the start's own
// place, or nil when no photo is shown).
KRPhotoInfo *EditMgr::stepOnScreenImage(KRPhotoInfo *photo, int32_t step, int32_t skip) {
    KRPhotoList *list = visiblePhotos();
    int32_t n = KRPhotoListCount(list);
    if (!photo || n == 0) return nullptr;
    Album *album = currentAlbum();
    int32_t i = KRPhotoListIndexOf(list, photo);
    if (skip) i = i + 1 >= n ? 0 : i + 1;
    for (int32_t visited = 0; visited < n; ++visited) {
        i = ((i + step) % n + n) % n;
        KRPhotoInfo *p = KRPhotoListPhotoAtIndex(list, i);
        KRStack *stack = KRPhotoInfo::isValid(p) ? p->stack() : nullptr;
        if (!KRPhotoInfo::isValid(p) || !stack || (album && album->isStackOpenForPhoto(p)) || stack->keyPhoto() == p)
            return p;
    }
    return nullptr;
}

KRPhotoInfo *EditMgr::infoAfterOnScreenImage(KRPhotoInfo *photo) { return stepOnScreenImage(photo, 1, 0); }
KRPhotoInfo *EditMgr::infoBeforeOnScreenImage(KRPhotoInfo *photo) { return stepOnScreenImage(photo, -1, 0); }
KRPhotoInfo *EditMgr::infoAfterAfterOnScreenImage(KRPhotoInfo *photo) { return stepOnScreenImage(photo, 1, 1); }

bool EditMgr::photoIsHidden(KRPhotoInfo *photo) {
    KRStack *stack = KRPhotoInfo::isValid(photo) ? photo->stack() : nullptr;
    Album *album = currentAlbum();
    return stack && album && !album->isStackOpenForPhoto(photo) && stack->keyPhoto() != photo;
}

int32_t EditMgr::indexOfOnScreenImage() {
    KRPhotoInfo *photo = mCurrentEdit ? mCurrentEdit->currentInfo() : nullptr;
    KRPhotoList *list = visiblePhotos();
    return photo && list ? KRPhotoListIndexOf(list, photo) : -1;
}

// -- Setting the strip from the grid

void EditMgr::selectThumbForPhotoInfo(KRPhotoInfo *photo) {
    if (!mThumbView) return;
    OwnedList selected(mThumbView->selectedPhotos());
    if (KRPhotoInfo *first = selected.first())
        mThumbView->setSelection(false, false, mThumbView->indexForPhotoInfo(first));
    mThumbView->selectPhotoInfo(photo, editCount() > 1);
}

void EditMgr::rebuildThumbView() {
    if (mThumbView) mThumbView->rebuildViewWithController(this, false);
}

void EditMgr::selectPhoto(KRPhotoInfo *photo, KRPhotoList *secondary) {
    if (!mThumbView) return;
    mThumbView->clearSelectionAndNotify(false);
    rebuildThumbView();
    bool mark = KRPhotoListCount(secondary) > 0;
    for (int32_t i = 0; i < KRPhotoListCount(secondary); ++i)
        mThumbView->selectPhotoInfo(KRPhotoListPhotoAtIndex(secondary, i), mark);
    mThumbView->selectPhotoInfo(photo, mark);
}

void EditMgr::updateThumbViewSelectionsForThumbView() {
    if (!mThumbView) return;
    auto add = [this](KRPhotoInfo *photo) {
        long index = mThumbView->exhaustiveIndexForPhotoInfo(photo);
        if (index >= 0) mThumbView->extendSelectionForIndex(index);
    };
    for (int32_t i = 0; i < editCount(); ++i)
        if (i != mCurrentEditIndex) add(mPhotoGrid[size_t(i)]->edit()->currentInfo());
    if (mCurrentEdit) add(mCurrentEdit->currentInfo());
}

void EditMgr::rebuildView(const id &) {
    if (!mImageMgr || mImageMgr->isProcessingDelete()) return;
    rebuildThumbView();
    updateThumbViewSelectionsForThumbView();
}

void EditMgr::albumChanged() {
    if (mThumbView) mThumbView->rebuildViewWithController(this, true);
    if (editCount() > 1) updateThumbViewSelectionsForThumbView();
    else selectThumbForPhotoInfo(mCurrentEdit ? mCurrentEdit->currentInfo() : nullptr);
}

void EditMgr::setCurrentPhoto(KRPhotoInfo *photo, Album *) {
    if (mCurrentEdit && mCurrentEdit->alreadyInEdit()) {
        thumbViewSelectionChanged(mThumbView.get(), -1, photo);
    } else {
        Album *album = currentAlbum();
        ImageDB *db = album ? album->imageDB() : nullptr;
        if (mThumbView && db) mThumbView->activateMessageReceiver(db->messageSender());
        rebuildThumbView();
        if (NSView *parent = parentView()) parent->display();
        pushNewSelectionToCurrentEdit(photo);
    }
    selectThumbForPhotoInfo(photo);
    refreshRAW();
}

KRPhotoInfo *EditMgr::currentPhoto() { return mCurrentEdit ? mCurrentEdit->currentInfo() : nullptr; }

// -- Reporting to the main window

KRSelectionList *EditMgr::retrieveSelection() {
    auto *list = new KRSelectionList;
    if (KRPhotoInfo *photo = currentPhoto()) list->insertSelectable(photo, false, 0);
    return list;
}

void EditMgr::installSelection(KRSelectionList *selection) { installSelection(selection, nullptr, nullptr, nullptr); }


void EditMgr::updateSelection() {
    if (auto *host = archive()) host->selectionChanged();
}

// -- Reacting to the strip

KRPhotoInfo *EditMgr::firstUnshown(KRPhotoList *list, bool lastWhenAllShown) const {
    KRPhotoInfo *last = nullptr;
    for (int32_t i = 0; i < KRPhotoListCount(list); ++i) {
        last = KRPhotoListPhotoAtIndex(list, i);
        if (!photoIsACurrentPhoto(last)) return last;
    }
    return lastWhenAllShown ? last : nullptr;
}

// Fewer photos selected than shown: containers whose photos left the
// selection go, from the last; then, when several still show one photo
// (a compare of a one-photo strip), the later ones go.
void EditMgr::removeUnselectedContainers(long n, KRPhotoList *all, Edit *&first) {
    auto remove = [&](int32_t k) {
        if (mPhotoGrid[size_t(k)]->edit() == first) first = nullptr;
        removeEditAtIndex(k);
    };
    int32_t k = editCount() - 1;
    while (n < editCount() && editCount() > 1 && k >= 0) {
        if (KRPhotoListContains(all, mPhotoGrid[size_t(k)]->edit()->currentInfo())) --k;
        else remove(k), k = editCount() - 1;
    }
    for (k = editCount() - 1; n < editCount() && editCount() > 1 && k > 0; --k) {
        KRPhotoInfo *photo = mPhotoGrid[size_t(k)]->edit()->currentInfo();
        for (int32_t j = 0; j < k; ++j)
            if (mPhotoGrid[size_t(j)]->edit()->currentInfo() == photo) {
                remove(k);
                break;
            }
    }
}

void EditMgr::fillFromSecondarySelection(long n, KRPhotoList *primary, KRPhotoList *secondary, Edit *&first,
                                         bool &changed) {
    if (mMainView) mMainView->prepareForAnimation(false);
    while (n > editCount() && editCount() <= 7) {
        KRPhotoInfo *photo = firstUnshown(secondary, false);
        if (!photo) break;
        addEditForPhoto(photo, currentAlbum());
        changed = true;
    }
    if (n > 8) {
        for (int32_t i = 0; i < KRPhotoListCount(secondary); ++i)
            if (KRPhotoInfo *p = KRPhotoListPhotoAtIndex(secondary, i); !photoIsACurrentPhoto(p))
                mThumbView->setSelection(false, false, mThumbView->indexForPhotoInfo(p));
        mThumbView->selectPhotoInfo(mCurrentEdit ? mCurrentEdit->currentInfo() : nullptr, editCount() > 1);
    }
    if (mCurrentEdit) mCurrentEdit->become_Active();
    if (n != editCount()) return;
    for (int32_t k = 0; k < editCount(); ++k) {
        mCurrentEdit = mPhotoGrid[size_t(k)]->edit();
        if (KRPhotoListContains(secondary, mCurrentEdit->currentInfo())) continue;
        if (mCurrentEdit == first) first = nullptr;
        replaceEditForPhoto(firstUnshown(secondary, true), currentAlbum(), k, 0);
    }
    OwnedList none(nullptr);
    KRPhotoInfo *primaryPhoto = KRPhotoListCount(primary) > 0 ? KRPhotoListPhotoAtIndex(primary, 0) : nullptr;
    Edit *shown = editEditingInfo(primaryPhoto);
    if (shown) makeEditCurrent(shown);
    else makeEditCurrent2(0);
    rebuildView(nullptr);
    layoutViews();
    changed = false;  // laid out
}

void EditMgr::thumbViewSelectionChanged(KRThumbView *, long, KRPhotoInfo *) {
    Edit *first = mCurrentEdit;
    if (mShiftKeyDown) {
        mShiftKeyDown = false;
        if (mCurrentEdit) {
            mCurrentEdit->setImageRenderModeWithRotate(true, true, true, true);
            mCurrentEdit->displayImage();
        }
    }
    if (!mThumbView) return;
    long n = mThumbView->countSelected();
    OwnedList primary(mThumbView->selectedPhotos()), secondary(mThumbView->secondarySelectedPhotos()),
        all(mThumbView->allSelectedPhotos());
    bool changed = false;
    if (n < editCount()) {
        mCurrentEdit = mPhotoGrid[0]->edit();
        size_t before = mPhotoGrid.size();
        removeUnselectedContainers(n, all.list, first);
        changed = mPhotoGrid.size() != before;
        KRPhotoInfo *wanted = primary.first();
        if (editCount() == 1 && wanted && mPhotoGrid[0]->edit()->currentInfo() != wanted) {
            KRLoggerLog("Edit"_ns, "thumbViewSelectionChanged"_ns, 3, "Edit/EditMgr", __LINE__,
                        "grid is 1 and seletion is not photo in edit"_ns);
            makeEditCurrent2(0);
            mCurrentEdit->setCurrentPhoto(wanted, nullptr);
        } else {
            makeEditCurrent2(0);
        }
        updatePanelsForEditChange();
    } else if (n > 1) {
        fillFromSecondarySelection(n, primary.list, secondary.list, first, changed);
    } else if (n == 1 && mCurrentEdit) {
        KRPhotoInfo *photo = primary.first();
        if (photo && photo != mCurrentEdit->currentInfo()) {
            if (first == mCurrentEdit) first = nullptr;
            replaceEditForPhoto(photo, currentAlbum(), mCurrentEditIndex, 0);
            mThumbView->selectPhotoInfo(photo, false);
            layoutViews();
        }
    }
    if (changed) layoutViews();
    updatePanelsForEditChange(first && first != mCurrentEdit ? first : nullptr);
}

// -- Replacing a container

void EditMgr::replaceEditForPhoto(KRPhotoInfo *photo, Album *album, int32_t index, int32_t direction) {
    if (index < 0 || index >= editCount())
        NSException::raise(NSInternalInconsistencyException, "EditMgr:replaceEditForPhoto index out of range");
    if (NSWindow *w = window()) w->disableScreenUpdatesUntilFlush();
    int32_t count = editCount();
    cancelFullLoad();
    Ref<KREditContainer> leaving = mPhotoGrid[size_t(index)];
    KREditPhotoLayerHost *oldLayer = leaving->editLayer();
    bool redEye = oldLayer && oldLayer->inRedeyeMode(), crop = oldLayer && oldLayer->inCropViewMode();
    Edit *old = leaving->edit();
    int32_t tag = old->lastManualConstrainTag(), ratio = old->lastManualConstrainRatio(),
            orientation = old->lastManualConstrainOrientation();
    bool animate = mPhotosBeingRemoved.empty() && canAnimateOnScreen();
    old->commitImageEdits();
    resetHUDControllers();
    if (animate) mPhotosBeingRemoved.push_back(leaving);
    int32_t side = count == 1 ? direction : 0;
    if (mMainView) mMainView->removeLayerAtIndex(index, true, side, animate);
    if (!animate) {
        if (mImageMgr && old->currentInfo()) mImageMgr->releaseLoadedImageForInfo(old->currentInfo(), NSZeroSize);
        old->release_Active();
    }
    mPhotoGrid.erase(mPhotoGrid.begin() + index);
    mCurrentEditIndex = index;
    mPhotoGrid.insert(mPhotoGrid.begin() + index, makeRef<KREditContainer>());
    KREditContainer *fresh = mPhotoGrid[size_t(index)].get();
    mCurrentEdit = fresh->edit();
    if (mThumbView) mThumbView->setDelegate(this);
    mCurrentEdit->setEditMgr(this);
    NSRect frame = mMainView ? mMainView->frameForPhotoAtIndex(index, count) : NSZeroRect;
    KREditPhotoLayerHost *layer = fresh->editLayer();
    if (layer) layer->setTargetBoundsSize(frame.size);
    mCurrentEdit->initializeWithRect(frame);
    if (crop && layer) {
        layer->setEditCropMode(true);
        layer->showCropUILayer(true);
        mCurrentEdit->setImageRenderModeWithRotate(true, false, true, true);
    }
    if (redEye && layer) layer->setRedeyeMode(true, false);
    mCurrentEdit->setLastManualConstrainTag(tag, ratio, orientation);
    mCurrentEdit->setCurrentPhoto(photo, loadedImageForInfo(photo, mCurrentEdit->cropSizeToFitSizeForInfo(photo)));
    if (mMainView) mMainView->addLayerAtIndex(index, true, side, NSZeroRect, animate);
    refreshRAW();
    preloadPrevNextOfInfo(photo);
    if (mImageMgr) mImageMgr->synchCache();
    updateSelection();
    updateToolbarEnableState();
}

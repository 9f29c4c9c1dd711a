// The edit mode controller entering with a selection, committing, leaving,
// and stepping from photo to photo with its direction bezels.
#include "Edit/Views/EditArchiveHost.h"
#include "Edit/Views/EditMgr.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "images/KROnscreenImageMgr.h"
#include "model/KRPhotoInfo.h"
#include "model/KRSelectionList.h"
#include "model/KRStack.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/controls/ActionIndicator.h"

// -- Entering with a selection

KRPhotoInfo *EditMgr::usablePhotoForItem(KRSelectionList *selection, int32_t i, int32_t n, int32_t added) {
    KRPhotoInfo *photo = nullptr;
    if (i < n) {
        KRSelectable *item = selection->selectableAtIndex(i);
        int32_t kind = item ? item->selectableKind() : 0;
        if (kind == kKRSelectablePhoto) {
            photo = static_cast<KRPhotoInfo *>(item);
        } else if (kind == kKRSelectableEvent || kind == kKRSelectableStack) {
            bool alone = n == 1 || (i == n - 1 && added == 0);
            auto *stack = static_cast<KRStack *>(item);
            if (!alone) return nullptr;
            photo = stack->count() > 0 ? stack->photoAtIndex(0) : nullptr;
        }
    }
    if (!photo || photo->isMovie()) {
        photo = nullptr;
        Album *album = currentAlbum();
        if (album && (n == 1 || (n == 0 && i == 0))) {
            std::vector<Key> stills = album->visibleStillPhotos();
            ImageDB *db = album->imageDB();
            if (!stills.empty() && db) photo = db->photoForKey(stills.front());
        }
    }
    return photo;
}

void EditMgr::installSelection(KRSelectionList *selection, NSArray *frames, NSImage *image, NSColor *color) {
    if (!selection) return;
    Album *album = currentAlbum();
    int32_t n = selection->count();
    if (mMainView) {
        mMainView->setTransitionStateToView(true, mGoFullScreenAfterInstall);
        mMainView->setBackgroundTransitionImage(image, image ? color : nullptr);
    }
    if (n > 8) n = 1;
    int32_t added = 0;
    // The library album and other computed albums hold no keys of their own: count what they show.
    const int32_t photos = album ? int32_t(album->photoKeys().size()) : 0;
    for (int32_t i = 0; editCount() <= 7 && (i < n || n == 0) && i < photos; ++i) {
        KRPhotoInfo *photo = usablePhotoForItem(selection, i, n, added);
        if (!photo || photoIsACurrentPhoto(photo)) continue;
        NSRect source = frames && NSUInteger(i) < frames->count()
                            ? NSRectFromString(kr_cast<NSString>(frames->objectAtIndex(NSUInteger(i))))
                            : NSZeroRect;
        bool single = (added == 0 && editCount() <= 1) || editCount() >= n;
        long stripIndex = -1;
        if (!single) {
            stripIndex = mThumbView ? mThumbView->exhaustiveIndexForPhotoInfo(photo) : -1;
            if (stripIndex < 0) continue;
        }
        if (single && mThumbView) {
            ImageDB *db = album->imageDB();
            if (db) mThumbView->activateMessageReceiver(db->messageSender());
            rebuildThumbView();
        }
        addEditForPhoto(photo, album, source);
        ++added;
        if (single) selectThumbForPhotoInfo(photo);
        else mThumbView->extendSelectionForIndex(stripIndex);
    }
    if (mGoFullScreenAfterInstall) {
        mGoFullScreenAfterInstall = false;
        switchToFullScreen();
    } else {
        layoutViews();
    }
    if (mCurrentEdit) mCurrentEdit->become_Active();
    if (mMainView) mMainView->setTransitionStateToView(false, false);
}

// -- Committing and leaving

void EditMgr::commitImageEdits() {
    if (mCurrentEdit) mCurrentEdit->commitImageEdits();
    exitToolbarEditModes(0);
    dismissHUDDialogue();
    closeAllPanels();
}

void EditMgr::notifyCommittedEdits() {
    Ref<EditMgr> self(this);
    KRPerformOnMainThread([self] { self->_notifyCommittedEditsMainThread(); }, true);
}

void EditMgr::_notifyCommittedEditsMainThread() {
    if (mDelegate) mDelegate->editMgrCommittedEditsForPhotoInfo(this, mCurrentEdit ? mCurrentEdit->currentPhoto() : nullptr);
}

void EditMgr::done(const id &) {
    if (mInFullScreen) switchFromFullScreenWithWait();
    commitImageEdits();
    if (auto *host = dynamic_cast<EditArchiveHost *>(KRViewController::controller())) host->showPhotos(id(this));
    setCurrentAlbum(nullptr);
}

// -- Stepping

// The walk goes at most once round the strip: it stops at its start, at a
// photo shown nowhere and not hidden, or after as many photos as the strip
// has (a start no longer in the strip, among photos all shown or hidden).
void EditMgr::stepImage(int32_t n, int32_t direction) {
    if (!mThumbView || !mCurrentEdit || mThumbView->count() <= editCount()) return;
    int32_t from = indexOfOnScreenImage();
    KRPhotoInfo *start = mCurrentEdit->currentInfo(), *photo = start;
    int32_t bound = KRPhotoListCount(visiblePhotos());
    for (int32_t k = 0; k < n && photo; ++k) {
        for (int32_t walked = 0; walked <= bound; ++walked) {
            photo = direction > 0 ? infoAfterOnScreenImage(photo) : infoBeforeOnScreenImage(photo);
            if (!photo || photo == start || (!photoIsHidden(photo) && !photoIsACurrentPhoto(photo))) break;
            if (walked == bound) photo = nullptr;
        }
    }
    if (!photo || photo == start) return;
    replaceEditForPhoto(photo, currentAlbum(), mCurrentEditIndex, direction);
    layoutViews();
    selectThumbForPhotoInfo(photo);
    updatePanelsForEditChange();
    actionIndicatorFromIndex(from, direction);
}

void EditMgr::nextImageToThe(int32_t direction) {
    if (direction < 1 || direction > 4) return;
    bool back = direction == 1 || direction == 3;
    int32_t step = 1;
    if (mInFullScreen) {
        bool vertical = direction == 1 || direction == 2;
        bool byRows = thumbWindowLocation() == 1 ? !vertical : vertical;
        step = byRows ? std::max(1, thumbWindowRows()) : 1;
    }
    if (back) previousImage(step);
    else nextImage(step);
}

void EditMgr::promoteImage() {
    if (!NSUserDefaults::standardUserDefaults()->boolForKey("MustConvinceVemoToSay"_ns)) return;
    if (editCount() < 2 || !mCurrentEdit) return;
    Edit *first = mPhotoGrid[0]->edit();
    if (first == mCurrentEdit) return;
    KRPhotoInfo *photo = mCurrentEdit->currentInfo();
    first->setCurrentPhoto(photo, loadedImageForInfo(photo, mCurrentEdit->cropSizeToFitSizeForInfo(photo)));
    nextImage();
}

void EditMgr::actionIndicatorFromIndex(int32_t from, int32_t direction) {
    NSWindow *w = window();
    NSEvent *event = w ? w->currentEvent() : nullptr;
    if (!event) return;
    int32_t now = indexOfOnScreenImage();
    int32_t last = KRPhotoListCount(visiblePhotos()) - 1;
    bool key = event->type() == NSKeyDown;
    bool forward = direction > 0;
    std::string name;
    if (from != -1 && now != -1 && (forward ? now < from : now > from)) name = forward ? "loopFromEnd" : "loopFromBeginning";
    else if (from != -1 && now == (forward ? last : 0)) name = key || mInFullScreen ? (forward ? "end" : "beginning") : "";
    else if (key && (forward ? mNeedForwardActionIndicator : mNeedReverseActionIndicator)) name = forward ? "right" : "left";
    mLastActionIndicator = name;
    if (!name.empty()) {
        Ref<NSImage> image = NSImage::imageNamed(NSString::stringWithUTF8String("bezel-" + name));
        NSView *view = mMainView ? mMainView->view() : nullptr;
        NSPoint centre = mInFullScreen || !view ? KRActionIndicatorPointOnMainScreen(0.25f)
                                                : KRActionIndicatorPointInView(view, 0.25f);
        if (image) KRShowActionIndicator(image, 1.5, centre, int(CGWindowLevelForKey(kCGStatusWindowLevelKey)), false);
    }
    mNeedForwardActionIndicator = !forward;
    mNeedReverseActionIndicator = forward;
}

bool EditMgr::stackMenuState(bool open) const {
    bool stripVisible = mInFullScreen ? isThumbWindowVisible() : const_cast<EditMgr *>(this)->showingPlacardView();
    KRPhotoInfo *photo = mCurrentEdit ? mCurrentEdit->currentInfo() : nullptr;
    if (!stripVisible || !KRPhotoInfo::isValid(photo) || !photo->stack()) return false;
    Album *album = const_cast<EditMgr *>(this)->currentAlbum();
    bool isOpen = album && album->isStackOpenForPhoto(photo);
    return open ? isOpen : !isOpen;
}

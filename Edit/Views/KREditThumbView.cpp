#include "Edit/Views/KREditThumbView.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "Edit/Views/EditMgr.h"
#include "model/KRPhotoInfo.h"
#include "model/KRStack.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KREditThumbView, KRThumbView)

namespace {
constexpr float kGutter = 10;
constexpr long kMostToggled = 15;  // more selected refuses a further toggle
}  // namespace

KREditThumbView::~KREditThumbView() {
    if (mVisiblePhotos) KRPhotoListDelete(mVisiblePhotos);
}

void KREditThumbView::refreshVisiblePhotos() {
    if (mVisiblePhotos) KRPhotoListDelete(mVisiblePhotos);
    mVisiblePhotos = nullptr;
    ImageDB *db = mOriginalAlbum ? mOriginalAlbum->imageDB() : nullptr;
    if (db) {
        std::vector<Key> keys = mOriginalAlbum->visibleStillPhotos();
        mVisiblePhotos = db->photosForKeys(std::vector<uint32_t>(keys.begin(), keys.end()));
    }
}

bool KREditThumbView::isShown(KRPhotoInfo *photo) const {
    KRStack *stack = KRPhotoInfo::isValid(photo) ? photo->stack() : nullptr;
    return !stack || mOriginalAlbum->isStackOpenForPhoto(photo) || stack->keyPhoto() == photo;
}

void KREditThumbView::rebuildViewWithController(KRViewController *controller, bool forced) {
    if (controller) mController = controller;
    KRThumbView::rebuildViewWithController(controller, forced);
    auto *mgr = dynamic_cast<EditMgr *>(mController);
    mOriginalAlbum = mgr ? mgr->currentAlbum() : mCurrentAlbum;
    mCurrentAlbum = mOriginalAlbum;
    refreshVisiblePhotos();
    mSelectionAnchor = mSelectionExtentStart = mSelectionExtentEnd = -1;
    clearThumbs();
    if (int32_t n = KRPhotoListCount(mVisiblePhotos); n > 0) {
        setThumbSizeInfo();
        for (int32_t i = 0; i < n; ++i) {
            KRPhotoInfo *photo = KRPhotoListPhotoAtIndex(mVisiblePhotos, i);
            if (!isShown(photo)) continue;
            Thumb t;
            t.photo = photo;
            thumbs()->append(t);
        }
    }
    layoutThumbs(false);
    setNeedsDisplay(true);
}

void KREditThumbView::setThumbSizeInfo() {
    mThumbGutter = kGutter;
    int rows = std::max(1, mRowsOrColumns);
    float c = std::floor((mIsVertical ? frame().size.width : frame().size.height) / float(rows));
    mThumbSize = c - 13;
    mThumbMaxSize = 2 * (c - 13);
    if (mIsVertical) mHeight = c + 20, mMaxHeight = 2 * (c + 20);
    else mWidth = c + 20, mMaxWidth = 2 * (c + 20);
}

void KREditThumbView::layoutThumbs(bool redraw) {
    refreshVisiblePhotos();
    float end = 0;
    if (KRPhotoListCount(mVisiblePhotos) > 0 && thumbs()) {
        int rows = std::max(1, mRowsOrColumns);
        setThumbSizeInfo();
        // Cells fill a line across the strip, `rows` at a time; each line is
        // as long along the strip as its longest cell.
        float cross = std::floor(crossLength(frame()) / float(rows));
        long n = thumbs()->count(), lineStart = 0;
        float along = 0, longest = 0;
        for (long i = 0; i < n; ++i) {
            Thumb *t = thumbs()->at(i);
            float length = pitch();
            if (mVariableWidth) {
                NSRect r = _calcThumbRect(t, mThumbSize, mThumbMaxSize, mFixedHeight);
                length = 2 * mThumbGutter + (mIsVertical ? r.size.height : r.size.width);
            }
            long slot = i - lineStart;
            NSRect cell = mIsVertical ? NSMakeRect(cross * float(slot), along, cross, length)
                                      : NSMakeRect(along, cross * float(slot), length, cross);
            t->frame = cell;
            longest = std::max(longest, length);
            if (slot + 1 == rows || i + 1 == n) {
                if (rows > 1)
                    for (long j = lineStart; j <= i; ++j) setAlongLength(thumbs()->at(j)->frame, longest);
                along += longest;
                longest = 0;
                lineStart = i + 1;
            }
        }
        end = along;
    }
    _sizeFrameWidthOrHeight(end);
    if (redraw) setNeedsDisplay(true);
    KRThumbView::layoutThumbs(redraw);
}

ImageDB *KREditThumbView::getImageDB() { return mOriginalAlbum ? mOriginalAlbum->imageDB() : nullptr; }

void KREditThumbView::_notifySelection(long index) {
    if (auto *d = delegateProtocol())
        d->thumbViewSelectionChanged(this, index,
                                     mVisiblePhotos ? KRPhotoListPhotoAtIndex(mVisiblePhotos, int32_t(index)) : nullptr);
}

bool KREditThumbView::extendSelectionForIndex(long i) {
    bool changed = false;
    KRPhotoList *secondary = secondarySelectedPhotos();
    int32_t secondaryCount = KRPhotoListCount(secondary);
    KRPhotoListDelete(secondary);
    long start = mSelectionExtentStart, end = mSelectionExtentEnd;
    if (getSecondarySelection(i) && secondaryCount == 2) {
        long other = i == start ? end : start;
        clearSelection(true, true, false);
        setSelection(true, other);
        changed = true;
    } else if (getSecondarySelection(i) && secondaryCount > 2) {
        if (i == start) {
            long next = i + 1;
            start = getNextSecondarySelection(true, &next) ? next : 0;
        }
        if (i == end) {
            long previous = i - 1;
            end = getPreviousSecondarySelection(true, &previous) ? previous : count() - 1;
        }
        changed = setSelection(false, false, i);
        mSelectionExtentStart = start, mSelectionExtentEnd = end;
    } else if (countSelected() > kMostToggled || getSecondarySelection(i)) {
        changed = false;
    } else {
        bool selected = getSelection(i);
        if (!(selected && i == start && i == end)) changed = setSelection(!selected, i);
        if (start < 0 || i < start) start = i;
        if (end < 0 || i > end) end = i;
        secondarySelectFrom(start, end, i);
    }
    if (countPrimarySelected() == 0 && countSecondarySelected() > 0) {
        long first = 0;
        while (first < count() && !getSecondarySelection(first)) ++first;
        if (Thumb *t = _thumbAtIndex(first)) selectPhotoInfo(t->photo, countSecondarySelected() > 1);
    }
    return changed;
}

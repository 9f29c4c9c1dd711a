#include "Edit/Views/KREditThumbView.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "Edit/Views/EditMgr.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "model/KRStack.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSRunLoop.h"
#include "support/Prefetch.h"
#include "ui/hud/windows/DisappearingWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

KR_DEFINE_CLASS(KREditThumbView, KRThumbView)
namespace {
constexpr float kGutter = 10;
constexpr long kMostToggled = 15;  // more selected refuses a further toggle
constexpr float kDragStart = 5;

// A layout that computes the cells' lengths again reads each photo's
// thumbnail size through three objects that lie wherever the library
// allocated them: the photo, its thumbnail image and the image's database
// record. A strip of ten thousand photos does not stay in a core's cache, so
// each cell computed brings in one link of that chain for records further
// on: the photo of the record three strides ahead, the thumbnail image of
// the record two strides ahead (its photo came in a stride ago) and the
// database record of the next stride's. By the time the layout reaches a
// record, its size is in the cache.
constexpr long kPrefetchStride = 12;

KRPhotoInfo *photoAt(const ThumbArray &thumbs, long index) {
    const Thumb *t = thumbs.at(index);
    return t ? t->photo : nullptr;
}

void prefetchThumbnailSizes(const ThumbArray &thumbs, long index) {
    SupportPrefetch(photoAt(thumbs, index + 3 * kPrefetchStride), sizeof(KRPhotoInfo));
    // Thumbnails are file images; for another kind the hint covers more than the image.
    if (KRPhotoInfo *photo = photoAt(thumbs, index + 2 * kPrefetchStride))
        SupportPrefetch(photo->image(kKRImageThumbnail), sizeof(KRFileImage));
    if (KRPhotoInfo *photo = photoAt(thumbs, index + kPrefetchStride))
        if (KRFileImage *file = photo->fileImage(kKRImageThumbnail)) SupportPrefetch(file->record(), sizeof(SqFileImage));
}

// Whether the list holds the library's photos of the keys, in their order
// (keys without a photo left out).
bool holdsPhotosOfKeys(const KRPhotoList *list, ImageDB *db, const std::vector<Key> &keys) {
    const std::vector<KRPhotoInfo *> &held = list->photos();
    size_t next = 0;
    for (Key key : keys) {
        KRPhotoInfo *photo = db->photoForKey(uint32_t(key));
        if (!photo) continue;
        if (next == held.size() || held[next] != photo) return false;
        ++next;
    }
    return next == held.size();
}
}  // namespace

KREditThumbView::~KREditThumbView() {
    if (mVisiblePhotos) KRPhotoListDelete(mVisiblePhotos);
}

// The list is read by position and walked, never searched by membership, so
// it keeps no membership index; a layout that finds the same photos again
// keeps the list it has.
void KREditThumbView::refreshVisiblePhotos() {
    ImageDB *db = mOriginalAlbum ? mOriginalAlbum->imageDB() : nullptr;
    if (!db) {
        if (mVisiblePhotos) KRPhotoListDelete(mVisiblePhotos);
        mVisiblePhotos = nullptr;
        return;
    }
    const std::vector<Key> keys = mOriginalAlbum->visibleStillPhotos();
    if (mVisiblePhotos && holdsPhotosOfKeys(mVisiblePhotos, db, keys)) return;
    std::vector<KRPhotoInfo *> photos;
    photos.reserve(keys.size());
    for (Key key : keys)
        if (KRPhotoInfo *photo = db->photoForKey(uint32_t(key))) photos.push_back(photo);
    KRPhotoList *list = KRPhotoListNew();
    list->setUsesMembershipIndex(false);
    list->appendPhotos(photos);
    if (mVisiblePhotos) KRPhotoListDelete(mVisiblePhotos);
    mVisiblePhotos = list;
}

// A layout reads each photo's thumbnail size and rotation only when the
// cell length it has for the thumb is not from the same photo at the same
// sizing and image geometry; most layouts read none.
void KREditThumbView::beginCellLengths() {
    const CellSizing sizing{mThumbSize, mThumbMaxSize, mThumbGutter, mFixedHeight, mIsVertical};
    const uint64_t generation = KRImageGeometryGeneration();
    if (!(sizing == mCellSizing) || generation != mCellGeneration) mCellLengths.clear();
    mCellSizing = sizing, mCellGeneration = generation;
    mCellLengths.resize(size_t(thumbs()->count()));
}

float KREditThumbView::cellLength(long index, const Thumb &thumb) {
    CellLength &cell = mCellLengths[size_t(index)];
    if (cell.length >= 0 && cell.photo == thumb.photo) return cell.length;
    prefetchThumbnailSizes(*thumbs(), index);
    NSRect r = _calcThumbRect(&thumb, mThumbSize, mThumbMaxSize, mFixedHeight);
    const float length = 2 * mThumbGutter + (mIsVertical ? r.size.height : r.size.width);
    cell = {thumb.photo, length};
    return length;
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
        if (mVariableWidth) beginCellLengths();
        for (long i = 0; i < n; ++i) {
            Thumb *t = thumbs()->at(i);
            float length = mVariableWidth ? cellLength(i, *t) : pitch();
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

void KREditThumbView::thumbChanged(const id &) {
    rebuildViewWithController(mController, false);
    if (auto *mgr = dynamic_cast<EditMgr *>(mController)) mgr->updateThumbViewSelectionsForThumbView();
}

// A plain click: a new single selection, the clicked photo made primary
// within a multiple selection, or nothing when it is primary already.
bool KREditThumbView::clickSelection(long i) {
    bool selected = getSelection(i), secondary = getSecondarySelection(i);
    if (!selected && !secondary && countSelected() <= 1) {
        bool changed = setSelectionFrom(i, i);
        mSelectionAnchor = i;
        return changed;
    }
    if (secondary && !selected) {
        bool changed = setSelection(true, i);
        secondarySelectFrom(mSelectionExtentStart, mSelectionExtentEnd, i);
        return changed;
    }
    if (selected) return false;
    KRPhotoList *primary = selectedPhotos();
    if (KRPhotoListCount(primary) > 0) setSelection(false, false, indexForPhotoInfo(KRPhotoListPhotoAtIndex(primary, 0)));
    KRPhotoListDelete(primary);
    setSelection(true, i);
    secondarySelectFrom(mSelectionExtentStart, mSelectionExtentEnd, i);
    _notifySelection(i);
    return false;
}

void KREditThumbView::trackForDrag(NSEvent *event, NSPoint start, long index) {
    NSWindow *w = window();
    if (!w) return;
    const unsigned long long mask = NSLeftMouseUpMask | NSLeftMouseDraggedMask;
    for (Ref<NSEvent> e = w->nextEventMatchingMask(mask, 0.2, NSEventTrackingRunLoopMode, true);;
         e = w->nextEventMatchingMask(mask, 0.2, NSEventTrackingRunLoopMode, true)) {
        if ((e && e->type() == NSLeftMouseUp) || (!e && !(NSEvent::pressedMouseButtons() & 1))) return;
        if (!e || e->type() != NSLeftMouseDragged) continue;
        NSPoint q = convertPoint(e->locationInWindow(), nullptr);
        if (std::fabs(q.x - start.x) >= kDragStart || std::fabs(q.y - start.y) >= kDragStart)
            return _dragSelection(event, index, true);
    }
}

void KREditThumbView::mouseDown(NSEvent *event) {
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    long i = thumbnailHitTest(p, true);
    if (i > -1) {
        unsigned long flags = event->modifierFlags();
        bool changed;
        if (flags & NSCommandKeyMask) changed = extendSelectionForIndex(i);
        else if ((flags & NSShiftKeyMask) && mSelectionAnchor >= 0) changed = setSecondarySelectionFrom(mSelectionAnchor, i);
        else changed = clickSelection(i);
        if (changed) _notifySelection(mSelectionExtentStart);
        setNeedsDisplay(true);
        Ref<KREditThumbView> keep(this);
        trackForDrag(event, p, i);
    }
    auto *mgr = dynamic_cast<EditMgr *>(mController);
    NSWindow *w = window();
    if (mgr && w && !dynamic_cast<DisappearingWindow *>(w) && mgr->editView())
        if (NSWindow *main = mgr->window()) main->makeFirstResponder(mgr->editView()->view());
}

void KREditThumbView::swipeWithEvent(NSEvent *event) {
    auto *mgr = dynamic_cast<EditMgr *>(mController);
    if (!event || !mgr) return;
    float dx = event->deltaX(), dy = event->deltaY();
    if (dx == 1.0f) mgr->nextImageToThe(3);
    else if (dx == -1.0f) mgr->nextImageToThe(4);
    else if (dy == 1.0f) mgr->nextImageToThe(1);
    else if (dy == -1.0f) mgr->nextImageToThe(2);
}

void KREditThumbView::logThumbInfo(const id &from) {
    NSLog("logThumbInfo from %@: count %d"_ns, from, int(count()));
    for (long i = 0; i < count(); ++i) {
        Thumb *t = _thumbAtIndex(i);
        Ref<NSString> caption = t->photo ? t->photo->caption() : "nil"_ns;
        NSLog("Thumb %d photo %@ selected: %@ secondary selected: %@"_ns, int(i), caption,
              getSelection(i) ? "yes"_ns : "no"_ns, getSecondarySelection(i) ? "yes"_ns : "no"_ns);
    }
}

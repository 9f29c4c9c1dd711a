// PhotoViewer: moving the selection from cell to cell and from row to row,
// keeping a cell or the selection in view, the key equivalents, Return, the
// jog shuttle and the answers to focus changes.
#include "Browser/grid/PhotoViewer.h"

#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "ui/controls/ArchiveControllerHost.h"

#include "Album/Album.h"
#include "Browser/grid/RenderCache.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace {

// Marks one cell selected (the index must be below the cell count).
void markSelected(PhotoViewer *view, uint32_t index) {
    ViewStruct &cell = view->msPhotos[index];
    cell.state |= kViewStateSelected;
    if (cell.photo && view->mRenderCache) view->mRenderCache->remove(RenderCacheKey(cell.photo->key()));
    view->mCurrentSelection->add(index);
}

uint32_t cellLimit(const PhotoViewer *view) {
    return std::min<uint32_t>(view->msCellCount, uint32_t(view->msPhotos.size()));
}

// The smallest and largest selected index; false for no selection.
bool selectionBounds(PhotoViewer *view, uint32_t *low, uint32_t *high) {
    UnsignedLongSet *set = view->mCurrentSelection;
    if (!set || set->isEmpty()) return false;
    *low = *set->values().begin();
    *high = set->last();
    return true;
}

// The horizontal distance a candidate must beat.
constexpr CGFloat kFarAway = 10000;
// The review mode's strip at the foot of each cell, redrawn as the modifier
// keys change what it offers.
constexpr CGFloat kReviewStripHeight = 21;

}  // namespace

// ---- Next and previous

void PhotoViewer::nextImage() { nextPrevImageWithOptions(false, true); }

void PhotoViewer::previousImage() { nextPrevImageWithOptions(false, false); }

KRPhotoInfo *PhotoViewer::whatIsNextImage() { return nextPrevImageWithOptions(false, true, true); }

KRPhotoInfo *PhotoViewer::whatIsPrevImage() { return nextPrevImageWithOptions(false, false, true); }

void PhotoViewer::nextPrevImageWithOptions(bool extend, bool isNext) { nextPrevImageWithOptions(extend, isNext, false); }

namespace {

// The cell a move of one to the target lands on, as the selection is drawn
// (kNoCell past either end). At most one step per cell: a start at or
// beyond the end never wraps around.
uint32_t stepTarget(PhotoViewer *view, uint32_t start, bool isNext, bool rollsShown) {
    const uint32_t count = cellLimit(view);
    if (count == 0) return kNoCell;
    if (isNext && start >= count) return kNoCell;
    uint32_t i = std::min(start, count);
    for (uint32_t steps = 0; steps < count; ++steps) {
        if (isNext) {
            if (i + 1 >= count) return kNoCell;
            ++i;
        } else {
            if (i == 0) return kNoCell;
            --i;
        }
        if (view->msPhotos[i].imageRect.origin.x < 0) continue;
        bool isPhoto = false, isRoll = false, isHeader = false, isOpen = false, isVisible = false;
        view->flagsForPhotoAtIndex(i, &isPhoto, &isRoll, &isHeader, &isOpen, &isVisible);
        if (!isVisible) continue;
        if ((isRoll || isHeader) && isOpen) continue;
        if (isPhoto && rollsShown && !isOpen) continue;
        return i;
    }
    return kNoCell;
}

}  // namespace

KRPhotoInfo *PhotoViewer::nextPrevImageWithOptions(bool extend, bool isNext, bool returnOnly) {
    const bool rollsShown = rollsVisible();
    uint32_t target = kNoCell, base = kNoCell;
    {
        RebuildLock hold(this);
        uint32_t low = 0, high = 0;
        if (!selectionBounds(this, &low, &high)) return nullptr;
        base = isNext ? low : high;
        target = stepTarget(this, isNext ? high : low, isNext, rollsShown);
        if (target == kNoCell) return nullptr;
        if (returnOnly) {
            for (uint32_t i = target; i < cellLimit(this); ++i)
                if ((msPhotos[i].kind & kViewStructPhoto) && msPhotos[i].photo) return msPhotos[i].photo;
            return nullptr;
        }
    }
    moveSelectionTo(target, extend ? base : kNoCell);
    if (isNext) ensureImageIsVisibleMovingUp(target);
    else ensureImageIsVisibleMovingDown(target);
    selectionChanged();
    if (_flipInfoIsActive) showFlipInfoForPhotoAtIndex(target);
    return nullptr;
}

void PhotoViewer::moveSelectionTo(uint32_t target, uint32_t base) {
    PVRectList *list = PhotoViewerNewRectList();
    PhotoViewerAddSelectedCellRects(list, visibleRect(), this);
    clearSelection();
    if (base != kNoCell) {
        selectFromIndex(base, target, false);
        PhotoViewerAddSelectedCellRects(list, visibleRect(), this);
    } else if (target < cellLimit(this)) {
        PhotoViewerAddCellRect(list, &msPhotos[target]);
        markSelected(this, target);
    }
    mSelectionAnchor = target;
    PhotoViewerDisplayRects(*list, this);
    PhotoViewerDeleteRectList(list);
}

// ---- Up and down

uint32_t PhotoViewer::firstNavigableCell(bool fromTop) {
    const uint32_t count = cellLimit(this);
    const bool rollsShown = rollsVisible();
    for (uint32_t k = 0; k < count; ++k) {
        const uint32_t i = fromTop ? k : count - 1 - k;
        bool isPhoto = false, isRoll = false, isHeader = false, isOpen = false, isVisible = false;
        flagsForPhotoAtIndex(i, &isPhoto, &isRoll, &isHeader, &isOpen, &isVisible);
        if (!isVisible) continue;
        if (isPhoto && (!rollsShown || isOpen)) return i;
        if ((isRoll || isHeader) && !isOpen) return i;
    }
    return kNoCell;
}

uint32_t PhotoViewer::nearestCellInAdjacentRow(uint32_t current, bool isDown) {
    const uint32_t count = cellLimit(this);
    if (current >= count) return kNoCell;
    const ViewStruct &cell = msPhotos[current];
    const bool header = cell.kind & (kViewStructRoll | kViewStructDateHeaderMask);
    const CGFloat x = header ? mThumbWidth / 2 : NSMidX(cell.imageRect);
    float top = 0, bottom = 0;
    PhotoViewerRowAtY(this, float(NSMidY(cell.imageRect)), &top, nullptr, &bottom, nullptr);
    float rowTop = 0, rowBottom = 0;
    uint32_t first = kNoCell;
    PhotoViewerRowAtY(this, isDown ? bottom + 1 : top - 1, &rowTop, &first, &rowBottom, nullptr);
    if (first == kNoCell || first >= count) first = 0;
    CGFloat best = kFarAway;
    uint32_t target = kNoCell;
    for (uint32_t i = first; i < count; ++i) {
        const NSRect r = msPhotos[i].imageRect;
        if (NSMidY(r) > rowBottom) break;
        if (r.origin.x < 0) continue;
        const CGFloat d = std::fabs(NSMidX(r) - x);
        if (d < best) best = d, target = i;
    }
    return target;
}

void PhotoViewer::upDownImageWithOptions(bool extend, bool isDown) {
    uint32_t low = 0, high = 0;
    bool any;
    {
        RebuildLock hold(this);
        any = selectionBounds(this, &low, &high);
    }
    if (!any) {
        uint32_t found;
        {
            RebuildLock hold(this);
            found = firstNavigableCell(isDown);
        }
        if (found == kNoCell) return;
        if (!mCurrentSelection) clearSelection();
        markSelected(this, found);
        mSelectionAnchor = found;
        setNeedsDisplayInRect(PhotoViewerRingReach(NSInsetRect(msPhotos[found].frameRect, -2, -2)));
        if (isDown) ensureImageIsVisibleMovingDown(found);
        else ensureImageIsVisibleMovingUp(found);
        selectionChanged();
        return;
    }
    uint32_t target;
    {
        RebuildLock hold(this);
        target = nearestCellInAdjacentRow(isDown ? high : low, isDown);
    }
    if (target == kNoCell) return;
    moveSelectionTo(target, extend ? (isDown ? low : high) : kNoCell);
    if (isDown) ensureImageIsVisibleMovingUp(target);
    else ensureImageIsVisibleMovingDown(target);
    selectionChanged();
}

// ---- Keeping cells in view

bool PhotoViewer::rowOfCell(uint32_t index, float *top, float *bottom) {
    if (index >= cellLimit(this) || mRowBreaks.empty()) return false;
    PhotoViewerRowAtPoint(this, msPhotos[index].imageRect.origin, top, nullptr, bottom, nullptr);
    return true;
}

void PhotoViewer::ensureImageIsVisible(uint32_t index) {
    if (cellLimit(this) == 0 || mRowBreaks.empty()) {
        scrollPoint(NSZeroPoint);
        return;
    }
    if (index >= cellLimit(this)) index = 0;
    float top = 0, bottom = 0;
    rowOfCell(index, &top, &bottom);
    const NSRect v = visibleRect();
    if (bottom > NSMaxY(v) || top < NSMinY(v)) scrollPoint(NSMakePoint(0, top));
}

void PhotoViewer::ensureImageIsVisibleMovingUp(uint32_t index) {
    float top = 0, bottom = 0;
    if (!rowOfCell(index, &top, &bottom)) return;
    const NSRect v = visibleRect();
    if (bottom > NSMaxY(v) || top < NSMinY(v)) animateScrollAbsolute(float(bottom - v.size.height));
}

void PhotoViewer::ensureImageIsVisibleMovingDown(uint32_t index) {
    float top = 0, bottom = 0;
    if (!rowOfCell(index, &top, &bottom)) return;
    const NSRect v = visibleRect();
    if (bottom > NSMaxY(v) || top < NSMinY(v)) animateScrollAbsolute(top);
}

void PhotoViewer::_scrollSelectionIntoView() {
    if (!mCurrentSelection || mCurrentSelection->isEmpty()) return;
    const uint32_t count = cellLimit(this);
    const NSRect visible = visibleRect();
    uint32_t kept = kNoCell;
    for (uint32_t i : mCurrentSelection->values()) {
        if (i >= count) break;
        const NSRect r = msPhotos[i].frameRect;
        if (NSIntersectsRect(NSInsetRect(r, r.size.width / 4, r.size.height / 4), visible)) kept = i;
    }
    if (kept == kNoCell) {
        const uint32_t low = *mCurrentSelection->values().begin();
        if (low >= count) return;
        ensureImageIsVisible(low);
        kept = low;
    }
    NSRect moved = visibleRect();
    moved.origin.y = NSMaxY(msPhotos[kept].frameRect) - moved.size.height;
    uint32_t first = kNoCell, last = kNoCell;
    PhotoViewerCellRangeInRect(&mRowBreaks, moved, &first, &last, this, true);
    if (kept == 0 || first == kNoCell || last == kNoCell) return;
    uint32_t i = std::min(kept - 1, last);
    for (uint32_t steps = 0; steps < count && i < count && i >= first; ++steps) {
        const ViewStruct &cell = msPhotos[i];
        if ((cell.kind & kViewStructHeaderMask) && NSIntersectsRect(cell.frameRect, moved)) {
            ensureImageIsVisible(i);
            return;
        }
        if (i == 0 || i == first) break;
        --i;
    }
}

// ---- The cell under a point

uint32_t PhotoViewer::imageMostUnderPoint(NSPoint point, bool *leftSide, float *rowTop, float *rowBottom,
                                         uint32_t *firstIdx, uint32_t *lastIdx) {
    float top = 0, bottom = 0;
    uint32_t first = kNoCell, next = kNoCell;
    PhotoViewerRowAtPoint(this, point, &top, &first, &bottom, &next);
    if (rowTop) *rowTop = top;
    if (rowBottom) *rowBottom = bottom;
    const uint32_t count = cellLimit(this);
    uint32_t last = kNoCell, found = kNoCell;
    bool left = true;
    if (next != kNoCell && first != kNoCell && count > 0) {
        last = next == 0 ? kNoCell : next - 1;
        if (next == count - 1) {
            const NSRect r = msPhotos[next].frameRect;
            if (point.y >= NSMinY(r) && point.y <= NSMaxY(r)) last = next;
        }
        CGFloat best = kFarAway;
        for (uint32_t i = first; last != kNoCell && i <= last && i < count; ++i) {
            const NSRect r = msPhotos[i].imageRect;
            if (r.origin.x < 0) continue;
            const CGFloat d = std::fabs(NSMidX(r) - point.x);
            if (d < best) best = d, found = i;
        }
        if (found != kNoCell) left = NSMidX(msPhotos[found].imageRect) > point.x;
    }
    if (leftSide) *leftSide = left;
    if (firstIdx) *firstIdx = first;
    if (lastIdx) *lastIdx = last;
    return found;
}

// ---- Keys

bool PhotoViewer::performKeyEquivalent(NSEvent *event) {
    const unsigned long flags = event ? event->modifierFlags() : 0;
    Ref<NSString> chars = event ? event->charactersIgnoringModifiers() : nullptr;
    const bool isF = chars && chars->length() > 0 && (chars->characterAtIndex(0) == 'F' || chars->characterAtIndex(0) == 'f');
    if (!(flags & NSCommandKeyMask) || !isF) return NSView::performKeyEquivalent(event);
    if (!mArchiveController) return true;
    auto command = [&](const char *action, void (ArchiveControllerHost::*send)(const id &)) {
        auto item = makeRef<NSMenuItem>(""_ns, SEL(action), ""_ns);
        if (mArchiveController->validateMenuItem(item.get())) (mArchiveController->*send)(self());
    };
    if (flags & NSAlternateKeyMask)
        command("editImageFullScreen:", &ArchiveControllerHost::editImageFullScreen);
    else if (flags & NSShiftKeyMask)
        command("toggleShowFilmRolls:", &ArchiveControllerHost::toggleShowFilmRolls);
    else
        mArchiveController->find(nullptr);
    return true;
}

// The arrow keys step the selection (Left and Right to the previous and next
// cell, Up and Down to the nearest cell of the row above or below), Shift
// extending it. Return or Enter, with no modifier key held, sends the edit
// command a double click sends, which opens the selected photos for editing
// the way the preferences say; not in an import album, whose photos are not
// the library's yet. Every other key that reaches the grid is swallowed.
void PhotoViewer::keyDown(NSEvent *event) {
    if (!event) return;
    const unsigned long flags = event->modifierFlags();
    constexpr unsigned long others = NSControlKeyMask | NSAlternateKeyMask | NSCommandKeyMask;
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    const unichar c = chars && chars->length() > 0 ? chars->characterAtIndex(0) : 0;
    if (!(flags & others) && stepSelectionForKey(c, flags & NSShiftKeyMask)) return;
    if (!mArchiveController || _isImportAlbum()) return;
    if (flags & (others | NSShiftKeyMask)) return;
    if (c != NSCarriageReturnCharacter && c != NSEnterCharacter) return;
    std::unique_ptr<KRPhotoList> photos(selectedPhotos());
    if (photos->count() > 0) mArchiveController->editImageUsingPreference(nullptr);
}

bool PhotoViewer::stepSelectionForKey(unichar key, bool extend) {
    switch (key) {
    case NSLeftArrowFunctionKey: nextPrevImageWithOptions(extend, false); return true;
    case NSRightArrowFunctionKey: nextPrevImageWithOptions(extend, true); return true;
    case NSUpArrowFunctionKey: upDownImageWithOptions(extend, false); return true;
    case NSDownArrowFunctionKey: upDownImageWithOptions(extend, true); return true;
    default: return false;
    }
}

void PhotoViewer::keyUp(NSEvent *) { mInLinePageScroll = false; }

// ---- The jog shuttle

namespace {

// Rows a step scrolls for the pointer's height above the click (window
// coordinates grow upward), and the cursor that shows it.
int jogSpeed(CGFloat d, NSCursor **cursor) {
    const CGFloat a = std::fabs(d);
    if (d > 60 && d < 120) return *cursor = NSCursor::resizeUpCursor(), -1;
    if (d > 120) return *cursor = NSCursor::resizeLeftCursor(), -2;
    if (d <= 0 && a > 60 && a < 120) return *cursor = NSCursor::resizeDownCursor(), 1;
    if (d <= 0 && a > 120) return *cursor = NSCursor::resizeRightCursor(), 2;
    *cursor = NSCursor::resizeUpDownCursor();
    return 0;
}

}  // namespace

void PhotoViewer::jogShuttle(NSEvent *event) {
    NSWindow *w = window();
    if (!w || !event) return;
    w->disableCursorRects();
    NSCursor::resizeUpDownCursor()->push();
    const CGFloat startY = event->locationInWindow().y;
    int speed = 0;
    // Ends at the release, or when the button is found up without one.
    while (NSEvent::pressedMouseButtons() & 1) {
        NSCursor *cursor = nullptr;
        const int now = jogSpeed(w->mouseLocationOutsideOfEventStream().y - startY, &cursor);
        if (now != speed) cursor->set();
        speed = now;
        if (speed != 0) {
            const NSRect v = visibleRect();
            scrollPoint(NSMakePoint(v.origin.x, v.origin.y + speed * mThumbHeight));
        }
        const NSTimeInterval until = KRClock::current().now() + 0.25;
        if (w->nextEventMatchingMask(NSLeftMouseUpMask, until, NSEventTrackingRunLoopMode, true)) break;
    }
    NSCursor::pop();
    w->enableCursorRects();
}

// ---- Focus

bool PhotoViewer::focusChanged() {
    uncacheSelectedPhotos();
    PVRectList *list = PhotoViewerNewRectList();
    PhotoViewerAddSelectedCellRects(list, visibleRect(), this);
    PhotoViewerInvalidateRects(*list, this);
    PhotoViewerDeleteRectList(list);
    return true;
}

bool PhotoViewer::becomeFirstResponder() { return focusChanged(); }

bool PhotoViewer::resignFirstResponder() { return focusChanged(); }

void PhotoViewer::ourWindowResigningKey(NSNotification *) { forceOverlayCloser(); }

void PhotoViewer::_modifiersChanged(NSNotification *) {
    if (_personResetModeActive) {
        uint32_t first = kNoCell, last = kNoCell;
        PhotoViewerCellRangeInRect(&mRowBreaks, visibleRect(), &first, &last, this, true);
        const uint32_t count = cellLimit(this);
        for (uint32_t i = first; i != kNoCell && last != kNoCell && i <= last && i < count; ++i) {
            const NSRect f = msPhotos[i].frameRect;
            setNeedsDisplayInRect(NSMakeRect(f.origin.x, NSMaxY(f) - kReviewStripHeight, f.size.width, kReviewStripHeight));
        }
    }
    updateHoverState();
}

// KRThumbView: the primary and secondary marks, the selection extent and
// anchor, navigation, queries, keys, swipes and menu validation.
#include "Browser/views/KRThumbView.h"

#include "model/KRPhotoInfo.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"

// ---- Marks

bool KRThumbView::markThumb(long index, uint32_t set, uint32_t clear) {
    Thumb *t = _thumbAtIndex(index);
    if (!t) return false;
    uint32_t before = t->flags;
    t->flags = (t->flags & ~clear) | set;
    if (t->flags == before) return false;
    dirtyThumb(index);
    return true;
}

void KRThumbView::_notifySelection(long index) {
    if (KRThumbViewDelegate *listener = delegateProtocol()) listener->thumbViewSelectionChanged(this, index, nullptr);
}

bool KRThumbView::beginSelectionExtent(long a, long b, long *lo, long *hi, bool *changed) {
    long n = count();
    if (n == 0 || a < 0 || a >= n || b < 0 || b >= n) return false;
    *lo = std::min(a, b), *hi = std::max(a, b);
    *changed = false;
    if (mSelectionExtentStart >= 0) {
        for (long i = mSelectionExtentStart; i < *lo; ++i)
            *changed |= markThumb(i, 0, kThumbSelected | kThumbSecondarySelected);
        for (long i = *hi + 1; i <= mSelectionExtentEnd; ++i)
            if (getSelection(i)) *changed |= markThumb(i, 0, kThumbSelected | kThumbSecondarySelected);
    }
    return true;
}

void KRThumbView::endSelectionExtent(long lo, long hi) {
    mSelectionExtentStart = lo, mSelectionExtentEnd = hi;
    scrollThumbToVisible(hi);
}

bool KRThumbView::setSelectionFrom(long a, long b) {
    long lo, hi;
    bool changed;
    if (!beginSelectionExtent(a, b, &lo, &hi, &changed)) return false;
    for (long i = lo; i <= hi; ++i) changed |= markThumb(i, kThumbSelected, 0);
    endSelectionExtent(lo, hi);
    return changed;
}

bool KRThumbView::setSecondarySelectionFrom(long a, long b) {
    long lo, hi;
    bool changed;
    if (!beginSelectionExtent(a, b, &lo, &hi, &changed)) return false;
    for (long i = lo; i < hi; ++i) changed |= markThumb(i, kThumbSecondarySelected, kThumbSelected);
    if (Thumb *t = _thumbAtIndex(hi)) {
        uint32_t before = t->flags;
        t->flags |= kThumbSelected | kThumbSecondarySelected;
        changed |= t->flags != before;
    }
    endSelectionExtent(lo, hi);
    return changed;
}

bool KRThumbView::setSelection(bool selected, bool secondarySelection, long index) {
    long before = countSelected();
    if (!_thumbAtIndex(index)) return false;
    bool changed = false;
    if (selected || secondarySelection) {
        if (mSelectionExtentStart < 0) {
            mSelectionExtentStart = mSelectionExtentEnd = index;
        } else {
            mSelectionExtentStart = std::min(mSelectionExtentStart, index);
            mSelectionExtentEnd = std::max(mSelectionExtentEnd, index);
        }
        mSelectionAnchor = index;
        if (selected) changed |= markThumb(index, kThumbSelected, 0);
        if (secondarySelection) changed |= markThumb(index, kThumbSecondarySelected, 0);
        scrollThumbToVisible(index);
        return changed;
    }
    changed = markThumb(index, 0, kThumbSelected | kThumbSecondarySelected);
    mSelectionExtentStart = mSelectionExtentEnd = -1;
    if (before > 1) recomputeExtentFromMarks();
    return changed;
}

void KRThumbView::recomputeExtentFromMarks() {
    mSelectionExtentStart = mSelectionExtentEnd = -1;
    for (long i = 0; i < count(); ++i) {
        if (!getSelection(i) && !getSecondarySelection(i)) continue;
        if (mSelectionExtentStart < 0) mSelectionExtentStart = i;
        mSelectionExtentEnd = i;
    }
}

void KRThumbView::clearSelection(bool primary, bool secondarySelection, bool notify) {
    bool changed = false;
    bool wasEmpty = mSelectionExtentStart < 0;
    uint32_t clear = (primary ? uint32_t(kThumbSelected) : 0u) | (secondarySelection ? uint32_t(kThumbSecondarySelected) : 0u);
    for (long i = std::max(0L, mSelectionExtentStart); !wasEmpty && i <= mSelectionExtentEnd; ++i)
        changed |= markThumb(i, 0, clear);
    if (primary && secondarySelection && !wasEmpty) mSelectionExtentStart = mSelectionExtentEnd = mSelectionAnchor = -1;
    if (notify && changed) _notifySelection(mSelectionExtentStart);
}

void KRThumbView::secondarySelectFrom(long, long, long newSelection) {
    if (countSelected() < 2 || mSelectionExtentStart < 0) return;
    for (long i = mSelectionExtentStart; i <= mSelectionExtentEnd; ++i) {
        Thumb *t = _thumbAtIndex(i);
        if (!t || !(t->flags & kThumbSelected)) continue;
        t->flags |= kThumbSecondarySelected;
        if (i != newSelection) t->flags &= ~kThumbSelected;
    }
}

void KRThumbView::addPhotoToSelection(KRPhotoInfo *photo) {
    long s0 = mSelectionExtentStart, e0 = mSelectionExtentEnd;
    mSelectionExtentStart = 0, mSelectionExtentEnd = count();
    long i = indexForPhotoInfo(photo);
    setSelection(!getSelection(i), i);
    if (i < s0)
        mSelectionExtentStart = i, mSelectionExtentEnd = e0;
    else if (i > e0)
        mSelectionExtentStart = s0, mSelectionExtentEnd = i;
    else
        mSelectionExtentStart = s0, mSelectionExtentEnd = e0;
    secondarySelectFrom(mSelectionExtentStart, mSelectionExtentEnd, i);
}

void KRThumbView::reduceMultiSelectTo(KRPhotoInfo *photo) {
    long i = indexForPhotoInfo(photo);
    if (i < 0) return;
    for (long k = 0; k < count(); ++k) markThumb(k, 0, kThumbSelected | kThumbSecondarySelected);
    mSelectionExtentStart = mSelectionExtentEnd = -1;
    setSelection(true, i);
    setNeedsDisplay(true);
}

void KRThumbView::selectPhotoInfo(KRPhotoInfo *photo) {
    clearSelection(true, true, false);
    setSelection(true, exhaustiveIndexForPhotoInfo(photo));
}

void KRThumbView::selectPhotoInfo(KRPhotoInfo *photo, bool secondarySelect) {
    clearSelection(true, false, false);
    setSelection(true, secondarySelect, exhaustiveIndexForPhotoInfo(photo));
}

void KRThumbView::setSelectionForPhotoInfo(KRPhotoInfo *photo) {
    for (long i = 0; i < count(); ++i)
        if (photoInfoForThumb(_thumbAtIndex(i)) == photo) setSelection(true, i);
}

void KRThumbView::setSelectionToIndices(const long *indices, long n) {
    if (!indices) return;
    clearSelection(true, true, true);
    long first = -1, last = -1;
    for (long k = 0; k < n; ++k) {
        if (!markThumbForIndex(indices[k])) continue;
        if (first < 0) first = indices[k];
        last = indices[k];
    }
    mSelectionExtentStart = std::min(first, last), mSelectionExtentEnd = std::max(first, last);
    if (first < 0) mSelectionExtentStart = mSelectionExtentEnd = -1;
    _notifySelection(mSelectionExtentStart);
}

bool KRThumbView::markThumbForIndex(long index) {
    if (!_thumbAtIndex(index)) return false;
    markThumb(index, kThumbSelected, 0);
    return true;
}

void KRThumbView::selectedIndices(long **indices, long *n) {
    if (!indices || !n) return;
    *indices = nullptr;
    *n = countPrimarySelected();
    if (*n <= 0) return;
    *indices = new long[size_t(*n)];
    long k = 0;
    for (long i = mSelectionExtentStart; k < *n && getNextSelection(true, &i); ++i) (*indices)[k++] = i;
    *n = k;
}

// ---- Navigation

void KRThumbView::selectNext(bool extend) {
    long n = count();
    if (n == 0) return;
    long target = mSelectionExtentStart < 0 ? 0 : mSelectionExtentStart + 1;
    if (target > n - 1) target = 0;
    if (extend && mSelectionAnchor >= 0) {
        while (target < n - 1 && getSelection(target)) ++target;
    } else {
        mSelectionAnchor = target;
    }
    long anchor = mSelectionAnchor >= 0 ? mSelectionAnchor : target;
    if (setSelectionFrom(anchor, target)) _notifySelection(mSelectionExtentStart);
}

void KRThumbView::selectPrevious(bool extend) {
    long n = count();
    if (n == 0) return;
    long target = mSelectionExtentStart <= 0 ? n - 1 : mSelectionExtentStart - 1;
    if (extend && mSelectionAnchor >= 0) {
        while (target > 0 && getSelection(target)) --target;
    } else {
        mSelectionAnchor = target;
    }
    long anchor = mSelectionAnchor >= 0 ? mSelectionAnchor : target;
    if (setSelectionFrom(anchor, target)) _notifySelection(mSelectionExtentStart);
}

void KRThumbView::selectFirstAndForceNotify(bool force) {
    if (count() == 0) return;
    if (setSelectionFrom(0, 0) || force) {
        _notifySelection(mSelectionExtentStart);
        mSelectionAnchor = mSelectionExtentStart;
    }
}

void KRThumbView::selectLast() {
    long n = count();
    if (n == 0) return;
    if (setSelectionFrom(n - 1, n - 1)) {
        _notifySelection(mSelectionExtentStart);
        mSelectionAnchor = mSelectionExtentStart;
    }
}

void KRThumbView::selectAll(const id &) {
    long n = count();
    if (n > 0 && setSelectionFrom(0, n - 1)) _notifySelection(mSelectionExtentStart);
}

void KRThumbView::selectNone(const id &) { clearSelectionAndNotify(true); }

// ---- Queries

namespace {

// Walks from *index by step (+1 or -1) to the first thumb whose mark (the
// selection or the secondary selection) is `wanted`; past the end *index is
// the count (forwards) or -1 (backwards).
using ThumbMark = bool (KRThumbView::*)(long) const;
bool stepToMark(const KRThumbView &view, ThumbMark mark, bool wanted, long *index, long step) {
    const long n = view.count();
    if (!index || (step > 0 ? *index < 0 : *index >= n)) return false;
    for (; *index >= 0 && *index < n; *index += step)
        if ((view.*mark)(*index) == wanted) return true;
    *index = step > 0 ? n : -1;
    return false;
}

} // namespace

bool KRThumbView::getNextSelection(bool wanted, long *index) const {
    return stepToMark(*this, &KRThumbView::getSelection, wanted, index, 1);
}

bool KRThumbView::getPreviousSelection(bool wanted, long *index) const {
    return stepToMark(*this, &KRThumbView::getSelection, wanted, index, -1);
}

bool KRThumbView::getNextSecondarySelection(bool wanted, long *index) const {
    return stepToMark(*this, &KRThumbView::getSecondarySelection, wanted, index, 1);
}

bool KRThumbView::getPreviousSecondarySelection(bool wanted, long *index) const {
    return stepToMark(*this, &KRThumbView::getSecondarySelection, wanted, index, -1);
}

long KRThumbView::countSelected() const {
    long k = 0;
    for (long i = std::max(0L, mSelectionExtentStart); mSelectionExtentStart >= 0 && i <= mSelectionExtentEnd; ++i)
        k += getSelection(i) || getSecondarySelection(i);
    return k;
}

long KRThumbView::countPrimarySelected() const {
    long k = 0;
    for (long i = std::max(0L, mSelectionExtentStart); mSelectionExtentStart >= 0 && i <= mSelectionExtentEnd; ++i)
        k += getSelection(i);
    return k;
}

long KRThumbView::countSecondarySelected() const {
    long k = 0;
    for (long i = 0; i < count(); ++i) k += getSecondarySelection(i);
    return k;
}

KRPhotoList *KRThumbView::photosWithMarks(uint32_t marks) {
    KRPhotoList *list = KRPhotoListNew();
    for (long i = std::max(0L, mSelectionExtentStart); mSelectionExtentStart >= 0 && i <= mSelectionExtentEnd; ++i) {
        Thumb *t = _thumbAtIndex(i);
        if (t && (t->flags & marks)) KRPhotoListAddPhoto(list, photoInfoForThumb(t));
    }
    return list;
}

KRPhotoList *KRThumbView::selectedPhotos() { return photosWithMarks(kThumbSelected); }
KRPhotoList *KRThumbView::allSelectedPhotos() { return photosWithMarks(kThumbSelected | kThumbSecondarySelected); }
KRPhotoList *KRThumbView::secondarySelectedPhotos() { return photosWithMarks(kThumbSecondarySelected); }

long KRThumbView::indexForPhotoInfo(KRPhotoInfo *photo) {
    for (long i = std::max(0L, mSelectionExtentStart); mSelectionExtentStart >= 0 && i <= mSelectionExtentEnd; ++i) {
        Thumb *t = _thumbAtIndex(i);
        if (t && photoInfoForThumb(t) == photo) return i;
    }
    return -1;
}

long KRThumbView::exhaustiveIndexForPhotoInfo(KRPhotoInfo *photo) {
    for (long i = 0; i < count(); ++i)
        if (photoInfoForThumb(_thumbAtIndex(i)) == photo) return i;
    return -1;
}

// ---- Keys, swipes, menus

void KRThumbView::stepSelection(bool next, bool extend, int times) {
    for (int k = 0; k < times; ++k) next ? selectNext(extend) : selectPrevious(extend);
}

void KRThumbView::keyDown(NSEvent *event) {
    Ref<NSString> chars = event ? event->charactersIgnoringModifiers() : nullptr;
    if (!chars || chars->length() == 0) return;
    unichar c = chars->characterAtIndex(0);
    unsigned long flags = event->modifierFlags();
    bool option = flags & NSAlternateKeyMask;
    bool extend = (flags & NSShiftKeyMask) && !keyDownIgnoresShiftKey();
    int rows = std::max(1, mRowsOrColumns);
    bool vertical = mIsVertical;
    NSRect f = frame();
    switch (c) {
    case NSLeftArrowFunctionKey:
    case NSUpArrowFunctionKey:
        if (option) return selectFirstAndForceNotify(false);
        return stepSelection(false, extend, (c == NSLeftArrowFunctionKey) != vertical ? rows : 1);
    case NSRightArrowFunctionKey:
    case NSDownArrowFunctionKey:
        if (option) return selectLast();
        return stepSelection(true, extend, (c == NSRightArrowFunctionKey) != vertical ? rows : 1);
    case 0x7F:
    case 0x08:
    case NSDeleteFunctionKey:
        return doDeleteKey();
    case NSHomeFunctionKey:
        thumbScrollRectToVisible(NSMakeRect(f.origin.x, f.origin.y, 1, f.size.height));
        return;
    case NSEndFunctionKey:
        thumbScrollRectToVisible(NSMakeRect(f.origin.x + f.size.width - 1, f.origin.y, 1, f.size.height));
        return;
    default:
        return;
    }
}

void KRThumbView::swipeWithEvent(NSEvent *event) {
    if (!event) return;
    int rows = std::max(1, mRowsOrColumns);
    float dx = event->deltaX(), dy = event->deltaY();
    if (dx == 1 || dx == -1) return stepSelection(dx == -1, false, mIsVertical ? 1 : rows);
    if (dy == 1 || dy == -1) return stepSelection(dy == -1, false, mIsVertical ? rows : 1);
}

bool KRThumbView::validateMenuItem(NSMenuItem *item) {
    if (!item) return false;
    long k = countSelected();
    SEL action = item->action();
    if (action == SEL("selectAll:")) return k > 0 && k < count();
    if (action == SEL("selectNone:") || action == SEL("cut:") || action == SEL("copy:") || action == SEL("paste:"))
        return k > 0;
    return false;
}

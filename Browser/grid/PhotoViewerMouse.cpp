// PhotoViewer: the mouse. A click runs entirely inside mouseDown: a first
// pass hits a cell (or empty space) and changes the selection, then tracking
// passes follow the button (a drag-select rectangle from empty space, the
// start of a drag out of a clicked photo, automatic scrolling) until it is
// released. Header clicks open and close events and date groups and select
// their photos; hover follows the pointer over photos, event-header links and
// stacks.
#include "Browser/grid/PhotoViewer.h"

#include "Browser/grid/RenderCache.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/KRViewController.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace {

// How long one wait for the next tracking event lasts, in seconds.
constexpr NSTimeInterval kTrackingSlice = 0.1;

enum class TextTarget { none, caption, keyword, rating };

NSRect outlineOf(const ViewStruct &cell) { return PhotoViewerRingReach(NSInsetRect(cell.frameRect, -2, -2)); }

bool isDateHeader(const ViewStruct &cell) { return cell.kind & kViewStructDateHeaderMask; }
bool isRollHeader(const ViewStruct &cell) { return cell.kind & kViewStructRoll; }
bool isPhotoCell(const ViewStruct &cell) { return (cell.kind & kViewStructPhoto) && cell.photo; }

uint32_t dateYear(uint32_t value) { return value >> 10 & 0xFFF; }
uint32_t dateMonth(uint32_t value) { return value >> 6 & 15; }
uint32_t dateDay(uint32_t value) { return value & 63; }

// Where a date header's triangle begins: past one calendar step for a month
// value and another for a day value.
CGFloat dateIndent(uint32_t value, CGFloat calendarWidth) {
    return (dateMonth(value) ? calendarWidth + 6 : 0) + (dateDay(value) ? calendarWidth + 6 : 0);
}

// The next left-button event of a tracking loop, waiting a slice at a time.
// Null when none came within the slice; `lost` is set when the button is up
// and no release waits in the queue (another program took it): the loop
// then ends as at a release.
Ref<NSEvent> nextTrackingEvent(NSEventMask mask, bool *lost) {
    *lost = false;
    NSApplication *app = NSApplication::sharedApplication();
    Ref<NSEvent> e = app->nextEventMatchingMask(mask, KRClock::current().now() + kTrackingSlice,
                                                NSEventTrackingRunLoopMode, true);
    if (!e && !(NSEvent::pressedMouseButtons() & 1))
        *lost = !app->nextEventMatchingMask(NSLeftMouseUpMask, 0.0, NSEventTrackingRunLoopMode, false);
    return e;
}

// The pointer now, in the view's coordinates.
NSPoint pointerInView(const PhotoViewer *view) {
    NSWindow *w = view->window();
    if (!w) return NSMakePoint(-10000, -10000);
    return view->convertPoint(w->mouseLocationOutsideOfEventStream(), nullptr);
}

}  // namespace

// Everything one click knows from its mouse-down to its end.
struct PhotoViewer::PVClick {
    NSEvent *event = nullptr;
    NSPoint point = NSZeroPoint;
    NSInteger clickCount = 1;
    unsigned long flags = 0;
    bool shift = false, command = false, option = false, control = false;
    bool right = false;         // a right-mouse-down (from the context menu): one pass only
    bool importAlbum = false;
    TextTarget target = TextTarget::none;
    uint32_t clicked = kNoCell;  // the cell the click (or the rectangle) chose last
    bool hit = false;            // the first pass hit a cell
    bool linkClick = false;      // an event header's hidden-photos link took the click
    bool endTracking = false;
    bool headerClicked = false;
    bool triangleTracked = false;
    bool shiftExtended = false;
    bool dragSelectUsed = false;
    PVRectList rects;  // drawn at once at the end of the first pass
};

// ---- Rectangles of the header triangles

static NSRect PhotoViewerRollDisclosureRect(const ViewStruct &cell, const PhotoViewer *view) {
    return NSMakeRect(cell.imageRect.origin.x + 50, cell.imageRect.origin.y + 15, view->msDiclosureWidth,
                      view->msDiclosureHeight);
}

static NSRect PhotoViewerDateDisclosureRect(const ViewStruct &cell, const PhotoViewer *view) {
    return NSMakeRect(cell.imageRect.origin.x + 5 + dateIndent(cell.key, view->msCalImageSmallSize.width),
                      cell.imageRect.origin.y + 10,
                      view->msDiclosureWidth, view->msDiclosureHeight);
}

// ---- Small helpers of the click

void PhotoViewer::setClickLineScroll(float amount) {
    if (NSScrollView *scroll = enclosingScrollView()) scroll->setVerticalLineScroll(amount);
}

void PhotoViewer::markCellSelected(uint32_t index, bool selected) {
    if (index >= msCellCount) return;
    ViewStruct &cell = msPhotos[index];
    if (!mCurrentSelection) mCurrentSelection = new UnsignedLongSet();
    const bool was = cell.state & kViewStateSelected;
    if (selected) {
        cell.state |= kViewStateSelected;
        mCurrentSelection->add(index);
    } else {
        cell.state &= uint16_t(~kViewStateSelected);
        mCurrentSelection->remove(index);
    }
    if (was != selected && mRenderCache && cell.photo) mRenderCache->remove(RenderCacheKey(cell.photo->key()));
}

bool PhotoViewer::cellSelectableInGroup(uint32_t index, bool strictHidden) {
    if (index >= msCellCount) return false;
    bool visible = false;
    flagsForPhotoAtIndex(index, nullptr, nullptr, nullptr, nullptr, &visible);
    KRPhotoInfo *photo = msPhotos[index].photo;
    if (visible && strictHidden && !userHiddenVisible() && KRPhotoInfo::isValid(photo) && photo->isUserHidden())
        visible = false;
    return visible;
}

// ---- The click

void PhotoViewer::mouseDown(NSEvent *event) {
    if (!event) return;
    Ref<PhotoViewer> keep(this);
    PVClick click;
    click.event = event;
    click.point = convertPoint(event->locationInWindow(), nullptr);
    click.clickCount = event->clickCount();
    click.flags = event->modifierFlags();
    click.shift = click.flags & NSShiftKeyMask;
    click.command = click.flags & NSCommandKeyMask;
    click.option = click.flags & NSAlternateKeyMask;
    click.control = click.flags & NSControlKeyMask;
    click.right = event->type() == NSRightMouseDown;
    click.importAlbum = _isImportAlbum();
    mLastScrollWasWheel = false;
    if (click.option && click.shift && !click.command && !click.control) {
        jogShuttle(event);
        return;
    }

    mDragStartedInternal = true;
    setClickLineScroll(16);
    if (click.shift && !click.command && mSelectionAnchor == kNoCell) {
        for (uint32_t i = 0; i < msCellCount; ++i)
            if ((msPhotos[i].state & kViewStateSelected) && (msPhotos[i].kind & kViewStructPhoto)) {
                mSelectionAnchor = i;
                break;
            }
    }
    if (clickPrecedesCells(click)) {
        setClickLineScroll(mRegularLineScroll);
        mDragStartedInternal = false;
        return;
    }
    if (msCellCount != 0) {
        clickFirstPass(click);
        if (click.linkClick) {
            setClickLineScroll(mRegularLineScroll);
            mDragStartedInternal = false;
            return;
        }
        clickTracking(click);
    }
    clickEnd(click);
}

// The person-reset face squares and the hovered stack's toggle take the
// click before any cell; true when one did.
bool PhotoViewer::clickPrecedesCells(PVClick &click) {
    if (_personResetModeActive && _personResetHoverIndex < msCellCount) {
        const NSRect square = NSInsetRect(personSquareRectForImageAtIndex(int32_t(_personResetHoverIndex)), -7, -7);
        if (NSPointInRect(click.point, square)) {
            if (!click.control && click.event->type() == NSLeftMouseDown)
                handlePersonResetEvent(click.event, _personResetHoverIndex, square);
            return true;
        }
    }
    if (!click.control && click.event->type() == NSLeftMouseDown && mHoveringStackKey != 0 &&
        NSPointInRect(click.point, mHoveringStackRect)) {
        hitStackToggler();
        return true;
    }
    return false;
}

void PhotoViewer::clickFirstPass(PVClick &click) {
    const unsigned long anyModifier = NSShiftKeyMask | NSCommandKeyMask | NSAlternateKeyMask | NSControlKeyMask;
    uint32_t first = kNoCell, last = kNoCell;
    PhotoViewerCellRangeInRect(&mRowBreaks, visibleRect(), &first, &last, this, true);
    const uint32_t end = last == kNoCell ? 0 : std::min(last + 1, msCellCount);
    for (uint32_t i = first == kNoCell ? end : first; i < end; ++i) {
        setMetaRectsForImageAtIndex(i);
        const ViewStruct &cell = msPhotos[i];
        TextTarget target = TextTarget::none;
        if (NSPointInRect(click.point, cell.imageRect)) {
            if (isRollHeader(cell) && (cell.state & kViewStateSelected) && NSPointInRect(click.point, cell.captionRect))
                target = TextTarget::caption;
        } else if (NSPointInRect(click.point, cell.captionRect)) {
            target = TextTarget::caption;
        } else if (NSPointInRect(click.point, cell.keywordRect)) {
            target = TextTarget::keyword;
        } else if (NSPointInRect(click.point, cell.ratingRect)) {
            target = TextTarget::rating;
        } else {
            continue;
        }
        // A modified click on text is a click on empty space.
        if (target != TextTarget::none && (click.flags & anyModifier)) continue;
        click.target = target;
        click.hit = true;
        if (!clickHitCell(click, i)) return;
        break;
    }

    if (click.target != TextTarget::caption) updateInlineCaptionEditor(nullptr);
    const bool groupAlbum = mCurrentAlbum && (mCurrentAlbum->isDetailAlbum(true) || mCurrentAlbum->isEventAlbum(true));
    if (!click.hit && click.clickCount == 1 && groupAlbum) {
        mPossibleDoubleClickReturn = true;
    } else if (!click.hit && click.clickCount == 2 && mPossibleDoubleClickReturn && groupAlbum) {
        mPossibleDoubleClickReturn = false;
        click.endTracking = true;
        _backToEventView();
    } else {
        mPossibleDoubleClickReturn = false;
    }

    if (click.clicked != kNoCell && click.shift && mSelectionAnchor != kNoCell && !click.triangleTracked) {
        selectFromIndex(mSelectionAnchor, click.clicked, false);
        click.shiftExtended = true;
    } else if (!click.hit) {
        mDragSelectActive = true;
        mDragStartingPoint = click.point;
        if (mRenderCache) mRenderCache->setHold(true);
    }
    PhotoViewerDisplayRects(click.rects, this);
    click.rects.clear();
}

// The first pass on the cell it hit; false when the click ends here.
bool PhotoViewer::clickHitCell(PVClick &click, uint32_t index) {
    ViewStruct *cell = &msPhotos[index];
    if (isRollHeader(*cell) && NSPointInRect(click.point, cell->ratingRect)) {
        bool did = false;
        // Released inside, the event's hidden photos are shown or hidden.
        const bool inside = click.clickCount == 1 &&
                            trackItemRect(cell->ratingRect, click.event, &did, index, kViewStateTrianglePressed);
        if (inside && index < msCellCount) {
            toggleRevealConcealForRollWithKey(msPhotos[index].key);
        } else if (index < msCellCount) {
            msPhotos[index].state &= uint16_t(~kViewStateHovered);
            setNeedsDisplayInRect(msPhotos[index].ratingRect);
        }
        click.linkClick = true;
        return false;
    }
    // The info badge at the frame's bottom right opens the info panel; the
    // click goes on.
    if (_infoBadge) {
        const NSSize badge = _infoBadge->size();
        const CGFloat inset = cell->frameRect.size.width >= 184 ? 2 : 0;
        const NSRect r = NSMakeRect(NSMaxX(cell->frameRect) - badge.width - inset,
                                    NSMaxY(cell->frameRect) - badge.height - inset, badge.width, badge.height);
        if (NSPointInRect(click.point, r)) {
            showFlipInfoForPhotoAtIndex(index);
            if (index >= msCellCount) return false;
            cell = &msPhotos[index];
        }
    }
    const bool wasSelected = cell->state & kViewStateSelected;
    const bool header = cell->kind & kViewStructHeaderMask;
    const CGFloat offset = cell->imageRect.origin.x + dateIndent(cell->key, msCalImageSmallSize.width);
    const bool triangleZone =
        header && click.point.x > offset + 5 && click.point.x <= offset + msDiclosureWidth + 5;
    if (!wasSelected && !click.shift && !click.command && !triangleZone && !(click.clickCount >= 2 && header)) {
        PhotoViewerAddSelectedCellRects(&click.rects, visibleRect(), this);
        clearSelection();
    }

    if (!click.shift && click.target == TextTarget::none && (isDateHeader(*cell) || isRollHeader(*cell))) {
        bool did = false, changed = false;
        if (isDateHeader(*cell)) {
            bool inside = trackDisclosureWithIndex(index, PhotoViewerDateDisclosureRect(*cell, this), click.event, &did);
            changed = handleMouseEventForDateHeaderWithIndex(index, wasSelected, inside, click.flags, true,
                                                             click.clickCount);
        } else {
            bool inside = trackDisclosureWithIndex(index, PhotoViewerRollDisclosureRect(*cell, this), click.event, &did);
            changed = handleMouseEventForRollWithIndex(index, wasSelected, inside, click.flags, true, 1);
        }
        click.headerClicked = true;
        click.triangleTracked = did;
        if (changed || did) click.endTracking = true;
        if (index >= msCellCount) {
            click.endTracking = true;
            return false;
        }
        cell = &msPhotos[index];
    }

    if (!click.triangleTracked && (!click.shift || (!click.command && mSelectionAnchor == kNoCell))) {
        if (!(cell->state & kViewStateSelected)) {
            markCellSelected(index, true);
            const bool open = mCurrentAlbum ? mCurrentAlbum->isRollOpenForKey(cell->key) : true;
            if (isRollHeader(*cell) && open)
                _doClickOnRollWithIndex(index, false, false, true, false);
            else if (isDateHeader(*cell) && (cell->state & kViewStateOpen))
                _doClickOnDateHeaderWithIndex(index, false, false, true, false);
        } else if (click.command && cell->photo) {
            markCellSelected(index, false);
        }
        PhotoViewerAddCellRect(&click.rects, cell);
    }
    click.clicked = index;

    // The title, keyword and rating editors open in place of tracking.
    if (click.target == TextTarget::caption) updateInlineCaptionEditor(proxyForCell(cell));
    if (click.target == TextTarget::keyword) updateInlineKeywordEditor(proxyForCell(cell));
    if (click.target == TextTarget::rating) updateInlineRatingEditor(proxyForCell(cell));
    if (click.target != TextTarget::none) click.endTracking = true;
    clickOpensPhoto(click, index);
    return true;
}

// Double clicks on a photo, and the shift-command click, open it.
void PhotoViewer::clickOpensPhoto(PVClick &click, uint32_t index) {
    const ViewStruct &cell = msPhotos[index];
    const bool photo = isPhotoCell(cell);
    const bool noText = click.target == TextTarget::none;
    if (click.clickCount == 1 && !click.right && noText && photo) {
        mPossibleDoubleClickMagnify = true;
    } else if (click.clickCount == 2 && mPossibleDoubleClickMagnify && noText) {
        mPossibleDoubleClickMagnify = false;
        if (!click.right && photo && !click.importAlbum) {
            Ref<NSString> behavior =
                NSUserDefaults::standardUserDefaults()->stringForKey(NSString::stringWithUTF8String("DoubleClickDetailBehavior"));
            bool magnify = behavior && behavior->isEqualToString(NSString::stringWithUTF8String("DoubleClickMagnifies"));
            if (click.option) magnify = !magnify;
            const bool trash = mCurrentAlbum && mCurrentAlbum->isInGroup(kTrashGroup);
            const bool movie = cell.photo->isMovie();
            if (!trash && !movie && magnify)
                _showMagnifierForPhoto(&msPhotos[index]);
            else if ((movie || !magnify) && mArchiveController)
                mArchiveController->editImageUsingPreference(nullptr);
        }
    } else {
        mPossibleDoubleClickMagnify = false;
    }
    if (click.shift && click.command && click.clickCount == 1 && !click.right && photo && noText && !click.importAlbum)
        _showMagnifierForPhoto(&msPhotos[index]);
}

void PhotoViewer::clickTracking(PVClick &click) {
    if (click.right || click.endTracking) {
        mDragSelectActive = false;
        return;
    }
    // In review mode the drag marks the tiles it crosses (its own loop).
    if (_personResetModeActive) {
        mDragSelectActive = true;
        trackDragSelectForReviewMode(click.event);
        mDragSelectActive = false;
        return;
    }
    for (;;) {
        bool lost = false;
        Ref<NSEvent> e = nextTrackingEvent(NSLeftMouseUpMask | NSLeftMouseDraggedMask | NSPeriodicMask, &lost);
        if (lost || (e && e->type() == NSLeftMouseUp)) {
            mDragSelectActive = false;
            return;
        }
        NSPoint p;
        if (!e || e->type() == NSPeriodic)
            p = pointerInView(this);
        else if (e->type() == NSLeftMouseDragged)
            p = convertPoint(e->locationInWindow(), nullptr);
        else
            return;
        if (mDragSelectActive) {
            updateDragSelection(click, p);
        } else if (click.clicked < msCellCount) {
            // Leaving the clicked cell starts a drag of the selection (no
            // distance threshold), and the tracking ends.
            if (!NSPointInRect(p, msPhotos[click.clicked].imageRect)) {
                dragSelection(click.event, p, click.clicked, true);
                return;
            }
        }
        const NSRect visible = visibleRect();
        if (p.y < NSMinY(visible))
            scrollPoint(NSMakePoint(0, p.y));
        else if (p.y > NSMaxY(visible))
            scrollPoint(NSMakePoint(0, visible.origin.y + (p.y - NSMaxY(visible))));
        if (click.control) return;
    }
}

void PhotoViewer::updateDragSelection(PVClick &click, NSPoint point) {
    const bool extend = click.shift || click.command;
    const NSRect old = NSInsetRect(mDragSelectionRect, -2, -2);
    const NSRect rect = KRFloorRect(NSMakeRect(std::min(mDragStartingPoint.x, point.x),
                                               std::min(mDragStartingPoint.y, point.y),
                                               std::fabs(point.x - mDragStartingPoint.x),
                                               std::fabs(point.y - mDragStartingPoint.y)));
    mDragSelectionRect = rect;
    click.dragSelectUsed = true;
    NSRect area = NSUnionRect(old, NSInsetRect(rect, -2, -2));
    const NSRect visible = visibleRect();
    uint32_t first = kNoCell, last = kNoCell;
    PhotoViewerCellRangeInRect(&mRowBreaks, visible, &first, &last, this, true);
    uint32_t end = last == kNoCell ? 0 : std::min(last + 1, msCellCount);
    for (uint32_t i = first == kNoCell ? end : first; i < end; ++i) {
        const ViewStruct &cell = msPhotos[i];
        const bool selected = cell.state & kViewStateSelected;
        const bool meets = NSIntersectsRect(cell.imageRect, rect);
        const bool will = (extend && selected) || meets;
        if (will != selected || (!meets && NSIntersectsRect(outlineOf(cell), old)))
            area = NSUnionRect(area, outlineOf(cell));
    }
    if (!extend) clearSelection();
    PhotoViewerCellRangeInRect(&mRowBreaks, rect, &first, &last, this, true);
    end = last == kNoCell ? 0 : std::min(last + 1, msCellCount);
    for (uint32_t i = first == kNoCell ? end : first; i < end; ++i) {
        const ViewStruct &cell = msPhotos[i];
        if (!NSIntersectsRect(cell.imageRect, rect)) continue;
        const bool was = cell.state & kViewStateSelected;
        if (isRollHeader(cell) && (mgViewState & kPVShowRolls)) {
            if (!was) markCellSelected(i, true);
            handleMouseEventForRollWithIndex(i, was, false, 0, false, click.clickCount);
        } else if (isDateHeader(cell) && (mgViewState & kPVShowDates)) {
            if (!was) markCellSelected(i, true);
            handleMouseEventForDateHeaderWithIndex(i, was, false, 0, false, click.clickCount);
        } else if (cell.kind & kViewStructPhoto) {
            if (!was) markCellSelected(i, true);
        }
        if (i < msCellCount && (msPhotos[i].state & kViewStateSelected)) click.clicked = i;
    }
    setNeedsDisplayInRect(NSIntersectionRect(area, visible));
}

void PhotoViewer::clickEnd(PVClick &click) {
    if (mRenderCache) mRenderCache->setHold(false);
    if (click.clicked == kNoCell && !click.command && !click.shift && NSEqualRects(mDragSelectionRect, NSZeroRect)) {
        NSRect united = NSZeroRect;
        uint32_t first = kNoCell, last = kNoCell;
        const NSRect visible = visibleRect();
        PhotoViewerCellRangeInRect(&mRowBreaks, visible, &first, &last, this, true);
        const uint32_t end = last == kNoCell ? 0 : std::min(last + 1, msCellCount);
        for (uint32_t i = first == kNoCell ? end : first; i < end; ++i)
            if (msPhotos[i].state & kViewStateSelected) united = NSUnionRect(united, outlineOf(msPhotos[i]));
        clearSelection();
        if (!NSIsEmptyRect(united)) setNeedsDisplayInRect(NSIntersectionRect(united, visible));
    } else {
        mDragSelectionRect = NSZeroRect;
    }
    mDragSelectActive = false;
    if (!click.shiftExtended) mSelectionAnchor = click.clicked;
    setClickLineScroll(mRegularLineScroll);
    if (click.headerClicked || click.shiftExtended || click.dragSelectUsed) setNeedsDisplay(true);
    selectionChanged();
    mDragStartedInternal = false;
}

// ---- Header clicks

namespace {

using HeaderClick = void (PhotoViewer::*)(uint32_t, bool, bool, bool, bool);

// A click on an event or date header inside one write transaction: with
// command or option on the triangle every header of the kind in the same
// open state takes it (the clicked one with its own earlier selection),
// otherwise the header alone; then the cells again when asked. Answers
// whether the click opened or closed.
template <class SameKind>
bool runHeaderClick(PhotoViewer *v, uint32_t index, bool wasSelected, bool inDisclosure, unsigned long modifierFlags,
                    bool rebuild, NSInteger clickCount, bool wasOpen, SameKind sameKind, HeaderClick click) {
    const bool doAll = modifierFlags & (NSCommandKeyMask | NSAlternateKeyMask);
    if (clickCount >= 2) inDisclosure = true;
    Ref<ImageDB> library = v->mgCurrentDB;
    if (library) library->beginWriteTransaction();
    if (doAll && inDisclosure) {
        std::vector<uint32_t> same;
        for (uint32_t i = 0; i < v->cellCount(); ++i)
            if (sameKind(*v->cellAtIndex(i))) same.push_back(i);
        for (uint32_t i : same)
            if (ViewStruct *cell = v->cellAtIndex(i))
                (v->*click)(i, true, i == index ? wasSelected : bool(cell->state & kViewStateSelected), wasOpen, doAll);
    } else {
        (v->*click)(index, inDisclosure, wasSelected, wasOpen, doAll);
    }
    if (library) library->endTransaction();
    if (rebuild) v->rebuildAfterHeaderClick(index, inDisclosure && !doAll && !wasOpen);
    return inDisclosure;
}

}  // namespace

bool PhotoViewer::handleMouseEventForRollWithIndex(uint32_t index, bool wasSelected, bool inDisclosure,
                                                   unsigned long modifierFlags, bool rebuild,
                                                   NSInteger clickCount) {
    if (index >= msCellCount) return false;
    Album *album = mCurrentAlbum.get();
    const bool wasOpen = album ? album->isRollOpenForKey(msPhotos[index].key) : true;
    auto sameKind = [album, wasOpen](const ViewStruct &cell) {
        return isRollHeader(cell) && (album ? album->isRollOpenForKey(cell.key) : true) == wasOpen;
    };
    ++mDefeatKeepSelectionVisible;
    const bool opened = runHeaderClick(this, index, wasSelected, inDisclosure, modifierFlags, rebuild, clickCount,
                                       wasOpen, sameKind, &PhotoViewer::_doClickOnRollWithIndex);
    --mDefeatKeepSelectionVisible;
    return opened;
}

// The cells again after a header click; a header opened by its own triangle
// at the bottom edge of the view is scrolled up so its first row shows.
void PhotoViewer::rebuildAfterHeaderClick(uint32_t index, bool openedAlone) {
    if (index >= msCellCount) return;
    const NSRect visible = visibleRect();
    const NSRect frame = msPhotos[index].imageRect;
    const bool atBottom =
        openedAlone && NSMinY(frame) < NSMaxY(visible) && NSMaxY(frame) + 4 > NSMaxY(visible);
    rebuildView();
    if (atBottom && index < msCellCount) {
        const float bottom = float(NSMaxY(msPhotos[index].imageRect));
        const float y = findRowBreakRelativeTo(NSMakePoint(0, bottom + mThumbHeight / 2), true);
        scrollPoint(NSMakePoint(visible.origin.x, y - visible.size.height));
    }
}

bool PhotoViewer::handleMouseEventForDateHeaderWithIndex(uint32_t index, bool wasSelected, bool inDisclosure,
                                                         unsigned long modifierFlags, bool rebuild,
                                                         NSInteger clickCount) {
    if (index >= msCellCount) return false;
    const bool wasOpen = msPhotos[index].state & kViewStateOpen;
    auto sameKind = [wasOpen](const ViewStruct &cell) {
        return isDateHeader(cell) && bool(cell.state & kViewStateOpen) == wasOpen;
    };
    return runHeaderClick(this, index, wasSelected, inDisclosure, modifierFlags, rebuild, clickCount, wasOpen,
                          sameKind, &PhotoViewer::_doClickOnDateHeaderWithIndex);
}

void PhotoViewer::_doClickOnRollWithIndex(uint32_t index, bool inDisclosure, bool wasSelected, bool wasOpen,
                                          bool) {
    if (index >= msCellCount) return;
    if (inDisclosure && !mDragSelectActive) {
        markCellSelected(index, wasSelected);
        if (mCurrentAlbum) {
            Ref<ImageDB> library = mgCurrentDB;
            if (library) library->beginWriteTransaction();
            mCurrentAlbum->setRollOpen(!wasOpen, Key(msPhotos[index].key));
            if (library) library->endTransaction();
        }
    }
    const uint32_t key = msPhotos[index].key;
    const bool headerSelected = msPhotos[index].state & kViewStateSelected;
    for (uint32_t i = index + 1; i < msCellCount && msPhotos[i].key == key; ++i) {
        const ViewStruct &cell = msPhotos[i];
        if (headerSelected && isPhotoCell(cell)) {
            if (!(cell.state & kViewStateSelected) && cellSelectableInGroup(i, false)) markCellSelected(i, true);
        } else {
            markCellSelected(i, false);
        }
    }
}

void PhotoViewer::_doClickOnDateHeaderWithIndex(uint32_t index, bool inDisclosure, bool wasSelected, bool wasOpen,
                                                bool) {
    if (index >= msCellCount) return;
    const uint32_t value = msPhotos[index].key;
    const uint32_t year = dateYear(value), month = dateMonth(value), day = dateDay(value);
    if (inDisclosure && !mDragSelectActive) {
        markCellSelected(index, wasSelected);
        if (mCurrentAlbum) {
            ImageDB *library = mCurrentAlbum->imageDB();
            if (library) library->beginWriteTransaction();
            mCurrentAlbum->setYear(int32_t(year), int32_t(month), int32_t(day), !wasOpen);
            if (library) library->endTransaction();
        }
        if (wasOpen)
            msPhotos[index].state &= uint16_t(~kViewStateOpen);
        else
            msPhotos[index].state |= kViewStateOpen;
    }
    auto inGroup = [&](uint32_t v) {
        if (dateYear(v) != year) return false;
        if (month != 0 && dateMonth(v) != month) return false;
        return day == 0 || dateDay(v) == day;
    };
    const bool headerSelected = msPhotos[index].state & kViewStateSelected;
    for (uint32_t i = index + 1; i < msCellCount && inGroup(msPhotos[i].key); ++i) {
        const ViewStruct &cell = msPhotos[i];
        if (headerSelected && isPhotoCell(cell)) {
            if (!(cell.state & kViewStateSelected) && cellSelectableInGroup(i, true)) markCellSelected(i, true);
        } else {
            markCellSelected(i, false);
        }
    }
}

// ---- Pressed areas

bool PhotoViewer::trackDisclosureWithIndex(uint32_t index, NSRect rect, NSEvent *event, bool *didTrack) {
    if (!event || index >= msCellCount) return false;
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    if (!NSPointInRect(p, rect)) return false;
    if (didTrack) *didTrack = true;
    return trackItemRect(rect, event, nullptr, index, kViewStateTrianglePressed);
}

bool PhotoViewer::trackItemRect(NSRect rect, NSEvent *event, bool *didTrack, uint32_t index, uint16_t stateMask) {
    if (!event || index >= msCellCount) return false;
    if (didTrack) *didTrack = true;
    Ref<PhotoViewer> keep(this);
    bool inside = false;
    auto follow = [&](NSPoint p) {
        const bool now = NSPointInRect(p, rect);
        if (now == inside || index >= msCellCount) return;
        inside = now;
        if (inside)
            msPhotos[index].state |= stateMask;
        else
            msPhotos[index].state &= uint16_t(~stateMask);
        setNeedsDisplayInRect(rect);
    };
    follow(convertPoint(event->locationInWindow(), nullptr));
    for (;;) {
        bool lost = false;
        Ref<NSEvent> e = nextTrackingEvent(NSLeftMouseUpMask | NSLeftMouseDraggedMask, &lost);
        if (lost) {
            follow(pointerInView(this));
            break;
        }
        if (!e) continue;
        follow(convertPoint(e->locationInWindow(), nullptr));
        if (e->type() == NSLeftMouseUp) break;
    }
    if (index < msCellCount) msPhotos[index].state &= uint16_t(~stateMask);
    setNeedsDisplayInRect(rect);
    return inside;
}

// ---- Hover

void PhotoViewer::mouseMoved(NSEvent *) { updateHoverState(); }

void PhotoViewer::updateHoverState() {
    updateStackHoverState();
    updateHoverImageHoverState();
}

void PhotoViewer::updateStackHoverState() {
    NSPoint p = pointerInView(this);
    if (!NSPointInRect(p, visibleRect()) || !(NSApp && NSApp->isActive()))
        p = NSMakePoint(-10, -10);
    if (!mStackFramingCacheLock) return;
    std::lock_guard<NSRecursiveLock> hold(*mStackFramingCacheLock);
    for (const auto &[key, entry] : mStackFramingCache) {
        if (!entry.path || !entry.path->containsPoint(p)) continue;
        const NSRect rect = entry.toggleRect;  // where the open and close button is drawn and hit
        const NSRect old = mHoveringStackKey ? mHoveringStackRect : NSZeroRect;
        mHoveringStackKey = key;
        mHoveringStackRect = rect;
        if (!NSEqualRects(old, rect)) {
            if (!NSIsEmptyRect(old)) setNeedsDisplayInRect(NSInsetRect(old, -1, -1));
            setNeedsDisplayInRect(NSInsetRect(rect, -1, -1));
        }
        return;
    }
    if (mHoveringStackKey) setNeedsDisplayInRect(NSInsetRect(mHoveringStackRect, -1, -1));
    mHoveringStackKey = 0;
}

void PhotoViewer::updateHoverImageHoverState() {
    const NSPoint p = pointerInView(this);
    uint32_t hovered = kNoCell;
    if (NSPointInRect(p, visibleRect()) && NSApp && NSApp->isActive()) {
        bool leftSide = false;
        float top = 0, bottom = 0;
        uint32_t firstIdx = kNoCell, lastIdx = kNoCell;
        uint32_t under = imageMostUnderPoint(p, &leftSide, &top, &bottom, &firstIdx, &lastIdx);
        if (under < msCellCount && NSMouseInRect(p, msPhotos[under].frameRect, true)) hovered = under;
    }
    if (hovered != mHoverImageIndex) {
        const uint32_t old = mHoverImageIndex;
        mHoverImageIndex = hovered;
        if (old < msCellCount) {
            setNeedsDisplayInRect(outlineOf(msPhotos[old]));
            if (isRollHeader(msPhotos[old])) {
                msPhotos[old].state &= uint16_t(~kViewStateHovered);
                setNeedsDisplayInRect(msPhotos[old].ratingRect);
            }
        }
        if (hovered < msCellCount) setNeedsDisplayInRect(outlineOf(msPhotos[hovered]));
    }
    if (hovered < msCellCount && isRollHeader(msPhotos[hovered])) {
        ViewStruct &cell = msPhotos[hovered];
        if (NSPointInRect(p, cell.ratingRect))
            cell.state |= kViewStateHovered;
        else
            cell.state &= uint16_t(~kViewStateHovered);
        setNeedsDisplayInRect(cell.ratingRect);
    }
}

void PhotoViewer::resetCursorRects() { addCursorRect(visibleRect(), NSCursor::arrowCursor()); }

uint32_t PhotoViewer::indexOfPhotoUnderMouse(NSPoint point) {
    uint32_t first = kNoCell, last = kNoCell;
    PhotoViewerCellRangeInRect(&mRowBreaks, visibleRect(), &first, &last, this, true);
    const uint32_t end = last == kNoCell ? 0 : std::min(last + 1, msCellCount);
    for (uint32_t i = first == kNoCell ? end : first; i < end; ++i) {
        setMetaRectsForImageAtIndex(i);
        const ViewStruct &cell = msPhotos[i];
        if (NSPointInRect(point, cell.imageRect) || NSPointInRect(point, cell.captionRect) ||
            NSPointInRect(point, cell.keywordRect) || NSPointInRect(point, cell.ratingRect))
            return i;
    }
    return kNoCell;
}

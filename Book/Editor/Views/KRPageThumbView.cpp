#include "Book/Editor/Views/KRPageThumbView.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRCalendarElementCell.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Utils/KRInvoker.h"
#include "platform/AppKit/NSApplication.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/controls/Scrollers.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

KR_DEFINE_CLASS(KRPageThumbView, NSView)

namespace {

constexpr float kHorizontalEndGap = 15;  // half a cell's interpage gap
constexpr double kAnimationStep = 1.0 / 60.0;
constexpr double kFirstCellScrollDelay = 0.01;
constexpr CGFloat kDragSlop = 2;  // half the 4 x 4 square around the mouse-down
constexpr double kTrackingIdle = 0.5;
constexpr double kFractionLimit = 1.1920929e-7;
constexpr unichar kForwardDelete = 0xF728, kHome = 0xF729, kEnd = 0xF72B, kBackspace = 8, kDelete = 127;

double systemNow() { return NSDate::timeIntervalSinceReferenceDateNow(); }

}  // namespace

double (*KRPageThumbView::sNow)() = systemNow;

KRPageThumbView::KRPageThumbView(NSRect frame) : NSView(frame)
{
    registerForDraggedTypes(NSArray::arrayWithObjects(KRBookPagePboardType.str(), "KeyMgrPboardType"_ns));
}

void KRPageThumbView::awakeFromNib()
{
    NSScrollView *scroll = enclosingScrollView();
    if (!scroll) return;
    if (NSScroller *old = scroll->horizontalScroller()) scroll->setHorizontalScroller(makeRef<SonvoScroller>(old->frame()));
    if (NSScroller *old = scroll->verticalScroller()) scroll->setVerticalScroller(makeRef<SonvoScroller>(old->frame()));
}

KRPageThumbView::~KRPageThumbView()
{
    if (mAnimationTimer) mAnimationTimer->invalidate();
}

void KRPageThumbView::setController(KRBookController *controller) { mBookController = controller; }

KRBookController *KRPageThumbView::controller() const { return mBookController.get(); }

KRBook *KRPageThumbView::book() const { return mBookController ? mBookController->book() : nullptr; }

long KRPageThumbView::viewStyle() const { return mBookController ? mBookController->viewStyle() : 1; }

void KRPageThumbView::setVertical(bool flag)
{
    mIsVertical = flag;
    recalcCellBounds();
}

// ---- Cells

void KRPageThumbView::resetCells()
{
    setSelectedCells(nullptr);
    removeAllCells();
    KRBook *project = book();
    if (project) {
        const auto pages = project->pages();
        for (size_t i = 0; i < pages.size(); ++i) newCellAtIndex(static_cast<long>(i), pages[i].get(), false);
    }
    KRPage *current = mBookController ? mBookController->currentPage() : nullptr;
    for (const PageThumb &t : mCells)
        if (current && t.cell->page() == current) {
            setSelectedCells(NSArray::arrayWithObject(t.cell));
            break;
        }
    recalcCellBounds();
    resizeBoundingFrame();
}

KRPageThumbCell *KRPageThumbView::newCellAtIndex(long index, KRPage *page, bool recalc)
{
    index = std::clamp<long>(index, 0, cellCount());
    const NSRect f = frame();
    const CGFloat offset = static_cast<CGFloat>(index) * mCellSize;
    const NSRect r = mIsVertical ? NSMakeRect(0, offset, f.size.width, mCellSize)
                                 : NSMakeRect(offset, 0, mCellSize, f.size.height);
    auto cell = makeRef<KRPageThumbCell>(KRFloorRect(r), page);
    cell->setController(mBookController.get());
    KRBook *project = page ? page->parent() : nullptr;
    cell->setDrawSplitSpreads(!(project && project->isCalendarProduct()));
    insertCell(cell.get(), index, recalc);
    return cell.get();
}

void KRPageThumbView::insertCell(KRPageThumbCell *cell, long index, bool recalc)
{
    if (!cell) return;
    index = std::clamp<long>(index, 0, cellCount());
    PageThumb thumb;
    thumb.cell = Ref<KRPageThumbCell>(cell);
    thumb.frame = cell->frame();
    mCells.insert(mCells.begin() + index, thumb);
    addSubview(thumb.cell);
    if (recalc) recalcCellBounds();
}

void KRPageThumbView::addCell(KRPageThumbCell *cell, bool recalc) { insertCell(cell, cellCount(), recalc); }

void KRPageThumbView::removeCell(KRPageThumbCell *cell, bool recalc)
{
    if (!cell) return;
    Ref<KRPageThumbCell> keep(cell);
    cell->removeFromSuperview();
    const long i = indexOfCell(cell);
    if (i >= 0) mCells.erase(mCells.begin() + i);
    if (recalc) recalcCellBounds();
}

void KRPageThumbView::removeCellAtIndex(long index, bool recalc)
{
    if (mCells.empty()) return;
    removeCell(mCells[static_cast<size_t>(std::clamp<long>(index, 0, cellCount() - 1))].cell.get(), recalc);
}

void KRPageThumbView::removeAllCells()
{
    ElementPageThumbArray gone;
    gone.swap(mCells);
    for (const PageThumb &t : gone) t.cell->removeFromSuperview();
}

KRPageThumbCell *KRPageThumbView::cellAtIndex(long index) const
{
    return index >= 0 && index < cellCount() ? mCells[static_cast<size_t>(index)].cell.get() : nullptr;
}

long KRPageThumbView::indexOfCell(const NSView *cell) const
{
    for (size_t i = 0; i < mCells.size(); ++i)
        if (static_cast<const NSView *>(mCells[i].cell.get()) == cell) return static_cast<long>(i);
    return -1;
}

KRPageThumbCell *KRPageThumbView::cellAtPoint(NSPoint point) const
{
    for (const PageThumb &t : mCells) {
        NSRect r = t.frame;
        if (t.flags & PageThumb::kSlidingFlag) (mIsVertical ? r.origin.y : r.origin.x) = t.destination;
        if (NSPointInRect(point, r)) return t.cell.get();
    }
    return nullptr;
}

// ---- Selection

Ref<NSArray> KRPageThumbView::selectedCells() const
{
    if (!mSelectedCell) return nullptr;
    auto list = NSMutableArray::arrayWithObjects(mSelectedCell);
    for (const PageThumb &t : mCells)
        if ((t.flags & PageThumb::kSelectedFlag) && t.cell != mSelectedCell) list->addObject(t.cell);
    return list;
}

void KRPageThumbView::setSelectedCells(const Ref<NSArray> &cells)
{
    for (PageThumb &t : mCells) {
        const bool in = cells && cells->containsObject(t.cell);
        t.flags = in ? (t.flags | PageThumb::kSelectedFlag) : (t.flags & ~PageThumb::kSelectedFlag);
    }
    Ref<KRPageThumbCell> first = cells && cells->count() > 0 ? kr_cast<KRPageThumbCell>(cells->objectAtIndex(0)) : nullptr;
    if (mSelectedCell) mSelectedCell->setIsSelected(false);
    mSelectedCell = first;
    if (mSelectedCell) mSelectedCell->setIsSelected(true);
}

void KRPageThumbView::ensureCellIsVisible(KRPageThumbCell *cell)
{
    if (!cell) return;
    const CGFloat half = cell->interpageGap() / 2;
    NSRect r = cell->frame();
    if (mIsVertical) r = NSInsetRect(r, 0, -half);
    else r = NSInsetRect(r, -half, 0);
    if (indexOfCell(cell) > 0) {
        scrollRectToVisible(r);
        return;
    }
    KRInvoker::performAfterDelay(kFirstCellScrollDelay, self(), false)->call(&NSView::scrollRectToVisible, r);
}

// ---- Layout

void KRPageThumbView::recalcCellBounds()
{
    CGFloat running = 0;
    for (PageThumb &t : mCells) {
        NSRect r = t.cell->frame();
        (mIsVertical ? r.origin.y : r.origin.x) = running;
        r = KRFloorRect(r);
        if (!NSEqualRects(r, t.cell->frame())) t.cell->setFrame(r);
        t.frame = r;
        running += mIsVertical ? r.size.height : r.size.width;
    }
    if (!mCells.empty()) {
        const NSRect last = mCells.back().frame;
        mScrollStep = static_cast<float>(mIsVertical ? last.size.height : last.size.width);
    }
    resizeBoundingFrame();
    if (NSScrollView *scroll = enclosingScrollView()) {
        if (mIsVertical) {
            scroll->setVerticalLineScroll(mScrollStep);
            scroll->setVerticalPageScroll(mScrollStep);
        } else {
            scroll->setHorizontalLineScroll(mScrollStep);
            scroll->setHorizontalPageScroll(mScrollStep);
        }
    }
}

void KRPageThumbView::resizeBoundingFrame()
{
    NSSize size = frame().size;
    const NSRect last = mCells.empty() ? NSZeroRect : mCells.back().frame;
    if (mIsVertical) size.height = mCells.empty() ? 0 : NSMaxY(last);
    else size.width = mCells.empty() ? 0 : NSMaxX(last) + kHorizontalEndGap;
    setFrameSize(size);
    if (NSScrollView *scroll = enclosingScrollView()) scroll->reflectScrolledClipView(scroll->contentView());
    setNeedsDisplay(true);
}

// The first wholly visible cell keeps its place on screen across the resize.
void KRPageThumbView::resizeWithOldSuperviewSize(NSSize oldSize)
{
    long from = 0, to = -1;
    const bool found = _calculateCellsVisibleFrom(&from, &to, true) && to >= 1;
    const NSRect visible = visibleRect();
    const CGFloat d = found && cellAtIndex(from) ? alongStrip(cellAtIndex(from)->frame()) - alongStrip(visible) : 0;
    const KRWeak<KRPageThumbCell> kept = found ? cellAtIndex(from) : nullptr;
    NSView::resizeWithOldSuperviewSize(oldSize);
    KRBook *project = book();
    if (mIsVertical) {
        const NSSize b = project ? project->bookSize() : NSZeroSize;
        const CGFloat length = b.width > 0 && std::isfinite(b.height / b.width) ? b.height / b.width * frame().size.width : 0;
        if (length > 0) mCellSize = static_cast<float>(length);
    } else if (frame().size.height > kHorizontalEndGap) {
        mCellSize = static_cast<float>(frame().size.height - kHorizontalEndGap);
    }
    resetCells();
    if (!found) return;
    if (KRPageThumbCell *cell = cellAtIndex(from)) {
        const NSRect r = cell->frame();
        scrollPoint(mIsVertical ? NSMakePoint(visible.origin.x, r.origin.y - d) : NSMakePoint(r.origin.x - d, visible.origin.y));
    }
}

bool KRPageThumbView::_calculateCellsVisibleFrom(long *from, long *to, bool whollyVisible) const
{
    if (mCells.empty() || mCellSize <= 0) return false;
    const NSRect visible = visibleRect(), f = frame();
    const double s = mIsVertical ? visible.origin.y - f.origin.y : visible.origin.x - f.origin.x;
    const double e = s + (mIsVertical ? visible.size.height : visible.size.width);
    const double a = s / mCellSize, b = e / mCellSize;
    long first = static_cast<long>(a), last = static_cast<long>(b);
    if (whollyVisible) {
        if (a - std::floor(a) > kFractionLimit) first = static_cast<long>(std::floor(a)) + 1;
        if (b - std::floor(b) > kFractionLimit) last = static_cast<long>(std::floor(b)) - 1;
    }
    last = std::min(last, cellCount() - 1);
    *from = first;
    *to = last;
    return first <= last;
}

long KRPageThumbView::_firstDroppableIndex() const
{
    KRBook *project = book();
    KRPage *first = project ? project->firstInsidePage() : nullptr;
    return first ? static_cast<long>(project->indexOfPage(first)) : 0;
}

long KRPageThumbView::_lastDroppableIndex() const
{
    KRBook *project = book();
    KRPage *last = project ? project->lastInsidePage() : nullptr;
    return last ? static_cast<long>(project->indexOfPage(last)) - 1 : -1;
}

long KRPageThumbView::_thumbnailHitTest(NSPoint point, bool clip) const
{
    const long n = cellCount();
    const double along = mIsVertical ? point.y : point.x;
    long i = mCellSize > 0 && std::isfinite(along) ? static_cast<long>(std::clamp(along / mCellSize, -1.0, 1e9)) : 0;
    if (i >= n) i = clip ? n - 1 : n;
    if (mDraggingSpread)
        if (KRPageThumbCell *cell = cellAtIndex(i); cell && !cell->page()->isCoverPage() && cell->page()->pageLaysToRight())
            --i;
    return std::clamp(i, _firstDroppableIndex(), std::max(_firstDroppableIndex(), _lastDroppableIndex()));
}

// ---- Clicking and keys

KRPageThumbCell *KRPageThumbView::partnerOfCell(long index) const
{
    KRPageThumbCell *cell = cellAtIndex(index);
    if (!cell || viewStyle() != 0) return nullptr;
    KRPage *page = cell->page();
    if (!page || page->isCoverPage() || page->isBackCoverPage()) return nullptr;
    if (page->pageLaysToRight()) return cellAtIndex(index - 1);
    if (page->pageLaysToLeft()) return cellAtIndex(index + 1);
    return nullptr;
}

void KRPageThumbView::mouseDown(NSEvent *event)
{
    const NSPoint down = convertPoint(event->locationInWindow(), nullptr);
    KRPageThumbCell *cell = cellAtPoint(down);
    KRBookController *editor = mBookController.get();
    if (event->type() == NSLeftMouseDown && cell && editor && !cell->page()->isInsideCoverPage()) {
        Ref<NSArray> remembered = selectedCells();
        const long index = indexOfCell(cell);
        auto selection = NSMutableArray::arrayWithObjects(Ref<KRPageThumbCell>(cell));
        long anchor = index;
        if (KRPageThumbCell *partner = partnerOfCell(index)) {
            selection->addObject(Ref<KRPageThumbCell>(partner));
            anchor = std::min(index, indexOfCell(partner));
        }
        editor->clearPageSelection();
        if (auto *window = dynamic_cast<ArchiveControllerHost *>(editor->controller())) window->selectionChanged();
        setSelectedCells(selection);
        const long first = _firstDroppableIndex(), last = _lastDroppableIndex();
        KRPage *page = cell->page();
        const bool draggable = !mIsVertical && first <= anchor && anchor <= last && first < last && !page->isCoverPage() &&
                               !page->isBackCoverPage() && !page->isInsideCoverPage();
        // Tracking ends on mouse-up, and also after half a second without events.
        for (;;) {
            Ref<NSEvent> next = NSApp ? NSApp->nextEventMatchingMask(
                                            NSLeftMouseDraggedMask | NSLeftMouseUpMask,
                                            NSDate::dateWithTimeIntervalSinceNow(kTrackingIdle).get(),
                                            NSEventTrackingRunLoopMode, true)
                                      : nullptr;
            if (!next) break;
            const NSPoint p = convertPoint(next->locationInWindow(), nullptr);
            if (next->type() == NSLeftMouseUp) {
                if (NSPointInRect(p, cell->frame()) && mSelectedCell)
                    editor->setCurrentPage(mSelectedCell->page(), false, true);
                NSView::mouseUp(next.get());
                break;
            }
            if (draggable && (std::fabs(p.x - down.x) > kDragSlop || std::fabs(p.y - down.y) > kDragSlop)) {
                _dragCell(cell, event);
                setSelectedCells(remembered);
                break;
            }
        }
    }
    if (editor && window() && editor->bookView()) window()->makeFirstResponder(editor->bookView());
}

void KRPageThumbView::keyDown(NSEvent *event)
{
    Ref<NSString> chars = event ? event->charactersIgnoringModifiers() : nullptr;
    KRBookController *editor = mBookController.get();
    if (chars && chars->length() > 0 && editor) {
        const unichar c = chars->characterAtIndex(0);
        if (c == kForwardDelete || c == kBackspace || c == kDelete) {
            if (editor->bookView()) editor->bookView()->removeHUD();
            if (editor->canRemovePage()) editor->deleteSelectedElements();
        } else if (c == kHome) {
            ensureCellIsVisible(cellAtIndex(0));
        } else if (c == kEnd) {
            ensureCellIsVisible(cellAtIndex(cellCount() - 1));
        }
    }
    if (editor && window() && editor->bookView()) window()->makeFirstResponder(editor->bookView());
}

// ---- Dragging pages

NSDragOperation KRPageThumbView::draggingSourceOperationMaskForLocal(bool isLocal)
{
    return isLocal ? NSDragOperationNone : static_cast<NSDragOperation>(NSDragOperationCopy | NSDragOperationDelete);
}

// The cell draws itself without background at half opacity; the picture scales.
Ref<NSImage> KRPageThumbView::_makeCellThumbnail(KRPageThumbCell *cell)
{
    const NSRect f = cell->frame();
    Ref<NSImage> image = NSImage::imageWithSize(f.size);
    image->setScalesWhenResized(true);
    image->lockFocus();
    CGContextSetAlpha(NSGraphicsContext::currentContext()->graphicsPort(), 0.5);
    cell->drawInteriorWithFrame(NSMakeRect(0, 0, f.size.width, f.size.height), false, false, false);
    image->unlockFocus();
    return image;
}

void KRPageThumbView::beginPageDrag(long fromIndex, bool spread, float holeWidth)
{
    mInDrag = true;
    mDraggingSpread = spread;
    mDragFromIndex = fromIndex;
    mDragHoleWidth = holeWidth;
    _animateAHoleAt(fromIndex);
}

void KRPageThumbView::endPageDrag()
{
    mInDrag = false;
    _cleanUpAnimation();
    putSelectedCellsBack();
    display();
}

void KRPageThumbView::_dragCell(KRPageThumbCell *cell, NSEvent *event)
{
    const long index = indexOfCell(cell);
    KRPageThumbCell *partner = partnerOfCell(index);
    KRPageThumbCell *left = partner && indexOfCell(partner) < index ? partner : cell;
    KRPageThumbCell *right = partner ? (left == cell ? partner : cell) : nullptr;
    Ref<NSImage> leftPicture = _makeCellThumbnail(left);
    Ref<NSImage> rightPicture = right ? _makeCellThumbnail(right) : nullptr;
    const NSSize one = left->frame().size;
    const NSSize size{one.width + (right ? right->frame().size.width : 0), one.height};
    Ref<NSImage> image = NSImage::imageWithSize(size);
    image->lockFocus();
    CGContextSetAlpha(NSGraphicsContext::currentContext()->graphicsPort(), 0.5);
    leftPicture->drawAtPoint(NSZeroPoint, NSZeroRect, NSCompositeSourceOver, 1.0);
    if (rightPicture) rightPicture->drawAtPoint(NSMakePoint(one.width, 0), NSZeroRect, NSCompositeSourceOver, 1.0);
    image->unlockFocus();

    Ref<NSPasteboard> board = NSPasteboard::pasteboardWithName(NSDragPboard);
    board->declareTypes(NSArray::arrayWithObject(KRBookPagePboardType.str()), this);
    // Never read back: a page drop is taken only from this strip, by its own indices.
    board->setData(NSArchiver::archivedDataWithRootObject(cell->key()), KRBookPagePboardType);
    beginPageDrag(indexOfCell(left), partner != nullptr, static_cast<float>(size.width));
    NSScrollView *scroll = enclosingScrollView();
    const CGFloat oldStep = scroll ? scroll->horizontalLineScroll() : 0;
    if (scroll) scroll->setHorizontalLineScroll(mCellSize / 5);
    const NSRect lf = left->frame();
    dragImage(image, NSMakePoint(lf.origin.x, lf.origin.y + lf.size.height), NSZeroSize, event, board, this, true);
    if (scroll) scroll->setHorizontalLineScroll(oldStep);
    endPageDrag();
}

void KRPageThumbView::takeSelectedCellsOut()
{
    for (const PageThumb &t : mCells)
        if (t.flags & PageThumb::kSelectedFlag) t.cell->removeFromSuperview();
}

void KRPageThumbView::putSelectedCellsBack()
{
    for (const PageThumb &t : mCells)
        if ((t.flags & PageThumb::kSelectedFlag) && t.cell->superview() != this) addSubview(t.cell);
}

NSPoint KRPageThumbView::localPoint(NSDraggingInfo *info) const { return convertPoint(info->draggingLocation(), nullptr); }

NSDragOperation KRPageThumbView::_determineDragResult(NSDraggingInfo *info, bool *isPageDrag) const
{
    *isPageDrag = info->draggingSource() == static_cast<const NSObject *>(this) && mInDrag;
    if (*isPageDrag) return NSDragOperationMove;
    Ref<NSArray> types = info->draggingPasteboard() ? info->draggingPasteboard()->types() : nullptr;
    if (types && types->containsObject("KeyMgrPboardType"_ns)) {
        KRPageThumbCell *cell = cellAtPoint(localPoint(info));
        KRPage *page = cell ? cell->page() : nullptr;
        KRPage *current = mBookController ? mBookController->currentPage() : nullptr;
        if (page && page != current && (page->hasEmptyHole() || page->increasedHoleCountPage())) return NSDragOperationMove;
    }
    return NSDragOperationNone;
}

void KRPageThumbView::highlightDropCell(KRPageThumbCell *cell)
{
    if (mPreviousDropCell.get() == cell) return;
    if (mPreviousDropCell) mPreviousDropCell->setIsDropTarget(false);
    mPreviousDropCell = cell;
    if (cell) cell->setIsDropTarget(true);
}

NSDragOperation KRPageThumbView::draggingEntered(NSDraggingInfo *info)
{
    bool pageDrag = false;
    const NSDragOperation answer = _determineDragResult(info, &pageDrag);
    if (answer && pageDrag) {
        takeSelectedCellsOut();
        const long target = _thumbnailHitTest(localPoint(info), false);
        if (target != mDropTargetIndex) _animateAHoleAt(target);
    } else if (answer) {
        highlightDropCell(cellAtPoint(localPoint(info)));
        mDragFromIndex = -1;
    } else {
        mDragFromIndex = -1;
    }
    return answer;
}

NSDragOperation KRPageThumbView::draggingUpdated(NSDraggingInfo *info)
{
    bool pageDrag = false;
    const NSDragOperation answer = _determineDragResult(info, &pageDrag);
    if (answer && pageDrag) {
        const long target = _thumbnailHitTest(localPoint(info), false);
        if (target != mDropTargetIndex) _animateAHoleAt(target);
    } else if (answer) {
        highlightDropCell(cellAtPoint(localPoint(info)));
        mDragFromIndex = -1;
    } else {
        highlightDropCell(nullptr);
        mDragFromIndex = -1;
    }
    return answer;
}

void KRPageThumbView::draggingExited(NSDraggingInfo *)
{
    if (mDragFromIndex >= 0) _animateAHoleAt(mDragFromIndex);
    highlightDropCell(nullptr);
}

bool KRPageThumbView::performDragOperation(NSDraggingInfo *info)
{
    bool pageDrag = false;
    _determineDragResult(info, &pageDrag);
    if (pageDrag) movePages();
    else performPhotoDrop(info);
    return true;
}

void KRPageThumbView::movePages()
{
    if (mDragFromIndex < 0 || mDragFromIndex == mDropTargetIndex) {
        putSelectedCellsBack();
        return;
    }
    const long f = mDragFromIndex;
    long t = mDropTargetIndex;
    Ref<KRPageThumbCell> moved(cellAtIndex(f));
    Ref<KRPageThumbCell> partner(mDraggingSpread ? cellAtIndex(f + 1) : nullptr);
    if (!moved) return;
    if (mDraggingSpread && f < t) ++t;
    _moveCell(moved.get(), t);
    if (partner) {
        if (f > t) ++t;
        _moveCell(partner.get(), t);
    }
    KRBookController *editor = mBookController.get();
    if (!partner && editor && moved->page() == editor->currentPage())
        if (KRBookView *view = editor->bookView()) {
            view->updatePageViewsForCurrentPage(true);
            view->setNeedsDisplay(true);
        }
}

void KRPageThumbView::_moveCell(KRPageThumbCell *cell, long index)
{
    Ref<KRPageThumbCell> keep(cell);
    KRBook *project = book();
    KRPage *page = cell->page();
    const long oldIndex = project && page ? static_cast<long>(project->indexOfPage(page)) : -1;
    removeCell(cell, false);
    insertCell(cell, index, true);
    const long at = indexOfCell(cell);
    KRPageThumbCell *before = at > 0 ? cellAtIndex(at - 1) : nullptr;
    const long newIndex = before && project ? static_cast<long>(project->indexOfPage(before->page())) + 1 : 0;
    if (!project || oldIndex < 0) return;
    if (mBookController)
        mBookController->registerUndoForBookWithActionName(
            KRBookLocalized(mDraggingSpread ? "BKMoveSpread" : "BKMovePage"));
    project->movePageFromIndex(oldIndex, newIndex);
}

// A photo from a page or the shelf goes onto the page of the cell under it.
bool KRPageThumbView::performPhotoDrop(NSDraggingInfo *info)
{
    KRPageThumbCell *cell = cellAtPoint(localPoint(info));
    KRBookController *editor = mBookController.get();
    KRBook *project = book();
    KRPageElement *element = project ? project->dragSourceElement() : nullptr;
    KRPage *target = cell ? cell->page() : nullptr;
    KRPage *source = element ? dynamic_cast<KRPage *>(element->parent()) : nullptr;
    if (editor && element && target && !target->isInsideCoverPage() && target != source &&
        (target->hasEmptyHole() || target->increasedHoleCountPage())) {
        Ref<KRPageElement> keep(element);
        const Ref<NSString> name = KRBookLocalized(target->hasEmptyHole() ? "BKMovePhoto" : "BKSwapPhoto");
        if (source) editor->registerUndoForPage(source, name);
        editor->registerUndoForPage(target, name);
        element->clearElementCache(true);
        if (KRBookView *view = editor->bookView()) {
            if (KRPageView *pv = view->pageViewForPage(target)) pv->removeEditors();
            if (KRPageView *pv = source ? view->pageViewForPage(source) : nullptr) pv->removeEditors();
        }
        project->moveElement(element, source, target, false, true);
        if (element->hasEmptyHole())
            if (auto *day = kr_cast<KRCalendarElementCell>(element->sourceElement())) {
                if (day->captionText()) {
                    day->showCaptionText(false);
                    day->setCaptionText(nullptr);
                }
                day->removeDropZoneElement();
            }
        project->setDragSource(nullptr);
        Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
        if (source) center->postNotificationName(BookPageContentsChanged, source);
        center->postNotificationName(BookPageContentsChanged, target);
        center->postNotificationName("BookContentsChanged"_ns, project);
    }
    if (KRBookView *view = editor ? editor->bookView() : nullptr) {
        view->removeHUD();
        if (view->currentPageView()) view->currentPageView()->setNeedsDisplay(true);
    }
    highlightDropCell(nullptr);
    return true;
}

// ---- Gap animation

void KRPageThumbView::setCellFrameAlongStrip(PageThumb &thumb, CGFloat position)
{
    (mIsVertical ? thumb.frame.origin.y : thumb.frame.origin.x) = position;
    thumb.cell->setFrame(thumb.frame);
}

void KRPageThumbView::_animateAHoleAt(long index)
{
    mDropTargetIndex = index;
    CGFloat running = alongStrip(frame());
    long p = 0;
    const double now = sNow();
    for (PageThumb &t : mCells) {
        if (mInDrag && (t.flags & PageThumb::kSelectedFlag)) continue;
        if (p == index) running += mDragHoleWidth;
        const CGFloat current = alongStrip(t.frame);
        const bool slidingThere = (t.flags & PageThumb::kSlidingFlag) && t.destination == running;
        if (current != running && !slidingThere) {
            t.flags |= PageThumb::kSlidingFlag;
            t.start = current;
            t.destination = running;
            t.startTime = now;
        }
        running += mCellSize;
        ++p;
    }
    mAnimationDuration = std::trunc(std::fabs(std::log(mDragHoleWidth / 2.0 + 1.0) + 1.0) * 70.0) / 1000.0;
    if (mAnimationTimer) return;
    KRWeak<KRPageThumbView> strip(this);
    mAnimationTimer = NSTimer::scheduledTimerWithTimeInterval(kAnimationStep, true, [strip](NSTimer *) {
        if (strip) strip->_serviceAnimation();
    });
}

void KRPageThumbView::_serviceAnimation() { serviceAnimationAt(sNow()); }

void KRPageThumbView::serviceAnimationAt(double now)
{
    bool moved = false, sliding = false;
    for (PageThumb &t : mCells) {
        if (!(t.flags & PageThumb::kSlidingFlag) || (mInDrag && (t.flags & PageThumb::kSelectedFlag))) continue;
        const double elapsed = std::max(0.0, now - t.startTime);
        CGFloat position = t.destination;
        bool ended = true;
        if (elapsed < mAnimationDuration) {
            const double q = 0.5 - 0.5 * std::cos(std::numbers::pi * elapsed / mAnimationDuration);
            position = std::floor(t.start + q * (t.destination - t.start) + 0.5);
            ended = position == t.destination;
        }
        if (position != alongStrip(t.frame)) {
            setCellFrameAlongStrip(t, position);
            moved = true;
        }
        if (ended) t.flags &= ~PageThumb::kSlidingFlag;
        else sliding = true;
    }
    if (moved) display();
    if (!sliding && mAnimationTimer) {
        mAnimationTimer->invalidate();
        mAnimationTimer = nullptr;
    }
}

void KRPageThumbView::_cleanUpAnimation()
{
    // One tick past the end of every slide ends them all.
    if (mAnimationTimer) serviceAnimationAt(std::numeric_limits<double>::infinity());
    if (mAnimationTimer) {  // only cells skipped during the drag still slide
        mAnimationTimer->invalidate();
        mAnimationTimer = nullptr;
    }
    const NSRect f = frame();
    long p = 0;
    for (PageThumb &t : mCells) {
        const CGFloat along = static_cast<CGFloat>(p++) * mCellSize;
        t.frame = mIsVertical ? NSMakeRect(f.origin.x, along, f.size.width, mCellSize)
                              : NSMakeRect(along, f.origin.y, mCellSize, f.size.height);
        t.flags &= ~PageThumb::kSlidingFlag;
        t.cell->setFrame(t.frame);
    }
    recalcCellBounds();
}

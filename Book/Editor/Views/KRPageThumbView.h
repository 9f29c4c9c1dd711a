// KRPageThumbView: the page strip of the print project editor. Every page
// of the open project shows as a KRPageThumbCell subview, in project order,
// horizontally (left to right) or vertically (top to bottom). A click makes
// a page current; in a horizontal strip a page (or, in the spread view, a
// spread) dragged elsewhere reorders the project while the neighbouring
// pictures slide apart to open a gap; a photo dragged from a page or the
// photo shelf onto another page's picture goes onto that page. Flipped.
//
// The strip keeps its cells alive while they are listed (also while a drag
// took them out of the view). Main thread only.
#pragma once

#include "Book/Editor/Views/KRPageThumbCell.h"
#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSTimer.h"

#include <cstdint>
#include <vector>

class KRBook;
class KRBookController;
class KRPage;
class NSEvent;

// The pasteboard type of a page drag.
inline constexpr NSStringConstant KRBookPagePboardType{"Book Page 0x61646973"};

// One cell of the strip with its layout frame and its slide.
struct PageThumb {
    Ref<KRPageThumbCell> cell;
    NSRect frame{{0, 0}, {0, 0}};
    CGFloat start = 0;
    CGFloat destination = 0;
    double startTime = 0;
    uint32_t flags = 0;  // kSelectedFlag, kSlidingFlag
    static constexpr uint32_t kSelectedFlag = 1, kSlidingFlag = 2;
};
using ElementPageThumbArray = std::vector<PageThumb>;

class KRPageThumbView : public NSView,
                        public KRPageThumbCellHost,
                        public NSDraggingDestination,
                        public NSDraggingSource {
    KR_DECLARE_CLASS(KRPageThumbView, NSView)
public:
    explicit KRPageThumbView(NSRect frame);
    ~KRPageThumbView() override;

    bool isFlipped() const override { return true; }
    // Both scrollers of the enclosing scroll view become the program's own, of the same frames.
    void awakeFromNib() override;
    void setController(KRBookController *controller);
    KRBookController *controller() const;
    bool isVertical() const override { return mIsVertical; }
    void setVertical(bool flag);

    // ---- Cells
    // One cell per page of the project, the current page's selected.
    void resetCells();
    KRPageThumbCell *newCellAtIndex(long index, KRPage *page, bool recalc);
    void insertCell(KRPageThumbCell *cell, long index, bool recalc);
    void addCell(KRPageThumbCell *cell, bool recalc);
    void removeCell(KRPageThumbCell *cell, bool recalc);
    void removeCellAtIndex(long index, bool recalc);
    void removeAllCells();
    long cellCount() const override { return static_cast<long>(mCells.size()); }
    KRPageThumbCell *cellAtIndex(long index) const;
    long indexOfCell(const NSView *cell) const override;
    // A sliding cell counts at its destination.
    KRPageThumbCell *cellAtPoint(NSPoint point) const;
    float cellSize() const { return mCellSize; }
    float scrollStep() const { return mScrollStep; }
    const ElementPageThumbArray &cells() const { return mCells; }

    // ---- Selection
    // Nil when nothing is selected, else the first cell, then the others in strip order.
    Ref<NSArray> selectedCells() const;
    void setSelectedCells(const Ref<NSArray> &cells);
    KRPageThumbCell *selectedCell() const { return mSelectedCell.get(); }
    void ensureCellIsVisible(KRPageThumbCell *cell);

    // ---- Layout
    void recalcCellBounds();
    void resizeBoundingFrame();
    void resizeWithOldSuperviewSize(NSSize oldSize) override;
    // The first and last cell wholly (or partly) in the visible rect; NO when none.
    bool _calculateCellsVisibleFrom(long *from, long *to, bool whollyVisible) const;
    // Where pages may be dropped and dragged from: the first inside page's
    // index, and the last inside page's index minus 1.
    long _firstDroppableIndex() const;
    long _lastDroppableIndex() const;
    // The gap position under the point.
    long _thumbnailHitTest(NSPoint point, bool clip) const;

    // ---- Events
    void mouseDown(NSEvent *event) override;
    void keyDown(NSEvent *event) override;

    // ---- Dragging
    NSDragOperation draggingSourceOperationMaskForLocal(bool isLocal) override;
    NSDragOperation draggingEntered(NSDraggingInfo *info) override;
    NSDragOperation draggingUpdated(NSDraggingInfo *info) override;
    void draggingExited(NSDraggingInfo *info) override;
    bool prepareForDragOperation(NSDraggingInfo *) override { return true; }
    bool performDragOperation(NSDraggingInfo *info) override;
    void _dragCell(KRPageThumbCell *cell, NSEvent *event);
    Ref<NSImage> _makeCellThumbnail(KRPageThumbCell *cell);
    // The cell moves in the strip and its page in the project, with an undo entry.
    void _moveCell(KRPageThumbCell *cell, long index);

    // ---- Gap animation
    void _animateAHoleAt(long index);
    void _serviceAnimation();
    void _cleanUpAnimation();
    bool isAnimating() const { return mAnimationTimer != nullptr; }
    double animationDuration() const { return mAnimationDuration; }
    long dropTargetIndex() const { return mDropTargetIndex; }
    long dragFromIndex() const { return mDragFromIndex; }
    // The gap a page drag opens at its own place (also set by _dragCell).
    void beginPageDrag(long fromIndex, bool spread, float holeWidth);
    void endPageDrag();
    KRPageThumbCell *previousDropCell() const { return mPreviousDropCell.get(); }

    // Seconds since an arbitrary origin; replaceable so tests can step the animation.
    static double (*sNow)();

private:
    KRBook *book() const;
    long viewStyle() const;
    // The partner of a page's cell in the spread view; null when it has none.
    KRPageThumbCell *partnerOfCell(long index) const;
    NSDragOperation _determineDragResult(NSDraggingInfo *info, bool *isPageDrag) const;
    void highlightDropCell(KRPageThumbCell *cell);
    void takeSelectedCellsOut();
    void putSelectedCellsBack();
    bool performPhotoDrop(NSDraggingInfo *info);
    void movePages();
    NSPoint localPoint(NSDraggingInfo *info) const;
    void setCellFrameAlongStrip(PageThumb &thumb, CGFloat position);
    void serviceAnimationAt(double now);
    CGFloat alongStrip(NSRect r) const { return mIsVertical ? r.origin.y : r.origin.x; }

    KRWeak<KRBookController> mBookController;
    ElementPageThumbArray mCells;
    float mCellSize = 100;
    Ref<KRPageThumbCell> mSelectedCell;
    bool mInDrag = false;
    Ref<NSTimer> mAnimationTimer;
    long mDragFromIndex = -1;
    float mDragHoleWidth = 0;
    long mDropTargetIndex = -1;
    double mAnimationDuration = 0;
    bool mDraggingSpread = false;
    KRWeak<KRPageThumbCell> mPreviousDropCell;
    bool mIsVertical = false;
    float mScrollStep = 0;
};

// The grid component as a drop target: where a drag of key lists or files
// falls (a cell to drop onto, an insertion point between cells, nothing),
// the feedback it leaves (the highlighted cell, the insertion bar, the hole
// of the drop-hole animation), and the drop itself: files are imported,
// key lists go to the grid's own drop.
#include "Browser/events/GridComponent.h"

#include "Browser/KRPhotoPasteboard.h"
#include "DB/DBDocument.h"
#include "DB/ImageDB.h"
#include "Import/ImportManager.h"
#include "Import/ImportSession2.h"
#include "images/QTUtils.h"
#include "model/KRPhotoInfo.h"
#include "ui/controls/ArchiveControllerHost.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSData.h"
#include "platform/ImageIO/ImageIO.h"

#include <algorithm>
#include <set>
#include <string>

namespace {

constexpr float kMergeBandInset = 0.3f * 0.5f;  // of the photo's width, on either side
constexpr CGFloat kBarWidth = 6, kBarInset = 5;
constexpr CGFloat kBarInGap = -3, kBarAtLeftEdge = 3, kBarAtRowEnd = -9;

// The types the grid takes, in order of preference.
Ref<NSArray> acceptedTypes() {
    return NSArray::arrayWithObjects(id(KRKeyMgrPboardType.str()), id(NSFilenamesPboardType.str()));
}

Ref<NSString> offeredType(NSDraggingInfo *info) {
    Ref<NSPasteboard> board = info ? info->draggingPasteboard() : nullptr;
    return board ? board->availableTypeFromArray(acceptedTypes()) : nullptr;
}

bool isType(const Ref<NSString> &type, const NSStringConstant &name) { return type && type->isEqualToString(name); }

// The bar of an insertion point before (`after` false) or after a cell.
NSRect insertionBar(NSRect cell, bool after, bool atRowEdge) {
    CGFloat x;
    if (after)
        x = NSMaxX(cell) + (atRowEdge ? kBarAtRowEnd : kBarInGap);
    else
        x = NSMinX(cell) + (atRowEdge ? kBarAtLeftEdge : kBarInGap);
    return NSMakeRect(x, NSMinY(cell) + kBarInset, kBarWidth, NSHeight(cell) - 2 * kBarInset);
}

}  // namespace

template <class Cell, class Numbers>
NSRect GridComponent<Cell, Numbers>::mergeBandForPhotoRect(NSRect photo) {
    const CGFloat inset = CGFloat(float(photo.size.width) * kMergeBandInset);
    return NSMakeRect(photo.origin.x + inset, photo.origin.y, std::max<CGFloat>(0, photo.size.width - 2 * inset),
                      photo.size.height);
}

template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::dragComesFromHere(NSDraggingInfo *info) const {
    return info && info->draggingSource() == static_cast<const NSObject *>(this);
}

// ---- The drag from this grid

Ref<NSString> GridDragFilePath(KRPhotoInfo *photo, bool source) {
    if (source || photo->isMovie()) {
        Ref<NSString> original = photo->originalPath(false, 2);
        return original ? original : photo->originalImagePath(2, true);
    }
    return photo->imagePath(2);
}

void GridProvideTIFFOfFirstFile(NSPasteboard *board, const Ref<NSString> &type) {
    if (!board || !type || !type->isEqualToString(NSTIFFPboardType)) return;
    id list = board->propertyListForType(NSFilenamesPboardType.str());
    auto *paths = kr_cast<NSArray>(list.get());
    auto *path = paths && paths->count() > 0 ? kr_cast<NSString>(paths->objectAtIndex(0).get()) : nullptr;
    Ref<NSImage> image = path ? NSImage::imageWithContentsOfFile(Ref<NSString>(path)) : nullptr;
    CGImageRef pixels = image ? image->cgImage() : nullptr;
    if (!pixels) return;
    Ref<NSMutableData> tiff = NSMutableData::data();
    CGImageDestinationRef destination = CGImageDestinationCreateWithData(tiff, "public.tiff"_ns, 1, nullptr);
    if (!destination) return;
    CGImageDestinationAddImage(destination, pixels, nullptr);
    const bool written = CGImageDestinationFinalize(destination);
    CGImageDestinationRelease(destination);
    if (written && tiff->length() > 0) board->setData(tiff, NSTIFFPboardType.str());
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::beginDragOfSelection() {
    setDragSelection(_selection);
    invalidateDragSelectionCells();
    std::set<int32_t> indices;
    for (uint32_t key : *_dragSelection)
        if (auto it = mKeyIndexMap.find(key); it != mKeyIndexMap.end()) indices.insert(it->second);
    _dragHoleExcludeBegin = _dragHoleExcludeEnd = -1;
    if (!indices.empty() && int64_t(indices.size()) == int64_t(*indices.rbegin()) - *indices.begin() + 1) {
        _dragHoleExcludeBegin = *indices.begin();
        _dragHoleExcludeEnd = *indices.rbegin() + 1;
    }
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::dragSelectionWithImage(NSEvent *event, Cell *cell, const Ref<NSImage> &image,
                                                          const std::function<void(NSPasteboard *)> &fill,
                                                          bool slideBack, bool emptySelectionDuringDrag) {
    Ref<NSPasteboard> board = NSPasteboard::pasteboardWithName(NSDragPboard.str());
    NSPoint at = convertPoint(event->locationInWindow(), nullptr);
    if (cell) {
        const NSRect p = photoRectFromCellRect(cellRectForIndex(cell->index));
        at = NSMakePoint(p.origin.x, p.origin.y + p.size.height);
    }
    fill(board.get());
    beginDragOfSelection();
    Ref<NSView> keep(this);
    if (emptySelectionDuringDrag) setReturnEmptySelection(true);
    dragImage(image, at, NSZeroSize, event, board, this, slideBack);
    if (emptySelectionDuringDrag) setReturnEmptySelection(false);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::invalidateDragSelectionCells() {
    if (!_dragSelection) return;
    for (uint32_t key : *_dragSelection)
        if (auto it = mKeyIndexMap.find(key); it != mKeyIndexMap.end() && cellAtIndex(it->second))
            setNeedsDisplayInRect(cellRectForIndex(it->second));
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::draggedImageEndedAt(NSImage *, NSPoint, NSDragOperation) {
    if (NSWindow *w = window()) {
        w->makeKeyAndOrderFront(nullptr);
        w->makeFirstResponder(this);
    }
    if (!_dragSelection) return;
    invalidateDragSelectionCells();
    _dragSelection.reset();
}

// ---- Judging a drag

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::clearDropFeedback(bool wholeGrid) {
    if (_dragTargetIndex != -1) {
        const int32_t old = _dragTargetIndex;
        _dragTargetIndex = -1;
        refreshCellAtIndex(old);
    }
    if (_dragMoveTargetIndex == -1) return;
    if (!wholeGrid) setNeedsDisplayInRect(_dragMoveTargetRect);
    _dragMoveTargetIndex = -1;
    _dragMoveTargetRect = NSZeroRect;
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::setInsertionPoint(int32_t index, NSRect bar) {
    _dragMoveTargetIndex = index;
    _dragMoveTargetRect = bar;
    setNeedsDisplayInRect(bar);
}

// A reorder before the cell at `index` (left of its centre) or after it.
template <class Cell, class Numbers>
NSDragOperation GridComponent<Cell, Numbers>::judgeReorder(int32_t index, NSPoint point) {
    const NSRect cell = cellRectForIndex(index);
    int32_t row = 0, column = 0;
    cellIndexToRowColumn(index, &row, &column);
    if (NSMinX(cell) + NSWidth(cell) * 0.5 <= point.x) {
        const bool rowEnd = column == _columns - 1 || index == cellCount() - 1;
        setInsertionPoint(index + 1, insertionBar(cell, true, rowEnd));
    } else {
        setInsertionPoint(index, insertionBar(cell, false, column == 0));
    }
    return NSDragOperationMove;
}

template <class Cell, class Numbers>
NSDragOperation GridComponent<Cell, Numbers>::judgeKeyListDrag(NSDraggingInfo *info) {
    const NSPoint point = convertPoint(info->draggingLocation(), nullptr);
    const int32_t index = indexForPoint(point);
    const bool fromHere = dragComesFromHere(info);
    const bool reorder = fromHere && allowDragReorder();
    const Cell *cell = cellCount() > 0 ? cellAtIndex(index) : nullptr;
    if (!cell) {
        if (!reorder) return NSDragOperationNone;
        const int32_t count = cellCount();
        setInsertionPoint(count, count > 0 ? insertionBar(cellRectForIndex(count - 1), true, true) : NSZeroRect);
        return NSDragOperationMove;
    }
    const NSRect photo = photoRectFromCellRect(cellRectForIndex(index));
    if (NSPointInRect(point, mergeBandForPhotoRect(photo))) {
        if (!fromHere || !_dragSelection) return NSDragOperationCopy;
        if (std::find(_dragSelection->begin(), _dragSelection->end(), cell->key) != _dragSelection->end())
            return NSDragOperationNone;
        if (!canDropInternalDrag(info, cell)) return NSDragOperationNone;
        _dragTargetIndex = index;
        refreshCellAtIndex(index);
        return NSDragOperationCopy;
    }
    return reorder ? judgeReorder(index, point) : NSDragOperationNone;
}

template <class Cell, class Numbers>
NSDragOperation GridComponent<Cell, Numbers>::dragOperationForWindowLocation(NSDraggingInfo *info) {
    const int32_t remembered = _dragMoveTargetIndex;
    clearDropFeedback(false);
    const Ref<NSString> type = offeredType(info);
    NSDragOperation operation = NSDragOperationNone;
    if (isType(type, KRKeyMgrPboardType))
        operation = judgeKeyListDrag(info);
    else if (isType(type, NSFilenamesPboardType))
        operation = NSDragOperationCopy;
    if (!showsMainLibrary()) {
        clearDropFeedback(false);
        operation = NSDragOperationNone;
    }
    if (_dragMoveTargetIndex != remembered) {
        // An insertion point inside the dragged run would leave it in place.
        if (_dragMoveTargetIndex >= _dragHoleExcludeBegin && _dragMoveTargetIndex <= _dragHoleExcludeEnd &&
            _dragHoleExcludeBegin != -1) {
            setNeedsDisplayInRect(_dragMoveTargetRect);
            _dragMoveTargetIndex = -1;
            _dragMoveTargetRect = NSZeroRect;
        }
        animateDropHoleAtIndex(_dragMoveTargetIndex, false);
    }
    return operation;
}

// ---- Leaving and dropping

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::draggingExited(NSDraggingInfo *) {
    const bool hadInsertion = _dragMoveTargetIndex != -1;
    clearDropFeedback(false);
    if (hadInsertion) animateDropHoleAtIndex(-1, false);
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::concludeDragOperation(NSDraggingInfo *) {
    const bool hadInsertion = _dragMoveTargetIndex != -1;
    clearDropFeedback(true);
    setNeedsDisplay(true);
    if (hadInsertion) animateDropHoleAtIndex(-1, false);
}

template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::prepareForDragOperation(NSDraggingInfo *info) {
    _dragMergeTargetIndex = -1;
    if (isType(offeredType(info), KRKeyMgrPboardType) && _dragMoveTargetIndex == -1) {
        _dragMergeTargetPoint = convertPoint(info->draggingLocation(), nullptr);
        _dragMergeTargetIndex = indexForPoint(_dragMergeTargetPoint);
    }
    return true;
}

template <class Cell, class Numbers>
bool GridComponent<Cell, Numbers>::performDragOperation(NSDraggingInfo *info) {
    const Ref<NSString> type = offeredType(info);
    Ref<NSPasteboard> board = info ? info->draggingPasteboard() : nullptr;
    Ref<GridComponent> keep(this);
    if (isType(type, KRKeyMgrPboardType))
        gridPerformDragOperation(info, board.get());
    else if (isType(type, NSFilenamesPboardType))
        importDroppedFiles(board.get());
    return true;
}

// Files that exist are imported into the library (the events grid's: the
// library window's); sound files are passed over; missing ones are listed.
template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::importDroppedFiles(NSPasteboard *board) {
    ImageDB *db = nullptr;
    if constexpr (kEventCells) {
        ArchiveControllerHost *host = ArchiveControllerGetHost();
        DBDocument *document = host ? host->document() : nullptr;
        db = document ? document->db() : nullptr;
    } else {
        db = dynamic_cast<ImageDB *>(_db.get());
    }
    id list = board ? board->propertyListForType(NSFilenamesPboardType.str()) : nullptr;
    auto *paths = kr_cast<NSArray>(list.get());
    if (!db || !paths) return;
    Ref<NSMutableArray> existing = NSMutableArray::array();
    std::vector<std::string> missing;
    for (NSUInteger i = 0; i < paths->count(); ++i) {
        auto *path = kr_cast<NSString>(paths->objectAtIndex(i).get());
        if (!path || QTUtils::isSoundFile(Ref<NSString>(path))) continue;
        if (kr::fs::exists(path->UTF8String()))
            existing->addObject(id(Ref<NSString>(path)));
        else
            missing.push_back(path->UTF8String());
    }
    if (existing->count() > 0)
        ImportManager::sharedImportManager().importFiles(existing, db, nullptr, false, false, false, 0, false);
    if (!missing.empty())
        if (Ref<ImportSession2> session = ImportSession2::importSession()) session->displayFailedImageList(missing);
}

#define KR_GRID_DRAG_MEMBERS(C, N)                                                                         \
    template NSRect GridComponent<C, N>::mergeBandForPhotoRect(NSRect);                                    \
    template bool GridComponent<C, N>::dragComesFromHere(NSDraggingInfo *) const;                          \
    template void GridComponent<C, N>::beginDragOfSelection();                                             \
    template void GridComponent<C, N>::dragSelectionWithImage(NSEvent *, C *, const Ref<NSImage> &,                \
                                                              const std::function<void(NSPasteboard *)> &, bool, bool); \
    template void GridComponent<C, N>::invalidateDragSelectionCells();                                     \
    template void GridComponent<C, N>::draggedImageEndedAt(NSImage *, NSPoint, NSDragOperation);           \
    template void GridComponent<C, N>::clearDropFeedback(bool);                                            \
    template void GridComponent<C, N>::setInsertionPoint(int32_t, NSRect);                                 \
    template NSDragOperation GridComponent<C, N>::judgeReorder(int32_t, NSPoint);                          \
    template NSDragOperation GridComponent<C, N>::judgeKeyListDrag(NSDraggingInfo *);                      \
    template NSDragOperation GridComponent<C, N>::dragOperationForWindowLocation(NSDraggingInfo *);        \
    template void GridComponent<C, N>::draggingExited(NSDraggingInfo *);                                   \
    template void GridComponent<C, N>::concludeDragOperation(NSDraggingInfo *);                            \
    template bool GridComponent<C, N>::prepareForDragOperation(NSDraggingInfo *);                          \
    template bool GridComponent<C, N>::performDragOperation(NSDraggingInfo *);                             \
    template void GridComponent<C, N>::importDroppedFiles(NSPasteboard *);

KR_GRID_DRAG_MEMBERS(DayRange, EventGridNumbers)
KR_GRID_DRAG_MEMBERS(CellData, ContainerGridNumbers)

#include "Archive/sourcelist/AlbumViewRulerView.h"

#include "Archive/sourcelist/AlbumViewCell.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSBezierPath.h"
#include "ui/controls/EtchedText.h"
#include "ui/controls/SlimSplitView.h"

#include <cmath>

KR_DEFINE_CLASS(AlbumViewHeaderCell, NSTextFieldCell)
KR_DEFINE_CLASS(AlbumViewRulerView, NSTableHeaderView)

namespace {
// The handle when the bundle has no "SplitterHandle" image: a grip this size.
constexpr NSSize kDrawnHandleSize{15, 17};
}  // namespace

AlbumViewHeaderCell::AlbumViewHeaderCell() {
    _handleImage = NSImage::imageNamed("SplitterHandle"_ns);
    if (!_handleImage) _handleImage = NSImage::imageWithSize(kDrawnHandleSize);
}

void AlbumViewHeaderCell::drawWithFrame(NSRect frame, NSView *view) {
    NSRect fill = frame;
    fill.size.height = std::max<CGFloat>(0, fill.size.height - 1);
    AlbumViewCell::drawVerticalGradientInRect(fill, NSColor::colorWithCalibratedWhite(0.9137, 1).get(),
                                              NSColor::colorWithCalibratedRed(0.549, 0.5451, 0.5451, 1).get());
    NSColor::colorWithCalibratedWhite(0.4, 1)->setFill();
    NSBezierPath::fillRect(NSMakeRect(frame.origin.x, frame.origin.y + frame.size.height - 1, frame.size.width, 1));
    if (mTitle && mTitle->length()) {
        const CGFloat inset = (frame.size.height - mTitle->size().height) * 0.5;
        const bool key = view && view->window() && view->window()->isKeyWindow();
        EtchedTextFieldCell::_drawEtchedText(mTitle, NSInsetRect(frame, 0, inset),
                                             key ? NSColor::blackColor() : NSColor::grayColor(),
                                             NSColor::colorWithCalibratedWhite(0.7333, 1));
    }
    if (_handleImage) _handleImage->setFlipped(true);
}

void AlbumViewHeaderCell::highlight(bool, NSRect frame, NSView *view) { drawWithFrame(frame, view); }

// ---- The strip

AlbumViewRulerView::~AlbumViewRulerView() { unregisterDraggedTypes(); }

Ref<NSArray> AlbumViewRulerView::draggedTypes() { return AVKnownDropTypes(); }

Ref<AlbumViewRulerView> AlbumViewRulerView::initWithScrollView(NSScrollView *scrollView, int, NSOutlineView *tableView,
                                                               AlbumViewController *dataSource) {
    const CGFloat width = scrollView ? scrollView->frame().size.width : 100;
    auto ruler = makeRef<AlbumViewRulerView>();
    ruler->setFrame(NSMakeRect(0, 0, width, NSTableHeaderView::defaultHeight()));
    ruler->_cell = makeRef<AlbumViewHeaderCell>();
    ruler->_outlineView = tableView;
    ruler->_controller = dataSource;
    ruler->registerForDraggedTypes(draggedTypes());
    return ruler;
}

void AlbumViewRulerView::setAttributedStringValue(const Ref<NSAttributedString> &title) {
    if (_cell) _cell->setAttributedStringValue(title);
    setNeedsDisplay(true);
}

void AlbumViewRulerView::setSplitView(SlimSplitView *splitView) { _splitView = Ref<SlimSplitView>(splitView); }

void AlbumViewRulerView::setRuleThickness(CGFloat thickness) {
    if (thickness > 0) setFrameSize(NSMakeSize(frame().size.width, thickness));
}

NSRect AlbumViewRulerView::handleRect() const {
    NSSize size = _cell && _cell->handleImage() ? _cell->handleImage()->size() : NSZeroSize;
    NSRect b = bounds();
    return NSMakeRect(NSMaxX(b) - size.width, b.origin.y, size.width, size.height);
}

void AlbumViewRulerView::drawRect(NSRect) {
    if (!_cell) return;
    _cell->drawWithFrame(bounds(), this);
    // The grip of the handle: two short lines in the handle's middle.
    NSRect handle = handleRect();
    if (handle.size.width <= 0) return;
    NSColor::colorWithCalibratedWhite(0.4, 1)->setFill();
    const CGFloat mid = std::floor(NSMidX(handle)), top = handle.origin.y + 4, height = std::max<CGFloat>(0, handle.size.height - 9);
    NSBezierPath::fillRect(NSMakeRect(mid - 2, top, 1, height));
    NSBezierPath::fillRect(NSMakeRect(mid + 1, top, 1, height));
}

void AlbumViewRulerView::mouseDown(NSEvent *event) {
    if (!event || !_splitView) return;
    Ref<AlbumViewRulerView> keep(this);
    if (NSPointInRect(convertPoint(event->locationInWindow(), nullptr), handleRect())) _splitView->trackAsIfOnDivider(event);
}

void AlbumViewRulerView::resetCursorRects() {
    NSRect handle = handleRect();
    handle.size.height = bounds().size.height;
    if (handle.size.width > 0) addCursorRect(handle, NSCursor::resizeLeftRightCursor());
}

NSDragOperation AlbumViewRulerView::draggingEntered(NSDraggingInfo *info) {
    NSPasteboard *board = info ? info->draggingPasteboard().get() : nullptr;
    return board && board->availableTypeFromArray(draggedTypes()) ? NSDragOperationCopy : NSDragOperationNone;
}

bool AlbumViewRulerView::performDragOperation(NSDraggingInfo *info) {
    Ref<AlbumViewController> controller(kr_cast<AlbumViewController>(_controller.strong().get()));
    NSOutlineView *outline = _outlineView.get();
    return controller && outline && controller->outlineViewAcceptDrop(outline, info, nullptr, -1);
}

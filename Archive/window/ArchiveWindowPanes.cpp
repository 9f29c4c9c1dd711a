// The library window as its window's and split views' delegate: redrawing
// as it becomes key or main, keeping the source list's divider in its
// limits, resizing the two split views, and the height of the info pane
// below the source list.
#include "Archive/window/ArchiveController.h"

#include "Edit/Views/EditMgr.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"

#include <cmath>

namespace {

constexpr CGFloat kSourceListLeast = 156;  // the source list's least width while shown

void redisplay(NSWindow *window)
{
    if (window && window->contentView())
        window->contentView()->setNeedsDisplay(true);
}

CGFloat lengthOf(NSRect r, bool sideBySide) { return sideBySide ? r.size.width : r.size.height; }

}  // namespace

// ---- Window delegate

void ArchiveController::windowDidBecomeKey(NSNotification *)
{
    NSWindow *window = documentWindow();
    redisplay(window);
    NSView *events = inEventView() ? eventView() : nullptr;
    NSWindow *eventsWindow = events ? events->window() : nullptr;
    if (!eventsWindow)
        return;
    auto *focus = static_cast<NSObject *>(eventsWindow->firstResponder());
    const NSClass *editView = NSClassFromString("EditView");
    if (!focus || focus == eventsWindow || (editView && focus->isKindOfClass(editView)))
        eventsWindow->makeFirstResponder(events);
}

void ArchiveController::windowDidResignKey(NSNotification *) { redisplay(documentWindow()); }

void ArchiveController::windowDidBecomeMain(NSNotification *) { redisplay(documentWindow()); }

void ArchiveController::windowDidResignMain(NSNotification *) { redisplay(documentWindow()); }

// The window keeps its frame under its autosave name as it moves and resizes.
static void saveFrame(NSWindow *window)
{
    if (Ref<NSString> name = window ? window->frameAutosaveName() : nullptr; name && name->length() > 0)
        window->saveFrameUsingName(name);
}

void ArchiveController::windowDidMove(NSNotification *) { saveFrame(documentWindow()); }

void ArchiveController::windowDidResize(NSNotification *)
{
    saveFrame(documentWindow());
    NSView *list = mSplitView && !mSplitView->subviewList().empty() ? mSplitView->subviewList().front().get() : nullptr;
    if (list) {
        const CGFloat length = list->frame().size.width;
        const CGFloat kept = splitViewConstrainSplitPosition(mSplitView.get(), length, 0).value_or(length);
        if (kept != length)
            mSplitView->_resizeViewsForOffset(0, kept);
    }
    updateStatus();
}

// A sheet hangs centred from the bottom of the window's own title bar, 25
// points below the window's top.
NSRect ArchiveController::windowWillPositionSheet(NSWindow *window, NSWindow *, NSRect proposed)
{
    const NSSize size = window->frame().size;
    return NSMakeRect((size.width - proposed.size.width) * 0.5, size.height - 25.0, proposed.size.width,
                      proposed.size.height);
}

// Undo in edit mode: the library's steps come first; with none to undo the
// edit's own, unless only the library has a step to redo and the edit has
// nothing at all.
NSUndoManager *ArchiveController::windowWillReturnUndoManager(NSWindow *)
{
    NSUndoManager *library = documentUndoManager();
    auto *edit = isInEditMode() ? dynamic_cast<EditMgr *>(_editMgr.get()) : nullptr;
    NSUndoManager *own = edit ? edit->undoManagerForCurrentEdit() : nullptr;
    if (!library || !own || library->canUndo())
        return library;
    if (!library->canRedo() || own->canUndo() || own->canRedo())
        return own;
    return library;
}

ArchivePrintProjectMode *ArchiveController::shownPrintProjectEditor()
{
    KRViewController *shown = mCurrentDisplay.get();
    return shown && shown == _bookController.get() ? dynamic_cast<ArchivePrintProjectMode *>(shown) : nullptr;
}

// ---- Split views

bool ArchiveController::splitViewResizeSubviewsWithOldSize(NSSplitView *splitView, NSSize oldSize)
{
    if (splitView && splitView == mSplitView.get())
        _splitViewResizeSubviewsStretchingLastWithOldSize(splitView, oldSize);
    else if (splitView && splitView == mInfoSplitView.get())
        _splitViewResizeSubviewsStretchingFirstWithOldSize(splitView, oldSize);
    else if (splitView)
        splitView->adjustSubviews();
    return splitView != nullptr;
}

// Every pane keeps its length along the split but the last, which takes the
// change; every pane takes the new cross size; nothing moves.
void ArchiveController::_splitViewResizeSubviewsStretchingLastWithOldSize(NSSplitView *splitView, NSSize oldSize)
{
    const bool sideBySide = splitView->isVertical();
    const NSSize now = splitView->frame().size;
    const CGFloat change = sideBySide ? now.width - oldSize.width : now.height - oldSize.height;
    const auto &views = splitView->subviewList();
    for (size_t i = 0; i < views.size(); ++i) {
        NSRect r = views[i]->frame();
        (sideBySide ? r.size.height : r.size.width) = sideBySide ? now.height : now.width;
        if (i + 1 == views.size())
            (sideBySide ? r.size.width : r.size.height) = std::max<CGFloat>(0, lengthOf(r, sideBySide) + change);
        views[i]->setFrame(r);
    }
}

// The first pane takes the change and the later ones move by it; in the
// info split view the source list stays at least mInfoSplitViewMinimum
// high, the last pane giving up the shortfall.
void ArchiveController::_splitViewResizeSubviewsStretchingFirstWithOldSize(NSSplitView *splitView, NSSize oldSize)
{
    const bool sideBySide = splitView->isVertical();
    const NSSize now = splitView->frame().size;
    const auto &views = splitView->subviewList();
    if (views.empty())
        return;
    const CGFloat change = sideBySide ? now.width - oldSize.width : now.height - oldSize.height;
    const CGFloat firstLength = lengthOf(views.front()->frame(), sideBySide);
    CGFloat firstChange = change, shortfall = 0;
    if (splitView == mInfoSplitView.get() && !sideBySide && firstLength + change < mInfoSplitViewMinimum) {
        firstChange = mInfoSplitViewMinimum - firstLength;
        shortfall = firstChange - change;
    }
    for (size_t i = 0; i < views.size(); ++i) {
        NSRect r = views[i]->frame();
        (sideBySide ? r.size.height : r.size.width) = sideBySide ? now.height : now.width;
        if (i == 0)
            (sideBySide ? r.size.width : r.size.height) = firstLength + firstChange;
        else
            (sideBySide ? r.origin.x : r.origin.y) += firstChange;
        if (i + 1 == views.size() && i != 0)
            (sideBySide ? r.size.width : r.size.height) = std::max<CGFloat>(0, lengthOf(r, sideBySide) - shortfall);
        views[i]->setFrame(r);
    }
}

std::optional<CGFloat> ArchiveController::splitViewConstrainMinCoordinate(NSSplitView *splitView, CGFloat proposedMin,
                                                                          NSInteger dividerIndex)
{
    if (!splitView || splitView != mSplitView.get())
        return proposedMin;
    if (isAlbumViewHidden())
        return 0.0;
    return dividerIndex == 0 ? std::max(proposedMin, kSourceListLeast) : proposedMin;
}

std::optional<CGFloat> ArchiveController::splitViewConstrainMaxCoordinate(NSSplitView *splitView, CGFloat proposedMax,
                                                                          NSInteger)
{
    if (splitView && splitView == mSplitView.get() && isAlbumViewHidden())
        return 0.0;
    return proposedMax;
}

bool ArchiveController::splitViewCanCollapseSubview(NSSplitView *splitView, NSView *subview)
{
    return splitView && splitView == mSplitView.get() && !splitView->subviewList().empty() &&
           subview == splitView->subviewList().front().get();
}

bool ArchiveController::splitViewDoubleClicked(NSSplitView *splitView)
{
    if (splitView && splitView == mSplitView.get())
        return false;
    if (!splitView || splitView != mInfoSplitView.get())
        return true;
    const CGFloat length = mInfoSplitView->firstSubviewLength();
    if (length == mInfoSplitView->frame().size.height)
        mInfoSplitView->setFirstSubviewLength(mInfoSplitViewCachedSize);
    else {
        mInfoSplitViewCachedSize = float(length);
        if (mInfoController)
            mInfoController->setMode(0, true);
    }
    return true;
}

// ---- The info pane

void ArchiveController::setInfoViewHeight(float height, bool animate, float snap)
{
    OurSplitView *split = mInfoSplitView.get();
    if (!split || !std::isfinite(height))
        return;
    if (!std::isfinite(snap) || snap < 1.0f)
        snap = 1.0f;
    height = std::max(height, 0.0f);
    const double total = split->frame().size.height, first = split->firstSubviewLength();
    const double current = total - first - split->dividerThickness();
    const bool unchanged = ((height == 0 && current <= 0) || current == height) && first == total;
    if (!unchanged) {
        double target = total;
        if (height != 0) {
            target = total - split->dividerThicknessForLength(-1000.0) - height;
            if (target < mInfoSplitViewMinimum) {
                // As many snaps as bring the list to its minimum (counted, not added one by one).
                target += std::ceil((mInfoSplitViewMinimum - target) / snap) * snap;
                if (!(target >= mInfoSplitViewMinimum))
                    target = mInfoSplitViewMinimum;
            }
        }
        if (animate)
            split->animateToLength(CGFloat(target));
        else
            split->setFirstSubviewLength(CGFloat(target));
    }
    if (mAlbumView && mAlbumView->selectedRow() >= 0)
        mAlbumView->scrollRowToVisible(mAlbumView->selectedRow());
}

// The text view's drags: its selected text dragged out, and strings dropped
// into it (its own text moved or copied within it).
#include "platform/AppKit/NSTextView.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSUndoManager.h"

#include <algorithm>
#include <cmath>

namespace {
// How far a press on the selection moves before it drags the text.
constexpr CGFloat kDragDistance = 4;

bool offersString(NSDraggingInfo *info) {
    Ref<NSPasteboard> board = info ? info->draggingPasteboard() : nullptr;
    return board && board->availableTypeFromArray(NSArray::arrayWithObject(NSStringPboardType.str()));
}
}  // namespace

NSPoint NSTextView::viewPointForWindowPoint(NSPoint basePoint) const { return convertPoint(basePoint, nullptr); }

// -- The selection dragged out -------------------------------------------------------------------

bool NSTextView::pointIsOnSelection(NSPoint p) {
    const NSRange r = selectedRange();
    if (r.length == 0) return false;
    const size_t from = byteOffset(r.location), to = byteOffset(NSMaxRange(r));
    const NSPoint o = layoutOrigin();
    for (const KRTextLayout::GlyphBox &box : textLayout().glyphBoxes())
        if (box.byteIndex >= from && box.byteIndex < to && NSPointInRect(p, NSOffsetRect(box.logical, o.x, o.y)))
            return true;
    return false;
}

bool NSTextView::trackPressOnSelection(NSEvent *event) {
    // Masked text stays in its view.
    if (maskCharacter()) return false;
    const NSPoint start = event->locationInWindow();
    NSApplication *app = NSApplication::sharedApplication();
    for (;;) {
        Ref<NSEvent> e = app->nextEventMatchingMask(NSLeftMouseDraggedMask | NSLeftMouseUpMask, KRTimeIntervalForever,
                                                    NSEventTrackingRunLoopMode, true);
        if (!e) return true;
        if (e->type() == NSLeftMouseUp) {
            const NSUInteger index = characterIndexForPoint(viewPointForWindowPoint(e->locationInWindow()));
            setSelectedRange(NSMakeRange(index, 0), NSSelectionAffinityDownstream, false);
            return true;
        }
        const NSPoint now = e->locationInWindow();
        if (std::hypot(now.x - start.x, now.y - start.y) < kDragDistance) continue;
        dragSelection(event);
        return true;
    }
}

void NSTextView::dragSelection(NSEvent *event) {
    const NSRange r = selectedRange();
    Ref<NSPasteboard> board = NSPasteboard::pasteboardWithName(NSDragPboard);
    board->declareTypes(NSArray::arrayWithObject(NSStringPboardType.str()), nullptr);
    board->setString(NSString::stringWithUTF16(mText.substr(r.location, r.length)), NSStringPboardType.str());
    // The session starts where the mouse went down.
    dragImage(nullptr, convertPoint(event->locationInWindow(), nullptr), NSZeroSize, event, board, this, true);
}

// -- Text dropped in -----------------------------------------------------------------------------------

NSDragOperation NSTextView::dropOperation(NSDraggingInfo *info, NSUInteger *index) {
    if (!mEditable || !offersString(info)) return NSDragOperationNone;
    const NSPoint p = viewPointForWindowPoint(info->draggingLocation());
    *index = characterIndexForPoint(p);
    const NSDragOperation mask = info->draggingSourceOperationMask();
    if (info->draggingSource() != this) {
        if (mask & NSDragOperationCopy) return NSDragOperationCopy;
        return static_cast<NSDragOperation>(mask & NSDragOperationGeneric);
    }
    const NSDragOperation op = (mask & NSDragOperationMove)   ? NSDragOperationMove
                               : (mask & NSDragOperationCopy) ? NSDragOperationCopy
                                                              : NSDragOperationNone;
    // Text dropped on itself stays; moved beside itself it would stay too.
    const NSRange r = selectedRange();
    const bool inside = *index > r.location && *index < NSMaxRange(r);
    const bool beside = op == NSDragOperationMove && (*index == r.location || *index == NSMaxRange(r));
    if (inside || beside || pointIsOnSelection(p)) return NSDragOperationNone;
    return op;
}

void NSTextView::setDropIndex(NSUInteger index) {
    if (index == mDropIndex) return;
    mDropIndex = index;
    setNeedsDisplay(true);
}

NSDragOperation NSTextView::draggingEntered(NSDraggingInfo *info) { return draggingUpdated(info); }

NSDragOperation NSTextView::draggingUpdated(NSDraggingInfo *info) {
    NSUInteger index = NSNotFound;
    const NSDragOperation op = dropOperation(info, &index);
    setDropIndex(op != NSDragOperationNone ? index : NSNotFound);
    return op;
}

void NSTextView::draggingExited(NSDraggingInfo *) { setDropIndex(NSNotFound); }

bool NSTextView::prepareForDragOperation(NSDraggingInfo *info) {
    NSUInteger index = NSNotFound;
    return dropOperation(info, &index) != NSDragOperationNone;
}

bool NSTextView::performDragOperation(NSDraggingInfo *info) {
    Ref<NSTextView> keep(this);
    setDropIndex(NSNotFound);
    NSUInteger index = NSNotFound;
    const NSDragOperation op = dropOperation(info, &index);
    if (op == NSDragOperationNone) return false;
    if (window() && window()->firstResponder() != this && !hasFocus() && !window()->makeFirstResponder(this))
        return false;
    if (info->draggingSource() == this) {
        const NSRange r = selectedRange();
        Ref<NSAttributedString> own = mStorage->attributedSubstringFromRange(r);
        return dropText(own, index, op == NSDragOperationMove ? r : NSMakeRange(NSNotFound, 0));
    }
    Ref<NSString> dropped = info->draggingPasteboard()->stringForType(NSStringPboardType.str());
    if (!dropped || dropped->length() == 0) return false;
    std::u16string t = dropped->utf16();
    // A field editor holds one line.
    if (mFieldEditor) std::replace_if(t.begin(), t.end(), [](char16_t c) { return c == u'\n' || c == u'\r'; }, u' ');
    // In the attributes of the text before the drop point, as typed there.
    setSelectedRange(NSMakeRange(index, 0), NSSelectionAffinityDownstream, false);
    return dropText(NSAttributedString::attributedStringWithString(NSString::stringWithUTF16(t), mTypingAttributes),
                    index, NSMakeRange(NSNotFound, 0));
}

void NSTextView::concludeDragOperation(NSDraggingInfo *) { setDropIndex(NSNotFound); }

// One step: the moved text leaves its place (`removed`, none when its
// location is NSNotFound) and lands before `at` (an index of the text as it
// was), selected.
bool NSTextView::dropText(const Ref<NSAttributedString> &text, NSUInteger at, NSRange removed) {
    const bool moves = removed.location != NSNotFound && removed.length > 0;
    const NSUInteger target = moves && at >= NSMaxRange(removed) ? at - removed.length : at;
    if (moves && !shouldChangeTextInRange(removed, NSString::string())) return false;
    if (!shouldChangeTextInRange(NSMakeRange(target, 0), text->string())) return false;
    mTypingUndoRegistered = false;
    // A group of its own, so that a step this event began already (an edit
    // the drop started) keeps its name.
    NSUndoManager *undo = mAllowsUndo ? undoManager() : nullptr;
    if (undo) undo->beginUndoGrouping();
    registerUndoStep("Drag"_ns);
    if (undo) undo->endUndoGrouping();
    mStorage->beginEditing();
    if (moves) mStorage->replaceCharactersInRange(removed, NSString::string());
    mStorage->replaceCharactersInRange(NSMakeRange(clampedIndex(target), 0), text);
    dropAttributes();
    mStorage->endEditing();
    mAnchor = clampedIndex(target);
    mCaret = clampedIndex(target + text->length());
    mTypingUndoRegistered = false;
    mGoalX = -1;
    didChangeText();
    selectionChanged();
    scrollRangeToVisible(selectedRange());
    return true;
}

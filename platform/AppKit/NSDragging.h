// Drag and drop: a drag session carries a pasteboard from a source to the
// view under the mouse that registered one of its types.
//
// In process, NSView::dragImage runs the session while the mouse is down:
// every drag event finds the destination (the deepest view under the mouse,
// or its nearest ancestor, that registered a type the pasteboard offers) and
// sends it draggingEntered / draggingUpdated / draggingExited; on release,
// prepareForDragOperation, performDragOperation and concludeDragOperation
// when it accepted an operation the source allows. The source hears
// draggedImageBeganAt and draggedImageEndedAt with the operation done (None
// when nothing took the drop). Files dropped from outside (the real
// display's file drops) go through the same destination messages with the
// drag pasteboard holding NSFilenamesPboardType and no source.
#pragma once

#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSImage.h"

#include <climits>


enum NSDragOperation : unsigned {
    NSDragOperationNone = 0,
    NSDragOperationCopy = 1,
    NSDragOperationLink = 2,
    NSDragOperationGeneric = 4,
    NSDragOperationPrivate = 8,
    NSDragOperationMove = 16,
    NSDragOperationDelete = 32,
    NSDragOperationEvery = UINT_MAX,
};

// What a destination learns of the drag.
class NSDraggingInfo : public NSObject {
    KR_DECLARE_CLASS(NSDraggingInfo, NSObject)
public:
    NSDraggingInfo() = default;
    Ref<NSPasteboard> draggingPasteboard() const { return mPasteboard; }
    // The mouse in the destination window's base coordinates.
    NSPoint draggingLocation() const { return mLocation; }
    NSWindow *draggingDestinationWindow() const { return mWindow.get(); }
    // nil for drags from outside the program.
    NSObject *draggingSource() const { return mSource.get(); }
    // What the source allows, as the modifier keys held with the drag's
    // latest mouse event narrow it: Control to a link, Option to a copy,
    // Command to the generic operation (when the source allows it). The
    // session itself limits a destination's answer by the source's own
    // operations alone.
    NSDragOperation draggingSourceOperationMask() const;
    Ref<NSImage> draggedImage() const { return mImage; }
    NSInteger draggingSequenceNumber() const { return mSequence; }
    // The operation the current destination answered when the drag entered
    // it (draggingUpdated's default).
    NSDragOperation enteredOperation() const { return mEntered; }

private:
    friend class KRDragSession;
    Ref<NSPasteboard> mPasteboard;
    NSPoint mLocation{};
    KRWeak<NSWindow> mWindow;
    KRWeak<NSObject> mSource;
    NSDragOperation mSourceMask = NSDragOperationEvery;
    unsigned long mModifierFlags = 0;
    Ref<NSImage> mImage;
    NSInteger mSequence = 0;
    NSDragOperation mEntered = NSDragOperationNone;
};

// A destination view's messages (defaults: it takes nothing).
class NSDraggingDestination {
public:
    virtual ~NSDraggingDestination() = default;
    virtual NSDragOperation draggingEntered(NSDraggingInfo *info) { return NSDragOperationNone; }
    virtual NSDragOperation draggingUpdated(NSDraggingInfo *info) { return info->enteredOperation(); }
    virtual void draggingExited(NSDraggingInfo *info) {}
    virtual bool prepareForDragOperation(NSDraggingInfo *info) { return true; }
    virtual bool performDragOperation(NSDraggingInfo *info) { return false; }
    virtual void concludeDragOperation(NSDraggingInfo *info) {}
};

// A source's messages.
class NSDraggingSource {
public:
    virtual ~NSDraggingSource() = default;
    // The operations the source allows (defaults: any inside the program;
    // copy, link and generic outside it).
    virtual NSDragOperation draggingSourceOperationMaskForLocal(bool isLocal) {
        return isLocal ? NSDragOperationEvery
                       : static_cast<NSDragOperation>(NSDragOperationCopy | NSDragOperationLink | NSDragOperationGeneric);
    }
    virtual void draggedImageBeganAt(NSImage *image, NSPoint screenPoint) {}
    virtual void draggedImageEndedAt(NSImage *image, NSPoint screenPoint, NSDragOperation operation) {}
};

// Delivers files dropped from outside at a point of the window (base
// coordinates) to the destination there. Answers the operation done.
NSDragOperation KRDropFiles(NSWindow *window, NSPoint basePoint, const Ref<NSArray> &paths);

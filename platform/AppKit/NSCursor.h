// NSCursor: the mouse pointer's shape. A view offers cursor rects from its
// resetCursorRects hook (addCursorRect); the window sets the cursor of the
// rect under the mouse as it moves. The real display shows the standard
// shapes with the system's cursors and image cursors as images; the virtual
// screen only records the current cursor.
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Graphics/NSImage.h"

enum class KRCursorKind {
    Arrow,
    IBeam,
    PointingHand,
    Crosshair,
    ResizeLeftRight,
    ResizeUpDown,
    OpenHand,
    ClosedHand,
    OperationNotAllowed,
    // Edges that move one way only; the real display shows its two-way shapes.
    ResizeUp,
    ResizeDown,
    ResizeLeft,
    ResizeRight,
    Image,
};

class NSCursor : public NSObject {
    KR_DECLARE_CLASS(NSCursor, NSObject)
public:
    NSCursor() = default;
    NSCursor(const Ref<NSImage> &image, NSPoint hotSpot);  // initWithImage:hotSpot:
    explicit NSCursor(KRCursorKind kind) : mKind(kind) {}

    static NSCursor *arrowCursor();
    static NSCursor *IBeamCursor();
    static NSCursor *pointingHandCursor();
    static NSCursor *crosshairCursor();
    static NSCursor *resizeLeftRightCursor();
    static NSCursor *resizeUpDownCursor();
    static NSCursor *openHandCursor();
    static NSCursor *closedHandCursor();
    static NSCursor *operationNotAllowedCursor();
    static NSCursor *resizeUpCursor();
    static NSCursor *resizeDownCursor();
    static NSCursor *resizeLeftCursor();
    static NSCursor *resizeRightCursor();
    // The cursor shown now.
    static NSCursor *currentCursor();

    // Shows this cursor.
    void set();
    // Shows it until pop (a stack of cursors).
    void push();
    static void pop();
    void pop(const id &) { NSCursor::pop(); }

    KRCursorKind kind() const { return mKind; }
    Ref<NSImage> image() const { return mImage; }
    NSPoint hotSpot() const { return mHotSpot; }

private:
    KRCursorKind mKind = KRCursorKind::Arrow;
    Ref<NSImage> mImage;
    NSPoint mHotSpot{};
};

// The current drawing destination of the view-level classes: a graphics
// context wraps a CGContext (its "graphics port") and knows whether its
// coordinates are flipped (y down). Each thread has its own current context
// and its own stack of saved contexts.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Graphics/CoreGraphics.h"

class NSBitmapImageRep;

enum NSImageInterpolation {
    NSImageInterpolationDefault = 0,
    NSImageInterpolationNone = 1,
    NSImageInterpolationLow = 2,
    NSImageInterpolationHigh = 3,
};

// The view level's compositing operations (12 "Highlight" acts as source-over).
enum NSCompositingOperation {
    NSCompositeClear = 0,
    NSCompositeCopy = 1,
    NSCompositeSourceOver = 2,
    NSCompositeSourceIn = 3,
    NSCompositeSourceOut = 4,
    NSCompositeSourceAtop = 5,
    NSCompositeDestinationOver = 6,
    NSCompositeDestinationIn = 7,
    NSCompositeDestinationOut = 8,
    NSCompositeDestinationAtop = 9,
    NSCompositeXOR = 10,
    NSCompositePlusDarker = 11,
    NSCompositeHighlight = 12,
    NSCompositePlusLighter = 13,
};

// The drawing layer's operation code for a compositing operation.
int KRCompositeCodeForOperation(NSCompositingOperation op);

class NSGraphicsContext : public NSObject {
    KR_DECLARE_CLASS(NSGraphicsContext, NSObject)
public:
    NSGraphicsContext() = default;
    ~NSGraphicsContext() override;

    // Wraps a context (retained) with the given orientation.
    static Ref<NSGraphicsContext> graphicsContextWithGraphicsPort(CGContextRef port, bool flipped);
    // Draws into the rep's pixels; nil for a layout that cannot be drawn into.
    static Ref<NSGraphicsContext> graphicsContextWithBitmapImageRep(const Ref<NSBitmapImageRep>& rep);

    // This thread's current context (nil when none).
    static Ref<NSGraphicsContext> currentContext();
    static void setCurrentContext(const Ref<NSGraphicsContext>& context);
    // Pushes the current context and saves its state; the restore pops both.
    static void saveGraphicsState();
    static void restoreGraphicsState();
    // YES while a window's views draw; NO for PDF pages, bitmaps and no context.
    static bool currentContextDrawingToScreen();

    CGContextRef graphicsPort() const { return mPort; }
    bool isFlipped() const { return mFlipped; }
    bool isDrawingToScreen() const { return mDrawingToScreen; }
    // Set by the window kit on the contexts its windows draw in.
    void setDrawingToScreen(bool flag) { mDrawingToScreen = flag; }
    // The instance forms of save and restore (state of this context only).
    void saveContextGraphicsState();
    void restoreContextGraphicsState();
    void setImageInterpolation(NSImageInterpolation interpolation);
    NSImageInterpolation imageInterpolation() const;
    void setCompositingOperation(NSCompositingOperation op);
    NSCompositingOperation compositingOperation() const { return mOperation; }
    void setShouldAntialias(bool antialias);
    bool shouldAntialias() const { return mAntialias; }
    void flushGraphics();

private:
    CGContextRef mPort = nullptr;
    bool mFlipped = false;
    bool mAntialias = true;
    bool mDrawingToScreen = false;
    NSCompositingOperation mOperation = NSCompositeSourceOver;
    Ref<NSBitmapImageRep> mRep;
};

// The current context's port, or null.
CGContextRef KRCurrentGraphicsPort();

// Rectangle drawing on the current context.
void NSRectFill(NSRect rect);  // current fill colour, copy operation
void NSRectFillUsingOperation(NSRect rect, NSCompositingOperation op);
void NSRectFillList(const NSRect* rects, long count);
void NSFrameRect(NSRect rect);  // a one-unit frame inside the rect
void NSFrameRectWithWidth(NSRect rect, CGFloat width);
void NSEraseRect(NSRect rect);  // white
void NSRectClip(NSRect rect);

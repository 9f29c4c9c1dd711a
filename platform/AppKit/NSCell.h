// NSCell, NSActionCell: the value, look and tracking of a control, kept apart
// from the view so that one control class can take several cells and a table
// can draw many rows with one cell.
//
// A cell keeps one object value (strings, numbers; the typed accessors
// convert), a state (on, off, mixed), a title, an image, a font, an
// alignment, a tag and the flags enabled, bordered, bezeled, highlighted,
// editable. Drawing is one plain look of our own through the drawing layer
// (drawWithFrame: bezel, then drawInteriorWithFrame: contents).
// trackMouse follows the mouse in NSEventTrackingRunLoopMode until the
// button goes up: YES when it went up inside the cell.
#pragma once

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSFormatter.h"
#include "platform/AppKit/NSResponder.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSImage.h"

class NSView;
class NSControl;
class NSTextView;

enum NSCellType { NSNullCellType = 0, NSTextCellType = 1, NSImageCellType = 2 };

enum : NSInteger { NSMixedState = -1, NSOffState = 0, NSOnState = 1 };

// sendActionOn masks (event masks of the mouse events that send the action).
enum : NSInteger {
    KRActionOnMouseUp = 1 << NSLeftMouseUp,
    KRActionOnMouseDown = 1 << NSLeftMouseDown,
    KRActionOnMouseDragged = 1 << NSLeftMouseDragged,
    KRActionOnPeriodic = 1 << NSPeriodic,
};

enum NSControlSize { NSRegularControlSize = 0, NSSmallControlSize = 1, NSMiniControlSize = 2 };

// Where an image sits beside a title.
enum NSCellImagePosition {
    NSNoImage = 0,
    NSImageOnly = 1,
    NSImageLeft = 2,
    NSImageRight = 3,
    NSImageBelow = 4,
    NSImageAbove = 5,
    NSImageOverlaps = 6,
};

// Which parts of a button light up when it is pressed.
enum : NSInteger {
    NSNoCellMask = 0,
    NSContentsCellMask = 1,
    NSPushInCellMask = 2,
    NSChangeGrayCellMask = 4,
    NSChangeBackgroundCellMask = 8,
};

class NSCell : public NSObject {
    KR_DECLARE_CLASS(NSCell, NSObject)
public:
    NSCell() = default;
    explicit NSCell(const Ref<NSString> &title);  // initTextCell:
    explicit NSCell(const Ref<NSImage> &image);   // initImageCell:

    NSCellType type() const { return mType; }
    void setType(NSCellType type) { mType = type; }

    // -- Value --
    virtual id objectValue() const { return mObjectValue; }
    virtual void setObjectValue(const id &value);
    Ref<NSString> stringValue() const;
    void setStringValue(const Ref<NSString> &value);
    int intValue() const { return static_cast<int>(integerValue()); }
    void setIntValue(int value) { setIntegerValue(value); }
    NSInteger integerValue() const;
    void setIntegerValue(NSInteger value);
    float floatValue() const { return static_cast<float>(doubleValue()); }
    void setFloatValue(float value);
    double doubleValue() const;
    void setDoubleValue(double value);
    bool hasValidObjectValue() const { return mObjectValue.get() != nullptr; }

    // -- Title and image --
    virtual Ref<NSString> title() const { return stringValue(); }
    virtual void setTitle(const Ref<NSString> &title) { setStringValue(title); }
    Ref<NSImage> image() const { return mImage; }
    virtual void setImage(const Ref<NSImage> &image);

    // -- State and flags --
    NSInteger state() const { return mState; }
    virtual void setState(NSInteger state);
    bool allowsMixedState() const { return mAllowsMixedState; }
    void setAllowsMixedState(bool flag) { mAllowsMixedState = flag; }
    NSInteger nextState() const;
    void setNextState() { setState(nextState()); }
    bool isEnabled() const { return mEnabled; }
    virtual void setEnabled(bool flag);
    bool isBordered() const { return mBordered; }
    void setBordered(bool flag) { mBordered = flag; changed(); }
    bool isBezeled() const { return mBezeled; }
    void setBezeled(bool flag) { mBezeled = flag; changed(); }
    bool isHighlighted() const { return mHighlighted; }
    virtual void setHighlighted(bool flag);
    bool isEditable() const { return mEditable; }
    void setEditable(bool flag) { mEditable = flag; if (flag) mSelectable = true; }
    bool isSelectable() const { return mSelectable; }
    void setSelectable(bool flag) { mSelectable = flag; }
    bool isScrollable() const { return mScrollable; }
    void setScrollable(bool flag) { mScrollable = flag; }
    bool wraps() const { return mWraps; }
    void setWraps(bool flag) { mWraps = flag; }
    bool isContinuous() const { return mContinuous; }
    void setContinuous(bool flag) { mContinuous = flag; }
    // The mouse events that send the action; answers the previous mask.
    NSInteger sendActionOn(NSInteger mask);
    NSInteger actionMask() const { return mActionMask; }

    // -- Text attributes --
    Ref<NSFont> font() const;
    void setFont(const Ref<NSFont> &font) { mFont = font; changed(); }
    NSTextAlignment alignment() const { return mAlignment; }
    void setAlignment(NSTextAlignment alignment) { mAlignment = alignment; changed(); }
    NSLineBreakMode lineBreakMode() const { return mLineBreakMode; }
    void setLineBreakMode(NSLineBreakMode mode) { mLineBreakMode = mode; changed(); }
    NSControlSize controlSize() const { return mControlSize; }
    void setControlSize(NSControlSize size) { mControlSize = size; changed(); }
    NSInteger tag() const { return mTag; }
    virtual void setTag(NSInteger tag) { mTag = tag; }
    // Turns the value into text and back (text fields check typing with it).
    NSFormatter *formatter() const { return mFormatter.get(); }
    // A field editor of the cell's own for editing in a view (nil: the
    // window's).
    virtual NSTextView *fieldEditorForView(NSView *view) { return nullptr; }
    void setFormatter(const Ref<NSFormatter> &formatter) { mFormatter = formatter; changed(); }
    id representedObject() const { return mRepresentedObject; }
    void setRepresentedObject(const id &object) { mRepresentedObject = object; }

    // -- Target and action (kept by NSActionCell; a plain cell has none) --
    virtual NSObject *target() const { return nullptr; }
    virtual void setTarget(NSObject *target) {}
    virtual SEL action() const { return SEL(); }
    virtual void setAction(SEL action) {}

    // -- The view it draws in --
    NSView *controlView() const { return mControlView.get(); }
    void setControlView(NSView *view) { mControlView = view; }

    // -- Geometry --
    // The size that shows the whole contents.
    virtual NSSize cellSize() const;
    virtual NSRect drawingRectForBounds(NSRect bounds) const;
    virtual NSRect titleRectForBounds(NSRect bounds) const;
    virtual NSRect imageRectForBounds(NSRect bounds) const;

    // -- Drawing --
    virtual void drawWithFrame(NSRect frame, NSView *view);
    virtual void drawInteriorWithFrame(NSRect frame, NSView *view);
    // Draws the title (or any string) in the cell's font, colour and alignment.
    void drawTitle(const Ref<NSString> &title, NSRect rect, NSView *view);
    virtual Ref<NSColor> textColor() const;
    void highlight(bool flag, NSRect frame, NSView *view);

    // -- Tracking --
    virtual bool startTrackingAt(NSPoint point, NSView *view) { return true; }
    virtual bool continueTracking(NSPoint lastPoint, NSPoint currentPoint, NSView *view) { return true; }
    virtual void stopTracking(NSPoint lastPoint, NSPoint stopPoint, NSView *view, bool mouseIsUp) {}
    // Follows the mouse from a mouse-down until it goes up (or, without
    // untilMouseUp, until it leaves the frame): highlights while inside,
    // sends the action per actionMask; YES when it went up inside.
    virtual bool trackMouse(NSEvent *event, NSRect cellFrame, NSView *controlView, bool untilMouseUp);
    // The cell's response to a click that ended inside: the next state.
    virtual void performClickEffect() {}

    id copyWithZone(void *zone) const override;

protected:
    // Tells the control view to redraw.
    void changed();

private:
    NSCellType mType = NSTextCellType;
    id mObjectValue;
    Ref<NSImage> mImage;
    NSInteger mState = NSOffState;
    bool mAllowsMixedState = false;
    bool mEnabled = true;
    bool mBordered = false;
    bool mBezeled = false;
    bool mHighlighted = false;
    bool mEditable = false;
    bool mSelectable = false;
    bool mScrollable = false;
    bool mWraps = false;
    bool mContinuous = false;
    NSInteger mActionMask = KRActionOnMouseUp;
    Ref<NSFont> mFont;
    NSTextAlignment mAlignment = NSNaturalTextAlignment;
    NSLineBreakMode mLineBreakMode = NSLineBreakByTruncatingTail;
    NSControlSize mControlSize = NSRegularControlSize;
    NSInteger mTag = 0;
    id mRepresentedObject;
    KRWeak<NSView> mControlView;
    Ref<NSFormatter> mFormatter;
};

// A cell with a target and an action (not retained).
class NSActionCell : public NSCell {
    KR_DECLARE_CLASS(NSActionCell, NSCell)
public:
    NSActionCell() = default;
    explicit NSActionCell(const Ref<NSString> &title) : NSCell(title) {}
    explicit NSActionCell(const Ref<NSImage> &image) : NSCell(image) {}
    NSObject *target() const override { return mTarget.get(); }
    void setTarget(NSObject *target) override { mTarget = target; }
    SEL action() const override { return mAction; }
    void setAction(SEL action) override { mAction = action; }
    id copyWithZone(void *zone) const override;

private:
    KRWeak<NSObject> mTarget;
    SEL mAction;
};

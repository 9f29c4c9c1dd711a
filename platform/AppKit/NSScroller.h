// NSScroller: the bar beside a scroll view's content. Its value (0 to 1) is
// where the visible part lies in the whole, its knob proportion how much of
// the whole is visible. A scroller is vertical when its bounds are taller than
// wide; its coordinates run from the top (flipped), so value 0 is the top or
// the left end.
//
// Parts: two line arrows (together at the far end by default), the slot
// between them and the knob in the slot; the slot on either side of the knob
// pages. A press on a part sets hitPart and sends the action (repeatedly while
// an arrow or page part stays pressed); dragging the knob sends the action
// with each new value.
#pragma once

#include "platform/AppKit/NSControl.h"

enum NSScrollerPart : NSInteger {
    NSScrollerNoPart = 0,
    NSScrollerDecrementPage = 1,
    NSScrollerKnob = 2,
    NSScrollerIncrementPage = 3,
    NSScrollerDecrementLine = 4,
    NSScrollerIncrementLine = 5,
    NSScrollerKnobSlot = 6,
};

enum NSScrollerArrow : NSInteger { NSScrollerIncrementArrow = 0, NSScrollerDecrementArrow = 1 };

enum NSScrollArrowPosition : NSInteger {
    NSScrollerArrowsMaxEnd = 0,
    NSScrollerArrowsMinEnd = 1,
    NSScrollerArrowsDefaultSetting = 0,
    NSScrollerArrowsNone = 2,
    KRScrollerArrowsApart = 3,  // one arrow at each end
};

enum NSUsableScrollerParts : NSInteger { NSNoScrollerParts = 0, NSOnlyScrollerArrows = 1, NSAllScrollerParts = 2 };

class NSScroller : public NSControl {
    KR_DECLARE_CLASS(NSScroller, NSControl)
public:
    NSScroller() = default;
    explicit NSScroller(NSRect frame) : NSControl(frame) {}

    // The width of a vertical scroller (height of a horizontal one).
    static CGFloat scrollerWidth() { return scrollerWidthForControlSize(NSRegularControlSize); }
    static CGFloat scrollerWidthForControlSize(NSControlSize size);
    // Where new scrollers put their arrows (the look's default: together).
    static NSScrollArrowPosition defaultArrowsPosition();
    static void setDefaultArrowsPosition(NSScrollArrowPosition position);

    bool isFlipped() const override { return true; }
    bool isVertical() const { return bounds().size.height > bounds().size.width; }

    // -- Value --
    // Both are kept within 0..1 (NaN counts as 0).
    virtual void setFloatValue(float value);
    virtual void setFloatValue(float value, CGFloat proportion);  // setFloatValue:knobProportion:
    CGFloat knobProportion() const { return mKnobProportion; }
    NSScrollArrowPosition arrowsPosition() const { return mArrows; }
    void setArrowsPosition(NSScrollArrowPosition position);
    NSControlSize controlSize() const { return cell()->controlSize(); }
    void setControlSize(NSControlSize size) { cell()->setControlSize(size); }
    // Opacity of the drawing (1 by default).
    CGFloat alphaValue() const { return mAlpha; }
    void setAlpha(CGFloat alpha) { mAlpha = alpha; setNeedsDisplay(true); }

    // -- Parts --
    // The parts the scroller is long enough to show.
    NSUsableScrollerParts usableParts() const;
    // A part's rect (own coordinates; empty when not shown).
    virtual NSRect rectForPart(NSScrollerPart part) const;
    // The rects drawing uses (the same as rectForPart here; a named hook).
    virtual NSRect _drawingRectForPart(NSScrollerPart part) const { return rectForPart(part); }
    // The part under a point (own coordinates).
    NSScrollerPart testPart(NSPoint point) const;
    // The part the last press was on (what the action reads).
    NSScrollerPart hitPart() const { return mHitPart; }

    // -- Drawing hooks --
    virtual void drawKnob();
    virtual void drawKnobSlotInRect(NSRect slotRect, bool highlight);
    virtual void drawArrow(NSScrollerArrow arrow, bool highlight);
    void drawRect(NSRect dirtyRect) override;

    // -- Tracking --
    void mouseDown(NSEvent *event) override;
    void trackKnob(NSEvent *event);
    void trackScrollButtons(NSEvent *event);

private:
    struct Layout {
        CGFloat length = 0;     // along the scroller
        CGFloat thickness = 0;  // across
        CGFloat slotStart = 0, slotLength = 0;
        CGFloat knobStart = 0, knobLength = 0;
        bool arrows = false, knob = false;
    };
    Layout layout() const;
    NSRect rectAlong(CGFloat start, CGFloat length) const;
    CGFloat along(NSPoint point) const { return isVertical() ? point.y : point.x; }

    CGFloat mKnobProportion = 0;
    NSScrollArrowPosition mArrows = defaultArrowsPosition();
    NSScrollerPart mHitPart = NSScrollerNoPart;
    NSScrollerPart mPressedArrow = NSScrollerNoPart;
    CGFloat mAlpha = 1;
};

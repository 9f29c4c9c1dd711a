// HUDScrollbar: the 13-point scroller of scroll views in HUD panels, drawn
// from named art ("hud_Scroll*", "-horiz" for horizontal scrollers). It
// keeps the kit's arrow layout and only moves the parts and draws them: the
// knob 3 points longer and 2 along, the decrement arrow reaching 5 points
// back over the track, the increment arrow 2 points on.
#pragma once

#include "platform/AppKit/NSScroller.h"

class HUDScrollbar : public NSScroller {
    KR_DECLARE_CLASS(HUDScrollbar, NSScroller)
public:
    HUDScrollbar() = default;
    explicit HUDScrollbar(NSRect frame) : NSScroller(frame) {}

    static CGFloat scrollerWidth() { return 13; }
    static CGFloat scrollerWidthForControlSize(NSControlSize) { return 13; }
    // Taller than wide; a square one is horizontal.
    bool isVertical() const { return frame().size.height > frame().size.width; }

    NSRect rectForPart(NSScrollerPart part) const override;
    NSRect _drawingRectForPart(NSScrollerPart part) const override { return rectForPart(part); }
    // Whether the kit put the decrement arrow away from the start (beside
    // the increment arrow).
    bool arrowsAreTogether() const;
    // Redraws the whole scroller.
    void setDoubleValue(double value);

    void drawRect(NSRect dirtyRect) override;
    void drawKnobSlotInRect(NSRect slotRect, bool highlight) override;
    void drawArrow(NSScrollerArrow arrow, bool highlight) override;
    void drawUpperCap();
    void drawKnob() override;
};

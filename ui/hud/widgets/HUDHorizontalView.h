// HUDHorizontalView: the content view of a one-row HUD bar: a dark rounded
// strip without a title bar, an optional cancel button at its left end, an
// optional message after it, and groups of controls laid out from left to
// right, divided by thin upright lines. Dragging, the delegate's closeHUD:
// wiring and the settings are HUDView's.
//
// HUDViewElement: a group of controls on the bar; bit 0 of its side flags
// asks for a divider at its left edge.
#pragma once

#include "ui/hud/widgets/HUDView.h"

class HUDViewElement : public NSView {
    KR_DECLARE_CLASS(HUDViewElement, NSView)
public:
    HUDViewElement() = default;
    explicit HUDViewElement(NSRect frame) : NSView(frame) {}
    static constexpr uint16_t kDivideLeft = 1;
    void setDivideViewOnSides(uint16_t sides) { mDivideViewSides = sides; }
    uint16_t divideViewOnSides() const { return mDivideViewSides; }

private:
    uint16_t mDivideViewSides = 0;
};

class HUDHorizontalView : public HUDView {
    KR_DECLARE_CLASS(HUDHorizontalView, HUDView)
public:
    HUDHorizontalView() : HUDHorizontalView(NSZeroRect, nullptr, false) {}
    // initWithFrame:delegate:showClose:
    HUDHorizontalView(NSRect frame, NSObject *delegate, bool showClose);

    // The bar has no title bar: the rect unchanged.
    static NSRect frameRectForContentRect(NSRect rect) { return rect; }
    // The bar shows no title.
    void setTitle(const Ref<NSString> &) override {}
    void setMessage(const Ref<NSString> &message) override;
    // The view and the window take the size, the window's top edge kept.
    void resizeToAccomodateSize(NSSize size) override;
    // Where the first control may start: right of the cancel button and the
    // message, rounded up.
    CGFloat firstSubviewPosition() const;
    NSRect messageDrawRect() const { return mMessageDrawRect; }
    void drawRect(NSRect dirtyRect) override;

private:
    void drawDivider(CGFloat x, CGFloat height) const;
    bool wantsDivider(NSView *view) const;

    NSRect mMessageDrawRect = NSZeroRect;
};

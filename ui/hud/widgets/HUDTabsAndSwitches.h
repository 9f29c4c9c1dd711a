// Small controls of the dark HUD panels, each drawn from named art:
//
// - HUDTabControl with HUDTabControlCell: a glossy tab bar of three-piece
//   segments ("HUD-Tab-Glossy-<position>-<state>") with bold light labels
//   and a tooltip rect per segment.
// - HUDStepper with HUDStepperCell: a stepper drawn from "HUD2-Stepper-*"
//   that tells a mouse-up target of every end of a click.
// - HUDRadioButtonCell: a radio button from "HUD2-Radio-*".
// - HUDSwitchButton with HUDSwitchButtonCell: a two-position toggle from
//   "HUD2-tools-switch*" whose option-click may send another action.
// - HUDDivider: a one-point etched line.
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSSegmentedControl.h"
#include "platform/AppKit/NSStepper.h"
#include "platform/Foundation/KRWeak.h"

#include <map>

class HUDTabControlCell : public NSSegmentedCell {
    KR_DECLARE_CLASS(HUDTabControlCell, NSSegmentedCell)
public:
    HUDTabControlCell() = default;
    // The segment tooltips (the segmented cell of the platform keeps them).
    Ref<NSString> toolTipForSegment(NSInteger segment) const;
    void setToolTip(const Ref<NSString> &toolTip, NSInteger segment);

    // Segments side by side from x 0: each its width truncated, or an equal
    // truncated share of the frame when its width is 0.
    void drawWithFrame(NSRect frame, NSView *view) override;
    void drawSegment(NSInteger segment, NSRect frame, NSView *view) override;
    void drawLabel(const Ref<NSString> &label, NSRect segmentFrame, bool highlighted);
    // The art name of a segment drawn pressed or not.
    Ref<NSString> artNameForSegment(NSInteger segment, bool pressed) const;

private:
    bool isPressed(NSRect segmentFrame, NSView *view) const;
    std::map<NSInteger, Ref<NSString>> mToolTips;
};

class HUDTabControl : public NSSegmentedControl {
    KR_DECLARE_CLASS(HUDTabControl, NSSegmentedControl)
public:
    HUDTabControl() : HUDTabControl(NSZeroRect) {}
    explicit HUDTabControl(NSRect frame);
    Ref<NSCell> makeCell() const override;
    HUDTabControlCell *tabCell() const { return kr_cast<HUDTabControlCell>(cell()); }
    // One tooltip rect per segment, owned by its tooltip string.
    void resetCursorRects() override;
};

class HUDStepperCell : public NSStepperCell {
    KR_DECLARE_CLASS(HUDStepperCell, NSStepperCell)
public:
    HUDStepperCell() = default;
    NSObject *mouseUpTarget() const { return _mouseUpTarget.get(); }
    void setMouseUpTarget(NSObject *target) { _mouseUpTarget = target; }
    SEL mouseUpSelector() const { return _mouseUpSelector; }
    void setMouseUpSelector(SEL selector) { _mouseUpSelector = selector; }

    // Sends the mouse-up selector to its target when both are set, however
    // the tracking ended; nothing else.
    void stopTracking(NSPoint lastPoint, NSPoint stopPoint, NSView *view, bool mouseIsUp) override;
    void drawWithFrame(NSRect frame, NSView *view) override { drawInteriorWithFrame(frame, view); }
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;

private:
    KRWeak<NSObject> _mouseUpTarget;
    SEL _mouseUpSelector;
};

class HUDStepper : public NSStepper {
    KR_DECLARE_CLASS(HUDStepper, NSStepper)
public:
    HUDStepper() : HUDStepper(NSZeroRect) {}
    explicit HUDStepper(NSRect frame) : NSStepper(frame) {}
    Ref<NSCell> makeCell() const override;
    HUDStepperCell *hudCell() const { return kr_cast<HUDStepperCell>(cell()); }
    // initWithCoder: as a builder step: a new HUD cell takes the decoded
    // one's place with its increment, limits and wrapping.
    void adoptCell(NSStepperCell *decoded);
    // The click, then the cell's end of tracking.
    void mouseDown(NSEvent *event) override;
};

class HUDRadioButtonCell : public NSButtonCell {
    KR_DECLARE_CLASS(HUDRadioButtonCell, NSButtonCell)
public:
    HUDRadioButtonCell() : NSButtonCell(NSString::string()) {}
    explicit HUDRadioButtonCell(const Ref<NSString> &title) : NSButtonCell(title) {}
    void drawWithFrame(NSRect frame, NSView *view) override;
    // The picture for the state, highlight and enabled flag.
    Ref<NSImage> currentImage() const;
};

class HUDSwitchButtonCell : public NSButtonCell {
    KR_DECLARE_CLASS(HUDSwitchButtonCell, NSButtonCell)
public:
    HUDSwitchButtonCell() : NSButtonCell(NSString::string()) {}
    // The whole picture at (0, 0), whatever the frame.
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    Ref<NSImage> currentImage() const;
};

class HUDSwitchButton : public NSButton {
    KR_DECLARE_CLASS(HUDSwitchButton, NSButton)
public:
    HUDSwitchButton() : HUDSwitchButton(NSZeroRect) {}
    // initWithFrame: a HUD switch cell of the toggle type.
    explicit HUDSwitchButton(NSRect frame);
    Ref<NSCell> makeCell() const override { return makeRef<HUDSwitchButtonCell>(); }
    // initWithCoder: as a builder step: a new switch cell of the toggle type.
    void adoptCell();

    void setAction(SEL action);
    void setSecondaryAction(SEL action) { _secondarySelector = action; }
    SEL primaryAction() const { return _primarySelector; }
    SEL secondaryAction() const { return _secondarySelector; }
    // With a secondary action, an option-click sends it, any other click the
    // primary one.
    void mouseDown(NSEvent *event) override;
    void drawRect(NSRect rect) override;

private:
    SEL _primarySelector;
    SEL _secondarySelector;
};

class HUDDivider : public NSView {
    KR_DECLARE_CLASS(HUDDivider, NSView)
public:
    HUDDivider() = default;
    explicit HUDDivider(NSRect frame) : NSView(frame) {}
    // A dark line at y 1 over a light one at y 0.
    void drawRect(NSRect rect) override;
};

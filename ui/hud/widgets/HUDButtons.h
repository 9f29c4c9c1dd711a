// Buttons in the dark HUD look:
//
// - HUDButton with its cell HUDButtonCell: a push button drawn from a
//   three-part pill picture ("HUD2-button-N", "-P", "-D"), or a check box
//   drawn from check-box pictures, with a light grey title (white 0.9). The
//   button keeps the modifier keys of its last click for its action's
//   receiver.
// - HUDCheckboxButton: the same button made as a check box.
// - HUDImageButton: a light auto-repeating button showing one of three named
//   pictures and an optional title right of it; it sends its action on the
//   press and then about every 0.1 s while held still inside.
//
// Layout builders make a HUD button from a plain one with adoptCell (the
// decoded cell's settings go to a new HUD cell of the button's type).
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSImage.h"

class HUDButtonCell : public NSButtonCell {
    KR_DECLARE_CLASS(HUDButtonCell, NSButtonCell)
public:
    // initTextCell: / initImageCell: borderless, title nudged by 6.
    HUDButtonCell() : HUDButtonCell(NSString::string()) {}
    explicit HUDButtonCell(const Ref<NSString> &title);
    explicit HUDButtonCell(const Ref<NSImage> &image);
    // initWithCell:andType: a new cell of the type taking the given cell's
    // cell type, image position, images, title, font, target, action and
    // mixed-state setting.
    HUDButtonCell(NSButtonCell *cell, NSButtonType type);

    // The art, loaded once for the process.
    static void initialize();

    float textNudge() const { return mTextNudge; }
    void setTextNudge(float nudge) { mTextNudge = nudge; }
    NSUInteger hudType() const { return mType; }
    // The title's colour (the recolouring of the attributed title).
    Ref<NSColor> textColor() const override;
    void setTitleColor(const Ref<NSColor> &colour) { mTitleColor = colour; }

    void drawWithFrame(NSRect frame, NSView *view) override;
    void _drawRegularButtonWithFrame(NSRect frame, NSView *view);
    void _drawCheckboxWithFrame(NSRect frame, NSView *view);
    // The picture the cell draws now.
    Ref<NSImage> currentImage() const;

private:
    float mTextNudge = 6;
    NSUInteger mType = NSMomentaryPushInButton;
    Ref<NSColor> mTitleColor;
};

class HUDButton : public NSButton {
    KR_DECLARE_CLASS(HUDButton, NSButton)
public:
    HUDButton() : HUDButton(NSZeroRect) {}
    // initWithFrame: the cell shows no state and highlights by its contents.
    explicit HUDButton(NSRect frame);
    Ref<NSCell> makeCell() const override;
    HUDButtonCell *hudCell() const;

    // initWithCoder:andType: as a builder step: a new HUD cell of the type
    // replaces the decoded one; the title turns light grey.
    virtual void adoptCell(NSButtonCell *decoded, NSButtonType type = NSMomentaryChangeButton);
    void setTitle(const Ref<NSString> &title);

    void mouseDown(NSEvent *event) override;
    unsigned long modifiersFromLastClick() const { return mModifiersFromLastClick; }
    void setModifiersFromLastClick(unsigned long flags) { mModifiersFromLastClick = flags; }

protected:
    void recolourTitle();

private:
    unsigned long mModifiersFromLastClick = 0;
};

class HUDCheckboxButton : public HUDButton {
    KR_DECLARE_CLASS(HUDCheckboxButton, HUDButton)
public:
    HUDCheckboxButton() = default;
    explicit HUDCheckboxButton(NSRect frame) : HUDButton(frame) {}
    // A check box (the switch type) whatever the type asked for.
    void adoptCell(NSButtonCell *decoded, NSButtonType type = NSSwitchButton) override;
};

class HUDImageButton : public NSView {
    KR_DECLARE_CLASS(HUDImageButton, NSView)
public:
    HUDImageButton() = default;
    explicit HUDImageButton(NSRect frame) : NSView(frame) {}

    // The least interval between two sends, and the repeat poll interval.
    static constexpr double kMinimumInterval = 0.025;
    static constexpr double kRepeatInterval = 0.1;

    void setNormalImage(const Ref<NSString> &name) { mNormalImage = NSImage::imageNamed(name); }
    void setPressedImage(const Ref<NSString> &name) { mPressedImage = NSImage::imageNamed(name); }
    void setDisabledImage(const Ref<NSString> &name) { mDisabledImage = NSImage::imageNamed(name); }
    void setAttributedTitle(const Ref<NSAttributedString> &title) { mTitle = title; }
    NSObject *target() const { return mTarget.get(); }
    void setTarget(NSObject *target) { mTarget = target; }
    SEL action() const { return mAction; }
    void setAction(SEL action) { mAction = action; }
    void setEnabled(bool flag);
    bool enabled() const { return !mDisabled; }
    bool isPressed() const { return mPressed; }

    bool acceptsFirstMouse(NSEvent *) override { return true; }
    bool mouseDownCanMoveWindow() const { return false; }
    // Sends the action unless it was sent less than 0.025 s ago.
    void notify();
    void mouseDown(NSEvent *event) override;
    void drawRect(NSRect rect) override;
    // Where the title is drawn within the rect.
    NSRect titleRect(NSRect rect) const;

private:
    bool mouseInside() const;

    Ref<NSImage> mNormalImage, mPressedImage, mDisabledImage;
    SEL mAction;
    KRWeak<NSObject> mTarget;
    bool mPressed = false;
    double mLastNotify = 0;
    bool mDisabled = false;
    Ref<NSAttributedString> mTitle;
};

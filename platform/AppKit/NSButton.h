// NSButtonCell and NSButton: push buttons, check boxes, radio buttons and
// image buttons. A push button fires its action once on a mouse-up inside
// (not when released outside); a check box or radio button also moves to its
// next state. A key equivalent ("\r" for the default button, "\e" for
// cancel) presses it from the keyboard.
#pragma once

#include "platform/AppKit/NSControl.h"
#include "platform/Graphics/NSAttributedString.h"

enum NSButtonType {
    NSMomentaryLightButton = 0,
    NSPushOnPushOffButton = 1,
    NSToggleButton = 2,
    NSSwitchButton = 3,
    NSRadioButton = 4,
    NSMomentaryChangeButton = 5,
    NSOnOffButton = 6,
    NSMomentaryPushInButton = 7,
};

enum NSBezelStyle {
    NSRoundedBezelStyle = 1,
    NSRegularSquareBezelStyle = 2,
    NSThickSquareBezelStyle = 3,
    NSThickerSquareBezelStyle = 4,
    NSDisclosureBezelStyle = 5,
    NSShadowlessSquareBezelStyle = 6,
    NSCircularBezelStyle = 7,
    NSTexturedSquareBezelStyle = 8,
    NSHelpButtonBezelStyle = 9,
    NSSmallSquareBezelStyle = 10,
    NSTexturedRoundedBezelStyle = 11,
    NSRoundRectBezelStyle = 12,
    NSRecessedBezelStyle = 13,
    NSRoundedDisclosureBezelStyle = 14,
};

class NSButtonCell : public NSActionCell {
    KR_DECLARE_CLASS(NSButtonCell, NSActionCell)
public:
    NSButtonCell();
    explicit NSButtonCell(const Ref<NSString> &title);
    explicit NSButtonCell(const Ref<NSImage> &image);

    Ref<NSString> title() const override { return mTitle; }
    void setTitle(const Ref<NSString> &title) override;
    // The title with its own fonts, colours and paragraph style, drawn as it
    // is (centred in the height); a plain title set later replaces it. When
    // none was set: the title in the cell's font.
    Ref<NSAttributedString> attributedTitle() const;
    void setAttributedTitle(const Ref<NSAttributedString> &title);
    Ref<NSString> alternateTitle() const { return mAlternateTitle; }
    void setAlternateTitle(const Ref<NSString> &title) { mAlternateTitle = title; changed(); }
    Ref<NSImage> alternateImage() const { return mAlternateImage; }
    void setAlternateImage(const Ref<NSImage> &image) { mAlternateImage = image; changed(); }
    NSCellImagePosition imagePosition() const { return mImagePosition; }
    void setImagePosition(NSCellImagePosition position) { mImagePosition = position; changed(); }
    void setImage(const Ref<NSImage> &image) override;
    // Sets the behaviour flags of a button kind (push, switch, radio ...).
    void setButtonType(NSButtonType type);
    NSButtonType buttonType() const { return mButtonType; }
    NSBezelStyle bezelStyle() const { return mBezelStyle; }
    void setBezelStyle(NSBezelStyle style) { mBezelStyle = style; changed(); }
    NSInteger highlightsBy() const { return mHighlightsBy; }
    void setHighlightsBy(NSInteger mask) { mHighlightsBy = mask; }
    NSInteger showsStateBy() const { return mShowsStateBy; }
    void setShowsStateBy(NSInteger mask) { mShowsStateBy = mask; }
    bool isTransparent() const { return mTransparent; }
    void setTransparent(bool flag) { mTransparent = flag; changed(); }
    bool imageDimsWhenDisabled() const { return mImageDimsWhenDisabled; }
    void setImageDimsWhenDisabled(bool flag) { mImageDimsWhenDisabled = flag; }
    Ref<NSString> keyEquivalent() const { return mKeyEquivalent; }
    void setKeyEquivalent(const Ref<NSString> &key) { mKeyEquivalent = key; }
    unsigned long keyEquivalentModifierMask() const { return mKeyEquivalentModifierMask; }
    void setKeyEquivalentModifierMask(unsigned long mask) { mKeyEquivalentModifierMask = mask; }
    // Whether the event is this button's key equivalent.
    bool matchesKeyEquivalent(NSEvent *event) const;
    // Whether the cell moves to its next state when clicked.
    bool changesState() const;

    NSSize cellSize() const override;
    void drawWithFrame(NSRect frame, NSView *view) override;
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    // Named drawing hooks of a button's parts.
    virtual void drawBezelWithFrame(NSRect frame, NSView *view);
    virtual void drawImage(const Ref<NSImage> &image, NSRect frame, NSView *view);
    virtual void drawTitleText(const Ref<NSString> &title, NSRect frame, NSView *view);
    void performClickEffect() override;
    id copyWithZone(void *zone) const override;

private:
    void drawSwitchMark(NSRect box, bool radio);
    Ref<NSString> mTitle;
    Ref<NSAttributedString> mAttributedTitle;
    Ref<NSString> mAlternateTitle;
    Ref<NSImage> mAlternateImage;
    NSCellImagePosition mImagePosition = NSNoImage;
    NSButtonType mButtonType = NSMomentaryPushInButton;
    NSBezelStyle mBezelStyle = NSRoundedBezelStyle;
    NSInteger mHighlightsBy = NSPushInCellMask | NSChangeGrayCellMask;
    NSInteger mShowsStateBy = NSNoCellMask;
    bool mTransparent = false;
    bool mImageDimsWhenDisabled = true;
    Ref<NSString> mKeyEquivalent;
    unsigned long mKeyEquivalentModifierMask = 0;
};

class NSButton : public NSControl {
    KR_DECLARE_CLASS(NSButton, NSControl)
public:
    NSButton() = default;
    explicit NSButton(NSRect frame) : NSControl(frame) {}
    Ref<NSCell> makeCell() const override;
    NSButtonCell *buttonCell() const;

    Ref<NSString> title() const { return buttonCell()->title(); }
    void setTitle(const Ref<NSString> &title);
    Ref<NSAttributedString> attributedTitle() const { return buttonCell()->attributedTitle(); }
    void setAttributedTitle(const Ref<NSAttributedString> &title) { buttonCell()->setAttributedTitle(title); }
    Ref<NSString> alternateTitle() const { return buttonCell()->alternateTitle(); }
    void setAlternateTitle(const Ref<NSString> &title) { buttonCell()->setAlternateTitle(title); }
    Ref<NSImage> image() const { return buttonCell()->image(); }
    void setImage(const Ref<NSImage> &image) { buttonCell()->setImage(image); }
    Ref<NSImage> alternateImage() const { return buttonCell()->alternateImage(); }
    void setAlternateImage(const Ref<NSImage> &image) { buttonCell()->setAlternateImage(image); }
    NSCellImagePosition imagePosition() const { return buttonCell()->imagePosition(); }
    void setImagePosition(NSCellImagePosition position) { buttonCell()->setImagePosition(position); }
    void setButtonType(NSButtonType type) { buttonCell()->setButtonType(type); }
    NSBezelStyle bezelStyle() const { return buttonCell()->bezelStyle(); }
    void setBezelStyle(NSBezelStyle style) { buttonCell()->setBezelStyle(style); }
    bool isBordered() const { return buttonCell()->isBordered(); }
    void setBordered(bool flag) { buttonCell()->setBordered(flag); }
    bool isTransparent() const { return buttonCell()->isTransparent(); }
    void setTransparent(bool flag) { buttonCell()->setTransparent(flag); }
    NSInteger state() const { return buttonCell()->state(); }
    void setState(NSInteger state) { buttonCell()->setState(state); }
    bool allowsMixedState() const { return buttonCell()->allowsMixedState(); }
    void setAllowsMixedState(bool flag) { buttonCell()->setAllowsMixedState(flag); }
    void setNextState() { buttonCell()->setNextState(); }
    Ref<NSString> keyEquivalent() const { return buttonCell()->keyEquivalent(); }
    void setKeyEquivalent(const Ref<NSString> &key) { buttonCell()->setKeyEquivalent(key); }
    unsigned long keyEquivalentModifierMask() const { return buttonCell()->keyEquivalentModifierMask(); }
    void setKeyEquivalentModifierMask(unsigned long mask) { buttonCell()->setKeyEquivalentModifierMask(mask); }
    void highlight(bool flag);

    bool performKeyEquivalent(NSEvent *event) override;
    // Buttons take the keyboard focus (Space presses them); a click gives
    // it to them only with full keyboard access, so that an action without a
    // target starts from the focus the window had.
    bool acceptsFirstResponder() const override { return isEnabled(); }
    bool acceptsFirstResponderOnClick() const override;
    void keyDown(NSEvent *event) override;
};

// The title-bar buttons the kit draws itself (NSWindow::standardWindowButton):
// a 14-point circle, showing its glyph (×, −, +) while its superview answers
// mouseInGroup YES; the document icon is a 16-point page that keeps the
// represented file name.
class KRStandardWindowButton : public NSButton {
    KR_DECLARE_CLASS(KRStandardWindowButton, NSButton)
public:
    KRStandardWindowButton(int kind, NSRect frame);
    int kind() const { return mKind; }
    void drawRect(NSRect dirtyRect) override;
    // The glyph shows (the superview's group hook).
    bool showsGlyph() const;
    Ref<NSString> representedFilename() const { return mRepresentedFilename; }
    void setRepresentedFilename(const Ref<NSString> &name) { mRepresentedFilename = name; }
    bool isDocumentEdited() const { return mDocumentEdited; }
    void setDocumentEdited(bool flag);

private:
    int mKind;
    bool mDocumentEdited = false;
    Ref<NSString> mRepresentedFilename;
};

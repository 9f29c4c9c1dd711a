// Text that looks engraved into the window: a light copy drawn one point off
// behind the real text. The class members of EtchedTextFieldCell are the
// shared drawing routine; EtchedText is a label, EtchedButton a background
// button with an etched title, and the rollover fields highlight themselves
// with a grey capsule while the pointer is over them.
#pragma once

#include "platform/AppKit/NSTextField.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "ui/controls/Ellipsizer.h"
#include "ui/controls/PictureButtons.h"

class EtchedTextFieldCell : public NSTextFieldCell {
    KR_DECLARE_CLASS(EtchedTextFieldCell, NSTextFieldCell)
public:
    EtchedTextFieldCell() = default;
    // The etch copy one point down on screen in a flipped view (y + 1), then the text.
    static void _drawEtchedText(const Ref<NSAttributedString> &text, NSRect inRect, const Ref<NSColor> &textColor,
                                const Ref<NSColor> &shadowColor);
    // The same with the copy at y - 1.
    static void _drawUnderEtchedText(const Ref<NSAttributedString> &text, NSRect inRect, const Ref<NSColor> &textColor,
                                     const Ref<NSColor> &shadowColor);
    // YES also turns border and bezel off.
    void setEtched(bool flag);
    bool isEtched() const { return _isEtched; }
    void setShadow(float white) { _shadow = white; }
    void setSmoothFonts(bool flag) { _shouldSmooth = flag; }
    void setEllipsizes(bool flag) { _shouldElipsize = flag; }
    void setDrawInterior(bool flag) { _drawInterior = flag; }
    bool drawsInterior() const { return _drawInterior; }
    // Bordered or bezeled cells are not etched.
    void setBordered(bool flag);
    void setBezeled(bool flag);
    // Editing shows the field editor instead of the interior.
    void selectWithFrame(NSRect frame, NSView *view, NSTextView *editor, NSObject *delegate, NSInteger start,
                         NSInteger length) override;
    void endEditing(NSTextView *editor) override;
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    // The text drawn (ellipsized when asked) and the cell's ellipsizer.
    Ref<NSAttributedString> etchedText(NSRect titleRect);
    Ellipsizer *ellipsizer() const { return _ellipsizer.get(); }
    Ref<NSAttributedString> attributedStringValue() const;

private:
    Ref<Ellipsizer> _ellipsizer;
    bool _isEtched = false;
    float _shadow = 0.9f;
    bool _shouldSmooth = false;
    bool _drawInterior = true;
    bool _shouldElipsize = false;
};

class EtchedText : public NSTextField {
    KR_DECLARE_CLASS(EtchedText, NSTextField)
public:
    EtchedText() : EtchedText(NSZeroRect) {}
    explicit EtchedText(NSRect frame);
    void setEtched(bool flag) { _etched = flag; }
    void setSmoothFonts(bool flag) { _shouldSmooth = flag; }
    void setShadow(float white) { _shadow = white; }
    bool isEtched() const { return _etched; }
    // A label stays a label: these do nothing.
    void setEditable(bool) {}
    void setSelectable(bool) {}
    void setBordered(bool) {}
    void setDrawsBackground(bool) {}
    void drawRect(NSRect dirtyRect) override;

private:
    float _shadow = 0.9f;
    bool _shouldSmooth = true;
    bool _etched = true;
};

class EtchedButtonCell : public BackgroundButtonCell {
    KR_DECLARE_CLASS(EtchedButtonCell, BackgroundButtonCell)
public:
    EtchedButtonCell() = default;
    // Only the etch copy (y + 1); the text colour is not used.
    static void _drawEtchedText(const Ref<NSAttributedString> &text, NSRect inRect, const Ref<NSColor> &textColor,
                                const Ref<NSColor> &shadowColor);
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
};

class EtchedButton : public BackgroundButton {
    KR_DECLARE_CLASS(EtchedButton, BackgroundButton)
public:
    EtchedButton() = default;
    explicit EtchedButton(NSRect frame) : BackgroundButton(frame) {}
    Ref<NSCell> makeCell() const override;
};

// The grey capsule of a rollover field while the pointer is inside.
class KRRollover {
public:
    explicit KRRollover(NSTextField *field) : mField(field) {}
    void resetTrackingRect();
    void clearTrackingRect();
    CGFloat _capRadius() const { return mField->bounds().size.height / 2; }
    void mouseEntered();
    void mouseExited();
    void viewWillMoveToWindow(NSObject *observer);
    void viewDidMoveToWindow(NSObject *observer);
    NSBezierPath *rolloverPath() const { return mPath.get(); }
    NSTrackingRectTag trackingTag() const { return mTag; }
    // x of text `width` wide for the field's alignment (left, right, centre; else 0).
    CGFloat textX(CGFloat textWidth) const;

private:
    NSTextField *mField;
    Ref<NSBezierPath> mPath;
    NSTrackingRectTag mTag = 0;
};

#define KR_ROLLOVER_FIELD_MEMBERS(Class)                                                                    \
public:                                                                                                     \
    Class() = default;                                                                                      \
    explicit Class(NSRect frame) : NSTextField(frame) {}                                                    \
    ~Class() override { NSNotificationCenter::defaultCenter()->removeObserver(this); }                      \
    void resetTrackingRect() { mRollover.resetTrackingRect(); }                                             \
    void clearTrackingRect() { mRollover.clearTrackingRect(); }                                             \
    CGFloat _capRadius() const { return mRollover._capRadius(); }                                           \
    NSBezierPath *rolloverPath() const { return mRollover.rolloverPath(); }                                 \
    NSTrackingRectTag rolloverTrackingRectTag() const { return mRollover.trackingTag(); }                   \
    void mouseEntered(NSEvent *) override { mRollover.mouseEntered(); }                                     \
    void mouseExited(NSEvent *) override { mRollover.mouseExited(); }                                       \
    void setFrame(NSRect frame) override {                                                                  \
        bool changed = !NSEqualRects(frame, this->frame());                                                 \
        NSTextField::setFrame(frame);                                                                       \
        if (changed) mRollover.resetTrackingRect();                                                         \
    }                                                                                                       \
    void viewWillMoveToWindow(NSWindow *) override { mRollover.viewWillMoveToWindow(this); }                \
    void viewDidMoveToWindow() override { mRollover.viewDidMoveToWindow(this); }                            \
    void viewDidEndLiveResize() override { mRollover.resetTrackingRect(); }                                 \
    void _superviewChangedSize(NSNotification *) { mRollover.resetTrackingRect(); }                         \
    void drawRect(NSRect dirtyRect) override;                                                               \
                                                                                                            \
private:                                                                                                    \
    KRRollover mRollover{this};

class RolloverTextField : public NSTextField {
    KR_DECLARE_CLASS(RolloverTextField, NSTextField)
    KR_ROLLOVER_FIELD_MEMBERS(RolloverTextField)
};

class RolloverEtchedTextField : public NSTextField {
    KR_DECLARE_CLASS(RolloverEtchedTextField, NSTextField)
    KR_ROLLOVER_FIELD_MEMBERS(RolloverEtchedTextField)
public:
    void _drawText(bool withEtching);
    CGFloat textX(CGFloat textWidth) const { return mRollover.textX(textWidth); }
};

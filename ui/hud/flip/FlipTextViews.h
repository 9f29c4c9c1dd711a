// The text classes of the flip panels: FlippedViewTextView, the transparent
// multi-line description field with a placeholder (white bold text, drawn
// without font smoothing, hover and focus states for the frame around it),
// and NoSmoothingTextField, a text field whose cell draws without font
// smoothing.
#pragma once

#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSTextView.h"

class FlippedViewTextView : public NSTextView {
    KR_DECLARE_CLASS(FlippedViewTextView, NSTextView)
public:
    FlippedViewTextView() : FlippedViewTextView(NSZeroRect) {}
    explicit FlippedViewTextView(NSRect frame);

    Ref<NSString> placeholderText() const { return mPlaceholderText; }
    void setPlaceholderText(const Ref<NSString> &text) { mPlaceholderText = text; }
    // A nil or empty string shows the placeholder.
    void setString(const Ref<NSString> &text) override;
    // The text; nil while it is the placeholder.
    Ref<NSString> string() const;
    // The text as shown, placeholder included.
    Ref<NSString> currentValue() const { return NSTextView::string(); }
    NSObject *locationParseField() const { return mLocationParseField.get(); }
    void setLocationParseField(NSObject *field) { mLocationParseField = field; }
    bool center() const { return mCenter; }
    void setCenter(bool flag) { mCenter = flag; }
    bool hasFocus() const { return mHasFocus; }
    void setHasFocus(bool flag) { mHasFocus = flag; }
    bool isMouseOver() const { return mMouseOver; }
    bool isFirstMouse() const { return mFirstMouse; }
    bool overridesDismiss() const { return mOverrideDismiss; }
    // Keeps the hover state while set; clearing it with the pointer outside
    // the frame runs the exit.
    void overrideDismiss(bool flag);

    bool becomeFirstResponder() override;
    void textDidEndEditing(NSNotification *notification) override;
    void mouseEntered(NSEvent *event) override;
    void mouseExited(NSEvent *event) override;
    void mouseDown(NSEvent *event) override;
    // Until the first click after the mouse came in, only whole-text
    // selections are taken.
    void setSelectedRange(NSRange range, NSSelectionAffinity affinity, bool stillSelecting) override;
    using NSTextView::setSelectedRange;
    bool autoscroll(NSEvent *event) override { return true; }
    void drawRect(NSRect dirtyRect) override;
    NSRect roughUsedRect();

private:
    [[maybe_unused]] int mTrackingRect = 0;
    bool mMouseOver = false;
    bool mHasFocus = false;
    Ref<NSColor> mOriginalColor;
    Ref<NSString> mPlaceholderText;
    [[maybe_unused]] bool mShowingPlaceholderText = false;  // kept from the layout; the drawing asks the text itself
    KRWeak<NSObject> mLocationParseField;
    bool mFirstMouse = false;
    bool mCenter = true;
    bool mOverrideDismiss = false;
};

class NoSmoothingTextFieldCell : public NSTextFieldCell {
    KR_DECLARE_CLASS(NoSmoothingTextFieldCell, NSTextFieldCell)
public:
    NoSmoothingTextFieldCell() = default;
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
};

// Its cell is a NoSmoothingTextFieldCell made from the plain field cell.
class NoSmoothingTextField : public NSTextField {
    KR_DECLARE_CLASS(NoSmoothingTextField, NSTextField)
public:
    NoSmoothingTextField() = default;
    explicit NoSmoothingTextField(NSRect frame) : NSTextField(frame) {}
    Ref<NSCell> makeCell() const override;
};

// FlippedViewTextField: the white-on-dark place field of the heads-up flip
// panels. Empty, it shows its placeholder as its own content; it reports
// focus changes as control notifications and takes Command-] and Command-[
// for the next and previous item.
#pragma once

#include "platform/AppKit/NSTextView.h"
#include "ui/controls/EtchedText.h"

// The field editor the flip panels give their place fields: its text starts
// 2 points further left, and it draws without font smoothing.
class FlippViewTextFieldEditor : public NSTextView {
    KR_DECLARE_CLASS(FlippViewTextFieldEditor, NSTextView)
public:
    FlippViewTextFieldEditor() : FlippViewTextFieldEditor(NSZeroRect) {}
    explicit FlippViewTextFieldEditor(NSRect frame) : NSTextView(frame) {}
    NSPoint textContainerOrigin() override;
    void drawRect(NSRect dirtyRect) override;
};

class FlippedViewTextField : public NSTextField {
    KR_DECLARE_CLASS(FlippedViewTextField, NSTextField)
public:
    FlippedViewTextField() : FlippedViewTextField(NSZeroRect) {}
    explicit FlippedViewTextField(NSRect frame);
    ~FlippedViewTextField() override;
    Ref<NSCell> makeCell() const override { return makeRef<EtchedTextFieldCell>(); }

    void setPlaceholderText(const Ref<NSString> &text) { mPlaceholderText = text; }
    void setLocationParseField(NSTextField *field) { mLocationParseField = field; }
    void setHasFocus(bool flag) { mHasFocus = flag; }
    bool hasFocus() const { return mHasFocus; }
    bool acceptsFirstResponder() const override { return true; }

    // Line breaks trimmed from both ends; nil or empty shows the placeholder.
    void setStringValue(const Ref<NSString> &value);
    // nil while the placeholder shows.
    Ref<NSString> stringValue() const;
    Ref<NSString> actualValue() const { return NSTextField::stringValue(); }

    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void textDidEndEditing();
    bool performKeyEquivalent(NSEvent *event) override;
    void overrideDismiss(bool flag);
    void mouseMoved(NSEvent *) override {}
    void setFrame(NSRect frame) override;
    void viewDidMoveToSuperview() override;
    // Drawn as a text field is, with font smoothing off (etched text stays crisp).
    void drawRect(NSRect dirtyRect) override;
    // The window's field editor for this field: a light grey caret, selected
    // text on blue (0.31, 0.51, 0.75), no undo; an empty field (or a single
    // space with a parse field) has all its text selected 0.1 s later.
    void _ensureInsertionPointAndHighlightSettings();

private:
    void resetTrackingRect();
    void selectPlaceholderSoon();

    NSTrackingRectTag mTrackingRect = 0;
    bool mHasFocus = false;
    Ref<NSString> mPlaceholderText;
    NSTextField *mLocationParseField = nullptr;
    bool mOverrideDismiss = false;
    Ref<NSTimer> mSelectTimer;
};

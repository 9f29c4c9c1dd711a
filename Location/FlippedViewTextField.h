// FlippedViewTextField: the white-on-dark place field of the heads-up flip
// panels. Empty, it shows its placeholder as its own content; it reports
// focus changes as control notifications and takes Command-] and Command-[
// for the next and previous item.
#pragma once

#include "ui/controls/EtchedText.h"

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

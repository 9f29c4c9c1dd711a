// NSSecureTextFieldCell and NSSecureTextField: a text field that shows a
// bullet for each character (echosBullets) or nothing, and whose text cannot
// be copied or cut.
#pragma once

#include "platform/AppKit/NSTextField.h"

class NSSecureTextFieldCell : public NSTextFieldCell {
    KR_DECLARE_CLASS(NSSecureTextFieldCell, NSTextFieldCell)
public:
    NSSecureTextFieldCell() = default;
    bool echosBullets() const { return mEchosBullets; }
    void setEchosBullets(bool flag) { mEchosBullets = flag; changed(); }
    // What the cell shows for a text: one bullet per character, or nothing.
    Ref<NSString> maskedString(const Ref<NSString> &text) const;
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    NSSize cellSize() const override;
    id copyWithZone(void *zone) const override;
    // The cell's own field editor: bullets (or nothing) for the characters,
    // no copying or cutting.
    NSTextView *fieldEditorForView(NSView *view) override;

private:
    bool mEchosBullets = true;
    Ref<NSTextView> mFieldEditor;
};

class NSSecureTextField : public NSTextField {
    KR_DECLARE_CLASS(NSSecureTextField, NSTextField)
public:
    NSSecureTextField() = default;
    explicit NSSecureTextField(NSRect frame) : NSTextField(frame) {}
    Ref<NSCell> makeCell() const override;
};

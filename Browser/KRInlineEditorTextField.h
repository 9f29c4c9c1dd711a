// KRInlineEditorTextField: the borderless field that edits a title in place
// over a grid cell. Command-[ or Command-( moves the editor to the previous
// record, Command-] or Command-) to the next, through the delegate's
// command handler (previousRecord: / nextRecord:).
#pragma once

#include "platform/AppKit/NSTextField.h"
#include "platform/Graphics/NSAttributedString.h"

class NSControl;
class NSEvent;

class KRInlineEditorTextField : public NSTextField {
    KR_DECLARE_CLASS(KRInlineEditorTextField, NSTextField)
public:
    KRInlineEditorTextField() = default;
    explicit KRInlineEditorTextField(NSRect frame) : NSTextField(frame) {}
    bool performKeyEquivalent(NSEvent *event) override;
};

// The key-equivalent test the inline editors share: YES when the event was
// a record move (sent to the delegate when it takes commands) and is used up.
bool KRInlineEditorHandleKeyEquivalent(NSControl *field, NSObject *delegate, NSEvent *event);

// The first occurrence of the string in the receiver's characters becomes
// the attributed string; nothing changes when there is none.
void replaceString(NSMutableAttributedString *receiver, const Ref<NSString> &string,
                   const Ref<NSAttributedString> &withAttributedString);

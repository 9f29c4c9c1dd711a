#include "Browser/KRInlineEditorTextField.h"

#include "platform/AppKit/NSEvent.h"

KR_DEFINE_CLASS(KRInlineEditorTextField, NSTextField)

bool KRInlineEditorHandleKeyEquivalent(NSControl *field, NSObject *delegate, NSEvent *event) {
    if (!event || event->type() != NSKeyDown) return false;
    if ((event->modifierFlags() & (NSCommandKeyMask | NSControlKeyMask)) != NSCommandKeyMask) return false;
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    if (!chars || chars->length() == 0) return false;
    unichar c = chars->characterAtIndex(0);
    SEL command;
    if (c == '(' || c == '[')
        command = SEL("previousRecord:");
    else if (c == ')' || c == ']')
        command = SEL("nextRecord:");
    else
        return false;
    if (auto *listener = dynamic_cast<NSTextFieldDelegate *>(delegate))
        listener->controlTextViewDoCommandBySelector(field, nullptr, command);
    return true;
}

bool KRInlineEditorTextField::performKeyEquivalent(NSEvent *event) {
    if (KRInlineEditorHandleKeyEquivalent(this, delegate(), event)) return true;
    return NSTextField::performKeyEquivalent(event);
}

void replaceString(NSMutableAttributedString *receiver, const Ref<NSString> &string,
                   const Ref<NSAttributedString> &withAttributedString) {
    if (!receiver || !string || string->length() == 0 || !withAttributedString) return;
    const NSRange found = receiver->string()->rangeOfString(string);
    if (found.location == NSNotFound) return;
    receiver->replaceCharactersInRange(found, withAttributedString);
}

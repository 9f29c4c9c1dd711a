#include "Browser/KRInlineEditorTokenField.h"

#include "Browser/KRInlineEditorTextField.h"

KR_DEFINE_CLASS(KRInlineEditorTokenField, NSTokenField)

bool KRInlineEditorTokenField::performKeyEquivalent(NSEvent *event) {
    if (KRInlineEditorHandleKeyEquivalent(this, delegate(), event)) return true;
    return NSTokenField::performKeyEquivalent(event);
}

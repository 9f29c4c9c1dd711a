// KRInlineEditorTokenField: the inline editor of a list of names (tokens cut
// at ","), with the record keys of the title field: Command-[ or Command-(
// to the previous record, Command-] or Command-) to the next, through the
// delegate's command handler.
#pragma once

#include "platform/AppKit/NSTokenField.h"

class NSEvent;

class KRInlineEditorTokenField : public NSTokenField {
    KR_DECLARE_CLASS(KRInlineEditorTokenField, NSTokenField)
public:
    KRInlineEditorTokenField() = default;
    explicit KRInlineEditorTokenField(NSRect frame) : NSTokenField(frame) {}
    bool performKeyEquivalent(NSEvent *event) override;
};

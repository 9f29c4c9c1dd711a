// NSFormatter: turns a cell's object value into text and back, and checks the
// text while it is typed. A text field with a formatter shows
// stringForObjectValue of its value; every edit is offered to
// isPartialStringValid (the long form, which by default asks the short
// form), which accepts it, refuses it, or puts its own text and selection in
// its place; when editing ends, getObjectValue makes the value from the text.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSRange.h"
#include "platform/Foundation/NSString.h"

class NSFormatter : public NSObject {
    KR_DECLARE_CLASS(NSFormatter, NSObject)
public:
    NSFormatter() = default;
    // The text of a value (nil when the value is not of the formatter's kind).
    virtual Ref<NSString> stringForObjectValue(const id &value) const;
    // The text while editing (the same by default).
    virtual Ref<NSString> editingStringForObjectValue(const id &value) const { return stringForObjectValue(value); }
    // Makes the value of a text: YES and *value, or NO and *error.
    virtual bool getObjectValue(id *value, const Ref<NSString> &string, Ref<NSString> *error) const;
    // The short check: YES accepts the partial text; NO refuses it, and a
    // *newString set on NO replaces it.
    virtual bool isPartialStringValid(const Ref<NSString> &partial, Ref<NSString> *newString, Ref<NSString> *error) const;
    // The long check of an edit that turned `original` with `originalSelection`
    // into *partial with *proposedSelection; NO with changed *partial and
    // *proposedSelection puts those in its place. By default the short check.
    virtual bool isPartialStringValid(Ref<NSString> *partial, NSRange *proposedSelection, const Ref<NSString> &original,
                                      NSRange originalSelection, Ref<NSString> *error) const;
};

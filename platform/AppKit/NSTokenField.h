// NSTokenField: a text field whose value is a list of tokens. The text is
// cut at the tokenizing characters (by default ","); each piece, trimmed of
// white space, is a token, empty ones dropped. objectValue is the array of
// token strings; an array set as the value is shown joined with ", ".
#pragma once

#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSCharacterSet.h"

class NSArray;

class NSTokenFieldCell : public NSTextFieldCell {
    KR_DECLARE_CLASS(NSTokenFieldCell, NSTextFieldCell)
public:
    NSTokenFieldCell();
    // A string value is tokenized; an array keeps its strings, in order.
    void setObjectValue(const id &value) override;
    Ref<NSCharacterSet> tokenizingCharacterSet() const { return mTokenizing; }
    // nil gives back the default set (",").
    void setTokenizingCharacterSet(const Ref<NSCharacterSet> &set);
    static Ref<NSCharacterSet> defaultTokenizingCharacterSet();
    // The tokens of a text under a tokenizing set (nil: the default).
    static Ref<NSArray> tokensOfString(const Ref<NSString> &text, const Ref<NSCharacterSet> &tokenizing);

private:
    Ref<NSCharacterSet> mTokenizing;
};

class NSTokenField : public NSTextField {
    KR_DECLARE_CLASS(NSTokenField, NSTextField)
public:
    NSTokenField() = default;
    explicit NSTokenField(NSRect frame) : NSTextField(frame) {}
    Ref<NSCell> makeCell() const override;
    NSTokenFieldCell *tokenFieldCell() const;
    Ref<NSCharacterSet> tokenizingCharacterSet() const;
    void setTokenizingCharacterSet(const Ref<NSCharacterSet> &set);
};

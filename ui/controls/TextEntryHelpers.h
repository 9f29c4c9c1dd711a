// Text-entry helpers: a formatter that completes the word being typed from a
// word list, a digits-only formatter, a field that shows a grey example while
// empty, a field that shows a rating as five symbols and sets it by a click,
// and a text-field cell that centres its text in height.
#pragma once

#include "platform/AppKit/NSNumberFormatter.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Graphics/NSAttributedString.h"

class AutoCompleteFormatter : public NSFormatter {
    KR_DECLARE_CLASS(AutoCompleteFormatter, NSFormatter)
public:
    AutoCompleteFormatter() = default;
    Ref<NSArray> wordList() const { return mWordList; }
    void setWordList(const Ref<NSArray> &list) { mWordList = list; }
    // A built-in list of everyday keywords and names, sorted ignoring case.
    void useSampleWordList();
    Ref<NSString> stringForObjectValue(const id &value) const override;
    bool getObjectValue(id *value, const Ref<NSString> &string, Ref<NSString> *error) const override;
    // Typing at the end of a word offers the first longer entry of the list
    // that starts with it; the completed rest is selected.
    bool isPartialStringValid(Ref<NSString> *partial, NSRange *proposedSelection, const Ref<NSString> &original,
                              NSRange originalSelection, Ref<NSString> *error) const override;
    using NSFormatter::isPartialStringValid;

private:
    Ref<NSArray> mWordList;
};

class IntegerOnlyFormatter : public NSNumberFormatter {
    KR_DECLARE_CLASS(IntegerOnlyFormatter, NSNumberFormatter)
public:
    IntegerOnlyFormatter() = default;
    bool isPartialStringValid(const Ref<NSString> &partial, Ref<NSString> *newString,
                              Ref<NSString> *error) const override;
    bool isPartialStringValid(Ref<NSString> *partial, NSRange *proposedSelection, const Ref<NSString> &original,
                              NSRange originalSelection, Ref<NSString> *error) const override;
};

class ExampleTextField : public NSTextField {
    KR_DECLARE_CLASS(ExampleTextField, NSTextField)
public:
    ExampleTextField() = default;
    explicit ExampleTextField(NSRect frame) : NSTextField(frame) {}
    ~ExampleTextField() override;
    Ref<NSString> exampleString() const { return _exampleText; }
    void setExampleString(const Ref<NSString> &text) { _exampleText = text ? text->copy() : nullptr; }
    void _reallySetStringValue(const Ref<NSString> &text);
    void removeGrayExampleString();
    // Empty text shows the example in grey (except while editing).
    void setStringValue(const Ref<NSString> &text);
    // The empty string while the example is shown.
    Ref<NSString> stringValue() const;
    void awakeFromNib() override;
    bool becomeFirstResponder() override;
    void selectText(const id &sender);
    void textDidEndEditing(NSNotification *notification);
    void setEnabled(bool flag) override;
    void viewDidMoveToWindow() override;

private:
    bool showsExample() const;
    Ref<NSString> _exampleText;
    bool mObserving = false;
};

class RankingTextField : public NSTextField {
    KR_DECLARE_CLASS(RankingTextField, NSTextField)
public:
    RankingTextField();
    explicit RankingTextField(NSRect frame);
    int rankingValue() const { return mRankingValue; }
    void setRankingValue(int value);
    int constrainValue(int value) const;
    void setMinimum(int minimum, int maximum);
    // The rating under a point of a field `width` wide (0 for no width).
    int _mouseLocToRanking(NSPoint point, CGFloat forWidth) const;
    void mouseDown(NSEvent *event) override;
    void awakeFromNib() override;

private:
    void setUp();
    Ref<NSString> mStar, mBullet;
    int32_t mRankingValue = 0;
    bool mFieldInitialized = false;
    int8_t mMinimumRanking = 0, mMaximumRanking = 5;
};

class VAlignedTextFieldCell : public NSTextFieldCell {
    KR_DECLARE_CLASS(VAlignedTextFieldCell, NSTextFieldCell)
public:
    VAlignedTextFieldCell() = default;
    // Takes the field's text, font, colour and editability and becomes its cell.
    static Ref<VAlignedTextFieldCell> initWithTextField(NSTextField *field);
    // The value with the font, colour and the tail-truncating style.
    Ref<NSAttributedString> attributedStringValue() const;
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    Ref<NSColor> _alternateTextColor() const;
};

// Lets a text-field cell be detached from its control (non-controls detach it).
void __setControlView(NSTextFieldCell *cell, NSView *view);

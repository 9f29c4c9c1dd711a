// Text-entry helpers: a formatter that completes the word being typed from a
// word list, a digits-only formatter, a field that shows a grey example while
// empty, a field that shows a rating as five symbols and sets it by a click,
// a text-field cell that centres its text in height, and a text view that
// places its text at the top, middle or bottom of its bounds.
#pragma once

#include "platform/AppKit/NSNumberFormatter.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSTextView.h"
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

// A text view that places its laid-out text at the top (0), middle (1) or
// bottom (2) of its bounds. Its bounds are the integral rect it was made with
// (kept through frame changes); the text's used rect is cached until the text
// changes.
class VAlignTextView : public NSTextView {
    KR_DECLARE_CLASS(VAlignTextView, NSTextView)
public:
    VAlignTextView();
    explicit VAlignTextView(NSRect frame);

    int vAlignment() const { return _valign; }
    void setVAlignment(int alignment) { _valign = alignment; }
    CGFloat nudgeY() const { return _nudgeY; }
    void setNudgeY(CGFloat nudge) { _nudgeY = nudge; }
    bool honorFlipped() const { return _honorFlipped; }
    void setHonorFlipped(bool flag) { _honorFlipped = flag; }
    bool useRealMetrics() const { return _useRealMetrics; }
    void setUseRealMetrics(bool flag) { _useRealMetrics = flag; }
    CGFloat lastDelta() const { return _lastDelta; }
    // The layout's used rect of the text (container coordinates).
    NSRect roughUsedRect();
    // What the glyphs' ink covers, each glyph's box made integral (the zero
    // rect for empty text).
    NSRect realUsedRect();

    void setFrame(NSRect frame) override;
    NSRect bounds() const { return NSEqualRects(mPreservedBounds, NSZeroRect) ? NSView::bounds() : mPreservedBounds; }
    void _setFrameSize(NSSize size, bool forceScroll) override;
    void setString(const Ref<NSString> &text) override;
    void didChangeText() override;
    NSPoint textContainerOrigin() override;

private:
    NSRect mPreservedBounds = NSZeroRect;
    int _valign = 0;
    NSPoint _lastOrigin = NSZeroPoint;
    bool _cacheDirty = true;
    NSRect _usedRect = NSZeroRect;
    CGFloat _lastDelta = 0;
    bool _useRealMetrics = false;
    bool _honorFlipped = false;
    CGFloat _nudgeY = 0;
};

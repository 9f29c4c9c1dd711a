// A named set of typographic settings a theme defines once and many text
// boxes share: font, size, line spacing, colour, horizontal and vertical
// alignment, and whether line heights are fixed to the line spacing.
//
// A style is written and read as one style string of seven comma-separated
// fields: label, font (PostScript name), size, line spacing, colour name,
// horizontal alignment word, vertical alignment word. Changes made in the
// style editor post "KRTextStyleChanged" with the style as object.
//
// A style also owns the controls of its row of the theme-settings panel and
// a cached sample height that calendar cells use to place day numbers.
// Main thread only.
#pragma once

#include "platform/AppKit/NSComboBox.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <cstdint>

// What a style asks of the template it is decoded for: the theme's colour of
// a name ("BLACK", "WHITE" and "GRAY" in any case are black, white and 60 %
// grey; names the theme lacks are black). The project's template implements it.
class KRTextStyleTemplate {
public:
    virtual ~KRTextStyleTemplate() = default;
    virtual Ref<NSColor> colorForName(const Ref<NSString> &name) const = 0;
};

inline constexpr NSStringConstant KRTextStyleChangedNotification{"KRTextStyleChanged"};

class KRTextElementStyle : public NSObject {
    KR_DECLARE_CLASS(KRTextElementStyle, NSObject)
public:
    // Horizontal codes are the platform's paragraph alignments.
    enum Alignment : uint32_t { kLeft = 0, kRight = 1, kCenter = 2, kJustified = 3, kNatural = 4 };
    enum VerticalAlignment : uint32_t { kTop = 0, kMiddle = 1, kBottom = 2, kWeighted = 3 };

    KRTextElementStyle() = default;
    static Ref<KRTextElementStyle> styleWithString(const Ref<NSString> &string, const Ref<NSString> &name,
                                                   const KRTextStyleTemplate *styleTemplate);
    // The three fixed styles, made on first use and kept for the whole run.
    static KRTextElementStyle *defaultStyle();
    static KRTextElementStyle *defaultTitleStyle();
    static KRTextElementStyle *defaultSubtitleStyle();
    // The font of a name the text layer knows, else the system font, at a size.
    static Ref<NSFont> fontForName(const Ref<NSString> &name, CGFloat size);

    void initWithString(const Ref<NSString> &string, const Ref<NSString> &name,
                        const KRTextStyleTemplate *styleTemplate);
    // A string without exactly seven fields changes nothing.
    void updateFromEncodedString(const Ref<NSString> &string, const KRTextStyleTemplate *styleTemplate);
    Ref<NSString> encodedString() const;
    // Decoded from this style's string and name without a template: the
    // copy's colour is black whatever its colour name.
    id copyWithZone(void *zone) const override;
    // Equal when the other object is a style of the same name.
    bool isEqual(const id &other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;

    Ref<NSString> name() const { return mName; }
    Ref<NSString> label() const { return mLabel; }
    Ref<NSFont> font() const { return mFont; }
    CGFloat lineSpacing() const { return mLineSpacing; }
    uint32_t alignment() const { return mAlignment; }
    uint32_t verticalAlignment() const { return mVAlignment; }
    CGFloat size() const { return mSize; }
    CGFloat previousSize() const { return mPreviousSize; }
    CGFloat targetSize() const { return mTargetSize; }
    Ref<NSColor> color() const { return mColor; }
    Ref<NSString> colorName() const { return mColorName; }
    bool leadingEnabled() const { return mLeadingEnabled; }
    bool needsUpdate() const { return mNeedsUpdate; }
    NSView *editorView() const { return mEditorView.get(); }
    bool isSuppressed() const { return mIsSuppressed; }
    Ref<NSString> sampleString() const { return mSampleString; }

    void setAlignment(uint32_t a) { mAlignment = a; }
    void setVerticalAlignment(uint32_t a) { mVAlignment = a; }
    void setColor(const Ref<NSColor> &c) { mColor = c; }
    void setLeadingEnabled(bool flag) { mLeadingEnabled = flag; }
    void setIsSuppressed(bool flag) { mIsSuppressed = flag; }
    // Takes the font and its size; posts nothing (the caller does when the
    // change is to be seen).
    void setFont(const Ref<NSFont> &font);
    // Another string object clears the cached sample height.
    void setSampleString(const Ref<NSString> &string);

    // The sample string's glyph height plus 0.9 of the rest of its line,
    // computed once per font, size and sample string.
    CGFloat cachedSampleHeight();
    void calculateCachedSampleHeight();
    // The union of the glyph boxes of a text laid out 1000 points wide (the
    // zero rect for an empty text); the layout's used rect in `usedRect`.
    static NSRect frameForAttributedString(const Ref<NSAttributedString> &text, NSRect *usedRect);

    // The editor row (made by makeTextStyleEditorRow, which connects the
    // outlets and then sends awakeFromNib).
    void awakeFromNib();
    void updateEditorView();
    void selectFontFamily(const id &sender);
    void takeValuesFromEditorView();
    void notify();

    // Outlets of the editor row.
    void setEditorView(NSView *v) { mEditorView = v; }
    void setTextStyleLabel(NSTextField *f) { mTextStyleLabel = f; }
    void setFontNamePopup(NSPopUpButton *p) { mFontNamePopup = p; }
    void setFontStylePopup(NSPopUpButton *p) { mFontStylePopup = p; }
    void setFontSizeCombo(NSComboBox *c) { mFontSizeCombo = c; }
    NSTextField *textStyleLabel() const { return mTextStyleLabel.get(); }
    NSPopUpButton *fontNamePopup() const { return mFontNamePopup.get(); }
    NSPopUpButton *fontStylePopup() const { return mFontStylePopup.get(); }
    NSComboBox *fontSizeCombo() const { return mFontSizeCombo.get(); }
    Ref<NSArray> fontFamilyMembers() const { return mFontFamilyMembers; }

private:
    static KRTextElementStyle *fixedStyle(const char *string, const char *name);
    Ref<NSString> selectedFamily() const;
    Ref<NSString> selectedMemberFontName() const;

    Ref<NSString> mName;
    Ref<NSFont> mFont;
    Ref<NSString> mLabel;
    float mLineSpacing = 0;
    uint32_t mAlignment = kLeft;
    uint32_t mVAlignment = kTop;
    float mSize = 0;
    float mPreviousSize = 0;
    float mTargetSize = 0;
    Ref<NSColor> mColor;
    Ref<NSString> mColorName;
    bool mNeedsUpdate = false;
    bool mLeadingEnabled = false;
    KRWeak<NSView> mEditorView;
    KRWeak<NSTextField> mTextStyleLabel;
    KRWeak<NSPopUpButton> mFontNamePopup;
    KRWeak<NSPopUpButton> mFontStylePopup;
    KRWeak<NSComboBox> mFontSizeCombo;
    Ref<NSArray> mFontFamilyMembers;
    Ref<NSArray> mFontFamilies;
    float mCachedSampleHeight = 0;
    Ref<NSString> mSampleString;
    bool mIsSuppressed = false;
};

// The editor row of a style in the theme-settings panel: label, family
// pop-up, typeface pop-up and size combo box, connected to the style, which
// then gets awakeFromNib. The caller keeps the returned view.
Ref<NSView> makeTextStyleEditorRow(KRTextElementStyle *style);

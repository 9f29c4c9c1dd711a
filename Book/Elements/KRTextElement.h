// A text box of a page design: titles, subtitles, body text, captions of
// calendar days, page numbers.
//
// A box keeps its raw text with the kind that says where it comes from
// ("Text": the text itself, plain or RTF source; "LocalizedText",
// "SmartText", "LinkedText", "LinkedIndexText": filled in by the project;
// "Caption Above" and the other caption kinds: a calendar day's caption),
// and the display text made from it with the box's text style and local
// overrides. Display texts are built when first asked for and kept until an
// event drops them. Boxes of linked text and page numbers follow their page's
// and project's notifications.
//
// On screen a box does not draw its glyphs: it owns up to two in-place
// editors (its own primary editor in the project's page views, and one for
// views outside a project view such as the inspector) and keeps them in step
// with its display text; typed text comes back through `textDidChange`. The
// box tests whether its text fits (the clipped-text badge) and, when asked,
// shrinks its style until it does. Main thread only.
#pragma once

#include "Book/Elements/KRPageElement.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Elements/KRTextElementView.h"

#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSAttributedString.h"

#include <string>
#include <vector>
#include <utility>
#include <vector>

class NSView;

// What a view that shows a page does for the text boxes' editors.
class KRTextEditorHostView {
public:
    virtual ~KRTextEditorHostView() = default;
    virtual CGFloat localDrawingScale() const = 0;
    // Where the page's origin sits in the view.
    virtual NSPoint originOffset() const = 0;
    // Takes the editor as a subview.
    virtual void installEditor(KRTextElementView *editor) = 0;
};

class KRTextElement : public KRPageElement {
    KR_DECLARE_CLASS(KRTextElement, KRPageElement)
public:
    KRTextElement() = default;
    ~KRTextElement() override;

    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;
    Ref<NSString> description() const override;
    using KRPageElement::setParent;
    void setParent(KRPageElementPage *page) override;
    bool isTextElement() const override { return true; }
    bool isLocked() const override;
    bool applyVariantForBackground(const Ref<NSString> &background) override;

    // ---- Text
    Ref<NSString> rawText() const { return mRawText; }
    void setRawText(const Ref<NSString> &text) { mRawText = text; }
    Ref<NSString> rawTextType() const { return mRawTextType; }
    // The kind "Text" also clears the raw text.
    void setRawTextType(const Ref<NSString> &kind);
    Ref<NSString> defaultText() const { return mDefaultText; }
    Ref<NSAttributedString> attributedString() { return attributedString(false); }
    // The display text for the page or for the secondary editor; nil when the
    // raw text converts to nothing.
    Ref<NSAttributedString> attributedString(bool forSecondaryEditor);
    void setAttributedString(const Ref<NSAttributedString> &text);
    void replaceTextWithString(const Ref<NSString> &string);
    void replaceTextWithAttributedString(const Ref<NSAttributedString> &text);
    void reconvertRawText();
    void textDataChanged();
    void copyTextFromTextElement(KRTextElement *source, bool copyFormatting, bool copyAlignment);
    bool hasUserText() const;
    // The string to display for the raw text: the raw text itself for "Text"
    // and the captions, the page number for "SmartText" "PageNumber", what the
    // project fills in for the other kinds; nil when there is none.
    Ref<NSString> _convertRawText() const;

    // ---- Style and layout
    Ref<NSString> textStyleName() const { return mTextStyleName; }
    // The theme's style of the box's name, else the default style.
    KRTextElementStyle *textStyle();
    void setTextStyle(KRTextElementStyle *style);
    virtual void textStyleChanged();
    Ref<NSDictionary> textAttributes();
    uint32_t textAlignment();
    uint32_t verticalTextAlignment();
    CGFloat verticalTextAlignmentWeight() const { return mVertTextAlignmentWeight > 0 ? mVertTextAlignmentWeight : 0.5f; }

    // ---- Flags
    bool isBookTitle() const { return mIsBookTitle; }
    bool isBookSubtitle() const { return mIsBookSubtitle; }
    bool requiresUserEdit() const { return mRequiresUserEdit; }
    void setRequiresUserEdit(bool flag) { mRequiresUserEdit = flag; }
    bool isSpecialPurpose() const { return mIsSpecialPurpose; }
    bool shouldConvertToUppercase() const { return mMakeUpperCase; }
    bool shouldInvertColor() const { return mShouldInvertColor; }
    bool textIsClipped() const { return mTextIsClipped; }
    Ref<NSString> localTextAlignment() const { return mLocalTextAlignment; }
    Ref<NSString> localVertTextAlignment() const { return mLocalVertTextAlignment; }
    Ref<NSColor> localTextColor() const { return mLocalTextColor; }
    bool shouldDrawGuides() const { return mShouldDrawGuides; }
    // Every box of a cut-sheet project shrinks its text to fit.
    bool shouldShrinkTextToFit() const;
    void setShouldShrinkTextToFit(bool flag) { mShouldShrinkToFit = flag; }
    KRPageElement *captionOwner() const { return _captionOwner; }
    void setCaptionOwner(KRPageElement *owner) { _captionOwner = owner; }
    bool textIsChangingInternally() const { return mTextIsChangingInternally; }

    static bool isCaptionKind(const Ref<NSString> &kind);

    // ---- Editing (main thread)
    // The primary editor, made on first request.
    KRTextElementView *textEditor();
    // The secondary editor (for the inspector or not), made on first request.
    KRTextElementView *secondaryEditor(bool forHUD);
    KRTextElementView *existingSecondaryEditor() const { return mSecondaryEditor.get(); }
    // A new off-screen editor of the box, not kept.
    Ref<KRTextElementView> testEditor();
    void installEditorForView(NSView *view);
    void installSecondaryEditorForView(NSView *view);
    // An editor's text changed.
    void textDidChange(KRTextElementView *editor);
    void selectInParent(bool select);
    // Whether the text fits its box; shrinks the style until it does when the box shrinks to fit.
    void checkForClipping();
    // Fills the box with the string (character by character when exact) as
    // far as it fits. Empty and spaces-only strings are not filled.
    void fillElementWithString(const Ref<NSString> &string, bool exact);
    void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                         bool drawSelection, int resolution) override;
    void drawSelectionInContext(CGContextRef context, NSPoint point, CGFloat scale) const override;
    bool drawSelectionBehindElement() const override { return false; }

protected:
    bool hasPrimaryEditor() const { return mTextEditor != nullptr; }
    // Both editors out of their views and released.
    void releaseEditors();
    // Each editor emptied, given the typing attributes and filled with its
    // text (nil: left empty).
    void refillEditors(const Ref<NSDictionary> &typingAttributes, const Ref<NSString> &primaryText,
                       const Ref<NSString> &secondaryText);
    // The secondary display text inserted into both editors (made if missing).
    void insertIntoEditors(const Ref<NSAttributedString> &text);

    Ref<NSAttributedString> mAttributedString;
    Ref<NSAttributedString> mAttributedStringHUD;
    bool mTextIsClipped = false;
    bool mShouldShrinkToFit = false;

private:
    friend struct KRTextElementCoding;
    // Set while the element changes its own text: editor callbacks wait.
    struct InternalChange {
        explicit InternalChange(KRTextElement &e) : element(e), was(e.mTextIsChangingInternally) {
            e.mTextIsChangingInternally = true;
        }
        ~InternalChange() { element.mTextIsChangingInternally = was; }
        KRTextElement &element;
        bool was;
    };
    void buildDisplayTexts();
    void _updateTextStyle();
    void _observeNotifications();
    // Ends the registrations for one notification name (nil: all of them).
    void stopObserving(const char *name = nullptr);
    void _bookContentsChanged(NSNotification *note);
    void _pageNumberingChanged(NSNotification *note);
    void rebuildForNotification();
    Ref<KRTextElementView> _makeTextElementView(bool forHUD);
    // One measuring pass; answers whether the text is clipped.
    bool measureClipping(NSRect box);
    // Whether the clipped state is measured at all: not for a page of no
    // size, nor for a locked box that does not shrink to fit.
    bool clippingIsTested() const;
    // The style one point smaller; false when it cannot shrink further.
    bool shrinkStyleOnce(NSRect box);
    // The editor's text taken as the box's text after a fill step.
    void takeFilledText(const Ref<NSDictionary> &attributes);
    void replaceEditorText(KRTextElementView *editor, const Ref<NSAttributedString> &text);
    Ref<NSAttributedString> decoratedCaption(const Ref<NSAttributedString> &text) const;
    Ref<NSMutableAttributedString> styled(const Ref<NSString> &string);

    Ref<NSString> mRawText;
    Ref<NSString> mRawTextType = "Text"_ns;
    Ref<NSString> mDefaultText;
    Ref<KRTextElementStyle> mTextStyle;
    Ref<NSString> mTextStyleName;
    bool mMakeUpperCase = false;
    bool mIsBookTitle = false;
    bool mIsBookSubtitle = false;
    bool mRequiresUserEdit = false;
    bool mIsSpecialPurpose = false;
    bool mShouldRequireUserEdit = false;
    bool mShouldInvertColor = false;
    bool mTextIsChangingInternally = false;
    Ref<NSString> mLocalTextAlignment;
    Ref<NSString> mLocalVertTextAlignment;
    Ref<NSColor> mLocalTextColor;
    float mVertTextAlignmentWeight = 0.5f;
    bool mShouldDrawGuides = true;
    KRPageElement *_captionOwner = nullptr;
    std::vector<std::pair<std::string, id>> mObservations;
    Ref<KRTextElementView> mTextEditor;
    Ref<KRTextElementView> mSecondaryEditor;
    bool mCheckingForClipping = false;  // name and token of each registration
};

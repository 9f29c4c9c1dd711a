// NSTextView: multi-line text laid out and drawn through pango, edited by
// keyboard and mouse.
//
// The view holds styled text (its text storage): characters without a font or
// colour of their own show in the view's font and text colour, and typed text
// takes the typing attributes (those of the text before the caret after the
// selection moves, links and cursors left out). It is flipped; its text
// container starts at `textContainerOrigin` (the bounds' origin moved by the
// container inset, unless a subclass moves it) and lays the text out in lines
// of the container's width less the line fragment padding at both ends. Typing inserts at the caret or
// replaces the selection; Backspace and Delete, the arrows (Shift extends the
// selection; Up and Down keep the caret's x), Home and End, Command-A, -X, -C,
// -V (the kit's general pasteboard), Command-Z and Command-Shift-Z (the
// window's undo manager; a run of typing is one step named "Typing"). A click
// puts the caret, Shift-click and dragging select, a drag out of a scroll view
// scrolls it. In a clip view the text view grows with its text (vertically
// resizable) and keeps the caret in view.
//
// Selected text drags: a press on the selection's glyphs that moves 4 points
// or more drags the selected text (a string on the drag pasteboard); a press
// released sooner puts the caret there. An editable view takes dropped
// strings: while a drag is over it a caret shows where the text would land.
// Its own text dropped elsewhere in it moves there (with Option held: a copy
// goes there), one undo step named "Drag", the dropped text selected; dropped
// on the selection, or outside the view, it changes nothing. Text from
// elsewhere is inserted at the drop point in the typing attributes there.
//
// Continuous spell checking (off unless asked for) underlines the misspelled
// words with red dots; automatic quote substitution (off unless asked for)
// curls the quotes the user types.
//
// Each key is first offered as a command (`doCommandBySelector`) to the
// delegate's `textViewDoCommandBySelector`. A field editor ends editing on
// Return, Tab and Shift-Tab (the end notification names the movement) instead
// of inserting the character.
#pragma once

#include "platform/AppKit/NSDragging.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSRange.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <memory>
#include <string>
#include <vector>

class NSTextView;
class KRTextLayout;

enum NSSelectionAffinity { NSSelectionAffinityUpstream = 0, NSSelectionAffinityDownstream = 1 };
class NSNotification;
class NSEvent;

inline constexpr NSStringConstant NSTextDidBeginEditingNotification{"NSTextDidBeginEditingNotification"};
inline constexpr NSStringConstant NSTextDidChangeNotification{"NSTextDidChangeNotification"};
inline constexpr NSStringConstant NSTextDidEndEditingNotification{"NSTextDidEndEditingNotification"};
inline constexpr NSStringConstant NSTextViewDidChangeSelectionNotification{"NSTextViewDidChangeSelectionNotification"};
// The layout manager's temporary attribute over a misspelled word: an
// NSNumber of NSSpellingStateSpellingFlag.
inline constexpr NSStringConstant NSSpellingStateAttributeName{"NSSpellingState"};
enum { NSSpellingStateSpellingFlag = 1 };

// The text view delegate's messages (adopt by deriving).
class NSTextViewDelegate {
public:
    virtual ~NSTextViewDelegate() = default;
    virtual bool textShouldBeginEditing(NSTextView *textView) { return true; }
    virtual void textDidBeginEditing(NSNotification *notification) {}
    virtual void textDidChange(NSNotification *notification) {}
    virtual void textDidEndEditing(NSNotification *notification) {}
    virtual void textViewDidChangeSelection(NSNotification *notification) {}
    // YES when the delegate carried out the command itself.
    virtual bool textViewDoCommandBySelector(NSTextView *textView, SEL command) { return false; }
    virtual bool textViewShouldChangeTextInRange(NSTextView *textView, NSRange range, NSString *replacement) {
        return true;
    }
    // A click on a link's glyphs: `link` is the text's NSLinkAttributeName
    // value there. YES when the delegate opened it itself.
    virtual bool textViewClickedOnLinkAtIndex(NSTextView *textView, id link, NSUInteger charIndex) { return false; }
};

// The text of a text view with its attributes. Edits through the storage's own
// methods lay the view's text out again; between beginEditing and endEditing
// they do so once, at the end.
class NSTextStorage : public NSMutableAttributedString {
    KR_DECLARE_CLASS(NSTextStorage, NSMutableAttributedString)
public:
    NSTextStorage() = default;
    void setAttributes(const Ref<NSDictionary> &attributes, NSRange range);
    void addAttribute(const Ref<NSString> &name, const id &value, NSRange range);
    void addAttributes(const Ref<NSDictionary> &attributes, NSRange range);
    void removeAttribute(const Ref<NSString> &name, NSRange range);
    void replaceCharactersInRange(NSRange range, const Ref<NSString> &string);
    void replaceCharactersInRange(NSRange range, const Ref<NSAttributedString> &text);
    void appendAttributedString(const Ref<NSAttributedString> &text);
    void setAttributedString(const Ref<NSAttributedString> &text);
    void beginEditing() { ++mEditingDepth; }
    void endEditing();

private:
    friend class NSTextView;
    void edited();
    KRWeak<NSTextView> mTextView;
    int mEditingDepth = 0;
    bool mChanged = false;
};

// The area the text is laid out in.
class NSTextContainer : public NSObject {
    KR_DECLARE_CLASS(NSTextContainer, NSObject)
public:
    NSTextContainer() = default;
    explicit NSTextContainer(NSSize size) : mSize(size) {}
    NSSize containerSize() const { return mSize; }
    void setContainerSize(NSSize size);
    CGFloat lineFragmentPadding() const { return mPadding; }
    void setLineFragmentPadding(CGFloat padding);
    // While set, the width follows the text view's width less its insets.
    bool widthTracksTextView() const { return mWidthTracks; }
    void setWidthTracksTextView(bool flag) { mWidthTracks = flag; }
    NSTextView *textView() const { return mTextView.get(); }

private:
    friend class NSTextView;
    NSSize mSize = NSMakeSize(1e7f, 1e7f);
    CGFloat mPadding = 5;
    bool mWidthTracks = true;
    KRWeak<NSTextView> mTextView;
};

// The laid-out text of a text view, in its container's coordinates (y down
// from the container's top). Glyph indexes are character (UTF-16) indexes.
class NSLayoutManager : public NSObject {
    KR_DECLARE_CLASS(NSLayoutManager, NSObject)
public:
    NSLayoutManager() = default;
    void ensureLayoutForTextContainer(NSTextContainer *container);
    // The area the lines take: from the container's left edge, padding
    // included at both ends; an empty text takes one line of the font.
    NSRect usedRectForTextContainer(NSTextContainer *container);
    // The line a glyph lies in (the container's full width) and the glyph's
    // place in it (its left edge on the baseline).
    NSRect lineFragmentRectForGlyphAtIndex(NSUInteger index);
    NSPoint locationForGlyphAtIndex(NSUInteger index);
    // The ink of the glyph at an index (the zero rect for blank ones).
    NSRect inkRectForGlyphAtIndex(NSUInteger index);
    // The boxes of the glyphs in a range joined.
    NSRect boundingRectForGlyphRange(NSRange range, NSTextContainer *container);
    NSUInteger characterIndexForPoint(NSPoint point);
    // A temporary attribute at a character: NSSpellingStateAttributeName
    // over the words continuous spell checking marks (nil elsewhere); the run
    // of characters with the same answer in `effectiveRange`.
    id temporaryAttributeAtCharacterIndex(const Ref<NSString> &name, NSUInteger index, NSRange *effectiveRange);

    // The glyphs whose lines lie inside the container's height.
    NSRange glyphRangeForTextContainer(NSTextContainer *container);
    // The line a glyph lies in: its fragment (the container's full width)
    // and the part of it the text uses (padding included at both ends); the
    // line's glyphs in `effectiveRange`. Past the text: the zero rect.
    NSRect lineFragmentRectForGlyphAtIndex(NSUInteger index, NSRange *effectiveRange);
    NSRect lineFragmentUsedRectForGlyphAtIndex(NSUInteger index, NSRange *effectiveRange);
    // Drawing in the current (flipped) context with the container's top-left
    // corner at `origin`: the background colours (NSBackgroundColorAttributeName)
    // behind a range's glyphs, and the glyphs of the range alone.
    void drawBackgroundForGlyphRange(NSRange range, NSPoint origin);
    void drawGlyphsForGlyphRange(NSRange range, NSPoint origin);

private:
    friend class NSTextView;
    struct Line {
        NSRect fragment, used;
        NSRange glyphs;
    };
    std::vector<Line> lines();
    NSRect glyphBoxes(NSRange range, std::vector<NSRect> *boxes);
    KRWeak<NSTextView> mTextView;
};

class NSTextView : public NSView, public NSDraggingSource, public NSDraggingDestination {
    KR_DECLARE_CLASS(NSTextView, NSView)
public:
    NSTextView();
    explicit NSTextView(NSRect frame);
    ~NSTextView() override;

    // -- Text and look --
    Ref<NSString> string() const;
    virtual void setString(const Ref<NSString> &text);
    // The text with attributes: links (NSLinkAttributeName, opened by a
    // click) and cursors (NSCursorAttributeName, shown over their glyphs)
    // are kept while the text stays as set; any change of the text drops them.
    Ref<NSAttributedString> attributedString() const;
    void setAttributedString(const Ref<NSAttributedString> &text);
    NSTextStorage *textStorage() const { return mStorage.get(); }
    // The attributes typed text takes (a setString text too).
    Ref<NSDictionary> typingAttributes() const { return mTypingAttributes; }
    void setTypingAttributes(const Ref<NSDictionary> &attributes);
    // A click on a link: the delegate's textViewClickedOnLinkAtIndex, else
    // the workspace opens an http, https or mailto link (others are
    // refused). YES when the link was opened.
    virtual bool clickedOnLink(id link, NSUInteger charIndex);
    Ref<NSFont> font() const { return mFont; }
    void setFont(const Ref<NSFont> &font);
    Ref<NSColor> textColor() const { return mTextColor; }
    void setTextColor(const Ref<NSColor> &color);
    Ref<NSColor> backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const Ref<NSColor> &color);
    bool drawsBackground() const { return mDrawsBackground; }
    void setDrawsBackground(bool flag);
    Ref<NSColor> insertionPointColor() const { return mInsertionPointColor; }
    void setInsertionPointColor(const Ref<NSColor> &color) { mInsertionPointColor = color; }
    Ref<NSColor> selectedTextBackgroundColor() const { return mSelectionColor; }
    void setSelectedTextBackgroundColor(const Ref<NSColor> &color) { mSelectionColor = color; }
    NSTextAlignment alignment() const { return mAlignment; }
    void setAlignment(NSTextAlignment alignment);
    // The paragraph style the text is laid out in (its line heights,
    // spacing and indents; the alignment is the view's).
    Ref<NSParagraphStyle> defaultParagraphStyle() const { return mParagraphStyle; }
    void setDefaultParagraphStyle(const Ref<NSParagraphStyle> &style);

    bool isEditable() const { return mEditable; }
    void setEditable(bool flag);
    bool isSelectable() const { return mSelectable || mEditable; }
    void setSelectable(bool flag) { mSelectable = flag; }
    // A field editor edits one line of a control's text for it: the control
    // (its delegate) keeps the focus and hands it keys and clicks; Return,
    // Tab and Shift-Tab end the editing.
    bool isFieldEditor() const { return mFieldEditor; }
    void setFieldEditor(bool flag) { mFieldEditor = flag; }
    bool allowsUndo() const { return mAllowsUndo; }
    void setAllowsUndo(bool flag) { mAllowsUndo = flag; }
    NSObject *delegate() const { return mDelegate.get(); }
    void setDelegate(NSObject *delegate) { mDelegate = delegate; }

    // -- Spelling and substitutions --
    // While on, the words of the text that the spelling dictionary of the
    // user's language does not know (KRSpellChecker.h) show a red dotted
    // underline on the screen (not in pictures of the view or on printed
    // pages), checked again as the text changes; the word being typed is
    // left unmarked until a character that is no letter ends it or the caret
    // leaves it. Masked text is never checked.
    bool isContinuousSpellCheckingEnabled() const { return mContinuousSpellChecking; }
    void setContinuousSpellCheckingEnabled(bool flag);
    // While on, a typed ' or " becomes a curly quote: an opening one (‘ “) at
    // the start of the text and after a space, an opening bracket, a dash or
    // an opening quote; a closing one (’ ”) otherwise, so an apostrophe in a
    // word is ’. Pasted and set text keeps its quotes.
    bool isAutomaticQuoteSubstitutionEnabled() const { return mQuoteSubstitution; }
    void setAutomaticQuoteSubstitutionEnabled(bool flag) { mQuoteSubstitution = flag; }

    // -- Container and layout --
    NSTextContainer *textContainer() const { return mContainer.get(); }
    NSLayoutManager *layoutManager() const { return mLayoutManager.get(); }
    NSSize textContainerInset() const { return mInset; }
    void setTextContainerInset(NSSize inset);
    // Where the container's top-left corner lies in the view.
    virtual NSPoint textContainerOrigin();
    bool isVerticallyResizable() const { return mVerticallyResizable; }
    void setVerticallyResizable(bool flag) { mVerticallyResizable = flag; }
    // Stored; the text wraps at the container's width.
    bool isHorizontallyResizable() const { return mHorizontallyResizable; }
    void setHorizontallyResizable(bool flag) { mHorizontallyResizable = flag; }
    NSSize minSize() const { return mMinSize; }
    void setMinSize(NSSize size) { mMinSize = size; }
    NSSize maxSize() const { return mMaxSize; }
    void setMaxSize(NSSize size) { mMaxSize = size; }
    // A vertically resizable view takes the height of its text (at least its
    // minimum size, at most its maximum).
    void sizeToFit();
    // Named hook through which the view takes a new size for its text; with
    // forceScroll the selection is scrolled into view afterwards.
    virtual void _setFrameSize(NSSize size, bool forceScroll);
    // The caret's rect before a character index (view coordinates).
    NSRect firstRectForCharacterIndex(NSUInteger index);
    NSUInteger characterIndexForPoint(NSPoint viewPoint);
    // Named hook: the point of the view under a point of the window (base
    // coordinates), through which the view's mouse tracking and drops find
    // their characters. A view shown turned answers through its turn.
    virtual NSPoint viewPointForWindowPoint(NSPoint basePoint) const;
    void scrollRangeToVisible(NSRange range);
    // A drag outside the view scrolls its clip view toward the pointer; YES
    // when it moved.
    virtual bool autoscroll(NSEvent *event);

    // -- Selection --
    NSRange selectedRange() const;
    void setSelectedRange(NSRange range);
    // Every change of the selection by the user comes through here (while a
    // mouse drag is still selecting: stillSelecting).
    virtual void setSelectedRange(NSRange range, NSSelectionAffinity affinity, bool stillSelecting);

    // -- Editing --
    // Whether the range may be replaced (not editable or the delegate's NO:
    // not); the first such check of an editing session begins it.
    bool shouldChangeTextInRange(NSRange range, const Ref<NSString> &replacement);
    void replaceCharactersInRange(NSRange range, const Ref<NSString> &text);
    // The range replaced by styled text, which keeps its attributes.
    void replaceCharactersInRange(NSRange range, const Ref<NSAttributedString> &text);
    // After each change of the text by the user: redisplays, sizes, posts
    // NSTextDidChangeNotification and tells the delegate.
    virtual void didChangeText();
    // Named hook: editing has ended (after the delegate heard of it).
    virtual void textDidEndEditing(NSNotification *notification) {}
    // A string (in the typing attributes) or styled text.
    void insertText(const id &text);
    // Offers the command to the delegate, then carries it out.
    void doCommandBySelector(SEL command);

    // -- Commands --
    void insertNewline(const id &sender);
    void insertTab(const id &sender);
    void insertBacktab(const id &sender);
    void deleteBackward(const id &sender);
    void deleteForward(const id &sender);
    void moveLeft(const id &sender);
    void moveRight(const id &sender);
    void moveUp(const id &sender);
    void moveDown(const id &sender);
    void moveLeftAndModifySelection(const id &sender);
    void moveRightAndModifySelection(const id &sender);
    void moveUpAndModifySelection(const id &sender);
    void moveDownAndModifySelection(const id &sender);
    void moveToBeginningOfDocument(const id &sender);
    void moveToEndOfDocument(const id &sender);
    void moveToBeginningOfDocumentAndModifySelection(const id &sender);
    void moveToEndOfDocumentAndModifySelection(const id &sender);
    void selectAll(const id &sender);
    void copy(const id &sender);
    void cut(const id &sender);
    void paste(const id &sender);
    void cancelOperation(const id &sender) {}

    // -- Responder and view --
    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return mDrawsBackground; }
    bool acceptsFirstResponder() const override { return isSelectable(); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    void keyDown(NSEvent *event) override;
    void mouseDown(NSEvent *event) override;
    void drawRect(NSRect dirtyRect) override;
    void setFrame(NSRect frame) override;
    void resetCursorRects() override;

    // -- Dragged text --
    NSDragOperation draggingEntered(NSDraggingInfo *info) override;
    NSDragOperation draggingUpdated(NSDraggingInfo *info) override;
    void draggingExited(NSDraggingInfo *info) override;
    bool prepareForDragOperation(NSDraggingInfo *info) override;
    bool performDragOperation(NSDraggingInfo *info) override;
    void concludeDragOperation(NSDraggingInfo *info) override;

protected:
    // Named hook: the UTF-8 text shown for each character in place of it
    // (nil: the characters themselves); a masked text cannot be copied or
    // cut (a secure field's editor).
    virtual const char *maskCharacter() const { return nullptr; }
    // The pango layout of the text at the container's width (built on demand).
    KRTextLayout &textLayout();
    // A new layout of the text at the container's width (run backgrounds drawn or not).
    std::unique_ptr<KRTextLayout> makeLayout(bool backgrounds);
    // The layout's offset in the view (container origin plus padding).
    NSPoint layoutOrigin();
    void invalidateLayout();

private:
    friend class NSLayoutManager;
    friend class NSTextContainer;
    friend class NSTextStorage;
    void setUp();
    void replaceSelectionWith(const Ref<NSAttributedString> &text);
    void replaceSelectionWith(const std::u16string &text);
    void storageEdited();
    // The typing attributes become those of the text at the selection.
    void takeTypingAttributesFromText();
    Ref<NSDictionary> displayAttributes(const Ref<NSDictionary> &attributes) const;
    void moveCaretTo(NSUInteger index, bool extend);
    void moveVertically(int lines, bool extend);
    void registerTypingUndo();
    // Registers the way back to the text and selection as they are, one step.
    void registerUndoStep(const Ref<NSString> &actionName);
    void restoreState(const Ref<NSAttributedString> &text, NSRange selection);
    void endEditingWithMovement(int movement);
    void selectionChanged();
    void postNotification(NSStringConstant name, const Ref<NSDictionary> &userInfo = nullptr);
    NSTextViewDelegate *textDelegate() const;
    CGFloat layoutWidth() const;
    std::string utf8() const;
    std::string utf8Of(NSRange range) const;
    size_t byteOffset(NSUInteger index) const;
    NSUInteger characterIndexOfByte(size_t byte) const;
    NSUInteger clampedIndex(NSUInteger index) const;
    void drawSelection();
    bool hasFocus() const;
    // Dragging the selection: whether a view point lies on the selected
    // glyphs; after a press there, drags the text once the mouse moves far
    // enough, or puts the caret where it is released (NO: neither happened).
    bool pointIsOnSelection(NSPoint viewPoint);
    bool trackPressOnSelection(NSEvent *event);
    void dragSelection(NSEvent *event);
    // Dropping: the operation a drag may do and the character it lands
    // before; the caret shown there (NSNotFound: none); the text dropped,
    // with `removed` the view's own text it moves from.
    NSDragOperation dropOperation(NSDraggingInfo *info, NSUInteger *index);
    void setDropIndex(NSUInteger index);
    void drawDropCaret();
    bool dropText(const Ref<NSAttributedString> &text, NSUInteger at, NSRange removed);
    // The link under a view point, on its glyphs only (nil elsewhere).
    id linkAtPoint(NSPoint viewPoint, NSUInteger *charIndex);
    // The text changed: its links and cursors no longer apply.
    void dropAttributes();
    // The glyphs of a character range in view coordinates.
    NSRect glyphRectInView(NSRange range);
    // Spelling: the marked words (checked on demand), their underlines, and
    // the text typed in place of a string with its quotes curled.
    const std::vector<NSRange> &misspelledRanges();
    void spellingChanged();
    void drawSpellingMarks();
    std::u16string substitutingQuotes(const std::u16string &typed) const;
    // After typing or deleting: the word at the caret waits while it is typed.
    void noteTypedText(const std::u16string &typed);

    std::u16string mText;  // the storage's characters
    Ref<NSTextStorage> mStorage;
    Ref<NSDictionary> mTypingAttributes;
    Ref<NSFont> mFont;
    Ref<NSColor> mTextColor;
    Ref<NSColor> mBackgroundColor;
    Ref<NSColor> mInsertionPointColor;
    Ref<NSColor> mSelectionColor;
    NSTextAlignment mAlignment = NSLeftTextAlignment;
    Ref<NSParagraphStyle> mParagraphStyle;
    bool mDrawsBackground = true;
    bool mEditable = true;
    bool mSelectable = true;
    bool mFieldEditor = false;
    bool mAllowsUndo = true;
    bool mEditing = false;
    bool mTypingUndoRegistered = false;
    bool mVerticallyResizable = true;
    bool mHorizontallyResizable = false;
    bool mContinuousSpellChecking = false;
    bool mQuoteSubstitution = false;
    bool mMisspellingsValid = false;
    std::vector<NSRange> mMisspellings;
    NSUInteger mTypingWordEnd = NSNotFound;  // the end of the word being typed
    NSUInteger mAnchor = 0;
    NSUInteger mCaret = 0;
    NSUInteger mDropIndex = NSNotFound;  // where a drag over the view would land
    CGFloat mGoalX = -1;  // x kept by Up and Down
    NSSize mInset = NSZeroSize;
    NSSize mMinSize = NSZeroSize;
    NSSize mMaxSize = NSMakeSize(1e7f, 1e7f);
    KRWeak<NSObject> mDelegate;
    Ref<NSTextContainer> mContainer;
    Ref<NSLayoutManager> mLayoutManager;
    std::unique_ptr<KRTextLayout> mLayout;
    CGFloat mLayoutWidth = -1;
    // The ink of each character's glyphs in the layout (layout coordinates
    // plus padding; the zero rect where none starts), made on first request
    // and dropped with the layout.
    const std::vector<NSRect> &inkRects();
    std::vector<NSRect> mInkRects;
    bool mHasInkRects = false;
};

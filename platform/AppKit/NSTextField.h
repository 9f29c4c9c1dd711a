// NSTextFieldCell and NSTextField: labels and editable single-line fields.
//
// An editable field becomes first responder on a click or by Tab and then
// edits its text through its window's field editor (the shared text view in
// field-editor mode, which the cell binds to the field's text and takes the
// text back from; the field keeps the focus and hands it the keys and
// clicks): typing inserts at the caret or
// replaces the selection; Backspace / Delete, the arrows (with Shift to
// select), Home / End, Command-A, -X, -C, -V (through the in-process
// pasteboard); a click puts the caret, a drag selects. Return ends editing
// and sends the action; Tab and Shift-Tab end editing, send the action and
// move to the next key view; Escape puts back the text from before the
// editing. Losing first responder ends editing too.
#pragma once

#include "platform/AppKit/NSControl.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/Foundation/NSRange.h"

#include <string>

class NSTextField;

// The field delegate's messages (adopt by deriving).
class NSTextFieldDelegate {
public:
    virtual ~NSTextFieldDelegate() = default;
    virtual void controlTextDidBeginEditing(NSNotification *notification) {}
    virtual void controlTextDidChange(NSNotification *notification) {}
    virtual void controlTextDidEndEditing(NSNotification *notification) {}
    // A command of the field editor's keys; YES when the delegate carried it
    // out (else the editor does).
    virtual bool controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) {
        return false;
    }
};

inline constexpr NSStringConstant NSControlTextDidBeginEditingNotification{
    "NSControlTextDidBeginEditingNotification"};
inline constexpr NSStringConstant NSControlTextDidChangeNotification{"NSControlTextDidChangeNotification"};
inline constexpr NSStringConstant NSControlTextDidEndEditingNotification{"NSControlTextDidEndEditingNotification"};
// The end-of-editing notification's user information: how editing ended, as
// an integer (the platform's codes: 0 other, 16 Return, 17 Tab, 18 Shift-Tab).
inline constexpr NSStringConstant NSTextMovementUserInfoKey{"NSTextMovement"};

// What a field editor shows while it edits a cell's text: caret colour,
// font, background, the text's offset (line fragment padding across, the
// container inset across and down) and the colour behind the selection.
struct KRFieldEditorAttributes {
    Ref<NSColor> insertionPointColor;
    Ref<NSFont> font;
    bool drawsBackground = true;
    // What the background is drawn in (nil: the cell's background colour).
    Ref<NSColor> backgroundColor;
    CGFloat lineFragmentPadding = 0;
    NSSize textContainerInset = NSZeroSize;
    Ref<NSColor> selectedTextBackgroundColor;
};

class NSTextFieldCell : public NSActionCell {
    KR_DECLARE_CLASS(NSTextFieldCell, NSActionCell)
public:
    NSTextFieldCell();
    explicit NSTextFieldCell(const Ref<NSString> &text);

    Ref<NSColor> textColor() const override;
    void setTextColor(const Ref<NSColor> &color) { mTextColor = color; changed(); }
    Ref<NSColor> backgroundColor() const { return mBackgroundColor; }
    void setBackgroundColor(const Ref<NSColor> &color) { mBackgroundColor = color; changed(); }
    bool drawsBackground() const { return mDrawsBackground; }
    void setDrawsBackground(bool flag) { mDrawsBackground = flag; changed(); }
    Ref<NSString> placeholderString() const { return mPlaceholder; }
    void setPlaceholderString(const Ref<NSString> &text) { mPlaceholder = text; changed(); }
    // Whether editing registers undo steps with the field's undo manager.
    bool allowsUndo() const { return mAllowsUndo; }
    void setAllowsUndo(bool flag) { mAllowsUndo = flag; }
    // Named hook of the field editor's attributes: the colour behind the
    // selected text while the field is edited.
    virtual Ref<NSColor> selectedTextBackgroundColor() const;
    // Named hook: sets up the field editor before it draws the edited text
    // (the default: a black caret, the cell's font and background setting,
    // the selection colour above) and answers it.
    virtual KRFieldEditorAttributes &setUpFieldEditorAttributes(KRFieldEditorAttributes &editor) const;
    // Binds a field editor to the cell's text in a view: the editor takes
    // the text (the formatter's editing string), the attributes above, the
    // frame of one line of text within frame, the delegate and the selection
    // (start, length), and becomes a subview of the view.
    virtual void selectWithFrame(NSRect frame, NSView *view, NSTextView *editor, NSObject *delegate, NSInteger start,
                                 NSInteger length);
    // Ends it: the editor leaves the view and the delegate.
    virtual void endEditing(NSTextView *editor);
    // The text an editor edits: the formatter's editing string of the value,
    // else the cell's string value.
    Ref<NSString> editingString(NSControl *control) const;

    NSSize cellSize() const override;
    NSRect titleRectForBounds(NSRect bounds) const override;
    void drawWithFrame(NSRect frame, NSView *view) override;
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    id copyWithZone(void *zone) const override;

private:
    Ref<NSColor> mTextColor;
    Ref<NSColor> mBackgroundColor;
    bool mDrawsBackground = false;
    Ref<NSString> mPlaceholder;
    bool mAllowsUndo = true;
};

class KRFieldEditorLink;

class NSTextField : public NSControl {
    KR_DECLARE_CLASS(NSTextField, NSControl)
public:
    NSTextField();
    explicit NSTextField(NSRect frame);
    ~NSTextField() override;
    // A label: not editable, not bordered, no background.
    static Ref<NSTextField> labelWithString(const Ref<NSString> &text);
    Ref<NSCell> makeCell() const override;
    NSTextFieldCell *textFieldCell() const;

    bool isEditable() const { return cell()->isEditable(); }
    void setEditable(bool flag) { cell()->setEditable(flag); }
    bool isSelectable() const { return cell()->isSelectable(); }
    void setSelectable(bool flag) { cell()->setSelectable(flag); }
    bool isBezeled() const { return cell()->isBezeled(); }
    void setBezeled(bool flag) { cell()->setBezeled(flag); }
    bool isBordered() const { return cell()->isBordered(); }
    void setBordered(bool flag) { cell()->setBordered(flag); }
    bool drawsBackground() const { return textFieldCell()->drawsBackground(); }
    void setDrawsBackground(bool flag) { textFieldCell()->setDrawsBackground(flag); }
    Ref<NSColor> textColor() const { return textFieldCell()->textColor(); }
    void setTextColor(const Ref<NSColor> &color) { textFieldCell()->setTextColor(color); }
    Ref<NSColor> backgroundColor() const { return textFieldCell()->backgroundColor(); }
    void setBackgroundColor(const Ref<NSColor> &color) { textFieldCell()->setBackgroundColor(color); }
    NSObject *delegate() const { return mDelegate.get(); }
    void setDelegate(NSObject *delegate) { mDelegate = delegate; }

    // -- Editing --
    bool isEditing() const { return currentEditor() != nullptr; }
    // The field editor while the field is edited, else nil.
    NSTextView *currentEditor() const;
    // Selects the whole text and starts editing (as Tab into the field).
    void selectText(const id &sender);
    // The text shown: the edited text while editing, else the value.
    Ref<NSString> displayedString() const;
    NSRange selectedRange() const;
    void setSelectedRange(NSRange range);
    // Ends editing: the edited text becomes the value (no action is sent).
    bool abortEditing();
    // The edited text becomes the value (through the formatter, when it can
    // read it); the editing goes on.
    void validateEditing() const override;
    // Editing commands (as the keys call them).
    void insertText(const Ref<NSString> &text);
    void deleteBackward(const id &sender);
    void deleteForward(const id &sender);
    void cut(const id &sender);
    void copy(const id &sender);
    void paste(const id &sender);
    void selectAll(const id &sender);

    bool acceptsFirstResponder() const override { return isEnabled() && (isEditable() || isSelectable()); }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // While editing, clicks in the field are the field's (it hands them on).
    NSView *hitTest(NSPoint point) override;
    void mouseDown(NSEvent *event) override;
    void keyDown(NSEvent *event) override;
    void drawRect(NSRect dirtyRect) override;
    void sizeToFit() override;
    // The field editor follows the field's size.
    void setFrame(NSRect frame) override;
    // An editable or selectable field shows the text cursor.
    void resetCursorRects() override;

protected:
    // Named hook for subclasses: a call after each change of the edited text.
    virtual void editedTextDidChange() {}
    // A value set while the field is edited replaces the editor's text (the
    // caret at its end; the typing steps before it go).
    void valueWasSet() override;

private:
    friend class KRFieldEditorLink;
    void beginEditing();
    // Whether the field's action was sent.
    bool endEditing(bool sendAction, int movement);
    // The text becomes the cell's value, through the formatter when there
    // is one; NO (the value kept) when the formatter cannot read it.
    bool takeText(const Ref<NSString> &text) const;
    void placeEditor();
    void editorDidChange();
    void editorDidEnd(int movement);
    bool editorCommand(SEL command);
    bool formatterAllowsChange(NSRange range, NSString *replacement);
    void postEditingNotification(NSStringConstant name, const Ref<NSDictionary> &userInfo = nullptr);

    KRWeak<NSObject> mDelegate;
    Ref<KRFieldEditorLink> mLink;
    Ref<NSTextView> mEditor;
    std::u16string mOriginal;
    bool mHandingOn = false;
};

// The in-process pasteboard that text fields cut to and paste from.
Ref<NSString> KRPasteboardString();
void KRSetPasteboardString(const Ref<NSString> &text);

// NSTextFieldCell and NSTextField: labels and editable single-line fields.
//
// An editable field becomes first responder on a click or by Tab and then
// edits its text through its field editor: typing inserts at the caret or
// replaces the selection; Backspace / Delete, the arrows (with Shift to
// select), Home / End, Command-A, -X, -C, -V (through the in-process
// pasteboard); a click puts the caret, a drag selects. Return ends editing
// and sends the action; Tab and Shift-Tab end editing, send the action and
// move to the next key view; Escape puts back the text from before the
// editing. Losing first responder ends editing too.
#pragma once

#include "platform/AppKit/NSControl.h"
#include "platform/Foundation/NSRange.h"

#include <functional>
#include <string>

class NSTextField;

// The field delegate's messages (adopt by deriving).
class NSTextFieldDelegate {
public:
    virtual ~NSTextFieldDelegate() = default;
    virtual void controlTextDidBeginEditing(NSNotification *notification) {}
    virtual void controlTextDidChange(NSNotification *notification) {}
    virtual void controlTextDidEndEditing(NSNotification *notification) {}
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

// The editing state of a field: the text being edited, the caret and the
// selection (UTF-16 indexes), the text from before the editing.
struct KRFieldEditor {
    std::u16string text;
    std::u16string original;
    NSUInteger anchor = 0;  // fixed end of the selection
    NSUInteger caret = 0;   // moving end
    NSRange selectedRange() const;
    void replaceSelection(const std::u16string &with);
    void moveCaret(NSUInteger to, bool extend);
    void deleteBackward();
    void deleteForward();
};

class NSTextField : public NSControl {
    KR_DECLARE_CLASS(NSTextField, NSControl)
public:
    NSTextField() = default;
    explicit NSTextField(NSRect frame) : NSControl(frame) {}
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
    bool isEditing() const { return mEditing; }
    // Selects the whole text and starts editing (as Tab into the field).
    void selectText(const id &sender);
    // The text shown: the edited text while editing, else the value.
    Ref<NSString> displayedString() const;
    NSRange selectedRange() const;
    void setSelectedRange(NSRange range);
    // Ends editing: the edited text becomes the value (no action is sent).
    bool abortEditing();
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
    void mouseDown(NSEvent *event) override;
    void keyDown(NSEvent *event) override;
    void drawRect(NSRect dirtyRect) override;
    void sizeToFit() override;
    // An editable or selectable field shows the text cursor.
    void resetCursorRects() override;

protected:
    // Named hooks for subclasses: the text as drawn (a secure field shows
    // bullets), whether a selection may be copied, and a call after each
    // change of the edited text.
    virtual Ref<NSString> displayedText(const Ref<NSString> &text) const { return text; }
    virtual bool allowsCopying() const { return true; }
    virtual void editedTextDidChange() {}

private:
    // Runs an edit of the editor's text: the formatter may refuse it or put
    // its own text in its place; the first edit of a run registers the
    // "Typing" undo step.
    void applyEdit(const std::function<void()> &edit);
    void registerTypingUndo(const std::u16string &before);
    void restoreText(const std::u16string &text);
    bool sendEditAction(SEL action);
    void beginEditing();
    void endEditing(bool sendAction, int movement);
    void textChanged();
    NSUInteger indexAtPoint(NSPoint point) const;
    CGFloat caretOffset(NSUInteger index) const;
    bool handleEditingKey(NSEvent *event);
    void postEditingNotification(NSStringConstant name, const Ref<NSDictionary> &userInfo = nullptr);
    KRFieldEditorAttributes editorAttributes() const;

    KRWeak<NSObject> mDelegate;
    bool mEditing = false;
    bool mTypingUndoRegistered = false;
    KRFieldEditor mEditor;
};

// The in-process pasteboard that text fields cut to and paste from.
Ref<NSString> KRPasteboardString();
void KRSetPasteboardString(const Ref<NSString> &text);

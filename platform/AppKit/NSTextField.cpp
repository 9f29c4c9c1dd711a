#include "platform/AppKit/NSTextField.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSTextFieldCell, NSActionCell)
KR_DEFINE_CLASS(NSTextField, NSControl)

KR_METHODS(NSTextField) {
    cls.addMethod("selectText:", &NSTextField::selectText);
    cls.addMethod("cut:", &NSTextField::cut);
    cls.addMethod("copy:", &NSTextField::copy);
    cls.addMethod("paste:", &NSTextField::paste);
    cls.addMethod("selectAll:", &NSTextField::selectAll);
    cls.addMethod("deleteBackward:", &NSTextField::deleteBackward);
    cls.addMethod("deleteForward:", &NSTextField::deleteForward);
}

namespace {
constexpr CGFloat kTextInset = 4;

// How editing ended (the platform's text movement codes).
enum { kMovementOther = 0, kMovementReturn = 0x10, kMovementTab = 0x11, kMovementBacktab = 0x12 };

// The first button of the tree whose key equivalent the key is presses itself.
bool pressButtonForKey(NSView *view, NSEvent *event) {
    if (!view) return false;
    if (auto *button = dynamic_cast<NSButton *>(view); button && button->performKeyEquivalent(event)) return true;
    for (const Ref<NSView> &sub : std::vector<Ref<NSView>>(view->subviewList()))
        if (pressButtonForKey(sub.get(), event)) return true;
    return false;
}

std::u16string u16(const Ref<NSString> &s) { return s ? s->utf16() : std::u16string(); }
Ref<NSString> ns(const std::u16string &s) { return NSString::stringWithUTF16(s); }
}  // namespace

// Where the field editor lies in a cell's frame.
static NSRect fieldEditorFrame(NSTextFieldCell &cell, NSRect frame, NSView *view, NSTextView &editor);

// -- The cell ------------------------------------------------------------------------------------

NSTextFieldCell::NSTextFieldCell() { setStringValue(""_ns); }
NSTextFieldCell::NSTextFieldCell(const Ref<NSString> &text) : NSActionCell(text ? text : ""_ns) {}

Ref<NSColor> NSTextFieldCell::textColor() const { return mTextColor ? mTextColor : NSColor::controlTextColor(); }

NSSize NSTextFieldCell::cellSize() const {
    NSSize text = kr::look::textSize(stringValue(), font());
    return NSMakeSize(std::ceil(text.width) + 2 * kTextInset + 2, std::ceil(text.height) + 6);
}

NSRect NSTextFieldCell::titleRectForBounds(NSRect bounds) const { return NSInsetRect(bounds, kTextInset, 0); }

void NSTextFieldCell::drawWithFrame(NSRect frame, NSView *view) {
    if (isBezeled() || isBordered()) {
        Ref<NSColor> fill = mDrawsBackground || isEditable() ? (mBackgroundColor ? mBackgroundColor : kr::look::grey(1))
                                                             : kr::look::grey(0.97f);
        kr::look::drawBezel(frame, isBezeled() ? 2 : 0, fill, isBezeled() ? kr::look::grey(0.65f) : kr::look::grey(0.3f));
    } else if (mDrawsBackground && mBackgroundColor) {
        mBackgroundColor->setFill();
        NSRectFill(frame);
    }
    drawInteriorWithFrame(frame, view);
}

void NSTextFieldCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    Ref<NSString> text = stringValue();
    if ((!text || text->length() == 0) && mPlaceholder) {
        kr::look::drawTextLine(mPlaceholder, titleRectForBounds(frame), font(), kr::look::grey(0.6f), alignment(),
                               view && view->isFlipped());
        return;
    }
    drawTitle(text, titleRectForBounds(frame), view);
}

id NSTextFieldCell::copyWithZone(void *zone) const {
    id copy = NSActionCell::copyWithZone(zone);
    if (auto *c = kr_cast<NSTextFieldCell>(copy.get())) {
        c->mTextColor = mTextColor;
        c->mBackgroundColor = mBackgroundColor;
        c->mDrawsBackground = mDrawsBackground;
        c->mPlaceholder = mPlaceholder;
        c->mAllowsUndo = mAllowsUndo;
    }
    return copy;
}

// -- The field -------------------------------------------------------------------------------------

Ref<NSCell> NSTextField::makeCell() const {
    auto c = makeRef<NSTextFieldCell>();
    c->setEditable(true);
    c->setBezeled(true);
    c->setDrawsBackground(true);
    c->setAlignment(NSLeftTextAlignment);
    return c;
}

NSTextFieldCell *NSTextField::textFieldCell() const { return kr_cast<NSTextFieldCell>(cell()); }

Ref<NSTextField> NSTextField::labelWithString(const Ref<NSString> &text) {
    auto label = makeRef<NSTextField>();
    label->setStringValue(text);
    label->setEditable(false);
    label->setSelectable(false);
    label->setBezeled(false);
    label->setBordered(false);
    label->setDrawsBackground(false);
    label->sizeToFit();
    return label;
}

void NSTextField::sizeToFit() { setFrameSize(cell()->cellSize()); }

void NSTextField::resetCursorRects() {
    if (isEnabled() && (isEditable() || isSelectable())) addCursorRect(bounds(), NSCursor::IBeamCursor());
}

// -- The field editor's link --------------------------------------------------------------------------

// The field editor's delegate while it edits for a field: hands the editor's
// messages to the field (a field's own methods keep their names free).
class KRFieldEditorLink : public NSObject, public NSTextViewDelegate {
public:
    explicit KRFieldEditorLink(NSTextField *field) : mField(field) {}
    NSTextField *field() const { return mField.get(); }
    void textDidChange(NSNotification *) override {
        if (NSTextField *f = mField.get()) f->editorDidChange();
    }
    void textDidEndEditing(NSNotification *note) override {
        auto *movement = kr_cast<NSNumber>(note && note->userInfo()
                                               ? note->userInfo()->objectForKey(NSTextMovementUserInfoKey.str()).get()
                                               : nullptr);
        if (NSTextField *f = mField.get()) f->editorDidEnd(movement ? movement->intValue() : kMovementOther);
    }
    bool textViewDoCommandBySelector(NSTextView *, SEL command) override {
        NSTextField *f = mField.get();
        return f && f->editorCommand(command);
    }
    bool textViewShouldChangeTextInRange(NSTextView *, NSRange range, NSString *replacement) override {
        NSTextField *f = mField.get();
        return f && f->formatterAllowsChange(range, replacement);
    }

private:
    KRWeak<NSTextField> mField;
};

NSTextField::NSTextField() = default;
NSTextField::NSTextField(NSRect frame) : NSControl(frame) {}

NSTextField::~NSTextField() {
    // An editor still bound to the field is left to the next one.
    if (mEditor && mEditor->delegate() == mLink.get()) mEditor->setDelegate(nullptr);
}

NSTextView *NSTextField::currentEditor() const { return mEditor.get(); }

Ref<NSString> NSTextField::displayedString() const { return mEditor ? mEditor->string() : stringValue(); }

NSRange NSTextField::selectedRange() const { return mEditor ? mEditor->selectedRange() : NSMakeRange(NSNotFound, 0); }

void NSTextField::setSelectedRange(NSRange range) {
    if (mEditor) mEditor->setSelectedRange(range);
}

void NSTextField::selectText(const id &) {
    if (!window() || !acceptsFirstResponder()) return;
    if (window()->firstResponder() != this) window()->makeFirstResponder(this);
    selectAll(nullptr);
}

bool NSTextField::becomeFirstResponder() {
    beginEditing();
    selectAll(nullptr);
    return true;
}

bool NSTextField::resignFirstResponder() {
    endEditing(false, kMovementOther);
    return true;
}

void NSTextField::beginEditing() {
    if (mEditor || !isEnabled() || !window()) return;
    Ref<NSTextView> editor(window()->fieldEditor(true, self()));
    if (!editor) return;
    // A field the shared editor still edits for gives it up first.
    if (auto *link = dynamic_cast<KRFieldEditorLink *>(editor->delegate()); link && link->field() != this)
        if (Ref<NSTextField> other(link->field()); other) other->abortEditing();
    if (!mLink) mLink = makeRef<KRFieldEditorLink>(this);
    mEditor = editor;
    textFieldCell()->selectWithFrame(bounds(), this, editor.get(), mLink.get(), NSNotFound, 0);
    mOriginal = u16(editor->string());
    if (isEditable()) postEditingNotification(NSControlTextDidBeginEditingNotification);
    setNeedsDisplay(true);
}

bool NSTextField::endEditing(bool send, int movement) {
    if (!mEditor) return false;
    Ref<NSTextField> keep(this);
    Ref<NSTextView> editor = std::move(mEditor);
    Ref<NSString> text = editor->string();
    // The editor's typing steps go with the editing.
    if (NSUndoManager *manager = undoManager()) manager->removeAllActionsWithTarget(editor.get());
    textFieldCell()->endEditing(editor.get());
    if (!takeText(text)) send = false, NSBeep();
    if (isEditable())
        postEditingNotification(NSControlTextDidEndEditingNotification,
                                NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(movement),
                                                                   NSTextMovementUserInfoKey.str()));
    setNeedsDisplay(true);
    return send && sendAction(action(), target());
}

bool NSTextField::takeText(const Ref<NSString> &text) const {
    NSFormatter *f = cell()->formatter();
    if (!f) {
        cell()->setStringValue(text);
        return true;
    }
    // Text the formatter cannot read leaves the value from before.
    id value;
    Ref<NSString> error;
    if (!f->getObjectValue(&value, text, &error)) return false;
    cell()->setObjectValue(value);
    return true;
}

void NSTextField::validateEditing() const {
    if (mEditor) takeText(mEditor->string());
}

bool NSTextField::abortEditing() {
    if (!mEditor) return false;
    Ref<NSTextView> editor = std::move(mEditor);
    if (NSUndoManager *manager = undoManager()) manager->removeAllActionsWithTarget(editor.get());
    textFieldCell()->endEditing(editor.get());
    cell()->setStringValue(editor->string());
    setNeedsDisplay(true);
    return true;
}

void NSTextField::valueWasSet() {
    if (!mEditor) return;
    // The steps typed before would apply to text that is gone.
    if (NSUndoManager *manager = undoManager()) manager->removeAllActionsWithTarget(mEditor.get());
    NSTextFieldCell *c = textFieldCell();
    mEditor->setString(c ? c->editingString(this) : stringValue());
    mEditor->setSelectedRange(NSMakeRange(mEditor->string()->length(), 0));
    mOriginal = u16(mEditor->string());
    setNeedsDisplay(true);
}

void NSTextField::editorDidChange() {
    setNeedsDisplay(true);
    postEditingNotification(NSControlTextDidChangeNotification);
    editedTextDidChange();
}

void NSTextField::editorDidEnd(int movement) {
    Ref<NSTextField> keep(this);
    Ref<NSWindow> w(window());
    const bool sent = endEditing(true, movement);
    // A Return that no action of the field's own took is the window's: its
    // default button answers it.
    NSEvent *event = NSApp ? NSApp->currentEvent() : nullptr;
    if (movement == kMovementReturn && !sent && w && event && event->type() == NSKeyDown) {
        Ref<NSEvent> keepEvent(event);
        pressButtonForKey(w->contentView(), event);
    }
    bool back = movement == kMovementBacktab;
    // Whoever took the end of the editing may have put the focus elsewhere.
    if ((back || movement == kMovementTab) && w && w->firstResponder() == this)
        back ? w->selectPreviousKeyView(nullptr) : w->selectNextKeyView(nullptr);
}

bool NSTextField::editorCommand(SEL command) {
    Ref<NSTextField> keep(this);
    if (auto *d = dynamic_cast<NSTextFieldDelegate *>(mDelegate.get()))
        if (d->controlTextViewDoCommandBySelector(this, mEditor, command)) return true;
    if (command != SEL("cancelOperation:") || !mEditor) return false;
    // Escape puts back the text from before the editing.
    mEditor->setString(ns(mOriginal));
    editorDidChange();
    return true;
}

bool NSTextField::formatterAllowsChange(NSRange range, NSString *replacement) {
    NSFormatter *f = cell()->formatter();
    if (!f || !mEditor) return true;
    std::u16string before = u16(mEditor->string()), with = replacement ? replacement->utf16() : std::u16string();
    std::u16string after = before;
    NSUInteger from = std::min<NSUInteger>(range.location, before.size());
    after.replace(from, std::min<NSUInteger>(range.length, before.size() - from), with);
    Ref<NSString> partial = ns(after), error;
    NSRange proposed = NSMakeRange(from + with.size(), 0);
    if (f->isPartialStringValid(&partial, &proposed, ns(before), mEditor->selectedRange(), &error)) return true;
    // The formatter may put text of its own in the edit's place.
    if (!partial || partial->isEqualToString(ns(after))) return false;
    mEditor->setString(partial);
    mEditor->setSelectedRange(proposed);
    editorDidChange();
    return false;
}

void NSTextField::postEditingNotification(NSStringConstant name, const Ref<NSDictionary> &userInfo) {
    auto note = NSNotification::notificationWithName(name, self(), userInfo);
    if (auto *d = dynamic_cast<NSTextFieldDelegate *>(mDelegate.get())) {
        std::string n = note->name()->UTF8String();
        if (n == NSControlTextDidBeginEditingNotification.UTF8String()) d->controlTextDidBeginEditing(note.get());
        else if (n == NSControlTextDidChangeNotification.UTF8String()) d->controlTextDidChange(note.get());
        else d->controlTextDidEndEditing(note.get());
    }
    NSNotificationCenter::defaultCenter()->postNotification(note);
}

// -- Editing commands: the field editor's ---------------------------------------------------------------

void NSTextField::insertText(const Ref<NSString> &text) {
    if (!mEditor || !isEditable()) return;
    std::u16string t = u16(text);
    t.erase(std::remove_if(t.begin(), t.end(), [](char16_t c) { return c < 0x20 || c == 0x7f; }), t.end());
    if (!t.empty()) mEditor->insertText(ns(t));
}

void NSTextField::deleteBackward(const id &sender) {
    if (mEditor && isEditable()) mEditor->deleteBackward(sender);
}

void NSTextField::deleteForward(const id &sender) {
    if (mEditor && isEditable()) mEditor->deleteForward(sender);
}

void NSTextField::copy(const id &sender) {
    if (mEditor) mEditor->copy(sender);
}

void NSTextField::cut(const id &sender) {
    if (mEditor && isEditable()) mEditor->cut(sender);
}

void NSTextField::paste(const id &sender) {
    if (mEditor && isEditable()) mEditor->paste(sender);
}

void NSTextField::selectAll(const id &sender) {
    if (mEditor) mEditor->selectAll(sender);
}

// -- Events ------------------------------------------------------------------------------------------

NSView *NSTextField::hitTest(NSPoint point) {
    NSView *hit = NSControl::hitTest(point);
    return hit && mEditor && hit->isDescendantOf(mEditor.get()) ? this : hit;
}

void NSTextField::setFrame(NSRect frame) {
    NSControl::setFrame(frame);
    if (mEditor) mEditor->setFrame(fieldEditorFrame(*textFieldCell(), bounds(), this, *mEditor));
}

void NSTextField::mouseDown(NSEvent *event) {
    if (!isEnabled() || !(isEditable() || isSelectable())) {
        NSControl::mouseDown(event);
        return;
    }
    Ref<NSTextField> keep(this);
    if (window() && window()->firstResponder() != this && !window()->makeFirstResponder(this)) return;
    if (!mEditor) beginEditing();
    if (Ref<NSTextView> editor = mEditor) editor->mouseDown(event);
}

void NSTextField::keyDown(NSEvent *event) {
    if (!mHandingOn && !mEditor) beginEditing();
    // Keys the editor does not take come back up the chain through here.
    if (mHandingOn || !mEditor) return NSControl::keyDown(event);
    Ref<NSTextField> keep(this);
    Ref<NSTextView> editor = mEditor;
    mHandingOn = true;
    editor->keyDown(event);
    mHandingOn = false;
}

void NSTextField::drawRect(NSRect dirtyRect) {
    if (!mEditor) {
        NSControl::drawRect(dirtyRect);
        return;
    }
    NSTextFieldCell *c = textFieldCell();
    KRFieldEditorAttributes editor;
    c->setUpFieldEditorAttributes(editor);
    // The field draws its bezel and the editor's background and placeholder;
    // the editor, a subview, draws the text, the selection and the caret.
    if (c->isBezeled() || c->isBordered())
        kr::look::drawBezel(bounds(), 2, kr::look::grey(1), window() && window()->isKeyWindow() ? kr::look::accent()
                                                                                                : kr::look::grey(0.65f));
    NSRect text = mEditor->frame();
    if (Ref<NSColor> fill = editor.backgroundColor ? editor.backgroundColor : c->backgroundColor();
        editor.drawsBackground && fill) {
        fill->setFill();
        NSRectFill(text);
    }
    if (mEditor->string()->length() == 0 && c->placeholderString()) {
        CGFloat down = isFlipped() ? editor.textContainerInset.height : -editor.textContainerInset.height;
        NSRect line = NSOffsetRect(c->titleRectForBounds(bounds()),
                                   editor.lineFragmentPadding + editor.textContainerInset.width, down);
        kr::look::drawTextLine(c->placeholderString(), line, editor.font, kr::look::grey(0.6f), NSLeftTextAlignment,
                               isFlipped());
    }
}

// -- The cell's field editor -------------------------------------------------------------------------

Ref<NSColor> NSTextFieldCell::selectedTextBackgroundColor() const { return kr::look::accentLight(); }

KRFieldEditorAttributes &NSTextFieldCell::setUpFieldEditorAttributes(KRFieldEditorAttributes &editor) const {
    editor.insertionPointColor = NSColor::blackColor();
    editor.font = font();
    editor.drawsBackground = drawsBackground();
    editor.selectedTextBackgroundColor = selectedTextBackgroundColor();
    return editor;
}


static NSRect fieldEditorFrame(NSTextFieldCell &cell, NSRect frame, NSView *view, NSTextView &editor) {
    // One line of text centred in the title rect; the container inset moves
    // the text down within the editor.
    NSRect title = cell.titleRectForBounds(frame);
    NSSize inset = editor.textContainerInset();
    CGFloat line = editor.layoutManager()->usedRectForTextContainer(editor.textContainer()).size.height;
    CGFloat top = std::floor((frame.size.height - line) / 2), height = line + inset.height;
    bool flipped = view && view->isFlipped();
    CGFloat y = flipped ? frame.origin.y + top : NSMaxY(frame) - top - height;
    return NSMakeRect(title.origin.x, y, title.size.width, height);
}

void NSTextFieldCell::selectWithFrame(NSRect frame, NSView *view, NSTextView *editor, NSObject *delegate,
                                      NSInteger start, NSInteger length) {
    if (!editor) return;
    KRFieldEditorAttributes look;
    setUpFieldEditorAttributes(look);
    editor->setFieldEditor(true);
    editor->setDelegate(nullptr);
    editor->setFont(look.font ? look.font : font());
    editor->setTextColor(textColor());
    editor->setAlignment(NSLeftTextAlignment);
    // The field draws the editor's background itself, under its placeholder.
    editor->setDrawsBackground(false);
    editor->setInsertionPointColor(look.insertionPointColor ? look.insertionPointColor : NSColor::blackColor());
    editor->setSelectedTextBackgroundColor(look.selectedTextBackgroundColor ? look.selectedTextBackgroundColor
                                                                            : selectedTextBackgroundColor());
    editor->setEditable(isEditable());
    editor->setSelectable(isSelectable() || isEditable());
    editor->setAllowsUndo(mAllowsUndo);
    editor->setVerticallyResizable(false);
    editor->setHorizontallyResizable(false);
    editor->textContainer()->setWidthTracksTextView(false);
    editor->textContainer()->setContainerSize(NSMakeSize(1e7f, 1e7f));
    editor->textContainer()->setLineFragmentPadding(look.lineFragmentPadding);
    editor->setTextContainerInset(look.textContainerInset);
    // The text the view shows, or the formatter's text for editing it.
    editor->setString(editingString(kr_cast<NSControl>(view)));
    if (view) {
        if (editor->superview() != view) editor->removeFromSuperview();
        editor->setFrame(fieldEditorFrame(*this, frame, view, *editor));
        if (!editor->superview()) view->addSubview(editor);
    }
    NSUInteger end = editor->string()->length();
    editor->setSelectedRange(start == NSNotFound || start < 0 ? NSMakeRange(end, 0)
                                                              : NSMakeRange(static_cast<NSUInteger>(start),
                                                                            static_cast<NSUInteger>(std::max<NSInteger>(length, 0))));
    editor->setDelegate(delegate);
}

Ref<NSString> NSTextFieldCell::editingString(NSControl *) const {
    NSFormatter *f = formatter();
    Ref<NSString> text = f && objectValue() ? f->editingStringForObjectValue(objectValue()) : nullptr;
    return text ? text : stringValue();
}

void NSTextFieldCell::endEditing(NSTextView *editor) {
    if (!editor) return;
    editor->setDelegate(nullptr);
    editor->removeFromSuperview();
}

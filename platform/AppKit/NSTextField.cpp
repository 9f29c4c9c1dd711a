#include "platform/AppKit/NSTextField.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSAlert.h"
#include "platform/AppKit/NSApplication.h"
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

std::u16string u16(const Ref<NSString> &s) { return s ? s->utf16() : std::u16string(); }
Ref<NSString> ns(const std::u16string &s) { return NSString::stringWithUTF16(s); }
}  // namespace

// -- The field editor -------------------------------------------------------------------------

NSRange KRFieldEditor::selectedRange() const {
    NSUInteger a = std::min(anchor, caret), b = std::max(anchor, caret);
    return NSMakeRange(a, b - a);
}

void KRFieldEditor::replaceSelection(const std::u16string &with) {
    NSRange r = selectedRange();
    text.replace(r.location, r.length, with);
    caret = anchor = r.location + with.size();
}

void KRFieldEditor::moveCaret(NSUInteger to, bool extend) {
    caret = std::min<NSUInteger>(to, text.size());
    if (!extend) anchor = caret;
}

void KRFieldEditor::deleteBackward() {
    if (selectedRange().length == 0) {
        if (caret == 0) return;
        NSUInteger back = caret - 1;
        if (back > 0 && (text[back] & 0xFC00) == 0xDC00 && (text[back - 1] & 0xFC00) == 0xD800) --back;
        anchor = back;
    }
    replaceSelection(u"");
}

void KRFieldEditor::deleteForward() {
    if (selectedRange().length == 0) {
        if (caret >= text.size()) return;
        NSUInteger next = caret + 1;
        if (next < text.size() && (text[caret] & 0xFC00) == 0xD800) ++next;
        anchor = next;
    }
    replaceSelection(u"");
}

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

Ref<NSString> NSTextField::displayedString() const { return mEditing ? ns(mEditor.text) : stringValue(); }

NSRange NSTextField::selectedRange() const { return mEditing ? mEditor.selectedRange() : NSMakeRange(NSNotFound, 0); }

void NSTextField::setSelectedRange(NSRange range) {
    if (!mEditing) return;
    NSUInteger end = std::min<NSUInteger>(range.location + range.length, mEditor.text.size());
    mEditor.anchor = std::min<NSUInteger>(range.location, end);
    mEditor.caret = end;
    setNeedsDisplay(true);
}

void NSTextField::selectText(const id &) {
    if (!window() || !acceptsFirstResponder()) return;
    if (window()->firstResponder() != this) window()->makeFirstResponder(this);
    if (mEditing) selectAll(nullptr);
}

bool NSTextField::becomeFirstResponder() {
    beginEditing();
    selectAll(nullptr);
    return true;
}

bool NSTextField::resignFirstResponder() {
    if (mEditing) endEditing(false, kMovementOther);
    return true;
}

void NSTextField::beginEditing() {
    if (mEditing || !isEnabled()) return;
    mEditing = true;
    NSFormatter *f = cell()->formatter();
    Ref<NSString> start = f && cell()->objectValue() ? f->editingStringForObjectValue(cell()->objectValue()) : nullptr;
    mEditor.text = mEditor.original = u16(start ? start : stringValue());
    mEditor.anchor = mEditor.caret = mEditor.text.size();
    if (isEditable()) postEditingNotification(NSControlTextDidBeginEditingNotification);
    setNeedsDisplay(true);
}

void NSTextField::endEditing(bool send, int movement) {
    if (!mEditing) return;
    Ref<NSTextField> keep(this);
    mEditing = false;
    mTypingUndoRegistered = false;
    if (NSFormatter *f = cell()->formatter()) {
        // Text the formatter cannot read leaves the value from before.
        id value;
        Ref<NSString> error;
        if (f->getObjectValue(&value, ns(mEditor.text), &error)) cell()->setObjectValue(value);
        else send = false, NSBeep();
    } else {
        cell()->setStringValue(ns(mEditor.text));
    }
    if (isEditable())
        postEditingNotification(NSControlTextDidEndEditingNotification,
                                NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(movement),
                                                                   NSTextMovementUserInfoKey.str()));
    setNeedsDisplay(true);
    if (send) sendAction(action(), target());
}

bool NSTextField::abortEditing() {
    if (!mEditing) return false;
    mEditing = false;
    cell()->setStringValue(ns(mEditor.text));
    setNeedsDisplay(true);
    return true;
}

void NSTextField::textChanged() {
    setNeedsDisplay(true);
    postEditingNotification(NSControlTextDidChangeNotification);
    editedTextDidChange();
}

void NSTextField::applyEdit(const std::function<void()> &edit) {
    Ref<NSTextField> keep(this);
    std::u16string before = mEditor.text;
    NSRange beforeSelection = mEditor.selectedRange();
    edit();
    if (NSFormatter *f = cell()->formatter()) {
        Ref<NSString> partial = ns(mEditor.text), error;
        NSRange proposed = mEditor.selectedRange();
        if (!f->isPartialStringValid(&partial, &proposed, ns(before), beforeSelection, &error)) {
            bool replaced = partial && !partial->isEqualToString(ns(mEditor.text));
            mEditor.text = replaced ? u16(partial) : before;
            NSRange sel = replaced ? proposed : beforeSelection;
            mEditor.anchor = std::min<NSUInteger>(sel.location, mEditor.text.size());
            mEditor.caret = std::min<NSUInteger>(sel.location + sel.length, mEditor.text.size());
            if (!replaced) {
                NSBeep();
                setNeedsDisplay(true);
                return;
            }
        }
    }
    if (mEditor.text == before) {
        setNeedsDisplay(true);
        return;
    }
    registerTypingUndo(before);
    textChanged();
}

void NSTextField::registerTypingUndo(const std::u16string &before) {
    NSUndoManager *manager = textFieldCell()->allowsUndo() ? undoManager() : nullptr;
    if (!manager || mTypingUndoRegistered) return;
    mTypingUndoRegistered = true;
    KRWeak<NSTextField> weak(this);
    manager->registerUndo(this, [weak, before] {
        Ref<NSTextField> field = weak.strong();
        if (!field) return;
        // Undoing registers the way back (redo).
        field->mTypingUndoRegistered = false;
        field->registerTypingUndo(field->mEditing ? field->mEditor.text : u16(field->stringValue()));
        field->restoreText(before);
        field->mTypingUndoRegistered = false;
    });
    manager->setActionName("Typing"_ns);
}

void NSTextField::restoreText(const std::u16string &text) {
    if (mEditing) {
        mEditor.text = text;
        mEditor.anchor = mEditor.caret = text.size();
        textChanged();
        return;
    }
    cell()->setStringValue(ns(text));
    setNeedsDisplay(true);
}

bool NSTextField::sendEditAction(SEL action) { return NSApp && NSApp->sendAction(action, nullptr, self()); }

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

// -- Editing commands ------------------------------------------------------------------------------

void NSTextField::insertText(const Ref<NSString> &text) {
    if (!mEditing || !isEditable()) return;
    std::u16string t = u16(text);
    t.erase(std::remove_if(t.begin(), t.end(), [](char16_t c) { return c < 0x20 || c == 0x7f; }), t.end());
    if (t.empty()) return;
    applyEdit([&] { mEditor.replaceSelection(t); });
}

void NSTextField::deleteBackward(const id &) {
    if (!mEditing || !isEditable()) return;
    applyEdit([&] { mEditor.deleteBackward(); });
}

void NSTextField::deleteForward(const id &) {
    if (!mEditing || !isEditable()) return;
    applyEdit([&] { mEditor.deleteForward(); });
}

void NSTextField::copy(const id &) {
    if (!mEditing || mEditor.selectedRange().length == 0 || !allowsCopying()) return;
    NSRange r = mEditor.selectedRange();
    KRSetPasteboardString(ns(mEditor.text.substr(r.location, r.length)));
}

void NSTextField::cut(const id &sender) {
    if (!mEditing || !isEditable() || mEditor.selectedRange().length == 0 || !allowsCopying()) return;
    copy(sender);
    applyEdit([&] { mEditor.replaceSelection(u""); });
}

void NSTextField::paste(const id &) { insertText(KRPasteboardString()); }

void NSTextField::selectAll(const id &) {
    if (!mEditing) return;
    mEditor.anchor = 0;
    mEditor.caret = mEditor.text.size();
    setNeedsDisplay(true);
}

// -- Events ------------------------------------------------------------------------------------------

KRFieldEditorAttributes NSTextField::editorAttributes() const {
    KRFieldEditorAttributes editor;
    return textFieldCell()->setUpFieldEditorAttributes(editor);
}

CGFloat NSTextField::caretOffset(NSUInteger index) const {
    std::u16string prefix = mEditor.text.substr(0, std::min<NSUInteger>(index, mEditor.text.size()));
    KRFieldEditorAttributes editor = editorAttributes();
    CGFloat inset = textFieldCell()->titleRectForBounds(bounds()).origin.x - bounds().origin.x +
                    editor.lineFragmentPadding + editor.textContainerInset.width;
    return inset + kr::look::textSize(displayedText(ns(prefix)), editor.font).width * (prefix.empty() ? 0 : 1);
}

NSUInteger NSTextField::indexAtPoint(NSPoint point) const {
    NSUInteger best = 0;
    CGFloat bestDistance = INFINITY;
    for (NSUInteger i = 0; i <= mEditor.text.size(); ++i) {
        CGFloat d = std::fabs(caretOffset(i) - point.x);
        if (d < bestDistance) bestDistance = d, best = i;
    }
    return best;
}

void NSTextField::mouseDown(NSEvent *event) {
    if (!isEnabled() || !(isEditable() || isSelectable())) {
        NSControl::mouseDown(event);
        return;
    }
    Ref<NSTextField> keep(this);
    if (window() && window()->firstResponder() != this && !window()->makeFirstResponder(this)) return;
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    mEditor.moveCaret(indexAtPoint(p), (event->modifierFlags() & NSShiftKeyMask) != 0);
    if (event->clickCount() >= 2) selectAll(nullptr);
    setNeedsDisplay(true);
    for (;;) {
        Ref<NSEvent> e = NSApplication::sharedApplication()->nextEventMatchingMask(NSLeftMouseDraggedMask | NSLeftMouseUpMask,
                                                      KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
        if (!e || e->type() == NSLeftMouseUp) break;
        mEditor.moveCaret(indexAtPoint(convertPoint(e->locationInWindow(), nullptr)), true);
        setNeedsDisplay(true);
    }
}

bool NSTextField::handleEditingKey(NSEvent *event) {
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    unichar c = chars && chars->length() ? chars->characterAtIndex(0) : 0;
    unsigned long flags = event->modifierFlags();
    bool shift = flags & NSShiftKeyMask;
    if (flags & NSCommandKeyMask) {
        switch (c) {
        case 'a': selectAll(nullptr); return true;
        case 'c': copy(nullptr); return true;
        case 'x': cut(nullptr); return true;
        case 'v': paste(nullptr); return true;
        case 'z': sendEditAction(shift ? SEL("redo:") : SEL("undo:")); return true;
        case 'Z': sendEditAction(SEL("redo:")); return true;
        default: return false;
        }
    }
    switch (c) {
    case NSCarriageReturnCharacter:
    case NSEnterCharacter:
    case NSNewlineCharacter: endEditing(true, kMovementReturn); return true;
    case NSTabCharacter:
    case NSBackTabCharacter: {
        bool back = shift || c == NSBackTabCharacter;
        Ref<NSWindow> w(window());
        Ref<NSTextField> keep(this);
        endEditing(true, back ? kMovementBacktab : kMovementTab);
        // Whoever took the end of the editing may have put the focus elsewhere.
        if (w && w->firstResponder() == this) back ? w->selectPreviousKeyView(nullptr) : w->selectNextKeyView(nullptr);
        return true;
    }
    case KREscapeCharacter:
        mEditor.text = mEditor.original;
        mEditor.anchor = mEditor.caret = mEditor.text.size();
        textChanged();
        return true;
    case NSBackspaceCharacter:
    case NSDeleteCharacter: deleteBackward(nullptr); return true;
    case NSDeleteFunctionKey: deleteForward(nullptr); return true;
    case NSLeftArrowFunctionKey:
        mEditor.moveCaret(mEditor.caret > 0 ? mEditor.caret - 1 : 0, shift);
        setNeedsDisplay(true);
        return true;
    case NSRightArrowFunctionKey:
        mEditor.moveCaret(mEditor.caret + 1, shift);
        setNeedsDisplay(true);
        return true;
    case NSHomeFunctionKey:
    case NSUpArrowFunctionKey:
        mEditor.moveCaret(0, shift);
        setNeedsDisplay(true);
        return true;
    case NSEndFunctionKey:
    case NSDownArrowFunctionKey:
        mEditor.moveCaret(mEditor.text.size(), shift);
        setNeedsDisplay(true);
        return true;
    default: break;
    }
    if (c >= 0xF700 && c <= 0xF8FF) return false;
    Ref<NSString> typed = event->characters();
    if (!typed || typed->length() == 0 || typed->characterAtIndex(0) < 0x20) return false;
    insertText(typed);
    return true;
}

void NSTextField::keyDown(NSEvent *event) {
    if (!mEditing) beginEditing();
    if (mEditing && handleEditingKey(event)) return;
    NSControl::keyDown(event);
}

Ref<NSColor> NSTextFieldCell::selectedTextBackgroundColor() const { return kr::look::accentLight(); }

KRFieldEditorAttributes &NSTextFieldCell::setUpFieldEditorAttributes(KRFieldEditorAttributes &editor) const {
    editor.insertionPointColor = NSColor::blackColor();
    editor.font = font();
    editor.drawsBackground = drawsBackground();
    editor.selectedTextBackgroundColor = selectedTextBackgroundColor();
    return editor;
}

void NSTextField::drawRect(NSRect dirtyRect) {
    if (!mEditing) {
        NSControl::drawRect(dirtyRect);
        return;
    }
    NSTextFieldCell *c = textFieldCell();
    KRFieldEditorAttributes editor = editorAttributes();
    NSRange sel = mEditor.selectedRange();
    NSRect b = bounds();
    NSSize lineSize = kr::look::textSize(displayedText(ns(mEditor.text)), editor.font);
    CGFloat down = isFlipped() ? editor.textContainerInset.height : -editor.textContainerInset.height;
    CGFloat lineY = std::floor(b.origin.y + (b.size.height - lineSize.height) / 2 + down);
    NSRect textRect = NSOffsetRect(c->titleRectForBounds(b), editor.lineFragmentPadding + editor.textContainerInset.width, down);
    // The widget draws its bezel, then the selection, then the text.
    if (c->isBezeled() || c->isBordered())
        kr::look::drawBezel(b, 2, kr::look::grey(1), window() && window()->isKeyWindow() ? kr::look::accent()
                                                                                        : kr::look::grey(0.65f));
    // An empty field shows its placeholder while it is edited too.
    if (mEditor.text.empty() && c->placeholderString())
        kr::look::drawTextLine(c->placeholderString(), textRect, editor.font, kr::look::grey(0.6f),
                               NSLeftTextAlignment, isFlipped());
    if (sel.length) {
        CGFloat x0 = caretOffset(sel.location), x1 = caretOffset(sel.location + sel.length);
        editor.selectedTextBackgroundColor->setFill();
        NSRectFill(NSMakeRect(x0, lineY, x1 - x0, lineSize.height));
    } else if (isEditable()) {
        editor.insertionPointColor->setFill();
        NSRectFill(NSMakeRect(std::floor(caretOffset(mEditor.caret)), lineY, 1, lineSize.height));
    }
    kr::look::drawTextLine(displayedText(ns(mEditor.text)), textRect, editor.font, c->textColor(),
                           NSLeftTextAlignment, isFlipped());
}

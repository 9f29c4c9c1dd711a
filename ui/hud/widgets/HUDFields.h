// Text controls of the dark HUD panels:
//
// - HUDSearchField with HUDSearchFieldCell: a search field drawn from one
//   25-point art strip (two 10-point caps and a stretched middle), white
//   text at 10 points, HUD magnifier and cancel pictures.
// - HUDBeveledTextField with HUDBeveledTextFieldCell: an editable field drawn
//   from a left, a stretched middle and a right piece, white 11-point text.
//
// - HUDTextView: a text view that draws no background of its own, so the
//   panel shows through around its white 12-point text.
//
// Both cells set up the field editor for white text on the dark art. Layout
// builders make a beveled field from a plain one with adoptCell.
#pragma once

#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSSearchField.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSTextView.h"

class HUDSearchFieldCell : public NSSearchFieldCell {
    KR_DECLARE_CLASS(HUDSearchFieldCell, NSSearchFieldCell)
public:
    HUDSearchFieldCell();
    // The cells of the magnifier and of the cancel button: their pictures
    // are what the field shows for them.
    NSButtonCell *searchButtonCell() const { return mSearchButtonCell.get(); }
    NSButtonCell *cancelButtonCell() const { return mCancelButtonCell.get(); }

    // A white caret, the cell's font, no background.
    KRFieldEditorAttributes &setUpFieldEditorAttributes(KRFieldEditorAttributes &editor) const override;
    // 12 × 12, 16 points in from the control's right edge, at y = 3, whatever
    // rect is passed.
    NSRect cancelButtonRectForBounds(NSRect bounds) const override;
    void drawButtonsWithFrame(NSRect frame, NSView *view, bool showsCancel) override;
    // The text, then the button pictures.
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    // The interior once (the kit's search cell would add its own buttons).
    void drawWithFrame(NSRect frame, NSView *view) override { NSTextFieldCell::drawWithFrame(frame, view); }

private:
    Ref<NSButtonCell> mSearchButtonCell, mCancelButtonCell;
};

class HUDSearchField : public NSSearchField {
    KR_DECLARE_CLASS(HUDSearchField, NSSearchField)
public:
    HUDSearchField() : HUDSearchField(NSZeroRect) {}
    // initWithFrame: white 10-point text, the HUD button pictures, no
    // alternate pictures.
    explicit HUDSearchField(NSRect frame);
    Ref<NSCell> makeCell() const override;
    HUDSearchFieldCell *hudCell() const;

    // After the click, an empty field puts its caret in place through a
    // passing one-space string.
    void mouseDown(NSEvent *event) override;
    // The strip, always 25 points tall, then the cell's interior.
    void drawRect(NSRect dirtyRect) override;
};

class HUDBeveledTextFieldCell : public NSTextFieldCell {
    KR_DECLARE_CLASS(HUDBeveledTextFieldCell, NSTextFieldCell)
public:
    HUDBeveledTextFieldCell() = default;
    // A white caret, the cell's font, no background, padding 2, the text 2
    // points down, selected text on white 0.12.
    KRFieldEditorAttributes &setUpFieldEditorAttributes(KRFieldEditorAttributes &editor) const override;
    Ref<NSColor> selectedTextBackgroundColor() const override;
};

class HUDBeveledTextField : public NSTextField {
    KR_DECLARE_CLASS(HUDBeveledTextField, NSTextField)
public:
    HUDBeveledTextField() = default;
    explicit HUDBeveledTextField(NSRect frame) : NSTextField(frame) {}
    Ref<NSCell> makeCell() const override;

    // initWithCoder: as a builder step: a new beveled cell replaces the
    // decoded one, keeping only its alignment, editability and formatter;
    // white text in the default face at 11 points.
    void adoptCell(NSTextFieldCell *decoded);
    // The three pieces, then the cell's interior 2 points up the bounds.
    void drawRect(NSRect dirtyRect) override;
};

class HUDTextView : public NSTextView {
    KR_DECLARE_CLASS(HUDTextView, NSTextView)
public:
    HUDTextView() : HUDTextView(NSZeroRect) {}
    // initWithFrame: editable, the system font at 12 points, white text,
    // undo allowed, acting as a field editor, resizable in neither direction.
    explicit HUDTextView(NSRect frame);
    // The panel behind shows through: no background is drawn.
    void drawViewBackgroundInRect(NSRect rect) {}
    void drawRect(NSRect dirtyRect) override;
    bool isOpaque() const override { return false; }
    bool acceptsFirstResponder() const override { return true; }
};

// NSControl: a view that shows a cell and sends its action to its target.
// Values, enabled, font, alignment, tag, target and action are the cell's; a
// control draws its cell into its bounds and lets the cell track the mouse.
// sendAction(action, target) goes through NSApplication::sendAction, so a nil
// target reaches the responder chain.
#pragma once

#include "platform/AppKit/NSCell.h"
#include "platform/AppKit/NSView.h"

class NSControl : public NSView, public NSValidatedUserInterfaceItem {
    KR_DECLARE_CLASS(NSControl, NSView)
public:
    NSControl() = default;
    explicit NSControl(NSRect frame);

    // The cell class a control makes by itself (a named hook: subclasses
    // answer theirs).
    virtual Ref<NSCell> makeCell() const;
    NSCell *cell() const;
    void setCell(const Ref<NSCell> &cell);

    // The getters take the edited text first while the control is edited
    // (validateEditing).
    id objectValue() const { return validated()->objectValue(); }
    void setObjectValue(const id &value);
    Ref<NSString> stringValue() const { return validated()->stringValue(); }
    void setStringValue(const Ref<NSString> &value);
    int intValue() const { return validated()->intValue(); }
    void setIntValue(int value);
    NSInteger integerValue() const { return validated()->integerValue(); }
    void setIntegerValue(NSInteger value);
    float floatValue() const { return validated()->floatValue(); }
    void setFloatValue(float value);
    double doubleValue() const { return validated()->doubleValue(); }
    void setDoubleValue(double value);
    // Makes the text of the control's editor the cell's value, the editing
    // going on (nothing while the control is not edited).
    virtual void validateEditing() const {}
    // Takes the other object's value (takeStringValueFrom: and friends).
    void takeStringValueFrom(const id &sender);
    void takeIntValueFrom(const id &sender);
    void takeDoubleValueFrom(const id &sender);

    bool isEnabled() const { return cell()->isEnabled(); }
    virtual void setEnabled(bool flag);
    Ref<NSFont> font() const { return cell()->font(); }
    void setFont(const Ref<NSFont> &font);
    NSTextAlignment alignment() const { return cell()->alignment(); }
    void setAlignment(NSTextAlignment alignment);
    NSInteger tag() const override { return cell()->tag(); }
    void setTag(NSInteger tag) { cell()->setTag(tag); }
    bool isContinuous() const { return cell()->isContinuous(); }
    void setContinuous(bool flag) { cell()->setContinuous(flag); }
    NSInteger sendActionOn(NSInteger mask) { return cell()->sendActionOn(mask); }

    NSObject *target() const { return cell()->target(); }
    void setTarget(NSObject *target) { cell()->setTarget(target); }
    SEL action() const override { return cell()->action(); }
    void setAction(SEL action) { cell()->setAction(action); }
    // Sends the action (nil target: the responder chain); YES when taken.
    virtual bool sendAction(SEL action, NSObject *target);

    // Resizes the control to its cell's size.
    virtual void sizeToFit();
    // Whether the control (through its cell) would take a click that activates
    // the window.
    bool acceptsFirstMouse(NSEvent *event) override { return true; }
    bool ignoresMultiClick() const { return mIgnoresMultiClick; }
    void setIgnoresMultiClick(bool flag) { mIgnoresMultiClick = flag; }
    // Presses the control as if clicked (highlight, action).
    virtual void performClick(const id &sender);

    void drawRect(NSRect dirtyRect) override;
    void mouseDown(NSEvent *event) override;
    // Validation through the responder chain: disabled when nobody takes the
    // action or the taker's validateUserInterfaceItem says NO.
    void validate();

protected:
    // Named hook: a call after each of the value setters above (an edited
    // field puts the new value into its editor).
    virtual void valueWasSet() {}

private:
    NSCell *validated() const {
        validateEditing();
        return cell();
    }
    // A value setter of the cell, then the hook.
    template <class Setter, class T>
    void setThroughCell(Setter set, const T &value) {
        (cell()->*set)(value);
        valueWasSet();
    }

    mutable Ref<NSCell> mCell;
    bool mIgnoresMultiClick = false;
};

// Validates every control of the tree (NSControl::validate).
void KRValidateControls(NSView *root);

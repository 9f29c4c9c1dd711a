// NSSearchFieldCell and NSSearchField: a text field for a search string, with
// a magnifier on the left and, while it holds text, a cancel button on the
// right that empties it and sends the action.
//
// While the user types, the field sends its action once typing pauses for
// searchDelay seconds (each key restarts the wait), so "a", "ab", "abc" typed
// in a row give one action with "abc"; with sendsSearchStringImmediately it
// sends at every change; with sendsWholeSearchString only on Return (and when
// editing ends). Return sends at once and drops a pending send.
#pragma once

#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSTimer.h"

class NSSearchFieldCell : public NSTextFieldCell {
    KR_DECLARE_CLASS(NSSearchFieldCell, NSTextFieldCell)
public:
    NSSearchFieldCell();
    bool sendsWholeSearchString() const { return mSendsWhole; }
    void setSendsWholeSearchString(bool flag) { mSendsWhole = flag; }
    bool sendsSearchStringImmediately() const { return mSendsImmediately; }
    void setSendsSearchStringImmediately(bool flag) { mSendsImmediately = flag; }
    // The pause after typing that sends the action.
    static NSTimeInterval searchDelay() { return 0.5; }

    NSRect searchButtonRectForBounds(NSRect bounds) const;
    virtual NSRect cancelButtonRectForBounds(NSRect bounds) const;
    NSRect searchTextRectForBounds(NSRect bounds) const;
    NSRect titleRectForBounds(NSRect bounds) const override { return searchTextRectForBounds(bounds); }
    void drawWithFrame(NSRect frame, NSView *view) override;
    // Named hook: the magnifier and, when there is text, the cancel button.
    virtual void drawButtonsWithFrame(NSRect frame, NSView *view, bool showsCancel);
    id copyWithZone(void *zone) const override;

private:
    bool mSendsWhole = false;
    bool mSendsImmediately = false;
};

class NSSearchField : public NSTextField {
    KR_DECLARE_CLASS(NSSearchField, NSTextField)
public:
    NSSearchField() = default;
    explicit NSSearchField(NSRect frame) : NSTextField(frame) {}
    ~NSSearchField() override;
    Ref<NSCell> makeCell() const override;
    NSSearchFieldCell *searchFieldCell() const;
    bool sendsWholeSearchString() const { return searchFieldCell()->sendsWholeSearchString(); }
    void setSendsWholeSearchString(bool flag) { searchFieldCell()->setSendsWholeSearchString(flag); }
    bool sendsSearchStringImmediately() const { return searchFieldCell()->sendsSearchStringImmediately(); }
    void setSendsSearchStringImmediately(bool flag) { searchFieldCell()->setSendsSearchStringImmediately(flag); }
    // Whether a send waits for the typing to pause.
    bool hasPendingSearch() const { return mDelay.get() != nullptr; }

    // Drops a pending send first.
    bool sendAction(SEL action, NSObject *target) override;
    // A click on the cancel button empties the field and sends the action.
    void mouseDown(NSEvent *event) override;
    void drawRect(NSRect dirtyRect) override;
    bool showsFocusRing() const override { return true; }

protected:
    void editedTextDidChange() override;

private:
    void cancelPendingSearch();
    Ref<NSTimer> mDelay;
};

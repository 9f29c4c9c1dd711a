#include "platform/AppKit/NSSearchField.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

KR_DEFINE_CLASS(NSSearchFieldCell, NSTextFieldCell)
KR_DEFINE_CLASS(NSSearchField, NSTextField)

namespace {
constexpr CGFloat kButtonSide = 16;
}

NSSearchFieldCell::NSSearchFieldCell() {
    setEditable(true);
    setBezeled(true);
    setDrawsBackground(true);
    setAlignment(NSLeftTextAlignment);
    setScrollable(true);
}

NSRect NSSearchFieldCell::searchButtonRectForBounds(NSRect b) const {
    return NSMakeRect(b.origin.x + 3, std::floor(NSMidY(b) - kButtonSide / 2), kButtonSide, kButtonSide);
}

NSRect NSSearchFieldCell::cancelButtonRectForBounds(NSRect b) const {
    return NSMakeRect(NSMaxX(b) - 3 - kButtonSide, std::floor(NSMidY(b) - kButtonSide / 2), kButtonSide, kButtonSide);
}

NSRect NSSearchFieldCell::searchTextRectForBounds(NSRect b) const {
    CGFloat left = NSMaxX(searchButtonRectForBounds(b)) + 2, right = NSMinX(cancelButtonRectForBounds(b)) - 2;
    return NSMakeRect(left, b.origin.y, std::max<CGFloat>(0, right - left), b.size.height);
}

void NSSearchFieldCell::drawWithFrame(NSRect frame, NSView *view) {
    NSTextFieldCell::drawWithFrame(frame, view);
    drawButtonsWithFrame(frame, view, stringValue()->length() > 0);
}

void NSSearchFieldCell::drawButtonsWithFrame(NSRect frame, NSView *view, bool showsCancel) {
    bool flipped = view && view->isFlipped();
    kr::look::drawTextLine("\u2315"_ns, searchButtonRectForBounds(frame), font(), kr::look::grey(0.45f),
                           NSCenterTextAlignment, flipped);
    if (!showsCancel) return;
    NSRect cancel = cancelButtonRectForBounds(frame);
    kr::look::drawBezel(NSInsetRect(cancel, 2, 2), (kButtonSide - 4) / 2, kr::look::grey(0.7f), kr::look::grey(0.7f));
    kr::look::drawTextLine("\u00D7"_ns, cancel, font(), NSColor::whiteColor(), NSCenterTextAlignment, flipped);
}

id NSSearchFieldCell::copyWithZone(void *zone) const {
    id copy = NSTextFieldCell::copyWithZone(zone);
    if (auto *c = kr_cast<NSSearchFieldCell>(copy.get())) {
        c->mSendsWhole = mSendsWhole;
        c->mSendsImmediately = mSendsImmediately;
    }
    return copy;
}

// -- The field ----------------------------------------------------------------------------------

NSSearchField::~NSSearchField() { cancelPendingSearch(); }

Ref<NSCell> NSSearchField::makeCell() const { return makeRef<NSSearchFieldCell>(); }

NSSearchFieldCell *NSSearchField::searchFieldCell() const { return kr_cast<NSSearchFieldCell>(cell()); }

void NSSearchField::cancelPendingSearch() {
    if (!mDelay) return;
    mDelay->invalidate();
    mDelay = nullptr;
}

bool NSSearchField::sendAction(SEL action, NSObject *target) {
    cancelPendingSearch();
    return NSTextField::sendAction(action, target);
}

void NSSearchField::editedTextDidChange() {
    NSSearchFieldCell *c = searchFieldCell();
    if (c->sendsWholeSearchString()) return;
    if (c->sendsSearchStringImmediately()) {
        sendAction(action(), target());
        return;
    }
    cancelPendingSearch();
    KRWeak<NSSearchField> weak(this);
    mDelay = NSTimer::scheduledTimerWithTimeInterval(NSSearchFieldCell::searchDelay(), false, [weak](NSTimer *) {
        Ref<NSSearchField> field = weak.strong();
        if (!field) return;
        field->mDelay = nullptr;
        // The action carries the text typed so far, editing or not.
        if (field->isEditing()) field->cell()->setStringValue(field->displayedString());
        field->sendAction(field->action(), field->target());
    });
}

void NSSearchField::mouseDown(NSEvent *event) {
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    NSSearchFieldCell *c = searchFieldCell();
    if (isEnabled() && displayedString()->length() > 0 && mouse(p, c->cancelButtonRectForBounds(bounds()))) {
        Ref<NSSearchField> keep(this);
        if (isEditing()) {
            selectAll(nullptr);
            deleteBackward(nullptr);
        }
        setStringValue(""_ns);
        sendAction(action(), target());
        return;
    }
    NSTextField::mouseDown(event);
}

void NSSearchField::drawRect(NSRect dirtyRect) {
    NSTextField::drawRect(dirtyRect);
    if (isEditing()) searchFieldCell()->drawButtonsWithFrame(bounds(), this, displayedString()->length() > 0);
}

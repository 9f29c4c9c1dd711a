#include "Location/FlippedViewTextField.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSTimer.h"

KR_DEFINE_CLASS(FlippedViewTextField, NSTextField)
KR_METHODS(FlippedViewTextField) {}
KR_DEFINE_CLASS(FlippViewTextFieldEditor, NSTextView)
KR_METHODS(FlippViewTextFieldEditor) {}

namespace {

// Runs a drawing with the current port's font smoothing off.
template <class Draw>
void drawUnsmoothed(Draw draw) {
    CGContextRef port = KRCurrentGraphicsPort();
    if (!port) {
        draw();
        return;
    }
    const bool smooth = CGContextGetShouldSmoothFonts(port);
    CGContextSetShouldSmoothFonts(port, false);
    draw();
    CGContextSetShouldSmoothFonts(port, smooth);
}

}  // namespace

NSPoint FlippViewTextFieldEditor::textContainerOrigin() {
    NSPoint origin = NSTextView::textContainerOrigin();
    origin.x -= 2;
    return origin;
}

void FlippViewTextFieldEditor::drawRect(NSRect dirtyRect) {
    drawUnsmoothed([&] { NSTextView::drawRect(dirtyRect); });
}

void FlippedViewTextField::drawRect(NSRect dirtyRect) {
    drawUnsmoothed([&] { NSTextField::drawRect(dirtyRect); });
}

void FlippedViewTextField::_ensureInsertionPointAndHighlightSettings() {
    if (NSTextView *editor = window() ? window()->fieldEditor(true, self()) : nullptr) {
        editor->setInsertionPointColor(NSColor::lightGrayColor());
        editor->setSelectedTextBackgroundColor(NSColor::colorWithCalibratedRed(0.31, 0.51, 0.75, 1));
        editor->setAllowsUndo(false);
    }
    selectPlaceholderSoon();
}

FlippedViewTextField::FlippedViewTextField(NSRect frame) : NSTextField(frame) {
    setEditable(true);  // the user types the place here (a kit field starts as a label)
    setDrawsBackground(false);
    setBordered(false);
    cell()->setScrollable(true);
    setBackgroundColor(NSColor::blackColor());
    setTextColor(NSColor::whiteColor());
    if (auto *etched = kr_cast<EtchedTextFieldCell>(cell())) {
        etched->setEtched(true);
        etched->setShadow(0.2f);
        etched->setSmoothFonts(false);
        etched->setEllipsizes(true);
    }
}

FlippedViewTextField::~FlippedViewTextField() {
    if (mSelectTimer) mSelectTimer->invalidate();
}

void FlippedViewTextField::setStringValue(const Ref<NSString> &value) {
    if (value && value->length() > 0)
        NSTextField::setStringValue(value->stringByTrimmingCharactersInSet(NSCharacterSet::newlineCharacterSet()));
    else
        NSTextField::setStringValue(mPlaceholderText ? mPlaceholderText : ""_ns);
}

Ref<NSString> FlippedViewTextField::stringValue() const {
    Ref<NSString> value = NSTextField::stringValue();
    if (!value || (mPlaceholderText && value->isEqualToString(mPlaceholderText))) return nullptr;
    return value->length() > 0 ? value : nullptr;
}

void FlippedViewTextField::selectPlaceholderSoon() {
    Ref<NSString> value = stringValue();
    const bool space = mLocationParseField && value && value->isEqualToString(" "_ns);
    if (value && !space) return;
    if (mSelectTimer) mSelectTimer->invalidate();
    mSelectTimer = NSTimer::scheduledTimerWithTimeInterval(0.1, false, [this](NSTimer *) {
        mSelectTimer = nullptr;
        selectText(nullptr);
    });
}

bool FlippedViewTextField::becomeFirstResponder() {
    setNeedsDisplay(true);
    NSTextField::becomeFirstResponder();
    _ensureInsertionPointAndHighlightSettings();
    mHasFocus = true;
    setNeedsDisplay(true);
    if (mLocationParseField)
        NSNotificationCenter::defaultCenter()->postNotificationName(NSControlTextDidChangeNotification, self());
    return true;
}

bool FlippedViewTextField::resignFirstResponder() {
    NSNotificationCenter::defaultCenter()->postNotificationName(NSControlTextDidEndEditingNotification, self());
    if (superview()) superview()->setNeedsDisplay(true);
    textDidEndEditing();
    return true;
}

void FlippedViewTextField::textDidEndEditing() {
    mHasFocus = false;
    if (superview()) superview()->setNeedsDisplay(true);
}

bool FlippedViewTextField::performKeyEquivalent(NSEvent *event) {
    const unsigned long flags = event->modifierFlags();
    if (event->type() != NSKeyDown || !(flags & NSCommandKeyMask) || (flags & NSControlKeyMask)) return false;
    if (!window() || window()->firstResponder() != this) return false;
    Ref<NSString> characters = event->charactersIgnoringModifiers();
    const unichar key = characters && characters->length() ? characters->characterAtIndex(0) : 0;
    if (key == ']' || key == '[') {
        const SEL action(key == ']' ? "next:" : "previous:");
        if (NSObject *target = delegate(); target && target->respondsToSelector(action))
            target->performSelector(action, self());
        return true;
    }
    return key == 8 || key == 127 || key == 0xF728;
}

void FlippedViewTextField::overrideDismiss(bool flag) {
    mOverrideDismiss = flag;
    if (flag || !window()) return;
    const NSPoint mouse = superview() ? superview()->convertPoint(window()->mouseLocationOutsideOfEventStream(), nullptr)
                                      : NSZeroPoint;
    if (!NSMouseInRect(mouse, frame(), superview() && superview()->isFlipped())) mouseExited(nullptr);
}

void FlippedViewTextField::resetTrackingRect() {
    NSView *parent = superview();
    if (!parent) return;
    if (mTrackingRect) parent->removeTrackingRect(mTrackingRect);
    mTrackingRect = parent->addTrackingRect(frame(), this, nullptr, false);
}

void FlippedViewTextField::setFrame(NSRect frame) {
    NSTextField::setFrame(frame);
    resetTrackingRect();
}

void FlippedViewTextField::viewDidMoveToSuperview() {
    NSTextField::viewDidMoveToSuperview();
    mTrackingRect = 0;
    resetTrackingRect();
}

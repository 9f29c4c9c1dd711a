#include "platform/AppKit/NSCell.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSControl.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

KR_DEFINE_CLASS(NSCell, NSObject)
KR_DEFINE_CLASS(NSActionCell, NSCell)

NSCell::NSCell(const Ref<NSString> &title) { setStringValue(title); }

NSCell::NSCell(const Ref<NSImage> &image) : mType(NSImageCellType), mImage(image) {}

// -- Value -------------------------------------------------------------------------------

void NSCell::setObjectValue(const id &value) {
    mObjectValue = value ? value->copy() : nullptr;
    changed();
}

Ref<NSString> NSCell::stringValue() const {
    id value = objectValue();
    if (auto s = kr_cast<NSString>(value)) return s;
    if (mFormatter && value)
        if (Ref<NSString> text = mFormatter->stringForObjectValue(value)) return text;
    if (auto n = kr_cast<NSNumber>(value)) return n->stringValue();
    return value ? value->description() : ""_ns;
}

void NSCell::setStringValue(const Ref<NSString> &value) { setObjectValue(value ? value : ""_ns); }

NSInteger NSCell::integerValue() const {
    id value = objectValue();
    if (auto n = kr_cast<NSNumber>(value)) return n->integerValue();
    if (auto s = kr_cast<NSString>(value)) return s->integerValue();
    return 0;
}

double NSCell::doubleValue() const {
    id value = objectValue();
    if (auto n = kr_cast<NSNumber>(value)) return n->doubleValue();
    if (auto s = kr_cast<NSString>(value)) return s->doubleValue();
    return 0;
}

void NSCell::setIntegerValue(NSInteger value) { setObjectValue(NSNumber::numberWithInteger(value)); }
void NSCell::setFloatValue(float value) { setObjectValue(NSNumber::numberWithFloat(value)); }
void NSCell::setDoubleValue(double value) { setObjectValue(NSNumber::numberWithDouble(value)); }

void NSCell::setImage(const Ref<NSImage> &image) {
    mImage = image;
    if (image && mType != NSImageCellType && !hasValidObjectValue()) mType = NSImageCellType;
    changed();
}

// -- State -------------------------------------------------------------------------------

void NSCell::setState(NSInteger state) {
    if (state < 0) state = mAllowsMixedState ? NSMixedState : NSOnState;
    else if (state > 0) state = NSOnState;
    mState = state;
    changed();
}

NSInteger NSCell::nextState() const {
    if (mState == NSOffState) return NSOnState;
    if (mState == NSOnState && mAllowsMixedState) return NSMixedState;
    return NSOffState;
}

void NSCell::setEnabled(bool flag) {
    mEnabled = flag;
    changed();
}

void NSCell::setHighlighted(bool flag) {
    if (mHighlighted == flag) return;
    mHighlighted = flag;
    changed();
}

NSInteger NSCell::sendActionOn(NSInteger mask) {
    NSInteger old = mActionMask;
    mActionMask = mask;
    return old;
}

Ref<NSFont> NSCell::font() const {
    if (mFont) return mFont;
    CGFloat size = mControlSize == NSRegularControlSize ? 13 : mControlSize == NSSmallControlSize ? 11 : 9;
    return NSFont::systemFontOfSize(size);
}

void NSCell::changed() {
    if (NSView *view = mControlView.get()) view->setNeedsDisplay(true);
}

// -- Geometry ------------------------------------------------------------------------------

NSSize NSCell::cellSize() const {
    NSSize text = kr::look::textSize(title(), font());
    NSSize size{std::ceil(text.width) + 4, std::ceil(text.height) + 2};
    if (mImage && mType == NSImageCellType) size = mImage->size();
    if (mBordered || mBezeled) size.width += 6, size.height += 6;
    return size;
}

NSRect NSCell::drawingRectForBounds(NSRect bounds) const {
    return (mBordered || mBezeled) ? NSInsetRect(bounds, 3, 3) : NSInsetRect(bounds, 2, 0);
}

NSRect NSCell::titleRectForBounds(NSRect bounds) const { return drawingRectForBounds(bounds); }
NSRect NSCell::imageRectForBounds(NSRect bounds) const { return drawingRectForBounds(bounds); }

// -- Drawing -------------------------------------------------------------------------------

void NSCell::drawWithFrame(NSRect frame, NSView *view) {
    if (mBezeled) kr::look::drawBezel(frame, 2, kr::look::grey(1), kr::look::grey(0.6f));
    else if (mBordered) kr::look::drawBezel(frame, 0, kr::look::grey(1), kr::look::grey(0.3f));
    drawInteriorWithFrame(frame, view);
}

void NSCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    if (mType == NSImageCellType && mImage) {
        NSRect r = imageRectForBounds(frame);
        NSSize s = mImage->size();
        NSRect target{{std::floor(NSMidX(r) - s.width / 2), std::floor(NSMidY(r) - s.height / 2)}, s};
        mImage->drawInRect(target, NSZeroRect, NSCompositeSourceOver, mEnabled ? 1 : 0.5f);
        return;
    }
    drawTitle(title(), titleRectForBounds(frame), view);
}

void NSCell::drawTitle(const Ref<NSString> &text, NSRect rect, NSView *view) {
    if (mWraps) {
        kr::look::drawTextBlock(text, rect, font(), mEnabled ? textColor() : kr::look::disabledText(), mAlignment);
        return;
    }
    kr::look::drawTextLine(text, rect, font(), mEnabled ? textColor() : kr::look::disabledText(), mAlignment,
                           view && view->isFlipped());
}

Ref<NSColor> NSCell::textColor() const { return NSColor::controlTextColor(); }

void NSCell::highlight(bool flag, NSRect, NSView *view) {
    setHighlighted(flag);
    if (view) view->displayIfNeeded();
}

// -- Tracking ------------------------------------------------------------------------------

bool NSCell::trackMouse(NSEvent *event, NSRect cellFrame, NSView *view, bool untilMouseUp) {
    Ref<NSCell> keep(this);
    Ref<NSView> keepView(view);
    NSPoint last = view->convertPoint(event->locationInWindow(), nullptr);
    if (!startTrackingAt(last, view)) return false;
    auto *control = kr_cast<NSControl>(static_cast<NSObject *>(view));
    auto send = [&] { if (control) control->sendAction(action(), target()); };
    bool periodic = (mActionMask & KRActionOnPeriodic) != 0;
    bool inside = view->mouse(last, cellFrame);
    setHighlighted(inside);
    if (mActionMask & KRActionOnMouseDown) send();
    if (periodic) NSEvent::startPeriodicEventsAfterDelay(0.4, 0.075);
    NSEventMask mask = NSLeftMouseUpMask | NSLeftMouseDraggedMask | (periodic ? NSPeriodicMask : 0);
    bool result = false;
    for (;;) {
        Ref<NSEvent> e = NSApplication::sharedApplication()->nextEventMatchingMask(mask, KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
        if (!e) break;
        if (e->type() == NSPeriodic) {
            if (inside) send();
            continue;
        }
        NSPoint now = view->convertPoint(e->locationInWindow(), nullptr);
        inside = view->mouse(now, cellFrame);
        if (e->type() == NSLeftMouseUp) {
            stopTracking(last, now, view, true);
            result = inside;
            break;
        }
        setHighlighted(inside);
        if (!untilMouseUp && !inside) {
            stopTracking(last, now, view, false);
            break;
        }
        if (!continueTracking(last, now, view)) break;
        if (inside && (mActionMask & KRActionOnMouseDragged)) send();
        last = now;
    }
    if (periodic) NSEvent::stopPeriodicEvents();
    setHighlighted(false);
    return result;
}

id NSCell::copyWithZone(void *) const {
    id copy = getClass()->createInstance();
    auto *c = kr_cast<NSCell>(copy.get());
    if (!c) return NSObject::copyWithZone(nullptr);
    c->mType = mType;
    c->mObjectValue = mObjectValue;
    c->mImage = mImage;
    c->mState = mState;
    c->mAllowsMixedState = mAllowsMixedState;
    c->mEnabled = mEnabled;
    c->mBordered = mBordered;
    c->mBezeled = mBezeled;
    c->mEditable = mEditable;
    c->mSelectable = mSelectable;
    c->mActionMask = mActionMask;
    c->mFont = mFont;
    c->mAlignment = mAlignment;
    c->mLineBreakMode = mLineBreakMode;
    c->mControlSize = mControlSize;
    c->mTag = mTag;
    c->mRepresentedObject = mRepresentedObject;
    c->mFormatter = mFormatter;
    return copy;
}

id NSActionCell::copyWithZone(void *zone) const {
    id copy = NSCell::copyWithZone(zone);
    if (auto *c = kr_cast<NSActionCell>(copy.get())) {
        c->mTarget = mTarget;
        c->mAction = mAction;
    }
    return copy;
}

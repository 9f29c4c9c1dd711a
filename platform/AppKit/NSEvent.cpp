#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/KRMouseButtons.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/Foundation/NSTimer.h"

#include <cmath>

KR_DEFINE_CLASS(NSEvent, NSObject)

namespace {
NSPoint gMouseLocation{};
unsigned long gModifierFlags = 0;
Ref<NSTimer> gPeriodicTimer;

}  // namespace

// Events are built by the factories below, which fill the private fields.
#define KR_EVENT_BASE(e)               \
    e->mType = type;                   \
    e->mLocation = location;           \
    e->mModifierFlags = modifierFlags; \
    e->mTimestamp = timestamp;         \
    e->mWindowNumber = windowNumber

Ref<NSEvent> NSEvent::mouseEventWithType(NSEventType type, NSPoint location, unsigned long modifierFlags,
                                         NSTimeInterval timestamp, NSInteger windowNumber, NSGraphicsContext *,
                                         NSInteger eventNumber, NSInteger clickCount, float pressure) {
    auto e = makeRef<NSEvent>();
    KR_EVENT_BASE(e);
    e->mEventNumber = eventNumber;
    e->mClickCount = clickCount;
    e->mPressure = pressure;
    gModifierFlags = modifierFlags;
    return e;
}

Ref<NSEvent> NSEvent::keyEventWithType(NSEventType type, NSPoint location, unsigned long modifierFlags,
                                       NSTimeInterval timestamp, NSInteger windowNumber, NSGraphicsContext *,
                                       const Ref<NSString> &characters,
                                       const Ref<NSString> &charactersIgnoringModifiers, bool isARepeat,
                                       unsigned short keyCode) {
    auto e = makeRef<NSEvent>();
    KR_EVENT_BASE(e);
    e->mCharacters = characters ? characters : ""_ns;
    e->mCharactersIgnoringModifiers = charactersIgnoringModifiers ? charactersIgnoringModifiers : e->mCharacters;
    e->mIsARepeat = isARepeat;
    e->mKeyCode = keyCode;
    gModifierFlags = modifierFlags;
    return e;
}

Ref<NSEvent> NSEvent::enterExitEventWithType(NSEventType type, NSPoint location, unsigned long modifierFlags,
                                             NSTimeInterval timestamp, NSInteger windowNumber, NSGraphicsContext *,
                                             NSInteger eventNumber, NSInteger trackingNumber, void *userData) {
    auto e = makeRef<NSEvent>();
    KR_EVENT_BASE(e);
    e->mEventNumber = eventNumber;
    e->mTrackingNumber = trackingNumber;
    e->mUserData = userData;
    return e;
}

Ref<NSEvent> NSEvent::otherEventWithType(NSEventType type, NSPoint location, unsigned long modifierFlags,
                                         NSTimeInterval timestamp, NSInteger windowNumber, NSGraphicsContext *,
                                         short subtype, NSInteger data1, NSInteger data2) {
    auto e = makeRef<NSEvent>();
    KR_EVENT_BASE(e);
    e->mSubtype = subtype;
    e->mData1 = data1;
    e->mData2 = data2;
    return e;
}

Ref<NSEvent> NSEvent::scrollWheelEventWithLocation(NSPoint location, unsigned long modifierFlags,
                                                   NSTimeInterval timestamp, NSInteger windowNumber, CGFloat deltaX,
                                                   CGFloat deltaY) {
    NSEventType type = NSScrollWheel;
    auto e = makeRef<NSEvent>();
    KR_EVENT_BASE(e);
    e->mDeltaX = deltaX;
    e->mDeltaY = deltaY;
    return e;
}
Ref<NSEvent> NSEvent::preciseScrollWheelEventWithLocation(NSPoint location, unsigned long modifierFlags,
                                                          NSTimeInterval timestamp, NSInteger windowNumber,
                                                          CGFloat deltaX, CGFloat deltaY) {
    auto e = scrollWheelEventWithLocation(location, modifierFlags, timestamp, windowNumber, deltaX, deltaY);
    e->mPreciseDeltas = true;
    return e;
}
Ref<NSEvent> NSEvent::gestureEventWithType(NSEventType type, NSPoint location, unsigned long modifierFlags,
                                           NSTimeInterval timestamp, NSInteger windowNumber, CGFloat magnification,
                                           CGFloat rotation, CGFloat deltaX, CGFloat deltaY) {
    auto e = makeRef<NSEvent>();
    KR_EVENT_BASE(e);
    e->mMagnification = magnification;
    e->mRotation = rotation;
    e->mDeltaX = deltaX;
    e->mDeltaY = deltaY;
    return e;
}
Ref<NSEvent> NSEvent::touchEventWithLocation(NSPoint location, unsigned long modifierFlags, NSTimeInterval timestamp,
                                             NSInteger windowNumber, std::vector<Ref<NSTouch>> touches) {
    auto e = makeRef<NSEvent>();
    const NSEventType type = NSEventTypeGesture;
    KR_EVENT_BASE(e);
    e->mTouches = std::move(touches);
    return e;
}
#undef KR_EVENT_BASE

std::vector<Ref<NSTouch>> NSEvent::touchesMatchingPhase(unsigned phase, const NSView *) const {
    std::vector<Ref<NSTouch>> matching;
    for (const Ref<NSTouch> &t : mTouches)
        if (t && (t->phase() & phase)) matching.push_back(t);
    return matching;
}

KR_DEFINE_CLASS(NSTouch, NSObject)

Ref<NSTouch> NSTouch::touchWithIdentity(const id &identity, NSTouchPhase phase, NSPoint position, bool resting) {
    auto t = makeRef<NSTouch>();
    t->mIdentity = identity;
    t->mPhase = phase;
    t->mNormalizedPosition = NSMakePoint(std::isfinite(position.x) ? position.x : 0,
                                         std::isfinite(position.y) ? position.y : 0);
    t->mResting = resting;
    return t;
}

Ref<NSEvent> NSEvent::eventWithLocation(NSPoint location, NSInteger windowNumber) const {
    auto e = makeRef<NSEvent>();
    e->mType = mType;
    e->mTimestamp = mTimestamp;
    e->mModifierFlags = mModifierFlags;
    e->mLocation = location;
    e->mWindowNumber = windowNumber;
    e->mCharacters = mCharacters;
    e->mCharactersIgnoringModifiers = mCharactersIgnoringModifiers;
    e->mKeyCode = mKeyCode;
    e->mIsARepeat = mIsARepeat;
    e->mEventNumber = mEventNumber;
    e->mClickCount = mClickCount;
    e->mPressure = mPressure;
    e->mDeltaX = mDeltaX;
    e->mDeltaY = mDeltaY;
    e->mMagnification = mMagnification;
    e->mRotation = mRotation;
    e->mTrackingNumber = mTrackingNumber;
    e->mUserData = mUserData;
    e->mSubtype = mSubtype;
    e->mData1 = mData1;
    e->mData2 = mData2;
    e->mPreciseDeltas = mPreciseDeltas;
    e->mTouches = mTouches;
    return e;
}

NSWindow *NSEvent::window() const {
    return NSApp && mWindowNumber ? NSApp->windowWithWindowNumber(mWindowNumber) : nullptr;
}

NSInteger NSEvent::buttonNumber() const {
    switch (mType) {
    case NSRightMouseDown:
    case NSRightMouseUp:
    case NSRightMouseDragged: return 1;
    case NSOtherMouseDown:
    case NSOtherMouseUp:
    case NSOtherMouseDragged: return 2;
    default: return 0;
    }
}

Ref<NSString> NSEvent::description() const {
    return NSString::stringWithFormat("NSEvent: type=%u loc=(%g,%g) flags=0x%lx win=%ld chars=\"%@\" keyCode=%u",
                                      static_cast<unsigned>(mType), mLocation.x, mLocation.y, mModifierFlags,
                                      mWindowNumber, mCharacters, static_cast<unsigned>(mKeyCode));
}

void NSEvent::startPeriodicEventsAfterDelay(NSTimeInterval delay, NSTimeInterval period) {
    stopPeriodicEvents();
    gPeriodicTimer = NSTimer::timerWithTimeInterval(period, true, [](NSTimer *) {
        if (!NSApp) return;
        NSApp->postEvent(NSEvent::otherEventWithType(NSPeriodic, NSEvent::mouseLocation(), 0,
                                                     KRClock::current().now(), 0, nullptr, 0, 0, 0),
                         false);
    });
    gPeriodicTimer->setFireTime(KRClock::current().now() + delay);
    NSRunLoop::currentRunLoop()->addTimer(gPeriodicTimer.get(), NSRunLoopCommonModes);
}

void NSEvent::stopPeriodicEvents() {
    if (gPeriodicTimer) gPeriodicTimer->invalidate();
    gPeriodicTimer = nullptr;
}

NSPoint NSEvent::mouseLocation() { return gMouseLocation; }
NSUInteger NSEvent::pressedMouseButtons() { return KRWindowServer::shared()->pressedMouseButtons(); }
bool KRKeyIsDown(unsigned short keyCode) { return KRWindowServer::shared()->keyIsDown(keyCode); }
bool StillDown() { return (NSEvent::pressedMouseButtons() & 1) != 0; }
uint32_t GetDblTime() { return uint32_t(std::lround(NSEvent::doubleClickInterval() * 60)); }
unsigned long NSEvent::modifierFlagsNow() { return gModifierFlags; }

// The backends record the mouse here as events arrive.
void KRSetMouseLocation(NSPoint screenPoint) { gMouseLocation = screenPoint; }

std::vector<Ref<NSString>> KRSplitTypedText(const Ref<NSString> &text) {
    std::vector<Ref<NSString>> keys;
    if (!text) return keys;
    const std::u16string &units = text->utf16();
    for (size_t i = 0; i < units.size(); ++i) {
        size_t n = ((units[i] & 0xFC00) == 0xD800 && i + 1 < units.size()) ? 2 : 1;
        keys.push_back(NSString::stringWithUTF16(units.substr(i, n)));
        i += n - 1;
    }
    return keys;
}

Ref<NSEvent> KRNextTrackingEvent(NSEventMask extra) {
    return NSApplication::sharedApplication()->nextEventMatchingMask(
        NSLeftMouseUpMask | NSLeftMouseDraggedMask | extra, KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
}

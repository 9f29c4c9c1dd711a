// NSEvent: one input event (mouse, key, scroll wheel, application-defined,
// periodic). Events are immutable values made by the display backends, the
// tests' event scripts or the program (postEvent).
#pragma once

#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <vector>

class NSWindow;
class NSGraphicsContext;

enum NSEventType : unsigned {
    NSLeftMouseDown = 1,
    NSLeftMouseUp = 2,
    NSRightMouseDown = 3,
    NSRightMouseUp = 4,
    NSMouseMoved = 5,
    NSLeftMouseDragged = 6,
    NSRightMouseDragged = 7,
    NSMouseEntered = 8,
    NSMouseExited = 9,
    NSKeyDown = 10,
    NSKeyUp = 11,
    NSFlagsChanged = 12,
    NSAppKitDefined = 13,
    NSSystemDefined = 14,
    NSApplicationDefined = 15,
    NSPeriodic = 16,
    NSCursorUpdate = 17,
    // Touchpad gestures: a begin-gesture event, the gesture's events (rotate,
    // magnify, swipe), an end-gesture event.
    NSEventTypeRotate = 18,
    NSEventTypeBeginGesture = 19,
    NSEventTypeEndGesture = 20,
    NSScrollWheel = 22,
    NSOtherMouseDown = 25,
    NSOtherMouseUp = 26,
    NSOtherMouseDragged = 27,
    // Raw touches of an indirect touch device (a touchpad): one event per
    // change, carrying every finger on the device with its phase.
    NSEventTypeGesture = 29,
    NSEventTypeMagnify = 30,
    NSEventTypeSwipe = 31,
};

// Subtypes of NSAppKitDefined events: the application was deactivated
// (posted when it resigns active, for loops that run their own events).
enum : short {
    NSApplicationDeactivatedEventType = 2,
};

using NSEventMask = unsigned long long;
constexpr NSEventMask NSEventMaskFromType(NSEventType type) { return 1ULL << type; }
inline constexpr NSEventMask NSLeftMouseDownMask = 1ULL << NSLeftMouseDown;
inline constexpr NSEventMask NSLeftMouseUpMask = 1ULL << NSLeftMouseUp;
inline constexpr NSEventMask NSRightMouseDownMask = 1ULL << NSRightMouseDown;
inline constexpr NSEventMask NSRightMouseUpMask = 1ULL << NSRightMouseUp;
inline constexpr NSEventMask NSMouseMovedMask = 1ULL << NSMouseMoved;
inline constexpr NSEventMask NSLeftMouseDraggedMask = 1ULL << NSLeftMouseDragged;
inline constexpr NSEventMask NSRightMouseDraggedMask = 1ULL << NSRightMouseDragged;
inline constexpr NSEventMask NSMouseEnteredMask = 1ULL << NSMouseEntered;
inline constexpr NSEventMask NSMouseExitedMask = 1ULL << NSMouseExited;
inline constexpr NSEventMask NSKeyDownMask = 1ULL << NSKeyDown;
inline constexpr NSEventMask NSKeyUpMask = 1ULL << NSKeyUp;
inline constexpr NSEventMask NSFlagsChangedMask = 1ULL << NSFlagsChanged;
inline constexpr NSEventMask NSAppKitDefinedMask = 1ULL << NSAppKitDefined;
inline constexpr NSEventMask NSSystemDefinedMask = 1ULL << NSSystemDefined;
inline constexpr NSEventMask NSApplicationDefinedMask = 1ULL << NSApplicationDefined;
inline constexpr NSEventMask NSPeriodicMask = 1ULL << NSPeriodic;
inline constexpr NSEventMask NSCursorUpdateMask = 1ULL << NSCursorUpdate;
inline constexpr NSEventMask NSScrollWheelMask = 1ULL << NSScrollWheel;
inline constexpr NSEventMask NSEventMaskRotate = 1ULL << NSEventTypeRotate;
inline constexpr NSEventMask NSEventMaskBeginGesture = 1ULL << NSEventTypeBeginGesture;
inline constexpr NSEventMask NSEventMaskEndGesture = 1ULL << NSEventTypeEndGesture;
inline constexpr NSEventMask NSEventMaskMagnify = 1ULL << NSEventTypeMagnify;
inline constexpr NSEventMask NSEventMaskSwipe = 1ULL << NSEventTypeSwipe;
inline constexpr NSEventMask NSEventMaskGesture = 1ULL << NSEventTypeGesture;
inline constexpr NSEventMask KRGestureEventMask =
    NSEventMaskRotate | NSEventMaskBeginGesture | NSEventMaskEndGesture | NSEventMaskMagnify | NSEventMaskSwipe;
inline constexpr NSEventMask NSAnyEventMask = ~0ULL;
// Events that carry user input (what a modal loop refuses for other windows).
inline constexpr NSEventMask KRUserInputEventMask =
    NSLeftMouseDownMask | NSLeftMouseUpMask | NSRightMouseDownMask | NSRightMouseUpMask | NSMouseMovedMask |
    NSLeftMouseDraggedMask | NSRightMouseDraggedMask | NSKeyDownMask | NSKeyUpMask | NSFlagsChangedMask |
    NSScrollWheelMask | NSMouseEnteredMask | NSMouseExitedMask | KRGestureEventMask | NSEventMaskGesture;

// Modifier flags.
enum : unsigned long {
    NSAlphaShiftKeyMask = 1UL << 16,
    NSShiftKeyMask = 1UL << 17,
    NSControlKeyMask = 1UL << 18,
    NSAlternateKeyMask = 1UL << 19,
    NSCommandKeyMask = 1UL << 20,
    NSNumericPadKeyMask = 1UL << 21,
    NSHelpKeyMask = 1UL << 22,
    NSFunctionKeyMask = 1UL << 23,
    NSDeviceIndependentModifierFlagsMask = 0xffff0000UL,
};

// Characters of the special keys (as in `characters`).
enum : unichar {
    NSEnterCharacter = 0x0003,
    NSBackspaceCharacter = 0x0008,
    NSTabCharacter = 0x0009,
    NSNewlineCharacter = 0x000a,
    NSCarriageReturnCharacter = 0x000d,
    KREscapeCharacter = 0x001b,
    NSBackTabCharacter = 0x0019,
    NSDeleteCharacter = 0x007f,
    NSUpArrowFunctionKey = 0xF700,
    NSDownArrowFunctionKey = 0xF701,
    NSLeftArrowFunctionKey = 0xF702,
    NSRightArrowFunctionKey = 0xF703,
    NSDeleteFunctionKey = 0xF728,
    NSHomeFunctionKey = 0xF729,
    NSEndFunctionKey = 0xF72B,
    NSPageUpFunctionKey = 0xF72C,
    NSPageDownFunctionKey = 0xF72D,
};

// Key codes of the old keyboard layout for the keys the kit itself reads.
enum : unsigned short {
    KRKeyCodeReturn = 36,
    KRKeyCodeTab = 48,
    KRKeyCodeSpace = 49,
    KRKeyCodeDelete = 51,  // backspace
    KRKeyCodeEscape = 53,
    KRKeyCodeForwardDelete = 117,
    KRKeyCodeHome = 115,
    KRKeyCodeEnd = 119,
    KRKeyCodePageUp = 116,
    KRKeyCodePageDown = 121,
    KRKeyCodeLeftArrow = 123,
    KRKeyCodeRightArrow = 124,
    KRKeyCodeDownArrow = 125,
    KRKeyCodeUpArrow = 126,
};

// The phases of a touch, as bits (a phase mask matches several).
enum NSTouchPhase : unsigned {
    NSTouchPhaseBegan = 1U << 0,
    NSTouchPhaseMoved = 1U << 1,
    NSTouchPhaseStationary = 1U << 2,
    NSTouchPhaseEnded = 1U << 3,
    NSTouchPhaseCancelled = 1U << 4,
    NSTouchPhaseTouching = NSTouchPhaseBegan | NSTouchPhaseMoved | NSTouchPhaseStationary,
    NSTouchPhaseAny = ~0U,
};

// One finger on an indirect touch device: the same identity from the touch's
// begin to its end, its phase in the event that carries it, and its position
// on the device (0 to 1 on both axes, y up). Immutable.
class NSTouch : public NSObject {
    KR_DECLARE_CLASS(NSTouch, NSObject)
public:
    NSTouch() = default;
    // Non-finite coordinates become 0 (a device never reports them).
    static Ref<NSTouch> touchWithIdentity(const id &identity, NSTouchPhase phase, NSPoint normalizedPosition,
                                          bool resting = false);
    id identity() const { return mIdentity; }
    NSTouchPhase phase() const { return mPhase; }
    NSPoint normalizedPosition() const { return mNormalizedPosition; }
    bool isResting() const { return mResting; }

private:
    id mIdentity;
    NSTouchPhase mPhase = NSTouchPhaseBegan;
    NSPoint mNormalizedPosition = NSZeroPoint;
    bool mResting = false;
};

class NSEvent : public NSObject {
    KR_DECLARE_CLASS(NSEvent, NSObject)
public:
    NSEvent() = default;

    static Ref<NSEvent> mouseEventWithType(NSEventType type, NSPoint location, unsigned long modifierFlags,
                                           NSTimeInterval timestamp, NSInteger windowNumber,
                                           NSGraphicsContext *context, NSInteger eventNumber, NSInteger clickCount,
                                           float pressure);
    static Ref<NSEvent> keyEventWithType(NSEventType type, NSPoint location, unsigned long modifierFlags,
                                         NSTimeInterval timestamp, NSInteger windowNumber, NSGraphicsContext *context,
                                         const Ref<NSString> &characters,
                                         const Ref<NSString> &charactersIgnoringModifiers, bool isARepeat,
                                         unsigned short keyCode);
    static Ref<NSEvent> enterExitEventWithType(NSEventType type, NSPoint location, unsigned long modifierFlags,
                                               NSTimeInterval timestamp, NSInteger windowNumber,
                                               NSGraphicsContext *context, NSInteger eventNumber,
                                               NSInteger trackingNumber, void *userData);
    static Ref<NSEvent> otherEventWithType(NSEventType type, NSPoint location, unsigned long modifierFlags,
                                           NSTimeInterval timestamp, NSInteger windowNumber,
                                           NSGraphicsContext *context, short subtype, NSInteger data1,
                                           NSInteger data2);
    // A scroll-wheel event (deltas in lines, y positive away from the user).
    static Ref<NSEvent> scrollWheelEventWithLocation(NSPoint location, unsigned long modifierFlags,
                                                     NSTimeInterval timestamp, NSInteger windowNumber,
                                                     CGFloat deltaX, CGFloat deltaY);

    // A touchpad gesture event (NSEventTypeBeginGesture, ...EndGesture,
    // ...Magnify, ...Rotate, ...Swipe). magnification: the change of scale
    // since the last event (0.1: ten per cent larger); rotation: degrees,
    // counter-clockwise positive; a swipe's deltas are +1 or -1 on one axis:
    // deltaX +1 when the fingers move right, -1 left; deltaY +1 when they
    // move down, -1 up.
    static Ref<NSEvent> gestureEventWithType(NSEventType type, NSPoint location, unsigned long modifierFlags,
                                             NSTimeInterval timestamp, NSInteger windowNumber,
                                             CGFloat magnification, CGFloat rotation, CGFloat deltaX,
                                             CGFloat deltaY);
    // A touch event (NSEventTypeGesture) with every finger on the device.
    static Ref<NSEvent> touchEventWithLocation(NSPoint location, unsigned long modifierFlags,
                                               NSTimeInterval timestamp, NSInteger windowNumber,
                                               std::vector<Ref<NSTouch>> touches);
    // The rotation a view takes for a deliberate turn, in degrees.
    static CGFloat standardRotationThreshold() { return 30; }

    // Periodic events (NSPeriodic) posted into the application's queue every
    // `period` seconds after `delay`, for tracking loops.
    static void startPeriodicEventsAfterDelay(NSTimeInterval delay, NSTimeInterval period);
    static void stopPeriodicEvents();
    // The mouse position in screen coordinates, as last seen by the kit.
    static NSPoint mouseLocation();
    // The modifier keys held, as last seen by the kit.
    static unsigned long modifierFlagsNow();
    // The mouse buttons held now, as the display knows them: bit 0 the left
    // button, bit 1 the right, bit 2 the middle one.
    static NSUInteger pressedMouseButtons();
    static NSTimeInterval doubleClickInterval() { return 0.5; }

    NSEventType type() const { return mType; }
    NSTimeInterval timestamp() const { return mTimestamp; }
    unsigned long modifierFlags() const { return mModifierFlags; }
    // In the window's base coordinates (screen coordinates without a window).
    NSPoint locationInWindow() const { return mLocation; }
    NSInteger windowNumber() const { return mWindowNumber; }
    // The window of windowNumber (nil when it is gone or there is none).
    NSWindow *window() const;
    // Key events.
    Ref<NSString> characters() const { return mCharacters; }
    Ref<NSString> charactersIgnoringModifiers() const { return mCharactersIgnoringModifiers; }
    unsigned short keyCode() const { return mKeyCode; }
    bool isARepeat() const { return mIsARepeat; }
    // Mouse events.
    NSInteger eventNumber() const { return mEventNumber; }
    NSInteger clickCount() const { return mClickCount; }
    NSInteger buttonNumber() const;
    float pressure() const { return mPressure; }
    CGFloat deltaX() const { return mDeltaX; }
    CGFloat deltaY() const { return mDeltaY; }
    CGFloat deltaZ() const { return 0; }
    // Gesture events.
    CGFloat magnification() const { return mMagnification; }
    float rotation() const { return static_cast<float>(mRotation); }
    // Touch events: the touches in one of the phases of the mask. A touch
    // event reaches only the view that took its sequence's first touch, so
    // every touch of the event is that view's (`view` is not consulted).
    std::vector<Ref<NSTouch>> touchesMatchingPhase(unsigned phase, const class NSView *view) const;
    const std::vector<Ref<NSTouch>> &allTouches() const { return mTouches; }
    // Entered/exited events.
    NSInteger trackingNumber() const { return mTrackingNumber; }
    void *userData() const { return mUserData; }
    // Application-defined and periodic events.
    short subtype() const { return mSubtype; }
    NSInteger data1() const { return mData1; }
    NSInteger data2() const { return mData2; }

    Ref<NSString> description() const override;

    // For the kit: the same event with another location and window.
    Ref<NSEvent> eventWithLocation(NSPoint location, NSInteger windowNumber) const;

    // Scroll-wheel events of devices that measure in points (touch pads):
    // scrollingDelta is in points then, in lines otherwise (as delta).
    static Ref<NSEvent> preciseScrollWheelEventWithLocation(NSPoint location, unsigned long modifierFlags,
                                                            NSTimeInterval timestamp, NSInteger windowNumber,
                                                            CGFloat deltaX, CGFloat deltaY);
    bool hasPreciseScrollingDeltas() const { return mPreciseDeltas; }
    CGFloat scrollingDeltaX() const { return mDeltaX; }
    CGFloat scrollingDeltaY() const { return mDeltaY; }

private:
    NSEventType mType = NSApplicationDefined;
    NSTimeInterval mTimestamp = 0;
    unsigned long mModifierFlags = 0;
    NSPoint mLocation{};
    NSInteger mWindowNumber = 0;
    Ref<NSString> mCharacters;
    Ref<NSString> mCharactersIgnoringModifiers;
    unsigned short mKeyCode = 0;
    bool mIsARepeat = false;
    NSInteger mEventNumber = 0;
    NSInteger mClickCount = 0;
    float mPressure = 0;
    CGFloat mDeltaX = 0, mDeltaY = 0;
    CGFloat mMagnification = 0, mRotation = 0;
    NSInteger mTrackingNumber = 0;
    void *mUserData = nullptr;
    short mSubtype = 0;
    NSInteger mData1 = 0, mData2 = 0;
    bool mPreciseDeltas = false;
    std::vector<Ref<NSTouch>> mTouches;
};

// Whether the event is one of a touchpad gesture.
inline bool KRIsGestureEvent(const NSEvent *event) {
    return event && ((1ULL << event->type()) & KRGestureEventMask) != 0;
}

// The event's mask bit.
inline NSEventMask KREventMaskForEvent(const NSEvent *event) { return event ? NSEventMaskFromType(event->type()) : 0; }

// For tracking loops: the next left-mouse drag or release (or an event of
// `extra`) in NSEventTrackingRunLoopMode, taken from the queue; waits as long
// as it takes.
Ref<NSEvent> KRNextTrackingEvent(NSEventMask extra = 0);

// Whether the key of an old-layout key code (KRKeyCode...) is held now, as
// the display knows it.
bool KRKeyIsDown(unsigned short keyCode);

// For the display backends: the mouse position in screen coordinates.
void KRSetMouseLocation(NSPoint screenPoint);

// For the display backends: typed text as one string per key (a surrogate
// pair stays together).
std::vector<Ref<NSString>> KRSplitTypedText(const Ref<NSString> &text);

// Raw touches of the real display's indirect touch devices (touchpads),
// turned into the kit's touch events (NSEventTypeGesture).
//
// SDL sends one finger event per change (SDL_FINGERDOWN, ...MOTION, ...UP);
// a kit touch event carries every finger on the device. The tracker keeps
// the fingers down on each device and answers, per SDL event, the touches
// of the kit event to post: the event's own finger in its phase (began,
// moved, ended), the device's other fingers stationary. A finger's identity
// is its SDL finger id (an NSNumber), its position SDL's normalised one with
// y turned up (the kit's touches count from the device's bottom edge),
// clamped to 0...1. SDL 2 reports no cancelled touch, so none is made here.
//
// Only indirect devices (absolute or relative) give touches: a touch screen
// keeps SDL's own handling (its pointer emulation and multi-finger gesture).
#pragma once

#include "platform/AppKit/NSEvent.h"

#include <SDL.h>

#include <cstddef>
#include <map>
#include <vector>

// The most fingers followed on one device; further fingers are left out
// until one lifts.
inline constexpr size_t kKRMaxTouchFingers = 10;

// Whether a device of the type gives the kit raw touches.
bool KRTouchDeviceGivesTouches(SDL_TouchDeviceType type);

class KRFingerTracker {
public:
    // The touches of the kit event for one SDL finger event; none for one
    // that changes nothing the kit knows of (a move or lift of a finger that
    // is not down, a finger beyond kKRMaxTouchFingers, another event type).
    // A down of a finger already down is a move.
    std::vector<Ref<NSTouch>> fingerEvent(const SDL_TouchFingerEvent &event);
    // The fingers down on a device now.
    size_t fingersDown(SDL_TouchID device) const;

private:
    struct Finger {
        SDL_FingerID id;
        NSPoint position;
    };
    std::map<SDL_TouchID, std::vector<Finger>> mDown;
};

// For the real-display tests: the SDL display takes the device for one of
// the type (SDL knows only the devices it found; events pushed into its
// queue name devices of the test's own). SDL_TOUCH_DEVICE_INVALID forgets
// the declaration. NO without the SDL display.
bool KRSDLDeclareTouchDevice(SDL_TouchID device, SDL_TouchDeviceType type);

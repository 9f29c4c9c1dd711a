// Touchpad and touch-screen gestures on the real display, turned into the
// kit's gesture events (NSEventTypeBeginGesture ... NSEventTypeEndGesture).
//
// Two sources feed it: the X server's touchpad gestures (XInput 2.4 pinch
// and swipe, read through libXi on a connection of the kit's own), and SDL's
// multi-finger gesture of touch screens (SDL_MULTIGESTURE). Wayland offers
// neither to SDL 2 programs, so there the kit sees no gestures.
//
// The reader keeps the state of the gesture under way and answers, per
// source event, the kit events to post:
// - a pinch's begin and end become a begin and an end of gesture; each of its
//   updates a magnify event (the scale's change since the last update: 0.1 is
//   ten per cent larger) and a rotate event (degrees, counter-clockwise
//   positive; the X server counts clockwise), each only when it changed;
// - a swipe becomes one swipe event at its end, on the axis the fingers
//   moved furthest along, once they moved kKRSwipeMinimumDistance pixels:
//   deltaX +1 when they moved right, -1 left; deltaY +1 down, -1 up; a
//   cancelled swipe makes none;
// - SDL's gesture begins at its first event and ends when a finger lifts.
#pragma once

#include "platform/AppKit/NSEvent.h"

#include <SDL.h>
#include <X11/extensions/XInput2.h>

#include <vector>

inline constexpr double kKRSwipeMinimumDistance = 20;

// One kit event to post: its kind, where (pixels of the window, y down from
// its top-left corner; X's window id, 0 for SDL's gestures) and its values.
struct KRGestureStep {
    NSEventType type;
    unsigned long xWindow = 0;
    double x = 0, y = 0;
    CGFloat magnification = 0, rotation = 0, deltaX = 0, deltaY = 0;
};

class KRGestureReader {
public:
    // XInput 2.4 gesture events (evtype XI_GesturePinch... / XI_GestureSwipe...).
    std::vector<KRGestureStep> pinch(const XIGesturePinchEvent &event);
    std::vector<KRGestureStep> swipe(const XIGestureSwipeEvent &event);
    // SDL's gesture, at a point of the window under the pointer (pixels).
    std::vector<KRGestureStep> multiGesture(const SDL_MultiGestureEvent &event, double x, double y);
    std::vector<KRGestureStep> fingerUp();
    bool inGesture() const { return mPinching || mSwiping || mMulti; }

private:
    bool mPinching = false;
    double mScale = 1;
    bool mSwiping = false;
    double mSwipeX = 0, mSwipeY = 0;
    bool mMulti = false;
    double mMultiX = 0, mMultiY = 0;
};

// For the real-display tests: an XInput gesture event or an SDL gesture
// handed to the SDL display as if the X server or SDL had sent it (the
// event's window is the kit window's X window). NO without the SDL display.
bool KRSDLFeedPinch(NSWindow *window, XIGesturePinchEvent event);
bool KRSDLFeedSwipe(NSWindow *window, XIGestureSwipeEvent event);
bool KRSDLPushMultiGesture(float dTheta, float dDist, Uint16 fingers);
bool KRSDLPushFingerUp();
// The X window of a kit window on the SDL display (0: none), and the
// display's own X connection for touchpad gestures (nil when it listens to
// none: no X server, or one without XInput 2.4).
unsigned long KRSDLXWindow(NSWindow *window);
Display *KRSDLGestureConnection();

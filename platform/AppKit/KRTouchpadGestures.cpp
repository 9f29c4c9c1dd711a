#include "platform/AppKit/KRTouchpadGestures.h"

#include <cmath>

namespace {

KRGestureStep step(NSEventType type, unsigned long window, double x, double y) {
    KRGestureStep s{type};
    s.xWindow = window;
    s.x = x;
    s.y = y;
    return s;
}

bool usable(double v) { return std::isfinite(v); }

}  // namespace

std::vector<KRGestureStep> KRGestureReader::pinch(const XIGesturePinchEvent &e) {
    std::vector<KRGestureStep> out;
    switch (e.evtype) {
    case XI_GesturePinchBegin:
        if (mPinching) break;  // a begin inside a pinch: the same gesture
        mPinching = true;
        mScale = usable(e.scale) && e.scale > 0 ? e.scale : 1;
        out.push_back(step(NSEventTypeBeginGesture, e.event, e.event_x, e.event_y));
        break;
    case XI_GesturePinchUpdate: {
        if (!mPinching) break;
        if (usable(e.scale) && e.scale > 0 && e.scale != mScale) {
            KRGestureStep m = step(NSEventTypeMagnify, e.event, e.event_x, e.event_y);
            m.magnification = static_cast<CGFloat>(e.scale / mScale - 1);
            mScale = e.scale;
            out.push_back(m);
        }
        if (usable(e.delta_angle) && e.delta_angle != 0) {
            KRGestureStep r = step(NSEventTypeRotate, e.event, e.event_x, e.event_y);
            r.rotation = static_cast<CGFloat>(-e.delta_angle);
            out.push_back(r);
        }
        break;
    }
    case XI_GesturePinchEnd:
        if (!mPinching) break;
        mPinching = false;
        mScale = 1;
        out.push_back(step(NSEventTypeEndGesture, e.event, e.event_x, e.event_y));
        break;
    default: break;
    }
    return out;
}

std::vector<KRGestureStep> KRGestureReader::swipe(const XIGestureSwipeEvent &e) {
    std::vector<KRGestureStep> out;
    switch (e.evtype) {
    case XI_GestureSwipeBegin:
        if (mSwiping) break;
        mSwiping = true;
        mSwipeX = mSwipeY = 0;
        out.push_back(step(NSEventTypeBeginGesture, e.event, e.event_x, e.event_y));
        break;
    case XI_GestureSwipeUpdate:
        if (!mSwiping) break;
        if (usable(e.delta_x)) mSwipeX += e.delta_x;
        if (usable(e.delta_y)) mSwipeY += e.delta_y;
        break;
    case XI_GestureSwipeEnd: {
        if (!mSwiping) break;
        mSwiping = false;
        bool cancelled = (e.flags & XIGestureSwipeEventCancelled) != 0;
        bool horizontal = std::fabs(mSwipeX) >= std::fabs(mSwipeY);
        double along = horizontal ? mSwipeX : mSwipeY;
        if (!cancelled && std::fabs(along) >= kKRSwipeMinimumDistance) {
            KRGestureStep s = step(NSEventTypeSwipe, e.event, e.event_x, e.event_y);
            (horizontal ? s.deltaX : s.deltaY) = along > 0 ? 1 : -1;
            out.push_back(s);
        }
        out.push_back(step(NSEventTypeEndGesture, e.event, e.event_x, e.event_y));
        break;
    }
    default: break;
    }
    return out;
}

// SDL's distance change is a fraction of the touch surface's diagonal, its
// angle change radians, clockwise on the screen (touch y runs down).
std::vector<KRGestureStep> KRGestureReader::multiGesture(const SDL_MultiGestureEvent &e, double x, double y) {
    std::vector<KRGestureStep> out;
    mMultiX = x;
    mMultiY = y;
    if (!mMulti) {
        mMulti = true;
        out.push_back(step(NSEventTypeBeginGesture, 0, x, y));
    }
    if (usable(e.dDist) && e.dDist != 0) {
        KRGestureStep m = step(NSEventTypeMagnify, 0, x, y);
        m.magnification = e.dDist;
        out.push_back(m);
    }
    if (usable(e.dTheta) && e.dTheta != 0) {
        KRGestureStep r = step(NSEventTypeRotate, 0, x, y);
        r.rotation = static_cast<CGFloat>(-e.dTheta * 180 / M_PI);
        out.push_back(r);
    }
    return out;
}

std::vector<KRGestureStep> KRGestureReader::fingerUp() {
    if (!mMulti) return {};
    mMulti = false;
    return {step(NSEventTypeEndGesture, 0, mMultiX, mMultiY)};
}

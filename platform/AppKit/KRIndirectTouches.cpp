#include "platform/AppKit/KRIndirectTouches.h"

#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cmath>

namespace {

CGFloat unit(float v) { return std::isfinite(v) ? std::clamp<CGFloat>(v, 0, 1) : 0; }

// SDL's y runs down the device, the kit's up.
NSPoint kitPosition(const SDL_TouchFingerEvent &e) { return NSMakePoint(unit(e.x), 1 - unit(e.y)); }

Ref<NSTouch> touchOf(SDL_FingerID id, NSTouchPhase phase, NSPoint position) {
    return NSTouch::touchWithIdentity(NSNumber::numberWithLongLong(static_cast<long long>(id)), phase, position);
}

}  // namespace

bool KRTouchDeviceGivesTouches(SDL_TouchDeviceType type) {
    return type == SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE || type == SDL_TOUCH_DEVICE_INDIRECT_RELATIVE;
}

std::vector<Ref<NSTouch>> KRFingerTracker::fingerEvent(const SDL_TouchFingerEvent &e) {
    std::vector<Finger> &down = mDown[e.touchId];
    auto it = std::find_if(down.begin(), down.end(), [&](const Finger &f) { return f.id == e.fingerId; });
    const bool known = it != down.end();
    NSTouchPhase phase;
    if (e.type == SDL_FINGERDOWN && !known) {
        if (down.size() >= kKRMaxTouchFingers) return {};
        down.push_back({e.fingerId, kitPosition(e)});
        it = down.end() - 1;
        phase = NSTouchPhaseBegan;
    } else if ((e.type == SDL_FINGERDOWN || e.type == SDL_FINGERMOTION) && known) {
        phase = NSTouchPhaseMoved;
    } else if (e.type == SDL_FINGERUP && known) {
        phase = NSTouchPhaseEnded;
    } else {
        if (down.empty()) mDown.erase(e.touchId);
        return {};
    }
    it->position = kitPosition(e);
    std::vector<Ref<NSTouch>> touches;
    for (const Finger &f : down)
        touches.push_back(touchOf(f.id, f.id == e.fingerId ? phase : NSTouchPhaseStationary, f.position));
    if (phase == NSTouchPhaseEnded) down.erase(it);
    if (down.empty()) mDown.erase(e.touchId);
    return touches;
}

size_t KRFingerTracker::fingersDown(SDL_TouchID device) const {
    auto it = mDown.find(device);
    return it == mDown.end() ? 0 : it->second.size();
}

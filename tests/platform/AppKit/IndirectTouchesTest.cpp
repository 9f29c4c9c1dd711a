// The real display's finger tracker, fed SDL finger events: which devices
// give touches, each event's touches (the event's finger in its phase, the
// device's others stationary) and their positions turned up the y axis;
// expected values by hand.
#include "KitTestSupport.h"

#include "platform/AppKit/KRIndirectTouches.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

SDL_TouchFingerEvent finger(Uint32 type, SDL_FingerID id, float x, float y, SDL_TouchID device = 7) {
    SDL_TouchFingerEvent e{};
    e.type = type;
    e.touchId = device;
    e.fingerId = id;
    e.x = x;
    e.y = y;
    return e;
}

// "began 1@0.25,0.90 stationary 2@0.50,0.50" (phases: began, moved,
// stationary, ended).
std::string describe(const std::vector<Ref<NSTouch>> &touches) {
    std::string out;
    for (const Ref<NSTouch> &t : touches) {
        const char *phase = t->phase() == NSTouchPhaseBegan ? "began"
                            : t->phase() == NSTouchPhaseMoved ? "moved"
                            : t->phase() == NSTouchPhaseStationary ? "stationary"
                            : t->phase() == NSTouchPhaseEnded ? "ended"
                                                              : "other";
        char b[96];
        std::snprintf(b, sizeof b, "%s%s %d@%.2f,%.2f%s", out.empty() ? "" : " ", phase,
                      kr_cast<NSNumber>(t->identity().get())->intValue(), t->normalizedPosition().x,
                      t->normalizedPosition().y, t->isResting() ? " resting" : "");
        out += b;
    }
    return out;
}

}  // namespace

TEST(IndirectTouchesTest, OnlyIndirectDevicesGiveTouches) {
    const struct {
        SDL_TouchDeviceType type;
        bool touches;
    } cases[] = {{SDL_TOUCH_DEVICE_INVALID, false},
                 {SDL_TOUCH_DEVICE_DIRECT, false},
                 {SDL_TOUCH_DEVICE_INDIRECT_ABSOLUTE, true},
                 {SDL_TOUCH_DEVICE_INDIRECT_RELATIVE, true}};
    for (const auto &c : cases) EXPECT_EQ(KRTouchDeviceGivesTouches(c.type), c.touches) << c.type;
}

TEST(IndirectTouchesTest, EachEventCarriesEveryFingerOnTheDevice) {
    KRFingerTracker tracker;
    const struct {
        SDL_TouchFingerEvent event;
        const char *touches;
    } steps[] = {
        {finger(SDL_FINGERDOWN, 1, 0.25f, 0.1f), "began 1@0.25,0.90"},
        {finger(SDL_FINGERDOWN, 2, 0.75f, 0.5f), "stationary 1@0.25,0.90 began 2@0.75,0.50"},
        {finger(SDL_FINGERMOTION, 1, 0.3f, 0.25f), "moved 1@0.30,0.75 stationary 2@0.75,0.50"},
        {finger(SDL_FINGERUP, 1, 0.3f, 0.25f), "ended 1@0.30,0.75 stationary 2@0.75,0.50"},
        // The lifted finger is gone from the next event.
        {finger(SDL_FINGERMOTION, 2, 0.5f, 1.0f), "moved 2@0.50,0.00"},
        {finger(SDL_FINGERUP, 2, 0.5f, 1.0f), "ended 2@0.50,0.00"},
    };
    for (const auto &s : steps) EXPECT_EQ(describe(tracker.fingerEvent(s.event)), s.touches) << s.touches;
    EXPECT_EQ(tracker.fingersDown(7), 0u);
}

TEST(IndirectTouchesTest, EventsOfFingersNotDownChangeNothing) {
    KRFingerTracker tracker;
    EXPECT_EQ(describe(tracker.fingerEvent(finger(SDL_FINGERMOTION, 4, 0.5f, 0.5f))), "");
    EXPECT_EQ(describe(tracker.fingerEvent(finger(SDL_FINGERUP, 4, 0.5f, 0.5f))), "");
    EXPECT_EQ(describe(tracker.fingerEvent(finger(SDL_MULTIGESTURE, 4, 0.5f, 0.5f))), "");
    EXPECT_EQ(tracker.fingersDown(7), 0u);
    // A second down of a finger already down (its lift was lost) is a move.
    EXPECT_EQ(describe(tracker.fingerEvent(finger(SDL_FINGERDOWN, 4, 0.5f, 0.5f))), "began 4@0.50,0.50");
    EXPECT_EQ(describe(tracker.fingerEvent(finger(SDL_FINGERDOWN, 4, 0.0f, 0.0f))), "moved 4@0.00,1.00");
    EXPECT_EQ(tracker.fingersDown(7), 1u);
}

TEST(IndirectTouchesTest, PositionsOutsideTheDeviceAreClampedToIt) {
    const struct {
        float x, y;
        const char *touches;
    } cases[] = {
        {1.5f, -0.2f, "began 1@1.00,1.00"},
        {-3, 2, "began 1@0.00,0.00"},
        {NAN, INFINITY, "began 1@0.00,1.00"},  // not numbers: SDL's origin, the top-left corner
    };
    for (const auto &c : cases) {
        KRFingerTracker tracker;
        EXPECT_EQ(describe(tracker.fingerEvent(finger(SDL_FINGERDOWN, 1, c.x, c.y))), c.touches) << c.touches;
    }
}

TEST(IndirectTouchesTest, DevicesAreFollowedApartAndFingersBeyondTheLimitLeftOut) {
    KRFingerTracker tracker;
    for (SDL_FingerID id = 1; id <= SDL_FingerID(kKRMaxTouchFingers); ++id)
        ASSERT_FALSE(tracker.fingerEvent(finger(SDL_FINGERDOWN, id, 0.5f, 0.5f)).empty()) << id;
    EXPECT_TRUE(tracker.fingerEvent(finger(SDL_FINGERDOWN, 99, 0.5f, 0.5f)).empty());
    EXPECT_TRUE(tracker.fingerEvent(finger(SDL_FINGERUP, 99, 0.5f, 0.5f)).empty());
    EXPECT_EQ(tracker.fingersDown(7), kKRMaxTouchFingers);
    // Another device's finger is an event of its own with that finger alone.
    EXPECT_EQ(describe(tracker.fingerEvent(finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, 8))), "began 1@0.50,0.50");
    EXPECT_EQ(describe(tracker.fingerEvent(finger(SDL_FINGERUP, 1, 0.5f, 0.5f, 8))), "ended 1@0.50,0.50");
    EXPECT_EQ(tracker.fingersDown(7), kKRMaxTouchFingers);
    EXPECT_EQ(tracker.fingerEvent(finger(SDL_FINGERUP, 3, 0.5f, 0.5f)).size(), kKRMaxTouchFingers);
    EXPECT_EQ(tracker.fingersDown(7), kKRMaxTouchFingers - 1);
}

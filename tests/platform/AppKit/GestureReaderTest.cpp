// The real display's gesture reader, fed synthetic XInput 2.4 pinch and swipe
// events and SDL gestures; expected values by hand.
#include "KitTestSupport.h"

#include "platform/AppKit/KRTouchpadGestures.h"

#include <cmath>
#include <string>

namespace {

XIGesturePinchEvent pinchEvent(int evtype, double scale, double angle, double x = 40, double y = 30, int flags = 0) {
    XIGesturePinchEvent e{};
    e.type = GenericEvent;
    e.evtype = evtype;
    e.event = 0x2a00005;
    e.event_x = x;
    e.event_y = y;
    e.scale = scale;
    e.delta_angle = angle;
    e.flags = flags;
    return e;
}

XIGestureSwipeEvent swipeEvent(int evtype, double dx = 0, double dy = 0, int flags = 0) {
    XIGestureSwipeEvent e{};
    e.type = GenericEvent;
    e.evtype = evtype;
    e.event = 0x2a00005;
    e.event_x = 100;
    e.event_y = 50;
    e.delta_x = dx;
    e.delta_y = dy;
    e.flags = flags;
    return e;
}

// "begin@40,30", "magnify 0.1", "rotate -5", "swipe 1 0", "end".
std::vector<std::string> describe(const std::vector<KRGestureStep> &steps) {
    std::vector<std::string> out;
    char b[96];
    for (const KRGestureStep &s : steps) {
        switch (s.type) {
        case NSEventTypeBeginGesture: snprintf(b, sizeof b, "begin@%g,%g", s.x, s.y); break;
        case NSEventTypeEndGesture: snprintf(b, sizeof b, "end@%g,%g", s.x, s.y); break;
        case NSEventTypeMagnify: snprintf(b, sizeof b, "magnify %.4f", s.magnification); break;
        case NSEventTypeRotate: snprintf(b, sizeof b, "rotate %.4f", s.rotation); break;
        case NSEventTypeSwipe: snprintf(b, sizeof b, "swipe %g %g", s.deltaX, s.deltaY); break;
        default: snprintf(b, sizeof b, "type %u", static_cast<unsigned>(s.type)); break;
        }
        out.push_back(b);
    }
    return out;
}

using Steps = std::vector<std::string>;

}  // namespace

TEST(GestureReaderTest, PinchBecomesMagnifyAndCounterClockwiseRotation) {
    KRGestureReader reader;
    const double nan = std::nan("");
    struct Case {
        int evtype;
        double scale, angle;
        Steps expected;  // by hand: magnification = scale / previous scale - 1; rotation = -angle
    } cases[] = {
        {XI_GesturePinchUpdate, 1.5, 3, {}},  // no pinch under way
        {XI_GesturePinchEnd, 1, 0, {}},
        {XI_GesturePinchBegin, 1, 0, {"begin@40,30"}},
        {XI_GesturePinchBegin, 1, 0, {}},  // the same pinch
        {XI_GesturePinchUpdate, 1.1, 0, {"magnify 0.1000"}},
        {XI_GesturePinchUpdate, 1.21, 5, {"magnify 0.1000", "rotate -5.0000"}},  // clockwise 5 degrees
        {XI_GesturePinchUpdate, 1.21, -10, {"rotate 10.0000"}},                   // scale unchanged
        {XI_GesturePinchUpdate, 0.605, 0, {"magnify -0.5000"}},
        {XI_GesturePinchUpdate, nan, nan, {}},
        {XI_GesturePinchUpdate, 0, 0, {}},  // a scale of 0 is no scale
        {XI_GesturePinchUpdate, 1.21, 0, {"magnify 1.0000"}},
        {XI_GesturePinchEnd, 1.21, 0, {"end@40,30"}},
        {XI_GesturePinchUpdate, 2, 0, {}},  // over
    };
    for (const Case &c : cases) {
        EXPECT_EQ(describe(reader.pinch(pinchEvent(c.evtype, c.scale, c.angle))), c.expected)
            << c.evtype << " " << c.scale << " " << c.angle;
    }
    EXPECT_FALSE(reader.inGesture());
    // A new pinch measures from its own begin scale; the steps name the window.
    auto begin = reader.pinch(pinchEvent(XI_GesturePinchBegin, 1, 0, 7, 9));
    ASSERT_EQ(begin.size(), 1u);
    EXPECT_EQ(begin[0].xWindow, 0x2a00005u);
    EXPECT_EQ(describe(begin), (Steps{"begin@7,9"}));
    EXPECT_EQ(describe(reader.pinch(pinchEvent(XI_GesturePinchUpdate, 0.9, 0))), (Steps{"magnify -0.1000"}));
    // A cancelled pinch still ends its gesture.
    EXPECT_EQ(describe(reader.pinch(pinchEvent(XI_GesturePinchEnd, 0.9, 0, 40, 30, XIGesturePinchEventCancelled))),
              (Steps{"end@40,30"}));
}

TEST(GestureReaderTest, SwipeBecomesOneUnitStepOnItsLongerAxis) {
    struct Case {
        std::vector<std::pair<double, double>> moves;  // pixels, y down
        int flags;
        Steps expected;
    } cases[] = {
        {{{15, 2}, {10, -1}}, 0, {"begin@100,50", "swipe 1 0", "end@100,50"}},    // right: +1
        {{{-30, 5}}, 0, {"begin@100,50", "swipe -1 0", "end@100,50"}},            // left
        {{{3, 12}, {-2, 12}}, 0, {"begin@100,50", "swipe 0 1", "end@100,50"}},    // down: +1
        {{{0, -40}}, 0, {"begin@100,50", "swipe 0 -1", "end@100,50"}},            // up
        {{{10, 5}, {5, 0}}, 0, {"begin@100,50", "end@100,50"}},                   // 15 pixels: too short
        {{{25, 25}}, 0, {"begin@100,50", "swipe 1 0", "end@100,50"}},             // a tie goes across
        {{{60, 0}}, XIGestureSwipeEventCancelled, {"begin@100,50", "end@100,50"}},  // cancelled
        {{{20, 0}}, 0, {"begin@100,50", "swipe 1 0", "end@100,50"}},              // exactly the minimum
        {{{std::nan(""), 0}, {0, 30}}, 0, {"begin@100,50", "swipe 0 1", "end@100,50"}},
    };
    for (const Case &c : cases) {
        KRGestureReader reader;
        std::vector<KRGestureStep> all;
        auto add = [&](const std::vector<KRGestureStep> &s) { all.insert(all.end(), s.begin(), s.end()); };
        add(reader.swipe(swipeEvent(XI_GestureSwipeBegin)));
        EXPECT_TRUE(reader.inGesture());
        for (auto [dx, dy] : c.moves) add(reader.swipe(swipeEvent(XI_GestureSwipeUpdate, dx, dy)));
        add(reader.swipe(swipeEvent(XI_GestureSwipeEnd, 0, 0, c.flags)));
        EXPECT_EQ(describe(all), c.expected) << c.moves.front().first << "," << c.moves.front().second;
        EXPECT_FALSE(reader.inGesture());
        // Stray updates and ends make nothing.
        EXPECT_TRUE(reader.swipe(swipeEvent(XI_GestureSwipeUpdate, 50, 0)).empty());
        EXPECT_TRUE(reader.swipe(swipeEvent(XI_GestureSwipeEnd)).empty());
    }
}

TEST(GestureReaderTest, SdlGestureBeginsAtItsFirstEventAndEndsWhenAFingerLifts) {
    KRGestureReader reader;
    EXPECT_TRUE(reader.fingerUp().empty()) << "no gesture under way";
    SDL_MultiGestureEvent e{};
    e.type = SDL_MULTIGESTURE;
    e.numFingers = 2;
    e.dDist = 0.05f;
    e.dTheta = static_cast<float>(M_PI / 36);  // 5 degrees clockwise on the screen
    EXPECT_EQ(describe(reader.multiGesture(e, 12, 34)), (Steps{"begin@12,34", "magnify 0.0500", "rotate -5.0000"}));
    e.dDist = 0;
    e.dTheta = static_cast<float>(-M_PI / 18);
    EXPECT_EQ(describe(reader.multiGesture(e, 15, 34)), (Steps{"rotate 10.0000"}));
    e.dTheta = 0;
    e.dDist = -0.02f;
    EXPECT_EQ(describe(reader.multiGesture(e, 15, 30)), (Steps{"magnify -0.0200"}));
    EXPECT_EQ(describe(reader.fingerUp()), (Steps{"end@15,30"}));
    EXPECT_TRUE(reader.fingerUp().empty());
    EXPECT_FALSE(reader.inGesture());
    auto again = reader.multiGesture(e, 1, 2);
    ASSERT_FALSE(again.empty());
    EXPECT_EQ(again[0].type, NSEventTypeBeginGesture);
    EXPECT_EQ(again[0].xWindow, 0u);
}

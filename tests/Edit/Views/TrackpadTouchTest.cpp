// The record of one trackpad finger: its movement and speed from the last
// two positions and times, the coordinate setters moving the last position
// too, equality by identity, and no speed when no time passed.
#include "Edit/Views/TrackpadTouch.h"

#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

namespace {

Ref<TrackpadTouch> touchAt(const char *identity, NSPoint p, double t) {
    auto info = NSMutableDictionary::dictionary();
    info->setObject(NSString::stringWithUTF8String(identity), "identity"_ns);
    info->setObject(NSValue::valueWithPoint(p), "position"_ns);
    info->setObject(NSNumber::numberWithDouble(t), "time"_ns);
    return TrackpadTouch::touchWithDictionary(info);
}

TEST(TrackpadTouchTest, MovementAndSpeedComeFromTheLastTwoPositionsAndTimes) {
    // (from, to, time step): delta = last - now; velocity = delta / dt; speed its length.
    const struct {
        NSPoint to;
        double dt;
        NSPoint delta, velocity;
        float speed;
    } cases[] = {{{13, 24}, 0.5, {-3, -4}, {-6, -8}, 10},
                 {{7, 16}, 0.25, {3, 4}, {12, 16}, 20},
                 {{13, 24}, 0, {-3, -4}, {0, 0}, 0}};
    for (const auto &c : cases) {
        Ref<TrackpadTouch> t = touchAt("finger", NSMakePoint(10, 20), 1.0);
        t->setPosition(NSMakePoint(10, 20));  // the record's position becomes the last one
        t->setTimestamp(1.0);
        t->setPosition(c.to);
        t->setTimestamp(1.0 + c.dt);
        EXPECT_EQ(t->deltaTranslation().x, c.delta.x) << c.dt;
        EXPECT_EQ(t->deltaTranslation().y, c.delta.y) << c.dt;
        EXPECT_FLOAT_EQ(t->deltaTime(), float(c.dt));
        EXPECT_FLOAT_EQ(t->velocity().x, c.velocity.x) << c.dt;
        EXPECT_FLOAT_EQ(t->velocity().y, c.velocity.y) << c.dt;
        EXPECT_FLOAT_EQ(t->absoluteVelocity(), c.speed) << c.dt;
    }
}

TEST(TrackpadTouchTest, CoordinateSettersMoveTheLastPositionAndEqualityIsByIdentity) {
    Ref<TrackpadTouch> t = touchAt("a", NSMakePoint(1, 2), 0);
    t->setX(5);
    EXPECT_EQ(t->lastPosition().x, 1);
    EXPECT_EQ(t->position().x, 5);
    EXPECT_EQ(t->position().y, 2);
    t->setY(7);
    EXPECT_EQ(t->lastPosition().x, 5);
    EXPECT_EQ(t->lastPosition().y, 2);
    EXPECT_EQ(t->y(), 7);
    EXPECT_TRUE(t->isEqualTo(touchAt("a", NSMakePoint(9, 9), 3).get()));
    EXPECT_FALSE(t->isEqualTo(touchAt("b", NSMakePoint(5, 7), 0).get()));
    EXPECT_FALSE(t->isEqualTo(nullptr));
    auto copy = NSDictionary::dictionaryWithDictionary(t->info());
    t->setPosition(NSMakePoint(0, 0));
    EXPECT_NE(copy.get(), t->info().get());  // the record is its own copy
}

}  // namespace

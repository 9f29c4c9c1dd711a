#include "Edit/Views/TrackpadTouch.h"

#include "platform/Foundation/NSValue.h"

#include <cmath>

KR_DEFINE_CLASS(TrackpadTouch, NSObject)

TrackpadTouch::TrackpadTouch() : mInfo(NSMutableDictionary::dictionary()) {}

Ref<TrackpadTouch> TrackpadTouch::touchWithDictionary(const Ref<NSDictionary> &info) {
    auto touch = makeRef<TrackpadTouch>();
    touch->setInfo(info);
    return touch;
}

void TrackpadTouch::setInfo(const Ref<NSDictionary> &info) {
    mInfo = info ? NSMutableDictionary::dictionaryWithDictionary(info) : NSMutableDictionary::dictionary();
}

id TrackpadTouch::identity() const { return mInfo->objectForKey("identity"_ns); }

bool TrackpadTouch::isEqualTo(const TrackpadTouch *other) const {
    if (!other || other->getClass() != getClass()) return false;
    id a = identity(), b = other->identity();
    return a && b && a->isEqual(b);
}

NSPoint TrackpadTouch::position() const {
    auto *value = kr_cast<NSValue>(mInfo->objectForKey("position"_ns).get());
    return value ? value->pointValue() : NSZeroPoint;
}

void TrackpadTouch::setPosition(NSPoint p) {
    _lastPosition = position();
    mInfo->setObject(NSValue::valueWithPoint(p), "position"_ns);
}

double TrackpadTouch::timestamp() const {
    auto *n = kr_cast<NSNumber>(mInfo->objectForKey("time"_ns).get());
    return n ? n->doubleValue() : 0;
}

void TrackpadTouch::setTimestamp(double t) {
    _lastTimestamp = timestamp();
    mInfo->setObject(NSNumber::numberWithDouble(t), "time"_ns);
}

NSPoint TrackpadTouch::deltaTranslation() const {
    const NSPoint p = position();
    return NSMakePoint(_lastPosition.x - p.x, _lastPosition.y - p.y);
}

float TrackpadTouch::deltaTime() const { return float(timestamp() - _lastTimestamp); }

NSPoint TrackpadTouch::velocity() const {
    const double dt = timestamp() - _lastTimestamp;
    if (dt == 0) return NSZeroPoint;
    const NSPoint d = deltaTranslation();
    return NSMakePoint(CGFloat(d.x / dt), CGFloat(d.y / dt));
}

float TrackpadTouch::absoluteVelocity() const {
    const NSPoint v = velocity();
    return float(std::hypot(v.x, v.y));
}

// TrackpadTouch: one finger of a two-finger crop touch on the trackpad: its
// record (identity, position, time and the view that tracks it) and the
// position and time before the last change, from which its movement and
// speed follow.
#pragma once

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

class TrackpadTouch : public NSObject {
    KR_DECLARE_CLASS(TrackpadTouch, NSObject)
public:
    TrackpadTouch();
    // init, then setInfo:.
    static Ref<TrackpadTouch> touchWithDictionary(const Ref<NSDictionary> &info);

    // Keeps a mutable copy of the record.
    void setInfo(const Ref<NSDictionary> &info);
    Ref<NSMutableDictionary> info() const { return mInfo; }
    id identity() const;
    // Of the same class and with equal identities.
    bool isEqualTo(const TrackpadTouch *other) const;

    NSPoint position() const;
    // The current position becomes the last one.
    void setPosition(NSPoint position);
    CGFloat x() const { return position().x; }
    CGFloat y() const { return position().y; }
    void setX(CGFloat x) { setPosition(NSMakePoint(x, y())); }
    void setY(CGFloat y) { setPosition(NSMakePoint(x(), y)); }
    double timestamp() const;
    // The current time becomes the last one.
    void setTimestamp(double timestamp);
    NSPoint lastPosition() const { return _lastPosition; }

    // Last position minus position; timestamp minus the last one; their
    // quotient per coordinate (zero when no time passed) and its length.
    NSPoint deltaTranslation() const;
    float deltaTime() const;
    NSPoint velocity() const;
    float absoluteVelocity() const;

private:
    Ref<NSMutableDictionary> mInfo;
    NSPoint _lastPosition = NSZeroPoint;
    double _lastTimestamp = 0;
};

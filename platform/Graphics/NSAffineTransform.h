// An affine transform object of the view level. Its building operations
// put the new step first, in the transform's own coordinates (a translation
// added after a rotation moves along the rotated axes).
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Graphics/CoreGraphics.h"

struct NSAffineTransformStruct {
    CGFloat m11, m12, m21, m22;
    CGFloat tX, tY;
};

class NSBezierPath;

class NSAffineTransform : public NSObject {
    KR_DECLARE_CLASS(NSAffineTransform, NSObject)
public:
    NSAffineTransform() = default;
    static Ref<NSAffineTransform> transform();
    static Ref<NSAffineTransform> transformWithTransform(const Ref<NSAffineTransform>& other);

    void translateXBy(CGFloat dx, CGFloat dy);
    void rotateByDegrees(CGFloat degrees);
    void rotateByRadians(CGFloat radians);
    void scaleBy(CGFloat s);
    void scaleXBy(CGFloat sx, CGFloat sy);
    // self then other / other then self.
    void appendTransform(const Ref<NSAffineTransform>& other);
    void prependTransform(const Ref<NSAffineTransform>& other);
    void invert();
    NSPoint transformPoint(NSPoint p) const;
    // (m11·w + m21·h, m12·w + m22·h)
    NSSize transformSize(NSSize s) const;
    Ref<NSBezierPath> transformBezierPath(const Ref<NSBezierPath>& path) const;
    NSAffineTransformStruct transformStruct() const;
    void setTransformStruct(NSAffineTransformStruct t);
    CGAffineTransform cgTransform() const { return mT; }
    // Appends to the current context's transform / replaces it.
    void concat() const;
    void set() const;

    id copyWithZone(void* zone) const override;
    bool isEqual(const id& other) const override;

private:
    CGAffineTransform mT = CGAffineTransformIdentity;
};

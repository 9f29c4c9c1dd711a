// CATransform3D: the 4×4 matrix of a layer's transform (row vectors, as the
// platform's: a point p maps to p·M). Layers are composed in a plane, so only
// the affine part (m11, m12, m21, m22, m41, m42) acts when drawing.
#pragma once

#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/CGGeometry.h"

struct CATransform3D {
    CGFloat m11, m12, m13, m14;
    CGFloat m21, m22, m23, m24;
    CGFloat m31, m32, m33, m34;
    CGFloat m41, m42, m43, m44;
};

// The type code of a boxed transform.
inline constexpr const char *KRCATransform3DType = "{CATransform3D=ffffffffffffffff}";

extern const CATransform3D CATransform3DIdentity;

bool CATransform3DIsIdentity(const CATransform3D &t);
bool CATransform3DEqualToTransform(const CATransform3D &a, const CATransform3D &b);
CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz);
CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz);
CATransform3D CATransform3DMakeAffineTransform(CGAffineTransform t);
CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D &t);
// a then b.
CATransform3D CATransform3DConcat(const CATransform3D &a, const CATransform3D &b);

// Boxing in NSValue (the type code above); a value of another type reads as
// the identity.
Ref<NSValue> KRValueWithCATransform3D(const CATransform3D &t);
CATransform3D KRCATransform3DValue(const NSValue *value);

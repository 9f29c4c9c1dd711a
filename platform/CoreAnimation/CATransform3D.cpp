#include "platform/CoreAnimation/CATransform3D.h"

#include <cstring>

const CATransform3D CATransform3DIdentity = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

bool CATransform3DEqualToTransform(const CATransform3D &a, const CATransform3D &b) {
    const CGFloat *x = &a.m11, *y = &b.m11;
    for (int i = 0; i < 16; ++i)
        if (x[i] != y[i]) return false;
    return true;
}

bool CATransform3DIsIdentity(const CATransform3D &t) { return CATransform3DEqualToTransform(t, CATransform3DIdentity); }

CATransform3D CATransform3DMakeTranslation(CGFloat tx, CGFloat ty, CGFloat tz) {
    CATransform3D t = CATransform3DIdentity;
    t.m41 = tx, t.m42 = ty, t.m43 = tz;
    return t;
}

CATransform3D CATransform3DMakeScale(CGFloat sx, CGFloat sy, CGFloat sz) {
    CATransform3D t = CATransform3DIdentity;
    t.m11 = sx, t.m22 = sy, t.m33 = sz;
    return t;
}

CATransform3D CATransform3DMakeAffineTransform(CGAffineTransform a) {
    CATransform3D t = CATransform3DIdentity;
    t.m11 = a.a, t.m12 = a.b, t.m21 = a.c, t.m22 = a.d, t.m41 = a.tx, t.m42 = a.ty;
    return t;
}

CGAffineTransform CATransform3DGetAffineTransform(const CATransform3D &t) {
    return CGAffineTransform{t.m11, t.m12, t.m21, t.m22, t.m41, t.m42};
}

CATransform3D CATransform3DConcat(const CATransform3D &a, const CATransform3D &b) {
    CATransform3D r{};
    const CGFloat *x = &a.m11, *y = &b.m11;
    CGFloat *z = &r.m11;
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) {
            CGFloat s = 0;
            for (int k = 0; k < 4; ++k) s += x[i * 4 + k] * y[k * 4 + j];
            z[i * 4 + j] = s;
        }
    return r;
}

namespace {
// A value of the transform's type code (the value class knows no such code).
class KRTransformValue : public NSValue {
public:
    explicit KRTransformValue(const CATransform3D &t) {
        mType = KRCATransform3DType;
        const auto *bytes = reinterpret_cast<const unsigned char *>(&t);
        mBytes.assign(bytes, bytes + sizeof t);
    }
};
}  // namespace

Ref<NSValue> KRValueWithCATransform3D(const CATransform3D &t) { return makeRef<KRTransformValue>(t); }

CATransform3D KRCATransform3DValue(const NSValue *value) {
    CATransform3D t = CATransform3DIdentity;
    if (value && std::strcmp(value->objCType(), KRCATransform3DType) == 0) value->getValue(&t);
    return t;
}

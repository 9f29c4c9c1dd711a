#include "platform/CoreAnimation/CAAnimation.h"

#include "platform/CoreAnimation/CALayer.h"
#include "platform/CoreAnimation/CATransform3D.h"
#include "platform/Foundation/NSNumber.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>

KR_DEFINE_CLASS(CAMediaTimingFunction, NSObject)
KR_DEFINE_CLASS(CAAnimation, NSObject)
KR_DEFINE_CLASS(CAPropertyAnimation, CAAnimation)
KR_DEFINE_CLASS(CABasicAnimation, CAPropertyAnimation)
KR_DEFINE_CLASS(CATransition, CAAnimation)

// -- Timing functions ---------------------------------------------------------------------------

Ref<CAMediaTimingFunction> CAMediaTimingFunction::functionWithName(const Ref<NSString> &name) {
    struct Points {
        float c1x, c1y, c2x, c2y;
    };
    static const std::map<std::string, Points> kNamed = {
        {"linear", {0, 0, 1, 1}},
        {"easeIn", {0.42f, 0, 1, 1}},
        {"easeOut", {0, 0, 0.58f, 1}},
        {"easeInEaseOut", {0.42f, 0, 0.58f, 1}},
        {"default", {0.25f, 0.1f, 0.25f, 1}},
    };
    auto it = name ? kNamed.find(name->UTF8String()) : kNamed.end();
    Points p = it == kNamed.end() ? Points{0, 0, 1, 1} : it->second;
    return functionWithControlPoints(p.c1x, p.c1y, p.c2x, p.c2y);
}

Ref<CAMediaTimingFunction> CAMediaTimingFunction::functionWithControlPoints(float c1x, float c1y, float c2x,
                                                                           float c2y) {
    auto f = makeRef<CAMediaTimingFunction>();
    f->mC1x = std::clamp(c1x, 0.0f, 1.0f), f->mC1y = c1y;
    f->mC2x = std::clamp(c2x, 0.0f, 1.0f), f->mC2y = c2y;
    return f;
}

void CAMediaTimingFunction::getControlPointAtIndex(size_t index, float point[2]) const {
    const float xs[4] = {0, mC1x, mC2x, 1}, ys[4] = {0, mC1y, mC2y, 1};
    point[0] = index < 4 ? xs[index] : 0;
    point[1] = index < 4 ? ys[index] : 0;
}

namespace {
double bezier(double a, double b, double s) {
    double u = 1 - s;
    return 3 * u * u * s * a + 3 * u * s * s * b + s * s * s;
}
}  // namespace

// Finds the curve parameter whose x is t (x grows monotonically with the
// control points' x inside 0...1), by bisection, then answers its y.
double CAMediaTimingFunction::valueAtTime(double t) const {
    t = std::clamp(t, 0.0, 1.0);
    double lo = 0, hi = 1;
    for (int i = 0; i < 60; ++i) {
        double mid = (lo + hi) / 2;
        (bezier(mC1x, mC2x, mid) < t ? lo : hi) = mid;
    }
    return bezier(mC1y, mC2y, (lo + hi) / 2);
}

// -- Animations ---------------------------------------------------------------------------------

void CAAnimation::copySettingsTo(CAAnimation *other) const {
    other->mDuration = mDuration;
    other->mBeginTime = mBeginTime;
    other->mTimingFunction = mTimingFunction;
    other->mDelegate = mDelegate;
    other->mRemovedOnCompletion = mRemovedOnCompletion;
    other->mFillMode = mFillMode;
}

id CAAnimation::copyWithZone(void *) const {
    Ref<CAAnimation> copy = makeCopy();
    copySettingsTo(copy.get());
    return copy;
}

void CAAnimation::runActionForKey(const Ref<NSString> &key, CALayer *layer, NSDictionary *) {
    if (layer) layer->addAnimation(Ref<CAAnimation>(this), key);
}

double CAAnimation::progressAt(NSTimeInterval now, NSTimeInterval begin, NSTimeInterval duration) const {
    double t = duration > 0 ? (now - begin) / duration : 1.0;
    t = std::clamp(t, 0.0, 1.0);
    return mTimingFunction ? mTimingFunction->valueAtTime(t) : t;
}

Ref<CAPropertyAnimation> CAPropertyAnimation::animationWithKeyPath(const Ref<NSString> &path) {
    auto a = makeRef<CAPropertyAnimation>();
    a->setKeyPath(path);
    return a;
}

Ref<CAAnimation> CAPropertyAnimation::makeCopy() const {
    auto a = makeRef<CAPropertyAnimation>();
    a->mKeyPath = mKeyPath;
    return a;
}

Ref<CABasicAnimation> CABasicAnimation::animationWithKeyPath(const Ref<NSString> &path) {
    auto a = makeRef<CABasicAnimation>();
    a->setKeyPath(path);
    return a;
}

Ref<CAAnimation> CABasicAnimation::makeCopy() const {
    auto a = makeRef<CABasicAnimation>();
    a->setKeyPath(keyPath());
    a->mFrom = mFrom, a->mTo = mTo, a->mBy = mBy;
    return a;
}

Ref<CAAnimation> CATransition::makeCopy() const {
    auto a = makeRef<CATransition>();
    a->mType = mType, a->mSubtype = mSubtype;
    return a;
}

// -- Values -------------------------------------------------------------------------------------

namespace {
// A boxed value as a row of floats, with the code to box it again.
struct Components {
    std::string type;  // "n" for a number, else the NSValue type code
    std::vector<double> v;
};

bool components(const id &value, Components &out) {
    if (auto n = kr_cast<NSNumber>(value)) {
        out = {"n", {n->doubleValue()}};
        return true;
    }
    auto box = kr_cast<NSValue>(value);
    if (!box) return false;
    std::string type = box->objCType();
    if (type == "{_NSPoint=ff}" || type == "{_NSSize=ff}" || type == "{_NSRect={_NSPoint=ff}{_NSSize=ff}}" ||
        type == KRCATransform3DType) {
        CATransform3D raw{};  // big enough for every one of these
        box->getValue(&raw);
        size_t count = type == KRCATransform3DType ? 16 : type.rfind("{_NSRect", 0) == 0 ? 4 : 2;
        const CGFloat *f = &raw.m11;
        out = {type, std::vector<double>(f, f + count)};
        return true;
    }
    return false;
}

id box(const Components &c) {
    if (c.type == "n") return NSNumber::numberWithDouble(c.v[0]);
    CATransform3D raw{};
    CGFloat *f = &raw.m11;
    for (size_t i = 0; i < c.v.size(); ++i) f[i] = static_cast<CGFloat>(c.v[i]);
    if (c.type == KRCATransform3DType) return KRValueWithCATransform3D(raw);
    return NSValue::valueWithBytes(f, c.type.c_str());
}

// Combines two values component by component; nil when their kinds differ.
template <class F>
id combine(const id &a, const id &b, F f) {
    Components x, y;
    if (!components(a, x) || !components(b, y) || x.type != y.type) return nullptr;
    for (size_t i = 0; i < x.v.size(); ++i) x.v[i] = f(x.v[i], y.v[i]);
    return box(x);
}
}  // namespace

id KRInterpolateValues(const id &from, const id &to, double t) {
    if (!from) return to;
    if (!to) return from;
    id mixed = combine(from, to, [t](double a, double b) { return a + (b - a) * t; });
    return mixed ? mixed : (t >= 1 ? to : from);
}

id KRAddValues(const id &from, const id &by) {
    return combine(from, by, [](double a, double b) { return a + b; });
}

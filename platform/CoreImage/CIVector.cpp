#include "platform/CoreImage/CIVector.h"

#include <algorithm>
#include <cstring>
#include <functional>

KR_DEFINE_CLASS(CIVector, NSObject)
KR_DEFINE_CLASS(CIColor, NSObject)

Ref<CIVector> CIVector::vectorWithValues(const CGFloat* values, size_t count) {
    auto v = makeRef<CIVector>();
    if (values) v->mValues.assign(values, values + count);
    return v;
}

Ref<CIVector> CIVector::vectorWithX(CGFloat x) { return vectorWithValues(&x, 1); }

Ref<CIVector> CIVector::vectorWithX(CGFloat x, CGFloat y) {
    CGFloat v[] = {x, y};
    return vectorWithValues(v, 2);
}

Ref<CIVector> CIVector::vectorWithX(CGFloat x, CGFloat y, CGFloat z) {
    CGFloat v[] = {x, y, z};
    return vectorWithValues(v, 3);
}

Ref<CIVector> CIVector::vectorWithX(CGFloat x, CGFloat y, CGFloat z, CGFloat w) {
    CGFloat v[] = {x, y, z, w};
    return vectorWithValues(v, 4);
}

Ref<CIVector> CIVector::vectorWithCGRect(CGRect r) {
    return vectorWithX(r.origin.x, r.origin.y, r.size.width, r.size.height);
}

CGFloat CIVector::valueAtIndex(size_t index) const { return index < mValues.size() ? mValues[index] : 0; }

bool CIVector::isEqual(const id& other) const {
    auto* o = kr_cast<CIVector>(other.get());
    return o && o->mValues == mValues;
}

NSUInteger CIVector::hash() const {
    NSUInteger h = mValues.size();
    for (CGFloat v : mValues) h = h * 31 + std::hash<float>()(v);
    return h;
}

Ref<NSString> CIVector::description() const {
    std::string text = "[";
    for (size_t i = 0; i < mValues.size(); ++i) {
        char buf[32];
        std::snprintf(buf, sizeof buf, "%s%g", i ? " " : "", double(mValues[i]));
        text += buf;
    }
    return NSString::stringWithUTF8String(text + "]");
}

id CIVector::copyWithZone(void*) const { return self(); }

Ref<CIColor> CIColor::colorWithRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    auto c = makeRef<CIColor>();
    c->mRGBA[0] = r, c->mRGBA[1] = g, c->mRGBA[2] = b, c->mRGBA[3] = a;
    return c;
}

bool CIColor::isEqual(const id& other) const {
    auto* o = kr_cast<CIColor>(other.get());
    return o && std::equal(mRGBA, mRGBA + 4, o->mRGBA);
}

NSUInteger CIColor::hash() const {
    NSUInteger h = 4;
    for (CGFloat v : mRGBA) h = h * 31 + std::hash<float>()(v);
    return h;
}

Ref<NSString> CIColor::description() const {
    char buf[96];
    std::snprintf(buf, sizeof buf, "(%g %g %g %g)", double(mRGBA[0]), double(mRGBA[1]), double(mRGBA[2]),
                  double(mRGBA[3]));
    return NSString::stringWithUTF8String(buf);
}

id CIColor::copyWithZone(void*) const { return self(); }

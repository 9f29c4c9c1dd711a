// Immutable vectors and colours of the filter layer.
#pragma once

#include "platform/Foundation/Foundation.h"
#include "platform/Graphics/CoreGraphics.h"

#include <vector>

class CIVector : public NSObject {
    KR_DECLARE_CLASS(CIVector, NSObject)
public:
    CIVector() = default;
    static Ref<CIVector> vectorWithX(CGFloat x);
    static Ref<CIVector> vectorWithX(CGFloat x, CGFloat y);
    static Ref<CIVector> vectorWithX(CGFloat x, CGFloat y, CGFloat z);
    static Ref<CIVector> vectorWithX(CGFloat x, CGFloat y, CGFloat z, CGFloat w);
    static Ref<CIVector> vectorWithValues(const CGFloat* values, size_t count);
    // (x, y, width, height) of a rectangle.
    static Ref<CIVector> vectorWithCGRect(CGRect r);

    size_t count() const { return mValues.size(); }
    // 0 past the end.
    CGFloat valueAtIndex(size_t index) const;
    CGFloat X() const { return valueAtIndex(0); }
    CGFloat Y() const { return valueAtIndex(1); }
    CGFloat Z() const { return valueAtIndex(2); }
    CGFloat W() const { return valueAtIndex(3); }
    CGRect CGRectValue() const { return CGRectMake(X(), Y(), Z(), W()); }

    bool isEqual(const id& other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;
    id copyWithZone(void* zone) const override;

private:
    std::vector<CGFloat> mValues;
};

// A colour by its red, green, blue and alpha components, read by the filters
// as straight working-space values.
class CIColor : public NSObject {
    KR_DECLARE_CLASS(CIColor, NSObject)
public:
    CIColor() = default;
    static Ref<CIColor> colorWithRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a = 1);
    CGFloat red() const { return mRGBA[0]; }
    CGFloat green() const { return mRGBA[1]; }
    CGFloat blue() const { return mRGBA[2]; }
    CGFloat alpha() const { return mRGBA[3]; }
    size_t numberOfComponents() const { return 4; }
    const CGFloat* components() const { return mRGBA; }

    bool isEqual(const id& other) const override;
    NSUInteger hash() const override;
    Ref<NSString> description() const override;
    id copyWithZone(void* zone) const override;

private:
    CGFloat mRGBA[4] = {0, 0, 0, 1};
};

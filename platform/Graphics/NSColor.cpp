#include "platform/Graphics/NSColor.h"

#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSCoder.h"
#include "platform/Foundation/NSException.h"

#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <cmath>
#include <mutex>

KR_DEFINE_CLASS(NSColor, NSObject)
KR_CODING_CLASS(NSColor, 0)

namespace {

CGFloat clamp01(CGFloat v) { return std::isnan(v) ? 0 : std::clamp(v, 0.0f, 1.0f); }

}  // namespace

NSColor::~NSColor() { CGColorRelease(mCGColor); }

Ref<NSColor> NSColor::make(Space space, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    auto c = makeRef<NSColor>();
    c->mSpace = space;
    c->mRGBA[0] = clamp01(r), c->mRGBA[1] = clamp01(g), c->mRGBA[2] = clamp01(b), c->mRGBA[3] = clamp01(a);
    return c;
}

Ref<NSColor> NSColor::colorWithCalibratedRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    return make(CalibratedRGB, r, g, b, a);
}
Ref<NSColor> NSColor::colorWithDeviceRed(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    return make(DeviceRGB, r, g, b, a);
}
Ref<NSColor> NSColor::colorWithCalibratedWhite(CGFloat w, CGFloat a) { return make(CalibratedWhite, w, w, w, a); }
Ref<NSColor> NSColor::colorWithDeviceWhite(CGFloat w, CGFloat a) { return make(DeviceWhite, w, w, w, a); }

Ref<NSColor> NSColor::colorWithPatternImage(const Ref<NSImage>& image) {
    if (!image) return nullptr;
    auto c = makeRef<NSColor>();
    c->mSpace = Pattern;
    c->mPattern = image;
    return c;
}

Ref<NSColor> NSColor::colorWithCGColor(CGColorRef color) {
    if (!color) return nullptr;
    CGFloat rgba[4];
    KRColorGetRGBA(color, rgba);
    if (CGColorSpaceGetModel(CGColorGetColorSpace(color)) == kCGColorSpaceModelMonochrome)
        return make(DeviceWhite, rgba[0], rgba[0], rgba[0], rgba[3]);
    return make(DeviceRGB, rgba[0], rgba[1], rgba[2], rgba[3]);
}

Ref<NSColor> NSColor::blackColor() { return colorWithCalibratedWhite(0, 1); }
Ref<NSColor> NSColor::whiteColor() { return colorWithCalibratedWhite(1, 1); }
Ref<NSColor> NSColor::clearColor() { return colorWithCalibratedWhite(0, 0); }
Ref<NSColor> NSColor::grayColor() { return colorWithCalibratedWhite(0.5f, 1); }
Ref<NSColor> NSColor::lightGrayColor() { return colorWithCalibratedWhite(2.0f / 3, 1); }
Ref<NSColor> NSColor::darkGrayColor() { return colorWithCalibratedWhite(1.0f / 3, 1); }
Ref<NSColor> NSColor::redColor() { return colorWithCalibratedRed(1, 0, 0, 1); }
Ref<NSColor> NSColor::greenColor() { return colorWithCalibratedRed(0, 1, 0, 1); }
Ref<NSColor> NSColor::blueColor() { return colorWithCalibratedRed(0, 0, 1, 1); }
Ref<NSColor> NSColor::yellowColor() { return colorWithCalibratedRed(1, 1, 0, 1); }
Ref<NSColor> NSColor::orangeColor() { return colorWithCalibratedRed(1, 0.5f, 0, 1); }
Ref<NSColor> NSColor::cyanColor() { return colorWithCalibratedRed(0, 1, 1, 1); }
Ref<NSColor> NSColor::magentaColor() { return colorWithCalibratedRed(1, 0, 1, 1); }
Ref<NSColor> NSColor::selectedControlColor() { return colorWithCalibratedRed(0.71f, 0.835f, 1, 1); }
Ref<NSColor> NSColor::controlTextColor() { return blackColor(); }
Ref<NSColor> NSColor::controlBackgroundColor() { return whiteColor(); }

Ref<NSImage> NSColor::patternImage() const { return mPattern; }

Ref<NSString> NSColor::colorSpaceName() const {
    switch (mSpace) {
    case CalibratedRGB: return NSCalibratedRGBColorSpace;
    case DeviceRGB: return NSDeviceRGBColorSpace;
    case CalibratedWhite: return NSCalibratedWhiteColorSpace;
    case DeviceWhite: return NSDeviceWhiteColorSpace;
    default: return NSPatternColorSpace;
    }
}

CGFloat NSColor::whiteComponent() const {
    if (mSpace == CalibratedWhite || mSpace == DeviceWhite) return mRGBA[0];
    return 0.299f * mRGBA[0] + 0.587f * mRGBA[1] + 0.114f * mRGBA[2];
}

void NSColor::getRed(CGFloat* r, CGFloat* g, CGFloat* b, CGFloat* a) const {
    if (r) *r = mRGBA[0];
    if (g) *g = mRGBA[1];
    if (b) *b = mRGBA[2];
    if (a) *a = mRGBA[3];
}

void NSColor::getWhite(CGFloat* white, CGFloat* a) const {
    if (white) *white = whiteComponent();
    if (a) *a = mRGBA[3];
}

Ref<NSColor> NSColor::colorUsingColorSpaceName(const Ref<NSString>& name) const {
    if (mSpace == Pattern || !name) return nullptr;
    std::string n = name->UTF8String();
    if (n == NSCalibratedRGBColorSpace.UTF8String()) return make(CalibratedRGB, mRGBA[0], mRGBA[1], mRGBA[2], mRGBA[3]);
    if (n == NSDeviceRGBColorSpace.UTF8String()) return make(DeviceRGB, mRGBA[0], mRGBA[1], mRGBA[2], mRGBA[3]);
    CGFloat w = whiteComponent();
    if (n == NSCalibratedWhiteColorSpace.UTF8String()) return make(CalibratedWhite, w, w, w, mRGBA[3]);
    if (n == NSDeviceWhiteColorSpace.UTF8String()) return make(DeviceWhite, w, w, w, mRGBA[3]);
    return nullptr;
}

Ref<NSColor> NSColor::colorWithAlphaComponent(CGFloat alpha) const {
    if (mSpace == Pattern) return colorWithPatternImage(mPattern);
    return make(mSpace, mRGBA[0], mRGBA[1], mRGBA[2], alpha);
}

Ref<NSColor> NSColor::blendedColorWithFraction(CGFloat f, const Ref<NSColor>& other) const {
    if (!other || mSpace == Pattern || other->mSpace == Pattern) return nullptr;
    f = clamp01(f);
    CGFloat v[4];
    for (int i = 0; i < 4; ++i) v[i] = mRGBA[i] * (1 - f) + other->mRGBA[i] * f;
    return make(CalibratedRGB, v[0], v[1], v[2], v[3]);
}

namespace {

void drawPatternTile(void* info, CGContextRef c) {
    auto* img = static_cast<NSImage*>(info);
    if (CGImageRef cg = img->cgImage()) {
        NSSize s = img->size();
        CGContextDrawImage(c, CGRectMake(0, 0, s.width, s.height), cg);
    }
}

void releaseTile(void* info) { static_cast<NSImage*>(info)->release(); }

}  // namespace

void NSColor::setOn(CGContextRef c, bool fill, bool stroke) const {
    if (!c) return;
    if (mSpace == Pattern) {
        NSSize s = mPattern->size();
        if (s.width <= 0 || s.height <= 0) return;
        mPattern->retain();
        CGPatternCallbacks cb = {0, drawPatternTile, releaseTile};
        CGPatternRef p = CGPatternCreate(mPattern.get(), CGRectMake(0, 0, s.width, s.height),
                                         CGAffineTransformIdentity, s.width, s.height,
                                         kCGPatternTilingConstantSpacing, true, &cb);
        const CGFloat alpha = 1;
        if (fill) CGContextSetFillPattern(c, p, &alpha);
        if (stroke) CGContextSetStrokePattern(c, p, &alpha);
        CGPatternRelease(p);
        return;
    }
    if (fill) CGContextSetRGBFillColor(c, mRGBA[0], mRGBA[1], mRGBA[2], mRGBA[3]);
    if (stroke) CGContextSetRGBStrokeColor(c, mRGBA[0], mRGBA[1], mRGBA[2], mRGBA[3]);
}

void NSColor::set() const { setOn(KRCurrentGraphicsPort(), true, true); }
void NSColor::setFill() const { setOn(KRCurrentGraphicsPort(), true, false); }
void NSColor::setStroke() const { setOn(KRCurrentGraphicsPort(), false, true); }

CGColorRef NSColor::cgColor() const {
    if (mSpace == Pattern) return nullptr;
    static std::mutex lock;
    std::lock_guard<std::mutex> hold(lock);
    if (!mCGColor) {
        bool white = mSpace == CalibratedWhite || mSpace == DeviceWhite;
        CGColorSpaceRef space = white ? CGColorSpaceCreateDeviceGray() : CGColorSpaceCreateDeviceRGB();
        CGFloat grey[2] = {mRGBA[0], mRGBA[3]};
        mCGColor = CGColorCreate(space, white ? grey : mRGBA);
        CGColorSpaceRelease(space);
    }
    return mCGColor;
}

bool NSColor::isEqual(const id& other) const {
    auto* o = kr_cast<NSColor>(other.get());
    if (!o) return false;
    if (o == this) return true;
    if (mSpace != o->mSpace) return false;
    if (mSpace == Pattern) return mPattern == o->mPattern;
    return std::equal(mRGBA, mRGBA + 4, o->mRGBA);
}

NSUInteger NSColor::hash() const {
    NSUInteger h = NSUInteger(mSpace);
    for (CGFloat v : mRGBA) h = h * 31 + NSUInteger(std::lround(v * 255));
    return h;
}

Ref<NSString> NSColor::description() const {
    if (mSpace == Pattern) return NSString::stringWithUTF8String("NSPatternColorSpace");
    return NSString::stringWithFormat("%@ %g %g %g %g", colorSpaceName(), double(mRGBA[0]), double(mRGBA[1]),
                                      double(mRGBA[2]), double(mRGBA[3]));
}

void NSColor::encodeWithCoder(NSCoder& coder) const {
    if (mSpace == Pattern)
        NSException::raise(NSInvalidArgumentException, "pattern colours cannot be archived"_ns);
    char code = mSpace == CalibratedRGB ? 1 : mSpace == DeviceRGB ? 2 : mSpace == CalibratedWhite ? 3 : 4;
    coder.encodeValueOfObjCType("c", &code);
    if (code <= 2)
        coder.encodeValuesOfObjCTypes("ffff", &mRGBA[0], &mRGBA[1], &mRGBA[2], &mRGBA[3]);
    else
        coder.encodeValuesOfObjCTypes("ff", &mRGBA[0], &mRGBA[3]);
}

void NSColor::initWithCoder(NSCoder& coder) {
    char code = 0;
    coder.decodeValueOfObjCType("c", &code);
    float v[5] = {0, 0, 0, 0, 1};
    switch (code) {
    case 1:
    case 2:
        coder.decodeValuesOfObjCTypes("ffff", &v[0], &v[1], &v[2], &v[3]);
        mSpace = code == 1 ? CalibratedRGB : DeviceRGB;
        for (int i = 0; i < 4; ++i) mRGBA[i] = clamp01(v[i]);
        break;
    case 3:
    case 4:
        coder.decodeValuesOfObjCTypes("ff", &v[0], &v[1]);
        mSpace = code == 3 ? CalibratedWhite : DeviceWhite;
        mRGBA[0] = mRGBA[1] = mRGBA[2] = clamp01(v[0]);
        mRGBA[3] = clamp01(v[1]);
        break;
    case 5: {
        coder.decodeValuesOfObjCTypes("fffff", &v[0], &v[1], &v[2], &v[3], &v[4]);
        float k = clamp01(v[3]);
        mSpace = DeviceRGB;
        for (int i = 0; i < 3; ++i) mRGBA[i] = (1 - clamp01(v[i])) * (1 - k);
        mRGBA[3] = clamp01(v[4]);
        break;
    }
    default:
        NSException::raise(NSInconsistentArchiveException, "NSColor: colour space %d cannot be read"_ns, int(code));
    }
}

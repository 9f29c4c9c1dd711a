#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGradient.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSShadow.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSShadow, NSObject)
KR_DEFINE_CLASS(NSGradient, NSObject)

void NSShadow::setOnContext(CGContextRef c) const {
    if (!c) return;
    Ref<NSColor> color = mColor ? mColor : NSColor::colorWithCalibratedWhite(0, 1.0f / 3);
    CGContextSetShadowWithColor(c, mOffset, mBlur, color->cgColor());
}

void NSShadow::set() const { setOnContext(KRCurrentGraphicsPort()); }

id NSShadow::copyWithZone(void*) const {
    auto s = makeRef<NSShadow>();
    s->mOffset = mOffset;
    s->mBlur = mBlur;
    s->mColor = mColor;
    return s;
}

NSGradient::~NSGradient() { CGGradientRelease(mGradient); }

Ref<NSGradient> NSGradient::gradientWithStartingColor(const Ref<NSColor>& start, const Ref<NSColor>& end) {
    if (!start || !end) return nullptr;
    auto g = makeRef<NSGradient>();
    g->mColors = {start, end};
    g->mLocations = {0, 1};
    return g;
}

Ref<NSGradient> NSGradient::gradientWithColors(const Ref<NSArray>& colors, const CGFloat* locations) {
    if (!colors || colors->count() < 2) return nullptr;
    auto g = makeRef<NSGradient>();
    NSUInteger n = colors->count();
    for (NSUInteger i = 0; i < n; ++i) {
        Ref<NSColor> c = kr_cast<NSColor>(colors->objectAtIndex(i));
        if (!c) return nullptr;
        g->mColors.push_back(c);
        g->mLocations.push_back(locations ? locations[i] : CGFloat(double(i) / double(n - 1)));
    }
    return g;
}

void NSGradient::getColor(Ref<NSColor>* color, CGFloat* location, long index) const {
    if (index < 0 || size_t(index) >= mColors.size()) return;
    if (color) *color = mColors[index];
    if (location) *location = mLocations[index];
}

Ref<NSColor> NSGradient::interpolatedColorAtLocation(CGFloat t) const {
    if (mColors.empty()) return nullptr;
    // The stops in location order.
    std::vector<size_t> order(mColors.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return mLocations[a] < mLocations[b]; });
    if (t <= mLocations[order.front()]) return mColors[order.front()];
    if (t >= mLocations[order.back()]) return mColors[order.back()];
    for (size_t k = 1; k < order.size(); ++k) {
        CGFloat l0 = mLocations[order[k - 1]], l1 = mLocations[order[k]];
        if (t <= l1) {
            CGFloat f = l1 > l0 ? (t - l0) / (l1 - l0) : 1;
            return mColors[order[k - 1]]->blendedColorWithFraction(f, mColors[order[k]]);
        }
    }
    return mColors[order.back()];
}

CGGradientRef NSGradient::gradient() const {
    if (!mGradient) {
        std::vector<CGFloat> comps;
        for (const auto& c : mColors) {
            CGFloat v[4];
            c->getRed(&v[0], &v[1], &v[2], &v[3]);
            comps.insert(comps.end(), v, v + 4);
        }
        CGColorSpaceRef rgb = CGColorSpaceCreateDeviceRGB();
        mGradient = CGGradientCreateWithColorComponents(rgb, comps.data(), mLocations.data(), mColors.size());
        CGColorSpaceRelease(rgb);
    }
    return mGradient;
}

void NSGradient::drawFromPoint(NSPoint start, NSPoint end, unsigned options) const {
    CGContextDrawLinearGradient(KRCurrentGraphicsPort(), gradient(), start, end, options);
}

void NSGradient::drawFromCenter(NSPoint c0, CGFloat r0, NSPoint c1, CGFloat r1, unsigned options) const {
    CGContextDrawRadialGradient(KRCurrentGraphicsPort(), gradient(), c0, r0, c1, r1, options);
}

namespace {

// Start and end of a gradient at `angle` that covers the rect: the corners
// projected on the direction.
void endsForAngle(NSRect r, CGFloat angle, NSPoint* start, NSPoint* end) {
    double a = double(angle) * M_PI / 180.0;
    double dx = std::cos(a), dy = std::sin(a);
    double cx = NSMidX(r), cy = NSMidY(r);
    double half = std::fabs(dx) * r.size.width / 2 + std::fabs(dy) * r.size.height / 2;
    *start = NSMakePoint(CGFloat(cx - dx * half), CGFloat(cy - dy * half));
    *end = NSMakePoint(CGFloat(cx + dx * half), CGFloat(cy + dy * half));
}

}  // namespace

void NSGradient::drawInRect(NSRect rect, CGFloat angle) const {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c || NSIsEmptyRect(rect)) return;
    NSPoint s, e;
    endsForAngle(rect, angle, &s, &e);
    CGContextSaveGState(c);
    CGContextClipToRect(c, rect);
    CGContextDrawLinearGradient(c, gradient(), s, e,
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    CGContextRestoreGState(c);
}

void NSGradient::drawInBezierPath(const Ref<NSBezierPath>& path, CGFloat angle) const {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c || !path || path->isEmpty()) return;
    NSPoint s, e;
    endsForAngle(path->bounds(), angle, &s, &e);
    CGContextSaveGState(c);
    path->addClip();
    CGContextDrawLinearGradient(c, gradient(), s, e,
                                kCGGradientDrawsBeforeStartLocation | kCGGradientDrawsAfterEndLocation);
    CGContextRestoreGState(c);
}

void NSGradient::drawInRect(NSRect rect, NSPoint rel) const {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c || NSIsEmptyRect(rect)) return;
    NSPoint centre = NSMakePoint(NSMidX(rect) + rel.x * rect.size.width / 2,
                                 NSMidY(rect) + rel.y * rect.size.height / 2);
    double radius = 0;
    for (NSPoint corner : {NSMakePoint(NSMinX(rect), NSMinY(rect)), NSMakePoint(NSMaxX(rect), NSMinY(rect)),
                           NSMakePoint(NSMinX(rect), NSMaxY(rect)), NSMakePoint(NSMaxX(rect), NSMaxY(rect))})
        radius = std::max(radius, std::hypot(double(corner.x - centre.x), double(corner.y - centre.y)));
    CGContextSaveGState(c);
    CGContextClipToRect(c, rect);
    CGContextDrawRadialGradient(c, gradient(), centre, 0, centre, CGFloat(radius), kCGGradientDrawsAfterEndLocation);
    CGContextRestoreGState(c);
}

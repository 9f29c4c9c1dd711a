#include "platform/Graphics/NSBezierPath.h"

#include "platform/Graphics/CGInternal.h"
#include "platform/Graphics/NSAffineTransform.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <atomic>
#include <cmath>

KR_DEFINE_CLASS(NSBezierPath, NSObject)
KR_DEFINE_CLASS(NSAffineTransform, NSObject)

namespace {

std::atomic<float> gDefaultLineWidth{1.0f};

}  // namespace

// ---------------------------------------------------------------- NSAffineTransform

Ref<NSAffineTransform> NSAffineTransform::transform() { return makeRef<NSAffineTransform>(); }

Ref<NSAffineTransform> NSAffineTransform::transformWithTransform(const Ref<NSAffineTransform>& other) {
    auto t = makeRef<NSAffineTransform>();
    if (other) t->mT = other->mT;
    return t;
}

void NSAffineTransform::translateXBy(CGFloat dx, CGFloat dy) { mT = CGAffineTransformTranslate(mT, dx, dy); }
void NSAffineTransform::rotateByDegrees(CGFloat d) { rotateByRadians(CGFloat(double(d) * M_PI / 180.0)); }
void NSAffineTransform::rotateByRadians(CGFloat r) { mT = CGAffineTransformRotate(mT, r); }
void NSAffineTransform::scaleBy(CGFloat s) { mT = CGAffineTransformScale(mT, s, s); }
void NSAffineTransform::scaleXBy(CGFloat sx, CGFloat sy) { mT = CGAffineTransformScale(mT, sx, sy); }
void NSAffineTransform::appendTransform(const Ref<NSAffineTransform>& o) {
    if (o) mT = CGAffineTransformConcat(mT, o->mT);
}
void NSAffineTransform::prependTransform(const Ref<NSAffineTransform>& o) {
    if (o) mT = CGAffineTransformConcat(o->mT, mT);
}
void NSAffineTransform::invert() { mT = CGAffineTransformInvert(mT); }
NSPoint NSAffineTransform::transformPoint(NSPoint p) const { return CGPointApplyAffineTransform(p, mT); }
NSSize NSAffineTransform::transformSize(NSSize s) const { return CGSizeApplyAffineTransform(s, mT); }

Ref<NSBezierPath> NSAffineTransform::transformBezierPath(const Ref<NSBezierPath>& path) const {
    if (!path) return nullptr;
    auto copy = kr_cast<NSBezierPath>(path->copy());
    copy->transformUsingAffineTransform(transformWithTransform(Ref<NSAffineTransform>(const_cast<NSAffineTransform*>(this))));
    return copy;
}

NSAffineTransformStruct NSAffineTransform::transformStruct() const { return {mT.a, mT.b, mT.c, mT.d, mT.tx, mT.ty}; }
void NSAffineTransform::setTransformStruct(NSAffineTransformStruct t) {
    mT = CGAffineTransformMake(t.m11, t.m12, t.m21, t.m22, t.tX, t.tY);
}

void NSAffineTransform::concat() const { CGContextConcatCTM(KRCurrentGraphicsPort(), mT); }

void NSAffineTransform::set() const {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c) return;
    CGContextConcatCTM(c, CGAffineTransformInvert(CGContextGetCTM(c)));
    CGContextConcatCTM(c, mT);
}

id NSAffineTransform::copyWithZone(void*) const {
    auto t = makeRef<NSAffineTransform>();
    t->mT = mT;
    return t;
}

bool NSAffineTransform::isEqual(const id& other) const {
    auto* o = kr_cast<NSAffineTransform>(other.get());
    return o && CGAffineTransformEqualToTransform(mT, o->mT);
}

// ---------------------------------------------------------------- NSBezierPath

NSBezierPath::NSBezierPath() : mPath(CGPathCreateMutable()), mLineWidth(gDefaultLineWidth.load()) {}
NSBezierPath::~NSBezierPath() { CGPathRelease(mPath); }

Ref<NSBezierPath> NSBezierPath::bezierPath() { return makeRef<NSBezierPath>(); }

Ref<NSBezierPath> NSBezierPath::bezierPathWithRect(NSRect r) {
    auto p = bezierPath();
    p->appendBezierPathWithRect(r);
    return p;
}

Ref<NSBezierPath> NSBezierPath::bezierPathWithOvalInRect(NSRect r) {
    auto p = bezierPath();
    p->appendBezierPathWithOvalInRect(r);
    return p;
}

Ref<NSBezierPath> NSBezierPath::bezierPathWithRoundedRect(NSRect r, CGFloat rx, CGFloat ry) {
    auto p = bezierPath();
    p->appendBezierPathWithRoundedRect(r, rx, ry);
    return p;
}

Ref<NSBezierPath> NSBezierPath::bezierPathWithCGPath(CGPathRef path) {
    auto p = bezierPath();
    CGPathAddPath(p->mPath, nullptr, path);
    return p;
}

void NSBezierPath::fillRect(NSRect r) {
    // The rectangle's path made on the context as a path of it is appended
    // there (backgrounds are filled row after row, frame after frame).
    KRContextFillRectByCorners(KRCurrentGraphicsPort(), r);
}
void NSBezierPath::strokeRect(NSRect r) { bezierPathWithRect(r)->stroke(); }
void NSBezierPath::clipRect(NSRect r) { CGContextClipToRect(KRCurrentGraphicsPort(), r); }

void NSBezierPath::strokeLineFromPoint(NSPoint a, NSPoint b) {
    auto p = bezierPath();
    p->moveToPoint(a);
    p->lineToPoint(b);
    p->stroke();
}

void NSBezierPath::setDefaultLineWidth(CGFloat w) { gDefaultLineWidth.store(w); }
CGFloat NSBezierPath::defaultLineWidth() { return gDefaultLineWidth.load(); }

void NSBezierPath::moveToPoint(NSPoint p) { CGPathMoveToPoint(mPath, nullptr, p.x, p.y); }
void NSBezierPath::lineToPoint(NSPoint p) { CGPathAddLineToPoint(mPath, nullptr, p.x, p.y); }
void NSBezierPath::curveToPoint(NSPoint e, NSPoint c1, NSPoint c2) {
    CGPathAddCurveToPoint(mPath, nullptr, c1.x, c1.y, c2.x, c2.y, e.x, e.y);
}
void NSBezierPath::relativeMoveToPoint(NSPoint d) {
    NSPoint c = currentPoint();
    moveToPoint(NSMakePoint(c.x + d.x, c.y + d.y));
}
void NSBezierPath::relativeLineToPoint(NSPoint d) {
    NSPoint c = currentPoint();
    lineToPoint(NSMakePoint(c.x + d.x, c.y + d.y));
}
void NSBezierPath::closePath() { CGPathCloseSubpath(mPath); }

void NSBezierPath::removeAllPoints() {
    CGPathRelease(mPath);
    mPath = CGPathCreateMutable();
}

void NSBezierPath::appendBezierPath(const Ref<NSBezierPath>& other) {
    if (other) CGPathAddPath(mPath, nullptr, other->mPath);
}

void NSBezierPath::appendBezierPathWithRect(NSRect r) { CGPathAddRect(mPath, nullptr, r); }
void NSBezierPath::appendBezierPathWithOvalInRect(NSRect r) { CGPathAddEllipseInRect(mPath, nullptr, r); }

void NSBezierPath::appendBezierPathWithRoundedRect(NSRect r, CGFloat rx, CGFloat ry) {
    r = CGRectStandardize(r);
    rx = std::clamp(rx, 0.0f, r.size.width / 2);
    ry = std::clamp(ry, 0.0f, r.size.height / 2);
    if (rx <= 0 || ry <= 0) return appendBezierPathWithRect(r);
    // Quarter ellipses at the corners, counter-clockwise from the bottom edge.
    const float k = 0.5522847f;
    CGFloat minX = NSMinX(r), maxX = NSMaxX(r), minY = NSMinY(r), maxY = NSMaxY(r);
    moveToPoint(NSMakePoint(minX + rx, minY));
    lineToPoint(NSMakePoint(maxX - rx, minY));
    curveToPoint(NSMakePoint(maxX, minY + ry), NSMakePoint(maxX - rx + k * rx, minY),
                 NSMakePoint(maxX, minY + ry - k * ry));
    lineToPoint(NSMakePoint(maxX, maxY - ry));
    curveToPoint(NSMakePoint(maxX - rx, maxY), NSMakePoint(maxX, maxY - ry + k * ry),
                 NSMakePoint(maxX - rx + k * rx, maxY));
    lineToPoint(NSMakePoint(minX + rx, maxY));
    curveToPoint(NSMakePoint(minX, maxY - ry), NSMakePoint(minX + rx - k * rx, maxY),
                 NSMakePoint(minX, maxY - ry + k * ry));
    lineToPoint(NSMakePoint(minX, minY + ry));
    curveToPoint(NSMakePoint(minX + rx, minY), NSMakePoint(minX, minY + ry - k * ry),
                 NSMakePoint(minX + rx - k * rx, minY));
    closePath();
}

void NSBezierPath::appendBezierPathWithArcWithCenter(NSPoint c, CGFloat radius, CGFloat a0, CGFloat a1,
                                                     bool clockwise) {
    CGPathAddArc(mPath, nullptr, c.x, c.y, radius, CGFloat(double(a0) * M_PI / 180.0),
                 CGFloat(double(a1) * M_PI / 180.0), clockwise);
}

void NSBezierPath::appendBezierPathWithArcFromPoint(NSPoint p1, NSPoint p2, CGFloat radius) {
    CGPathAddArcToPoint(mPath, nullptr, p1.x, p1.y, p2.x, p2.y, radius);
}

void NSBezierPath::transformUsingAffineTransform(const Ref<NSAffineTransform>& t) {
    if (!t) return;
    CGAffineTransform m = t->cgTransform();
    CGMutablePathRef p = CGPathCreateMutable();
    CGPathAddPath(p, &m, mPath);
    CGPathRelease(mPath);
    mPath = p;
}

bool NSBezierPath::isEmpty() const { return CGPathIsEmpty(mPath); }
NSPoint NSBezierPath::currentPoint() const { return CGPathGetCurrentPoint(mPath); }

NSRect NSBezierPath::bounds() const {
    CGRect r = CGPathGetPathBoundingBox(mPath);
    return CGRectIsNull(r) ? NSZeroRect : r;
}

NSRect NSBezierPath::controlPointBounds() const {
    CGRect r = CGPathGetBoundingBox(mPath);
    return CGRectIsNull(r) ? NSZeroRect : r;
}

bool NSBezierPath::containsPoint(NSPoint p) const {
    return CGPathContainsPoint(mPath, nullptr, p, mRule == NSEvenOddWindingRule);
}

long NSBezierPath::elementCount() const {
    long n = 0;
    CGPathApply(mPath, &n, [](void* info, const CGPathElement*) { ++*static_cast<long*>(info); });
    return n;
}

void NSBezierPath::setLineDash(const CGFloat* pattern, long count, CGFloat phase) {
    mDash.assign(pattern, pattern + (pattern && count > 0 ? count : 0));
    mDashPhase = phase;
}

void NSBezierPath::applyLineState(CGContextRef c) const {
    CGContextSetLineWidth(c, mLineWidth);
    CGContextSetLineCap(c, CGLineCap(mCap));
    CGContextSetLineJoin(c, CGLineJoin(mJoin));
    CGContextSetMiterLimit(c, mMiter);
    CGContextSetLineDash(c, mDashPhase, mDash.data(), mDash.size());
}

void NSBezierPath::fill() const {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c) return;
    CGContextBeginPath(c);
    CGContextAddPath(c, mPath);
    if (mRule == NSEvenOddWindingRule)
        CGContextEOFillPath(c);
    else
        CGContextFillPath(c);
}

void NSBezierPath::stroke() const {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c) return;
    CGContextSaveGState(c);
    applyLineState(c);
    CGContextBeginPath(c);
    CGContextAddPath(c, mPath);
    CGContextStrokePath(c);
    CGContextRestoreGState(c);
}

void NSBezierPath::addClip() const {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c) return;
    CGContextBeginPath(c);
    CGContextAddPath(c, mPath);
    if (mRule == NSEvenOddWindingRule)
        CGContextEOClip(c);
    else
        CGContextClip(c);
}

void NSBezierPath::setClip() const {
    KRContextResetClip(KRCurrentGraphicsPort());
    addClip();
}

id NSBezierPath::copyWithZone(void*) const {
    auto p = makeRef<NSBezierPath>();
    CGPathAddPath(p->mPath, nullptr, mPath);
    p->mLineWidth = mLineWidth;
    p->mCap = mCap;
    p->mJoin = mJoin;
    p->mMiter = mMiter;
    p->mFlatness = mFlatness;
    p->mRule = mRule;
    p->mDash = mDash;
    p->mDashPhase = mDashPhase;
    return p;
}

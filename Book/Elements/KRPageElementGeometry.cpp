// Where an element lies on its page, its outlines, rotation, moving and
// sizing, knobs and hit tests.
#include "Book/Elements/KRPageElement.h"

#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kSelectionMargin = 6;
constexpr CGFloat kKnobSize = 8;

NSPoint rectCenter(NSRect r) { return {r.origin.x + r.size.width / 2, r.origin.y + r.size.height / 2}; }

// The point turned by `degrees` about `c`.
NSPoint rotatedAbout(NSPoint p, NSPoint c, CGFloat degrees) {
    double a = double(degrees) * M_PI / 180, dx = p.x - c.x, dy = p.y - c.y;
    return {CGFloat(c.x + dx * std::cos(a) - dy * std::sin(a)), CGFloat(c.y + dx * std::sin(a) + dy * std::cos(a))};
}

// Whether p lies in r turned by `degrees` about r's centre.
bool rotatedRectContains(NSRect r, CGFloat degrees, NSPoint p) {
    NSPoint q = rotatedAbout(p, rectCenter(r), -degrees);
    return q.x >= r.origin.x && q.x <= r.origin.x + r.size.width && q.y >= r.origin.y &&
           q.y <= r.origin.y + r.size.height;
}

// Knob positions as fractions of the selection rectangle, knobs 1 to 8.
constexpr CGFloat kKnobPlaces[8][2] = {{0, 1}, {0.5f, 1}, {1, 1}, {0, 0.5f}, {1, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}};
constexpr int kFlippedKnobs[9][2] = {{0, 0}, {3, 6}, {2, 7}, {1, 8}, {5, 4}, {4, 5}, {8, 1}, {7, 2}, {6, 3}};

}  // namespace

// ---- Placement ---------------------------------------------------------------------------

NSRect KRPageElement::_scaledDrawingRectForRect(NSRect r, CGFloat s) const {
    NSPoint offset = mParent ? mParent->bindingOffset() : NSPoint{0, 0};
    if (mEnclosingElement && mEnclosingElement->isCompoundElement() && mEnclosingElement->primaryElement() == this)
        return mEnclosingElement->insetRect(s);
    NSRect out{{s * (r.origin.x + offset.x), s * (r.origin.y + offset.y)}, {s * r.size.width, s * r.size.height}};
    if (mShouldFlipX && mParent) out.origin.x = s * mParent->pageSize().width - (out.origin.x + out.size.width);
    return out;
}

NSRect KRPageElement::drawingRect(CGFloat scale) const {
    NSPoint origin = mLocation;
    if (mEnclosingElement && mEnclosingElement->isGroupElement()) {
        NSPoint g = mEnclosingElement->location();
        origin = {g.x + mRelativeLocation.x, g.y + mRelativeLocation.y};
    } else if (elementIsBranding() && mParent && mParent->isBookProduct() && mParent->shouldAdjustBrandingAlignment()) {
        origin = {mParent->pageSize().width / 2 - mSize.width / 2, mLocation.y};  // centred on the page
    }
    return _scaledDrawingRectForRect({origin, mSize}, scale);
}

NSRect KRPageElement::drawingRectWithBorders(CGFloat scale) const {
    CGFloat m = std::max(mBorderGap, mBevelThickness + mOuterBevelGap + mOuterBevelThickness);
    return NSInsetRect(drawingRect(scale), -m, -m);
}

NSRect KRPageElement::drawingRectWithSelection(CGFloat scale) const {
    return NSInsetRect(drawingRectWithBorders(scale), -kSelectionMargin, -kSelectionMargin);
}

namespace {
NSRect withReflection(NSRect r, bool reflect) {
    if (!reflect) return r;
    CGFloat extra = 0.45f * r.size.height;
    r.origin.y -= extra;
    r.size.height += extra;
    return r;
}
}  // namespace

NSRect KRPageElement::drawingRectWithReflection(CGFloat scale) const {
    return withReflection(drawingRect(scale), mReflect);
}

NSRect KRPageElement::rotatedDrawingRect(CGFloat scale) const {
    NSRect r = drawingRect(scale);
    CGFloat turn = rotation();
    if (turn != 90 && turn != -90) return r;
    return {{r.origin.x + r.size.width / 2 - r.size.height / 2, r.origin.y + r.size.height / 2 - r.size.width / 2},
            {r.size.height, r.size.width}};
}

NSRect KRPageElement::animationDrawingRect(CGFloat scale) const {
    return _scaledDrawingRectForRect({{mAnimationStartLocation.x, mAnimationStartLocation.y}, mAnimationStartSize},
                                     scale);
}

NSRect KRPageElement::animationDrawingRectWithReflection(CGFloat scale) const {
    return withReflection(animationDrawingRect(scale), mReflect);
}

// ---- Outlines ----------------------------------------------------------------------------

void KRPageElement::updatePath() {
    _scaleAttributesIfNeeded();
    mPath = drawingRect(1);
    CGFloat l = mLeftSelectionInset / 100, r = mRightSelectionInset / 100, t = mTopSelectionInset / 100,
            b = mBottomSelectionInset / 100, w = mSize.width, h = mSize.height;
    mSelectionPath = NSRect{{mLocation.x + l * w, mLocation.y + b * h}, {w - l * w - r * w, h - b * h - t * h}};
}

namespace {
// The bounds of the outline made of the rectangle; nothing for the empty path.
NSRect outlineBounds(const std::optional<NSRect> &outline) {
    return outline ? NSBezierPath::bezierPathWithRect(*outline)->bounds() : NSBezierPath::bezierPath()->bounds();
}
}  // namespace

NSRect KRPageElement::pathBounds() const {
    if (auto e = nonGroupEncloser()) return e->pathBounds();
    return outlineBounds(mPath);
}

NSRect KRPageElement::selectionPathBounds() const {
    if (auto e = nonGroupEncloser()) return e->selectionPathBounds();
    return outlineBounds(mSelectionPath);
}

NSRect KRPageElement::selectionInsets() const {
    if (mEnclosingElement) return mEnclosingElement->selectionInsets();
    return {{mLeftSelectionInset, mBottomSelectionInset}, {mRightSelectionInset, mTopSelectionInset}};
}

void KRPageElement::setSelectionInsets(NSRect insets) {
    mLeftSelectionInset = insets.origin.x;
    mBottomSelectionInset = insets.origin.y;
    mRightSelectionInset = insets.size.width;
    mTopSelectionInset = insets.size.height;
    _notify();
}

// ---- Position, size, rotation ------------------------------------------------------------

void KRPageElement::endGeometryChange() {
    updatePath();
    _notify();
}

NSPoint KRPageElement::location() const {
    if (auto e = placingEncloser()) return e->location();
    return mLocation;
}

void KRPageElement::setLocation(NSPoint p) {
    mLocation = p;
    endGeometryChange();
}

NSSize KRPageElement::size() const {
    // A cell lays its parts out in frames of their own, as it places them.
    if (auto e = placingEncloser()) return e->size();
    return mSize;
}

void KRPageElement::setSize(NSSize s) {
    mSize = s;
    endGeometryChange();
}

void KRPageElement::setSizeAndLocation(NSRect r) {
    mSize = r.size;
    mLocation = r.origin;
    endGeometryChange();
}

NSPoint KRPageElement::relativeLocation() const {
    if (auto e = placingEncloser()) return e->relativeLocation();
    return mRelativeLocation;
}

void KRPageElement::setRelativeLocation(NSPoint p) {
    mRelativeLocation = p;
    updatePath();
}

CGFloat KRPageElement::rotation() const {
    if (mEnclosingElement) return mEnclosingElement->rotation();
    return mShouldFlipX ? -mRotation : mRotation;
}

CGFloat KRPageElement::rotationInRadians() const { return rotation() * 3.1415927f / 180; }

void KRPageElement::setRotation(CGFloat degrees) {
    mTransform = CGAffineTransformRotate(mTransform, -mRotation * 3.1415927f / 180);
    mTransform = CGAffineTransformRotate(mTransform, degrees * 3.1415927f / 180);
    mRotation = degrees;
    endGeometryChange();
}

void KRPageElement::rotateSizeAndLocation() {
    if (mOrientation && mOrientation->isEqualToString("Landscape"_ns))
        mOrientation = "Portrait"_ns;
    else if (mOrientation && mOrientation->isEqualToString("Portrait"_ns))
        mOrientation = "Landscape"_ns;
    NSRect r = drawingRect(1);
    setLocation({r.origin.y, r.origin.x});
    setSize({r.size.height, r.size.width});
    mRotateToFit = false;
    if (canCreateHole()) {
        KRPageElement *hole = holeElement();
        id photo = hole ? hole->photoInfo() : nullptr;
        if (hole) {
            hole->createHole();
            hole->fillHole(photo);
        }
    }
}

void KRPageElement::moveX(CGFloat dx, CGFloat dy) {
    setLocation({std::floor(mLocation.x + dx), std::floor(mLocation.y + dy)});
}

void KRPageElement::setPan(NSPoint p) {
    mPanX = p.x;
    mPanY = p.y;
    _notify();
}

bool KRPageElement::panX(CGFloat dx, CGFloat dy) {
    CGFloat x = mPanX;
    bool movedX = false;
    if (dx != 0 && shouldPanX(dx)) {
        x = mPanX + dx;
        movedX = true;
    }
    if (dy != 0 && shouldPanY(dy)) {
        setPan({x, mPanY + dy});
        return true;
    }
    if (!movedX) return false;
    setPan({x, mPanY});
    return true;
}

void KRPageElement::setZoom(CGFloat z) {
    mZoom = z;
    _notify();
}

NSPoint KRPageElement::center() const {
    NSRect r = drawingRect(1);
    return {mPanX + r.size.width / 2, mPanY + r.size.height / 2};
}

void KRPageElement::setCenter(NSPoint c) {
    NSRect r = drawingRect(1);
    setPan({c.x - r.size.width / 2, c.y - r.size.height / 2});
}

// ---- Snapping and live alteration --------------------------------------------------------

void KRPageElement::snapToEdgesByResizing(bool resize) {
    NSRect b = KRRotatedRectBounds(drawingRect(1), mRotation);
    NSPoint target = b.origin;
    if (mSnapEdges.left != 0) {
        if (resize) mSize.width += b.origin.x - mSnapEdges.left;
        target.x = mSnapEdges.left;
    } else if (mSnapEdges.right != 0) {
        if (resize) mSize.width += mSnapEdges.right - (b.origin.x + mSize.width);
        target.x = mSnapEdges.right - mSize.width;
    }
    mSnapEdges.left = mSnapEdges.right = 0;
    if (mSnapEdges.bottom != 0) {
        if (resize) mSize.height += b.origin.y - mSnapEdges.bottom;
        target.y = mSnapEdges.bottom;
    } else if (mSnapEdges.top != 0) {
        if (resize) mSize.height += mSnapEdges.top - (b.origin.y + mSize.height);
        target.y = mSnapEdges.top - mSize.height;
    }
    mSnapEdges.bottom = mSnapEdges.top = 0;
    mLocation = {mLocation.x + target.x - b.origin.x, mLocation.y + target.y - b.origin.y};
    endGeometryChange();
}

void KRPageElement::prepareForLiveAlteration(NSPoint p) {
    mBasePoint = p;
    mBaseDrawingRect = drawingRect(1);
    mBaseRotation = rotation();
    if (mParent && !mParent->hasBeenAltered()) mParent->makeUserCustomizedPage();
}

int KRPageElement::rotateByMovingKnob(int knob, NSPoint point, CGFloat scale) {
    NSPoint c = rectCenter(mBaseDrawingRect);
    double ax = mBasePoint.x - c.x, ay = mBasePoint.y - c.y;
    double bx = point.x / scale - c.x, by = point.y / scale - c.y;
    double lengths = std::sqrt((ax * ax + ay * ay) * (bx * bx + by * by));
    if (!(lengths > 0) || !std::isfinite(lengths)) return knob;  // on the centre: no direction to turn to
    double cosine = std::clamp((ax * bx + ay * by) / lengths, -1.0, 1.0);
    double angle = std::acos(cosine) / 0.017453292519943295;
    if (ax * by - ay * bx < 0) angle = -angle;
    mRotation = mBaseRotation + CGFloat(angle);
    return knob;
}

int KRPageElement::resizeByMovingKnob(int knob, NSPoint point, CGFloat scale, bool aboutCenter) {
    const NSRect b = mBaseDrawingRect;
    const CGFloat bw = b.size.width, bh = b.size.height;
    if (!(bw > 0) || !(bh > 0)) return knob;  // nothing to grow from
    const NSPoint c = rectCenter(b);
    const NSPoint p0 = rotatedAbout(b.origin, c, mRotation);
    const NSPoint p{point.x / scale, point.y / scale};
    const double left = p0.x - p.x, right = p.x - p0.x - bw, up = p.y - p0.y - bh, down = p0.y - p.y;
    // The factor as grown side over base side, so that whole sizes stay whole.
    struct Factor {
        double grown, base;
    };
    auto corner = [&](double dx, double dy) { return dy < dx ? Factor{bw + dx, bw} : Factor{bh + dy, bh}; };
    Factor f{1, 1};
    switch (knob) {
    case 1: f = corner(left, up); break;
    case 2: f = {bh + up, bh}; break;
    case 3: f = corner(right, up); break;
    case 4: f = {bw + left, bw}; break;
    case 5: f = {bw + right, bw}; break;
    case 6: f = corner(left, down); break;
    case 7: f = {bh + down, bh}; break;
    case 8: f = corner(right, down); break;
    default: aboutCenter = true; break;
    }
    const CGFloat w = CGFloat(bw * f.grown / f.base), h = CGFloat(bh * f.grown / f.base);
    const CGFloat minX = b.origin.x, maxX = b.origin.x + bw, minY = b.origin.y, maxY = b.origin.y + bh;
    // The anchor each knob keeps in place: x and y of the new origin.
    const NSPoint origins[9] = {{c.x - w / 2, c.y - h / 2}, {maxX - w, minY}, {c.x - w / 2, minY}, {minX, minY},
                                {maxX - w, c.y - h / 2},    {minX, c.y - h / 2}, {maxX - w, maxY - h},
                                {c.x - w / 2, maxY - h},    {minX, maxY - h}};
    NSPoint origin = aboutCenter ? origins[0] : origins[knob];
    setSizeAndLocation(KRFloorRect({origin, {w, h}}));
    return knob;
}

int KRPageElement::knobUnderPoint(NSPoint p) const {
    if (!resizeModeIsEnabled() && !rotateModeIsEnabled()) return 0;
    NSRect r = drawingRectWithSelection(1);
    NSPoint c = rectCenter(r);
    for (int knob = 1; knob <= 8; ++knob) {
        NSPoint at{r.origin.x + kKnobPlaces[knob - 1][0] * r.size.width,
                   r.origin.y + kKnobPlaces[knob - 1][1] * r.size.height};
        NSPoint turned = rotatedAbout(at, c, mRotation);
        NSRect square{{turned.x - kKnobSize / 2, turned.y - kKnobSize / 2}, {kKnobSize, kKnobSize}};
        if (rotatedRectContains(square, mRotation, p)) return knob;
    }
    return 0;
}

int KRPageElement::flipKnob(int knob, bool horizontal) {
    if (knob < 0 || knob > 8) return knob;
    return kFlippedKnobs[knob][horizontal ? 0 : 1];
}

bool KRPageElement::containsPoint(NSPoint p) const {
    NSRect r = drawingRect(1);
    if (resizeModeIsEnabled() || rotateModeIsEnabled() || moveModeIsEnabled())
        r = NSInsetRect(drawingRectWithSelection(1), -1, -1);
    return rotatedRectContains(r, mRotation, p);
}

bool KRPageElement::intersectsRect(NSRect r, CGFloat scale) const {
    return NSIntersectsRect(KRRotatedRectBounds(drawingRect(scale), mRotation), r);
}

KRPageElementCorners KRPageElement::elementCornersAtScale(CGFloat s, NSRect bounds) const {
    const CGFloat minX = bounds.origin.x, minY = bounds.origin.y, maxX = minX + bounds.size.width,
                  maxY = minY + bounds.size.height;
    KRPageElementCorners c{};
    c.upperLeft = {minX + s * mULCornerInset.x, maxY - s * mULCornerInset.y};
    c.upperRight = {maxX - s * mURCornerInset.x, maxY - s * mURCornerInset.y};
    c.lowerLeft = {minX + s * mLLCornerInset.x, minY + s * mLLCornerInset.y};
    c.lowerRight = {maxX - s * mLRCornerInset.x, minY + s * mLRCornerInset.y};
    c.upperLeftRadius = s * mULCornerRadius;
    c.upperRightRadius = s * mURCornerRadius;
    c.lowerLeftRadius = s * mLLCornerRadius;
    c.lowerRightRadius = s * mLRCornerRadius;
    c.upperLeftConvexRadius = std::max<CGFloat>(c.upperLeftRadius, 0);
    c.upperRightConvexRadius = std::max<CGFloat>(c.upperRightRadius, 0);
    c.lowerLeftConvexRadius = std::max<CGFloat>(c.lowerLeftRadius, 0);
    c.lowerRightConvexRadius = std::max<CGFloat>(c.lowerRightRadius, 0);
    CGFloat sum = s * (mULCornerInset.x + mULCornerInset.y + mURCornerInset.x + mURCornerInset.y + mLLCornerInset.x +
                       mLLCornerInset.y + mLRCornerInset.x + mLRCornerInset.y) +
                  c.upperLeftRadius + c.upperRightRadius + c.lowerLeftRadius + c.lowerRightRadius;
    c.isShaped = sum != 0;
    return c;
}

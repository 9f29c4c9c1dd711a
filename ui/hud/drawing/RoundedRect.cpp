#include "ui/hud/drawing/RoundedRect.h"

#include "Utils/GeometryHelpers.h"

#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

namespace {
// Negative and NaN radii give square corners.
CGFloat cornerRadius(CGFloat r) { return r > 0 ? r : 0; }

NSPoint pt(CGFloat x, CGFloat y) { return NSMakePoint(x, y); }

// The corner of the inset rect I that the arc of a corner of R turns around.
NSPoint insetCorner(NSRect inset, int corner) { return RectPointForAnchor(inset, unsigned(corner)); }

struct CornerArc {
    int corner;
    CGFloat from, to;
};
// Counterclockwise from the bottom-left corner.
constexpr CornerArc kArcs[] = {
    {kCornerBottomLeft, 180, 270}, {kCornerBottomRight, 270, 360}, {kCornerTopRight, 0, 90}, {kCornerTopLeft, 90, 180}};

const CornerArc &arcFor(int corner) {
    for (const CornerArc &a : kArcs)
        if (a.corner == corner) return a;
    return kArcs[0];
}

void arcAround(NSBezierPath *path, NSRect rect, CGFloat r, int corner) {
    const CornerArc &a = arcFor(corner);
    path->appendBezierPathWithArcWithCenter(insetCorner(NSInsetRect(rect, r, r), corner), r, a.from, a.to);
}
}  // namespace

Ref<NSBezierPath> bezierPathWithRoundedRect(NSRect rect, CGFloat radius) {
    CGFloat r = cornerRadius(radius);
    auto path = NSBezierPath::bezierPath();
    for (const CornerArc &a : kArcs) arcAround(path.get(), rect, r, a.corner);
    path->closePath();
    return path;
}

Ref<NSBezierPath> bezierPathWithRoundedRect(NSRect rect, CGFloat radius, bool leftCap, bool rightCap) {
    CGFloat r = cornerRadius(radius);
    auto path = NSBezierPath::bezierPath();
    if (leftCap) {
        arcAround(path.get(), rect, r, kCornerTopLeft);
        arcAround(path.get(), rect, r, kCornerBottomLeft);
    } else {
        path->moveToPoint(pt(NSMinX(rect), NSMaxY(rect)));
        path->lineToPoint(pt(NSMinX(rect), NSMinY(rect)));
    }
    if (rightCap) {
        arcAround(path.get(), rect, r, kCornerBottomRight);
        arcAround(path.get(), rect, r, kCornerTopRight);
    } else {
        path->lineToPoint(pt(NSMaxX(rect), NSMinY(rect)));
        path->lineToPoint(pt(NSMaxX(rect), NSMaxY(rect)));
    }
    path->closePath();
    return path;
}

Ref<NSBezierPath> bezierPathWithRoundedCorners(NSRect rect, CGFloat radius, bool ul, bool ur, bool lr, bool ll) {
    CGFloat r = cornerRadius(radius);
    auto path = NSBezierPath::bezierPath();
    path->moveToPoint(pt(NSMinX(rect), NSMidY(rect)));
    const bool rounded[] = {ll, lr, ur, ul};  // in the order of kArcs
    for (size_t i = 0; i < 4; ++i) {
        if (rounded[i]) arcAround(path.get(), rect, r, kArcs[i].corner);
        else path->lineToPoint(RectPointForAnchor(rect, unsigned(kArcs[i].corner)));
    }
    path->closePath();
    return path;
}

Ref<NSBezierPath> bezierPathWithSingleRoundedCorner(NSRect rect, CGFloat radius, int corner) {
    auto path = NSBezierPath::bezierPath();
    size_t start = 4;
    for (size_t i = 0; i < 4; ++i)
        if (kArcs[i].corner == corner) start = i;
    if (start == 4) return path;
    arcAround(path.get(), rect, cornerRadius(radius), corner);
    for (size_t k = 1; k < 4; ++k)
        path->lineToPoint(RectPointForAnchor(rect, unsigned(kArcs[(start + k) % 4].corner)));
    path->closePath();
    return path;
}

Ref<NSBezierPath> bezierPathWithCircleAtPoint(NSPoint c, CGFloat r) {
    return NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(c.x - r, c.y - r, 2 * r, 2 * r));
}

Ref<NSBezierPath> bezierPathFrom(NSPoint from, NSPoint to, CGFloat thickness) {
    auto path = NSBezierPath::bezierPath();
    path->moveToPoint(from);
    path->lineToPoint(to);
    path->setLineWidth(thickness);
    return path;
}

Ref<NSBezierPath> bezierPathWithRect(NSRect rect, CGFloat leftInset, CGFloat rightInset) {
    auto path = NSBezierPath::bezierPath();
    path->moveToPoint(pt(NSMinX(rect), NSMaxY(rect)));
    path->lineToPoint(pt(NSMaxX(rect), NSMaxY(rect)));
    path->lineToPoint(pt(NSMaxX(rect) - rightInset, NSMinY(rect)));
    path->lineToPoint(pt(NSMinX(rect) + leftInset, NSMinY(rect)));
    path->lineToPoint(pt(NSMinX(rect), NSMaxY(rect)));
    return path;
}

Ref<NSBezierPath> bezierPathWithRoundCaps(NSRect rect, CGFloat endCapInset) {
    return bezierPathWithRoundCaps(rect, endCapInset, true, true);
}

Ref<NSBezierPath> bezierPathWithRoundCaps(NSRect rect, CGFloat e, bool leftCap, bool rightCap) {
    CGFloat h = rect.size.height, x = NSMinX(rect), w = rect.size.width;
    if (e > h / 2) {
        CGFloat d = e - h / 2;
        x += d / 2;
        w -= d;
        e = h / 2;
    }
    CGFloat midY = NSMinY(rect) + h / 2;
    auto path = NSBezierPath::bezierPath();
    path->moveToPoint(pt(x + w / 2, NSMinY(rect)));
    if (rightCap) {
        path->appendBezierPathWithArcWithCenter(pt(x + w - e, midY), h / 2, 270, 90);
    } else {
        path->lineToPoint(pt(x + w, NSMinY(rect)));
        path->lineToPoint(pt(x + w, NSMaxY(rect)));
    }
    if (leftCap) {
        path->appendBezierPathWithArcWithCenter(pt(x + e, midY), h / 2, 90, 270);
    } else {
        path->lineToPoint(pt(x, NSMaxY(rect)));
        path->lineToPoint(pt(x, NSMinY(rect)));
    }
    path->closePath();
    return path;
}

Ref<NSBezierPath> bezierPathForStackTray(NSRect rect, CGFloat radius, NSSize tail) {
    CGFloat r = cornerRadius(radius);
    NSRect inset = NSInsetRect(rect, r, r);
    CGFloat tw = tail.width, th = tail.height;
    auto path = NSBezierPath::bezierPath();
    arcAround(path.get(), rect, r, kCornerBottomLeft);
    arcAround(path.get(), rect, r, kCornerBottomRight);
    path->appendBezierPathWithArcWithCenter(pt(NSMaxX(inset), NSMaxY(inset) - th), r, 0, 90);
    path->appendBezierPathWithArcWithCenter(pt(NSMaxX(inset) + 2 * r - tw, NSMaxY(inset) + 2 * r - th), r, 279, 180,
                                            true);
    path->appendBezierPathWithArcWithCenter(pt(NSMaxX(inset) - tw, NSMaxY(inset)), r, 0, 90);
    arcAround(path.get(), rect, r, kCornerTopLeft);
    path->closePath();
    return path;
}

namespace {
constexpr CGFloat kPlaceholderRadius = 4;
constexpr CGFloat kZigzagWidth = 5;
constexpr int kZigzagSegments = 18;

void strokeZigzag(NSRect rect, bool left) {
    CGFloat edge = left ? NSMinX(rect) : NSMaxX(rect);
    CGFloat inner = left ? edge + kZigzagWidth : edge - kZigzagWidth;
    auto path = NSBezierPath::bezierPath();
    path->moveToPoint(pt(inner, NSMinY(rect)));
    for (int i = 1; i <= kZigzagSegments; ++i)
        path->lineToPoint(pt(i % 2 ? edge : inner, NSMinY(rect) + i * rect.size.height / kZigzagSegments));
    path->setLineWidth(2);
    path->stroke();
}
}  // namespace

void drawPlaceholderInRect(NSRect rect, bool leftCap, bool rightCap) {
    NSRect clip = NSInsetRect(rect, -1, -1);
    NSRect outline = rect;
    bool clipped = leftCap != rightCap || (!leftCap && rect.size.width >= 10);
    bool narrow = rect.size.width < 10;
    if (narrow && leftCap && !rightCap) {
        outline.size.width = 20;
    } else if (narrow && rightCap && !leftCap) {
        outline.origin.x -= 20;
        outline.size.width += 20;
    } else if (!narrow && leftCap && !rightCap) {
        clip.size.width -= 8;
    } else if (!narrow && rightCap && !leftCap) {
        clip.origin.x += 8;
        clip.size.width -= 8;
    } else if (!narrow && !leftCap && !rightCap) {
        clip = NSInsetRect(clip, 8, 0);
    }
    NSGraphicsContext::saveGraphicsState();
    if (clipped) NSBezierPath::clipRect(clip);
    auto path = bezierPathWithRoundedRect(outline, kPlaceholderRadius, leftCap, rightCap);
    path->setLineWidth(2);
    const CGFloat dash[] = {10, 3};
    path->setLineDash(dash, 2, 2);
    path->stroke();
    NSGraphicsContext::restoreGraphicsState();
    if (narrow) return;
    if (!leftCap) strokeZigzag(rect, true);
    if (!rightCap) strokeZigzag(rect, false);
}

void drawBezeledWell(NSRect rect, CGFloat gray, CGFloat r) {
    CGFloat x = NSMinX(rect), y = NSMinY(rect), w = rect.size.width, h = rect.size.height;
    const struct {
        double factor;  // of the grey level; 0: the fixed white below
        double white;
        NSRect rect;
        CGFloat radius;
    } fills[] = {
        {0.38, 0, NSMakeRect(x, NSMaxY(rect) - 14, w, 14), r},
        {0, 0.759, NSMakeRect(x, y, w, 15), r - 1},
        {0.64, 0, NSMakeRect(x, y + 1, w, h - 2), r - 1},
        {0.8, 0, NSMakeRect(x + 1, y + 1, w - 2, h - 3), r - 2},
        {0.93, 0, NSMakeRect(x + 2, y + 2, w - 4, h - 5), r - 3},
        {1, 0, NSMakeRect(x + 3, y + 3, w - 6, h - 7), r - 3},
    };
    for (const auto &f : fills) {
        float white = f.factor != 0 ? float(double(gray) * f.factor) : float(f.white);
        NSColor::colorWithCalibratedWhite(white, 1)->set();
        bezierPathWithRoundedRect(f.rect, f.radius)->fill();
    }
}

void appendBezierPathWithRoundedRect(NSBezierPath *path, NSRect rect, CGFloat radius) {
    if (path) path->appendBezierPath(bezierPathWithRoundedRect(rect, radius));
}

// Paths of the view level: lines, curves, arcs, rects, ovals and rounded
// rects, with their own line width, cap, join, dash and winding rule, drawn
// on the current graphics context.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Graphics/CoreGraphics.h"

#include <vector>

class NSAffineTransform;

enum NSLineCapStyle { NSButtLineCapStyle = 0, NSRoundLineCapStyle = 1, NSSquareLineCapStyle = 2 };
enum NSLineJoinStyle { NSMiterLineJoinStyle = 0, NSRoundLineJoinStyle = 1, NSBevelLineJoinStyle = 2 };
enum NSWindingRule { NSNonZeroWindingRule = 0, NSEvenOddWindingRule = 1 };

class NSBezierPath : public NSObject {
    KR_DECLARE_CLASS(NSBezierPath, NSObject)
public:
    NSBezierPath();
    ~NSBezierPath() override;

    static Ref<NSBezierPath> bezierPath();
    static Ref<NSBezierPath> bezierPathWithRect(NSRect rect);
    static Ref<NSBezierPath> bezierPathWithOvalInRect(NSRect rect);
    static Ref<NSBezierPath> bezierPathWithRoundedRect(NSRect rect, CGFloat xRadius, CGFloat yRadius);
    // A copy of a drawing-layer path.
    static Ref<NSBezierPath> bezierPathWithCGPath(CGPathRef path);

    // On the current context, with its current colours.
    static void fillRect(NSRect rect);
    static void strokeRect(NSRect rect);
    static void clipRect(NSRect rect);
    static void strokeLineFromPoint(NSPoint a, NSPoint b);
    static void setDefaultLineWidth(CGFloat width);
    static CGFloat defaultLineWidth();

    void moveToPoint(NSPoint p);
    void lineToPoint(NSPoint p);
    void curveToPoint(NSPoint end, NSPoint controlPoint1, NSPoint controlPoint2);
    void relativeMoveToPoint(NSPoint d);
    void relativeLineToPoint(NSPoint d);
    void closePath();
    void removeAllPoints();
    void appendBezierPath(const Ref<NSBezierPath>& other);
    void appendBezierPathWithRect(NSRect rect);
    void appendBezierPathWithOvalInRect(NSRect rect);
    void appendBezierPathWithRoundedRect(NSRect rect, CGFloat xRadius, CGFloat yRadius);
    // Angles in degrees; a line joins the current point to the arc's start.
    void appendBezierPathWithArcWithCenter(NSPoint center, CGFloat radius, CGFloat startAngle, CGFloat endAngle,
                                           bool clockwise = false);
    void appendBezierPathWithArcFromPoint(NSPoint p1, NSPoint p2, CGFloat radius);
    void transformUsingAffineTransform(const Ref<NSAffineTransform>& transform);

    bool isEmpty() const;
    NSPoint currentPoint() const;
    // Bounds of the curves / of every point including control points.
    NSRect bounds() const;
    NSRect controlPointBounds() const;
    bool containsPoint(NSPoint p) const;
    long elementCount() const;

    void setLineWidth(CGFloat w) { mLineWidth = w; }
    CGFloat lineWidth() const { return mLineWidth; }
    void setLineCapStyle(NSLineCapStyle s) { mCap = s; }
    NSLineCapStyle lineCapStyle() const { return mCap; }
    void setLineJoinStyle(NSLineJoinStyle s) { mJoin = s; }
    NSLineJoinStyle lineJoinStyle() const { return mJoin; }
    void setMiterLimit(CGFloat m) { mMiter = m; }
    void setWindingRule(NSWindingRule r) { mRule = r; }
    NSWindingRule windingRule() const { return mRule; }
    void setFlatness(CGFloat f) { mFlatness = f; }
    void setLineDash(const CGFloat* pattern, long count, CGFloat phase);

    // Drawing on the current context.
    void fill() const;
    void stroke() const;
    void addClip() const;
    void setClip() const;

    // The path itself (owned by this object).
    CGPathRef cgPath() const { return mPath; }
    id copyWithZone(void* zone) const override;

private:
    void applyLineState(CGContextRef c) const;

    CGMutablePathRef mPath;
    CGFloat mLineWidth;
    NSLineCapStyle mCap = NSButtLineCapStyle;
    NSLineJoinStyle mJoin = NSMiterLineJoinStyle;
    CGFloat mMiter = 10;
    CGFloat mFlatness = 0.6f;
    NSWindingRule mRule = NSNonZeroWindingRule;
    std::vector<CGFloat> mDash;
    CGFloat mDashPhase = 0;
};

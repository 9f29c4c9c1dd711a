// Small value classes of the transition engine: a rectangle held as an
// object (the session's clip stack), a collection of rectangles collapsed to
// their bounding rectangle, and a piecewise-linear curve that eases a
// transition's progress, with one shared sine-shaped curve.
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

#include <vector>

class TXRectWrapper : public NSObject {
    KR_DECLARE_CLASS(TXRectWrapper, NSObject)
public:
    TXRectWrapper() = default;
    explicit TXRectWrapper(NSRect rect) : mRect(rect) {}
    static Ref<TXRectWrapper> createWithRect(NSRect rect) { return makeRef<TXRectWrapper>(rect); }
    NSRect rect() const { return mRect; }
    // "(x,y,width,height)"
    Ref<NSString> description() const override;

private:
    NSRect mRect = NSZeroRect;
};

class TXRectCollection : public NSObject {
    KR_DECLARE_CLASS(TXRectCollection, NSObject)
public:
    TXRectCollection() { mRects.reserve(10); }
    static Ref<TXRectCollection> rectCollection() { return makeRef<TXRectCollection>(); }
    void addRect(NSRect rect) { mRects.push_back(TXRectWrapper::createWithRect(rect)); }
    // The union of all rectangles, which then replaces them (zero when empty).
    NSRect collapse();
    // The union of both collections' collapsed rectangles (other may be nil).
    NSRect unionWith(TXRectCollection *other);
    // The wrappers in order (objectEnumerator).
    const std::vector<Ref<TXRectWrapper>> &rects() const { return mRects; }

private:
    std::vector<Ref<TXRectWrapper>> mRects;
};

class TXTransitionCurve : public NSObject {
    KR_DECLARE_CLASS(TXTransitionCurve, NSObject)
public:
    // The curve through (0, 0) and (1, 1).
    TXTransitionCurve();
    void addPoint(NSPoint p) { points.push_back(p); }
    void addPointX(float x, float y) { points.push_back(NSMakePoint(x, y)); }
    // Pairs x0, y0, x1, y1, ... up to an x equal to the largest float.
    void addPoints(const float *xy);
    void clearPoints();
    // Divides every x by the last point's x (no change when that x is 0).
    void redistribute();
    float YgivenX(float x) const;
    static float interpolatedYgivenX(float x, NSPoint a, NSPoint b);
    // The y of the first point past x, or of the last point, becomes y.
    void adjustCurveWithX(float x, float y);
    // The point at index keeps its x and takes y; false for an index outside.
    bool replaceX(float x, float y, int index);
    const std::vector<NSPoint> &curvePoints() const { return points; }

    static TXTransitionCurve *_sineCurve();
    static float sineMap(float x) { return _sineCurve()->YgivenX(x); }

private:
    static void _generateSineCurve(TXTransitionCurve *curve);
    std::vector<NSPoint> points;
};

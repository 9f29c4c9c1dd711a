#include "SlideShow/TXTransitionCurve.h"

#include <cfloat>
#include <cmath>

KR_DEFINE_CLASS(TXRectWrapper, NSObject)
KR_DEFINE_CLASS(TXRectCollection, NSObject)
KR_DEFINE_CLASS(TXTransitionCurve, NSObject)

Ref<NSString> TXRectWrapper::description() const {
    return NSString::stringWithFormat("(%f,%f,%f,%f)"_ns, static_cast<double>(mRect.origin.x),
                                      static_cast<double>(mRect.origin.y), static_cast<double>(mRect.size.width),
                                      static_cast<double>(mRect.size.height));
}

NSRect TXRectCollection::collapse() {
    if (mRects.empty()) return NSZeroRect;
    NSRect all = mRects.front()->rect();
    for (const auto &r : mRects) all = NSUnionRect(all, r->rect());
    mRects.clear();
    mRects.push_back(TXRectWrapper::createWithRect(all));
    return all;
}

NSRect TXRectCollection::unionWith(TXRectCollection *other) {
    NSRect mine = collapse();
    if (!other) return mine;
    return NSUnionRect(mine, other->collapse());
}

TXTransitionCurve::TXTransitionCurve() {
    points.reserve(64);
    addPointX(0, 0);
    addPointX(1, 1);
}

void TXTransitionCurve::addPoints(const float *xy) {
    for (; xy && xy[0] != FLT_MAX; xy += 2) addPointX(xy[0], xy[1]);
}

void TXTransitionCurve::clearPoints() {
    points = {};
    points.reserve(64);
}

void TXTransitionCurve::redistribute() {
    if (points.empty()) return;
    float last = points.back().x;
    if (last == 0 || !std::isfinite(last)) return;  // nothing to scale by
    for (NSPoint &p : points) p.x = p.x / last;
}

float TXTransitionCurve::interpolatedYgivenX(float x, NSPoint a, NSPoint b) {
    return a.y + (a.y - b.y) / (a.x - b.x) * (x - a.x);
}

float TXTransitionCurve::YgivenX(float x) const {
    NSPoint previous = NSMakePoint(0, 0);
    for (size_t i = 0; i < points.size(); ++i) {
        const NSPoint &p = points[i];
        if (p.x > x) {
            // Two points at one x (a first point at the origin, for x below
            // it) give no line to follow: the curve takes the later height.
            if (p.x == previous.x) return p.y;
            return interpolatedYgivenX(x, previous, p);
        }
        previous = p;
    }
    return points.empty() ? 0.0f : points.back().y;
}

void TXTransitionCurve::adjustCurveWithX(float x, float y) {
    if (points.empty()) return;
    for (NSPoint &p : points) {
        if (p.x > x) {
            p.y = y;
            return;
        }
    }
    points.back().y = y;
}

bool TXTransitionCurve::replaceX(float, float y, int index) {
    if (index < 0 || static_cast<size_t>(index) >= points.size()) return false;
    points[static_cast<size_t>(index)].y = y;
    return true;
}

TXTransitionCurve *TXTransitionCurve::_sineCurve() {
    static Ref<TXTransitionCurve> shared = [] {
        auto curve = makeRef<TXTransitionCurve>();
        _generateSineCurve(curve.get());
        return curve;
    }();
    return shared.get();
}

void TXTransitionCurve::_generateSineCurve(TXTransitionCurve *curve) {
    curve->clearPoints();
    float s = 0;
    for (int i = 0; i < 315; ++i) {
        float y = (std::sin(static_cast<float>(static_cast<double>(s) - 1.5707963267948966)) + 1.0f) * 0.5f;
        curve->addPointX(s, y);
        s += 0.01f;
    }
    curve->redistribute();
}

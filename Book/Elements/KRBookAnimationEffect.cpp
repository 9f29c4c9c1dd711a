#include "Book/Elements/KRBookAnimationEffect.h"

#include "Book/Elements/KRElementValues.h"

#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cmath>
#include <utility>

KR_DEFINE_CLASS(KRBookAnimationEffect, NSObject)

using namespace kr::elements;

namespace {

constexpr const char *kCurveNames[] = {nullptr,
                                       "SteadyAcceleration",
                                       "SteadyDeceleration",
                                       "BellAcceleration",
                                       "BellDeceleration",
                                       "SineAcceleration",
                                       "SineDeceleration",
                                       "TransitWithSlowdown"};
constexpr int kCurveCount = int(std::size(kCurveNames));
constexpr int kTrapezoidStages = 20;

int curveForName(const Ref<NSString> &name) {
    for (int code = 1; name && code < kCurveCount; ++code)
        if (name->isEqualToString(NSString::stringWithUTF8String(kCurveNames[code]))) return code;
    return 0;
}

// A coordinate of the stored path; anything that is not a finite number counts 0.
double pathNumber(const id &value) {
    double v = 0;
    if (auto n = kr_cast<NSNumber>(value)) v = n->doubleValue();
    else if (auto s = kr_cast<NSString>(value)) v = s->doubleValue();
    return std::isfinite(v) ? v : 0;
}

struct FloatKey {
    const char *key;
    float KRAnimationEffectData::*field;
};
constexpr FloatKey kAngles[] = {{"TargetRotation", &KRAnimationEffectData::targetRotation},
                                {"StartSpinHorizontal", &KRAnimationEffectData::startHorizontalSpin},
                                {"TargetSpinHorizontal", &KRAnimationEffectData::targetHorizontalSpin},
                                {"StartSpinVertical", &KRAnimationEffectData::startVerticalSpin},
                                {"TargetSpinVertical", &KRAnimationEffectData::targetVerticalSpin},
                                {"TargetAlpha", &KRAnimationEffectData::targetOpacity}};
struct DoubleKey {
    const char *key;
    double KRAnimationEffectData::*field;
};
constexpr DoubleKey kVelocities[] = {{"StartVelocity", &KRAnimationEffectData::startVelocity},
                                     {"EndVelocity", &KRAnimationEffectData::endVelocity},
                                     {"MinVelocity", &KRAnimationEffectData::minVelocity},
                                     {"CurveParameter", &KRAnimationEffectData::curveParameter}};
constexpr const char *kTargetKeys[] = {"TargetX", "TargetY", "TargetZ"};

}  // namespace

Ref<KRBookAnimationEffect> KRBookAnimationEffect::effectWithDictionary(const Ref<NSDictionary> &dict) {
    auto effect = makeRef<KRBookAnimationEffect>();
    effect->initWithDictionary(dict);
    return effect;
}

void KRBookAnimationEffect::initWithDictionary(const Ref<NSDictionary> &d) {
    KRAnimationEffectData &e = mEffectData;
    e = {};
    e.effectType = stringValue(d, "Effect");
    e.startTime = number(d, "StartTime").value_or(0);
    e.duration = number(d, "Duration").value_or(0);
    for (int i = 0; i < 3; ++i) e.targetLocation[i] = floatValue(d, kTargetKeys[i]).value_or(kKRAnimationUnset);
    if (auto w = floatValue(d, "TargetWidth")) {
        e.targetSize[0] = *w;
        e.targetSize[1] = floatValue(d, "TargetHeight").value_or(0);
    }
    for (const auto &k : kAngles) e.*k.field = floatValue(d, k.key).value_or(0);
    e.centerPointShift[0] = floatValue(d, "CenterShiftX").value_or(0);
    e.centerPointShift[1] = floatValue(d, "CenterShiftY").value_or(0);
    e.curveDynamics = curveForName(stringValue(d, "CurveDynamics"));
    for (const auto &k : kVelocities) e.*k.field = number(d, k.key).value_or(0);
    e.splinePoints = listValue(d, "SplinePoints");
    e.nSplinePoints = e.splinePoints ? int(e.splinePoints->count() / 3) : 0;
    e.timePoints = listValue(d, "TimePoints");
}

void KRBookAnimationEffect::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    const KRAnimationEffectData &e = mEffectData;
    if (e.effectType) setString(d, "Effect", e.effectType);
    d->setObject(NSNumber::numberWithFloat(float(e.startTime)), "StartTime"_ns);
    d->setObject(NSNumber::numberWithFloat(float(e.duration)), "Duration"_ns);
    for (int i = 0; i < 3; ++i) setFloat(d, kTargetKeys[i], e.targetLocation[i]);
    setFloat(d, "TargetWidth", e.targetSize[0]);
    setFloat(d, "TargetHeight", e.targetSize[1]);
    for (const auto &k : kAngles) setFloat(d, k.key, e.*k.field);
    if (e.centerPointShift[0] != 0) setFloat(d, "CenterShiftX", e.centerPointShift[0]);
    if (e.centerPointShift[1] != 0) setFloat(d, "CenterShiftY", e.centerPointShift[1]);
    if (e.curveDynamics >= 1 && e.curveDynamics < kCurveCount) {
        setString(d, "CurveDynamics", NSString::stringWithUTF8String(kCurveNames[e.curveDynamics]));
        for (const auto &k : kVelocities) d->setObject(NSNumber::numberWithFloat(float(e.*k.field)), NSString::stringWithUTF8String(k.key));
    }
    if (e.splinePoints) d->setObject(e.splinePoints, "SplinePoints"_ns);
    if (e.timePoints) d->setObject(e.timePoints, "TimePoints"_ns);
}

// ---- Playback ----------------------------------------------------------------------------

namespace {

Ref<NSArray> convertedTimePoints(const Ref<NSArray> &points, double factor, double offset) {
    auto out = NSMutableArray::array();
    for (const id &entry : *points) {
        auto point = kr_cast<NSDictionary>(entry);
        if (!point) {
            out->addObject(entry);
            continue;
        }
        auto copy = point->mutableCopy();
        // Point values move by the offset; tangents only scale.
        static constexpr std::pair<const char *, bool> kKeys[] = {
            {"StartPointValue", true}, {"EndPointValue", true}, {"StartTangentValue", false}, {"EndTangentValue", false}};
        for (const auto &[key, moves] : kKeys) {
            auto v = number(point, key);
            if (!v) continue;
            copy->setObject(NSNumber::numberWithDouble(*v * factor + (moves ? offset : 0)),
                            NSString::stringWithUTF8String(key));
        }
        out->addObject(copy);
    }
    return out;
}

std::shared_ptr<spline1> pathTable(const Ref<NSArray> &points, int n, CGFloat s, NSPoint o) {
    auto path = std::make_shared<spline1>();
    KRSplineTable &t = path->table;
    t.assign(10, std::vector<float>(size_t(n) + 1, 0));
    for (int i = 0; i < n; ++i) {
        t[0][i] = float(i) / float(n - 1);
        t[1][i] = float(s * pathNumber(points->objectAtIndex(3 * i)) + o.x);
        t[2][i] = float(s * pathNumber(points->objectAtIndex(3 * i + 1)) + o.y);
        t[3][i] = float(s * pathNumber(points->objectAtIndex(3 * i + 2)));
        t[7][i] = i == 0 || i == n - 1 ? 2 : 4;
    }
    for (int c = 1; c <= 3; ++c) {
        auto &p = t[c];
        auto &d = t[c + 3];
        d[0] = 3 * (p[1] - p[0]);
        for (int i = 1; i < n - 1; ++i) d[i] = 3 * (p[i + 1] - p[i - 1]);
        d[n - 1] = 3 * (p[n - 1] - p[n - 2]);
    }
    if (n > 2) KRBookAnimationEffect::computeInterpolation2From2DArray(t, n);
    double total = 0;
    std::vector<double> lengths(size_t(n - 1));
    for (int k = 0; k < n - 1; ++k) {
        double estimate = 0;
        for (int stage = 1; stage <= kTrapezoidStages; ++stage)
            KRTrapezoidStage(path.get(), t, KRAnimationPathSpeed, k, k + 1, stage, estimate);
        lengths[k] = estimate;
        total += estimate;
    }
    for (int k = 0; k < n - 1; ++k) t[7][k] = float(total > 0 ? lengths[k] / total : lengths[k]);
    return path;
}

}  // namespace

KRAnimationEffectData KRBookAnimationEffect::effectDataAtScale(CGFloat s, double T, NSPoint o) const {
    const KRAnimationEffectData &e = mEffectData;
    KRAnimationEffectData out;
    out.effectType = e.effectType;
    out.startTime = T * e.startTime;
    out.duration = T * e.duration;
    if (e.targetSize[0] != 0 || e.targetSize[1] != 0) {
        out.targetSize[0] = std::floor(s * e.targetSize[0]);
        out.targetSize[1] = std::floor(s * e.targetSize[1]);
    }
    const float *target = e.targetLocation;
    double factor = 1, offset = 0;
    if (target[0] != 0 || target[1] != 0 || target[2] != 0) {
        const bool hasX = target[0] != kKRAnimationUnset, hasY = target[1] != kKRAnimationUnset,
                   hasZ = target[2] != kKRAnimationUnset;
        out.targetLocation[0] = hasX ? std::floor(s * target[0]) + o.x : kKRAnimationUnset;
        out.targetLocation[1] = hasY ? std::floor(s * target[1]) + o.y : kKRAnimationUnset;
        out.targetLocation[2] = hasZ ? std::floor(s * target[2]) : kKRAnimationUnset;
        factor = s;
        offset = hasZ ? 0 : hasY ? o.y : hasX ? o.x : 0;
    }
    for (const auto &k : kAngles) out.*k.field = e.*k.field;
    out.centerPointShift[0] = e.centerPointShift[0];
    out.centerPointShift[1] = e.centerPointShift[1];
    if (e.curveDynamics != 0) {
        out.curveDynamics = e.curveDynamics;
        for (const auto &k : kVelocities) out.*k.field = e.*k.field;
    }
    out.splinePoints = e.splinePoints;
    out.nSplinePoints = e.nSplinePoints;
    int n = std::min(e.nSplinePoints, kMaxPlaybackPoints);
    if (n >= 2) {
        out.splineObj = pathTable(e.splinePoints, n, s, o);
        out.spline = &out.splineObj->table;
    }
    if (e.timePoints) out.timePoints = convertedTimePoints(e.timePoints, factor, offset);
    return out;
}

void KRBookAnimationEffect::computeInterpolation2From2DArray(KRSplineTable &t, int n) {
    auto &b = t[7];
    for (int i = 1; i < n; ++i) {
        for (int c = 4; c <= 6; ++c) t[c][i] -= t[c][i - 1] / b[i - 1];
        b[i] -= 1 / b[i - 1];
    }
    for (int c = 4; c <= 6; ++c) t[c][n - 1] /= b[n - 1];
    for (int i = n - 2; i >= 0; --i)
        for (int c = 4; c <= 6; ++c) t[c][i] = (t[c][i] - t[c][i + 1]) / b[i];
}

void KRBookAnimationEffect::computeInterpolation1From2DArray(KRSplineTable &t, int n) {
    // Natural cubic spline over the parameter in row 0, 1-based indices 1 to n:
    // second derivatives into rows 4 to 6, row 7 as work space.
    if (n < 2 || int(t[0].size()) <= n) return;
    const auto &x = t[0];
    for (int c = 1; c <= 3; ++c) {
        auto &y = t[c];
        auto &y2 = t[c + 3];
        auto &u = t[7];
        y2[1] = u[1] = 0;
        for (int i = 2; i <= n - 1; ++i) {
            float sig = (x[i] - x[i - 1]) / (x[i + 1] - x[i - 1]);
            float p = sig * y2[i - 1] + 2;
            y2[i] = (sig - 1) / p;
            u[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]) - (y[i] - y[i - 1]) / (x[i] - x[i - 1]);
            u[i] = (6 * u[i] / (x[i + 1] - x[i - 1]) - sig * u[i - 1]) / p;
        }
        y2[n] = 0;
        for (int k = n - 1; k >= 1; --k) y2[k] = y2[k] * y2[k + 1] + u[k];
    }
}

double KRAnimationPathSpeed(const KRSplineTable &t, double param) {
    const int n = int(t[0].size()) - 1;  // rows hold n + 1 entries
    int k = std::clamp(int(param), 0, std::max(n - 2, 0));
    double u = param - k, sum = 0;
    for (int c = 1; c <= 3; ++c) {
        double p0 = t[c][k], p1 = t[c][k + 1], d0 = t[c + 3][k], d1 = t[c + 3][k + 1];
        double v = d0 + (2 * (3 * (p1 - p0) - 2 * d0 - d1) + 3 * (2 * (p0 - p1) + d0 + d1) * u) * u;
        sum += (c == 3 ? 0.01 : 1) * v * v;
    }
    return std::sqrt(sum);
}

double KRTrapezoidStage(const spline1 *, const KRSplineTable &t, double (*f)(const KRSplineTable &, double),
                        double a, double b, int stage, double &estimate) {
    if (stage == 1) return estimate = 0.5 * (b - a) * (f(t, a) + f(t, b));
    const double points = std::ldexp(1.0, stage - 2), h = (b - a) / points;
    double sum = 0;
    for (double j = 1; j <= points; ++j) sum += f(t, a + (j - 0.5) * h);
    return estimate = 0.5 * (estimate + (b - a) * sum / points);
}

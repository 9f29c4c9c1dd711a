// One animation effect of a page element: when, relative to its slide, the
// element moves, grows, turns, spins or fades, and along which path. Data only:
// it is read, written back and converted into playback values on request.
#pragma once

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"

#include <memory>
#include <vector>

inline constexpr float kKRAnimationUnset = -999999;

// The path table: ten rows of n + 1 floats (parameter, x, y, z, the three
// tangents, segment shares; rows 8 and 9 unused).
using KRSplineTable = std::vector<std::vector<float>>;
struct spline1 {
    KRSplineTable table;
};

struct KRAnimationEffectData {
    Ref<NSString> effectType;
    double startTime = 0, duration = 0;
    float targetLocation[3] = {0, 0, 0};
    float centerPointShift[2] = {0, 0};
    float startSize[2] = {0, 0};
    float targetSize[2] = {0, 0};
    float targetRotation = 0;
    float startHorizontalSpin = 0, targetHorizontalSpin = 0;
    float startVerticalSpin = 0, targetVerticalSpin = 0;
    float targetOpacity = 0;
    int curveDynamics = 0;
    double startVelocity = 0, endVelocity = 0, minVelocity = 0, curveParameter = 0;
    float startLocation[3] = {0, 0, 0}, locationDelta[3] = {0, 0, 0};
    float rateSize[2] = {0, 0};
    float startRotation = 0, rateRotation = 0, rateXRotation = 0, rateYRotation = 0, rateOpacity = 0;
    double avgSpeedScale = 0;
    bool init = false;
    Ref<NSArray> splinePoints;
    std::shared_ptr<spline1> splineObj;  // holds `spline` below
    KRSplineTable *spline = nullptr;
    int nSplinePoints = 0;
    float timeLastDrawn = 0, arclengthLastDrawn = 0;
    Ref<NSArray> timePoints;
};

class KRBookAnimationEffect : public NSObject {
    KR_DECLARE_CLASS(KRBookAnimationEffect, NSObject)
public:
    // Playback follows at most this many spline points (the stored list is kept whole).
    static constexpr int kMaxPlaybackPoints = 1000;

    KRBookAnimationEffect() = default;
    static Ref<KRBookAnimationEffect> effectWithDictionary(const Ref<NSDictionary> &dict);
    void initWithDictionary(const Ref<NSDictionary> &dict);
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const;
    KRAnimationEffectData effectDataAtScale(CGFloat scale, double textureDuration, NSPoint offset) const;
    const KRAnimationEffectData &effectData() const { return mEffectData; }

    static void computeInterpolation2From2DArray(KRSplineTable &table, int n);
    static void computeInterpolation1From2DArray(KRSplineTable &table, int n);

private:
    KRAnimationEffectData mEffectData;
};

double KRAnimationPathSpeed(const KRSplineTable &table, double t);
double KRTrapezoidStage(const spline1 *path, const KRSplineTable &table,
                        double (*speed)(const KRSplineTable &, double), double a, double b, int stage,
                        double &estimate);

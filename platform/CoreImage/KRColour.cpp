#include "platform/CoreImage/KRColour.h"

#include "platform/CoreImage/KRRecipe.h"

#include <lcms2.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kr::ci {

// An lcms2 transform. When it maps each channel on its own (two spaces with
// the same primaries and white), its three curves are also tabulated from
// lcms2 over 0..1, and values in that range are read from the tables.
class ColourTransform {
public:
    explicit ColourTransform(cmsHTRANSFORM t);
    ~ColourTransform() { cmsDeleteTransform(mTransform); }
    ColourTransform(const ColourTransform&) = delete;
    ColourTransform& operator=(const ColourTransform&) = delete;
    void run(const float* in, float* out, int n) const {
        cmsDoTransform(mTransform, in, out, static_cast<cmsUInt32Number>(n));
    }
    // Channel j of straight colour c through the table; false outside 0..1
    // or for a transform that mixes channels.
    bool tabulated(float* c) const;
    // Whether limiting to 0..1 before the transform gives what limiting after
    // gives: channels on their own, each curve rising from 0 to 1.
    bool limitsCommute() const { return mLimitsCommute; }
    bool separable() const { return mSeparable; }
    // Limiting commutes and the tables never fall: each line between two
    // steps rises (its rounding keeps the order), so rising ends, met from
    // below, make the whole curve rise.
    bool rises() const { return mRises; }

private:
    static constexpr int kSteps = 65536;
    cmsHTRANSFORM mTransform;
    bool mSeparable = false;
    bool mLimitsCommute = false;
    bool mRises = false;
    std::vector<float> mCurves[3];
};

ColourTransform::ColourTransform(cmsHTRANSFORM t) : mTransform(t) {
    const float probes[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    float out[9];
    run(probes, out, 3);
    mSeparable = true;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            if (i != j && std::fabs(out[3 * i + j]) > 1e-7f) mSeparable = false;
    if (!mSeparable) return;
    std::vector<float> grey(size_t(kSteps + 1) * 3), mapped(grey.size());
    for (int k = 0; k <= kSteps; ++k) grey[3 * size_t(k)] = grey[3 * size_t(k) + 1] = grey[3 * size_t(k) + 2] = float(k) / kSteps;
    run(grey.data(), mapped.data(), kSteps + 1);
    for (int j = 0; j < 3; ++j) {
        mCurves[j].resize(size_t(kSteps) + 2);
        for (int k = 0; k <= kSteps; ++k) mCurves[j][size_t(k)] = mapped[3 * size_t(k) + size_t(j)];
        mCurves[j][size_t(kSteps) + 1] = mCurves[j][size_t(kSteps)];
    }
    mLimitsCommute = true;
    for (int j = 0; j < 3; ++j) {
        const std::vector<float>& c = mCurves[j];
        bool rising = std::is_sorted(c.begin(), c.end());
        mLimitsCommute = mLimitsCommute && rising && std::fabs(c.front()) < 1e-6f && std::fabs(c.back() - 1) < 1e-6f;
    }
    mRises = mLimitsCommute;
    for (int k = 1; mRises && k <= kSteps; ++k) {
        float end[3], below[3];
        std::fill(end, end + 3, float(k) / kSteps);
        std::fill(below, below + 3, std::nextafter(end[0], 0.0f));
        tabulated(end), tabulated(below);
        for (int j = 0; j < 3; ++j) mRises = mRises && below[j] <= end[j];
    }
}

inline bool ColourTransform::tabulated(float* c) const {
    if (!mSeparable || !(c[0] >= 0 && c[0] <= 1 && c[1] >= 0 && c[1] <= 1 && c[2] >= 0 && c[2] <= 1)) return false;
    for (int j = 0; j < 3; ++j) {
        float x = c[j] * kSteps;
        auto k = size_t(x);
        float f = x - float(k);
        c[j] = mCurves[j][k] + f * (mCurves[j][k + 1] - mCurves[j][k]);
    }
    return true;
}

CGColorSpaceRef workingSpace() {
    static CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGBLinear);
    return space;
}

namespace {

using Key = std::pair<std::string, std::string>;

// A named space is rebuilt in memory from its calibration (full precision);
// others are read from their ICC profile.
cmsHPROFILE openProfile(CGColorSpaceRef space, const std::string& icc) {
    KRRGBCalibration c;
    if (!KRColorSpaceGetRGBCalibration(space, &c))
        return cmsOpenProfileFromMem(icc.data(), cmsUInt32Number(icc.size()));
    if (c.sRGBCurve) return cmsCreate_sRGBProfile();
    cmsCIExyY white = {c.white[0], c.white[1], 1.0};
    cmsCIExyYTRIPLE p = {{c.primaries[0], c.primaries[1], 1.0}, {c.primaries[2], c.primaries[3], 1.0},
                         {c.primaries[4], c.primaries[5], 1.0}};
    cmsToneCurve* curve = cmsBuildGamma(nullptr, c.gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &p, curves);
    cmsFreeToneCurve(curve);
    return profile;
}

std::string profileOf(CGColorSpaceRef space) {
    if (!space) return {};
    CGColorSpaceModel model = CGColorSpaceGetModel(space);
    if (model != kCGColorSpaceModelRGB && model != kCGColorSpaceModelMonochrome) return {};
    std::vector<uint8_t> icc = KRColorSpaceCopyICCProfile(space);
    return std::string(icc.begin(), icc.end());
}

std::unique_ptr<ColourTransform> build(CGColorSpaceRef from, const std::string& fromICC, CGColorSpaceRef to,
                                       const std::string& toICC) {
    cmsHPROFILE a = openProfile(from, fromICC);
    cmsHPROFILE b = openProfile(to, toICC);
    cmsHTRANSFORM t = nullptr;
    if (a && b && cmsGetColorSpace(a) == cmsSigRgbData && cmsGetColorSpace(b) == cmsSigRgbData)
        t = cmsCreateTransform(a, TYPE_RGB_FLT, b, TYPE_RGB_FLT, INTENT_RELATIVE_COLORIMETRIC, cmsFLAGS_NOCACHE);
    if (a) cmsCloseProfile(a);
    if (b) cmsCloseProfile(b);
    return t ? std::make_unique<ColourTransform>(t) : nullptr;
}

} // namespace

const ColourTransform* colourTransform(CGColorSpaceRef from, CGColorSpaceRef to) {
    std::string a = profileOf(from), b = profileOf(to);
    if (a.empty() || b.empty() || a == b) return nullptr;
    static std::mutex lock;
    static std::map<Key, std::unique_ptr<ColourTransform>> made;
    std::lock_guard<std::mutex> hold(lock);
    auto [it, fresh] = made.try_emplace(Key{a, b});
    if (fresh) it->second = build(from, a, to, b);
    return it->second.get();
}

bool convertsChannelsApart(const ColourTransform* transform) { return transform && transform->separable(); }

bool risesWithEachChannel(const ColourTransform* transform) { return transform && transform->rises(); }

void convertPremultiplied(const ColourTransform* transform, float* rgba, int n, bool limited) {
    if (!transform || n <= 0) return;
    limited = limited && transform->limitsCommute();
    // Pixels the tables cannot take go through lcms2 together.
    thread_local std::vector<float> in, out;
    thread_local std::vector<int> rest;
    in.clear(), rest.clear();
    for (int i = 0; i < n; ++i) {
        float* p = rgba + 4 * i;
        unpremultiply(p);
        if (limited)
            for (int j = 0; j < 3; ++j) p[j] = std::clamp(p[j], 0.0f, 1.0f);
        if (transform->tabulated(p)) {
            premultiply(p);
            continue;
        }
        rest.push_back(i);
        in.insert(in.end(), p, p + 3);
    }
    if (rest.empty()) return;
    out.resize(in.size());
    transform->run(in.data(), out.data(), int(rest.size()));
    for (size_t r = 0; r < rest.size(); ++r) {
        float* p = rgba + 4 * rest[r];
        p[0] = out[3 * r], p[1] = out[3 * r + 1], p[2] = out[3 * r + 2];
        premultiply(p);
    }
}

} // namespace kr::ci

#include "platform/CoreImage/KRColour.h"

#include "platform/CoreImage/KRRecipe.h"

#include <lcms2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace kr::ci {

class ColourTransform {
public:
    explicit ColourTransform(cmsHTRANSFORM t) : mTransform(t) {}
    ~ColourTransform() { cmsDeleteTransform(mTransform); }
    ColourTransform(const ColourTransform&) = delete;
    ColourTransform& operator=(const ColourTransform&) = delete;
    void run(const float* in, float* out, int n) const {
        cmsDoTransform(mTransform, in, out, static_cast<cmsUInt32Number>(n));
    }

private:
    cmsHTRANSFORM mTransform;
};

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

void convertPremultiplied(const ColourTransform* transform, float* rgba, int n) {
    if (!transform || n <= 0) return;
    thread_local std::vector<float> in, out;
    in.resize(size_t(n) * 3), out.resize(size_t(n) * 3);
    for (int i = 0; i < n; ++i) {
        float* p = rgba + 4 * i;
        unpremultiply(p);
        in[3 * i] = p[0], in[3 * i + 1] = p[1], in[3 * i + 2] = p[2];
    }
    transform->run(in.data(), out.data(), n);
    for (int i = 0; i < n; ++i) {
        float* p = rgba + 4 * i;
        p[0] = out[3 * i], p[1] = out[3 * i + 1], p[2] = out[3 * i + 2];
        premultiply(p);
    }
}

} // namespace kr::ci

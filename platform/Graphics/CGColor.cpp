// Colour spaces (ICC profiles made and read through lcms2) and colours.
#include "platform/Graphics/CGInternal.h"

#include <lcms2.h>

#include <cmath>
#include <functional>
#include <map>
#include <mutex>
#include <cstring>

const char* const kCGColorSpaceGenericGray = "kCGColorSpaceGenericGray";
const char* const kCGColorSpaceGenericRGB = "kCGColorSpaceGenericRGB";
const char* const kCGColorSpaceGenericCMYK = "kCGColorSpaceGenericCMYK";
const char* const kCGColorSpaceSRGB = "kCGColorSpaceSRGB";
const char* const kCGColorSpaceAdobeRGB1998 = "kCGColorSpaceAdobeRGB1998";
const char* const kCGColorSpaceGenericRGBLinear = "kCGColorSpaceGenericRGBLinear";
const char* const kCGColorSpaceGenericGrayGamma2_2 = "kCGColorSpaceGenericGrayGamma2_2";
const char* const kKRColorSpaceWideGamutRGB = "kKRColorSpaceWideGamutRGB";
const char* const kKRColorSpaceCameraRGB = "kKRColorSpaceCameraRGB";

const void* CGObjectRetain(const void* object) {
    return krRetain(static_cast<const CGObject*>(object));
}

void CGObjectRelease(const void* object) { krRelease(static_cast<const CGObject*>(object)); }

namespace {

std::vector<uint8_t> saveProfile(cmsHPROFILE profile) {
    std::vector<uint8_t> bytes;
    if (!profile) return bytes;
    cmsUInt32Number size = 0;
    if (cmsSaveProfileToMem(profile, nullptr, &size) && size > 0) {
        bytes.resize(size);
        if (!cmsSaveProfileToMem(profile, bytes.data(), &size)) bytes.clear();
    }
    cmsCloseProfile(profile);
    return bytes;
}

cmsHPROFILE rgbProfile(double gamma, cmsCIExyY white, cmsCIExyYTRIPLE primaries) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve* curves[3] = {curve, curve, curve};
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    return p;
}

cmsHPROFILE greyProfile(double gamma) {
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma);
    cmsHPROFILE p = cmsCreateGrayProfile(cmsD50_xyY(), curve);
    cmsFreeToneCurve(curve);
    return p;
}

const cmsCIExyY kD65 = {0.3127, 0.3290, 1.0};
const cmsCIExyYTRIPLE kSRGBPrimaries = {{0.6400, 0.3300, 1.0}, {0.3000, 0.6000, 1.0}, {0.1500, 0.0600, 1.0}};

CGColorSpace* makeSpace(CGColorSpaceModel model, size_t n, std::string name, std::vector<uint8_t> icc) {
    auto* s = new CGColorSpace;
    s->model = model;
    s->components = n;
    s->name = std::move(name);
    s->icc = std::move(icc);
    return s;
}

cmsHPROFILE openProfile(const CGColorSpace* space) {
    if (!space || space->icc.empty()) return nullptr;
    return cmsOpenProfileFromMem(space->icc.data(), static_cast<cmsUInt32Number>(space->icc.size()));
}

// The profile bytes of a named space, made once a process for each name: a
// profile made anew carries the second it was made in, so two makings a
// second apart differ, while a space of one name must always carry the same
// bytes. Never freed, like the sRGB bytes below.
std::vector<uint8_t> namedProfileBytes(const std::string& name, const std::function<cmsHPROFILE()>& make) {
    static std::mutex lock;
    static auto* const made = new std::map<std::string, std::vector<uint8_t>>();
    std::lock_guard<std::mutex> hold(lock);
    auto it = made->find(name);
    if (it == made->end()) it = made->emplace(name, saveProfile(make())).first;
    return it->second;
}

CGColorSpace* calibratedSpace(std::string name, double gamma, cmsCIExyY white, cmsCIExyYTRIPLE p) {
    std::vector<uint8_t> icc = namedProfileBytes(name, [&] { return rgbProfile(gamma, white, p); });
    CGColorSpace* s = makeSpace(kCGColorSpaceModelRGB, 3, std::move(name), std::move(icc));
    s->calibrated = true;
    s->calibration = {{white.x, white.y}, {p.Red.x, p.Red.y, p.Green.x, p.Green.y, p.Blue.x, p.Blue.y}, gamma, false};
    return s;
}

// The sRGB profile's bytes, made once: every device RGB space carries them.
// They are never freed, so a worker thread still making a space while the
// process exits never reads them after the exit handlers ran.
const std::vector<uint8_t>& sRGBProfileBytes() {
    static const std::vector<uint8_t>* const bytes = new std::vector<uint8_t>(saveProfile(cmsCreate_sRGBProfile()));
    return *bytes;
}

CGColorSpace* sRGBSpace(std::string name) {
    CGColorSpace* s = makeSpace(kCGColorSpaceModelRGB, 3, std::move(name), sRGBProfileBytes());
    s->calibrated = true;
    const cmsCIExyYTRIPLE& p = kSRGBPrimaries;
    s->calibration = {{kD65.x, kD65.y}, {p.Red.x, p.Red.y, p.Green.x, p.Green.y, p.Blue.x, p.Blue.y}, 2.4, true};
    return s;
}

} // namespace

bool KRColorSpaceGetRGBCalibration(CGColorSpaceRef space, KRRGBCalibration* calibration) {
    if (!space || !space->calibrated) return false;
    if (calibration) *calibration = space->calibration;
    return true;
}

CGColorSpaceRef CGColorSpaceCreateDeviceRGB() {
    CGColorSpace* s = sRGBSpace("");
    s->device = true;
    return s;
}

CGColorSpaceRef CGColorSpaceCreateDeviceGray() {
    CGColorSpace* s = makeSpace(kCGColorSpaceModelMonochrome, 1, "", saveProfile(greyProfile(2.2)));
    s->device = true;
    return s;
}

CGColorSpaceRef CGColorSpaceCreateDeviceCMYK() {
    CGColorSpace* s = makeSpace(kCGColorSpaceModelCMYK, 4, "", {});
    s->device = true;
    return s;
}

CGColorSpaceRef CGColorSpaceCreateWithName(const char* name) {
    if (!name) return nullptr;
    std::string n = name;
    if (n == kCGColorSpaceSRGB) return sRGBSpace(n);
    if (n == kCGColorSpaceGenericRGB)  // the older system's generic RGB: gamma 1.8
        return calibratedSpace(n, 1.8, kD65, kSRGBPrimaries);
    if (n == kCGColorSpaceGenericRGBLinear) return calibratedSpace(n, 1.0, kD65, kSRGBPrimaries);
    if (n == kCGColorSpaceAdobeRGB1998) {
        cmsCIExyYTRIPLE p = {{0.6400, 0.3300, 1.0}, {0.2100, 0.7100, 1.0}, {0.1500, 0.0600, 1.0}};
        return calibratedSpace(n, 2.19921875, kD65, p);
    }
    if (n == kKRColorSpaceWideGamutRGB) {
        cmsCIExyY d50 = {0.3457, 0.3585, 1.0};
        cmsCIExyYTRIPLE p = {{0.7347, 0.2653, 1.0}, {0.1152, 0.8264, 1.0}, {0.1566, 0.0177, 1.0}};
        return calibratedSpace(n, 2.2, d50, p);
    }
    if (n == kKRColorSpaceCameraRGB) {
        // A wide working space for camera images (ProPhoto-like primaries, gamma 1.8).
        cmsCIExyY d50 = {0.3457, 0.3585, 1.0};
        cmsCIExyYTRIPLE p = {{0.7347, 0.2653, 1.0}, {0.1596, 0.8404, 1.0}, {0.0366, 0.0001, 1.0}};
        return calibratedSpace(n, 1.8, d50, p);
    }
    if (n == kCGColorSpaceGenericGray)
        return makeSpace(kCGColorSpaceModelMonochrome, 1, n, namedProfileBytes(n, [] { return greyProfile(1.8); }));
    if (n == kCGColorSpaceGenericGrayGamma2_2)
        return makeSpace(kCGColorSpaceModelMonochrome, 1, n, namedProfileBytes(n, [] { return greyProfile(2.2); }));
    if (n == kCGColorSpaceGenericCMYK) return makeSpace(kCGColorSpaceModelCMYK, 4, n, {});
    return nullptr;
}

CGColorSpaceRef CGColorSpaceCreateCalibratedGray(const CGFloat whitePoint[3], const CGFloat*, CGFloat gamma) {
    cmsCIEXYZ xyz = {whitePoint[0], whitePoint[1], whitePoint[2]};
    cmsCIExyY white;
    cmsXYZ2xyY(&white, &xyz);
    cmsToneCurve* curve = cmsBuildGamma(nullptr, gamma > 0 ? gamma : 1.0);
    cmsHPROFILE p = cmsCreateGrayProfile(&white, curve);
    cmsFreeToneCurve(curve);
    return makeSpace(kCGColorSpaceModelMonochrome, 1, "", saveProfile(p));
}

CGColorSpaceRef CGColorSpaceCreateCalibratedRGB(const CGFloat whitePoint[3], const CGFloat*, const CGFloat gamma[3],
                                                const CGFloat matrix[9]) {
    cmsCIEXYZ wxyz = {whitePoint[0], whitePoint[1], whitePoint[2]};
    cmsCIExyY white;
    cmsXYZ2xyY(&white, &wxyz);
    cmsCIExyYTRIPLE primaries = kSRGBPrimaries;
    if (matrix) {
        cmsCIExyY* dst[3] = {&primaries.Red, &primaries.Green, &primaries.Blue};
        for (int i = 0; i < 3; ++i) {
            cmsCIEXYZ c = {matrix[3 * i], matrix[3 * i + 1], matrix[3 * i + 2]};
            cmsXYZ2xyY(dst[i], &c);
            dst[i]->Y = 1.0;
        }
    }
    cmsToneCurve* curves[3];
    for (int i = 0; i < 3; ++i) curves[i] = cmsBuildGamma(nullptr, gamma && gamma[i] > 0 ? gamma[i] : 1.0);
    cmsHPROFILE p = cmsCreateRGBProfile(&white, &primaries, curves);
    for (auto* c : curves) cmsFreeToneCurve(c);
    return makeSpace(kCGColorSpaceModelRGB, 3, "", saveProfile(p));
}

CGColorSpaceRef CGColorSpaceCreateWithICCProfile(const void* data, size_t length) {
    if (!data || length == 0) return nullptr;
    cmsHPROFILE p = cmsOpenProfileFromMem(data, static_cast<cmsUInt32Number>(length));
    if (!p) return nullptr;
    cmsColorSpaceSignature sig = cmsGetColorSpace(p);
    cmsCloseProfile(p);
    std::vector<uint8_t> bytes(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + length);
    switch (sig) {
    case cmsSigRgbData: return makeSpace(kCGColorSpaceModelRGB, 3, "", std::move(bytes));
    case cmsSigGrayData: return makeSpace(kCGColorSpaceModelMonochrome, 1, "", std::move(bytes));
    case cmsSigCmykData: return makeSpace(kCGColorSpaceModelCMYK, 4, "", std::move(bytes));
    default: return nullptr;
    }
}

CGColorSpaceRef CGColorSpaceCreatePattern(CGColorSpaceRef baseSpace) {
    auto* s = makeSpace(kCGColorSpaceModelPattern, baseSpace ? baseSpace->components : 0, "", {});
    s->base = KRHold<CGColorSpace>::retain(baseSpace);
    return s;
}

CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space) { return krRetain(space); }
void CGColorSpaceRelease(CGColorSpaceRef space) { krRelease(space); }
size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space) { return space ? space->components : 0; }
CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space) {
    return space ? space->model : kCGColorSpaceModelUnknown;
}
std::string KRColorSpaceGetName(CGColorSpaceRef space) { return space ? space->name : std::string(); }
std::vector<uint8_t> KRColorSpaceCopyICCProfile(CGColorSpaceRef space) {
    return space ? space->icc : std::vector<uint8_t>();
}

bool KRColorSpaceConvertComponents(CGColorSpaceRef from, CGColorSpaceRef to, const float* in, float* out,
                                   size_t count) {
    if (!from || !to) return false;
    cmsHPROFILE src = openProfile(from), dst = openProfile(to);
    if (!src || !dst) {
        if (src) cmsCloseProfile(src);
        if (dst) cmsCloseProfile(dst);
        return false;
    }
    auto format = [](const CGColorSpace* s) -> cmsUInt32Number {
        switch (s->model) {
        case kCGColorSpaceModelMonochrome: return TYPE_GRAY_FLT;
        case kCGColorSpaceModelCMYK: return TYPE_CMYK_FLT;
        default: return TYPE_RGB_FLT;
        }
    };
    cmsHTRANSFORM t = cmsCreateTransform(src, format(from), dst, format(to), INTENT_PERCEPTUAL, 0);
    cmsCloseProfile(src);
    cmsCloseProfile(dst);
    if (!t) return false;
    // lcms takes CMYK floats in 0..100.
    std::vector<float> input(in, in + count * from->components);
    if (from->model == kCGColorSpaceModelCMYK)
        for (float& v : input) v *= 100.0f;
    cmsDoTransform(t, input.data(), out, static_cast<cmsUInt32Number>(count));
    cmsDeleteTransform(t);
    if (to->model == kCGColorSpaceModelCMYK)
        for (size_t i = 0; i < count * 4; ++i) out[i] /= 100.0f;
    return true;
}

// ---------------------------------------------------------------- colours

void krDeviceRGBA(CGColorSpace* space, const CGFloat* c, double rgba[4]) {
    CGColorSpaceModel model = space ? space->model : kCGColorSpaceModelRGB;
    auto clamp = [](double v) { return v < 0 ? 0.0 : (v > 1 ? 1.0 : v); };
    switch (model) {
    case kCGColorSpaceModelMonochrome:
        rgba[0] = rgba[1] = rgba[2] = clamp(c[0]);
        rgba[3] = clamp(c[1]);
        break;
    case kCGColorSpaceModelCMYK: {
        double k = clamp(c[3]);
        rgba[0] = (1 - clamp(c[0])) * (1 - k);
        rgba[1] = (1 - clamp(c[1])) * (1 - k);
        rgba[2] = (1 - clamp(c[2])) * (1 - k);
        rgba[3] = clamp(c[4]);
        break;
    }
    case kCGColorSpaceModelPattern: rgba[0] = rgba[1] = rgba[2] = 0, rgba[3] = 1; break;
    default:
        rgba[0] = clamp(c[0]);
        rgba[1] = clamp(c[1]);
        rgba[2] = clamp(c[2]);
        rgba[3] = clamp(c[3]);
        break;
    }
}

CGColorRef CGColorCreate(CGColorSpaceRef space, const CGFloat components[]) {
    if (!space || !components || space->model == kCGColorSpaceModelPattern) return nullptr;
    auto* c = new CGColor;
    c->space = KRHold<CGColorSpace>::retain(space);
    c->components.assign(components, components + space->components + 1);
    return c;
}

CGColorRef CGColorCreateGenericRGB(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    KRHold<CGColorSpace> s(CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB));
    CGFloat comps[4] = {r, g, b, a};
    return CGColorCreate(s.get(), comps);
}

CGColorRef CGColorCreateGenericGray(CGFloat gray, CGFloat a) {
    KRHold<CGColorSpace> s(CGColorSpaceCreateWithName(kCGColorSpaceGenericGray));
    CGFloat comps[2] = {gray, a};
    return CGColorCreate(s.get(), comps);
}

CGColorRef CGColorCreateCopyWithAlpha(CGColorRef color, CGFloat alpha) {
    if (!color) return nullptr;
    auto* c = new CGColor;
    c->space = color->space;
    c->components = color->components;
    c->pattern = color->pattern;
    if (!c->components.empty()) c->components.back() = alpha;
    return c;
}

CGColorRef CGColorRetain(CGColorRef color) { return krRetain(color); }
void CGColorRelease(CGColorRef color) { krRelease(color); }
size_t CGColorGetNumberOfComponents(CGColorRef color) { return color ? color->components.size() : 0; }
const CGFloat* CGColorGetComponents(CGColorRef color) { return color ? color->components.data() : nullptr; }
CGFloat CGColorGetAlpha(CGColorRef color) {
    return color && !color->components.empty() ? color->components.back() : 0;
}
CGColorSpaceRef CGColorGetColorSpace(CGColorRef color) { return color ? color->space.get() : nullptr; }

bool CGColorEqualToColor(CGColorRef a, CGColorRef b) {
    if (a == b) return true;
    if (!a || !b) return false;
    if (a->components != b->components) return false;
    CGColorSpace* sa = a->space.get();
    CGColorSpace* sb = b->space.get();
    return sa == sb || (sa && sb && sa->model == sb->model && sa->icc == sb->icc);
}

void KRColorGetRGBA(CGColorRef color, CGFloat rgba[4]) {
    double v[4] = {0, 0, 0, 0};
    if (color && !color->components.empty()) krDeviceRGBA(color->space.get(), color->components.data(), v);
    for (int i = 0; i < 4; ++i) rgba[i] = static_cast<CGFloat>(v[i]);
}

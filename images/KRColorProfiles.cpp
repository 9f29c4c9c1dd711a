#include "images/KRColorProfiles.h"

#include "images/ImageMetadataIO.h"
#include "platform/Foundation/KRFileSystem.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <lcms2.h>

namespace KRColorProfiles {

namespace {

CGColorSpaceRef named(const char *name) { return CGColorSpaceCreateWithName(name); }

Ref<NSData> profileBytes(cmsHPROFILE profile) {
    cmsUInt32Number length = 0;
    if (!profile || !cmsSaveProfileToMem(profile, nullptr, &length) || length == 0) return nullptr;
    std::vector<uint8_t> bytes(length);
    if (!cmsSaveProfileToMem(profile, bytes.data(), &length)) return nullptr;
    return NSData::dataWithBytes(bytes.data(), length);
}

// A display RGB profile with the given white point, primaries and gamma.
Ref<NSData> makeRGBProfile(cmsCIExyY white, cmsCIExyYTRIPLE primaries, double gamma, const std::string &description) {
    cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = curve ? cmsCreateRGBProfile(&white, &primaries, curves) : nullptr;
    Ref<NSData> result;
    if (profile) {
        cmsMLU *text = cmsMLUalloc(nullptr, 1);
        cmsMLUsetASCII(text, "en", "US", description.c_str());
        cmsWriteTag(profile, cmsSigProfileDescriptionTag, text);
        cmsMLUfree(text);
        cmsSetDeviceClass(profile, cmsSigDisplayClass);
        result = profileBytes(profile);
        cmsCloseProfile(profile);
    }
    if (curve) cmsFreeToneCurve(curve);
    return result;
}

bool rationals(ImageUserData *u, uint32_t type, size_t count, double *out) {
    UserData *list = u->userData();
    const auto *item = list ? list->item(type) : nullptr;
    if (!item || item->size() != count * 8) return false;
    for (size_t i = 0; i < count; ++i) {
        uint32_t n, d;
        if (!u->getRationalNumerator(&n, &d, type, int(i)) || d == 0) return false;
        out[i] = double(n) / double(d);
    }
    return true;
}

}  // namespace

CGColorSpaceRef srgbColorSpace() {
    static CGColorSpaceRef space = named(kCGColorSpaceSRGB);
    return space;
}
CGColorSpaceRef cameraRGBColorSpace() {
    static CGColorSpaceRef space = named(kKRColorSpaceCameraRGB);
    return space;
}
CGColorSpaceRef adobe1988GamutColorSpace() {
    static CGColorSpaceRef space = named(kCGColorSpaceAdobeRGB1998);
    return space;
}
CGColorSpaceRef printerColorSpaceColorSpace() { return srgbColorSpace(); }
CGColorSpaceRef currentMonitorColorSpace() { return srgbColorSpace(); }

CGColorSpaceRef wideGamutColorSpace() {
    static CGColorSpaceRef space = named(kKRColorSpaceWideGamutRGB);
    return space;
}

CGColorSpaceRef linearAdobeRGBColorSpace() {
    auto bytes = makeRGBProfile({0.3127, 0.3290, 1.0},
                                {{0.64, 0.33, 1.0}, {0.21, 0.71, 1.0}, {0.15, 0.06, 1.0}}, 1.0, "Linear Adobe RGB (1998)");
    return bytes ? CGColorSpaceCreateWithICCProfile(bytes->bytes(), bytes->length()) : nullptr;
}

Ref<NSData> colorProfileFromCGColorSpace(CGColorSpaceRef space) {
    auto icc = space ? KRColorSpaceCopyICCProfile(space) : std::vector<uint8_t>();
    return icc.empty() ? nullptr : NSData::dataWithBytes(icc.data(), icc.size());
}

Ref<NSData> systemProfile() { return colorProfileFromCGColorSpace(currentMonitorColorSpace()); }
Ref<NSData> cameraRGBProfile() { return colorProfileFromCGColorSpace(cameraRGBColorSpace()); }

Ref<NSData> copyColorProfile(const Ref<NSData> &profile) {
    if (!profile || profile->length() == 0) return nullptr;
    cmsHPROFILE p = cmsOpenProfileFromMem(profile->bytes(), cmsUInt32Number(profile->length()));
    if (!p) return nullptr;
    Ref<NSData> copy = profileBytes(p);
    cmsCloseProfile(p);
    return copy;
}

namespace {
// The bytes of the regular file at path, read without following a link.
bool readRegularFile(const std::string &path, std::vector<uint8_t> &bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        bytes.resize(size_t(st.st_size));
        size_t done = 0;
        while (ok && done < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
            ok = n > 0;
            done += ok ? size_t(n) : 0;
        }
    }
    ::close(fd);
    return ok;
}
}  // namespace

bool addCameraRGBColorProfileToImageAtPath(const Ref<NSString> &path) {
    if (!path) return false;
    const std::string file = path->fileSystemRepresentation();
    std::vector<uint8_t> bytes;
    Ref<NSData> camera = cameraRGBProfile();
    if (!camera || !readRegularFile(file, bytes) || !KREmbedColorProfile(bytes, camera)) return false;
    return kr::fs::writeFileAtomically(file, bytes.data(), bytes.size());
}

bool canUseProfileAsDestination(const Ref<NSData> &profile) {
    if (!profile) return false;
    cmsHPROFILE p = cmsOpenProfileFromMem(profile->bytes(), cmsUInt32Number(profile->length()));
    if (!p) return false;
    cmsProfileClassSignature c = cmsGetDeviceClass(p);
    bool ok = c == cmsSigOutputClass || c == cmsSigColorSpaceClass || c == cmsSigDisplayClass;
    if (!ok) {
        cmsHPROFILE srgb = cmsCreate_sRGBProfile();
        cmsHTRANSFORM t = cmsCreateTransform(srgb, TYPE_RGB_8, p, TYPE_RGB_8, INTENT_PERCEPTUAL, 0);
        ok = t != nullptr;
        if (t) cmsDeleteTransform(t);
        cmsCloseProfile(srgb);
    }
    cmsCloseProfile(p);
    return ok;
}

bool quickTimeSupportsColorProfiles() { return true; }
bool userPrefUseColorProfileEXIF() { return true; }

bool profileIsScreenOnly(const Ref<NSData> &profile) {
    auto system = systemProfile();
    return profile && system && profile->isEqual(system);
}

Ref<NSData> createProfileHandleFromUserData(ImageUserData *u, bool alwaysReturnProfile) {
    Ref<NSData> profile;
    int16_t space = u ? u->EXIFcolorSpace() : 32767;
    if (space == 1) {
        profile = colorProfileFromCGColorSpace(srgbColorSpace());  // the EXIF value means sRGB
    } else if (space != 32767) {
        UserData *list = u->userData();
        const auto *version = list ? list->item(ImageUserDataEXIFType(0x9000)) : nullptr;
        if (version && version->size() >= 4) {
            uint32_t v = uint32_t((*version)[0]) << 24 | uint32_t((*version)[1]) << 16 | uint32_t((*version)[2]) << 8 |
                         (*version)[3];
            profile = v > 0x30323230 ? createProfileFromUserDataComponents(u) : cameraRGBProfile();
        }
    }
    if (!profile && alwaysReturnProfile) profile = systemProfile();
    return profile;
}

Ref<NSData> createProfileFromUserDataComponents(ImageUserData *u) {
    double gamma, white[2], primaries[6];
    if (!u || !rationals(u, ImageUserDataEXIFType(0xA500), 1, &gamma) ||
        !rationals(u, ImageUserDataTIFFType(0x013E), 2, white) ||
        !rationals(u, ImageUserDataTIFFType(0x013F), 6, primaries) || gamma <= 0 || white[1] <= 0)
        return nullptr;
    auto model = u->getLengthStringOfType(kImageUserDataModel);
    std::string description = model ? model->UTF8String() : "Profile from image EXIF data";
    return makeRGBProfile({white[0], white[1], 1.0},
                          {{primaries[0], primaries[1], 1.0}, {primaries[2], primaries[3], 1.0},
                           {primaries[4], primaries[5], 1.0}},
                          gamma, description);
}

}  // namespace KRColorProfiles

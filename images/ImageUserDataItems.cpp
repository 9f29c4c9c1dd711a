// The named items of the metadata record, GPS position, maker-note ISO,
// filling from image properties and reducing to the kept items.
#include "images/ImageUserData.h"

#include "images/ImageUserDataConversions.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSValue.h"
#include "platform/ImageIO/CGImageProperties.h"

#include <cfloat>
#include <cmath>
#include <cstring>

namespace {

constexpr double kEpsilon = 1.1920928955078125e-7;
constexpr double kSqrt2 = 1.4142135623730951;
const char *const kDateFormat = "%Y:%m:%d %H:%M:%S";

constexpr uint32_t EX(uint32_t tag) { return ImageUserDataEXIFType(tag); }
constexpr uint32_t TI(uint32_t tag) { return ImageUserDataTIFFType(tag); }
constexpr uint32_t GP(uint32_t tag) { return ImageUserDataGPSType(tag); }

Ref<NSDate> parseDate(const Ref<NSString> &text) {
    return text ? Ref<NSDate>(NSCalendarDate::dateWithString(text, NSSTR(kDateFormat))) : nullptr;
}

Ref<NSString> formatDate(const Ref<NSDate> &date) {
    return NSCalendarDate::dateWithDate(date, nullptr, nullptr)->descriptionWithCalendarFormat(NSSTR(kDateFormat));
}

}  // namespace

// ---------------------------------------------------------------- dates

Ref<NSDate> ImageUserData::dateOfType(uint32_t type, bool lengthText) const {
    return parseDate(lengthText ? getLengthStringOfType(type) : getStringOfType(type));
}

void ImageUserData::setDate(const Ref<NSDate> &date, uint32_t type, bool lengthText, bool replace) {
    if (!date) return;
    if (lengthText) setLengthString(formatDate(date), type, replace);
    else setString(formatDate(date), type, replace);
}

Ref<NSDate> ImageUserData::creationDate() const { return dateOfType(kImageUserDataCreationDate, true); }
void ImageUserData::setCreationDate(const Ref<NSDate> &d, bool r) { setDate(d, kImageUserDataCreationDate, true, r); }
Ref<NSDate> ImageUserData::dateTime() const { return dateOfType(TI(0x0132), false); }
void ImageUserData::setDateTime(const Ref<NSDate> &d, bool r) { setDate(d, TI(0x0132), false, r); }

Ref<NSDate> ImageUserData::dateOriginal() const {
    auto text = getStringOfType(EX(0x9003));
    if (!text) return nullptr;
    auto date = parseDate(text);
    return date ? date : creationDate();
}
void ImageUserData::setDateOriginal(const Ref<NSDate> &d, bool r) { setDate(d, EX(0x9003), false, r); }

Ref<NSDate> ImageUserData::dateDigitized() const {
    auto text = getStringOfType(EX(0x9004));
    if (!text) return nullptr;
    auto date = parseDate(text);
    return date ? date : dateOriginal();
}
void ImageUserData::setDateDigitized(const Ref<NSDate> &d, bool r) { setDate(d, EX(0x9004), false, r); }

// ---------------------------------------------------------------- plain items

uint32_t ImageUserData::alphaMode() const { return getUnsignedLongOfType(kImageUserDataAlphaMode); }
void ImageUserData::setAlphaMode(uint32_t v, bool r) { setUnsignedLong(v, kImageUserDataAlphaMode, r); }
Ref<NSString> ImageUserData::make() const { return getLengthStringOfType(kImageUserDataMake); }
void ImageUserData::setMake(const Ref<NSString> &t, bool r) { setLengthString(t, kImageUserDataMake, r); }
Ref<NSString> ImageUserData::model() const { return getLengthStringOfType(kImageUserDataModel); }
void ImageUserData::setModel(const Ref<NSString> &t, bool r) { setLengthString(t, kImageUserDataModel, r); }
Ref<NSString> ImageUserData::software() const { return getLengthStringOfType(kImageUserDataSoftware); }
void ImageUserData::setSoftware(const Ref<NSString> &t, bool r) { setLengthString(t, kImageUserDataSoftware, r); }

int32_t ImageUserData::orientation() const { return getShortOfType(TI(0x0112)); }
void ImageUserData::setOrientation(int32_t v, bool r) { setShort(int16_t(v), TI(0x0112), r); }
int16_t ImageUserData::exposureProgram() const { return getShortOfType(EX(0x8822)); }
void ImageUserData::setExposureProgram(int16_t v, bool r) { setShort(v, EX(0x8822), r); }
void ImageUserData::setIsoSpeedRatings(int16_t v, bool r) { setShort(v, EX(0x8827), r); }
int16_t ImageUserData::meteringMode() const { return getShortOfType(EX(0x9207)); }
void ImageUserData::setMeteringMode(int16_t v, bool r) { setShort(v, EX(0x9207), r); }
int16_t ImageUserData::lightSource() const { return getShortOfType(EX(0x9208)); }
void ImageUserData::setLightSource(int16_t v, bool r) { setShort(v, EX(0x9208), r); }
int32_t ImageUserData::flash() const { return getShortOfType(EX(0x9209)); }
void ImageUserData::setFlash(int16_t v, bool r) { setShort(v, EX(0x9209), r); }
int16_t ImageUserData::EXIFcolorSpace() const { return getShortOfType(EX(0xA001)); }
void ImageUserData::setEXIFcolorSpace(int16_t v, bool r) { setShort(v, EX(0xA001), r); }
int16_t ImageUserData::sensingMethod() const { return getShortOfType(EX(0xA217)); }
void ImageUserData::setSensingMethod(int16_t v, bool r) { setShort(v, EX(0xA217), r); }

double ImageUserData::brightness() const { return getRationalOfType(EX(0x9203)); }
void ImageUserData::setBrightness(double v, bool r) { setRational(v, EX(0x9203), r); }
double ImageUserData::exposureBias() const { return getSRationalOfType(EX(0x9204)); }
void ImageUserData::setExposureBias(double v, bool r) { setSRational(v, EX(0x9204), r); }
double ImageUserData::subjectDistance() const { return getRationalOfType(EX(0x9206)); }
void ImageUserData::setSubjectDistance(double v, bool r) { setRational(v, EX(0x9206), r); }
double ImageUserData::exposureIndex() const { return getRationalOfType(EX(0xA215)); }
void ImageUserData::setExposureIndex(double v, bool r) { setRational(v, EX(0xA215), r); }

double ImageUserData::focalLength() const {
    double v = getRationalOfType(EX(0x920A));
    if (v == DBL_MAX) return DBL_MAX;
    return double(uint32_t(v * 100 + 0.5)) * 0.01;
}
void ImageUserData::setFocalLength(double v, bool r) { setRational(v, EX(0x920A), r); }

// ---------------------------------------------------------------- exposure

double ImageUserData::shutterSpeed() const {
    double t = getRationalOfType(EX(0x829A));
    if (t == 0 || t == DBL_MAX) {
        double v = getSRationalOfType(EX(0x9201));
        t = v == DBL_MAX ? 0 : 1 / std::pow(2.0, v);
    }
    return t < kEpsilon || t > 1000000 ? 0 : t;
}
void ImageUserData::setShutterSpeed(double seconds, bool r) { setRational(seconds, EX(0x829A), r); }

double ImageUserData::aperture() const {
    double f = getRationalOfType(EX(0x829D));
    if (f != 0 && f != DBL_MAX) return f;
    return ImageUserDataNominalFNumber(std::pow(kSqrt2, getRationalOfType(EX(0x9202))));
}
void ImageUserData::setAperture(double apex, bool r) { setRational(apex, EX(0x9202), r); }
void ImageUserData::setFNumber(double f, bool r) { setRational(f, EX(0x829D), r); }

double ImageUserData::maxAperture() const {
    return ImageUserDataNominalFNumber(std::pow(kSqrt2, getRationalOfType(EX(0x9205))));
}
void ImageUserData::setMaxAperture(double apex, bool r) { setRational(apex, EX(0x9205), r); }

int32_t ImageUserData::isoSpeedRatings() const {
    int16_t iso = getShortOfType(EX(0x8827));
    if (iso != 32767) return iso;
    auto maker = make();
    if (maker && (maker->isEqualToString("NIKON"_ns) || maker->isEqualToString("NIKON CORPORATION"_ns)))
        return _getNikonMakerdataISO();
    return 32767;
}

namespace {

// A bounds-checked reader of the maker note's directory.
struct MakerNote {
    const uint8_t *p;
    size_t size;
    bool little;
    bool has(size_t at, size_t n) const { return at <= size && n <= size - at; }
    uint32_t u16(size_t at) const {
        return little ? uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 : uint32_t(p[at]) << 8 | p[at + 1];
    }
    uint32_t u32(size_t at) const {
        return little ? u16(at) | u16(at + 2) << 16 : u16(at) << 16 | u16(at + 2);
    }
};

int16_t nikonISO(const std::vector<uint8_t> &note) {
    static const uint8_t v1[10] = {'N', 'i', 'k', 'o', 'n', 0, 1, 0, 0, 0};
    static const uint8_t v2a[10] = {'N', 'i', 'k', 'o', 'n', 0, 2, 0, 0, 0};
    static const uint8_t v2b[10] = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0};
    MakerNote m{note.data(), note.size(), false};
    size_t dir = 0;
    uint32_t wanted = 2;
    bool head = note.size() >= 10;
    if (head && std::memcmp(note.data(), v1, 10) == 0) {
        dir = 10, wanted = 6;
    } else if (head && (std::memcmp(note.data(), v2a, 10) == 0 || std::memcmp(note.data(), v2b, 10) == 0)) {
        dir = 10;
        if (m.has(10, 8)) {
            uint32_t mark = m.u16(10);
            MakerNote t{m.p, m.size, mark == 0x4949};
            if ((mark == 0x4949 || mark == 0x4D4D) && t.u16(12) == 42 && t.u32(14) == 8) dir = 18, m = t;
        }
    }
    if (!m.has(dir, 2)) return 32767;
    uint32_t count = m.u16(dir);
    if (count < 1 || count > 999) return 32767;
    for (uint32_t i = 0; i < count; ++i) {
        size_t entry = dir + 2 + size_t(i) * 12;
        if (!m.has(entry, 12)) return 32767;
        if (m.u16(entry) != wanted) continue;
        uint32_t type = m.u16(entry + 2), n = m.u32(entry + 4);
        uint32_t value;
        if (type == 3 && (n == 1 || n == 2)) value = m.u16(entry + 8 + (n - 1) * 2);
        else if (type == 4 && n == 1) value = m.u32(entry + 8);
        else return 32767;
        if (wanted == 2) return value >= 1 && value <= 64000 ? int16_t(value) : 32767;
        switch (value) {
        case 0: return 80;
        case 2: return 160;
        case 4: return 320;
        case 5: return 100;
        default: return 32767;
        }
    }
    return 32767;
}

}  // namespace

int16_t ImageUserData::_getNikonMakerdataISO() const {
    const auto *note = firstItem(EX(0x927C));
    return note ? nikonISO(*note) : 32767;
}

// ---------------------------------------------------------------- GPS

char ImageUserData::gpsNorSLatitude() const { return getASCIIOfType(GP(0x0001)); }
void ImageUserData::setGpsNorSLatitude(char v, bool r) { setASCII(v, GP(0x0001), r); }
char ImageUserData::gpsEorWLongitude() const { return getASCIIOfType(GP(0x0003)); }
void ImageUserData::setGpsEorWLongitude(char v, bool r) { setASCII(v, GP(0x0003), r); }
double ImageUserData::gpsLatitudeDegrees() const { return getRationalOfType(GP(0x0002), 0); }
double ImageUserData::gpsLatitudeMinutes() const { return getRationalOfType(GP(0x0002), 1); }
double ImageUserData::gpsLatitudeSeconds() const { return getRationalOfType(GP(0x0002), 2); }
void ImageUserData::setGpsLatitudeDegrees(double v, bool r) { setRational(v, GP(0x0002), 0, r); }
void ImageUserData::setGpsLatitudeMinutes(double v, bool r) { setRational(v, GP(0x0002), 1, r); }
void ImageUserData::setGpsLatitudeSeconds(double v, bool r) { setRational(v, GP(0x0002), 2, r); }
double ImageUserData::gpsLongitudeDegrees() const { return getRationalOfType(GP(0x0004), 0); }
double ImageUserData::gpsLongitudeMinutes() const { return getRationalOfType(GP(0x0004), 1); }
double ImageUserData::gpsLongitudeSeconds() const { return getRationalOfType(GP(0x0004), 2); }
void ImageUserData::setGpsLongitudeDegrees(double v, bool r) { setRational(v, GP(0x0004), 0, r); }
void ImageUserData::setGpsLongitudeMinutes(double v, bool r) { setRational(v, GP(0x0004), 1, r); }
void ImageUserData::setGpsLongitudeSeconds(double v, bool r) { setRational(v, GP(0x0004), 2, r); }

double ImageUserData::coordinate(char negativeRef, uint32_t refType, uint32_t valueType, double limit) const {
    double degrees = getRationalOfType(valueType, 0), minutes = getRationalOfType(valueType, 1),
           seconds = getRationalOfType(valueType, 2);
    double value = degrees;
    if (minutes < 60) value += minutes / 60;
    if (seconds < 60) value += seconds / 3600;
    if (getASCIIOfType(refType) == negativeRef) value = -value;
    if (std::isnan(value) || std::fabs(value) > limit || value == 0) return double(FLT_MAX);
    return value;
}

double ImageUserData::gpsLatitude() const { return coordinate('S', GP(0x0001), GP(0x0002), 90); }
double ImageUserData::gpsLongitude() const { return coordinate('W', GP(0x0003), GP(0x0004), 180); }

bool ImageUserData::hasGPS() const {
    auto single = [&](uint32_t refType, uint32_t valueType, char negativeRef) {
        float value = float(getRationalOfType(valueType, 0));
        float minutes = float(getRationalOfType(valueType, 1));
        if (minutes < 60) value += minutes / 60;
        value += float(getRationalOfType(valueType, 2)) / 3600;
        return getASCIIOfType(refType) == negativeRef ? -value : value;
    };
    float lon = single(GP(0x0003), GP(0x0004), 'W'), lat = single(GP(0x0001), GP(0x0002), 'S');
    return std::fabs(lon) <= 180 && std::fabs(lat) <= 90;
}

double ImageUserData::gpsAltitude() const {
    char reference = getByteOfType(GP(0x0005));
    if (reference == 127) return DBL_MAX;
    double value = getRationalOfType(GP(0x0006));
    return reference != 0 && value != DBL_MAX ? -value : value;
}

void ImageUserData::setGPSAltitude(double metres, bool replace) {
    setByte(metres < -kEpsilon ? 1 : 0, GP(0x0005), replace);
    setRational(double(float(std::fabs(metres))), GP(0x0006), replace);
}

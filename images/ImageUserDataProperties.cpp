// The metadata record and image-properties dictionaries; the kept items.
#include "images/ImageUserData.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSValue.h"
#include "platform/ImageIO/CGImageProperties.h"

#include <cfloat>
#include <cmath>

namespace {

constexpr uint32_t EX(uint32_t tag) { return ImageUserDataEXIFType(tag); }
constexpr uint32_t TI(uint32_t tag) { return ImageUserDataTIFFType(tag); }
constexpr uint32_t GP(uint32_t tag) { return ImageUserDataGPSType(tag); }

Ref<NSNumber> number(const Ref<NSDictionary> &d, const NSStringConstant &key) {
    return d ? kr_cast<NSNumber>(d->objectForKey(key)) : nullptr;
}
Ref<NSString> text(const Ref<NSDictionary> &d, const NSStringConstant &key) {
    return d ? kr_cast<NSString>(d->objectForKey(key)) : nullptr;
}
Ref<NSDate> date(const Ref<NSDictionary> &d, const NSStringConstant &key) {
    auto t = text(d, key);
    return t ? Ref<NSDate>(NSCalendarDate::dateWithString(t, "%Y:%m:%d %H:%M:%S"_ns)) : nullptr;
}

}  // namespace

void ImageUserData::setImageIODictionary(const Ref<NSDictionary> &properties) {
    setUserDataNoCopy(std::make_unique<UserData>());
    if (!properties) return;
    auto tiff = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyTIFFDictionary));
    auto exif = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyExifDictionary));
    auto gps = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyGPSDictionary));
    if (auto t = text(tiff, kCGImagePropertyTIFFMake)) setMake(t, false);
    if (auto t = text(tiff, kCGImagePropertyTIFFModel)) setModel(t, false);
    if (auto t = text(tiff, kCGImagePropertyTIFFSoftware)) setSoftware(t, false);
    if (auto d = date(tiff, kCGImagePropertyTIFFDateTime)) setDateTime(d, false);
    if (auto n = number(tiff, kCGImagePropertyTIFFOrientation)) setOrientation(n->shortValue(), false);

    if (auto d = date(exif, kCGImagePropertyExifDateTimeOriginal)) setDateOriginal(d, false);
    if (auto d = date(exif, kCGImagePropertyExifDateTimeDigitized)) setDateDigitized(d, false);
    if (auto n = number(exif, kCGImagePropertyExifExposureProgram)) setExposureProgram(n->shortValue(), false);
    if (auto isos = exif ? kr_cast<NSArray>(exif->objectForKey(kCGImagePropertyExifISOSpeedRatings)) : nullptr)
        if (isos->count() > 0)
            if (auto first = kr_cast<NSNumber>(isos->objectAtIndex(0))) setIsoSpeedRatings(first->shortValue(), false);
    if (auto n = number(exif, kCGImagePropertyExifExposureTime)) setShutterSpeed(n->doubleValue(), false);
    else if (auto v = number(exif, kCGImagePropertyExifShutterSpeedValue))
        setSRational(v->doubleValue(), EX(0x9201), false);
    if (auto n = number(exif, kCGImagePropertyExifApertureValue)) setAperture(n->doubleValue(), false);
    else if (auto f = number(exif, kCGImagePropertyExifFNumber)) setFNumber(f->doubleValue(), false);
    if (auto n = number(exif, kCGImagePropertyExifBrightnessValue)) setBrightness(n->doubleValue(), false);
    if (auto n = number(exif, kCGImagePropertyExifExposureBiasValue)) setExposureBias(n->doubleValue(), false);
    if (auto n = number(exif, kCGImagePropertyExifMaxApertureValue)) setMaxAperture(n->doubleValue(), false);
    if (auto n = number(exif, kCGImagePropertyExifSubjectDistance)) setSubjectDistance(n->doubleValue(), false);
    if (auto n = number(exif, kCGImagePropertyExifMeteringMode)) setMeteringMode(n->shortValue(), false);
    if (auto n = number(exif, kCGImagePropertyExifLightSource)) setLightSource(n->shortValue(), false);
    if (auto n = number(exif, kCGImagePropertyExifFlash)) setFlash(n->shortValue(), false);
    if (auto n = number(exif, kCGImagePropertyExifFocalLength)) setFocalLength(n->doubleValue(), false);
    if (auto n = number(exif, kCGImagePropertyExifExposureIndex)) setExposureIndex(n->doubleValue(), false);
    if (auto n = number(exif, kCGImagePropertyExifSensingMethod)) setSensingMethod(n->shortValue(), false);

    auto position = [&](const NSStringConstant &refKey, uint32_t refType, const NSStringConstant &key,
                        uint32_t type) {
        if (auto ref = text(gps, refKey); ref && ref->length() > 0) setASCII(char(ref->characterAtIndex(0)), refType, false);
        if (auto n = number(gps, key)) {
            double d = n->doubleValue();
            setRational(std::fmod(d * 3600, 60), type, 2, false);
            setRational(std::trunc(std::fmod(d * 60, 60)), type, 1, true);
            setRational(std::trunc(d), type, 0, true);
        }
    };
    position(kCGImagePropertyGPSLatitudeRef, GP(0x0001), kCGImagePropertyGPSLatitude, GP(0x0002));
    position(kCGImagePropertyGPSLongitudeRef, GP(0x0003), kCGImagePropertyGPSLongitude, GP(0x0004));
    if (auto n = number(gps, kCGImagePropertyGPSAltitude)) {
        auto ref = number(gps, kCGImagePropertyGPSAltitudeRef);
        setGPSAltitude(ref && ref->intValue() > 0 ? -n->doubleValue() : n->doubleValue(), false);
    }
}

namespace {

enum class Coding { ULong, LengthText, Text, Short, Rational, SRational, Byte, ASCII, Rational3 };

struct KeptItem {
    uint32_t type;
    Coding coding;
};

// The items stored with a photo, in the order they are written.
constexpr KeptItem kKeptItems[] = {
    {kImageUserDataAlphaMode, Coding::ULong},
    {kImageUserDataMake, Coding::LengthText},
    {kImageUserDataModel, Coding::LengthText},
    {kImageUserDataSoftware, Coding::LengthText},
    {kImageUserDataCreationDate, Coding::LengthText},
    {TI(0x0132), Coding::Text},
    {EX(0x9003), Coding::Text},
    {EX(0x9004), Coding::Text},
    {TI(0x0112), Coding::Short},
    {EX(0x8822), Coding::Short},
    {EX(0x8827), Coding::Short},  // isoSpeedRatings, maker note included
    {EX(0x829A), Coding::Rational},
    {EX(0x9201), Coding::SRational},
    {EX(0x829D), Coding::Rational},
    {EX(0x9202), Coding::Rational},
    {EX(0x9203), Coding::Rational},
    {EX(0x9204), Coding::SRational},
    {EX(0x9205), Coding::Rational},
    {EX(0x9206), Coding::Rational},
    {EX(0x9207), Coding::Short},
    {EX(0x9208), Coding::Short},
    {EX(0x9209), Coding::Short},
    {EX(0xA001), Coding::Short},
    {EX(0x920A), Coding::Rational},
    {EX(0xA215), Coding::Rational},
    {EX(0xA217), Coding::Short},
    {GP(0x0001), Coding::ASCII},
    {GP(0x0002), Coding::Rational3},
    {GP(0x0003), Coding::ASCII},
    {GP(0x0004), Coding::Rational3},
    {GP(0x0005), Coding::Byte},
    {GP(0x0006), Coding::Rational},
};

void keep(ImageUserData &from, ImageUserData &to, const KeptItem &item) {
    uint32_t t = item.type;
    switch (item.coding) {
    case Coding::ULong:
        if (uint32_t v = from.getUnsignedLongOfType(t); v != 4294967295u) to.setUnsignedLong(v, t, false);
        break;
    case Coding::LengthText:
        if (auto s = from.getLengthStringOfType(t)) to.setLengthString(s, t, false);
        break;
    case Coding::Text:
        if (auto s = from.getStringOfType(t)) to.setString(s, t, false);
        break;
    case Coding::Short: {
        int16_t v = t == EX(0x8827) ? int16_t(from.isoSpeedRatings()) : from.getShortOfType(t);
        if (v != 32767) to.setShort(v, t, false);
        break;
    }
    case Coding::Rational:
    case Coding::SRational: {
        uint32_t a, b;
        if (from.getRationalNumerator(&a, &b, t)) to.setRationalNumerator(a, b, t, false);
        break;
    }
    case Coding::Byte:
        if (char v = from.getByteOfType(t); v != 127) to.setByte(v, t, false);
        break;
    case Coding::ASCII:
        if (char v = from.getASCIIOfType(t); v != 127) to.setASCII(v, t, false);
        break;
    case Coding::Rational3:
        for (int index = 2; index >= 0; --index) {
            uint32_t a, b;
            if (from.getRationalNumerator(&a, &b, t, index)) to.setRationalNumerator(a, b, t, index, index != 2);
        }
        break;
    }
}

}  // namespace

void ImageUserData::stripExcessUserData() {
    auto kept = ImageUserData::imageUserData();
    for (const auto &item : kKeptItems) keep(*this, *kept, item);
    setUserData(kept->userData());
}

namespace {

enum class Entry { Text, Short, ShortArray, Rational, SRational, Byte, ASCII, Degrees };

struct PropertyItem {
    const NSStringConstant *dictionary;
    const NSStringConstant *key;
    uint32_t type;
    Entry entry;
};

// The items that go into the {Exif} and {GPS} dictionaries (the reverse of setImageIODictionary).
constexpr PropertyItem kPropertyItems[] = {
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifDateTimeOriginal, EX(0x9003), Entry::Text},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifDateTimeDigitized, EX(0x9004), Entry::Text},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifExposureProgram, EX(0x8822), Entry::Short},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifISOSpeedRatings, EX(0x8827), Entry::ShortArray},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifExposureTime, EX(0x829A), Entry::Rational},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifShutterSpeedValue, EX(0x9201), Entry::SRational},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifFNumber, EX(0x829D), Entry::Rational},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifApertureValue, EX(0x9202), Entry::Rational},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifBrightnessValue, EX(0x9203), Entry::SRational},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifExposureBiasValue, EX(0x9204), Entry::SRational},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifMaxApertureValue, EX(0x9205), Entry::Rational},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifSubjectDistance, EX(0x9206), Entry::Rational},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifMeteringMode, EX(0x9207), Entry::Short},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifLightSource, EX(0x9208), Entry::Short},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifFlash, EX(0x9209), Entry::Short},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifFocalLength, EX(0x920A), Entry::Rational},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifColorSpace, EX(0xA001), Entry::Short},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifExposureIndex, EX(0xA215), Entry::Rational},
    {&kCGImagePropertyExifDictionary, &kCGImagePropertyExifSensingMethod, EX(0xA217), Entry::Short},
    {&kCGImagePropertyGPSDictionary, &kCGImagePropertyGPSLatitudeRef, GP(0x0001), Entry::ASCII},
    {&kCGImagePropertyGPSDictionary, &kCGImagePropertyGPSLatitude, GP(0x0002), Entry::Degrees},
    {&kCGImagePropertyGPSDictionary, &kCGImagePropertyGPSLongitudeRef, GP(0x0003), Entry::ASCII},
    {&kCGImagePropertyGPSDictionary, &kCGImagePropertyGPSLongitude, GP(0x0004), Entry::Degrees},
    {&kCGImagePropertyGPSDictionary, &kCGImagePropertyGPSAltitudeRef, GP(0x0005), Entry::Byte},
    {&kCGImagePropertyGPSDictionary, &kCGImagePropertyGPSAltitude, GP(0x0006), Entry::Rational},
};

Ref<NSNumber> rationalOf(const ImageUserData &d, uint32_t type, int index) {
    uint32_t a, b;
    if (!d.getRationalNumerator(&a, &b, type, index) || b == 0) return nullptr;
    return NSNumber::numberWithDouble(double(a) / double(b));
}

// The item's value as the dictionaries hold it; nil when the record has none.
id valueOfItem(const ImageUserData &d, const PropertyItem &item) {
    uint32_t t = item.type;
    switch (item.entry) {
    case Entry::Text: return d.getStringOfType(t);
    case Entry::Short:
    case Entry::ShortArray: {
        int16_t v = t == EX(0x8827) ? int16_t(d.isoSpeedRatings()) : d.getShortOfType(t);
        if (v == 32767) return nullptr;
        auto n = NSNumber::numberWithShort(v);
        return item.entry == Entry::Short ? id(n) : id(NSArray::arrayWithObject(n));
    }
    case Entry::Rational: return rationalOf(d, t, 0);
    case Entry::SRational: {
        int32_t a, b;
        if (!d.getSRationalNumerator(&a, &b, t) || b == 0) return nullptr;
        return NSNumber::numberWithDouble(double(a) / double(b));
    }
    case Entry::Byte: {
        char v = d.getByteOfType(t);
        return v == 127 ? nullptr : NSNumber::numberWithInt(v);
    }
    case Entry::ASCII: {
        char v = d.getASCIIOfType(t);
        return v == 127 || v == 0 ? nullptr : NSString::stringWithUTF8String(std::string(1, v));
    }
    case Entry::Degrees: {
        auto deg = rationalOf(d, t, 0), min = rationalOf(d, t, 1), sec = rationalOf(d, t, 2);
        if (!deg) return nullptr;
        double v = deg->doubleValue() + (min ? min->doubleValue() / 60 : 0) + (sec ? sec->doubleValue() / 3600 : 0);
        return NSNumber::numberWithDouble(v);
    }
    }
    return nullptr;
}

}  // namespace

Ref<NSDictionary> ImageUserData::getImageIOEXIFDictionary() const {
    auto tiff = NSMutableDictionary::dictionary();
    if (auto s = make()) tiff->setObject(s, kCGImagePropertyTIFFMake);
    if (auto s = model()) tiff->setObject(s, kCGImagePropertyTIFFModel);
    if (auto s = software()) tiff->setObject(s, kCGImagePropertyTIFFSoftware);
    if (auto d = dateTime())
        tiff->setObject(NSCalendarDate::dateWithDate(d, nullptr, nullptr)
                            ->descriptionWithCalendarFormat("%Y:%m:%d %H:%M:%S"_ns),
                        kCGImagePropertyTIFFDateTime);
    int16_t o = orientation();
    if (o != 32767 && o != 1) tiff->setObject(NSNumber::numberWithShort(o), kCGImagePropertyTIFFOrientation);
    auto properties = NSMutableDictionary::dictionary();
    properties->setObject(tiff, kCGImagePropertyTIFFDictionary);
    for (const auto &item : kPropertyItems) {
        id value = valueOfItem(*this, item);
        if (!value) continue;
        auto sub = kr_cast<NSMutableDictionary>(properties->objectForKey(*item.dictionary));
        if (!sub) {
            sub = NSMutableDictionary::dictionary();
            properties->setObject(sub, *item.dictionary);
        }
        sub->setObject(value, *item.key);
    }
    return properties;
}

// The {TIFF}, {Exif}, {GPS} and {IPTC} property dictionaries read through
// exiv2, and written back into the files the destinations make.
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSValue.h"
#include "platform/ImageIO/CGImageProperties.h"
#include "platform/ImageIO/ImageIOPrivate.h"
#include "platform/ImageIO/ImageMetadataRewrite.h"

#include <exception>
#include <cmath>
#include <string>

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#include <exiv2/exiv2.hpp>

namespace kr::imageio {

namespace {

enum class Kind { Text, Number, FirstOfArray, Coordinate };

struct Mapping {
    const char *exivKey;
    const NSStringConstant *dictionary;
    const NSStringConstant *key;
    Kind kind;
};

const Mapping kMappings[] = {
    {"Exif.Image.Make", &kCGImagePropertyTIFFDictionary, &kCGImagePropertyTIFFMake, Kind::Text},
    {"Exif.Image.Model", &kCGImagePropertyTIFFDictionary, &kCGImagePropertyTIFFModel, Kind::Text},
    {"Exif.Image.Software", &kCGImagePropertyTIFFDictionary, &kCGImagePropertyTIFFSoftware, Kind::Text},
    {"Exif.Image.DateTime", &kCGImagePropertyTIFFDictionary, &kCGImagePropertyTIFFDateTime, Kind::Text},
    {"Exif.Image.Orientation", &kCGImagePropertyTIFFDictionary, &kCGImagePropertyTIFFOrientation, Kind::Number},
    {"Exif.Photo.DateTimeOriginal", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifDateTimeOriginal, Kind::Text},
    {"Exif.Photo.DateTimeDigitized", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifDateTimeDigitized,
     Kind::Text},
    {"Exif.Photo.ExposureProgram", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifExposureProgram, Kind::Number},
    {"Exif.Photo.ISOSpeedRatings", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifISOSpeedRatings,
     Kind::FirstOfArray},
    {"Exif.Photo.ExposureTime", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifExposureTime, Kind::Number},
    {"Exif.Photo.ShutterSpeedValue", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifShutterSpeedValue,
     Kind::Number},
    {"Exif.Photo.ApertureValue", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifApertureValue, Kind::Number},
    {"Exif.Photo.FNumber", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifFNumber, Kind::Number},
    {"Exif.Photo.BrightnessValue", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifBrightnessValue, Kind::Number},
    {"Exif.Photo.ExposureBiasValue", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifExposureBiasValue,
     Kind::Number},
    {"Exif.Photo.MaxApertureValue", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifMaxApertureValue,
     Kind::Number},
    {"Exif.Photo.SubjectDistance", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifSubjectDistance, Kind::Number},
    {"Exif.Photo.MeteringMode", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifMeteringMode, Kind::Number},
    {"Exif.Photo.LightSource", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifLightSource, Kind::Number},
    {"Exif.Photo.Flash", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifFlash, Kind::Number},
    {"Exif.Photo.FocalLength", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifFocalLength, Kind::Number},
    {"Exif.Photo.ExposureIndex", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifExposureIndex, Kind::Number},
    {"Exif.Photo.SensingMethod", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifSensingMethod, Kind::Number},
    {"Exif.Photo.ColorSpace", &kCGImagePropertyExifDictionary, &kCGImagePropertyExifColorSpace, Kind::Number},
    {"Exif.GPSInfo.GPSLatitudeRef", &kCGImagePropertyGPSDictionary, &kCGImagePropertyGPSLatitudeRef, Kind::Text},
    {"Exif.GPSInfo.GPSLatitude", &kCGImagePropertyGPSDictionary, &kCGImagePropertyGPSLatitude, Kind::Coordinate},
    {"Exif.GPSInfo.GPSLongitudeRef", &kCGImagePropertyGPSDictionary, &kCGImagePropertyGPSLongitudeRef, Kind::Text},
    {"Exif.GPSInfo.GPSLongitude", &kCGImagePropertyGPSDictionary, &kCGImagePropertyGPSLongitude, Kind::Coordinate},
    {"Exif.GPSInfo.GPSAltitudeRef", &kCGImagePropertyGPSDictionary, &kCGImagePropertyGPSAltitudeRef, Kind::Number},
    {"Exif.GPSInfo.GPSAltitude", &kCGImagePropertyGPSDictionary, &kCGImagePropertyGPSAltitude, Kind::Number},
};

id valueOf(const Exiv2::Exifdatum &datum, Kind kind) {
    // An entry whose values the file does not hold (its count runs past the
    // end) comes with none, a text as well as a number.
    if (datum.count() == 0) return nullptr;
    switch (kind) {
    case Kind::Text: {
        std::string text = datum.toString();
        while (!text.empty() && (text.back() == '\0' || text.back() == ' ')) text.pop_back();
        return NSString::stringWithUTF8String(text);
    }
    case Kind::Number: return NSNumber::numberWithDouble(double(datum.toFloat(0)));
    case Kind::FirstOfArray: return NSArray::arrayWithObject(NSNumber::numberWithLong(datum.toLong(0)));
    case Kind::Coordinate: {
        if (datum.count() < 3) return nullptr;
        double value = double(datum.toFloat(0)) + double(datum.toFloat(1)) / 60 + double(datum.toFloat(2)) / 3600;
        return NSNumber::numberWithDouble(value);
    }
    }
    return nullptr;
}

// A number as the text exiv2 reads for a tag of the type: a fraction for
// rationals, a whole number otherwise.
std::string numberText(double v, Exiv2::TypeId type) {
    if (type == Exiv2::unsignedRational || type == Exiv2::signedRational) {
        Exiv2::Rational r = Exiv2::floatToRationalCast(float(v));
        return std::to_string(r.first) + "/" + std::to_string(r.second);
    }
    return std::to_string(std::llround(v));
}

// Degrees as three fractions: whole degrees, whole minutes, seconds to 1/10000.
std::string coordinateText(double v) {
    v = std::fabs(v);
    double degrees = std::trunc(v), minutes = std::trunc((v - degrees) * 60);
    double seconds = ((v - degrees) * 60 - minutes) * 60;
    return std::to_string(std::llround(degrees)) + "/1 " + std::to_string(std::llround(minutes)) + "/1 " +
           std::to_string(std::llround(seconds * 10000)) + "/10000";
}

// The text of one dictionary entry for its tag; empty when the entry does not fit.
std::string entryText(const id &value, Kind kind, Exiv2::TypeId type) {
    auto number = kr_cast<NSNumber>(value);
    bool finite = number && std::isfinite(number->doubleValue());
    switch (kind) {
    case Kind::Text: {
        auto text = kr_cast<NSString>(value);
        return text ? text->UTF8String() : std::string();
    }
    case Kind::Number: return finite ? numberText(number->doubleValue(), type) : std::string();
    case Kind::FirstOfArray: {
        auto array = kr_cast<NSArray>(value);
        auto first = array && array->count() > 0 ? kr_cast<NSNumber>(array->objectAtIndex(0)) : nullptr;
        return first ? numberText(first->doubleValue(), type) : std::string();
    }
    case Kind::Coordinate:
        if (!finite || std::fabs(number->doubleValue()) > 180) return {};
        return coordinateText(number->doubleValue());
    }
    return {};
}

Exiv2::ExifData exifOf(const Ref<NSDictionary> &properties) {
    Exiv2::ExifData exif;
    for (const auto &m : kMappings) {
        auto sub = kr_cast<NSDictionary>(properties->objectForKey(*m.dictionary));
        id value = sub ? sub->objectForKey(*m.key) : nullptr;
        if (!value) continue;
        Exiv2::ExifKey key(m.exivKey);
        std::string text = entryText(value, m.kind, key.defaultTypeId());
        Exiv2::Value::AutoPtr v = Exiv2::Value::create(key.defaultTypeId());
        if (!text.empty() && v->read(text) == 0) exif.add(key, v.get());
    }
    return exif;
}

void addIptcText(Exiv2::IptcData &iptc, const char *key, const id &value) {
    auto text = kr_cast<NSString>(value);
    if (!text || text->length() == 0) return;
    Exiv2::StringValue v(text->UTF8String());
    iptc.add(Exiv2::IptcKey(key), &v);
}

Exiv2::IptcData iptcOf(const Ref<NSDictionary> &properties) {
    Exiv2::IptcData iptc;
    auto sub = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyIPTCDictionary));
    if (!sub) return iptc;
    if (auto keywords = kr_cast<NSArray>(sub->objectForKey(kCGImagePropertyIPTCKeywords)))
        for (NSUInteger i = 0; i < keywords->count(); ++i)
            addIptcText(iptc, "Iptc.Application2.Keywords", keywords->objectAtIndex(i));
    addIptcText(iptc, "Iptc.Application2.ObjectName", sub->objectForKey(kCGImagePropertyIPTCObjectName));
    addIptcText(iptc, "Iptc.Application2.Caption", sub->objectForKey(kCGImagePropertyIPTCCaptionAbstract));
    return iptc;
}

}  // namespace

bool rewriteMetadata(std::vector<uint8_t> &bytes, const std::function<void(Exiv2::Image &)> &edit) {
    if (bytes.empty()) return false;
    try {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        auto image = Exiv2::ImageFactory::open(bytes.data(), long(bytes.size()));
        if (!image.get()) return false;
        image->readMetadata();
        edit(*image);
        image->writeMetadata();
        Exiv2::BasicIo &io = image->io();
        io.seek(0, Exiv2::BasicIo::beg);
        Exiv2::DataBuf buffer = io.read(long(io.size()));
        if (buffer.size_ <= 0) return false;
        bytes.assign(buffer.pData_, buffer.pData_ + buffer.size_);
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

bool writeMetadataProperties(std::vector<uint8_t> &bytes, const Ref<NSDictionary> &properties) {
    if (!properties) return true;
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    try {
        exif = exifOf(properties);
        iptc = iptcOf(properties);
    } catch (const std::exception &) {
        return false;
    }
    if (exif.empty() && iptc.empty()) return true;
    return rewriteMetadata(bytes, [&](Exiv2::Image &image) {
        for (const auto &datum : exif) image.exifData()[datum.key()].setValue(&datum.value());
        for (const auto &datum : iptc) image.iptcData().add(datum);
    });
}

namespace {

// The {IPTC} entries a file carries: every keyword in file order, the
// object name and the caption; nothing when it carries none of them.
void addIptcProperties(const Exiv2::IptcData &iptc, const Ref<NSMutableDictionary> &properties) {
    auto keywords = NSMutableArray::array();
    auto sub = NSMutableDictionary::dictionary();
    for (const auto &datum : iptc) {
        Ref<NSString> text = NSString::stringWithUTF8String(datum.toString());
        if (!text) continue;
        const std::string key = datum.key();
        if (key == "Iptc.Application2.Keywords")
            keywords->addObject(text);
        else if (key == "Iptc.Application2.ObjectName")
            sub->setObject(text, kCGImagePropertyIPTCObjectName);
        else if (key == "Iptc.Application2.Caption")
            sub->setObject(text, kCGImagePropertyIPTCCaptionAbstract);
    }
    if (keywords->count()) sub->setObject(keywords, kCGImagePropertyIPTCKeywords);
    if (sub->count()) properties->setObject(sub, kCGImagePropertyIPTCDictionary);
}

}  // namespace

void addMetadataProperties(const std::vector<uint8_t> &bytes, const Ref<NSMutableDictionary> &properties) {
    try {
        Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
        auto image = Exiv2::ImageFactory::open(bytes.data(), long(bytes.size()));
        if (!image.get()) return;
        image->readMetadata();
        const Exiv2::ExifData &exif = image->exifData();
        for (const auto &m : kMappings) {
            auto it = exif.findKey(Exiv2::ExifKey(m.exivKey));
            if (it == exif.end()) continue;
            id value = valueOf(*it, m.kind);
            if (!value) continue;
            auto sub = kr_cast<NSMutableDictionary>(properties->objectForKey(*m.dictionary));
            if (!sub) {
                sub = NSMutableDictionary::dictionary();
                properties->setObject(sub, *m.dictionary);
            }
            sub->setObject(value, *m.key);
        }
        addIptcProperties(image->iptcData(), properties);
    } catch (const std::exception &) {
        // metadata that does not parse is left out
    }
}

}  // namespace kr::imageio

#pragma GCC diagnostic pop

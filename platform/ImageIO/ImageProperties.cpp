// The {TIFF}, {Exif} and {GPS} property dictionaries read through exiv2.
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSValue.h"
#include "platform/ImageIO/CGImageProperties.h"
#include "platform/ImageIO/ImageIOPrivate.h"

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
    } catch (const Exiv2::AnyError &) {
        // metadata that does not parse is left out
    }
}

}  // namespace kr::imageio

#pragma GCC diagnostic pop

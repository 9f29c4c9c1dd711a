#include "images/ImageUserData.h"
#include "platform/Foundation/NSArchiver.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSTimeZone.h"
#include "platform/ImageIO/CGImageProperties.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes blob(ImageUserData &record) {
    auto data = record.data();
    auto p = static_cast<const uint8_t *>(data->bytes());
    return Bytes(p, p + data->length());
}

Ref<ImageUserData> fromBlob(const Bytes &bytes) {
    auto record = ImageUserData::imageUserData();
    record->setData(NSData::dataWithBytes(bytes.data(), bytes.size()));
    return record;
}

// The position of an item type's first atom in a flattened list, or -1.
long atomOf(const Bytes &b, uint32_t type) {
    for (size_t at = 0; at + 8 <= b.size();) {
        uint32_t size = uint32_t(b[at]) << 24 | b[at + 1] << 16 | b[at + 2] << 8 | b[at + 3];
        uint32_t t = uint32_t(b[at + 4]) << 24 | b[at + 5] << 16 | b[at + 6] << 8 | b[at + 7];
        if (t == type) return long(at);
        if (size < 8) return -1;
        at += size;
    }
    return -1;
}

class ImageUserDataTest : public ::testing::Test {
protected:
    void SetUp() override { NSTimeZone::setDefaultTimeZone(NSTimeZone::timeZoneWithName("Europe/Zurich"_ns)); }
    void TearDown() override { NSTimeZone::setDefaultTimeZone(nullptr); }

    static Ref<NSDictionary> properties() {
        auto tiff = NSMutableDictionary::dictionary();
        tiff->setObject("NIKON CORPORATION"_ns, kCGImagePropertyTIFFMake);
        tiff->setObject("2008:06:14 17:03:22"_ns, kCGImagePropertyTIFFDateTime);
        tiff->setObject(NSNumber::numberWithInt(6), kCGImagePropertyTIFFOrientation);
        auto exif = NSMutableDictionary::dictionary();
        exif->setObject(NSNumber::numberWithDouble(0.004), kCGImagePropertyExifExposureTime);
        exif->setObject(NSNumber::numberWithDouble(0), kCGImagePropertyExifFNumber);
        exif->setObject(NSNumber::numberWithDouble(3), kCGImagePropertyExifApertureValue);
        exif->setObject(NSArray::arrayWithObject(NSNumber::numberWithInt(400)), kCGImagePropertyExifISOSpeedRatings);
        auto gps = NSMutableDictionary::dictionary();
        gps->setObject("N"_ns, kCGImagePropertyGPSLatitudeRef);
        gps->setObject(NSNumber::numberWithDouble(37.7749), kCGImagePropertyGPSLatitude);
        gps->setObject("W"_ns, kCGImagePropertyGPSLongitudeRef);
        gps->setObject(NSNumber::numberWithDouble(122.4194), kCGImagePropertyGPSLongitude);
        auto all = NSMutableDictionary::dictionary();
        all->setObject(tiff, kCGImagePropertyTIFFDictionary);
        all->setObject(exif, kCGImagePropertyExifDictionary);
        all->setObject(gps, kCGImagePropertyGPSDictionary);
        return all;
    }
};

TEST_F(ImageUserDataTest, FlattenedItemsMatchTheAtomLayout) {
    auto record = ImageUserData::imageUserData();
    record->setMake("Nikon"_ns, false);
    record->setOrientation(6, false);
    record->setShutterSpeed(0.004, false);
    const Bytes expected = {
        0x00, 0x00, 0x00, 0x11, 0xA9, 'm',  'a',  'k',  0x00, 0x05, 0x00, 0x00, 'N',  'i',  'k',  'o',  'n',
        0x00, 0x00, 0x00, 0x0A, 't',  'i',  0x01, 0x12, 0x00, 0x06,
        0x00, 0x00, 0x00, 0x10, 'e',  'x',  0x82, 0x9A, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xFA,
    };
    EXPECT_EQ(blob(*record), expected);
}

TEST_F(ImageUserDataTest, PropertiesRoundTripThroughTheBlob) {
    auto record = ImageUserData::imageUserData();
    record->setImageIODictionary(properties());
    Bytes stored = blob(*record);
    // ExposureTime 0.004 is stored as 1/250.
    long at = atomOf(stored, 0x6578829A);
    ASSERT_GE(at, 0);
    EXPECT_EQ(Bytes(stored.begin() + at + 8, stored.begin() + at + 16), (Bytes{0, 0, 0, 1, 0, 0, 0, 250}));

    for (const Bytes &form : {stored, [&] { Bytes t = stored; t.insert(t.end(), 4, 0); return t; }()}) {
        auto back = fromBlob(form);
        auto date = NSCalendarDate::dateWithDate(back->dateTime(), nullptr, nullptr);
        EXPECT_EQ(date->descriptionWithCalendarFormat("%Y:%m:%d %H:%M:%S"_ns)->UTF8String(), "2008:06:14 17:03:22");
        EXPECT_EQ(back->dateOriginal(), nullptr);
        EXPECT_DOUBLE_EQ(back->shutterSpeed(), 0.004);
        EXPECT_DOUBLE_EQ(back->aperture(), 2.8);
        EXPECT_EQ(back->orientation(), 6);
        EXPECT_EQ(back->isoSpeedRatings(), 400);
        EXPECT_DOUBLE_EQ(back->gpsLatitudeDegrees(), 37);
        EXPECT_DOUBLE_EQ(back->gpsLatitudeMinutes(), 46);
        EXPECT_NEAR(back->gpsLatitudeSeconds(), 29.64, 1e-9);
        EXPECT_NEAR(back->gpsLatitude(), 37.7749, 1e-6);
        EXPECT_NEAR(back->gpsLongitude(), -122.4194, 1e-6);
        EXPECT_TRUE(back->hasGPS());
        EXPECT_EQ(back->make()->UTF8String(), "NIKON CORPORATION");
        EXPECT_EQ(blob(*back), form);  // the stored form is kept as it is
    }
}

TEST_F(ImageUserDataTest, PropertiesComeBackAsTheDestinationsTakeThem) {
    auto record = ImageUserData::imageUserData();
    record->setImageIODictionary(properties());
    auto back = record->getImageIOEXIFDictionary();
    auto sub = [&](const NSStringConstant &key) { return kr_cast<NSDictionary>(back->objectForKey(key)); };
    auto number = [&](const NSStringConstant &dict, const NSStringConstant &key) {
        auto n = sub(dict) ? kr_cast<NSNumber>(sub(dict)->objectForKey(key)) : nullptr;
        return n ? n->doubleValue() : NAN;
    };
    auto text = [&](const NSStringConstant &dict, const NSStringConstant &key) {
        auto t = sub(dict) ? kr_cast<NSString>(sub(dict)->objectForKey(key)) : nullptr;
        return t ? t->UTF8String() : std::string("(none)");
    };
    EXPECT_EQ(text(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFMake), "NIKON CORPORATION");
    EXPECT_EQ(number(kCGImagePropertyTIFFDictionary, kCGImagePropertyTIFFOrientation), 6);
    EXPECT_DOUBLE_EQ(number(kCGImagePropertyExifDictionary, kCGImagePropertyExifExposureTime), 0.004);
    EXPECT_NEAR(number(kCGImagePropertyExifDictionary, kCGImagePropertyExifApertureValue), 3, 1e-6);
    auto iso = kr_cast<NSArray>(sub(kCGImagePropertyExifDictionary)->objectForKey(kCGImagePropertyExifISOSpeedRatings));
    ASSERT_TRUE(iso && iso->count() == 1);
    EXPECT_EQ(kr_cast<NSNumber>(iso->objectAtIndex(0))->intValue(), 400);
    EXPECT_EQ(text(kCGImagePropertyGPSDictionary, kCGImagePropertyGPSLatitudeRef), "N");
    EXPECT_NEAR(number(kCGImagePropertyGPSDictionary, kCGImagePropertyGPSLatitude), 37.7749, 1e-6);
    EXPECT_EQ(text(kCGImagePropertyGPSDictionary, kCGImagePropertyGPSLongitudeRef), "W");
    EXPECT_NEAR(number(kCGImagePropertyGPSDictionary, kCGImagePropertyGPSLongitude), 122.4194, 1e-6);
    auto empty = ImageUserData::imageUserData()->getImageIOEXIFDictionary();
    EXPECT_EQ(empty->count(), 1u);  // the TIFF dictionary alone
    EXPECT_FALSE(empty->objectForKey(kCGImagePropertyExifDictionary));
}

TEST_F(ImageUserDataTest, ExposureFallbacks) {
    auto exif = NSMutableDictionary::dictionary();
    exif->setObject(NSNumber::numberWithDouble(8), kCGImagePropertyExifShutterSpeedValue);
    exif->setObject(NSNumber::numberWithDouble(4.5), kCGImagePropertyExifFNumber);
    auto all = NSMutableDictionary::dictionary();
    all->setObject(exif, kCGImagePropertyExifDictionary);
    auto record = ImageUserData::imageUserData();
    record->setImageIODictionary(all);
    EXPECT_DOUBLE_EQ(record->shutterSpeed(), 1.0 / 256);
    EXPECT_DOUBLE_EQ(record->aperture(), 4.5);
    EXPECT_TRUE(std::isinf(record->maxAperture()));
    EXPECT_EQ(record->focalLength(), DBL_MAX);
    EXPECT_EQ(ImageUserData::imageUserData()->shutterSpeed(), 0);
}

TEST_F(ImageUserDataTest, LatitudeEdges) {
    auto record = ImageUserData::imageUserData();
    record->setGpsNorSLatitude('S', false);
    record->setGpsLatitudeDegrees(10, true);
    record->setGpsLatitudeMinutes(30, true);
    EXPECT_DOUBLE_EQ(record->gpsLatitude(), -10.5);
    EXPECT_FALSE(record->hasGPS());  // no longitude
    auto zero = ImageUserData::imageUserData();
    zero->setGpsLatitudeDegrees(0, false);
    EXPECT_EQ(zero->gpsLatitude(), double(FLT_MAX));
    zero->setGPSAltitude(-12.5, false);
    EXPECT_DOUBLE_EQ(zero->gpsAltitude(), -12.5);
}

TEST_F(ImageUserDataTest, ReplaceFlag) {
    auto record = ImageUserData::imageUserData();
    record->setMake("Canon"_ns, false);
    record->setMake("Nikon"_ns, false);
    EXPECT_EQ(record->make()->UTF8String(), "Canon");
    EXPECT_EQ(record->userData()->count(kImageUserDataMake), 2);
    record->setMake("Pentax"_ns, true);
    EXPECT_EQ(record->make()->UTF8String(), "Pentax");
    EXPECT_EQ(record->userData()->count(kImageUserDataMake), 2);
}

TEST_F(ImageUserDataTest, NonAsciiTextIsTransliterated) {
    auto record = ImageUserData::imageUserData();
    record->setModel(NSString::stringWithUTF8String("Caméra Ωmega"), false);
    EXPECT_EQ(record->model()->UTF8String(), "Camera Omega");
}

// A maker note with one directory entry for the tag.
Bytes makerNote(Bytes prefix, bool little, uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    auto put16 = [&](Bytes &b, uint16_t v) {
        if (little) b.insert(b.end(), {uint8_t(v), uint8_t(v >> 8)});
        else b.insert(b.end(), {uint8_t(v >> 8), uint8_t(v)});
    };
    auto put32 = [&](Bytes &b, uint32_t v) {
        if (little) put16(b, uint16_t(v)), put16(b, uint16_t(v >> 16));
        else put16(b, uint16_t(v >> 16)), put16(b, uint16_t(v));
    };
    Bytes b = std::move(prefix);
    put16(b, 1);
    put16(b, tag);
    put16(b, type);
    put32(b, count);
    if (type == 3 && count == 1) put16(b, uint16_t(value)), put16(b, 0);
    else put32(b, value);
    return b;
}

TEST_F(ImageUserDataTest, NikonMakerNoteISO) {
    const Bytes v1 = {'N', 'i', 'k', 'o', 'n', 0, 1, 0, 0, 0};
    const Bytes v2 = {'N', 'i', 'k', 'o', 'n', 0, 2, 0x10, 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0};
    const Bytes v2big = {'N', 'i', 'k', 'o', 'n', 0, 2, 0, 0, 0, 'M', 'M', 0, 42, 0, 0, 0, 8};
    struct Case {
        const char *what;
        Bytes note;
        int16_t iso;
    } cases[] = {
        {"first form, code 2", makerNote(v1, false, 6, 3, 1, 2), 160},
        {"second form, little-endian", makerNote(v2, true, 2, 3, 2, 800 << 16), 800},
        {"second form, big-endian long", makerNote(v2big, false, 2, 4, 1, 1600), 1600},
        {"plain directory", makerNote({}, false, 2, 3, 1, 200), 200},
        {"out of range", makerNote({}, false, 2, 3, 1, 0), 32767},
        {"wrong type", makerNote({}, false, 2, 5, 1, 200), 32767},
    };
    for (auto c : cases) {
        for (bool truncated : {false, true}) {
            auto record = ImageUserData::imageUserData();
            record->setMake("NIKON"_ns, false);
            if (truncated) c.note.resize(c.note.size() - 3);
            record->userData()->add(ImageUserDataEXIFType(0x927C), c.note);
            EXPECT_EQ(record->isoSpeedRatings(), truncated ? 32767 : c.iso) << c.what << truncated;
        }
    }
}

TEST_F(ImageUserDataTest, StripKeepsOnlyPhotoItems) {
    auto record = ImageUserData::imageUserData();
    record->setMake("NIKON"_ns, false);
    record->userData()->add(ImageUserDataEXIFType(0x927C), makerNote({}, false, 2, 3, 1, 250));
    record->userData()->add('thmb', Bytes(100, 1));
    record->setGpsLatitudeSeconds(29.64, false);
    record->setGpsLatitudeMinutes(46, true);
    record->setGpsLatitudeDegrees(37, true);
    record->stripExcessUserData();
    EXPECT_EQ(record->userData()->count(ImageUserDataEXIFType(0x927C)), 0);
    EXPECT_EQ(record->userData()->count('thmb'), 0);
    EXPECT_EQ(record->getShortOfType(ImageUserDataEXIFType(0x8827)), 250);
    EXPECT_DOUBLE_EQ(record->gpsLatitudeMinutes(), 46);
    EXPECT_EQ(record->userData()->count(ImageUserDataGPSType(2)), 1);
}

TEST_F(ImageUserDataTest, DamagedBlobsLeaveNoList) {
    const Bytes cases[] = {
        {0, 0, 0, 4, 'a', 'b', 'c', 'd'},           // size below 8
        {0, 0, 0, 0x20, 'a', 'b', 'c', 'd', 1, 2},  // past the end
        {0, 0, 0, 9, 'a', 'b'},                    // header cut short
    };
    for (const auto &bytes : cases) {
        auto record = fromBlob(bytes);
        EXPECT_EQ(record->userData(), nullptr);
        EXPECT_EQ(record->orientation(), 32767);
        EXPECT_EQ(record->make(), nullptr);
        record->setOrientation(3, true);  // setters do nothing without a list
        EXPECT_EQ(record->orientation(), 32767);
    }
    // An empty text item (no terminator) reads as an empty text and no date.
    auto empty = fromBlob({0, 0, 0, 8, 't', 'i', 0x01, 0x32});
    EXPECT_EQ(kr::toStdString(empty->getStringOfType(ImageUserDataTIFFType(0x0132))), "");
    EXPECT_EQ(empty->dateTime(), nullptr);
    auto fallback = fromBlob(cases[0]);
    auto ic = NSMutableDictionary::dictionary();
    ic->setObject(NSNumber::numberWithDouble(0.01), "829A"_ns);
    fallback->setICProperties(ic);
    EXPECT_DOUBLE_EQ(fallback->shutterSpeed(), 0.01);
}

TEST_F(ImageUserDataTest, DictionaryAndArchiveCoding) {
    auto record = ImageUserData::imageUserData();
    record->setOrientation(8, false);
    auto dictionary = NSMutableDictionary::dictionary();
    record->encodeWithDictionary(dictionary);
    EXPECT_TRUE(dictionary->objectForKey("Data"_ns));
    EXPECT_EQ(ImageUserData::imageUserDataWithDictionary(dictionary)->orientation(), 8);
    EXPECT_EQ(ImageUserData::imageUserDataWithDictionary(NSDictionary::dictionary())->userData()->items().size(), 0u);
    EXPECT_EQ(ImageUserData::imageUserData()->data(), nullptr);
    auto archived = NSArchiver::archivedDataWithRootObject(record);
    auto back = kr_cast<ImageUserData>(NSUnarchiver::unarchiveObjectWithData(archived));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->orientation(), 8);
}

}  // namespace

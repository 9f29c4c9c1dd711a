// TIFF files of the image destination, read back by outside readers.
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSValue.h"
#include "platform/ImageIO/ImageIO.h"
#include "tests/platform/ImageIO/TIFFOracle.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>

#include <cmath>
#include <set>

namespace {

// A 16-bit image of R, G, B, A samples (premultiplied, host order) in the space.
CGImageRef deepImage(const std::vector<uint16_t> &rgba, size_t w, size_t h, CGColorSpaceRef space) {
    CGDataProviderRef provider = KRDataProviderCreateWithCopyOfData(rgba.data(), rgba.size() * 2);
    CGImageRef image = CGImageCreate(w, h, 16, 64, w * 8, space,
                                     kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder16Host, provider, nullptr,
                                     true, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    return image;
}

std::string folder(const char *name) {
    std::string d = testing::TempDir() + name + std::to_string(getpid());
    mkdir(d.c_str(), 0700);
    return d;
}

std::set<std::string> entriesOf(const std::string &dir) {
    std::set<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::string(e->d_name) != "." && std::string(e->d_name) != "..") names.insert(e->d_name);
        closedir(d);
    }
    return names;
}

bool writeTIFF(const std::string &path, CGImageRef image, const Ref<NSDictionary> &properties) {
    CGImageDestinationRef destination = CGImageDestinationCreateWithURL(NSSTR(path), kUTTypeTIFF, 1, nullptr);
    if (!destination) return false;
    CGImageDestinationAddImage(destination, image, properties);
    bool ok = CGImageDestinationFinalize(destination);
    CGImageDestinationRelease(destination);
    return ok;
}

// "a/b c/d ..." as numbers.
std::vector<double> fractions(const std::string &text) {
    std::vector<double> out;
    std::istringstream in(text);
    for (std::string part; in >> part;) {
        size_t slash = part.find('/');
        double num = std::atof(part.substr(0, slash).c_str());
        out.push_back(slash == std::string::npos ? num : num / std::atof(part.substr(slash + 1).c_str()));
    }
    return out;
}

Ref<NSDictionary> photoProperties() {
    auto tiff = NSMutableDictionary::dictionary();
    tiff->setObject(NSNumber::numberWithInt(5), kCGImagePropertyTIFFCompression);
    tiff->setObject("Kestro Camera"_ns, kCGImagePropertyTIFFMake);
    tiff->setObject(NSNumber::numberWithInt(1), kCGImagePropertyTIFFOrientation);
    auto exif = NSMutableDictionary::dictionary();
    exif->setObject("2024:05:06 07:08:09"_ns, kCGImagePropertyExifDateTimeOriginal);
    exif->setObject(NSNumber::numberWithDouble(2.8), kCGImagePropertyExifFNumber);
    exif->setObject(NSNumber::numberWithDouble(0.004), kCGImagePropertyExifExposureTime);
    exif->setObject(NSArray::arrayWithObject(NSNumber::numberWithInt(200)), kCGImagePropertyExifISOSpeedRatings);
    auto gps = NSMutableDictionary::dictionary();
    gps->setObject("N"_ns, kCGImagePropertyGPSLatitudeRef);
    gps->setObject(NSNumber::numberWithDouble(48.8583), kCGImagePropertyGPSLatitude);
    gps->setObject("W"_ns, kCGImagePropertyGPSLongitudeRef);
    gps->setObject(NSNumber::numberWithDouble(2.2945), kCGImagePropertyGPSLongitude);
    auto iptc = NSMutableDictionary::dictionary();
    iptc->setObject(NSArray::arrayWithObjects("alpha"_ns, "beta"_ns), kCGImagePropertyIPTCKeywords);
    iptc->setObject("Tower"_ns, kCGImagePropertyIPTCObjectName);
    iptc->setObject("At dusk"_ns, kCGImagePropertyIPTCCaptionAbstract);
    auto all = NSMutableDictionary::dictionary();
    all->setObject(tiff, kCGImagePropertyTIFFDictionary);
    all->setObject(exif, kCGImagePropertyExifDictionary);
    all->setObject(gps, kCGImagePropertyGPSDictionary);
    all->setObject(iptc, kCGImagePropertyIPTCDictionary);
    return all;
}

TEST(ImageDestinationTest, SixteenBitTIFFCarriesSamplesLZWProfileAndMetadata) {
    const size_t w = 7, h = 5;
    std::vector<uint16_t> rgba(w * h * 4);
    for (size_t i = 0; i < w * h; ++i) {
        rgba[4 * i] = uint16_t(i * 1871 + 3), rgba[4 * i + 1] = uint16_t(65535 - i * 977);
        rgba[4 * i + 2] = uint16_t(i * 13 + 1), rgba[4 * i + 3] = 65535;  // opaque: values not a multiple of 257
    }
    CGColorSpaceRef adobe = CGColorSpaceCreateWithName(kCGColorSpaceAdobeRGB1998);
    CGImageRef image = deepImage(rgba, w, h, adobe);
    ASSERT_TRUE(image);
    std::string dir = folder("destination-deep-");
    std::string path = dir + "/out.tif";
    ASSERT_TRUE(NSData::dataWithBytes("old", 3)->writeToFile(NSSTR(path), false));
    ASSERT_TRUE(writeTIFF(path, image, photoProperties()));
    EXPECT_EQ(entriesOf(dir), std::set<std::string>{"out.tif"});  // the old file replaced, no temporary file left
    tiff_oracle::Facts f = tiff_oracle::read(path);
    EXPECT_EQ(f.number("compression"), 5);
    EXPECT_EQ(f["bits"], "16");
    EXPECT_EQ(f.number("samples"), 3);
    EXPECT_EQ(f.number("photometric"), 2);
    EXPECT_EQ(f.number("width"), 7);
    EXPECT_EQ(f.number("height"), 5);
    ASSERT_EQ(f.samples.size(), w * h * 3);
    for (size_t i = 0; i < w * h; ++i)
        for (size_t k = 0; k < 3; ++k) ASSERT_EQ(f.samples[3 * i + k], rgba[4 * i + k]) << i << " " << k;
    EXPECT_TRUE(tiff_oracle::sameProfile(f.icc, KRColorSpaceCopyICCProfile(adobe)));
    EXPECT_EQ(f["Exif.Image.Make"], "Kestro Camera");
    EXPECT_EQ(f.number("orientation"), 1);
    EXPECT_EQ(f["Exif.Photo.DateTimeOriginal"], "2024:05:06 07:08:09");
    EXPECT_NEAR(fractions(f["Exif.Photo.FNumber"]).at(0), 2.8, 1e-6);
    EXPECT_NEAR(fractions(f["Exif.Photo.ExposureTime"]).at(0), 0.004, 1e-7);
    EXPECT_EQ(f["Exif.Photo.ISOSpeedRatings"], "200");
    EXPECT_EQ(f["Exif.GPSInfo.GPSLatitudeRef"], "N");
    EXPECT_EQ(f["Exif.GPSInfo.GPSLongitudeRef"], "W");
    for (auto [key, want] : {std::pair{"Exif.GPSInfo.GPSLatitude", 48.8583}, {"Exif.GPSInfo.GPSLongitude", 2.2945}}) {
        std::vector<double> dms = fractions(f[key]);
        ASSERT_EQ(dms.size(), 3u) << key;
        EXPECT_NEAR(dms[0] + dms[1] / 60 + dms[2] / 3600, want, 1e-6) << key;
    }
    EXPECT_EQ(f.all("Iptc.Application2.Keywords"), (std::vector<std::string>{"alpha", "beta"}));
    EXPECT_EQ(f["Iptc.Application2.ObjectName"], "Tower");
    EXPECT_EQ(f["Iptc.Application2.Caption"], "At dusk");
    CGImageRelease(image);
    CGColorSpaceRelease(adobe);
}

TEST(ImageDestinationTest, TransparentPixelsKeepStraightAlphaAndNoCompressionWithoutTheEntry) {
    // premultiplied (16384, 0, 32768, a 32768): straight half red, full blue; then an opaque pixel
    std::vector<uint16_t> rgba = {16384, 0, 32768, 32768, 1000, 2000, 3000, 65535};
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGImageRef image = deepImage(rgba, 2, 1, srgb);
    std::string path = folder("destination-alpha-") + "/out.tif";
    ASSERT_TRUE(writeTIFF(path, image, nullptr));
    tiff_oracle::Facts f = tiff_oracle::read(path);
    EXPECT_EQ(f.number("compression"), 1);
    EXPECT_EQ(f.number("samples"), 4);
    EXPECT_EQ(f.number("extrasamples"), 2);  // unassociated alpha
    EXPECT_EQ(f.samples, (std::vector<uint16_t>{32768, 0, 65535, 32768, 1000, 2000, 3000, 65535}));
    CGImageRelease(image);
    CGColorSpaceRelease(srgb);
}

TEST(ImageDestinationTest, EightBitTIFFStaysEightBit) {
    std::vector<uint8_t> rgba = {10, 20, 30, 255, 40, 50, 60, 255};
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGDataProviderRef provider = KRDataProviderCreateWithCopyOfData(rgba.data(), rgba.size());
    CGImageRef image = CGImageCreate(2, 1, 8, 32, 8, srgb, kCGImageAlphaLast, provider, nullptr, true,
                                     kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    std::string path = folder("destination-eight-") + "/out.tif";
    auto lzw = NSDictionary::dictionaryWithObject(
        NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(5), kCGImagePropertyTIFFCompression),
        kCGImagePropertyTIFFDictionary);
    ASSERT_TRUE(writeTIFF(path, image, lzw));
    tiff_oracle::Facts f = tiff_oracle::read(path);
    EXPECT_EQ(f["bits"], "8");
    EXPECT_EQ(f.number("compression"), 5);
    EXPECT_TRUE(tiff_oracle::sameProfile(f.icc, KRColorSpaceCopyICCProfile(srgb)));
    CGImageRelease(image);
    CGColorSpaceRelease(srgb);
}

TEST(ImageDestinationTest, AFailedWriteLeavesTheTargetAndNoTemporaryFile) {
    std::vector<uint16_t> rgba = {1, 2, 3, 65535};
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGImageRef image = deepImage(rgba, 1, 1, srgb);
    std::string dir = folder("destination-failed-");
    std::string target = dir + "/out.tif";
    ASSERT_EQ(mkdir(target.c_str(), 0700), 0);  // a folder in the way: the rename cannot replace it
    EXPECT_FALSE(writeTIFF(target, image, photoProperties()));
    EXPECT_EQ(entriesOf(dir), std::set<std::string>{"out.tif"});
    struct stat st;
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    EXPECT_FALSE(writeTIFF(dir + "/missing/out.tif", image, nullptr));
    CGImageRelease(image);
    CGColorSpaceRelease(srgb);
}

// What the exiv2 program lists of a file's EXIF and IPTC items, one "key value" a line.
std::string exivListing(const std::string &path) {
    std::string out;
    if (FILE *p = popen(("exiv2 -q -PEIkv '" + path + "' 2>/dev/null").c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

TEST(ImageDestinationTest, JPEGAndPNGFilesCarryTheMetadataEntriesToo) {
    std::vector<uint8_t> rgba = {10, 20, 30, 255, 40, 50, 60, 255};
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGDataProviderRef provider = KRDataProviderCreateWithCopyOfData(rgba.data(), rgba.size());
    CGImageRef image = CGImageCreate(2, 1, 8, 32, 8, srgb, kCGImageAlphaLast, provider, nullptr, true,
                                     kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    std::string dir = folder("destination-metadata-");
    for (const char *type : {"public.jpeg", "public.png"}) {
        std::string path = dir + "/out-" + type;
        CGImageDestinationRef destination = CGImageDestinationCreateWithURL(NSSTR(path), NSSTR(type), 1, nullptr);
        ASSERT_TRUE(destination);
        CGImageDestinationAddImage(destination, image, photoProperties());
        EXPECT_TRUE(CGImageDestinationFinalize(destination)) << type;
        CGImageDestinationRelease(destination);
        std::string listing = exivListing(path);
        for (const char *item : {"Exif.Image.Make", "Exif.GPSInfo.GPSLatitudeRef", "Iptc.Application2.ObjectName"})
            EXPECT_NE(listing.find(item), std::string::npos) << type << " " << item << "\n" << listing;
        EXPECT_NE(listing.find("Kestro Camera"), std::string::npos) << type;
        EXPECT_NE(listing.find("beta"), std::string::npos) << type;
    }
    CGImageRelease(image);
    CGColorSpaceRelease(srgb);
}

}  // namespace

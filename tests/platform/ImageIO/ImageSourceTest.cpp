#include "platform/Foundation/NSNumber.h"
#include "platform/ImageIO/CGImageProperties.h"
#include "platform/ImageIO/ImageIO.h"
#include "tests/platform/ImageIO/IPTCSegment.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include <unistd.h>

#include <zlib.h>

namespace {

std::vector<uint8_t> pngOf(size_t width, size_t height) {
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGContextRef context = CGBitmapContextCreate(nullptr, width, height, 8, 0, space, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(space);
    CGContextSetRGBFillColor(context, 1, 0, 0, 1);
    CGContextFillRect(context, CGRectMake(0, 0, CGFloat(width), CGFloat(height)));
    CGImageRef image = CGBitmapContextCreateImage(context);
    std::vector<uint8_t> png;
    KRImageCopyPNGData(image, png);
    CGImageRelease(image);
    CGContextRelease(context);
    return png;
}

Ref<NSData> dataOf(const std::vector<uint8_t> &bytes) { return NSData::dataWithBytes(bytes.data(), bytes.size()); }

TEST(ImageSourceTest, ReadsSizePropertiesImageAndThumbnail) {
    CGImageSourceRef source = CGImageSourceCreateWithData(dataOf(pngOf(300, 200)), nullptr);
    ASSERT_TRUE(source);
    EXPECT_EQ(CGImageSourceGetCount(source), 1u);
    EXPECT_EQ(CGImageSourceGetType(source)->UTF8String(), "public.png");
    auto properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
    ASSERT_TRUE(properties);
    EXPECT_EQ(kr_cast<NSNumber>(properties->objectForKey(kCGImagePropertyPixelWidth))->intValue(), 300);
    EXPECT_EQ(kr_cast<NSNumber>(properties->objectForKey(kCGImagePropertyPixelHeight))->intValue(), 200);
    CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetWidth(image), 300u);
    uint8_t argb[4];
    ASSERT_TRUE(KRImageGetPixelARGB(image, 10, 10, argb));
    EXPECT_EQ(argb[0], 255);
    EXPECT_EQ(argb[1], 255);
    EXPECT_EQ(argb[2], 0);
    CGImageRelease(image);
    auto options = NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(100), kCGImageSourceThumbnailMaxPixelSize);
    CGImageRef thumb = CGImageSourceCreateThumbnailAtIndex(source, 0, options);
    ASSERT_TRUE(thumb);
    EXPECT_EQ(CGImageGetWidth(thumb), 100u);
    EXPECT_EQ(CGImageGetHeight(thumb), 67u);
    CGImageRelease(thumb);
    CGImageSourceRelease(source);
}

TEST(ImageSourceTest, HugeHeaderIsRefusedBeforeDecoding) {
    auto png = pngOf(16, 16);
    // IHDR: length at 8, type at 12, width at 16, height at 20, CRC at 29.
    for (int i = 0; i < 2; ++i) {
        uint32_t v = 100000;
        for (int b = 0; b < 4; ++b) png[size_t(16 + 4 * i + b)] = uint8_t(v >> (24 - 8 * b));
    }
    uint32_t crc = uint32_t(crc32(0, png.data() + 12, 17));
    for (int b = 0; b < 4; ++b) png[size_t(29 + b)] = uint8_t(crc >> (24 - 8 * b));
    CGImageSourceRef source = CGImageSourceCreateWithData(dataOf(png), nullptr);
    ASSERT_TRUE(source);
    auto properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
    if (properties) {
        EXPECT_EQ(kr_cast<NSNumber>(properties->objectForKey(kCGImagePropertyPixelWidth))->intValue(), 100000);
    }
    EXPECT_EQ(CGImageSourceCreateImageAtIndex(source, 0, nullptr), nullptr);
    EXPECT_EQ(CGImageSourceCreateThumbnailAtIndex(source, 0, nullptr), nullptr);
    CGImageSourceRelease(source);
}

TEST(ImageSourceTest, OnlyTheNamedFormatsAreRead) {
    const std::string ppm = "P6\n2 2\n255\n" + std::string(12, '\x80');
    const std::string svg = "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4\" height=\"4\"/>";
    for (const std::string &text : {ppm, svg, std::string("not an image")}) {
        CGImageSourceRef source = CGImageSourceCreateWithData(NSData::dataWithBytes(text.data(), text.size()), nullptr);
        EXPECT_EQ(CGImageSourceGetCount(source), 0u);
        EXPECT_EQ(CGImageSourceGetType(source), nullptr);
        EXPECT_EQ(CGImageSourceCreateImageAtIndex(source, 0, nullptr), nullptr);
        CGImageSourceRelease(source);
    }
}

TEST(ImageSourceTest, DestinationWritesWhatASourceReads) {
    CGImageSourceRef source = CGImageSourceCreateWithData(dataOf(pngOf(64, 48)), nullptr);
    for (const char *type : {"public.jpeg", "public.png", "public.tiff"}) {
        auto out = NSMutableData::data();
        CGImageDestinationRef destination = CGImageDestinationCreateWithData(out, NSSTR(type), 1, nullptr);
        ASSERT_TRUE(destination) << type;
        CGImageDestinationAddImageFromSource(destination, source, 0, nullptr);
        EXPECT_TRUE(CGImageDestinationFinalize(destination)) << type;
        CGImageDestinationRelease(destination);
        CGImageSourceRef back = CGImageSourceCreateWithData(out, nullptr);
        EXPECT_EQ(CGImageSourceGetType(back)->UTF8String(), type);
        CGImageRef image = CGImageSourceCreateImageAtIndex(back, 0, nullptr);
        ASSERT_TRUE(image) << type;
        EXPECT_EQ(CGImageGetWidth(image), 64u);
        EXPECT_EQ(CGImageGetHeight(image), 48u);
        CGImageRelease(image);
        CGImageSourceRelease(back);
    }
    EXPECT_EQ(CGImageDestinationCreateWithData(NSMutableData::data(), "public.camera-raw-image"_ns, 1, nullptr), nullptr);
    CGImageSourceRelease(source);
}

// A JPEG of the kit's own writer, without metadata.
std::vector<uint8_t> plainJPEG() {
    CGImageSourceRef source = CGImageSourceCreateWithData(dataOf(pngOf(32, 24)), nullptr);
    auto out = NSMutableData::data();
    CGImageDestinationRef destination = CGImageDestinationCreateWithData(out, "public.jpeg"_ns, 1, nullptr);
    CGImageDestinationAddImageFromSource(destination, source, 0, nullptr);
    CGImageDestinationFinalize(destination);
    CGImageDestinationRelease(destination);
    CGImageSourceRelease(source);
    const auto *bytes = static_cast<const uint8_t *>(out->bytes());
    return std::vector<uint8_t>(bytes, bytes + out->length());
}

Ref<NSDictionary> iptcOf(const std::vector<uint8_t> &jpeg) {
    CGImageSourceRef source = CGImageSourceCreateWithData(dataOf(jpeg), nullptr);
    Ref<NSDictionary> properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
    CGImageSourceRelease(source);
    return properties ? kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyIPTCDictionary)) : nullptr;
}

std::vector<std::string> textsOf(const id &value) {
    std::vector<std::string> texts;
    if (auto array = kr_cast<NSArray>(value))
        for (const id &entry : *array) texts.push_back(kr_cast<NSString>(entry)->UTF8String());
    return texts;
}

// The IPTC entries of a file: every keyword in file order (repeats kept),
// the object name and the caption; a file without them has no {IPTC}.
TEST(ImageSourceTest, IPTCEntriesOfAJPEGAreRead) {
    using namespace kr_test;
    const std::vector<uint8_t> plain = plainJPEG();
    ASSERT_GT(plain.size(), 100u);
    EXPECT_EQ(iptcOf(plain), nullptr);
    EXPECT_EQ(iptcOf(jpegWithIPTC(plain, {})), nullptr);

    auto iptc = iptcOf(jpegWithIPTC(plain, {{kIPTCKeywords, "Harbour"},
                                            {kIPTCObjectName, "Evening tide"},
                                            {kIPTCKeywords, "Boats"},
                                            {kIPTCCaption, "Two boats at the quay"},
                                            {kIPTCKeywords, "Boats"}}));
    ASSERT_TRUE(iptc);
    EXPECT_EQ(textsOf(iptc->objectForKey(kCGImagePropertyIPTCKeywords)),
              (std::vector<std::string>{"Harbour", "Boats", "Boats"}));
    EXPECT_EQ(kr_cast<NSString>(iptc->objectForKey(kCGImagePropertyIPTCObjectName))->UTF8String(), "Evening tide");
    EXPECT_EQ(kr_cast<NSString>(iptc->objectForKey(kCGImagePropertyIPTCCaptionAbstract))->UTF8String(),
              "Two boats at the quay");

    // A caption alone: no keyword list, no name.
    iptc = iptcOf(jpegWithIPTC(plain, {{kIPTCCaption, "Only this"}}));
    ASSERT_TRUE(iptc);
    EXPECT_EQ(iptc->objectForKey(kCGImagePropertyIPTCKeywords), nullptr);
    EXPECT_EQ(iptc->objectForKey(kCGImagePropertyIPTCObjectName), nullptr);
    EXPECT_EQ(kr_cast<NSString>(iptc->objectForKey(kCGImagePropertyIPTCCaptionAbstract))->UTF8String(), "Only this");
}

// A 4 × 4 grey TIFF, little-endian, byte by byte: the header, the pixels at
// 8, then the first directory at 24 with its entries in tag order. Make
// points at "Kestro" at 200, Orientation holds 1; the one entry named lies
// past the end of the file instead (Orientation claiming 38145 values, Make
// pointing at 100000).
std::vector<uint8_t> tiffWithAnEntryPastItsEnd(unsigned pastTheEnd) {
    std::vector<uint8_t> t = {'I', 'I', 42, 0, 24, 0, 0, 0};
    t.resize(24, 0x80);
    auto u16 = [&](unsigned v) { t.push_back(uint8_t(v)), t.push_back(uint8_t(v >> 8)); };
    auto u32 = [&](uint32_t v) { u16(v & 0xffff), u16(v >> 16); };
    auto entry = [&](unsigned tag, unsigned type, uint32_t count, uint32_t value) { u16(tag), u16(type), u32(count), u32(value); };
    u16(9);
    entry(256, 3, 1, 4), entry(257, 3, 1, 4), entry(258, 3, 1, 8), entry(259, 3, 1, 1), entry(262, 3, 1, 1);
    entry(271, 2, 7, pastTheEnd == 271 ? 100000 : 200), entry(273, 4, 1, 8);
    entry(274, 3, pastTheEnd == 274 ? 38145 : 1, 1), entry(279, 4, 1, 16);
    u32(0);
    t.resize(200, 0);
    for (char c : std::string("Kestro")) t.push_back(uint8_t(c));
    t.push_back(0);
    return t;
}

TEST(ImageSourceTest, AnEntryWhoseValuesLiePastTheFileIsLeftOutAndTheRestIsRead) {
    struct Case {
        unsigned pastTheEnd;
        bool make, orientation;
    } cases[] = {{274, true, false}, {271, false, true}};
    for (const Case &c : cases) {
        CGImageSourceRef source = CGImageSourceCreateWithData(dataOf(tiffWithAnEntryPastItsEnd(c.pastTheEnd)), nullptr);
        ASSERT_TRUE(source);
        Ref<NSDictionary> properties = CGImageSourceCopyPropertiesAtIndex(source, 0, nullptr);
        ASSERT_TRUE(properties);
        auto tiff = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyTIFFDictionary));
        ASSERT_TRUE(tiff) << c.pastTheEnd;
        auto make = kr_cast<NSString>(tiff->objectForKey(kCGImagePropertyTIFFMake));
        auto orientation = kr_cast<NSNumber>(tiff->objectForKey(kCGImagePropertyTIFFOrientation));
        EXPECT_EQ(bool(make), c.make) << c.pastTheEnd;
        if (make) {
            EXPECT_TRUE(make->isEqualToString("Kestro"_ns)) << c.pastTheEnd;
        }
        EXPECT_EQ(bool(orientation), c.orientation) << c.pastTheEnd;
        if (orientation) {
            EXPECT_EQ(orientation->intValue(), 1) << c.pastTheEnd;
        }
        CGImageSourceRelease(source);
    }
}

TEST(ImageSourceTest, TypeExtensions) {
    EXPECT_TRUE(CGImageSourceCopyTypeExtensions("public.tiff"_ns)->containsObject("tif"_ns));
    EXPECT_EQ(CGImageSourceCopyTypeExtensions(kUTTypeCameraRaw), nullptr);
    EXPECT_EQ(CGImageSourceGetTypeWithExtension("JPG"_ns)->UTF8String(), "public.jpeg");
}

// The image libraries' start-up adds to the process environment (the list
// of variables moves), which would race a thread reading a variable: once
// started by KRImageIOInitialize, decoding leaves the list where it is;
// without it, the first decode moves it. Each case runs in a fresh process.
int decodeMovesEnvironment(bool initialiseFirst) {
    if (initialiseFirst) KRImageIOInitialize();
    char **const before = environ;
    CGImageSourceRef source = CGImageSourceCreateWithData(dataOf(pngOf(40, 30)), nullptr);
    if (!source) return 2;
    CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, nullptr);
    if (!image) return 2;
    CGImageRelease(image);
    CGImageSourceRelease(source);
    KRImageIOInitialize();  // a later call does nothing
    return environ != before ? 1 : 0;
}

TEST(ImageSourceTest, StartedFirstTheLibrariesLeaveTheEnvironmentToDecoding) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    ::unsetenv("VIPSHOME");  // the variable the start-up sets
    EXPECT_EXIT(std::exit(decodeMovesEnvironment(true)), ::testing::ExitedWithCode(0), "");
    EXPECT_EXIT(std::exit(decodeMovesEnvironment(false)), ::testing::ExitedWithCode(1), "");
}

}  // namespace

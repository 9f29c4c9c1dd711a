// Deferred images of the image source: the files a destination writes from
// them, against the files of the images the source decodes; and opaque
// images in memory written as they are.
#include "platform/Foundation/NSNumber.h"
#include "platform/ImageIO/CGImageProperties.h"
#include "platform/ImageIO/ImageIO.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

std::string folder() {
    static const std::string d = [] {
        std::string path = testing::TempDir() + "deferred" + std::to_string(getpid());
        mkdir(path.c_str(), 0700);
        return path;
    }();
    return d;
}

// The standard output of a command ("" when it fails).
std::string run(const std::string &command) {
    std::string out;
    if (FILE *p = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) out.append(buffer, n);
        if (pclose(p) != 0) out.clear();
    }
    return out;
}

// A picture file ImageMagick makes by the arguments (the output file last),
// then tagged by the exiv2 program's commands when there are any.
Ref<NSData> picture(const std::string &arguments, const std::string &name, const std::string &tags = "") {
    const std::string path = "'" + folder() + "/" + name + "'";
    if (std::system(("convert " + arguments + " " + path + " 2>/dev/null").c_str()) != 0) return nullptr;
    if (!tags.empty() && std::system(("exiv2 -q " + tags + " " + path).c_str()) != 0) return nullptr;
    return NSData::dataWithContentsOfFile(NSSTR(folder() + "/" + name));
}

// The Adobe RGB (1998) profile in a file of the folder, for ImageMagick to embed.
std::string adobeProfile() {
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceAdobeRGB1998);
    const std::vector<uint8_t> icc = KRColorSpaceCopyICCProfile(space);
    CGColorSpaceRelease(space);
    const std::string path = folder() + "/adobe.icc";
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(icc.data()), std::streamsize(icc.size()));
    return icc.empty() ? "" : path;
}

std::vector<uint8_t> bytesOf(const Ref<NSData> &data) {
    const auto *p = static_cast<const uint8_t *>(data->bytes());
    return std::vector<uint8_t>(p, p + data->length());
}

// The file of one image the add function gives a destination of the type at the quality.
template <typename Add>
std::vector<uint8_t> written(const char *type, double quality, Add add) {
    auto out = NSMutableData::data();
    CGImageDestinationRef destination = CGImageDestinationCreateWithData(out, NSSTR(type), 1, nullptr);
    if (!destination) return {};
    add(destination, NSDictionary::dictionaryWithObject(NSNumber::numberWithDouble(quality),
                                                        kCGImageDestinationLossyCompressionQuality));
    const bool finalized = CGImageDestinationFinalize(destination);
    CGImageDestinationRelease(destination);
    return finalized ? bytesOf(out) : std::vector<uint8_t>{};
}

TEST(DeferredImageTest, ItsFileHasTheBytesOfTheDecodedImagesFile) {
    const std::string plasma = "-seed 4 -size 480x360 plasma:fractal";
    const std::string adobe = "-profile '" + adobeProfile() + "' -quality 90";
    const std::string tags = "-M'set Exif.Image.Make Kestro' -M'set Exif.GPSInfo.GPSLatitudeRef N' "
                             "-M'set Xmp.dc.title Harbour' -M'set Iptc.Application2.Keywords boats'";
    struct Case {
        std::string name, arguments;
        int thumbnail;  // the long side asked; 0: the image at its own size
        const char *type;
        double quality;
    } cases[] = {
        // Pixel densities, orientation, EXIF: the file's own metadata stays out of the encoded picture.
        {"dpi.jpg", "-density 300 -units PixelsPerInch -quality 90", 200, "public.jpeg", 0.75},
        {"dpi.jpg", "-density 300 -units PixelsPerInch -quality 90", 0, "public.jpeg", 0.5},
        {"exif.jpg", "-orient RightTop -quality 85", 250, "public.jpeg", 1.0},
        {"tagged.jpg", "-quality 85", 250, "public.jpeg", 0.75},
        {"adobe.jpg", adobe, 240, "public.jpeg", 0.75},  // its profile is the file's colour space, not part of it
        {"adobe.jpg", adobe, 0, "public.jpeg", 0.75},
        {"grey.jpg", "-colorspace Gray -quality 80", 301, "public.jpeg", 0.75},
        {"cmyk.jpg", "-colorspace CMYK -quality 80", 160, "public.jpeg", 0.9},
        {"rgb.png", "", 123, "public.jpeg", 0.75},
        {"alpha.png", "\\( -size 480x360 gradient: \\) -alpha off -compose CopyOpacity -composite", 200, "public.jpeg",
         0.75},
        {"alpha.png", "\\( -size 480x360 gradient: \\) -alpha off -compose CopyOpacity -composite", 200, "public.png", 0},
        {"dpi.jpg", "-density 300 -units PixelsPerInch -quality 90", 200, "public.png", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name + " " + std::to_string(c.thumbnail) + " " + c.type);
        Ref<NSData> file = picture(plasma + " " + c.arguments, c.name, c.name == "tagged.jpg" ? tags : "");
        ASSERT_TRUE(file);
        CGImageSourceRef source = CGImageSourceCreateWithData(file, nullptr);
        auto options = NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(c.thumbnail),
                                                          kCGImageSourceThumbnailMaxPixelSize);
        CGImageRef image = c.thumbnail ? CGImageSourceCreateThumbnailAtIndex(source, 0, options)
                                       : CGImageSourceCreateImageAtIndex(source, 0, nullptr);
        KRDeferredImageRef deferred = c.thumbnail ? KRImageSourceCreateDeferredThumbnailAtIndex(source, 0, options)
                                                  : KRImageSourceCreateDeferredImageAtIndex(source, 0);
        CGImageSourceRelease(source);  // the deferred image keeps what it decodes from
        ASSERT_TRUE(image);
        ASSERT_TRUE(deferred);
        EXPECT_EQ(KRDeferredImageGetWidth(deferred), CGImageGetWidth(image));
        EXPECT_EQ(KRDeferredImageGetHeight(deferred), CGImageGetHeight(image));
        EXPECT_EQ(KRColorSpaceCopyICCProfile(KRDeferredImageGetColorSpace(deferred)),
                  KRColorSpaceCopyICCProfile(CGImageGetColorSpace(image)));
        auto fromImage = written(c.type, c.quality, [&](CGImageDestinationRef d, const Ref<NSDictionary> &p) {
            CGImageDestinationAddImage(d, image, p);
        });
        auto fromDeferred = written(c.type, c.quality, [&](CGImageDestinationRef d, const Ref<NSDictionary> &p) {
            KRImageDestinationAddDeferredImage(d, deferred, p);
        });
        ASSERT_FALSE(fromImage.empty());
        EXPECT_TRUE(fromDeferred == fromImage) << fromDeferred.size() << " bytes against " << fromImage.size();
        CGImageRef decoded = KRDeferredImageCreateImage(deferred);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(KRImageCopyStraightRGBA(decoded), KRImageCopyStraightRGBA(image));
        CGImageRelease(decoded);
        KRDeferredImageRelease(deferred);
        CGImageRelease(image);
    }
}

TEST(DeferredImageTest, NoneWhereTheSourceGivesNoImage) {
    Ref<NSData> png = picture("-size 16x16 xc:red", "red.png");
    ASSERT_TRUE(png);
    std::vector<uint8_t> huge = bytesOf(png);
    // IHDR's width and height, 100000 each, above the pixel limit, and its CRC.
    for (size_t at : {16, 20}) huge[at] = 0, huge[at + 1] = 0x01, huge[at + 2] = 0x86, huge[at + 3] = 0xA0;
    const uint32_t crc = uint32_t(crc32(0, huge.data() + 12, 17));
    for (size_t b = 0; b < 4; ++b) huge[29 + b] = uint8_t(crc >> (24 - 8 * b));
    const std::string text = "not an image";
    for (const Ref<NSData> &data : {NSData::dataWithBytes(huge.data(), huge.size()),
                                    NSData::dataWithBytes(text.data(), text.size())}) {
        CGImageSourceRef source = CGImageSourceCreateWithData(data, nullptr);
        EXPECT_EQ(KRImageSourceCreateDeferredImageAtIndex(source, 0), nullptr);
        EXPECT_EQ(KRImageSourceCreateDeferredThumbnailAtIndex(source, 0, nullptr), nullptr);
        CGImageSourceRelease(source);
    }
    CGImageSourceRef source = CGImageSourceCreateWithData(png, nullptr);
    EXPECT_EQ(KRImageSourceCreateDeferredImageAtIndex(source, 1), nullptr);
    EXPECT_EQ(KRImageSourceCreateDeferredImageAtIndex(nullptr, 0), nullptr);
    // A destination takes one image: the deferred one added first is written.
    KRDeferredImageRef deferred = KRImageSourceCreateDeferredImageAtIndex(source, 0);
    ASSERT_TRUE(deferred);
    CGImageRef other = CGImageSourceCreateThumbnailAtIndex(
        source, 0, NSDictionary::dictionaryWithObject(NSNumber::numberWithInt(4), kCGImageSourceThumbnailMaxPixelSize));
    auto file = written("public.png", 0, [&](CGImageDestinationRef d, const Ref<NSDictionary> &p) {
        KRImageDestinationAddDeferredImage(d, deferred, p);
        CGImageDestinationAddImage(d, other, p);
    });
    CGImageSourceRef back = CGImageSourceCreateWithData(NSData::dataWithBytes(file.data(), file.size()), nullptr);
    CGImageRef image = CGImageSourceCreateImageAtIndex(back, 0, nullptr);
    ASSERT_TRUE(image);
    EXPECT_EQ(CGImageGetWidth(image), 16u);
    CGImageRelease(image);
    CGImageSourceRelease(back);
    CGImageRelease(other);
    KRDeferredImageRelease(deferred);
    CGImageSourceRelease(source);
}

TEST(DeferredImageTest, ItKeepsTheDataItWasMadeFrom) {
    Ref<NSData> red = picture("-size 8x6 xc:red", "red.png"), blue = picture("-size 8x6 xc:blue", "blue.png");
    ASSERT_TRUE(red && blue);
    CGImageSourceRef source = CGImageSourceCreateIncremental(nullptr);
    CGImageSourceUpdateData(source, red, true);
    KRDeferredImageRef deferred = KRImageSourceCreateDeferredImageAtIndex(source, 0);
    CGImageSourceUpdateData(source, blue, true);
    CGImageSourceRelease(source);
    ASSERT_TRUE(deferred);
    CGImageRef image = KRDeferredImageCreateImage(deferred);
    ASSERT_TRUE(image);
    uint8_t argb[4];
    ASSERT_TRUE(KRImageGetPixelARGB(image, 3, 2, argb));
    EXPECT_EQ(std::vector<uint8_t>(argb, argb + 4), (std::vector<uint8_t>{255, 255, 0, 0}));
    CGImageRelease(image);
    KRDeferredImageRelease(deferred);
}

// Straight opaque R, G, B, A pixels in memory, rows bytesPerRow apart, reach
// the file as they are, as ImageMagick reads it back.
TEST(DeferredImageTest, OpaqueStraightPixelsAreWrittenAsTheyAre) {
    const size_t w = 5, h = 3;
    for (size_t bytesPerRow : {w * 4, w * 4 + 12}) {
        std::vector<uint8_t> memory(bytesPerRow * h, 0x5A), expected;
        for (size_t y = 0; y < h; ++y)
            for (size_t x = 0; x < w; ++x) {
                const uint8_t pixel[4] = {uint8_t(40 * x + y), uint8_t(250 - 30 * y), uint8_t(17 * (x + y)), 255};
                std::copy(pixel, pixel + 4, &memory[y * bytesPerRow + x * 4]);
                expected.insert(expected.end(), pixel, pixel + 4);
            }
        CGDataProviderRef provider = KRDataProviderCreateWithBytes(memory);
        CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
        CGImageRef image = CGImageCreate(w, h, 8, 32, bytesPerRow, space, kCGImageAlphaLast, provider, nullptr, true,
                                         kCGRenderingIntentDefault);
        CGColorSpaceRelease(space);
        CGDataProviderRelease(provider);
        ASSERT_TRUE(image);
        auto file = written("public.png", 0, [&](CGImageDestinationRef d, const Ref<NSDictionary> &p) {
            CGImageDestinationAddImage(d, image, p);
        });
        CGImageRelease(image);
        const std::string path = folder() + "/opaque.png";
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(file.data()), std::streamsize(file.size()));
        const std::string rgba = run("convert '" + path + "' -depth 8 rgba:-");
        EXPECT_EQ(std::vector<uint8_t>(rgba.begin(), rgba.end()), expected) << "row bytes " << bytesPerRow;
    }
}

}  // namespace

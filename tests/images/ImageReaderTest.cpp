#include "ImageTestPictures.h"
#include "ImagesTestSupport.h"
#include "ThumbnailLibraryFixture.h"
#include "support/SupportBase.h"
#include "images/ImageMetadataIO.h"
#include "images/ImageServices.h"
#include "images/KRJPEGCodec.h"
#include "images/KRImageReader.h"
#include "platform/ImageIO/ImageIO.h"

namespace {

constexpr uint32_t kJPEG = FourCC("JPEG"), kPNG = FourCC("PNGf"), kJP2 = FourCC("JP2 ");

TEST(ImageReaderTest, RasterSizes) {
    struct Case {
        CGSize full, target;
        bool enlarge;
        CGSize size;
    } cases[] = {
        {{4000, 3000}, {640, 640}, true, {640, 480}},    {{3000, 4000}, {1024, 1024}, true, {768, 1024}},
        {{100, 50}, {640, 640}, true, {640, 320}},       {{3000, 2000}, {640, 640}, false, {640, 427}},
        {{3000, 2000}, {4000, 4000}, false, {3000, 2000}}, {{3000, 2000}, {0, 0}, true, {3000, 2000}},
    };
    for (const auto &c : cases) {
        CGSize size = KRRasterSizeForTarget(c.full, c.target, c.enlarge);
        EXPECT_EQ(size.width, c.size.width) << c.full.width << "x" << c.full.height;
        EXPECT_EQ(size.height, c.size.height) << c.full.width << "x" << c.full.height;
    }
    EXPECT_EQ(KRFixCRWDate("2005:00:14 10:20:30"_ns)->UTF8String(), "2005:1:14 10:20:30");
    EXPECT_EQ(KRFixCRWDate("2005-00-14"_ns)->UTF8String(), "2005-00-14");
    EXPECT_EQ(KRRotationForOrientation(6), -90);
    EXPECT_EQ(KRRotationForOrientation(8), 90);
    EXPECT_EQ(KRRotationForOrientation(3), 180);
    EXPECT_EQ(KRRotationForOrientation(2), 0);
}

// Writes an image of the pattern in a format through an image destination.
void writeThrough(const std::string &path, const char *type, int w, int h) {
    auto pixels = kr_test::patternPixels(w, h, kr_test::Pattern::Gradient);
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGContextRef context = CGBitmapContextCreate(pixels.data(), size_t(w), size_t(h), 8, size_t(w) * 4, space,
                                                 kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little);
    CGImageRef image = CGBitmapContextCreateImage(context);
    CGImageDestinationRef destination = CGImageDestinationCreateWithURL(NSSTR(path), NSSTR(type), 1, nullptr);
    CGImageDestinationAddImage(destination, image, nullptr);
    ASSERT_TRUE(CGImageDestinationFinalize(destination));
    CGImageDestinationRelease(destination);
    CGImageRelease(image);
    CGContextRelease(context);
    CGColorSpaceRelease(space);
}

TEST(ImageReaderTest, DecodesToTheTargetSize) {
    kr_test::ScratchFolder folder;
    writeThrough(folder.file("a.jp2"), "public.jpeg-2000", 400, 300);
    writeThrough(folder.file("b.png"), "public.png", 300, 200);
    struct Case {
        const char *name;
        uint32_t format;
        CGSize target;
        int w, h;
        size_t rowBytes;
    } cases[] = {
        {"a.jp2", kJP2, {64, 64}, 64, 48, 256},  {"a.jp2", kJP2, {1000, 1000}, 1000, 750, 4000},
        {"b.png", kPNG, {64, 64}, 64, 43, 256},  {"b.png", kPNG, {4000, 4000}, 300, 200, 1200},
        {"b.png", kPNG, {0, 0}, 300, 200, 1200},
    };
    for (const auto &c : cases) {
        KRImageImportRequest request;
        request.path = folder / c.name;
        request.format = c.format;
        request.targetSize = c.target;
        KRImageImportResult result;
        ASSERT_TRUE(KRImportImage(request, result)) << c.name;
        EXPECT_EQ(CGImageGetWidth(result.image), size_t(c.w)) << c.name << " " << c.target.width;
        EXPECT_EQ(CGImageGetHeight(result.image), size_t(c.h)) << c.name << " " << c.target.width;
        EXPECT_EQ(CGImageGetBytesPerRow(result.image), c.rowBytes) << c.name;
        EXPECT_EQ(result.fullSize.width, c.name[0] == 'a' ? 400 : 300);
        CGImageRelease(result.image);
    }
}

TEST(ImageReaderTest, OrientationIsReportedNotApplied) {
    kr_test::ScratchFolder folder;
    auto jpeg = kr_test::patternJPEG(400, 300, kr_test::Pattern::Gradient);
    UserData items;
    items.add(0x74690112, {0, 6});
    ASSERT_TRUE(KRWriteMetadataToJPEG(jpeg, &items, nullptr));
    kr_test::writeAll(folder.file("turned.jpg"), jpeg);
    KRImageImportRequest request;
    request.path = folder / "turned.jpg";
    request.format = kJPEG;
    request.autoRotate = true;
    KRImageImportResult result;
    ASSERT_TRUE(KRImportImage(request, result));
    EXPECT_EQ(result.rotation, -90);
    EXPECT_EQ(CGImageGetWidth(result.image), 400u);
    EXPECT_EQ(result.fullSize.width, 400);
    ASSERT_TRUE(result.metadata);
    EXPECT_EQ(result.metadata->orientation(), 6);
    CGImageRelease(result.image);
}

TEST(ImageReaderTest, WriterKeepsMetadataAndRefusesUnknownFormats) {
    kr_test::ScratchFolder folder;
    auto pixels = kr_test::patternPixels(80, 60, kr_test::Pattern::Gradient);
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGContextRef context = CGBitmapContextCreate(pixels.data(), 80, 60, 8, 320, space,
                                                 kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Little);
    CGImageRef image = CGBitmapContextCreateImage(context);
    auto record = ImageUserData::imageUserData();
    record->setMake("Kestro"_ns, false);
    record->setOrientation(3, false);
    uint64_t written = 0;
    EXPECT_EQ(KRExportImage(folder / "out.jpg", kJPEG, image, record, nullptr, &written), 0);
    EXPECT_EQ(written, kr_test::readAll(folder.file("out.jpg")).size());
    auto back = ImageUserData::imageUserDataFromFileAtPath(folder / "out.jpg");
    ASSERT_TRUE(back);
    EXPECT_EQ(back->orientation(), 3);
    EXPECT_EQ(kr::toStdString(back->make()), "Kestro");
    EXPECT_EQ(KRExportImage(folder / "out.png", kPNG, image, nullptr, nullptr, &written), 0);
    EXPECT_EQ(KRExportImage(folder / "out.xyz", 0x78797A20, image, nullptr, nullptr, &written), -2003);
    CGImageRelease(image);
    CGContextRelease(context);
    CGColorSpaceRelease(space);
}

}  // namespace

namespace {

TEST(ImageServicesTest, TheModelReachesTheImageSubsystem) {
    KRInstallImageServices();
    auto &services = KRImageServices::shared();
    kr_test::ScratchFolder folder;
    kr_test::writeAll(folder.file("p.jpg"), kr_test::patternJPEG(800, 600, kr_test::Pattern::Gradient));
    EXPECT_EQ(services.loadableImageFormatAtPath(folder / "p.jpg"), kJPEG);
    EXPECT_EQ(services.bounds(folder / "p.jpg").width, 800);
    EXPECT_TRUE(services.isMovieImageFormat(FourCC("MooV")));
    auto metadata = services.newImageMetadata(nullptr);
    ASSERT_TRUE(kr_cast<ImageUserData>(id(metadata)));
    KRThumbnailRequest request;
    request.maxSize = 360;
    request.userData = services.newImageMetadata(nullptr);
    KRThumbnailResult result;
    ASSERT_TRUE(services.createThumbnail(request, folder / "p.jpg", folder / "t.jpg", result));
    EXPECT_EQ(result.imageSize.width, 800);
    EXPECT_EQ(result.thumbSize.width, 360);
    EXPECT_EQ(result.thumbSize.height, 270);
    KRImageServices::setShared(nullptr);
}

// A photo's decoded thumbnail through the installed image services: a file
// carrying the generic RGB profile is read as camera RGB, any other profile
// stays as the file has it.
TEST(ImageServicesTest, DecodedPhotoImagesOfGenericRGBAreCameraRGB) {
    KRInstallImageServices();
    kr_test::ThumbnailLibrary library({kr_test::Kind::Normal});
    KRPhotoInfo *photo = library.photo(0);
    auto profileOf = [](const char *name) {
        CGColorSpaceRef space = CGColorSpaceCreateWithName(name);
        std::vector<uint8_t> icc = KRColorSpaceCopyICCProfile(space);
        CGColorSpaceRelease(space);
        return icc;
    };
    struct Case {
        const char *profile;
        const char *expectedName;
        const char *expectedProfile;
    } cases[] = {
        {kCGColorSpaceGenericRGB, kKRColorSpaceCameraRGB, kKRColorSpaceCameraRGB},
        {kCGColorSpaceAdobeRGB1998, "", kCGColorSpaceAdobeRGB1998},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> pixels(16 * 12 * 4, 200), jpeg;
        ASSERT_TRUE(KREncodeJPEG({pixels.data(), 16, 12, 16 * 4}, 90, profileOf(c.profile), jpeg));
        kr_test::writeAll(library.folder().file("Thumbs/0.jpg"), jpeg);
        CGImageRef image = photo->createImageSource(true);
        ASSERT_TRUE(image) << c.profile;
        EXPECT_EQ(CGImageGetWidth(image), 16u);
        EXPECT_EQ(KRColorSpaceGetName(CGImageGetColorSpace(image)), c.expectedName) << c.profile;
        EXPECT_EQ(KRColorSpaceCopyICCProfile(CGImageGetColorSpace(image)), profileOf(c.expectedProfile)) << c.profile;
        CGImageRelease(image);
    }
    KRImageServices::setShared(nullptr);
}

}  // namespace

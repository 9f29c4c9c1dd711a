// The export image writer: its size table, and the files it writes as the
// outside readers see them.
#include "Export/ExportMgr.h"
#include "images/KRColorProfiles.h"
#include "tests/Export/ExportTestSupport.h"

#include <sys/stat.h>

#include <cmath>
#include <cstdint>
#include <filesystem>

using namespace export_test;

namespace {

constexpr uint32_t kJPEG = 'JPEG', kPNG = 'PNGf', kTIFF = 'TIFF';

TEST(ExportSizeTest, TheBindingSideIsKeptAndRoundSizesStayRound) {
    struct Case {
        ExportPixelSize source;
        uint32_t width, height;
        ExportPixelSize want;
    } cases[] = {
        {{2000, 1202}, 1000, 0, {1000, 600}},   // 601 nudged down: 1000 is a multiple of 10
        {{2000, 1198}, 1000, 0, {1000, 600}},   // 599 nudged up
        {{2000, 1200}, 1001, 0, {1001, 601}},   // 600.6 rounds to 601, no nudge
        {{1202, 2000}, 0, 1000, {600, 1000}},   // the height binds; the width is always nudged
        {{3000, 2000}, 1000, 1000, {1000, 667}},  // a bounding square: the width binds
        {{2000, 3000}, 1000, 1000, {667, 1000}},
        {{1000, 1000}, 500, 500, {500, 500}},     // a tie: the height binds
        {{4000, 3000}, 8000, 0, {4000, 3000}},    // never enlarged
        {{4000, 3000}, 0, 0, {4000, 3000}},
        {{100000, 80000}, 50000, 0, {50000, 40000}},  // products beyond 32 bits
        {{46342, 46342}, 46341, 0, {46341, 46341}},
        {{INT32_MAX, INT32_MAX}, UINT32_MAX, UINT32_MAX, {INT32_MAX, INT32_MAX}},  // the largest sides read
        {{INT32_MAX, 2}, 1000, 0, {1000, 0}},
        {{0, 0}, 100, 100, {0, 0}},  // a source without a size stays without one (and is refused)
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExportTargetSize(c.source, c.width, c.height), c.want)
            << c.source.width << "x" << c.source.height << " asked " << c.width << "x" << c.height;
}

TEST(ExportSizeTest, RoundedQuotientsByHand) {
    EXPECT_EQ(ExportRoundedQuotient(7, 0, true), 0);
    EXPECT_EQ(ExportRoundedQuotient(1202000, 2000, true), 600);
    EXPECT_EQ(ExportRoundedQuotient(1202000, 2000, false), 601);
    EXPECT_EQ(ExportRoundedQuotient(1198000, 2000, true), 600);
    EXPECT_EQ(ExportRoundedQuotient(1198000, 2000, false), 599);
    EXPECT_EQ(ExportRoundedQuotient(1188000, 2000, true), 594);  // 594: nothing to nudge
    EXPECT_EQ(ExportRoundedQuotient(6015, 10, true), 602);       // 601.5 rounds up to 602
    EXPECT_EQ(ExportRoundedQuotient(3000000000000LL, 3, false), 1000000000000LL);
}

TEST(ExportSizeTest, SidesAbove50000AndAHundredMillionPixelsAreRefused) {
    struct Case {
        ExportPixelSize size;
        bool writable;
    } cases[] = {
        {{50000, 1999}, true}, {{50001, 10}, false}, {{10, 50001}, false}, {{10000, 10000}, false},
        {{10000, 9999}, true}, {{0, 10}, false},     {{10, 0}, false},     {{1, 1}, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ExportSizeIsWritable(c.size), c.writable) << c.size.width << "x" << c.size.height;
}

class ExportImageWriterTest : public PhotoLibraryTest {};

// Exiv2 commands that give a picture a place of its own, in EXIF and XMP,
// beyond the position tags too.
const char *const kPlaceTags = "-M'set Exif.GPSInfo.GPSLatitudeRef N' -M'set Exif.GPSInfo.GPSLatitude 48/1 51/1 0/1' "
                               "-M'set Exif.GPSInfo.GPSLongitudeRef E' -M'set Exif.GPSInfo.GPSLongitude 2/1 21/1 0/1' "
                               "-M'set Exif.GPSInfo.GPSDestLatitude 10/1 0/1 0/1' "
                               "-M'set Exif.GPSInfo.GPSAreaInformation charset=Ascii Paris' "
                               "-M'set Xmp.exif.GPSLatitude 48,51.0N' -M'set Exif.Image.Make Kestro Camera'";

bool anyGPSKey(const std::multimap<std::string, std::string> &items) {
    for (const auto &[key, value] : items)
        if (key.find("GPS") != std::string::npos) return true;
    return false;
}

TEST_F(ExportImageWriterTest, ResizedJPEGHasTheSizeQualityKeywordsAndThePhotosPlace) {
    makePicture("Originals/a.jpg", 2000, 1202, kPlaceTags);
    KRPhotoInfo *photo = addPhoto(1, "Originals/a.jpg", kJPEG, "Harbour", {"RAW", "boats"}, -33.8568, -151.2153,
                                  "At noon");
    const std::string out = path("out.jpg");
    CGSize size = ExportMgr::exportImage(photo, NSSTR(out), kJPEG, 0.75f, 90, 1000, 0,
                                         kExportMetadataIPTC | kExportMetadataGPS);
    EXPECT_EQ(size.width, 1000);
    EXPECT_EQ(size.height, 600);
    EXPECT_EQ(identify(out), "1000 600 75 JPEG");  // the rotation is not applied
    auto items = metadataOf(out);
    EXPECT_EQ(valuesOf(items, "Iptc.Application2.Keywords"), std::vector<std::string>{"boats"});
    EXPECT_EQ(valuesOf(items, "Iptc.Application2.ObjectName"), std::vector<std::string>{"Harbour"});
    EXPECT_EQ(valuesOf(items, "Iptc.Application2.Caption"), std::vector<std::string>{"At noon"});
    EXPECT_EQ(valuesOf(items, "Exif.GPSInfo.GPSLatitudeRef"), std::vector<std::string>{"S"});
    EXPECT_EQ(valuesOf(items, "Exif.GPSInfo.GPSLongitudeRef"), std::vector<std::string>{"W"});
    // 33° 51' 24.48" and 151° 12' 55.08"
    EXPECT_EQ(valuesOf(items, "Exif.GPSInfo.GPSLatitude"), std::vector<std::string>{"33/1 51/1 244800/10000"});
    EXPECT_EQ(valuesOf(items, "Exif.GPSInfo.GPSLongitude"), std::vector<std::string>{"151/1 12/1 550800/10000"});
    EXPECT_EQ(valuesOf(items, "Exif.Image.Make"), std::vector<std::string>{"Kestro Camera"});
}

TEST_F(ExportImageWriterTest, WithoutTheGPSFlagNoPlaceItemIsLeftAndThePixelsAreTheSame) {
    makePicture("Originals/p.jpg", 400, 300, kPlaceTags);
    KRPhotoInfo *photo = addPhoto(1, "Originals/p.jpg", kJPEG, "", {}, 12.5, 7.25);
    ASSERT_TRUE(anyGPSKey(metadataOf(path("Originals/p.jpg"))));
    const std::string kept = path("kept.jpg"), scrubbed = path("scrubbed.jpg");
    for (const std::string &file : {kept, scrubbed}) {
        int32_t flags = file == kept ? kExportMetadataGPS : 0;
        CGSize size = ExportMgr::exportImage(photo, NSSTR(file), kJPEG, 0.9f, 0, 0, 0, flags);
        EXPECT_EQ(size.width, 400);
        EXPECT_EQ(size.height, 300);
    }
    auto items = metadataOf(scrubbed);
    EXPECT_FALSE(anyGPSKey(items));
    EXPECT_EQ(valuesOf(items, "Exif.Image.Make"), std::vector<std::string>{"Kestro Camera"});
    EXPECT_EQ(valuesOf(metadataOf(kept), "Exif.GPSInfo.GPSLatitudeRef"), std::vector<std::string>{"N"});
    const std::string pixels = djpegPixels(scrubbed);
    ASSERT_FALSE(pixels.empty());
    EXPECT_EQ(pixels, djpegPixels(kept));
}

TEST_F(ExportImageWriterTest, APhotoWithoutAPlaceKeepsTheFilesPlaceWithTheGPSFlag) {
    makePicture("Originals/p.jpg", 300, 200, kPlaceTags);
    KRPhotoInfo *photo = addPhoto(1, "Originals/p.jpg", kJPEG);
    const std::string out = path("out.jpg");
    ASSERT_EQ(ExportMgr::exportImage(photo, NSSTR(out), kJPEG, 0.8f, 0, 150, 150, kExportMetadataGPS).width, 150);
    auto items = metadataOf(out);
    EXPECT_EQ(valuesOf(items, "Exif.GPSInfo.GPSLatitudeRef"), std::vector<std::string>{"N"});
    EXPECT_EQ(valuesOf(items, "Exif.GPSInfo.GPSLongitudeRef"), std::vector<std::string>{"E"});
    EXPECT_EQ(identify(out), "150 100 80 JPEG");
}

TEST_F(ExportImageWriterTest, TheFormatCodeChoosesTheFileType) {
    makePicture("Originals/f.jpg", 64, 48);
    KRPhotoInfo *photo = addPhoto(1, "Originals/f.jpg", kJPEG);
    struct Case {
        uint32_t format;
        const char *type;
    } cases[] = {{kPNG, "PNG"}, {kTIFF, "TIFF"}, {kJPEG, "JPEG"}, {0x3F3F3F3F, "JPEG"}, {0, "JPEG"}};
    for (const Case &c : cases) {
        const std::string out = path("out-" + std::to_string(c.format));
        CGSize size = ExportMgr::exportImage(photo, NSSTR(out), c.format, 0.75f, 0, 32, 0, kExportMetadataSRGB);
        EXPECT_EQ(size.width, 32) << c.type;
        EXPECT_EQ(size.height, 24) << c.type;
        std::string seen = identify(out);
        EXPECT_EQ(seen.substr(seen.rfind(' ') + 1), c.type);
        EXPECT_EQ(seen.substr(0, 6), "32 24 ") << c.type;
    }
}

// A photo whose file embeds the Adobe RGB (1998) profile, exported in sRGB at
// its own size and shrunk: its colour is what lcms's transicc makes of it in
// sRGB, not its Adobe RGB numbers.
TEST_F(ExportImageWriterTest, AnSRGBExportConvertsFromTheFilesProfile) {
    const std::vector<uint8_t> icc = KRColorSpaceCopyICCProfile(KRColorProfiles::adobe1988GamutColorSpace());
    ASSERT_FALSE(icc.empty());
    ASSERT_TRUE(fixtures::writeBytes(path("adobe.icc"), std::string(icc.begin(), icc.end())));
    run("mkdir -p " + shellQuoted(path("Originals")));
    ASSERT_EQ(run("convert -size 40x30 xc:'rgb(140,160,100)' -profile " + shellQuoted(path("adobe.icc")) +
                  " -quality 100 " + shellQuoted(path("Originals/c.jpg")) + " && echo ok"),
              "ok\n");
    double want[3] = {};
    const std::string converted = run("printf '140 160 100\\n' | transicc -n -t1 -i " + shellQuoted(path("adobe.icc")) +
                                      " -o '*sRGB' 2>/dev/null | tail -1");
    ASSERT_EQ(std::sscanf(converted.c_str(), "%lf %lf %lf", &want[0], &want[1], &want[2]), 3) << converted;
    ASSERT_GT(std::fabs(want[0] - 140) + std::fabs(want[1] - 160) + std::fabs(want[2] - 100), 12) << converted;
    KRPhotoInfo *photo = addPhoto(1, "Originals/c.jpg", kJPEG);
    for (uint32_t width : {0u, 20u}) {
        const std::string out = path("c-" + std::to_string(width) + ".jpg");
        ASSERT_GT(ExportMgr::exportImage(photo, NSSTR(out), kJPEG, 1, 0, width, 0, kExportMetadataSRGB).width, 0);
        const std::string pnm = djpegPixels(out);
        ASSERT_GT(pnm.size(), 3u) << width;
        const auto *last = reinterpret_cast<const uint8_t *>(pnm.data() + pnm.size() - 3);  // the last pixel
        for (int c = 0; c < 3; ++c) EXPECT_NEAR(last[c], want[c], 3) << width << " channel " << c << " " << converted;
    }
}

TEST_F(ExportImageWriterTest, AGradientIsScaledNotCropped) {
    makePicture("Originals/g.jpg", 200, 100);
    KRPhotoInfo *photo = addPhoto(1, "Originals/g.jpg", kJPEG);
    const std::string out = path("g.png");
    ASSERT_EQ(ExportMgr::exportImage(photo, NSSTR(out), kPNG, 1, 0, 20, 0, 0).height, 10);
    // The gradient runs red at the top to blue at the bottom, whole in the copy.
    std::string top = run("convert " + shellQuoted(out) + " -format '%[fx:int(255*p{10,0}.r)] %[fx:int(255*p{10,0}.b)]' info:");
    std::string bottom = run("convert " + shellQuoted(out) + " -format '%[fx:int(255*p{10,9}.r)] %[fx:int(255*p{10,9}.b)]' info:");
    int r0 = 0, b0 = 0, r1 = 0, b1 = 0;
    ASSERT_EQ(std::sscanf(top.c_str(), "%d %d", &r0, &b0), 2) << top;
    ASSERT_EQ(std::sscanf(bottom.c_str(), "%d %d", &r1, &b1), 2) << bottom;
    EXPECT_GT(r0, 200);
    EXPECT_LT(b0, 55);
    EXPECT_LT(r1, 55);
    EXPECT_GT(b1, 200);
}

TEST_F(ExportImageWriterTest, FailuresWriteNothingAndLeaveAnExistingFile) {
    makePicture("Originals/a.jpg", 64, 48);
    KRPhotoInfo *good = addPhoto(1, "Originals/a.jpg", kJPEG);
    KRPhotoInfo *missing = addPhoto(2, "Originals/gone.jpg", kJPEG);
    ASSERT_TRUE(fixtures::writeBytes(path("Originals/junk.jpg"), "not a picture"));
    KRPhotoInfo *junk = addPhoto(3, "Originals/junk.jpg", kJPEG);
    const std::string out = path("old.jpg");
    ASSERT_TRUE(fixtures::writeBytes(out, "old"));
    struct Case {
        KRPhotoInfo *photo;
        Ref<NSString> dest;
    } cases[] = {{nullptr, NSSTR(out)}, {missing, NSSTR(out)}, {junk, NSSTR(out)}, {good, nullptr}, {good, ""_ns}};
    for (const Case &c : cases) {
        CGSize size = ExportMgr::exportImage(c.photo, c.dest, kJPEG, 0.75f, 0, 0, 0, 0);
        EXPECT_EQ(size.width, 0);
        EXPECT_EQ(size.height, 0);
    }
    std::ifstream in(out);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "old");
}

}  // namespace

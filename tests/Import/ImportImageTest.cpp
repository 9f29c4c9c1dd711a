// The import's decoding: sizes and turns of the pictures it makes, the forms
// of bytes each decoder takes, decoder warnings and errors, the refusal of
// huge pictures before any pixel memory, and device thumbnail records.
// Fixtures come from ImageMagick and python (the PNG byte layout);
// orientations are read back with the exiv2 program.
#include "Import/ImportImage.h"
#include "tests/Import/ImportTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include <fstream>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using import_test::ScratchFolder;

// Runs a shell command with a deadline; its standard output.
std::string run(const std::string &command) {
    std::string out;
    FILE *pipe = ::popen(("timeout 120 " + command).c_str(), "r");
    if (!pipe) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
    ::pclose(pipe);
    return out;
}

std::string python(const std::string &script) { return run("python3 -c '" + script + "'"); }

// A width x height PNG (made by ImageMagick) whose first 8 columns are red
// and the rest blue.
std::vector<uint8_t> leftRedPNG(const ScratchFolder &folder, int width, int height) {
    const std::string path = folder.file("left.png");
    run("/usr/bin/convert -size " + std::to_string(width) + "x" + std::to_string(height) +
        " xc:blue -fill red -draw \"rectangle 0,0 7," + std::to_string(height - 1) + "\" PNG24:" + path);
    return import_test::readAll(path);
}

Ref<ImportResource> handleOf(const std::vector<uint8_t> &bytes) {
    return ImportResource::importResourceWithHandle(NSData::dataWithBytes(bytes.data(), bytes.size()), bytes.size());
}

// A, R, G, B of one pixel of the image's raster.
std::array<uint8_t, 4> pixelAt(ImportImage *image, int x, int y) {
    const uint8_t *p = image->raster() + size_t(y) * image->rowBytes() + size_t(x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

bool isRed(const std::array<uint8_t, 4> &p) { return p[1] > 200 && p[3] < 60; }

class ImportImageTest : public ::testing::Test {
protected:
    void SetUp() override { import_test::pinEnvironment(); }
    ScratchFolder folder;
};

TEST_F(ImportImageTest, TargetSizeMakesTheLongerSideTheTarget) {
    struct Case {
        CGSize size;
        float target;
        CGSize expected;
    } cases[] = {
        {{4000, 3000}, 480, {480, 360}}, {{3000, 4000}, 480, {360, 480}}, {{1, 1}, 360, {360, 360}},
        {{640, 480}, 360, {360, 270}},   {{100, 33}, 480, {480, 158}},     {{33, 100}, 480, {158, 480}},
    };
    for (const auto &c : cases) {
        const CGSize got = ImportImage::imageSizeToScaleToSize(c.size, c.target);
        EXPECT_EQ(got.width, c.expected.width) << c.size.width << "x" << c.size.height;
        EXPECT_EQ(got.height, c.expected.height) << c.size.width << "x" << c.size.height;
    }
}

// Turning by -90 degrees (clockwise, orientation 6) brings the left edge to
// the top; by 90 to the bottom; by 180 to the right.
TEST_F(ImportImageTest, TurnsSwapTheSidesOfQuarterTurnsAndMoveTheEdges) {
    auto source = ImportImage::importImageFromImportResource(handleOf(leftRedPNG(folder, 640, 480)).get(),
                                                             FourCC("PNGf"), false);
    ASSERT_TRUE(source);
    ASSERT_EQ(source->imageSize().width, 640);
    struct Case {
        float angle;
        CGSize size;
        int redX, redY;  // a pixel that must be red
        int blueX, blueY;
    } cases[] = {
        {-90, {480, 640}, 240, 2, 240, 600},  {90, {480, 640}, 240, 637, 240, 30}, {180, {640, 480}, 637, 240, 10, 240},
        {0.0000001f, {640, 480}, 2, 240, 600, 240}, {89.9999999f, {480, 640}, 240, 637, 240, 30},
    };
    for (const auto &c : cases) {
        auto turned = ImportImage::importImageFromImportImage(source.get(), 0, c.angle, false);
        ASSERT_TRUE(turned) << c.angle;
        EXPECT_EQ(turned->imageFormat(), ImportImage::kMadeFormat);
        EXPECT_EQ(turned->imageSize().width, c.size.width) << c.angle;
        EXPECT_EQ(turned->imageSize().height, c.size.height) << c.angle;
        EXPECT_TRUE(isRed(pixelAt(turned.get(), c.redX, c.redY))) << c.angle;
        EXPECT_FALSE(isRed(pixelAt(turned.get(), c.blueX, c.blueY))) << c.angle;
        EXPECT_EQ(turned->rowBytes() % 16, 0u);
    }
    auto scaled = ImportImage::importImageFromImportImage(source.get(), 360, -90, true);
    ASSERT_TRUE(scaled);
    EXPECT_EQ(scaled->imageSize().width, 270);
    EXPECT_EQ(scaled->imageSize().height, 360);
}

TEST_F(ImportImageTest, EachDecoderTakesOnlyItsFormOfBytes) {
    const auto png = leftRedPNG(folder, 64, 48);
    const uint32_t format = FourCC("PNGf");
    EXPECT_FALSE(ImportImage::importImageFromImportResource(
        ImportResource::importResourceWithData(png, png.size()).get(), format, false));
    auto noPath = ImportResource::importResourceWithNSData(NSData::dataWithBytes(png.data(), png.size()), nullptr);
    EXPECT_FALSE(ImportImage::importImageFromImportResource(noPath.get(), format, false));
    auto withPath = ImportResource::importResourceWithNSData(NSData::dataWithBytes(png.data(), png.size()),
                                                             folder / "left.png");
    auto fromData = ImportImage::importImageFromImportResource(withPath.get(), format, 0.0f, false);
    ASSERT_TRUE(fromData);
    EXPECT_EQ(fromData->imageSize().width, 64);
    // A handle seen as data: both forms reach the same bytes.
    auto resource = handleOf(png);
    resource->convertToData(folder / "left.png");
    EXPECT_EQ(resource->pointerToData(), resource->nsData()->bytes());
    EXPECT_EQ(resource->size(), png.size());
    EXPECT_TRUE(ImportImage::importImageFromImportResource(resource.get(), format, 480.0f, false));
}

// A JPEG cut in its picture data decodes (the decoder only warns); one cut
// before its frame header fails.
TEST_F(ImportImageTest, DecoderWarningsPassAndErrorsFail) {
    run("/usr/bin/convert -size 400x300 xc:gray50 +noise Random -quality 90 " + folder.file("whole.jpg"));
    auto jpeg = import_test::readAll(folder.file("whole.jpg"));
    ASSERT_GT(jpeg.size(), 1000u);
    std::vector<uint8_t> half(jpeg.begin(), jpeg.begin() + long(jpeg.size() / 2));
    const uint8_t frame[] = {0xFF, 0xC0};
    auto at = std::search(jpeg.begin(), jpeg.end(), std::begin(frame), std::end(frame));
    ASSERT_NE(at, jpeg.end());
    std::vector<uint8_t> head(jpeg.begin(), at);
    auto decoded = ImportImage::importImageFromImportResource(handleOf(half).get(), FourCC("JPEG"), false);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(decoded->imageSize().width, 400);
    EXPECT_EQ(decoded->imageSize().height, 300);
    EXPECT_FALSE(ImportImage::importImageFromImportResource(handleOf(head).get(), FourCC("JPEG"), false));
    EXPECT_FALSE(ImportImage::importImageFromImportResource(handleOf(head).get(), FourCC("JPEG"), 480.0f, false));
}

// A PNG header of 100000 x 100000 pixels (the byte layout written by python)
// is refused before any pixel memory is taken.
TEST_F(ImportImageTest, HugePicturesAreRefusedFromTheirHeader) {
    const std::string path = folder.file("huge.png");
    python("import struct, zlib\n"
           "def chunk(t, d): return struct.pack(\">I\", len(d)) + t + d + struct.pack(\">I\", zlib.crc32(t + d) & 0xffffffff)\n"
           "ihdr = struct.pack(\">IIBBBBB\", 100000, 100000, 8, 2, 0, 0, 0)\n"
           "idat = zlib.compress(bytes(100001) * 4)\n"
           "open(\"" + path + "\", \"wb\").write(b\"\\x89PNG\\r\\n\\x1a\\n\" + chunk(b\"IHDR\", ihdr) + chunk(b\"IDAT\", idat) + chunk(b\"IEND\", b\"\"))");
    auto png = import_test::readAll(path);
    ASSERT_GT(png.size(), 33u);
    EXPECT_FALSE(ImportImage::importImageFromImportResource(handleOf(png).get(), FourCC("PNGf"), false));
    EXPECT_FALSE(ImportImage::importImageFromImportResource(handleOf(png).get(), FourCC("PNGf"), 480.0f, false));
    auto asData = ImportResource::importResourceWithNSData(NSData::dataWithBytes(png.data(), png.size()),
                                                           folder / "huge.png");
    EXPECT_FALSE(ImportImage::importImageFromImportResource(asData.get(), FourCC("PNGf"), false));
    CGSize size{};
    ImportImage::imageUserDataFromImportResource(handleOf(png).get(), FourCC("PNGf"), &size);
    EXPECT_EQ(size.width, 100000);
}

// The same header decoded in a child whose address space has room for the
// process and half a gigabyte more (the picture would take 40 GB): it ends
// normally, refusing the picture, instead of failing to allocate.
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__)
TEST_F(ImportImageTest, HugePicturesTakeNoMemoryBeforeTheyAreRefused) {
    const std::string path = folder.file("huge.png");
    python("import struct, zlib\n"
           "def chunk(t, d): return struct.pack(\">I\", len(d)) + t + d + struct.pack(\">I\", zlib.crc32(t + d) & 0xffffffff)\n"
           "ihdr = struct.pack(\">IIBBBBB\", 100000, 100000, 8, 6, 0, 0, 0)\n"
           "open(\"" + path + "\", \"wb\").write(b\"\\x89PNG\\r\\n\\x1a\\n\" + chunk(b\"IHDR\", ihdr) + chunk(b\"IDAT\", zlib.compress(bytes(4096))) + chunk(b\"IEND\", b\"\"))");
    auto png = import_test::readAll(path);
    ASSERT_GT(png.size(), 33u);
    long pages = 0;
    std::ifstream("/proc/self/statm") >> pages;
    ASSERT_GT(pages, 0);
    const rlim_t limit = rlim_t(pages) * rlim_t(::sysconf(_SC_PAGESIZE)) + (rlim_t(512) << 20);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const struct rlimit room = {limit, limit};
        ::setrlimit(RLIMIT_AS, &room);
        const bool decoded = ImportImage::importImageFromImportResource(handleOf(png).get(), FourCC("PNGf"), false) ||
                             ImportImage::importImageFromImportResource(handleOf(png).get(), FourCC("PNGf"), 480.0f,
                                                                        false);
        ::_exit(decoded ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
}
#endif

// The written JPEG says upright; the record in memory keeps its own value.
TEST_F(ImportImageTest, WrittenJPEGIsUprightWhileTheMetadataKeepsItsOrientation) {
    auto image = ImportImage::importImageFromImportResource(handleOf(leftRedPNG(folder, 64, 48)).get(),
                                                            FourCC("PNGf"), false);
    ASSERT_TRUE(image);
    auto userData = ImageUserData::imageUserData();
    userData->setOrientation(6, true);
    image->setImageUserData(userData);
    const std::string path = folder.file("out.jpg");
    EXPECT_FALSE(image->writeToFile(NSSTR(path), FourCC("JPEG"), true));
    EXPECT_EQ(userData->orientation(), 6);
    EXPECT_EQ(run("exiv2 -q -K Exif.Image.Orientation -Pv " + path), "1\n");
    EXPECT_EQ(run("/usr/bin/identify -format %wx%h " + path), "64x48");
    EXPECT_TRUE(image->writeToFile(NSSTR(folder.file("missing/out.jpg")), FourCC("JPEG"), true));
}

std::vector<uint8_t> thumbnailRecord(uint32_t width, uint32_t height, uint32_t dataSize,
                                     const std::vector<uint8_t> &pixels) {
    std::vector<uint8_t> record(12 + pixels.size());
    const uint32_t words[3] = {width, height, dataSize};
    std::memcpy(record.data(), words, 12);
    std::copy(pixels.begin(), pixels.end(), record.begin() + 12);
    return record;
}

TEST_F(ImportImageTest, DeviceThumbnailRecordsAreCheckedAndPremultiplied) {
    // 200 with alpha 128: 200 * 128 / 255 = 100.39, truncated to 100.
    auto rgba = thumbnailRecord(1, 1, 4, {200, 255, 10, 128});
    auto image = ICAThumbnailToNSImage(rgba.data(), rgba.size());
    ASSERT_TRUE(image);
    auto rep = image->bestRepresentation();
    ASSERT_TRUE(rep);
    EXPECT_TRUE(rep->hasAlpha());
    const uint8_t *p = rep->bitmapData();
    EXPECT_EQ(p[0], 100);
    EXPECT_EQ(p[1], 128);
    EXPECT_EQ(p[2], 5);
    EXPECT_EQ(p[3], 128);

    auto rgb = thumbnailRecord(2, 1, 6, {1, 2, 3, 4, 5, 6});
    image = ICAThumbnailToNSImage(rgb.data(), rgb.size());
    ASSERT_TRUE(image);
    rep = image->bestRepresentation();
    EXPECT_FALSE(rep->hasAlpha());
    EXPECT_EQ(std::vector<uint8_t>(rep->bitmapData(), rep->bitmapData() + 6), (std::vector<uint8_t>{1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(image->size().width, 2);

    struct Refused {
        uint32_t width, height, dataSize;
        size_t bytes;
    } refused[] = {{201, 1, 603, 603}, {1, 201, 603, 603}, {0, 5, 0, 0}, {5, 0, 0, 0}, {10, 10, 400, 399},
                   {10, 10, 300, 299}};
    for (const auto &r : refused) {
        auto record = thumbnailRecord(r.width, r.height, r.dataSize, std::vector<uint8_t>(r.bytes, 7));
        EXPECT_FALSE(ICAThumbnailToNSImage(record.data(), record.size())) << r.width << "x" << r.height;
    }
    EXPECT_FALSE(ICAThumbnailToNSImage(rgba.data(), 11));
}

TEST_F(ImportImageTest, APictureWithoutAPositionHasNoMovieLocation) {
    auto image = ImportImage::importImageFromImportResource(handleOf(leftRedPNG(folder, 8, 8)).get(),
                                                            FourCC("PNGf"), false);
    ASSERT_TRUE(image);
    float lat = 0, lon = 0;
    EXPECT_FALSE(image->movieLocation(&lat, &lon));
    auto nsImage = image->nsImage();
    ASSERT_TRUE(nsImage);
    const uint8_t *p = nsImage->bestRepresentation()->bitmapData();
    EXPECT_EQ(p[0], 255);  // R, G, B, A of the red column
    EXPECT_EQ(p[3], 255);
}

}  // namespace

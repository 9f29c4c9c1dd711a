// Face tiles: sizes, pixels and the file written (its JPEG frame read back
// from the bytes here), and the image file detection reads for a photo.
#include "FaceTestSupport.h"

#include "FaceDetection/FaceRecognitionInfo.h"
#include "images/ImageServices.h"
#include "model/KRImageServices.h"

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

using namespace face_test;

namespace {

// A photo whose left half is red and right half blue.
CGImageRef halvesPhoto(size_t width, size_t height)
{
    return opaqueImage(width, height, [width](size_t x, size_t) {
        return x < width / 2 ? std::array<uint8_t, 3>{255, 0, 0} : std::array<uint8_t, 3>{0, 0, 255};
    });
}

// The frame size of a baseline or progressive JPEG file (0x0 when none).
std::pair<int, int> jpegFrameSize(const std::string &path)
{
    std::ifstream in(path, std::ios::binary);
    std::vector<uint8_t> b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8)
        return {0, 0};
    for (size_t i = 2; i + 9 < b.size();) {
        if (b[i] != 0xFF)
            return {0, 0};
        const uint8_t marker = b[i + 1];
        const size_t length = size_t(b[i + 2]) << 8 | b[i + 3];
        if (marker == 0xC0 || marker == 0xC2)
            return {b[i + 7] << 8 | b[i + 8], b[i + 5] << 8 | b[i + 6]};
        i += 2 + length;
    }
    return {0, 0};
}

class FaceTilesTest : public FaceStoreTest {
protected:
    void SetUp() override
    {
        FaceStoreTest::SetUp();
        KRInstallImageServices();
        mStore = openStore(mLibrary, mFolder / "faces");
        mTiles = mFolder / "tiles";
        ::mkdir(mTiles.c_str(), 0750);
    }
    void TearDown() override
    {
        mStore->detachFromLibrary();
        mStore = nullptr;
        KRImageServices::setShared(nullptr);
        FaceStoreTest::TearDown();
    }
    // A tile image whose file is `name` in the tiles folder.
    KRFileImage *tile(const std::string &name)
    {
        auto *image = new KRFileImage(KRFileInfo(nullptr, NSString::stringWithUTF8String((mTiles + "/" + name).c_str()),
                                                 kKRFormatJPEG));
        image->retain();
        return image;
    }
    FakeFaceLibrary mLibrary{mFolder.path()};
    Ref<NewFaceDetector> mStore;
    std::string mTiles;
};

// ARGB of the tile's pixel (x, y from the top).
std::vector<uint8_t> pixel(KRFileImage *image, size_t x, size_t y)
{
    CGImageRef cg = image->cgImage();
    std::vector<uint8_t> bytes(CGImageGetWidth(cg) * CGImageGetHeight(cg) * 4);
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGContextRef c = CGBitmapContextCreate(bytes.data(), CGImageGetWidth(cg), CGImageGetHeight(cg), 8,
                                           CGImageGetWidth(cg) * 4, srgb,
                                           kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big);
    CGContextDrawImage(c, CGRectMake(0, 0, CGImageGetWidth(cg), CGImageGetHeight(cg)), cg);
    CGContextRelease(c);
    CGColorSpaceRelease(srgb);
    const uint8_t *p = &bytes[(y * CGImageGetWidth(cg) + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

} // namespace

TEST_F(FaceTilesTest, TilesAreAtMost240OnTheirLongerSide)
{
    CGImageRef photo = halvesPhoto(800, 700);
    struct Case {
        CGRect crop;
        int w, h;
    } cases[] = {
        {CGRectMake(0, 0, 600, 300), 240, 120},
        {CGRectMake(100, 50, 300, 600), 120, 240},
        {CGRectMake(10, 10, 100, 80), 100, 80},
        {CGRectMake(0, 0, 240, 240), 240, 240},
    };
    int n = 0;
    for (const auto &c : cases) {
        const std::string name = "t" + std::to_string(n++) + ".jpg";
        SCOPED_TRACE(name);
        KRFileImage *image = tile(name);
        EXPECT_TRUE(mStore->saveFaceThumbnailForImage(image, photo, c.crop, nullptr));
        EXPECT_EQ(CGImageGetWidth(image->cgImage()), size_t(c.w));
        EXPECT_EQ(CGImageGetHeight(image->cgImage()), size_t(c.h));
        EXPECT_EQ(jpegFrameSize(mTiles + "/" + name), (std::pair<int, int>{c.w, c.h}));
        struct stat st {};
        ASSERT_EQ(::stat((mTiles + "/" + name).c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0640u);  // the folder's permissions less execution
        EXPECT_TRUE(image->colorProfile());
        image->release();
    }
    CGImageRelease(photo);
}

TEST_F(FaceTilesTest, WithoutAWatermarkTheTileHoldsOnlyTheScaledCrop)
{
    CGImageRef photo = halvesPhoto(800, 700);
    KRFileImage *image = tile("plain.jpg");
    // The crop spans the red|blue edge at x 400: red on the left half of the tile, blue on the right.
    ASSERT_TRUE(mStore->saveFaceThumbnailForImage(image, photo, CGRectMake(100, 100, 600, 300), nullptr));
    EXPECT_EQ(pixel(image, 10, 60), (std::vector<uint8_t>{255, 255, 0, 0}));
    EXPECT_EQ(pixel(image, 230, 60), (std::vector<uint8_t>{255, 0, 0, 255}));
    EXPECT_EQ(pixel(image, 119, 0), (std::vector<uint8_t>{255, 255, 0, 0}));  // 100 + 119 × 2.5 < 400
    EXPECT_EQ(pixel(image, 121, 0), (std::vector<uint8_t>{255, 0, 0, 255}));
    // With a watermark, its outline's top edge is green.
    auto mark = makeRef<WatermarkInfo>();
    mark->setFaceUnitTopLeft(CGPointMake(0.25, 60.5 / 120)), mark->setFaceUnitTopRight(CGPointMake(0.75, 60.5 / 120));
    mark->setFaceUnitBottomLeft(CGPointMake(0.25, 0.9)), mark->setFaceUnitBottomRight(CGPointMake(0.75, 0.9));
    ASSERT_TRUE(mStore->saveFaceThumbnailForImage(image, photo, CGRectMake(100, 100, 600, 300), mark));
    EXPECT_EQ(pixel(image, 120, 60), (std::vector<uint8_t>{255, 0, 255, 0}));  // row 60's centre: the top edge
    EXPECT_EQ(pixel(image, 120, 58), (std::vector<uint8_t>{255, 0, 0, 255}));
    image->release();
    CGImageRelease(photo);
}

TEST_F(FaceTilesTest, ACropOutsideThePhotoWritesNothing)
{
    CGImageRef photo = halvesPhoto(200, 100);
    KRFileImage *image = tile("outside.jpg");
    EXPECT_FALSE(mStore->saveFaceThumbnailForImage(image, photo, CGRectMake(300, 300, 50, 50), nullptr));
    EXPECT_FALSE(mStore->saveFaceThumbnailForImage(image, photo, CGRectMake(0, 0, 0, 0), nullptr));
    EXPECT_FALSE(mStore->saveFaceThumbnailForImage(image, nullptr, CGRectMake(0, 0, 50, 50), nullptr));
    EXPECT_FALSE(std::filesystem::exists(mTiles + "/outside.jpg"));
    // No file path: rendered, but nothing written.
    auto *pathless = new KRFileImage();
    pathless->retain();
    EXPECT_FALSE(mStore->saveFaceThumbnailForImage(pathless, photo, CGRectMake(0, 0, 50, 50), nullptr));
    pathless->release();
    // A tile whose folder is gone: the failed write answers NO.
    KRFileImage *lost = new KRFileImage(KRFileInfo(nullptr, NSString::stringWithUTF8String((mTiles + "/gone/t.jpg").c_str()),
                                                   kKRFormatJPEG));
    lost->retain();
    EXPECT_FALSE(mStore->saveFaceThumbnailForImage(lost, photo, CGRectMake(0, 0, 50, 50), nullptr));
    lost->release();
    image->release();
    CGImageRelease(photo);
}

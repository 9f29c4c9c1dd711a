// Face tiles: sizes, pixels and the file written (its JPEG frame read back
// from the bytes here, or decoded by djpeg), the pass that cuts a photo's
// tiles, the general image-file writer.
#include "FaceTestSupport.h"

#include "FaceDetection/FaceRecognitionInfo.h"
#include "images/ImageServices.h"
#include "model/KRImageServices.h"
#include "platform/DravikCore/DVThread.h"

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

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

namespace {

// A JPEG file as djpeg (libjpeg-turbo's own reader) decodes it: its size and
// RGB pixels; 0 x 0 when djpeg refuses it.
struct DecodedJPEG {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
    std::array<int, 3> at(int x, int y) const
    {
        const uint8_t *p = &rgb[(size_t(y) * size_t(width) + size_t(x)) * 3];
        return {p[0], p[1], p[2]};
    }
};

DecodedJPEG djpeg(const std::string &path)
{
    DecodedJPEG out;
    std::string bytes;
    if (FILE *p = popen(("djpeg -ppm '" + path + "' 2>/dev/null").c_str(), "r")) {
        char buffer[65536];
        size_t n;
        while ((n = fread(buffer, 1, sizeof buffer, p)) > 0)
            bytes.append(buffer, n);
        if (pclose(p) != 0)
            return out;
    }
    int w = 0, h = 0, max = 0, used = 0;
    if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &w, &h, &max, &used) != 3 || max != 255)
        return out;
    const size_t start = size_t(used) + 1;
    if (bytes.size() < start + size_t(w) * size_t(h) * 3)
        return out;
    out.width = w, out.height = h;
    out.rgb.assign(bytes.begin() + long(start), bytes.begin() + long(start + size_t(w) * size_t(h) * 3));
    return out;
}

bool near(const std::array<int, 3> &got, const std::array<int, 3> &want)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(got[i] - want[i]) > 24)
            return false;
    return true;
}

// A face of the photo: a unit rectangle (origin bottom-left) as its four corners.
struct TileFace {
    int32_t index;
    CGRect box;
    bool ignored = false;
    bool rejected = false;
    uint32_t flags = 0;
    bool userDrawn = false;
};

// Stores the faces of a photo as a detection would.
void storeFaces(NewFaceDetector &store, uint32_t photoKey, const std::vector<TileFace> &faces)
{
    auto list = NSMutableArray::array();
    for (const auto &s : faces) {
        auto f = makeRef<FaceRecognitionInfo>();
        f->m_faceIndex = uint32_t(s.index);
        if (s.userDrawn) {
            f->m_userRect = s.box;
        } else {
            setFaceBox(*f, s.box);
            f->m_faceConfidence = 0.4f, f->m_faceSharpness = 0.5f, f->m_faceSkinScore = 0.25f;
            f->m_faceDirectionAngle = -12.5f;
            f->m_faceData = NSData::dataWithBytes("recognition", 11);
        }
        f->m_isIgnored = s.ignored, f->m_isRejected = s.rejected, f->m_faceFlags = s.flags;
        list->addObject(f);
    }
    storeFaceRecords(store, photoKey, list);
}

// Tiles as the photo model names them: "_face%i" after the thumbnail's name.
class ThumbnailNamedLibrary : public FakeFaceLibrary {
public:
    using FakeFaceLibrary::FakeFaceLibrary;
    Ref<NSString> faceImagePath(uint32_t key, int32_t index) override
    {
        return NSString::stringWithFormat("%@/tiles/photo%u_face%d.jpg"_ns, mRoot, key, index);
    }
};

// A store that records what each tile is cut from before writing it.
class RecordingStore : public NewFaceDetector {
public:
    struct Cut {
        std::string file;
        CGRect crop;
        Ref<WatermarkInfo> watermark;
    };
    bool saveFaceThumbnailForImage(KRFileImage *tile, CGImageRef image, CGRect cropRect,
                                   const Ref<WatermarkInfo> &watermark) override
    {
        auto path = tile->fileInfo().path(kKRPathResolveWithUI);
        cuts.push_back({path ? path->lastPathComponent()->UTF8String() : "", cropRect, watermark});
        return NewFaceDetector::saveFaceThumbnailForImage(tile, image, cropRect, watermark);
    }
    std::vector<Cut> cuts;
};

// A photo green inside `inside` (pixels, y down) and red elsewhere.
CGImageRef markedPhoto(size_t width, size_t height, CGRect inside)
{
    return opaqueImage(width, height, [inside](size_t x, size_t y) {
        return CGRectContainsPoint(inside, CGPointMake(CGFloat(x) + 0.5, CGFloat(y) + 0.5))
                   ? std::array<uint8_t, 3>{0, 255, 0}
                   : std::array<uint8_t, 3>{255, 0, 0};
    });
}

class FaceTilePassTest : public FaceStoreTest {
protected:
    void SetUp() override
    {
        FaceStoreTest::SetUp();
        KRInstallImageServices();
        ::mkdir((mFolder / "tiles").c_str(), 0750);
        mStore = makeRef<RecordingStore>();
        FaceDetectorOptions options;
        options.startDetectOnUpgrade = false;
        options.startWorkQueues = false;
        ASSERT_TRUE(mStore->initWithDB(&mLibrary, mFolder.path(), options));
    }
    void TearDown() override
    {
        mStore->detachFromLibrary();
        mStore = nullptr;
        for (auto &[key, image] : mLibrary.mTileImages)
            CGImageRelease(image);
        KRImageServices::setShared(nullptr);
        FaceStoreTest::TearDown();
    }
    std::string tilePath(uint32_t photo, int index)
    {
        return mFolder / ("tiles/photo" + std::to_string(photo) + "_face" + std::to_string(index) + ".jpg");
    }
    std::vector<std::string> cutFiles()
    {
        std::vector<std::string> files;
        for (const auto &c : mStore->cuts)
            files.push_back(c.file);
        return files;
    }
    ThumbnailNamedLibrary mLibrary{mFolder.path(), {12}};
    Ref<RecordingStore> mStore;
};

} // namespace

// Face 2 of photo 12 at (0.4, 0.3, 0.2, 0.25) in an unedited 1000 x 800
// photo: flipped to (0.4, 0.45), padded to (0.28, 0.30, 0.44, 0.55), in
// pixels (280, 240, 440, 440); the square of side 440 there, written at
// 240 x 240 as "photo12_face2.jpg".
TEST_F(FaceTilePassTest, TileOfAFaceIsThePaddedSquareScaledTo240)
{
    mLibrary.mTileImages[12] = markedPhoto(1000, 800, CGRectMake(280, 240, 440, 440));
    storeFaces(*mStore, 12, {{2, CGRectMake(0.4, 0.3, 0.2, 0.25)}});
    EXPECT_FALSE(mStore->createThumbnailForFaceInPhoto(12, NSNotFound));
    ASSERT_EQ(mStore->cuts.size(), 1u);
    EXPECT_EQ(mStore->cuts[0].file, "photo12_face2.jpg");
    EXPECT_EQ(mStore->cuts[0].crop, CGRectMake(280, 240, 440, 440));
    EXPECT_FALSE(mStore->cuts[0].watermark);  // "LogFaceDB" is off
    const DecodedJPEG tile = djpeg(tilePath(12, 2));
    ASSERT_EQ(tile.width, 240);
    ASSERT_EQ(tile.height, 240);
    // Only the green square is in the tile, edge to edge.
    for (auto [x, y] : {std::pair{2, 2}, {237, 2}, {2, 237}, {237, 237}, {120, 120}})
        EXPECT_TRUE(near(tile.at(x, y), {0, 255, 0})) << x << "," << y;
    EXPECT_EQ(mLibrary.mTileImageUses, 0);  // the image use ended
}

// Crops by hand from the padding rule (1000 x 800 unless said).
TEST_F(FaceTilePassTest, CropIsTheSquareAtThePaddedRectanglesOrigin)
{
    struct Case {
        const char *what;
        CGRect face;  // origin bottom-left
        size_t width, height;
        CGRect crop;
    } cases[] = {
        {"a face near the centre", CGRectMake(0.4, 0.3, 0.2, 0.25), 1000, 800, CGRectMake(280, 240, 440, 440)},
        // padded 440 x 176: the square keeps the origin, not the centre
        {"wide padding", CGRectMake(0.4, 0.5, 0.2, 0.1), 1000, 800, CGRectMake(280, 272, 176, 176)},
        // x would be -0.10: the padded rectangle is shifted inside the image
        {"near the left edge", CGRectMake(0.02, 0.4, 0.2, 0.2), 1000, 800, CGRectMake(0, 224, 352, 352)},
        // 44 x 44: smaller than a tile
        {"small photo", CGRectMake(0.4, 0.4, 0.1, 0.2), 200, 100, CGRectMake(68, 28, 44, 44)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const CGRect current = CGRectMake(c.face.origin.x, 1 - c.face.origin.y - c.face.size.height, c.face.size.width,
                                          c.face.size.height);
        EXPECT_EQ(NewFaceDetector::faceTileCropRect(current, c.width, c.height, nullptr), c.crop);
    }
    // The small photo's tile keeps its 44 pixels.
    mLibrary.mTileImages[12] = markedPhoto(200, 100, CGRectMake(68, 28, 44, 44));
    storeFaces(*mStore, 12, {{0, CGRectMake(0.4, 0.4, 0.1, 0.2)}});
    mStore->createThumbnailForFaceInPhoto(12, 0);
    const DecodedJPEG tile = djpeg(tilePath(12, 0));
    EXPECT_EQ(tile.width, 44);
    EXPECT_EQ(tile.height, 44);
}

TEST_F(FaceTilePassTest, AllFacesMeansThoseNotIgnoredAndOneFaceMeansThatFace)
{
    mLibrary.mTileImages[12] = markedPhoto(1000, 800, CGRectZero);
    storeFaces(*mStore, 12,
               {{0, CGRectMake(0.1, 0.1, 0.2, 0.2), true}, {1, CGRectMake(0.5, 0.1, 0.2, 0.2)},
                {3, CGRectMake(0.1, 0.6, 0.2, 0.2), false, true, 0x04}});
    mStore->createThumbnailForFaceInPhoto(12, NSNotFound);
    EXPECT_EQ(cutFiles(), (std::vector<std::string>{"photo12_face1.jpg", "photo12_face3.jpg"}));  // rejected too
    EXPECT_FALSE(std::filesystem::exists(tilePath(12, 0)));
    EXPECT_EQ(djpeg(tilePath(12, 3)).width, 240);
    mStore->cuts.clear();
    mStore->createThumbnailForFaceInPhoto(12, 0);  // asked for, ignored or not
    EXPECT_EQ(cutFiles(), std::vector<std::string>{"photo12_face0.jpg"});
    EXPECT_EQ(djpeg(tilePath(12, 0)).width, 240);
}

// A crop of the photo that cuts a face away leaves that face without a tile;
// a photo without its full-resolution image (or without pixels) gets none,
// and each pass still ends the image use and announces the progress.
TEST_F(FaceTilePassTest, FacesOutsideTheCurrentImageAndPhotosWithoutImageGetNoTile)
{
    auto thread = DVThread::newThread();
    thread->start();
    std::atomic<int> progress{0};
    auto owner = makeRef<NSObject>();
    thread->addSubscriber(owner.get(), [&](const Ref<DVMessage> &) { ++progress; }, NewFaceDetector::messageCategory(),
                          kFaceTaskDetectProgress);

    mLibrary.mTileImages[12] = markedPhoto(1000, 800, CGRectZero);
    // The current image is the left half of the original, scaled up.
    mLibrary.mTransforms[12] = CGAffineTransformMake(2, 0, 0, 1, 0, 0);
    storeFaces(*mStore, 12, {{0, CGRectMake(0.1, 0.4, 0.2, 0.2)}, {1, CGRectMake(0.45, 0.4, 0.1, 0.2)}});
    mStore->createThumbnailForFaceInPhoto(12, NSNotFound);
    EXPECT_EQ(cutFiles(), std::vector<std::string>{"photo12_face0.jpg"});  // face 1 reaches x 1.1
    // In the current image face 0 is (0.2, 0.4, 0.4, 0.2): padded (0, 0.28, 0.88, 0.44).
    EXPECT_EQ(mStore->cuts[0].crop, CGRectMake(0, 224, 352, 352));

    mStore->cuts.clear();
    CGImageRelease(mLibrary.mTileImages[12]);
    mLibrary.mTileImages.erase(12);  // rotated, edit state 3 or 5, or no file
    mStore->createThumbnailForFaceInPhoto(12, NSNotFound);
    mLibrary.mTileImages[12] = nullptr;  // a file that gives no pixels
    mStore->createThumbnailForFaceInPhoto(12, NSNotFound);
    EXPECT_TRUE(mStore->cuts.empty());
    EXPECT_EQ(mLibrary.mTileImageUses, 0);
    ASSERT_TRUE(thread->waitUntilIdle(10));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (progress < 3 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(progress, 3);
    thread->removeSubscriber(owner.get());
    thread->stop();
}

// With "LogFaceDB" on, each tile carries its banner (by the first set
// rejection flag) and the face's outline in unit coordinates of the tile,
// and the pass logs what it made.
TEST_F(FaceTilePassTest, DiagnosticTilesCarryTheBannerOfTheirFace)
{
    NSUserDefaults::standardUserDefaults()->setBool(true, "LogFaceDB"_ns);
    mLibrary.mTileImages[12] = markedPhoto(1000, 800, CGRectZero);
    const CGRect box = CGRectMake(0.4, 0.3, 0.2, 0.25);
    struct Case {
        TileFace face;
        const char *banner;
        bool red;
    } cases[] = {
        {{0, box, false, true, 0x01 | 0x04}, "REJECTED\n\nVFACE API failed\nconfidence = 0.400", true},
        {{1, box, false, true, 0x02}, "REJECTED\n\ndetected upside down\nconfidence = 0.400", true},
        {{2, box, false, true, 0x04 | 0x08}, "REJECTED\n\nskin tone = 0.250\nconfidence = 0.400", true},
        {{3, box, false, true, 0x08}, "REJECTED\n\nsharpness = 0.500\nconfidence = 0.400", true},
        {{4, box, false, true, 0x10}, "REJECTED\n\nangle = -12.5\nconfidence = 0.400", true},
        {{5, box, false, true, 0x20}, "REJECTED\n\nconfidence = 0.400\nangle = -12.5", true},
        {{6, box, false, true, 0x40}, nullptr, true},
        {{7, box, false, false, 0, true}, "\nuser defined", false},
        {{8, box}, "\nconfidence = 0.400\nsharpness = 0.500\nskin tone = 0.250", false},
    };
    std::vector<TileFace> faces;
    for (const auto &c : cases)
        faces.push_back(c.face);
    storeFaces(*mStore, 12, faces);
    testing::internal::CaptureStdout();
    mStore->createThumbnailForFaceInPhoto(12, NSNotFound);
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_EQ(mStore->cuts.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(i);
        const auto &mark = mStore->cuts[i].watermark;
        ASSERT_TRUE(mark);
        // The fake library has no image file: the file name is empty.
        EXPECT_EQ(mark->string() ? mark->string()->UTF8String() : "<none>",
                  cases[i].banner ? cases[i].banner : "<none>");
        EXPECT_EQ(bool(mark->bannerColor()), cases[i].red);
        // The top-left corner (0.4, 0.55) is (0.4, 0.45) in the current
        // image, (0.12 / 0.44, 0.15 / 0.55) of the padded rectangle. A user
        // rectangle's top-left corner is its origin (0.4, 0.3).
        const double top = cases[i].face.userDrawn ? 8.0 / 11 : 3.0 / 11;
        EXPECT_NEAR(mark->faceUnitTopLeft().x, 3.0 / 11, 1e-5);
        EXPECT_NEAR(mark->faceUnitTopLeft().y, top, 1e-5);
        EXPECT_NEAR(mark->faceUnitBottomRight().x, 8.0 / 11, 1e-5);
        EXPECT_NEAR(mark->faceUnitBottomRight().y, 11.0 / 11 - top, 1e-5);
    }
    EXPECT_NE(log.find("Tiling \t3\t[:12:8] created 'photo12_face8.jpg' cropped in 1000x800"), std::string::npos) << log;
    // With no image the pass says so.
    CGImageRelease(mLibrary.mTileImages[12]);
    mLibrary.mTileImages.erase(12);
    testing::internal::CaptureStdout();
    mStore->createThumbnailForFaceInPhoto(12, 3);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[:12:3] unable to obtain image for face tiles"),
              std::string::npos);
}

TEST_F(FaceTilesTest, ImageFileWriterWritesTheWholeImageInTheFilesFormat)
{
    CGImageRef photo = halvesPhoto(300, 200);
    KRFileImage *image = tile("whole.jpg");
    EXPECT_TRUE(mStore->saveJPEGImageFile(image, photo, nullptr));
    const DecodedJPEG file = djpeg(mTiles + "/whole.jpg");
    ASSERT_EQ(file.width, 300);
    ASSERT_EQ(file.height, 200);
    EXPECT_TRUE(near(file.at(10, 100), {255, 0, 0}));
    EXPECT_TRUE(near(file.at(290, 100), {0, 0, 255}));
    EXPECT_FALSE(image->colorProfile());  // the profile is cleared once written
    EXPECT_FALSE(mStore->saveJPEGImageFile(image, nullptr, nullptr));
    EXPECT_FALSE(mStore->saveJPEGImageFile(nullptr, photo, nullptr));
    auto *pathless = new KRFileImage();
    pathless->retain();
    EXPECT_FALSE(mStore->saveJPEGImageFile(pathless, photo, nullptr));
    pathless->release();
    image->release();
    CGImageRelease(photo);
}

// The face library's contract without photos: codes, handles, indexes,
// refusals of outside bytes, size caps, albums and the score map.
#include "FaceDetection/FaceRecognitionManager.h"
#include "FaceDetection/FaceSensing/FaceSensing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

// Recognition data written from the documented layout, not by the library:
// "LBPF", version 1 (16-bit little-endian), grid 7, 59 bins, then 49 cells of
// 59 bytes. Each cell here holds 255 in one bin.
std::vector<uint8_t> dataWithCellBins(const std::vector<int> &binOfCell, uint16_t version = 1)
{
    std::vector<uint8_t> bytes = {'L', 'B', 'P', 'F', uint8_t(version & 0xff), uint8_t(version >> 8), 7, 59};
    for (int cell = 0; cell < 49; ++cell) {
        std::vector<uint8_t> bins(59, 0);
        bins[size_t(binOfCell[size_t(cell)])] = 255;
        bytes.insert(bytes.end(), bins.begin(), bins.end());
    }
    return bytes;
}

std::vector<uint8_t> dataWithMatchingCells(int matching)
{
    std::vector<int> bins(49, 0);
    for (int cell = matching; cell < 49; ++cell)
        bins[size_t(cell)] = 1;
    return dataWithCellBins(bins);
}

class FaceSensingContractTest : public ::testing::Test {
protected:
    FaceSensingLibrary lib;

    VFACEHandle faceData(const std::vector<uint8_t> &bytes)
    {
        VFACEHandle h = lib.VFACE_CreateFaceData();
        EXPECT_EQ(lib.VFACE_SetFaceDataBuffer(h, bytes.data(), int32_t(bytes.size())), 0);
        return h;
    }
};

TEST_F(FaceSensingContractTest, VersionsAnswerOneZero)
{
    using Call = int32_t (FaceSensingLibrary::*)(uint8_t *, uint8_t *);
    for (Call call : {&FaceSensingLibrary::VFACE_GetDtVersion, &FaceSensingLibrary::VFACE_GetPtVersion,
                      &FaceSensingLibrary::VFACE_GetFrVersion}) {
        uint8_t major = 9, minor = 9;
        EXPECT_EQ((lib.*call)(&major, &minor), 0);
        EXPECT_EQ(major, 1);
        EXPECT_EQ(minor, 0);
        EXPECT_EQ((lib.*call)(nullptr, &minor), kFaceSensingBadArgument);
    }
}

TEST_F(FaceSensingContractTest, HandlesAreFreedOnlyByTheirOwnKindAndOnce)
{
    VFACEHandle detection = lib.VFACE_CreateDetection(0);
    VFACEHandle result = lib.VFACE_CreateDtResult();
    ASSERT_NE(detection, nullptr);
    EXPECT_EQ(lib.VFACE_CreateDetection(1), nullptr);  // only mode 0 exists
    EXPECT_EQ(lib.VFACE_DeleteDtResult(detection), kFaceSensingBadHandle);
    EXPECT_EQ(lib.VFACE_SetDtThreshold(result, 500), kFaceSensingBadHandle);
    EXPECT_EQ(lib.VFACE_DeleteDetection(detection), 0);
    EXPECT_EQ(lib.VFACE_DeleteDetection(detection), kFaceSensingBadHandle);
    EXPECT_EQ(lib.VFACE_SetDtThreshold(detection, 500), kFaceSensingBadHandle);
    EXPECT_EQ(lib.VFACE_DeleteDtResult(nullptr), kFaceSensingBadHandle);
    EXPECT_EQ(lib.VFACE_DeleteDtResult(result), 0);
}

TEST_F(FaceSensingContractTest, SettingsOutsideTheirRangesAreRefused)
{
    VFACEHandle d = lib.VFACE_CreateDetection(0);
    VFACEHandle p = lib.VFACE_CreatePointer();
    struct Case {
        const char *what;
        int32_t code;
        std::function<int32_t()> call;
    } cases[] = {
        {"size range 54-1536", 0, [&] { return lib.VFACE_SetDtFaceSizeRange(d, 54, 1536); }},
        {"size range min 0", kFaceSensingBadArgument, [&] { return lib.VFACE_SetDtFaceSizeRange(d, 0, 100); }},
        {"size range max below min", kFaceSensingBadArgument, [&] { return lib.VFACE_SetDtFaceSizeRange(d, 60, 59); }},
        {"direction 15", 0, [&] { return lib.VFACE_SetDtDetectDirection(d, 15); }},
        {"direction 0", kFaceSensingBadArgument, [&] { return lib.VFACE_SetDtDetectDirection(d, 0); }},
        {"direction 16", kFaceSensingBadArgument, [&] { return lib.VFACE_SetDtDetectDirection(d, 16); }},
        {"angle 1", 0, [&] { return lib.VFACE_SetDtDetectAngle(d, 1); }},
        {"angle 2", kFaceSensingBadArgument, [&] { return lib.VFACE_SetDtDetectAngle(d, 2); }},
        {"threshold 1000", 0, [&] { return lib.VFACE_SetDtThreshold(d, 1000); }},
        {"threshold 1001", kFaceSensingBadArgument, [&] { return lib.VFACE_SetDtThreshold(d, 1001); }},
        {"threshold -1", kFaceSensingBadArgument, [&] { return lib.VFACE_SetDtThreshold(d, -1); }},
        {"pose 3", 0, [&] { return lib.VFACE_SetDtPose(d, 3); }},
        {"pose 4", kFaceSensingBadArgument, [&] { return lib.VFACE_SetDtPose(d, 4); }},
        {"point mode 0", 0, [&] { return lib.VFACE_SetPtMode(p, 0); }},
        {"point mode 1", kFaceSensingBadArgument, [&] { return lib.VFACE_SetPtMode(p, 1); }},
        {"point mode on a detection", kFaceSensingBadHandle, [&] { return lib.VFACE_SetPtMode(d, 0); }},
    };
    for (const Case &c : cases)
        EXPECT_EQ(c.call(), c.code) << c.what;
    lib.VFACE_DeletePointer(p);
    lib.VFACE_DeleteDetection(d);
}

// More than 2^28 pixels is refused before the bitmap is read or anything is
// allocated for it: the bitmap given is one byte.
TEST_F(FaceSensingContractTest, BitmapsAboveTwoToTheTwentyEightPixelsAreRefused)
{
    VFACEHandle d = lib.VFACE_CreateDetection(0), r = lib.VFACE_CreateDtResult();
    VFACEHandle p = lib.VFACE_CreatePointer(), pr = lib.VFACE_CreatePtResult(), f = lib.VFACE_CreateFaceData();
    const uint8_t one = 0;
    EXPECT_EQ(lib.VFACE_Detection(d, &one, 1 << 14, (1 << 14) + 1, r), kFaceSensingImageTooLarge);
    EXPECT_EQ(lib.VFACE_Detection(d, &one, 65536, 4097, r), kFaceSensingImageTooLarge);
    EXPECT_EQ(lib.VFACE_Detection(d, &one, 0, 10, r), kFaceSensingBadArgument);
    EXPECT_EQ(lib.VFACE_Detection(d, &one, 10, -1, r), kFaceSensingBadArgument);
    EXPECT_EQ(lib.VFACE_Detection(d, nullptr, 10, 10, r), kFaceSensingBadArgument);
    int32_t count = -1;
    EXPECT_EQ(lib.VFACE_GetDtFaceCount(r, &count), 0);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(lib.VFACE_SetPtPosition(p, r, 0), kFaceSensingBadIndex);
    int32_t confidence = 600;
    EXPECT_EQ(lib.VFACE_Pointer(p, &one, 1, 1, pr, &confidence), kFaceSensingNotReady);
    EXPECT_EQ(lib.VFACE_SetFaceData(f, &one, 1, 1, pr), kFaceSensingNotReady);
    VFACEPoint points[kVFACEPointCount];
    int32_t confidences[kVFACEPointCount];
    EXPECT_EQ(lib.VFACE_GetPtPoint(pr, points, confidences), kFaceSensingNotReady);
    for (auto [h, del] : {std::pair{f, &FaceSensingLibrary::VFACE_DeleteFaceData},
                          {pr, &FaceSensingLibrary::VFACE_DeletePtResult}, {p, &FaceSensingLibrary::VFACE_DeletePointer},
                          {r, &FaceSensingLibrary::VFACE_DeleteDtResult}, {d, &FaceSensingLibrary::VFACE_DeleteDetection}})
        EXPECT_EQ((lib.*del)(h), 0);
}

TEST_F(FaceSensingContractTest, AnEvenGreyBitmapHasNoFaces)
{
    VFACEHandle d = lib.VFACE_CreateDetection(0), r = lib.VFACE_CreateDtResult();
    ASSERT_EQ(lib.VFACE_SetDtDetectDirection(d, 15), 0);
    ASSERT_EQ(lib.VFACE_SetDtDetectAngle(d, 1), 0);
    ASSERT_EQ(lib.VFACE_SetDtPose(d, 3), 0);
    std::vector<uint8_t> grey(320 * 240, 128);
    // Every turn, tilt and mirror of bitmaps smaller than any face too.
    for (auto [w, h] : {std::pair{320, 240}, {1, 1}, {3, 2}, {2, 300}}) {
        ASSERT_EQ(lib.VFACE_Detection(d, grey.data(), w, h, r), 0) << w << "x" << h;
        int32_t count = -1;
        EXPECT_EQ(lib.VFACE_GetDtFaceCount(r, &count), 0);
        EXPECT_EQ(count, 0) << w << "x" << h;
    }
    VFACEPoint a, b, c, e;
    int32_t confidence;
    EXPECT_EQ(lib.VFACE_GetDtCorner(r, 0, &a, &b, &c, &e, &confidence), kFaceSensingBadIndex);
    lib.VFACE_DeleteDtResult(r);
    lib.VFACE_DeleteDetection(d);
}

// Stored recognition data is outside input: wrong length, layout or version
// is refused with its code and leaves the handle empty.
TEST_F(FaceSensingContractTest, StoredDataOfWrongLengthOrVersionIsRefused)
{
    const std::vector<uint8_t> good = dataWithMatchingCells(49);
    ASSERT_EQ(good.size(), kFaceSensingDataSize);
    std::vector<uint8_t> badMagic = good, badGrid = good;
    badMagic[0] = 'X';
    badGrid[6] = 8;
    std::vector<uint8_t> longer = good;
    longer.push_back(0);
    struct Case {
        const char *what;
        std::vector<uint8_t> bytes;
        int32_t size;
        int32_t code;
    } cases[] = {
        {"as written", good, int32_t(good.size()), 0},
        {"one byte short", good, int32_t(good.size()) - 1, kFaceSensingBadDataLength},
        {"one byte long", longer, int32_t(longer.size()), kFaceSensingBadDataLength},
        {"header only", good, 8, kFaceSensingBadDataLength},
        {"shorter than the header", good, 3, kFaceSensingBadDataLength},
        {"negative size", good, -1, kFaceSensingBadDataLength},
        {"another magic", badMagic, int32_t(good.size()), kFaceSensingBadDataLength},
        {"another grid", badGrid, int32_t(good.size()), kFaceSensingBadDataLength},
        {"version 2", dataWithCellBins(std::vector<int>(49, 0), 2), int32_t(good.size()), kFaceSensingBadDataVersion},
        {"version 256", dataWithCellBins(std::vector<int>(49, 0), 256), int32_t(good.size()), kFaceSensingBadDataVersion},
    };
    VFACEHandle f = lib.VFACE_CreateFaceData();
    for (const Case &c : cases) {
        EXPECT_EQ(lib.VFACE_SetFaceDataBuffer(f, c.bytes.data(), c.size), c.code) << c.what;
        int32_t size = -1;
        EXPECT_EQ(lib.VFACE_GetFaceDataSize(f, &size), c.code ? kFaceSensingNotReady : 0) << c.what;
        if (!c.code) {
            EXPECT_EQ(size, int32_t(kFaceSensingDataSize));
        }
    }
    EXPECT_EQ(lib.VFACE_SetFaceDataBuffer(f, nullptr, 10), kFaceSensingBadArgument);
    lib.VFACE_DeleteFaceData(f);
}

TEST_F(FaceSensingContractTest, DataReadBackNeedsABufferOfItsSize)
{
    const std::vector<uint8_t> good = dataWithMatchingCells(10);
    VFACEHandle f = faceData(good);
    std::vector<uint8_t> out(good.size(), 0);
    EXPECT_EQ(lib.VFACE_GetFaceData(f, out.data(), int32_t(out.size()) - 1), kFaceSensingBadArgument);
    EXPECT_EQ(lib.VFACE_GetFaceData(f, out.data(), int32_t(out.size())), 0);
    EXPECT_EQ(out, good);
    lib.VFACE_DeleteFaceData(f);
}

// A new user takes the index equal to the user count, a new entry the index
// equal to the user's entry count; 1000 users of 10 entries at most.
TEST_F(FaceSensingContractTest, AlbumIndexesAndCapacities)
{
    EXPECT_EQ(lib.VFACE_CreateAlbum(1001, 10), nullptr);
    EXPECT_EQ(lib.VFACE_CreateAlbum(1000, 11), nullptr);
    EXPECT_EQ(lib.VFACE_CreateAlbum(0, 10), nullptr);
    VFACEHandle album = lib.VFACE_CreateAlbum(1000, 10);
    ASSERT_NE(album, nullptr);
    VFACEHandle f = faceData(dataWithMatchingCells(49));
    int32_t users = -1, entries = -1;
    EXPECT_EQ(lib.VFACE_QueryRegistUserNum(album, &users), 0);
    EXPECT_EQ(users, 0);
    EXPECT_EQ(lib.VFACE_RegistAlbum(album, f, 1, 0), kFaceSensingBadIndex);  // skips user 0
    EXPECT_EQ(lib.VFACE_RegistAlbum(album, f, 0, 1), kFaceSensingBadIndex);  // skips entry 0
    EXPECT_EQ(lib.VFACE_RegistAlbum(album, f, -1, 0), kFaceSensingBadIndex);
    for (int32_t entry = 0; entry < 10; ++entry)
        EXPECT_EQ(lib.VFACE_RegistAlbum(album, f, 0, entry), 0);
    EXPECT_EQ(lib.VFACE_RegistAlbum(album, f, 0, 10), kFaceSensingAlbumFull);  // 11th entry
    EXPECT_EQ(lib.VFACE_RegistAlbum(album, f, 0, 3), 0);                       // replaces
    EXPECT_EQ(lib.VFACE_QueryRegistUserDataNum(album, 0, &entries), 0);
    EXPECT_EQ(entries, 10);
    EXPECT_EQ(lib.VFACE_QueryRegistUserDataNum(album, 1, &entries), kFaceSensingBadIndex);
    for (int32_t user = 1; user < 1000; ++user)
        ASSERT_EQ(lib.VFACE_RegistAlbum(album, f, user, 0), 0);
    EXPECT_EQ(lib.VFACE_RegistAlbum(album, f, 1000, 0), kFaceSensingAlbumFull);  // 1001st user
    EXPECT_EQ(lib.VFACE_QueryRegistUserNum(album, &users), 0);
    EXPECT_EQ(users, 1000);
    VFACEHandle empty = lib.VFACE_CreateFaceData();
    EXPECT_EQ(lib.VFACE_RegistAlbum(album, empty, 0, 0), kFaceSensingNotReady);
    EXPECT_EQ(lib.VFACE_RegistAlbum(f, album, 0, 0), kFaceSensingBadHandle);
    lib.VFACE_DeleteFaceData(empty);
    lib.VFACE_DeleteFaceData(f);
    EXPECT_EQ(lib.VFACE_DeleteAlbum(album), 0);
}

// Similarity of these data is the fraction of matching cells (each cell one
// bin at 255), scored through the knots (0.5, 0), (0.69, 600), (0.725, 800),
// (1, 1000): 49/49 -> 1000; 35/49 = 0.7143 -> 600 + 200 x 0.0243/0.035 = 739;
// 30/49 = 0.6122 -> 600 x 0.1122/0.19 = 354; 20/49 -> 0. Users come back best
// first, at most the number asked.
TEST_F(FaceSensingContractTest, IdentifyRanksUsersByTheirBestEntry)
{
    VFACEHandle album = lib.VFACE_CreateAlbum(1000, 10);
    const int matching[] = {20, 35, 30};  // user 0, 1, 2
    std::vector<VFACEHandle> held;
    for (int32_t user = 0; user < 3; ++user) {
        held.push_back(faceData(dataWithMatchingCells(matching[user])));
        ASSERT_EQ(lib.VFACE_RegistAlbum(album, held.back(), user, 0), 0);
    }
    held.push_back(faceData(dataWithMatchingCells(49)));
    ASSERT_EQ(lib.VFACE_RegistAlbum(album, held.back(), 3, 0), 0);
    held.push_back(faceData(dataWithMatchingCells(0)));
    ASSERT_EQ(lib.VFACE_RegistAlbum(album, held.back(), 3, 1), 0);
    VFACEHandle probe = faceData(dataWithMatchingCells(49));
    int32_t users[8] = {}, scores[8] = {}, count = -1;
    ASSERT_EQ(lib.VFACE_Identify(album, probe, 8, users, scores, &count), 0);
    ASSERT_EQ(count, 4);
    EXPECT_EQ(std::vector<int32_t>(users, users + 4), (std::vector<int32_t>{3, 1, 2, 0}));
    EXPECT_EQ(std::vector<int32_t>(scores, scores + 4), (std::vector<int32_t>{1000, 739, 354, 0}));
    ASSERT_EQ(lib.VFACE_Identify(album, probe, 2, users, scores, &count), 0);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(lib.VFACE_Identify(album, probe, -1, users, scores, &count), kFaceSensingBadArgument);
    EXPECT_EQ(lib.VFACE_Identify(album, probe, 2, nullptr, scores, &count), kFaceSensingBadArgument);
    for (VFACEHandle h : held)
        lib.VFACE_DeleteFaceData(h);
    lib.VFACE_DeleteFaceData(probe);
    lib.VFACE_DeleteAlbum(album);
}

// A replaced entry is scored as its new data: the probe is the held data at
// half the strength (bins of 128 for 255), the same in every cell's
// direction, so 1000; the first data held matches in 20 of 49 cells, 0.
TEST_F(FaceSensingContractTest, AReplacedEntryScoresAsItsNewData)
{
    std::vector<uint8_t> weaker = dataWithMatchingCells(49);
    std::replace(weaker.begin() + 8, weaker.end(), uint8_t(255), uint8_t(128));
    VFACEHandle album = lib.VFACE_CreateAlbum(1, 1);
    VFACEHandle first = faceData(dataWithMatchingCells(20)), second = faceData(weaker);
    VFACEHandle probe = faceData(dataWithMatchingCells(49));
    int32_t user = -1, score = -1, count = 0;
    ASSERT_EQ(lib.VFACE_RegistAlbum(album, first, 0, 0), 0);
    ASSERT_EQ(lib.VFACE_Identify(album, probe, 1, &user, &score, &count), 0);
    EXPECT_EQ(score, 0);
    ASSERT_EQ(lib.VFACE_RegistAlbum(album, second, 0, 0), 0);
    ASSERT_EQ(lib.VFACE_Identify(album, probe, 1, &user, &score, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(score, 1000);
    for (VFACEHandle h : {first, second, probe})
        lib.VFACE_DeleteFaceData(h);
    lib.VFACE_DeleteAlbum(album);
}

// Data from outside may hold an empty cell (all bins 0), which the library's
// own data never has: the same data still scores 1000.
TEST_F(FaceSensingContractTest, IdenticalDataWithAnEmptyCellScoresAThousand)
{
    std::vector<uint8_t> bytes = dataWithMatchingCells(49);
    std::fill(bytes.begin() + 8, bytes.begin() + 8 + 59, 0);
    VFACEHandle album = lib.VFACE_CreateAlbum(1, 1);
    VFACEHandle held = faceData(bytes), probe = faceData(bytes);
    ASSERT_EQ(lib.VFACE_RegistAlbum(album, held, 0, 0), 0);
    int32_t user = -1, score = -1, count = 0;
    ASSERT_EQ(lib.VFACE_Identify(album, probe, 1, &user, &score, &count), 0);
    EXPECT_EQ(count, 1);
    EXPECT_EQ(score, 1000);
    lib.VFACE_DeleteFaceData(probe);
    lib.VFACE_DeleteFaceData(held);
    lib.VFACE_DeleteAlbum(album);
}

TEST(FaceSensingScoreTest, TheScoreMapIsMonotoneFromZeroToAThousand)
{
    int32_t last = -1;
    for (int i = 0; i <= 1000; ++i) {
        const int32_t score = FaceSensingScoreOfSimilarity(i / 1000.0);
        EXPECT_GE(score, last) << i;
        last = score;
    }
    EXPECT_EQ(FaceSensingScoreOfSimilarity(0.0), 0);
    EXPECT_EQ(FaceSensingScoreOfSimilarity(1.0), 1000);
}

// The engine made over the installed library gets all its handles and its
// detection settings accepted.
TEST(FaceSensingEngineTest, TheEngineSetsUpOverTheInstalledLibrary)
{
    FaceSensingInstall();
    EXPECT_EQ(&FaceVendor(), &FaceSensingShared());
    auto engine = makeRef<FaceRecognitionManager>();
    EXPECT_TRUE(engine->_createVFACEHandles());
    for (unsigned options : {1u, 17u, 33u})
        EXPECT_TRUE(engine->_setupForAdvancedDetectionWithMinDimension(54, 1536, options)) << options;
    FaceSetVendorLibrary(nullptr);
}

}  // namespace

namespace {

// An R, G, B source of 2 x 2 blocks: block (x, y) of grey level 40 x + 100 y,
// except block (3, 0) holding 10, 20, 30, 40 and block (2, 1) pure red.
CGImageRef rgbSource()
{
    std::vector<uint8_t> rgb(8 * 4 * 3);
    auto set = [&](size_t x, size_t y, uint8_t r, uint8_t g, uint8_t b) {
        uint8_t *p = &rgb[(y * 8 + x) * 3];
        p[0] = r, p[1] = g, p[2] = b;
    };
    for (size_t y = 0; y < 4; ++y)
        for (size_t x = 0; x < 8; ++x) {
            const uint8_t v = uint8_t(40 * (x / 2) + 100 * (y / 2));
            set(x, y, v, v, v);
        }
    const uint8_t mixed[4] = {10, 20, 30, 40};
    for (size_t i = 0; i < 4; ++i)
        set(6 + i % 2, i / 2, mixed[i], mixed[i], mixed[i]);
    for (size_t i = 0; i < 4; ++i)
        set(4 + i % 2, 2 + i / 2, 255, 0, 0);
    CGDataProviderRef provider = KRDataProviderCreateWithBytes(std::move(rgb));
    CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGImageRef image =
        CGImageCreate(8, 4, 8, 24, 24, space, kCGImageAlphaNone, provider, nullptr, false, kCGRenderingIntentDefault);
    CGColorSpaceRelease(space);
    CGDataProviderRelease(provider);
    return image;
}

// The detector's grey image through the installed toolkit: luma, then each
// grey pixel the mean of the 2 x 2 block it covers: 25 for 10/20/30/40, 76 for
// pure red (0.299 x 255).
TEST(FaceSensingGrayTest, TheDetectorsGreyImageAveragesLumaOverEachPixelsArea)
{
    auto engine = makeRef<FaceRecognitionManager>();
    CGImageRef source = rgbSource();
    ASSERT_NE(source, nullptr);
    FaceSetGrayScaler(nullptr);
    EXPECT_EQ(engine->_fastMakeGrayCGImageOfMaxDimensionUsingCI(4, source, nullptr), nullptr);
    FaceSensingInstall();
    Ref<NSData> raw;
    CGImageRef grey = engine->_fastMakeGrayCGImageOfMaxDimensionUsingCI(4, source, &raw);
    ASSERT_NE(grey, nullptr);
    EXPECT_EQ(CGImageGetWidth(grey), 4u);
    EXPECT_EQ(CGImageGetHeight(grey), 2u);
    ASSERT_TRUE(raw);
    EXPECT_EQ(std::vector<uint8_t>(raw->bytes(), raw->bytes() + raw->length()),
              (std::vector<uint8_t>{0, 40, 80, 25, 100, 140, 76, 220}));
    CGImageRelease(grey);
    grey = engine->_fastMakeGrayCGImageOfMaxDimensionUsingCI(2048, source, nullptr);  // never enlarged
    EXPECT_EQ(CGImageGetWidth(grey), 8u);
    CGImageRelease(grey);
    CGImageRelease(source);
    FaceSetGrayScaler(nullptr);
    FaceSetVendorLibrary(nullptr);
}

}  // namespace

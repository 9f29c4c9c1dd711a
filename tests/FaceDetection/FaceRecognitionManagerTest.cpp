// The face engine's own state over a recording fake vendor library.
#include "FaceDetection/FaceRecognitionManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class RecordingVendor : public FaceVendorLibrary {
public:
    VFACEHandle make(const char *what)
    {
        calls.push_back(what);
        return failAt == what ? nullptr : reinterpret_cast<VFACEHandle>(calls.size());
    }
    int32_t did(std::string what)
    {
        calls.push_back(what);
        return what.rfind(failAt, 0) == 0 ? 7 : 0;
    }
    VFACEHandle VFACE_CreateDetection(int32_t mode) override { return make(mode == 0 ? "CreateDetection" : "?"); }
    VFACEHandle VFACE_CreateDtResult() override { return make("CreateDtResult"); }
    VFACEHandle VFACE_CreatePointer() override { return make("CreatePointer"); }
    VFACEHandle VFACE_CreatePtResult() override { return make("CreatePtResult"); }
    VFACEHandle VFACE_CreateFaceData() override { return make("CreateFaceData"); }
    int32_t VFACE_DeleteFaceData(VFACEHandle) override { return did("DeleteFaceData"); }
    int32_t VFACE_DeletePtResult(VFACEHandle) override { return did("DeletePtResult"); }
    int32_t VFACE_DeletePointer(VFACEHandle) override { return did("DeletePointer"); }
    int32_t VFACE_DeleteDtResult(VFACEHandle) override { return did("DeleteDtResult"); }
    int32_t VFACE_DeleteDetection(VFACEHandle) override { return did("DeleteDetection"); }
    int32_t VFACE_SetDtFaceSizeRange(VFACEHandle, int32_t a, int32_t b) override
    {
        return did("SizeRange " + std::to_string(a) + " " + std::to_string(b));
    }
    int32_t VFACE_SetDtDetectDirection(VFACEHandle, int32_t d) override { return did("Direction " + std::to_string(d)); }
    int32_t VFACE_SetDtDetectAngle(VFACEHandle, int32_t a) override { return did("Angle " + std::to_string(a)); }
    int32_t VFACE_SetDtThreshold(VFACEHandle, int32_t t) override { return did("Threshold " + std::to_string(t)); }
    int32_t VFACE_SetDtPose(VFACEHandle, int32_t p) override { return did("Pose " + std::to_string(p)); }
    int32_t VFACE_SetPtMode(VFACEHandle, int32_t m) override { return did("PtMode " + std::to_string(m)); }
    std::vector<std::string> calls;
    std::string failAt = "none";
};

class FaceRecognitionManagerTest : public ::testing::Test {
protected:
    void SetUp() override { FaceSetVendorLibrary(&mVendor); }
    void TearDown() override { FaceSetVendorLibrary(nullptr); }
    RecordingVendor mVendor;
};

using Calls = std::vector<std::string>;

} // namespace

TEST_F(FaceRecognitionManagerTest, HandlesAreMadeInOrderAndFreedFaceDataFirst)
{
    {
        auto engine = makeRef<FaceRecognitionManager>();
        EXPECT_EQ(engine->detectionThreshold(), 500);
        EXPECT_EQ(engine->maxCorrelatedFacesPerPerson(), 250u);
        EXPECT_EQ(engine->similarFacesTestThreshold(), 400);
    }
    EXPECT_EQ(mVendor.calls, (Calls{"CreateDetection", "CreateDtResult", "CreatePointer", "CreatePtResult",
                                    "CreateFaceData", "DeleteFaceData", "DeletePtResult", "DeletePointer",
                                    "DeleteDtResult", "DeleteDetection"}));
}

TEST_F(FaceRecognitionManagerTest, AFailedHandleStopsTheMakingAndIsLogged)
{
    mVendor.failAt = "CreatePointer";
    testing::internal::CaptureStdout();
    { makeRef<FaceRecognitionManager>(); }
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(out, "Face\t\tDetecting\t3\tVFACE_CreatePointer() failed\n");
    EXPECT_EQ(mVendor.calls, (Calls{"CreateDetection", "CreateDtResult", "CreatePointer", "DeleteDtResult",
                                    "DeleteDetection"}));
}

TEST_F(FaceRecognitionManagerTest, DetectionSetUpFollowsTheOptionsAndStopsAtTheFirstFailure)
{
    auto engine = makeRef<FaceRecognitionManager>();
    mVendor.calls.clear();
    EXPECT_TRUE(engine->_setupForAdvancedDetectionWithMinDimension(20.9f, 2048.5f, 17));
    EXPECT_EQ(mVendor.calls, (Calls{"SizeRange 20 2048", "Direction 15", "Angle 1", "Threshold 500", "Pose 3",
                                    "PtMode 0"}));
    mVendor.calls.clear();
    mVendor.failAt = "Threshold";
    testing::internal::CaptureStdout();
    EXPECT_FALSE(engine->_setupForAdvancedDetectionWithMinDimension(20, 2048, 1));
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Face\t\tDetecting\t3\tVFACE_SetDtThreshold() failed with 7\n");
    EXPECT_EQ(mVendor.calls, (Calls{"SizeRange 20 2048", "Direction 15", "Angle 0", "Threshold 500"}));
}

namespace {

// A grey source of `cols` x `rows` blocks of `side` pixels, block (x, y)
// holding side + 60 x + 25 y.
CGImageRef blockSource(size_t cols, size_t rows, size_t side)
{
    std::vector<uint8_t> bytes(cols * side * rows * side);
    const size_t width = cols * side;
    for (size_t y = 0; y < rows * side; ++y)
        for (size_t x = 0; x < width; ++x)
            bytes[y * width + x] = uint8_t(side + 60 * (x / side) + 25 * (y / side));
    CGDataProviderRef provider = KRDataProviderCreateWithBytes(std::move(bytes));
    CGColorSpaceRef grey = CGColorSpaceCreateDeviceGray();
    CGImageRef image = CGImageCreate(width, rows * side, 8, 8, width, grey, kCGImageAlphaNone, provider, nullptr, false,
                                     kCGRenderingIntentDefault);
    CGColorSpaceRelease(grey);
    CGDataProviderRelease(provider);
    return image;
}

// The grey surface: nearest pixel at the scaled size, rows top first, the
// bytes handed out; the surface reused for a second source of the same size
// shows that source alone; a larger maximum never enlarges.
TEST(FaceGrayImageTest, TheReusableGreySurfaceDrawsEachSourceAtItsScaledSize)
{
    auto engine = makeRef<FaceRecognitionManager>();
    EXPECT_EQ(engine->_fastMakeGrayCGImageOfMaxDimensionUsingCG(64, nullptr, nullptr), nullptr);
    for (size_t side : {2u, 3u}) {
        CGImageRef source = blockSource(4, 2, side);
        Ref<NSData> raw;
        CGImageRef grey = engine->_fastMakeGrayCGImageOfMaxDimensionUsingCG(4, source, &raw);
        ASSERT_NE(grey, nullptr);
        EXPECT_EQ(CGImageGetWidth(grey), 4u);
        EXPECT_EQ(CGImageGetHeight(grey), 2u);
        ASSERT_TRUE(raw);
        ASSERT_EQ(raw->length(), 8u);
        const uint8_t *bytes = static_cast<const uint8_t *>(raw->bytes());
        for (size_t y = 0; y < 2; ++y)
            for (size_t x = 0; x < 4; ++x)
                EXPECT_EQ(bytes[y * 4 + x], side + 60 * x + 25 * y) << side << " " << x << "," << y;
        CGImageRelease(grey);
        grey = engine->_fastMakeGrayCGImageOfMaxDimensionUsingCG(100, source, nullptr);
        EXPECT_EQ(CGImageGetWidth(grey), 4 * side);  // both sides below 100: kept
        CGImageRelease(grey);
        CGImageRelease(source);
    }
}

}  // namespace

#include "platform/Foundation/NSFileManager.h"

#include <fstream>
#include <iterator>

namespace {

// The JPEG's first quantisation table entry: the standard luminance table's
// 16 scaled for quality 60 (scale 200 - 2 x 60 = 80 %: (16 x 80 + 50) / 100 = 13).
int firstQuantisationValue(const std::vector<uint8_t> &jpeg)
{
    for (size_t i = 2; i + 5 < jpeg.size(); ++i)
        if (jpeg[i] == 0xFF && jpeg[i + 1] == 0xDB)
            return jpeg[i + 5];
    return -1;
}

TEST(FaceJPEGTest, TheImageIsWrittenAtQualitySixtyAndFailuresAnswerNo)
{
    const Ref<NSString> folder = KRCreatePrivateTemporaryDirectory("face-jpeg-"_ns);
    const Ref<NSString> path = folder->stringByAppendingPathComponent("photo12_face2.jpg"_ns);
    CGImageRef image = blockSource(8, 8, 4);
    EXPECT_FALSE(FaceRecognitionManager::saveCGImage(nullptr, path));
    EXPECT_FALSE(FaceRecognitionManager::saveCGImage(image, nullptr));
    EXPECT_FALSE(FaceRecognitionManager::saveCGImage(image, folder->stringByAppendingPathComponent("none/x.jpg"_ns)));
    ASSERT_TRUE(FaceRecognitionManager::saveCGImage(image, path));
    std::ifstream in(kr::toStdString(path), std::ios::binary);
    const std::vector<uint8_t> jpeg((std::istreambuf_iterator<char>(in)), {});
    ASSERT_GE(jpeg.size(), 4u);
    EXPECT_EQ(jpeg[0], 0xFF);
    EXPECT_EQ(jpeg[1], 0xD8);
    EXPECT_EQ(firstQuantisationValue(jpeg), 13);
    CGImageRef back = KRImageCreateWithContentsOfFile(kr::toStdString(path).c_str());
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(CGImageGetWidth(back), 32u);
    EXPECT_EQ(CGImageGetHeight(back), 32u);
    CGImageRelease(back);
    CGImageRelease(image);
    NSFileManager::defaultManager()->removeItemAtPath(folder, nullptr);
}

}  // namespace

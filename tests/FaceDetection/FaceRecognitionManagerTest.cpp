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

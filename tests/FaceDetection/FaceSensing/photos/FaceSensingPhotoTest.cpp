// The face library on real photos of the face test set, which
// tools/make-face-testset makes in the build folder the first time a test
// needs it. Boxes below were marked by hand on the photos (pixels).
#include "FaceDetection/FaceSensing/FaceSensing.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace {

std::string testSetFolder() { return std::string(KR_BINARY_DIR) + "/face-testset"; }

class FaceSensingPhotoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        const std::string command = std::string(KR_SOURCE_DIR) + "/tools/make-face-testset " + testSetFolder();
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
    }

    FaceSensingLibrary lib;

    static cv::Mat grey(const char *name)
    {
        cv::Mat image = cv::imread(testSetFolder() + "/images/" + name, cv::IMREAD_GRAYSCALE);
        EXPECT_FALSE(image.empty()) << name;
        return image;
    }

    struct Found {
        VFACEPoint corners[4];
        int32_t confidence;
    };

    std::vector<Found> detect(const cv::Mat &image, int32_t direction = 1, int32_t angle = 0)
    {
        VFACEHandle d = lib.VFACE_CreateDetection(0), r = lib.VFACE_CreateDtResult();
        EXPECT_EQ(lib.VFACE_SetDtFaceSizeRange(d, 24, 2048), 0);
        EXPECT_EQ(lib.VFACE_SetDtDetectDirection(d, direction), 0);
        EXPECT_EQ(lib.VFACE_SetDtDetectAngle(d, angle), 0);
        EXPECT_EQ(lib.VFACE_SetDtThreshold(d, 500), 0);
        EXPECT_EQ(lib.VFACE_SetDtPose(d, 3), 0);
        EXPECT_EQ(lib.VFACE_Detection(d, image.data, image.cols, image.rows, r), 0);
        int32_t count = 0;
        EXPECT_EQ(lib.VFACE_GetDtFaceCount(r, &count), 0);
        std::vector<Found> faces(size_t(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i) {
            Found &f = faces[size_t(i)];
            EXPECT_EQ(lib.VFACE_GetDtCorner(r, i, &f.corners[0], &f.corners[1], &f.corners[2], &f.corners[3],
                                            &f.confidence), 0);
        }
        lib.VFACE_DeleteDtResult(r);
        lib.VFACE_DeleteDetection(d);
        return faces;
    }
};

cv::Rect2f boundsOf(const VFACEPoint (&c)[4])
{
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f;
    for (const VFACEPoint &p : c) {
        x0 = std::min(x0, float(p.x));
        y0 = std::min(y0, float(p.y));
        x1 = std::max(x1, float(p.x));
        y1 = std::max(y1, float(p.y));
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

double iou(const cv::Rect2f &a, const cv::Rect2f &b)
{
    const double both = (a & b).area();
    return both / (a.area() + b.area() - both);
}

// Hand-marked boxes of the held-out photos.
const struct Truth {
    const char *photo;
    cv::Rect2f face;
} kTruths[] = {
    {"messi5.jpg", {226, 92, 38, 44}},
};

TEST_F(FaceSensingPhotoTest, TheHandMarkedFacesAreFound)
{
    for (const Truth &t : kTruths) {
        const std::vector<Found> faces = detect(grey(t.photo));
        double best = 0;
        std::string seen;
        for (const Found &f : faces) {
            const cv::Rect2f b = boundsOf(f.corners);
            best = std::max(best, iou(b, t.face));
            seen += " (" + std::to_string(int(b.x)) + "," + std::to_string(int(b.y)) + " " + std::to_string(int(b.width)) +
                    "x" + std::to_string(int(b.height)) + " c" + std::to_string(f.confidence) + ")";
        }
        EXPECT_GE(best, 0.4) << t.photo << " found" << seen;
    }
}

}  // namespace

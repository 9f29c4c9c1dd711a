// Detection with the toolkit's threads on: the passes run side by side and
// find what they find one after another, on drawn faces (no photos needed).
#include "FaceDetection/FaceSensing/FaceSensing.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <random>
#include <vector>

namespace {

constexpr int kFace = 160;  // side of the square a drawn face sits in

// A face-like pattern the frontal cascade answers to: a light oval, dark
// eyes under brows, a nose line and a dark mouth.
cv::Mat drawnFace()
{
    cv::Mat face(kFace, kFace, CV_8U, cv::Scalar(90));
    const cv::Point c(kFace / 2, kFace / 2);
    cv::ellipse(face, c, cv::Size(40, 52), 0, 0, 360, cv::Scalar(180), -1);
    cv::ellipse(face, c + cv::Point(-16, -12), cv::Size(9, 5), 0, 0, 360, cv::Scalar(40), -1);
    cv::ellipse(face, c + cv::Point(16, -12), cv::Size(9, 5), 0, 0, 360, cv::Scalar(40), -1);
    cv::line(face, c + cv::Point(-26, -24), c + cv::Point(-6, -24), cv::Scalar(60), 3);
    cv::line(face, c + cv::Point(6, -24), c + cv::Point(26, -24), cv::Scalar(60), 3);
    cv::line(face, c + cv::Point(0, -8), c + cv::Point(0, 10), cv::Scalar(130), 3);
    cv::ellipse(face, c + cv::Point(0, 24), cv::Size(14, 4), 0, 0, 360, cv::Scalar(70), -1);
    return face;
}

// A textured 480 x 360 bitmap with an upright face at (40, 40) and one
// turned a quarter clockwise at (280, 160), each in a kFace square, shrunk
// to half (the passes of a small bitmap take little time).
cv::Mat bitmap()
{
    cv::Mat grey(360, 480, CV_8U);
    std::mt19937 random(5);
    for (int y = 0; y < grey.rows; ++y)
        for (int x = 0; x < grey.cols; ++x)
            grey.at<uint8_t>(y, x) = uint8_t(100 + 40 * std::sin(y * 0.3) * std::cos(x * 0.2) + random() % 30);
    const cv::Mat face = drawnFace();
    face.copyTo(grey(cv::Rect(40, 40, kFace, kFace)));
    cv::Mat turned;
    cv::rotate(face, turned, cv::ROTATE_90_CLOCKWISE);
    turned.copyTo(grey(cv::Rect(280, 160, kFace, kFace)));
    cv::GaussianBlur(grey, grey, cv::Size(3, 3), 0);
    cv::Mat half;
    cv::resize(grey, half, cv::Size(), 0.5, 0.5, cv::INTER_AREA);
    return half;
}

// Corners and confidence of each face found, in the library's order.
using Found = std::vector<std::array<int32_t, 9>>;

Found detect(FaceSensingLibrary &lib, VFACEHandle d, const cv::Mat &grey)
{
    VFACEHandle r = lib.VFACE_CreateDtResult();
    EXPECT_EQ(lib.VFACE_Detection(d, grey.data, grey.cols, grey.rows, r), 0);
    int32_t count = 0;
    EXPECT_EQ(lib.VFACE_GetDtFaceCount(r, &count), 0);
    Found out;
    for (int32_t i = 0; i < count; ++i) {
        VFACEPoint a, b, c, e;
        int32_t confidence = 0;
        EXPECT_EQ(lib.VFACE_GetDtCorner(r, i, &a, &b, &c, &e, &confidence), 0);
        out.push_back({a.x, a.y, b.x, b.y, c.x, c.y, e.x, e.y, confidence});
    }
    lib.VFACE_DeleteDtResult(r);
    return out;
}

// True when some face found has its corners' middle, at the drawing's
// scale, within a quarter face of the point.
bool foundAt(const Found &found, cv::Point2f centre)
{
    for (const auto &f : found) {
        const cv::Point2f middle((f[0] + f[2] + f[4] + f[6]) / 2.f, (f[1] + f[3] + f[5] + f[7]) / 2.f);
        if (cv::norm(middle - centre) < kFace / 4.f)
            return true;
    }
    return false;
}

class FaceSensingThreadTest : public ::testing::TestWithParam<int> {
protected:
    void TearDown() override { cv::setNumThreads(mThreads); }
    const int mThreads = cv::getNumThreads();
};

// Every turn and the profile cascade (six passes), and with the widened
// angle their tilted copies (eighteen): the same faces, corners and
// confidences with the passes side by side as one after another, on a
// handle's first detection with threads (copies loaded) and its next.
TEST_P(FaceSensingThreadTest, PassesSideBySideFindWhatTheyFindOneAfterAnother)
{
    FaceSensingLibrary lib;
    VFACEHandle d = lib.VFACE_CreateDetection(0);
    ASSERT_EQ(lib.VFACE_SetDtDetectDirection(d, 15), 0);
    ASSERT_EQ(lib.VFACE_SetDtDetectAngle(d, GetParam()), 0);
    ASSERT_EQ(lib.VFACE_SetDtPose(d, 3), 0);
    ASSERT_EQ(lib.VFACE_SetDtThreshold(d, 0), 0);
    cv::setNumThreads(1);  // the drawing too: no thread but the library's own
    const cv::Mat grey = bitmap();
    const Found oneAfterAnother = detect(lib, d, grey);
    EXPECT_TRUE(foundAt(oneAfterAnother, {40 + kFace / 2.f, 40 + kFace / 2.f}));
    EXPECT_TRUE(foundAt(oneAfterAnother, {280 + kFace / 2.f, 160 + kFace / 2.f}));
    cv::setNumThreads(4);
    EXPECT_EQ(detect(lib, d, grey), oneAfterAnother);
    EXPECT_EQ(detect(lib, d, grey), oneAfterAnother);
    cv::setNumThreads(1);
    EXPECT_EQ(detect(lib, d, grey), oneAfterAnother);
    lib.VFACE_DeleteDetection(d);
}

INSTANTIATE_TEST_SUITE_P(Angles, FaceSensingThreadTest, ::testing::Values(0, 1));

}  // namespace

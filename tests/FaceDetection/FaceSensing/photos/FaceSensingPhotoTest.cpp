// The face library on real photos of the face test set, which
// tools/make-face-testset makes in the build folder the first time a test
// needs it. Boxes below were marked by hand on the photos (pixels).
#include "FaceDetection/FaceSensing/FaceSensing.h"
#include "FaceDetection/FaceSensing/FaceSensingParts.h"
#include "tests/FaceDetection/FaceSensing/photos/FaceTestSet.h"

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

namespace {

class FaceSensingPhotoTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        // A few threads a test: ctest runs several of these at once.
        cv::setNumThreads(4);
        ASSERT_TRUE(facetestset::ensure()) << "tools/make-face-testset could not make " << facetestset::folder();
    }

    FaceSensingLibrary lib;

    // The recognition data of the most confident face of the image; empty when
    // no face is found.
    std::vector<uint8_t> faceDataOf(const cv::Mat &grey)
    {
        VFACEHandle d = lib.VFACE_CreateDetection(0), r = lib.VFACE_CreateDtResult();
        VFACEHandle p = lib.VFACE_CreatePointer(), pr = lib.VFACE_CreatePtResult(), f = lib.VFACE_CreateFaceData();
        lib.VFACE_SetDtFaceSizeRange(d, 54, 2048);
        lib.VFACE_SetDtThreshold(d, 500);
        std::vector<uint8_t> bytes;
        int32_t count = 0, best = -1, bestConfidence = -1;
        if (lib.VFACE_Detection(d, grey.data, grey.cols, grey.rows, r) == 0 && lib.VFACE_GetDtFaceCount(r, &count) == 0)
            for (int32_t i = 0; i < count; ++i) {
                VFACEPoint c[4];
                int32_t confidence = 0;
                lib.VFACE_GetDtCorner(r, i, &c[0], &c[1], &c[2], &c[3], &confidence);
                if (confidence > bestConfidence) {
                    best = i;
                    bestConfidence = confidence;
                }
            }
        int32_t size = 0;
        if (best >= 0 && lib.VFACE_SetPtPosition(p, r, best) == 0 &&
            lib.VFACE_Pointer(p, grey.data, grey.cols, grey.rows, pr, &bestConfidence) == 0 &&
            lib.VFACE_SetFaceData(f, grey.data, grey.cols, grey.rows, pr) == 0 && lib.VFACE_GetFaceDataSize(f, &size) == 0) {
            bytes.resize(size_t(size));
            lib.VFACE_GetFaceData(f, bytes.data(), size);
        }
        lib.VFACE_DeleteFaceData(f);
        lib.VFACE_DeletePtResult(pr);
        lib.VFACE_DeletePointer(p);
        lib.VFACE_DeleteDtResult(r);
        lib.VFACE_DeleteDetection(d);
        return bytes;
    }

    struct Found {
        VFACEPoint corners[4];
        int32_t confidence;
        VFACEPoint points[kVFACEPointCount];
        int32_t pointConfidences[kVFACEPointCount];
    };

public:
    // Detection as the engine sets it up: sizes from 4 % of the shorter side
    // (20 at least) to 1536, all four turns, profiles, threshold 500.
    std::vector<Found> detectLikeTheEngine(const cv::Mat &grey, int32_t angle)
    {
        return detect(grey, 15, angle, 500, std::max(20, int32_t(0.04 * std::min(grey.cols, grey.rows))), 1536);
    }

protected:
    std::vector<Found> detect(const cv::Mat &image, int32_t direction = 1, int32_t angle = 0, int32_t threshold = 500,
                              int32_t minSize = 24, int32_t maxSize = 2048)
    {
        VFACEHandle d = lib.VFACE_CreateDetection(0), r = lib.VFACE_CreateDtResult();
        VFACEHandle p = lib.VFACE_CreatePointer(), pr = lib.VFACE_CreatePtResult();
        EXPECT_EQ(lib.VFACE_SetDtFaceSizeRange(d, minSize, maxSize), 0);
        EXPECT_EQ(lib.VFACE_SetDtDetectDirection(d, direction), 0);
        EXPECT_EQ(lib.VFACE_SetDtDetectAngle(d, angle), 0);
        EXPECT_EQ(lib.VFACE_SetDtThreshold(d, threshold), 0);
        EXPECT_EQ(lib.VFACE_SetDtPose(d, 3), 0);
        EXPECT_EQ(lib.VFACE_Detection(d, image.data, image.cols, image.rows, r), 0);
        int32_t count = 0;
        EXPECT_EQ(lib.VFACE_GetDtFaceCount(r, &count), 0);
        std::vector<Found> faces(size_t(std::max(count, 0)));
        for (int32_t i = 0; i < count; ++i) {
            Found &f = faces[size_t(i)];
            EXPECT_EQ(lib.VFACE_GetDtCorner(r, i, &f.corners[0], &f.corners[1], &f.corners[2], &f.corners[3],
                                            &f.confidence), 0);
            int32_t confidence = f.confidence;
            EXPECT_EQ(lib.VFACE_SetPtPosition(p, r, i), 0);
            EXPECT_EQ(lib.VFACE_Pointer(p, image.data, image.cols, image.rows, pr, &confidence), 0);
            EXPECT_EQ(lib.VFACE_GetPtPoint(pr, f.points, f.pointConfidences), 0);
        }
        lib.VFACE_DeletePtResult(pr);
        lib.VFACE_DeletePointer(p);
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


cv::Mat greyOf(const cv::Mat &colour)
{
    cv::Mat grey;
    cv::cvtColor(colour, grey, cv::COLOR_BGR2GRAY);
    return grey;
}

std::vector<cv::Mat> heldOutFaces()
{
    const std::vector<cv::Mat> all = facetestset::crops();
    return {all.begin() + 50, all.begin() + 100};
}

// How many truth faces of held-out composites are found (IoU >= 0.4), how
// many of those have every corner within 0.05 of the image's longer side of
// the truth's corner (the face's own frame), and how many have points 0 and 1
// (the eyes) in the upper half of the face's box.
struct Outcome {
    int truths = 0, found = 0, cornersClose = 0, eyesHigh = 0;
};

class FaceSensingHeldOutTest : public FaceSensingPhotoTest {
public:
    using FaceSensingPhotoTest::detectLikeTheEngine;

protected:
    const Found *match(const std::vector<Found> &kept, const facetestset::Corners &truth)
    {
        const Found *best = nullptr;
        double bestIou = 0.4;
        for (const Found &f : kept)
            if (double v = facetestset::iou(boundsOf(f.corners), facetestset::bounds(truth)); v >= bestIou) {
                best = &f;
                bestIou = v;
            }
        return best;
    }

    // Points 0 and 1 (the eyes) in the upper half of the face's box, in the
    // face's own frame.
    static bool eyesInUpperHalf(const Found &face)
    {
        const cv::Point2f tl(float(face.corners[0].x), float(face.corners[0].y));
        const cv::Point2f across = cv::Point2f(float(face.corners[1].x), float(face.corners[1].y)) - tl;
        const cv::Point2f down = cv::Point2f(float(face.corners[2].x), float(face.corners[2].y)) - tl;
        for (int i = 0; i < 2; ++i) {
            const cv::Point2f p = cv::Point2f(float(face.points[i].x), float(face.points[i].y)) - tl;
            const double u = p.dot(across) / across.dot(across), v = p.dot(down) / down.dot(down);
            if (u < 0 || u > 1 || v < 0 || v > 0.5)
                return false;
        }
        return true;
    }

    Outcome run(int quarters, double tilt, int32_t angle, unsigned seed)
    {
        const std::vector<cv::Mat> faces = heldOutFaces();
        Outcome out;
        for (size_t b = 0; b < facetestset::kHeldOutBackgrounds.size(); ++b) {
            const double turn = tilt == 0 ? 0 : (b % 2 ? tilt : -tilt);
            const auto c = facetestset::composite(facetestset::kHeldOutBackgrounds[b], faces, unsigned(seed + 10 * b),
                                                  quarters, turn);
            const cv::Mat grey = greyOf(c.colour);
            const auto kept = detectLikeTheEngine(grey, angle);
            const float unit = float(std::max(grey.cols, grey.rows));
            for (const auto &truth : c.faces) {
                ++out.truths;
                const Found *best = match(kept, truth);
                if (!best)
                    continue;
                ++out.found;
                bool close = true;
                for (size_t k = 0; k < 4; ++k)
                    close = close && cv::norm(cv::Point2f(float(best->corners[k].x), float(best->corners[k].y)) -
                                              truth[k]) <= 0.05 * unit;
                out.cornersClose += close;
                out.eyesHigh += eyesInUpperHalf(*best);
            }
        }
        return out;
    }
};

class FaceSensingQuarterTurnTest : public FaceSensingHeldOutTest, public ::testing::WithParamInterface<int> {};

TEST_P(FaceSensingQuarterTurnTest, NineInTenHeldOutFacesAreFoundWithTheirCorners)
{
    const Outcome o = run(GetParam(), 0, 0, 7000 + unsigned(GetParam()));
    std::printf("quarter turns %d: %d of %d found\n", GetParam(), o.found, o.truths);
    EXPECT_GE(10 * o.found, 9 * o.truths) << o.found << " of " << o.truths;
    EXPECT_EQ(o.cornersClose, o.found);
    EXPECT_EQ(o.eyesHigh, o.found);
}

INSTANTIATE_TEST_SUITE_P(Turns, FaceSensingQuarterTurnTest, ::testing::Values(0, 1, 2, 3));

// Faces tilted by 15 degrees either way: seven in ten without the widened
// angle, nine in ten with it.
// The passes side by side (the suite's four threads) find the faces, corners
// and confidences they find one after another, in the same order.
TEST_F(FaceSensingHeldOutTest, ThreadsFindWhatOneThreadFinds)
{
    const std::vector<cv::Mat> faces = heldOutFaces();
    for (int quarters = 0; quarters < 4; ++quarters) {
        const auto c = facetestset::composite(facetestset::kHeldOutBackgrounds[size_t(quarters)], faces,
                                              unsigned(7 + quarters), quarters, 0);
        const cv::Mat grey = greyOf(c.colour);
        cv::setNumThreads(1);
        const std::vector<Found> one = detectLikeTheEngine(grey, 0);
        cv::setNumThreads(4);
        const std::vector<Found> four = detectLikeTheEngine(grey, 0);
        EXPECT_FALSE(one.empty()) << quarters;
        ASSERT_EQ(four.size(), one.size()) << quarters;
        for (size_t i = 0; i < one.size(); ++i) {
            EXPECT_EQ(four[i].confidence, one[i].confidence) << quarters << " " << i;
            for (size_t k = 0; k < 4; ++k)
                EXPECT_TRUE(four[i].corners[k].x == one[i].corners[k].x && four[i].corners[k].y == one[i].corners[k].y)
                    << quarters << " " << i << " " << k;
        }
    }
}

TEST_F(FaceSensingHeldOutTest, SevenInTenTiltedFacesAreFound)
{
    const Outcome o = run(0, 15, 0, 8000);
    std::printf("tilted: %d of %d found\n", o.found, o.truths);
    EXPECT_GE(10 * o.found, 7 * o.truths) << o.found << " of " << o.truths;
}

TEST_F(FaceSensingHeldOutTest, NineInTenTiltedFacesAreFoundWithTheWidenedAngle)
{
    const Outcome o = run(0, 15, 1, 8000);
    std::printf("tilted, widened angle: %d of %d found\n", o.found, o.truths);
    EXPECT_GE(10 * o.found, 9 * o.truths) << o.found << " of " << o.truths;
    EXPECT_EQ(o.eyesHigh, o.found);
}

// The faces kept on plain backgrounds scaled to 2048 wide, and their pixels.
std::pair<std::vector<int32_t>, double> keptOnBackgrounds(FaceSensingHeldOutTest &test,
                                                          const std::vector<std::string> &names)
{
    std::vector<int32_t> kept;
    double pixels = 0;
    for (const std::string &name : names) {
        cv::Mat page = facetestset::image(name);
        EXPECT_FALSE(page.empty()) << name;
        cv::resize(page, page, cv::Size(2048, page.rows * 2048 / page.cols), 0, 0, cv::INTER_CUBIC);
        const cv::Mat grey = greyOf(facetestset::jpegRoundTrip(page, 90));
        pixels += double(grey.total());
        for (const auto &f : test.detectLikeTheEngine(grey, 0))
            kept.push_back(f.confidence);
    }
    return {kept, pixels};
}

// The ten plain held-out backgrounds (about 33 Mpx together) keep three
// faces at most.
TEST_F(FaceSensingHeldOutTest, PlainBackgroundsKeepAtMostThreeFaces)
{
    const auto [kept, pixels] = keptOnBackgrounds(*this, facetestset::kHeldOutBackgrounds);
    std::printf("held-out backgrounds %.1f Mpx keep %zu\n", pixels / 1e6, kept.size());
    EXPECT_GT(pixels, 30e6);
    EXPECT_LE(kept.size(), 3u);
}

TEST_F(FaceSensingHeldOutTest, DISABLED_DevBackgroundsReport)
{
    const auto [kept, pixels] = keptOnBackgrounds(*this, facetestset::kDevBackgrounds);
    std::printf("dev backgrounds %.1f Mpx keep %zu:", pixels / 1e6, kept.size());
    for (int32_t c : kept)
        std::printf(" %d", c);
    std::printf("\n");
}

// Boxes marked by hand: Messi's face; the cameraman's face in profile, the
// only face kept in his photo.
TEST_F(FaceSensingHeldOutTest, TheHandMarkedFacesOfTheRealPhotosAreFound)
{
    const struct {
        const char *photo;
        cv::Rect2f face;
        size_t mostKept;
    } truths[] = {
        {"messi5.jpg", {226, 92, 38, 44}, 99},
        {"camera.png", {190, 120, 66, 70}, 1},
    };
    for (const auto &t : truths) {
        const cv::Mat grey = facetestset::image(t.photo, cv::IMREAD_GRAYSCALE);
        const std::vector<Found> kept = detectLikeTheEngine(grey, 0);
        double best = 0;
        std::string seen;
        for (const Found &f : kept) {
            const cv::Rect2f b = boundsOf(f.corners);
            best = std::max(best, facetestset::iou(b, t.face));
            seen += " (" + std::to_string(int(b.x)) + "," + std::to_string(int(b.y)) + " " + std::to_string(int(b.width)) +
                    "x" + std::to_string(int(b.height)) + " c" + std::to_string(f.confidence) + ")";
        }
        EXPECT_GE(best, 0.4) << t.photo << " kept" << seen;
        EXPECT_LE(kept.size(), t.mostKept) << t.photo << " kept" << seen;
    }
}

// A crop at 200 pixels on a mid-grey 400 x 400 canvas, turned by degrees,
// scaled and brightened by the factors, through JPEG at the quality.
cv::Mat staged(const cv::Mat &crop, double degrees, double scale, double brightness, int quality)
{
    cv::Mat face, canvas(400, 400, CV_8UC1, cv::Scalar(128));
    cv::resize(crop, face, cv::Size(200, 200), 0, 0, cv::INTER_CUBIC);
    face.convertTo(face, CV_8U, brightness);
    face.copyTo(canvas(cv::Rect(100, 100, 200, 200)));
    const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(200, 200), degrees, scale);
    cv::warpAffine(canvas, canvas, m, canvas.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar(128));
    cv::Mat colour;
    cv::cvtColor(canvas, colour, cv::COLOR_GRAY2BGR);
    cv::cvtColor(facetestset::jpegRoundTrip(colour, quality), canvas, cv::COLOR_BGR2GRAY);
    return canvas;
}

// Jittered copies of one face: +-6 degrees, +-7 % scale, +-20 % brightness, JPEG 60.
std::vector<cv::Mat> jittered(const cv::Mat &crop, unsigned seed, int copies)
{
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> angle(-6, 6), scale(0.93, 1.07), light(0.8, 1.2);
    std::vector<cv::Mat> out;
    for (int i = 0; i < copies; ++i)
        out.push_back(staged(crop, angle(random), scale(random), light(random), 60));
    return out;
}

// Confidence of the faces found at threshold 0 on the dev half, split by
// whether they are a truth face: the calibration's reading.
TEST_F(FaceSensingPhotoTest, DISABLED_DevHalfConfidenceReport)
{
    const std::vector<cv::Mat> all = facetestset::crops();
    const std::vector<cv::Mat> dev(all.begin(), all.begin() + 50);
    std::vector<int> truths, others;
    int truthCount = 0;
    for (int quarters = 0; quarters < 4; ++quarters)
        for (size_t b = 0; b < facetestset::kDevBackgrounds.size(); ++b) {
            const auto c = facetestset::composite(facetestset::kDevBackgrounds[b], dev, unsigned(100 * quarters + b),
                                                  quarters);
            cv::Mat g;
            cv::cvtColor(c.colour, g, cv::COLOR_BGR2GRAY);
            const auto t0 = std::chrono::steady_clock::now();
            const auto found = detect(g, 15, 0, 0, 54);
            const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            truthCount += int(c.faces.size());
            int hit = 0;
            for (const Found &f : found) {
                bool isTruth = false;
                for (const auto &t : c.faces)
                    isTruth = isTruth || facetestset::iou(boundsOf(f.corners), facetestset::bounds(t)) >= 0.4;
                (isTruth ? truths : others).push_back(f.confidence);
                hit += isTruth;
            }
            std::printf("turn %d %s: %zu truths, %d found of %zu kept, %.2f s\n", quarters,
                        facetestset::kDevBackgrounds[b].c_str(), c.faces.size(), hit, found.size(), seconds);
        }
    std::sort(truths.begin(), truths.end());
    std::sort(others.begin(), others.end());
    std::printf("truth faces %d, matched %zu:", truthCount, truths.size());
    for (int v : truths)
        std::printf(" %d", v);
    std::printf("\nothers %zu:", others.size());
    for (int v : others)
        std::printf(" %d", v);
    std::printf("\n");
}

// Similarities of jittered copies of one face and of different faces on the
// dev half: the reading behind the score map.
TEST_F(FaceSensingPhotoTest, DISABLED_DevHalfSimilarityReport)
{
    const std::vector<cv::Mat> all = facetestset::crops();
    std::vector<std::vector<uint8_t>> originals;
    std::vector<double> same, different;
    int missed = 0;
    for (int i = 0; i < 50; ++i) {
        originals.push_back(faceDataOf(staged(all[size_t(i)], 0, 1, 1, 90)));
        if (originals.back().empty()) {
            ++missed;
            continue;
        }
        for (const cv::Mat &copy : jittered(all[size_t(i)], unsigned(i), 6)) {
            const auto data = faceDataOf(copy);
            if (data.empty())
                ++missed;
            else
                same.push_back(facesensing::faceDataSimilarity(originals.back(), data));
        }
    }
    for (size_t i = 0; i < originals.size(); ++i)
        for (size_t j = i + 1; j < originals.size(); ++j)
            if (!originals[i].empty() && !originals[j].empty())
                different.push_back(facesensing::faceDataSimilarity(originals[i], originals[j]));
    std::sort(same.begin(), same.end());
    std::sort(different.begin(), different.end());
    auto at = [](const std::vector<double> &v, double q) { return v.empty() ? 0 : v[size_t(q * (v.size() - 1))]; };
    std::printf("missed %d; same %zu: min %.4f 1%% %.4f 5%% %.4f 50%% %.4f\n", missed, same.size(), at(same, 0),
                at(same, 0.01), at(same, 0.05), at(same, 0.5));
    std::printf("different %zu: 50%% %.4f 99%% %.4f 99.5%% %.4f max %.4f\n", different.size(), at(different, 0.5),
                at(different, 0.99), at(different, 0.995), at(different, 1));
}

// The score of probe data against an album of one user holding the data.
int32_t scoreOf(FaceSensingLibrary &lib, const std::vector<uint8_t> &held, const std::vector<uint8_t> &probe)
{
    VFACEHandle album = lib.VFACE_CreateAlbum(1000, 10);
    VFACEHandle a = lib.VFACE_CreateFaceData(), b = lib.VFACE_CreateFaceData();
    int32_t user = -1, score = -1, count = 0;
    if (lib.VFACE_SetFaceDataBuffer(a, held.data(), int32_t(held.size())) == 0 &&
        lib.VFACE_SetFaceDataBuffer(b, probe.data(), int32_t(probe.size())) == 0 &&
        lib.VFACE_RegistAlbum(album, a, 0, 0) == 0) {
        EXPECT_EQ(lib.VFACE_Identify(album, b, 1, &user, &score, &count), 0);
    }
    lib.VFACE_DeleteFaceData(b);
    lib.VFACE_DeleteFaceData(a);
    lib.VFACE_DeleteAlbum(album);
    return count == 1 ? score : -1;
}

TEST_F(FaceSensingPhotoTest, IdenticalDataOfAHeldOutFaceScoresAThousand)
{
    const std::vector<uint8_t> data = faceDataOf(staged(heldOutFaces()[0], 0, 1, 1, 90));
    ASSERT_EQ(data.size(), kFaceSensingDataSize);
    EXPECT_EQ(scoreOf(lib, data, data), 1000);
}

// Six jittered copies of each held-out face (two halves of 25 faces): at
// least 99 % of the copies are found and score 800 or more against the face.
class FaceSensingJitterTest : public FaceSensingPhotoTest, public ::testing::WithParamInterface<int> {};

TEST_P(FaceSensingJitterTest, JitteredCopiesOfAFaceScoreEightHundred)
{
    const std::vector<cv::Mat> faces = heldOutFaces();
    int pairs = 0, below = 0;
    std::string low;
    for (int i = 25 * GetParam(); i < 25 * GetParam() + 25; ++i) {
        const std::vector<uint8_t> original = faceDataOf(staged(faces[size_t(i)], 0, 1, 1, 90));
        for (const cv::Mat &copy : jittered(faces[size_t(i)], unsigned(9000 + i), 6)) {
            ++pairs;
            const int32_t score = original.empty() ? -1 : scoreOf(lib, original, faceDataOf(copy));
            if (score < 800) {
                ++below;
                low += " " + std::to_string(50 + i) + ":" + std::to_string(score);
            }
        }
    }
    EXPECT_LE(100 * below, pairs) << below << " of " << pairs << " below 800:" << low;
}

INSTANTIATE_TEST_SUITE_P(Halves, FaceSensingJitterTest, ::testing::Values(0, 1));

// Pairs of different held-out faces: at least 99.5 % score below 600.
TEST_F(FaceSensingPhotoTest, DifferentHeldOutFacesScoreBelowSixHundred)
{
    std::vector<std::vector<uint8_t>> data;
    for (const cv::Mat &face : heldOutFaces())
        data.push_back(faceDataOf(staged(face, 0, 1, 1, 90)));
    int pairs = 0, above = 0;
    for (size_t i = 0; i < data.size(); ++i)
        for (size_t j = i + 1; j < data.size(); ++j)
            if (!data[i].empty() && !data[j].empty()) {
                ++pairs;
                above += scoreOf(lib, data[i], data[j]) >= 600;
            }
    EXPECT_GE(pairs, 1100);
    EXPECT_LE(1000 * above, 5 * pairs) << above << " of " << pairs;
}

}  // namespace

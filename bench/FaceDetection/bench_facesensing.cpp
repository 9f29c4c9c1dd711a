// Detection speed of the face library on held-out composites of the face test
// set (made by tools/make-face-testset on first use): VFACE_Detection as the
// engine sets it up against the same cascade calls made bare (the four turns
// of the frontal cascade, the profile cascade on the upright image and its
// mirror, same sizes), one thread both sides, per megapixel; then seconds a
// 3-Mpx photo with the toolkit's threads on.
#include "FaceDetection/FaceSensing/FaceSensing.h"
#include "bench/BenchTiming.h"
#include "tests/FaceDetection/FaceSensing/photos/FaceTestSet.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/objdetect.hpp>

#include <cstdio>

namespace {

constexpr int kPhotos = 3;

struct Photo {
    cv::Mat grey;
    int minSize = 20;
};

std::vector<Photo> photos()
{
    const std::vector<cv::Mat> all = facetestset::crops();
    const std::vector<cv::Mat> faces(all.begin() + 50, all.begin() + 100);
    std::vector<Photo> out;
    for (int i = 0; i < kPhotos; ++i) {
        Photo p;
        cv::cvtColor(facetestset::composite(facetestset::kHeldOutBackgrounds[size_t(i)], faces, unsigned(100 + i)).colour,
                     p.grey, cv::COLOR_BGR2GRAY);
        p.minSize = std::max(20, int(0.04 * std::min(p.grey.cols, p.grey.rows)));
        out.push_back(p);
    }
    return out;
}

void ours(FaceSensingLibrary &lib, const std::vector<Photo> &set)
{
    VFACEHandle d = lib.VFACE_CreateDetection(0), r = lib.VFACE_CreateDtResult();
    lib.VFACE_SetDtDetectDirection(d, 15);
    lib.VFACE_SetDtPose(d, 3);
    lib.VFACE_SetDtThreshold(d, 500);
    for (const Photo &p : set) {
        lib.VFACE_SetDtFaceSizeRange(d, p.minSize, 1536);
        lib.VFACE_Detection(d, p.grey.data, p.grey.cols, p.grey.rows, r);
    }
    lib.VFACE_DeleteDtResult(r);
    lib.VFACE_DeleteDetection(d);
}

void bare(cv::CascadeClassifier &frontal, cv::CascadeClassifier &profile, const std::vector<Photo> &set)
{
    std::vector<cv::Rect> boxes;
    std::vector<int> hits;
    for (const Photo &p : set) {
        const cv::Size min(p.minSize, p.minSize), max(1536, 1536);
        cv::Mat turned = p.grey, flipped;
        for (int turn = 0; turn < 4; ++turn) {
            if (turn)
                cv::rotate(p.grey, turned, turn == 1 ? cv::ROTATE_90_CLOCKWISE : turn == 2 ? cv::ROTATE_180 : cv::ROTATE_90_COUNTERCLOCKWISE);
            frontal.detectMultiScale(turned, boxes, hits, 1.1, 3, 0, min, max);
        }
        profile.detectMultiScale(p.grey, boxes, hits, 1.1, 3, 0, min, max);
        cv::flip(p.grey, flipped, 1);
        profile.detectMultiScale(flipped, boxes, hits, 1.1, 3, 0, min, max);
    }
}

}  // namespace

int main()
{
    if (!facetestset::ensure())
        return 1;
    const std::vector<Photo> set = photos();
    double megapixels = 0;
    for (const Photo &p : set)
        megapixels += double(p.grey.total()) / 1e6;
    FaceSensingLibrary lib;
    cv::CascadeClassifier frontal("/usr/share/opencv4/haarcascades/haarcascade_frontalface_alt2.xml");
    cv::CascadeClassifier profile("/usr/share/opencv4/haarcascades/haarcascade_profileface.xml");
    cv::setNumThreads(1);
    const auto [o, b] = bench::Interleaved([&] { ours(lib, set); }, [&] { bare(frontal, profile, set); }, 5);
    std::printf("detection_per_mpx ours_s=%.3f baseline=bare_cascades baseline_s=%.3f ratio=%.4g\n", o / megapixels,
                b / megapixels, o / b);
    cv::setNumThreads(-1);
    const double threaded = bench::Median({bench::Seconds([&] { ours(lib, set); }), bench::Seconds([&] { ours(lib, set); }),
                                           bench::Seconds([&] { ours(lib, set); })});
    std::printf("detection_3mpx_photo threads=%d ours_s=%.3f goal_s=1.5\n", cv::getNumThreads(),
                threaded / megapixels * 3.0);
    return 0;
}

// Detection speed of the face library on held-out composites of the face test
// set (made by tools/make-face-testset on first use): VFACE_Detection as the
// engine sets it up against the same cascade calls made bare (the four turns
// of the frontal cascade, the profile cascade on the upright image and its
// mirror, same sizes), one thread both sides, per megapixel; the engine's
// whole photo pass (options 1: grey image, detection, points, recognition
// data, thumbnail, measurements) against the same bare calls; seconds a 3-Mpx
// photo with the toolkit's threads on (the engine's passes in pieces side by
// side on its own threads, the bare calls one after another, each on the
// toolkit's threads); and the correlation of 2,000 and 10,000 faces (one a
// photo, all of different persons) against a plain loop of the same
// similarity over the same data, each pair once. The 10,000-face
// case runs with --large: 50 million pairs take minutes a run.
#include "FaceDetection/FaceRecognitionManager.h"
#include "FaceDetection/FaceSensing/FaceSensing.h"
#include "FaceDetection/FaceSensing/FaceSensingParts.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Graphics/CoreGraphics.h"
#include "bench/BenchTiming.h"
#include "tests/FaceDetection/FaceSensing/photos/FaceTestSet.h"

#include <opencv2/core/utility.hpp>
#include <opencv2/objdetect.hpp>

#include <cstdio>
#include <random>
#include <string>

namespace {

constexpr int kPhotos = 3;

struct Photo {
    cv::Mat grey;
    int minSize = 20;
    CGImageRef image = nullptr;  // the composite as the engine gets it
};

// An opaque RGB image over the composite's pixels.
CGImageRef cgImage(const cv::Mat &bgr)
{
    cv::Mat rgba;
    cv::cvtColor(bgr, rgba, cv::COLOR_BGR2RGBA);
    CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    CGContextRef context = CGBitmapContextCreate(rgba.data, size_t(rgba.cols), size_t(rgba.rows), 8, rgba.step, srgb,
                                                 kCGImageAlphaNoneSkipLast | kCGBitmapByteOrder32Big);
    CGImageRef image = CGBitmapContextCreateImage(context);
    CGContextRelease(context);
    CGColorSpaceRelease(srgb);
    return image;
}

std::vector<Photo> photos()
{
    const std::vector<cv::Mat> all = facetestset::crops();
    const std::vector<cv::Mat> faces(all.begin() + 50, all.begin() + 100);
    std::vector<Photo> out;
    for (int i = 0; i < kPhotos; ++i) {
        Photo p;
        const cv::Mat colour =
            facetestset::composite(facetestset::kHeldOutBackgrounds[size_t(i)], faces, unsigned(100 + i)).colour;
        cv::cvtColor(colour, p.grey, cv::COLOR_BGR2GRAY);
        p.image = cgImage(colour);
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

// The photo pass's delegate: photo i is the i-th composite; faces are
// found and dropped.
class PassDelegate : public FaceRecognitionManagerDelegate {
public:
    explicit PassDelegate(const std::vector<Photo> &set) : mSet(set) {}
    NSUInteger numberOfPhotos(const Ref<NSArray> &photos, FaceRecognitionEngine *, int, const Ref<NSString> &) override
    {
        return photos->count();
    }
    id photoAtIndex(NSUInteger i, const Ref<NSArray> &photos, id *, FaceRecognitionEngine *, int,
                    const Ref<NSString> &) override
    {
        return photos->objectAtIndex(i);
    }
    CGImageRef getCGImageOfPhoto(const id &photo, id *, CGFloat, FaceRecognitionEngine *, const Ref<NSString> &) override
    {
        return CGImageRetain(mSet[kr_cast<NSNumber>(photo)->unsignedIntValue()].image);
    }
    void releaseCGImage(CGImageRef image, const id &, id *, FaceRecognitionEngine *, const Ref<NSString> &) override
    {
        CGImageRelease(image);
    }
    bool writeDetectionAndThumbnailInfoOfFaces(const Ref<NSArray> &faces, const id &, id *, FaceRecognitionEngine *,
                                               const Ref<NSString> &) override
    {
        found += faces ? faces->count() : 0;
        return true;
    }
    NSUInteger found = 0;

private:
    const std::vector<Photo> &mSet;
};

Ref<NSArray> indexList(size_t n)
{
    auto list = NSMutableArray::array();
    for (size_t i = 0; i < n; ++i)
        list->addObject(NSNumber::numberWithUnsignedInt(unsigned(i)));
    return list;
}

// Recognition data of the library's layout with a few bins of each cell set
// at random: faces of different persons (their similarity stays low).
std::vector<std::vector<uint8_t>> descriptors(size_t n)
{
    std::mt19937 random(17);
    std::vector<std::vector<uint8_t>> out;
    for (size_t i = 0; i < n; ++i) {
        std::vector<uint8_t> d(kFaceSensingDataSize, 0);
        const uint8_t header[kFaceSensingHeaderSize] = {'L', 'B', 'P', 'F', 1, 0, kFaceSensingGrid, kFaceSensingBins};
        std::copy(std::begin(header), std::end(header), d.begin());
        for (size_t cell = 0; cell < size_t(kFaceSensingGrid * kFaceSensingGrid); ++cell)
            for (int k = 0; k < 8; ++k)
                d[kFaceSensingHeaderSize + cell * kFaceSensingBins + random() % kFaceSensingBins] = uint8_t(64 + random() % 192);
        out.push_back(std::move(d));
    }
    return out;
}

// One face a photo, each its own person, as the face store hands them over.
class CorrelationDelegate : public FaceRecognitionManagerDelegate {
public:
    explicit CorrelationDelegate(const std::vector<std::vector<uint8_t>> &data) : mData(data) {}
    NSUInteger numberOfPhotos(const Ref<NSArray> &photos, FaceRecognitionEngine *, int, const Ref<NSString> &) override
    {
        return photos->count();
    }
    id photoAtIndex(NSUInteger i, const Ref<NSArray> &photos, id *, FaceRecognitionEngine *, int,
                    const Ref<NSString> &) override
    {
        return photos->objectAtIndex(i);
    }
    Ref<NSArray> facesOfPhoto(const id &photo, bool, FaceRecognitionEngine *, const Ref<NSString> &) override
    {
        const uint32_t i = kr_cast<NSNumber>(photo)->unsignedIntValue();
        auto face = makeRef<FaceRecognitionInfo>();
        face->m_owner = i + 1, face->m_faceIndex = 0, face->m_faceKey = face->m_initialFaceKey = i + 1;
        face->m_faceData = NSData::dataWithBytes(mData[i].data(), mData[i].size());
        return NSArray::arrayWithObject(face);
    }
    NSUInteger makeFace(FaceRecognitionInfo *, FaceRecognitionInfo *known, FaceRecognitionEngine *,
                        const Ref<NSString> &) override
    {
        ++merged;
        return known->m_faceKey;
    }
    NSUInteger merged = 0;

private:
    const std::vector<std::vector<uint8_t>> &mData;
};

void correlate(size_t n)
{
    const std::vector<std::vector<uint8_t>> data = descriptors(n);
    const Ref<NSArray> photos = indexList(n);
    NSUInteger merged = 0;
    auto ours = [&] {
        CorrelationDelegate delegate(data);
        Ref<FaceRecognitionManager> engine = makeRef<FaceRecognitionManager>();
        engine->beginCorrelationWithDelegate(&delegate, nullptr);
        engine->performCorrelationOfFacesInPhotos(photos, &delegate, nullptr);
        engine->endCorrelationWithDelegate(&delegate, nullptr);
        merged = delegate.merged;
    };
    volatile double sink = 0;
    auto plain = [&] {
        double best = 0;
        for (size_t i = 1; i < n; ++i)
            for (size_t j = 0; j < i; ++j)
                best = std::max(best, facesensing::faceDataSimilarity(data[i], data[j]));
        sink = best;
    };
    const auto [o, b] = bench::Interleaved(ours, plain, 5);
    std::printf("correlation faces=%zu merged=%lu ours_s=%.3f baseline=plain_pair_loop baseline_s=%.3f ratio=%.4g\n", n,
                (unsigned long)merged, o, b, o / b);
}

}  // namespace

int main(int argc, char **argv)
{
    const bool large = argc > 1 && std::string(argv[1]) == "--large";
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
    FaceSensingInstall();
    PassDelegate delegate(set);
    const Ref<NSArray> all = indexList(set.size());
    const auto [pass, bare2] = bench::Interleaved(
        [&] {
            delegate.found = 0;  // the faces of one pass
            makeRef<FaceRecognitionManager>()->detectFacesInPhotos(all, 1, &delegate, nullptr);
        },
        [&] { bare(frontal, profile, set); }, 5);
    std::printf("photo_pass_per_mpx faces=%lu ours_s=%.3f baseline=bare_cascades baseline_s=%.3f ratio=%.4g\n",
                (unsigned long)delegate.found, pass / megapixels, bare2 / megapixels, pass / bare2);
    correlate(2000);
    if (large)
        correlate(10000);
    else
        std::printf("correlation faces=10000 skipped (about 40 minutes a side; run with --large)\n");
    cv::setNumThreads(-1);
    const auto [threaded, bareThreaded] =
        bench::Interleaved([&] { ours(lib, set); }, [&] { bare(frontal, profile, set); }, 5);
    std::printf("detection_3mpx_photo threads=%d ours_s=%.3f baseline=bare_cascades baseline_s=%.3f ratio=%.4g "
                "goal_s=1.5\n",
                cv::getNumThreads(), threaded / megapixels * 3.0, bareThreaded / megapixels * 3.0,
                threaded / bareThreaded);
    for (const Photo &p : set)
        CGImageRelease(p.image);
    return 0;
}

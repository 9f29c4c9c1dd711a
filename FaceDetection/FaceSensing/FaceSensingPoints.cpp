// Feature points: dlib's 68-point shape model run on the face turned upright,
// eleven points taken from its 68.
#include "FaceDetection/FaceSensing/FaceSensingParts.h"

#include <dlib/image_processing/shape_predictor.h>
#include <dlib/opencv/cv_image.h>
#include <opencv2/imgproc.hpp>

#include <fstream>
#include <memory>
#include <mutex>

namespace facesensing {
namespace {

const char *const kShapeModel = "/usr/share/dlib/shape_predictor_68_face_landmarks.dat";
constexpr float kSide = 160.f;   // the face's side in the upright crop
constexpr float kMargin = 80.f;  // room around it for points outside the box

// The model, read once per process and shared (the predictor is read-only).
const dlib::shape_predictor *shapeModel()
{
    static std::once_flag once;
    static std::unique_ptr<dlib::shape_predictor> model;
    std::call_once(once, [] {
        try {
            std::ifstream in(kShapeModel, std::ios::binary);
            if (!in)
                return;
            auto loaded = std::make_unique<dlib::shape_predictor>();
            dlib::deserialize(*loaded, in);
            if (loaded->num_parts() == 68)
                model = std::move(loaded);
        } catch (const std::exception &) {
            model.reset();
        }
    });
    return model.get();
}

cv::Point2f partAt(const dlib::full_object_detection &shape, unsigned long i)
{
    return {float(shape.part(i).x()), float(shape.part(i).y())};
}

cv::Point2f meanOf(const dlib::full_object_detection &shape, unsigned long from, unsigned long to)
{
    cv::Point2f sum(0, 0);
    for (unsigned long i = from; i <= to; ++i)
        sum += partAt(shape, i);
    return sum / float(to - from + 1);
}

// The eleven points (in the crop) from the 68.
std::array<cv::Point2f, kVFACEPointCount> elevenOf(const dlib::full_object_detection &shape)
{
    return {meanOf(shape, 36, 41), meanOf(shape, 42, 47), partAt(shape, 30), partAt(shape, 36), partAt(shape, 39),
            partAt(shape, 42),     partAt(shape, 45),     partAt(shape, 48), partAt(shape, 54), partAt(shape, 51),
            partAt(shape, 8)};
}

bool insideFace(cv::Point2f p)
{
    const float slack = kSide / 10;
    return p.x >= kMargin - slack && p.x <= kMargin + kSide + slack && p.y >= kMargin - slack &&
           p.y <= kMargin + kSide + slack;
}

}  // namespace

int32_t locatePoints(const cv::Mat &grey, const Face &face, PtResult &result)
{
    const dlib::shape_predictor *model = shapeModel();
    if (!model)
        return kFaceSensingModelMissing;
    const cv::Point2f from[3] = {face.corners[0], face.corners[1], face.corners[2]};
    const cv::Point2f to[3] = {{kMargin, kMargin}, {kMargin + kSide, kMargin}, {kMargin, kMargin + kSide}};
    const cv::Mat toCrop = cv::getAffineTransform(from, to);
    cv::Mat crop, toBitmap;
    const int cropSide = int(kSide + 2 * kMargin);
    cv::warpAffine(grey, crop, toCrop, cv::Size(cropSide, cropSide), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::invertAffineTransform(toCrop, toBitmap);
    const dlib::cv_image<unsigned char> image(crop);
    const dlib::rectangle box{long(kMargin), long(kMargin), long(kMargin + kSide), long(kMargin + kSide)};
    const dlib::full_object_detection shape = (*model)(image, box);
    const auto points = elevenOf(shape);
    std::vector<cv::Point2f> mapped;
    cv::transform(std::vector<cv::Point2f>(points.begin(), points.end()), mapped, toBitmap);
    for (size_t i = 0; i < points.size(); ++i) {
        result.points[i] = mapped[i];
        result.confidences[i] = insideFace(points[i]) ? face.confidence : face.confidence / 2;
    }
    result.located = true;
    return 0;
}

}  // namespace facesensing

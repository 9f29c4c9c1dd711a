// The detector's grey image on the toolkit: BT.601 luma, then area averaging.
#include "FaceDetection/FaceSensing/FaceSensing.h"
#include "FaceDetection/FaceRecognitionManager.h"

#include <opencv2/imgproc.hpp>

namespace {

class ToolkitGrayScaler : public FaceGrayScaler {
public:
    bool scaleToGray(const uint8_t *rgbx, size_t width, size_t height, size_t rowBytes, uint8_t *gray,
                     size_t grayWidth, size_t grayHeight) override
    {
        if (!rgbx || !gray || !width || !height || !grayWidth || !grayHeight || rowBytes < width * 4 ||
            double(width) * height > double(kFaceSensingMaxPixels) || grayWidth > width || grayHeight > height)
            return false;
        try {
            const cv::Mat source(int(height), int(width), CV_8UC4, const_cast<uint8_t *>(rgbx), rowBytes);
            cv::Mat luma;
            cv::cvtColor(source, luma, cv::COLOR_RGBA2GRAY);
            cv::Mat out(int(grayHeight), int(grayWidth), CV_8UC1, gray, grayWidth);
            cv::resize(luma, out, out.size(), 0, 0, cv::INTER_AREA);
            return out.data == gray;
        } catch (const std::exception &) {
            return false;
        }
    }
};

}  // namespace

FaceGrayScaler &FaceSensingGrayScaler()
{
    static ToolkitGrayScaler scaler;
    return scaler;
}

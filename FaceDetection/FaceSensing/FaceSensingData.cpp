// Recognition data: an eye-aligned crop described by uniform LBP histograms.
#include "FaceDetection/FaceSensing/FaceSensingParts.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace facesensing {
namespace {

constexpr int kCrop = 64;
// Where the eye centres land in the crop.
const cv::Point2f kLeftEyeAt(20.f, 24.f), kRightEyeAt(44.f, 24.f);
constexpr char kMagic[4] = {'L', 'B', 'P', 'F'};
constexpr uint16_t kDataVersion = 1;
constexpr int kCodes = kCrop - 2;  // LBP(8,1) leaves a one-pixel border

// Uniform-pattern bin of each 8-bit code: patterns with at most two 0/1
// changes around the circle get bins 0-57 in code order, the rest bin 58.
std::array<uint8_t, 256> uniformBins()
{
    std::array<uint8_t, 256> bins{};
    int next = 0;
    for (int code = 0; code < 256; ++code) {
        const int rotated = ((code << 1) | (code >> 7)) & 0xff;
        const int changes = __builtin_popcount(unsigned(code ^ rotated));
        bins[size_t(code)] = uint8_t(changes <= 2 ? next++ : kFaceSensingBins - 1);
    }
    return bins;
}

// The crop turned and scaled so that the eyes land at their places.
cv::Mat alignedCrop(const cv::Mat &grey, cv::Point2f leftEye, cv::Point2f rightEye)
{
    const cv::Point2f from = rightEye - leftEye, to = kRightEyeAt - kLeftEyeAt;
    const double length = std::hypot(from.x, from.y);
    const double scale = length > 0 ? std::hypot(to.x, to.y) / length : 1.0;
    const double angle = std::atan2(from.y, from.x);
    const double c = scale * std::cos(-angle), s = scale * std::sin(-angle);
    // x' = c x - s y + tx, y' = s x + c y + ty, with leftEye -> kLeftEyeAt.
    cv::Matx23d m(c, -s, 0, s, c, 0);
    m(0, 2) = kLeftEyeAt.x - (c * leftEye.x - s * leftEye.y);
    m(1, 2) = kLeftEyeAt.y - (s * leftEye.x + c * leftEye.y);
    cv::Mat crop;
    cv::warpAffine(grey, crop, m, cv::Size(kCrop, kCrop), cv::INTER_LINEAR, cv::BORDER_REPLICATE);
    cv::equalizeHist(crop, crop);
    return crop;
}

// Uniform LBP(8,1) bin of every inner pixel.
cv::Mat lbpBins(const cv::Mat &crop)
{
    static const std::array<uint8_t, 256> bins = uniformBins();
    static const int dx[8] = {-1, 0, 1, 1, 1, 0, -1, -1}, dy[8] = {-1, -1, -1, 0, 1, 1, 1, 0};
    cv::Mat out(kCodes, kCodes, CV_8UC1);
    for (int y = 1; y <= kCodes; ++y)
        for (int x = 1; x <= kCodes; ++x) {
            const uint8_t centre = crop.at<uint8_t>(y, x);
            int code = 0;
            for (int k = 0; k < 8; ++k)
                code |= (crop.at<uint8_t>(y + dy[k], x + dx[k]) >= centre) << k;
            out.at<uint8_t>(y - 1, x - 1) = bins[size_t(code)];
        }
    return out;
}

void appendCell(const cv::Mat &codes, int row, int col, std::vector<uint8_t> &out)
{
    const int y0 = row * kCodes / kFaceSensingGrid, y1 = (row + 1) * kCodes / kFaceSensingGrid;
    const int x0 = col * kCodes / kFaceSensingGrid, x1 = (col + 1) * kCodes / kFaceSensingGrid;
    std::array<int, kFaceSensingBins> counts{};
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            ++counts[codes.at<uint8_t>(y, x)];
    const double total = double((y1 - y0) * (x1 - x0));
    for (int c : counts)
        out.push_back(uint8_t(std::lround(255.0 * std::sqrt(c / total))));
}

}  // namespace

int32_t makeFaceData(const cv::Mat &grey, cv::Point2f leftEye, cv::Point2f rightEye, std::vector<uint8_t> &out)
{
    const cv::Mat codes = lbpBins(alignedCrop(grey, leftEye, rightEye));
    out.assign(kMagic, kMagic + 4);
    out.push_back(uint8_t(kDataVersion & 0xff));
    out.push_back(uint8_t(kDataVersion >> 8));
    out.push_back(uint8_t(kFaceSensingGrid));
    out.push_back(uint8_t(kFaceSensingBins));
    for (int row = 0; row < kFaceSensingGrid; ++row)
        for (int col = 0; col < kFaceSensingGrid; ++col)
            appendCell(codes, row, col, out);
    return 0;
}

int32_t checkFaceData(const uint8_t *bytes, int64_t size)
{
    if (size < int64_t(kFaceSensingHeaderSize) || std::memcmp(bytes, kMagic, 4) != 0)
        return kFaceSensingBadDataLength;
    if ((bytes[4] | bytes[5] << 8) != kDataVersion)
        return kFaceSensingBadDataVersion;
    if (bytes[6] != kFaceSensingGrid || bytes[7] != kFaceSensingBins || size != int64_t(kFaceSensingDataSize))
        return kFaceSensingBadDataLength;
    return 0;
}

CellNorms cellNorms(const std::vector<uint8_t> &data)
{
    CellNorms norms{};
    if (data.size() != kFaceSensingDataSize)
        return norms;
    for (size_t cell = 0; cell < norms.size(); ++cell) {
        const size_t at = kFaceSensingHeaderSize + cell * kFaceSensingBins;
        for (size_t i = at; i < at + kFaceSensingBins; ++i)
            norms[cell] += double(data[i]) * data[i];
    }
    return norms;
}

double faceDataSimilarity(const std::vector<uint8_t> &a, const CellNorms &aa, const std::vector<uint8_t> &b,
                          const CellNorms &bb)
{
    if (a.size() != kFaceSensingDataSize || b.size() != kFaceSensingDataSize)
        return 0;
    double sum = 0;
    for (size_t cell = 0; cell < aa.size(); ++cell) {
        const size_t at = kFaceSensingHeaderSize + cell * kFaceSensingBins;
        double ab = 0;
        for (size_t i = at; i < at + kFaceSensingBins; ++i)
            ab += double(a[i]) * b[i];
        // Empty cells (only in data from outside) match each other alone.
        if (aa[cell] > 0 && bb[cell] > 0)
            sum += ab / std::sqrt(aa[cell] * bb[cell]);
        else if (aa[cell] == bb[cell])
            sum += 1;
    }
    return sum / (kFaceSensingGrid * kFaceSensingGrid);
}

double faceDataSimilarity(const std::vector<uint8_t> &a, const std::vector<uint8_t> &b)
{
    return faceDataSimilarity(a, cellNorms(a), b, cellNorms(b));
}

}  // namespace facesensing

int32_t FaceSensingScoreOfSimilarity(double similarity)
{
    // Knots of the similarity-to-score map, increasing in both columns, read
    // off the dev half of the face test set: 99.5 % of its different faces
    // stay below 0.684, 99 % of jittered copies of one face reach 0.730.
    static const std::pair<double, double> knots[] = {
        {0.0, 0.0}, {0.5, 0.0}, {0.69, 600.0}, {0.725, 800.0}, {1.0, 1000.0}};
    if (!(similarity > knots[0].first))
        return 0;
    for (size_t i = 1; i < std::size(knots); ++i)
        if (similarity <= knots[i].first) {
            const auto &[x0, y0] = knots[i - 1];
            const auto &[x1, y1] = knots[i];
            return int32_t(std::lround(y0 + (y1 - y0) * (similarity - x0) / (x1 - x0)));
        }
    return 1000;
}

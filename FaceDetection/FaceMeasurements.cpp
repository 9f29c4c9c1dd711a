#include "FaceDetection/FaceMeasurements.h"

#include "FaceDetection/FaceRecognitionManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// One binomial blur step with taps `d` pixels apart (edges repeat).
void blur(const uint8_t *src, uint8_t *dst, int w, int h, int d)
{
    d = std::min(d, std::min(w, h) / 2);
    static const int weights[3] = {1, 2, 1};
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            int sum = 8;
            for (int j = -1; j <= 1; ++j) {
                int yy = std::clamp(y + j * d, 0, h - 1);
                for (int i = -1; i <= 1; ++i) {
                    int xx = std::clamp(x + i * d, 0, w - 1);
                    sum += weights[i + 1] * weights[j + 1] * src[size_t(yy) * w + xx];
                }
            }
            dst[size_t(y) * w + x] = uint8_t(sum >> 4);
        }
}

double meanDifference(const uint8_t *a, const uint8_t *b, size_t n)
{
    uint64_t sum = 0;
    for (size_t i = 0; i < n; ++i)
        sum += uint64_t(std::abs(int(a[i]) - int(b[i])));
    return double(sum) / double(n);
}

double minOf(std::initializer_list<double> v) { return std::min(v); }
double maxOf(std::initializer_list<double> v) { return std::max(v); }

void note(NSMutableString *debug, const Ref<NSString> &text)
{
    if (debug)
        debug->appendString(text);
}

// The face's histogram copied out of its data; false when it has none of the right size.
bool histogram(const FaceRecognitionInfo &face, float (&bins)[256])
{
    const auto &data = face.m_faceHistogram64Data;
    if (!data || data->length() != kFaceHistogram64Bytes)
        return false;
    std::memcpy(bins, data->bytes(), kFaceHistogram64Bytes);
    return true;
}

constexpr double kTimeSpan = 120.0;

} // namespace

float FaceRecognitionManager::_calculateSharpnessFromGrayBitmap(const uint8_t *gray, unsigned width, unsigned height)
{
    size_t n = size_t(width) * height;
    if (!gray || n == 0)
        return 1;
    std::vector<uint8_t> a(n), b(n);
    int w = int(width), h = int(height);
    std::vector<double> s;  // s[k] is the difference of the k+1-th step
    const uint8_t *previous = gray;
    uint8_t *buffers[2] = {a.data(), b.data()};
    int steps = std::min(w, h) >= 256 ? 7 : 6;
    for (int k = 0; k < steps; ++k) {
        uint8_t *out = buffers[k % 2];
        blur(previous, out, w, h, 1 << k);
        s.push_back(meanDifference(previous, out, n));
        previous = out;
    }
    int m = std::min(w, h);
    double r;
    if (m < 64)
        r = minOf({s[0], s[1]}) / maxOf({s[2], s[3], 3}) * 0.4;
    else if (m < 128)
        r = minOf({s[0], s[1], s[2]}) / maxOf({s[3], s[4], 3}) * 0.7;
    else if (m < 256)
        r = minOf({s[1], s[2], s[3]}) / maxOf({s[3], s[4], s[5], 3});
    else
        r = minOf({s[1], s[2], s[3]}) / maxOf({s[4], s[5], s[6], 3});
    return float(std::min(5 * r, 1.0));
}

Ref<NSData> FaceRecognitionManager::_calculateNormalizedHistogram64FromARGBBitmap(uint8_t *argb, unsigned width,
                                                                                 unsigned height, NSMutableString *)
{
    size_t n = size_t(width) * height;
    if (!argb || n == 0)
        return nullptr;
    uint64_t bins[4][256] = {};
    for (size_t i = 0; i < n; ++i) {
        uint8_t *p = argb + 4 * i;
        p[0] = uint8_t((1225u * p[1] + 2404u * p[2] + 467u * p[3]) / 4096u);
        for (int c = 0; c < 4; ++c)
            ++bins[c][p[c]];
    }
    uint64_t pixels = 0;
    for (uint64_t v : bins[2])
        pixels += v;
    float out[256];
    for (int c = 0; c < 4; ++c)
        for (int k = 0; k < 64; ++k)
            out[c * 64 + k] = float(double(bins[c][4 * k] + bins[c][4 * k + 1] + bins[c][4 * k + 2] + bins[c][4 * k + 3]) /
                                    double(pixels));
    return NSData::dataWithBytes(out, sizeof out);
}

float FaceRecognitionManager::_calculateExposureValueWithApertureValue(float aperture, float shutterSpeed, float iso)
{
    if (!(aperture > 0 && shutterSpeed > 0 && iso > 0))
        return 0;
    return float(std::log10(double(aperture)) / std::log10(std::sqrt(2.0)) +
                 std::log10(100.0 / (double(shutterSpeed) * iso)) / std::log10(2.0));
}

float FaceRecognitionManager::_faceDirectionAngleWithCornersAtTopLeft(CGPoint topLeft, CGPoint bottomLeft)
{
    double x1 = topLeft.x, y1 = topLeft.y, x2 = bottomLeft.x, y2 = bottomLeft.y;
    constexpr double kDegrees = 180.0 / M_PI;
    if (y1 == y2)
        return x1 > x2 ? 90 : -90;
    if (x1 == x2)
        return y2 > y1 ? 0 : 180;
    if (y2 > y1)
        return float(std::atan((x2 - x1) / (y1 - y2)) * kDegrees);
    return float(std::atan((y2 - y1) / (x2 - x1)) * kDegrees + (x1 > x2 ? 90 : -90));
}

Ref<NSData> FaceRecognitionManager::_makeGrayImageDataFromGrayImageData(const Ref<NSData> &data, CGSize size,
                                                                       CGRect crop, float *sharpness)
{
    const auto *gray = data ? static_cast<const uint8_t *>(data->bytes()) : nullptr;
    if (!gray || !(size.width >= 1 && size.height >= 1) || !(size.width < 1e9 && size.height < 1e9))
        return nullptr;
    int w = int(size.width), h = int(size.height);
    if (data->length() < size_t(w) * size_t(h))
        return nullptr;
    auto start = [](CGFloat v) { return v > 0 && v < 1e9 ? int(v) : 0; };
    auto extent = [](CGFloat v) { return v > 0 && v < 1e9 ? int(std::lround(v)) : 0; };
    int x0 = start(crop.origin.x), y0 = start(crop.origin.y);
    int cw = std::min(extent(crop.size.width), w - x0), ch = std::min(extent(crop.size.height), h - y0);
    if (cw <= 0 || ch <= 0)
        return nullptr;
    std::vector<uint8_t> out(size_t(cw) * ch);
    for (int y = 0; y < ch; ++y)
        std::memcpy(out.data() + size_t(y) * cw, gray + size_t(y0 + y) * w + x0, size_t(cw));
    if (sharpness)
        *sharpness = _calculateSharpnessFromGrayBitmap(out.data(), unsigned(cw), unsigned(ch));
    return NSData::dataWithBytes(out.data(), out.size());
}

// -- Comparisons --

float FaceCompareExposureValue(const FaceRecognitionInfo &base, const FaceRecognitionInfo &test, float tolerance,
                               NSMutableString *debug)
{
    note(debug, NSString::stringWithFormat(" {∂ev=|%0.2lf-%0.2lf|}"_ns, double(base.m_imageExposureValue),
                                           double(test.m_imageExposureValue)));
    double d = std::fabs(double(base.m_imageExposureValue) - test.m_imageExposureValue);
    return d < tolerance ? float((tolerance - d) / tolerance) : 0;
}

float FaceCompareColorDistribution(const FaceRecognitionInfo &base, const FaceRecognitionInfo &test, float tolerance,
                                   NSMutableString *debug)
{
    float a[256], b[256];
    if (!histogram(base, a) || !histogram(test, b))
        return 0;
    double distance[3];
    for (int colour = 1; colour <= 3; ++colour) {
        double sum = 0;
        int outliers = 0;
        for (int bin = 0; bin < 64; ++bin) {
            double p = a[colour * 64 + bin], q = b[colour * 64 + bin];
            if (p < 0.0005 || q < 0.0005)
                continue;
            double x = (p - q) * (p - q) / (p + q);
            if (std::sqrt(x) > tolerance && ++outliers == 2) {
                note(debug, NSString::stringWithFormat(" {∂h[%lu][%lu]=%0.2lf>%0.2lf}"_ns, (unsigned long)colour,
                                                       (unsigned long)bin, std::sqrt(x), double(tolerance)));
                return 0;
            }
            sum += x;
        }
        distance[colour - 1] = std::sqrt(0.5 * sum);
        if (distance[colour - 1] > tolerance) {
            note(debug, NSString::stringWithFormat(" {∂h[%lu]=%0.2lf>%0.2lf}"_ns, (unsigned long)colour,
                                                   distance[colour - 1], double(tolerance)));
            return 0;
        }
    }
    double m = (0.299 * distance[0] + 0.587 * distance[1] + 0.114 * distance[2]) / 3;
    double r = m < tolerance ? (tolerance - m) / tolerance : 0;
    note(debug, NSString::stringWithFormat(" {∂h=%01.02lf}"_ns, r));
    return float(r);
}

float FaceCompare(const FaceRecognitionInfo &base, const FaceRecognitionInfo &test, float timeSpanFactor,
                  float evTolerance, float colorTolerance, NSMutableString *debug)
{
    double k = (1 - timeSpanFactor) * (1 - timeSpanFactor) * 0.5 + 1;
    double e = FaceCompareExposureValue(base, test, float(k * evTolerance), debug);
    if (e > 0)
        e = 0.5 * e + 0.5;
    double c = FaceCompareColorDistribution(base, test, float(k * colorTolerance), debug);
    if (c > 0)
        c = 0.5 * c + 0.5;
    return e <= 0 || c <= 0 ? 0 : float((e + c) / 2);
}

float FacePreCorrelate(const FaceRecognitionInfo &base, const FaceRecognitionInfo &test, NSMutableString *debug)
{
    if (test.m_imageDate == 0 || base.m_imageDate == 0) {
        note(debug, " {no EXIF}"_ns);
        return 0;
    }
    bool single = !base.m_isMultifaceImage && !test.m_isMultifaceImage;
    double dt = std::fabs(test.m_imageDate - base.m_imageDate);
    if (dt > kTimeSpan) {
        note(debug, " {outside time span}"_ns);
        return 0;
    }
    return FaceCompare(base, test, float(dt / kTimeSpan), 1.0f, single ? 0.2f : 0.3f, debug);
}

float FacePostCorrelate(const FaceRecognitionInfo &base, const FaceRecognitionInfo &test, float s,
                        NSMutableString *debug)
{
    if (test.m_imageDate == 0 || base.m_imageDate == 0) {
        note(debug, " {no EXIF}"_ns);
        return 0;
    }
    bool single = !base.m_isMultifaceImage && !test.m_isMultifaceImage;
    if (!single && s < 0.4f) {
        note(debug, NSString::stringWithFormat(" {VFACE score %01.02lf too low for multi-face}"_ns, double(s)));
        return 0;
    }
    double dt = std::fabs(test.m_imageDate - base.m_imageDate);
    if (dt > kTimeSpan) {
        note(debug, NSString::stringWithFormat(" {time span %0.2lf>%0.2lf too large}"_ns, dt, kTimeSpan));
        return 0;
    }
    double c = FaceCompare(base, test, float(dt / kTimeSpan), 1.0f, single ? 0.2f : 0.3f, debug);
    if (c < 0.5)
        return float(c);
    double r = c * (0.3 * s + 0.8);
    note(debug, NSString::stringWithFormat(" {VFACE score was %01.02lf}"_ns, double(s)));
    return float(std::min(r, 1.0));
}

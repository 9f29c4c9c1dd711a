// The face test set as tests and benchmarks use it: the photos and
// backgrounds that tools/make-face-testset unpacks, the 25 x 25 face crops,
// and composites of crops on backgrounds with their truth corners.
//
// Dev half (calibration may see it): faces 0-49, astronaut; backgrounds
// coffee, brick, grass, rocket, chelsea, building, fruits, baboon,
// starry_night, graf1. Held-out half: faces 50-99, camera, messi5;
// backgrounds gravel, motorcycle_left, hubble_deep_field, coins, page, home,
// board, aloeL, leuvenA, sudoku.
#pragma once

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

namespace facetestset {

inline const std::vector<std::string> kDevBackgrounds = {"coffee.png", "brick.png", "grass.png", "rocket.jpg",
                                                         "chelsea.png", "building.jpg", "fruits.jpg", "baboon.jpg",
                                                         "starry_night.jpg", "graf1.png"};
inline const std::vector<std::string> kHeldOutBackgrounds = {
    "gravel.png", "motorcycle_left.png", "hubble_deep_field.jpg", "coins.png", "page.png",
    "home.jpg",   "board.jpg",           "aloeL.jpg",             "leuvenA.jpg", "sudoku.png"};

inline std::string folder() { return std::string(KR_BINARY_DIR "/face-testset"); }

// Makes the set once (the tool waits for a concurrent maker); true when ready.
inline bool ensure()
{
    const std::string command = std::string(KR_SOURCE_DIR "/tools/make-face-testset ") + folder();
    return std::system(command.c_str()) == 0;
}

inline cv::Mat image(const std::string &name, int flags = cv::IMREAD_COLOR)
{
    return cv::imread(folder().append("/images/").append(name), flags);
}

// The 200 crops (100 faces, then 100 non-faces) as 8-bit grey, read from the
// array file's own layout: "\x93NUMPY", version 1.0, 16-bit header length,
// header, then 200 x 25 x 25 little-endian doubles 0-1.
inline std::vector<cv::Mat> crops()
{
    std::ifstream in(folder().append("/images/lfw_subset.npy"), std::ios::binary);
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    if (bytes.size() < 10 || std::memcmp(bytes.data(), "\x93NUMPY\x01\x00", 8) != 0)
        throw std::runtime_error("lfw_subset.npy: not a version 1.0 array file");
    const size_t start = 10 + (uint8_t(bytes[8]) | size_t(uint8_t(bytes[9])) << 8);
    const std::string header(bytes.data() + 10, start - 10);
    if (header.find("'<f8'") == std::string::npos || header.find("(200, 25, 25)") == std::string::npos ||
        bytes.size() < start + 200 * 625 * 8)
        throw std::runtime_error("lfw_subset.npy: unexpected layout");
    std::vector<cv::Mat> out;
    for (size_t i = 0; i < 200; ++i) {
        cv::Mat crop(25, 25, CV_64F);
        std::memcpy(crop.data, bytes.data() + start + i * 625 * 8, 625 * 8);
        cv::Mat grey;
        crop.convertTo(grey, CV_8U, 255.0);
        out.push_back(grey);
    }
    return out;
}

// A face's truth: corners top-left, top-right, bottom-left, bottom-right in
// the composite's pixels.
using Corners = std::array<cv::Point2f, 4>;

struct Composite {
    cv::Mat colour;  // after the JPEG round trip
    std::vector<Corners> faces;
};

inline Corners squareCorners(float x, float y, float s) { return {{{x, y}, {x + s, y}, {x, y + s}, {x + s, y + s}}}; }

inline cv::Mat jpegRoundTrip(const cv::Mat &colour, int quality)
{
    std::vector<uint8_t> jpeg;
    cv::imencode(".jpg", colour, jpeg, {cv::IMWRITE_JPEG_QUALITY, quality});
    return cv::imdecode(jpeg, cv::IMREAD_COLOR);
}

// Turns the image and its truth clockwise by quarter turns, then tilts it by
// degrees (counter-clockwise) on a canvas that holds all of it.
inline void turnAndTilt(cv::Mat &image, std::vector<Corners> &faces, int quarters, double tilt)
{
    static const cv::RotateFlags flags[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
    const float w = float(image.cols), h = float(image.rows);
    if (quarters % 4) {
        cv::Mat turned;
        cv::rotate(image, turned, flags[quarters % 4 - 1]);
        image = turned;
        for (Corners &c : faces)
            for (cv::Point2f &p : c)
                p = quarters % 4 == 1 ? cv::Point2f(h - p.y, p.x)
                  : quarters % 4 == 2 ? cv::Point2f(w - p.x, h - p.y)
                                      : cv::Point2f(p.y, w - p.x);
    }
    if (tilt == 0)
        return;
    const cv::Point2f centre(image.cols / 2.f, image.rows / 2.f);
    cv::Mat m = cv::getRotationMatrix2D(centre, tilt, 1.0);
    const cv::Rect2f bounds = cv::RotatedRect(centre, image.size(), float(tilt)).boundingRect2f();
    m.at<double>(0, 2) += bounds.width / 2.0 - centre.x;
    m.at<double>(1, 2) += bounds.height / 2.0 - centre.y;
    cv::Mat tilted;
    cv::warpAffine(image, tilted, m, cv::Size(int(bounds.width), int(bounds.height)), cv::INTER_LINEAR,
                   cv::BORDER_REPLICATE);
    image = tilted;
    const cv::Matx23d t(m);
    for (Corners &c : faces)
        for (cv::Point2f &p : c)
            p = cv::Point2f(float(t(0, 0) * p.x + t(0, 1) * p.y + t(0, 2)), float(t(1, 0) * p.x + t(1, 1) * p.y + t(1, 2)));
}

// A background scaled to 2048 wide with 1-3 of the given faces of 80-400
// pixels at seeded places that do not overlap, through JPEG quality 90, then
// turned and tilted.
inline Composite composite(const std::string &background, const std::vector<cv::Mat> &faces, unsigned seed,
                           int quarters = 0, double tilt = 0)
{
    std::mt19937 random(seed);
    cv::Mat page = image(background);
    if (page.empty())
        throw std::runtime_error("missing background " + background);
    cv::resize(page, page, cv::Size(2048, page.rows * 2048 / page.cols), 0, 0, cv::INTER_CUBIC);
    Composite out;
    std::vector<cv::Rect> placed;
    const int count = 1 + int(random() % 3);
    for (int attempt = 0; int(placed.size()) < count && attempt < 200; ++attempt) {
        const int side = 80 + int(random() % 321);
        if (side >= page.rows || side >= page.cols)
            continue;
        const cv::Rect at(int(random() % unsigned(page.cols - side)), int(random() % unsigned(page.rows - side)), side, side);
        bool clear = true;
        for (const cv::Rect &other : placed)
            clear = clear && (at & other).area() == 0;
        if (!clear)
            continue;
        const cv::Mat &face = faces[random() % faces.size()];
        cv::Mat scaled, colour;
        cv::resize(face, scaled, at.size(), 0, 0, cv::INTER_CUBIC);
        cv::cvtColor(scaled, colour, cv::COLOR_GRAY2BGR);
        colour.copyTo(page(at));
        placed.push_back(at);
        out.faces.push_back(squareCorners(float(at.x), float(at.y), float(side)));
    }
    out.colour = jpegRoundTrip(page, 90);
    turnAndTilt(out.colour, out.faces, quarters, tilt);
    return out;
}

inline cv::Rect2f bounds(const Corners &c)
{
    float x0 = c[0].x, y0 = c[0].y, x1 = c[0].x, y1 = c[0].y;
    for (const cv::Point2f &p : c) {
        x0 = std::min(x0, p.x);
        y0 = std::min(y0, p.y);
        x1 = std::max(x1, p.x);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

inline double iou(const cv::Rect2f &a, const cv::Rect2f &b)
{
    const double both = (a & b).area();
    return both / (a.area() + b.area() - both);
}

}  // namespace facetestset

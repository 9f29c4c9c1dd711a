// Reviewed pictures of the program's windows (tests/app/golden/<name>.png)
// and a tolerant comparison with them. The kit draws text with the DejaVu
// fonts of fonts-dejavu-core, unhinted and with grey antialiasing, so the
// pictures are the same wherever the same packages are installed; the
// comparison still allows each channel a small difference and a few pixels
// (one in a thousand) beyond it, for other builds of the font rasteriser.
// KR_UPDATE_GOLDENS=1 rewrites the pictures; a failing comparison leaves the
// picture it got in <build>/golden-failures/ for review.
#pragma once

#include "platform/AppKit/KRWindowServer.h"
#include "platform/Graphics/CoreGraphics.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace app_test {

inline constexpr int kGoldenChannelTolerance = 24;
inline constexpr double kGoldenPixelShare = 0.001;

// How many pixels differ by more than the tolerance in some channel; the
// largest difference seen goes to worst.
inline size_t differingPixels(CGImageRef image, CGImageRef golden, int *worst)
{
    const std::vector<uint8_t> a = KRImageARGBPixels(image), b = KRImageARGBPixels(golden);
    size_t differing = 0;
    for (size_t i = 0; i + 3 < a.size() && i + 3 < b.size(); i += 4) {
        int d = 0;
        for (size_t c = 0; c < 4; ++c)
            d = std::max(d, std::abs(int(a[i + c]) - int(b[i + c])));
        *worst = std::max(*worst, d);
        differing += d > kGoldenChannelTolerance ? 1 : 0;
    }
    return differing;
}

inline ::testing::AssertionResult matchesGolden(CGImageRef image, const std::string &name)
{
    if (!image)
        return ::testing::AssertionFailure() << name << ": no picture";
    const std::string path = std::string(KR_SOURCE_DIR "/tests/app/golden/") + name + ".png";
    if (std::getenv("KR_UPDATE_GOLDENS")) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path());
        KRImageWritePNGFile(image, path.c_str());
        return ::testing::AssertionSuccess() << "updated " << path;
    }
    CGImageRef golden = KRImageCreateWithContentsOfFile(path.c_str());
    if (!golden)
        return ::testing::AssertionFailure() << "no golden " << path << " (run with KR_UPDATE_GOLDENS=1)";
    const size_t w = CGImageGetWidth(image), h = CGImageGetHeight(image);
    const bool sameSize = w == CGImageGetWidth(golden) && h == CGImageGetHeight(golden);
    int worst = 0;
    const size_t differing = sameSize ? differingPixels(image, golden, &worst) : 0;
    CGImageRelease(golden);
    const size_t allowed = size_t(double(w * h) * kGoldenPixelShare);
    if (sameSize && differing <= allowed)
        return ::testing::AssertionSuccess();
    const std::string failed = std::string(KR_BINARY_DIR "/golden-failures/") + name + ".png";
    std::filesystem::create_directories(std::filesystem::path(failed).parent_path());
    KRImageWritePNGFile(image, failed.c_str());
    auto result = ::testing::AssertionFailure() << name << ": ";
    if (!sameSize)
        return result << "size " << w << "x" << h << " differs; got " << failed;
    return result << differing << " pixels differ by more than " << kGoldenChannelTolerance << " (allowed "
                  << allowed << ", worst " << worst << "); got " << failed;
}

}  // namespace app_test

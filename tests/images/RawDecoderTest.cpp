// The RAW decoder's as-shot white against the xy worked from a test-written
// DNG's AsShotNeutral and ColorMatrix1.
#include "images/KRImageReader.h"

#include "platform/CoreImage/CIContext.h"
#include "platform/CoreImage/CIFilter.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/ImageIO/CGImageProperties.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <algorithm>
#include <fstream>
#include <iterator>
#include <vector>
#include <string>
#include <unistd.h>

namespace {

TEST(RawDecoderTest, TheAsShotWhiteIsTheCIExyOfTheCameraNeutral) {
    std::string dir = testing::TempDir() + "raw-decoder-" + std::to_string(getpid());
    std::string cmd = "/usr/bin/python3 " KR_SOURCE_DIR "/tests/images/dng_oracle.py " + dir;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    double x = 0, y = 0;
    std::ifstream(dir + "/white.txt") >> x >> y;
    ASSERT_GT(x, 0.3);  // a warm cast, away from the equal-energy third

    Ref<NSString> method;
    Ref<NSDictionary> properties;
    CGImageRef image = KRDecodeRAW(NSString::stringWithUTF8String(dir + "/linear.dng"), false, &method, &properties);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(CGImageGetWidth(image), 32u);
    CGImageRelease(image);
    ASSERT_TRUE(properties);
    auto raw = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyRawDictionary));
    ASSERT_TRUE(raw);
    auto wx = kr_cast<NSNumber>(raw->objectForKey(kCGImagePropertyRawWX));
    auto wy = kr_cast<NSNumber>(raw->objectForKey(kCGImagePropertyRawWY));
    ASSERT_TRUE(wx && wy);
    // The decoder keeps its matrices and multipliers in single precision.
    EXPECT_NEAR(wx->doubleValue(), x, 2e-6);
    EXPECT_NEAR(wy->doubleValue(), y, 2e-6);
}

TEST(RawDecoderTest, TheEditDecodeKeepsTheCameraSamplesLinearWithoutWhiteBalance) {
    std::string dir = testing::TempDir() + "raw-linear-" + std::to_string(getpid());
    std::string cmd = "/usr/bin/python3 " KR_SOURCE_DIR "/tests/images/dng_oracle.py " + dir;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Ref<NSDictionary> properties;
    CGImageRef image = KRDecodeRAWLinear(NSString::stringWithUTF8String(dir + "/linear.dng"), &properties);
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(CGImageGetWidth(image), 32u);
    ASSERT_EQ(CGImageGetHeight(image), 24u);
    EXPECT_EQ(CGImageGetBitsPerComponent(image), 16u);
    // The samples the script wrote (16-bit R, G, B, top row first, no black
    // level, white 65535) come back as they are: no multipliers, no curve.
    std::ifstream in(dir + "/linear.dng", std::ios::binary);
    std::vector<uint8_t> file{std::istreambuf_iterator<char>(in), {}};
    const size_t count = 32 * 24 * 3, start = file.size() - 2 * count;
    const uint8_t *decoded = KRDataProviderGetBytePointer(CGImageGetDataProvider(image));
    ASSERT_NE(decoded, nullptr);
    int worst = 0;
    for (size_t i = 0; i < count; ++i) {
        int want = file[start + 2 * i] | file[start + 2 * i + 1] << 8;
        int got = decoded[2 * i] | decoded[2 * i + 1] << 8;
        worst = std::max(worst, std::abs(got - want));
    }
    EXPECT_LE(worst, 2);
    CGImageRelease(image);
    auto raw = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyRawDictionary));
    ASSERT_TRUE(raw && raw->objectForKey(kCGImagePropertyRawWX));
}

TEST(RawDecoderTest, TheConversionFiltersKeepTheAsShotGreyNeutralAndExposureDoubles) {
    std::string dir = testing::TempDir() + "raw-filters-" + std::to_string(getpid());
    std::string cmd = "/usr/bin/python3 " KR_SOURCE_DIR "/tests/images/dng_oracle.py " + dir;
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    Ref<NSDictionary> properties;
    CGImageRef image = KRDecodeRAWLinear(NSString::stringWithUTF8String(dir + "/linear.dng"), &properties);
    ASSERT_NE(image, nullptr);
    auto raw = kr_cast<NSDictionary>(properties->objectForKey(kCGImagePropertyRawDictionary));
    auto filters = raw ? kr_cast<NSArray>(raw->objectForKey("filters"_ns)) : nullptr;
    ASSERT_TRUE(filters && filters->count() == 3);
    const char *names[] = {"RAWConvert", "RAWAdjustExposureAndBias", "RAWPreserveHueGamutMap"};
    auto render = [&] {
        Ref<CIImage> out = CIImage::imageWithCGImage(image);
        for (NSUInteger i = 0; i < filters->count(); ++i) {
            auto f = kr_cast<CIFilter>(filters->objectAtIndex(i));
            EXPECT_TRUE(f->name()->isEqualToString(NSString::stringWithUTF8String(names[i])));
            f->setValue(out, kCIInputImageKey);
            out = f->outputImage();
        }
        auto options = NSDictionary::dictionaryWithObject(NSNull::null(), kCIContextWorkingColorSpace);
        std::vector<float> px(4, -1);
        // The top-left pixel: (0, 23) from the bottom of 24 rows.
        EXPECT_TRUE(CIContext::contextWithOptions(options)->render(out, px.data(), 16, CGRectMake(0, 23, 1, 1),
                                                                   kCIFormatRGBAf, nullptr));
        return px;
    };
    std::vector<float> grey = render();
    // The as-shot grey (green 20000 of 65535) comes out neutral at its level.
    const double level = 20000.0 / 65535;
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(grey[size_t(c)], level, 0.005 * level) << c;
    kr_cast<CIFilter>(filters->objectAtIndex(1))->setValue(NSNumber::numberWithDouble(1), "inputExposure"_ns);
    std::vector<float> brighter = render();
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(brighter[size_t(c)], 2 * grey[size_t(c)], 0.005 * 2 * level) << c;
    CGImageRelease(image);
}

}  // namespace

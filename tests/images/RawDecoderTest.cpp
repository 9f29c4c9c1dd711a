// The RAW decoder's as-shot white against the xy worked from a test-written
// DNG's AsShotNeutral and ColorMatrix1.
#include "images/KRImageReader.h"

#include "platform/Foundation/NSNumber.h"
#include "platform/ImageIO/CGImageProperties.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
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

}  // namespace

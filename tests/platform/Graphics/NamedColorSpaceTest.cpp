// Named colour spaces carry one profile each, whenever they are made.
#include "platform/Graphics/CoreGraphics.h"

#include <gtest/gtest.h>
#include <lcms2.h>

#include <chrono>
#include <thread>
#include <vector>

namespace {

std::vector<uint8_t> profileOf(const char *name) {
    CGColorSpaceRef space = CGColorSpaceCreateWithName(name);
    std::vector<uint8_t> icc = KRColorSpaceCopyICCProfile(space);
    CGColorSpaceRelease(space);
    return icc;
}

// A profile records the second it was made in (bytes 24-35 of its header):
// spaces of one name made more than a second apart still carry the same
// bytes, and those bytes are a profile the colour library reads.
TEST(NamedColorSpaceTest, SpacesOfOneNameMadeSecondsApartCarryTheSameProfile) {
    const char *names[] = {kCGColorSpaceGenericRGB, kCGColorSpaceGenericRGBLinear, kCGColorSpaceAdobeRGB1998,
                           kKRColorSpaceWideGamutRGB, kKRColorSpaceCameraRGB, kCGColorSpaceGenericGray,
                           kCGColorSpaceGenericGrayGamma2_2, kCGColorSpaceSRGB};
    std::vector<std::vector<uint8_t>> first;
    for (const char *name : names) first.push_back(profileOf(name));
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    for (size_t i = 0; i < std::size(names); ++i) {
        EXPECT_EQ(profileOf(names[i]), first[i]) << names[i];
        ASSERT_GE(first[i].size(), 128u) << names[i];
        cmsHPROFILE p = cmsOpenProfileFromMem(first[i].data(), cmsUInt32Number(first[i].size()));
        EXPECT_TRUE(p) << names[i];
        if (p) cmsCloseProfile(p);
    }
    EXPECT_NE(first[0], first[2]);  // generic RGB and Adobe RGB are not one profile
}

}  // namespace

#include "images/KRColorProfiles.h"

#include <gtest/gtest.h>

#include <lcms2.h>

namespace {

using namespace KRColorProfiles;

std::string descriptionOf(const Ref<NSData> &profile) {
    cmsHPROFILE p = cmsOpenProfileFromMem(profile->bytes(), cmsUInt32Number(profile->length()));
    char text[256] = {};
    cmsGetProfileInfoASCII(p, cmsInfoDescription, "en", "US", text, sizeof text);
    cmsCloseProfile(p);
    return text;
}

// A record with the EXIF colour items; gammaBytes 8 is a proper rational.
Ref<ImageUserData> record(int16_t colorSpace, const char *version, size_t gammaBytes) {
    auto r = ImageUserData::imageUserData();
    if (colorSpace) r->setEXIFcolorSpace(colorSpace, false);
    if (version) r->userData()->add(ImageUserDataEXIFType(0x9000), std::vector<uint8_t>(version, version + 4));
    std::vector<uint8_t> gamma(gammaBytes, 0);
    if (gammaBytes >= 8) gamma[3] = 22, gamma[7] = 10;  // 22/10
    r->userData()->add(ImageUserDataEXIFType(0xA500), gamma);
    r->setRational(0.3127, ImageUserDataTIFFType(0x013E), 0, false);
    r->setRational(0.3290, ImageUserDataTIFFType(0x013E), 1, true);
    const double primaries[6] = {0.64, 0.33, 0.30, 0.60, 0.15, 0.06};
    r->setRational(primaries[5], ImageUserDataTIFFType(0x013F), 5, false);
    for (int i = 4; i >= 0; --i) r->setRational(primaries[i], ImageUserDataTIFFType(0x013F), i, true);
    r->setModel("Test Camera"_ns, false);
    return r;
}

TEST(ColorProfilesTest, ProfileFromExifColourItems) {
    auto srgb = colorProfileFromCGColorSpace(srgbColorSpace());
    auto camera = cameraRGBProfile();
    ASSERT_TRUE(srgb && camera);
    EXPECT_TRUE(createProfileHandleFromUserData(record(1, "0221", 8).get(), false)->isEqual(srgb));
    auto built = createProfileHandleFromUserData(record(-1, "0221", 8).get(), false);
    ASSERT_TRUE(built);
    EXPECT_EQ(descriptionOf(built), "Test Camera");
    EXPECT_TRUE(canUseProfileAsDestination(built));
    EXPECT_TRUE(createProfileHandleFromUserData(record(-1, "0220", 8).get(), false)->isEqual(camera));
    EXPECT_EQ(createProfileHandleFromUserData(record(-1, "0221", 16).get(), false), nullptr);
    EXPECT_EQ(createProfileFromUserDataComponents(record(-1, "0221", 16).get()), nullptr);
    auto zeroDenominator = record(-1, "0221", 8);
    zeroDenominator->userData()->item(ImageUserDataEXIFType(0xA500))->at(7) = 0;
    EXPECT_EQ(createProfileFromUserDataComponents(zeroDenominator.get()), nullptr);
    EXPECT_EQ(createProfileHandleFromUserData(record(0, nullptr, 8).get(), false), nullptr);
    EXPECT_TRUE(createProfileHandleFromUserData(record(0, nullptr, 8).get(), true)->isEqual(systemProfile()));
}

TEST(ColorProfilesTest, Spaces) {
    EXPECT_EQ(printerColorSpaceColorSpace(), srgbColorSpace());
    CGColorSpaceRef linear = linearAdobeRGBColorSpace();
    ASSERT_TRUE(linear);
    EXPECT_EQ(CGColorSpaceGetNumberOfComponents(linear), 3u);
    CGColorSpaceRelease(linear);
    EXPECT_TRUE(profileIsScreenOnly(systemProfile()));
    EXPECT_FALSE(profileIsScreenOnly(nullptr));
    EXPECT_FALSE(canUseProfileAsDestination(NSData::dataWithBytes("junk", 4)));
    EXPECT_TRUE(quickTimeSupportsColorProfiles());
    EXPECT_TRUE(userPrefUseColorProfileEXIF());
}

}  // namespace

// The shared colour transforms: one pair and format answers the same kept
// transform; past the kept pairs each user has its own, which lives until
// that user is done with it, so threads converting with more pairs than are
// kept get what a transform made for them alone gives; a profile that cannot
// be read gives none.
#include "platform/Graphics/KRColorTransform.h"

#include <gtest/gtest.h>

#include <lcms2.h>

#include <array>
#include <atomic>
#include <thread>
#include <vector>

namespace {

// An RGB profile of the sRGB primaries and D65 at a gamma, as its bytes.
std::vector<uint8_t> rgbProfile(double gamma)
{
    const cmsCIExyY white = {0.3127, 0.3290, 1.0};
    const cmsCIExyYTRIPLE primaries = {{0.64, 0.33, 1.0}, {0.30, 0.60, 1.0}, {0.15, 0.06, 1.0}};
    cmsToneCurve *curve = cmsBuildGamma(nullptr, gamma);
    cmsToneCurve *curves[3] = {curve, curve, curve};
    cmsHPROFILE profile = cmsCreateRGBProfile(&white, &primaries, curves);
    cmsFreeToneCurve(curve);
    cmsUInt32Number size = 0;
    cmsSaveProfileToMem(profile, nullptr, &size);
    std::vector<uint8_t> bytes(size);
    cmsSaveProfileToMem(profile, bytes.data(), &size);
    cmsCloseProfile(profile);
    return bytes;
}

// What a transform made for this call alone makes of the pixels.
std::vector<uint8_t> alone(const std::vector<uint8_t> &from, const std::vector<uint8_t> &to,
                           const std::vector<uint8_t> &pixels)
{
    cmsHPROFILE in = cmsOpenProfileFromMem(from.data(), cmsUInt32Number(from.size()));
    cmsHPROFILE out = cmsOpenProfileFromMem(to.data(), cmsUInt32Number(to.size()));
    cmsHTRANSFORM t = cmsCreateTransform(in, TYPE_ARGB_8, out, TYPE_ARGB_8, INTENT_PERCEPTUAL,
                                         cmsFLAGS_COPY_ALPHA | cmsFLAGS_NOCACHE);
    std::vector<uint8_t> result(pixels.size());
    cmsDoTransform(t, pixels.data(), result.data(), cmsUInt32Number(pixels.size() / 4));
    cmsDeleteTransform(t);
    cmsCloseProfile(in);
    cmsCloseProfile(out);
    return result;
}

std::vector<uint8_t> ramp()
{
    std::vector<uint8_t> pixels;
    for (int i = 0; i < 256; ++i)
        for (uint8_t v : {uint8_t(255), uint8_t(i), uint8_t(255 - i), uint8_t((i * 7) & 255)}) pixels.push_back(v);
    return pixels;
}

TEST(ColorTransformTest, APairAndFormatShareTheirTransformAndAnUnreadableProfileGivesNone)
{
    const std::vector<uint8_t> a = rgbProfile(1.1), b = rgbProfile(2.2);
    const KRColorTransform first(a, b, TYPE_ARGB_8), again(a, b, TYPE_ARGB_8);
    ASSERT_TRUE(first);
    EXPECT_EQ(first.get(), again.get());
    const KRColorTransform otherFormat(a, b, TYPE_ARGB_8_PREMUL), reversed(b, a, TYPE_ARGB_8);
    ASSERT_TRUE(otherFormat && reversed);
    EXPECT_NE(otherFormat.get(), first.get());
    EXPECT_NE(reversed.get(), first.get());
    const std::vector<uint8_t> garbage = {1, 2, 3, 4, 5};
    EXPECT_FALSE(KRColorTransform(garbage, b, TYPE_ARGB_8));
    EXPECT_FALSE(KRColorTransform({}, b, TYPE_ARGB_8));
}

// Forty pairs, more than are kept, converted by eight threads at once, each
// pair many times: every result is the one a transform of its own gives.
TEST(ColorTransformThreadTest, MorePairsThanAreKeptConvertRightOnManyThreads)
{
    std::vector<std::vector<uint8_t>> profiles;
    for (int i = 0; i < 41; ++i) profiles.push_back(rgbProfile(1.0 + 0.05 * i));
    const std::vector<uint8_t> pixels = ramp();
    std::vector<std::vector<uint8_t>> expected;
    for (int i = 0; i < 40; ++i) expected.push_back(alone(profiles[i], profiles[i + 1], pixels));
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int round = 0; round < 5; ++round)
                for (int k = 0; k < 40; ++k) {
                    const int i = (k * 7 + t * 5 + round) % 40;
                    const KRColorTransform transform(profiles[i], profiles[i + 1], TYPE_ARGB_8);
                    std::vector<uint8_t> out(pixels.size());
                    if (!transform) {
                        ++wrong;
                        continue;
                    }
                    cmsDoTransform(transform.get(), pixels.data(), out.data(), cmsUInt32Number(pixels.size() / 4));
                    if (out != expected[i]) ++wrong;
                }
        });
    for (std::thread &thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

}  // namespace

#include "images/ImageUserDataConversions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

TEST(ImageUserDataConversionsTest, DoubleToRational) {
    struct Case {
        double value;
        int32_t numerator, denominator;
    } cases[] = {
        {0.5, 1, 2},        {0.004, 1, 250},          {0.3333333, 1, 3}, {2.5, 5, 2},
        {3.0, 3, 1},        {3e9, 2147483647, 1},     {-3e9, INT32_MIN, 1}, {29.64, 741, 25},
        {1.0 / 256, 1, 256}, {0.0, 0, 1},
    };
    for (const auto &c : cases) {
        int32_t n = -7, d = -7;
        ImageUserDataDoubleToRational(c.value, &n, &d);
        EXPECT_EQ(n, c.numerator) << c.value;
        EXPECT_EQ(d, c.denominator) << c.value;
    }
}

TEST(ImageUserDataConversionsTest, NominalFNumber) {
    struct Case {
        double in, out;
    } cases[] = {
        {std::pow(2.0, 1.5), 2.8},     {std::pow(2.0, 7.0 / 6), 2.2}, {std::pow(2.0, 14.0 / 6), 5.0},
        {std::pow(std::sqrt(2.0), 9.375), 25.3}, {0.9, 0.9},            {50, 50},
        {std::pow(std::sqrt(2.0), 11.0), std::pow(std::sqrt(2.0), 11.0)},
        {std::pow(std::sqrt(2.0), 32.0 / 3), 40}, {45.3, 45.3},         {4.5, 4.5},
    };
    for (const auto &c : cases) EXPECT_DOUBLE_EQ(ImageUserDataNominalFNumber(c.in), c.out) << c.in;
    EXPECT_TRUE(std::isnan(ImageUserDataNominalFNumber(NAN)));
}

TEST(ImageUserDataConversionsTest, ShutterSpeedTexts) {
    struct Case {
        double seconds;
        const char *text;
    } cases[] = {
        {0, "--"}, {2, "2"}, {1.0 / 60, "1/60"}, {0.004, "1/250"}, {0.375, "3/8"},
        {0.3, "0.3"}, {0.6, "0.6"}, {0.1, "1/10"},
    };
    for (const auto &c : cases) EXPECT_STREQ(ImageUserDataFormatShutterSpeed(c.seconds)->UTF8String().c_str(), c.text);
}

TEST(ImageUserDataConversionsTest, ApertureAndFocalLengthTexts) {
    EXPECT_EQ(ImageUserDataFormatAperture(2.83)->UTF8String(), "2.8");
    EXPECT_EQ(ImageUserDataFormatFocalLength(50)->UTF8String(), "50");
    EXPECT_EQ(ImageUserDataFormatFocalLength(5.8)->UTF8String(), "5.8");
}

TEST(ImageUserDataConversionsTest, ParseFraction) {
    EXPECT_DOUBLE_EQ(ImageUserDataParseFraction("1/125"_ns), 0.008);
    EXPECT_DOUBLE_EQ(ImageUserDataParseFraction("0.5"_ns), 0.5);
    EXPECT_DOUBLE_EQ(ImageUserDataParseFraction("2"_ns), 2);
    EXPECT_DOUBLE_EQ(ImageUserDataParseFraction("abc"_ns), 0);
    EXPECT_TRUE(std::isinf(ImageUserDataParseFraction("1/0"_ns)));
}

}  // namespace

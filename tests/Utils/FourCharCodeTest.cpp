#include "Utils/StringUtil.h"

#include <gtest/gtest.h>

TEST(FourCharCodeTest, TextAndCodeRoundTrip) {
    struct Case {
        uint32_t code;
        const char *text;
    } cases[] = {{0x70696368u, "pich"}, {0x74686d63u, "thmc"}, {0x20202020u, "    "}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StringUtil::fourCharCodeFromString(NSSTR(c.text)), c.code);
        EXPECT_EQ(StringUtil::stringFromFourCharCode(c.code)->UTF8String(), c.text);
        EXPECT_EQ(FourCharCodeString(c.code)->UTF8String(), c.text);
    }
    // Shorter texts fill the missing bytes with zeros.
    EXPECT_EQ(StringUtil::fourCharCodeFromString("ab"_ns), 0x61620000u);
}

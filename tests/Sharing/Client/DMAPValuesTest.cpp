// Base64, 32-bit tagged values and the port setting, against hand-computed values.
#include "Sharing/Client/DMAPValues.h"

#include <gtest/gtest.h>

namespace {

TEST(DMAPValuesTest, Base64) {
    struct Case {
        std::string text, encoded;
    } cases[] = {{"a", "YQ=="}, {"ab", "YWI="}, {"abc", "YWJj"}, {"", ""},
                 {"anyone:p@ss", "YW55b25lOnBAc3M="}, {"\xc3\xa9t\xc3\xa9", "w6l0w6k="}};
    for (const Case& c : cases) {
        EXPECT_EQ(Base64::base64ForString(c.text), c.encoded) << c.text;
        EXPECT_EQ(Base64::stringForBase64(c.encoded).value_or("<none>"), c.text) << c.encoded;
    }
    EXPECT_EQ(Base64::base64ForString(std::string("ab\0cd", 5)), "YWI=");  // up to the NUL
    EXPECT_EQ(Base64::stringForBase64("YWJj\nYWJj").value_or("<none>"), "abc");  // stops at the line break
    EXPECT_EQ(Base64::stringForBase64("YWJjZ").value_or("<none>"), "abc");  // one leftover character: nothing
    EXPECT_FALSE(Base64::stringForBase64("/w=="));  // 0xFF is not UTF-8
}

TEST(DMAPValuesTest, ReadingU32WithItsCode) {
    uint8_t bytes[] = {'m', 's', 't', 't', 0, 0, 0, 2, 0, 0, 0, 200, 'm', 's', 't', 't', 0, 0, 0, 4, 0, 0, 0, 200};
    ShContentBuffer reader(bytes, sizeof bytes, true);
    EXPECT_EQ(DMAP::readU32(reader, 0x6D737474), 4294967295u);  // length 2
    EXPECT_EQ(reader.position(), 12u);
    EXPECT_EQ(DMAP::readU32(reader, 0x6D737474), 200u);
    EXPECT_EQ(DMAP::u32Value("4294967295"), 4294967295u);
}

TEST(DMAPValuesTest, PortText) {
    EXPECT_EQ(DPAP::portNumberFromText("+3"), 8773);
    EXPECT_EQ(DPAP::portNumberFromText("9000"), 9000);
    EXPECT_EQ(DPAP::portNumberFromText(""), 8770);
    EXPECT_EQ(DPAP::portNumberFromText("70000"), 8770);
    EXPECT_EQ(DPAP::netServiceType(), "_dpap._tcp.");
    EXPECT_FALSE(DPAP::isUpdateEnabled());
}

}  // namespace

// Service names: shortened to 63 bytes, never inside a surrogate pair.
#include "support/ServiceName.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

HFSUniStr255 Name(const std::u16string &text) {
    HFSUniStr255 n{};
    n.length = uint16_t(text.size());
    std::memcpy(n.unicode, text.data(), text.size() * 2);
    return n;
}

TEST(MakeServiceName, SeventyASCIIWithNumber3) {
    HFSUniStr255 base = Name(std::u16string(70, u'a'));
    char out[64];
    EXPECT_TRUE(MakeServiceName(&base, nullptr, 3, out));
    EXPECT_EQ(std::string(out), std::string(61, 'a').append("_3"));
    EXPECT_EQ(std::strlen(out), 63u);
}

TEST(MakeServiceName, ShortNamesStayAndSuffixesJoin) {
    HFSUniStr255 base = Name(u"Photos"), suffix = Name(u"Ann");
    char out[64];
    EXPECT_FALSE(MakeServiceName(&base, &suffix, 2, out));
    EXPECT_EQ(std::string(out), "Photos_Ann_2");
    EXPECT_FALSE(MakeServiceName(&base, nullptr, 0, out));
    EXPECT_EQ(std::string(out), "Photos");
}

TEST(MakeServiceName, NeverSplitsASurrogatePair) {
    // 16 emoji of 4 UTF-8 bytes each (64 bytes) and "_12": the last emoji goes whole.
    std::u16string emoji;
    for (int i = 0; i < 16; ++i) emoji += u"\U0001F600";
    HFSUniStr255 base = Name(emoji);
    char out[64];
    EXPECT_TRUE(MakeServiceName(&base, nullptr, 12, out));
    std::string expected;
    for (int i = 0; i < 15; ++i) expected += "\xF0\x9F\x98\x80";
    EXPECT_EQ(std::string(out), expected + "_12");
}

}  // namespace

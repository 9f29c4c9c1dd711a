#include "Utils/TextEncodings.h"

#include <gtest/gtest.h>

#include <regex>

namespace {
std::string s(const Ref<NSString> &text) { return text ? text->UTF8String() : "(nil)"; }
}  // namespace

TEST(TextEncodingsTest, HexadecimalForms) {
    const uint8_t bytes[] = {0x00, 0xAB};
    EXPECT_EQ(s(hexStringRepresentation(NSData::dataWithBytes(bytes, 2))), "00ab");
    auto back = dataWithHexString("00AB"_ns);
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqual(NSData::dataWithBytes(bytes, 2)));
    for (const char *bad : {"0AB", "0g", "zz"}) EXPECT_FALSE(dataWithHexString(NSSTR(bad))) << bad;
    EXPECT_FALSE(dataWithHexString(u"\u00e9\u00e9"_ns));
    EXPECT_EQ(s(hexStringRepresentation("é"_ns)), "c3a9");
    EXPECT_EQ(s(stringWithHexString("c3A9"_ns)), "é");
    EXPECT_TRUE(isCharacterHexAtIndex("x0F"_ns, 2));
    EXPECT_FALSE(isCharacterHexAtIndex("x0F"_ns, 0));
    EXPECT_FALSE(isCharacterHexAtIndex("x0F"_ns, 9));
    EXPECT_EQ(hexValueInRange("zz1Fzz"_ns, NSMakeRange(2, 2)), 0x1Fu);
    EXPECT_EQ(hexValueInRange("1g"_ns, NSMakeRange(0, 2)), 16u + 255u);

    auto data = NSMutableData::data();
    appendUnsignedShort(data, 0x1234);
    appendUnsignedChar(data, 0x56);
    EXPECT_EQ(s(hexStringRepresentation(data)), "123456");
    auto text = NSMutableString::string();
    appendUnsignedChar(text, 'A');
    appendUnsignedChar(text, 0);
    EXPECT_EQ(s(text), "A");
}

TEST(TextEncodingsTest, HexadecimalTextForms) {
    EXPECT_EQ(s(krh_convertToUTF8Hexa("é"_ns)), "c3a9");
    EXPECT_EQ(s(krh_stringFromUTF8HexaString("c3a9"_ns)), "é");
    EXPECT_FALSE(krh_stringFromUTF8HexaString("c3"_ns));  // not UTF-8
    EXPECT_FALSE(krh_stringFromUTF8HexaString("xx"_ns));
    EXPECT_FALSE(krh_convertToUTF8Hexa(NSSTR(std::string(10000, 'a'))));
    EXPECT_EQ(s(krh_convertToUCS2Hexa("A"_ns)), "0041");
    EXPECT_EQ(s(krh_stringFromUCS2HexaString("00e9"_ns)), "é");
}

TEST(TextEncodingsTest, NumbersEncodingsAndIdentifiers) {
    struct Case {
        const char *text;
        uint32_t value;
    } cases[] = {{"123", 123}, {"12a", 0}, {" 12", 0}, {"", 0}, {"4294967297", 1}};
    for (const auto &c : cases) EXPECT_EQ(unsignedIntValue(NSSTR(c.text)), c.value) << c.text;

    EXPECT_FALSE(krh_canReallyBeEncodedLosslessInEncoding("é"_ns, NSASCIIStringEncoding));
    EXPECT_TRUE(krh_canReallyBeEncodedLosslessInEncoding("é"_ns, NSUTF8StringEncoding));
    EXPECT_EQ(stringWithLossyASCIIConversion("aéb"_ns)->length(), 3u);
    EXPECT_EQ(s(stringWithUTF8Conversion("aé"_ns)), "aé");
    EXPECT_TRUE(std::regex_match(s(uuidString()), std::regex("[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}")));
    EXPECT_NE(s(uuidString()), s(stringFromCFUUID()));
}

TEST(TextEncodingsTest, Md5Digests) {
    EXPECT_EQ(s(md5Digest(""_ns)), "d41d8cd98f00b204e9800998ecf8427e");
    EXPECT_EQ(s(md5Digest("abc"_ns)), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(s(md5Digest(NSData::dataWithBytes("abc", 3))), "900150983cd24fb0d6963f7d28e17f72");
}

TEST(TextEncodingsTest, Base64WithAndWithoutLineFeeds) {
    EXPECT_EQ(s(encodeStringBase64(""_ns)), "");
    EXPECT_EQ(s(encodeStringBase64("f"_ns)), "Zg==");
    EXPECT_EQ(s(encodeStringBase64("fo"_ns)), "Zm8=");
    EXPECT_EQ(s(encodeStringBase64("foobar"_ns)), "Zm9vYmFy");
    const std::string bytes(200, '\xfb');
    struct Case {
        size_t length;
        std::vector<size_t> lineLengths;  // lengths of the lines, the last one without a line feed
    } cases[] = {
        {57, {76, 0}}, {58, {76, 4}}, {56, {76}}, {114, {76, 76, 0}}, {3, {4}},
    };
    for (const auto &c : cases) {
        const std::string out = s(stringByBase64EncodingBytes(bytes.data(), c.length, true));
        std::vector<size_t> lengths;
        size_t start = 0;
        for (size_t i = 0; i <= out.size(); ++i)
            if (i == out.size() || out[i] == '\n') {
                lengths.push_back(i - start);
                start = i + 1;
            }
        EXPECT_EQ(lengths, c.lineLengths) << c.length;
        EXPECT_EQ(out.find('\n') == std::string::npos,
                  s(stringByBase64EncodingBytes(bytes.data(), c.length)) == out);
    }
}

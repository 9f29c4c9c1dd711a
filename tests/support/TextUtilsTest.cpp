#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "support/TextUtils.h"

namespace {
struct P {  // a length-prefixed string built from text
    Str255 s;
    explicit P(const std::string& text) {
        s[0] = uint8_t(text.size());
        std::memcpy(s + 1, text.data(), text.size());
    }
};
std::string Text(ConstStringPtr p) { return std::string(reinterpret_cast<const char*>(p + 1), p[0]); }
}  // namespace

TEST(HexTest, PStringRenderingStopsAt128Bytes) {
    std::vector<uint8_t> bytes(128, 0xA5);
    Str255 out;
    BytesToHexPString(bytes.data(), 127, out);
    EXPECT_EQ(out[0], 254);
    EXPECT_EQ(Text(out).substr(0, 4), "A5A5");
    BytesToHexPString(bytes.data(), 128, out);
    EXPECT_EQ(out[0], 0);
}

TEST(HexTest, CharsNeedRoomForEveryDigit) {
    const uint8_t bytes[] = {0x01, 0xEF};
    char out[5] = "....";
    BytesToHexChars(bytes, 2, out, 3);
    EXPECT_STREQ(out, "....");
    BytesToHexChars(bytes, 2, out, 4);
    EXPECT_STREQ(out, "01EF");
}

TEST(HexTest, ParseFillsFromTheRight) {
    struct Case {
        const char* chars;
        uint32_t outSize;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {{"ABC", 2, {0x0A, 0xBC}},
                          {"abcd", 2, {0xAB, 0xCD}},
                          {"1", 3, {0x01, 0, 0}},
                          {"12345", 2, {0x55, 0x55}}};  // does not fit: untouched
    for (const Case& c : cases) {
        std::vector<uint8_t> out(c.outSize, 0x55);
        ParseHexChars(c.chars, uint32_t(std::strlen(c.chars)), out.data(), c.outSize);
        EXPECT_EQ(out, c.bytes) << c.chars;
    }
    EXPECT_TRUE(IsHexString("09afAF", 6));
    EXPECT_FALSE(IsHexString("0g", 2));
    EXPECT_TRUE(IsHexString("", 0));
    EXPECT_EQ(PStringHexToUInt64(P("12:ab:FF").s), 0x12abFFu);
}

TEST(PStringTest, ReplaceParamChoosesThePlaceholder) {
    struct Case {
        const char* templ;
        const char* replacement;
        const char* result;
    };
    const Case cases[] = {
        {"a^2b^1c", "X", "a^2bXc"},     // the lowest digit wins
        {"50%d off", "X", "50Xd off"},  // marker and a non-digit: the marker alone
        {"^1 and ^1", "X", "X and ^1"}, // first occurrence of the lowest digit
        {"plain", "X", "plain"},
        {"end^", "X", "endX"},
    };
    for (const Case& c : cases) {
        Str255 out;
        PStringReplaceParam(out, P(c.templ).s, P(c.replacement).s);
        EXPECT_EQ(Text(out), c.result) << c.templ;
    }
}

TEST(PStringTest, ReplacementIsCutToFit255) {
    Str255 out;
    PStringReplaceParam(out, P(std::string(250, 'a').append("^1")).s, P(std::string(20, 'b')).s);
    EXPECT_EQ(out[0], 255);
    EXPECT_EQ(Text(out), std::string(250, 'a') + std::string(5, 'b'));
    CStringFormatNumber(out, "Photo ^1 of ^2", -42);
    EXPECT_EQ(Text(out), "Photo -42 of ^2");
    EXPECT_EQ(PStringToNumber(P("-17x").s), -17);
}

TEST(PStringTest, NumbersToTextAndBack) {
    struct Case {
        int32_t number;
        const char* text;
    } cases[] = {{0, "0"}, {7, "7"}, {-42, "-42"}, {2147483647, "2147483647"}, {-2147483647 - 1, "-2147483648"}};
    for (const Case& c : cases) {
        Str255 out;
        NumToString(c.number, out);
        EXPECT_EQ(Text(out), c.text);
        int32_t back = 99;
        StringToNum(out, &back);
        EXPECT_EQ(back, c.number) << c.text;
    }
    struct Read {
        const char* text;
        int32_t number;
    } reads[] = {{"+15", 15}, {"-17x", -17}, {"12 34", 12}, {"", 0}, {"-", 0}, {"abc", 0}};
    for (const Read& r : reads) {
        int32_t number = 99;
        StringToNum(P(r.text).s, &number);
        EXPECT_EQ(number, r.number) << r.text;
    }
    int32_t fromNull = 99;
    StringToNum(nullptr, &fromNull);
    EXPECT_EQ(fromNull, 0);
    StringToNum(P("5").s, nullptr);  // nowhere to put it: nothing
}

TEST(PStringTest, InsertAndDeleteRangeStayWithinTheString) {
    Str255 s;
    std::memcpy(s, P("hello").s, 6);
    PStringDeleteRange(s, 4, 3);  // runs past the end: nothing
    EXPECT_EQ(Text(s), "hello");
    PStringDeleteRange(s, 2, 3);
    EXPECT_EQ(Text(s), "ho");
    PStringInsert(P("ell").s, 2, s);
    EXPECT_EQ(Text(s), "hello");
    PStringInsert(P("!").s, 7, s);  // beyond length + 1: nothing
    EXPECT_EQ(Text(s), "hello");
    PStringInsert(P("!").s, 6, s);
    EXPECT_EQ(Text(s), "hello!");
}

TEST(FileExtensionTest, OneToFourCharactersAfterTheLastDot) {
    struct Case {
        const char* name;
        int32_t index;
    };
    const Case cases[] = {{"photo.jpeg", 6}, {"photo.jpeg2", -1}, {"a.jpg", 2}, {".jpg", -1},
                          {"a.b c", -1},     {"name.", -1},       {"x", -1},    {"archive.tar.gz", 12}};
    for (const Case& c : cases)
        EXPECT_EQ(FindFileExtension(c.name, int32_t(std::strlen(c.name))), c.index) << c.name;
    EXPECT_EQ(FindFileExtension(nullptr, 5), -1);
}

TEST(CStringTest, EqualityCopyAndConversion) {
    EXPECT_TRUE(CStringEqual("Photo", "pHOTO", 1));
    EXPECT_FALSE(CStringEqual("Photo", "pHOTO", 0));
    EXPECT_FALSE(CStringEqual("Photo", "Photos", 1));
    char out[4];
    EXPECT_EQ(CStringCopyMax("abcdef", out, 3), 3u);
    EXPECT_STREQ(out, "abc");
    Str255 p;
    CStringToPString("abcdef", p, 4);
    EXPECT_EQ(Text(p), "abcd");
    EXPECT_EQ(CStringLength(nullptr), 0u);
}

TEST(CStringTest, PatternSearchFindsOnlyWholeMatches) {
    std::string buffer = "0123456789\r\n\r\nbody";
    EXPECT_EQ(MemFindPattern(buffer.data(), uint32_t(buffer.size()), "\r\n\r\n", 4, 0), 11u);
    std::string tail = "abcdef\r\n";
    EXPECT_EQ(MemFindPattern(tail.data(), uint32_t(tail.size()), "\r\n\r\n", 4, 0), 0u);
    EXPECT_EQ(MemFindPattern("Content-TYPE", 12, "type", 4, 1), 9u);
    EXPECT_EQ(MemFindPattern("Content-TYPE", 12, "type", 4, 0), 0u);
    EXPECT_EQ(MemFindPattern("ab", 2, "abc", 3, 0), 0u);
}

#include "Utils/StringConversions.h"

#include "platform/Foundation/NSNumber.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <string>

namespace {
std::string s(const Ref<NSString> &text) { return text ? text->UTF8String() : "(nil)"; }
}  // namespace

TEST(StringConversionsTest, MarkupEscapingInBothModes) {
    struct Case {
        const char16_t *input;
        const char *xml;
        const char *html;
    } cases[] = {
        {u"a<b", "a&lt;b", "a&lt;b"},
        {u"Tom & Jerry's", "Tom &amp; Jerry's", "Tom &amp; Jerry's"},
        {u"\"q\" > p", "&quot;q&quot; &gt; p", "&quot;q&quot; &gt; p"},
        {u"caf\u00e9", "caf\u00e9", "caf&eacute;"},
        {u"\u0085", "\u0085", "&#133;"},
        {u"\u00a0\u00a1\u00a9\u00c4\u00df\u00f7\u00ff", "\u00a0\u00a1\u00a9\u00c4\u00df\u00f7\u00ff",
         "&nbsp;&iexcl;&copy;&Auml;&szlig;&divide;&yuml;"},
        {u"\u20ac", "\u20ac", "\u20ac"},
        {u"&amp;", "&amp;amp;", "&amp;amp;"},  // entities in the input are not recognised
        {u"", "", ""},
    };
    for (const auto &c : cases) {
        auto input = NSString::stringWithUTF16(c.input);
        EXPECT_EQ(s(propertyListXMLEncodedString(input)), c.xml);
        EXPECT_EQ(s(htmlEncodedString(input)), c.html);
    }
}

TEST(StringConversionsTest, NumbersReadTheSameInEveryLocale) {
    const char *old = std::setlocale(LC_NUMERIC, nullptr);
    const std::string saved = old ? old : "C";
    std::setlocale(LC_NUMERIC, "de_DE.UTF-8");  // a decimal comma, where the system has it
    EXPECT_DOUBLE_EQ(doubleValue("4.5"_ns), 4.5);
    EXPECT_DOUBLE_EQ(doubleValue("  -1.25e2"_ns), -125.0);
    std::setlocale(LC_NUMERIC, saved.c_str());

    EXPECT_EQ(unsignedLongValue("42"_ns), 42u);
    EXPECT_EQ(longValue("-7"_ns), -7);
    EXPECT_EQ(longLongValue("9000000000"_ns), 9000000000LL);
    EXPECT_EQ(unsignedLongLongValue("18446744073709551615"_ns), 18446744073709551615ULL);
    EXPECT_EQ(shortValue("12x"_ns), 12);
    EXPECT_EQ(unsignedShortValue("70000"_ns), 65535);  // the nearest value of the type
    EXPECT_EQ(longValue("abc"_ns), 0);
    EXPECT_EQ(doubleValue(nullptr), 0.0);

    struct Parse {
        const char *text;
        bool ok;
        uint32_t value;
    } parses[] = {{"0x1F", true, 31}, {"017", true, 15}, {"42", true, 42},      {"12ab", false, 0},
                  {"", false, 0},     {"4294967296", false, 0}, {"4294967295", true, 4294967295u}};
    for (const auto &p : parses) {
        uint32_t v = 0;
        EXPECT_EQ(stringToUnsignedLongInt(NSSTR(p.text), &v), p.ok) << p.text;
        if (p.ok) {
            EXPECT_EQ(v, p.value) << p.text;
        }
    }
    uint64_t big = 0;
    EXPECT_TRUE(stringToUnsignedLongLongInt("0xFFFFFFFFFF"_ns, &big));
    EXPECT_EQ(big, 0xFFFFFFFFFFull);

    EXPECT_EQ(s(stringWithLong(-5)), "-5");
    EXPECT_EQ(s(stringWithUnsignedLong(4000000000u)), "4000000000");
    EXPECT_EQ(s(stringWithDouble(2.5)), "2.500000");
}

TEST(StringConversionsTest, TrimmingAndReplacing) {
    struct Trim {
        const char *text;
        bool newlines, start, end;
        const char *expected;
    } trims[] = {
        {"  x  ", true, false, true, "  x"}, {"  x  ", true, true, false, "x  "}, {"   ", true, false, true, ""},
        {" \n x \n", false, true, true, "\n x \n"}, {" \n x \n", true, true, true, "x"}, {"x", true, true, true, "x"},
    };
    for (const auto &t : trims)
        EXPECT_EQ(s(taoStringByTrimmingWhitespaceIncludingNewlines(NSSTR(t.text), t.newlines, t.start, t.end)),
                  t.expected)
            << "[" << t.text << "]";
    auto same = "x"_ns;
    EXPECT_EQ(taoStringByTrimmingWhitespace(same).get(), same.get());

    EXPECT_EQ(s(stringByReplacing("aaa"_ns, "a"_ns, "aa"_ns)), "aaaaaa");
    EXPECT_EQ(s(stringByReplacing("a-b-c"_ns, "-"_ns, ""_ns)), "abc");
    auto untouched = "abc"_ns;
    EXPECT_EQ(stringByReplacing(untouched, "z"_ns, "y"_ns).get(), untouched.get());
    auto mutableText = NSMutableString::stringWithString("x.y.z"_ns);
    replaceSubstring(mutableText, "."_ns, ".."_ns);
    EXPECT_EQ(s(mutableText), "x..y..z");
}

TEST(StringConversionsTest, DisplayForms) {
    struct Size {
        uint64_t bytes;
        const char *text;
    } sizes[] = {{0, "0 KB"}, {512, "0.5 KB"}, {1536, "1.5 KB"}, {1048576, "1 MB"},
                 {1610612736, "1.5 GB"}, {1099511627776ull, "1 TB"}};
    for (const auto &z : sizes) EXPECT_EQ(s(sizeStringFromBytes(z.bytes)), z.text) << z.bytes;

    EXPECT_EQ(s(abbreviatedPathWithComponentCount("/a/b/c/d"_ns, 2)), ".../c/d");
    EXPECT_EQ(s(abbreviatedPathWithComponentCount("/a/b"_ns, 5)), "/a/b");
    EXPECT_EQ(s(substringToString("key=value=x"_ns, "="_ns)), "key");
    EXPECT_EQ(s(substringToString("plain"_ns, "="_ns)), "plain");
    auto numbers = numbersWithStrings(NSArray::arrayWithObjects("1"_ns, "22"_ns));
    EXPECT_TRUE(numbers->isEqual(NSArray::arrayWithObjects(NSNumber::numberWithUnsignedLong(1),
                                                          NSNumber::numberWithUnsignedLong(22))));
    EXPECT_EQ(s(removeIllegalIPTCCharacters(NSString::stringWithUTF16(u"\x01\tTitle\n\x7f"))), "\tTitle\n");

    // UTF-8 "é" read as Mac OS Roman is "√©"; the repair reads it back.
    EXPECT_EQ(s(unescapedUnicodeString(NSString::stringWithUTF16(u"caf\u221a\u00a9"))), "caf\u00e9");
    EXPECT_FALSE(unescapedUnicodeString(NSString::stringWithUTF16(u"\u00e9")));  // not valid UTF-8 afterwards
}

namespace {
// The home folder of these tests, whatever the machine's HOME is (or lacks).
class StringConversionsPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char *h = std::getenv("HOME")) mSaved = h, mHad = true;
        setenv("HOME", "/home/tester", 1);
    }
    void TearDown() override {
        if (mHad) setenv("HOME", mSaved.c_str(), 1);
        else unsetenv("HOME");
    }

private:
    std::string mSaved;
    bool mHad = false;
};
}  // namespace

TEST_F(StringConversionsPathTest, PathsAndURLsInStandardForm) {
    EXPECT_EQ(s(rationalizePathOrURL("http://example.org/a/b?q=1"_ns)), "http://example.org/a/b?q=1");
    EXPECT_EQ(s(rationalizePathOrURL("file:///tmp/x/../y%20z"_ns)), "/tmp/y z");
    EXPECT_EQ(s(rationalizePathOrURL("~/a/../b"_ns)), "/home/tester/b");
    EXPECT_EQ(s(rationalizePathOrURL("/a/./b//c/"_ns)), "/a/b/c");
    EXPECT_EQ(s(rationalizePathOrURL("a:b/c"_ns)), "a:b/c");  // no "://": a path
}

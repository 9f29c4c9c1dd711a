// printf-style formats with the object directive.
#include "platform/Foundation/Foundation.h"

#include <gtest/gtest.h>

namespace {

std::string text(const Ref<NSString> &s) { return kr::toStdString(s); }

TEST(StringFormatTest, IntegerDirectives) {
    struct Case {
        std::string got;
        const char *expected;
    } cases[] = {
        {text(NSString::stringWithFormat("%d|%i|%5d|%-5d|%05d", 42, -7, 42, 42, 42)), "42|-7|   42|42   |00042"},
        {text(NSString::stringWithFormat("%u %x %X %o %#x", 255u, 255, 255, 8, 255)), "255 ff FF 10 0xff"},
        {text(NSString::stringWithFormat("%ld %lu %lld %qd %zu", -5L, 5UL, -6LL, 7LL, size_t(8))), "-5 5 -6 7 8"},
        {text(NSString::stringWithFormat("%x", -1)), "ffffffff"},  // a plain int directive shows 32 bits
        {text(NSString::stringWithFormat("%lx", -1L)), "ffffffffffffffff"},
        {text(NSString::stringWithFormat("%hd %hhd", 70000, 300)), "4464 44"},
        {text(NSString::stringWithFormat("%+d %+d", 3, -3)), "+3 -3"},
        {text(NSString::stringWithFormat("%lu", NSUIntegerMax)), "18446744073709551615"},
        {text(NSString::stringWithFormat("%*d|%-*d", 4, 1, 3, 2)), "   1|2  "},
    };
    for (const Case &c : cases) EXPECT_EQ(c.got, c.expected);
}

TEST(StringFormatTest, RealDirectives) {
    EXPECT_EQ(text(NSString::stringWithFormat("%f %.2f %8.3f %e %g", 1.5, 3.14159, 2.0, 12345.678, 0.0001)),
              "1.500000 3.14    2.000 1.234568e+04 0.0001");
    EXPECT_EQ(text(NSString::stringWithFormat("%.1f", 2.5f)), "2.5");
    EXPECT_EQ(text(NSString::stringWithFormat("%.0f%%", 99.6)), "100%");
}

TEST(StringFormatTest, ObjectAndStringDirectives) {
    auto arr = NSArray::arrayWithObjects("a"_ns, NSNumber::numberWithInt(2));
    Ref<NSString> nilString;
    EXPECT_EQ(text(NSString::stringWithFormat("<%@> <%@> <%@>", "obj"_ns, NSNumber::numberWithDouble(0.5), nilString)),
              "<obj> <0.5> <(null)>");
    EXPECT_EQ(text(NSString::stringWithFormat("%@", arr)), "(\n    a,\n    2\n)");
    EXPECT_EQ(text(NSString::stringWithFormat("%s|%10s|%-4s|%.2s", "abc", "right", "l", "trunc")),
              "abc|     right|l   |tr");
    EXPECT_EQ(text(NSString::stringWithFormat("%s", static_cast<const char *>(nullptr))), "(null)");
    EXPECT_EQ(text(NSString::stringWithFormat("%s", std::string("std"))), "std");
    EXPECT_EQ(text(NSString::stringWithFormat("%@", NSStringConstant("const"))), "const");
    EXPECT_EQ(text(NSString::stringWithFormat("%6@|%-6@|", "ab"_ns, "cd"_ns)), "    ab|cd    |");
}

TEST(StringFormatTest, UnicharDirectives) {
    auto s = NSString::stringWithFormat("%C%C|%S|%c", u'\u00e9', char16_t(0x263A), u"\u00fcber", 'x');
    EXPECT_EQ(s->length(), 9u);
    EXPECT_EQ(s->characterAtIndex(0), 0xE9);
    EXPECT_EQ(s->characterAtIndex(1), 0x263A);
    EXPECT_EQ(text(s), "\xC3\xA9\xE2\x98\xBA|\xC3\xBC" "ber|x");
    // %C with a code point outside the BMP writes its surrogate pair.
    EXPECT_EQ(NSString::stringWithFormat("%C", 0x1F600)->length(), 2u);
}

TEST(StringFormatTest, PositionalArguments) {
    EXPECT_EQ(text(NSString::stringWithFormat("%2$@ before %1$@", "one"_ns, "two"_ns)), "two before one");
    EXPECT_EQ(text(NSString::stringWithFormat("%1$d-%1$d-%2$s", 7, "x")), "7-7-x");
}

TEST(StringFormatTest, MismatchesAndMissingArgumentsStaySafe) {
    // A directive given the wrong kind of argument converts it.
    EXPECT_EQ(text(NSString::stringWithFormat("%d %@ %s", NSNumber::numberWithInt(5), 6, "t"_ns)), "5 6 t");
    EXPECT_EQ(text(NSString::stringWithFormat("%f", 2)), "2.000000");
    // Missing arguments read as zero or "(null)", never as stray memory.
    EXPECT_EQ(text(NSString::stringWithFormat("%d %@ %s")), "0 (null) (null)");
    // %n writes nothing; unknown directives are copied; a lone % at the end too.
    int n = 0;
    EXPECT_EQ(text(NSString::stringWithFormat("a%nb", &n)), "ab");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(text(NSString::stringWithFormat("%k %")), "%k %");
    // An enormous width is capped, not a crash.
    EXPECT_LE(NSString::stringWithFormat("%999999999d", 1)->length(), 100001u);
}

TEST(StringFormatTest, NonAsciiFormatAndExceptionReasons) {
    EXPECT_EQ(text(NSString::stringWithFormat("\xC3\xA9t\xC3\xA9 %d\xE2\x82\xAC"_ns, 3)), "\xC3\xA9t\xC3\xA9 3\xE2\x82\xAC");
    EXPECT_EQ(text("x"_ns->stringByAppendingFormat("-%d"_ns, 1)), "x-1");
}

}  // namespace

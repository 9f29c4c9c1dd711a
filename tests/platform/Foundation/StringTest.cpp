// NSString: UTF-16 semantics, conversions, comparisons, searching, case
// mapping and numeric values.
#include "platform/Foundation/Foundation.h"
#include "platform/Foundation/KRUTF.h"

#include <gtest/gtest.h>

#include <unicode/locid.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

Ref<NSString> u8(const char *s) { return NSString::stringWithUTF8String(s); }
std::string text(const Ref<NSString> &s) { return kr::toStdString(s); }

// The conversions between the two forms, on texts of ASCII runs around
// other characters (expected units written out by hand).
TEST(StringTest, ConversionsKeepEveryCharacterAroundAsciiRuns) {
    const struct Case {
        std::string utf8;
        std::u16string utf16;
    } cases[] = {
        {"", u""},
        {"Photo 1", u"Photo 1"},
        {"caf\xC3\xA9", u"caf\u00E9"},
        {"\xC3\xA9t\xC3\xA9 2007", u"\u00E9t\u00E9 2007"},
        {"a\xE2\x82\xAC b \xF0\x9F\x93\xB7 c", u"a\u20AC b \xD83D\xDCF7 c"},
        {"/Users/x/Pictures/Lib/2007/Roll 1/IMG_0001.jpg", u"/Users/x/Pictures/Lib/2007/Roll 1/IMG_0001.jpg"},
        {std::string("nul\0inside", 10), std::u16string(u"nul\0inside", 10)},
    };
    for (const Case &c : cases) {
        bool valid = false;
        EXPECT_EQ(kr::utf8ToUtf16(c.utf8, &valid), c.utf16) << c.utf8;
        EXPECT_TRUE(valid) << c.utf8;
        EXPECT_EQ(kr::utf16ToUtf8(c.utf16), c.utf8) << c.utf8;
    }
    // Damage between ASCII runs becomes U+FFFD and only that.
    bool valid = true;
    EXPECT_EQ(kr::utf8ToUtf16("ab\xFF" "cd\xC3", &valid), u"ab\uFFFDcd\uFFFD");
    EXPECT_FALSE(valid);
    const char16_t lone[] = {u'a', u'b', char16_t(0xD800), u'c', u'd'};
    EXPECT_EQ(kr::utf16ToUtf8(std::u16string(lone, std::size(lone))), "ab\xEF\xBF\xBD" "cd");
}

TEST(StringTest, LengthCountsUtf16Units) {
    struct Case {
        const char *utf8;
        NSUInteger length;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"e\xCC\x81", 2},            // e + combining acute
        {"\xC3\xA9", 1},             // precomposed é
        {"\xF0\x9F\x98\x80", 2},     // emoji outside the BMP: a surrogate pair
        {"a\xF0\x9F\x98\x80z", 4},
        {"\xE6\x97\xA5\xE6\x9C\xAC", 2},
    };
    for (const Case &c : cases) {
        auto s = u8(c.utf8);
        ASSERT_TRUE(s) << c.utf8;
        EXPECT_EQ(s->length(), c.length) << c.utf8;
        EXPECT_EQ(s->UTF8String(), c.utf8);  // round trip
    }
    auto emoji = u8("\xF0\x9F\x98\x80");
    EXPECT_EQ(emoji->characterAtIndex(0), 0xD83D);
    EXPECT_EQ(emoji->characterAtIndex(1), 0xDE00);
    EXPECT_EQ(emoji->rangeOfComposedCharacterSequenceAtIndex(1), NSMakeRange(0, 2));
    EXPECT_EQ(u8("xe\xCC\x81y")->rangeOfComposedCharacterSequenceAtIndex(2), NSMakeRange(1, 2));
}

// The sequences by UAX #29: plain ASCII alone, CR LF together, a letter with
// the marks, joiners or signs that join it from either side.
TEST(StringTest, ComposedSequencesAroundPlainText) {
    const struct {
        const char *utf8;
        NSUInteger index;
        NSRange range;
    } cases[] = {
        {"abc", 0, {0, 1}},
        {"abc", 2, {2, 1}},
        {"xe\xCC\x81y", 0, {0, 1}},              // x, then e + combining acute
        {"xe\xCC\x81y", 1, {1, 2}},
        {"xe\xCC\x81y", 3, {3, 1}},
        {"a\r\nb", 1, {1, 2}},                   // CR LF
        {"a\r\nb", 2, {1, 2}},
        {"a\n\rb", 1, {1, 1}},                   // LF CR: two
        {"a\n\rb", 2, {2, 1}},
        {"\xD8\x80" "1", 1, {0, 2}},              // the prepended number sign U+0600 before a digit
        {"a\xE2\x80\x8D" "b", 0, {0, 2}},         // a + zero width joiner
        {"z\xF0\x9F\x98\x80", 0, {0, 1}},        // z before an emoji's surrogate pair
        {"z\xF0\x9F\x98\x80", 2, {1, 2}},
    };
    for (const auto &c : cases) {
        const NSRange r = u8(c.utf8)->rangeOfComposedCharacterSequenceAtIndex(c.index);
        EXPECT_EQ(r, c.range) << c.utf8 << " at " << c.index << ": " << r.location << "+" << r.length;
    }
}

TEST(StringTest, IndexesPastTheEndRaiseRangeException) {
    auto s = "abc"_ns;
    EXPECT_THROW(s->characterAtIndex(3), NSExceptionError);
    EXPECT_THROW(s->substringFromIndex(4), NSExceptionError);
    EXPECT_THROW(s->substringWithRange(NSMakeRange(2, 2)), NSExceptionError);
    EXPECT_THROW(s->substringWithRange(NSMakeRange(NSNotFound, 1)), NSExceptionError);
    EXPECT_EQ(text(s->substringFromIndex(3)), "");
    EXPECT_EQ(text(s->substringWithRange(NSMakeRange(1, 2))), "bc");
    try {
        s->characterAtIndex(9);
    } catch (const NSExceptionError &e) {
        EXPECT_TRUE(e.name()->isEqualToString(NSRangeException));
    }
}

// Other characters and damage at every place around long ASCII runs, the
// runs ending anywhere (expected units put together from the pieces).
TEST(StringTest, ConversionsReadEveryPlaceInLongAsciiRuns) {
    const struct Piece {
        std::string utf8;
        std::u16string utf16;
        bool valid;
    } pieces[] = {
        {"", u"", true},
        {"\xC3\xA9", u"\u00E9", true},
        {"\xE2\x82\xAC", u"\u20AC", true},
        {"\xF0\x9F\x93\xB7", u"\xD83D\xDCF7", true},
        {"\xFF", u"\uFFFD", false},
        {"\xE2\x82", u"\uFFFD", false},  // cut short
    };
    for (const Piece &piece : pieces)
        for (std::size_t before = 0; before <= 17; ++before)
            for (std::size_t after : {0, 1, 7, 8, 9}) {
                const std::string utf8 = std::string(before, 'a') + piece.utf8 + std::string(after, 'z');
                const std::u16string utf16 = std::u16string(before, u'a') + piece.utf16 + std::u16string(after, u'z');
                bool valid = !piece.valid;
                EXPECT_EQ(kr::utf8ToUtf16(utf8, &valid), utf16) << before << " " << after;
                EXPECT_EQ(valid, piece.valid) << before << " " << after;
            }
}

TEST(StringTest, InvalidUtf8GivesNil) {
    EXPECT_FALSE(NSString::stringWithUTF8String("\xFF"));
    EXPECT_FALSE(NSString::stringWithUTF8String("\xC0\xAF"));          // overlong '/'
    EXPECT_FALSE(NSString::stringWithUTF8String("\xED\xA0\x80"));      // encoded surrogate
    EXPECT_FALSE(NSString::stringWithUTF8String("\xE2\x82"));          // truncated
    EXPECT_FALSE(NSString::stringWithUTF8String(static_cast<const char *>(nullptr)));
    EXPECT_TRUE(NSString::stringWithUTF8String(std::string_view("a\0b", 3)));  // NUL is a character
}

TEST(StringTest, EncodingsRoundTrip) {
    auto s = u8("Gr\xC3\xBC\xC3\x9F\x65 \xF0\x9F\x98\x80");  // Grüße-like text with an emoji
    struct Case {
        NSStringEncoding encoding;
        std::size_t bytes;
    } cases[] = {{NSUTF8StringEncoding, 12}, {NSUTF16BigEndianStringEncoding, 16},
                 {NSUTF16LittleEndianStringEncoding, 16}, {NSUnicodeStringEncoding, 18},
                 {NSUTF32BigEndianStringEncoding, 28}};
    for (const Case &c : cases) {
        auto data = s->dataUsingEncoding(c.encoding);
        ASSERT_TRUE(data) << c.encoding;
        EXPECT_EQ(data->length(), c.bytes) << c.encoding;
        auto back = NSString::stringWithData(data, c.encoding);
        ASSERT_TRUE(back) << c.encoding;
        EXPECT_TRUE(back->isEqualToString(s)) << c.encoding;
    }
    // UTF-16BE byte order: 'G' is 00 47.
    auto be = "G"_ns->dataUsingEncoding(NSUTF16BigEndianStringEncoding);
    EXPECT_EQ(be->bytes()[0], 0x00);
    EXPECT_EQ(be->bytes()[1], 0x47);
    // A byte-order mark decides for NSUnicodeStringEncoding.
    const unsigned char le[] = {0xFF, 0xFE, 'h', 0, 'i', 0};
    EXPECT_EQ(text(NSString::stringWithBytes(le, sizeof le, NSUnicodeStringEncoding)), "hi");
}

TEST(StringTest, LegacyEncodingsAndLossyConversion) {
    auto s = u8("caf\xC3\xA9");
    EXPECT_FALSE(s->dataUsingEncoding(NSASCIIStringEncoding));
    EXPECT_FALSE(s->canBeConvertedToEncoding(NSASCIIStringEncoding));
    auto lossy = s->dataUsingEncoding(NSASCIIStringEncoding, true);
    ASSERT_TRUE(lossy);
    EXPECT_EQ(std::string(lossy->bytes(), lossy->bytes() + lossy->length()), "caf?");
    auto latin1 = s->dataUsingEncoding(NSISOLatin1StringEncoding);
    ASSERT_TRUE(latin1);
    EXPECT_EQ(latin1->bytes()[3], 0xE9);
    auto roman = s->dataUsingEncoding(NSMacOSRomanStringEncoding);
    ASSERT_TRUE(roman);
    EXPECT_EQ(roman->bytes()[3], 0x8E);
    EXPECT_TRUE(NSString::stringWithData(roman, NSMacOSRomanStringEncoding)->isEqualToString(s));
    const unsigned char high[] = {'a', 0x80};
    EXPECT_FALSE(NSString::stringWithBytes(high, 2, NSASCIIStringEncoding));
    EXPECT_FALSE(NSString::stringWithBytes(high, 2, NSUTF8StringEncoding));
    const unsigned char odd[] = {0, 'a', 0};
    EXPECT_FALSE(NSString::stringWithBytes(odd, 3, NSUTF16BigEndianStringEncoding));
}

struct CompareCase {
    const char *a;
    const char *b;
    NSStringCompareOptions options;
    NSComparisonResult expected;
};

class StringCompareTest : public ::testing::TestWithParam<CompareCase> {};

TEST_P(StringCompareTest, Orders) {
    const CompareCase &c = GetParam();
    auto a = u8(c.a), b = u8(c.b);
    EXPECT_EQ(a->compare(b, c.options), c.expected) << c.a << " vs " << c.b << " options " << c.options;
    // The reverse comparison is the opposite.
    EXPECT_EQ(b->compare(a, c.options), -c.expected) << c.b << " vs " << c.a;
    // The comparison keys order the same way, unit by unit.
    if (c.options & (NSNumericSearch | NSForcedOrderingSearch)) return;
    const int keys = a->comparisonKey(c.options).compare(b->comparisonKey(c.options));
    EXPECT_EQ((keys > 0) - (keys < 0), int(c.expected)) << c.a << " vs " << c.b << " keys, options " << c.options;
}

INSTANTIATE_TEST_SUITE_P(
    Options, StringCompareTest,
    ::testing::Values(
        CompareCase{"a9", "a10", NSNumericSearch, NSOrderedAscending},
        CompareCase{"a9", "a10", 0, NSOrderedDescending},
        CompareCase{"file002", "file10", NSNumericSearch, NSOrderedAscending},
        CompareCase{"x2y", "x2z", NSNumericSearch, NSOrderedAscending},
        CompareCase{"x010", "x10", NSNumericSearch, NSOrderedSame},
        CompareCase{"\xC3\x89lan", "elan", NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch, NSOrderedSame},
        CompareCase{"\xC3\x89lan", "elan", NSCaseInsensitiveSearch, NSOrderedDescending},
        CompareCase{"\xC3\x89lan", "Elan", NSDiacriticInsensitiveSearch, NSOrderedSame},
        CompareCase{"ABC", "abc", NSCaseInsensitiveSearch, NSOrderedSame},
        CompareCase{"ABC", "abc", 0, NSOrderedAscending},
        CompareCase{"abc", "abd", NSCaseInsensitiveSearch, NSOrderedAscending},
        CompareCase{"ab", "abc", 0, NSOrderedAscending},
        // Canonically equivalent forms are equal unless the search is literal.
        CompareCase{"\xC3\xA9", "e\xCC\x81", 0, NSOrderedSame},
        CompareCase{"\xC3\xA9", "e\xCC\x81", NSLiteralSearch, NSOrderedDescending},
        CompareCase{"\xEF\xBC\xA1", "A", NSWidthInsensitiveSearch, NSOrderedSame},
        CompareCase{"Stra\xC3\x9F" "e", "STRASSE", NSCaseInsensitiveSearch, NSOrderedSame},
        // ASCII against accented text, as a sort by name meets them.
        CompareCase{"anna", "\xC3\x85nna", NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch, NSOrderedSame},
        CompareCase{"Zoe", "\xC3\x96laf", NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch, NSOrderedDescending},
        CompareCase{"\xC3\x96la", "Ola", NSCaseInsensitiveSearch, NSOrderedDescending},
        CompareCase{"\xC3\x96la", "Ola", NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch, NSOrderedSame},
        CompareCase{"b", "A", NSLiteralSearch, NSOrderedDescending},
        CompareCase{"b", "A", NSLiteralSearch | NSCaseInsensitiveSearch, NSOrderedDescending},
        CompareCase{"\xC3\xA9", "f", NSLiteralSearch, NSOrderedDescending}));

TEST(StringTest, CompareWithRangeAndNil) {
    auto s = "xxabcxx"_ns;
    EXPECT_EQ(s->compare("abc"_ns, 0, NSMakeRange(2, 3)), NSOrderedSame);
    EXPECT_EQ(s->compare(nullptr), NSOrderedDescending);
    EXPECT_THROW(s->compare("a"_ns, 0, NSMakeRange(5, 5)), NSExceptionError);
    EXPECT_EQ("a"_ns->compare("a"_ns, NSForcedOrderingSearch | NSCaseInsensitiveSearch), NSOrderedSame);
    EXPECT_NE("a"_ns->compare("A"_ns, NSForcedOrderingSearch | NSCaseInsensitiveSearch), NSOrderedSame);
}

TEST(StringTest, LocalizedCollationUsesTheLocale) {
    // Swedish sorts "ö" after "z"; German sorts it with "o".
    auto o = u8("\xC3\xB6"), z = "z"_ns;
    EXPECT_EQ(o->compare(z, 0, NSMakeRange(0, 1), "sv_SE"_ns), NSOrderedDescending);
    EXPECT_EQ(o->compare(z, 0, NSMakeRange(0, 1), "de_DE"_ns), NSOrderedAscending);
    auto a9 = "a9"_ns;
    EXPECT_EQ(a9->compare("a10"_ns, NSNumericSearch, NSMakeRange(0, 2), "en_US"_ns), NSOrderedAscending);
    EXPECT_EQ(u8("\xC3\x89lan")->compare("elan"_ns, NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch,
                                         NSMakeRange(0, 4), "fr_FR"_ns),
              NSOrderedSame);
    // Case-insensitive collation ignores case but not accents.
    EXPECT_EQ("abc"_ns->compare("ABC"_ns, NSCaseInsensitiveSearch, NSMakeRange(0, 3), "en_US"_ns), NSOrderedSame);
    EXPECT_NE(u8("\xC3\xA9")->compare("e"_ns, NSCaseInsensitiveSearch, NSMakeRange(0, 1), "en_US"_ns), NSOrderedSame);
}

TEST(StringTest, LocalizedCompareFollowsTheCurrentLocale) {
    const icu::Locale saved = icu::Locale::getDefault();
    UErrorCode err = U_ZERO_ERROR;
    auto o = u8("\xC3\xB6"), z = "z"_ns;
    icu::Locale::setDefault(icu::Locale("sv_SE"), err);
    EXPECT_EQ(o->localizedCompare(z), NSOrderedDescending);
    icu::Locale::setDefault(icu::Locale("de_DE"), err);
    EXPECT_EQ(o->localizedCompare(z), NSOrderedAscending);
    EXPECT_EQ("abc"_ns->localizedCaseInsensitiveCompare("ABC"_ns), NSOrderedSame);
    icu::Locale::setDefault(saved, err);
}

TEST(StringTest, EqualityAndHashAreLiteral) {
    auto a = u8("\xC3\xA9"), b = u8("e\xCC\x81");
    EXPECT_FALSE(a->isEqual(b));  // different code units
    EXPECT_TRUE(a->isEqual(u8("\xC3\xA9")));
    auto m = NSMutableString::stringWithString(a);
    EXPECT_TRUE(a->isEqual(m));
    EXPECT_EQ(a->hash(), m->hash());
    EXPECT_TRUE(m->isEqual(a));
    EXPECT_TRUE(a->isEqual(a));
    EXPECT_FALSE(a->isEqual(NSNumber::numberWithInt(1)));
    EXPECT_FALSE(a->isEqual(nullptr));
    EXPECT_TRUE("k"_ns->isEqual(NSStringConstant("k")));
}

TEST(StringTest, AMutableStringHashesAsItsTextStandsNow) {
    auto m = NSMutableString::stringWithString("ab"_ns);
    auto table = NSMutableDictionary::dictionary();
    table->setObject("found"_ns, "abc"_ns);
    EXPECT_EQ(m->hash(), "ab"_ns->hash());
    EXPECT_FALSE(table->objectForKey(m));
    m->appendString("c"_ns);
    EXPECT_EQ(m->hash(), "abc"_ns->hash());
    EXPECT_TRUE(table->objectForKey(m));
    m->setString("x"_ns);
    EXPECT_EQ(m->hash(), "x"_ns->hash());
    EXPECT_FALSE(table->objectForKey(m));
    // A key taken from a mutable string keeps the text it had.
    table->setObject("later"_ns, m);
    m->appendString("y"_ns);
    EXPECT_TRUE(table->objectForKey("x"_ns));
    EXPECT_FALSE(table->objectForKey(m));
}

struct SearchCase {
    const char *haystack;
    const char *needle;
    NSStringCompareOptions options;
    NSUInteger location;  // NSNotFound when absent
    NSUInteger length;
};

class StringSearchTest : public ::testing::TestWithParam<SearchCase> {};

TEST_P(StringSearchTest, FindsRanges) {
    const SearchCase &c = GetParam();
    NSRange r = u8(c.haystack)->rangeOfString(u8(c.needle), c.options);
    EXPECT_EQ(r.location, c.location) << c.haystack << " / " << c.needle;
    if (c.location != NSNotFound) {
        EXPECT_EQ(r.length, c.length) << c.haystack << " / " << c.needle;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Options, StringSearchTest,
    ::testing::Values(SearchCase{"hello world", "o", 0, 4, 1}, SearchCase{"hello world", "o", NSBackwardsSearch, 7, 1},
                      SearchCase{"hello world", "WORLD", 0, NSNotFound, 0},
                      SearchCase{"hello world", "WORLD", NSCaseInsensitiveSearch, 6, 5},
                      SearchCase{"hello world", "hello", NSAnchoredSearch, 0, 5},
                      SearchCase{"hello world", "world", NSAnchoredSearch, NSNotFound, 0},
                      SearchCase{"hello world", "world", NSAnchoredSearch | NSBackwardsSearch, 6, 5},
                      SearchCase{"hello", "", 0, NSNotFound, 0},
                      // An accented letter found without its accent, with the source range.
                      SearchCase{"Caf\xC3\xA9 noir", "cafe", NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch, 0, 4},
                      SearchCase{"x cafe\xCC\x81 y", "caf\xC3\xA9", 0, 2, 5},
                      // Without diacritic insensitivity, "e" does not match half of "e" + accent.
                      SearchCase{"cafe\xCC\x81", "cafe", 0, NSNotFound, 0},
                      SearchCase{"cafe\xCC\x81", "cafe", NSDiacriticInsensitiveSearch, 0, 5},
                      SearchCase{"a\xF0\x9F\x98\x80" "b", "b", 0, 3, 1}));

// Case ignored in plain ASCII texts, in every direction and anchoring, and
// beside texts that are not ASCII.
INSTANTIATE_TEST_SUITE_P(
    CaselessASCII, StringSearchTest,
    ::testing::Values(SearchCase{"Summer Travel 2009", "TRAVEL", NSCaseInsensitiveSearch, 7, 6},
                      SearchCase{"Banana", "A", NSCaseInsensitiveSearch | NSBackwardsSearch, 5, 1},
                      SearchCase{"Banana", "bAN", NSCaseInsensitiveSearch | NSAnchoredSearch, 0, 3},
                      SearchCase{"Banana", "ANA", NSCaseInsensitiveSearch | NSAnchoredSearch | NSBackwardsSearch, 3, 3},
                      SearchCase{"Banana", "NAN", NSCaseInsensitiveSearch | NSAnchoredSearch, NSNotFound, 0},
                      SearchCase{"Banana", "BANANAS", NSCaseInsensitiveSearch, NSNotFound, 0},
                      SearchCase{"a[b]c", "[B]", NSCaseInsensitiveSearch, 1, 3},
                      SearchCase{"Travel", "travel", 0, NSNotFound, 0},
                      SearchCase{"Travel", "RAV", NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch |
                                                      NSWidthInsensitiveSearch, 1, 3},
                      SearchCase{"Caf\xC3\xA9 Travel", "TRAVEL", NSCaseInsensitiveSearch, 5, 6},
                      SearchCase{"STRASSE", "stra\xC3\x9F" "e", NSCaseInsensitiveSearch, 0, 7}));

TEST(StringTest, SearchInRangeAndPrefixes) {
    auto s = "abcabc"_ns;
    EXPECT_EQ(s->rangeOfString("abc"_ns, 0, NSMakeRange(1, 5)), NSMakeRange(3, 3));
    EXPECT_EQ(s->rangeOfString("abc"_ns, 0, NSMakeRange(1, 4)).location, NSNotFound);
    EXPECT_EQ(s->rangeOfString("ABC"_ns, NSCaseInsensitiveSearch, NSMakeRange(1, 5)), NSMakeRange(3, 3));
    EXPECT_EQ(s->rangeOfString("ABC"_ns, NSCaseInsensitiveSearch | NSBackwardsSearch, NSMakeRange(0, 5)),
              NSMakeRange(0, 3));
    EXPECT_TRUE(s->hasPrefix("ab"_ns));
    EXPECT_FALSE(s->hasPrefix(""_ns));
    EXPECT_FALSE(s->hasPrefix("abcabcd"_ns));
    EXPECT_TRUE(s->hasSuffix("bc"_ns));
    EXPECT_FALSE(s->hasSuffix("abcabcabc"_ns));
    auto digits = NSCharacterSet::decimalDigitCharacterSet();
    EXPECT_EQ("ab12"_ns->rangeOfCharacterFromSet(digits), NSMakeRange(2, 1));
    EXPECT_EQ("ab12"_ns->rangeOfCharacterFromSet(digits, NSBackwardsSearch), NSMakeRange(3, 1));
    EXPECT_EQ("abc"_ns->rangeOfCharacterFromSet(digits).location, NSNotFound);
}

TEST(StringTest, SplittingJoiningTrimmingReplacing) {
    auto parts = "a,b,,c,"_ns->componentsSeparatedByString(","_ns);
    ASSERT_EQ(parts->count(), 5u);
    EXPECT_EQ(text(kr_cast<NSString>(parts->objectAtIndex(2))), "");
    EXPECT_EQ(text(parts->componentsJoinedByString("+"_ns)), "a+b++c+");
    EXPECT_EQ("abc"_ns->componentsSeparatedByString("x"_ns)->count(), 1u);
    auto words = "a b\tc"_ns->componentsSeparatedByCharactersInSet(NSCharacterSet::whitespaceCharacterSet());
    EXPECT_EQ(words->count(), 3u);

    EXPECT_EQ(text(u8(" \t hi there \n")->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceAndNewlineCharacterSet())),
              "hi there");
    EXPECT_EQ(text("   "_ns->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceCharacterSet())), "");
    EXPECT_EQ(text("aXbXc"_ns->stringByReplacingOccurrencesOfString("X"_ns, "--"_ns)), "a--b--c");
    EXPECT_EQ(text("aaa"_ns->stringByReplacingOccurrencesOfString("aa"_ns, "b"_ns)), "ba");
    EXPECT_EQ(text("Ab ab AB"_ns->stringByReplacingOccurrencesOfString("ab"_ns, "x"_ns, NSCaseInsensitiveSearch,
                                                                        NSMakeRange(0, 8))),
              "x x x");
    EXPECT_EQ(text("abc"_ns->stringByPaddingToLength(6, "12"_ns, 1)), "abc212");
    EXPECT_EQ(text("abcdef"_ns->stringByPaddingToLength(2, "."_ns, 0)), "ab");
    EXPECT_EQ(text("abcdef"_ns->commonPrefixWithString("abXdef"_ns, 0)), "ab");
}

TEST(StringTest, MutableStringEdits) {
    auto m = NSMutableString::stringWithString("hello"_ns);
    m->appendString(" world"_ns);
    m->insertString(">"_ns, 0);
    m->deleteCharactersInRange(NSMakeRange(1, 1));
    m->replaceCharactersInRange(NSMakeRange(0, 1), "<<"_ns);
    EXPECT_EQ(text(m), "<<ello world");
    m->appendFormat("%d!"_ns, 5);
    EXPECT_EQ(text(m), "<<ello world5!");
    EXPECT_EQ(m->replaceOccurrencesOfString("l"_ns, "L"_ns, 0, NSMakeRange(0, m->length())), 3u);
    EXPECT_EQ(text(m), "<<eLLo worLd5!");
    EXPECT_THROW(m->appendString(nullptr), NSExceptionError);
    EXPECT_THROW(m->insertString("x"_ns, 99), NSExceptionError);
    // A copy is immutable and independent.
    auto frozen = m->copy();
    EXPECT_FALSE(kr_cast<NSMutableString>(id(frozen)));
    m->setString("changed"_ns);
    EXPECT_EQ(text(frozen), "<<eLLo worLd5!");
    // An immutable string's copy is itself; its mutable copy is new.
    auto s = "same"_ns;
    EXPECT_EQ(s->copy().get(), s.get());
    auto ms = s->mutableCopy();
    EXPECT_NE(static_cast<NSString *>(ms.get()), s.get());
    EXPECT_TRUE(ms->isEqual(s));
}

TEST(StringTest, CaseMappingIsUnicodeAware) {
    EXPECT_EQ(text(u8("\xC3\x89LAN stra\xC3\x9F" "e")->lowercaseString()), "\xC3\xA9lan stra\xC3\x9F" "e");
    EXPECT_EQ(text(u8("stra\xC3\x9F" "e")->uppercaseString()), "STRASSE");
    EXPECT_EQ(text("hello wORLD  x"_ns->capitalizedString()), "Hello World  X");
}

struct NumericCase {
    const char *text;
    int intValue;
    long long longLongValue;
    double doubleValue;
    bool boolValue;
};

TEST(StringTest, NumericValues) {
    const NumericCase cases[] = {
        {"42", 42, 42, 42.0, true},
        {"  -17abc", -17, -17, -17.0, true},
        {"+3.75e2x", 3, 3, 375.0, true},
        {"", 0, 0, 0.0, false},
        {"abc", 0, 0, 0.0, false},
        {"99999999999", 2147483647, 99999999999LL, 99999999999.0, true},
        {"-99999999999999999999", -2147483647 - 1, LLONG_MIN, -1e20, true},
        {"-0", 0, 0, 0.0, false},
        {"YES", 0, 0, 0.0, true},
        {"true", 0, 0, 0.0, true},
        {"no", 0, 0, 0.0, false},
        {"0007", 7, 7, 7.0, true},
        {".5", 0, 0, 0.5, false},
        {"1e999", 1, 1, HUGE_VAL, true},
    };
    for (const NumericCase &c : cases) {
        auto s = u8(c.text);
        EXPECT_EQ(s->intValue(), c.intValue) << c.text;
        EXPECT_EQ(s->longLongValue(), c.longLongValue) << c.text;
        EXPECT_DOUBLE_EQ(s->doubleValue(), c.doubleValue) << c.text;
        EXPECT_EQ(s->boolValue(), c.boolValue) << c.text;
    }
    EXPECT_FLOAT_EQ("2.5"_ns->floatValue(), 2.5f);
}

TEST(StringTest, PropertyListQuoting) {
    EXPECT_EQ(text("plain_Text-1.2/x:y"_ns->quotedPropertyListString()), "plain_Text-1.2/x:y");
    EXPECT_EQ(text(""_ns->quotedPropertyListString()), "\"\"");
    EXPECT_EQ(text("two words"_ns->quotedPropertyListString()), "\"two words\"");
    EXPECT_EQ(text(u8("a\"b\\c\nd")->quotedPropertyListString()), "\"a\\\"b\\\\c\\nd\"");
    EXPECT_EQ(text(u8("\xC3\xA9")->quotedPropertyListString()), "\"\\U00e9\"");
}

TEST(CharacterSetTest, MembershipAndSetAlgebra) {
    auto ws = NSCharacterSet::whitespaceCharacterSet();
    EXPECT_TRUE(ws->characterIsMember(u' '));
    EXPECT_TRUE(ws->characterIsMember(u'\t'));
    EXPECT_FALSE(ws->characterIsMember(u'\n'));
    EXPECT_TRUE(NSCharacterSet::newlineCharacterSet()->characterIsMember(u'\n'));
    EXPECT_TRUE(NSCharacterSet::letterCharacterSet()->characterIsMember(0xE9));
    EXPECT_TRUE(NSCharacterSet::decimalDigitCharacterSet()->characterIsMember(u'7'));
    auto set = NSCharacterSet::characterSetWithCharactersInString(u8("ab\xF0\x9F\x98\x80"));
    EXPECT_TRUE(set->longCharacterIsMember(0x1F600));
    EXPECT_FALSE(set->characterIsMember(u'c'));
    auto inv = set->invertedSet();
    EXPECT_TRUE(inv->characterIsMember(u'c'));
    EXPECT_FALSE(inv->characterIsMember(u'a'));
    auto m = NSMutableCharacterSet::characterSetWithSet(set);
    m->addCharactersInString("c"_ns);
    m->removeCharactersInString("a"_ns);
    EXPECT_TRUE(m->characterIsMember(u'c'));
    EXPECT_FALSE(m->characterIsMember(u'a'));
    EXPECT_FALSE(set->characterIsMember(u'c'));  // the source is untouched
    EXPECT_TRUE(NSCharacterSet::characterSetWithCharactersInString("ba"_ns)
                    ->isEqual(NSCharacterSet::characterSetWithCharactersInString("ab"_ns)));
}

TEST(StringTest, FileRoundTrip) {
    std::string dir = ::testing::TempDir();
    // Named for this process: other test processes run at the same time.
    const std::string file = dir + "/kr_string_roundtrip_" + std::to_string(::getpid()) + ".txt";
    auto path = NSString::stringWithUTF8String(file);
    auto s = u8("line \xC3\xA9\n");
    ASSERT_TRUE(s->writeToFile(path, true, NSUTF8StringEncoding));
    EXPECT_TRUE(NSString::stringWithContentsOfFile(path, NSUTF8StringEncoding)->isEqualToString(s));
    EXPECT_TRUE(NSString::stringWithContentsOfFile(path)->isEqualToString(s));
    ASSERT_TRUE(s->writeToFile(path, false, NSUTF16LittleEndianStringEncoding));
    EXPECT_TRUE(NSString::stringWithContentsOfFile(path, NSUTF16LittleEndianStringEncoding)->isEqualToString(s));
    EXPECT_FALSE(NSString::stringWithContentsOfFile(NSString::stringWithUTF8String(dir + "/missing/none.txt")));
    Ref<NSError> error;
    EXPECT_FALSE(NSString::stringWithContentsOfFile(NSString::stringWithUTF8String(dir + "/missing/none.txt"),
                                                    NSUTF8StringEncoding, &error));
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->domain()->isEqualToString(NSPOSIXErrorDomain));
    EXPECT_EQ(error->code(), ENOENT);
    ASSERT_TRUE(NSData::dataWithBytes("\xFF\xFE\xFD", 3)->writeToFile(path, true));
    error = nullptr;
    EXPECT_FALSE(NSString::stringWithContentsOfFile(path, NSUTF8StringEncoding, &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->code(), 261);
    // The guessing reader: an odd-length "byte-order mark" file is not UTF-16,
    // nor UTF-8; it falls back to Mac Roman rather than failing.
    auto guessed = NSString::stringWithContentsOfFile(path);
    ASSERT_TRUE(guessed);
    EXPECT_EQ(guessed->length(), 3u);
    std::remove(file.c_str());
}

}  // namespace

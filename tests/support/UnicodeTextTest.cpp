#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "support/UnicodeText.h"

namespace {
HFSUniStr255 Name(const std::u16string& s) {
    HFSUniStr255 n{};
    n.length = uint16_t(s.size());
    for (size_t i = 0; i < s.size(); i++) n.unicode[i] = uint16_t(s[i]);
    return n;
}
std::u16string Units(const HFSUniStr255& n) { return std::u16string(n.unicode, n.unicode + n.length); }
int32_t Compare(const std::u16string& a, const std::u16string& b, uint32_t flags) {
    return CompareUnicodeText(reinterpret_cast<const uint16_t*>(a.data()), uint32_t(a.size()),
                              reinterpret_cast<const uint16_t*>(b.data()), uint32_t(b.size()), flags);
}
}  // namespace

TEST(CompareUnicodeTextTest, FastPathAndCollation) {
    struct Case {
        std::u16string a, b;
        uint32_t flags;
        int32_t result;
    };
    const Case cases[] = {
        {u"abc", u"ABD", kCompareCaseInsensitive, -1},
        {u"abc", u"abc ", 0, -1},  // the longer orders after
        {u"abc", u"abc", 0, 0},
        {u"ABC", u"abc", kCompareCaseInsensitive, 0},
        {u"  abc", u"abc", kCompareSkipLeadingControls, 0},
        {u"\u00e9t\u00e9", u"ete", kCompareDiacriticsInsensitive | kCompareCaseInsensitive, 0},
        {u"\u00e9t\u00e9", u"ete", 0, 1},
        {u"IMG_9", u"IMG_10", kCompareNumeric, -1},
        {u"photo 9", u"photo 10", kCompareNumeric, -1},   // digits leave the fast path
        {u"photo 9", u"photo 10", 0, 1},                  // by unit value on the fast path
        {u"Zebra", u"\u00c4pfel", kCompareCaseInsensitive, 1},
        {u"", u"", 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Compare(c.a, c.b, c.flags), c.result)
            << std::string(c.a.begin(), c.a.end()) << " / " << std::string(c.b.begin(), c.b.end());
    }
    HFSUniStr255 x = Name(u"Summer"), y = Name(u"SUMMER");
    EXPECT_TRUE(EqualHFSUniStr255(&x, &y, kCompareCaseInsensitive));
    EXPECT_FALSE(EqualHFSUniStr255(&x, &y, 0));
}

TEST(UnicodeConversionTest, UTF8ToUTF16AndBackWithinTheLimits) {
    std::string utf8 = "Caf\xC3\xA9 \xF0\x9F\x93\xB7";  // an e with acute, then a camera outside the BMP
    uint16_t units[16];
    uint32_t n = 0;
    ASSERT_EQ(UTF8ToUnicode(utf8.data(), uint32_t(utf8.size()), units, 16, &n), 0);
    EXPECT_EQ(std::u16string(units, units + n), u"Caf\u00e9 \U0001F4F7");
    ASSERT_EQ(UTF8ToUnicode(utf8.data(), uint32_t(utf8.size()), units, 6, &n), 0);
    EXPECT_EQ(n, 5u);  // a surrogate pair is never split

    char out[16];
    uint32_t bytes = 0;
    uint16_t text[] = {'C', 'a', 'f', 0xE9};
    ASSERT_EQ(UnicodeToUTF8(text, 4, out, 4, &bytes), 0);
    EXPECT_EQ(bytes, 3u);  // the two-byte character does not fit
}

TEST(UnicodeConversionTest, AllAsciiTextIsCutAtTheMaximum) {
    std::vector<uint16_t> text(300, 'a');
    std::vector<char> out(300);
    uint32_t bytes = 0;
    ASSERT_EQ(UnicodeToUTF8(text.data(), 300, out.data(), 255, &bytes), 0);
    EXPECT_EQ(bytes, 255u);
}

TEST(UnicodeConversionTest, InvalidUTF8BecomesReplacementCharacters) {
    const char bad[] = "a\xFF" "b";
    uint16_t units[8];
    uint32_t n = 0;
    ASSERT_EQ(UTF8ToUnicode(bad, 3, units, 8, &n), 0);
    EXPECT_EQ(std::u16string(units, units + n), u"a\uFFFDb");
}

TEST(UnicodeNameTest, ApplicationEncodingConvertsAndNamesAreCutAt255) {
    HFSUniStr255 name;
    ASSERT_EQ(CStringToHFSUniStr255("Caf\x8E", &name), 0);  // Mac OS Roman e with acute
    EXPECT_EQ(Units(name), u"Caf\u00e9");
    Str255 p = {3, 'a', 'b', 'c'};
    ASSERT_EQ(PStringToHFSUniStr255(p, &name), 0);
    EXPECT_EQ(Units(name), u"abc");
    EXPECT_EQ(CStringToHFSUniStr255(nullptr, &name), supParamErr);
    EXPECT_EQ(name.length, 0);

    HFSUniStr255 head = Name(std::u16string(100, u'x')), tail = Name(std::u16string(200, u'y'));
    AppendHFSUniStr255(&tail, &head);
    EXPECT_EQ(head.length, 255);
    EXPECT_EQ(head.unicode[254], u'y');
    ASSERT_EQ(AppendCStringToHFSUniStr255("zz", &head), 0);
    EXPECT_EQ(head.length, 255);

    HFSUniStr255 copy;
    CopyHFSUniStr255Max(&tail, &copy, 10);
    EXPECT_EQ(copy.length, 10);

    std::string longUtf8(300, 'q');
    ASSERT_EQ(UTF8ToHFSUniStr255(longUtf8.data(), 300, &name), 0);
    EXPECT_EQ(name.length, 255);
    EXPECT_EQ(UTF8ToHFSUniStr255(nullptr, 3, &name), supParamErr);
    EXPECT_EQ(UTF8ToHFSUniStr255(nullptr, 0, &name), 0);
}

// A copy cut at a maximum and an append cut at 255 units leave a surrogate
// pair out whole rather than keep its first half.
TEST(UnicodeNameTest, CopiesAndAppendsNeverSplitASurrogatePair) {
    const std::u16string smile = u"\U0001F600";  // the pair D83D DE00
    struct CopyCase {
        const char* what;
        std::u16string source;
        uint32_t maximum;
        std::u16string expected;
    } copies[] = {
        {"pair across the maximum", u"ab" + smile + u"c", 3, u"ab"},
        {"pair just inside", u"ab" + smile + u"c", 4, u"ab" + smile},
        {"maximum 0", u"abc", 0, u""},
        {"maximum above 255", std::u16string(255, u'x'), 1000, std::u16string(255, u'x')},
        {"pair at the start, maximum 1", smile + u"z", 1, u""},
    };
    for (const CopyCase& c : copies) {
        HFSUniStr255 source = Name(c.source), copy = Name(u"old");
        CopyHFSUniStr255Max(&source, &copy, c.maximum);
        EXPECT_EQ(Units(copy), c.expected) << c.what;
    }
    struct AppendCase {
        const char* what;
        std::u16string head, tail, expected;
    } appends[] = {
        {"pair across unit 255", std::u16string(254, u'a'), smile + u"b", std::u16string(254, u'a')},
        {"pair ending at unit 255", std::u16string(253, u'a'), smile + u"b", std::u16string(253, u'a') + smile},
        {"room for all", u"ab", smile, u"ab" + smile},
        {"full already", std::u16string(255, u'a'), u"b", std::u16string(255, u'a')},
    };
    for (const AppendCase& c : appends) {
        HFSUniStr255 head = Name(c.head), tail = Name(c.tail);
        AppendHFSUniStr255(&tail, &head);
        EXPECT_EQ(Units(head), c.expected) << c.what;
    }
}

TEST(UnicodeNameTest, UTF8OutputIsTerminatedAndNeverSplitsACharacter) {
    HFSUniStr255 name = Name(u"\u00e9\u00e9\u00e9");
    char out[6];
    EXPECT_EQ(HFSUniStr255ToUTF8(&name, out, 5), 4u);
    EXPECT_STREQ(out, "\xC3\xA9\xC3\xA9");
    EXPECT_EQ(HFSUniStr255ToUTF8(nullptr, out, 5), 0u);
    EXPECT_STREQ(out, "");
    EXPECT_EQ(HFSUniStr255ToUTF8(&name, out, 0), 0u);
}

TEST(UnicodeNameThreadTest, ConvertersAreSharedSafelyBetweenThreads) {
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&] {
            for (int i = 0; i < 300; i++) {
                HFSUniStr255 name;
                if (CStringToHFSUniStr255("Caf\x8E", &name) != 0 || Units(name) != u"Caf\u00e9") wrong++;
                uint16_t a[] = {'r', 0xE9, 's'}, b[] = {'R', 'E', 'S'};
                if (CompareUnicodeText(a, 3, b, 3, kCompareCaseInsensitive | kCompareDiacriticsInsensitive) != 0)
                    wrong++;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong.load(), 0);
}

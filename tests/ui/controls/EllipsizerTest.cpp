// Shortening strings to a width with "...": whole composed sequences, the
// width cache, and the per-unit variant that never splits a surrogate pair.
#include "ui/controls/Ellipsizer.h"

#include <gtest/gtest.h>

#include <map>

namespace {
// Every code unit is 10 wide except those listed; a sequence measures the sum
// of its units. Counts the measurements.
class FixedWidthEllipsizer : public Ellipsizer {
public:
    std::map<unichar, float> widths;
    mutable int measured = 0;
    FixedWidthEllipsizer() { setAttributes(nullptr); }
    float measure(const Ref<NSString> &string) const override {
        ++measured;
        if (string->isEqualToString("..."_ns)) return 12;
        float w = 0;
        for (unichar c : string->utf16()) {
            auto it = widths.find(c);
            w += it == widths.end() ? 10 : it->second;
        }
        return w;
    }
};

std::string utf8(const Ref<NSString> &s) { return s->UTF8String(); }
}  // namespace

TEST(EllipsizerTest, FittingStringIsTheSameObjectWithItsFullWidth) {
    auto e = makeRef<FixedWidthEllipsizer>();
    EXPECT_EQ(e->ellipsisWidth(), 12);
    auto text = "abcd"_ns;
    float width = -1;
    EXPECT_EQ(e->ellipsizedString(text, 40, &width).get(), text.get());
    EXPECT_EQ(width, 40);
}

TEST(EllipsizerTest, HeadsThatFitWithTheEllipsis) {
    // 10 per letter, 12 for "...": by hand.
    struct Case { const char *text; float width; const char *expected; float actual; } cases[] = {
        {"abcdef", 59, "abcd...", 52},  // 6 letters (60) do not fit; 4 + ... = 52
        {"abcdef", 52, "abcd...", 52},
        {"abcdef", 51, "abc...", 42},
        {"abcdef", 12, "...", 12},
        {"abcdef", 11, "", 12},  // nothing fits beside the ellipsis
        {"", 0, "", 0},
    };
    for (const auto &c : cases) {
        auto e = makeRef<FixedWidthEllipsizer>();
        float actual = -1;
        EXPECT_EQ(utf8(e->ellipsizedString(NSSTR(c.text), c.width, &actual)), c.expected) << c.text << " " << c.width;
        EXPECT_EQ(actual, c.actual) << c.text << " " << c.width;
    }
}

TEST(EllipsizerTest, ComposedSequencesAreRemovedWhole) {
    auto e = makeRef<FixedWidthEllipsizer>();
    // "ab" + e + combining acute + "c" + U+1F600 (a surrogate pair) + "d".
    auto text = NSString::stringWithUTF16(u"abe\u0301c\U0001F600d");
    for (float w = 0; w < 90; w += 1) {
        auto out = e->ellipsizedString(text, w, nullptr);
        const std::u16string &u = out->utf16();
        ASSERT_TRUE(out->length() == 0 || out->hasSuffix("..."_ns) || out.get() == text.get());
        if (out->length() < 3 || out.get() == text.get()) continue;
        std::u16string head = u.substr(0, u.size() - 3);
        if (head.empty()) continue;  // "..." alone
        EXPECT_EQ(text->utf16().compare(0, head.size(), head), 0);
        EXPECT_NE(head.back(), u'e') << "the accent stays with its letter at width " << w;
        EXPECT_FALSE(head.back() >= 0xD800 && head.back() <= 0xDBFF) << "half a pair at width " << w;
    }
}

TEST(EllipsizerTest, SingleUnitsAreMeasuredOnceButZeroWidthsAgain) {
    auto e = makeRef<FixedWidthEllipsizer>();
    e->widths[u'z'] = 0;
    int start = e->measured;
    e->ellipsizedString("aaaa"_ns, 100, nullptr);
    EXPECT_EQ(e->measured - start, 1) << "one measurement for the letter a";
    start = e->measured;
    e->ellipsizedString("zzz"_ns, 100, nullptr);
    EXPECT_EQ(e->measured - start, 3) << "a width of 0 counts as not measured";
}

TEST(EllipsizerTest, PerUnitVariantKeepsTheWholeStringWhenOnlyTheLastUnitOverflows) {
    // 10 per letter, 12 for "...": the loop stops unless width > w + room.
    struct Case { const char *text; float width; const char *expected; } cases[] = {
        {"abcd", 35, "abcd"},    // a, b, c fit with room for "..."; d is last (room 0) and overflows
        {"abcd", 31, "a..."},    // 31 > 20 + 12 fails at c: i = 2 -> the first unit
        {"abcd", 30, "a..."},
        {"abcd", 100, "abcd"},
        {"abcd", 0, "abcd"},     // nothing taken: unchanged
        {"abcdef", 35, "ab..."}, // a, b, c taken (35 > 32); d: 35 > 42 fails -> i = 3
    };
    for (const auto &c : cases) {
        auto e = makeRef<FixedWidthEllipsizer>();
        EXPECT_EQ(utf8(e->ellipsizedString_XXX(NSSTR(c.text), c.width)), c.expected) << c.text << " " << c.width;
    }
}

TEST(EllipsizerTest, PerUnitVariantNeverCutsASurrogatePair) {
    auto e = makeRef<FixedWidthEllipsizer>();
    auto text = NSString::stringWithUTF16(u"a\U0001F600\U0001F601bcdef");
    for (float w = 0; w < 120; w += 1) {
        auto out = e->ellipsizedString_XXX(text, w);
        // Every result is valid UTF-16: it survives a UTF-8 round trip unchanged.
        auto back = NSString::stringWithUTF8String(out->UTF8String());
        ASSERT_TRUE(back) << "width " << w;
        EXPECT_TRUE(back->isEqualToString(out)) << "width " << w;
    }
}

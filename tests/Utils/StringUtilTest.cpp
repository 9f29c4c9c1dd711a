#include "Utils/StringUtil.h"
#include "UtilsTestSupport.h"

#include "platform/Foundation/NSTimeZone.h"

#include <unicode/locid.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <string>

namespace {

std::string s(const Ref<NSString> &text) { return text ? text->UTF8String() : "(nil)"; }

// The main bundle is the test tables in tests/Utils/data/resources.
class StringUtilTest : public ::testing::Test {
protected:
    void SetUp() override {
        NSBundle::setMainResourcesPath(NSSTR(std::string(KR_TEST_DATA_DIR "/resources")));
        NSBundle::setPreferredLanguages(NSArray::arrayWithObject("en"_ns));
        mLocale = icu::Locale::getDefault();
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale("en_US"), status);  // the user's separators: "12,345"
    }
    void TearDown() override {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(mLocale, status);
        NSBundle::setMainResourcesPath(nullptr);
        NSBundle::setPreferredLanguages(nullptr);
    }
    icu::Locale mLocale;
};

}  // namespace

TEST_F(StringUtilTest, MissingKeysAndTables) {
    EXPECT_EQ(s(StringUtil::localizedString("OnlyEnglish"_ns)), "English text");
    EXPECT_EQ(s(StringUtil::localizedString("NoSuchKey"_ns)), " ");
    EXPECT_EQ(s(StringUtil::stringFromTable("Archive"_ns, "Greeting"_ns)), "Hello from the archive table");
    EXPECT_EQ(s(StringUtil::stringFromTable("Archive"_ns, "NoSuchKey"_ns)), " ");
    EXPECT_EQ(s(StringUtil::stringFromTable("Archive"_ns, "NoSuchKey"_ns, "fallback"_ns)), "fallback");
    EXPECT_EQ(s(StringUtil::stringFromTable("Archive"_ns, "NoSuchKey"_ns, ""_ns)), "");
    EXPECT_FALSE(StringUtil::stringFromTable("Archive"_ns, "NoSuchKey"_ns, nullptr));
    EXPECT_EQ(s(StringUtil::stringFromTable("Archive"_ns, "Greeting"_ns, "fallback"_ns)),
              "Hello from the archive table");
    EXPECT_EQ(s(StringUtil::stringWithKey("CFBundleName"_ns)), "Kestro Test");
    EXPECT_EQ(s(StringUtil::localizedStringWithFormatKey("U24"_ns, 5)), "U24 5");
    EXPECT_EQ(s(XLStringUtils::localizedString("OnlyEnglish"_ns)), "English text");
    EXPECT_EQ(s(XLStringUtils::localizedString(""_ns)), "???");

    // A language with its own table wins; keys it lacks come from English.
    NSBundle::setPreferredLanguages(NSArray::arrayWithObjects("de"_ns, "en"_ns));
    EXPECT_EQ(s(StringUtil::localizedCountString("Photos"_ns, 1)), "1 Foto");
    EXPECT_EQ(s(StringUtil::localizedString("OnlyEnglish"_ns)), "English text");
}

TEST_F(StringUtilTest, CountsAndValuesChooseTheirKeys) {
    struct Count {
        uint64_t count;
        const char *text;
    } counts[] = {{0, "No photos"}, {1, "1 photo"}, {4, "4 photos (some)"}, {5, "5 photos (many)"},
                  {12345, "12,345 photos (many)"}};
    for (const auto &c : counts) EXPECT_EQ(s(StringUtil::localizedCountString("Photos"_ns, c.count)), c.text);
    EXPECT_EQ(s(StringUtil::localizedFormatString("Photos"_ns, 2)), "%@ photos (some)");

    struct Value {
        float value;
        const char *text;
    } values[] = {{1e-8f, "no change"}, {0.5f, "+0.5"}, {-0.5f, "-0.5"}};
    for (const auto &v : values) EXPECT_EQ(s(StringUtil::localizedValueString("Exposure"_ns, v.value)), v.text);
    EXPECT_STREQ(StringUtil::valueSuffix(NAN), "-Negative");
}

TEST_F(StringUtilTest, DurationsByTheirUnits) {
    struct Case {
        uint32_t seconds;
        const char *key;
        const char *text;
    } cases[] = {
        {59, "Left-xxxS", "59 seconds"},
        {60, "Left-xxMx", "1 minute"},
        {3600, "Left-xHxx", "1 hour"},
        {7200, "Left-xHxx", "2 hours"},
        {90061, "Left-DHMS", "1d 1h 1m 1s"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(s(StringUtil::durationKey("Left"_ns, c.seconds)), c.key) << c.seconds;
        EXPECT_EQ(s(StringUtil::localizedDurationString("Left"_ns, c.seconds)), c.text) << c.seconds;
    }

    struct Coarse {
        double seconds;
        const char *text;
    } coarse[] = {{-3, "U20"},  {6, "U20"},     {12, "U21"},    {50, "U22"},   {80, "U23"},
                  {95, "U24 2"}, {3300, "U24 55"}, {3700, "U25"}, {9000, "U26 3"}};
    for (const auto &c : coarse) EXPECT_EQ(s(StringUtil::durationString(c.seconds)), c.text) << c.seconds;
    EXPECT_EQ(s(StringUtil::timeRemainingString(95)), "left: U24 2");
}

TEST_F(StringUtilTest, FileSizes) {
    struct Case {
        uint64_t bytes;
        const char *text;
    } cases[] = {
        {1023, "1,023 bytes"}, {1, "1 byte"},       {1024, "1 KB"},         {10 * 1048576ull, "10.0 MB"},
        {100 * 1048576ull, "100 MB"}, {3 * 1073741824ull / 2, "1.5 GB"}, {100 * 1073741824ull, "100 GB"},
    };
    for (const auto &c : cases) EXPECT_EQ(s(StringUtil::fileSizeStringFromBytes(c.bytes)), c.text) << c.bytes;
}

TEST_F(StringUtilTest, NearDatesInWords) {
    const NSTimeInterval now = NSDate::currentTime();
    auto today = StringUtil::stringForDate(NSDate::dateWithTimeIntervalSinceReferenceDate(now), 1);
    EXPECT_EQ(s(today).rfind("Today | ", 0), 0u) << s(today);
    auto tomorrow = StringUtil::stringForDate(NSDate::dateWithTimeIntervalSinceReferenceDate(now + 86400), 1);
    EXPECT_EQ(s(tomorrow).rfind("Tomorrow | ", 0), 0u) << s(tomorrow);
    auto yesterday = StringUtil::stringForDate(NSDate::dateWithTimeIntervalSinceReferenceDate(now - 86400), 1);
    EXPECT_EQ(s(yesterday).rfind("Yesterday | ", 0), 0u) << s(yesterday);
    // Far away: the short date style, not a word.
    auto far = StringUtil::stringForDate(NSDate::dateWithTimeIntervalSinceReferenceDate(now - 40 * 86400), 3);
    EXPECT_EQ(s(far).find("day"), std::string::npos) << s(far);
}

TEST(TrailingCountTest, ReadingAndRaising) {
    struct Read {
        const char *text;
        uint32_t count;
        NSUInteger location;  // of the out range
    } reads[] = {
        {"photo_12", 12, 5}, {"photo", 0, NSNotFound}, {"photo_", 0, NSNotFound}, {"a_b_3", 3, 3},
        {"x_12345678901", 345678901, 3},  // only the last nine digits
        {"x_0", 0, NSNotFound},
    };
    for (const auto &r : reads) {
        NSRange range;
        EXPECT_EQ(StringUtil::getTrailingCount(NSSTR(r.text), "_"_ns, &range), r.count) << r.text;
        EXPECT_EQ(range.location, r.location) << r.text;
    }
    struct Raise {
        const char *text;
        bool first;
        const char *expected;
    } raises[] = {{"Album", false, "Album_2"}, {"Album_2", false, "Album_3"}, {"Album_9", true, "Album_9_2"},
                  {"Album_", false, "Album__2"}};
    for (const auto &r : raises)
        EXPECT_EQ(s(StringUtil::incrementTrailingCount(NSSTR(r.text), "_"_ns, r.first)), r.expected) << r.text;
}

namespace {
// Every UTF-16 unit is 10 wide; with the attribute "wide" set, 20.
NSSize fakeTextSize(const Ref<NSString> &text, const id &attributes) {
    const float unit = attributes ? 20.0f : 10.0f;
    return NSMakeSize(unit * static_cast<float>(text ? text->length() : 0), 12.0f);
}

class TruncationTest : public ::testing::Test {
protected:
    void SetUp() override { KRSetTextSizeFunction(fakeTextSize); }
    void TearDown() override { KRSetTextSizeFunction(nullptr); }
};
}  // namespace

TEST_F(TruncationTest, EndAndCentreTruncation) {
    auto text = "abcdefghij"_ns;  // 100 wide
    EXPECT_EQ(XLStringUtils::truncateString(text, 100).get(), text.get());  // fits: the same object
    struct Case {
        float width;
        bool centre;
        const char *expected;
    } cases[] = {
        {99, false, "abcdef..."}, {60, false, "abc..."}, {31, false, "..."}, {99, true, "abc...hij"},
        {60, true, "ab...j"},     {30, false, "abcdefghij"},  // not even the ellipsis fits: a copy
    };
    for (const auto &c : cases)
        EXPECT_EQ(XLStringUtils::truncateString(text, c.width, c.centre, nullptr, nullptr)->UTF8String(),
                  c.expected)
            << c.width << (c.centre ? " centre" : " end");
    // Attributes are measured; a custom ellipsis is used.
    EXPECT_EQ(XLStringUtils::truncateString(text, 100, "wide"_ns, u"\u2026"_ns)->UTF8String(), "abcd\u2026");
    // Composed characters are never split.
    auto accents = NSString::stringWithUTF16(u"ae\u0301ie\u0301o");
    EXPECT_EQ(XLStringUtils::truncateString(accents, 60)->UTF8String(), "ae\u0301...");
}

TEST_F(TruncationTest, WidestTimeRemainingText) {
    NSBundle::setMainResourcesPath(NSSTR(std::string(KR_TEST_DATA_DIR "/resources")));
    // "left: U24 50" (12 units) and "left: U26 2" are the longest of the texts.
    EXPECT_FLOAT_EQ(StringUtil::maximumDurationStringWidth(nullptr), 120.0f);
    EXPECT_FLOAT_EQ(StringUtil::maximumDurationStringWidth("wide"_ns), 240.0f);
    NSBundle::setMainResourcesPath(nullptr);
}

TEST_F(TruncationTest, PreparedData) {
    auto text = "abcdefghij"_ns;
    EllipsizingDataStruct *data = XLStringUtils::ellipsizingDataForString(text, nullptr, nullptr);
    ASSERT_TRUE(data);
    EXPECT_EQ(data->prefixSizes.size(), 11u);
    EXPECT_EQ(XLStringUtils::truncateString(text, 60, data)->UTF8String(), "abc...");
    EXPECT_EQ(XLStringUtils::truncateString(text, 100, data)->UTF8String(), "abcdefghij");
    EXPECT_EQ(XLStringUtils::truncateString(text, 30, data)->UTF8String(), "abcdefghij");
    EXPECT_EQ(XLStringUtils::truncateString(text, 31, data)->UTF8String(), "...");
    XLStringUtils::freeEllipsizingData(data);
    EXPECT_FALSE(XLStringUtils::ellipsizingDataForString(nullptr, nullptr, nullptr));
    XLStringUtils::freeEllipsizingData(nullptr);
}

// Every string table of the program names each key once: a key given twice
// answers whichever entry the reader keeps, and a second text silently
// replaces the first. Read as plain lines ("key" = "text";), not through
// the tables' own reader.
TEST(ProgramStringTables, EachKeyStandsOnce) {
    const std::filesystem::path folder = std::filesystem::path(KR_SOURCE_DIR) / "resources" / "en.lproj";
    int tables = 0;
    for (const auto &entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".strings") continue;
        ++tables;
        std::ifstream in(entry.path());
        std::map<std::string, int> lineOf;
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            if (line.empty() || line[0] != '"') continue;
            size_t end = 1;
            while (end < line.size() && line[end] != '"') end += line[end] == '\\' ? 2 : 1;
            const std::string key = line.substr(1, end - 1);
            auto [it, added] = lineOf.emplace(key, n);
            EXPECT_TRUE(added) << entry.path().filename() << ": \"" << key << "\" on lines " << it->second << " and " << n;
        }
    }
    EXPECT_GT(tables, 3);
}

// A count takes the separators of the default locale of the moment, also
// after another locale's count was formatted on the same thread.
TEST_F(StringUtilTest, CountsFollowTheDefaultLocale) {
    struct Case {
        const char *locale;
        uint64_t number;
        const char *text;
    } cases[] = {{"en_US", 1234567, "1,234,567"}, {"de_DE", 1234567, "1.234.567"}, {"de_DE", 12, "12"},
                 {"en_US", 100000, "100,000"}};
    for (const Case &c : cases) {
        UErrorCode status = U_ZERO_ERROR;
        icu::Locale::setDefault(icu::Locale(c.locale), status);
        EXPECT_EQ(s(thousandSeparatorFormattedNumber(c.number)), c.text) << c.locale;
    }
}

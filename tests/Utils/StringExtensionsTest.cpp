// The remaining text helpers of the three utility sets, each against values
// worked out by hand from their definitions.
#include "Utils/StringExtensions.h"
#include "UtilsTestSupport.h"
#include "platform/Foundation/NSURL.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>

namespace {

Ref<NSString> S(const char *s) { return NSString::stringWithUTF8String(s); }
std::string T(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); }
Ref<NSCharacterSet> Set(const char *s) { return NSCharacterSet::characterSetWithCharactersInString(S(s)); }

TEST(StringExtensions, OneTextInOneTextOut) {
    using Fn = std::function<Ref<NSString>(const Ref<NSString> &)>;
    struct Case {
        const char *name;
        Fn fn;
        const char *in, *out;
    } cases[] = {
        {"dotted", stringByConvertingToDottedName, "a_b_c", "a.b.c"},
        {"underscored", stringByConvertingToUnderscoredName, "com.example.x", "com_example_x"},
        {"replace byte keeps UTF-8", [](const Ref<NSString> &t) { return _stringByReplacingChar(t, 'e', 'a'); },
         "\xC3\xA9te", "\xC3\xA9ta"},
        {"ampersand entity", stringByAddingAmpersandMarkupEntity, "a&b<&", "a&amp;b<&amp;"},
        {"starting slash", stringByDeletingStartingSlash, "//a/", "/a/"},
        {"starting slash absent", stringByDeletingStartingSlash, "a/", "a/"},
        {"trailing slash", stringByDeletingTrailingSlash, "/a//", "/a/"},
        {"prefix before the first blank", spaceSeparatedPrefix, "feed one two", "feed"},
        {"prefix without a blank", spaceSeparatedPrefix, "feed", "feed"},
        {"suffix keeps the blank", spaceSeparatedSuffix, "feed one two", " one two"},
        {"suffix without a blank", spaceSeparatedSuffix, "feed", ""},
        {"disposition type", dispositionTypeFromContentDispositionHeader, "  attachment ; filename=a.jpg",
         "attachment"},
        {"disposition without parameters", dispositionTypeFromContentDispositionHeader, " inline ", "inline"},
        {"HTML entities, ampersand first", stringBySubstitutingHTMLEntitiesForAmpersandAndAngleBrackets, "a<&>b",
         "a&lt;&amp;&gt;b"},
        {"line endings stripped", stringByStrippingLineEndings, "a\r\nb\nc\r", "abc"},
        {"visible controls, line breaks kept", prettyPrint, "a\nb\tc", "a\\n\nb\\tc"},
        {"white space trimmed", trimWhiteSpace, " \t a b \n", "a b"},
        {"final comma", trimFinalComma, ",a,,", ",a,"},
        {"first comma", trimFirstComma, ",,a,", ",a,"},
        {"both commas", trimCommas, ",a,", "a"},
        {"quote", quote, "say \"hi\"", "say \\\"hi\\\""},
        {"unquote", unquote, "say \\\"hi\\\"", "say \"hi\""},
        {"safe file name", safeFilename, "a/b/c", "a:b:c"},
    };
    for (const Case &c : cases) EXPECT_EQ(T(c.fn(S(c.in))), c.out) << c.name;
    for (const Case &c : cases) EXPECT_FALSE(c.fn(nullptr)) << c.name << " of nil";
}

TEST(StringExtensions, UnchangedTextsComeBackThemselves) {
    auto plain = S("plain text");
    EXPECT_EQ(quote(plain).get(), plain.get());
    EXPECT_EQ(unquote(plain).get(), plain.get());
    EXPECT_EQ(stringBySubstitutingHTMLEntitiesForAmpersandAndAngleBrackets(plain).get(), plain.get());
    EXPECT_EQ(stringByStrippingLineEndings(plain).get(), plain.get());
}

TEST(StringExtensions, Comparisons) {
    EXPECT_EQ(krhNumericalCompare(S("img9"), S("img10")), NSOrderedAscending);
    EXPECT_EQ(krhNumericalCompare(S("img10"), S("img10")), NSOrderedSame);
    // The flag means "ignore case".
    EXPECT_EQ(compareToString(S("ABC"), S("abc"), true), NSOrderedSame);
    EXPECT_EQ(compareToString(S("ABC"), S("abc"), false), NSOrderedAscending);  // "A" (65) before "a" (97)
}

TEST(StringExtensions, CharactersOfASet) {
    EXPECT_EQ(krh_countOfCharactersFromSet(S("a1b22c"), NSCharacterSet::decimalDigitCharacterSet()), 3u);
    EXPECT_EQ(krh_countOfCharactersFromSet(S("abc"), Set("z")), 0u);
    auto text = NSMutableString::stringWithString(S("a-b_c-d"));
    deleteCharactersFromSet(text, Set("-_"));
    EXPECT_EQ(T(text), "abcd");

    auto replaced = NSMutableString::stringWithString(S("a,b;c"));
    searchAndReplaceSet(replaced, Set(",;"), S(", "));
    EXPECT_EQ(T(replaced), "a, b, c") << "the search resumes behind each inserted text";
    auto inPlace = NSMutableString::stringWithString(S("xxaxx"));
    searchAndReplaceInString(inPlace, S("xx"), S("y"));
    EXPECT_EQ(T(inPlace), "yay") << "occurrences side by side are all replaced";
    auto whole = NSMutableString::stringWithString(S("aXbXc"));
    replaceOccurrencesOfString(whole, S("X"), S("--"));
    EXPECT_EQ(T(whole), "a--b--c");
}

TEST(StringExtensions, SyndicationSchemesAndNewlines) {
    struct Case {
        const char *text;
        bool scheme, url;
    } cases[] = {
        {"feed", true, false},
        {"FEEDS", true, false},
        {"feedsearch", true, false},
        {"feedx", false, false},
        {"http", false, false},
        {"feed://example.com/rss", false, true},
        {"FeedS:http://example.com", false, true},
        {"feedx://example.com", false, false},
        {"http://feed", false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(isSyndicationScheme(S(c.text)), c.scheme) << c.text;
        EXPECT_EQ(isSyndicationURLString(S(c.text)), c.url) << c.text;
    }
    EXPECT_TRUE(isEndedWithNewline(S("a\n")));
    EXPECT_TRUE(isEndedWithNewline(NSString::stringWithCharacters(u"a\n\0", 3)));
    EXPECT_FALSE(isEndedWithNewline(S("a\r")));
}

TEST(StringExtensions, TypedTextBecomesABestURL) {
    auto url = bestURLForUserTypedString(S("  example.org/a b\n"));
    ASSERT_TRUE(url);
    EXPECT_EQ(T(url->absoluteString()), "http://example.org/a%20b");
    auto typed = URLWithUserTypedString(S("example.org/x y"));
    ASSERT_TRUE(typed);
    EXPECT_EQ(T(typed->absoluteString()), "example.org/x%20y") << "escaped, no scheme added";
    EXPECT_FALSE(bestURLForUserTypedString(S("   ")));
    EXPECT_EQ(T(bestURLStringForUserTypedString(S(""))), "");
}

TEST(StringExtensions, CalendarPathTests) {
    struct Case {
        const char *path;
        bool script, vcal, ics, backup, bookmark;
    } cases[] = {
        {"/a/x.scpt", true, false, false, false, false},
        {"/a/x.VCS", false, true, false, false, false},
        {"/a/Home.ICS", false, false, true, false, false},
        {"/a/x.icbu", false, false, false, true, false},
        {"/a/x.icalevent", false, false, false, false, true},
        {"/a/x.icaltodo", false, false, false, false, true},
        {"/a/x.txt", false, false, false, false, false},
        {"/a/ics", false, false, false, false, false},
    };
    for (const Case &c : cases) {
        auto path = S(c.path);
        EXPECT_EQ(isPathToZentaScript(path), c.script) << c.path;
        EXPECT_EQ(isPathToVCalData(path), c.vcal) << c.path;
        EXPECT_EQ(isPathToDatoraData(path), c.ics) << c.path;
        EXPECT_EQ(isPathToBackupFile(path), c.backup) << c.path;
        EXPECT_EQ(isPathToDatoraBookmark(path), c.bookmark) << c.path;
    }
    EXPECT_EQ(ellipsisString()->length(), 1u);
    EXPECT_EQ(ellipsisString()->characterAtIndex(0), u'\u2026');
    EXPECT_EQ(T(stringWithFileSystemRepresentation("/tmp/\xC3\xA9")), "/tmp/\xC3\xA9");
    EXPECT_FALSE(stringWithFileSystemRepresentation(nullptr));
}

TEST(StringExtensions, FileContentsInAnEncoding) {
    kr_test::ScratchFolder folder;
    const std::string path = (folder / "latin1.txt")->UTF8String();
    std::ofstream(path, std::ios::binary) << "caf\xE9";
    EXPECT_EQ(T(stringWithContentsOfFileUsingEncoding(NSSTR(path), NSISOLatin1StringEncoding)), "caf\xC3\xA9");
    testing::internal::CaptureStdout();
    EXPECT_FALSE(stringWithContentsOfFileUsingEncoding(folder / "missing.txt", NSUTF8StringEncoding));
    const std::string logged = testing::internal::GetCapturedStdout();
    EXPECT_NE(logged.find("unable to read data at path : " + std::string((folder / "missing.txt")->UTF8String())),
              std::string::npos)
        << logged;
}

}  // namespace

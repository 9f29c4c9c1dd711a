// URL building, quoting, server-safe names and the text helpers, checked
// against hand-computed values.
#include "Utils/StringExtensions.h"
#include "Utils/URLExtensions.h"
#include "platform/Foundation/NSException.h"

#include <gtest/gtest.h>

namespace {

Ref<NSString> S(const char *s) { return NSString::stringWithUTF8String(s); }
std::string T(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); }
std::string T(const Ref<NSURL> &u) { return u ? u->absoluteString()->UTF8String() : std::string("(nil)"); }
Ref<NSURL> URL(const char *s) { return NSURL::URLWithString(S(s)); }

TEST(NSURLParts, ReadsEveryPartAndKeepsTheText) {
    auto url = URL("http://me:p%40ss@[::1]:8080/a%20b/c.jpg?x=1#frag");
    ASSERT_TRUE(url);
    EXPECT_EQ(T(url->scheme()), "http");
    EXPECT_EQ(T(url->user()), "me");
    EXPECT_EQ(T(url->password()), "p@ss");
    EXPECT_EQ(T(url->host()), "::1");
    EXPECT_EQ(url->port()->integerValue(), 8080);
    EXPECT_EQ(T(url->rawPath()), "/a%20b/c.jpg");
    EXPECT_EQ(T(url->path()), "/a b/c.jpg");
    EXPECT_EQ(T(url->query()), "x=1");
    EXPECT_EQ(T(url->fragment()), "frag");
    EXPECT_EQ(T(url->absoluteString()), "http://me:p%40ss@[::1]:8080/a%20b/c.jpg?x=1#frag");
}

TEST(NSURLParts, InvalidTextGivesNil) {
    EXPECT_FALSE(URL("http://h/a b"));
    EXPECT_FALSE(URL("ht tp://h/"));
    EXPECT_FALSE(NSURL::URLWithString(Ref<NSString>()));
}

TEST(NSURLParts, DescriptionMasksThePassword) {
    auto url = URL("https://me:secret@example.com/x");
    EXPECT_EQ(T(url->description()), "https://me:***@example.com/x");
    EXPECT_EQ(T(NSString::stringWithFormat("%@", url)).find("secret"), std::string::npos);
}

TEST(NSURLParts, FileURLEscapesThePath) {
    EXPECT_EQ(T(NSURL::fileURLWithPath(S("/tmp/a b#c"))), "file:///tmp/a%20b%23c");
    EXPECT_EQ(T(NSURL::fileURLWithPath(S("/tmp/a b#c"))->path()), "/tmp/a b#c");
}

TEST(URLQuoting, EscapesAsTheTableSays) {
    EXPECT_EQ(T(stringByURLQuoting(S("a b/é?@%"))), "a%20b/%C3%A9?@%25");
    EXPECT_EQ(T(stringByEncodingSlashes(S("a/b"))), "a%2Fb");
    EXPECT_EQ(T(stringByDecodingSlashes(S("a%2Fb"))), "a/b");
    EXPECT_EQ(T(stringByPercentEscapingForGetArgument(S("a b&c"))), "a+b%26c");
    EXPECT_EQ(T(stringByPercentEscapesForMailtoURL(S("a=b?c&d"))), "a%3Db%3Fc%26d");
    // Unescaping that does not give UTF-8 fails: the receiver, or nil.
    EXPECT_EQ(T(stringByURLUnquoting(S("%FF"))), "%FF");
    EXPECT_FALSE(stringByDecodingSlashes(S("%FF")));
}

TEST(URLBuilding, SchemeHostPortURI) {
    EXPECT_EQ(T(URLWithSchemeHostPortURI(S("http"), S("h"), 80, S("/a b"))), "http://h/a%20b");
    EXPECT_EQ(T(URLWithSchemeHostPortURI(S("http"), S("h"), 8080, S("/a b"))), "http://h:8080/a%20b");
    EXPECT_EQ(T(URLWithSchemeHostPortURI(S("http"), S("h"), 80, nullptr)), "http://h/");
    EXPECT_EQ(T(initWithSchemeHostPortPath(S("https"), S("h"), 443, S("/x"))), "https://h:443/x");
    try {
        initWithSchemeHostPortPath(S("https"), S("h"), 443, S("a/b"));
        FAIL() << "a relative path must raise";
    } catch (const std::exception &e) {
        EXPECT_NE(std::string(e.what()).find("path a/b is not absolute."), std::string::npos) << e.what();
    }
}

TEST(URLBuilding, UserAndPasswordReplaceTheOldOnes) {
    auto url = URLWithUsername(URL("http://old:pw@h:8080/a/b?q=1"), S("me"), S("p@ss"));
    ASSERT_TRUE(url);
    EXPECT_EQ(T(url), "http://me:p%40ss@h:8080/a/b?q=1");
    EXPECT_EQ(T(URLWithoutPassword(url)), "http://me@h:8080/a/b?q=1");
    EXPECT_EQ(T(URLWithoutUsername(url)), "http://h:8080/a/b?q=1");
    EXPECT_EQ(T(URLWithURL(URL("http://h/x"), S("u"))), "http://u@h/x");
}

TEST(URLBuilding, QueryParametersAndFolders) {
    auto params = queryParameters(URL("http://h/p?a=1&b=&=3&c=4=5&a=2"));
    EXPECT_EQ(params->count(), 2u);
    EXPECT_EQ(T(kr_cast<NSString>(params->objectForKey(S("a")))), "2");
    EXPECT_EQ(T(kr_cast<NSString>(params->objectForKey(S("b")))), "");
    EXPECT_EQ(T(URLByRemovingLastPathComponent(URL("http://u:p@h:8080/a/b"))), "http://u:p@h/a");
    EXPECT_EQ(T(URLWithBase(URL("http://h:81/dir"), S("f.jpg"))), "http://h:81/dir/f.jpg");
    EXPECT_EQ(T(uri(URL("http://h/a%20b?x=%41"))), "/a%20b?x=%41");
}

TEST(ServerNames, CleaningAndFileNames) {
    struct Case { const char *in, *out; } cases[] = {
        {"  My Photo (1).jpg ", "My-20Photo-20-1--jpg"},
        {"Été", "-C3-89t-C3-A9"},
        {"a/b\\c", "a-b-5Cc"},
    };
    for (auto &c : cases) EXPECT_EQ(T(krh_stringByCleaningForServer(S(c.in))), c.out) << c.in;
    EXPECT_EQ(T(davCompatibleFilenameForFilename(S("a b.jpg"))), "a20b.jpg");
    EXPECT_EQ(T(davCompatibleFilenameForFilename(S("é"))), "C3A9");
    EXPECT_EQ(T(publicNimboAccessFilename(S("é"))), ":8E");
    auto shortName = StowbinSmallNameCompatibleNameForFilename(S("abcdefghijklmnopqrstuvwxyz0123456789.jpg"));
    EXPECT_EQ(T(shortName), "abcdefghijklmnopqrstuvwxyz.jpg");  // 30 characters
}

TEST(TextHelpers, MustShowTable) {
    auto used = NSArray::arrayWithObject(S("Album 0"));
    EXPECT_EQ(T(guessedStringForDefaultString(S("Album 0"), used)), "Album 0 2");
    auto two = NSArray::arrayWithObjects(S("Album"), S("Album 2"));
    EXPECT_EQ(T(guessedStringForDefaultString(S("Album"), two)), "Album 3");
    EXPECT_EQ(T(guessedStringForDefaultString(S("Album 5"), NSArray::arrayWithObject(S("Album 5")))), "Album 6");
    EXPECT_EQ(T(krh_stringByRemovingHTMLTags(S("a<b>c</p>d"))), "ac\nd");
    EXPECT_EQ(T(krh_stringByRemovingHTMLTags(S("x</p>"))), "x");
    EXPECT_EQ(T(krh_stringByRemovingHTMLTags(S("a<b"))), "a<b");
    EXPECT_EQ(compareDomain(S("m.x.yyy"), S("x.yyy")), NSOrderedDescending);
    EXPECT_EQ(compareDomain(S("m.x.yyy"), S("x.zzz")), NSOrderedAscending);
    EXPECT_EQ(compareDomain(S("10.0.0.1"), S("a.com")), NSOrderedAscending);
}

TEST(TextHelpers, LongHostsCompareFully) {
    std::string a(1500, 'a'), b = a;
    b[1400] = 'b';
    EXPECT_EQ(compareDomain(S(a.c_str()), S(b.c_str())), NSOrderedAscending);
    EXPECT_EQ(compareDomain(S(b.c_str()), S(a.c_str())), NSOrderedDescending);
}

TEST(TextHelpers, SuffixesAndPrettyPrint) {
    struct Case { const char *in; NSUInteger n; } cases[] = {{"Roll 7", 2}, {"Roll7", 0}, {"7", 0}, {" 7", 0},
                                                            {"Photo 12", 3}};
    for (auto &c : cases) EXPECT_EQ(pTrailingIntegerSuffixLength(S(c.in)), c.n) << c.in;
    EXPECT_EQ(T(stringByDeletingTrailingInteger(S("Roll 12"))), "Roll");
    EXPECT_EQ(T(prettyPrintKeepCR(S("\t\n"), false)), "\\t\\n");
    EXPECT_EQ(T(prettyPrintKeepCR(S("a\r\nb\x01"), true)), "a\\r\\n\nb\\1");
    EXPECT_FALSE(isEndedWithNewline(S("")));
    EXPECT_EQ(T(domainFromHost(S("localhost"))), "localhost");
    EXPECT_EQ(T(domainFromHost(S("a.b.example.com"))), "example.com");
    EXPECT_EQ(T(domainFromHost(S("a.b.c.example.co.uk"))), "example.co.uk");
    EXPECT_EQ(compareVersionString(S("1.10"), S("1.9")), NSOrderedDescending);
}

TEST(TextHelpers, CollationIgnoresCaseAndDiacritics) {
    EXPECT_TRUE(isCaseInsensitiveDiacriticalEqualToString(S("Élan"), S("elan")));
    EXPECT_FALSE(isCaseInsensitiveDiacriticalEqualToString(S("a"), nullptr));
    EXPECT_EQ(caseInsensitiveDiacriticalCompare(S("File 9"), S("file 10")), NSOrderedAscending);
    EXPECT_EQ(SonviaCompare(S(" b"), S("   ")), NSOrderedAscending);
    EXPECT_EQ(SonviaCompare(S(""), S(" ")), NSOrderedDescending);
}

TEST(TextHelpers, TypedURLCandidates) {
    auto two = possibleURLsForUserTypedString(S("example"));
    ASSERT_EQ(two->count(), 2u);
    EXPECT_EQ(T(kr_cast<NSURL>(two->objectAtIndex(1))), "http://www.example.com");
    auto port = possibleURLsForUserTypedString(S("host:8080/x"));
    ASSERT_EQ(port->count(), 2u);
    EXPECT_EQ(T(kr_cast<NSURL>(port->objectAtIndex(1))), "http://www.host.com:8080/x");
    EXPECT_EQ(T(bestURLStringForUserTypedString(S("www.a.org"))), "http://www.a.org");
}

TEST(TextHelpers, ReplacementsAndEntities) {
    auto text = NSMutableString::stringWithString(S("a%%b"));
    EXPECT_EQ(replaceOccurrencesOfCharactersInSet(text, NSCharacterSet::characterSetWithCharactersInString(S("%")),
                                                  nullptr), 2u);
    EXPECT_EQ(T(text), "ab");
    EXPECT_EQ(T(stringByReplacingMarkupEntities(S("&lt;&amp;&#65;&#x42;&bogus;"))), "<&AB&bogus;");
    EXPECT_EQ(T(stringByAddingMarkupEntities(S("<'\">&"))), "&lt;&apos;&quot;&gt;&amp;");
    EXPECT_EQ(T(searchAndReplaceString(S("aaa"), S("a"), S("b"))), "bbb");
}

}  // namespace

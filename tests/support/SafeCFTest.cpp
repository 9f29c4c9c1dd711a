// Null-safe wrappers: the neutral answers and the dictionary readers.
#include "support/SafeCF.h"
#include "support/SupportFrame.h"

#include <gtest/gtest.h>

namespace {

Ref<NSString> S(const char *s) { return NSString::stringWithUTF8String(s); }

TEST(SafeCF, MissingObjectsGiveNeutralValues) {
    SafeCFRelease(nullptr);
    EXPECT_EQ(SafeCFArrayGetCount(nullptr), 0);
    EXPECT_FALSE(SafeCFArrayGetValueAtIndex(nullptr, 0));
    EXPECT_EQ(SafeCFArrayGetFirstIndexOfValue(nullptr, {0, 1}, S("a")), -1);
    auto array = NSArray::arrayWithObjects(S("a"), S("b"));
    EXPECT_EQ(SafeCFArrayGetFirstIndexOfValue(array, {0, 2}, S("b")), 1);
    EXPECT_EQ(SafeCFArrayGetFirstIndexOfValue(array, {0, 2}, S("z")), -1);
    EXPECT_FALSE(SafeCFArrayGetValueAtIndex(array, 2));
    EXPECT_FALSE(SafeCFStringCreateWithCString(nullptr, "abc", kCFStringEncodingInvalidId));
    EXPECT_EQ(SafeCFStringCompare(nullptr, S("a"), 0), NSOrderedSame);
    CFRange r = SafeCFStringFind(nullptr, S("a"), 0);
    EXPECT_EQ(r.location, 0);
    EXPECT_EQ(r.length, 0);
    EXPECT_EQ(SafeCFURLGetPortNumber(nullptr), -1);
    EXPECT_FALSE(SafeCFDataCreateWithBytesNoCopy(nullptr, nullptr, 3));
    EXPECT_FALSE(SafeCFNumberCreate(nullptr, 0, &r));
}

TEST(SafeCF, DictionaryReaders) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(S("TRUE"), S("t"));
    d->setObject(S("2"), S("two"));
    d->setObject(S("no"), S("no"));
    d->setObject(NSNumber::numberWithBool(true), S("yes"));
    d->setObject(NSNumber::numberWithInt(-7), S("n"));
    EXPECT_TRUE(CFDictionaryGetBoolean(d, S("t")));
    EXPECT_TRUE(CFDictionaryGetBoolean(d, S("two")));
    EXPECT_FALSE(CFDictionaryGetBoolean(d, S("no")));
    EXPECT_FALSE(CFDictionaryGetBoolean(d, S("missing")));
    EXPECT_EQ(CFDictionaryGetInteger(d, S("n")), -7);
    EXPECT_EQ(CFDictionaryGetInteger(d, S("yes")), 1);
    int32_t value = 5;
    EXPECT_FALSE(CFDictionaryGetIntegerValue(d, S("missing"), &value));
    EXPECT_EQ(value, 0);
    HFSUniStr255 name;
    EXPECT_TRUE(CFDictionaryGetHFSUniStr255(d, S("two"), &name));
    EXPECT_EQ(name.length, 1);
    EXPECT_EQ(name.unicode[0], u'2');
}

TEST(SafeCF, StringHelpers) {
    EXPECT_TRUE(CFStringEquals(nullptr, nullptr));
    EXPECT_FALSE(CFStringEquals(S("a"), nullptr));
    EXPECT_TRUE(CFStringEqualsIgnoringCase(S("Ab"), S("aB")));
    char *empty = CopyCStringFromCFString(nullptr, S("abc"), kCFStringEncodingInvalidId);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty[0], 0);
    MemFree(empty);
    char *stopped = CopyCStringFromCFString(nullptr, S("ab€c"), kCFStringEncodingASCII);
    EXPECT_STREQ(stopped, "ab");
    MemFree(stopped);
}

TEST(SafeCF, MissingArgumentsOfTheStringAndURLWrappers) {
    auto text = NSMutableString::stringWithString(S("abc"));
    SafeCFStringAppendCharacters(text, nullptr, 3);
    SafeCFStringAppendCharacters(nullptr, u"x", 1);
    SafeCFStringAppendFormat(text, nullptr, nullptr, 1);
    SafeCFStringAppendFormat(nullptr, nullptr, S("%d"), 1);
    SafeCFStringNormalize(nullptr, kCFStringNormalizationFormC);
    SafeCFStringNormalize(text, CFStringNormalizationForm(9));
    EXPECT_TRUE(text->isEqualToString(S("abc")));
    EXPECT_FALSE(SafeCFStringCreateWithFormat(nullptr, nullptr, nullptr, 1));
    unichar buffer[4] = {u'z', u'z', u'z', u'z'};
    SafeCFStringGetCharacters(nullptr, {0, 2}, buffer);
    EXPECT_EQ(buffer[0], u'z');
    EXPECT_FALSE(SafeCFStringCreateArrayWithFindResults(nullptr, nullptr, S("a"), {0, 1}, 0));
    EXPECT_FALSE(SafeCFStringCreateArrayWithFindResults(nullptr, S("a"), nullptr, {0, 1}, 0));
    EXPECT_FALSE(SafeCFStringCreateArrayWithFindResults(nullptr, S("abc"), S("z"), {0, 3}, 0));
    CFTypeRef keys[] = {S("k")};
    EXPECT_FALSE(SafeCFDictionaryCreate(nullptr, keys, nullptr, 1));
    CFTypeRef missing[] = {nullptr};
    EXPECT_FALSE(SafeCFDictionaryCreate(nullptr, keys, missing, 1));
    auto empty = SafeCFDictionaryCreate(nullptr, nullptr, nullptr, 0);
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->count(), 0u);
    EXPECT_FALSE(SafeCFURLCopyAbsoluteURL(nullptr));
    EXPECT_FALSE(SafeCFURLCreateCopyAppendingPathComponent(nullptr, nullptr, S("a"), false));
    EXPECT_FALSE(SafeCFURLCreateCopyAppendingPathComponent(nullptr, NSURL::URLWithString("http://h/"), nullptr, false));
    EXPECT_FALSE(SafeCFURLCreateCopyDeletingLastPathComponent(nullptr, nullptr));
}

TEST(SafeCF, StringWrappersForwardToThePlatform) {
    auto formatted = SafeCFStringCreateWithFormat(nullptr, nullptr, S("%@-%d-%.2f"), S("a"), 7, 1.5);
    EXPECT_TRUE(formatted->isEqualToString(S("a-7-1.50")));
    auto text = SafeCFStringCreateMutable(nullptr, 0);
    ASSERT_TRUE(text);
    SafeCFStringAppendCharacters(text, u"xy", 2);
    SafeCFStringAppendFormat(text, nullptr, S("[%03d]"), 5);
    EXPECT_TRUE(text->isEqualToString(S("xy[005]")));
    unichar chars[3] = {};
    SafeCFStringGetCharacters(text, {1, 2}, chars);
    EXPECT_EQ(chars[0], u'y');
    EXPECT_EQ(chars[1], u'[');

    auto found = SafeCFStringCreateArrayWithFindResults(nullptr, S("abXabxab"), S("ab"), {1, 7}, 0);
    ASSERT_TRUE(found);
    ASSERT_EQ(found->count(), 2u);  // the first "ab" lies outside the range
    EXPECT_EQ(kr_cast<NSValue>(found->objectAtIndex(0))->rangeValue().location, 3u);
    EXPECT_EQ(kr_cast<NSValue>(found->objectAtIndex(1))->rangeValue().location, 6u);
    auto folded = SafeCFStringCreateArrayWithFindResults(nullptr, S("aXax"), S("ax"), {0, 4}, NSCaseInsensitiveSearch);
    ASSERT_TRUE(folded);
    EXPECT_EQ(folded->count(), 2u);

    CFTypeRef keys[] = {S("a"), S("b")};
    CFTypeRef values[] = {S("1"), S("2")};
    auto dictionary = SafeCFDictionaryCreate(nullptr, keys, values, 2);
    ASSERT_TRUE(dictionary);
    EXPECT_TRUE(kr_cast<NSString>(dictionary->objectForKey(S("b")))->isEqualToString(S("2")));
}

// Normalization forms of "é" (precomposed U+00E9) and the ligature "ﬁ" (U+FB01),
// from the Unicode tables: the compatibility forms split the ligature.
TEST(SafeCF, NormalizeForms) {
    struct Case {
        CFStringNormalizationForm form;
        std::u16string expected;
    } cases[] = {
        {kCFStringNormalizationFormD, u"e\u0301\uFB01"},
        {kCFStringNormalizationFormC, u"\u00E9\uFB01"},
        {kCFStringNormalizationFormKD, u"e\u0301fi"},
        {kCFStringNormalizationFormKC, u"\u00E9fi"},
    };
    for (const Case &c : cases) {
        auto text = NSMutableString::stringWithString(NSString::stringWithCharacters(u"e\u0301\uFB01", 3));
        SafeCFStringNormalize(text, c.form);
        EXPECT_EQ(text->utf16(), c.expected) << int(c.form);
    }
}

TEST(SafeCF, URLPathComponents) {
    struct Case {
        const char *url, *component;
        bool directory;
        const char *appended, *deleted;
    } cases[] = {
        {"http://h.example/a/b", "c d", false, "http://h.example/a/b/c%20d", "http://h.example/a/"},
        {"http://h.example/a/b/", "c", true, "http://h.example/a/b/c/", "http://h.example/a/"},
        {"http://h.example/a?q=1#f", "x", false, "http://h.example/a/x?q=1#f", "http://h.example/?q=1#f"},
        {"http://h.example", "x", false, "http://h.example/x", "http://h.example"},
        {"http://h.example/", "x/y", false, "http://h.example/x%2Fy", "http://h.example/"},
        {"file:///tmp/a.jpg", "b", false, "file:///tmp/a.jpg/b", "file:///tmp/"},
    };
    for (const Case &c : cases) {
        auto url = NSURL::URLWithString(c.url);
        ASSERT_TRUE(url) << c.url;
        auto appended = SafeCFURLCreateCopyAppendingPathComponent(nullptr, url, S(c.component), c.directory);
        ASSERT_TRUE(appended) << c.url;
        EXPECT_EQ(appended->absoluteString()->UTF8String(), std::string(c.appended));
        auto deleted = SafeCFURLCreateCopyDeletingLastPathComponent(nullptr, url);
        ASSERT_TRUE(deleted) << c.url;
        EXPECT_EQ(deleted->absoluteString()->UTF8String(), std::string(c.deleted));
        EXPECT_TRUE(SafeCFURLCopyAbsoluteURL(url)->isEqual(url));
    }
}

}  // namespace

// Null-safe wrappers: the neutral answers and the dictionary readers.
#include "support/SafeCF.h"
#include "support/SupportFrame.h"

#include <gtest/gtest.h>

#include <string>

namespace {

Ref<NSString> S(const char *s) { return NSString::stringWithUTF8String(s); }

TEST(SafeCF, MissingObjectsGiveNeutralValues) {
    SafeCFRelease(nullptr);
    EXPECT_EQ(SafeCFArrayGetCount(nullptr), 0);
    EXPECT_FALSE(SafeCFArrayGetValueAtIndex(nullptr, 0));
    auto array = NSArray::arrayWithObjects(S("a"), S("b"));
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

// A refused search answers 0, a real index, while an absent value is -1; the
// containment test must not take the refused 0 for a hit.
TEST(SafeCF, FirstIndexOfValueRefusedIsZeroAbsentIsMinusOne) {
    auto array = NSArray::arrayWithObjects(S("a"), S("b"));
    struct Case {
        const char *what;
        CFArrayRef array;
        CFTypeRef value;
        CFIndex index;
        bool contains;
    } cases[] = {
        {"null array", nullptr, S("a"), 0, false},
        {"null value", array, nullptr, 0, false},
        {"both null", nullptr, nullptr, 0, false},
        {"absent", array, S("z"), -1, false},
        {"first", array, S("a"), 0, true},
        {"second", array, S("b"), 1, true},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(SafeCFArrayGetFirstIndexOfValue(c.array, {0, 2}, c.value), c.index) << c.what;
        EXPECT_EQ(SafeCFArrayContainsValue(c.array, {0, 2}, c.value), c.contains) << c.what;
    }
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

// Every wrapper of arrays, data, dictionaries, sets, strings and URLs: a
// missing object or pointer argument gives the neutral value and changes
// nothing; given its arguments the wrapper does what the platform call does.
TEST(SafeCF, CollectionWrappersRefuseMissingArguments) {
    auto array = NSMutableArray::arrayWithObjects(S("a"));
    SafeCFArrayAppendValue(nullptr, S("x"));
    SafeCFArrayAppendValue(array, nullptr);
    SafeCFArrayAppendArray(array, nullptr, {0, 1});
    SafeCFArrayRemoveValueAtIndex(nullptr, 0);
    SafeCFArrayRemoveValueAtIndex(array, 5);
    int calls = 0;
    auto count = [](const CFTypeRef &, void *n) { ++*static_cast<int *>(n); };
    SafeCFArrayApplyFunction(nullptr, {0, 1}, count, &calls);
    SafeCFArrayApplyFunction(array, {0, 1}, nullptr, &calls);
    EXPECT_EQ(calls, 0);
    EXPECT_EQ(array->count(), 1u);
    EXPECT_FALSE(SafeCFArrayCreateMutableCopy(nullptr, 0, nullptr));
    EXPECT_FALSE(SafeCFArrayContainsValue(nullptr, {0, 1}, S("a")));
    EXPECT_FALSE(SafeCFArrayContainsValue(array, {0, 1}, nullptr));

    EXPECT_FALSE(SafeCFRetain(nullptr));
    EXPECT_EQ(SafeCFHash(nullptr), 0u);
    EXPECT_EQ(SafeCFDataGetLength(nullptr), 0);
    EXPECT_FALSE(SafeCFDataGetBytePtr(nullptr));
    EXPECT_FALSE(SafeCFDataGetMutableBytePtr(nullptr));
    uint8_t bytes[2] = {7, 7};
    SafeCFDataGetBytes(nullptr, {0, 2}, bytes);
    EXPECT_EQ(bytes[0], 7);
    SafeCFDataSetLength(nullptr, 4);
    SafeCFDataIncreaseLength(nullptr, 4);

    auto dictionary = NSMutableDictionary::dictionary();
    SafeCFDictionaryAddValue(dictionary, nullptr, S("v"));
    SafeCFDictionaryAddValue(dictionary, S("k"), nullptr);
    SafeCFDictionarySetValue(nullptr, S("k"), S("v"));
    SafeCFDictionarySetValue(dictionary, S("k"), nullptr);
    SafeCFDictionaryRemoveValue(nullptr, S("k"));
    EXPECT_EQ(SafeCFDictionaryGetCount(dictionary), 0);
    EXPECT_EQ(SafeCFDictionaryGetCount(nullptr), 0);
    EXPECT_FALSE(SafeCFDictionaryContainsKey(nullptr, S("k")));
    EXPECT_FALSE(SafeCFDictionaryContainsKey(dictionary, nullptr));
    EXPECT_FALSE(SafeCFDictionaryGetValue(nullptr, S("k")));
    EXPECT_FALSE(SafeCFDictionaryGetValue(dictionary, nullptr));
    auto set = NSMutableSet::set();
    SafeCFSetAddValue(nullptr, S("a"));
    SafeCFSetAddValue(set, nullptr);
    EXPECT_EQ(set->count(), 0u);
    EXPECT_FALSE(SafeCFSetContainsValue(nullptr, S("a")));
    EXPECT_FALSE(SafeCFSetContainsValue(set, nullptr));
}

TEST(SafeCF, CollectionWrappersForwardToThePlatform) {
    auto array = SafeCFArrayCreateMutable(nullptr, 0);
    ASSERT_TRUE(array);
    SafeCFArrayAppendValue(array, S("a"));
    SafeCFArrayAppendArray(array, NSArray::arrayWithObjects(S("b"), S("c"), S("d")), {1, 5});  // clipped: c, d
    ASSERT_EQ(SafeCFArrayGetCount(array), 3);
    EXPECT_TRUE(CFStringEquals(kr_cast<NSString>(SafeCFArrayGetValueAtIndex(array, 2)), S("d")));
    EXPECT_TRUE(SafeCFArrayContainsValue(array, {0, 3}, S("c")));
    EXPECT_FALSE(SafeCFArrayContainsValue(array, {0, 1}, S("c")));
    auto copy = SafeCFArrayCreateMutableCopy(nullptr, 0, array);
    SafeCFArrayRemoveValueAtIndex(copy, 0);
    EXPECT_EQ(SafeCFArrayGetCount(copy), 2);
    EXPECT_EQ(SafeCFArrayGetCount(array), 3);
    std::string seen;
    SafeCFArrayApplyFunction(array, {1, 2}, [](const CFTypeRef &v, void *out) {
        *static_cast<std::string *>(out) += kr_cast<NSString>(v)->UTF8String();
    }, &seen);
    EXPECT_EQ(seen, "cd");

    id object = S("x");
    EXPECT_EQ(SafeCFRetain(object), object);
    EXPECT_EQ(SafeCFHash(object), object->hash());
    int32_t n32 = -5;
    EXPECT_EQ(kr_cast<NSNumber>(SafeCFNumberCreate(nullptr, kCFNumberSInt32Type, &n32))->intValue(), -5);

    const uint8_t source[] = {1, 2, 3, 4};
    auto data = SafeCFDataCreateWithBytesNoCopy(nullptr, source, 4);
    EXPECT_EQ(SafeCFDataGetLength(data), 4);
    EXPECT_EQ(SafeCFDataGetBytePtr(data)[3], 4);
    uint8_t out[3] = {};
    SafeCFDataGetBytes(data, {1, 3}, out);
    EXPECT_EQ(out[0], 2);
    EXPECT_EQ(out[2], 4);
    auto mutableData = SafeCFDataCreateMutable(nullptr, 0);
    SafeCFDataSetLength(mutableData, 2);
    SafeCFDataIncreaseLength(mutableData, 3);
    EXPECT_EQ(SafeCFDataGetLength(mutableData), 5);
    SafeCFDataGetMutableBytePtr(mutableData)[4] = 9;
    EXPECT_EQ(SafeCFDataGetBytePtr(mutableData)[4], 9);
    EXPECT_EQ(SafeCFDataGetBytePtr(mutableData)[0], 0);

    auto dictionary = SafeCFDictionaryCreateMutable(nullptr, 0);
    SafeCFDictionaryAddValue(dictionary, S("k"), S("1"));
    SafeCFDictionaryAddValue(dictionary, S("k"), S("2"));  // adding keeps the present value
    EXPECT_TRUE(CFStringEquals(kr_cast<NSString>(SafeCFDictionaryGetValue(dictionary, S("k"))), S("1")));
    SafeCFDictionarySetValue(dictionary, S("k"), S("3"));
    EXPECT_TRUE(CFStringEquals(kr_cast<NSString>(SafeCFDictionaryGetValue(dictionary, S("k"))), S("3")));
    EXPECT_TRUE(SafeCFDictionaryContainsKey(dictionary, S("k")));
    EXPECT_EQ(SafeCFDictionaryGetCount(dictionary), 1);
    SafeCFDictionaryRemoveValue(dictionary, S("k"));
    EXPECT_FALSE(SafeCFDictionaryContainsKey(dictionary, S("k")));
    auto set = NSMutableSet::set();
    SafeCFSetAddValue(set, S("a"));
    EXPECT_TRUE(SafeCFSetContainsValue(set, S("a")));
    EXPECT_FALSE(SafeCFSetContainsValue(set, S("b")));
}

TEST(SafeCF, StringAndURLWrappersRefuseMissingArguments) {
    EXPECT_FALSE(SafeCFStringCreateWithBytes(nullptr, nullptr, 3, kCFStringEncodingUTF8, false));
    EXPECT_FALSE(SafeCFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>("ab"), 2,
                                             kCFStringEncodingInvalidId, false));
    EXPECT_FALSE(SafeCFStringCreateWithCharacters(nullptr, nullptr, 2));
    EXPECT_FALSE(SafeCFStringCreateWithSubstring(nullptr, nullptr, {0, 1}));
    EXPECT_FALSE(SafeCFStringCreateCopy(nullptr, nullptr));
    EXPECT_FALSE(SafeCFStringCreateMutableCopy(nullptr, 0, nullptr));
    EXPECT_EQ(SafeCFStringGetLength(nullptr), 0);
    EXPECT_EQ(SafeCFStringGetCharacterAtIndex(nullptr, 0), 0);
    EXPECT_EQ(SafeCFStringGetCharacterAtIndex(S("a"), 1), 0);
    char buffer[8] = "zzz";
    EXPECT_FALSE(SafeCFStringGetCString(nullptr, buffer, 8, kCFStringEncodingUTF8));
    EXPECT_FALSE(SafeCFStringGetCString(S("a"), nullptr, 8, kCFStringEncodingUTF8));
    EXPECT_FALSE(SafeCFStringGetCString(S("a"), buffer, 8, kCFStringEncodingInvalidId));
    EXPECT_FALSE(SafeCFStringGetCString(S("abcdefgh"), buffer, 8, kCFStringEncodingUTF8));  // no room for the zero
    EXPECT_STREQ(buffer, "zzz");
    EXPECT_FALSE(SafeCFStringHasPrefix(nullptr, S("a")));
    EXPECT_FALSE(SafeCFStringHasPrefix(S("a"), nullptr));
    EXPECT_FALSE(SafeCFStringHasSuffix(nullptr, S("a")));
    EXPECT_FALSE(SafeCFStringHasSuffix(S("a"), nullptr));
    EXPECT_FALSE(SafeCFStringCreateArrayBySeparatingStrings(nullptr, nullptr, S(",")));
    EXPECT_FALSE(SafeCFStringCreateArrayBySeparatingStrings(nullptr, S("a,b"), nullptr));
    EXPECT_EQ(SafeCFStringGetIntValue(nullptr), 0);
    auto text = NSMutableString::stringWithString(S(" Ab "));
    SafeCFStringAppend(text, nullptr);
    SafeCFStringAppend(nullptr, S("x"));
    SafeCFStringReplace(text, {0, 1}, nullptr);
    SafeCFStringReplace(nullptr, {0, 1}, S("x"));
    SafeCFStringTrimWhitespace(nullptr);
    SafeCFStringLowercase(nullptr);
    EXPECT_TRUE(text->isEqualToString(S(" Ab ")));

    EXPECT_FALSE(SafeCFURLCreateWithString(nullptr, nullptr, nullptr));
    EXPECT_FALSE(SafeCFURLCreateWithBytes(nullptr, nullptr, 4, kCFStringEncodingUTF8, nullptr));
    EXPECT_FALSE(SafeCFURLCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>("http://h/"), 9,
                                          kCFStringEncodingInvalidId, nullptr));
    EXPECT_FALSE(SafeCFURLGetString(nullptr));
    EXPECT_FALSE(SafeCFURLCopyScheme(nullptr));
    EXPECT_FALSE(SafeCFURLCopyPath(nullptr));
    EXPECT_FALSE(SafeCFURLCopyHostName(nullptr));
    EXPECT_FALSE(SafeCFURLCopyUserName(nullptr));
    EXPECT_FALSE(SafeCFURLCopyPassword(nullptr));
    EXPECT_FALSE(SafeCFURLCreateStringByReplacingPercentEscapes(nullptr, nullptr, S("")));
    EXPECT_FALSE(SafeCFURLCreateStringByAddingPercentEscapes(nullptr, nullptr, nullptr, nullptr,
                                                             kCFStringEncodingUTF8));
    EXPECT_FALSE(SafeCFURLCreateStringByAddingPercentEscapes(nullptr, S("a b"), nullptr, nullptr,
                                                             kCFStringEncodingInvalidId));
}

TEST(SafeCF, StringAndURLWrappersForwardToThePlatform) {
    auto utf8 = SafeCFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>("\xC3\xA9t\xC3\xA9"), 5,
                                            kCFStringEncodingUTF8, false);
    ASSERT_TRUE(utf8);
    EXPECT_EQ(SafeCFStringGetLength(utf8), 3);
    EXPECT_EQ(SafeCFStringGetCharacterAtIndex(utf8, 2), u'\u00E9');
    auto roman = SafeCFStringCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>("\x8E"), 1,
                                             kCFStringEncodingMacRoman, false);
    EXPECT_TRUE(CFStringEquals(roman, NSString::stringWithCharacters(u"\u00E9", 1)));  // Mac OS Roman 0x8E is é
    EXPECT_TRUE(CFStringEquals(SafeCFStringCreateWithCharacters(nullptr, u"ab", 2), S("ab")));
    EXPECT_TRUE(CFStringEquals(SafeCFStringCreateWithSubstring(nullptr, S("abcdef"), {2, 3}), S("cde")));
    EXPECT_TRUE(CFStringEquals(SafeCFStringCreateCopy(nullptr, S("q")), S("q")));
    char buffer[8];
    ASSERT_TRUE(SafeCFStringGetCString(utf8, buffer, 8, kCFStringEncodingUTF8));
    EXPECT_STREQ(buffer, "\xC3\xA9t\xC3\xA9");
    EXPECT_FALSE(SafeCFStringGetCString(utf8, buffer, 8, kCFStringEncodingASCII));  // é has no ASCII form
    EXPECT_TRUE(SafeCFStringHasPrefix(S("photo.jpg"), S("photo")));
    EXPECT_TRUE(SafeCFStringHasSuffix(S("photo.jpg"), S(".jpg")));
    auto parts = SafeCFStringCreateArrayBySeparatingStrings(nullptr, S("a,,b"), S(","));
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->count(), 3u);
    EXPECT_EQ(SafeCFStringGetIntValue(S("  -42abc")), -42);

    auto text = SafeCFStringCreateMutableCopy(nullptr, 0, S("  Hello World \n"));
    SafeCFStringTrimWhitespace(text);
    SafeCFStringLowercase(text);
    EXPECT_TRUE(text->isEqualToString(S("hello world")));
    SafeCFStringReplace(text, {0, 5}, S("bye"));
    SafeCFStringAppend(text, S("!"));
    EXPECT_TRUE(text->isEqualToString(S("bye world!")));
    CFRange found = SafeCFStringFind(text, S("WORLD"), NSCaseInsensitiveSearch);
    EXPECT_EQ(found.location, 4);
    EXPECT_EQ(found.length, 5);
    EXPECT_EQ(SafeCFStringCompare(S("a"), S("B"), NSCaseInsensitiveSearch), NSOrderedAscending);

    auto url = SafeCFURLCreateWithString(nullptr, S("http://me:secret@h.example:8080/a%20b/c?q"), nullptr);
    ASSERT_TRUE(url);
    EXPECT_TRUE(CFStringEquals(SafeCFURLGetString(url), S("http://me:secret@h.example:8080/a%20b/c?q")));
    EXPECT_TRUE(CFStringEquals(SafeCFURLCopyScheme(url), S("http")));
    EXPECT_TRUE(CFStringEquals(SafeCFURLCopyHostName(url), S("h.example")));
    EXPECT_TRUE(CFStringEquals(SafeCFURLCopyUserName(url), S("me")));
    EXPECT_TRUE(CFStringEquals(SafeCFURLCopyPassword(url), S("secret")));
    EXPECT_TRUE(CFStringEquals(SafeCFURLCopyPath(url), S("/a%20b/c")));  // the path keeps its escapes
    EXPECT_EQ(SafeCFURLGetPortNumber(url), 8080);
    EXPECT_EQ(SafeCFURLGetPortNumber(NSURL::URLWithString("http://h.example/")), -1);
    auto fromBytes = SafeCFURLCreateWithBytes(nullptr, reinterpret_cast<const uint8_t *>("http://h.example/x"), 18,
                                              kCFStringEncodingUTF8, nullptr);
    ASSERT_TRUE(fromBytes);
    EXPECT_TRUE(CFStringEquals(SafeCFURLCopyPath(fromBytes), S("/x")));
    auto escaped = SafeCFURLCreateStringByAddingPercentEscapes(nullptr, S("a b&c"), nullptr, S("&"),
                                                               kCFStringEncodingUTF8);
    EXPECT_TRUE(CFStringEquals(escaped, S("a%20b%26c")));
    EXPECT_TRUE(CFStringEquals(SafeCFURLCreateStringByReplacingPercentEscapes(nullptr, escaped, S("")), S("a b&c")));
}

// A cut at the maximum keeps whole characters: a surrogate pair that would be
// split at the end is left out, and a maximum of 0 or less copies nothing.
TEST(SafeCF, CharactersCutAtAMaximumNeverSplitAPair) {
    std::u16string plain(300, u'q');
    std::u16string paired = std::u16string(254, u'a') + u"\U0001F600" + u"b";  // the pair at 254 and 255
    struct Case {
        const char *what;
        std::u16string text;
        CFIndex maximum;
        CFIndex count;
    } cases[] = {
        {"300 units into 255", plain, 255, 255},
        {"pair across the cut", paired, 255, 254},
        {"pair inside the cut", paired, 256, 256},
        {"shorter than the maximum", u"abc", 255, 3},
        {"maximum 0", u"abc", 0, 0},
        {"maximum -1", u"abc", -1, 0},
    };
    for (const Case &c : cases) {
        std::u16string buffer(400, u'#');
        CFIndex count = -7;
        auto text = NSString::stringWithCharacters(c.text.data(), c.text.size());
        EXPECT_EQ(CFStringGetCharactersMax(text, buffer.data(), c.maximum, &count), 0) << c.what;
        EXPECT_EQ(count, c.count) << c.what;
        EXPECT_EQ(buffer.substr(0, std::size_t(count)), c.text.substr(0, std::size_t(c.count))) << c.what;
        EXPECT_EQ(buffer[std::size_t(count)], u'#') << c.what;  // nothing written past the count
    }

    HFSUniStr255 name;
    ASSERT_EQ(CFStringToHFSUniStr255(NSString::stringWithCharacters(plain.data(), plain.size()), &name), 0);
    EXPECT_EQ(name.length, 255);
    ASSERT_EQ(CFStringToHFSUniStr255(NSString::stringWithCharacters(paired.data(), paired.size()), &name), 0);
    EXPECT_EQ(name.length, 254);
    auto d = NSMutableDictionary::dictionary();
    d->setObject(NSString::stringWithCharacters(paired.data(), paired.size()), S("k"));
    EXPECT_TRUE(CFDictionaryGetHFSUniStr255(d, S("k"), &name));
    EXPECT_EQ(name.length, 254);
}

TEST(SafeCF, UnicodeNameStringsAndTheirNulls) {
    unichar buffer[4];
    CFIndex count = 9;
    EXPECT_EQ(CFStringGetCharactersMax(nullptr, buffer, 4, &count), -50);
    EXPECT_EQ(count, 0);
    EXPECT_EQ(CFStringGetCharactersMax(S("ab"), nullptr, 4, &count), -50);
    EXPECT_EQ(CFStringToHFSUniStr255(S("ab"), nullptr), -50);
    HFSUniStr255 name;
    name.length = 3;
    EXPECT_EQ(CFStringToHFSUniStr255(nullptr, &name), -50);
    EXPECT_EQ(name.length, 0);
    EXPECT_FALSE(CFStringCreateWithHFSUniStr255(nullptr));
    EXPECT_FALSE(CFMutableStringCreateWithHFSUniStr255(nullptr));

    name.length = 3;
    name.unicode[0] = u'C';
    name.unicode[1] = 0x00E9;  // e with acute
    name.unicode[2] = u'!';
    EXPECT_TRUE(CFStringEquals(CFStringCreateWithHFSUniStr255(&name), S("C\u00e9!")));
    auto mutableName = CFMutableStringCreateWithHFSUniStr255(&name);
    ASSERT_TRUE(mutableName);
    mutableName->appendString(S("?"));
    EXPECT_TRUE(CFStringEquals(mutableName, S("C\u00e9!?")));
    name.length = 0;
    EXPECT_TRUE(CFStringEquals(CFStringCreateWithHFSUniStr255(&name), S("")));
}

}  // namespace

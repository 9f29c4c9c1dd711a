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

}  // namespace

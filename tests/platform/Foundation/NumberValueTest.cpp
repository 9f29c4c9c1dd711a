// NSNumber kinds, conversions, cross-kind equality; NSValue boxing; NSData.
#include "platform/Foundation/Foundation.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <limits>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

std::string text(const Ref<NSString> &s) { return kr::toStdString(s); }

TEST(NumberTest, KeepsItsKind) {
    struct Case {
        Ref<NSNumber> n;
        const char *type;
        const char *description;
    } cases[] = {
        {NSNumber::numberWithBool(true), "c", "1"},
        {NSNumber::numberWithChar('A'), "c", "65"},
        {NSNumber::numberWithUnsignedChar(200), "C", "200"},
        {NSNumber::numberWithShort(-3), "s", "-3"},
        {NSNumber::numberWithUnsignedShort(65535), "S", "65535"},
        {NSNumber::numberWithInt(-7), "i", "-7"},
        {NSNumber::numberWithUnsignedInt(4000000000u), "I", "4000000000"},
        {NSNumber::numberWithLong(-8), "l", "-8"},
        {NSNumber::numberWithUnsignedLong(9), "L", "9"},
        {NSNumber::numberWithLongLong(-9000000000LL), "q", "-9000000000"},
        {NSNumber::numberWithUnsignedLongLong(18446744073709551615ULL), "Q", "18446744073709551615"},
        {NSNumber::numberWithFloat(0.1f), "f", "0.1"},
        {NSNumber::numberWithDouble(0.1), "d", "0.1"},
        {NSNumber::numberWithDouble(1e300), "d", "1e+300"},
    };
    for (const Case &c : cases) {
        EXPECT_STREQ(c.n->objCType(), c.type) << c.description;
        EXPECT_EQ(text(c.n->description()), c.description);
        EXPECT_EQ(text(c.n->stringValue()), c.description);
    }
    EXPECT_TRUE(NSNumber::numberWithBool(false)->isBoolean());
    EXPECT_FALSE(NSNumber::numberWithChar(1)->isBoolean());
    EXPECT_EQ(NSNumber::numberWithBool(true).get(), NSNumber::numberWithBool(true).get());  // shared instances
}

TEST(NumberTest, ConversionsBehaveLikeCasts) {
    auto big = NSNumber::numberWithUnsignedLongLong(18446744073709551615ULL);
    EXPECT_EQ(big->unsignedLongLongValue(), 18446744073709551615ULL);
    EXPECT_EQ(big->longLongValue(), -1);
    EXPECT_EQ(big->intValue(), -1);
    auto real = NSNumber::numberWithDouble(-2.75);
    EXPECT_EQ(real->intValue(), -2);
    EXPECT_TRUE(real->boolValue());
    EXPECT_EQ(NSNumber::numberWithDouble(0.25)->intValue(), 0);
    EXPECT_FALSE(NSNumber::numberWithDouble(0.0)->boolValue());
    // Out-of-range reals convert without undefined behaviour.
    EXPECT_EQ(NSNumber::numberWithDouble(1e30)->intValue(), std::numeric_limits<int>::max());
    EXPECT_EQ(NSNumber::numberWithDouble(NAN)->longLongValue(), 0);
    EXPECT_TRUE(std::isnan(NSNumber::numberWithDouble(NAN)->doubleValue()));
    EXPECT_TRUE(std::isnan(NSNumber::numberWithDouble(NAN)->floatValue()));
    EXPECT_EQ(NSNumber::numberWithInt(300)->unsignedCharValue(), 44);
    EXPECT_FLOAT_EQ(NSNumber::numberWithInt(3)->floatValue(), 3.0f);
}

TEST(NumberTest, CompareAndEqualityAcrossKinds) {
    auto i1 = NSNumber::numberWithInt(1);
    auto d1 = NSNumber::numberWithDouble(1.0);
    auto b1 = NSNumber::numberWithBool(true);
    auto q1 = NSNumber::numberWithUnsignedLongLong(1);
    EXPECT_TRUE(i1->isEqual(d1));
    EXPECT_TRUE(i1->isEqual(b1));
    EXPECT_TRUE(q1->isEqual(i1));
    EXPECT_EQ(i1->hash(), d1->hash());
    EXPECT_EQ(i1->hash(), q1->hash());
    EXPECT_FALSE(i1->isEqual(NSNumber::numberWithDouble(1.5)));
    EXPECT_FALSE(i1->isEqual("1"_ns));
    EXPECT_FALSE(i1->isEqual(nullptr));
    EXPECT_FALSE(i1->isEqual(NSValue::valueWithPoint(NSMakePoint(1, 1))));

    struct Case {
        Ref<NSNumber> a, b;
        NSComparisonResult expected;
    } cases[] = {
        {NSNumber::numberWithInt(-1), NSNumber::numberWithUnsignedLongLong(18446744073709551615ULL), NSOrderedAscending},
        {NSNumber::numberWithLongLong(9007199254740993LL), NSNumber::numberWithDouble(9007199254740992.0),
         NSOrderedDescending},  // exact, not rounded through double
        {NSNumber::numberWithFloat(0.5f), NSNumber::numberWithDouble(0.5), NSOrderedSame},
        {NSNumber::numberWithChar(-5), NSNumber::numberWithUnsignedChar(5), NSOrderedAscending},
        {NSNumber::numberWithDouble(-INFINITY), NSNumber::numberWithLongLong(LLONG_MIN), NSOrderedAscending},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.a->compare(c.b), c.expected) << text(c.a->description()) << " vs " << text(c.b->description());
        EXPECT_EQ(c.b->compare(c.a), -c.expected);
    }
    EXPECT_THROW(i1->compare(nullptr), NSExceptionError);
}

TEST(NumberTest, SortsBySelectorAcrossKinds) {
    auto arr = NSArray::arrayWithObjects(NSNumber::numberWithDouble(2.5), NSNumber::numberWithInt(-1),
                                         NSNumber::numberWithUnsignedLongLong(10), NSNumber::numberWithBool(true));
    auto sorted = arr->sortedArrayUsingSelector(SEL("compare:"));
    EXPECT_EQ(text(sorted->componentsJoinedByString(","_ns)), "-1,1,2.5,10");
}

TEST(ValueTest, BoxesRangesGeometryAndPointers) {
    auto r = NSValue::valueWithRange(NSMakeRange(3, 4));
    EXPECT_EQ(r->rangeValue(), NSMakeRange(3, 4));
    EXPECT_TRUE(r->isEqual(NSValue::valueWithRange(NSMakeRange(3, 4))));
    EXPECT_FALSE(r->isEqual(NSValue::valueWithRange(NSMakeRange(3, 5))));
    EXPECT_EQ(r->hash(), NSValue::valueWithRange(NSMakeRange(3, 4))->hash());
    EXPECT_EQ(text(r->description()), "NSRange: {3, 4}");

    auto rect = NSValue::valueWithRect(NSMakeRect(1, 2, 3, 4));
    EXPECT_TRUE(NSEqualRects(rect->rectValue(), NSMakeRect(1, 2, 3, 4)));
    EXPECT_TRUE(NSEqualRects(r->rectValue(), NSZeroRect));  // not a rect: zero
    EXPECT_TRUE(NSEqualPoints(NSValue::valueWithPoint(NSMakePoint(5, 6))->pointValue(), NSMakePoint(5, 6)));
    EXPECT_TRUE(NSEqualSizes(NSValue::valueWithSize(NSMakeSize(7, 8))->sizeValue(), NSMakeSize(7, 8)));
    EXPECT_FALSE(NSValue::valueWithPoint(NSMakePoint(1, 2))->isEqual(NSValue::valueWithSize(NSMakeSize(1, 2))));

    int x = 0;
    EXPECT_EQ(NSValue::valueWithPointer(&x)->pointerValue(), &x);
    auto s = "held"_ns;
    EXPECT_EQ(NSValue::valueWithNonretainedObject(s.get())->nonretainedObjectValue(), s.get());
    EXPECT_EQ(s->retainCount(), 1u);  // not retained
    EXPECT_TRUE(NSNumber::numberWithInt(1)->isKindOfClass(NSValue::classObject()));
}

TEST(RangeTest, Helpers) {
    EXPECT_EQ(NSUnionRange(NSMakeRange(1, 2), NSMakeRange(5, 1)), NSMakeRange(1, 5));
    EXPECT_EQ(NSIntersectionRange(NSMakeRange(1, 5), NSMakeRange(4, 5)), NSMakeRange(4, 2));
    EXPECT_EQ(NSIntersectionRange(NSMakeRange(1, 2), NSMakeRange(5, 1)), NSMakeRange(0, 0));
    EXPECT_TRUE(NSLocationInRange(2, NSMakeRange(1, 2)));
    EXPECT_FALSE(NSLocationInRange(3, NSMakeRange(1, 2)));
    EXPECT_EQ(text(NSStringFromRange(NSMakeRange(7, 9))), "{7, 9}");
    EXPECT_EQ(NSRangeFromString("{7, 9}"_ns), NSMakeRange(7, 9));
    EXPECT_EQ(NSRangeFromString("junk"_ns), NSMakeRange(0, 0));
}

TEST(DataTest, BytesEqualityAndDescription) {
    const unsigned char bytes[] = {0x0a, 0x0b, 0x0c, 0x0d, 0x0e, 0xff};
    auto d = NSData::dataWithBytes(bytes, sizeof bytes);
    EXPECT_EQ(d->length(), 6u);
    EXPECT_EQ(text(d->description()), "<0a0b0c0d 0eff>");
    EXPECT_EQ(text(NSData::data()->description()), "<>");
    EXPECT_TRUE(d->isEqual(NSData::dataWithBytes(bytes, sizeof bytes)));
    EXPECT_EQ(d->hash(), NSMutableData::dataWithBytes(bytes, sizeof bytes)->hash());
    EXPECT_FALSE(d->isEqual(NSData::dataWithBytes(bytes, 5)));
    auto sub = d->subdataWithRange(NSMakeRange(4, 2));
    EXPECT_EQ(sub->bytes()[1], 0xff);
    EXPECT_THROW(d->subdataWithRange(NSMakeRange(5, 2)), NSExceptionError);
    unsigned char out[2];
    d->getBytes(out, NSMakeRange(1, 2));
    EXPECT_EQ(out[0], 0x0b);
}

TEST(DataTest, MutableEdits) {
    auto m = NSMutableData::dataWithLength(2);
    m->appendBytes("abc", 3);
    m->appendData(m);  // appending itself
    EXPECT_EQ(m->length(), 10u);
    m->replaceBytesInRange(NSMakeRange(0, 2), "XYZ", 3);
    EXPECT_EQ(std::string(m->bytes(), m->bytes() + m->length()), std::string("XYZabc\0\0abc", 11));
    m->resetBytesInRange(NSMakeRange(0, 3));
    EXPECT_EQ(m->bytes()[2], 0);
    m->setLength(1);
    m->increaseLengthBy(2);
    EXPECT_EQ(m->length(), 3u);
    EXPECT_EQ(m->bytes()[2], 0);
    EXPECT_THROW(m->replaceBytesInRange(NSMakeRange(2, 5), "x"), NSExceptionError);
    auto frozen = m->copy();
    m->appendBytes("q", 1);
    EXPECT_EQ(frozen->length(), 3u);
    EXPECT_FALSE(kr_cast<NSMutableData>(id(frozen)));
}

TEST(DataTest, FileWritesAreAtomicAndKeepPermissions) {
    // Named for this process: other test processes run at the same time.
    std::string path = ::testing::TempDir() + "kr_data_file_" + std::to_string(::getpid()) + ".bin";
    auto p = NSString::stringWithUTF8String(path);
    auto d = NSData::dataWithBytes("hello", 5);
    ASSERT_TRUE(d->writeToFile(p, true));
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(NSData::dataWithBytes("bye", 3)->writeToFile(p, true));
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_TRUE(NSData::dataWithContentsOfFile(p)->isEqual(NSData::dataWithBytes("bye", 3)));
    ASSERT_TRUE(d->writeToFile(p, false));
    EXPECT_EQ(NSData::dataWithContentsOfFile(p)->length(), 5u);
    // A folder that does not exist fails cleanly; a folder is not a file.
    EXPECT_FALSE(d->writeToFile(NSString::stringWithUTF8String(path + ".missing/x"), true));
    EXPECT_FALSE(NSData::dataWithContentsOfFile(NSString::stringWithUTF8String(::testing::TempDir())));
    std::remove(path.c_str());
}

}  // namespace

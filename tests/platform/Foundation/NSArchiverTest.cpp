// Sequential archives: round trips of every value kind, object identity,
// class versions and renames, byte-exact archives worked out by hand from
// the format, an independent reader (python3) of the archives we write, and
// hostile input.
#include "platform/Foundation/NSArchiver.h"

#include "platform/Foundation/Foundation.h"
#include "tests/platform/Foundation/ArchiveTestClasses.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

Ref<NSString> str(const char *s) { return NSString::stringWithUTF8String(s); }

Ref<NSData> archive(const id &root) { return NSArchiver::archivedDataWithRootObject(root); }

id unarchive(const Ref<NSData> &data) { return NSUnarchiver::unarchiveObjectWithData(data); }

std::string hex(const Ref<NSData> &d) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (NSUInteger i = 0; i < d->length(); ++i) {
        out += digits[d->bytes()[i] >> 4];
        out += digits[d->bytes()[i] & 15];
    }
    return out;
}

// Hex digits with any spacing; "'text'" inserts the bytes of text.
Ref<NSData> fromHex(const std::string &text) {
    std::vector<uint8_t> out;
    int high = -1;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (c == '\'') {
            size_t end = text.find('\'', i + 1);
            out.insert(out.end(), text.begin() + static_cast<long>(i) + 1, text.begin() + static_cast<long>(end));
            i = end;
            continue;
        }
        int v = (c >= '0' && c <= '9') ? c - '0' : (c >= 'a' && c <= 'f') ? c - 'a' + 10 : -1;
        if (v < 0)
            continue;
        if (high < 0) {
            high = v;
        } else {
            out.push_back(static_cast<uint8_t>(high * 16 + v));
            high = -1;
        }
    }
    return NSData::dataWithVector(std::move(out));
}

const char *kHeader = "04 0b 'streamtyped' 81 e8 03 ";

// Runs the independent reader on an archive: its JSON output.
std::string readWithPython(const Ref<NSData> &data);

// Runs f and answers the reason of the NSInconsistentArchiveException it
// raises (a test failure when it raises nothing or something else).
std::string inconsistency(const std::function<void()> &f) {
    try {
        f();
    } catch (const NSExceptionError &e) {
        EXPECT_TRUE(NSInconsistentArchiveException == e.name()) << e.what();
        return e.reason() ? e.reason()->UTF8String() : std::string();
    }
    ADD_FAILURE() << "no exception raised";
    return std::string();
}

// ------------------------------------------------------------ round trips

struct RoundTrip {
    const char *name;
    std::function<id()> make;
};

Ref<NSValue> rectValue(NSRect r) { return NSValue::valueWithBytes(&r, "{_NSRect={_NSPoint=ff}{_NSSize=ff}}"); }
Ref<NSValue> pointValue(NSPoint p) { return NSValue::valueWithBytes(&p, "{_NSPoint=ff}"); }
Ref<NSValue> sizeValue(NSSize s) { return NSValue::valueWithBytes(&s, "{_NSSize=ff}"); }

Ref<NSMutableIndexSet> indexSetOf(std::initializer_list<NSRange> ranges) {
    Ref<NSMutableIndexSet> set = NSMutableIndexSet::indexSet();
    for (NSRange r : ranges)
        set->addIndexesInRange(r);
    return set;
}

const RoundTrip kRoundTrips[] = {
    {"String", [] { return id(str("hello")); }},
    {"EmptyString", [] { return id(str("")); }},
    {"UnicodeString", [] { return id(NSString::stringWithUTF8String("h\xc3\xa9llo \xe2\x9c\x93 \xf0\x9f\x98\x80")); }},
    {"MutableString", [] { return id(NSMutableString::stringWithUTF8String("growing")); }},
    {"Char", [] { return id(NSNumber::numberWithChar(-5)); }},
    {"UnsignedChar", [] { return id(NSNumber::numberWithUnsignedChar(250)); }},
    {"Short", [] { return id(NSNumber::numberWithShort(-30000)); }},
    {"UnsignedShort", [] { return id(NSNumber::numberWithUnsignedShort(65535)); }},
    {"Int", [] { return id(NSNumber::numberWithInt(INT32_MIN)); }},
    {"UnsignedInt", [] { return id(NSNumber::numberWithUnsignedInt(4000000000u)); }},
    {"Long", [] { return id(NSNumber::numberWithLong(-7)); }},
    {"UnsignedLong", [] { return id(NSNumber::numberWithUnsignedLong(123456)); }},
    {"LongLong", [] { return id(NSNumber::numberWithLongLong(INT64_MIN)); }},
    {"UnsignedLongLong", [] { return id(NSNumber::numberWithUnsignedLongLong(UINT64_MAX)); }},
    {"Float", [] { return id(NSNumber::numberWithFloat(0.1f)); }},
    {"WholeFloat", [] { return id(NSNumber::numberWithFloat(-42.0f)); }},
    {"Double", [] { return id(NSNumber::numberWithDouble(3.141592653589793)); }},
    {"HugeDouble", [] { return id(NSNumber::numberWithDouble(1.7976931348623157e308)); }},
    {"Data", [] { return id(NSData::dataWithBytes("\x00\xff\x10", 3)); }},
    {"EmptyData", [] { return id(NSData::data()); }},
    {"MutableData", [] { return id(NSMutableData::dataWithBytes("abc", 3)); }},
    {"Date", [] { return id(NSDate::dateWithTimeIntervalSinceReferenceDate(123456789.25)); }},
    {"Null", [] { return id(NSNull::null()); }},
    {"Point", [] { return id(pointValue(NSMakePoint(1.5f, -2))); }},
    {"Size", [] { return id(sizeValue(NSMakeSize(640, 480))); }},
    {"Rect", [] { return id(rectValue(NSMakeRect(0.25f, 2, 300, 400.5f))); }},
    {"Range", [] { return id(NSValue::valueWithRange(NSMakeRange(5, 10))); }},
    {"Array", [] { return id(NSArray::arrayWithObjects(str("a"), NSNumber::numberWithInt(1), NSNull::null())); }},
    {"EmptyArray", [] { return id(NSArray::array()); }},
    {"MutableArray", [] { return id(NSMutableArray::arrayWithObjects(str("a"), str("b"))); }},
    {"Dictionary",
     [] { return id(NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(1), str("one"), str("x"), str("ex"))); }},
    {"MutableDictionary",
     [] { return id(NSMutableDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithDouble(2.5), str("k"))); }},
    {"Set", [] { return id(NSSet::setWithObjects(str("a"), str("b"), NSNumber::numberWithInt(3))); }},
    {"MutableSet", [] { return id(NSMutableSet::setWithObjects(str("z"))); }},
    {"IndexSet", [] { return id(indexSetOf({{4, 2}, {9, 1}})->copy()); }},
    {"EmptyIndexSet", [] { return id(NSIndexSet::indexSet()); }},
    // Up to the last index the 32-bit form holds.
    {"MutableIndexSet", [] { return id(indexSetOf({{0, 1}, {0xfffffff0u, 0x10}})); }},
    {"Nested",
     [] {
         auto inner = NSMutableDictionary::dictionary();
         inner->setObject(NSArray::arrayWithObjects(NSData::dataWithBytes("xy", 2), rectValue(NSMakeRect(1, 2, 3, 4))),
                          str("list"));
         inner->setObject(NSSet::setWithObjects(NSNumber::numberWithBool(true)), str("flags"));
         return id(NSArray::arrayWithObjects(inner, NSArray::arrayWithObjects(NSArray::array()), str("tail")));
     }},
};

class ArchiveRoundTripTest : public ::testing::TestWithParam<RoundTrip> {};

TEST_P(ArchiveRoundTripTest, DecodesAnEqualValueOfTheSameKind) {
    id original = GetParam().make();
    id copy = unarchive(archive(original));
    ASSERT_TRUE(copy);
    EXPECT_TRUE(original->isEqual(copy)) << original->description()->UTF8String() << " vs "
                                         << copy->description()->UTF8String();
    // Mutable kinds stay mutable, immutable ones immutable.
    for (NSClass *mutableClass : {NSMutableString::classObject(), NSMutableArray::classObject(),
                                  NSMutableDictionary::classObject(), NSMutableSet::classObject(),
                                  NSMutableData::classObject(), NSMutableIndexSet::classObject()})
        EXPECT_EQ(original->isKindOfClass(mutableClass), copy->isKindOfClass(mutableClass)) << mutableClass->name();
    // Numbers keep their kind (a boolean comes back as the char it was written as).
    if (auto n = kr_cast<NSNumber>(original)) {
        auto m = kr_cast<NSNumber>(copy);
        ASSERT_TRUE(m);
        EXPECT_EQ(std::string(m->objCType()), std::string(n->objCType()));
    }
    if (auto v = kr_cast<NSValue>(original); v && !kr_cast<NSNumber>(original)) {
        EXPECT_EQ(std::string(kr_cast<NSValue>(copy)->objCType()), std::string(v->objCType()));
    }
}

INSTANTIATE_TEST_SUITE_P(Values, ArchiveRoundTripTest, ::testing::ValuesIn(kRoundTrips),
                         [](const ::testing::TestParamInfo<RoundTrip> &i) { return std::string(i.param.name); });

TEST(NSArchiverTest, BooleanIsWrittenAsACharAndReadsBackTrue) {
    auto n = kr_cast<NSNumber>(unarchive(archive(NSNumber::numberWithBool(true))));
    ASSERT_TRUE(n);
    EXPECT_STREQ(n->objCType(), "c");
    EXPECT_TRUE(n->boolValue());
}

TEST(NSArchiverTest, NilRootArchivesAsNil) {
    Ref<NSData> d = archive(nullptr);
    EXPECT_EQ(hex(d), hex(fromHex(std::string(kHeader) + "84 01 40 85")));
    EXPECT_FALSE(unarchive(d));
    EXPECT_FALSE(unarchive(nullptr));
    EXPECT_FALSE(unarchive(NSData::data()));
}

TEST(NSArchiverTest, SharedObjectsDecodeAsOneObject) {
    Ref<NSString> s = str("shared");
    auto inner = NSMutableDictionary::dictionary();
    inner->setObject(s, str("key"));
    id root = NSArray::arrayWithObjects(s, s, inner, inner);
    auto copy = kr_cast<NSArray>(unarchive(archive(root)));
    ASSERT_TRUE(copy);
    ASSERT_EQ(copy->count(), 4u);
    EXPECT_EQ(copy->objectAtIndex(0).get(), copy->objectAtIndex(1).get());
    EXPECT_EQ(copy->objectAtIndex(2).get(), copy->objectAtIndex(3).get());
    auto d = kr_cast<NSDictionary>(copy->objectAtIndex(2));
    ASSERT_TRUE(d);
    EXPECT_EQ(d->objectForKey(str("key")).get(), copy->objectAtIndex(0).get());
    EXPECT_TRUE(copy->objectAtIndex(0)->isEqual(s));
}

TEST(NSArchiverTest, ModelObjectsKeepIdentityAndMayReferToThemselves) {
    Ref<ArchiveTestShape> shape(new ArchiveTestShape());
    shape->mSides = 6;
    shape->mFlag = 'h';
    shape->mScale = 0.75f;
    shape->mPayload = NSMutableArray::arrayWithObjects(shape, str("note"));
    auto copy = kr_cast<NSArray>(unarchive(archive(NSArray::arrayWithObjects(shape, shape))));
    ASSERT_TRUE(copy);
    auto a = kr_cast<ArchiveTestShape>(copy->objectAtIndex(0));
    ASSERT_TRUE(a);
    EXPECT_EQ(a.get(), copy->objectAtIndex(1).get());
    EXPECT_EQ(a->mSides, 6);
    EXPECT_EQ(a->mFlag, 'h');
    EXPECT_EQ(a->mScale, 0.75f);
    auto payload = kr_cast<NSArray>(a->mPayload);
    ASSERT_TRUE(payload);
    EXPECT_EQ(payload->objectAtIndex(0).get(), a.get());
    // Break the cycles so that the objects are freed.
    ArchiveTestShape::breakDecodedCycles();
    shape->mPayload = nullptr;
}

TEST(NSArchiverTest, ClassVersionsAreStoredAndAnsweredWhileDecoding) {
    Ref<ArchiveTestSquare> square(new ArchiveTestSquare());
    square->mSides = 4;
    square->mScale = 2;
    square->mSide = 2.5;
    Ref<NSArchiver> archiver = NSArchiver::initForWritingWithMutableData(NSMutableData::data());
    EXPECT_EQ(archiver->versionForClassName("ArchiveTestSquare"), 5);
    archiver->encodeRootObject(square);
    Ref<NSUnarchiver> u(new NSUnarchiver(archiver->archiverData()));
    auto copy = kr_cast<ArchiveTestSquare>(u->decodeObject());
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->mSide, 2.5);
    EXPECT_EQ(copy->mScale, 2.0f);
    EXPECT_EQ(u->versionForClassName("ArchiveTestSquare"), 5);
    EXPECT_EQ(u->versionForClassName("ArchiveTestShape"), 2);
    EXPECT_EQ(u->versionForClassName("NSObject"), 0);
    EXPECT_EQ(u->versionForClassName("Unknown"), static_cast<NSInteger>(NSNotFound));
    EXPECT_EQ(u->systemVersion(), 1000u);
}

TEST(NSArchiverTest, OlderClassVersionIsReadByItsOwnRules) {
    Ref<ArchiveTestShape> shape(new ArchiveTestShape());
    shape->mSides = 3;
    shape->mScale = 9;
    shape->mPayload = str("p");
    // Written by the class at version 1: no scale in the archive.
    ArchiveTestShape::classObject()->setVersion(1);
    Ref<NSData> old = archive(shape);
    ArchiveTestShape::classObject()->setVersion(2);
    auto copy = kr_cast<ArchiveTestShape>(unarchive(old));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->mDecodedVersion, 1);
    EXPECT_EQ(copy->mSides, 3);
    EXPECT_EQ(copy->mScale, 0.0f);
    EXPECT_TRUE(copy->mPayload->isEqual(str("p")));
}

TEST(NSArchiverTest, ClassRenamesWhenWritingAndReading) {
    Ref<ArchiveTestShape> shape(new ArchiveTestShape());
    shape->mSides = 5;
    Ref<NSArchiver> archiver(new NSArchiver());
    archiver->encodeClassName("ArchiveTestShape", "OldShape");
    EXPECT_EQ(archiver->classNameEncodedForTrueClassName("ArchiveTestShape"), "OldShape");
    archiver->encodeRootObject(shape);
    Ref<NSData> data = NSData::dataWithData(archiver->archiverData());

    // Nothing maps the old name: the class is unknown.
    std::string reason = inconsistency([&] { unarchive(data); });
    EXPECT_NE(reason.find("OldShape"), std::string::npos) << reason;

    // Per decoder.
    Ref<NSUnarchiver> u(new NSUnarchiver(data));
    u->decodeClassNameAsClassName("OldShape", "ArchiveTestShape");
    auto one = kr_cast<ArchiveTestShape>(u->decodeObject());
    ASSERT_TRUE(one);
    EXPECT_EQ(one->mSides, 5);
    EXPECT_EQ(u->versionForClassName("OldShape"), 2);
    EXPECT_EQ(u->versionForClassName("ArchiveTestShape"), 2);

    // Process-wide, and the decoder's own table wins over it.
    NSUnarchiver::decodeClassName("OldShape", "ArchiveTestShape");
    EXPECT_EQ(NSUnarchiver::classNameDecodedForArchiveClassName("OldShape"), "ArchiveTestShape");
    EXPECT_TRUE(kr_cast<ArchiveTestShape>(unarchive(data)));
    Ref<NSUnarchiver> v(new NSUnarchiver(data));
    v->decodeClassNameAsClassName("OldShape", "ArchiveTestUnlisted");
    inconsistency([&] { v->decodeObject(); });
    NSUnarchiver::decodeClassName("OldShape", "");
    EXPECT_EQ(NSUnarchiver::classNameDecodedForArchiveClassName("OldShape"), "OldShape");
}

TEST(NSArchiverTest, ContentsAClassDoesNotReadArePassedOver) {
    // A square read as its superclass: the square's own value is skipped and
    // the values after the object still read.
    Ref<ArchiveTestSquare> square(new ArchiveTestSquare());
    square->mSides = 4;
    square->mSide = 8;
    square->mPayload = NSArray::arrayWithObjects(str("inner"));
    Ref<NSArchiver> archiver(new NSArchiver());
    archiver->encodeObject(square);
    int32_t after = 77;
    archiver->encodeValueOfObjCType("i", &after);
    Ref<NSUnarchiver> u(new NSUnarchiver(archiver->archiverData()));
    u->decodeClassNameAsClassName("ArchiveTestSquare", "ArchiveTestShape");
    id object = u->decodeObject();
    ASSERT_TRUE(object);
    EXPECT_EQ(std::string(object->getClass()->name()), "ArchiveTestShape");
    EXPECT_EQ(u->decodeInt(), 77);
    EXPECT_TRUE(u->isAtEnd());
}

TEST(NSArchiverTest, AnObjectThatFailsToEncodeLeavesTheArchiveReadable) {
    // Writers may catch the failure of one object and go on with the next:
    // what the failed object wrote is taken back.
    Ref<ArchiveTestShape> shape(new ArchiveTestShape());
    shape->mSides = 9;
    Ref<NSArchiver> a(new NSArchiver());
    a->encodeInt(2);
    EXPECT_THROW(a->encodeObject(NSArray::arrayWithObjects(shape, id(new ArchiveTestFailing()))), NSExceptionError);
    a->encodeObject(shape);
    a->encodeObject(NSNumber::numberWithInt(0));
    Ref<NSUnarchiver> u(new NSUnarchiver(a->archiverData()));
    EXPECT_EQ(u->decodeInt(), 2);
    auto back = kr_cast<ArchiveTestShape>(u->decodeObject());
    ASSERT_TRUE(back);
    EXPECT_EQ(back->mSides, 9);
    EXPECT_TRUE(kr_cast<NSNumber>(u->decodeObject()));
    EXPECT_TRUE(u->isAtEnd());
    EXPECT_EQ(readWithPython(a->archiverData()).find("error"), std::string::npos);
}

TEST(NSArchiverTest, ObjectsOfUnregisteredClassesAreNeverCreated) {
    Ref<NSData> data = archive(id(new ArchiveTestUnlisted()));
    std::string reason = inconsistency([&] { unarchive(data); });
    EXPECT_NE(reason.find("ArchiveTestUnlisted is not registered for decoding"), std::string::npos) << reason;
    // A class that exists in the process but does not code is refused too.
    Ref<NSData> forged = fromHex(std::string(kHeader) + "84 01 40 84 84 84 09 'NSArchiver' 00 85 86");
    inconsistency([&] { unarchive(forged); });
}

TEST(NSArchiverTest, PrimitiveValuesArraysStructuresAndStrings) {
    struct Mixed {
        char c;
        double d;
        int32_t i[3];
        NSRect r;
    };
    Mixed in{'z', -0.5, {1, -2, 3}, NSMakeRect(1, 2, 3, 4)};
    const char *text = "a C string";
    const char *again = "a C string";
    SEL sel = NSSelectorFromString("setName:undo:");
    NSClass *cls = ArchiveTestShape::classObject();
    uint16_t shorts[2] = {1, 65535};
    bool flag = true;
    int64_t big = -(int64_t(1) << 50);

    Ref<NSArchiver> a(new NSArchiver());
    a->encodeValueOfObjCType("{mixed=cd[3i]{_NSRect={_NSPoint=ff}{_NSSize=ff}}}", &in);
    a->encodeValuesOfObjCTypes("**:#", &text, &again, &sel, &cls);
    a->encodeArrayOfObjCType("S", 2, shorts);
    a->encodeValuesOfObjCTypes("Bq", &flag, &big);
    a->encodeBytes("raw\0bytes", 9);
    a->encodeBytes(nullptr, 0);
    a->encodeDataObject(NSData::dataWithBytes("dd", 2));

    Ref<NSUnarchiver> u(new NSUnarchiver(a->archiverData()));
    Mixed out{};
    u->decodeValueOfObjCType("{mixed=cd[3i]{_NSRect={_NSPoint=ff}{_NSSize=ff}}}", &out);
    EXPECT_EQ(out.c, 'z');
    EXPECT_EQ(out.d, -0.5);
    EXPECT_EQ(out.i[1], -2);
    EXPECT_EQ(out.r, in.r);
    const char *t1 = nullptr, *t2 = nullptr;
    SEL s2;
    NSClass *c2 = nullptr;
    u->decodeValuesOfObjCTypes("**:#", &t1, &t2, &s2, &c2);
    EXPECT_STREQ(t1, "a C string");
    EXPECT_EQ(t1, t2);  // the second is a reference to the first
    EXPECT_EQ(s2, sel);
    EXPECT_EQ(c2, cls);
    uint16_t shortsOut[2] = {};
    u->decodeArrayOfObjCType("S", 2, shortsOut);
    EXPECT_EQ(shortsOut[1], 65535);
    bool flagOut = false;
    int64_t bigOut = 0;
    u->decodeValuesOfObjCTypes("Bq", &flagOut, &bigOut);
    EXPECT_TRUE(flagOut);
    EXPECT_EQ(bigOut, big);
    NSUInteger n = 0;
    const void *p = u->decodeBytesWithReturnedLength(&n);
    ASSERT_EQ(n, 9u);
    EXPECT_EQ(std::memcmp(p, "raw\0bytes", 9), 0);
    EXPECT_EQ(u->decodeBytesWithReturnedLength(&n), nullptr);
    EXPECT_EQ(n, 0u);
    EXPECT_TRUE(u->decodeDataObject()->isEqual(NSData::dataWithBytes("dd", 2)));
    EXPECT_TRUE(u->isAtEnd());
}

TEST(NSArchiverTest, CalendarDatesOfOldArchivesReadAsTheirDate) {
    // NSCalendarDate v1 < NSDate v0 < NSObject: the date, then a time zone
    // of a class this program does not have, then the calendar format.
    Ref<NSData> d = fromHex(std::string(kHeader) +
                            "84 01 40 84 84 84 0e 'NSCalendarDate' 01 84 84 06 'NSDate' 00 84 84 08 'NSObject' 00 85"
                            " 84 01 64 83 00 00 00 00 00 20 59 40"          // "d" 100.5
                            " 92 84 84 84 0b 'NSOldZoneXY' 00 95 84 01 2b 03 'GMT' 86"  // a zone object
                            " 92 84 84 84 08 'NSString' 01 95 98 02 '%Y' 86"  // the format
                            " 86");
    auto date = kr_cast<NSDate>(unarchive(d));
    ASSERT_TRUE(date);
    EXPECT_EQ(date->timeIntervalSinceReferenceDate(), 100.5);
    EXPECT_TRUE(date->isKindOfClass(NSCalendarDate::classObject()));
    // Written back, it is an NSDate.
    EXPECT_NE(readWithPython(archive(date)).find(R"({"class":"NSDate","time":100.5})"), std::string::npos);
}

TEST(NSArchiverTest, ByteBlocksAlsoReadFromTheLengthAndArrayForm) {
    Ref<NSData> d = fromHex(std::string(kHeader) + "84 01 49 03 84 04 '[3c]' 61 62 63");
    Ref<NSUnarchiver> u(new NSUnarchiver(d));
    NSUInteger n = 0;
    const void *p = u->decodeBytesWithReturnedLength(&n);
    ASSERT_EQ(n, 3u);
    EXPECT_EQ(std::memcmp(p, "abc", 3), 0);
}

TEST(NSArchiverTest, TypeMismatchesRaise) {
    int32_t v = 5;
    Ref<NSArchiver> a(new NSArchiver());
    a->encodeValueOfObjCType("i", &v);
    a->encodeObject(str("s"));
    Ref<NSUnarchiver> u(new NSUnarchiver(a->archiverData()));
    float f = 0;
    std::string reason = inconsistency([&] { u->decodeValueOfObjCType("f", &f); });
    EXPECT_NE(reason.find("\"i\""), std::string::npos) << reason;
    Ref<NSUnarchiver> w(new NSUnarchiver(a->archiverData()));
    w->decodeInt();
    inconsistency([&] { w->decodeObjectOfClass<NSNumber>(); });
    // Caller mistakes are argument errors, not archive errors.
    EXPECT_THROW(w->decodeValueOfObjCType("i", nullptr), NSExceptionError);
    EXPECT_THROW(a->encodeValueOfObjCType("?", &v), NSExceptionError);
    // Reading past the end.
    Ref<NSUnarchiver> x(new NSUnarchiver(archive(str("only"))));
    x->decodeObject();
    inconsistency([&] { x->decodeObject(); });
}

// ------------------------------------------------- byte-exact archives
//
// Worked out by hand from the format: see TypedStream.h. Object numbers
// (o) and shared-string numbers (s) are noted where they are assigned.

struct Fixture {
    const char *name;
    std::function<Ref<NSData>()> write;
    std::string bytes;
};

const Fixture kFixtures[] = {
    {"String",
     [] { return archive(str("hello")); },
     std::string(kHeader) +
         "84 01 40"                     // s0 "@"
         " 84"                          // o0: new object
         " 84 84 08 'NSString' 01"      // o1: class NSString (s1) version 1
         " 84 84 08 'NSObject' 00"      // o2: class NSObject (s2) version 0
         " 85"                          // end of the class chain
         " 84 01 2b 05 'hello'"         // s3 "+": 5 UTF-8 bytes
         " 86"},                        // end of object
    {"ArrayWithSharedStringAndNumber",
     [] {
         Ref<NSString> x = str("x");
         return archive(NSArray::arrayWithObjects(x, x, NSNumber::numberWithInt(300)));
     },
     std::string(kHeader) +
         "84 01 40 84"                   // s0 "@", o0 the array
         " 84 84 07 'NSArray' 00"        // o1 NSArray (s1)
         " 84 84 08 'NSObject' 00 85"    // o2 NSObject (s2)
         " 84 01 69 03"                  // s3 "i": count 3
         " 92 84 84 84 08 'NSString' 01" // "@", o3 the string, o4 NSString (s4)
         " 94"                           // superclass: reference to o2
         " 84 01 2b 01 'x' 86"           // s5 "+"
         " 92 95"                        // "@", reference to o3: the same string
         " 92 84"                        // "@", o5 the number
         " 84 84 08 'NSNumber' 00"       // o6 NSNumber (s6)
         " 84 84 07 'NSValue' 00 94"     // o7 NSValue (s7), superclass o2
         " 84 01 2a 84 95"               // s8 "*": o8 C string "i" (s3)
         " 95 81 2c 01"                  // "i": 300 in the 16-bit form
         " 86 86"},
    {"PrimitiveGroups",
     [] {
         Ref<NSArchiver> a(new NSArchiver());
         char c = -1;
         int32_t i = -111, i2 = 127, i3 = -110;
         float f = 1.5f;
         double d = 2.0;
         uint32_t u = 40000;
         int64_t q = int64_t(1) << 40;
         a->encodeValuesOfObjCTypes("ci", &c, &i);
         a->encodeValueOfObjCType("f", &f);
         a->encodeValueOfObjCType("d", &d);
         a->encodeValueOfObjCType("I", &u);
         a->encodeValueOfObjCType("q", &q);
         a->encodeBytes("ab", 2);
         a->encodeValueOfObjCType("i", &i2);
         a->encodeValueOfObjCType("i", &i3);
         return NSData::dataWithData(a->archiverData());
     },
     std::string(kHeader) +
         "84 02 'ci' ff 81 91 ff"              // s0: c -1 (raw byte), i -111 (a tag value: 16-bit form)
         " 84 01 'f' 83 00 00 c0 3f"           // s1: 1.5f after the float tag
         " 84 01 'd' 02"                       // s2: 2.0 is a whole number: integer form
         " 84 01 'I' 82 40 9c 00 00"           // s3: 40000 in the 32-bit form
         " 84 01 'q' 80 00 00 00 00 00 01 00 00"  // s4: 2^40 in the 64-bit form
         " 84 01 2b 02 'ab'"                   // s5 "+": a byte block
         " 84 01 'i' 7f"                       // s6: 127 in the head byte
         " 98 92"},                            // s6 again; -110 in the head byte
    {"IndexSet",
     [] { return archive(indexSetOf({{4, 2}, {9, 1}})->copy()); },
     std::string(kHeader) +
         "84 01 40 84"                      // s0 "@", o0 the set
         " 84 84 0a 'NSIndexSet' 00"        // o1 NSIndexSet (s1)
         " 84 84 08 'NSObject' 00 85"       // o2 NSObject (s2)
         " 84 01 49 02"                     // s3 "I": 2 ranges
         " 84 0d '{_NSRange=II}' 04 02"     // s4: 4 and 5
         " 96 09 01"                        // s4 again: 9
         " 86"},
    {"RenamedModelObject",
     [] {
         Ref<ArchiveTestShape> shape(new ArchiveTestShape());
         shape->mSides = 3;
         shape->mFlag = 'y';
         shape->mScale = 0.5f;
         Ref<NSArchiver> a(new NSArchiver());
         a->encodeClassName("ArchiveTestShape", "Shape");
         a->encodeRootObject(shape);
         return NSData::dataWithData(a->archiverData());
     },
     std::string(kHeader) +
         "84 01 40 84"                  // s0 "@", o0
         " 84 84 05 'Shape' 02"         // o1 class "Shape" (s1) version 2
         " 84 84 08 'NSObject' 00 85"   // o2 NSObject (s2)
         " 84 02 'ic' 03 'y'"           // s3 "ic": sides 3, flag 'y'
         " 84 01 'f' 83 00 00 00 3f"    // s4 "f": 0.5
         " 92 85"                       // "@": nil payload
         " 86"},
};

class ArchiveFixtureTest : public ::testing::TestWithParam<Fixture> {};

TEST_P(ArchiveFixtureTest, WritesExactlyTheHandWorkedBytes) {
    EXPECT_EQ(hex(GetParam().write()), hex(fromHex(GetParam().bytes)));
}

INSTANTIATE_TEST_SUITE_P(Archives, ArchiveFixtureTest, ::testing::ValuesIn(kFixtures),
                         [](const ::testing::TestParamInfo<Fixture> &i) { return std::string(i.param.name); });

TEST(ArchiveFixtureReadTest, HandWorkedBytesReadBackAsTheirValues) {
    auto array = kr_cast<NSArray>(unarchive(fromHex(kFixtures[1].bytes)));
    ASSERT_TRUE(array);
    ASSERT_EQ(array->count(), 3u);
    EXPECT_EQ(array->objectAtIndex(0).get(), array->objectAtIndex(1).get());
    EXPECT_TRUE(array->objectAtIndex(2)->isEqual(NSNumber::numberWithInt(300)));

    Ref<NSUnarchiver> u(new NSUnarchiver(fromHex(kFixtures[2].bytes)));
    char c = 0;
    int32_t i = 0;
    u->decodeValuesOfObjCTypes("ci", &c, &i);
    EXPECT_EQ(c, -1);
    EXPECT_EQ(i, -111);
    EXPECT_EQ(u->decodeFloat(), 1.5f);
    EXPECT_EQ(u->decodeDouble(), 2.0);
    uint32_t un = 0;
    u->decodeValueOfObjCType("I", &un);
    EXPECT_EQ(un, 40000u);
    int64_t q = 0;
    u->decodeValueOfObjCType("q", &q);
    EXPECT_EQ(q, int64_t(1) << 40);
    NSUInteger n = 0;
    EXPECT_EQ(std::memcmp(u->decodeBytesWithReturnedLength(&n), "ab", 2), 0);
    EXPECT_EQ(u->decodeInt(), 127);
    EXPECT_EQ(u->decodeInt(), -110);

    auto indexes = kr_cast<NSIndexSet>(unarchive(fromHex(kFixtures[3].bytes)));
    ASSERT_TRUE(indexes);
    EXPECT_FALSE(kr_cast<NSMutableIndexSet>(indexes));
    EXPECT_EQ(std::vector<NSUInteger>(indexes->begin(), indexes->end()), (std::vector<NSUInteger>{4, 5, 9}));

    Ref<NSUnarchiver> r(new NSUnarchiver(fromHex(kFixtures[4].bytes)));
    r->decodeClassNameAsClassName("Shape", "ArchiveTestShape");
    auto shape = kr_cast<ArchiveTestShape>(r->decodeObject());
    ASSERT_TRUE(shape);
    EXPECT_EQ(shape->mSides, 3);
    EXPECT_EQ(shape->mFlag, 'y');
    EXPECT_EQ(shape->mScale, 0.5f);
    EXPECT_FALSE(shape->mPayload);
}

// --------------------------------------------- the independent reader

std::string readWithPython(const Ref<NSData> &data) {
    static int counter = 0;
    std::string path = ::testing::TempDir() + "kestro_archive_" + std::to_string(::getpid()) + "_" +
                       std::to_string(counter++) + ".bin";
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return "cannot write " + path;
    std::fwrite(data->bytes(), 1, data->length(), f);
    std::fclose(f);
    std::string cmd = std::string("LC_ALL=C.UTF-8 python3 '") + KR_TEST_DATA_DIR + "/typedstream_reader.py' '" + path + "'";
    FILE *p = popen(cmd.c_str(), "r");
    std::string out;
    char buf[4096];
    size_t got;
    while (p && (got = std::fread(buf, 1, sizeof buf, p)) > 0)
        out.append(buf, got);
    if (p)
        pclose(p);
    std::remove(path.c_str());
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    return out;
}

struct ReaderCase {
    const char *name;
    std::function<id()> make;
    const char *json;  // the root value as the reader prints it
};

const ReaderCase kReaderCases[] = {
    {"String", [] { return id(str("hello")); }, R"({"class":"NSString","string":"hello"})"},
    {"MutableUnicodeString",
     [] { return id(NSMutableString::stringWithUTF8String("caf\xc3\xa9")); },
     R"({"class":"NSMutableString","string":"caf\u00e9"})"},
    {"Bool", [] { return id(NSNumber::numberWithBool(true)); }, R"({"class":"NSNumber","type":"c","value":1})"},
    {"UnsignedChar", [] { return id(NSNumber::numberWithUnsignedChar(200)); }, R"({"class":"NSNumber","type":"C","value":200})"},
    {"Short", [] { return id(NSNumber::numberWithShort(-5)); }, R"({"class":"NSNumber","type":"s","value":-5})"},
    {"UnsignedShort", [] { return id(NSNumber::numberWithUnsignedShort(65535)); }, R"({"class":"NSNumber","type":"S","value":65535})"},
    {"Int", [] { return id(NSNumber::numberWithInt(-100000)); }, R"({"class":"NSNumber","type":"i","value":-100000})"},
    {"UnsignedInt", [] { return id(NSNumber::numberWithUnsignedInt(4000000000u)); }, R"({"class":"NSNumber","type":"I","value":4000000000})"},
    {"LongLong", [] { return id(NSNumber::numberWithLongLong(-(1LL << 40))); }, R"({"class":"NSNumber","type":"q","value":-1099511627776})"},
    {"UnsignedLongLong", [] { return id(NSNumber::numberWithUnsignedLongLong(1ULL << 63)); }, R"({"class":"NSNumber","type":"Q","value":9223372036854775808})"},
    {"Float", [] { return id(NSNumber::numberWithFloat(0.1f)); }, R"({"class":"NSNumber","type":"f","value":0.10000000149011612})"},
    {"Double", [] { return id(NSNumber::numberWithDouble(2.5)); }, R"({"class":"NSNumber","type":"d","value":2.5})"},
    {"Data", [] { return id(NSData::dataWithBytes("\x00\xff\x10", 3)); }, R"({"bytes":"00ff10","class":"NSData"})"},
    {"MutableData", [] { return id(NSMutableData::dataWithBytes("a", 1)); }, R"({"bytes":"61","class":"NSMutableData"})"},
    {"Date", [] { return id(NSDate::dateWithTimeIntervalSinceReferenceDate(1000.5)); }, R"({"class":"NSDate","time":1000.5})"},
    {"Null", [] { return id(NSNull::null()); }, R"({"class":"NSNull"})"},
    {"Rect",
     [] { return id(rectValue(NSMakeRect(1, 2, 3.5f, 4))); },
     R"({"class":"NSValue","type":"{_NSRect={_NSPoint=ff}{_NSSize=ff}}","value":[[1.0,2.0],[3.5,4.0]]})"},
    {"Range",
     [] { return id(NSValue::valueWithRange(NSMakeRange(5, 10))); },
     R"({"class":"NSValue","type":"{_NSRange=II}","value":[5,10]})"},
    {"NestedCollections",
     [] {
         return id(NSMutableArray::arrayWithObjects(
             str("a"), NSArray::arrayWithObjects(NSNull::null()),
             NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(1), str("k")),
             NSSet::setWithObjects(str("s"))));
     },
     R"({"class":"NSMutableArray","items":[{"class":"NSString","string":"a"},{"class":"NSArray","items":[{"class":"NSNull"}]},)"
     R"({"class":"NSDictionary","entries":[[{"class":"NSString","string":"k"},{"class":"NSNumber","type":"i","value":1}]]},)"
     R"({"class":"NSSet","items":[{"class":"NSString","string":"s"}]}]})"},
    {"SharedReference",
     [] {
         Ref<NSString> x = str("x");
         return id(NSArray::arrayWithObjects(x, x));
     },
     R"({"class":"NSArray","items":[{"class":"NSString","id":3,"string":"x"},{"ref":3}]})"},
    {"MutableIndexSet",
     [] { return id(indexSetOf({{4, 2}, {0xffffffffu, 1}})); },
     R"({"chain":[["NSMutableIndexSet",0],["NSIndexSet",0],["NSObject",0]],"class":"NSMutableIndexSet",)"
     R"("contents":[{"types":"I","values":[2]},{"types":"{_NSRange=II}","values":[[4,2]]},)"
     R"({"types":"{_NSRange=II}","values":[[4294967295,1]]}]})"},
    {"ModelObject",
     [] {
         Ref<ArchiveTestSquare> s(new ArchiveTestSquare());
         s->mSides = 4;
         s->mScale = 1;
         s->mSide = 2.5;
         return id(s);
     },
     R"({"chain":[["ArchiveTestSquare",5],["ArchiveTestShape",2],["NSObject",0]],"class":"ArchiveTestSquare",)"
     R"("contents":[{"types":"ic","values":[4,0]},{"types":"f","values":[1.0]},{"types":"@","values":[null]},)"
     R"({"types":"d","values":[2.5]}]})"},
};

class ArchiveIndependentReaderTest : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(ArchiveIndependentReaderTest, ReadsTheValuesWeWrote) {
    std::string expected = std::string(R"({"groups":[{"types":"@","values":[)") + GetParam().json +
                           R"(]}],"system":1000})";
    EXPECT_EQ(readWithPython(archive(GetParam().make())), expected);
}

INSTANTIATE_TEST_SUITE_P(Values, ArchiveIndependentReaderTest, ::testing::ValuesIn(kReaderCases),
                         [](const ::testing::TestParamInfo<ReaderCase> &i) { return std::string(i.param.name); });

TEST(ArchiveIndependentReaderTest, ReadsPrimitiveGroups) {
    EXPECT_EQ(readWithPython(fromHex(kFixtures[2].bytes)),
              R"({"groups":[{"types":"ci","values":[-1,-111]},{"types":"f","values":[1.5]},{"types":"d","values":[2.0]},)"
              R"({"types":"I","values":[40000]},{"types":"q","values":[1099511627776]},{"types":"+","values":[{"bytes":"6162"}]},)"
              R"({"types":"i","values":[127]},{"types":"i","values":[-110]}],"system":1000})");
}

// ------------------------------------------------------------ hostile input

// An archive that uses every construct: value kinds, model objects, class
// chains, references of all three kinds, byte blocks.
Ref<NSData> richArchive() {
    Ref<ArchiveTestSquare> square(new ArchiveTestSquare());
    square->mSides = 4;
    square->mSide = 1.25;
    Ref<NSString> shared = str("shared text");
    square->mPayload = NSDictionary::dictionaryWithObjectsAndKeys(shared, str("a"), NSNumber::numberWithFloat(0.5f),
                                                                  str("b"));
    auto root = NSMutableArray::arrayWithObjects(
        square, shared, NSNumber::numberWithInt(-70000), NSNumber::numberWithUnsignedLongLong(1ULL << 60),
        NSData::dataWithBytes("0123456789", 10), NSDate::dateWithTimeIntervalSinceReferenceDate(-5.5),
        NSSet::setWithObjects(str("m"), NSNull::null()), rectValue(NSMakeRect(1, 2, 3, 4)),
        NSValue::valueWithRange(NSMakeRange(1, 2)), square);
    Ref<NSArchiver> a(new NSArchiver());
    a->encodeRootObject(root);
    const char *cs = "cstr";
    a->encodeValuesOfObjCTypes("*@", &cs, &root);
    a->encodeBytes("bytes", 5);
    return NSData::dataWithData(a->archiverData());
}

// Decodes everything the rich archive holds; bad bytes raise.
void decodeRichOrRaise(const uint8_t *bytes, size_t length) {
    Ref<NSUnarchiver> u(new NSUnarchiver(bytes, length));
    id root = u->decodeObject();  // held while the rest is read
    (void)root;
    const char *cs = nullptr;
    id again;
    u->decodeValuesOfObjCTypes("*@", &cs, &again);
    NSUInteger n = 0;
    u->decodeBytesWithReturnedLength(&n);
}

// Decodes everything the rich archive holds. Only the archive exception may
// come out; any other exception fails the test.
void decodeRich(const uint8_t *bytes, size_t length) {
    try {
        decodeRichOrRaise(bytes, length);
    } catch (const NSExceptionError &e) {
        EXPECT_TRUE(NSInconsistentArchiveException == e.name()) << e.what();
    }
    ArchiveTestShape::breakDecodedCycles();
}

TEST(ArchiveHostileTest, EveryTruncationRaisesTheArchiveException) {
    Ref<NSData> full = richArchive();
    decodeRich(full->bytes(), full->length());
    for (NSUInteger len = 0; len < full->length(); ++len) {
        // An exact-size heap block: the address sanitizer sees any overrun.
        std::vector<uint8_t> cut(full->bytes(), full->bytes() + len);
        std::unique_ptr<uint8_t[]> exact(new uint8_t[len ? len : 1]);
        if (len)
            std::memcpy(exact.get(), cut.data(), len);
        bool raised = false;
        try {
            decodeRichOrRaise(exact.get(), len);
        } catch (const NSExceptionError &e) {
            raised = NSInconsistentArchiveException == e.name();
        }
        EXPECT_TRUE(raised) << "length " << len;
        ArchiveTestShape::breakDecodedCycles();
    }
}

TEST(ArchiveHostileTest, FlippedBytesOnlyEverRaiseTheArchiveException) {
    Ref<NSData> full = richArchive();
    std::mt19937 rng(20261217);
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes(full->bytes(), full->bytes() + full->length());
        int flips = 1 + static_cast<int>(rng() % 3);
        for (int k = 0; k < flips; ++k) {
            size_t at = rng() % bytes.size();
            bytes[at] = (round % 2) ? static_cast<uint8_t>(rng()) : static_cast<uint8_t>(bytes[at] ^ (1u << (rng() % 8)));
        }
        decodeRich(bytes.data(), bytes.size());
    }
}

struct HostileCase {
    const char *name;
    std::string bytes;
    const char *reasonPart;
};

std::string deeplyNested(int levels) {
    // o0 array, o1 NSArray, o2 NSObject; each further level is a new array
    // whose class is a reference to o1 and whose one element is the next.
    std::string s = std::string(kHeader) + "84 01 40 84 84 84 07 'NSArray' 00 84 84 08 'NSObject' 00 85 84 01 69 01 92";
    for (int i = 0; i < levels; ++i)
        s += " 84 93 95 01 92";
    return s + " 85";
}

// An index set's class chain and the type of its range count.
const char *kIndexSetHead = "84 01 40 84 84 84 0a 'NSIndexSet' 00 84 84 08 'NSObject' 00 85 84 01 49 ";

const HostileCase kHostile[] = {
    {"NotAnArchive", "'hello world, not an archive'", "streamer version"},
    {"HugeArrayCount", std::string(kHeader) + "84 01 40 84 84 84 07 'NSArray' 00 84 84 08 'NSObject' 00 85 84 01 69 82 ff ff ff 7f", "larger than the rest"},
    {"NegativeArrayCount", std::string(kHeader) + "84 01 40 84 84 84 07 'NSArray' 00 84 84 08 'NSObject' 00 85 84 01 69 ff", "negative"},
    {"HugeStringLength", std::string(kHeader) + "84 01 40 84 84 84 08 'NSString' 01 84 84 08 'NSObject' 00 85 84 01 2b 82 00 00 00 40 'x'", "truncated"},
    {"DataLengthMismatch", std::string(kHeader) + "84 01 40 84 84 84 06 'NSData' 00 84 84 08 'NSObject' 00 85 84 01 69 02 84 04 '[3c]' 61 62 63 86", "does not match"},
    {"SelfContainingValue", std::string(kHeader) + "84 01 40 84 84 84 07 'NSArray' 00 84 84 08 'NSObject' 00 85 84 01 69 01 92 92 86", "still being read"},
    {"ObjectReferenceToAClass", std::string(kHeader) + "84 01 40 84 84 84 07 'NSArray' 00 84 84 08 'NSObject' 00 85 84 01 69 01 92 93 86", "bad object reference"},
    {"ClassChainThatLoops", std::string(kHeader) + "84 01 40 84 84 84 07 'Retired' 00 93 86", "loops"},
    {"ClassReferenceToNothing", std::string(kHeader) + "84 01 40 84 84 84 07 'NSArray' 00 99 86", "bad class reference"},
    {"UnknownNumberType", std::string(kHeader) + "84 01 40 84 84 84 08 'NSNumber' 00 84 84 07 'NSValue' 00 84 84 08 'NSObject' 00 85 84 01 2a 84 84 01 '@' 86", "unsupported type"},
    {"UnknownValueType", std::string(kHeader) + "84 01 40 84 84 84 07 'NSValue' 00 84 84 08 'NSObject' 00 85 84 01 2a 84 84 02 '^v' 86", "unsupported type"},
    {"BadTypeString", std::string(kHeader) + "84 03 '[9x'", "type"},
    {"NestedTooDeeply", deeplyNested(5000), "nested more than"},
    {"IndexSetRangeCountBeyondTheArchive", std::string(kHeader) + kIndexSetHead + "82 ff ff ff 7f", "larger than the rest"},
    {"IndexSetRangeCountOf2To32", std::string(kHeader) + kIndexSetHead + "80 00 00 00 00 01 00 00 00", "too large"},
    {"IndexSetRangePast2To32", std::string(kHeader) + kIndexSetHead + "01 84 0d '{_NSRange=II}' 82 ff ff ff ff 02 86", "beyond 2^32"},
    {"IndexSetRangesOutOfOrder", std::string(kHeader) + kIndexSetHead + "02 84 0d '{_NSRange=II}' 09 01 96 04 02 86", "out of order"},
    {"IndexSetEmptyRange", std::string(kHeader) + kIndexSetHead + "01 84 0d '{_NSRange=II}' 04 00 86", "empty"},
    {"ObjectEndsEarly", std::string(kHeader) + "84 01 40 84 84 84 07 'NSArray' 00 84 84 08 'NSObject' 00 85 86", "end before"},
};

class ArchiveHostileCaseTest : public ::testing::TestWithParam<HostileCase> {};

TEST_P(ArchiveHostileCaseTest, RaisesWithAClearReason) {
    Ref<NSData> d = fromHex(GetParam().bytes);
    std::string reason = inconsistency([&] { unarchive(d); });
    EXPECT_NE(reason.find(GetParam().reasonPart), std::string::npos) << reason;
}

INSTANTIATE_TEST_SUITE_P(Cases, ArchiveHostileCaseTest, ::testing::ValuesIn(kHostile),
                         [](const ::testing::TestParamInfo<HostileCase> &i) { return std::string(i.param.name); });

TEST(NSArchiverTest, IndexSetsWithIndexesOf2To32AndAboveAreNotWritten) {
    for (NSRange r : {NSMakeRange(uint64_t(1) << 32, 1), NSMakeRange(0xffffffffu, 2)}) {
        try {
            archive(NSIndexSet::indexSetWithIndexesInRange(r));
            ADD_FAILURE() << "archived " << r.location << "+" << r.length;
        } catch (const NSExceptionError &e) {
            EXPECT_TRUE(NSInvalidArgumentException == e.name()) << e.what();
        }
    }
}

TEST(ArchiveHostileTest, GraphsTooDeepToReadAreNotWritten) {
    id inner = NSArray::array();
    for (int i = 0; i < NSUnarchiver::kMaxObjectDepth + 5; ++i)
        inner = NSArray::arrayWithObjects(inner);
    EXPECT_THROW(archive(inner), NSExceptionError);
}

}  // namespace

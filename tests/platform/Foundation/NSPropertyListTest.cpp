// Property lists: the codec against the object model, against an independent
// reader/writer (python3's plistlib), and against malformed input.
#include "platform/Foundation/Foundation.h"
#include "platform/Foundation/KRBinaryPropertyList.h"
#include "platform/Foundation/KRFileSystem.h"
#include "platform/Foundation/KRPropertyListCodec.h"
#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSPropertyList.h"
#include "tests/platform/Foundation/TempFolderTest.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

// Kept in step with sample() in data/plist_sample.py.
Ref<NSDictionary> sampleValue() {
    auto d = NSMutableDictionary::dictionary();
    d->setObject("plain"_ns, "text"_ns);
    d->setObject(""_ns, "empty"_ns);
    d->setObject(u"clef \U0001D11E and emoji \U0001F600"_ns, "nonBMP"_ns);
    d->setObject("<tag> & \"quotes\""_ns, "escapes"_ns);
    d->setObject(NSNumber::numberWithBool(true), "yes"_ns);
    d->setObject(NSNumber::numberWithBool(false), "no"_ns);
    d->setObject(NSNumber::numberWithInt(1), "one"_ns);
    d->setObject(NSNumber::numberWithInt(0), "zero"_ns);
    d->setObject(NSNumber::numberWithInt(-42), "negative"_ns);
    d->setObject(NSNumber::numberWithLongLong(INT64_MIN), "int64min"_ns);
    d->setObject(NSNumber::numberWithLongLong(INT64_MAX), "int64max"_ns);
    d->setObject(NSNumber::numberWithUnsignedLongLong(UINT64_MAX), "bigUnsigned"_ns);
    d->setObject(NSNumber::numberWithDouble(0.1), "real"_ns);
    d->setObject(NSNumber::numberWithDouble(3.0), "wholeReal"_ns);
    d->setObject(NSNumber::numberWithDouble(-2.5e-300), "negativeReal"_ns);
    d->setObject(NSDate::dateWithTimeIntervalSince1970(1234567890), "date"_ns);  // 2009-02-13 23:31:30 GMT
    d->setObject(NSDate::dateWithTimeIntervalSinceReferenceDate(-63113904000.0), "distantPast"_ns);  // 0001-01-01
    const char bin[] = "\x00\x01\xfe\xff binary";
    d->setObject(NSData::dataWithBytes(bin, sizeof bin - 1), "data"_ns);
    d->setObject(NSData::data(), "emptyData"_ns);
    d->setObject(NSArray::arrayWithObjects(NSNumber::numberWithInt(1), "two"_ns,
                                           NSArray::arrayWithObjects(NSNumber::numberWithDouble(3.5),
                                                                     NSDictionary::dictionaryWithObject(
                                                                         NSNumber::numberWithBool(true), "deep"_ns)),
                                           NSDictionary::dictionary(), NSArray::array()),
                 "list"_ns);
    auto inner = NSDictionary::dictionaryWithObjectsAndKeys(
        "empty key"_ns, ""_ns,
        NSArray::arrayWithObjects(NSNumber::numberWithBool(false), NSNumber::numberWithInt(0),
                                  NSNumber::numberWithDouble(0.0)),
        "values"_ns);
    d->setObject(NSDictionary::dictionaryWithObject(inner, "inner"_ns), "nested"_ns);
    return d;
}

enum class NumberKind { Boolean, Integer, Real };

NumberKind kindOf(const Ref<NSNumber> &n) {
    if (n->isBoolean()) return NumberKind::Boolean;
    return n->isFloatingPoint() ? NumberKind::Real : NumberKind::Integer;
}

// Equal values of the same kinds (a boolean is not an integer 1, a real 3.0
// is not an integer 3), all the way down.
::testing::AssertionResult sameValue(const id &expected, const id &actual, const std::string &path = "root") {
    if (!expected || !actual) {
        if (!expected && !actual) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << path << ": nil on one side";
    }
    if (auto e = kr_cast<NSNumber>(expected)) {
        auto a = kr_cast<NSNumber>(actual);
        if (!a) return ::testing::AssertionFailure() << path << ": not a number";
        if (kindOf(e) != kindOf(a))
            return ::testing::AssertionFailure() << path << ": kind " << e->objCType() << " became " << a->objCType();
        if (e->isUnsignedInteger() && e->unsignedLongLongValue() > uint64_t(INT64_MAX) &&
            a->unsignedLongLongValue() != e->unsignedLongLongValue())
            return ::testing::AssertionFailure() << path << ": unsigned value changed";
        if (e->compare(a) != NSOrderedSame)
            return ::testing::AssertionFailure() << path << ": " << kr::toStdString(e->description()) << " became "
                                                 << kr::toStdString(a->description());
        return ::testing::AssertionSuccess();
    }
    if (auto e = kr_cast<NSDictionary>(expected)) {
        auto a = kr_cast<NSDictionary>(actual);
        if (!a || a->count() != e->count()) return ::testing::AssertionFailure() << path << ": dictionary differs";
        for (const auto &[key, value] : *e) {
            auto r = sameValue(value, a->objectForKey(key), path + "." + kr::toStdString(kr_cast<NSString>(key)));
            if (!r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (auto e = kr_cast<NSArray>(expected)) {
        auto a = kr_cast<NSArray>(actual);
        if (!a || a->count() != e->count()) return ::testing::AssertionFailure() << path << ": array differs";
        for (NSUInteger i = 0; i < e->count(); ++i) {
            auto r = sameValue(e->objectAtIndex(i), a->objectAtIndex(i), path + "[" + std::to_string(i) + "]");
            if (!r) return r;
        }
        return ::testing::AssertionSuccess();
    }
    if (expected->getClass() != actual->getClass() &&
        !(kr_cast<NSString>(expected) && kr_cast<NSString>(actual)) &&
        !(kr_cast<NSData>(expected) && kr_cast<NSData>(actual)))
        return ::testing::AssertionFailure() << path << ": class " << kr::toStdString(expected->className())
                                             << " became " << kr::toStdString(actual->className());
    if (!expected->isEqual(actual))
        return ::testing::AssertionFailure() << path << ": " << kr::toStdString(expected->description())
                                             << " became " << kr::toStdString(actual->description());
    return ::testing::AssertionSuccess();
}

std::string runPython(const std::string &args) {
    std::string command = "LC_ALL=C.UTF-8 TZ=UTC python3 '" KR_TEST_DATA_DIR "/plist_sample.py' " + args + " 2>&1";
    std::string out;
    if (FILE *p = ::popen(command.c_str(), "r")) {
        char buf[512];
        while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        ::pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
    return out;
}

class TempFolder : public krtest::TempFolderTest {
protected:
    TempFolder() : TempFolderTest("kr-plist-") {}
};

// ---- Round trips, ours and the independent reader's ---------------------------

struct FormatCase {
    const char *name;
    NSPropertyListFormat format;
};

class PropertyListFormatTest : public TempFolder, public ::testing::WithParamInterface<FormatCase> {};

TEST_P(PropertyListFormatTest, ValuesAndKindsSurviveOurRoundTrip) {
    Ref<NSString> error;
    Ref<NSData> data = NSPropertyListSerialization::dataFromPropertyList(sampleValue(), GetParam().format, &error);
    ASSERT_TRUE(data) << kr::toStdString(error);
    NSPropertyListFormat found = NSPropertyListOpenStepFormat;
    id back = NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable, &found, &error);
    ASSERT_TRUE(back) << kr::toStdString(error);
    EXPECT_EQ(found, GetParam().format);
    EXPECT_TRUE(sameValue(sampleValue(), back));
    auto big = kr_cast<NSNumber>(kr_cast<NSDictionary>(back)->objectForKey("bigUnsigned"_ns));
    EXPECT_EQ(big->unsignedLongLongValue(), UINT64_MAX);
}

TEST_P(PropertyListFormatTest, IndependentReaderReadsWhatWeWrite) {
    std::string file = path("ours.plist");
    ASSERT_TRUE(kr::writePropertyListToFile(sampleValue(), nsPath("ours.plist"), GetParam().format, true));
    EXPECT_EQ(runPython("check '" + file + "'"), "OK");
}

TEST_P(PropertyListFormatTest, WeReadWhatTheIndependentWriterWrites) {
    std::string file = path("theirs.plist");
    ASSERT_EQ(runPython(std::string("write '") + file + "' " + GetParam().name), "OK");
    std::string error;
    id back = kr::propertyListWithContentsOfFile(nsPath("theirs.plist"), NSPropertyListImmutable, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_TRUE(sameValue(sampleValue(), back));
}

INSTANTIATE_TEST_SUITE_P(Formats, PropertyListFormatTest,
                         ::testing::Values(FormatCase{"xml", NSPropertyListXMLFormat_v1_0},
                                           FormatCase{"binary", NSPropertyListBinaryFormat_v1_0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(PropertyListKindsTest, BinaryKeepsSinglePrecisionAndSubSecondDates) {
    auto value = NSArray::arrayWithObjects(NSNumber::numberWithFloat(0.25f),
                                           NSDate::dateWithTimeIntervalSinceReferenceDate(12.625));
    auto data = NSPropertyListSerialization::dataFromPropertyList(value, NSPropertyListBinaryFormat_v1_0);
    auto back = kr_cast<NSArray>(NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable));
    ASSERT_TRUE(back);
    EXPECT_STREQ(kr_cast<NSNumber>(back->objectAtIndex(0))->objCType(), "f");
    EXPECT_EQ(kr_cast<NSDate>(back->objectAtIndex(1))->timeIntervalSinceReferenceDate(), 12.625);
}

TEST(PropertyListKindsTest, MutabilityOptionsChooseTheClasses) {
    auto value = NSDictionary::dictionaryWithObject(NSArray::arrayWithObject("leaf"_ns), "list"_ns);
    auto data = NSPropertyListSerialization::dataFromPropertyList(value, NSPropertyListXMLFormat_v1_0);
    struct Case {
        NSPropertyListMutabilityOptions option;
        bool mutableContainers, mutableLeaves;
    } cases[] = {{NSPropertyListImmutable, false, false},
                 {NSPropertyListMutableContainers, true, false},
                 {NSPropertyListMutableContainersAndLeaves, true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.option));
        id root = NSPropertyListSerialization::propertyListFromData(data, c.option);
        auto dict = kr_cast<NSDictionary>(root);
        ASSERT_TRUE(dict);
        auto list = kr_cast<NSArray>(dict->objectForKey("list"_ns));
        EXPECT_EQ(bool(kr_cast<NSMutableDictionary>(root)), c.mutableContainers);
        EXPECT_EQ(bool(kr_cast<NSMutableArray>(list)), c.mutableContainers);
        EXPECT_EQ(bool(kr_cast<NSMutableString>(list->objectAtIndex(0))), c.mutableLeaves);
    }
}

// ---- Values that have no property-list form ----------------------------------

TEST(PropertyListInvalidTest, ObjectsOutsideThePropertyListKindsAreRefused) {
    auto selfHolding = NSMutableArray::array();
    selfHolding->addObject(selfHolding);
    struct Case {
        const char *name;
        id value;
    } cases[] = {
        {"null inside an array", NSArray::arrayWithObject(NSNull::null())},
        {"number key", NSDictionary::dictionaryWithObject("v"_ns, NSNumber::numberWithInt(1))},
        {"array holding itself", selfHolding},
        {"nil", nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (auto format : {NSPropertyListXMLFormat_v1_0, NSPropertyListBinaryFormat_v1_0}) {
            Ref<NSString> error;
            EXPECT_FALSE(NSPropertyListSerialization::dataFromPropertyList(c.value, format, &error));
            EXPECT_TRUE(error && error->length() > 0);
            EXPECT_FALSE(NSPropertyListSerialization::propertyList(c.value, format));
        }
    }
    selfHolding->removeAllObjects();  // break the cycle
}

// The binary form written straight from objects is the form written from
// their value tree, refusals included; keyed-archive references come out as
// UIDs (the bytes of a one-object list worked out by hand).
TEST(PropertyListKindsTest, BinaryFromObjectsIsTheBinaryOfTheirTree) {
    auto uid = [](const id &n) { return id(NSDictionary::dictionaryWithObject(n, "CF$UID"_ns)); };
    auto many = NSMutableArray::array();
    for (int i = 0; i < 300; ++i) many->addObject(NSNumber::numberWithInt(i * 1000));
    // Mutable kinds, and a subclass the writer only knows by its base.
    auto mutableKinds = NSMutableDictionary::dictionary();
    auto text = NSMutableString::string();
    text->appendString("edited"_ns);
    mutableKinds->setObject(text, "text"_ns);
    mutableKinds->setObject(NSMutableData::dataWithLength(3), "data"_ns);
    mutableKinds->setObject(NSCalendarDate::dateWithYear(2006, 5, 4, 3, 2, 1, nullptr), "calendar date"_ns);
    mutableKinds->setObject(NSMutableArray::arrayWithObjects(NSMutableString::string()), "list"_ns);
    const id cases[] = {
        sampleValue(),
        many,
        mutableKinds,
        NSArray::arrayWithObjects(uid(NSNumber::numberWithInt(0)), uid(NSNumber::numberWithUnsignedInt(0xFFFFFFFFu)),
                                  uid(NSNumber::numberWithLongLong(0x100000000ll)), uid(NSNumber::numberWithInt(-1)),
                                  uid(NSNumber::numberWithBool(true)), uid(NSNumber::numberWithDouble(1.0))),
        NSNumber::numberWithFloat(0.25f),
        NSArray::arrayWithObject(NSNull::null()),
        NSDictionary::dictionaryWithObject("v"_ns, NSNumber::numberWithInt(1)),
        nullptr,
    };
    for (const id &value : cases) {
        kr::plist::Node node;
        std::string fromTree, fromObjects, treeError, objectError;
        const bool tree = kr::plist::nodeFromObject(value, node, treeError) &&
                          kr::plist::writeBinary(node, fromTree, treeError);
        EXPECT_EQ(kr::plist::binaryFromObject(value, fromObjects, objectError), tree);
        EXPECT_EQ(fromObjects, fromTree);
        EXPECT_EQ(objectError, treeError);
    }
    // The kinds known only by their base are written as those kinds.
    {
        std::string bytes, error;
        ASSERT_TRUE(kr::plist::binaryFromObject(mutableKinds, bytes, error)) << error;
        auto back = kr_cast<NSDictionary>(NSPropertyListSerialization::propertyListFromData(
            NSData::dataWithBytes(bytes.data(), bytes.size()), NSPropertyListImmutable, nullptr, nullptr));
        ASSERT_TRUE(back);
        EXPECT_TRUE(back->objectForKey("text"_ns)->isEqual("edited"_ns));
        EXPECT_EQ(kr_cast<NSData>(back->objectForKey("data"_ns))->length(), 3u);
        auto date = kr_cast<NSDate>(back->objectForKey("calendar date"_ns));
        ASSERT_TRUE(date);
        EXPECT_DOUBLE_EQ(date->timeIntervalSinceReferenceDate(),
                         NSCalendarDate::dateWithYear(2006, 5, 4, 3, 2, 1, nullptr)->timeIntervalSinceReferenceDate());
    }
    const std::string trailer = std::string("\x08", 1) + std::string(6, '\0') + "\x01\x01" + std::string(7, '\0') +
                                "\x01" + std::string(8, '\0') + std::string(7, '\0');
    for (const auto &[n, object] : {std::pair{5, std::string("\x80\x05")}, {256, std::string("\x81\x01\x00", 3)}}) {
        std::string bytes, error;
        ASSERT_TRUE(kr::plist::binaryFromObject(uid(NSNumber::numberWithInt(n)), bytes, error));
        EXPECT_EQ(bytes, "bplist00" + object + trailer + char(8 + object.size()));
    }
}

// The XML written straight from objects is the XML written from their value
// tree, refusals included; one small list's bytes worked out by hand (tabs
// by depth, keys one deeper, data in lines of 68, an unpaired surrogate as
// U+FFFD, a CR as a character reference).
TEST(PropertyListKindsTest, XMLFromObjectsIsTheXMLOfTheirTree) {
    const char16_t lone[] = {u'a', char16_t(0xD800), u'b', 0};
    auto nested = NSMutableDictionary::dictionary();
    nested->setObject(NSArray::array(), "none"_ns);
    nested->setObject(NSDictionary::dictionary(), "nothing"_ns);
    nested->setObject(NSData::dataWithBytes(std::string(100, 'x').data(), 100), "bytes"_ns);
    nested->setObject(NSString::stringWithUTF16(std::u16string(lone)), "lone surrogate"_ns);
    nested->setObject(NSDate::dateWithTimeIntervalSinceReferenceDate(-1.5), "date"_ns);
    auto selfHolding = NSMutableArray::array();
    selfHolding->addObject(selfHolding);
    const id cases[] = {
        sampleValue(),
        nested,
        NSArray::arrayWithObjects(nested, NSNumber::numberWithFloat(0.1f), NSNumber::numberWithDouble(-0.0),
                                  NSNumber::numberWithUnsignedLongLong(UINT64_MAX), "a\rb > c"_ns),
        NSArray::arrayWithObject(NSNull::null()),
        NSDictionary::dictionaryWithObject("v"_ns, NSNumber::numberWithInt(1)),
        selfHolding,
        nullptr,
    };
    for (const id &value : cases) {
        kr::plist::Node node;
        std::string fromTree, treeError, objectError;
        std::vector<uint8_t> fromObjects;
        const bool tree = kr::plist::nodeFromObject(value, node, treeError) && kr::plist::writeXML(node, fromTree, treeError);
        EXPECT_EQ(kr::plist::xmlFromObject(value, fromObjects, objectError), tree);
        EXPECT_EQ(std::string(fromObjects.begin(), fromObjects.end()), fromTree);
        EXPECT_EQ(objectError, treeError);
    }
    selfHolding->removeAllObjects();  // break the cycle

    auto small = NSMutableDictionary::dictionary();
    small->setObject(NSArray::arrayWithObjects(NSNumber::numberWithBool(true), NSString::stringWithUTF16(std::u16string(lone))),
                     "k"_ns);
    small->setObject(NSData::dataWithBytes(std::string(52, '\xff').data(), 52), "d"_ns);
    small->setObject("x\ry"_ns, "s"_ns);
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(kr::plist::xmlFromObject(small, bytes, error)) << error;
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
              "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n"
              "\t<key>k</key>\n\t<array>\n\t\t<true/>\n\t\t<string>a\xEF\xBF\xBD" "b</string>\n\t</array>\n"
              "\t<key>d</key>\n\t<data>\n\t" + std::string(68, '/') + "\n\t/w==\n\t</data>\n"
              "\t<key>s</key>\n\t<string>x&#13;y</string>\n</dict>\n</plist>\n");
}

// XML read straight into objects gives the objects of its value tree, in
// each mutability: a repeated key keeps its first place and takes its last
// value; entities, character references, CDATA and line ends are decoded;
// UTF-16 text with a byte-order mark reads as its UTF-8 form.
TEST(PropertyListKindsTest, XMLReadStraightIntoObjectsIsTheTreesObjects) {
    const std::string header = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";
    const std::string lists[] = {
        header + "<dict><key>a</key><integer>1</integer><key>b</key><true/><key>a</key><string>2</string></dict></plist>",
        header + "<array><string>x &amp; &lt;y&gt; &#x1F600;&#65;<![CDATA[<z>&amp;]]>\r\nq\rr</string>"
                 "<!-- note --><key>as key</key><ustring/><integer> -0x10 </integer>"
                 "<integer>18446744073709551615</integer><real>+2.5</real><real>nan</real>"
                 "<date>2001-01-02T00:00:00Z</date><data>AAEC\n/w==</data><false></false><dict/><array/></array></plist>",
        header + "<dict><key>list</key><array><dict><key>k</key><string>v</string></dict>"
                 "<dict><key>k</key><string>v</string></dict></array><key></key><string></string></dict></plist>",
        "<plist><string>bare</string></plist>",
    };
    for (const std::string &xml : lists) {
        SCOPED_TRACE(xml);
        kr::plist::Node tree;
        std::string error;
        ASSERT_TRUE(kr::plist::parseXML(xml.data(), xml.size(), tree, error)) << error;
        for (auto option : {NSPropertyListImmutable, NSPropertyListMutableContainers, NSPropertyListMutableContainersAndLeaves}) {
            SCOPED_TRACE(int(option));
            id direct = kr::plist::objectFromBytes(xml.data(), xml.size(), option, nullptr, error);
            ASSERT_TRUE(direct) << error;
            kr::plist::Node back;
            ASSERT_TRUE(kr::plist::nodeFromObject(direct, back, error));
            EXPECT_EQ(back, tree);
            // The same bytes written back: keys in the same order.
            std::string fromTree, fromDirect;
            ASSERT_TRUE(kr::plist::writeXML(tree, fromTree, error));
            ASSERT_TRUE(kr::plist::writeXML(back, fromDirect, error));
            EXPECT_EQ(fromDirect, fromTree);
        }
    }
    // By hand: the repeated key.
    auto first = kr_cast<NSDictionary>(kr::plist::objectFromBytes(lists[0].data(), lists[0].size(), NSPropertyListImmutable,
                                                                  nullptr, *std::make_unique<std::string>()));
    ASSERT_TRUE(first);
    ASSERT_EQ(first->count(), 2u);
    EXPECT_TRUE(first->entries()[0].first->isEqual("a"_ns));
    EXPECT_TRUE(first->entries()[0].second->isEqual("2"_ns));
    // UTF-16 (big-endian, with its mark).
    std::string utf16 = "\xFE\xFF";
    for (char c : lists[3]) utf16 += std::string{'\0', c};
    std::string error;
    kr::plist::Format format = kr::plist::Format::Binary;
    id bare = kr::plist::objectFromBytes(utf16.data(), utf16.size(), NSPropertyListImmutable, &format, error);
    EXPECT_TRUE(bare && bare->isEqual("bare"_ns)) << error;
    EXPECT_EQ(format, kr::plist::Format::XML);
}

// Leaves read from XML to be mutable are an object at each place: changing
// one changes no other.
TEST(PropertyListKindsTest, MutableLeavesReadFromXMLStayApart) {
    const std::string xml = "<plist><array><string>same</string><string>same</string></array></plist>";
    auto list = kr_cast<NSArray>(NSPropertyListSerialization::propertyListFromData(
        NSData::dataWithBytes(xml.data(), xml.size()), NSPropertyListMutableContainersAndLeaves));
    ASSERT_TRUE(list && list->count() == 2u);
    auto first = kr_cast<NSMutableString>(list->objectAtIndex(0));
    ASSERT_TRUE(first);
    EXPECT_NE(first.get(), list->objectAtIndex(1).get());
    first->appendString("r"_ns);
    EXPECT_TRUE(list->objectAtIndex(1)->isEqual("same"_ns));
}

// ---- Malformed input ------------------------------------------------------------

std::string binaryWithTrailer(const std::string &objects, const std::string &offsets, uint8_t offsetSize,
                              uint8_t refSize, uint64_t count, uint64_t top, uint64_t tableOffset) {
    std::string s = "bplist00" + objects + offsets + std::string(6, '\0');
    s += char(offsetSize);
    s += char(refSize);
    for (uint64_t v : {count, top, tableOffset})
        for (int i = 7; i >= 0; --i) s += char((v >> (8 * i)) & 0xFF);
    return s;
}

TEST(PropertyListMalformedTest, BadDataGivesAnErrorNotACrash) {
    struct Case {
        const char *name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"magic only", "bplist00"},
        {"array referring to itself", binaryWithTrailer("\xA1\x00", "\x08", 1, 1, 1, 0, 10)},
        {"offset table past the end", binaryWithTrailer("\x08", "\x08", 1, 1, 1000, 0, 9)},
        {"top object out of range", binaryWithTrailer("\x08", "\x08", 1, 1, 1, 5, 9)},
        {"object offset into the trailer", binaryWithTrailer("\x08", "\x30", 1, 1, 1, 0, 9)},
        {"string longer than the file", binaryWithTrailer("\x5F\x13\x7F\xFF\xFF\xFF\xFF\xFF\xFF\xFF", "\x08", 1, 1, 1, 0, 18)},
        {"dictionary with a number key", binaryWithTrailer(std::string("\xD1\x01\x02\x10\x05\x10\x06", 7),
                                                           "\x08\x0A\x0C", 1, 1, 3, 0, 15)},
        {"200 arrays sharing the bytes of one with 200 members", [] {
             std::string members = "\xAF\x10\xC8", top = members;
             for (int i = 1; i <= 200; ++i) top += char(i);
             members += std::string(200, char(201));
             std::string offsets = std::string("\x00\x08", 2);
             for (int i = 1; i <= 200; ++i) offsets += std::string("\x00\xD3", 2);
             return binaryWithTrailer(top + members + "\x08", offsets + "\x01\x9E", 2, 1, 202, 0, 415);
         }()},
        {"xml unterminated", "<?xml version=\"1.0\"?><plist><dict><key>a</key><string>b"},
        {"xml unknown element", "<plist><thing/></plist>"},
        {"xml key without value", "<plist><dict><key>a</key></dict></plist>"},
        {"xml bad integer", "<plist><integer>12abc</integer></plist>"},
        {"xml integer overflow", "<plist><integer>18446744073709551616</integer></plist>"},
        {"xml negative overflow", "<plist><integer>-9223372036854775809</integer></plist>"},
        {"xml bad base64", "<plist><data>!!!!</data></plist>"},
        {"xml bad date", "<plist><date>2009-13-45T99:00:00Z</date></plist>"},
        {"xml bad entity", "<plist><string>&bogus;</string></plist>"},
        {"xml two roots", "<plist><true/><false/></plist>"},
        {"text unterminated string", "{ a = \"open; }"},
        {"text unterminated dictionary", "{ a = b; "},
        {"text odd hex digits", "<0a0>"},
        {"text trailing junk", "(a, b) c"},
        {"deep text nesting", std::string(200000, '(')},
        {"deep xml nesting", [] { std::string s = "<plist>"; for (int i = 0; i < 100000; ++i) s += "<array>"; return s; }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ref<NSString> error;
        auto data = NSData::dataWithBytes(c.bytes.data(), c.bytes.size());
        EXPECT_FALSE(NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable, nullptr, &error));
        EXPECT_TRUE(error && error->length() > 0);
    }
}

TEST(PropertyListMalformedTest, EveryTruncationOfAValidFileIsRefusedOrReadSafely) {
    for (auto format : {NSPropertyListBinaryFormat_v1_0, NSPropertyListXMLFormat_v1_0}) {
        auto data = NSPropertyListSerialization::dataFromPropertyList(sampleValue(), format);
        ASSERT_TRUE(data);
        for (NSUInteger n = 0; n < data->length(); ++n) {
            auto part = NSData::dataWithBytes(data->bytes(), n);
            Ref<NSString> error;
            id value = NSPropertyListSerialization::propertyListFromData(part, NSPropertyListImmutable, nullptr, &error);
            EXPECT_TRUE(!value || error.isNil()) << "length " << n;
            // A cut binary file has lost its trailer: never readable once the
            // cut leaves its "bplist0" mark (shorter cuts read as bare text).
            if (format == NSPropertyListBinaryFormat_v1_0 && n >= 7) {
                EXPECT_FALSE(value) << "length " << n;
            }
        }
    }
}

// ---- Lists that name one object many times ---------------------------------------

// A binary list of two objects: the top array, naming `references` times one
// data object of `dataBytes` bytes. References take one byte, offsets four.
std::string sharedDataList(uint32_t dataBytes, uint32_t references) {
    auto counted = [](uint8_t type, uint32_t count) {
        std::string s{char(type | 0x0F), '\x12'};
        for (int i = 3; i >= 0; --i) s += char((count >> (8 * i)) & 0xFF);
        return s;
    };
    std::string array = counted(0xA0, references) + std::string(references, '\x01');
    std::string data = counted(0x40, dataBytes) + std::string(dataBytes, 'Z');
    std::string offsets;
    for (uint32_t at : {8u, 8u + uint32_t(array.size())})
        for (int i = 3; i >= 0; --i) offsets += char((at >> (8 * i)) & 0xFF);
    return binaryWithTrailer(array + data, offsets, 4, 1, 2, 0, 8 + array.size() + data.size());
}

struct ChildRead {
    int exitCode = -1;  // 0: refused with a message that names the expansion; 1: read
    struct Report {
        long growthKB = -1;       // how far the read raised the child's peak resident size
        bool oneObject = false;   // a top array whose every element is one and the same NSData
        uint64_t dataBytes = 0;   // that object's length
    } report;
};

long peakResidentKB() {
    struct rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// Reads `bytes` through the object model in a child process, which starts
// with its parent's resident pages as its peak; the growth of that peak over
// the read is the read's own. The child gets 60 s.
ChildRead readInChild(const std::string &bytes, NSPropertyListMutabilityOptions mutability) {
    ChildRead result;
    int report[2];
    if (::pipe(report) != 0) return result;
    pid_t pid = ::fork();
    if (pid == 0) {
        ::close(report[0]);
        auto data = NSData::dataWithBytes(bytes.data(), bytes.size());
        const long before = peakResidentKB();
        Ref<NSString> error;
        id value = NSPropertyListSerialization::propertyListFromData(data, mutability, nullptr, &error);
        ChildRead::Report r;
        r.growthKB = peakResidentKB() - before;
        if (auto array = kr_cast<NSArray>(value); array && array->count() > 0) {
            id first = array->objectAtIndex(0);
            r.oneObject = bool(kr_cast<NSData>(first));
            for (const id &e : *array) r.oneObject = r.oneObject && e.get() == first.get();
            if (auto d = kr_cast<NSData>(first)) r.dataBytes = d->length();
        }
        bool named = error && kr::toStdString(error).find("expand") != std::string::npos;
        ssize_t written = ::write(report[1], &r, sizeof r);
        ::_exit(written != ssize_t(sizeof r) ? 3 : value ? 1 : named ? 0 : 2);
    }
    ::close(report[1]);
    if (pid < 0) {
        ::close(report[0]);
        return result;
    }
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    int status = 0;
    while (::waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            ADD_FAILURE() << "reading the list took more than 60 s";
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (::read(report[0], &result.report, sizeof result.report) != ssize_t(sizeof result.report))
        result.report = {};
    ::close(report[0]);
    return result;
}

struct SharedDataCase {
    const char *name;
    uint32_t dataBytes, references;
};
const SharedDataCase kSharedDataCases[] = {
    {"64 KB named 2,000 times (67 KB file, 128 MB when copied)", 64 << 10, 2000},
    {"1 MB named a million times (2 MB file, 1 TB when copied)", 1 << 20, 1000000},
};

// Mutable leaves cannot be shared: each reference would need its own copy.
TEST(PropertyListExpansionTest, ListsThatWouldExpandFarBeyondTheirSizeAreRefusedCheaply) {
    for (const SharedDataCase &c : kSharedDataCases) {
        for (auto option : {NSPropertyListMutableContainersAndLeaves, NSPropertyListMutableContainers}) {
            SCOPED_TRACE(std::string(c.name) + ", option " + std::to_string(option));
            std::string bytes = sharedDataList(c.dataBytes, c.references);
            ChildRead read = readInChild(bytes, option);
            // Mutable containers share the data but copy the array; a million
            // references are still far beyond what two objects justify.
            if (option == NSPropertyListMutableContainers && c.references == 2000) {
                EXPECT_EQ(read.exitCode, 1);
                EXPECT_TRUE(read.report.oneObject);
            } else {
                EXPECT_EQ(read.exitCode, 0);
            }
            // The file's bytes and the sanitizers' own needs stay well below
            // the tree the list asks for.
            EXPECT_GE(read.report.growthKB, 0);
            EXPECT_LT(read.report.growthKB, 32 * 1024) << "peak resident size grew by " << read.report.growthKB << " KB";
        }
    }
}

// Read immutable, an object named from many places is built once.
TEST(PropertyListExpansionTest, ImmutableReadsBuildASharedObjectOnce) {
    for (const SharedDataCase &c : kSharedDataCases) {
        SCOPED_TRACE(c.name);
        ChildRead read = readInChild(sharedDataList(c.dataBytes, c.references), NSPropertyListImmutable);
        EXPECT_EQ(read.exitCode, 1);
        EXPECT_TRUE(read.report.oneObject);
        EXPECT_EQ(read.report.dataBytes, c.dataBytes);
        // One copy of the data, and a few pointers per reference (the
        // table's and the array's).
        const long boundKB = 4 * 1024 + long(c.references) * 32 / 1024;
        EXPECT_GE(read.report.growthKB, 0);
        EXPECT_LT(read.report.growthKB, boundKB) << "peak resident size grew by " << read.report.growthKB << " KB";
    }
}

// [A, A] where A = ["x"]: immutable, both places are one array; with mutable
// containers each place has its own array (changing one leaves the other),
// and the string is still shared.
TEST(PropertyListExpansionTest, MutableContainersAreCopiedPerPlaceAndLeavesShared) {
    std::string bytes = binaryWithTrailer(std::string("\xA2\x01\x01\xA1\x02\x51x", 7), "\x08\x0B\x0D", 1, 1, 3, 0, 15);
    auto data = NSData::dataWithBytes(bytes.data(), bytes.size());
    auto shared = kr_cast<NSArray>(NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable));
    ASSERT_TRUE(shared);
    ASSERT_EQ(shared->count(), 2u);
    EXPECT_EQ(shared->objectAtIndex(0).get(), shared->objectAtIndex(1).get());

    auto top = kr_cast<NSMutableArray>(NSPropertyListSerialization::propertyListFromData(data, NSPropertyListMutableContainers));
    ASSERT_TRUE(top);
    auto first = kr_cast<NSMutableArray>(top->objectAtIndex(0));
    auto second = kr_cast<NSMutableArray>(top->objectAtIndex(1));
    ASSERT_TRUE(first && second);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(first->objectAtIndex(0).get(), second->objectAtIndex(0).get());
    first->addObject("y"_ns);
    EXPECT_EQ(second->count(), 1u);
    EXPECT_TRUE(kr_cast<NSString>(second->objectAtIndex(0))->isEqualToString("x"_ns));
}

TEST(PropertyListExpansionTest, ModestSharingStillReads) {
    std::string bytes = sharedDataList(10 << 10, 1000);  // a 10 MB tree from 12 KB
    auto data = NSData::dataWithBytes(bytes.data(), bytes.size());
    Ref<NSString> error;
    id value = NSPropertyListSerialization::propertyListFromData(data, NSPropertyListImmutable, nullptr, &error);
    auto array = kr_cast<NSArray>(value);
    ASSERT_TRUE(array) << (error ? kr::toStdString(error) : "");
    ASSERT_EQ(array->count(), 1000u);
    auto last = kr_cast<NSData>(array->objectAtIndex(999));
    ASSERT_TRUE(last);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(last->bytes()), last->length()), std::string(10 << 10, 'Z'));
}

// Like dictionaries in one XML list, read each way: every dictionary answers
// its own values under keys equal to the text, and changing one (its keys,
// its values) leaves the others as they were read.
TEST(PropertyListKindsTest, LikeDictionariesOfOneListStayApart) {
    const char xml[] = "<plist version=\"1.0\"><array>"
                       "<dict><key>SizeAndLocation</key><string>a</string><key>k</key><integer>1</integer></dict>"
                       "<dict><key>k</key><integer>2</integer><key>SizeAndLocation</key><string>b</string></dict>"
                       "</array></plist>";
    auto data = NSData::dataWithBytes(xml, sizeof xml - 1);
    for (auto option : {NSPropertyListImmutable, NSPropertyListMutableContainers, NSPropertyListMutableContainersAndLeaves}) {
        SCOPED_TRACE(int(option));
        auto list = kr_cast<NSArray>(NSPropertyListSerialization::propertyListFromData(data, option));
        ASSERT_TRUE(list);
        ASSERT_EQ(list->count(), 2u);
        auto first = kr_cast<NSDictionary>(list->objectAtIndex(0)), second = kr_cast<NSDictionary>(list->objectAtIndex(1));
        ASSERT_TRUE(first && second);
        EXPECT_TRUE(kr_cast<NSString>(first->objectForKey("SizeAndLocation"_ns))->isEqualToString("a"_ns));
        EXPECT_TRUE(kr_cast<NSString>(second->objectForKey("SizeAndLocation"_ns))->isEqualToString("b"_ns));
        EXPECT_EQ(kr_cast<NSNumber>(second->objectForKey("k"_ns))->intValue(), 2);
        EXPECT_TRUE(kr_cast<NSString>(second->entries()[0].first)->isEqualToString("k"_ns));
        if (auto leaf = kr_cast<NSMutableString>(first->objectForKey("SizeAndLocation"_ns))) leaf->appendString("z"_ns);
        if (auto changing = kr_cast<NSMutableDictionary>(first)) {
            changing->removeObjectForKey("k"_ns);
            changing->setObject("c"_ns, "SizeAndLocation"_ns);
        }
        EXPECT_EQ(second->count(), 2u);
        EXPECT_EQ(kr_cast<NSNumber>(second->objectForKey("k"_ns))->intValue(), 2);
        EXPECT_TRUE(kr_cast<NSString>(second->objectForKey("SizeAndLocation"_ns))->isEqualToString("b"_ns));
    }
}

// ---- The old text form ------------------------------------------------------------

TEST(PropertyListTextFormTest, ReadsTheOldTextForm) {
    struct Case {
        const char *name;
        std::string text;
        id expected;
    } cases[] = {
        {"bare string", "hello.world-1", "hello.world-1"_ns},
        {"escapes", "\"tab\\tquote\\\"back\\\\nl\\n\\U00e9\\101\"", u"tab\tquote\"back\\nl\n\u00e9A"_ns},
        {"array with trailing comma", "(a, \"b c\", )", NSArray::arrayWithObjects("a"_ns, "b c"_ns)},
        {"data", "<0a0B ff>", NSData::dataWithBytes("\x0a\x0b\xff", 3)},
        {"dictionary and comments",
         "/* head */ { key = value; // note\n \"quoted key\" = (1, 2); nested = { x = y; }; }",
         NSDictionary::dictionaryWithObjectsAndKeys("value"_ns, "key"_ns,
                                                    NSArray::arrayWithObjects("1"_ns, "2"_ns), "quoted key"_ns,
                                                    NSDictionary::dictionaryWithObject("y"_ns, "x"_ns), "nested"_ns)},
        {"UTF-16 with byte-order mark", std::string("\xFF\xFE(\0\"\0\xE9\0\"\0)\0", 12), NSArray::arrayWithObject(u"\u00e9"_ns)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NSPropertyListFormat format = NSPropertyListXMLFormat_v1_0;
        Ref<NSString> error;
        id value = NSPropertyListSerialization::propertyListFromData(NSData::dataWithBytes(c.text.data(), c.text.size()),
                                                                     NSPropertyListImmutable, &format, &error);
        ASSERT_TRUE(value) << kr::toStdString(error);
        EXPECT_EQ(format, NSPropertyListOpenStepFormat);
        EXPECT_TRUE(sameValue(c.expected, value));
    }
}

TEST(PropertyListTextFormTest, TextFormIsNeverWritten) {
    Ref<NSString> error;
    EXPECT_FALSE(NSPropertyListSerialization::dataFromPropertyList("x"_ns, NSPropertyListOpenStepFormat, &error));
    EXPECT_TRUE(error);
}

// ---- Collections to and from files ------------------------------------------------------

class PropertyListFileTest : public TempFolder {};

TEST_F(PropertyListFileTest, CollectionsWriteXMLAndReadBack) {
    auto dict = sampleValue();
    ASSERT_TRUE(dict->writeToFile(nsPath("d.plist"), true));
    EXPECT_TRUE(sameValue(dict, NSDictionary::dictionaryWithContentsOfFile(nsPath("d.plist"))));
    std::string text;
    ASSERT_TRUE(kr::fs::readFile(path("d.plist"), text));
    EXPECT_EQ(text.compare(0, 5, "<?xml"), 0);

    auto list = kr_cast<NSArray>(dict->objectForKey("list"_ns));
    ASSERT_TRUE(list->writeToFile(nsPath("a.plist"), false));
    EXPECT_TRUE(sameValue(list, NSArray::arrayWithContentsOfFile(nsPath("a.plist"))));

    // The wrong root kind, a missing file and an unwritable value give nil / false.
    EXPECT_FALSE(NSDictionary::dictionaryWithContentsOfFile(nsPath("a.plist")));
    EXPECT_FALSE(NSArray::arrayWithContentsOfFile(nsPath("missing.plist")));
    EXPECT_FALSE(NSArray::arrayWithObject(NSNull::null())->writeToFile(nsPath("bad.plist"), true));
    EXPECT_FALSE(kr::fs::exists(path("bad.plist")));
}

}  // namespace

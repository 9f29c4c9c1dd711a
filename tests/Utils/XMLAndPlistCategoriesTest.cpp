// XML element search, property-list conversion checked against Python's
// plistlib (an independent writer and reader of both formats), and the
// friendly day text of dates.
#include "Utils/CollectionCategories.h"
#include "UtilsTestSupport.h"

#include "platform/Foundation/NSCalendarDate.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>
#include <cstdio>

namespace {

std::string s(const Ref<NSString> &text) { return text ? text->UTF8String() : "(nil)"; }

Ref<NSXMLElement> parse(const char *xml) {
    Ref<NSError> error;
    auto root = NSXMLElement::elementWithXMLString(NSSTR(xml), &error);
    EXPECT_TRUE(root) << xml;
    return root;
}

// The "name" attribute of an element, or "(nil)".
std::string tagOf(const Ref<NSXMLElement> &element) {
    auto attribute = element ? element->attributeForName("n"_ns) : nullptr;
    return attribute ? s(attribute->stringValue()) : "(nil)";
}

TEST(XMLElementSearch, ChildLookupsAndDepthFirstSearch) {
    auto root = parse("<root>"
                      "<a n='a1'><deep id='Main' n='deep1'/></a>"
                      "<b n='b1'/><!-- c --><b n='b2'/>"
                      "<c n='c1' id='main'><d n='d1'/></c>"
                      "<Tag n='t1'/><x n='x1'><tag n='t2'/></x>"
                      "</root>");
    ASSERT_TRUE(root);
    struct Case {
        const char *what;
        Ref<NSXMLElement> found;
        const char *expected;
    } cases[] = {
        {"one child a", elementForName(root, "a"_ns), "a1"},
        {"two children b", elementForName(root, "b"_ns), "(nil)"},
        {"no child z", elementForName(root, "z"_ns), "(nil)"},
        {"first of two b", firstElementForName(root, "b"_ns), "b1"},
        {"first of none", firstElementForName(root, "z"_ns), "(nil)"},
        {"grandchild before later child", findElementForID(root, "main"_ns), "deep1"},
        {"attribute value ignoring case", findElementWithValue(root, "D1"_ns, "n"_ns), "d1"},
        {"no attribute match", findElementWithValue(root, "zz"_ns, "n"_ns), "(nil)"},
        {"tag ignoring case, first in order", findElementForTag(root, "TAG"_ns), "t1"},
        {"tag below a child", findElementForTag(root, "d"_ns), "d1"},
        {"the receiver is not a candidate", findElementForTag(root, "root"_ns), "(nil)"},
        {"nil receiver", findElementForID(nullptr, "main"_ns), "(nil)"},
    };
    for (const Case &c : cases) EXPECT_EQ(tagOf(c.found), c.expected) << c.what;
}

TEST(XMLElementSearch, NilSafeElementBuilding) {
    EXPECT_FALSE(elementWithNameIfNotNil("e"_ns, nullptr));
    auto element = elementWithNameIfNotNil("e"_ns, "text"_ns);
    ASSERT_TRUE(element);
    EXPECT_EQ(s(element->stringValue()), "text");
    addChildIfNotNil(element, nullptr);
    addChildIfNotNil(element, NSXMLNode::elementWithName("child"_ns));
    EXPECT_EQ(element->children()->count(), 2u);
}

// ---- Property lists against plistlib ------------------------------------------------------

std::string runOracle(const std::string &args) {
    return kr_test::commandOutput("LC_ALL=C.UTF-8 TZ=UTC python3 '" KR_TEST_DATA_DIR "/plist_oracle.py' " + args);
}

// The oracle's canonical text of a value, from our side.
std::string dump(const id &value) {
    if (auto dict = kr_cast<NSDictionary>(value)) {
        auto keys = dict->allKeys()->sortedArrayUsingSelector(SEL("compare:"));
        std::string out = "{";
        for (NSUInteger i = 0; i < keys->count(); ++i) {
            auto key = kr_cast<NSString>(keys->objectAtIndex(i));
            out += (i ? "," : "") + s(key) + "=" + dump(dict->objectForKey(key));
        }
        return out + "}";
    }
    if (auto array = kr_cast<NSArray>(value)) {
        std::string out = "[";
        for (NSUInteger i = 0; i < array->count(); ++i) out += (i ? "," : "") + dump(array->objectAtIndex(i));
        return out + "]";
    }
    if (auto number = kr_cast<NSNumber>(value)) {
        if (number->isBoolean()) return number->boolValue() ? "bool:True" : "bool:False";
        if (number->isFloatingPoint()) return "real:" + std::to_string(number->doubleValue()).substr(0, 3);
        return "int:" + std::to_string(number->longLongValue());
    }
    if (auto date = kr_cast<NSDate>(value))
        return "date:" + s(kr::formatCalendarDate(date->timeIntervalSinceReferenceDate(), "%Y-%m-%dT%H:%M:%S"_ns,
                                                  NSTimeZone::timeZoneWithName("GMT"_ns)));
    if (auto data = kr_cast<NSData>(value)) {
        std::string hex;
        char two[3];
        for (NSUInteger i = 0; i < data->length(); ++i) {
            std::snprintf(two, sizeof two, "%02x", data->bytes()[i]);
            hex += two;
        }
        return "data:" + hex;
    }
    return "string:" + s(kr_cast<NSString>(value));
}

Ref<NSData> readFile(const Ref<NSString> &path) { return NSData::dataWithContentsOfFile(path); }

const char kSampleDump[] = "{count=int:42,data=data:0001fe,date=date:2008-02-05T13:04:05,flag=bool:True,"
                           "list=[int:1,string:two,{deep=int:3}],name=string:Kestro \xc3\xa9,negative=int:-7,"
                           "off=bool:False,ratio=real:0.5}";

TEST(PropertyListConversion, ReadsWhatPlistlibWrites) {
    kr_test::ScratchFolder folder;
    struct Case {
        const char *format, *root;
    } cases[] = {{"xml", "dict"}, {"binary", "dict"}, {"xml", "array"}, {"binary", "array"}};
    const std::string expectedDict = kSampleDump;
    for (const Case &c : cases) {
        auto path = folder / (std::string(c.format) + "-" + c.root + ".plist").c_str();
        ASSERT_EQ(runOracle(std::string("write '") + s(path) + "' " + c.format + " " + c.root), "");
        auto data = readFile(path);
        ASSERT_TRUE(data) << c.format;
        if (std::string(c.root) == "dict") {
            EXPECT_EQ(dump(convertFromXML<NSDictionary>(data)), expectedDict) << c.format;
            EXPECT_EQ(dump(convertFromBinaryXML<NSDictionary>(data)), expectedDict) << c.format;
            EXPECT_FALSE(convertFromXML<NSArray>(data)) << "a dictionary is not an array";
        } else {
            EXPECT_EQ(dump(convertFromXML<NSArray>(data)), "[" + expectedDict + ",string:tail]") << c.format;
            EXPECT_FALSE(convertFromXML<NSDictionary>(data)) << "an array is not a dictionary";
        }
    }
}

TEST(PropertyListConversion, PlistlibReadsWhatWeWrite) {
    kr_test::ScratchFolder folder;
    auto xmlPath = folder / "sample.xml";
    ASSERT_EQ(runOracle("write '" + s(xmlPath) + "' xml dict"), "");
    auto sample = convertFromXML<NSDictionary>(readFile(xmlPath));
    ASSERT_TRUE(sample);
    const std::string expected = runOracle("dump '" + s(xmlPath) + "'");
    struct Case {
        const char *name;
        Ref<NSData> data;
    } cases[] = {
        {"ours.xml", convertToXML(sample)},
        {"ours.bin", convertToBinaryXML(sample)},
    };
    for (const Case &c : cases) {
        ASSERT_TRUE(c.data) << c.name;
        ASSERT_TRUE(c.data->writeToFile(folder / c.name, true));
        EXPECT_EQ(runOracle("dump '" + s(folder / c.name) + "'"), expected) << c.name;
    }
    ASSERT_TRUE(convertToXML(NSArray::arrayWithObjects("x"_ns, NSNumber::numberWithInt(2)))
                    ->writeToFile(folder / "array.xml", true));
    EXPECT_EQ(runOracle("dump '" + s(folder / "array.xml") + "'"), "[string:x,int:2]");
}

TEST(PropertyListConversion, DamagedDataGivesNil) {
    auto xml = convertToXML(NSDictionary::dictionaryWithObject("v"_ns, "k"_ns));
    auto binary = convertToBinaryXML(NSDictionary::dictionaryWithObject("v"_ns, "k"_ns));
    struct Case {
        const char *what;
        Ref<NSData> data;
    } cases[] = {
        {"nil", nullptr},
        {"empty", NSData::data()},
        {"xml cut short", NSData::dataWithBytes(xml->bytes(), xml->length() / 2)},
        {"binary cut short", NSData::dataWithBytes(binary->bytes(), binary->length() - 5)},
        {"binary trailer only", NSData::dataWithBytes("bplist00", 8)},
    };
    for (const Case &c : cases) {
        EXPECT_FALSE(convertFromXML<NSDictionary>(c.data)) << c.what;
        EXPECT_FALSE(convertFromBinaryXML<NSDictionary>(c.data)) << c.what;
        EXPECT_FALSE(convertFromXML<NSArray>(c.data)) << c.what;
    }
}

// ---- Friendly day text -------------------------------------------------------------------

class FriendlyDateTest : public kr_test::DefaultsFixture {
protected:
    // 09:30 UTC on the day `offset` days from today (UTC).
    static Ref<NSDate> dayAtHalfPastNine(int offset) {
        auto today = NSCalendarDate::dateWithDate(NSDate::date(), nullptr, NSTimeZone::timeZoneWithName("UTC"_ns));
        const double midnight = today->timeIntervalSinceReferenceDate() -
                                (today->hourOfDay() * 3600.0 + today->minuteOfHour() * 60.0 + today->secondOfMinute());
        return NSDate::dateWithTimeIntervalSinceReferenceDate(std::floor(midnight) + offset * 86400.0 + 9.5 * 3600);
    }
    static Ref<NSDateFormatter> formatter(const char *pattern) {
        auto f = makeRef<NSDateFormatter>();
        f->setTimeZone(NSTimeZone::timeZoneWithName("UTC"_ns));
        f->setLocaleIdentifier("en_US"_ns);
        f->setDateStyle(NSDateFormatterMediumStyle);
        f->setTimeStyle(NSDateFormatterShortStyle);
        if (pattern) f->setDateFormat(NSSTR(pattern));
        return f;
    }
};

TEST_F(FriendlyDateTest, DayWordsForTodayTomorrowAndYesterday) {
    struct Case {
        int offset;
        const char *expected;  // nil: the formatter's own text
    } cases[] = {{0, "Today, 09:30"}, {1, "Tomorrow, 09:30"}, {-1, "Yesterday, 09:30"}, {2, nullptr}, {-3, nullptr}};
    for (const Case &c : cases) {
        auto f = formatter("HH:mm");
        auto date = dayAtHalfPastNine(c.offset);
        const std::string plain = s(f->stringFromDate(date));
        EXPECT_EQ(s(friendlyStringFromDate(f, date)), c.expected ? c.expected : plain) << c.offset;
    }
}

TEST_F(FriendlyDateTest, DateStyleDroppedForGood) {
    auto f = formatter(nullptr);
    auto later = dayAtHalfPastNine(5);
    const std::string withDate = s(f->stringFromDate(later));
    EXPECT_EQ(s(friendlyStringFromDate(f, later)), withDate);  // no day word: styles untouched
    EXPECT_EQ(f->dateStyle(), NSDateFormatterMediumStyle);

    auto text = s(friendlyStringFromDate(f, dayAtHalfPastNine(1)));
    EXPECT_EQ(text.rfind("Tomorrow, 9:30", 0), 0u) << text;
    EXPECT_EQ(text.find("20"), std::string::npos) << "no year after the day word: " << text;
    EXPECT_EQ(f->dateStyle(), NSDateFormatterNoStyle);
    const std::string timeOnly = s(f->stringFromDate(later));
    EXPECT_NE(timeOnly, withDate);
    EXPECT_EQ(timeOnly.rfind("9:30", 0), 0u) << timeOnly;
}

}  // namespace

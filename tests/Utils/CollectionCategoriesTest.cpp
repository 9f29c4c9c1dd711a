#include "Utils/CollectionCategories.h"
#include "Utils/TimingHelpers.h"
#include "UtilsTestSupport.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSNull.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"

#include <cmath>
#include <cstring>
#include <atomic>
#include <fstream>
#include <thread>

namespace {
std::string s(const Ref<NSString> &text) { return text ? text->UTF8String() : "(nil)"; }
Ref<NSData> bytes(const std::string &b) { return NSData::dataWithBytes(b.data(), b.size()); }
}  // namespace

TEST(CollectionCategoriesTest, NilSafeSettersAndNullObjects) {
    auto d = NSMutableDictionary::dictionary();
    d->setObject("v"_ns, "k"_ns);
    d->setObject(NSNull::null(), "n"_ns);
    setObjectIfNotNil(d, nullptr, "k"_ns);  // nil removes
    EXPECT_FALSE(d->objectForKey("k"_ns));
    setObjectIfNotNil(d, nullptr, "absent"_ns);
    EXPECT_FALSE(d->objectForKey("absent"_ns));
    setObjectIfNotNil(d, "x"_ns, nullptr);  // nil key: nothing
    EXPECT_EQ(d->count(), 1u);
    setObjectIfNotNil(d, "x"_ns, "k"_ns);
    EXPECT_EQ(s(kr_cast<NSString>(krhObjectForKey(d, "k"_ns))), "x");
    EXPECT_FALSE(krhObjectForKey(d, "n"_ns));  // the null object reads as absent
    removeObjectForKeyIfNotNil(d, nullptr);
    removeObjectForKeyIfNotNil(d, "k"_ns);
    EXPECT_EQ(d->count(), 1u);

    EXPECT_FALSE(krhBoolValue(NSNull::null()));
    EXPECT_EQ(krhIntValue(NSNull::null()), 0);
    EXPECT_EQ(krhIntValue(NSNumber::numberWithInt(7)), 7);
    EXPECT_TRUE(krhBoolValue("YES"_ns));

    auto a = NSMutableArray::array();
    addObjectIfNotNil(a, nullptr);
    addUniqueObject(a, "x"_ns);
    addUniqueObject(a, "x"_ns);
    addUniqueObjectIfNotNil(a, nullptr);
    addObjectsFromArrayIfNotNil(a, nullptr);
    addObjectsFromArrayIfNotNil(a, NSArray::arrayWithObjects("y"_ns, "z"_ns));
    removeObjectIfNotNil(a, "y"_ns);
    EXPECT_TRUE(a->isEqual(NSArray::arrayWithObjects("x"_ns, "z"_ns)));
    EXPECT_TRUE(reverseOrder(a)->isEqual(NSArray::arrayWithObjects("z"_ns, "x"_ns)));

    auto set = NSMutableSet::set();
    addObjectIfNotNil(set, nullptr);
    addObjectsFromArrayIfNotNil(set, NSArray::arrayWithObjects("p"_ns, "q"_ns, "p"_ns));
    removeObjectIfNotNil(set, "q"_ns);
    EXPECT_EQ(set->count(), 1u);
}

TEST(CollectionCategoriesTest, DataRepairsAndConversions) {
    EXPECT_EQ(patchedXMLData(bytes("abc")->copy())->length(), 3u);
    EXPECT_EQ(patchedXMLData(bytes(std::string("abc\0", 4)))->length(), 3u);  // trailing zero dropped
    auto patched = patchedXMLData(bytes(std::string("<!DOCTYPE folder-listing SYSTEM\"x.dtd\">\0", 40)));
    EXPECT_EQ(s(asUTF8String(patched)), "<!DOCTYPE folder-listing SYSTEM\" x.dtd\">");
    EXPECT_FALSE(asUTF8String(bytes("\xff")));
    EXPECT_EQ(patchedXMLData(NSData::data())->length(), 0u);

    auto plist = NSDictionary::dictionaryWithObjectsAndKeys(NSNumber::numberWithInt(1), "a"_ns, "t"_ns, "b"_ns);
    EXPECT_TRUE(convertFromXML<NSDictionary>(convertToXML(plist))->isEqual(plist));
    EXPECT_TRUE(convertFromBinaryXML<NSDictionary>(convertToBinaryXML(plist))->isEqual(plist));
    auto list = NSArray::arrayWithObjects("x"_ns, NSNumber::numberWithDouble(2.5));
    EXPECT_TRUE(convertFromXML<NSArray>(convertToXML(list))->isEqual(list));
    EXPECT_FALSE(convertFromXML<NSArray>(convertToXML(plist)));  // the wrong root kind
    EXPECT_FALSE(convertFromXML<NSDictionary>(bytes("not a plist")));

    auto nested = NSMutableDictionary::dictionary();
    auto inner = NSMutableString::stringWithString("m"_ns);
    nested->setObject(inner, "s"_ns);
    auto copied = mutableCopyWithElementsCopy(nested);
    inner->appendString("!"_ns);
    EXPECT_EQ(s(kr_cast<NSString>(copied->objectForKey("s"_ns))), "m");
    replaceValuesWithCopies(nested);
    inner->appendString("?"_ns);
    EXPECT_EQ(s(kr_cast<NSString>(nested->objectForKey("s"_ns))), "m!");

    auto mixed = NSMutableArray::arrayWithObjects("a"_ns, NSNumber::numberWithInt(1), "b"_ns);
    EXPECT_EQ(allObjectsWithClass(mixed, NSString::classObject())->count(), 2u);
    EXPECT_EQ(allObjectsWithClass(NSSet::setWithArray(mixed), NSNumber::classObject())->count(), 1u);
    removeAllObjectsWithClass(mixed, NSString::classObject());
    EXPECT_EQ(mixed->count(), 1u);
    EXPECT_EQ(s(descriptionByPointer(NSArray::array())), "[\n]");

    EXPECT_EQ(StringKeyHash(""_ns), 5381u);
    EXPECT_EQ(StringKeyHash("a"_ns), 5381u * 33u + 97u);
    EXPECT_EQ(StringKeyHash("\xc3\xa9"_ns), (5381u * 33u + static_cast<uint32_t>(-61)) * 33u + static_cast<uint32_t>(-87));

    auto e1 = NSError::errorWithDomain("D"_ns, 5, nullptr);
    auto e2 = NSError::errorWithDomain("D"_ns, 5, nullptr);
    EXPECT_TRUE(DatoraIsEqualToError(e1, e2));
    EXPECT_FALSE(DatoraIsEqualToError(e1, NSError::errorWithDomain("D"_ns, 6, nullptr)));
    EXPECT_FALSE(DatoraIsEqualToError(e1, nullptr));
}

TEST(CollectionCategoriesTest, FilesAndDates) {
    kr_test::ScratchFolder folder;
    EXPECT_TRUE(fastWriteToFile(bytes("hello"), folder / "f"));
    std::ifstream in((folder / "f")->UTF8String());
    std::string read;
    in >> read;
    EXPECT_EQ(read, "hello");
    EXPECT_FALSE(fastWriteToFile(bytes("x"), folder / "missing/f"));

    auto doubles = NSMutableData::dataWithBytes("\0\0\0\0\0\0\xf0\x3f", 8);
    swapLittleToHostDouble(doubles);
    double v;
    std::memcpy(&v, doubles->bytes(), 8);
    EXPECT_EQ(v, 1.0);

    EXPECT_EQ(s(krh_RFC1123DateString(NSDate::dateWithTimeIntervalSinceReferenceDate(0))),
              "Mon, 01 Jan 2001 00:00:00 GMT");
    EXPECT_EQ(s(krh_RFC1123DateString(NSDate::dateWithTimeIntervalSinceReferenceDate(223909445))),
              "Tue, 05 Feb 2008 13:04:05 GMT");
    EXPECT_EQ(s(krh_RFC1123DateString(NSDate::dateWithTimeIntervalSinceReferenceDate(1e15))),
              s(krh_RFC1123DateString(NSDate::distantFuture())));
}

TEST(TimingHelpersTest, EaseCurveAndTimedSections) {
    EXPECT_NEAR(EaseInOutCosine(0.25), 0.1464, 1e-4);
    EXPECT_DOUBLE_EQ(EaseInOutCosine(0), 0);
    EXPECT_NEAR(EaseInOutCosine(0.5), 0.5, 1e-12);
    EXPECT_DOUBLE_EQ(EaseInOutCosine(1), 1);
    // Two readings taken in sequence (the arguments of one call are evaluated
    // in no fixed order).
    const uint64_t earlier = MicrosecondsNow();
    const uint64_t later = MicrosecondsNow();
    EXPECT_LE(earlier, later);
    // The three clocks read the same counter: microseconds, as a double, in seconds.
    const uint64_t before = MicrosecondsNow();
    const double micro = CurrentTimeInMicroseconds();
    const double seconds = CurrentTimeInSeconds();
    const uint64_t after = MicrosecondsNow();
    EXPECT_GE(micro, double(before));
    EXPECT_LE(micro, double(after));
    EXPECT_GE(seconds, double(before) * 1e-6);
    EXPECT_LE(seconds, double(after) * 1e-6);

    std::vector<std::string> lines;
    kr::setLogSink([&](const std::string &line) { lines.push_back(line); });
    { TimedCodeSection off("quiet", false); }
    EXPECT_TRUE(lines.empty());
    {
        TimedCodeSection unnamed(true);
        EXPECT_EQ(s(unnamed.reportLine(0.5)), "Timed code section :    0.5 s ");
    }
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find("Timed code section :"), std::string::npos);
    TimedCodeSection named("Saving", false);
    named.appendComment("3 albums"_ns);
    named.appendComment(", 2 events"_ns);
    EXPECT_EQ(s(named.reportLine(1.25)), "Timed code section \"Saving\":   1.25 s ; 3 albums, 2 events");
    kr::setLogSink(nullptr);
}

TEST(CollectionCategoriesTest, SmallHelpersOfDataDefaultsAndXML) {
    auto data = bytes("abc");
    EXPECT_FALSE(krh_gzippedData(data));
    EXPECT_FALSE(krh_gunzippedData(data));

    auto root = NSXMLElement::elementWithName("root"_ns);
    auto child = NSXMLElement::elementWithName("child"_ns);
    root->addChild(child);
    removeChild(root, child);
    EXPECT_EQ(root->childCount(), 1u) << "the category's removeChild: leaves the children";

    auto keyed = newDictionaryKeyString();
    keyed->setObject("1"_ns, NSMutableString::stringWithString("key"_ns));
    EXPECT_TRUE(keyed->objectForKey("key"_ns)) << "equal string keys find the value";
    EXPECT_EQ(keyed->count(), 1u);
}

class CollectionDefaultsTest : public kr_test::DefaultsFixture {};

TEST_F(CollectionDefaultsTest, DefaultsKnowTheirKeysAndDoubles) {
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_FALSE(hasObjectForKey(defaults, "KRTestDouble"_ns));
    EXPECT_FALSE(hasObjectForKey(defaults, nullptr));
    EXPECT_FALSE(hasObjectForKey(nullptr, "KRTestDouble"_ns));
    EXPECT_EQ(defaults->doubleForKey("KRTestDouble"_ns), 0.0);
    defaults->setDouble(2.5, "KRTestDouble"_ns);
    EXPECT_TRUE(hasObjectForKey(defaults, "KRTestDouble"_ns));
    EXPECT_EQ(defaults->doubleForKey("KRTestDouble"_ns), 2.5);
    EXPECT_TRUE(kr_cast<NSNumber>(defaults->objectForKey("KRTestDouble"_ns))) << "stored as a number";
}

TEST(CollectionCategoriesThreadTest, NotificationPostedOnTheMainThreadBeforeThePosterGoesOn) {
    ASSERT_TRUE(NSThread::isMainThread());
    auto center = makeRef<NSNotificationCenter>();
    std::atomic<int> onMain{0}, elsewhere{0};
    id token = center->addObserverForName("KRTestPosted"_ns, nullptr, [&](NSNotification *note) {
        (NSThread::isMainThread() ? onMain : elsewhere)++;
        EXPECT_EQ(s(kr_cast<NSString>(note->object())), "payload");
    });
    std::atomic<bool> returned{false};
    std::atomic<int> seenOnReturn{-1};
    std::thread poster([&] {
        postNotificationOnMainThreadWithName(center, "KRTestPosted"_ns, "payload"_ns);
        seenOnReturn = onMain.load();
        returned = true;
    });
    EXPECT_TRUE(NSRunLoop::runUntil([&] { return returned.load(); }, 60.0));
    poster.join();
    EXPECT_EQ(seenOnReturn.load(), 1) << "delivered before the poster went on";
    EXPECT_EQ(elsewhere.load(), 0);
    postNotificationOnMainThreadWithName(center, nullptr, nullptr);  // no name: nothing
    EXPECT_EQ(onMain.load(), 1);
    center->removeObserver(token.get());
}

// Device objects over scripted device calls: what a property dictionary
// says, property data read as text within its length, the device's date
// text (expected seconds from python's datetime), the property cache, and
// the film rolls of a nested folder tree.
#include "Import/ICImportSpec.h"
#include "Import/ICObject.h"
#include "platform/Foundation/NSValue.h"
#include "tests/Import/ImportTestSupport.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <string>

namespace {

std::string text(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); }

Ref<NSNumber> code(const char (&fourCC)[5]) { return NSNumber::numberWithUnsignedInt(FourCC(fourCC)); }

Ref<NSData> bytes(const std::string &b) { return NSData::dataWithBytes(b.data(), b.size()); }

// A device whose properties are the 'idat' bytes per object handle; each
// property handle is its object's. Calls are counted.
class ScriptedDevice {
public:
    ScriptedDevice() {
        ICAPlatformCalls c;
        c.getPropertyByType =
             [this](uint32_t object, uint32_t type, uint32_t *property, ICAPropertyInfo *info) -> int16_t {
                 ++lookups;
                 auto found = data.find(object);
                 if (found == data.end()) return -9701;
                 *property = object;
                 *info = {type, FourCC("TEXT"), uint32_t(found->second.size()), 0};
                 return 0;
             };
        c.getPropertyData =
             [this](uint32_t property, uint32_t start, uint32_t size, void *out, uint32_t *actual) -> int16_t {
                 ++reads;
                 const std::string &held = data.at(property);
                 if (!out) return *actual = uint32_t(held.size()), 0;
                 if (start > held.size()) return -9702;
                 *actual = std::min<uint32_t>(size, uint32_t(held.size() - start));
                 std::memcpy(out, held.data() + start, *actual);
                 return 0;
             };
        c.objectSendMessage =
             [this](uint32_t object, uint32_t message, uint32_t, const void *, uint32_t, uint32_t) -> int16_t {
                 messages.push_back({object, message});
                 return messageError;
             };
        ICObject::setPlatformCalls(c);
    }
    ~ScriptedDevice() { ICObject::setPlatformCalls({}); }
    std::map<uint32_t, std::string> data;
    int lookups = 0, reads = 0;
    std::vector<std::pair<uint32_t, uint32_t>> messages;  // object, message
    int16_t messageError = 0;
};

TEST(ICObjectTest, TheDictionarysFileCodeSaysWhatTheObjectIs) {
    struct Case {
        id file;
        bool camera, image, movie, directory;
    };
    const Case cases[] = {
        {code("cmra"), true, false, false, false}, {code("imag"), false, true, false, false},
        {code("moov"), false, false, true, false}, {code("dire"), false, false, false, true},
        {code("othe"), false, false, false, false}, {"imag"_ns, false, false, false, false},
        {nullptr, false, false, false, false},
    };
    for (const Case &c : cases) {
        auto object = ICObject::icObjectWithICAObject(7);
        object->setPropertyDictionary(c.file ? NSDictionary::dictionaryWithObject(c.file, "file"_ns)
                                             : NSDictionary::dictionary());
        EXPECT_EQ(object->isCamera(), c.camera);
        EXPECT_EQ(object->isImage(), c.image);
        EXPECT_EQ(object->isMovie(), c.movie);
        EXPECT_EQ(object->isDirectory(), c.directory);
    }
}

TEST(ICObjectTest, NameLockIdentityAndTheMissingDevice) {
    auto object = ICObject::icObjectWithICAObject(0x2a);
    // "é" written as UTF-8 and read as Mac OS Roman arrives as "√©".
    object->setPropertyDictionary(NSDictionary::dictionaryWithObjectsAndKeys(
        "caf\u221a\u00a9.jpg"_ns, "ifil"_ns, NSNumber::numberWithBool(true), "lock"_ns));
    EXPECT_EQ(text(object->getName(false)), "caf\u00e9.jpg");
    EXPECT_TRUE(object->isLocked());
    object->setPropertyDictionary(
        NSDictionary::dictionaryWithObjectsAndKeys("EOS_DIGITAL"_ns, "volume"_ns, "DCIM"_ns, "ifil"_ns));
    EXPECT_EQ(text(object->getName(false)), "EOS_DIGITAL");
    EXPECT_FALSE(object->isLocked());
    EXPECT_EQ(text(object->description()), "ICA 0x      2a");
    EXPECT_TRUE(object->isEqual(ICObject::icObjectWithICAObject(0x2a)));
    EXPECT_FALSE(object->isEqual(ICObject::icObjectWithICAObject(0x2b)));

    // With no device backend every call finds no device; the empty value is
    // cached.
    auto lone = ICObject::icObjectWithICAObject(9);
    EXPECT_EQ(lone->retrievePropertyDictionary(), kICANoDeviceError);
    EXPECT_EQ(lone->getPropertyDictionary(false), nullptr);
    EXPECT_FALSE(lone->isImage());
    EXPECT_EQ(lone->getPropertyByType(ICObject::kNameProperty, false), nullptr);
}

TEST(ICObjectTest, PropertyDataIsTextUpToItsFirstZeroAndNoFurther) {
    const std::pair<std::string, const char *> cases[] = {
        {std::string("ROLL\0junk", 9), "ROLL"},
        {"12", "12"},  // no terminating zero: the data's length ends it
        {std::string("\0x", 2), ""},
        {"", ""},
        {"caf\xe9", "caf\u00e9"},  // not UTF-8: read as Latin-1
    };
    for (const auto &[data, expected] : cases) EXPECT_EQ(text(ICObject::textOfPropertyData(bytes(data))), expected);
    EXPECT_EQ(ICObject::textOfPropertyData(nullptr), nullptr);
}

TEST(ICObjectTest, TheDevicesDateTextGivesADate) {
    import_test::pinEnvironment();
    const std::pair<const char *, double> good[] = {{"2008:06:14 17:03:22", 235155802.0},
                                                    {"1999:12:31 23:59:59", -31622401.0}};
    for (const auto &[textDate, seconds] : good) {
        auto date = ICObject::dateFromDeviceText(NSString::stringWithUTF8String(textDate));
        ASSERT_TRUE(date) << textDate;
        EXPECT_DOUBLE_EQ(date->timeIntervalSinceReferenceDate(), seconds) << textDate;
    }
    for (const char *bad : {"", "2008-06-14 17:03:22", "yesterday", "2008:06"})
        EXPECT_EQ(ICObject::dateFromDeviceText(NSString::stringWithUTF8String(bad)), nullptr) << bad;
    EXPECT_EQ(ICObject::dateFromDeviceText(nullptr), nullptr);
}

TEST(ICObjectTest, PropertiesAreCachedUntilForcedAndReadAtTheirSize) {
    ScriptedDevice device;
    device.data[5] = std::string("100\0", 4);
    auto object = ICObject::icObjectWithICAObject(5);
    auto property = object->getPropertyByType(ICObject::kRollDataProperty, false);
    ASSERT_TRUE(property);
    EXPECT_EQ(property->propertyInfo()->dataSize, 4u);
    EXPECT_EQ(object->getPropertyByType(ICObject::kRollDataProperty, false).get(), property.get());
    EXPECT_EQ(device.lookups, 1);
    auto fresh = object->getPropertyByType(ICObject::kRollDataProperty, true);
    EXPECT_EQ(device.lookups, 2);
    EXPECT_NE(fresh.get(), property.get());
    EXPECT_EQ(object->getPropertyByType(ICObject::kRollDataProperty, false).get(), fresh.get());

    auto whole = object->retrievePropertyData(fresh.get());
    ASSERT_TRUE(whole);
    EXPECT_EQ(whole->length(), 4u);
    EXPECT_EQ(object->retrievePropertyDataSize(fresh.get()), 4u);
    auto part = object->retrievePropertyData(fresh.get(), 1, 2);
    ASSERT_TRUE(part);
    EXPECT_EQ(std::string(reinterpret_cast<const char *>(part->bytes()), part->length()), "00");
    // A size below one byte asks the device nothing.
    const int reads = device.reads;
    EXPECT_EQ(object->retrievePropertyData(fresh.get(), 0, 0), nullptr);
    device.data[6] = "";
    auto empty = ICObject::icObjectWithICAObject(6)->getPropertyByType(ICObject::kRollDataProperty, false);
    ASSERT_TRUE(empty);
    EXPECT_EQ(ICObject::icObjectWithICAObject(6)->retrievePropertyData(empty.get()), nullptr);
    EXPECT_EQ(device.reads, reads);
}

// A folder tree: entries are dictionaries with "file", "ifil", "icao" and,
// for folders, "tree".
Ref<NSDictionary> entry(const char (&type)[5], const char *name, uint32_t handle, const Ref<NSArray> &tree = nullptr) {
    auto made = NSMutableDictionary::dictionaryWithObjectsAndKeys(code(type), "file"_ns,
                                                                  NSString::stringWithUTF8String(name), "ifil"_ns,
                                                                  NSNumber::numberWithUnsignedInt(handle), "icao"_ns);
    if (tree) made->setObject(tree, "tree"_ns);
    return made;
}

std::vector<std::string> namesOf(const id &contents) {
    std::vector<std::string> out;
    auto list = kr_cast<NSArray>(contents);
    for (NSUInteger i = 0; list && i < list->count(); ++i)
        out.push_back(text(kr_cast<NSString>(kr_cast<NSDictionary>(list->objectAtIndex(i))->objectForKey("ifil"_ns))));
    return out;
}

TEST(ICObjectTest, RollMarkersInSubfoldersTakeTheImagesAboveThem) {
    import_test::pinEnvironment();
    ScriptedDevice device;
    device.data = {{10, std::string("7\0", 2)}, {20, std::string("8\0", 2)}, {30, ""}};
    auto marker = [](uint32_t handle) {
        auto made = kr_cast<NSMutableDictionary>(entry("othe", "ROLL", handle));
        made->setObject("2008:06:14 17:03:22"_ns, "9003"_ns);
        return Ref<NSDictionary>(made);
    };
    // top: a.jpg, b.mov, a note, folder S { marker 7, c.jpg }, folder T { a
    // marker without data, folder U { marker 8 } }.
    auto s = entry("dire", "S", 2, NSArray::arrayWithObjects(marker(10), entry("imag", "c.jpg", 3)));
    auto u = entry("dire", "U", 5, NSArray::arrayWithObjects(entry("othe", "ROLL", 20)));
    auto t = entry("dire", "T", 4, NSArray::arrayWithObjects(marker(30), u));
    auto top = entry("dire", "top", 1,
                     NSArray::arrayWithObjects(entry("imag", "a.jpg", 6), entry("moov", "b.mov", 7),
                                               entry("othe", "note.txt", 8), s, t));
    auto rolls = ICObject::icObjectWithICAObject(1)->findRolls(top);
    ASSERT_EQ(rolls->count(), 2u);
    auto first = kr_cast<NSDictionary>(rolls->objectAtIndex(0));
    EXPECT_EQ(text(kr_cast<NSString>(first->objectForKey("number"_ns))), "7");
    EXPECT_EQ(namesOf(first->objectForKey("contents"_ns)), (std::vector<std::string>{"a.jpg", "b.mov"}));
    EXPECT_DOUBLE_EQ(kr_cast<NSDate>(first->objectForKey("date"_ns))->timeIntervalSinceReferenceDate(), 235155802.0);
    auto second = kr_cast<NSDictionary>(rolls->objectAtIndex(1));
    EXPECT_EQ(text(kr_cast<NSString>(second->objectForKey("number"_ns))), "8");
    // U's folder T has no images of its own; the top level's go to its last roll too.
    EXPECT_EQ(namesOf(second->objectForKey("contents"_ns)), (std::vector<std::string>{"a.jpg", "b.mov"}));
    // Without a date text the roll is dated now.
    const double now = NSDate::date()->timeIntervalSinceReferenceDate();
    EXPECT_NEAR(kr_cast<NSDate>(second->objectForKey("date"_ns))->timeIntervalSinceReferenceDate(), now, 60);
    EXPECT_EQ(ICObject::icObjectWithICAObject(1)->findRolls(NSDictionary::dictionary())->count(), 0u);
}

TEST(ICObjectTest, ASubfolderRollOfAnEarlierNumberJoinsIt) {
    ScriptedDevice device;
    device.data = {{10, std::string("7\0", 2)}, {11, std::string("7\0", 2)}};
    // top: marker 7, folder S { marker 7, c.jpg }, d.jpg.
    auto s = entry("dire", "S", 2, NSArray::arrayWithObjects(entry("othe", "ROLL", 11), entry("imag", "c.jpg", 3)));
    auto top = entry("dire", "top", 1,
                     NSArray::arrayWithObjects(entry("othe", "ROLL", 10), s, entry("imag", "d.jpg", 4)));
    auto rolls = ICObject::icObjectWithICAObject(1)->findRolls(top);
    ASSERT_EQ(rolls->count(), 1u);
    auto roll = kr_cast<NSDictionary>(rolls->objectAtIndex(0));
    EXPECT_EQ(kr_cast<NSNumber>(kr_cast<NSDictionary>(roll->objectForKey("roll"_ns))->objectForKey("icao"_ns))
                  ->unsignedIntValue(),
              10u);
    // The subfolder's roll took the level's image and handed it on; its own
    // images were never its contents.
    EXPECT_EQ(namesOf(roll->objectForKey("contents"_ns)), (std::vector<std::string>{"d.jpg"}));
}

TEST(ICObjectTest, ADeviceSpecIsDatedByItsObject) {
    import_test::pinEnvironment();
    auto object = ICObject::icObjectWithICAObject(4);
    object->setPropertyDictionary(NSDictionary::dictionaryWithObject("2008:06:14 17:03:22"_ns, "9003"_ns));
    auto spec = ICImportSpec::importSpecWithICObject(object, "/nonexistent/DSC_0001.JPG"_ns, false);
    EXPECT_FALSE(spec->fileIsPersistent());
    EXPECT_DOUBLE_EQ(spec->creationDate()->timeIntervalSinceReferenceDate(), 235155802.0);
    EXPECT_TRUE(spec->attributes()->isEqual(object->getPropertyDictionary(false)));
    // No object, or no date text: now.
    const double now = NSDate::date()->timeIntervalSinceReferenceDate();
    auto lone = makeRef<ICImportSpec>();
    EXPECT_NEAR(lone->creationDate()->timeIntervalSinceReferenceDate(), now, 60);
    EXPECT_EQ(lone->attributes(), nullptr);
    object->setPropertyDictionary(NSDictionary::dictionaryWithObject("soon"_ns, "9003"_ns));
    EXPECT_NEAR(spec->creationDate()->timeIntervalSinceReferenceDate(), now, 60);
}

TEST(ICObjectTest, TheDevicesFileIsDeletedOnlyWhenAskedAndNotLocked) {
    struct Case {
        bool shouldDelete, locked;
        int16_t deviceError;
        bool result, messageSent, keepsHandle;
    };
    const Case cases[] = {
        {false, false, 0, true, false, true},   // not asked
        {true, true, 0, false, false, true},    // locked on the device
        {true, false, 0, true, true, true},     // deleted
        {true, false, -9706, false, true, false},  // the device failed: the object is let go
    };
    for (const Case &c : cases) {
        ScriptedDevice device;
        device.messageError = c.deviceError;
        auto object = ICObject::icObjectWithICAObject(12);
        object->setPropertyDictionary(
            NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(c.locked), "lock"_ns));
        auto spec = ICImportSpec::importSpecWithICObject(object, "/nonexistent/DSC_0002.JPG"_ns, c.shouldDelete);
        EXPECT_EQ(spec->deleteIfNeeded(), c.result);
        EXPECT_EQ(device.messages.size(), c.messageSent ? 1u : 0u);
        if (c.messageSent) {
            EXPECT_EQ(device.messages[0], std::make_pair(12u, FourCC("del1")));
        }
        EXPECT_EQ(object->icaObject(), c.keepsHandle ? 12u : 0u);
    }
    // Without a handle nothing is sent.
    ScriptedDevice device;
    EXPECT_EQ(ICObject::icObjectWithICAObject(0)->deleteObject(), 0);
    EXPECT_TRUE(device.messages.empty());
}

}  // namespace

// The readers of an element's stored values: the same key at one address
// with other text finds the other entry; the writers' keys are found by any
// string of their text and travel through the property-list codec; key
// objects answer as their text does, in small dictionaries and large.
#include "Book/Elements/KRElementValues.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSPropertyList.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

using kr::elements::Key;
using kr::elements::operator""_key;

#include <cstring>
#include <deque>
#include <string>

namespace {

TEST(ElementValuesTest, AKeyIsReadByItsTextNotItsAddress) {
    auto stored = NSMutableDictionary::dictionary();
    stored->setObject(NSNumber::numberWithDouble(120), "Width"_ns);
    stored->setObject(NSNumber::numberWithDouble(80), "Height"_ns);
    char key[16];
    const struct {
        const char *text;
        std::optional<double> expected;
    } cases[] = {{"Width", 120}, {"Height", 80}, {"Width", 120}, {"Depth", std::nullopt}};
    for (const auto &c : cases) {
        std::strcpy(key, c.text);
        EXPECT_EQ(kr::elements::number(stored, key), c.expected) << c.text;
        EXPECT_EQ(kr::elements::has(stored, key), c.expected.has_value()) << c.text;
    }
    EXPECT_FALSE(kr::elements::has(stored, nullptr));
}

TEST(ElementValuesTest, KeysWrittenByTheSettersAreFoundByAnyStringOfTheirText) {
    auto written = NSMutableDictionary::dictionary();
    kr::elements::setFloat(written, "Width", 120);
    kr::elements::setInt(written, "Layer", 3);
    kr::elements::setBool(written, "IsLocked", true);
    kr::elements::setString(written, "Name", "Photo1"_ns);
    auto plain = NSMutableDictionary::dictionary();
    plain->setObject(NSNumber::numberWithDouble(120), "Width"_ns);
    plain->setObject(NSNumber::numberWithInt(3), "Layer"_ns);
    plain->setObject(NSNumber::numberWithBool(true), "IsLocked"_ns);
    plain->setObject("Photo1"_ns, "Name"_ns);
    for (const char *key : {"Width", "Layer", "IsLocked", "Name"}) {
        auto text = NSString::stringWithUTF8String(key);
        EXPECT_TRUE(written->objectForKey(text)) << key;
        EXPECT_TRUE(written->objectForKey(text->mutableCopy())) << key;
    }
    EXPECT_TRUE(written->isEqualToDictionary(plain));
    EXPECT_TRUE(plain->isEqualToDictionary(written));
    auto xml = NSPropertyListSerialization::dataFromPropertyList(written, NSPropertyListXMLFormat_v1_0);
    ASSERT_TRUE(xml);
    EXPECT_TRUE(xml->isEqualToData(NSPropertyListSerialization::dataFromPropertyList(plain, NSPropertyListXMLFormat_v1_0)));
    auto back = kr_cast<NSDictionary>(NSPropertyListSerialization::propertyListFromData(xml, NSPropertyListImmutable));
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->isEqualToDictionary(plain));
    EXPECT_EQ(kr::elements::number(back, "Width"), 120);
}

TEST(ElementValuesTest, KeyObjectsAnswerAsTheirTextAtEverySize) {
    // Keys of every second text stored, so that about as many are asked
    // for absent as present; sizes on both sides of the largest dictionary
    // that walks its keys.
    std::deque<std::string> texts;
    std::deque<kr::elements::Key> keys;
    for (int i = 0; i < 300; ++i) keys.emplace_back(texts.emplace_back("Key" + std::to_string(i)).c_str());
    for (int count : {0, 1, 23, 32, 33, 63, 64, 65, 140}) {
        auto stored = NSMutableDictionary::dictionary();
        for (int i = 0; i < count; ++i)
            stored->setObject(NSNumber::numberWithInt(i), NSString::stringWithUTF8String(texts[size_t(2 * i)].c_str())->mutableCopy());
        const Ref<NSDictionary> read = stored;
        for (int i = 0; i < 300; ++i) {
            const Key &key = keys[size_t(i)];
            const std::optional<int> expected = i % 2 == 0 && i / 2 < count ? std::optional<int>(i / 2) : std::nullopt;
            EXPECT_EQ(kr::elements::intValue(read, key), expected) << count << " " << key.text();
            EXPECT_EQ(kr::elements::intValue(read, key.text()), expected) << count << " " << key.text();
        }
    }
}

TEST(ElementValuesTest, KeyObjectsRaiseAsTheirTextOnValuesOfAnotherType) {
    auto stored = NSMutableDictionary::dictionary();
    stored->setObject("left"_ns, "Width"_ns);
    stored->setObject(NSNumber::numberWithInt(3), "Name"_ns);
    const Ref<NSDictionary> read = stored;
    EXPECT_EQ(kr::elements::floatValue(read, "Width"_key), 0.0f);  // a string that is no number reads as 0
    EXPECT_THROW(kr::elements::stringValue(read, "Name"_key), NSExceptionError);
    EXPECT_THROW(kr::elements::pairValue(read, "Name"_key), NSExceptionError);
    EXPECT_EQ(kr::elements::stringValue(read, "Missing"_key), nullptr);
}

}  // namespace

// The readers of an element's stored values: the same key at one address
// with other text finds the other entry.
#include "Book/Elements/KRElementValues.h"

#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <cstring>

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

}  // namespace

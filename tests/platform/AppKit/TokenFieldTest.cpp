// The token field's value: text cut at the tokenizing characters into
// trimmed, non-empty tokens; an array shown joined with ", ".
#include "platform/AppKit/NSTokenField.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSValue.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

std::vector<std::string> tokensOf(const id &value) {
    std::vector<std::string> out;
    auto *list = kr_cast<NSArray>(value.get());
    for (NSUInteger i = 0; list && i < list->count(); ++i)
        if (auto *s = kr_cast<NSString>(list->objectAtIndex(i).get())) out.push_back(s->UTF8String());
    return out;
}

}  // namespace

TEST(TokenField, TextIsCutAtTheTokenizingCharacters) {
    struct Case {
        const char *set;  // nil: the default ","
        const char *text;
        std::vector<std::string> tokens;
        const char *shown;
    } cases[] = {
        {nullptr, "anna, Bob", {"anna", "Bob"}, "anna, Bob"},
        {nullptr, "  \u00c5nna ,, ANNA ,", {"\u00c5nna", "ANNA"}, "\u00c5nna, ANNA"},
        {nullptr, "", {}, ""},
        {nullptr, " , ,", {}, ""},
        {nullptr, "one; two", {"one; two"}, "one; two"},
        {";", "one; two, three", {"one", "two, three"}, "one, two, three"},
        {nullptr, "a\U0001F600b,c", {"a\U0001F600b", "c"}, "a\U0001F600b, c"},
    };
    for (const Case &c : cases) {
        Ref<NSTokenField> field = makeRef<NSTokenField>(NSMakeRect(0, 0, 200, 22));
        if (c.set) field->setTokenizingCharacterSet(NSCharacterSet::characterSetWithCharactersInString(
                       NSString::stringWithUTF8String(c.set)));
        field->setStringValue(NSString::stringWithUTF8String(c.text));
        EXPECT_EQ(tokensOf(field->objectValue()), c.tokens) << c.text;
        EXPECT_EQ(std::string(field->stringValue()->UTF8String()), c.shown) << c.text;
    }
}

TEST(TokenField, AnArrayValueKeepsItsStrings) {
    Ref<NSTokenField> field = makeRef<NSTokenField>(NSMakeRect(0, 0, 200, 22));
    EXPECT_TRUE(tokensOf(field->objectValue()).empty()) << "a new field holds no tokens";
    field->setObjectValue(id(NSArray::arrayWithObjects(id("x"_ns), id(NSNumber::numberWithInt(3)), id("y, z"_ns))));
    EXPECT_EQ(tokensOf(field->objectValue()), (std::vector<std::string>{"x", "y, z"})) << "strings only, as given";
    EXPECT_EQ(std::string(field->stringValue()->UTF8String()), "x, y, z");
    field->setObjectValue(id());
    EXPECT_TRUE(tokensOf(field->objectValue()).empty());
    field->setTokenizingCharacterSet(nullptr);
    EXPECT_TRUE(field->tokenizingCharacterSet()->characterIsMember(','));
}

// The inline title field's record keys: Command with a bracket or a
// parenthesis moves to the previous or next record through the delegate;
// other keys and Command-Control go on to the field itself.
#include "Browser/KRInlineEditorTextField.h"

#include "tests/fixtures/VirtualScreenSession.h"

#include "platform/AppKit/AppKit.h"
#include "platform/AppKit/KRVirtualScreen.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class CommandLog : public NSObject, public NSTextFieldDelegate {
public:
    bool controlTextViewDoCommandBySelector(NSControl *, const id &, SEL command) override {
        commands.push_back(NSStringFromSelector(command)->UTF8String());
        return true;
    }
    std::vector<std::string> commands;
};

class InlineEditorFieldTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.begin("inline-field", NSMakeSize(800, 600))); }
    void TearDown() override {
        field = nullptr;
        session.finish(nullptr);
    }
    Ref<NSEvent> key(const char *chars, unsigned long modifiers, NSEventType type = NSKeyDown) {
        auto s = NSString::stringWithUTF8String(chars);
        return NSEvent::keyEventWithType(type, NSZeroPoint, modifiers, 0, 0, nullptr, s, s, false, 0);
    }
    fixtures::VirtualScreenSession session;
    Ref<KRInlineEditorTextField> field = makeRef<KRInlineEditorTextField>(NSMakeRect(10, 10, 200, 22));
    Ref<CommandLog> log = makeRef<CommandLog>();
};

TEST_F(InlineEditorFieldTest, RecordKeysTable) {
    field->setDelegate(log.get());
    struct Case {
        const char *chars;
        unsigned long modifiers;
        NSEventType type;
        bool used;
        const char *command;
    } cases[] = {
        {"]", NSCommandKeyMask, NSKeyDown, true, "nextRecord:"},
        {")", NSCommandKeyMask | NSShiftKeyMask, NSKeyDown, true, "nextRecord:"},
        {"[", NSCommandKeyMask, NSKeyDown, true, "previousRecord:"},
        {"(", NSCommandKeyMask | NSShiftKeyMask, NSKeyDown, true, "previousRecord:"},
        {"]", NSCommandKeyMask | NSControlKeyMask, NSKeyDown, false, nullptr},
        {"]", 0, NSKeyDown, false, nullptr},
        {"a", NSCommandKeyMask, NSKeyDown, false, nullptr},
        {"]", NSCommandKeyMask, NSKeyUp, false, nullptr},
        {"", NSCommandKeyMask, NSKeyDown, false, nullptr},
    };
    for (const Case &c : cases) {
        log->commands.clear();
        EXPECT_EQ(field->performKeyEquivalent(key(c.chars, c.modifiers, c.type).get()), c.used) << c.chars;
        if (c.command) {
            ASSERT_EQ(log->commands.size(), 1u) << c.chars;
            EXPECT_EQ(log->commands[0], c.command);
        } else {
            EXPECT_TRUE(log->commands.empty()) << c.chars;
        }
    }
    EXPECT_FALSE(field->performKeyEquivalent(nullptr));
}

TEST_F(InlineEditorFieldTest, WithoutADelegateTheKeyIsStillUsedUp) {
    EXPECT_TRUE(field->performKeyEquivalent(key("]", NSCommandKeyMask).get()));
}

TEST_F(InlineEditorFieldTest, ATypedCommandBracketReachesTheDelegate) {
    auto window = makeRef<NSWindow>(NSMakeRect(100, 100, 300, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
    window->setReleasedWhenClosed(false);
    window->contentView()->addSubview(field);
    field->setDelegate(log.get());
    window->makeKeyAndOrderFront(nullptr);
    window->makeFirstResponder(field.get());
    session.screen->key("]", 0, NSCommandKeyMask);
    KRVirtualScreen::drain();
    ASSERT_EQ(log->commands.size(), 1u);
    EXPECT_EQ(log->commands[0], "nextRecord:");
    window->close();
}

// Only the first occurrence is replaced, with the new text's attributes;
// a missing or empty string changes nothing.
TEST(ReplaceString, TheFirstOccurrenceTakesTheAttributedText) {
    auto bold = NSDictionary::dictionaryWithObject("bold"_ns, "style"_ns);
    struct Case {
        const char *text, *find, *with, *result;
        NSUInteger boldAt;  // NSNotFound: no character takes the new attributes
    } cases[] = {
        {"Day at the beach, the beach", "beach", "sea", "Day at the sea, the beach", 11},
        {"abc", "x", "y", "abc", NSNotFound},
        {"abc", "", "y", "abc", NSNotFound},
        {"abc", "abc", "", "", NSNotFound},
        {"caf\u00e9 au lait", "au", "\U0001F600", "caf\u00e9 \U0001F600 lait", 5},
    };
    for (const Case &c : cases) {
        auto text = NSMutableAttributedString::attributedStringWithString(NSString::stringWithUTF8String(c.text));
        replaceString(text.get(), NSString::stringWithUTF8String(c.find),
                      NSAttributedString::attributedStringWithString(NSString::stringWithUTF8String(c.with), bold));
        EXPECT_STREQ(text->string()->UTF8String().c_str(), c.result) << c.text;
        if (c.boldAt != NSNotFound) {
            Ref<NSDictionary> a = text->attributesAtIndex(c.boldAt, nullptr);
            EXPECT_TRUE(a && a->objectForKey("style"_ns)) << c.text;
            Ref<NSDictionary> before = text->attributesAtIndex(0, nullptr);
            EXPECT_FALSE(before && before->objectForKey("style"_ns)) << c.text;
        }
    }
}

}  // namespace

// The inline token field: the record keys of the title field, and names
// typed on the virtual screen that become the field's token list.
#include "Browser/KRInlineEditorTokenField.h"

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
        const std::string name = NSStringFromSelector(command)->UTF8String();
        if (name != "nextRecord:" && name != "previousRecord:") return false;  // the field's own
        commands.push_back(name);
        return true;
    }
    std::vector<std::string> commands;
};

std::vector<std::string> tokensOf(const id &value) {
    std::vector<std::string> out;
    auto *list = kr_cast<NSArray>(value.get());
    for (NSUInteger i = 0; list && i < list->count(); ++i)
        if (auto *s = kr_cast<NSString>(list->objectAtIndex(i).get())) out.push_back(s->UTF8String());
    return out;
}

class InlineEditorTokenFieldTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(session.begin("inline-token-field", NSMakeSize(800, 600))); }
    void TearDown() override {
        if (window) window->close();
        window = nullptr;
        field = nullptr;
        session.finish(nullptr);
    }
    Ref<NSEvent> key(const char *chars, unsigned long modifiers, NSEventType type = NSKeyDown) {
        auto s = NSString::stringWithUTF8String(chars);
        return NSEvent::keyEventWithType(type, NSZeroPoint, modifiers, 0, 0, nullptr, s, s, false, 0);
    }
    void showField() {
        window = makeRef<NSWindow>(NSMakeRect(100, 100, 300, 100), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        window->contentView()->addSubview(field);
        field->setDelegate(log.get());
        window->makeKeyAndOrderFront(nullptr);
        window->makeFirstResponder(field.get());
    }
    fixtures::VirtualScreenSession session;
    Ref<NSWindow> window;
    Ref<KRInlineEditorTokenField> field = makeRef<KRInlineEditorTokenField>(NSMakeRect(10, 10, 200, 22));
    Ref<CommandLog> log = makeRef<CommandLog>();
};

}  // namespace

TEST_F(InlineEditorTokenFieldTest, RecordKeysTable) {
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
        {",", 0, NSKeyDown, false, nullptr},
        {"]", NSCommandKeyMask, NSKeyUp, false, nullptr},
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

TEST_F(InlineEditorTokenFieldTest, TypedNamesBecomeTheTokenList) {
    showField();
    session.screen->type("Anna, Bob ,, Cy");
    session.screen->key("\r", 36, 0);
    KRVirtualScreen::drain();
    EXPECT_EQ(tokensOf(field->objectValue()), (std::vector<std::string>{"Anna", "Bob", "Cy"}));
    EXPECT_EQ(std::string(field->stringValue()->UTF8String()), "Anna, Bob, Cy");
    session.screen->key("]", 0, NSCommandKeyMask);
    KRVirtualScreen::drain();
    ASSERT_EQ(log->commands.size(), 1u);
    EXPECT_EQ(log->commands[0], "nextRecord:");
}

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

}  // namespace

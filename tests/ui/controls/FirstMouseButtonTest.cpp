// Buttons that refuse the activating click, and the field-editor warm-up.
#include "ui/controls/FirstMouseButton.h"

#include "ControlsSharedFixture.h"

#include "platform/AppKit/NSTextField.h"
#include "platform/Foundation/NSUndoManager.h"

using namespace controlsshared;

namespace {
class FirstMouseTest : public ControlsTest {
protected:
    void SetUp() override {
        ControlsTest::SetUp();
        window = makeWindow(NSMakeRect(50, 50, 200, 100));
        other = makeWindow(NSMakeRect(400, 50, 200, 100));
        window->makeKeyAndOrderFront(nullptr);
        button = makeRef<FirstMouseButton>(NSMakeRect(10, 10, 80, 24));
        button->setTarget(counter.get());
        button->setAction(SEL("fire:"));
        window->contentView()->addSubview(button);
    }
    Ref<NSWindow> window, other;
    Ref<FirstMouseButton> button;
    Ref<ActionCounter> counter = makeRef<ActionCounter>();
};
}  // namespace

TEST_F(FirstMouseTest, ShownDisabledWhileTheWindowIsNotKeyButStillEnabledForItsOwner) {
    ASSERT_TRUE(window->isKeyWindow());
    EXPECT_TRUE(button->isDisplayedEnabled());
    other->makeKeyWindow();
    EXPECT_FALSE(button->isDisplayedEnabled());
    EXPECT_TRUE(button->isEnabled());
    window->makeKeyWindow();
    EXPECT_TRUE(button->isDisplayedEnabled());
}

TEST_F(FirstMouseTest, DisablingWhileInactiveStaysDisabledAfterBecomingKey) {
    other->makeKeyWindow();
    button->setEnabled(false);
    EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(button->isDisplayedEnabled());
    window->makeKeyWindow();
    EXPECT_FALSE(button->isDisplayedEnabled());
    EXPECT_FALSE(button->isEnabled());
}

TEST_F(FirstMouseTest, AcceptingFirstMouseWhileInactiveReenablesTheButton) {
    other->makeKeyWindow();
    ASSERT_FALSE(button->isDisplayedEnabled());
    button->setAcceptsFirstMouse(true);
    EXPECT_TRUE(button->isDisplayedEnabled());
    EXPECT_TRUE(button->acceptsFirstMouse(nullptr));
    button->setAcceptsFirstMouse(false);
    EXPECT_FALSE(button->isDisplayedEnabled());
}

TEST_F(FirstMouseTest, RealClicksActOnlyWhenTheButtonIsShownEnabled) {
    struct Case { bool keyWindow, acceptsFirstMouse; int actions; } cases[] = {
        {true, false, 1}, {false, false, 0}, {false, true, 1},
    };
    for (const auto &c : cases) {
        counter->fired = 0;
        (c.keyWindow ? window : other)->makeKeyWindow();
        button->setAcceptsFirstMouse(c.acceptsFirstMouse);
        screen()->clickView(button.get());
        // The click itself may make the window key; only the action counts here.
        EXPECT_EQ(counter->fired, c.actions) << c.keyWindow << c.acceptsFirstMouse;
        if (c.actions) {
            EXPECT_EQ(counter->lastSender.get(), button.get());
        }
        button->setAcceptsFirstMouse(false);
    }
}

using FieldEditorWarmUpTest = ControlsTest;

TEST_F(FieldEditorWarmUpTest, LeavesSubviewsRespondersAndUndoAsTheyWere) {
    auto window = makeWindow(NSMakeRect(50, 50, 300, 200));
    auto field = makeRef<NSTextField>(NSMakeRect(10, 100, 100, 22));
    auto initial = makeRef<NSTextField>(NSMakeRect(10, 140, 100, 22));
    window->contentView()->addSubview(field);
    window->contentView()->addSubview(initial);
    window->setInitialFirstResponder(initial.get());
    window->makeFirstResponder(field.get());
    NSResponder *first = window->firstResponder();
    size_t subviews = window->contentView()->subviewList().size();
    bool couldUndo = window->undoManager() && window->undoManager()->canUndo();
    KRPrimeWindowFieldEditor(window.get());
    EXPECT_EQ(window->contentView()->subviewList().size(), subviews);
    EXPECT_EQ(window->firstResponder(), first);
    EXPECT_EQ(window->initialFirstResponder(), initial.get());
    if (window->undoManager()) {
        EXPECT_EQ(window->undoManager()->canUndo(), couldUndo);
    }
    KRPrimeWindowFieldEditor(nullptr);
    auto bare = makeRef<NSWindow>(NSMakeRect(0, 0, 10, 10), NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    KRPrimeWindowFieldEditor(bare.get());  // not on screen: still fine
    EXPECT_EQ(bare->contentView()->subviewList().size(), 0u);
}

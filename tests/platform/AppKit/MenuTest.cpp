// The main menu as the application's key-equivalent table, and the
// program's own application class made by sharedApplication.
#include "KitTestSupport.h"

#include "platform/AppKit/NSMenu.h"

using namespace krtest;

namespace {
class ProgramApplication : public NSApplication {
    KR_DECLARE_CLASS(ProgramApplication, NSApplication)
public:
    ProgramApplication() = default;
};
KR_DEFINE_CLASS(ProgramApplication, NSApplication)

Ref<NSEvent> keyDown(const char *chars, unsigned long flags) {
    return NSEvent::keyEventWithType(NSKeyDown, NSZeroPoint, flags, 0, 0, nullptr, NSSTR(chars), NSSTR(chars), false,
                                     0);
}
}  // namespace

class MenuTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        mRecorder = makeRef<ActionRecorder>();
        mMenu = makeRef<NSMenu>("Main"_ns);
        auto file = makeRef<NSMenu>("File"_ns);
        auto fileItem = mMenu->addItemWithTitle("File"_ns, SEL(), ""_ns);
        fileItem->setSubmenu(file);
        add(file.get(), "Bigger", "+", NSCommandKeyMask, SEL("fire:"));
        add(file.get(), "Save As", "S", NSCommandKeyMask, SEL("other:"));
        add(mMenu.get(), "Hide Others", "h", NSCommandKeyMask | NSAlternateKeyMask, SEL("other:"));
        add(mMenu.get(), "Disabled", "d", NSCommandKeyMask, SEL("fire:"))->setEnabled(false);
        NSApp->setMainMenu(mMenu);
    }
    NSMenuItem *add(NSMenu *menu, const char *title, const char *key, unsigned long mask, SEL action) {
        Ref<NSMenuItem> item = menu->addItemWithTitle(NSSTR(title), action, NSSTR(key));
        item->setKeyEquivalentModifierMask(mask);
        item->setTarget(mRecorder.get());
        return item.get();
    }
    Ref<ActionRecorder> mRecorder;
    Ref<NSMenu> mMenu;
};

TEST_F(MenuTest, CommandKeysReachTheItemWithTheirKeyEquivalentAndModifiers) {
    struct Case {
        const char *chars;
        unsigned long flags;
        int fired, others;
    } cases[] = {
        {"+", NSCommandKeyMask | NSShiftKeyMask, 1, 0},  // a shifted character: Shift is how it is typed
        {"+", NSCommandKeyMask, 1, 0},
        {"+", NSCommandKeyMask | NSControlKeyMask, 0, 0},
        {"s", NSCommandKeyMask | NSShiftKeyMask, 0, 1},  // an upper-case equivalent asks for Shift
        {"s", NSCommandKeyMask, 0, 0},
        {"h", NSCommandKeyMask | NSAlternateKeyMask, 0, 1},
        {"h", NSCommandKeyMask, 0, 0},
        {"d", NSCommandKeyMask, 0, 0},  // disabled
        {"+", 0, 0, 0},                 // no command key: not a key equivalent
    };
    Ref<NSWindow> window = makeWindow();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.chars) + " flags " + std::to_string(c.flags));
        mRecorder->fired = mRecorder->others = 0;
        NSApp->sendEvent(keyDown(c.chars, c.flags).get());
        EXPECT_EQ(mRecorder->fired, c.fired);
        EXPECT_EQ(mRecorder->others, c.others);
    }
}

TEST_F(MenuTest, AViewOfTheKeyWindowTakesTheKeyBeforeTheMenuAndAnItemWithoutTargetUsesTheChain) {
    Ref<NSWindow> window = makeWindow();
    auto own = makeRef<ActionRecorder>();
    auto button = makeRef<NSButton>(NSMakeRect(20, 20, 100, 24));
    button->setTarget(own.get());
    button->setAction(SEL("fire:"));
    button->setKeyEquivalent("+"_ns);
    button->setKeyEquivalentModifierMask(NSCommandKeyMask);
    window->contentView()->addSubview(button);
    NSApp->sendEvent(keyDown("+", NSCommandKeyMask).get());
    EXPECT_EQ(own->fired, 1);
    EXPECT_EQ(mRecorder->fired, 0);

    button->removeFromSuperview();
    mMenu->itemAtIndex(0)->submenu()->itemAtIndex(0)->setTarget(nullptr);
    window->setDelegate(own.get());  // the chain ends at the window's delegate here
    NSApp->sendEvent(keyDown("+", NSCommandKeyMask).get());
    EXPECT_EQ(own->fired, 2);
}

TEST_F(MenuTest, MenusKeepTheirItemsInOrderAndAnItemBelongsToOneMenu) {
    auto other = makeRef<NSMenu>("Other"_ns);
    Ref<NSMenuItem> hide(mMenu->itemWithTitle("Hide Others"_ns));
    other->addItem(hide);  // still in the main menu: refused
    EXPECT_EQ(other->numberOfItems(), 0);
    mMenu->removeItem(hide.get());
    other->addItem(hide);
    EXPECT_EQ(hide->menu(), other.get());
    auto separator = NSMenuItem::separatorItem();
    mMenu->insertItem(separator, 1);
    EXPECT_EQ(mMenu->indexOfItem(separator.get()), 1);
    separator->setTag(100);
    EXPECT_EQ(mMenu->itemWithTag(100), separator.get());
    EXPECT_EQ(mMenu->itemArray()->count(), 3u);
}

TEST(PrincipalClassTest, SharedApplicationMakesTheInstalledClassOnlyBeforeFirstUse) {
    NSApplication::resetSharedApplication();
    EXPECT_FALSE(NSApplication::setPrincipalClass(NSObject::classObject()));  // no application class
    ASSERT_TRUE(NSApplication::setPrincipalClass(ProgramApplication::classObject()));
    NSApplication *app = NSApplication::sharedApplication();
    EXPECT_TRUE(app->isMemberOfClass(ProgramApplication::classObject()));
    EXPECT_EQ(NSApp, app);
    // Once the application exists, another class is refused and nothing changes.
    EXPECT_FALSE(NSApplication::setPrincipalClass(nullptr));
    EXPECT_EQ(NSApplication::principalClass(), ProgramApplication::classObject());
    EXPECT_TRUE(NSApplication::setPrincipalClass(ProgramApplication::classObject()));  // the same class
    NSApplication::resetSharedApplication();
    EXPECT_TRUE(NSApplication::setPrincipalClass(nullptr));
    EXPECT_TRUE(NSApplication::sharedApplication()->isMemberOfClass(NSApplication::classObject()));
    NSApplication::resetSharedApplication();
}

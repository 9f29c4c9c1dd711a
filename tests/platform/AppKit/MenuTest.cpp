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

TEST_F(MenuTest, ACopiedItemHoldsTheSameValuesAndACopyOfItsSubmenuInNoMenu) {
    auto item = makeRef<NSMenuItem>("Rotate"_ns, SEL("fire:"), "r"_ns);
    item->setTarget(mRecorder.get());
    item->setKeyEquivalentModifierMask(NSCommandKeyMask | NSAlternateKeyMask);
    item->setTag(7);
    item->setState(NSOnState);
    item->setRepresentedObject("photo"_ns);
    item->setEnabled(false);
    item->setHidden(true);
    auto sub = makeRef<NSMenu>("Directions"_ns);
    sub->setAutoenablesItems(false);
    sub->addItemWithTitle("Left"_ns, SEL("other:"), ""_ns)->setTag(1);
    item->setSubmenu(sub);
    mMenu->addItem(item);
    auto copy = kr_cast<NSMenuItem>(item->copy());
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), item.get());
    EXPECT_EQ(copy->menu(), nullptr) << "in no menu, so another menu takes it";
    EXPECT_TRUE(copy->title()->isEqualToString("Rotate"_ns));
    EXPECT_EQ(copy->action(), SEL("fire:"));
    EXPECT_EQ(copy->target(), mRecorder.get());
    EXPECT_TRUE(copy->keyEquivalent()->isEqualToString("r"_ns));
    EXPECT_EQ(copy->keyEquivalentModifierMask(), NSCommandKeyMask | NSAlternateKeyMask);
    EXPECT_EQ(copy->tag(), 7);
    EXPECT_EQ(copy->state(), NSOnState);
    EXPECT_TRUE(copy->representedObject()->isEqual("photo"_ns.get()));
    EXPECT_FALSE(copy->isEnabled());
    EXPECT_TRUE(copy->isHidden());
    ASSERT_TRUE(copy->submenu());
    EXPECT_NE(copy->submenu(), sub.get());
    EXPECT_FALSE(copy->submenu()->autoenablesItems());
    ASSERT_EQ(copy->submenu()->numberOfItems(), 1);
    EXPECT_NE(copy->submenu()->itemAtIndex(0), sub->itemAtIndex(0));
    EXPECT_EQ(copy->submenu()->itemAtIndex(0)->tag(), 1);
    EXPECT_EQ(copy->submenu()->supermenu(), nullptr);
    auto other = makeRef<NSMenu>("Other"_ns);
    other->addItem(copy);
    EXPECT_EQ(copy->submenu()->supermenu(), other.get());
    copy->setTitle("Changed"_ns);
    copy->submenu()->itemAtIndex(0)->setTitle("Right"_ns);
    EXPECT_TRUE(item->title()->isEqualToString("Rotate"_ns)) << "the original keeps its values";
    EXPECT_TRUE(sub->itemAtIndex(0)->title()->isEqualToString("Left"_ns));
    EXPECT_TRUE(NSMenuItem::separatorItem()->copy().get()->isKindOfClass(NSMenuItem::classObject()));
    EXPECT_TRUE(kr_cast<NSMenuItem>(NSMenuItem::separatorItem()->copy())->isSeparatorItem());
}

TEST_F(MenuTest, ACopiedMenuHoldsCopiesOfItsItems) {
    auto copy = kr_cast<NSMenu>(mMenu->copy());
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->title()->isEqualToString("Main"_ns));
    ASSERT_EQ(copy->numberOfItems(), mMenu->numberOfItems());
    for (NSInteger i = 0; i < copy->numberOfItems(); ++i) {
        EXPECT_NE(copy->itemAtIndex(i), mMenu->itemAtIndex(i));
        EXPECT_EQ(copy->itemAtIndex(i)->menu(), copy.get());
        EXPECT_TRUE(copy->itemAtIndex(i)->title()->isEqualToString(mMenu->itemAtIndex(i)->title()));
    }
    EXPECT_EQ(copy->itemAtIndex(0)->submenu()->supermenu(), copy.get());
    copy->removeAllItems();
    EXPECT_EQ(mMenu->numberOfItems(), 3);
}

namespace {
// Counts the menu's item-changed notifications and keeps the last index.
class ChangeListener : public NSObject {
    KR_DECLARE_CLASS(ChangeListener, NSObject)
public:
    ChangeListener() = default;
    ~ChangeListener() override { NSNotificationCenter::defaultCenter()->removeObserver(this); }
    void changed(NSNotification *note) {
        ++count;
        index = kr_cast<NSNumber>(note->userInfo()->objectForKey(NSMenuItemIndexKey.str()))->integerValue();
    }
    int count = 0;
    NSInteger index = -1;
};
KR_DEFINE_CLASS(ChangeListener, NSObject)
KR_METHODS(ChangeListener) { cls.addMethod("changed:", &ChangeListener::changed); }
}  // namespace

TEST_F(MenuTest, AnItemMarkedChangedIsMeasuredAgainByTheViewShowingItsMenu) {
    auto menu = makeRef<NSMenu>("Shown"_ns);
    menu->addItemWithTitle("A"_ns, SEL("fire:"), ""_ns);
    NSMenuItem *b = menu->addItemWithTitle("B"_ns, SEL("fire:"), ""_ns).get();
    auto listener = makeRef<ChangeListener>();
    NSNotificationCenter::defaultCenter()->addObserver(listener.get(), SEL("changed:"),
                                                       NSMenuDidChangeItemNotification, menu.get());
    auto view = makeRef<NSMenuView>();
    view->setMenu(menu);
    CGFloat before = view->frame().size.width;
    b->setTitle("A much longer title than before"_ns);
    EXPECT_EQ(view->frame().size.width, before) << "not measured until marked";
    b->_setChangedFlags(65535);
    EXPECT_EQ(listener->count, 1);
    EXPECT_EQ(listener->index, 1);
    EXPECT_GT(view->frame().size.width, before + 50);
    EXPECT_EQ(b->changedFlags(), 0u) << "measured: the marks are cleared";
    auto loose = makeRef<NSMenuItem>("Loose"_ns, SEL(), ""_ns);
    loose->_setChangedFlags(4);
    EXPECT_EQ(loose->changedFlags(), 4u) << "an item in no menu keeps its marks";
    EXPECT_EQ(listener->count, 1);
}

TEST_F(MenuTest, HidingTheMenuBarHidesAllAndShowingItGoesBackToTheModeBefore) {
    KRWindowServer *server = KRWindowServer::shared();
    for (int before : {0, 2}) {
        server->setSystemUIMode(before, before ? kKRSystemUIOptionsMenuTie : 0);
        EXPECT_TRUE(NSMenu::menuBarVisible());
        NSMenu::setMenuBarVisible(false);
        EXPECT_FALSE(NSMenu::menuBarVisible());
        EXPECT_EQ(server->systemUIMode(), 3);
        NSMenu::setMenuBarVisible(false);
        NSMenu::setMenuBarVisible(true);
        EXPECT_TRUE(NSMenu::menuBarVisible());
        EXPECT_EQ(server->systemUIMode(), before);
    }
    server->setSystemUIMode(0, 0);
}

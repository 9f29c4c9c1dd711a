// Pop-up buttons, pull-downs and context menus: the menu opens in a window of
// its own and is tracked by mouse and keys; the choice selects and sends one
// action, dismissing sends none.
#include "KitTestSupport.h"

using namespace krtest;

namespace {
// Takes "fire:" but validates it NO for items tagged 99.
class Validator : public NSObject, public NSMenuValidation {
    KR_DECLARE_CLASS(Validator, NSObject)
public:
    void fire(const id &sender) {
        ++fired;
        lastSender = sender;
    }
    bool validateMenuItem(NSMenuItem *item) override {
        ++asked;
        return item->tag() != 99;
    }
    int fired = 0, asked = 0;
    id lastSender;
};
KR_DEFINE_CLASS(Validator, NSObject)
KR_METHODS(Validator) { cls.addMethod("fire:", &Validator::fire); }
}  // namespace

class PopUpMenuTest : public KitTest {
protected:
    void SetUp() override {
        KitTest::SetUp();
        window = makeWindow(NSMakeRect(100, 300, 320, 200));
        recorder = makeRef<ActionRecorder>();
        popup = makeRef<NSPopUpButton>(NSMakeRect(20, 100, 140, 22));
        popup->addItemsWithTitles(NSArray::arrayWithObjects("One"_ns, "Two"_ns, "Three"_ns));
        popup->setTarget(recorder.get());
        popup->setAction(SEL("fire:"));
        window->contentView()->addSubview(popup);
        drain();
    }
    size_t windowsOnScreen() const { return mScreen->orderedWindows().size(); }
    NSPoint centre() const { return KRVirtualScreen::screenCenterOfView(popup.get()); }
    void key(const char *chars) { mScreen->key(chars); }
    void openByClick() { mScreen->click(centre()); }
    Ref<NSWindow> window;
    Ref<ActionRecorder> recorder;
    Ref<NSPopUpButton> popup;
};

TEST_F(PopUpMenuTest, DownDownReturnPicksTheThirdItemWithOneAction) {
    openByClick();
    key("\xEF\x9C\x81");  // Down arrow (U+F701)
    key("\xEF\x9C\x81");
    key("\r");
    drain();
    EXPECT_EQ(popup->indexOfSelectedItem(), 2);
    EXPECT_TRUE(popup->titleOfSelectedItem()->isEqualToString("Three"_ns));
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_EQ(recorder->lastSender.get(), popup.get());
    EXPECT_EQ(popup->itemAtIndex(2)->state(), NSOnState) << "the chosen item is checked";
    EXPECT_EQ(popup->itemAtIndex(0)->state(), NSOffState);
    EXPECT_EQ(windowsOnScreen(), 1u) << "the menu window is gone";
}

TEST_F(PopUpMenuTest, EscapeLeavesTheSelectionAndSendsNothing) {
    openByClick();
    key("\xEF\x9C\x81");
    key("\x1b");
    drain();
    EXPECT_EQ(popup->indexOfSelectedItem(), 0);
    EXPECT_EQ(recorder->fired, 0);
    EXPECT_EQ(windowsOnScreen(), 1u);
}

TEST_F(PopUpMenuTest, PressDragReleaseChoosesTheItemUnderTheMouse) {
    // The selected item's row (20 high) lies over the button's centre, so
    // item k's centre is 20·k below it.
    NSPoint c = centre();
    mScreen->mouseDown(c);
    mScreen->mouseMove(NSMakePoint(c.x, c.y - 20), true);
    mScreen->mouseMove(NSMakePoint(c.x, c.y - 40), true);
    mScreen->mouseUp(NSMakePoint(c.x, c.y - 40));
    drain();
    EXPECT_EQ(popup->indexOfSelectedItem(), 2);
    EXPECT_EQ(recorder->fired, 1);
    // Released outside the menu after a drag: nothing.
    mScreen->mouseDown(c);
    mScreen->mouseMove(NSMakePoint(c.x + 400, c.y), true);
    mScreen->mouseUp(NSMakePoint(c.x + 400, c.y));
    drain();
    EXPECT_EQ(popup->indexOfSelectedItem(), 2);
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_EQ(windowsOnScreen(), 1u);
}

TEST_F(PopUpMenuTest, ClickOpensAndASecondClickChooses) {
    NSPoint c = centre();
    openByClick();
    EXPECT_EQ(recorder->fired, 0);
    mScreen->click(NSMakePoint(c.x, c.y - 20));
    drain();
    EXPECT_EQ(popup->indexOfSelectedItem(), 1);
    EXPECT_EQ(recorder->fired, 1);
    // A click outside an open menu dismisses it.
    openByClick();
    mScreen->click(NSMakePoint(c.x + 400, c.y));
    drain();
    EXPECT_EQ(popup->indexOfSelectedItem(), 1);
    EXPECT_EQ(recorder->fired, 1);
}

TEST_F(PopUpMenuTest, DisabledPopUpOpensNothing) {
    popup->setEnabled(false);
    openByClick();
    drain();
    EXPECT_EQ(windowsOnScreen(), 1u);
    EXPECT_EQ(recorder->fired, 0);
}

TEST_F(PopUpMenuTest, TypedLettersSelectByTitle) {
    openByClick();
    mScreen->type("th");
    key("\r");
    drain();
    EXPECT_EQ(popup->indexOfSelectedItem(), 2);
    openByClick();
    mScreen->type("t");  // "Two" is the first title starting with t
    key(" ");
    drain();
    EXPECT_EQ(popup->indexOfSelectedItem(), 1);
    EXPECT_EQ(recorder->fired, 2);
}

TEST_F(PopUpMenuTest, FocusedPopUpOpensFromTheKeyboard) {
    window->makeFirstResponder(popup.get());
    key(" ");
    key("\xEF\x9C\x81");
    key("\r");
    drain();
    EXPECT_EQ(popup->indexOfSelectedItem(), 1);
    EXPECT_EQ(recorder->fired, 1);
}

TEST_F(PopUpMenuTest, ItemsTheTargetRefusesAreDisabledAndSkipped) {
    auto validator = makeRef<Validator>();
    popup->setTarget(nullptr);
    for (NSInteger i = 0; i < 3; ++i) {
        popup->itemAtIndex(i)->setAction(SEL("fire:"));
        popup->itemAtIndex(i)->setTarget(validator.get());
    }
    popup->itemAtIndex(1)->setTag(99);
    openByClick();
    key("\xEF\x9C\x81");  // skips the disabled "Two"
    key("\r");
    drain();
    EXPECT_FALSE(popup->itemAtIndex(1)->isEnabled());
    EXPECT_GE(validator->asked, 3);
    EXPECT_EQ(popup->indexOfSelectedItem(), 2);
    EXPECT_EQ(validator->fired, 1);
    EXPECT_EQ(validator->lastSender.get(), popup->itemAtIndex(2)) << "an item's own action comes from the item";
    EXPECT_EQ(recorder->fired, 0);
    // Validated again on the next opening.
    popup->itemAtIndex(1)->setTag(0);
    openByClick();
    key("\x1b");
    drain();
    EXPECT_TRUE(popup->itemAtIndex(1)->isEnabled());
    // Without auto-enabling, the item's own flag decides.
    popup->itemAtIndex(1)->setTag(99);
    popup->menu()->update();
    EXPECT_FALSE(popup->itemAtIndex(1)->isEnabled());
    popup->setAutoenablesItems(false);
    EXPECT_TRUE(popup->itemAtIndex(1)->isEnabled());
    popup->menu()->update();
    EXPECT_TRUE(popup->itemAtIndex(1)->isEnabled());
    popup->itemAtIndex(1)->setEnabled(false);
    EXPECT_FALSE(popup->itemAtIndex(1)->isEnabled());
}

TEST_F(PopUpMenuTest, WillPopUpIsPostedBeforeTheMenuOpens) {
    int posted = 0;
    auto observer = NSNotificationCenter::defaultCenter()->addObserverForName(
        NSPopUpButtonWillPopUpNotification, popup.get(), [&](NSNotification *note) {
            ++posted;
            EXPECT_EQ(note->object().get(), popup.get());
            EXPECT_EQ(windowsOnScreen(), 1u) << "not open yet";
        });
    openByClick();
    key("\x1b");
    drain();
    EXPECT_EQ(posted, 1);
    NSNotificationCenter::defaultCenter()->removeObserver(observer.get());
}

TEST_F(PopUpMenuTest, PullDownShowsItsFirstItemAndOffersTheRest) {
    popup->setPullsDown(true);
    popup->insertItemWithTitle("Actions"_ns, 0);
    EXPECT_TRUE(popup->cell()->title()->isEqualToString("Actions"_ns));
    openByClick();
    key("\xEF\x9C\x81");  // the first item offered is "One"
    key("\r");
    drain();
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_EQ(popup->indexOfSelectedItem(), 1);
    EXPECT_TRUE(popup->cell()->title()->isEqualToString("Actions"_ns)) << "a pull-down keeps its title";
    EXPECT_FALSE(popup->itemAtIndex(0)->isHidden());
}

TEST_F(PopUpMenuTest, PullDownOpensOnItsPreferredEdge) {
    popup->setPullsDown(true);
    popup->insertItemWithTitle("Actions"_ns, 0);
    NSRect button = window->convertRectToScreen(popup->convertRectToView(popup->bounds(), nullptr));
    // Below (the default): "One" is the first row under the button.
    mScreen->click(NSMakePoint(NSMidX(button), NSMidY(button)));
    mScreen->click(NSMakePoint(NSMidX(button), NSMinY(button) - 10));
    drain();
    EXPECT_EQ(popup->indexOfSelectedItem(), 1);
    // Right of the button, top rows level.
    popup->setPreferredEdge(NSMaxXEdge);
    mScreen->click(NSMakePoint(NSMidX(button), NSMidY(button)));
    mScreen->click(NSMakePoint(NSMaxX(button) + 30, NSMaxY(button) - 30));
    drain();
    EXPECT_EQ(popup->indexOfSelectedItem(), 2);
    EXPECT_EQ(recorder->fired, 2);
}

TEST_F(PopUpMenuTest, ContextMenuOnControlClickWithSubmenu) {
    auto view = makeRef<NSView>(NSMakeRect(180, 20, 100, 100));
    window->contentView()->addSubview(view);
    auto menu = makeRef<NSMenu>("Context"_ns);
    auto first = menu->addItemWithTitle("First"_ns, SEL("fire:"), ""_ns);
    first->setTarget(recorder.get());
    auto more = menu->addItemWithTitle("More"_ns, SEL(), ""_ns);
    auto sub = makeRef<NSMenu>("More"_ns);
    auto deep = sub->addItemWithTitle("Deep"_ns, SEL("other:"), ""_ns);
    deep->setTarget(recorder.get());
    deep->setRepresentedObject("payload"_ns);
    more->setSubmenu(sub);
    view->setMenu(menu);
    EXPECT_EQ(sub->supermenu(), menu.get());
    NSPoint c = KRVirtualScreen::screenCenterOfView(view.get());
    mScreen->mouseDown(c, NSControlKeyMask);
    mScreen->mouseUp(c, NSControlKeyMask);
    key("\xEF\x9C\x81");  // First
    key("\xEF\x9C\x81");  // More
    key("\xEF\x9C\x83");  // Right: opens the submenu on its first item
    EXPECT_EQ(recorder->others, 0);
    key("\r");
    drain();
    EXPECT_EQ(recorder->others, 1);
    EXPECT_EQ(recorder->fired, 0);
    auto *sender = kr_cast<NSMenuItem>(recorder->lastSender.get());
    ASSERT_NE(sender, nullptr);
    EXPECT_TRUE(kr_cast<NSString>(sender->representedObject())->isEqualToString("payload"_ns));
    EXPECT_EQ(windowsOnScreen(), 1u) << "both menu windows closed";
    // The menu opens with its top left corner at the click: the first row is
    // just below and right of it.
    mScreen->mouseDown(c, NSControlKeyMask);
    mScreen->mouseUp(c, NSControlKeyMask);
    mScreen->click(NSMakePoint(c.x + 20, c.y - 10));
    drain();
    EXPECT_EQ(recorder->fired, 1);
}

TEST_F(PopUpMenuTest, HoverOpensASubmenuWhoseItemTheMouseChooses) {
    auto view = makeRef<NSView>(NSMakeRect(180, 20, 100, 100));
    window->contentView()->addSubview(view);
    auto menu = makeRef<NSMenu>();
    menu->addItemWithTitle("First"_ns, SEL("fire:"), ""_ns)->setTarget(recorder.get());
    auto sub = makeRef<NSMenu>();
    sub->addItemWithTitle("Deep"_ns, SEL("other:"), ""_ns)->setTarget(recorder.get());
    menu->addItemWithTitle("More"_ns, SEL(), ""_ns)->setSubmenu(sub);
    view->setMenu(menu);
    NSPoint c = KRVirtualScreen::screenCenterOfView(view.get());
    mScreen->mouseDown(c, NSControlKeyMask);
    mScreen->mouseUp(c, NSControlKeyMask);
    // Steps run while the menu waits for events: the second row (20 high)
    // opens the submenu beside it, whose first row is then clicked.
    mScreen->script([&] {
        mScreen->mouseMove(NSMakePoint(c.x + 20, c.y - 30));
        return true;
    });
    mScreen->script([&] {
        if (windowsOnScreen() < 3) return false;
        NSRect subFrame = mScreen->orderedWindows().back()->frame();
        EXPECT_EQ(NSMaxY(subFrame), c.y - 20) << "level with its item";
        mScreen->click(NSMakePoint(subFrame.origin.x + 10, NSMaxY(subFrame) - 10));
        return true;
    });
    drain();
    EXPECT_EQ(recorder->others, 1);
    EXPECT_EQ(recorder->fired, 0);
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    EXPECT_EQ(windowsOnScreen(), 1u);
}

TEST_F(PopUpMenuTest, ContextMenuActionThatDropsTheMenuAndItsView) {
    auto view = makeRef<NSView>(NSMakeRect(180, 20, 100, 100));
    window->contentView()->addSubview(view);
    auto menu = makeRef<NSMenu>();
    menu->addItemWithTitle("Drop"_ns, SEL("fire:"), ""_ns)->setTarget(recorder.get());
    view->setMenu(menu);
    NSView *raw = view.get();
    recorder->onFire = [&] {
        raw->setMenu(nullptr);
        raw->removeFromSuperview();
        view = nullptr;
        menu = nullptr;
    };
    NSPoint c = KRVirtualScreen::screenCenterOfView(raw);
    mScreen->mouseDown(c, NSControlKeyMask);
    mScreen->mouseUp(c, NSControlKeyMask);
    key("\xEF\x9C\x81");
    key("\r");
    drain();
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_EQ(windowsOnScreen(), 1u);
}

namespace {
// Offers its menu over its left half only and counts the clicks it gets.
class HalfMenuView : public NSView {
public:
    using NSView::NSView;
    Ref<NSMenu> leftMenu;
    int clicks = 0;
    NSMenu *menuForEvent(NSEvent *event) override {
        NSPoint p = convertPoint(event->locationInWindow(), nullptr);
        return p.x < NSMidX(bounds()) ? leftMenu.get() : nullptr;
    }
    void mouseDown(NSEvent *) override { ++clicks; }
};
}  // namespace

TEST_F(PopUpMenuTest, MenuForEventDecidesWhereAContextMenuOpens) {
    auto view = makeRef<HalfMenuView>(NSMakeRect(180, 20, 100, 100));
    view->leftMenu = makeRef<NSMenu>();
    view->leftMenu->addItemWithTitle("Left"_ns, SEL("fire:"), ""_ns)->setTarget(recorder.get());
    window->contentView()->addSubview(view);
    NSRect r = window->convertRectToScreen(view->convertRectToView(view->bounds(), nullptr));
    NSPoint left{NSMinX(r) + 20, NSMidY(r)}, right{NSMaxX(r) - 20, NSMidY(r)};
    mScreen->mouseDown(right, NSControlKeyMask);
    mScreen->mouseUp(right, NSControlKeyMask);
    drain();
    EXPECT_EQ(view->clicks, 1) << "no menu there: a plain click";
    EXPECT_EQ(windowsOnScreen(), 1u);
    mScreen->mouseDown(left, NSControlKeyMask);
    mScreen->mouseUp(left, NSControlKeyMask);
    key("\xEF\x9C\x81");
    key("\r");
    drain();
    EXPECT_EQ(view->clicks, 1);
    EXPECT_EQ(recorder->fired, 1);
}

TEST_F(PopUpMenuTest, ActionThatReleasesItsWindowAndMenu) {
    auto *raw = popup.get();
    recorder->onFire = [&] {
        raw->removeFromSuperview();
        popup = nullptr;
        window->close();
        window = nullptr;
    };
    openByClick();
    key("\xEF\x9C\x81");
    key("\r");
    drain();
    EXPECT_EQ(recorder->fired, 1);
    EXPECT_EQ(windowsOnScreen(), 0u);
}

TEST_F(PopUpMenuTest, MenuViewRowsAndMenuFromAContextMenuAction) {
    auto view = makeRef<NSMenuView>();
    auto menu = makeRef<NSMenu>();
    menu->addItemWithTitle("A"_ns, SEL(), ""_ns);
    menu->addItem(NSMenuItem::separatorItem());
    menu->addItemWithTitle("B"_ns, SEL(), ""_ns);
    view->setMenu(menu);
    EXPECT_EQ(view->rectOfItemAtIndex(0).size.height, 20);
    EXPECT_EQ(view->rectOfItemAtIndex(2).origin.y, 28) << "a row of 20, a separator of 8";
    EXPECT_EQ(view->indexOfItemAtPoint(NSMakePoint(5, 30)), 2);
    EXPECT_EQ(view->indexOfItemAtPoint(NSMakePoint(5, 60)), -1);
}

// A pop-up of a modal window: its menu's window takes the clicks that
// choose, though it is not the modal window.
TEST_F(PopUpMenuTest, APopUpOfAModalWindowChoosesByClicksInItsMenu) {
    const NSPoint c = centre();
    NSInteger chosenWhileModal = -1;
    mScreen->script([&] {
        openByClick();
        return true;
    }, "open the menu");
    mScreen->script([&] {
        mScreen->click(NSMakePoint(c.x, c.y - 20));
        return true;
    }, "click its second item");
    mScreen->script([&] {
        chosenWhileModal = popup->indexOfSelectedItem();
        if (windowsOnScreen() > 1) key("\x1b");  // a menu left open goes
        NSApp->stopModal();
        return true;
    }, "end the modal window");
    NSApp->runModalForWindow(window.get());
    EXPECT_TRUE(mScreen->scriptFinished()) << mScreen->scriptFailure();
    EXPECT_EQ(chosenWhileModal, 1);
    EXPECT_EQ(recorder->fired, 1);
}

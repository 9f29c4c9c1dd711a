// Person rows of a pop-up menu on the virtual screen: each row is a
// PersonCompletionMenuView, as tall as the view; keys and clicks choose a
// person (a release over a row ends the menu and sends the item's action
// with the item itself); the highlighted row shows the light pop-up art and
// a thumbnail sits in its polaroid frame, at places worked out by hand from
// the menu's top left corner (300, 600) and rows of 200 x 34.
#include "People/completion/PersonCompletionMenuView.h"
#include "tests/People/PeopleTestSupport.h"

#include "platform/AppKit/KRMenuItemViews.h"
#include "platform/AppKit/NSMenuView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"
#include "tests/ui/hud/HUDTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

namespace {

class Chooser : public NSObject {
    KR_DECLARE_CLASS(Chooser, NSObject)
public:
    void choose(const id &sender) {
        ++chosen;
        sender_ = sender;
        if (onChoose) onChoose();
    }
    std::function<void()> onChoose;
    int chosen = 0;
    id sender_;
};
KR_DEFINE_CLASS(Chooser, NSObject)
KR_METHODS(Chooser) { cls.addMethod("choose:", &Chooser::choose); }

Ref<PersonCompletionItem> person(const char *name, int32_t faceKey) {
    auto item = makeRef<PersonCompletionItem>();
    item->initWithName(NSString::stringWithUTF8String(name), faceKey);
    return item;
}

std::string utf8(const Ref<NSString> &s) { return s ? s->UTF8String() : std::string("(nil)"); }

class PersonCompletionMenuViewTest : public hudtest::ScreenTest {
protected:
    void SetUp() override {
        ScreenTest::SetUp();
        setenv("KR_RESOURCES_DIR", KR_SOURCE_DIR "/resources", 1);
        // The window the keys go to while the menu is tracked.
        window = makeRef<NSWindow>(NSMakeRect(700, 100, 300, 200), NSTitledWindowMask, NSBackingStoreBuffered, false);
        window->setReleasedWhenClosed(false);
        window->makeKeyAndOrderFront(nullptr);
        chooser = makeRef<Chooser>();
        menu = makeRef<NSMenu>("People"_ns);
        menu->setAutoenablesItems(false);
        const char *names[] = {"Anna", "Bert", "Cleo"};
        for (int i = 0; i < 3; ++i) {
            Ref<NSMenuItem> item = menu->addItemWithTitle(NSString::stringWithUTF8String(names[i]), SEL("choose:"),
                                                          ""_ns);
            item->setTarget(chooser.get());
            item->setRepresentedObject(id(person(names[i], 10 + i)));
            views[i] = makeRef<PersonCompletionMenuView>(NSMakeRect(0, 0, 200, 34));
            KRMenuItemViews::setView(item.get(), views[i]);
        }
    }
    void TearDown() override {
        menu = nullptr;
        if (window) window->close();
        window = nullptr;
        ScreenTest::TearDown();
    }
    // Tracks the menu with its top left corner at (300, 600) while the
    // script runs; the tracking is ended after 5 s whatever happens.
    bool popUp() {
        Ref<NSMenu> held = menu;
        Ref<NSTimer> deadline = NSTimer::timerWithTimeInterval(5, false, [held](NSTimer *) {
            KRMenuItemViews::cancelTracking(held.get());
            screen()->mouseMove(NSMakePoint(10, 10));
        });
        NSRunLoop::mainRunLoop()->addTimer(deadline.get(), NSRunLoopCommonModes);
        const bool chose = menu->popUpMenuPositioningItem(nullptr, NSMakePoint(300, 600), nullptr);
        deadline->invalidate();
        EXPECT_TRUE(screen()->scriptFinished()) << screen()->scriptFailure();
        return chose;
    }
    void waitForMenu() {
        screen()->script([] { return KRVirtualScreen::current()->orderedWindows().size() == 2; }, "menu shown");
    }
    Ref<NSWindow> window;
    Ref<Chooser> chooser;
    Ref<NSMenu> menu;
    Ref<PersonCompletionMenuView> views[3];
};

}  // namespace

TEST_F(PersonCompletionMenuViewTest, ViewRowsAreAsTallAsTheirViews) {
    auto view = makeRef<NSMenuView>();
    Ref<NSMenuItem> plain = menu->addItemWithTitle("Other"_ns, SEL("choose:"), ""_ns);
    view->setMenu(menu);
    // Three rows of 34, then a plain row of 20; the menu as wide as the views.
    EXPECT_TRUE(hudtest::sameRect(view->rectOfItemAtIndex(1), NSMakeRect(0, 34, 200, 34)));
    EXPECT_TRUE(hudtest::sameRect(view->rectOfItemAtIndex(3), NSMakeRect(0, 102, 200, 20)));
    EXPECT_DOUBLE_EQ(view->menuSize().height, 122);
    EXPECT_DOUBLE_EQ(view->menuSize().width, 200);
    EXPECT_EQ(view->indexOfItemAtPoint(NSMakePoint(100, 80)), 2);
    // Each view fills its row inside the menu view and knows its item.
    EXPECT_EQ(views[2]->superview(), view.get());
    EXPECT_TRUE(hudtest::sameRect(views[2]->frame(), NSMakeRect(0, 68, 200, 34)));
    EXPECT_EQ(KRMenuItemViews::enclosingMenuItem(views[1].get()), menu->itemAtIndex(1));
    EXPECT_EQ(KRMenuItemViews::enclosingMenuItem(view.get()), nullptr);
    // A view given to another item leaves the first.
    KRMenuItemViews::setView(plain.get(), views[0]);
    EXPECT_EQ(KRMenuItemViews::view(menu->itemAtIndex(0)), nullptr);
    EXPECT_EQ(KRMenuItemViews::enclosingMenuItem(views[0].get()), plain.get());
}

TEST_F(PersonCompletionMenuViewTest, DownDownReturnChoosesTheSecondPerson) {
    waitForMenu();
    screen()->scriptKey("\xEF\x9C\x81");  // Down arrow (U+F701)
    screen()->scriptKey("\xEF\x9C\x81");
    screen()->scriptKey("\r", KRKeyCodeReturn);
    EXPECT_TRUE(popUp());
    EXPECT_EQ(chooser->chosen, 1);
    EXPECT_EQ(chooser->sender_.get(), menu->itemAtIndex(1));
    EXPECT_EQ(screen()->orderedWindows().size(), 1u) << "the menu window is gone";
}

TEST_F(PersonCompletionMenuViewTest, AClickOnARowEndsTheMenuAndSendsItsItem) {
    waitForMenu();
    // Row 2 lies between y 498 and 532.
    screen()->script([] {
        KRVirtualScreen::current()->mouseMove(NSMakePoint(400, 515));
        KRVirtualScreen::current()->mouseDown(NSMakePoint(400, 515));
        KRVirtualScreen::current()->mouseUp(NSMakePoint(400, 515));
        return true;
    }, "click");
    EXPECT_FALSE(popUp()) << "the view sent the action itself";
    EXPECT_EQ(chooser->chosen, 1);
    EXPECT_EQ(chooser->sender_.get(), menu->itemAtIndex(2));
    EXPECT_EQ(screen()->orderedWindows().size(), 1u);
    // Escape chooses nothing.
    waitForMenu();
    screen()->scriptKey("\x1b", KRKeyCodeEscape);
    EXPECT_FALSE(popUp());
    EXPECT_EQ(chooser->chosen, 1);
}

TEST_F(PersonCompletionMenuViewTest, TheHighlightedRowAndTheThumbnailOnScreen) {
    // The third row shows a red thumbnail with neither name nor address.
    auto face = makeRef<PersonCompletionItem>();
    face->initWithName(""_ns, ""_ns, 0);
    CGImageRef red = peopletest::redImage();
    face->setImage(red);
    CGImageRelease(red);
    auto cell = makeRef<PersonCompletionMenuCell>(""_ns);
    cell->setObjectValue(id(face));
    cell->setLightBackground(true);
    cell->setFlipped(false);
    views[2]->setCell(cell);

    hudtest::Pixel lit{}, plain{}, faceCentre{}, frameOnly{}, beside{};
    waitForMenu();
    screen()->scriptKey("\xEF\x9C\x81");
    screen()->script([&] {
        lit = hudtest::screenPixel(490, 583);    // row 0, right of its text
        plain = hudtest::screenPixel(490, 549);  // row 1
        // Row 2 from y 498: Q = (9, 1, 32, 32), the face in x 312..336,
        // y 503..527; the polaroid (white at 0.25) in x 308..340, y 499..531.
        faceCentre = hudtest::screenPixel(324, 515);
        frameOnly = hudtest::screenPixel(338, 515);
        beside = hudtest::screenPixel(345, 515);
        return true;
    }, "look");
    screen()->scriptKey("\x1b", KRKeyCodeEscape);
    EXPECT_FALSE(popUp());
    auto near = [](hudtest::Pixel p, int r, int g, int b) {
        return std::abs(p.r - r) <= 1 && std::abs(p.g - g) <= 1 && std::abs(p.b - b) <= 1;
    };
    EXPECT_TRUE(near(lit, 51, 89, 204)) << lit.r << "," << lit.g << "," << lit.b;
    EXPECT_TRUE(near(plain, 247, 247, 247)) << plain.r << "," << plain.g << "," << plain.b;
    EXPECT_TRUE(near(faceCentre, 255, 64, 64)) << faceCentre.r << "," << faceCentre.g << "," << faceCentre.b;
    EXPECT_TRUE(near(frameOnly, 249, 249, 249)) << frameOnly.r << "," << frameOnly.g << "," << frameOnly.b;
    EXPECT_TRUE(near(beside, 247, 247, 247)) << beside.r << "," << beside.g << "," << beside.b;

    // The first row made its own cell from its person on the light look.
    ASSERT_TRUE(views[0]->cell());
    auto *made = kr_cast<PersonCompletionItem>(views[0]->cell()->objectValue().get());
    ASSERT_TRUE(made);
    EXPECT_EQ(utf8(made->name()), "Anna");
    EXPECT_EQ(made->faceKey(), 10);
    EXPECT_EQ(made->itemType(), 0);
    EXPECT_TRUE(views[0]->cell()->lightBackground());
    EXPECT_FALSE(views[0]->cell()->flipped());
    EXPECT_EQ(views[2]->cell(), cell.get()) << "a cell that is set is kept";
}

TEST_F(PersonCompletionMenuViewTest, ACopyIsANewEmptyView) {
    views[0]->setCell(makeRef<PersonCompletionMenuCell>(""_ns));
    Ref<PersonCompletionMenuView> copy = kr_cast<PersonCompletionMenuView>(views[0]->copyWithZone(nullptr));
    ASSERT_TRUE(copy);
    EXPECT_NE(copy.get(), views[0].get());
    EXPECT_EQ(copy->cell(), nullptr);
    EXPECT_EQ(copy->db(), nullptr);
    // Outside a menu the view draws nothing and a release sends nothing.
    copy->mouseUp(nullptr);
    EXPECT_EQ(chooser->chosen, 0);
}

// The action of a row takes the row's item and view away while the menu
// still tracks: the menu ends and nothing of the gone row is used.
TEST_F(PersonCompletionMenuViewTest, AnActionThatRemovesItsOwnRow) {
    NSMenu *tracked = menu.get();
    chooser->onChoose = [this, tracked] {
        NSMenuItem *item = tracked->itemAtIndex(1);
        KRMenuItemViews::setView(item, nullptr);
        tracked->removeItem(item);
        views[1] = nullptr;
    };
    waitForMenu();
    // Row 1 lies between y 532 and 566.
    screen()->script([] {
        KRVirtualScreen::current()->mouseMove(NSMakePoint(400, 549));
        KRVirtualScreen::current()->mouseDown(NSMakePoint(400, 549));
        KRVirtualScreen::current()->mouseUp(NSMakePoint(400, 549));
        return true;
    }, "click");
    EXPECT_FALSE(popUp());
    EXPECT_EQ(chooser->chosen, 1);
    EXPECT_EQ(menu->numberOfItems(), 2);
    EXPECT_EQ(screen()->orderedWindows().size(), 1u);
    EXPECT_EQ(kr_cast<PersonCompletionItem>(menu->itemAtIndex(1)->representedObject().get())->faceKey(), 12);
}

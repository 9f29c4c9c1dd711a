// The full-screen strip's scroll view: its settings pull-down, the location
// and rows menus with their checked items, what choosing posts and stores,
// and the pull-down staying the last subview.
#include "ui/controls/ThumbScrollView.h"

#include "ControlsSharedFixture.h"

#include "platform/AppKit/NSMenu.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"

#include <string>
#include <vector>

using namespace controlsshared;

namespace {
class Listener : public NSObject {
    KR_DECLARE_CLASS(Listener, NSObject)
public:
    Listener() = default;
    std::vector<std::string> names;
    std::vector<int> values;
    void heard(NSNotification *n) {
        names.push_back(n->name()->UTF8String());
        auto info = n->userInfo();
        id value = info ? info->objectForKey(id(NSSTR(names.back() == "MoveThumbViewNotification" ? "ThumbViewLocationKey"
                                                                                                   : "ThumbViewRowsKey")))
                        : id();
        auto *number = kr_cast<NSNumber>(value.get());
        values.push_back(number ? number->intValue() : -1);
    }
};
KR_DEFINE_CLASS(Listener, NSObject)
KR_METHODS(Listener) { cls.addMethod("heard:", &Listener::heard); }

NSInteger checkedTag(NSMenu *menu) {
    NSInteger tag = -1, count = 0;
    for (NSInteger i = 0; i < menu->numberOfItems(); ++i)
        if (menu->itemAtIndex(i)->state() == 1) tag = menu->itemAtIndex(i)->tag(), ++count;
    return count == 1 ? tag : -1;
}
}  // namespace

using ThumbScrollViewTest = ControlsTest;

TEST_F(ThumbScrollViewTest, StoredLocationsAndRowsCheckTheirItems) {
    struct Case { NSInteger stored, location, rows; } cases[] = {
        {0, 1, 1}, {1, 1, 1}, {2, 2, 2}, {3, 3, 3}, {4, 1, 4}, {7, 1, 1}, {-1, 1, 1},
    };
    auto defaults = NSUserDefaults::standardUserDefaults();
    for (const auto &c : cases) {
        defaults->setInteger(c.stored, NSSTR("FullScreenThumbLocation"));
        defaults->setInteger(c.stored, NSSTR("FullScreenThumbRows"));
        auto view = makeRef<ThumbScrollView>(NSMakeRect(0, 0, 600, 97));
        EXPECT_EQ(checkedTag(view->makeLocationMenu().get()), c.location) << c.stored;
        EXPECT_EQ(checkedTag(view->makeRowMenu().get()), c.rows) << c.stored;
    }
}

TEST_F(ThumbScrollViewTest, ThePullDownHoldsTheSettingsInOrder) {
    auto view = makeRef<ThumbScrollView>(NSMakeRect(0, 0, 600, 97));
    NSPopUpButton *button = view->makeSettingsPopUpButton();
    ASSERT_TRUE(button);
    EXPECT_EQ(view->makeSettingsPopUpButton(), button) << "made once";
    EXPECT_EQ(view->settingsPopUpButton(), button);
    EXPECT_TRUE(button->pullsDown());
    EXPECT_FALSE(button->acceptsFirstResponder());
    EXPECT_EQ(button->target(), static_cast<NSObject *>(view.get()));
    EXPECT_EQ(button->action(), SEL("settingsPopUpAction:"));
    ASSERT_EQ(button->numberOfItems(), 6);
    EXPECT_EQ(std::string(button->itemAtIndex(3)->title()->UTF8String()), "Rows");
    EXPECT_EQ(button->itemAtIndex(1)->submenu()->numberOfItems(), 0) << "no library, no albums";
    EXPECT_EQ(std::string(button->itemAtIndex(1)->submenu()->title()->UTF8String()), "-----");
    EXPECT_EQ(button->itemAtIndex(2)->submenu()->numberOfItems(), 3);
    EXPECT_EQ(button->itemAtIndex(3)->submenu()->numberOfItems(), 4);
    EXPECT_EQ(button->itemAtIndex(4)->action(), SEL("toggleThumbView:"));
    EXPECT_EQ(button->itemAtIndex(4)->target(), nullptr) << "sent to the first responder";
    EXPECT_EQ(button->itemAtIndex(4)->tag(), 1);
    EXPECT_EQ(button->itemAtIndex(5)->action(), SEL("toggleToolbar:"));
    EXPECT_EQ(button->itemAtIndex(5)->tag(), 2);
    EXPECT_GT(view->popupWidth(), 1) << "sized to fit";
    view->setRowsColumnsMenuItemTitle(NSSTR("Columns"));
    EXPECT_EQ(std::string(button->itemAtIndex(3)->title()->UTF8String()), "Columns");
}

TEST_F(ThumbScrollViewTest, ChoosingALocationOrRowsStoresAndPostsOnlyOnChange) {
    auto view = makeRef<ThumbScrollView>(NSMakeRect(0, 0, 600, 97));
    NSPopUpButton *button = view->makeSettingsPopUpButton();
    auto listener = makeRef<Listener>();
    auto center = NSNotificationCenter::defaultCenter();
    center->addObserver(listener.get(), SEL("heard:"), NSSTR("MoveThumbViewNotification"), view.get());
    center->addObserver(listener.get(), SEL("heard:"), NSSTR("ThumbViewSetRowsNotification"), view.get());
    NSMenu *locations = button->itemAtIndex(2)->submenu();
    NSMenu *rows = button->itemAtIndex(3)->submenu();
    view->locationPopUpAction(id(locations->itemAtIndex(0)));  // top is already on
    EXPECT_TRUE(listener->names.empty());
    view->locationPopUpAction(id(locations->itemAtIndex(2)));
    view->rowsPopUpAction(id(rows->itemAtIndex(3)));
    view->rowsPopUpAction(id(rows->itemAtIndex(3)));  // again: nothing
    std::vector<std::string> names = {"MoveThumbViewNotification", "ThumbViewSetRowsNotification"};
    EXPECT_EQ(listener->names, names);
    EXPECT_EQ(listener->values, (std::vector<int>{3, 4}));
    auto defaults = NSUserDefaults::standardUserDefaults();
    EXPECT_EQ(defaults->integerForKey(NSSTR("FullScreenThumbLocation")), 3);
    EXPECT_EQ(defaults->integerForKey(NSSTR("FullScreenThumbRows")), 4);
    EXPECT_EQ(checkedTag(locations), 3);
    EXPECT_EQ(checkedTag(rows), 4);
    view->albumPopUpAction(id(locations->itemAtIndex(0)));  // no album, no library: nothing
    center->removeObserver(listener.get());
}

TEST_F(ThumbScrollViewTest, ThePullDownStaysTheLastSubview) {
    auto view = makeRef<ThumbScrollView>(NSMakeRect(0, 0, 600, 97));
    view->setHasHorizontalScroller(true);
    Ref<NSPopUpButton> button(view->makeSettingsPopUpButton());
    view->addSubview(button);
    auto other = makeRef<NSView>(NSMakeRect(0, 0, 10, 10));
    view->addSubview(other);
    ASSERT_GE(view->subviews()->count(), 2u);
    EXPECT_EQ(view->subviews()->lastObject().get(), static_cast<NSObject *>(button.get()));
    EXPECT_EQ(other->superview(), view.get());
}

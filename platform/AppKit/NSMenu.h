// NSMenu and NSMenuItem: menus as the application's key-equivalent table and
// as pop-up and context menus.
// The kit draws no menu bar; the application's main menu takes the
// command-key presses that no window took (NSApplication::sendEvent), and
// performKeyEquivalent finds the item whose key equivalent and modifiers the
// key press carries and sends its action.
//
// Pop-up and context menus show in a window of their own (NSMenuView) and are
// tracked until an item is chosen or the menu is dismissed: the mouse
// highlights the item under it and a release on an enabled item chooses it (a
// click that opens the menu and is released at once leaves it open); Up and
// Down move the highlight over the enabled items, Right opens a submenu and
// Left closes it, Return or Space chooses, Escape dismisses, and typed
// letters select the first item whose title starts with them.
//
// Auto-enabling: before a menu opens (and before a key equivalent is looked
// up), update() asks, for every item with an action, the object that would
// take the action: none disables the item; one adopting NSMenuValidation
// answers validateMenuItem, one adopting NSUserInterfaceValidations answers
// validateUserInterfaceItem, any other enables it. An item disabled with
// setEnabled stays disabled whatever the validation answers.
#pragma once

#include "platform/AppKit/NSResponder.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSImage.h"

class NSEvent;
class NSMenu;
class NSMenuItem;
class NSView;

// Adopted by objects that enable the menu items whose actions they take.
class NSMenuValidation {
public:
    virtual ~NSMenuValidation() = default;
    virtual bool validateMenuItem(NSMenuItem *item) = 0;
};

class NSMenuItem : public NSObject, public NSValidatedUserInterfaceItem {
    KR_DECLARE_CLASS(NSMenuItem, NSObject)
public:
    NSMenuItem() = default;
    NSMenuItem(const Ref<NSString> &title, SEL action, const Ref<NSString> &keyEquivalent);
    static Ref<NSMenuItem> separatorItem();

    Ref<NSString> title() const { return mTitle; }
    void setTitle(const Ref<NSString> &title) { mTitle = title; }
    SEL action() const override { return mAction; }
    void setAction(SEL action) { mAction = action; }
    // Not retained; nil sends the action along the responder chain.
    NSObject *target() const { return mTarget.get(); }
    void setTarget(NSObject *target) { mTarget = target; }
    Ref<NSString> keyEquivalent() const { return mKeyEquivalent; }
    void setKeyEquivalent(const Ref<NSString> &key) { mKeyEquivalent = key; }
    // Command unless set otherwise; an upper-case letter adds Shift.
    unsigned long keyEquivalentModifierMask() const { return mModifierMask; }
    void setKeyEquivalentModifierMask(unsigned long mask) { mModifierMask = mask; }
    NSInteger tag() const override { return mTag; }
    void setTag(NSInteger tag) { mTag = tag; }
    // Enabled when set so and, in an auto-enabling menu, validated.
    bool isEnabled() const { return mEnabled && mValidated; }
    void setEnabled(bool enabled) { mEnabled = enabled; }
    bool isSeparatorItem() const { return mSeparator; }
    NSMenu *submenu() const { return mSubmenu.get(); }
    void setSubmenu(const Ref<NSMenu> &submenu);
    NSMenu *menu() const { return mMenu; }
    bool hasSubmenu() const { return mSubmenu.get() != nullptr; }
    // NSOnState shows a check mark, NSMixedState a dash.
    NSInteger state() const { return mState; }
    void setState(NSInteger state) { mState = state; }
    Ref<NSImage> image() const { return mImage; }
    void setImage(const Ref<NSImage> &image) { mImage = image; }
    id representedObject() const { return mRepresentedObject; }
    void setRepresentedObject(const id &object) { mRepresentedObject = object; }
    bool isHidden() const { return mHidden; }
    void setHidden(bool flag) { mHidden = flag; }

    // Whether the key press is this item's key equivalent.
    bool matchesKeyEquivalent(const NSEvent *event) const;

    // A copy holding the same values and a copy of the submenu, in no menu.
    id copyWithZone(void *zone) const override;
    // Named hook: marks what of the item changed (bits; 65535 everything)
    // and tells its menu (NSMenu::itemChanged). A view showing the menu
    // measures the item again and clears the marks.
    void _setChangedFlags(unsigned flags);
    unsigned changedFlags() const { return mChangedFlags; }
    void clearChangedFlags() { mChangedFlags = 0; }

private:
    friend class NSMenu;
    Ref<NSString> mTitle = ""_ns;
    SEL mAction;
    KRWeak<NSObject> mTarget;
    Ref<NSString> mKeyEquivalent = ""_ns;
    unsigned long mModifierMask = 1UL << 20;  // NSCommandKeyMask
    NSInteger mTag = 0;
    bool mEnabled = true;
    bool mSeparator = false;
    Ref<NSMenu> mSubmenu;
    NSMenu *mMenu = nullptr;  // the menu holding the item
    NSInteger mState = 0;
    Ref<NSImage> mImage;
    id mRepresentedObject;
    bool mHidden = false;
    bool mValidated = true;  // the last validation's answer
    unsigned mChangedFlags = 0;
};

// Posted by NSMenu::itemChanged with the menu as object and the item's index
// under NSMenuItemIndex.
inline constexpr NSStringConstant NSMenuDidChangeItemNotification{"NSMenuDidChangeItemNotification"};
inline constexpr NSStringConstant NSMenuItemIndexKey{"NSMenuItemIndex"};

class NSMenu : public NSObject {
    KR_DECLARE_CLASS(NSMenu, NSObject)
public:
    NSMenu() = default;
    explicit NSMenu(const Ref<NSString> &title) : mTitle(title) {}

    Ref<NSString> title() const { return mTitle; }
    void addItem(const Ref<NSMenuItem> &item);
    Ref<NSMenuItem> addItemWithTitle(const Ref<NSString> &title, SEL action, const Ref<NSString> &keyEquivalent);
    void insertItem(const Ref<NSMenuItem> &item, NSInteger index);
    void removeItem(NSMenuItem *item);
    Ref<NSArray> itemArray() const;
    NSInteger numberOfItems() const { return static_cast<NSInteger>(mItems.size()); }
    NSMenuItem *itemAtIndex(NSInteger index) const;
    NSInteger indexOfItem(const NSMenuItem *item) const;  // -1 when absent
    NSMenuItem *itemWithTag(NSInteger tag) const;
    NSMenuItem *itemWithTitle(const Ref<NSString> &title) const;
    NSInteger indexOfItemWithTag(NSInteger tag) const;
    NSInteger indexOfItemWithTitle(const Ref<NSString> &title) const;
    NSInteger indexOfItemWithRepresentedObject(const id &object) const;
    void removeItemAtIndex(NSInteger index);
    void removeAllItems();
    // The menu whose item holds this one as its submenu (nil at the top).
    NSMenu *supermenu() const { return mSupermenu; }

    bool autoenablesItems() const { return mAutoenablesItems; }
    // Turning it off leaves each item's enabled flag alone in charge.
    void setAutoenablesItems(bool flag);
    // Enables the items by validation (see above); nothing without auto-enabling.
    void update();
    Ref<NSFont> font() const;
    void setFont(const Ref<NSFont> &font) { mFont = font; }
    // The item highlighted while the menu is tracked (nil otherwise).
    NSMenuItem *highlightedItem() const { return mHighlighted.get(); }
    void setHighlightedItem(NSMenuItem *item) { mHighlighted = item; }

    // Shows the menu with `item` (nil: the first item) at `location` (the
    // view's coordinates, nil view: the screen's; the item's top left corner
    // goes there) and tracks it. YES when an item was chosen; its action has
    // then been sent.
    bool popUpMenuPositioningItem(NSMenuItem *item, NSPoint location, NSView *view);
    // Shows the menu at the event's location (its top left corner there) and
    // tracks it, taking the events that follow the event.
    static void popUpContextMenu(NSMenu *menu, NSEvent *event, NSView *view);
    // Tracks the menu shown with its top left corner at a screen point and
    // answers the item chosen (its action not yet sent), or nil when the menu
    // was dismissed. `initial` is highlighted first; `event` is the event
    // that opened it (a mouse-down whose button is still held, or nil).
    NSMenuItem *trackAtScreenPoint(NSPoint topLeft, NSMenuItem *initial, NSEvent *event, CGFloat minimumWidth = 0);

    // Finds the enabled item (in this menu or its submenus) whose key
    // equivalent the key press is, and sends its action; YES when an item
    // took the press.
    bool performKeyEquivalent(NSEvent *event);
    // Sends the item's action to its target (nil: along the responder chain).
    void performActionForItemAtIndex(NSInteger index);

    // Sends the chosen item's action with the item as sender.
    void sendActionOfItem(NSMenuItem *item);
    // Tells the menu's views that an item of the menu changed (posts
    // NSMenuDidChangeItemNotification); nothing for an item of another menu.
    void itemChanged(NSMenuItem *item);

    // A copy with copies of the items (see NSMenuItem::copyWithZone).
    id copyWithZone(void *zone) const override;

    // The menu bar (the kit draws none): hidden, the system UI mode hides it
    // with everything else, shown it goes back to the normal mode.
    static bool menuBarVisible();
    static void setMenuBarVisible(bool visible);

private:
    Ref<NSString> mTitle = ""_ns;
    std::vector<Ref<NSMenuItem>> mItems;
    NSMenu *mSupermenu = nullptr;
    bool mAutoenablesItems = true;
    Ref<NSFont> mFont;
    KRWeak<NSMenuItem> mHighlighted;
    friend class NSMenuItem;
};



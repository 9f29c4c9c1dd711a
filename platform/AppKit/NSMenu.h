// NSMenu and NSMenuItem: menus as the application's key-equivalent table.
// The kit draws no menu bar; a menu matters here for what its items do: the
// application's main menu takes the command-key presses that no window took
// (NSApplication::sendEvent), and performKeyEquivalent finds the item whose
// key equivalent and modifiers the key press carries and sends its action.
#pragma once

#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"

class NSEvent;
class NSMenu;

class NSMenuItem : public NSObject {
    KR_DECLARE_CLASS(NSMenuItem, NSObject)
public:
    NSMenuItem() = default;
    NSMenuItem(const Ref<NSString> &title, SEL action, const Ref<NSString> &keyEquivalent);
    static Ref<NSMenuItem> separatorItem();

    Ref<NSString> title() const { return mTitle; }
    void setTitle(const Ref<NSString> &title) { mTitle = title; }
    SEL action() const { return mAction; }
    void setAction(SEL action) { mAction = action; }
    // Not retained; nil sends the action along the responder chain.
    NSObject *target() const { return mTarget.get(); }
    void setTarget(NSObject *target) { mTarget = target; }
    Ref<NSString> keyEquivalent() const { return mKeyEquivalent; }
    void setKeyEquivalent(const Ref<NSString> &key) { mKeyEquivalent = key; }
    // Command unless set otherwise; an upper-case letter adds Shift.
    unsigned long keyEquivalentModifierMask() const { return mModifierMask; }
    void setKeyEquivalentModifierMask(unsigned long mask) { mModifierMask = mask; }
    NSInteger tag() const { return mTag; }
    void setTag(NSInteger tag) { mTag = tag; }
    bool isEnabled() const { return mEnabled; }
    void setEnabled(bool enabled) { mEnabled = enabled; }
    // The check mark: NSOnState (1), NSOffState (0) or NSMixedState (-1).
    NSInteger state() const { return mState; }
    void setState(NSInteger state) { mState = state; }
    id representedObject() const { return mRepresentedObject; }
    void setRepresentedObject(const id &object) { mRepresentedObject = object; }
    bool isSeparatorItem() const { return mSeparator; }
    NSMenu *submenu() const { return mSubmenu.get(); }
    void setSubmenu(const Ref<NSMenu> &submenu);
    NSMenu *menu() const { return mMenu; }

    // Whether the key press is this item's key equivalent.
    bool matchesKeyEquivalent(const NSEvent *event) const;

private:
    friend class NSMenu;
    Ref<NSString> mTitle = ""_ns;
    SEL mAction;
    KRWeak<NSObject> mTarget;
    Ref<NSString> mKeyEquivalent = ""_ns;
    unsigned long mModifierMask = 1UL << 20;  // NSCommandKeyMask
    NSInteger mTag = 0;
    bool mEnabled = true;
    NSInteger mState = 0;
    id mRepresentedObject;
    bool mSeparator = false;
    Ref<NSMenu> mSubmenu;
    NSMenu *mMenu = nullptr;  // the menu holding the item
};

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

    // Finds the enabled item (in this menu or its submenus) whose key
    // equivalent the key press is, and sends its action; YES when an item
    // took the press.
    bool performKeyEquivalent(NSEvent *event);
    // Sends the item's action to its target (nil: along the responder chain).
    void performActionForItemAtIndex(NSInteger index);

private:
    Ref<NSString> mTitle = ""_ns;
    std::vector<Ref<NSMenuItem>> mItems;
};

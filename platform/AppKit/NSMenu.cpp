#include "platform/AppKit/NSMenu.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenuView.h"
#include "platform/AppKit/NSView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>

KR_DEFINE_CLASS(NSMenuItem, NSObject)
KR_DEFINE_CLASS(NSMenu, NSObject)

namespace {
constexpr unsigned long kComparedModifiers = NSShiftKeyMask | NSControlKeyMask | NSAlternateKeyMask | NSCommandKeyMask;

bool isLetter(unichar c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
unichar lower(unichar c) { return (c >= 'A' && c <= 'Z') ? static_cast<unichar>(c - 'A' + 'a') : c; }
}  // namespace

// -- NSMenuItem --------------------------------------------------------------------------------

NSMenuItem::NSMenuItem(const Ref<NSString> &title, SEL action, const Ref<NSString> &keyEquivalent)
    : mTitle(title ? title : ""_ns), mAction(action), mKeyEquivalent(keyEquivalent ? keyEquivalent : ""_ns) {}

Ref<NSMenuItem> NSMenuItem::separatorItem() {
    auto item = makeRef<NSMenuItem>();
    item->mSeparator = true;
    item->mEnabled = false;
    return item;
}

void NSMenuItem::setSubmenu(const Ref<NSMenu> &submenu) {
    if (mSubmenu) mSubmenu->mSupermenu = nullptr;
    mSubmenu = submenu;
    if (mSubmenu) mSubmenu->mSupermenu = mMenu;
}

bool NSMenuItem::matchesKeyEquivalent(const NSEvent *event) const {
    if (!event || event->type() != NSKeyDown || mSeparator || mKeyEquivalent->length() != 1) return false;
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    if (!chars || chars->length() != 1) return false;
    const unichar key = mKeyEquivalent->characterAtIndex(0), typed = chars->characterAtIndex(0);
    unsigned long wanted = mModifierMask & kComparedModifiers;
    unsigned long held = event->modifierFlags() & kComparedModifiers;
    if (isLetter(key)) {
        // The letter's case carries Shift.
        if (key >= 'A' && key <= 'Z') wanted |= NSShiftKeyMask;
        return lower(key) == lower(typed) && wanted == held;
    }
    // Other characters are typed with or without Shift as the keyboard needs.
    return key == typed && (wanted & ~NSShiftKeyMask) == (held & ~NSShiftKeyMask);
}

id NSMenuItem::copyWithZone(void *) const {
    auto copy = makeRef<NSMenuItem>(mTitle, mAction, mKeyEquivalent);
    copy->mTarget = mTarget.get();
    copy->mModifierMask = mModifierMask;
    copy->mTag = mTag;
    copy->mEnabled = mEnabled;
    copy->mSeparator = mSeparator;
    copy->mState = mState;
    copy->mImage = mImage;
    copy->mRepresentedObject = mRepresentedObject;
    copy->mHidden = mHidden;
    copy->mValidated = mValidated;
    copy->mChangedFlags = mChangedFlags;
    if (mSubmenu) copy->setSubmenu(kr_cast<NSMenu>(mSubmenu->copy()));
    return copy;
}

void NSMenuItem::_setChangedFlags(unsigned flags) {
    mChangedFlags |= flags;
    if (mMenu) mMenu->itemChanged(this);
}

// -- NSMenu ------------------------------------------------------------------------------------

namespace {
// The system UI mode the menu bar was hidden from.
int gModeBeforeHiddenMenuBar = 0;
constexpr int kAllHiddenMode = 3;
}  // namespace

bool NSMenu::menuBarVisible() {
    KRWindowServer *server = KRWindowServer::shared();
    return !server || server->systemUIMode() != kAllHiddenMode;
}

void NSMenu::setMenuBarVisible(bool visible) {
    KRWindowServer *server = KRWindowServer::shared();
    if (!server || visible == menuBarVisible()) return;
    if (!visible) gModeBeforeHiddenMenuBar = server->systemUIMode();
    server->setSystemUIMode(visible ? gModeBeforeHiddenMenuBar : kAllHiddenMode, server->systemUIOptions());
}

id NSMenu::copyWithZone(void *) const {
    auto copy = makeRef<NSMenu>(mTitle);
    copy->mAutoenablesItems = mAutoenablesItems;
    copy->mFont = mFont;
    for (const Ref<NSMenuItem> &item : mItems) copy->addItem(kr_cast<NSMenuItem>(item->copy()));
    return copy;
}

void NSMenu::itemChanged(NSMenuItem *item) {
    NSInteger index = indexOfItem(item);
    if (index < 0) return;
    Ref<NSMenu> keep(this);
    NSNotificationCenter::defaultCenter()->postNotificationName(
        NSMenuDidChangeItemNotification, this,
        NSDictionary::dictionaryWithObject(NSNumber::numberWithInteger(index), NSMenuItemIndexKey.str()));
}

void NSMenu::addItem(const Ref<NSMenuItem> &item) { insertItem(item, numberOfItems()); }

Ref<NSMenuItem> NSMenu::addItemWithTitle(const Ref<NSString> &title, SEL action, const Ref<NSString> &keyEquivalent) {
    auto item = makeRef<NSMenuItem>(title, action, keyEquivalent);
    addItem(item);
    return item;
}

void NSMenu::insertItem(const Ref<NSMenuItem> &item, NSInteger index) {
    if (!item || item->mMenu) return;  // an item belongs to one menu
    index = std::clamp<NSInteger>(index, 0, numberOfItems());
    item->mMenu = this;
    if (item->mSubmenu) item->mSubmenu->mSupermenu = this;
    mItems.insert(mItems.begin() + index, item);
}

void NSMenu::removeItem(NSMenuItem *item) {
    NSInteger index = indexOfItem(item);
    if (index < 0) return;
    item->mMenu = nullptr;
    mItems.erase(mItems.begin() + index);
}

Ref<NSArray> NSMenu::itemArray() const {
    auto list = NSMutableArray::array();
    for (auto &item : mItems) list->addObject(item);
    return list;
}

NSMenuItem *NSMenu::itemAtIndex(NSInteger index) const {
    return index >= 0 && index < numberOfItems() ? mItems[static_cast<size_t>(index)].get() : nullptr;
}

NSInteger NSMenu::indexOfItem(const NSMenuItem *item) const {
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].get() == item) return static_cast<NSInteger>(i);
    return -1;
}

NSMenuItem *NSMenu::itemWithTag(NSInteger tag) const {
    for (auto &item : mItems)
        if (item->tag() == tag) return item.get();
    return nullptr;
}

NSMenuItem *NSMenu::itemWithTitle(const Ref<NSString> &title) const {
    for (auto &item : mItems)
        if (title && item->title()->isEqualToString(title)) return item.get();
    return nullptr;
}

NSInteger NSMenu::indexOfItemWithTag(NSInteger tag) const { return indexOfItem(itemWithTag(tag)); }

NSInteger NSMenu::indexOfItemWithTitle(const Ref<NSString> &title) const { return indexOfItem(itemWithTitle(title)); }

NSInteger NSMenu::indexOfItemWithRepresentedObject(const id &object) const {
    for (size_t i = 0; i < mItems.size(); ++i) {
        const id &r = mItems[i]->representedObject();
        if (r == object || (r && object && r->isEqual(object.get()))) return static_cast<NSInteger>(i);
    }
    return -1;
}

void NSMenu::removeItemAtIndex(NSInteger index) { removeItem(itemAtIndex(index)); }

void NSMenu::removeAllItems() {
    for (auto &item : mItems) item->mMenu = nullptr;
    mItems.clear();
}

Ref<NSFont> NSMenu::font() const { return mFont ? mFont : NSFont::systemFontOfSize(13); }

void NSMenu::setAutoenablesItems(bool flag) {
    mAutoenablesItems = flag;
    if (!flag)
        for (auto &item : mItems) item->mValidated = true;
}

void NSMenu::update() {
    if (!mAutoenablesItems || !NSApp) return;
    Ref<NSMenu> keep(this);
    for (auto &item : std::vector<Ref<NSMenuItem>>(mItems)) {
        if (item->isSeparatorItem() || !item->action()) continue;
        NSObject *taker = NSApp->targetForAction(item->action(), item->target(), item);
        bool enabled = taker != nullptr;
        if (auto *v = dynamic_cast<NSMenuValidation *>(taker)) enabled = v->validateMenuItem(item.get());
        else if (auto *u = dynamic_cast<NSUserInterfaceValidations *>(taker)) enabled = u->validateUserInterfaceItem(item.get());
        item->mValidated = enabled;
    }
}

bool NSMenu::performKeyEquivalent(NSEvent *event) {
    Ref<NSMenu> keep(this);
    update();
    for (NSInteger i = 0; i < numberOfItems(); ++i) {
        Ref<NSMenuItem> item(itemAtIndex(i));
        if (item->isEnabled() && item->matchesKeyEquivalent(event)) {
            performActionForItemAtIndex(i);
            return true;
        }
        if (item->submenu() && item->submenu()->performKeyEquivalent(event)) return true;
    }
    return false;
}

void NSMenu::performActionForItemAtIndex(NSInteger index) { sendActionOfItem(itemAtIndex(index)); }

void NSMenu::sendActionOfItem(NSMenuItem *chosen) {
    Ref<NSMenuItem> item(chosen);
    if (!item || !item->action() || !NSApp) return;
    NSApp->sendAction(item->action(), item->target(), item);
}

NSMenuItem *NSMenu::trackAtScreenPoint(NSPoint topLeft, NSMenuItem *initial, NSEvent *event, CGFloat minimumWidth) {
    update();
    return NSMenuView::trackMenu(this, topLeft, initial, event, minimumWidth);
}

bool NSMenu::popUpMenuPositioningItem(NSMenuItem *item, NSPoint location, NSView *view) {
    Ref<NSMenu> keep(this);
    NSPoint screen = location;
    if (view && view->window()) screen = view->window()->convertBaseToScreen(view->convertPointToView(location, nullptr));
    Ref<NSMenuItem> chosen(trackAtScreenPoint(screen, item, nullptr));
    if (!chosen) return false;
    sendActionOfItem(chosen.get());
    return true;
}

void NSMenu::popUpContextMenu(NSMenu *menu, NSEvent *event, NSView *view) {
    if (!menu || !event) return;
    Ref<NSMenu> keep(menu);
    Ref<NSView> keepView(view);
    NSWindow *window = event->window();
    if (!window && view) window = view->window();
    NSPoint screen = window ? window->convertBaseToScreen(event->locationInWindow()) : event->locationInWindow();
    bool held = event->type() == NSLeftMouseDown || event->type() == NSRightMouseDown;
    Ref<NSMenuItem> chosen(menu->trackAtScreenPoint(screen, nullptr, held ? event : nullptr));
    if (chosen) chosen->menu() ? chosen->menu()->sendActionOfItem(chosen.get()) : menu->sendActionOfItem(chosen.get());
}

#include "platform/AppKit/NSPopUpButton.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSMenuView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

KR_DEFINE_CLASS(NSPopUpButtonCell, NSButtonCell)
KR_DEFINE_CLASS(NSPopUpButton, NSButton)

namespace {
constexpr CGFloat kArrowWidth = 16;
}

NSPopUpButtonCell::NSPopUpButtonCell() : NSButtonCell(""_ns), mMenu(makeRef<NSMenu>()) {
    setAlignment(NSLeftTextAlignment);
}

NSPopUpButtonCell::NSPopUpButtonCell(const Ref<NSString> &title, bool pullsDown) : NSPopUpButtonCell() {
    mPullsDown = pullsDown;
    if (title && title->length()) addItemWithTitle(title);
}

void NSPopUpButtonCell::setMenu(const Ref<NSMenu> &menu) {
    mMenu = menu ? menu : makeRef<NSMenu>();
    mSelected = nullptr;
    if (!mPullsDown) selectItemAtIndex(0);
    changed();
}

void NSPopUpButtonCell::setPullsDown(bool flag) {
    mPullsDown = flag;
    changed();
}

void NSPopUpButtonCell::setAltersStateOfSelectedItem(bool flag) {
    mAltersState = flag;
    if (NSMenuItem *item = selectedItem()) item->setState(flag ? NSOnState : NSOffState);
}

// -- Items --------------------------------------------------------------------------------------

void NSPopUpButtonCell::addItemWithTitle(const Ref<NSString> &title) { insertItemWithTitle(title, numberOfItems()); }

void NSPopUpButtonCell::addItemsWithTitles(const Ref<NSArray> &titles) {
    if (!titles) return;
    for (NSUInteger i = 0; i < titles->count(); ++i)
        if (auto t = kr_cast<NSString>(titles->objectAtIndex(i))) addItemWithTitle(t);
}

void NSPopUpButtonCell::insertItemWithTitle(const Ref<NSString> &title, NSInteger index) {
    // One item per title: an item of the same title goes first.
    removeItemWithTitle(title);
    mMenu->insertItem(makeRef<NSMenuItem>(title, SEL(), ""_ns), index);
    if (!selectedItem() && !mPullsDown) selectItemAtIndex(0);
    changed();
}

void NSPopUpButtonCell::removeItemWithTitle(const Ref<NSString> &title) {
    NSInteger index = indexOfItemWithTitle(title);
    if (index >= 0) removeItemAtIndex(index);
}

void NSPopUpButtonCell::removeItemAtIndex(NSInteger index) {
    NSMenuItem *item = itemAtIndex(index);
    if (!item) return;
    bool wasSelected = item == selectedItem();
    mMenu->removeItemAtIndex(index);
    if (wasSelected) selectItemAtIndex(mPullsDown ? -1 : 0);
    changed();
}

void NSPopUpButtonCell::removeAllItems() {
    mMenu->removeAllItems();
    mSelected = nullptr;
    changed();
}

Ref<NSString> NSPopUpButtonCell::itemTitleAtIndex(NSInteger index) const {
    NSMenuItem *item = itemAtIndex(index);
    return item ? item->title() : ""_ns;
}

Ref<NSArray> NSPopUpButtonCell::itemTitles() const {
    auto list = NSMutableArray::array();
    for (NSInteger i = 0; i < numberOfItems(); ++i) list->addObject(itemAtIndex(i)->title());
    return list;
}

NSInteger NSPopUpButtonCell::indexOfItemWithRepresentedObject(const id &object) const {
    return mMenu->indexOfItemWithRepresentedObject(object);
}

// -- Selection ----------------------------------------------------------------------------------

Ref<NSString> NSPopUpButtonCell::titleOfSelectedItem() const {
    NSMenuItem *item = selectedItem();
    return item ? item->title() : ""_ns;
}

void NSPopUpButtonCell::selectItem(NSMenuItem *item) {
    if (item && item->menu() != mMenu.get()) item = nullptr;
    if (mAltersState && !mPullsDown) {
        if (NSMenuItem *old = selectedItem()) old->setState(NSOffState);
        if (item) item->setState(NSOnState);
    }
    mSelected = item;
    changed();
}

bool NSPopUpButtonCell::selectItemWithTag(NSInteger tag) {
    NSInteger index = indexOfItemWithTag(tag);
    if (index < 0) return false;
    selectItemAtIndex(index);
    return true;
}

void NSPopUpButtonCell::synchronizeTitleAndSelectedItem() {
    if (!selectedItem() && !mPullsDown) selectItemAtIndex(0);
    changed();
}

Ref<NSString> NSPopUpButtonCell::title() const {
    if (!mUsesItemFromMenu) return NSButtonCell::title();
    NSMenuItem *shown = mPullsDown ? itemAtIndex(0) : selectedItem();
    return shown ? shown->title() : ""_ns;
}

void NSPopUpButtonCell::setTitle(const Ref<NSString> &title) {
    NSButtonCell::setTitle(title);
    if (!mUsesItemFromMenu || !title) return;
    if (mPullsDown) {
        if (numberOfItems() == 0) addItemWithTitle(title);
        else itemAtIndex(0)->setTitle(title);
        changed();
        return;
    }
    if (!itemWithTitle(title)) addItemWithTitle(title);
    selectItemWithTitle(title);
}

id NSPopUpButtonCell::objectValue() const { return NSNumber::numberWithInteger(indexOfSelectedItem()); }

void NSPopUpButtonCell::setObjectValue(const id &value) {
    if (!mMenu) return;  // the base initialiser's value
    if (auto n = kr_cast<NSNumber>(value)) selectItemAtIndex(n->integerValue());
}

// -- The menu -----------------------------------------------------------------------------------

NSPoint NSPopUpButtonCell::menuTopLeft(NSRect frame, NSView *view, CGFloat menuWidth) const {
    bool flipped = view->isFlipped();
    CGFloat top = flipped ? NSMinY(frame) : NSMaxY(frame), bottom = flipped ? NSMaxY(frame) : NSMinY(frame);
    NSPoint p{NSMinX(frame), top};
    if (!mPullsDown) {
        // The selected item's row lies over the button.
        NSInteger index = std::max<NSInteger>(indexOfSelectedItem(), 0);
        auto measure = makeRef<NSMenuView>();
        measure->setMenu(mMenu);
        CGFloat above = measure->rectOfItemAtIndex(index).origin.y;
        CGFloat centre = (NSMenuView::itemHeight() - frame.size.height) / 2;
        p.y += (flipped ? -1 : 1) * (above + centre);
    } else if (mPreferredEdge == NSMaxYEdge) {
        p.y = bottom;
    } else if (mPreferredEdge == NSMaxXEdge) {
        p.x = NSMaxX(frame);
    } else if (mPreferredEdge == NSMinXEdge) {
        p.x = NSMinX(frame) - menuWidth;
    }
    NSPoint base = view->convertPointToView(p, nullptr);
    if (mPullsDown && mPreferredEdge == NSMinYEdge) {
        auto measure = makeRef<NSMenuView>();
        measure->setMenu(mMenu);
        base.y += measure->menuSize().height;
    }
    return view->window() ? view->window()->convertBaseToScreen(base) : base;
}

void NSPopUpButtonCell::sendChosen(NSMenuItem *item) {
    Ref<NSMenuItem> keep(item);
    if (!mPullsDown || item != itemAtIndex(0)) selectItem(item);
    if (item->action()) {
        item->menu()->sendActionOfItem(item);
        return;
    }
    if (auto *control = kr_cast<NSControl>(static_cast<NSObject *>(controlView())))
        control->sendAction(action(), target());
}

bool NSPopUpButtonCell::popUpInFrame(NSRect frame, NSView *view, NSEvent *event) {
    if (!view || !isEnabled()) return false;
    Ref<NSPopUpButtonCell> keep(this);
    Ref<NSView> keepView(view);
    Ref<NSMenu> menu = mMenu;
    NSNotificationCenter::defaultCenter()->postNotificationName(NSPopUpButtonWillPopUpNotification, view);
    // The title entry of a pull-down is not offered.
    Ref<NSMenuItem> titleItem(mPullsDown ? menu->itemAtIndex(0) : nullptr);
    bool titleHidden = titleItem && titleItem->isHidden();
    if (titleItem) titleItem->setHidden(true);
    setHighlighted(true);
    view->displayIfNeeded();
    NSMenuItem *initial = mPullsDown ? nullptr : selectedItem();
    NSPoint topLeft = menuTopLeft(frame, view, 0);
    Ref<NSMenuItem> chosen(menu->trackAtScreenPoint(topLeft, initial, event, frame.size.width));
    if (titleItem) titleItem->setHidden(titleHidden);
    setHighlighted(false);
    if (!chosen) return false;
    sendChosen(chosen.get());
    return true;
}

bool NSPopUpButtonCell::trackMouse(NSEvent *event, NSRect cellFrame, NSView *view, bool) {
    popUpInFrame(cellFrame, view, event);
    return false;  // the action has been sent already
}

// -- Drawing ------------------------------------------------------------------------------------

// A pop-up that shows its own title and image instead of an entry's (a
// toolbar's image menu) is laid out and drawn as a button.
bool NSPopUpButtonCell::showsOwnImage() const { return !mUsesItemFromMenu && image() && imagePosition() != NSNoImage; }

NSSize NSPopUpButtonCell::cellSize() const {
    if (showsOwnImage()) return NSButtonCell::cellSize();
    CGFloat widest = 0;
    for (NSInteger i = 0; i < numberOfItems(); ++i)
        widest = std::max(widest, kr::look::textSize(itemAtIndex(i)->title(), font()).width);
    // Regular, small and mini controls.
    CGFloat height = controlSize() == NSRegularControlSize ? 22 : controlSize() == NSSmallControlSize ? 19 : 15;
    return NSMakeSize(std::ceil(widest) + 20 + kArrowWidth, height);
}

void NSPopUpButtonCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    if (showsOwnImage()) return NSButtonCell::drawInteriorWithFrame(frame, view);
    NSRect text = NSInsetRect(frame, 8, 2);
    if (mArrowPosition != NSPopUpNoArrow) {
        text.size.width -= kArrowWidth;
        drawArrowsWithFrame(NSMakeRect(NSMaxX(frame) - kArrowWidth - 4, frame.origin.y, kArrowWidth, frame.size.height),
                            view);
    }
    NSMenuItem *shown = mUsesItemFromMenu ? (mPullsDown ? itemAtIndex(0) : selectedItem()) : nullptr;
    if (shown && shown->image() && imagePosition() != NSNoImage) {
        NSSize s = shown->image()->size();
        drawImage(shown->image(), NSMakeRect(text.origin.x, std::floor(NSMidY(text) - s.height / 2), s.width, s.height), view);
        text.origin.x += s.width + 4, text.size.width -= s.width + 4;
        if (imagePosition() == NSImageOnly) return;
    }
    drawTitleText(title(), text, view);
}

void NSPopUpButtonCell::drawArrowsWithFrame(NSRect frame, NSView *view) {
    Ref<NSString> arrows = mPullsDown ? "\u25BE"_ns : "\u25B4\u25BE"_ns;
    if (mArrowPosition == NSPopUpArrowAtBottom) arrows = "\u25BE"_ns;
    kr::look::drawTextLine(arrows, frame, font(), isEnabled() ? textColor() : kr::look::disabledText(),
                           NSCenterTextAlignment, view && view->isFlipped());
}

id NSPopUpButtonCell::copyWithZone(void *zone) const {
    id copy = NSButtonCell::copyWithZone(zone);
    if (auto *c = kr_cast<NSPopUpButtonCell>(copy.get())) {
        c->mMenu = mMenu;  // the copies share the menu
        c->mSelected = c->mMenu->itemAtIndex(indexOfSelectedItem());
        c->mPullsDown = mPullsDown;
        c->mUsesItemFromMenu = mUsesItemFromMenu;
        c->mAltersState = mAltersState;
        c->mPreferredEdge = mPreferredEdge;
        c->mArrowPosition = mArrowPosition;
    }
    return copy;
}

// -- The button ---------------------------------------------------------------------------------

NSPopUpButton::NSPopUpButton(NSRect frame, bool pullsDown) : NSButton(frame), mPendingPullsDown(pullsDown) {}

Ref<NSCell> NSPopUpButton::makeCell() const { return makeRef<NSPopUpButtonCell>(); }

NSPopUpButtonCell *NSPopUpButton::popUpCell() const {
    auto *c = kr_cast<NSPopUpButtonCell>(cell());
    if (mPendingPullsDown && c) {
        mPendingPullsDown = false;
        c->setPullsDown(true);
    }
    return c;
}

void NSPopUpButton::drawRect(NSRect dirtyRect) {
    popUpCell();
    NSButton::drawRect(dirtyRect);
}

void NSPopUpButton::mouseDown(NSEvent *event) {
    if (!isEnabled()) return;
    Ref<NSPopUpButton> keep(this);
    popUpCell()->popUpInFrame(bounds(), this, event);
}

void NSPopUpButton::performClick(const id &) {
    if (!isEnabled()) return;
    Ref<NSPopUpButton> keep(this);
    popUpCell()->popUpInFrame(bounds(), this, nullptr);
}

void NSPopUpButton::keyDown(NSEvent *event) {
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    unichar c = chars && chars->length() ? chars->characterAtIndex(0) : 0;
    if (c == ' ' || c == NSCarriageReturnCharacter || c == NSUpArrowFunctionKey || c == NSDownArrowFunctionKey) {
        performClick(self());
        return;
    }
    NSControl::keyDown(event);
}

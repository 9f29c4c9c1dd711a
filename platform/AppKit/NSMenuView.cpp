#include "platform/AppKit/NSMenuView.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/KRMenuItemViews.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSCell.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

// The borderless window a menu shows in: above the other windows, never key,
// and taking input while a modal window is up (whose pop-ups it shows).
class KRMenuWindow : public NSPanel {
    KR_DECLARE_CLASS(KRMenuWindow, NSPanel)
public:
    KRMenuWindow() : NSPanel(NSMakeRect(0, 0, 10, 10), NSBorderlessWindowMask, NSBackingStoreBuffered, false) {
        setLevel(NSPopUpMenuWindowLevel);
        setHasShadow(true);
        setWorksWhenModal(true);
    }
    bool canBecomeKeyWindow() const override { return false; }
    bool canBecomeMainWindow() const override { return false; }
};

KR_DEFINE_CLASS(KRMenuWindow, NSPanel)
KR_DEFINE_CLASS(NSMenuView, NSView)

namespace {
constexpr CGFloat kMarkColumn = 18;  // check mark, left of the title
constexpr CGFloat kArrowColumn = 18; // submenu arrow, right of the title
constexpr CGFloat kImageGap = 4;

bool isShown(const NSMenuItem *item) { return item && !item->isHidden(); }
bool isChoosable(const NSMenuItem *item) { return isShown(item) && !item->isSeparatorItem() && item->isEnabled(); }
// A row with a view of its own is as tall as the view.
NSView *rowView(const NSMenuItem *item) {
    return item && !item->isSeparatorItem() ? KRMenuItemViews::view(item) : nullptr;
}
CGFloat rowHeight(const NSMenuItem *item) {
    if (item->isSeparatorItem()) return NSMenuView::separatorHeight();
    NSView *view = rowView(item);
    return view ? std::max<CGFloat>(0, view->frame().size.height) : NSMenuView::itemHeight();
}

// The views of the menu's view rows become the menu view's only subviews,
// each filling its row.
void placeItemViews(NSMenuView *menuView) {
    Ref<NSArray> old = menuView->subviews();
    for (NSUInteger i = 0; old && i < old->count(); ++i)
        if (auto *v = kr_cast<NSView>(old->objectAtIndex(i).get())) v->removeFromSuperview();
    NSMenu *menu = menuView->menu();
    for (NSInteger i = 0; menu && i < menu->numberOfItems(); ++i) {
        NSMenuItem *item = menu->itemAtIndex(i);
        NSView *view = isShown(item) ? rowView(item) : nullptr;
        if (!view) continue;
        Ref<NSView> keep(view);
        view->removeFromSuperview();
        view->setFrame(menuView->rectOfItemAtIndex(i));
        menuView->addSubview(keep);
        view->setNeedsDisplay(true);
    }
}
}  // namespace

// -- Geometry -----------------------------------------------------------------------------------

KR_METHODS(NSMenuView) { cls.addMethod("menuItemChanged:", &NSMenuView::menuItemChanged); }

NSMenuView::~NSMenuView() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void NSMenuView::setMenu(const Ref<NSMenu> &menu) {
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    if (mMenu) center->removeObserver(this, NSMenuDidChangeItemNotification, mMenu.get());
    mMenu = menu;
    mHighlighted = -1;
    if (mMenu) center->addObserver(this, SEL("menuItemChanged:"), NSMenuDidChangeItemNotification, mMenu.get());
    setFrameSize(menuSize());
    placeItemViews(this);
    setNeedsDisplay(true);
}

void NSMenuView::menuItemChanged(NSNotification *) {
    if (!mMenu) return;
    for (NSInteger i = 0; i < mMenu->numberOfItems(); ++i) mMenu->itemAtIndex(i)->clearChangedFlags();
    NSSize size = menuSize();
    setFrameSize(size);
    placeItemViews(this);
    setNeedsDisplay(true);
    NSWindow *w = window();
    if (!w || w->contentView() != this) return;
    NSRect frame = w->frame();
    w->setFrame(NSMakeRect(frame.origin.x, NSMaxY(frame) - size.height, size.width, size.height), true);
}

void NSMenuView::setMinimumWidth(CGFloat width) {
    mMinimumWidth = std::max<CGFloat>(0, width);
    setFrameSize(menuSize());
    placeItemViews(this);
}

NSSize NSMenuView::menuSize() const {
    CGFloat width = 0, height = 0, viewWidth = 0;
    if (mMenu) {
        Ref<NSFont> font = mMenu->font();
        for (NSInteger i = 0; i < mMenu->numberOfItems(); ++i) {
            NSMenuItem *item = mMenu->itemAtIndex(i);
            if (!isShown(item)) continue;
            height += rowHeight(item);
            if (NSView *view = rowView(item)) {
                viewWidth = std::max(viewWidth, view->frame().size.width);
                continue;
            }
            CGFloat w = std::ceil(kr::look::textSize(item->title(), font).width);
            if (item->image()) w += item->image()->size().width + kImageGap;
            width = std::max(width, w);
        }
    }
    return NSMakeSize(std::max({mMinimumWidth, width + kMarkColumn + kArrowColumn, viewWidth}),
                      std::max<CGFloat>(height, 4));
}

NSRect NSMenuView::rectOfItemAtIndex(NSInteger index) const {
    if (!mMenu || !isShown(mMenu->itemAtIndex(index))) return NSZeroRect;
    CGFloat y = 0;
    for (NSInteger i = 0; i < index; ++i) {
        NSMenuItem *item = mMenu->itemAtIndex(i);
        if (isShown(item)) y += rowHeight(item);
    }
    CGFloat h = rowHeight(mMenu->itemAtIndex(index));
    return NSMakeRect(0, y, bounds().size.width, h);
}

NSInteger NSMenuView::indexOfItemAtPoint(NSPoint point) const {
    if (!mMenu) return -1;
    for (NSInteger i = 0; i < mMenu->numberOfItems(); ++i)
        if (NSMouseInRect(point, rectOfItemAtIndex(i), true)) return i;
    return -1;
}

void NSMenuView::setHighlightedItemIndex(NSInteger index) {
    if (index == mHighlighted) return;
    // A view row draws its own highlight: it is told to draw again.
    if (mMenu)
        for (NSInteger i : {mHighlighted, index})
            if (NSView *view = rowView(mMenu->itemAtIndex(i))) view->setNeedsDisplay(true);
    mHighlighted = index;
    if (mMenu) mMenu->setHighlightedItem(mMenu->itemAtIndex(index));
    setNeedsDisplay(true);
}

// -- Drawing ------------------------------------------------------------------------------------

void NSMenuView::drawRect(NSRect) {
    kr::look::drawBezel(bounds(), 0, kr::look::grey(0.97f), kr::look::grey(0.6f));
    if (!mMenu) return;
    Ref<NSFont> font = mMenu->font();
    for (NSInteger i = 0; i < mMenu->numberOfItems(); ++i) {
        NSMenuItem *item = mMenu->itemAtIndex(i);
        NSRect row = rectOfItemAtIndex(i);
        if (NSIsEmptyRect(row)) continue;
        if (item->isSeparatorItem()) {
            kr::look::grey(0.8f)->setFill();
            NSRectFill(NSMakeRect(1, std::floor(NSMidY(row)), row.size.width - 2, 1));
            continue;
        }
        if (rowView(item)) continue;
        bool lit = i == mHighlighted && item->isEnabled();
        if (lit) {
            kr::look::accent()->setFill();
            NSRectFill(NSInsetRect(row, 1, 0));
        }
        Ref<NSColor> text = !item->isEnabled() ? kr::look::disabledText() : lit ? NSColor::whiteColor()
                                                                                : NSColor::controlTextColor();
        if (item->state() != NSOffState)
            kr::look::drawTextLine(item->state() == NSOnState ? "\u2713"_ns : "-"_ns,
                                   NSMakeRect(4, row.origin.y, kMarkColumn - 4, row.size.height), font, text,
                                   NSLeftTextAlignment, true);
        CGFloat x = kMarkColumn;
        if (Ref<NSImage> image = item->image()) {
            NSSize s = image->size();
            image->drawInRect(NSMakeRect(x, std::floor(NSMidY(row) - s.height / 2), s.width, s.height), NSZeroRect,
                              NSCompositeSourceOver, item->isEnabled() ? 1 : 0.5f);
            x += s.width + kImageGap;
        }
        kr::look::drawTextLine(item->title(), NSMakeRect(x, row.origin.y, NSMaxX(row) - x - kArrowColumn, row.size.height),
                               font, text, NSLeftTextAlignment, true);
        if (item->hasSubmenu())
            kr::look::drawTextLine("\u25B8"_ns, NSMakeRect(NSMaxX(row) - kArrowColumn, row.origin.y, kArrowColumn - 4,
                                                          row.size.height),
                                   font, text, NSRightTextAlignment, true);
    }
}

// -- Tracking -----------------------------------------------------------------------------------

namespace {

// One open menu of a tracking session: the top menu, then each submenu opened
// from the highlighted item of the one before.
struct MenuLevel {
    Ref<NSMenu> menu;
    Ref<KRMenuWindow> window;
    Ref<NSMenuView> view;
};

class MenuSession {
public:
    MenuSession(NSMenu *menu, NSPoint topLeft, CGFloat minimumWidth) { open(menu, topLeft, minimumWidth); }
    ~MenuSession() {
        while (!mLevels.empty()) closeTop();
    }
    NSMenuItem *run(NSMenuItem *initial, NSEvent *event);

private:
    void open(NSMenu *menu, NSPoint topLeft, CGFloat minimumWidth);
    void closeTop();
    MenuLevel &top() { return mLevels.back(); }
    // The level and item under a screen point; NO when the point is over no menu.
    bool hit(NSPoint screen, size_t *level, NSInteger *index) const;
    void highlight(size_t level, NSInteger index);
    void openSubmenuOfHighlighted();
    void moveHighlight(int direction);
    void typeSelect(const Ref<NSString> &typed, NSTimeInterval when);
    // Whether a view asked to end the tracking of one of the open menus.
    bool cancelled() const {
        bool asked = false;
        for (const MenuLevel &l : mLevels) asked = KRMenuItemViews::takeCancelRequest(l.menu.get()) || asked;
        return asked;
    }
    NSMenuItem *itemFor(size_t level, NSInteger index) const {
        return level < mLevels.size() ? mLevels[level].menu->itemAtIndex(index) : nullptr;
    }
    // What a key press does: the item chosen, dismissed, or go on.
    enum class Outcome { Continue, Chosen, Dismissed };
    Outcome handleKey(NSEvent *event, NSMenuItem **chosen);
    Outcome handleMouse(NSEvent *event, NSMenuItem **chosen);

    std::vector<MenuLevel> mLevels;
    // The press that opened the menu is still down and has not moved.
    bool mOpeningPress = false;
    NSPoint mOpenedAt{};
    std::u16string mTyped;
    NSTimeInterval mLastTyped = -100;
};

NSPoint screenPointOf(NSEvent *event) {
    NSWindow *window = event->window();
    return window ? window->convertBaseToScreen(event->locationInWindow()) : event->locationInWindow();
}

void MenuSession::open(NSMenu *menu, NSPoint topLeft, CGFloat minimumWidth) {
    MenuLevel level{Ref<NSMenu>(menu), makeRef<KRMenuWindow>(), makeRef<NSMenuView>()};
    level.view->setMinimumWidth(minimumWidth);
    level.view->setMenu(level.menu);
    NSSize size = level.view->frame().size;
    NSRect screen = NSScreen::mainScreen() ? NSScreen::mainScreen()->visibleFrame() : NSMakeRect(0, 0, 1e5, 1e5);
    // The menu stays on the screen: moved up and left as far as needed.
    NSPoint origin{std::min(topLeft.x, NSMaxX(screen) - size.width), topLeft.y - size.height};
    origin.x = std::max(origin.x, screen.origin.x);
    origin.y = std::clamp(origin.y, screen.origin.y, std::max(screen.origin.y, NSMaxY(screen) - size.height));
    level.window->setFrame(NSMakeRect(origin.x, origin.y, size.width, size.height), false);
    level.window->setContentView(level.view);
    level.window->orderFront(nullptr);
    level.window->displayIfNeeded();
    mLevels.push_back(level);
}

void MenuSession::closeTop() {
    MenuLevel level = mLevels.back();
    mLevels.pop_back();
    level.view->setHighlightedItemIndex(-1);
    level.menu->setHighlightedItem(nullptr);
    Ref<NSArray> views = level.view->subviews();
    for (NSUInteger i = 0; views && i < views->count(); ++i)
        if (auto *v = kr_cast<NSView>(views->objectAtIndex(i).get())) v->removeFromSuperview();
    level.window->orderOut(nullptr);
    level.window->close();
}

bool MenuSession::hit(NSPoint screen, size_t *level, NSInteger *index) const {
    for (size_t i = mLevels.size(); i-- > 0;) {
        const MenuLevel &l = mLevels[i];
        if (!NSMouseInRect(screen, l.window->frame(), false)) continue;
        NSPoint p = l.view->convertPoint(l.window->convertScreenToBase(screen), nullptr);
        *level = i;
        *index = l.view->indexOfItemAtPoint(p);
        return true;
    }
    return false;
}

void MenuSession::highlight(size_t level, NSInteger index) {
    while (mLevels.size() > level + 1) closeTop();
    NSMenuItem *item = itemFor(level, index);
    mLevels[level].view->setHighlightedItemIndex(isChoosable(item) ? index : -1);
    mLevels[level].window->displayIfNeeded();
}

void MenuSession::openSubmenuOfHighlighted() {
    MenuLevel &l = top();
    NSMenuItem *item = itemFor(mLevels.size() - 1, l.view->highlightedItemIndex());
    if (!isChoosable(item) || !item->hasSubmenu()) return;
    NSRect row = l.view->rectOfItemAtIndex(l.view->highlightedItemIndex());
    NSPoint corner = l.window->convertBaseToScreen(l.view->convertPointToView(NSMakePoint(NSMaxX(row), row.origin.y), nullptr));
    Ref<NSMenu> sub(item->submenu());
    sub->update();
    open(sub.get(), corner, 0);
}

void MenuSession::moveHighlight(int direction) {
    MenuLevel &l = top();
    NSInteger n = l.menu->numberOfItems();
    NSInteger i = l.view->highlightedItemIndex();
    for (NSInteger step = 0; step < n; ++step) {
        i = i < 0 ? (direction > 0 ? 0 : n - 1) : i + direction;
        if (i < 0 || i >= n) return;  // stops at the ends
        if (isChoosable(l.menu->itemAtIndex(i))) {
            highlight(mLevels.size() - 1, i);
            return;
        }
    }
}

void MenuSession::typeSelect(const Ref<NSString> &typed, NSTimeInterval when) {
    // Letters typed within a second of each other form one prefix.
    if (when - mLastTyped > 1.0) mTyped.clear();
    mLastTyped = when;
    mTyped += typed->lowercaseString()->utf16();
    MenuLevel &l = top();
    for (NSInteger i = 0; i < l.menu->numberOfItems(); ++i) {
        NSMenuItem *item = l.menu->itemAtIndex(i);
        if (isChoosable(item) && item->title()->lowercaseString()->utf16().starts_with(mTyped)) {
            highlight(mLevels.size() - 1, i);
            return;
        }
    }
}

MenuSession::Outcome MenuSession::handleKey(NSEvent *event, NSMenuItem **chosen) {
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    unichar c = chars && chars->length() ? chars->characterAtIndex(0) : 0;
    switch (c) {
    case NSUpArrowFunctionKey: moveHighlight(-1); return Outcome::Continue;
    case NSDownArrowFunctionKey: moveHighlight(1); return Outcome::Continue;
    case NSRightArrowFunctionKey:
        openSubmenuOfHighlighted();
        if (mLevels.back().view->highlightedItemIndex() < 0) moveHighlight(1);
        return Outcome::Continue;
    case NSLeftArrowFunctionKey:
        if (mLevels.size() > 1) closeTop();
        return Outcome::Continue;
    case KREscapeCharacter: return Outcome::Dismissed;
    case NSCarriageReturnCharacter:
    case NSEnterCharacter:
    case ' ': {
        NSMenuItem *item = itemFor(mLevels.size() - 1, top().view->highlightedItemIndex());
        if (!isChoosable(item)) return Outcome::Continue;
        if (item->hasSubmenu()) {
            openSubmenuOfHighlighted();
            moveHighlight(1);
            return Outcome::Continue;
        }
        *chosen = item;
        return Outcome::Chosen;
    }
    default: break;
    }
    if (c > ' ' && c < 0xF700 && !(event->modifierFlags() & NSCommandKeyMask)) typeSelect(chars, event->timestamp());
    return Outcome::Continue;
}

MenuSession::Outcome MenuSession::handleMouse(NSEvent *event, NSMenuItem **chosen) {
    size_t level = 0;
    NSInteger index = -1;
    NSPoint screen = screenPointOf(event);
    bool over = hit(screen, &level, &index);
    NSMenuItem *item = over ? itemFor(level, index) : nullptr;
    switch (event->type()) {
    case NSMouseMoved:
    case NSLeftMouseDragged:
    case NSRightMouseDragged:
        if (!NSEqualPoints(screen, mOpenedAt)) mOpeningPress = false;
        if (!over) {
            top().view->setHighlightedItemIndex(-1);
            top().window->displayIfNeeded();
            return Outcome::Continue;
        }
        if (level + 1 < mLevels.size() && mLevels[level].view->highlightedItemIndex() == index) return Outcome::Continue;
        highlight(level, index);
        openSubmenuOfHighlighted();
        return Outcome::Continue;
    case NSLeftMouseDown:
    case NSRightMouseDown:
        if (!over) return Outcome::Dismissed;
        mOpeningPress = false;
        highlight(level, index);
        return Outcome::Continue;
    case NSLeftMouseUp:
    case NSRightMouseUp: {
        // The release of the press that opened the menu, with no move
        // between, leaves it open.
        if (mOpeningPress) {
            mOpeningPress = false;
            return Outcome::Continue;
        }
        // A view row takes the release and decides what it means.
        if (NSView *view = isChoosable(item) ? rowView(item) : nullptr) {
            Ref<NSView> keep(view);
            view->mouseUp(event);
            return Outcome::Continue;
        }
        if (isChoosable(item) && !item->hasSubmenu()) {
            *chosen = item;
            return Outcome::Chosen;
        }
        // A later release off every item closes it.
        return over ? Outcome::Continue : Outcome::Dismissed;
    }
    default: return Outcome::Continue;
    }
}

NSMenuItem *MenuSession::run(NSMenuItem *initial, NSEvent *event) {
    mOpeningPress = event != nullptr;
    if (event) mOpenedAt = screenPointOf(event);
    for (const MenuLevel &l : mLevels) KRMenuItemViews::takeCancelRequest(l.menu.get());  // stale requests
    NSInteger start = initial ? mLevels[0].menu->indexOfItem(initial) : -1;
    if (start >= 0) highlight(0, start);
    NSApplication *app = NSApplication::sharedApplication();
    constexpr NSEventMask mask = NSLeftMouseDownMask | NSLeftMouseUpMask | NSLeftMouseDraggedMask | NSMouseMovedMask |
                                 NSRightMouseDownMask | NSRightMouseUpMask | NSRightMouseDraggedMask | NSKeyDownMask |
                                 NSKeyUpMask;
    for (;;) {
        Ref<NSEvent> e = app->nextEventMatchingMask(mask, KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
        if (!e) return nullptr;
        // The releases of the keys that work the menu belong to it: left in
        // the queue they would reach the window after the menu.
        if (e->type() == NSKeyUp) continue;
        NSMenuItem *chosen = nullptr;
        Outcome outcome = e->type() == NSKeyDown ? handleKey(e.get(), &chosen) : handleMouse(e.get(), &chosen);
        if (outcome == Outcome::Dismissed || cancelled()) return nullptr;
        if (outcome == Outcome::Chosen) return chosen;
    }
}

}  // namespace

NSMenuItem *NSMenuView::trackMenu(NSMenu *menu, NSPoint topLeft, NSMenuItem *initial, NSEvent *event,
                                  CGFloat minimumWidth) {
    if (!menu || menu->numberOfItems() == 0) return nullptr;
    Ref<NSMenu> keep(menu);
    Ref<NSMenuItem> chosen;
    {
        MenuSession session(menu, topLeft, minimumWidth);
        chosen = session.run(initial, event);
    }
    // The item answered is alive: the caller holds the menu that holds it.
    return chosen && chosen->menu() ? chosen.get() : nullptr;
}

#include "ui/controls/KRToolbarView.h"

#include "Utils/StringUtil.h"
#include "ui/controls/FirstMouseButton.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(ToolbarClippedItemsIndicatorCell, NSPopUpButtonCell)
KR_DEFINE_CLASS(ToolbarClippedItemsIndicator, NSPopUpButton)
KR_DEFINE_CLASS(KRToolbarView, BackgroundColorView)
KR_METHODS(ToolbarClippedItemsIndicator) {
    cls.addMethod("_willPopUpNotification:", &ToolbarClippedItemsIndicator::_willPopUpNotification);
    cls.addMethod("_simpleOverflowMenuItemClicked:", &ToolbarClippedItemsIndicator::_simpleOverflowMenuItemClicked);
    cls.addMethod("moveRight:", &ToolbarClippedItemsIndicator::moveRight);
    cls.addMethod("moveLeft:", &ToolbarClippedItemsIndicator::moveLeft);
}

namespace {
constexpr CGFloat kEpsilon = 1.1920929e-7f;
// The style bit of windows with a textured (darker) background.
constexpr unsigned kTexturedBackgroundBit = 1u << 8;

struct IndicatorArt {
    Ref<NSImage> normal, dark;
};
IndicatorArt &indicatorArt() {
    static IndicatorArt art;
    return art;
}

// A copy of the image with a fill of the colour composited over it.
Ref<NSImage> tinted(const Ref<NSImage> &image, const Ref<NSColor> &colour, NSCompositingOperation op, CGFloat fraction) {
    NSSize s = image->size();
    auto copy = NSImage::imageWithSize(s);
    copy->lockFocus();
    image->drawInRect(NSMakeRect(0, 0, s.width, s.height), NSZeroRect, NSCompositeCopy, 1.0);
    auto fill = NSImage::imageWithSize(s);
    fill->lockFocus();
    colour->set();
    NSRectFill(NSMakeRect(0, 0, s.width, s.height));
    fill->unlockFocus();
    fill->drawInRect(NSMakeRect(0, 0, s.width, s.height), NSZeroRect, op, fraction);
    copy->unlockFocus();
    return copy;
}

Ref<NSColor> controlDarkShadow() { return NSColor::colorWithCalibratedWhite(0.2f, 1); }
}  // namespace

// -- Indicator cell -------------------------------------------------------------------------------

void ToolbarClippedItemsIndicatorCell::drawImageWithFrame(NSRect frame, NSView *view) {
    NSRect f = imageRectForBounds(frame);
    if (NSEqualRects(f, NSZeroRect)) return;
    bool textured = view && view->window() && (view->window()->styleMask() & kTexturedBackgroundBit);
    Ref<NSImage> image = textured ? ToolbarClippedItemsIndicator::darkImage() : ToolbarClippedItemsIndicator::normalImage();
    if (!image || !(image->size().width > 0) || !(image->size().height > 0)) return;
    if (isHighlighted())
        image = tinted(image, controlDarkShadow(), NSCompositeSourceAtop, 0.6f);
    else if (!isEnabled())
        image = tinted(image, NSColor::lightGrayColor(), NSCompositeDestinationOut, 0.5f);
    NSSize is = image->size();
    NSRect from = NSMakeRect(0, 0, is.width, is.height);
    NSPoint at = f.origin;
    bool flipped = view && view->isFlipped();
    if (f.size.width != is.width) {
        CGFloat d = (f.size.width - is.width) * 0.5f;
        if (d > 0) {
            at.x = f.origin.x + std::ceil(d);
        } else {
            from.origin.x = std::floor(-d);
            from.size.width = f.size.width;
        }
    }
    if (f.size.height != is.height) {
        CGFloat d = (f.size.height - is.height) * 0.5f;
        if (d > 0) {
            at.y = f.origin.y + (flipped ? std::ceil(d) : std::floor(d));
        } else {
            from.origin.y = std::floor(-d);
            from.size.height = f.size.height;
        }
    }
    if (flipped) at.y += from.size.height;
    image->compositeToPoint(at, from, NSCompositeSourceOver);
}

NSRect ToolbarClippedItemsIndicatorCell::trackingRect(NSRect r, NSView *view) {
    double vw = view ? view->frame().size.width : 0, vh = view ? view->frame().size.height : 0;
    double d = std::floor((static_cast<double>(r.size.height) - 21 + 1) * 0.5);
    if (!(view && view->isFlipped())) d = -d;
    return NSMakeRect(static_cast<CGFloat>((r.origin.x - 2.0) + (vw - 3)),
                      static_cast<CGFloat>((d + r.origin.y) - vh), r.size.width, r.size.height);
}

bool ToolbarClippedItemsIndicatorCell::trackMouse(NSEvent *event, NSRect rect, NSView *view, bool untilMouseUp) {
    return NSPopUpButtonCell::trackMouse(event, trackingRect(rect, view), view, untilMouseUp);
}

// -- Indicator ------------------------------------------------------------------------------------

void ToolbarClippedItemsIndicator::_initClipIndicatorImage() {
    IndicatorArt &art = indicatorArt();
    if (art.normal) return;
    Ref<NSImage> platform = NSImage::imageNamed("NSToolbarClipIndicator"_ns);
    if (!platform) return;
    NSSize s = platform->size();
    art.normal = NSImage::imageWithSize(NSMakeSize(s.width + 3, s.height));
    art.normal->lockFocus();
    platform->compositeToPoint(NSMakePoint(0, 0), NSCompositeSourceOver);
    art.normal->unlockFocus();
    art.dark = tinted(art.normal, controlDarkShadow(), NSCompositeSourceAtop, 0.33333334f);
}

Ref<NSImage> ToolbarClippedItemsIndicator::normalImage() { return indicatorArt().normal; }
Ref<NSImage> ToolbarClippedItemsIndicator::darkImage() { return indicatorArt().dark; }

ToolbarClippedItemsIndicator::ToolbarClippedItemsIndicator() : NSPopUpButton(NSMakeRect(0, 0, 1, 1)) {
    _initClipIndicatorImage();
    setBordered(false);
    setPullsDown(true);
    menu()->removeAllItems();
    menu()->addItemWithTitle(""_ns, SEL(), ""_ns);
    popUpCell()->setArrowPosition(NSPopUpNoArrow);
    popUpCell()->setButtonType(NSMomentaryChangeButton);
    if (Ref<NSImage> image = normalImage()) setFrameSize(image->size());
    NSNotificationCenter::defaultCenter()->addObserver(this, SEL("_willPopUpNotification:"),
                                                       NSPopUpButtonWillPopUpNotification, this);
}

ToolbarClippedItemsIndicator::~ToolbarClippedItemsIndicator() {
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

void ToolbarClippedItemsIndicator::setClippedItems(const std::vector<Ref<KRToolbarItem>> &items) {
    if (items == _clippedItems) return;
    _clippedItems = items;
    _updateMenuForClippedItems();
}

bool ToolbarClippedItemsIndicator::isItemShownInPopupIfSoleEntry(KRToolbarItem *item) {
    return item && item->type() != KRToolbarSeparatorItem && !item->isHidden();
}

bool ToolbarClippedItemsIndicator::hasItemsToDisplayInPopUp() const {
    if (_cachedMenuIsValid) return menu() && menu()->numberOfItems() > 1;
    return std::any_of(_clippedItems.begin(), _clippedItems.end(),
                       [](const Ref<KRToolbarItem> &item) { return isItemShownInPopupIfSoleEntry(item.get()); });
}

void ToolbarClippedItemsIndicator::_computeMenuForClippedItemsIfNeeded() {
    if (!_cachedMenuIsValid) _computeMenuForClippedItems();
}

void ToolbarClippedItemsIndicator::_willPopUpNotification(const id &) { _computeMenuForClippedItemsIfNeeded(); }

void ToolbarClippedItemsIndicator::_computeMenuForClippedItems() {
    Ref<NSMenu> m(menu());
    if (!m) m = makeRef<NSMenu>(""_ns);
    setMenu(m);
    m->removeAllItems();
    m->addItemWithTitle(""_ns, SEL(), ""_ns);
    Ref<NSMenuItem> pendingSeparator;
    bool anyReal = false;
    for (const Ref<KRToolbarItem> &item : _clippedItems) {
        NSMenuItem *entry = item->menuFormRepresentation();
        if (!entry) continue;
        if (entry->isSeparatorItem()) {
            if (anyReal) pendingSeparator = NSMenuItem::separatorItem();
            continue;
        }
        if (pendingSeparator) m->addItem(pendingSeparator);
        pendingSeparator = nullptr;
        auto copy = makeRef<NSMenuItem>(entry->title(), entry->action(), entry->keyEquivalent());
        copy->setTarget(entry->target());
        copy->setTag(entry->tag());
        copy->setEnabled(entry->isEnabled());
        copy->setState(entry->state());
        if (entry->submenu()) {
            copy->setSubmenu(Ref<NSMenu>(entry->submenu()));
        } else {
            copy->setTarget(this);
            copy->setAction(SEL("_simpleOverflowMenuItemClicked:"));
            copy->setRepresentedObject(item);
        }
        m->addItem(copy);
        anyReal = true;
    }
    for (NSInteger i = 0; i < m->numberOfItems(); ++i) m->itemAtIndex(i)->_setChangedFlags(65535);
    _cachedMenuIsValid = true;
}

bool ToolbarClippedItemsIndicator::validateMenuItem(NSMenuItem *entry) {
    auto *item = entry ? kr_cast<KRToolbarItem>(entry->representedObject().get()) : nullptr;
    if (!item) return true;
    NSMenuItem *form = item->menuFormRepresentation();
    bool answer = form ? item->validateMenuItem(form) : false;
    if (form) entry->setState(form->state());
    return answer;
}

void ToolbarClippedItemsIndicator::_simpleOverflowMenuItemClicked(const id &sender) {
    auto *entry = kr_cast<NSMenuItem>(sender.get());
    auto *item = entry ? kr_cast<KRToolbarItem>(entry->representedObject().get()) : nullptr;
    if (item) Ref<KRToolbarItem>(item)->_performMenuFormRepresentationClick();
}

bool ToolbarClippedItemsIndicator::isFirstResponder() const {
    return window() && window()->firstResponder() == this;
}

void ToolbarClippedItemsIndicator::mouseDown(NSEvent *event) {
    if (!hasItemsToDisplayInPopUp() || !isEnabled()) return;
    Ref<ToolbarClippedItemsIndicator> keep(this);
    cell()->setHighlighted(true);
    cell()->trackMouse(event, bounds(), this, true);
    _updateMenuForClippedItems();
    cell()->setHighlighted(false);
}

void ToolbarClippedItemsIndicator::performClick(const id &sender) {
    if (!hasItemsToDisplayInPopUp() || !isFirstResponder()) return;
    NSPopUpButton::performClick(sender);
}

void ToolbarClippedItemsIndicator::drawRect(NSRect dirtyRect) {
    if (!hasItemsToDisplayInPopUp()) return;
    NSPopUpButton::drawRect(dirtyRect);
}

bool ToolbarClippedItemsIndicator::becomeFirstResponder() {
    bool ok = NSPopUpButton::becomeFirstResponder();
    if (ok) setNeedsDisplay(true);
    return ok;
}

bool ToolbarClippedItemsIndicator::resignFirstResponder() {
    bool ok = NSPopUpButton::resignFirstResponder();
    if (ok) setNeedsDisplay(true);
    return ok;
}

void ToolbarClippedItemsIndicator::becomeKeyWindow() {
    if (isFirstResponder()) setNeedsDisplay(true);
}

void ToolbarClippedItemsIndicator::resignKeyWindow() {
    if (isFirstResponder()) setNeedsDisplay(true);
}

void ToolbarClippedItemsIndicator::moveRight(const id &sender) {
    if (isFirstResponder()) window()->selectNextKeyView(sender);
}

void ToolbarClippedItemsIndicator::moveLeft(const id &sender) {
    if (isFirstResponder()) window()->selectPreviousKeyView(sender);
}

// -- The bar: item list ---------------------------------------------------------------------------

void KRToolbarView::awakeFromNib() {
    BackgroundColorView::awakeFromNib();
    setInsetRect(NSMakeRect(0, 0, 0, -1));
    mHSpacing = 14;
}

NSUInteger KRToolbarView::indexOfItem(KRToolbarItem *item) const {
    auto it = std::find_if(mItems.begin(), mItems.end(), [&](const Ref<KRToolbarItem> &i) { return i.get() == item; });
    return it == mItems.end() ? NSNotFound : static_cast<NSUInteger>(it - mItems.begin());
}

bool KRToolbarView::hasItem(KRToolbarItem *item) const { return item && indexOfItem(item) != NSNotFound; }

void KRToolbarView::addItem(const Ref<KRToolbarItem> &item) {
    if (item) mItems.push_back(item);
}

void KRToolbarView::addItem(const Ref<KRToolbarItem> &item, NSUInteger index) {
    if (item) mItems.insert(mItems.begin() + static_cast<long>(std::min<NSUInteger>(index, mItems.size())), item);
}

void KRToolbarView::addItemBeforeItem(const Ref<KRToolbarItem> &item, KRToolbarItem *other) {
    NSUInteger i = indexOfItem(other);
    if (i != NSNotFound) addItem(item, i);
}

void KRToolbarView::addItemAfterItem(const Ref<KRToolbarItem> &item, KRToolbarItem *other) {
    NSUInteger i = indexOfItem(other);
    if (i != NSNotFound) addItem(item, i + 1);
}

void KRToolbarView::removeItem(KRToolbarItem *item) {
    if (!item) return;
    std::erase_if(mItems, [&](const Ref<KRToolbarItem> &i) { return i.get() == item; });
}

void KRToolbarView::resizeWithOldSuperviewSize(NSSize oldSize) {
    NSView::resizeWithOldSuperviewSize(oldSize);
    layoutViews();
}

bool KRToolbarView::itemWithViewIsEnabled(NSView *view) const {
    for (const Ref<KRToolbarItem> &item : mItems) {
        if (item->type() == KRToolbarOverflowItem) return true;
        if (item->view() == view) return item->isEnabled();
    }
    return false;
}

// -- The bar: layout ------------------------------------------------------------------------------

void KRToolbarView::clip(std::vector<Slot> &slots, long &o, CGFloat &free, CGFloat s, CGFloat R) {
    if (!mClipMenu) {
        mClipMenu = makeRef<ToolbarClippedItemsIndicator>();
        mClipMenu->setToolTip(StringUtil::localizedString("ToolbarMoreItemsTooltip"_ns));
    }
    std::vector<Ref<KRToolbarItem>> clipped;
    CGFloat indicatorWidth = mClipMenu->frame().size.width;
    Slot indicator{mClipMenu, KRToolbarOverflowItem, indicatorWidth, R - indicatorWidth, nullptr};
    if (o > 0) {
        bool first = true;
        for (long k = o - 1; k >= 1 && free < 0; --k) {
            clipped.insert(clipped.begin(), slots[static_cast<size_t>(k)].item);
            if (first) {
                free += slots[static_cast<size_t>(k)].width - indicatorWidth;
                Slot marker = slots[static_cast<size_t>(o)];
                slots[static_cast<size_t>(k)] = marker;
                slots[static_cast<size_t>(o)] = indicator;
                o = k;
                first = false;
            } else {
                free += slots[static_cast<size_t>(k)].width + s;
                slots.erase(slots.begin() + k);
                --o;
            }
        }
    } else {
        // The overflow point is the first item: take items from the left,
        // never the last (pinned to the right edge).
        if (free < 0 && slots.size() > 2) {
            clipped.push_back(slots[1].item);
            free += slots[1].width - indicatorWidth;
            slots[1] = indicator;
            while (free < 0 && slots.size() > 3) {
                clipped.push_back(slots[2].item);
                free += slots[2].width + s;
                slots.erase(slots.begin() + 2);
            }
        }
        o = 0;
    }
    mClipMenu->setClippedItems(clipped);
    slots[static_cast<size_t>(o)].width = free;
}

void KRToolbarView::layoutViews() {
    if (mItems.empty()) return;
    const CGFloat W = frame().size.width, s = mHSpacing;
    std::vector<Slot> slots;
    std::vector<long> F;
    long o = -1;
    long z = 0;
    CGFloat T = 0;
    const long count = static_cast<long>(mItems.size());
    for (long i = 0; i < count; ++i) {
        const Ref<KRToolbarItem> &item = mItems[static_cast<size_t>(i)];
        int kind = item->type();
        Ref<NSView> view(item->view());
        CGFloat w = 0;
        if (kind == KRToolbarSeparatorItem) w = 1;
        else if (kind == KRToolbarFixedSpaceItem) w = 10;
        else if (kind == KRToolbarFlexibleSpaceItem) { if (i != count - 1) F.push_back(i); }
        else if (kind == KRToolbarOverflowItem) o = i;
        else if (view) w = view->frame().size.width;
        bool zero = kind == KRToolbarFlexibleSpaceItem || kind == KRToolbarOverflowItem || !view ||
                    view->frame().size.width < kEpsilon;
        if (zero) ++z;
        if (i > 0 && i < count - 1) T += w;
        slots.push_back({view, kind, w, 0, item});
    }
    long n = count;
    CGFloat p = slots[0].kind == KRToolbarBackgroundButtonItem ? 0 : s;
    CGFloat E = slots.back().width > kEpsilon ? W - s : W;
    slots[0].x = p;
    CGFloat L = p + slots[0].width;
    CGFloat R = E - slots.back().width;
    slots.back().x = R;
    if (n > 2 && slots[static_cast<size_t>(n - 2)].kind != KRToolbarNoSpaceButtonItem) R -= s;

    // Items with a width have n - z - 1 gaps between them; none when no
    // item has a width.
    long gaps = std::max<long>(0, n - z - 1);
    CGFloat free = std::floor(R - L - T - static_cast<CGFloat>(gaps) * s);
    if (free > 0 && !F.empty()) {
        for (long f : F) slots[static_cast<size_t>(f)].width = free / static_cast<CGFloat>(F.size());
    } else if (free < 0 && (o >= 0 || !F.empty())) {
        if (o < 0) o = F.back();
        clip(slots, o, free, s, R);
        n = static_cast<long>(slots.size());
    }

    if (!F.empty() && F.front() == 0) L = slots[0].width;
    if (n > 1 && slots[0].kind != KRToolbarNoSpaceButtonItem && slots[1].kind != KRToolbarNoSpaceButtonItem &&
        slots[1].kind != KRToolbarFlexibleSpaceItem)
        L += s;
    for (long i = 1; i <= n - 2; ++i) {
        Slot &slot = slots[static_cast<size_t>(i)];
        const Slot &next = slots[static_cast<size_t>(i + 1)];
        slot.x = L;
        L += slot.width;
        if (slot.kind == KRToolbarNoSpaceButtonItem && next.kind == KRToolbarNoSpaceButtonItem)
            L -= 1;
        else if (next.width > 0 && next.kind != KRToolbarFlexibleSpaceItem)
            L += s;
    }
    place(slots);
}

void KRToolbarView::place(const std::vector<Slot> &slots) {
    Ref<KRToolbarView> keep(this);
    std::vector<Ref<NSView>> old(subviewList().rbegin(), subviewList().rend());
    for (const Ref<NSView> &v : old) v->removeFromSuperview();
    const double H = frame().size.height;
    mLastLayout.clear();
    for (const Slot &slot : slots) {
        mLastLayout.push_back({slot.item.get(), slot.kind, slot.x, slot.width});
        if (!slot.view) continue;
        int dy = slot.kind == KRToolbarTextButtonItem ? 1 : slot.kind == KRToolbarSeparatorItem ? 0 : -1;
        double h = slot.kind == KRToolbarSeparatorItem ? H - 12 : slot.view->frame().size.height;
        CGFloat y = static_cast<CGFloat>(std::floor(H * 0.5 - h * 0.5) + dy);
        NSRect f = KRFloorRect(NSMakeRect(slot.x, y, slot.view->frame().size.width, static_cast<CGFloat>(h)));
        if (!NSEqualRects(f, slot.view->frame())) slot.view->setFrame(f);
        if (auto *button = kr_cast<FirstMouseButton>(slot.view.get())) button->setAcceptsFirstMouse(mAcceptsFirstMouse);
        addSubview(slot.view);
    }
}

#include "platform/AppKit/NSToolbar.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSToolbarItem, NSObject)
KR_DEFINE_CLASS(NSToolbar, NSObject)
KR_DEFINE_CLASS(KRWindowToolbarView, NSView)

namespace {
Ref<NSFont> labelFont() { return NSFont::systemFontOfSize(11); }
}  // namespace

void NSToolbarItem::changed() {
    if (NSToolbar *toolbar = mToolbar.get())
        if (NSView *bar = toolbar->barView()) bar->setNeedsDisplay(true);
}

NSToolbar::NSToolbar(const Ref<NSString> &identifier) : mIdentifier(identifier ? identifier : ""_ns) {}

NSToolbar::~NSToolbar() {
    for (auto &item : mItems) item->setToolbar(nullptr);
}

Ref<NSArray> NSToolbar::items() {
    if (!mItemsMade) {
        mItemsMade = true;
        Ref<NSToolbar> keep(this);
        auto *d = dynamic_cast<NSToolbarDelegate *>(mDelegate.get());
        Ref<NSArray> names = d ? d->toolbarDefaultItemIdentifiers(this) : nullptr;
        for (NSUInteger i = 0; names && i < names->count(); ++i) {
            auto *name = kr_cast<NSString>(names->objectAtIndex(i).get());
            Ref<NSToolbarItem> item = name ? d->toolbarItemForItemIdentifier(this, name, true) : nullptr;
            if (!item) continue;
            item->setToolbar(this);
            mItems.push_back(item);
        }
    }
    auto list = NSMutableArray::array();
    for (auto &item : mItems) list->addObject(item);
    return list;
}

bool NSToolbar::supportsSelection() {
    auto *d = dynamic_cast<NSToolbarDelegate *>(mDelegate.get());
    return d && d->toolbarSelectableItemIdentifiers(this);
}

void NSToolbar::setSelectedItemIdentifier(const Ref<NSString> &identifier) {
    mSelected = identifier;
    if (mBar) mBar->setNeedsDisplay(true);
}

void NSToolbar::setVisible(bool flag) {
    if (flag == mVisible) return;
    mVisible = flag;
    NSWindow *w = mWindow.get();
    if (!w) return;
    NSRect frame = w->frame();
    CGFloat change = flag ? barHeight() : -barHeight();
    frame.origin.y -= change;  // the top edge stays
    frame.size.height += change;
    w->setFrame(frame, true);
}

NSView *NSToolbar::barView() {
    if (!mBar) mBar = makeRef<KRWindowToolbarView>(this);
    return mBar.get();
}

void NSToolbar::itemClicked(NSToolbarItem *item) {
    if (!item || !item->isEnabled()) return;
    Ref<NSToolbar> keep(this);
    Ref<NSToolbarItem> keepItem(item);
    auto *d = dynamic_cast<NSToolbarDelegate *>(mDelegate.get());
    Ref<NSArray> selectable = d ? d->toolbarSelectableItemIdentifiers(this) : nullptr;
    if (selectable && selectable->containsObject(item->itemIdentifier())) setSelectedItemIdentifier(item->itemIdentifier());
    if (item->action() && NSApp) NSApp->sendAction(item->action(), item->target(), item);
}

// -- The strip ----------------------------------------------------------------------------------------

NSRect KRWindowToolbarView::rectOfItemAtIndex(NSInteger index) const {
    NSToolbar *toolbar = mToolbar.get();
    if (!toolbar || index < 0) return NSZeroRect;
    Ref<NSArray> items = toolbar->items();
    if (static_cast<NSUInteger>(index) >= items->count()) return NSZeroRect;
    CGFloat x = 8;
    for (NSInteger i = 0; i <= index; ++i) {
        auto *item = kr_cast<NSToolbarItem>(items->objectAtIndex(static_cast<NSUInteger>(i)).get());
        CGFloat w = std::max<CGFloat>(48, std::ceil(kr::look::textSize(item->label(), labelFont()).width) + 12);
        if (i == index) return NSMakeRect(x, 2, w, bounds().size.height - 4);
        x += w + 4;
    }
    return NSZeroRect;
}

void KRWindowToolbarView::drawRect(NSRect dirtyRect) {
    kr::look::grey(0.9f)->setFill();
    NSRectFill(dirtyRect);
    kr::look::grey(0.65f)->setFill();
    NSRectFill(NSMakeRect(0, bounds().size.height - 1, bounds().size.width, 1));
    NSToolbar *toolbar = mToolbar.get();
    if (!toolbar) return;
    Ref<NSArray> items = toolbar->items();
    for (NSUInteger i = 0; i < items->count(); ++i) {
        auto *item = kr_cast<NSToolbarItem>(items->objectAtIndex(i).get());
        NSRect r = rectOfItemAtIndex(static_cast<NSInteger>(i));
        if (toolbar->selectedItemIdentifier() && toolbar->selectedItemIdentifier()->isEqual(item->itemIdentifier()))
            kr::look::drawBezel(r, 4, kr::look::grey(0.8f), kr::look::grey(0.7f));
        if (Ref<NSImage> image = item->image())
            image->drawInRect(NSMakeRect(NSMidX(r) - 16, r.origin.y + 2, 32, 32), NSZeroRect, NSCompositeSourceOver,
                              item->isEnabled() ? 1 : 0.5f);
        kr::look::drawTextLine(item->label(), NSMakeRect(r.origin.x, r.origin.y + 36, r.size.width, 14), labelFont(),
                               item->isEnabled() ? NSColor::blackColor() : kr::look::disabledText(),
                               NSCenterTextAlignment, true);
    }
}

Ref<NSString> KRWindowToolbarView::toolTipAtPoint(NSPoint point, NSRect *rect) {
    Ref<NSArray> items = mToolbar ? mToolbar->items() : nullptr;
    for (NSUInteger i = 0; items && i < items->count(); ++i) {
        NSRect r = rectOfItemAtIndex(static_cast<NSInteger>(i));
        if (!NSPointInRect(point, r)) continue;
        *rect = r;
        return kr_cast<NSToolbarItem>(items->objectAtIndex(i).get())->toolTip();
    }
    return NSView::toolTipAtPoint(point, rect);
}

void KRWindowToolbarView::mouseDown(NSEvent *event) {
    NSToolbar *toolbar = mToolbar.get();
    if (!toolbar) return;
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    Ref<NSArray> items = toolbar->items();
    for (NSUInteger i = 0; i < items->count(); ++i)
        if (NSPointInRect(p, rectOfItemAtIndex(static_cast<NSInteger>(i)))) {
            toolbar->itemClicked(kr_cast<NSToolbarItem>(items->objectAtIndex(i).get()));
            return;
        }
}

#include "platform/AppKit/NSTabView.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSControl.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSTabViewItem, NSObject)
KR_DEFINE_CLASS(NSTabView, NSView)
KR_METHODS(NSTabView) {
    cls.addMethod("takeSelectedTabViewItemFromSender:", &NSTabView::takeSelectedTabViewItemFromSender);
}

void NSTabViewItem::setLabel(const Ref<NSString> &label) {
    mLabel = label;
    if (NSTabView *tabs = mTabView.get()) tabs->setNeedsDisplay(true);
}

void NSTabViewItem::setView(const Ref<NSView> &view) {
    NSTabView *tabs = mTabView.get();
    bool shown = tabs && tabs->selectedTabViewItem() == this;
    if (shown && mView) mView->removeFromSuperview();
    mView = view;
    if (shown) tabs->selectTabViewItem(this);
}

// -- Items --------------------------------------------------------------------------------------------

void NSTabView::addTabViewItem(const Ref<NSTabViewItem> &item) { insertTabViewItem(item, numberOfTabViewItems()); }

void NSTabView::insertTabViewItem(const Ref<NSTabViewItem> &item, NSInteger index) {
    if (!item || indexOfTabViewItem(item.get()) != NSNotFound) return;
    index = std::max<NSInteger>(0, std::min(index, numberOfTabViewItems()));
    mItems.insert(mItems.begin() + index, item);
    item->setTabView(this);
    if (!mSelected.get()) selectTabViewItem(item.get());
    setNeedsDisplay(true);
}

void NSTabView::removeTabViewItem(NSTabViewItem *item) {
    NSInteger index = indexOfTabViewItem(item);
    if (index == NSNotFound) return;
    Ref<NSTabViewItem> keep(item);
    bool wasSelected = mSelected.get() == item;
    if (wasSelected && item->view()) item->view()->removeFromSuperview();
    mItems.erase(mItems.begin() + index);
    item->setTabView(nullptr);
    if (wasSelected) {
        mSelected = nullptr;
        if (!mItems.empty()) selectTabViewItemAtIndex(std::min(index, numberOfTabViewItems() - 1));
    }
    setNeedsDisplay(true);
}

Ref<NSArray> NSTabView::tabViewItems() const {
    auto list = NSMutableArray::array();
    for (auto &item : mItems) list->addObject(item);
    return list;
}

NSTabViewItem *NSTabView::tabViewItemAtIndex(NSInteger index) const {
    if (index < 0 || index >= numberOfTabViewItems()) return nullptr;
    return mItems[static_cast<size_t>(index)].get();
}

NSInteger NSTabView::indexOfTabViewItem(NSTabViewItem *item) const {
    for (size_t i = 0; i < mItems.size(); ++i)
        if (mItems[i].get() == item) return static_cast<NSInteger>(i);
    return NSNotFound;
}

NSInteger NSTabView::indexOfTabViewItemWithIdentifier(const id &identifier) const {
    for (size_t i = 0; i < mItems.size(); ++i) {
        const id &own = mItems[i]->identifier();
        if (own == identifier || (own && identifier && own->isEqual(identifier))) return static_cast<NSInteger>(i);
    }
    return NSNotFound;
}

// -- Selection ----------------------------------------------------------------------------------------

void NSTabView::selectTabViewItem(NSTabViewItem *item) {
    if (!item || indexOfTabViewItem(item) == NSNotFound) return;
    Ref<NSTabView> keep(this);
    Ref<NSTabViewItem> keepItem(item);
    auto *d = dynamic_cast<NSTabViewDelegate *>(mDelegate.get());
    bool change = mSelected.get() != item;
    if (change && d && !d->tabViewShouldSelectTabViewItem(this, item)) return;
    if (change && d) d->tabViewWillSelectTabViewItem(this, item);
    if (NSTabViewItem *old = mSelected.get(); old && old != item && old->view()) old->view()->removeFromSuperview();
    mSelected = item;
    placeSelectedView();
    setNeedsDisplay(true);
    if (change && d) d->tabViewDidSelectTabViewItem(this, item);
}

void NSTabView::selectTabViewItemAtIndex(NSInteger index) { selectTabViewItem(tabViewItemAtIndex(index)); }

void NSTabView::selectTabViewItemWithIdentifier(const id &identifier) {
    NSInteger index = indexOfTabViewItemWithIdentifier(identifier);
    if (index != NSNotFound) selectTabViewItemAtIndex(index);
}

void NSTabView::takeSelectedTabViewItemFromSender(const id &sender) {
    if (auto *control = kr_cast<NSControl>(sender.get())) selectTabViewItemAtIndex(control->integerValue());
}

void NSTabView::placeSelectedView() {
    NSTabViewItem *item = mSelected.get();
    NSView *view = item ? item->view() : nullptr;
    if (!view) return;
    view->setFrame(contentRect());
    view->setAutoresizingMask(NSViewWidthSizable | NSViewHeightSizable);
    if (view->superview() != this) addSubview(Ref<NSView>(view));
}

// -- Geometry and drawing -----------------------------------------------------------------------------

void NSTabView::setTabViewType(NSTabViewType type) {
    mType = type;
    placeSelectedView();
    setNeedsDisplay(true);
}

NSRect NSTabView::contentRect() const {
    NSRect r = bounds();
    if (hasTabs()) {
        r.origin.y += tabHeight();
        r.size.height = std::max<CGFloat>(0, r.size.height - tabHeight());
    }
    CGFloat b = borderWidth();
    return NSInsetRect(r, std::min(b, r.size.width / 2), std::min(b, r.size.height / 2));
}

NSRect NSTabView::rectOfTabAtIndex(NSInteger index) const {
    if (!hasTabs() || index < 0 || index >= numberOfTabViewItems()) return NSZeroRect;
    Ref<NSFont> font = NSFont::systemFontOfSize(13);
    std::vector<CGFloat> widths;
    CGFloat total = 0;
    for (auto &item : mItems) {
        widths.push_back(std::ceil(kr::look::textSize(item->label(), font).width) + 24);
        total += widths.back();
    }
    CGFloat x = std::floor(std::max<CGFloat>(0, (bounds().size.width - total) / 2));
    for (NSInteger i = 0; i < index; ++i) x += widths[static_cast<size_t>(i)];
    return NSMakeRect(x, 0, widths[static_cast<size_t>(index)], tabHeight());
}

void NSTabView::resizeSubviewsWithOldSize(NSSize oldSize) {
    NSView::resizeSubviewsWithOldSize(oldSize);
    placeSelectedView();
}

void NSTabView::drawRect(NSRect) {
    if (mType != NSNoTabsNoBorder) {
        NSRect box = NSInsetRect(contentRect(), -borderWidth(), -borderWidth());
        kr::look::grey(0.6f)->setFill();
        NSFrameRect(box);
    }
    Ref<NSFont> font = NSFont::systemFontOfSize(13);
    for (NSInteger i = 0; i < numberOfTabViewItems(); ++i) {
        NSRect tab = rectOfTabAtIndex(i);
        if (NSIsEmptyRect(tab)) continue;
        bool selected = mItems[static_cast<size_t>(i)].get() == mSelected.get();
        kr::look::drawBezel(NSInsetRect(tab, 0, 2), 4, selected ? kr::look::accent() : kr::look::grey(0.95f),
                            kr::look::grey(0.6f));
        kr::look::drawTextLine(mItems[static_cast<size_t>(i)]->label(), tab, font,
                               selected ? NSColor::whiteColor() : NSColor::blackColor(), NSCenterTextAlignment, true);
    }
}

void NSTabView::mouseDown(NSEvent *event) {
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    for (NSInteger i = 0; i < numberOfTabViewItems(); ++i)
        if (NSPointInRect(p, rectOfTabAtIndex(i))) {
            selectTabViewItemAtIndex(i);
            return;
        }
    NSView::mouseDown(event);
}

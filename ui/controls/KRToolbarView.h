// KRToolbarView: the program's own tool strip. It lays its items out from
// left to right, pins the last item to the right edge, shares the free width
// among flexible spaces and, when the items do not fit, moves items next to
// the overflow marker (or a flexible space) into the pull-down menu of a
// ToolbarClippedItemsIndicator that stands in their place. Callers change
// the item list and then call layoutViews; a resize of the superview lays
// out again.
#pragma once

#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSView.h"
#include "ui/controls/KRToolbarItem.h"
#include "ui/controls/SmallViews.h"

#include <vector>

class ToolbarClippedItemsIndicatorCell : public NSPopUpButtonCell {
    KR_DECLARE_CLASS(ToolbarClippedItemsIndicatorCell, NSPopUpButtonCell)
public:
    ToolbarClippedItemsIndicatorCell() : NSPopUpButtonCell(""_ns, true) {}
    NSRect imageRectForBounds(NSRect bounds) const override { return bounds; }
    void drawWithFrame(NSRect frame, NSView *view) override { drawImageWithFrame(frame, view); }
    void drawImageWithFrame(NSRect frame, NSView *view);
    // The pull-down opens from a rect moved to the bar's right end, below it.
    bool trackMouse(NSEvent *event, NSRect rect, NSView *view, bool untilMouseUp) override;
    // The rect the menu is opened from.
    static NSRect trackingRect(NSRect rect, NSView *view);
};

class ToolbarClippedItemsIndicator : public NSPopUpButton {
    KR_DECLARE_CLASS(ToolbarClippedItemsIndicator, NSPopUpButton)
public:
    ToolbarClippedItemsIndicator();  // init
    ~ToolbarClippedItemsIndicator() override;
    Ref<NSCell> makeCell() const override { return makeRef<ToolbarClippedItemsIndicatorCell>(); }

    void setClippedItems(const std::vector<Ref<KRToolbarItem>> &items);
    const std::vector<Ref<KRToolbarItem>> &clippedItems() const { return _clippedItems; }
    static bool isItemShownInPopupIfSoleEntry(KRToolbarItem *item);
    bool hasItemsToDisplayInPopUp() const;
    bool menuIsValid() const { return _cachedMenuIsValid; }
    void _computeMenuForClippedItemsIfNeeded();
    void _computeMenuForClippedItems();
    void _updateMenuForClippedItems() { _cachedMenuIsValid = false; }
    void _willPopUpNotification(const id &notification);
    bool validateMenuItem(NSMenuItem *entry);
    void _simpleOverflowMenuItemClicked(const id &entry);

    void mouseDown(NSEvent *event) override;
    void performClick(const id &sender) override;
    void drawRect(NSRect dirtyRect) override;
    bool acceptsFirstResponder() const override { return hasItemsToDisplayInPopUp(); }
    bool needsPanelToBecomeKey() const { return false; }
    bool becomeFirstResponder() override;
    bool resignFirstResponder() override;
    // Key-window changes redraw the focus ring when the indicator has it.
    void becomeKeyWindow() override;
    void resignKeyWindow() override;
    void moveRight(const id &sender);
    void moveLeft(const id &sender);
    NSView *_clipViewAncestor() { return this; }

    // The shared images: the platform's clip indicator 3 points wider, and a
    // darker copy for textured windows.
    static Ref<NSImage> normalImage();
    static Ref<NSImage> darkImage();

private:
    static void _initClipIndicatorImage();
    bool isFirstResponder() const;
    std::vector<Ref<KRToolbarItem>> _clippedItems;
    bool _cachedMenuIsValid = false;
};

class KRToolbarView : public BackgroundColorView {
    KR_DECLARE_CLASS(KRToolbarView, BackgroundColorView)
public:
    KRToolbarView() : KRToolbarView(NSZeroRect) {}
    explicit KRToolbarView(NSRect frame) : BackgroundColorView(frame) {}
    // Loaded from a window layout: the fill leaves the top row to the
    // window's edge line.
    void awakeFromNib() override;

    const std::vector<Ref<KRToolbarItem>> &items() const { return mItems; }
    NSUInteger indexOfItem(KRToolbarItem *item) const;
    bool hasItem(KRToolbarItem *item) const;
    void addItem(const Ref<KRToolbarItem> &item);
    void addItem(const Ref<KRToolbarItem> &item, NSUInteger index);
    void addItemBeforeItem(const Ref<KRToolbarItem> &item, KRToolbarItem *other);
    void addItemAfterItem(const Ref<KRToolbarItem> &item, KRToolbarItem *other);
    void removeItem(KRToolbarItem *item);
    void releaseAllItems() { mItems.clear(); }
    void resizeWithOldSuperviewSize(NSSize oldSize) override;
    using BackgroundColorView::acceptsFirstMouse;
    bool acceptsFirstMouse() const { return mAcceptsFirstMouse; }
    void setAcceptsFirstMouse(bool flag) { mAcceptsFirstMouse = flag; }
    bool itemWithViewIsEnabled(NSView *view) const;
    CGFloat hSpacing() const { return mHSpacing; }
    ToolbarClippedItemsIndicator *clipMenu() const { return mClipMenu.get(); }
    void layoutViews();
    // What the last layout placed: the item (nil for the indicator), its
    // kind, x and width, in bar order.
    struct Placement {
        KRToolbarItem *item;
        int kind;
        CGFloat x, width;
    };
    const std::vector<Placement> &lastLayout() const { return mLastLayout; }

private:
    struct Slot {
        Ref<NSView> view;
        int kind;
        CGFloat width;
        CGFloat x;
        Ref<KRToolbarItem> item;
    };
    void clip(std::vector<Slot> &slots, long &o, CGFloat &free, CGFloat s, CGFloat R);
    void place(const std::vector<Slot> &slots);

    std::vector<Ref<KRToolbarItem>> mItems;
    CGFloat mHSpacing = 14;
    Ref<ToolbarClippedItemsIndicator> mClipMenu;
    bool mAcceptsFirstMouse = false;
    std::vector<Placement> mLastLayout;
};

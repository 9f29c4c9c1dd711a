// NSMenuView: the view that shows a pop-up or context menu in a window of its
// own, one row per visible item (separators thinner), with check marks,
// images, titles, a submenu arrow and the highlighted row; and the tracking
// loop that runs such a menu (NSMenu::trackAtScreenPoint).
#pragma once

#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSNotification.h"

class NSMenuView : public NSView {
    KR_DECLARE_CLASS(NSMenuView, NSView)
public:
    NSMenuView() = default;
    explicit NSMenuView(NSRect frame) : NSView(frame) {}
    ~NSMenuView() override;

    NSMenu *menu() const { return mMenu.get(); }
    // Holds the menu; the view takes the size that shows every item, and
    // takes it again when an item of the menu changes (NSMenu::itemChanged):
    // the items' change marks are cleared, and the window the view fills
    // keeps its top left corner.
    void setMenu(const Ref<NSMenu> &menu);
    void menuItemChanged(NSNotification *notification);
    // Row heights of an item and of a separator.
    static CGFloat itemHeight() { return 20; }
    static CGFloat separatorHeight() { return 8; }
    CGFloat minimumWidth() const { return mMinimumWidth; }
    void setMinimumWidth(CGFloat width);
    // The size that shows every item.
    NSSize menuSize() const;
    // The row of an item (own coordinates, flipped); the zero rect for a
    // hidden item or an index out of range.
    NSRect rectOfItemAtIndex(NSInteger index) const;
    // The item under a point (own coordinates), -1 for none.
    NSInteger indexOfItemAtPoint(NSPoint point) const;
    NSInteger highlightedItemIndex() const { return mHighlighted; }
    void setHighlightedItemIndex(NSInteger index);

    bool isFlipped() const override { return true; }
    bool isOpaque() const override { return true; }
    void drawRect(NSRect dirtyRect) override;

    // Runs a menu shown with its top left corner at a screen point: answers
    // the item chosen, or nil when the menu was dismissed (see NSMenu.h).
    static NSMenuItem *trackMenu(NSMenu *menu, NSPoint topLeft, NSMenuItem *initial, NSEvent *event,
                                 CGFloat minimumWidth);

private:
    Ref<NSMenu> mMenu;
    CGFloat mMinimumWidth = 0;
    NSInteger mHighlighted = -1;
};

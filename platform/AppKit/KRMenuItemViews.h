// Menu items whose row is a view of their own (a custom row: a person with
// their face, a swatch). The item holds its view; the menu's window shows
// the view in the item's row, as tall as the view, and the view draws the
// row itself, highlighted or not (isHighlighted). A mouse release over the
// row goes to the view, which decides what it means: usually it calls
// cancelTracking and sends the item's action itself. Return over a
// highlighted view row chooses the item as for any other row.
//
// The kit's menu items keep no such view themselves; this table holds it
// for as long as the item lives.
#pragma once

#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSView.h"

class KRMenuItemViews {
public:
    // Holds the view for the item (nil: the item draws as a plain row). A
    // view serves one item: given to another, it leaves the first.
    static void setView(NSMenuItem *item, const Ref<NSView> &view);
    static NSView *view(const NSMenuItem *item);
    // The item whose view is the view or one of its superviews; nil outside
    // menus.
    static NSMenuItem *enclosingMenuItem(const NSView *view);
    // The item is its menu's highlighted item while the menu is tracked.
    static bool isHighlighted(const NSMenuItem *item);
    // Ends the tracking of the menu (or of the menu it opened from) once the
    // event being handled is done; the tracking then answers no item.
    static void cancelTracking(NSMenu *menu);
    // Whether cancelTracking was asked for the menu; clears the request.
    static bool takeCancelRequest(const NSMenu *menu);
};

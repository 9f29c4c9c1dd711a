#pragma once
// The photo grid's context menus as its window layout lays them out: the
// menu over a cell (photo or header) and the menu over empty space. The
// layout's owner keeps them; the grid's outlets point at them without
// holding them, so the owner disconnects them before it lets them go.
#include "platform/AppKit/NSMenu.h"

class PhotoViewer;

struct GridContextMenus {
    Ref<NSMenu> image, noCell;
};

// Made and connected to the grid's outlets.
GridContextMenus KRMakeGridContextMenus(PhotoViewer *grid);
// The grid's outlets cleared (the grid may outlive its layout's owner).
void KRDisconnectGridContextMenus(PhotoViewer *grid);

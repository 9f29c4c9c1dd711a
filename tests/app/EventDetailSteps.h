#pragma once
// Steps of the window cases that open an event's detail window from the
// library window's events grid, on the virtual screen.
#include "Archive/window/ArchiveController.h"
#include "Browser/KREventView.h"
#include "Browser/events/KREventViewController.h"
#include "platform/AppKit/KRVirtualScreen.h"
#include "platform/AppKit/NSEvent.h"

namespace app_test {

// The events grid, shown as the window's events mode.
inline KREventView *showEventsGrid(ArchiveController *c)
{
    c->switchToOrganizeView();
    c->switchToEventView();
    KRVirtualScreen::drain();
    return c->eventViewController()->eventView();
}

// The middle of a tile's photo on the screen.
inline NSPoint eventTileCentre(KREventView *grid, int32_t index)
{
    const NSRect r = grid->convertRectToView(grid->photoRectFromCellRect(grid->cellRectForIndex(index)), nullptr);
    return grid->window()->convertBaseToScreen(NSMakePoint(NSMidX(r), NSMidY(r)));
}

// A Command-double-click on a tile, which opens its event in the detail window.
inline void commandDoubleClickTile(KRVirtualScreen *screen, KREventView *grid, int32_t index)
{
    const NSPoint p = eventTileCentre(grid, index);
    for (NSInteger clicks : {1, 2}) {
        screen->mouseDown(p, NSCommandKeyMask, clicks);
        screen->mouseUp(p, NSCommandKeyMask, clicks);
        KRVirtualScreen::drain();
    }
}

}  // namespace app_test

// The window delegate's say in where a sheet hangs (adopt by deriving, beside
// NSWindowDelegate): a window that draws a title bar of its own moves its
// sheets below it.
#pragma once

#include "platform/Foundation/NSGeometry.h"

class NSWindow;

class KRSheetPositioning {
public:
    virtual ~KRSheetPositioning() = default;
    // The rect a sheet hangs from, in the window's coordinates: the sheet's
    // top edge goes to the rect's bottom, centred on the rect. The proposed
    // rect lies along the bottom of the title bar, as wide as the window and
    // 0 high.
    virtual NSRect windowWillPositionSheet(NSWindow *window, NSWindow *sheet, NSRect proposed) = 0;
};

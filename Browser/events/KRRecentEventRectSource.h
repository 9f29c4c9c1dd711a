// The source list as the grids' set-event animation sees it: where the row
// of the library's most recent event stands on the screen. The library
// window's source list (above this floor) answers it.
#pragma once

#include "platform/Foundation/NSGeometry.h"

class KRRecentEventRectSource {
public:
    virtual ~KRRecentEventRectSource() = default;
    virtual NSRect recentEventRect() = 0;
};

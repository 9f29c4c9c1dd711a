// The grid's tool tips: rebuilt by a frame whose visible rect differs from
// the one they were made for, one per cell in sight.
#include "Browser/events/GridComponent.h"

#include "Utils/PreferenceKeys.h"

#include "platform/Foundation/NSString.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

template <class Cell, class Numbers>
NSRect GridComponent<Cell, Numbers>::toolTipRectForCell(int32_t, NSRect cellRect) const {
    return placardRectForPhotoRect(photoRectFromCellRect(cellRect));
}

template <class Cell, class Numbers>
void GridComponent<Cell, Numbers>::rebuildToolTips() {
    removeAllToolTips();
    if (!kEventCells && metaFieldCount() == 0) return;
    if (!PreferenceKeys::flagWithKey("ToolTipsEnabled"_ns, true)) return;
    const NSRect visible = visibleRect();
    const int64_t count = cellCount();
    const double rowHeight = _cellSize.height;
    if (count == 0 || !(rowHeight > 0) || !std::isfinite(NSMinY(visible)) || !std::isfinite(NSMaxY(visible))) return;
    // Only the rows the visible rect meets can hold a cell in sight.
    const double top = std::clamp(std::floor(NSMinY(visible) / rowHeight), 0.0, double(count));
    const double bottom = std::clamp(std::floor(NSMaxY(visible) / rowHeight), 0.0, double(count));
    const int64_t first = int64_t(top) * _columns;
    const int64_t last = std::min(count - 1, (int64_t(bottom) + 1) * _columns - 1);
    for (int64_t i = first; i <= last; ++i) {
        const NSRect cell = cellRectForIndex(i);
        if (!NSIntersectsRect(cell, visible)) continue;
        addToolTipRect(toolTipRectForCell(int32_t(i), cell), id(this), reinterpret_cast<void *>(intptr_t(i)));
    }
}

template <class Cell, class Numbers>
Ref<NSString> GridComponent<Cell, Numbers>::view(NSView *, NSToolTipTag, NSPoint, void *userData) {
    const intptr_t index = reinterpret_cast<intptr_t>(userData);
    if (index < 0 || index >= cellCount()) return NSString::string();
    Ref<NSString> text = toolTipStringForCell(int32_t(index));
    return text ? text : NSString::string();
}

#define KR_GRID_TOOLTIP_MEMBERS(C, N)                                                                     \
    template NSRect GridComponent<C, N>::toolTipRectForCell(int32_t, NSRect) const;                       \
    template void GridComponent<C, N>::rebuildToolTips();                                                 \
    template Ref<NSString> GridComponent<C, N>::view(NSView *, NSToolTipTag, NSPoint, void *);

KR_GRID_TOOLTIP_MEMBERS(DayRange, EventGridNumbers)
KR_GRID_TOOLTIP_MEMBERS(CellData, ContainerGridNumbers)

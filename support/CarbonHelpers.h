// Rectangle alignment of the classic drawing code: rectangles in integer
// coordinates with y growing downwards.
#pragma once

#include <cstdint>

#ifndef KR_QUICKDRAW_RECT_DEFINED
#define KR_QUICKDRAW_RECT_DEFINED
// QuickDraw rectangle and point: 16-bit, top/left first.
struct Rect {
    std::int16_t top, left, bottom, right;
};
struct Point {
    std::int16_t v, h;
};
#endif

enum : uint32_t {
    kAlignTop = 1,
    kAlignVerticalCentre = 2,
    kAlignBottom = 4,
    kAlignLeft = 16,
    kAlignHorizontalCentre = 32,
    kAlignRight = 64,
};

// Offsets rect so that the chosen edges or centres match those of reference.
// Top to bottom the flags 1, 4, 2 are tested in that order, left to right
// 16, 64, 32; the first that is set wins.
void AlignRect(const Rect *reference, Rect *rect, uint32_t flags);

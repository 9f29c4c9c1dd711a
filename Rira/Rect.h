// Integer and float rectangles (x first: left, top, right, bottom; half-open).
#pragma once

#include <cstdint>

struct CiRect {
    std::int32_t left = 0, top = 0, right = 0, bottom = 0;

    bool Empty() const { return right <= left || bottom <= top; }
    std::int32_t Width() const { return right - left; }
    std::int32_t Height() const { return bottom - top; }

    static CiRect Intersection(const CiRect& a, const CiRect& b);
    static CiRect Intersection(const CiRect& a, const CiRect& b, const CiRect& c);
    static CiRect Union(const CiRect& a, const CiRect& b);
    static CiRect Union(const CiRect& a, const CiRect& b, const CiRect& c);
    // Writes the parts of a not covered by b into out (room for 4); returns how many.
    static unsigned Difference(const CiRect& a, const CiRect& b, CiRect* out);
};

inline bool operator==(const CiRect& a, const CiRect& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

struct CRect {
    float left = 0, top = 0, right = 0, bottom = 0;

    static CRect Intersection(const CRect& a, const CRect& b);
    static CRect Intersection(const CRect& a, const CRect& b, const CRect& c);
    static CRect Union(const CRect& a, const CRect& b);
    static CRect Union(const CRect& a, const CRect& b, const CRect& c);
};

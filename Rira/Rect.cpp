#include "Rira/Rect.h"

#include <algorithm>

CiRect CiRect::Intersection(const CiRect& a, const CiRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

CiRect CiRect::Intersection(const CiRect& a, const CiRect& b, const CiRect& c)
{
    return Intersection(Intersection(a, b), c);
}

CiRect CiRect::Union(const CiRect& a, const CiRect& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

CiRect CiRect::Union(const CiRect& a, const CiRect& b, const CiRect& c)
{
    return Union(Union(a, b), c);
}

unsigned CiRect::Difference(const CiRect& a, const CiRect& b, CiRect* out)
{
    if (b.left <= a.left && b.top <= a.top && b.right >= a.right && b.bottom >= a.bottom)
        return 0;
    const std::int32_t xL = std::max(a.left, b.left), xR = std::min(a.right, b.right);
    const std::int32_t yT = std::max(a.top, b.top), yB = std::min(a.bottom, b.bottom);
    if (xR <= xL || yB <= yT) {
        out[0] = a;
        return 1;
    }
    unsigned n = 0;
    if (b.top > a.top)
        out[n++] = {a.left, a.top, a.right, b.top};
    if (b.left > a.left)
        out[n++] = {a.left, yT, b.left, yB};
    if (b.right < a.right)
        out[n++] = {b.right, yT, a.right, yB};
    if (b.bottom < a.bottom)
        out[n++] = {a.left, b.bottom, a.right, a.bottom};
    return n;
}

CRect CRect::Intersection(const CRect& a, const CRect& b)
{
    return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
}

CRect CRect::Intersection(const CRect& a, const CRect& b, const CRect& c)
{
    return Intersection(Intersection(a, b), c);
}

CRect CRect::Union(const CRect& a, const CRect& b)
{
    return {std::min(a.left, b.left), std::min(a.top, b.top), std::max(a.right, b.right), std::max(a.bottom, b.bottom)};
}

CRect CRect::Union(const CRect& a, const CRect& b, const CRect& c)
{
    return Union(Union(a, b), c);
}

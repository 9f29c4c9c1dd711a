#include "support/CarbonHelpers.h"

namespace {

// The offset that moves [lo, hi] onto [refLo, refHi] by the chosen rule.
int Offset(int refLo, int refHi, int lo, int hi, uint32_t flags, uint32_t low, uint32_t high, uint32_t centre) {
    if (flags & low) return refLo - lo;
    if (flags & high) return refHi - hi;
    if (flags & centre) return ((refLo + refHi) - (lo + hi)) / 2;
    return 0;
}

}  // namespace

void AlignRect(const Rect *reference, Rect *rect, uint32_t flags) {
    if (!reference || !rect) return;
    int dv = Offset(reference->top, reference->bottom, rect->top, rect->bottom, flags, kAlignTop, kAlignBottom,
                    kAlignVerticalCentre);
    int dh = Offset(reference->left, reference->right, rect->left, rect->right, flags, kAlignLeft, kAlignRight,
                    kAlignHorizontalCentre);
    rect->top = int16_t(rect->top + dv);
    rect->bottom = int16_t(rect->bottom + dv);
    rect->left = int16_t(rect->left + dh);
    rect->right = int16_t(rect->right + dh);
}

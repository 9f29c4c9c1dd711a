// Hint lines for an element being dragged or resized: where its edges line
// up with other elements' edges, exactly or within the snap range, and the
// guides near it. An element's rectangle is its drawing rectangle, or the
// bounds of that rectangle turned by its rotation.
#include "Book/Project/KRPage.h"

#include "Book/Elements/KRPageGuideElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Theme/KRTemplate.h"

#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <cmath>

namespace {
constexpr CGFloat kSnapRange = 3;

struct Edges {
    CGFloat minX, maxX, minY, maxY;
};

Edges edgesOf(const KRPageElement &e) {
    NSRect r = e.drawingRect(1);
    if (e.rotation() != 0) r = KRRotatedRectBounds(r, e.rotation());
    return {r.origin.x, r.origin.x + r.size.width, r.origin.y, r.origin.y + r.size.height};
}

bool near(CGFloat a, CGFloat b) { return std::fabs(a - b) <= kSnapRange; }

// The first pair within the snap range among (lowA, lowB), (lowA, highB), (highA, lowB), (highA, highB):
// the low line (and snap) or the high one takes the other's edge. True when one held.
bool snapAxis(CGFloat sMin, CGFloat sMax, CGFloat rMin, CGFloat rMax, CGFloat &low, CGFloat &high, CGFloat &snapLow,
              CGFloat &snapHigh) {
    if (near(sMin, rMin)) return low = snapLow = rMin, true;
    if (near(sMin, rMax)) return low = snapLow = rMax, true;
    if (near(sMax, rMin)) return high = snapHigh = rMin, true;
    if (near(sMax, rMax)) return high = snapHigh = rMax, true;
    return false;
}
}  // namespace

bool KRPage::precisionAlignmentEnabled() const {
    if (mPrecisionAlignment) return true;
    KRTemplate *theme = mParent ? mParent->bookTemplate() : nullptr;
    return theme && theme->precisionAlignmentEnabled();
}

KRPageElementEdges KRPage::alignmentHintsForElement(KRPageElement *element, bool exact) {
    KRPageElementEdges lines, snap;
    if (!element) return lines;
    const Edges S = edgesOf(*element);
    bool snapped = false;
    auto selected = [&](const KRPageElement *e) {
        return std::any_of(mSelectedElements.begin(), mSelectedElements.end(),
                           [&](const Ref<KRPageElement> &s) { return s.get() == e; });
    };
    for (const auto &other : mElements) {
        if (other.get() == element || selected(other.get())) continue;
        const Edges R = edgesOf(*other);
        if (S.minX == R.minX || S.maxX == R.minX) lines.left = R.minX;
        if (S.minX == R.maxX || S.maxX == R.maxX) lines.right = R.maxX;
        if (lines.left == 0 && lines.right == 0 && near(S.minX, R.minX)) {
            lines.left = snap.left = R.minX;
            snapped = true;
        }
        if (!exact && lines.left == 0 && lines.right == 0 &&
            snapAxis(S.minX, S.maxX, R.minX, R.maxX, lines.left, lines.right, snap.left, snap.right))
            snapped = true;
        if (S.minY == R.minY || S.maxY == R.minY) lines.bottom = R.minY;
        if (S.minY == R.maxY || S.maxY == R.maxY) lines.top = R.maxY;
        if (!exact && lines.top == 0 && lines.bottom == 0 &&
            snapAxis(S.minY, S.maxY, R.minY, R.maxY, lines.bottom, lines.top, snap.bottom, snap.top))
            snapped = true;
        if (snapped && !mSelectedElements.empty()) mSelectedElements.front()->setSnapEdges(snap);
        if (lines.left != 0 && lines.right != 0 && lines.top != 0 && lines.bottom != 0) break;
    }
    return lines;
}

namespace {
KRPageElement *nearestGuide(const KRPage::Elements &guides, const KRPageElement &element, bool vertical) {
    for (const auto &g : guides) {
        auto *guide = dynamic_cast<KRPageGuideElement *>(g.get());
        if (guide && guide->isVertical() == vertical && guide->isWithinSnapRangeOfElement(element)) return guide;
    }
    return nullptr;
}
}  // namespace

KRPageElement *KRPage::nearestVerticalGuideToElement(const KRPageElement &element) const {
    return nearestGuide(mGuideElements, element, true);
}

KRPageElement *KRPage::nearestHorizontalGuideToElement(const KRPageElement &element) const {
    return nearestGuide(mGuideElements, element, false);
}

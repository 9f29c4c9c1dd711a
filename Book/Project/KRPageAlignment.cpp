// Lining up, spacing out, equalizing and cutting up the page's selected
// elements. Every operation works on each element's drawing rectangle at
// scale 1, read fresh whenever it is used, and writes positions back with
// setLocation and sizes with setSizeAndLocation.
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSDictionary.h"

#include <algorithm>

namespace {

NSRect rectOf(const KRPageElement &e) { return e.drawingRect(1.0); }

// The first element of the largest value; the first of equal ones wins.
const Ref<KRPageElement> &largest(const KRPage::Elements &elements, CGFloat (*value)(NSRect))
{
    size_t best = 0;
    for (size_t i = 1; i < elements.size(); ++i)
        if (value(rectOf(*elements[i])) > value(rectOf(*elements[best]))) best = i;
    return elements[best];
}

CGFloat heightOf(NSRect r) { return r.size.height; }
CGFloat widthOf(NSRect r) { return r.size.width; }

}  // namespace

KRPage::Elements KRPage::xOrderedSelection() const
{
    Elements ordered = mSelectedElements;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto &a, const auto &b) { return a->location().x < b->location().x; });
    return ordered;
}

KRPage::Elements KRPage::yOrderedSelection() const
{
    Elements ordered = mSelectedElements;
    std::stable_sort(ordered.begin(), ordered.end(),
                     [](const auto &a, const auto &b) { return a->location().y > b->location().y; });
    return ordered;
}

// The top and bottom elements stay; the others are spaced evenly between them.
void KRPage::distributeSelectedElementsVertically()
{
    if (mSelectedElements.size() <= 2) return;
    const Elements ordered = yOrderedSelection();
    CGFloat sum = 0;
    for (const auto &e : ordered) sum += rectOf(*e).size.height;
    const NSRect top = rectOf(*ordered.front()), bottom = rectOf(*ordered.back());
    const CGFloat gap = (NSMaxY(top) - bottom.origin.y - sum) / CGFloat(ordered.size() - 1);
    CGFloat cursor = NSMaxY(bottom);
    for (size_t i = ordered.size() - 2; i >= 1; --i) {
        const NSRect r = rectOf(*ordered[i]);
        ordered[i]->setLocation(NSMakePoint(r.origin.x, cursor + gap));
        cursor += gap + r.size.height;
    }
}

// The leftmost and rightmost elements stay; the others are spaced evenly between them.
void KRPage::distributeSelectedElementsHorizontally()
{
    if (mSelectedElements.size() <= 2) return;
    const Elements ordered = xOrderedSelection();
    CGFloat sum = 0;
    for (const auto &e : ordered) sum += rectOf(*e).size.width;
    const NSRect first = rectOf(*ordered.front()), last = rectOf(*ordered.back());
    const CGFloat gap = (NSMaxX(last) - first.origin.x - sum) / CGFloat(ordered.size() - 1);
    CGFloat cursor = NSMaxX(first);
    for (size_t i = 1; i + 1 < ordered.size(); ++i) {
        const NSRect r = rectOf(*ordered[i]);
        ordered[i]->setLocation(NSMakePoint(cursor + gap, r.origin.y));
        cursor += gap + r.size.width;
    }
}

// Every element is centred vertically on the tallest one.
void KRPage::alignSelectedElementsInRow()
{
    if (mSelectedElements.empty()) return;
    const Elements held = mSelectedElements;
    const Ref<KRPageElement> &reference = largest(held, heightOf);
    const NSRect ref = rectOf(*reference);
    const CGFloat centre = ref.origin.y + ref.size.height / 2;
    for (const auto &e : held) {
        if (e == reference) continue;
        const NSRect r = rectOf(*e);
        e->setLocation(NSMakePoint(r.origin.x, centre - r.size.height / 2));
    }
}

// Every element is centred horizontally on the widest one.
void KRPage::alignSelectedElementsInColumn()
{
    if (mSelectedElements.empty()) return;
    const Elements held = mSelectedElements;
    const Ref<KRPageElement> &reference = largest(held, widthOf);
    const NSRect ref = rectOf(*reference);
    const CGFloat centre = ref.origin.x + ref.size.width / 2;
    for (const auto &e : held) {
        if (e == reference) continue;
        const NSRect r = rectOf(*e);
        e->setLocation(NSMakePoint(centre - r.size.width / 2, r.origin.y));
    }
}

namespace {

// One edge alignment: the edge's value of a rectangle, whether a value is
// further out than the best so far, the search's start, and the new origin
// of a rectangle for the target.
struct EdgeAlignment {
    CGFloat (*edge)(NSRect);
    bool smallest;
    CGFloat start;
    NSPoint (*place)(NSRect, CGFloat);
};

const EdgeAlignment kBottom{[](NSRect r) { return r.origin.y; }, true, 999999,
                            [](NSRect r, CGFloat t) { return NSMakePoint(r.origin.x, t); }};
const EdgeAlignment kTop{[](NSRect r) { return NSMaxY(r); }, false, 0,
                         [](NSRect r, CGFloat t) { return NSMakePoint(r.origin.x, t - r.size.height); }};
const EdgeAlignment kLeft{[](NSRect r) { return r.origin.x; }, true, 999999,
                          [](NSRect r, CGFloat t) { return NSMakePoint(t, r.origin.y); }};
const EdgeAlignment kRight{[](NSRect r) { return NSMaxX(r); }, false, 0,
                           [](NSRect r, CGFloat t) { return NSMakePoint(t - r.size.width, r.origin.y); }};

void alignEdges(const KRPage::Elements &selection, const EdgeAlignment &a)
{
    const KRPage::Elements held = selection;
    CGFloat target = a.start;
    for (const auto &e : held) {
        const CGFloat v = a.edge(rectOf(*e));
        target = a.smallest ? std::min(target, v) : std::max(target, v);
    }
    for (const auto &e : held) e->setLocation(a.place(rectOf(*e), target));
}

}  // namespace

void KRPage::bottomAlignSelectedElements() { alignEdges(mSelectedElements, kBottom); }
void KRPage::topAlignSelectedElements() { alignEdges(mSelectedElements, kTop); }
void KRPage::leftAlignSelectedElements() { alignEdges(mSelectedElements, kLeft); }
void KRPage::rightAlignSelectedElements() { alignEdges(mSelectedElements, kRight); }

// The element selected first gives the size; the others keep their origins.
void KRPage::makeSelectedElementsEqualHeight()
{
    if (mSelectedElements.empty()) return;
    const Elements held = mSelectedElements;
    const CGFloat h = rectOf(*held.front()).size.height;
    for (size_t i = 1; i < held.size(); ++i) {
        NSRect r = rectOf(*held[i]);
        r.size.height = h;
        held[i]->setSizeAndLocation(r);
    }
}

void KRPage::makeSelectedElementsEqualWidth()
{
    if (mSelectedElements.empty()) return;
    const Elements held = mSelectedElements;
    const CGFloat w = rectOf(*held.front()).size.width;
    for (size_t i = 1; i < held.size(); ++i) {
        NSRect r = rectOf(*held[i]);
        r.size.width = w;
        held[i]->setSizeAndLocation(r);
    }
}

void KRPage::horizontallyDivideSelectedElementsIntoSegments(int count, float gap)
{
    divideSelectedElements(count, gap, true);
}

void KRPage::verticallyDivideSelectedElementsIntoSegments(int count, float gap)
{
    divideSelectedElements(count, gap, false);
}

namespace {

// The segment's photo is put in afresh so that it fits the new shape.
void refillPhoto(KRPageElement &segment)
{
    KRPageElement *hole = segment.holeElement();
    id photo = hole ? hole->photoInfo() : nullptr;
    if (!photo) return;
    segment.createHole();
    segment.fillHole(photo);
}

}  // namespace

// Segment 0 is the element itself; each further one is a new element of the
// same kind made from the element's dictionary as it was before the cut.
// A division that leaves no room for a segment (the gaps take the whole
// side) cuts nothing.
void KRPage::divideSelectedElements(int count, float gap, bool alongY)
{
    if (count < 1) return;
    const Elements originals = mSelectedElements;
    for (const Ref<KRPageElement> &element : originals) {
        auto kept = NSMutableDictionary::dictionary();
        element->encodeWithDictionary(kept);
        const NSRect r = rectOf(*element);
        const CGFloat side = alongY ? r.size.height : r.size.width;
        const CGFloat length = (side - CGFloat(count - 1) * gap) / CGFloat(count);
        if (!(length > 0)) continue;
        NSRect segmentRect = r;
        (alongY ? segmentRect.size.height : segmentRect.size.width) = length;
        element->setSizeAndLocation(segmentRect);
        refillPhoto(*element);
        for (int i = 1; i < count; ++i) {
            Ref<KRPageElement> segment = KRPageElement::loadElementFromDict(kept, this, templateThemeName(), nullptr);
            if (!segment) break;
            NSRect s = segmentRect;
            (alongY ? s.origin.y : s.origin.x) += CGFloat(i) * (length + gap);
            segment->setSizeAndLocation(s);
            addElement(segment, i + 1 == count);
            addToSelection(segment);
            refillPhoto(*segment);
        }
    }
}

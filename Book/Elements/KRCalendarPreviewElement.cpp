#include "Book/Elements/KRCalendarPreviewElement.h"

KR_DEFINE_CLASS(KRCalendarPreviewElement, KRCalendarElementCell)

KRCalendarPreviewElement::~KRCalendarPreviewElement() = default;

id KRCalendarPreviewElement::copyWithZone(void *) const {
    auto copy = makeRef<KRCalendarPreviewElement>();
    copy->initWithElement(*this);
    return copy;
}

void KRCalendarPreviewElement::setSize(NSSize s) {
    KRCalendarElementCell::setSize(s);
    mHeaderHeight = float((s.height - cellPaddingTop() - cellPaddingBottom()) * 0.125);
    mCellSize = {(s.width - cellPaddingLeft() - cellPaddingRight()) / 7, mHeaderHeight};
}

void KRCalendarPreviewElement::setDate(PhotoDate date) { KRCalendarElementCell::setDate(date); }

void KRCalendarPreviewElement::fillPageContext(CGContextRef c, const id &view, NSPoint p, CGFloat alpha, CGFloat s,
                                               bool drawSelection, int resolution) {
    // Production raster pages and slideshow frames show no previews at all.
    if (resolution == 2 || resolution == 4) return;
    KRCalendarElementCell::fillPageContext(c, view, p, alpha, s, drawSelection, resolution);
}

#include "Book/Elements/KRPageElementPage.h"

#include "Book/Elements/KRPageElement.h"

void KRPageElementPage::drawElements(const std::vector<Ref<KRPageElement>> &elements, CGContextRef context,
                                     NSRect rect, const id &view, bool bleed, CGFloat alpha, CGFloat scale,
                                     bool drawSelection, int resolution, bool flipX) {
    for (const auto &e : elements) {
        NSRect d = e->drawingRect(scale);
        e->fillPageContext(context, view, {rect.origin.x + d.origin.x, rect.origin.y + d.origin.y}, alpha, scale,
                           drawSelection, resolution);
    }
}

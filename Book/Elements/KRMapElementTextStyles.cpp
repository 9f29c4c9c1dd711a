// A map's text styles changed: its title and markers take their fonts anew,
// and its region names draw again from the land style.
#include "Book/Elements/KRMapElement.h"

#include "Book/Elements/KRTextElementStyle.h"
#include "Location/KRMapRegionLabel.h"

namespace {

// The font the style's text style names for the page, at that text style's size; nil without one.
Ref<NSFont> fontOfStyle(KRPageElementStyle *style, KRPageElementPage *page)
{
    auto text = style ? kr_cast<KRTextElementStyle>(style->textStyleForPageRef(page)) : nullptr;
    if (!text || !text->font()) return nullptr;
    return KRTextElementStyle::fontForName(text->font()->fontName(), text->size());
}

}  // namespace

void KRMapElement::titleTextStyleChanged()
{
    if (!mTitleElement) mTitleElement = makeRef<KRMapElementTitle>();
    if (Ref<NSFont> font = fontOfStyle(mTitleStyle.get(), page())) mTitleElement->setFont(font);
}

void KRMapElement::markerTextStyleChanged()
{
    Ref<NSFont> font = fontOfStyle(mMarkerStyle.get(), page());
    if (!font) return;
    for (const id &m : *markers())
        if (auto *marker = kr_cast<KRMapElementMarker>(m).get()) marker->setFont(font);
}

void KRMapElement::landTextStyleChanged()
{
    _requeueCompositing();
    if (!mLabels) return;
    for (const id &l : *mLabels)
        if (auto *label = kr_cast<KRMapRegionLabel>(l).get()) label->clearDrawPath();
}

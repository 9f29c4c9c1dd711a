// The page's selection and the settings it changes on every selected element
// or on each selected element's photo.
#include "Book/Project/KRPage.h"

#include "Book/Elements/KRCompoundElement.h"
#include "Book/Project/KRImageElement.h"
#include "platform/Foundation/NSNotification.h"

#include <algorithm>

namespace {

// The photo of a selected element: its hole element, when that is a photo element.
template <class F>
void forEachSelectedPhoto(const KRPage::Elements &selection, F &&change)
{
    const KRPage::Elements held = selection;
    for (const auto &e : held)
        if (auto *photo = dynamic_cast<KRImageElement *>(e->holeElement())) change(*photo);
}

}  // namespace

void KRPage::addToSelection(const Ref<KRPageElement> &element)
{
    if (element && !element->isSelected()) {
        element->setSelected(true);
        element->setLayer(indexOfElement(element.get()));
        mSelectedElements.push_back(element);
        NSNotificationCenter::defaultCenter()->postNotificationName(KRPageSelectionChangedNotification,
                                                                    id(static_cast<NSObject *>(this)));
    }
    _clearPageImageCache();
}

void KRPage::removeFromSelection(const Ref<KRPageElement> &element)
{
    if (!element) return;
    element->setSelected(false);
    mSelectedElements.erase(std::remove(mSelectedElements.begin(), mSelectedElements.end(), element),
                            mSelectedElements.end());
    NSNotificationCenter::defaultCenter()->postNotificationName(KRPageSelectionChangedNotification,
                                                                id(static_cast<NSObject *>(this)));
    _clearPageImageCache();
}

void KRPage::clearSelection()
{
    const Elements held = std::move(mSelectedElements);
    mSelectedElements.clear();
    for (const auto &e : held) e->setSelected(false);
    NSNotificationCenter::defaultCenter()->postNotificationName(KRPageSelectionChangedNotification,
                                                                id(static_cast<NSObject *>(this)));
    _clearPageImageCache();
}

void KRPage::selectAll()
{
    const Elements all = mElements;
    for (const auto &e : all)
        if (!e->isLocked() && !e->isTextElement()) addToSelection(e);
}

KRPage::Elements KRPage::orderedSelection() const
{
    Elements ordered = mSelectedElements;
    std::stable_sort(ordered.begin(), ordered.end(), [](const auto &a, const auto &b) { return a->layer() < b->layer(); });
    return ordered;
}

void KRPage::moveSelectionToFront()
{
    const Elements ordered = orderedSelection();
    for (size_t i = 0; i < ordered.size(); ++i) moveToFront(ordered[i], i + 1 == ordered.size());
}

void KRPage::sendSelectionToBack()
{
    const Elements ordered = orderedSelection();
    for (size_t i = ordered.size(); i-- > 0;) sendToBack(ordered[i], i == 0);
}

namespace {
template <class F>
void forEachSelected(const KRPage::Elements &selection, F &&change)
{
    const KRPage::Elements held = selection;
    for (const auto &e : held) change(*e);
}
}  // namespace

void KRPage::moveSelectedElementsX(CGFloat dx, CGFloat dy) { moveElements(mSelectedElements, dx, dy); }

void KRPage::moveElements(const Elements &elements, CGFloat dx, CGFloat dy)
{
    forEachSelected(elements, [&](KRPageElement &e) { e.moveX(dx, dy); });
    if (!mIsChanging) _notify(BookPageElementsChanged);
}

void KRPage::setPanForSelectedElementsWithStartingPoint(NSPoint start, NSPoint delta, CGFloat scale)
{
    forEachSelected(mSelectedElements, [&](KRPageElement &e) {
        NSPoint offset = e.sendDeltaOnlyDuringPan() ? delta : NSPoint{start.x + delta.x, start.y + delta.y};
        if (e.rotation() == 90 || e.rotation() == -90) offset = {-offset.y, offset.x};
        e.setPan({offset.x / scale, offset.y / scale});
    });
    if (!mIsChanging) _notify(BookPageElementsChanged);
}

NSPoint KRPage::getPanSelectedElement(CGFloat scale) const
{
    if (mSelectedElements.empty()) return {0, 0};
    const NSPoint p = mSelectedElements.front()->pan();
    return {p.x * scale, p.y * scale};
}

void KRPage::makeCompoundElementFromSelection()
{
    const Elements ordered = orderedSelection();
    Ref<KRCompoundElement> compound;
    if (ordered.size() == 2)
        compound = KRCompoundElement::compoundWithElement(ordered[1].get(), nullptr, ordered[0].get());
    else if (ordered.size() == 3)
        compound = KRCompoundElement::compoundWithElement(ordered[1].get(), ordered[2].get(), ordered[0].get());
    if (compound) {
        addElement(compound, false);
        removeElements(mSelectedElements);
        compound->setSelected(false);  // copied from its photo: marked, but not yet in the list
        addToSelection(compound);
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(BookPageContentsChanged,
                                                                id(static_cast<NSObject *>(this)));
}

void KRPage::splitSelectedCompoundElements()
{
    for (const auto &selected : Elements(mSelectedElements)) {
        auto *compound = dynamic_cast<KRCompoundElement *>(selected.get());
        if (!compound) continue;
        struct Part {
            KRPageElement *element;
            bool moved;
        } parts[] = {{compound->backingMask(), false}, {compound->primaryElement(), true},
                     {compound->overlayMask(), true}};
        for (const Part &part : parts) {
            if (!part.element) continue;
            Ref<KRPageElement> freed(part.element);
            freed->setEnclosingElement(nullptr);
            if (part.moved) freed->moveX(15, 15);
            addElement(freed, false);
            addToSelection(freed);
        }
        removeElement(selected, false);
    }
    NSNotificationCenter::defaultCenter()->postNotificationName(BookPageContentsChanged,
                                                                id(static_cast<NSObject *>(this)));
}

Ref<NSArray> KRPage::alternateElementsForSelectedElement() const
{
    return mSelectedElements.empty() ? nullptr : mSelectedElements.front()->alternateElements();
}

void KRPage::panSelectedElementsX(CGFloat dx, CGFloat dy)
{
    forEachSelected(mSelectedElements, [&](KRPageElement &e) { e.panX(dx, dy); });
    if (!mIsChanging) _notify(BookPageElementsChanged);
}

void KRPage::zoomSelectedElements(CGFloat zoom)
{
    forEachSelected(mSelectedElements, [&](KRPageElement &e) {
        e.disableAllEditModes();
        e.setZoom(zoom);
        e.setPanZoomModeEnabled(true);
    });
    if (!mIsChanging) _notify(BookPageElementsChanged);
}

void KRPage::rotateSelectedElements(CGFloat degrees)
{
    forEachSelected(mSelectedElements, [&](KRPageElement &e) { e.setRotation(e.rotation() + degrees); });
    if (!mIsChanging) _notify(BookPageElementsChanged);
}

void KRPage::toggleFitOfSelectedElements()
{
    forEachSelected(mSelectedElements, [](KRPageElement &e) { e.setFitToSize(!e.fitToSize()); });
    if (!mIsChanging) _notify(BookPageElementsChanged);
}

void KRPage::toggleMirrorImageOfSelectedElements()
{
    forEachSelectedPhoto(mSelectedElements, [](KRImageElement &p) { p.setMirrorHorizontally(!p.shouldMirrorHorizontally()); });
    if (!mIsChanging) _notify(BookPageElementsChanged);
}

void KRPage::flipOrientationOfSelectedElements()
{
    forEachSelected(mSelectedElements, [](KRPageElement &e) { e.setFlipOrientation(!e.flipOrientation()); });
}

void KRPage::changeSelectedElementsToElementWithDictionary(const Ref<NSDictionary> &dict)
{
    if (!dict) return;
    for (const auto &old : Elements(mSelectedElements)) {
        Ref<KRPageElement> made = KRPageElement::loadElementFromDict(dict, this, templateThemeName(), pageDesign());
        const int at = indexOfElement(old.get());
        if (!made || at < 0) continue;
        KRPageElement *hole = old->holeElement();
        if (old->canCreateHole() && made->hasEmptyHole() && hole) made->fillHole(hole->photoInfo());
        auto alternates = NSMutableArray::array();
        if (Ref<NSArray> former = old->alternateElements())
            for (NSUInteger i = 0; i < former->count(); ++i)
                if (!former->objectAtIndex(i)->isEqual(id(dict))) alternates->addObject(former->objectAtIndex(i));
        auto own = NSMutableDictionary::dictionary();
        old->encodeWithDictionary(own);
        alternates->addObject(own);
        made->setAlternateElements(alternates);
        mElements[size_t(at)] = made;
        made->setParent(this);
        clearHoleElementCache();
        removeFromSelection(old);
        addToSelection(made);
    }
    markProjectAsModified();
}

void KRPage::setBlendModeOfSelectedElements(int mode)
{
    for (const auto &e : Elements(mSelectedElements)) e->setBlendMode(mode);
}

void KRPage::setAlphaOfSelectedElements(CGFloat alpha)
{
    for (const auto &e : Elements(mSelectedElements)) e->setAlpha(alpha);
}

#define KR_PHOTO_SETTING(pageOperation, type, photoOperation)                                   \
    void KRPage::pageOperation(type value)                                                     \
    {                                                                                          \
        forEachSelectedPhoto(mSelectedElements, [&](KRImageElement &p) { p.photoOperation(value); }); \
    }
KR_PHOTO_SETTING(setExposureOfSelectedElements, float, setExposure)
KR_PHOTO_SETTING(setContrastOfSelectedElements, float, setContrast)
KR_PHOTO_SETTING(setDefinitionOfSelectedElements, float, setDefinition)
KR_PHOTO_SETTING(setHighlightsOfSelectedElements, float, setHighlights)
KR_PHOTO_SETTING(setShadowsOfSelectedElements, float, setShadows)
KR_PHOTO_SETTING(setSaturationOfSelectedElements, float, setSaturation)
KR_PHOTO_SETTING(setVibrancyOfSelectedElements, float, setVibrancy)
KR_PHOTO_SETTING(setTemperatureOfSelectedElements, float, setTemperature)
KR_PHOTO_SETTING(setTintOfSelectedElements, float, setTint)
KR_PHOTO_SETTING(setNoiseOfSelectedElements, float, setNoise)
KR_PHOTO_SETTING(setSharpnessScaleOfSelectedElements, float, setSharpenScale)
KR_PHOTO_SETTING(setBlackAndWhiteEnabledForSelectedElements, bool, setBlackAndWhiteEnabled)
KR_PHOTO_SETTING(setSepiaEnabledForSelectedElements, bool, setSepiaEnabled)
KR_PHOTO_SETTING(setAntiqueEnabledForSelectedElements, bool, setAntiqueEnabled)
KR_PHOTO_SETTING(setBoostEnabledForSelectedElements, bool, setBoostEnabled)
KR_PHOTO_SETTING(setFadeEnabledForSelectedElements, bool, setFadeEnabled)
KR_PHOTO_SETTING(setBloomEnabledForSelectedElements, bool, setBloomEnabled)
KR_PHOTO_SETTING(setGloomEnabledForSelectedElements, bool, setGloomEnabled)
KR_PHOTO_SETTING(setPosterizeEnabledForSelectedElements, bool, setPosterizeEnabled)
#undef KR_PHOTO_SETTING

void KRPage::removeEffectsFromSelectedElements()
{
    forEachSelectedPhoto(mSelectedElements, [](KRImageElement &p) { p.removeEffects(); });
}

void KRPage::resetAdjustmentsOfSelectedElements()
{
    forEachSelectedPhoto(mSelectedElements, [](KRImageElement &p) { p.resetAdjustments(); });
}

// Photo adjustments on pages: the adjustment panel's sliders and the effect
// menu change the photos of the current page's selected elements, each change
// one page undo entry that brings the same photo back into the selection.
// While a slider is dragged each value is applied and drawn, but the
// thumbnail, the change notification and the effects wait for the mouse-up.
#include "Book/Editor/KRBookController.h"
#include "ui/controls/ImageSlider.h"

#include "Book/Editor/BookHosts.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Elements/KRGridElement.h"
#include "Book/Elements/KRGroupElement.h"
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRPage.h"
#include "Book/Editor/KRBookStrings.h"
#include "ui/hud/widgets/HUDSliders.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/Foundation/NSNotification.h"

#include <array>

namespace {

using Panel = BookAdjustmentPanel;

// The effect menu's tags 1 to 8, in the order the photo's flags are tested.
struct Effect {
    bool (KRImageElement::*isOn)() const;
    void (KRPage::*turn)(bool);
    const char *undoKey;
};
constexpr std::array<Effect, 8> kEffects{{
    {&KRImageElement::blackAndWhiteEnabled, &KRPage::setBlackAndWhiteEnabledForSelectedElements,
     "CommandBlackAndWhiteShort"},
    {&KRImageElement::sepiaEnabled, &KRPage::setSepiaEnabledForSelectedElements, "CommandSepia"},
    {&KRImageElement::antiqueEnabled, &KRPage::setAntiqueEnabledForSelectedElements, "CommandAntique"},
    {&KRImageElement::boostEnabled, &KRPage::setBoostEnabledForSelectedElements, "CommandBoost"},
    {&KRImageElement::fadeEnabled, &KRPage::setFadeEnabledForSelectedElements, "CommandFade"},
    {&KRImageElement::bloomEnabled, &KRPage::setBloomEnabledForSelectedElements, "CommandBloom"},
    {&KRImageElement::gloomEnabled, &KRPage::setGloomEnabledForSelectedElements, "CommandGloom"},
    {&KRImageElement::posterizeEnabled, &KRPage::setPosterizeEnabledForSelectedElements, "CommandPosterize"},
}};

// The sliders the panel loads from the photo, with the photo's value of each.
struct LoadedSlider {
    Panel::Slider slider;
    float (KRImageElement::*value)() const;
};
constexpr std::array<LoadedSlider, 9> kLoadedSliders{{
    {Panel::exposure, &KRImageElement::exposure},
    {Panel::contrast, &KRImageElement::contrast},
    {Panel::definition, &KRImageElement::definition},
    {Panel::highlights, &KRImageElement::highlights},
    {Panel::shadows, &KRImageElement::shadows},
    {Panel::temperature, &KRImageElement::temperature},
    {Panel::tint, &KRImageElement::tint},
    {Panel::sharpness, &KRImageElement::sharpenScale},
    {Panel::noise, &KRImageElement::noise},
}};

NSInteger tagOf(const id &sender)
{
    if (auto *popup = kr_cast<NSPopUpButton>(sender.get())) return popup->selectedItem() ? popup->selectedItem()->tag() : 0;
    if (auto *item = kr_cast<NSMenuItem>(sender.get())) return item->tag();
    return 0;
}

}  // namespace

KRImageElement *KRBookController::selectedPhoto() const
{
    KRPage *page = currentPage();
    if (!page || page->selection().empty()) return nullptr;
    return dynamic_cast<KRImageElement *>(page->selection().front()->holeElement());
}

void KRBookController::setImageEffectPopup(NSPopUpButton *popup) { mImageEffectPopup = Ref<NSPopUpButton>(popup); }

void KRBookController::setAlphaAdjustmentSlider(HUDSlider *slider) { mAlphaAdjustmentSlider = Ref<HUDSlider>(slider); }

void KRBookController::adjustSelectedPhotos(const char *undoKey, void (KRPage::*change)(float), float value)
{
    KRPage *page = currentPage();
    if (!page) return;
    registerUndoForPage(page, KRBookLocalized(undoKey), true);
    (page->*change)(value);
    _refreshAfterImageAdjustments();
}

void KRBookController::onExposureChanged(float v)
{
    adjustSelectedPhotos("CommandExposure", &KRPage::setExposureOfSelectedElements, v);
}
void KRBookController::onContrastChanged(float v)
{
    adjustSelectedPhotos("CommandBrightnessContrast", &KRPage::setContrastOfSelectedElements, v);
}
void KRBookController::onDefinitionChanged(float v)
{
    adjustSelectedPhotos("CommandDefinition", &KRPage::setDefinitionOfSelectedElements, v);
}
void KRBookController::onHighlightsChanged(float v)
{
    adjustSelectedPhotos("CommandHighlightsAndShadows", &KRPage::setHighlightsOfSelectedElements, v);
}
void KRBookController::onShadowsChanged(float v)
{
    adjustSelectedPhotos("CommandHighlightsAndShadows", &KRPage::setShadowsOfSelectedElements, v);
}
void KRBookController::onSaturationChanged(float v)
{
    adjustSelectedPhotos("CommandSaturation", &KRPage::setSaturationOfSelectedElements, v);
}
void KRBookController::onVibrancyChanged(float v)
{
    adjustSelectedPhotos("CommandVibrancy", &KRPage::setVibrancyOfSelectedElements, v);
}
void KRBookController::onTemperatureChanged(float v)
{
    adjustSelectedPhotos("CommandColorAdjust", &KRPage::setTemperatureOfSelectedElements, v);
}
void KRBookController::onTintChanged(float v)
{
    adjustSelectedPhotos("CommandAdjustTint", &KRPage::setTintOfSelectedElements, v);
}
void KRBookController::onSharpnessChanged(float v)
{
    adjustSelectedPhotos("CommandSharpen", &KRPage::setSharpnessScaleOfSelectedElements, v);
}
void KRBookController::onNoiseChanged(float v)
{
    adjustSelectedPhotos("CommandNoise", &KRPage::setNoiseOfSelectedElements, v);
}

void KRBookController::onAlphaChanged(float secondSliderValue)
{
    KRPage *page = currentPage();
    if (!page) return;
    registerUndoForPage(page, KRBookLocalized("CommandBackgroundTransparency"), true);
    page->setAlphaOfSelectedElements(1.0 - secondSliderValue);
    _refreshAfterImageAdjustments();
}

void KRBookController::onAlphaChanged(const id &sender)
{
    if (auto *slider = dynamic_cast<ImageSlider *>(sender.get())) onAlphaChanged(slider->floatValueForSecondSlider());
}

void KRBookController::onSaturationVibrancyToggle(float value, bool useVibrancy)
{
    KRPage *page = currentPage();
    if (!page) return;
    registerUndoForPage(page, KRBookLocalized("CommandToggleVibrancy"), true);
    page->setSaturationOfSelectedElements(useVibrancy ? 0 : value);
    page->setVibrancyOfSelectedElements(useVibrancy ? value : 0);
    _refreshAfterImageAdjustments();
}

// Any tag but 1-8 only takes the effects away, without an undo entry.
void KRBookController::applyImageEffect(const id &sender)
{
    KRPage *page = currentPage();
    if (!page) return;
    const NSInteger tag = tagOf(sender);
    const bool known = tag >= 1 && tag <= NSInteger(kEffects.size());
    if (known) registerUndoForPage(page, KRBookLocalized(kEffects[size_t(tag - 1)].undoKey), true);
    page->removeEffectsFromSelectedElements();
    if (known) (page->*kEffects[size_t(tag - 1)].turn)(true);
    _refreshAfterImageAdjustments();
}

int KRBookController::effectsViewButtonLevel(int button)
{
    KRImageElement *photo = selectedPhoto();
    if (!photo || button < 0 || button > 2) return 0;
    return (photo->*kEffects[size_t(button)].isOn)() ? 1 : 0;
}

void KRBookController::toggleEffectButton(int button)
{
    KRPage *page = currentPage();
    if (!page) return;
    const bool wasOn = effectsViewButtonLevel(button) == 1;
    registerUndoForPage(page, KRBookLocalized(kEffects[size_t(button)].undoKey), true);
    page->removeEffectsFromSelectedElements();
    if (!wasOn) (page->*kEffects[size_t(button)].turn)(true);
    _refreshAfterImageAdjustments();
}

void KRBookController::effectsViewButton0Action(const id &) { toggleEffectButton(0); }
void KRBookController::effectsViewButton1Action(const id &) { toggleEffectButton(1); }
void KRBookController::effectsViewButton2Action(const id &) { toggleEffectButton(2); }

void KRBookController::resetAdjustmentsWithScreenRefresh(bool)
{
    KRPage *page = currentPage();
    if (!page) return;
    page->resetAdjustmentsOfSelectedElements();
    _updateImageEditHUD();
    _refreshAfterImageAdjustments();
}

void KRBookController::hudSliderMouseDown(const id &) { mSliderDragInProgress = true; }

void KRBookController::hudSliderMouseUp(const id &)
{
    mSliderDragInProgress = false;
    _refreshAfterImageAdjustments();
}

void KRBookController::showImageEditControls(const id &)
{
    KRPage *page = currentPage();
    if (!page || page->selection().empty() || !page->selection().front()->canCreateHole()) {
        _updateToolbarUI();
        return;
    }
    mSelectedImageEffectPreview = nullptr;
    Panel &panel = Panel::shared();
    if (panel.isVisible())
        panel.closePanel();
    else
        panel.showPanel(this);
    _updateImageEditHUD();
}

void KRBookController::_updateImageEditHUD()
{
    Panel &panel = Panel::shared();
    if (!panel.isVisible()) return;
    NSInteger effectTag = 0;
    if (KRImageElement *photo = selectedPhoto()) {
        for (const LoadedSlider &s : kLoadedSliders) panel.setCurrentValue(s.slider, (photo->*s.value)());
        // Both at 0: the slider shows 0 and keeps its mode.
        if (photo->saturation() != 0) {
            panel.setCurrentValue(Panel::saturation, photo->saturation());
            panel.setUseVibrancy(false);
        } else if (photo->vibrancy() != 0) {
            panel.setCurrentValue(Panel::saturation, photo->vibrancy());
            panel.setUseVibrancy(true);
        } else {
            panel.setCurrentValue(Panel::saturation, 0);
        }
        for (size_t i = 0; i < kEffects.size() && !effectTag; ++i)
            if ((photo->*kEffects[i].isOn)()) effectTag = NSInteger(i + 1);
    } else {
        for (const LoadedSlider &s : kLoadedSliders) panel.resetValue(s.slider);
        panel.resetValue(Panel::saturation);
        if (mAlphaAdjustmentSlider) {
            mAlphaAdjustmentSlider->resetValue();
            mAlphaAdjustmentSlider->setNeedsDisplay(true);
        }
    }
    if (mImageEffectPopup) mImageEffectPopup->selectItemWithTag(effectTag);
    panel.refresh();
}

void KRBookController::_refreshAfterImageAdjustments()
{
    KRPage *page = currentPage();
    KRBookView *view = bookView();
    if (view && page)
        if (KRPageView *pageView = view->pageViewForPage(page)) pageView->redrawSelectedElements();
    if (mSliderDragInProgress || !page) return;
    page->invalidateThumbnail();
    NSNotificationCenter::defaultCenter()->postNotificationName(BookPageContentsChanged,
                                                                id(static_cast<NSObject *>(page)));
    _updateEffectsView();
}

void KRBookController::_updateEffectsView()
{
    Panel &panel = Panel::shared();
    if (!panel.isVisible()) return;
    mSelectedImageEffectPreview = nullptr;
    panel.refresh();
}

// ---- Where the selected photo sits, for the restore of an adjustment -------------------------

KRBookController::SelectedPhotoPlace KRBookController::selectedPhotoPlace() const
{
    SelectedPhotoPlace place;
    KRPage *page = currentPage();
    if (!page || page->selection().empty()) return place;
    KRPageElement *e = page->selection().front().get();
    KRPageElement *enclosing = e->enclosingElement();
    if (auto *group = dynamic_cast<KRGroupElement *>(enclosing)) {
        place.element = page->indexOfElement(group);
        const auto &members = group->elements();
        for (size_t i = 0; i < members.size(); ++i)
            if (members[i].get() == e) place.member = int(i);
    } else if (auto *grid = dynamic_cast<KRGridElement *>(enclosing ? enclosing->sourceElement() : nullptr)) {
        place.element = page->indexOfElement(grid);
        const auto &cells = grid->cellElements();
        for (size_t i = 0; i < cells.size(); ++i)
            if (cells[i].get() == enclosing) place.cell = int(i);
    } else {
        place.element = page->indexOfElement(e);
    }
    return place;
}

void KRBookController::reselectPhoto(const SelectedPhotoPlace &place)
{
    KRPage *page = currentPage();
    if (!page || place.element < 0) return;
    KRPageElement *e = page->elementAtIndex(NSUInteger(place.element));
    if (!e) return;
    KRPageElement *chosen = e;
    if (place.member >= 0) {
        auto *group = dynamic_cast<KRGroupElement *>(e);
        chosen = group && size_t(place.member) < group->elements().size() ? group->elements()[size_t(place.member)].get()
                                                                         : nullptr;
    } else if (place.cell >= 0) {
        auto *grid = dynamic_cast<KRGridElement *>(e);
        chosen = grid && size_t(place.cell) < grid->cellElements().size()
                     ? grid->cellElements()[size_t(place.cell)]->holeElement()
                     : nullptr;
    }
    if (!chosen) return;
    // Through the page view when one shows the page, as a click there would select it.
    KRBookView *view = bookView();
    if (KRPageView *pageView = view ? view->pageViewForPage(page) : nullptr) {
        pageView->selectElement(chosen, true);
        return;
    }
    page->addToSelection(Ref<KRPageElement>(chosen));
    selectionChanged(true);
}

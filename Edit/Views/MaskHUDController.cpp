// The mask brush panel: the brush kinds and what they paint into, the size
// and flow sliders, the switches, the keys and the settings dictionary.
#include "Edit/Views/MaskHUDController.h"

#include "Edit/Edit.h"
#include "Edit/Views/KREditPhotoLayer.h"

#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

KR_DEFINE_CLASS(MaskHUDController, EditToolPanel)

KR_METHODS(MaskHUDController) {
    cls.addMethod("onMaskType:", &MaskHUDController::onMaskType);
    cls.addMethod("onBrushRadiusChanged:", &MaskHUDController::onBrushRadiusChanged);
    cls.addMethod("onBrushFlowChanged:", &MaskHUDController::onBrushFlowChanged);
    cls.addMethod("onClickMagicBrushCheckbox:", &MaskHUDController::onClickMagicBrushCheckbox);
    cls.addMethod("onClickAutoChooseSourceCheckbox:", &MaskHUDController::onClickAutoChooseSourceCheckbox);
    cls.addMethod("onMouseDown:", &MaskHUDController::onMouseDown);
    cls.addMethod("onMouseUp:", &MaskHUDController::onMouseUp);
    cls.addMethod("onClearMask:", &MaskHUDController::onClearMask);
    cls.addMethod("closeHUD:", &MaskHUDController::closeHUD);
}

const EditToolPanelStyle MaskHUDController::kStyle{"HUD_Mask", 316, 200, false, "MaskPanelTitle", true, false};

namespace {
// Brush kind → accumulator and tool; kinds not listed change neither.
struct BrushTarget {
    int32_t brush, accumulator, tool;
};
constexpr BrushTarget kBrushTargets[] = {{-1, -1, -1}, {0, -1, -1}, {1, 0, 0}, {2, 0, 1}, {3, 1, 0}, {4, 1, 1},
                                         {5, 2, 0},    {6, 2, 1},   {7, 3, 0}, {8, 4, 0}, {9, 5, 0}, {10, 6, 0}};

// The removal items, one per applied effect (by its effects-panel button).
struct RemovalItem {
    int32_t effectButton;
    const char *titleKey;
    int32_t tag;
};
constexpr RemovalItem kRemovalItems[] = {{0, "MaskPanelRemoveBlackAndWhiteMenuItem", 8},
                                         {1, "MaskPanelRemoveSepiaMenuItem", 8},
                                         {2, "MaskPanelRemoveAntiqueMenuItem", 8},
                                         {3, "MaskPanelRemoveFadeMenuItem", 9},
                                         {5, "MaskPanelRemoveBoostMenuItem", 10}};

constexpr float kMinRadius = 0.01f, kMaxRadius = 1, kRadiusStep = 0.05f;

Ref<NSString> text(const char *key) { return NSLocalizedString(NSString::stringWithUTF8String(key), nullptr); }

constexpr NSStringConstant kBrushKey{"mCurrentBrush"}, kAccumulatorKey{"mCurrentAccumulator"},
    kToolKey{"mCurrentBrushTool"}, kResultsKey{"mShowBrushResults"}, kStrokesKey{"mShowBrushStrokes"},
    kMagicKey{"mUseMagicBrush"}, kAutoSourceKey{"mAutoChooseSource"}, kRadiusKey{"mRadius"}, kFlowKey{"mFlow"},
    kSensitivityKey{"mSensitivity"}, kSoftnessKey{"mSoftness"};

NSNumber *numberIn(NSDictionary *d, const Ref<NSString> &key) { return kr_cast<NSNumber>(d->objectForKey(key).get()); }

void readInt(NSDictionary *d, const Ref<NSString> &key, int32_t &out) {
    if (NSNumber *n = numberIn(d, key)) out = n->intValue();
}
void readBool(NSDictionary *d, const Ref<NSString> &key, bool &out) {
    if (NSNumber *n = numberIn(d, key)) out = n->boolValue();
}
void readFloat(NSDictionary *d, const Ref<NSString> &key, float &out) {
    if (NSNumber *n = numberIn(d, key); n && std::isfinite(n->floatValue())) out = n->floatValue();
}

void showState(HUDCheckboxButton *box, bool on) {
    if (box) box->setState(on ? NSOnState : NSOffState);
}
}  // namespace

MaskHUDController::MaskHUDController() : EditToolPanel(kStyle) {}

void MaskHUDController::awakeFromNib() {
    for (NSTextField *label :
         {mSizeTextLabel.get(), mFlowTextLabel.get(), mMagicTextLabel.get(), mAutoChooseSourceTextLabel.get()})
        KRStyleToolPanelLabel(label);
    if (HUDSlider *s = mSizeSlider.get()) {
        s->setTarget(this);
        s->setAction(SEL("onBrushRadiusChanged:"));
        s->setMouseDownAction(SEL("onMouseDown:"));
        s->setMouseUpAction(SEL("onMouseUp:"));
        s->setMinValue(kMinRadius);
        s->setMaxValue(kMaxRadius);
    }
    if (HUDSlider *s = mFlowSlider.get()) {
        s->setTarget(this);
        s->setAction(SEL("onBrushFlowChanged:"));
        s->setMinValue(0);
        s->setMaxValue(0.5f);
    }
    initializePanelSettings();
}

void MaskHUDController::applyDefaults() {
    mCurrentBrush = 0;
    mCurrentAccumulator = mCurrentBrushTool = -1;
    mShowBrushResults = true;
    mShowBrushStrokes = false;
    mUseMagicBrush = mAutoChooseSource = true;
    mRadius = 0.5f;
    mFlow = 0.25f;
    mSensitivity = 20;
    mSoftness = 1;
}

void MaskHUDController::initializePanelSettings() {
    applyDefaults();
    showSettings();
}

// The settings on the controls, then the removal items afresh.
void MaskHUDController::showSettings() {
    showRadius();
    if (mFlowSlider) {
        mFlowSlider->setCurrentValue(mFlow);
        mFlowSlider->setNeedsDisplay(true);
    }
    if (mMaskPopUp && mCurrentBrush >= 0 && mCurrentBrush < mMaskPopUp->numberOfItems())
        mMaskPopUp->selectItemAtIndex(mCurrentBrush);
    showCheckboxes();
    populateMaskPopupMenu();
}

void MaskHUDController::showCheckboxes() {
    showState(mMagicBrushCheckbox.get(), mUseMagicBrush);
    showState(mAutoChooseSourceCheckbox.get(), mAutoChooseSource);
}

void MaskHUDController::showRadius() { updateBrushRadius(mRadius); }

void MaskHUDController::updateBrushRadius(float value) {
    if (!mSizeSlider) return;
    mSizeSlider->setCurrentValue(value);
    mSizeSlider->setNeedsDisplay(true);
}

void MaskHUDController::populateMaskPopupMenu() {
    if (!mEdit || !mMaskPopUp) return;
    for (const RemovalItem &r : kRemovalItems)
        if (NSMenuItem *item = mMaskPopUp->itemWithTitle(text(r.titleKey))) mMaskPopUp->menu()->removeItem(item);
    for (const RemovalItem &r : kRemovalItems) {
        if (mEdit->effectsViewButtonLevel(r.effectButton) == 0) continue;
        auto item = makeRef<NSMenuItem>(text(r.titleKey), SEL("onMaskType:"), ""_ns);
        item->setTarget(this);
        item->setTag(r.tag);
        mMaskPopUp->menu()->addItem(item);
    }
}

void MaskHUDController::layoutMainView() {
    if (!mMainView || !mMaskHUDView) return;
    if (mMaskHUDView->superview() != mMainView.get()) mMainView->addSubview(mMaskHUDView);
    const CGFloat x0 = mMainView->firstSubviewPosition();
    const NSSize size = mMaskHUDView->frame().size;
    mMaskHUDView->setFrameOrigin(NSMakePoint(x0, 0));
    mMainView->resizeToAccomodateSize(NSMakeSize(x0 + size.width, size.height));
}

// -- Brushes

void MaskHUDController::setAccumulatorAndToolFromBrushType() {
    for (const BrushTarget &t : kBrushTargets)
        if (t.brush == mCurrentBrush) {
            mCurrentAccumulator = t.accumulator;
            mCurrentBrushTool = t.tool;
            return;
        }
}

void MaskHUDController::redrawEdit() {
    if (!mEdit) return;
    mEdit->chainFilters();
    mEdit->displayImage();
}

void MaskHUDController::onMaskType(const id &sender) {
    NSMenuItem *item = kr_cast<NSMenuItem>(sender.get());
    if (auto *popUp = kr_cast<NSPopUpButton>(sender.get())) item = popUp->selectedItem();
    if (!item) return;
    const int32_t previous = mCurrentBrush;
    mCurrentBrush = int32_t(item->tag());
    setAccumulatorAndToolFromBrushType();
    mShowBrushResults = true;
    mSoftness = mCurrentBrush == 8 ? 0.75f : 1.0f;
    if (mCurrentBrush != 0) {
        redrawEdit();
    } else if (previous != 0) {
        if (EditLayerHost *layer = editLayer()) layer->setBlemishMode(true, true);
    }
}

// -- Size, flow and switches

void MaskHUDController::brushChanged() {
    if (auto *layer = dynamic_cast<KREditPhotoLayer *>(editLayer())) layer->changeBlemishCursor();
}

void MaskHUDController::setBrushCursor() {
    auto *layer = dynamic_cast<KREditPhotoLayer *>(editLayer());
    if (NSCursor *cursor = layer ? layer->cursorForBlemishHUD() : nullptr) cursor->set();
}

void MaskHUDController::onBrushRadiusChanged(const id &sender) {
    auto *slider = kr_cast<ImageSlider>(sender.get());
    const float v = slider ? slider->floatValue() : mSizeSlider ? mSizeSlider->floatValue() : mRadius;
    if (!std::isfinite(v)) return;
    mRadius = v;
    mSensitivity = 30 - 15 * v;
    brushChanged();
    setBrushCursor();
}

void MaskHUDController::onBrushFlowChanged(const id &sender) {
    auto *slider = kr_cast<ImageSlider>(sender.get());
    const float v = slider ? slider->floatValue() : mFlowSlider ? mFlowSlider->floatValue() : mFlow;
    if (std::isfinite(v)) mFlow = v;
}

void MaskHUDController::onClickMagicBrushCheckbox(const id &) { toggleMagicBrushCheckbox(); }

void MaskHUDController::toggleMagicBrushCheckbox() {
    mUseMagicBrush = !mUseMagicBrush;
    showCheckboxes();
}

void MaskHUDController::onClickAutoChooseSourceCheckbox(const id &) { setAutoChooseSource(!mAutoChooseSource); }

void MaskHUDController::setAutoChooseSource(bool flag) {
    mAutoChooseSource = flag;
    showCheckboxes();
}

void MaskHUDController::onMouseDown(const id &) { setBrushCursor(); }

void MaskHUDController::onMouseUp(const id &) {
    if (NSCursor *arrow = NSCursor::arrowCursor()) arrow->set();
}

void MaskHUDController::onClearMask(const id &) {}

void MaskHUDController::closeHUD(const id &) {
    if (mCurrentBrush != 0) redrawEdit();
    else if (EditLayerHost *layer = editLayer()) layer->setBlemishMode(false, false);
}

// -- Keys

bool MaskHUDController::handleKeyDown(NSEvent *event) {
    Ref<NSString> keys = event ? event->charactersIgnoringModifiers() : nullptr;
    const std::string k = keys ? keys->UTF8String() : std::string();
    const char c = k.empty() ? '\0' : k[0];
    if (c < '[' || c > 'x') return false;
    switch (c) {
    case '[': mRadius = std::max(kMinRadius, mRadius - kRadiusStep); showRadius(); break;
    case ']': mRadius = std::min(kMaxRadius, mRadius + kRadiusStep); showRadius(); break;
    case 'g': toggleMagicBrushCheckbox(); return true;
    case 'k': return true;
    case 'm': mShowBrushStrokes = !mShowBrushStrokes; redrawEdit(); return true;
    case 'o': mShowBrushResults = !mShowBrushResults; redrawEdit(); return true;
    case 'x': mCurrentBrushTool = int32_t((int64_t(mCurrentBrushTool) + 2) % 4); break;
    default: return false;
    }
    brushChanged();
    return true;
}

// -- Settings

id MaskHUDController::getHUDData() {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithInt(mCurrentBrush), kBrushKey);
    d->setObject(NSNumber::numberWithInt(mCurrentAccumulator), kAccumulatorKey);
    d->setObject(NSNumber::numberWithInt(mCurrentBrushTool), kToolKey);
    d->setObject(NSNumber::numberWithBool(mShowBrushResults), kResultsKey);
    d->setObject(NSNumber::numberWithBool(mShowBrushStrokes), kStrokesKey);
    d->setObject(NSNumber::numberWithBool(mUseMagicBrush), kMagicKey);
    d->setObject(NSNumber::numberWithBool(mAutoChooseSource), kAutoSourceKey);
    d->setObject(NSNumber::numberWithFloat(mRadius), kRadiusKey);
    d->setObject(NSNumber::numberWithFloat(mFlow), kFlowKey);
    d->setObject(NSNumber::numberWithFloat(mSensitivity), kSensitivityKey);
    d->setObject(NSNumber::numberWithFloat(mSoftness), kSoftnessKey);
    return d;
}

void MaskHUDController::setHUDData(const id &data) {
    auto *d = kr_cast<NSDictionary>(data.get());
    if (!d) {
        applyDefaults();
    } else {
        readInt(d, kBrushKey, mCurrentBrush);
        readInt(d, kAccumulatorKey, mCurrentAccumulator);
        readInt(d, kToolKey, mCurrentBrushTool);
        readBool(d, kResultsKey, mShowBrushResults);
        readBool(d, kStrokesKey, mShowBrushStrokes);
        readBool(d, kMagicKey, mUseMagicBrush);
        readBool(d, kAutoSourceKey, mAutoChooseSource);
        readFloat(d, kRadiusKey, mRadius);
        readFloat(d, kFlowKey, mFlow);
        readFloat(d, kSensitivityKey, mSensitivity);
        readFloat(d, kSoftnessKey, mSoftness);
    }
    showSettings();
}

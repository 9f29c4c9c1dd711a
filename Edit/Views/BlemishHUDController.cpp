// The retouch and red-eye panel: its mode, the size slider and keys, and
// the settings each photo keeps.
#include "Edit/Views/BlemishHUDController.h"

#include "Edit/Edit.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KREditPhotoLayer.h"

#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>

KR_DEFINE_CLASS(BlemishHUDController, EditToolPanel)

KR_METHODS(BlemishHUDController) {
    cls.addMethod("onAutoRedeye:", &BlemishHUDController::onAutoRedeye);
    cls.addMethod("onBlemishRadiusChanged:", &BlemishHUDController::onBlemishRadiusChanged);
    cls.addMethod("onMouseDown:", &BlemishHUDController::onMouseDown);
    cls.addMethod("onMouseUp:", &BlemishHUDController::onMouseUp);
    cls.addMethod("closeHUD:", &BlemishHUDController::closeHUD);
}

const EditToolPanelStyle BlemishHUDController::kStyle{"HUD_Blemish", 316, 34, true, nullptr, true, true};

namespace {
constexpr NSStringConstant kModeKey{"mRedeyeRadiusMode"}, kRedeyeKey{"mRedeyeRadius"}, kRetouchKey{"mRetouchRadius"},
    kMagicKey{"mUseMagicBrush"}, kAutoSourceKey{"mAutoChooseSource"};

// The mode's message and title keys.
struct ModeTexts {
    const char *message, *title;
};
constexpr ModeTexts kModeTexts[] = {{"RetouchMessage", "BlemishRetouchPanelTitle"},
                                    {"RedEyeMessage", "BlemishRedeyePanelTitle"}};

Ref<NSString> text(const char *key) { return NSLocalizedString(NSString::stringWithUTF8String(key), nullptr); }

NSNumber *numberIn(NSDictionary *d, const Ref<NSString> &key) { return kr_cast<NSNumber>(d->objectForKey(key).get()); }
}  // namespace

BlemishHUDController::BlemishHUDController() : EditToolPanel(kStyle) {}

void BlemishHUDController::awakeFromNib() {
    KRStyleToolPanelLabel(mRetouchSizeTextLabel.get());
    KRStyleToolPanelLabel(mRedeyeSizeTextLabel.get());
    if (mRedeyeHUDView) mRedeyeHUDView->setDivideViewOnSides(1);
    if (mRetouchHUDView) mRetouchHUDView->setDivideViewOnSides(1);
    if (mBlemishSliderHUDView) mBlemishSliderHUDView->setDivideViewOnSides(0);
    mRedeyeRadiusMode = 1;
    mRedeyeRadius = mRetouchRadius = 0.5f;
    if (HUDSlider *s = mBlemishSlider.get()) {
        s->setMinValue(0);
        s->setMaxValue(1);
        s->setCurrentValue(0.5f);
        s->setUseSegmentedTrack(true);
        s->setTarget(this);
        s->setAction(SEL("onBlemishRadiusChanged:"));
        s->setMouseDownAction(SEL("onMouseDown:"));
        s->setMouseUpAction(SEL("onMouseUp:"));
    }
    mUseMagicBrush = mAutoChooseSource = true;
}

void BlemishHUDController::layoutMainView() {
    if (!mMainView) return;
    const CGFloat x0 = mMainView->firstSubviewPosition();
    HUDViewElement *tool = mMode == retouchMode ? mRetouchHUDView.get() : mMode == redeyeMode ? mRedeyeHUDView.get()
                                                                                             : nullptr;
    for (HUDViewElement *e : {mRetouchHUDView.get(), mRedeyeHUDView.get()})
        if (e && e != tool && e->superview()) e->removeFromSuperview();
    NSSize toolSize{0, 0};
    if (tool) {
        if (tool->superview() != mMainView.get()) mMainView->addSubview(kr_cast<NSView>(tool->self()));
        tool->setFrameOrigin(NSMakePoint(x0, 0));
        toolSize = tool->frame().size;
    }
    CGFloat sliderWidth = 0;
    if (mBlemishSliderHUDView) {
        if (mBlemishSliderHUDView->superview() != mMainView.get()) mMainView->addSubview(mBlemishSliderHUDView);
        mBlemishSliderHUDView->setFrameOrigin(NSMakePoint(x0 + toolSize.width, 0));
        sliderWidth = mBlemishSliderHUDView->frame().size.width;
    }
    mMainView->resizeToAccomodateSize(NSMakeSize(x0 + toolSize.width + sliderWidth, toolSize.height));
}

void BlemishHUDController::setHUDMode(int32_t mode) {
    intializeMainView();
    mMode = mode;
    if (mode == retouchMode || mode == redeyeMode) {
        const ModeTexts &t = kModeTexts[mode];
        mMainView->setMessage(text(t.message));
        mPanel->setTitle(text(t.title));
        if (mBlemishSlider) {
            mBlemishSlider->setMinValue(0);
            mBlemishSlider->setMaxValue(1);
        }
    }
    layoutMainView();
    mMainView->setNeedsDisplay(true);
}

void BlemishHUDController::setEdit(Edit *edit) {
    EditToolPanel::setEdit(edit);
    if (mMode != redeyeMode || !mAutoRedeyeButton) return;
    EditMgrHost *host = edit ? edit->editMgr() : nullptr;
    KRPhotoInfo *photo = edit ? edit->currentInfo() : nullptr;
    mAutoRedeyeButton->setEnabled(host && photo && host->facesInPhoto(photo) > 0);
}

void BlemishHUDController::onAutoRedeye(const id &) {
    if (mEdit) mEdit->onApplyAutoRedeye();
}

void BlemishHUDController::brushChanged() {
    if (auto *layer = dynamic_cast<KREditPhotoLayer *>(editLayer())) layer->changeBlemishCursor();
}

void BlemishHUDController::onBlemishRadiusChanged(const id &) {
    const float v = mBlemishSlider ? mBlemishSlider->floatValue() : 0;
    if (mMode == redeyeMode) {
        mRedeyeRadius = v;
        mRedeyeRadiusMode = v != 0 ? 1 : 0;
    } else if (mMode == retouchMode) {
        mRetouchRadius = v;
    }
    brushChanged();
}

void BlemishHUDController::onMouseDown(const id &) {}

void BlemishHUDController::onMouseUp(const id &) {
    if (NSCursor *arrow = NSCursor::arrowCursor()) arrow->set();
}

void BlemishHUDController::closeHUD(const id &sender) {
    auto *mgr = dynamic_cast<EditMgr *>(mEdit ? mEdit->editMgr() : nullptr);
    if (!mgr) return;
    if (mMode == retouchMode) mgr->changeBlemishMode(id(this));
    else if (mMode == redeyeMode) mgr->redEye(sender);
}

// One step of the size by one image pixel at the photo's scale on screen;
// a scale that is zero or not finite (no layout yet) changes nothing.
void BlemishHUDController::stepSize(bool larger) {
    if (!mEdit || !mBlemishSlider) return;
    const double s = mEdit->scaleForRetouchTools();
    if (!std::isfinite(s) || s <= 0) return;
    const double r = mEdit->sliderValueToRetouchRadius(mBlemishSlider->floatValue());
    float v = mEdit->retouchRadiusToSliderValue(float(r + (larger ? 1 : -1) / s));
    if (!std::isfinite(v)) return;
    if (!larger && v < 0.01f) {
        v = 0;
        if (mMode == redeyeMode) mRedeyeRadiusMode = 0;
    }
    if (larger) {
        if (v > 1) v = 1;
        if (mMode == redeyeMode) mRedeyeRadiusMode = 1;
    }
    if (mMode == redeyeMode) mRedeyeRadius = v;
    else if (mMode == retouchMode) mRetouchRadius = v;
    mBlemishSlider->setCurrentValue(v);
    mBlemishSlider->setNeedsDisplay(true);
    brushChanged();
}

bool BlemishHUDController::handleKeyDown(NSEvent *event) {
    Ref<NSString> keys = event ? event->charactersIgnoringModifiers() : nullptr;
    const std::string k = keys ? keys->UTF8String() : std::string();
    const bool option = event && (event->modifierFlags() & NSAlternateKeyMask);
    switch (k.empty() ? '\0' : k[0]) {
    case '[': stepSize(false); return true;
    case ']': stepSize(true); return true;
    case 'g':
        if (!option) return false;
        toggleMagicBrushCheckbox();
        return true;
    case 's':
        if (!option) return false;
        if (!mAutoChooseSource) mAutoChooseSource = true;
        return true;
    default: return false;
    }
}

id BlemishHUDController::getHUDData() {
    auto d = NSMutableDictionary::dictionary();
    d->setObject(NSNumber::numberWithInt(mRedeyeRadiusMode), kModeKey);
    d->setObject(NSNumber::numberWithFloat(mRedeyeRadius), kRedeyeKey);
    d->setObject(NSNumber::numberWithFloat(mRetouchRadius), kRetouchKey);
    d->setObject(NSNumber::numberWithBool(mUseMagicBrush), kMagicKey);
    d->setObject(NSNumber::numberWithBool(mAutoChooseSource), kAutoSourceKey);
    return d;
}

void BlemishHUDController::setHUDData(const id &data) {
    if (auto *d = kr_cast<NSDictionary>(data.get())) {
        if (NSNumber *n = numberIn(d, kModeKey)) mRedeyeRadiusMode = n->intValue();
        if (NSNumber *n = numberIn(d, kRedeyeKey); n && std::isfinite(n->floatValue()))
            mRedeyeRadius = n->floatValue();
        if (NSNumber *n = numberIn(d, kRetouchKey); n && std::isfinite(n->floatValue()))
            mRetouchRadius = n->floatValue();
        if (NSNumber *n = numberIn(d, kMagicKey)) mUseMagicBrush = n->boolValue();
        if (NSNumber *n = numberIn(d, kAutoSourceKey)) mAutoChooseSource = n->boolValue();
    }
    showRadius();
    layoutMainView();
    brushChanged();
}

void BlemishHUDController::showRadius() {
    if (!mBlemishSlider) return;
    mBlemishSlider->setCurrentValue(radius());
    mBlemishSlider->setNeedsDisplay(true);
}

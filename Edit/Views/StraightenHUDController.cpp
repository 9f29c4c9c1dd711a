// The straighten panel: its slider bound to the editor, reset and close.
#include "Edit/Views/StraightenHUDController.h"

#include "Edit/Edit.h"
#include "Edit/EditList/EditList.h"
#include "Edit/Views/EditMgr.h"
#include "Utils/PreferenceKeys.h"

#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSDictionary.h"
#include "platform/Foundation/NSValue.h"

KR_DEFINE_CLASS(StraightenHUDController, EditToolPanel)

KR_METHODS(StraightenHUDController) {
    cls.addMethod("reset:", &StraightenHUDController::reset);
    cls.addMethod("closeHUD:", &StraightenHUDController::closeHUD);
}

// What the editor answers as the target of the straighten controls.
KR_METHODS(Edit) {
    cls.addMethod(SEL("onStraightenChanged:"), [](NSObject *self, const id &sender, const id &) {
        if (auto *slider = kr_cast<ImageSlider>(sender.get()))
            static_cast<Edit *>(self)->onStraightenChanged(slider->floatValue());
        return id();
    });
    cls.addMethod(SEL("straightenMouseDown:"), [](NSObject *self, const id &, const id &) {
        static_cast<Edit *>(self)->straightenMouseDown();
        return id();
    });
    cls.addMethod(SEL("straightenMouseUp:"), [](NSObject *self, const id &, const id &) {
        static_cast<Edit *>(self)->straightenMouseUp();
        return id();
    });
}

const EditToolPanelStyle StraightenHUDController::kStyle{"HUD_Straighten", 316, 200, true, "StraightenPanelTitle",
                                                         false, false};

struct StraightenHUDController::SliderAdapter : EditSliderHost {
    explicit SliderAdapter(StraightenHUDController &c) : owner(c) {}
    void setCurrentValue(float value) override {
        if (HUDSlider *s = owner.slider()) s->setCurrentValue(value);
    }
    void setNeedsDisplay(bool flag) override {
        if (HUDSlider *s = owner.slider()) s->setNeedsDisplay(flag);
    }
    StraightenHUDController &owner;
};

StraightenHUDController::StraightenHUDController()
    : EditToolPanel(kStyle), mSliderAdapter(std::make_unique<SliderAdapter>(*this)) {}

StraightenHUDController::~StraightenHUDController() = default;

void StraightenHUDController::awakeFromNib() {
    if (HUDSlider *s = mStraightenSlider.get()) {
        s->setAction(SEL("onStraightenChanged:"));
        s->setMinValue(-10);
        s->setMaxValue(10);
        s->resetValue();
        s->setMinLabel(-10, 10, NSLocalizedString("StraightenSliderStringFormat"_ns, nullptr),
                       NSLocalizedString("StraightenSliderZeroString"_ns, nullptr));
        s->setMouseDownAction(SEL("straightenMouseDown:"));
        s->setMouseUpAction(SEL("straightenMouseUp:"));
        s->setNeedsDisplay(true);
    }
    for (TwoTargetButton *b : {mLeftStraightenButton.get(), mRightStraightenButton.get()})
        if (b) b->setSecondAction(SEL("straightenMouseDown:"));
}

void StraightenHUDController::layoutMainView() {
    if (!mMainView || !mStraightenHUDView) return;
    if (mStraightenHUDView->superview() != mMainView.get()) mMainView->addSubview(mStraightenHUDView);
    const CGFloat x0 = mMainView->firstSubviewPosition();
    const NSSize size = mStraightenHUDView->frame().size;
    mMainView->resizeToAccomodateSize(NSMakeSize(size.width + x0, size.height));
    mStraightenHUDView->setFrameOrigin(NSMakePoint(x0, 0));
    mStraightenHUDView->setNeedsDisplay(true);
}

void StraightenHUDController::setEdit(Edit *edit) {
    EditToolPanel::setEdit(edit);
    if (mStraightenSlider) mStraightenSlider->setTarget(edit);
}

void StraightenHUDController::initializeWithEditList(EditList *list) {
    if (!mStraightenSlider) return;
    Ref<NSDictionary> straighten = list ? list->dictionaryForKey("straighten"_ns) : nullptr;
    if (straighten) {
        auto *angle = kr_cast<NSNumber>(straighten->objectForKey("straighten"_ns).get());
        mStraightenSlider->setCurrentValue(angle ? angle->floatValue() : 0);
    } else {
        mStraightenSlider->resetValue();
    }
    mStraightenSlider->setNeedsDisplay(true);
}

void StraightenHUDController::reset(const id &) {
    if (!mEdit) return;
    if (PreferenceKeys::optionKeyDown()) mEdit->restoreStraightenWithScreenRefresh(true);
    else mEdit->resetStraightenWithScreenRefresh(true);
}

void StraightenHUDController::closeHUD(const id &) {
    if (auto *mgr = dynamic_cast<EditMgr *>(mEdit ? mEdit->editMgr() : nullptr)) mgr->straighten();
}

EditSliderHost *StraightenHUDController::straightenSlider() { return mSliderAdapter.get(); }

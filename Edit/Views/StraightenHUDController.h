// StraightenHUDController: the straighten panel, one slider that tilts the
// photo by up to 10 degrees either way, a step button at each end and a
// reset button. The slider talks to the editor directly (the editor is its
// target); the controller fills it from the photo's edit list and offers
// reset and close.
#pragma once

#include "Edit/Views/EditToolPanel.h"

#include "ui/controls/PictureButtons.h"
#include "ui/hud/widgets/HUDSliders.h"

#include <memory>

class EditList;

class StraightenHUDController : public EditToolPanel, public EditStraightenHUDHost {
    KR_DECLARE_CLASS(StraightenHUDController, EditToolPanel)
public:
    static const EditToolPanelStyle kStyle;

    StraightenHUDController();
    ~StraightenHUDController() override;

    void awakeFromNib();
    void layoutMainView() override;
    // Stores the editor and makes it the slider's target.
    void setEdit(Edit *edit) override;
    void initializeWithEditList(EditList *list) override;
    void reset(const id &sender);
    void closeHUD(const id &sender);
    void optionKeyDown(bool) override {}
    // The slider as the editor and the rotate gesture move it.
    EditSliderHost *straightenSlider() override;
    HUDSlider *slider() const { return mStraightenSlider.get(); }

    // -- Outlets the layout builder connects
    Ref<NSView> mStraightenHUDView;
    Ref<HUDSlider> mStraightenSlider;
    Ref<TwoTargetButton> mLeftStraightenButton;
    Ref<TwoTargetButton> mRightStraightenButton;
    Ref<NSButton> mResetButton;

private:
    struct SliderAdapter;
    std::unique_ptr<SliderAdapter> mSliderAdapter;
};

Ref<StraightenHUDController> KRBuildStraightenPanel();

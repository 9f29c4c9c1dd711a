// MaskHUDController: the mask brush panel. It holds what the brush paints
// (a kind of local adjustment, or the removal of an applied effect), its size
// and flow, and the switches for the magic brush, the automatic source, and
// for showing the brushed result and the strokes; the chosen brush becomes an
// accumulator (the mask the strokes go into) and a tool (how they are
// applied). The panel is built by its layout builder only.
#pragma once

#include "Edit/Views/EditToolPanel.h"

#include "ui/controls/HUDControls.h"
#include "ui/hud/widgets/HUDButtons.h"
#include "ui/hud/widgets/HUDSliders.h"

class NSEvent;

class MaskHUDController : public EditToolPanel {
    KR_DECLARE_CLASS(MaskHUDController, EditToolPanel)
public:
    static const EditToolPanelStyle kStyle;

    MaskHUDController();

    void awakeFromNib();
    void initializePanelSettings();
    void populateMaskPopupMenu();
    void initializeMainView() { intializeMainView(); }
    void layoutMainView() override;
    void setEdit(Edit *edit) override { EditToolPanel::setEdit(edit); }

    // Actions of the controls.
    void onMaskType(const id &sender);
    void setAccumulatorAndToolFromBrushType();
    void onBrushRadiusChanged(const id &sender);
    void onBrushFlowChanged(const id &sender);
    void onClickMagicBrushCheckbox(const id &sender);
    void toggleMagicBrushCheckbox();
    void onClickAutoChooseSourceCheckbox(const id &sender);
    void setAutoChooseSource(bool flag);
    void updateBrushRadius(float value);
    void onMouseDown(const id &sender);
    void onMouseUp(const id &sender);
    void onClearMask(const id &sender);
    void closeHUD(const id &sender);
    // "[" and "]" step the size, "g" flips the magic brush, "m" and "o" the
    // strokes and the result, "x" the tool; YES when the key is the panel's.
    bool handleKeyDown(NSEvent *event);

    id getHUDData() override;
    void setHUDData(const id &data) override;

    int32_t currentBrush() const { return mCurrentBrush; }
    int32_t currentAccumulator() const { return mCurrentAccumulator; }
    int32_t currentBrushTool() const { return mCurrentBrushTool; }
    bool showBrushResults() const { return mShowBrushResults; }
    bool showBrushStrokes() const { return mShowBrushStrokes; }
    bool useMagicBrush() const { return mUseMagicBrush; }
    bool autoChooseSource() const { return mAutoChooseSource; }
    float radius() const { return mRadius; }
    float flow() const { return mFlow; }
    float sensitivity() const { return mSensitivity; }
    float softness() const { return mSoftness; }

    // -- Outlets the layout builder connects
    Ref<HUDViewElement> mMaskHUDView;
    Ref<NSTextField> mSizeTextLabel;
    Ref<NSTextField> mFlowTextLabel;
    Ref<NSTextField> mMagicTextLabel;
    Ref<NSTextField> mAutoChooseSourceTextLabel;
    Ref<NSButton> mClearMaskButton;
    Ref<HUDSlider> mSizeSlider;
    Ref<HUDSlider> mFlowSlider;
    Ref<HUDBeveledPopUpButton> mMaskPopUp;
    Ref<HUDCheckboxButton> mMagicBrushCheckbox;
    Ref<HUDCheckboxButton> mAutoChooseSourceCheckbox;

private:
    void applyDefaults();
    void showSettings();
    void showCheckboxes();
    void showRadius();
    void redrawEdit();
    void setBrushCursor();
    void brushChanged();

    int32_t mCurrentBrush = 0;
    int32_t mCurrentAccumulator = -1;
    int32_t mCurrentBrushTool = -1;
    bool mShowBrushResults = true;
    bool mShowBrushStrokes = false;
    bool mUseMagicBrush = true;
    bool mAutoChooseSource = true;
    float mRadius = 0.5f;
    float mFlow = 0.25f;
    float mSensitivity = 20;
    float mSoftness = 1;
};

Ref<MaskHUDController> KRBuildMaskPanel();

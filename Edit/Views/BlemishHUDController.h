// BlemishHUDController: the one panel of the retouch and red-eye brushes. It
// shows a short instruction, the brush-size slider and, for red-eye, the
// button that corrects every detected face at once, and keeps the settings
// the edit view, the photo layer and the editor read while the user paints:
// the size per tool, whether the red-eye size is automatic, the magic brush
// and the automatic choice of the retouch source. The settings travel with
// each photo as a dictionary (getHUDData / setHUDData).
#pragma once

#include "Edit/Views/EditToolPanel.h"

#include "platform/AppKit/NSTextField.h"
#include "ui/hud/widgets/HUDSliders.h"

class NSEvent;

class BlemishHUDController : public EditToolPanel, public EditBlemishHUDHost {
    KR_DECLARE_CLASS(BlemishHUDController, EditToolPanel)
public:
    static const EditToolPanelStyle kStyle;
    enum Mode { retouchMode = 0, redeyeMode = 1 };

    BlemishHUDController();

    void awakeFromNib();
    void layoutMainView() override;
    void setHUDMode(int32_t mode) override;
    int32_t hudMode() const { return mMode; }
    // In red-eye mode the automatic button is enabled for a photo with a
    // detected face that is not ignored.
    void setEdit(Edit *edit) override;
    void onAutoRedeye(const id &sender);
    void onBlemishRadiusChanged(const id &sender);
    void onMouseDown(const id &sender);
    void onMouseUp(const id &sender);
    void closeHUD(const id &sender);
    // "[" and "]" step the size, Option-"g" flips the magic brush,
    // Option-"s" turns the automatic source on; YES when consumed.
    bool handleKeyDown(NSEvent *event);

    id getHUDData() override;
    void setHUDData(const id &data) override;
    int32_t redeyeTool() const override { return mRedeyeRadiusMode; }
    float radius() const override { return mMode == redeyeMode ? mRedeyeRadius : mRetouchRadius; }
    bool useMagicBrush() const override { return mUseMagicBrush; }
    bool autoChooseSource() const override { return mAutoChooseSource; }
    void setAutoChooseSource(bool flag) override { mAutoChooseSource = flag; }
    void toggleMagicBrushCheckbox() { mUseMagicBrush = !mUseMagicBrush; }
    void resetBrushSelection() override {}
    bool isVisible() const override { return EditToolPanel::isVisible(); }

    // -- Outlets the layout builder connects
    Ref<HUDViewElement> mRedeyeHUDView;
    Ref<HUDViewElement> mRetouchHUDView;
    Ref<HUDViewElement> mBlemishSliderHUDView;
    Ref<NSTextField> mRetouchSizeTextLabel;
    Ref<NSTextField> mRedeyeSizeTextLabel;
    Ref<HUDSlider> mBlemishSlider;
    Ref<NSButton> mAutoRedeyeButton;

private:
    void stepSize(bool larger);
    void showRadius();
    void brushChanged();

    int32_t mMode = retouchMode;
    int32_t mRedeyeRadiusMode = 1;
    float mRedeyeRadius = 0.5f;
    float mRetouchRadius = 0.5f;
    bool mUseMagicBrush = true;
    bool mAutoChooseSource = true;
};

Ref<BlemishHUDController> KRBuildBlemishPanel();

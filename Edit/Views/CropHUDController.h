// CropHUDController: the crop panel beside the photo in crop mode. It picks
// the aspect-ratio constraint of the crop (a preset ratio, the main display's
// or the photo's proportions, or a typed ratio), forces landscape or
// portrait, and offers Apply and Cancel (Reset with Option held). Every
// choice goes to the photo's editor, which recomputes the crop.
//
// A constraint is a tag: 0 none; n × 10000 + d a preset n : d turned to the
// photo; below -10000 the negative of a preset used as written; -1 the
// display; -2 the photo; -98 a typed ratio; -99 and -100 the landscape and
// portrait commands. The presets come from the localized strings
// "ConstrainTagArray", "ConstrainShortArray" and "ConstrainLongArray".
//
// The controls come from the layout builder (KRBuildCropPanel), which
// connects the outlets below and then sends awakeFromNib.
#pragma once

#include "Edit/Views/EditToolPanel.h"

#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSPopUpButton.h"
#include "platform/AppKit/NSTextField.h"
#include "ui/controls/HUDControls.h"
#include "ui/hud/widgets/HUDButtons.h"

class EditList;

class CropHUDController : public EditToolPanel,
                          public EditCropHUDHost,
                          public NSTextFieldDelegate,
                          public NSMenuValidation {
    KR_DECLARE_CLASS(CropHUDController, EditToolPanel)
public:
    static constexpr int32_t kDisplayTag = -1, kPhotoTag = -2, kCustomTag = -98, kLandscapeTag = -99,
                             kPortraitTag = -100;
    static const EditToolPanelStyle kStyle;

    CropHUDController();

    void awakeFromNib();
    void layoutMainView() override;

    // -- Constraints
    void initializeWithEditList(EditList *list) override;
    // setConstrain:withRatio:withOrientation: shows what the editor holds.
    void setConstrain(int32_t tag, int32_t ratio, int32_t orientation) override;
    void onConstrain(const id &sender);
    void onClickConstrainCheckbox(const id &sender);
    void performConstrain(const id &sender, int32_t tag);
    void setCustomConstrain(const id &sender);
    bool controlTextViewDoCommandBySelector(NSControl *control, const id &textView, SEL command) override;
    bool validateMenuItem(NSMenuItem *item) override;
    Ref<NSMenu> constrainMenu() const;
    bool usingCustomConstrain() const { return mUsingCustomConstrain; }
    int32_t lastConstrainTag() const { return mLastConstrainTag; }
    int32_t constrainOrientation() const { return mConstrainOrientation; }
    void resetConstrainOrientation() { mConstrainOrientation = 0; }
    bool constrainCheckboxEnabled() const { return mConstrainCheckboxEnabled; }

    // -- Buttons
    void resetCrop(const id &sender);
    void cancelCrop(const id &sender);
    void applyCrop(const id &sender);
    void closeHUD(const id &sender);
    void optionKeyDown(bool down) override;

    // -- Outlets the layout builder connects
    Ref<HUDViewElement> mCropHUDView;
    Ref<NSPopUpButton> mConstrainPopUp;
    Ref<NSMenu> mConstrainMenu;
    Ref<HUDCheckboxButton> mConstrainCheckbox;
    Ref<HUDTextField> mCustomDenominatorView;
    Ref<HUDTextField> mCustomNumeratorView;
    Ref<HUDViewElement> mCustomConstrainView;
    Ref<HUDViewElement> mButtonView;
    Ref<NSButton> mCancelButton;
    Ref<NSTextField> mXTextLabel;

private:
    void showCustom(bool shown);
    void selectTag(int32_t tag);
    NSSize photoSize(bool rotated) const;
    void constrainEngine(int32_t tag, int32_t ratio, int32_t orientation) const;
    void retitle(NSMenuItem *item, int32_t tag, bool shortName) const;

    bool mConstrainCheckboxEnabled = false;
    int32_t mLastConstrainTag = 0;
    int32_t mConstrainOrientation = 0;
    bool mUsingCustomConstrain = false;
    bool mCustomSetByNewline = false;
};

// The crop panel's layout builder: the constraint element (check box and
// pop-up with the presets' menu), the custom-ratio element (two number
// fields and the "x" label) and the Apply and Cancel buttons.
Ref<CropHUDController> KRBuildCropPanel();

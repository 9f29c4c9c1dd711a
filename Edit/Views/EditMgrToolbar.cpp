// The edit mode controller's toolbar: the windowed bar it builds, whether
// the current photo may be edited, the items' enable and on/off states by
// tool mode, leaving one tool mode for another, and the tool panels.
#include "Edit/Views/EditMgr.h"

#include "Album/Album.h"
#include "Utils/PreferenceKeys.h"
#include "model/KRFileInfo.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSButton.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSFont.h"
#include "ui/controls/KRToolbarItem.h"
#include "ui/controls/KRToolbarView.h"

KR_METHODS(EditMgr) {
    cls.addMethod("rotateImage", &EditMgr::rotateImage);
    cls.addMethod("crop", &EditMgr::crop);
    cls.addMethod("straighten", &EditMgr::straighten);
    cls.addMethod("applyEnhance", &EditMgr::applyEnhance);
    cls.addMethod("redEye:", &EditMgr::redEye);
    cls.addMethod("changeBlemishMode:", &EditMgr::changeBlemishMode);
    cls.addMethod("showEffectsPanel:", &EditMgr::showEffectsPanel);
    cls.addMethod("showToolPanel:", &EditMgr::showToolPanel);
    cls.addMethod("done", static_cast<void (EditMgr::*)(const id &)>(&EditMgr::done));
    cls.addMethod("previousImage", static_cast<void (EditMgr::*)()>(&EditMgr::previousImage));
    cls.addMethod("nextImage", static_cast<void (EditMgr::*)()>(&EditMgr::nextImage));
    cls.addMethod("closeHUD:", &EditMgr::closeHUD);
    cls.addMethod("clearEditsForCurrentEditMode:", &EditMgr::clearEditsForCurrentEditMode);
    cls.addMethod("showInfoWindow", &EditMgr::showInfoWindow);
    cls.addMethod("toggleCompareMode", &EditMgr::toggleCompareMode);
    cls.addMethod("zoomToMin:", &EditMgr::zoomToMin);
    cls.addMethod("zoomToMax:", &EditMgr::zoomToMax);
    cls.addMethod("resizeThumbnails:", &EditMgr::resizeThumbnails);
    cls.addMethod("beginResizeThumbnails:", &EditMgr::beginResizeThumbnails);
    cls.addMethod("endResizeThumbnails:", &EditMgr::endResizeThumbnails);
    cls.addMethod("toggleThumbView:", &EditMgr::toggleThumbView);
    cls.addMethod("toggleToolbar:", &EditMgr::toggleToolbar);
}

namespace {
enum class Kind { button, toggle, plain, noSpace, separator, flexible };

struct ToolbarEntry {
    Kind kind;
    const char *image, *alternate, *label, *tooltip, *action;
    bool regularFont;
    int item;  // EditMgr::ToolItem, -1 for none
};

// The windowed bar, left to right. The rotate item's image and tooltip follow "RotateClockwise".
const ToolbarEntry kWindowedToolbar[] = {
    {Kind::button, "tools_rotate-CCW", nullptr, "RotateButtonLabel", "RotateCCWButtonTooltip", "rotateImage", false,
     EditMgr::rotateItem},
    {Kind::toggle, "tools_edit-crop", "tools_edit-crop-On", "CropButtonLabel", "CropToolTip", "crop", false,
     EditMgr::cropItem},
    {Kind::toggle, "tools_edit-straighten", "tools_edit-straighten-On", "EditStraightenButtonLabel",
     "EditStraightenButtonTooltip", "straighten", false, EditMgr::straightenItem},
    {Kind::separator, nullptr, nullptr, nullptr, nullptr, nullptr, false, -1},
    {Kind::button, "tools_edit-enhance", nullptr, "EnhanceButtonLabel", "EnhanceToolTip", "applyEnhance", false,
     EditMgr::enhanceItem},
    {Kind::toggle, "tools_edit-redeye", "tools_edit-redeye-On", "RedEyeButtonLabel", "RedEyeToolTip", "redEye:", false,
     EditMgr::redEyeItem},
    {Kind::toggle, "tools_edit-retouch", "tools_edit-retouch-On", "RetouchButtonLabel", "RetouchToolTip",
     "changeBlemishMode:", false, EditMgr::retouchItem},
    {Kind::separator, nullptr, nullptr, nullptr, nullptr, nullptr, false, -1},
    {Kind::button, "FS-edit-effects", nullptr, "EditEffectsButtonLabel", "EditEffectsButtonTooltip",
     "showEffectsPanel:", false, EditMgr::effectsItem},
    {Kind::button, "tools_edit-adjust", nullptr, "EditToolsButtonLabel", "EditToolsButtonTooltip", "showToolPanel:",
     false, EditMgr::adjustItem},
    {Kind::flexible, nullptr, nullptr, nullptr, nullptr, nullptr, false, -1},
    {Kind::plain, nullptr, nullptr, "DoneButtonLabel", "DoneButtonTooltip", "done", true, EditMgr::doneItem},
    {Kind::noSpace, "tools-btn_arrowLeft-N", "tools-btn_arrowLeft-P", nullptr, "PreviousPhotoInAlbumButtonTooltip",
     "previousImage", false, EditMgr::previousItem},
    {Kind::noSpace, "tools-btn_arrowRight-N", "tools-btn_arrowRight-P", nullptr, "NextPhotoInAlbumButtonTooltip",
     "nextImage", false, EditMgr::nextItem},
    {Kind::flexible, nullptr, nullptr, nullptr, nullptr, nullptr, false, -1},
};

Ref<NSString> text(const char *key) {
    return key ? NSLocalizedString(NSString::stringWithUTF8String(key), nullptr) : Ref<NSString>();
}
Ref<NSString> name(const char *s) { return s ? NSString::stringWithUTF8String(s) : Ref<NSString>(); }

// Disc, camera, shared-library and subscription albums, among others.
constexpr uint64_t kSharedGroups = 0x1f8;
const NSStringConstant kBlemishKey{"BlemishHUDController"};
}  // namespace

void EditMgr::buildWindowedToolbar() {
    KRToolbarView *bar = toolbar();
    if (!bar) return;
    bool clockwise = NSUserDefaults::standardUserDefaults()->boolForKey("RotateClockwise"_ns);
    Ref<NSFont> small = NSFont::systemFontOfSize(NSFont::smallSystemFontSize());
    Ref<NSFont> regular = NSFont::systemFontOfSize(NSFont::systemFontSize());
    for (const ToolbarEntry &e : kWindowedToolbar) {
        Ref<KRToolbarItem> item;
        const char *image = e.image, *tooltip = e.tooltip;
        if (e.item == rotateItem && clockwise) image = "tools_rotate-CW", tooltip = "RotateCWButtonTooltip";
        Ref<NSFont> font = e.regularFont ? regular : small;
        switch (e.kind) {
        case Kind::separator: item = KRToolbarItem::separatorItem(); break;
        case Kind::flexible: item = KRToolbarItem::flexibleSpaceItem(); break;
        case Kind::noSpace:
            item = KRToolbarItem::noSpaceButtonItemWithImageNamed(name(image), name(e.alternate), text(e.label), 0, font,
                                                                   this, SEL(e.action), text(tooltip));
            break;
        default:
            item = KRToolbarItem::buttonItemWithImageNamed(name(image), name(e.alternate), text(e.label), 0, font, this,
                                                           SEL(e.action), text(tooltip));
        }
        auto *button = item ? dynamic_cast<NSButton *>(item->view()) : nullptr;
        if (e.kind == Kind::toggle && button) {
            button->setButtonType(NSToggleButton);
            item->setShowsState(true);
        }
        if (e.kind == Kind::noSpace && button) {
            button->setKeyEquivalent(e.item == previousItem ? "\xEF\x9C\x82"_ns : "\xEF\x9C\x83"_ns);
            button->setKeyEquivalentModifierMask(0x100000);
            button->setContinuous(true);
        }
        if (e.item >= 0) toolItemField(ToolItem(e.item)) = item;
        bar->addItem(item);
    }
}

// -- Editability and item states

bool EditMgr::currentEditIsEditable() {
    if (!mCurrentEdit) return false;
    if (KRPhotoInfo *photo = mCurrentEdit->currentInfo()) {
        Album *album = currentAlbum();
        if (!mCurrentEdit->infoIsFree(photo) || !album || !album->allowsModification()) return false;
        if (album->isInGroup(kTrashGroup) || album->isInGroup(kSharedGroups) || album->isInGroup(kDPAPGroup))
            return false;
    }
    OnScreenImage record = mCurrentEdit->currentImage();
    if (auto *file = dynamic_cast<KRFileImage *>(record.krImage); file && file->fileMissing()) return false;
    if (KRPhotoInfo *photo = record.krPhotoInfo)
        if (!photo->originalFileExists(kKRPathResolve) || photo->isReadOnly()) return false;
    return true;
}

void EditMgr::setTool(ToolItem which, bool enabled) {
    if (KRToolbarItem *item = toolItem(which)) item->setEnabled(enabled);
}

void EditMgr::setToolOn(ToolItem which, bool on) {
    if (KRToolbarItem *item = toolItem(which)) item->setState(on ? 1 : 0);
}

void EditMgr::updateToolbarEnableState() {
    if (!currentEditIsEditable()) {
        dismissHUDDialogue();
        for (ToolItem t : {cropItem, enhanceItem, adjustItem, effectsItem, straightenItem, redEyeItem, retouchItem,
                           rotateItem})
            setTool(t, false);
        setToolOn(redEyeItem, false), setToolOn(retouchItem, false);
        refreshPanels();
        return;
    }
    for (ToolItem t : {cropItem, adjustItem, effectsItem, straightenItem, redEyeItem, retouchItem}) setTool(t, true);
    KREditPhotoLayerHost *layer = currentEditLayer();
    bool cropping = layer && layer->inCropViewMode(), redEye = !cropping && layer && layer->inRedeyeMode();
    bool retouch = !cropping && !redEye && layer && layer->inBlemishMode();
    bool straight = !cropping && !redEye && !retouch && layer && layer->inStraightenMode();
    setToolOn(cropItem, cropping), setToolOn(straightenItem, straight);
    setToolOn(redEyeItem, redEye), setToolOn(retouchItem, retouch);
    if (!retouch && !straight) setTool(enhanceItem, !cropping);
    setTool(rotateItem, !cropping);
    refreshPanels();
}

void EditMgr::resetToolbar() {
    dismissHUDDialogue();
    for (ToolItem t : {cropItem, enhanceItem, adjustItem, effectsItem, straightenItem, redEyeItem, retouchItem,
                       rotateItem})
        setTool(t, true);
    setToolOn(redEyeItem, false), setToolOn(retouchItem, false);
}

// -- Tool modes

void EditMgr::modeCall(EditModePanel *panel) {
    if (mInFullScreen) panel->setFullScreenMode();
    else panel->setNormalMode();
}

void EditMgr::exitToolbarEditModes(int32_t how) {
    KREditPhotoLayerHost *layer = currentEditLayer();
    if (layer && layer->inRedeyeMode()) {
        if (mBlemishHUDController && mBlemishHUDController->isVisible()) mBlemishHUDController->closePanel();
        layer->setRedeyeMode(false, false);
        setToolOn(redEyeItem, false);
    }
    if (layer && layer->inBlemishMode()) {
        if (mBlemishHUDController && mBlemishHUDController->isVisible()) mBlemishHUDController->closePanel();
        layer->setBlemishMode(false, false);
        setToolOn(retouchItem, false);
    }
    if (layer && layer->inCropViewMode()) {
        if (mCurrentEdit) mCurrentEdit->applyCurrentCropAndConstrain(false);
        if (mMainView) mMainView->onCropChanged(nullptr);
        setToolOn(cropItem, false);
        setTool(enhanceItem, true), setTool(rotateItem, true);
    }
    if (layer && layer->inStraightenMode()) {
        if (mStraightenHUDController && mStraightenHUDController->isVisible()) mStraightenHUDController->closePanel();
        layer->setStraightenMode(false);
        setToolOn(straightenItem, false);
    }
    if (layer && layer->inWhiteBalanceMode()) {
        dismissHUDDialogue();
        layer->setWhiteBalanceMode(false, false);
        if (mHUDController) mHUDController->refresh();
    }
    EditModePanel *fx = mEffectsController.get();
    if (how == 2) {
        if (fx && mEffectsPanelWasVisible) fx->showPanel();
        if (mHUDController && mToolPanelWasVisible) mHUDController->showPanel(mCurrentEdit);
    } else if (how == 1) {
        if (fx && mEffectsPanelWasVisible && fx->panelIsVisible()) fx->closePanel();
        if (mHUDController && mToolPanelWasVisible && mHUDController->isVisible()) mHUDController->closePanel();
    }
    refreshPanels();
    if (mCurrentEdit) mCurrentEdit->displayImage();
}

void EditMgr::applyEnhance() {
    if (mCurrentEdit) mCurrentEdit->onApplyEnhance();
}

void EditMgr::rotateImage() {
    bool clockwise = NSUserDefaults::standardUserDefaults()->boolForKey("RotateClockwise"_ns);
    bool turnRight = clockwise != PreferenceKeys::optionKeyDown();
    if (mCurrentEdit) mCurrentEdit->onRotationChanged(turnRight ? -90 : 90);
}

bool EditMgr::toggleTool(bool wasOn) {
    exitToolbarEditModes(wasOn ? 2 : 1);
    return !wasOn && currentEditIsEditable();
}

void EditMgr::crop() {
    KREditPhotoLayerHost *layer = currentEditLayer();
    if (toggleTool(layer && layer->inCropViewMode())) {
        if (mMainView) mMainView->onCropChanged(nullptr);
        setToolOn(cropItem, true);
    }
    updateToolbarEnableState();
}

void EditMgr::straighten() {
    KREditPhotoLayerHost *layer = currentEditLayer();
    if (toggleTool(layer && layer->inStraightenMode())) {
        layer->setStraightenMode(true);
        showStraightenPanel(nullptr);
        setToolOn(straightenItem, true);
    }
    updateToolbarEnableState();
}

void EditMgr::redEye(const id &) {
    KREditPhotoLayerHost *layer = currentEditLayer();
    if (toggleTool(layer && layer->inRedeyeMode())) {
        setToolOn(redEyeItem, true);
        showBlemishPanel(nullptr, 1);
        layer->setRedeyeMode(true, false);
    }
}

void EditMgr::changeBlemishMode(const id &) {
    KREditPhotoLayerHost *layer = currentEditLayer();
    if (toggleTool(layer && layer->inBlemishMode())) {
        setToolOn(retouchItem, true);
        layer->setBlemishMode(true, true);
        showBlemishPanel(nullptr, 0);
    }
}

void EditMgr::whiteBalance() {
    KREditPhotoLayerHost *layer = currentEditLayer();
    bool wasOn = layer && layer->inWhiteBalanceMode();
    exitToolbarEditModes(2);
    if (!wasOn && layer && currentEditIsEditable()) {
        showHUDDialogue(nullptr, NSLocalizedString("WhiteBalanceMessage"_ns, nullptr));
        layer->setWhiteBalanceMode(true, false);
        ensureToolPanel(nullptr);
        if (mHUDController) mHUDController->refresh();
    }
    if (mMainView) mMainView->invalidateCursorRects();
}

// -- Tool panels

void EditMgr::initializeToolPanel(Edit *edit) {
    if (!mHUDController) return;
    mHUDController->setEdit(edit);
    mHUDController->useRAWSliderRanges(edit && edit->currentImageIsRAW());
    mHUDController->initializeWithEditList(edit ? edit->editList().get() : nullptr);
}

void EditMgr::showToolPanel(const id &) {
    initializeToolPanel();
    if (!mHUDController) return;
    if (mHUDController->isVisible()) {
        mHUDController->closePanel();
        mToolPanelWasVisible = false;
        return;
    }
    exitToolbarEditModes(2);
    modeCall(mHUDController);
    mHUDController->showPanel(mCurrentEdit);
    mToolPanelWasVisible = true;
}

void EditMgr::ensureToolPanel(Edit *) {
    initializeToolPanel();
    if (!mHUDController) return;
    KREditPhotoLayerHost *layer = currentEditLayer();
    if (!(layer && layer->inWhiteBalanceMode())) exitToolbarEditModes(2);
    modeCall(mHUDController);
    mHUDController->showPanel(mCurrentEdit);
    mToolPanelWasVisible = true;
}

void EditMgr::initializeEffectsPanel() {
    if (EditModePanel *fx = effectsController()) fx->setEdit(mCurrentEdit);
}

void EditMgr::showEffectsPanel(const id &) {
    initializeEffectsPanel();
    EditModePanel *fx = mEffectsController.get();
    if (!fx) return;
    if (fx->panelIsVisible()) {
        fx->closePanel();
        mEffectsPanelWasVisible = false;
        return;
    }
    exitToolbarEditModes(2);
    modeCall(fx);
    fx->showPanel();
    mEffectsPanelWasVisible = true;
}

void EditMgr::ensureEffectsPanel(const id &) {
    initializeEffectsPanel();
    EditModePanel *fx = mEffectsController.get();
    if (!fx) return;
    exitToolbarEditModes(2);
    modeCall(fx);
    fx->showPanel();
    mEffectsPanelWasVisible = true;
}

void EditMgr::HUDWillClose(EditModePanel *panel) {
    if (panel && panel == mEffectsController.get()) mEffectsPanelWasVisible = false;
    if (panel && panel == mHUDController) mToolPanelWasVisible = false;
}

void EditMgr::HUDWillClose(EditPanelHost *panel) { HUDWillClose(dynamic_cast<EditModePanel *>(panel)); }

void EditMgr::showLoopPanel(const id &) {
    if (EditModePanel *loupe = loopController()) {
        loupe->setEdit(mCurrentEdit);
        loupe->showPanel();
    }
}

void EditMgr::showCropPanel(const id &) {
    if (!mCropHUDController) return;
    mCropHUDController->setEdit(mCurrentEdit);
    mCropHUDController->initializeWithEditList(mCurrentEdit ? mCurrentEdit->editList().get() : nullptr);
    modeCall(mCropHUDController);
    mCropHUDController->showPanelCenteredOn(centeredPointForHUDPanel());
}

void EditMgr::showStraightenPanel(const id &) {
    if (!mStraightenHUDController) return;
    mStraightenHUDController->setEdit(mCurrentEdit);
    mStraightenHUDController->initializeWithEditList(mCurrentEdit ? mCurrentEdit->editList().get() : nullptr);
    modeCall(mStraightenHUDController);
    mStraightenHUDController->showPanelCenteredOn(centeredPointForHUDPanel());
}

void EditMgr::showBlemishPanel(const id &, int32_t mode) {
    if (!mBlemishHUDController) return;
    mBlemishHUDController->setHUDMode(mode);
    mBlemishHUDController->setEdit(mCurrentEdit);
    if (mode == 0 || mode == 1)
        mBlemishHUDController->setHUDData(mCurrentEdit ? mCurrentEdit->getHUDInstanceDataForKey(kBlemishKey) : nullptr);
    modeCall(mBlemishHUDController);
    mBlemishHUDController->showPanelCenteredOn(centeredPointForHUDPanel());
}

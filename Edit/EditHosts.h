// What the editor asks of the edit view, its panels and the main window. The
// window kit implements these and installs itself; every seam may be
// missing (null), and the editor then skips the call or takes nil / NO.
#pragma once

#include "platform/Foundation/NSGeometry.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSUndoManager.h"

#include <cstdint>
#include <vector>

class Album;
class Edit;
class EditBackgroundRender;
class NSMenuItem;
class KRImage;
class KRPhotoInfo;
class KRSelectionList;

// One slider of a panel.
class EditSliderHost {
public:
    virtual ~EditSliderHost() = default;
    virtual void setCurrentValue(float value) = 0;
    virtual void setNeedsDisplay(bool flag) = 0;
};

// The levels slider: black point (left), white point (right), gamma (centre).
class EditLevelsSliderHost {
public:
    virtual ~EditLevelsSliderHost() = default;
    virtual void setCurrentLeftValue(float value) = 0;
    virtual void setCurrentRightValue(float value) = 0;
    virtual void setCurrentCenterValue(float value) = 0;
    virtual void setNeedsDisplay(bool flag) = 0;
};

class EditHistogramViewHost {
public:
    virtual ~EditHistogramViewHost() = default;
    virtual void setBlackPoint(float value) = 0;
    virtual void setWhitePoint(float value) = 0;
    virtual void setNeedsDisplay(bool flag) = 0;
    // The histogram's scale is computed afresh on the next draw.
    virtual void invalidateScale() = 0;
};

// Any panel of edit mode (what a closing panel passes on).
class EditPanelHost {
public:
    virtual ~EditPanelHost() = default;
};

enum class EditHUDSlider {
    contrast,
    definition,
    saturation,
    temperature,
    tint,
    sharpness,
    exposure,
    highlights,
    shadows,
    noise,
};

// What the adjust panel's controls send to the object they adjust (the
// editor, or another editor that shows the panel). Values are the controls'
// own; the down and up calls bracket a drag.
class EditHUDTarget {
public:
    virtual ~EditHUDTarget() = default;
    virtual void onContrastChanged(float value) = 0;
    virtual void onDefinitionChanged(float value) = 0;
    virtual void onSaturationChanged(float value) = 0;
    virtual void onVibrancyChanged(float value) = 0;
    virtual void onSharpnessChanged(float value) = 0;
    virtual void onNoiseChanged(float value) = 0;
    virtual void onShadowsChanged(float value) = 0;
    virtual void onHighlightsChanged(float value) = 0;
    virtual void onTemperatureChanged(float value) = 0;
    virtual void onTintChanged(float value) = 0;
    virtual void onExposureChanged(float value) = 0;
    virtual void onRecoveryChanged(float value) = 0;
    virtual void onBlackWhitePointsChanged(float black, float white, float gamma) = 0;
    virtual void onSaturationVibrancyToggle(float value, bool useVibrancy) = 0;
    virtual void hudSliderMouseDown() = 0;
    virtual void hudSliderMouseUp() = 0;
    virtual void hudTempTintSliderMouseDown() = 0;
    virtual void hudTempTintSliderMouseUp() = 0;
    virtual void resetAdjustmentsWithScreenRefresh(bool refresh) = 0;
    // Whether the target restores the adjustments (the option-key reset).
    virtual bool canRestoreAdjustments() const { return false; }
    virtual void restoreAdjustmentsWithScreenRefresh(bool) {}
    // A panel of the target is closing.
    virtual void HUDWillClose(EditPanelHost *) {}
};

// The adjust panel.
class EditHUDHost : public virtual EditPanelHost {
public:
    virtual void setEdit(Edit *edit) = 0;
    virtual Edit *currentEdit() const = 0;
    virtual void initializeUI() = 0;
    virtual void notProcessingRAW() = 0;
    virtual bool useVibrancy() const = 0;
    virtual void setUseVibrancy(bool flag) = 0;
    virtual void useRAWSliderRanges(bool flag) = 0;
    virtual void processingRAW(float temperature, float tint, float exposure, float recovery) = 0;
    virtual EditSliderHost *slider(EditHUDSlider which) = 0;
    virtual EditLevelsSliderHost *limitsSlider() = 0;
    virtual EditHistogramViewHost *histogramView() = 0;
};

class EditStraightenHUDHost : public virtual EditPanelHost {
public:
    virtual EditSliderHost *straightenSlider() = 0;
};

class EditCropHUDHost : public virtual EditPanelHost {
public:
    // Shows a constraint in the panel's menu without sending it back.
    virtual void setConstrain(int32_t tag, int32_t ratio, int32_t orientation) = 0;
};

class EditBlemishHUDHost : public virtual EditPanelHost {
public:
    virtual void resetBrushSelection() = 0;
    // The brush-size slider's value.
    virtual float radius() const = 0;
    virtual bool isVisible() const = 0;
    virtual bool useMagicBrush() const = 0;
    // The retouch source spot is picked by the program (off once the user picks one).
    virtual bool autoChooseSource() const = 0;
    virtual void setAutoChooseSource(bool flag) = 0;
    // The red-eye size: 0 automatic, 1 from the slider.
    virtual int32_t redeyeTool() const = 0;
};

class EditNavigationHost : public virtual EditPanelHost {
public:
    virtual bool panelIsVisible() const = 0;
    virtual void closePanel() = 0;
};

// The loupe panel: its small ring goes to a point on the screen.
class EditLoupeHost {
public:
    virtual ~EditLoupeHost() = default;
    virtual void updatePosition(NSPoint screenPoint) = 0;
};

// The layer that shows one photo (not owned by the editor).
class EditLayerHost {
public:
    virtual ~EditLayerHost() = default;
    virtual NSSize targetBoundsSize() const = 0;
    virtual NSRect bounds() const = 0;
    virtual NSRect imageFrame() const = 0;
    // The frame size of the sublayer that shows the photo.
    virtual NSSize imageLayerFrameSize() const = 0;
    virtual void quickResetBounds() = 0;
    virtual void setNeedsDisplay() = 0;
    virtual bool shouldShowNavigator() const = 0;
    virtual bool imageProviderHasFullSizeImage() const = 0;
    virtual bool inBlemishMode() const = 0;
    virtual bool inRedeyeMode() const = 0;
    virtual bool inCropViewMode() const = 0;
    virtual bool inStraightenMode() const = 0;
    virtual void setBlemishMode(bool flag, bool display) = 0;
    virtual void setRedeyeMode(bool flag, bool display) = 0;
    virtual void setWhiteBalanceMode(bool flag, bool display) = 0;
    virtual void setStraightenMode(bool flag) = 0;
    // The user closed the navigation panel.
    virtual void userClosedNavigationHUD() = 0;
};

// The edit view.
class EditViewHost {
public:
    virtual ~EditViewHost() = default;
    virtual void setNeedsDisplayForLayer(EditLayerHost *layer) = 0;
    virtual void waitForCompletedAnimationIfRequired() = 0;
    virtual void updateSelection() = 0;
    virtual void updateCropRectUI(bool flag) = 0;
    virtual void updateCropRectUI(bool flag, bool wait) = 0;
    // Animates a turn of the photo by whole degrees.
    virtual void onRotatePhoto(int32_t degrees) = 0;
    virtual void doFinalRotate() = 0;
    virtual void makeFirstResponder() = 0;
};

// The main window controller.
class EditMainWindowHost {
public:
    virtual ~EditMainWindowHost() = default;
    virtual void performRevert() = 0;
    virtual bool showHiddenPhotos() const = 0;
    // The library document's undo manager (nil when none).
    virtual NSUndoManager *documentUndoManager() = 0;
    // The main window's own menu validation.
    virtual bool validateMenuItem(NSMenuItem *item) = 0;
    // Prints the photos of the list (the main window's Print).
    virtual void setSelection(KRSelectionList *list) = 0;
    virtual void printDocument(const id &sender) = 0;
};

// One face the library's face detector found in a photo.
struct EditDetectedFace {
    NSPoint topLeft{0, 0}, topRight{0, 0};
    bool hasFaceData = false;
    int32_t faceIndex = 0;
    // Up to 11 feature points in fractions of the photo (y up); the first two are the eyes.
    std::vector<NSPoint> features;
};

// The edit-mode controller that owns the editors.
class EditMgrHost {
public:
    virtual ~EditMgrHost() = default;
    virtual EditHUDHost *hudController() = 0;
    virtual EditStraightenHUDHost *straightenHUDController() = 0;
    virtual EditCropHUDHost *cropHUDController() = 0;
    virtual EditBlemishHUDHost *blemishHUDController() = 0;
    virtual EditNavigationHost *navigationController() = 0;
    // The loupe panel, made on first use (nil when the controller has none).
    virtual EditLoupeHost *loupeController() = 0;
    virtual EditViewHost *mainView() = 0;
    virtual EditMainWindowHost *controller() = 0;
    virtual void showNavigationPanel(Edit *edit) = 0;
    virtual void refreshPanels() = 0;
    virtual void resetToolbar() = 0;
    virtual void updatePanelsForEditChange() = 0;
    virtual bool showOriginalKeyDown() const = 0;
    virtual void cancelShowOriginalKeyDown() = 0;
    virtual bool inFullScreen() const = 0;
    // Makes the controller's window key and brings it to the front.
    virtual void makeWindowKeyAndOrderFront() = 0;
    virtual Album *currentAlbum() = 0;
    virtual bool showPlacard() const = 0;
    virtual bool showTools() const = 0;
    virtual bool isCloseStackEnabled() const = 0;
    virtual bool isOpenStackEnabled() const = 0;
    // Whether the screen of the edit window animates turns.
    virtual bool canAnimateOnScreen() const = 0;
    // The next (previous) photo of the controller's list, or nil.
    virtual KRPhotoInfo *infoAfterOnScreenImage(KRPhotoInfo *photo) = 0;
    virtual KRPhotoInfo *infoBeforeOnScreenImage(KRPhotoInfo *photo) = 0;
    // Faces found in the photo by the library's face detector, ignored ones left out.
    virtual int32_t facesInPhoto(KRPhotoInfo *photo) = 0;
    // The detector's faces of the photo with their feature points (none without a detector).
    virtual std::vector<EditDetectedFace> detectedFaces(KRPhotoInfo *photo) = 0;
    // Adds the skin of the photo's faces in its pixels (A, R, G, B, top row
    // first) to the statistics: pixel count, luminosity histogram and the sums
    // of the red and green chromaticities (the face detector's face histograms).
    virtual void loadFaceHistograms(KRPhotoInfo *photo, uint8_t *pixels, size_t rowBytes, size_t bytesPerPixel,
                                    int32_t width, int32_t height, double *pixelCount, uint32_t *luminosity,
                                    double *redSum, double *greenSum) = 0;
    // The screen image already loaded for the photo at the size, or nil.
    virtual KRImage *loadedImageForPhoto(KRPhotoInfo *photo, NSSize size) = 0;
    // Loads the photo's screen image at a new size; nil when the load was queued.
    virtual KRImage *reloadInfo(KRPhotoInfo *photo, NSSize size) = 0;
    virtual void committingEditForPhoto(KRPhotoInfo *photo, Edit *edit) = 0;
    // The renderer of committed edits in the background (made with the
    // library's database); nil renders every commit in the foreground.
    virtual EditBackgroundRender *backgroundRenderMgr() = 0;
    // The debug report window: queues a text under a title, shows the next one of a title.
    virtual void queueReportText(const Ref<NSString> &text, const Ref<NSString> &title, bool show) = 0;
    virtual void nextReportIfTitle(const Ref<NSString> &title) = 0;
    virtual void notifyCommittedEdits() = 0;
    // The progress display of a render in the foreground: indeterminate,
    // without cancel, showing the text in a sheet on the edit window (in a
    // window of its own in full screen); endProgress stops and removes it.
    virtual void beginProgress(const Ref<NSString> &text) = 0;
    virtual void endProgress() = 0;
    // The controller's handling of a closing panel.
    virtual void HUDWillClose(EditPanelHost *panel) = 0;
    // Prepares and shows the adjust panel for the editor (before a white-balance change).
    virtual void ensureToolPanel(Edit *edit) = 0;
};

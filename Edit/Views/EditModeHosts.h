// What the edit mode controller asks of the views and panels of edit mode:
// the edit view's grid of photo layers, one photo layer, and the heads-up
// panel controllers. The final classes implement these next to their
// Edit/EditHosts.h seams; every call may meet a missing object (null), which
// the controller skips.
#pragma once

#include "Edit/EditHosts.h"
#include "platform/Foundation/NSArray.h"

class EditList;
class NSColor;
class NSImage;
class NSView;

// The layer that shows one photo of the grid.
class KREditPhotoLayerHost : public EditLayerHost {
public:
    virtual void setEdit(Edit *edit) = 0;
    virtual void setTargetBoundsSize(NSSize size) = 0;
    virtual void updateZoomSlider() = 0;
    virtual bool inWhiteBalanceMode() const = 0;
    virtual void setEditCropMode(bool flag) = 0;
    virtual void showCropUILayer(bool flag) = 0;
};

// The edit view as the controller lays its photos out in it.
class EditGridViewHost : public EditViewHost {
public:
    // The view's own frame.
    virtual NSRect editViewFrame() const = 0;
    virtual NSRect frameForPhotoAtIndex(int32_t index, int32_t gridSize) = 0;
    virtual void addLayerAtIndex(int32_t index, bool forReplace, int32_t direction, NSRect sourceRect,
                                 bool animate) = 0;
    virtual void removeLayerAtIndex(int32_t index, bool forReplace, int32_t direction, bool animate) = 0;
    virtual void removeLayer(KREditPhotoLayerHost *layer) = 0;
    virtual void prepareForAnimation(bool flag) = 0;
    virtual void layoutPhotosWithRedraw() = 0;
    virtual void setNeedsDisplay(bool flag) = 0;
    virtual void invalidateCursorRects() = 0;
    // The photos fly in from the browser (or go back to it).
    virtual void setTransitionStateToView(bool toView, bool toFullScreen) = 0;
    virtual void setBackgroundTransitionImage(NSImage *image, NSColor *color) = 0;
    // A crop change: the photo's layer goes into crop mode (nil) or applies it.
    virtual void onCropChanged(const id &sender) = 0;
    // The zoom as a fraction of the slider's range (0 fit, 1 full size).
    virtual void setSizeIncrement(double fraction) = 0;
    // The view itself.
    virtual NSView *view() = 0;
    // Whether two fingers on the trackpad crop (the view then takes touches).
    virtual bool useTouchesForCrop() const { return false; }

    // -- Full screen (a view that cannot leave its window does nothing)
    virtual bool transitioningToView() const { return false; }
    // Runs what animates to its end.
    virtual void waitForCompletedAnimation() {}
    virtual void redrawPhotos() {}
    // The photos' frames as rectangle strings, and the photos started from
    // them offset by the mask rect's origin (where the view was on the screen).
    virtual Ref<NSArray> photoFrames() const { return nullptr; }
    virtual void setPhotoFrames(NSArray *frames, NSRect maskRect) {}
    virtual void completeEnterFullScreen() {}
    // Animates the photos into the rect; then the controller's completeExitFromFullScreen.
    virtual void doExitFullScreenToRect(NSRect rect, bool stayInEdit) {}
    virtual void viewWillStartLiveResize() {}
    virtual void viewDidEndLiveResize() {}
};

// A heads-up panel controller of edit mode (Adjust, Effects, navigator,
// loupe, crop, retouch/red-eye, straighten). A panel answers what it has;
// the rest does nothing.
class EditModePanel {
public:
    virtual ~EditModePanel() = default;
    virtual void setEdit(Edit *) {}
    virtual void initializeWithEditList(EditList *) {}
    virtual void useRAWSliderRanges(bool) {}
    virtual void setFullScreenMode() {}
    virtual void setNormalMode() {}
    virtual void showPanel() {}
    virtual void showPanel(Edit *) { showPanel(); }
    virtual void closePanel() {}
    // The Adjust, crop and straighten panels answer isVisible; the Effects,
    // navigator and loupe panels panelIsVisible.
    virtual bool isVisible() const { return false; }
    virtual bool panelIsVisible() const { return false; }
    virtual void refresh() {}
    // The retouch/red-eye panel's state and mode (0 retouch, 1 red-eye).
    virtual id getHUDData() { return nullptr; }
    virtual void setHUDData(const id &) {}
    virtual void setHUDMode(int32_t) {}
    virtual void showPanelCenteredOn(NSPoint) { showPanel(); }
    // The option key went down or up (the Adjust and crop panels).
    virtual void optionKeyDown(bool) {}
};

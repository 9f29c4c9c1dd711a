// MasterEditView: the view of edit mode. It hosts a layer tree: a background
// layer, one photo layer per photo shown (one, or up to sixteen compared) laid
// out in a fixed table of grids, and a ring around the current photo. It
// animates photos coming and going, quarter turns and the way into and out of
// crop mode, and counts running animations so that a finishing step runs when
// the last one stops (or, when a stop never comes, after a bounded wait).
// Main thread only.
#pragma once

#include "Edit/Views/EditModeHosts.h"
#include "Edit/Views/TrackpadTouch.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSView.h"
#include "platform/CoreAnimation/CAAnimation.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSTimer.h"

#include <optional>
#include <vector>

class EditMgr;
class KRBackgroundImageLayer;
class KREditPhotoLayer;
class KRSelectionRingLayer;
class NSNotification;
class NSTimer;
class NSTouch;
class TrackpadTouch;

class MasterEditView : public NSView, public EditGridViewHost, public CAAnimationDelegate, public NSMenuValidation {
    KR_DECLARE_CLASS(MasterEditView, NSView)
public:
    explicit MasterEditView(NSRect frame);
    ~MasterEditView() override;

    // The finishing steps an animated operation may leave for the last stop.
    enum class Step { redrawPhotos, doFinalRotate, doFinalCrop, completeExitFullScreen };

    void awakeFromNib() override;
    void setEditMgr(EditMgr *mgr);
    EditMgr *editMgr() const { return mEditMgr.get(); }
    // The window layout sets both; the view draws and lays out without them.
    void setController(const id &) {}
    void setGray(float) {}
    bool useTouchesForCrop() const override;
    void setTransitionStateToView(bool toView, bool toFullScreen) override;
    bool transitioningToView() const override { return mTransitioningToView; }
    bool transitioningToFullScreen() const { return mTransitioningToFullscreen; }
    bool supportsResizeSlider() const { return true; }
    bool acceptsFirstResponder() const override { return true; }
    bool acceptsFirstMouse(NSEvent *) override { return false; }

    // -- Layout
    // The unit cells for n photos (empty for none or more than 16).
    static std::vector<CGRect> gridForCount(int32_t count);
    NSRect editViewFrame() const override { return frame(); }
    NSRect frameForPhotoAtIndex(int32_t index, int32_t gridSize) override;
    void layoutPhotos();
    void layoutPhotosWithRedraw() override;
    void layoutPhotosForRootLayerSize(CGSize size, CGPoint offset);
    void layoutPhotosForExitWithRootLayerSize(CGSize size, CGPoint offset);
    void redrawPhotos() override;
    void setNeedsDisplayForLayer(EditLayerHost *layer) override;
    void setNeedsDisplay(bool flag) override { NSView::setNeedsDisplay(flag); }
    void prepareForAnimation(bool) override { prepareForAnimation(static_cast<KREditPhotoLayer *>(nullptr)); }
    void prepareForAnimation(KREditPhotoLayer *layer);
    void updateSelection() override;
    void addLayerAtIndex(int32_t index, bool forReplace, int32_t direction, NSRect sourceRect, bool animate) override;
    void removeLayerAtIndex(int32_t index, bool forReplace, int32_t direction, bool animate) override;
    void removeLayer(KREditPhotoLayerHost *layer) override;
    Ref<NSArray> photoFrames() const override;
    void setPhotoFrames(NSArray *frames, NSRect maskRect) override;
    // The photos fly from where they were in the window into their cells.
    void completeEnterFullScreen() override;
    // The same a twentieth of a second later; the animations it starts must complete.
    void doCompleteEnterFullScreenWithDelay();
    // The library window moved to another screen: the animation ability is
    // taken again, and the photos leave full screen or are redrawn.
    void myWindowDidChangeScreen(NSNotification *notification);
    void doExitFullScreenToRect(NSRect rect, bool stayInEdit) override;
    void completeExitFullScreen();
    void setBackgroundTransitionImage(NSImage *image, NSColor *color) override;
    void invalidateCursorRects() override;
    NSView *view() override { return this; }
    void makeFirstResponder() override;

    // -- Turns, crop and zoom
    void onRotatePhoto(int32_t degrees) override;
    void doFinalRotate() override;
    void onCropChanged(const id &sender) override;
    void doFinalCrop();
    void updateCropRectUI(bool animate) override { updateCropRectUI(animate, false); }
    void updateCropRectUI(bool animate, bool wait) override;
    // Commits an interactive crop change (a rectangle in the photo's full-size, turned and straightened pixels).
    void commitCropChange(NSRect proposed, bool drag, bool constrain, bool animated);
    void setSizeIncrement(double fraction) override;

    // -- Frame changes
    void viewWillStartLiveResize() override;
    void viewDidEndLiveResize() override;
    void resizeWithOldSuperviewSize(NSSize oldSize) override;
    void setFrame(NSRect frame) override;
    bool inLiveResize() const { return mInLiveResize; }

    // -- Animation bookkeeping
    void animationDidStart(CAAnimation *animation) override;
    void animationDidStop(CAAnimation *animation, bool finished) override;
    void waitForCompletedAnimation() override;
    void waitForCompletedAnimationIfRequired() override;
    int32_t animationStartCount() const { return mAnimationStartCount; }
    bool pendingRedraw() const { return mPendingRedraw; }
    std::optional<Step> pendingStep() const { return mPendingRedraw ? std::optional<Step>(mPendingRedrawSelector) : std::nullopt; }
    bool animationMustComplete() const { return mAnimationMustComplete; }
    // The longest wait for running animations, in seconds (3; tests shorten it).
    static double animationWaitSeconds();
    static void setAnimationWaitSeconds(double seconds);

    // -- Keys, clicks and the wheel
    void keyDown(NSEvent *event) override;
    void keyUp(NSEvent *event) override;
    bool performKeyEquivalent(NSEvent *event) override;
    void mouseDown(NSEvent *event) override;
    void scrollWheel(NSEvent *event) override;
    // The controller's contextual menu, and its menu validation.
    NSMenu *menuForEvent(NSEvent *event) override;
    bool validateMenuItem(NSMenuItem *item) override;
    // Photo commands of the menus, passed on: a turn by the sender's tag in
    // degrees, printing and reverting the photo, its rating, the Trash, the
    // flag, hiding and the stack.
    void rotateImage(const id &sender);
    void printDocument(const id &sender);
    void revertImage(const id &sender);
    void applyRankingToSelection(const id &sender);
    void trashAction(const id &sender);
    void addSelectedPhotosToShelf(const id &sender);
    void removeSelectedPhotosFromShelf(const id &sender);
    void hideUserHiddenPhotos(const id &sender);
    void showUserHiddenPhotos(const id &sender);
    void openStackAction(const id &sender);
    void closeStackAction(const id &sender);
    // Trackpad gestures: pinch, rotate, swipe, with their begin and end.
    void beginGestureWithEvent(NSEvent *event) override;
    void endGestureWithEvent(NSEvent *event) override;
    void magnifyWithEvent(NSEvent *event) override;
    void rotateWithEvent(NSEvent *event) override;
    void swipeWithEvent(NSEvent *event) override;
    // Raw touches: two fingers drag the crop rectangle's edges in crop mode.
    void touchesBeganWithEvent(NSEvent *event) override;
    void touchesMovedWithEvent(NSEvent *event) override;
    void touchesEndedWithEvent(NSEvent *event) override;
    void touchesCancelledWithEvent(NSEvent *event) override;
    // Forgets the fingers' speed history (the timer's callback).
    void touchesTimer(NSTimer *timer);
    // The record of the touch (the last such when several match; nil for none).
    TrackpadTouch *trackpadTouchForNSTouch(const NSTouch *touch) const;
    const std::vector<Ref<TrackpadTouch>> &touches() const { return mTouches; }
    NSTimer *touchesTimerIfRunning() const { return mTouchesTimer.get(); }
    int32_t touchMode() const { return mTouchMode; }
    bool firstTouch() const { return mFirstTouch; }
    float touch0AvgVelocity() const { return mTouch0AvgVelocity; }
    float touch1AvgVelocity() const { return mTouch1AvgVelocity; }
    int32_t rotateInterlock() const { return mRotateInterlock; }
    bool inMagnifyGesture() const { return mInMagnifyGesture; }
    bool inRotateGesture() const { return mInRotateGesture; }
    // Zooms the current photo keeping the point under the pointer in place.
    void zoomToCursorWithFactor(float factor);
    // Tracks a retouch stroke from the mouse-down (an Option-click only picks the source).
    void blemishBrushing(NSEvent *down);
    NSPoint blemishSourcePoint() const { return mBlemishSourcePoint; }
    // The crop drags' arithmetic, in the edit's crop space: a move kept
    // inside the photo of the size; a resize by a crop action from the
    // rectangle at the click under a ratio (0: free); the ratio in force for
    // a drag of (dx, dy) under the constraint c0 with its tag.
    static NSRect movedCrop(NSRect rect, CGFloat dx, CGFloat dy, CGSize size);
    static NSRect resizedCrop(int action, NSRect start, NSPoint click, NSPoint to, CGFloat ratio);
    static CGFloat ratioForDrag(CGFloat c0, int32_t tag, CGFloat dx, CGFloat dy, bool shift);
    // The crop proposed by one move of two fingers in touch mode 1 to 4: the
    // fingers' moves d0, d1 and last positions in view points, k view points
    // an edit unit, c the constraint (0: none).
    static NSRect touchedCrop(NSRect rect, double k, double c, int32_t mode, NSPoint d0, NSPoint d1, NSPoint last0,
                              NSPoint last1);

    // -- Cursors and colours
    void resetCursorRects() override;
    bool inDragMode() const { return mInDragMode; }
    void setInDragMode(bool flag) { mInDragMode = flag; }
    static CGColorSpaceRef genericRGBSpace();
    static CGColorRef clear();
    static CGColorRef black();
    static CGColorRef white();
    static CGColorRef red();

    CALayer *rootLayer() const { return mRootLayer.get(); }
    KRBackgroundImageLayer *backgroundLayer() const { return mBackgroundImageLayer.get(); }
    KRSelectionRingLayer *selectionLayer() const { return mSelectionLayer.get(); }
    // The photo layer of grid entry i (nil outside the grid or without a layer).
    KREditPhotoLayer *photoLayerAtIndex(int32_t index) const;
    KREditPhotoLayer *currentPhotoLayer() const;
    // Whether the screen animates: taken from the controller's window when
    // first needed (its graphics probe is slow), again when the window
    // changes screens; tests set it.
    bool canAnimate() const;
    void setCanAnimate(bool flag) { mCanAnimate = flag ? 1 : 0; }

private:
    int32_t photoCount() const;
    std::vector<KREditPhotoLayer *> photoLayers() const;
    CGRect cellFor(const CGRect &unit, CGRect area, int32_t count) const;
    void animationSetup();
    void deferStep(Step step, bool mustComplete);
    void performStep(Step step);
    void runPendingStep();
    void setRingFrame(CGRect frame);
    NSRect usableArea() const;
    NSRect currentCropRect() const;
    bool zoomKey(unichar key, NSEvent *event);
    bool repeatOutlivesItsKey(NSEvent *event, unichar key);
    void escape(bool cropping);
    void finishClick();
    void pan(NSEvent *event);
    void moveCropBy(CGFloat dx, CGFloat dy);
    NSPoint editPointForEvent(KREditPhotoLayer *layer, NSEvent *event) const;
    NSPoint imageLocationForPoint(KREditPhotoLayer *layer, NSPoint point) const;
    void toolClick(KREditPhotoLayer *layer, NSEvent *event, NSPoint point);
    void trackCrop(NSEvent *down);
    void finishCropDrag(Edit *edit, CGFloat c0, CGFloat ratio, int32_t tag);
    // The photo under the pointer becomes current (the ring follows); the current layer.
    KREditPhotoLayer *choosePhotoUnderPointer();
    void takeFirstResponder();
    void zoomStep(float factor, bool atCursor);
    void proposeCropAboutCentre(CGFloat width, CGFloat height, bool constrain);
    void straightenByGesture(double rotation);
    void rotateCropProportions(double rotation);
    bool inCropEditMode() const;
    NSPoint touchPosition(const NSTouch *touch) const;
    void dragCropByTouches();
    void restartTouchesTimer();
    void stopTouchesTimer();
    void endCropTouch();

    KRWeak<EditMgr> mEditMgr;  // the view may outlive it in a window
    Ref<KRBackgroundImageLayer> mBackgroundImageLayer;
    Ref<CALayer> mRootLayer;
    Ref<KRSelectionRingLayer> mSelectionLayer;
    bool mInLiveResize = false;
    bool mInDragMode = false;
    int32_t mAnimationStartCount = 0;
    bool mPendingRedraw = false;
    Step mPendingRedrawSelector = Step::redrawPhotos;
    bool mAnimationMustComplete = false;
    NSPoint mBlemishSourcePoint = {0, 0};
    bool mFirstSetSizeIncrement = false;
    bool mTransitioningToView = false;
    bool mTransitioningToFullscreen = false;
    mutable int8_t mCanAnimate = 0;  // 1 yes, 0 no, -1 not asked yet
    bool mStartedRotateGesture = false;
    bool mInRotateGesture = false;
    bool mInMagnifyGesture = false;
    float mAccumRotate = 0;
    int32_t mRotateInterlock = 0;
    std::vector<Ref<TrackpadTouch>> mTouches;
    Ref<NSTimer> mTouchesTimer;
    float mTouch0AvgVelocity = 0, mTouch1AvgVelocity = 0;
    int32_t mTouchMode = 0;
    bool mFirstTouch = false;
    id mScreenObserver;  // the token of the screen change observation
};

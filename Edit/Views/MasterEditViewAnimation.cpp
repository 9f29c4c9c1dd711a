// The edit view's animated operations: quarter turns, the way into and out of
// crop mode, the crop rectangle shown, zoom steps, frame changes and the
// bookkeeping of running animations with their finishing steps.
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KREditContainer.h"
#include "Edit/Views/KREditPhotoLayer.h"
#include "Edit/Views/MasterEditView.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSCursor.h"
#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "ui/hud/layers/KRBackdropLayers.h"

#include <unistd.h>

#include <chrono>
#include <cmath>

namespace {
constexpr CGFloat kRingGrowth = 6;
constexpr useconds_t kRotatePause = 100000, kCropPause = 200000;
constexpr double kEventWait = 0.1;
constexpr CGFloat kSmallestCrop = 5;
constexpr double kDefaultAnimationWait = 3.0;
double gAnimationWait = kDefaultAnimationWait;

bool animationSpeedSlow() {
    return NSUserDefaults::standardUserDefaults()->integerForKey("EditToggleAnimationSpeedPref"_ns) != 0;
}

Edit *editOf(KREditPhotoLayer *layer) { return layer ? layer->edit() : nullptr; }

// Some layer of the tree has an animation added, started or not, that
// reports to the delegate.
bool animatesFor(CALayer *layer, NSObject *delegate) {
    if (!layer) return false;
    Ref<NSArray> keys = layer->animationKeys();
    for (NSUInteger i = 0; keys && i < keys->count(); ++i) {
        Ref<CAAnimation> animation = layer->animationForKey(kr_cast<NSString>(keys->objectAtIndex(i)));
        if (animation && animation->delegate().get() == delegate) return true;
    }
    Ref<NSArray> sublayers = layer->sublayers();
    for (NSUInteger i = 0; sublayers && i < sublayers->count(); ++i)
        if (animatesFor(kr_cast<CALayer>(sublayers->objectAtIndex(i)).get(), delegate)) return true;
    return false;
}
}  // namespace

// -- Finishing steps

void MasterEditView::deferStep(Step step, bool mustComplete) {
    if (!canAnimate()) return performStep(step);
    mPendingRedraw = true;
    mPendingRedrawSelector = step;
    if (mustComplete) mAnimationMustComplete = true;
}

void MasterEditView::performStep(Step step) {
    switch (step) {
        case Step::redrawPhotos: return redrawPhotos();
        case Step::doFinalRotate: return doFinalRotate();
        case Step::doFinalCrop: return doFinalCrop();
        case Step::completeExitFullScreen: return completeExitFullScreen();
    }
}

void MasterEditView::runPendingStep() {
    mPendingRedraw = false;
    for (KREditPhotoLayer *l : photoLayers()) l->animationDidEnd();
    performStep(mPendingRedrawSelector);
    mAnimationMustComplete = false;
}

// -- Full screen

void MasterEditView::completeEnterFullScreen() {
    CATransaction::setAnimationDuration(0.5);
    animationSetup();
    layoutPhotos();
    display();
    deferStep(Step::redrawPhotos, false);
    invalidateCursorRects();
}

void MasterEditView::doCompleteEnterFullScreenWithDelay() {
    mAnimationMustComplete = true;
    KRWeak<MasterEditView> weak(this);
    NSTimer::scheduledTimerWithTimeInterval(0.05, false, [weak](NSTimer *) {
        if (Ref<MasterEditView> view = weak.strong()) view->completeEnterFullScreen();
    });
}

void MasterEditView::myWindowDidChangeScreen(NSNotification *notification) {
    NSWindow *window = mEditMgr ? mEditMgr->documentWindow() : nullptr;
    if (!notification || !window || notification->object().get() != window) return;
    mCanAnimate = mEditMgr->canAnimateOnScreen() ? 1 : 0;
    if (mEditMgr->inFullScreen()) return mEditMgr->switchFromFullScreenWithWaitStayingInEdit(true);
    KRWeak<MasterEditView> weak(this);
    NSTimer::scheduledTimerWithTimeInterval(0.1, false, [weak](NSTimer *) {
        if (Ref<MasterEditView> view = weak.strong(); view && view->mEditMgr) view->redrawPhotos();
    });
}

void MasterEditView::doExitFullScreenToRect(NSRect rect, bool stayInEdit) {
    animationSetup();
    if (mBackgroundImageLayer && stayInEdit) {
        layoutPhotosForRootLayerSize(rect.size, rect.origin);
        mBackgroundImageLayer->setFullScreenMaskOpacity(0);
    } else if (mBackgroundImageLayer) {
        mBackgroundImageLayer->setNeedsDisplay();
        mBackgroundImageLayer->setImageOpacity(1);
        mBackgroundImageLayer->setFullScreenMaskOpacity(0);
        layoutPhotosForExitWithRootLayerSize(rect.size, rect.origin);
    }
    deferStep(Step::completeExitFullScreen, true);
}

// The controller's completion frees the full-screen window this view
// animated in; both stay held until it returns.
void MasterEditView::completeExitFullScreen() {
    Ref<MasterEditView> keep(this);
    Ref<EditMgr> mgr = mEditMgr.strong();
    if (mBackgroundImageLayer) {
        CATransactionWithoutActions([&] {
            mBackgroundImageLayer->setImageFrame(CGRectZero);
            mBackgroundImageLayer->setFullScreenMaskOpacity(1);
        });
        mBackgroundImageLayer->setNeedsDisplay();
    }
    if (mgr) mgr->completeExitFromFullScreen(true);
}

// -- Turns

void MasterEditView::onRotatePhoto(int32_t degrees) {
    if (mAnimationMustComplete) waitForCompletedAnimation();
    if (!canAnimate()) return;
    KREditPhotoLayer *l = currentPhotoLayer();
    if (!l) return;
    CATransaction::begin();
    CATransaction::setAnimationDuration(0.1);
    setRingFrame(CGRectInset(l->frame(), -kRingGrowth, -kRingGrowth));
    CATransaction::commit();
    CATransaction::flush();
    prepareForAnimation(l);
    usleep(kRotatePause);
    if (animationSpeedSlow()) CATransaction::setAnimationDuration(2.0);
    CATransaction::setValue(id(this), KRAnimationDelegateKey);
    l->beginSettingInitialGeometry();
    l->rotateImage(degrees);
    l->endSettingInitialGeometry();
    deferStep(Step::doFinalRotate, true);
}

void MasterEditView::doFinalRotate() {
    KREditPhotoLayer *l = currentPhotoLayer();
    if (!l) return;
    if (canAnimate()) {
        CATransactionWithoutActions([&] {
            l->rotateImage(0);
            l->setBounds(l->bounds());
            l->setNeedsDisplay();
        });
    } else {
        CATransaction::setDisableActions(true);
        l->setBounds(l->bounds());
    }
    setRingFrame(l->selectionFrame());
}

// -- Crop mode

NSRect MasterEditView::currentCropRect() const {
    Edit *e = editOf(currentPhotoLayer());
    return e ? e->editCropRectForFullN(true, true, true, false) : NSMakeRect(0, 0, 1, 1);
}

void MasterEditView::onCropChanged(const id &) {
    if (mAnimationMustComplete) waitForCompletedAnimation();
    KREditPhotoLayer *l = currentPhotoLayer();
    Edit *e = editOf(l);
    if (!l || !e) return;
    Ref<CALayer> keep(l);
    prepareForAnimation(l);
    animationSetup();
    l->setAnimatingCrop(true);
    const bool leaving = l->inCropViewMode();
    const bool several = photoCount() > 1;
    if (leaving) {
        NSRect crop = currentCropRect();
        l->setEditCropMode(false);
        CATransaction::begin();
        l->beginSettingInitialGeometry();
        l->animateCrop(crop, false);
        l->endSettingInitialGeometry();
        if (several) setRingFrame(l->selectionFrame());
        CATransaction::commit();
        deferStep(Step::doFinalCrop, true);
    } else {
        const bool whole = e->enterCropMode();
        id delegate = CATransaction::valueForKey(KRAnimationDelegateKey);
        NSTimeInterval duration = CATransaction::animationDuration();
        bool disable = CATransaction::disableActions();
        NSRect crop = NSMakeRect(0, 0, 1, 1);
        CATransactionWithoutActions([&] {
            crop = currentCropRect();
            e->setImageRenderModeWithRotate(true, false, true, true);
            e->croppedPhoto();
            l->setNeedsDisplay();
            const NSRect start = whole ? NSMakeRect(0, 0, 1, 1) : crop;
            l->animateCrop(start, true);
            l->setCropRect(start);
            l->showCropUILayer(true);
            l->setEditCropMode(true);
            e->chainFilters();
        });
        CATransaction::flush();
        CATransaction::setValue(delegate, KRAnimationDelegateKey);
        CATransaction::setAnimationDuration(duration);
        CATransaction::setDisableActions(disable);
        if (whole) l->setCropRect(crop);
        CATransaction::begin();
        l->beginSettingInitialGeometry();
        l->setBounds(l->bounds());
        l->endSettingInitialGeometry();
        if (several) setRingFrame(l->selectionFrame());
        CATransaction::commit();
        deferStep(Step::redrawPhotos, true);
    }
    l->setAnimatingCrop(false);
    invalidateCursorRects();
    if (!leaving && mEditMgr) mEditMgr->showCropPanel(id(this));
}

void MasterEditView::doFinalCrop() {
    KREditPhotoLayer *l = currentPhotoLayer();
    Edit *e = editOf(l);
    if (l && e) {
        CATransactionWithoutActions([&] {
            l->setCropRect(CGRectMake(0, 0, 1, 1));
            e->setImageRenderModeWithRotate(true, true, true, true);
            e->croppedPhoto();
            e->chainFilters();
            l->showCropUILayer(false);
            l->setBounds(l->bounds());
            l->setNeedsDisplay();
        });
    }
    if (EditModePanel *panel = mEditMgr ? mEditMgr->cropPanel() : nullptr) panel->closePanel();
}

void MasterEditView::updateCropRectUI(bool animate, bool wait) {
    KREditPhotoLayer *l = currentPhotoLayer();
    if (!l || !l->inCropViewMode() || !editOf(l)) return;
    const bool own = wait || !animate;
    if (own) {
        CATransaction::begin();
        if (wait) CATransaction::setAnimationDuration(0.2);
        else CATransaction::setDisableActions(true);
    }
    l->setCropRect(currentCropRect());
    invalidateCursorRects();
    if (!own) return;
    CATransaction::commit();
    CATransaction::flush();
    if (wait) usleep(kCropPause);
}

void MasterEditView::commitCropChange(NSRect proposed, bool drag, bool constrain, bool animated) {
    KREditPhotoLayer *l = currentPhotoLayer();
    Edit *e = editOf(l);
    if (!e) return;
    NSRect r = e->recomputeCropRect(proposed, true, drag, constrain);
    if (!(proposed.size.width > kSmallestCrop && proposed.size.height > kSmallestCrop)) return;
    if (!animated) CATransaction::setDisableActions(true);
    e->resetStraightenStartCropRect();
    if (NSUndoManager *undo = e->localUndoManager()) undo->setActionName(StringUtil::localizedString("CommandCropImage"_ns));
    e->performCropChange(r, true, false);
    l->setCropRect(currentCropRect());
    invalidateCursorRects();
}

// -- Zoom and frame changes

void MasterEditView::setSizeIncrement(double fraction) { zoomStep(float(fraction), false); }

// One step of a live zoom (the size slider, a pinch): the first step of a
// live resize animates when the screen can, the others follow at once.
void MasterEditView::zoomStep(float factor, bool atCursor) {
    KREditPhotoLayer *l = currentPhotoLayer();
    if (!l) return;
    const bool animated = mFirstSetSizeIncrement && canAnimate();
    if (animated) {
        if (animationSpeedSlow()) CATransaction::setAnimationDuration(2.0);
        CATransaction::setValue(id(this), KRAnimationDelegateKey);
    } else {
        CATransaction::setDisableActions(true);
    }
    if (atCursor) zoomToCursorWithFactor(factor);
    else l->zoomToCenterWithFactor(factor);
    layoutPhotos();
    if (!animated) return;
    mFirstSetSizeIncrement = false;
    mPendingRedraw = true;
    mPendingRedrawSelector = Step::redrawPhotos;
}

void MasterEditView::viewWillStartLiveResize() {
    mInLiveResize = true;
    mFirstSetSizeIncrement = true;
    prepareForAnimation(static_cast<KREditPhotoLayer *>(nullptr));
}

void MasterEditView::viewDidEndLiveResize() {
    mInLiveResize = false;
    mFirstSetSizeIncrement = false;
    if (mAnimationStartCount == 0) redrawPhotos();
}

void MasterEditView::resizeWithOldSuperviewSize(NSSize oldSize) {
    NSView::resizeWithOldSuperviewSize(oldSize);
    if (!mInLiveResize) redrawPhotos();
}

void MasterEditView::setFrame(NSRect frame) {
    NSView::setFrame(frame);
    CATransactionWithoutActions([&] {
        if (mRootLayer) mRootLayer->setFrame(bounds());
        layoutPhotos();
    });
}

// -- Animation bookkeeping

void MasterEditView::animationDidStart(CAAnimation *) {
    if (mAnimationStartCount == 0)
        if (EditMgr *mgr = editMgr()) mgr->dismissMagnify();
    ++mAnimationStartCount;
}

void MasterEditView::animationDidStop(CAAnimation *animation, bool) {
    // The finishing step may free photo layers and the controller's
    // containers: the view and the reporting animation stay until the end.
    Ref<NSObject> keepView(this);
    Ref<CAAnimation> keepAnimation(animation);
    Ref<NSObject> keepMgr(mEditMgr.get());
    if (mAnimationStartCount > 0) --mAnimationStartCount;
    if (mAnimationStartCount == 0 && mPendingRedraw) runPendingStep();
    if (mAnimationStartCount == 0 && mEditMgr) mEditMgr->removeEditsBeingRemoved();
}

double MasterEditView::animationWaitSeconds() { return gAnimationWait; }

void MasterEditView::setAnimationWaitSeconds(double seconds) {
    gAnimationWait = std::isfinite(seconds) && seconds >= 0 ? seconds : kDefaultAnimationWait;
}

void MasterEditView::waitForCompletedAnimation() {
    id delegate = CATransaction::valueForKey(KRAnimationDelegateKey);
    NSTimeInterval duration = CATransaction::animationDuration();
    bool disable = CATransaction::disableActions();
    const auto start = std::chrono::steady_clock::now();
    NSApplication *app = NSApplication::sharedApplication();
    while (mAnimationStartCount != 0 || mPendingRedraw) {
        // A step left by changes that added no animation reporting here has
        // no stop to wait for: it runs now.
        if (mAnimationStartCount == 0 && !animatesFor(mRootLayer.get(), this)) {
            runPendingStep();
            break;
        }
        if (std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() > gAnimationWait) {
            NSLog(NSString::stringWithFormat("waitForCompletedAnimation timeout %d"_ns, mAnimationStartCount));
            // A stop that never came must not hold every later key and click:
            // count the animations as ended and run the step they left.
            mAnimationStartCount = 0;
            if (mPendingRedraw) runPendingStep();
            mAnimationMustComplete = false;
            break;
        }
        app->nextEventMatchingMask(NSAnyEventMask, NSDate::currentTime() + kEventWait,
                                   NSEventTrackingRunLoopMode, false);
    }
    CATransaction::setValue(delegate, KRAnimationDelegateKey);
    CATransaction::setAnimationDuration(duration);
    CATransaction::setDisableActions(disable);
}

void MasterEditView::waitForCompletedAnimationIfRequired() {
    if (mAnimationMustComplete) waitForCompletedAnimation();
}

// -- Cursors and colours

void MasterEditView::resetCursorRects() {
    if (mInDragMode) return addCursorRect(visibleRect(), NSCursor::openHandCursor());
    KREditPhotoLayer *current = currentPhotoLayer();
    for (KREditPhotoLayer *l : photoLayers()) {
        if (l == current) l->resetCursorRectsForView(this, mRootLayer.get());
        else addCursorRect(l->frame(), NSCursor::arrowCursor());
    }
}

CGColorSpaceRef MasterEditView::genericRGBSpace() { return KRBaseLayer::genericRGBSpace(); }
CGColorRef MasterEditView::clear() { return KRBaseLayer::clear(); }
CGColorRef MasterEditView::black() { return KRBaseLayer::black(); }
CGColorRef MasterEditView::red() { return KRBaseLayer::red(); }
CGColorRef MasterEditView::white() {
    static CGColorRef colour = KRBaseLayer::genericRGBColour(1, 1, 1, 1);
    return colour;
}

// The edit view's trackpad gestures: a pinch zooms the photo about the
// pointer (or scales the crop about its centre), a rotation turns the photo
// by quarter turns (or tilts it in straighten mode, or turns the crop's
// proportions), a swipe steps to another photo.
#include "Edit/Edit.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KREditPhotoLayer.h"
#include "Edit/Views/MasterEditView.h"
#include "Edit/Views/StraightenHUDController.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {
// The quarter-turn interlock: the turn made and the next state when the
// gathered rotation passes +θ (first) or −θ (second); 0 means no turn.
struct InterlockStep {
    int32_t turn, next;
};
constexpr InterlockStep kInterlock[5][2] = {
    {{90, 1}, {-90, 3}}, {{0, 1}, {-90, 2}}, {{90, 1}, {0, 2}}, {{90, 4}, {0, 3}}, {{0, 4}, {-90, 3}},
};
}  // namespace

KREditPhotoLayer *MasterEditView::choosePhotoUnderPointer() {
    NSWindow *w = window();
    const NSPoint p = w ? convertPoint(w->mouseLocationOutsideOfEventStream(), nullptr) : NSMakePoint(-1, -1);
    KREditPhotoLayer *current = currentPhotoLayer();
    for (int32_t i = 0; mEditMgr && i < photoCount(); ++i) {
        KREditPhotoLayer *l = photoLayerAtIndex(i);
        if (!l || l == current || !NSPointInRect(p, l->frame())) continue;
        mEditMgr->makeEditAtIndexCurrent(i);
        current = currentPhotoLayer();
        if (current) setRingFrame(current->selectionFrame());
        break;
    }
    return current;
}

void MasterEditView::takeFirstResponder() {
    if (NSWindow *w = window()) w->makeFirstResponder(this);
}

void MasterEditView::beginGestureWithEvent(NSEvent *) {
    KREditPhotoLayer *l = choosePhotoUnderPointer();
    Edit *e = mEditMgr ? mEditMgr->currentEdit() : nullptr;
    if (!l || !e || !l->inEditCropMode() || useTouchesForCrop()) return;
    if (NSUndoManager *u = e->localUndoManager()) u->beginUndoGrouping();
    l->showCropThirdsGrid(true);
}

void MasterEditView::endGestureWithEvent(NSEvent *) {
    Edit *e = mEditMgr ? mEditMgr->currentEdit() : nullptr;
    if (mInRotateGesture) {
        mInRotateGesture = false;
        if (mStartedRotateGesture) {
            if (e) e->straightenMouseUp();
            mStartedRotateGesture = false;
            if (NSUndoManager *u = e ? e->localUndoManager() : nullptr) u->endUndoGrouping();
        }
        mRotateInterlock = 0;
        mAccumRotate = 0;
    }
    if (mInMagnifyGesture) {
        mInMagnifyGesture = false;
        viewDidEndLiveResize();
    }
    KREditPhotoLayer *l = currentPhotoLayer();
    if (!l || !e || !l->inCropViewMode() || useTouchesForCrop()) return;
    if (NSUndoManager *u = e->localUndoManager()) u->endUndoGrouping();
    l->showCropThirdsGrid(false);
}

// A crop proposal from the rectangle as it is now, kept about its centre.
void MasterEditView::proposeCropAboutCentre(CGFloat width, CGFloat height, bool constrain) {
    Edit *e = mEditMgr ? mEditMgr->currentEdit() : nullptr;
    if (!e || !std::isfinite(width) || !std::isfinite(height)) return;
    const NSRect r = e->editCropRectForFull(true, true, true, false);
    commitCropChange(NSMakeRect(r.origin.x + (r.size.width - width) * 0.5, r.origin.y + (r.size.height - height) * 0.5,
                                width, height),
                     false, constrain, false);
}

void MasterEditView::magnifyWithEvent(NSEvent *event) {
    KREditPhotoLayer *l = currentPhotoLayer();
    Edit *e = mEditMgr ? mEditMgr->currentEdit() : nullptr;
    const double m = event ? double(event->magnification()) : 0;
    if (!l || !e || !std::isfinite(m)) return;
    if (l->inEditCropMode()) {
        if (useTouchesForCrop() || m * 0.5 == 0) return;
        const double k = 1 + m * 0.5;
        if (k <= 0) return;  // a pinch that would turn the rectangle inside out
        const NSRect r = e->editCropRectForFull(true, true, true, false);
        proposeCropAboutCentre(CGFloat(r.size.width * k), CGFloat(r.size.height * k), e->currentConstrain() != 0);
        return;
    }
    if (mInRotateGesture) return;
    if (!mInMagnifyGesture) {
        mInMagnifyGesture = true;
        viewWillStartLiveResize();
    }
    takeFirstResponder();
    double step = m * 250 / 10;
    if (std::fabs(step) < 1) step = m >= 0 ? 1 : -1;
    const double z = std::clamp(double(l->zoom()) * 100 + step, 0.0, 100.0);
    zoomStep(float(z / 100), true);
}

void MasterEditView::rotateWithEvent(NSEvent *event) {
    KREditPhotoLayer *l = currentPhotoLayer();
    Edit *e = mEditMgr ? mEditMgr->currentEdit() : nullptr;
    const double r = event ? double(event->rotation()) : 0;
    if (!l || !e || !std::isfinite(r)) return;
    if (l->inEditCropMode()) return rotateCropProportions(r);
    if (mInMagnifyGesture) return;
    mInRotateGesture = true;
    takeFirstResponder();
    if (l->inStraightenMode()) return straightenByGesture(r);
    mAccumRotate += float(r);
    const float threshold = float(NSEvent::standardRotationThreshold());
    if (mAccumRotate <= threshold && mAccumRotate >= -threshold) return;
    const int32_t state = std::clamp(mRotateInterlock, 0, 4);
    const InterlockStep &s = kInterlock[state][mAccumRotate > threshold ? 0 : 1];
    mAccumRotate = 0;
    mRotateInterlock = s.next;
    if (s.turn != 0) e->onRotationChanged(s.turn);
}

void MasterEditView::straightenByGesture(double r) {
    Edit *e = mEditMgr->currentEdit();
    auto *panel = dynamic_cast<StraightenHUDController *>(mEditMgr->straightenHUDController());
    HUDSlider *slider = panel ? panel->slider() : nullptr;
    if (!mStartedRotateGesture) {
        e->straightenMouseDown();
        if (NSUndoManager *u = e->localUndoManager()) u->beginUndoGrouping();
        mStartedRotateGesture = true;
    }
    if (!slider) return;
    const float v = std::clamp(float(slider->floatValue() - r * 0.5), slider->minValue(), slider->maxValue());
    slider->setCurrentValue(v);
    slider->setNeedsDisplay(true);
    e->onStraightenChanged(slider->floatValue());
}

// The crop keeps its diagonal and centre while its proportions turn.
void MasterEditView::rotateCropProportions(double r) {
    Edit *e = mEditMgr->currentEdit();
    if (useTouchesForCrop() || e->currentConstrain() != 0) return;
    const double delta = r / 40;
    if (delta == 0) return;
    const NSRect c = e->editCropRectForFull(true, true, true, false);
    const double w = c.size.width, h = c.size.height;
    const double d = std::sqrt(w * w + h * h);
    const double a = w == 0 ? std::numbers::pi / 2 : std::atan(h / w);
    proposeCropAboutCentre(CGFloat(d * std::cos(a + delta)), CGFloat(d * std::sin(a + delta)), false);
}

void MasterEditView::swipeWithEvent(NSEvent *event) {
    if (!event || !mEditMgr) return;
    takeFirstResponder();
    const CGFloat dx = event->deltaX(), dy = event->deltaY();
    if (mEditMgr->showPlacard()) {
        if (dx == 1) mEditMgr->nextImageToThe(3);
        else if (dx == -1) mEditMgr->nextImageToThe(4);
        else if (dy == 1) mEditMgr->nextImageToThe(1);
        else if (dy == -1) mEditMgr->nextImageToThe(2);
        return;
    }
    if (dx == 1) mEditMgr->previousImage();
    else if (dx == -1) mEditMgr->nextImage();
}

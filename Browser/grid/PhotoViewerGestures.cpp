// PhotoViewer: touchpad gestures. A pinch moves the size slider around the
// photo under the pointer; a twist turns that photo a quarter at a time (at
// most once each way in a row within one gesture); a swipe steps the
// selection to the neighbouring photo or row.
#include "Browser/grid/PhotoViewer.h"

#include "DB/ImageDB.h"
#include "model/KRPhotoInfo.h"
#include "model/KRPhotoList.h"
#include "model/KRSelectionList.h"
#include "ui/controls/ArchiveControllerHost.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSSlider.h"

#include <algorithm>
#include <cmath>

namespace {

NSPoint gesturePoint(const PhotoViewer *view, NSEvent *event) {
    return view->convertPoint(event->locationInWindow(), nullptr);
}

// The rotate interlock: where a turn past the threshold leads, and whether
// it turns the photo. States 1 and 4 follow a turn to the left (positive),
// 2 and 3 one to the right; a second turn the same way needs one the other
// way in between.
struct InterlockStep {
    int32_t next;
    bool turns;
};

InterlockStep interlockStep(int32_t state, bool positive) {
    if (positive) {
        switch (state) {
        case 0:
        case 2: return {1, true};
        case 3: return {4, true};
        default: return {state, false};
        }
    }
    switch (state) {
    case 0:
    case 4: return {3, true};
    case 1: return {2, true};
    default: return {state, false};
    }
}

}  // namespace

void PhotoViewer::magnifyWithEvent(NSEvent *event) {
    if (!event || _inRotateGesture) return;
    if (!_inMagnifyGesture) {
        mCenterZoomIndex = indexOfPhotoUnderMouse(gesturePoint(this, event));
        _inMagnifyGesture = true;
    }
    if (!std::isfinite(event->magnification())) return;
    double step = event->magnification() * 250 / 10;
    if (!(std::fabs(step) >= 1)) step = step < 0 ? -1 : 1;
    NSSlider *slider = thumbnailSizer();
    if (!slider) return;
    viewWillStartLiveResize();
    slider->setDoubleValue(std::clamp(slider->doubleValue() + step, 0.0, 100.0));
    const id sender(slider);
    if (_detailWindowController) {
        if (_detailWindowController->respondsToSelector(SEL("resizeThumbnails:")))
            _detailWindowController->performSelector(SEL("resizeThumbnails:"), sender);
    } else if (ArchiveControllerApplication *application = ArchiveControllerGetApplication()) {
        if (ArchiveControllerHost *controller = application->archiveController())
            controller->resizeThumbnails(sender);
    }
}

void PhotoViewer::rotateWithEvent(NSEvent *event) {
    if (!event || _inMagnifyGesture || isDetailView()) return;
    if (!_inRotateGesture) {
        _photoToRotateWithGesture = indexOfPhotoUnderMouse(gesturePoint(this, event));
        if (_photoToRotateWithGesture < msCellCount && msPhotos[_photoToRotateWithGesture].photo) {
            KRSelectionList one;
            one.insertSelectable(msPhotos[_photoToRotateWithGesture].photo, false, 0);
            installSelection(&one);
        }
        _inRotateGesture = true;
    }
    const float rotation = event->rotation();
    if (!std::isfinite(rotation)) return;  // a broken reading turns nothing
    mAccumRotate += rotation;
    const float threshold = float(NSEvent::standardRotationThreshold());
    if (std::fabs(mAccumRotate) <= threshold) return;
    const bool positive = mAccumRotate > 0;
    const InterlockStep step = interlockStep(mRotateInterlock, positive);
    mRotateInterlock = step.next;
    mAccumRotate = 0;
    if (!step.turns || _photoToRotateWithGesture >= msCellCount) return;
    KRPhotoInfo *photo = msPhotos[_photoToRotateWithGesture].photo;
    if (!photo || !mArchiveController) return;
    KRPhotoList list;
    list.insertPhoto(photo, false, 0, false, false);
    ++mDefeatKeepSelectionVisible;
    Ref<ImageDB> library = mgCurrentDB;
    if (library) library->beginWriteTransaction();
    mArchiveController->_doCommandRotateImagesByDegrees(positive ? 90.0f : -90.0f, nullptr, &list);
    if (library) library->endTransaction();
    --mDefeatKeepSelectionVisible;
}

void PhotoViewer::swipeWithEvent(NSEvent *event) {
    if (!event) return;
    const CGFloat dx = event->deltaX(), dy = event->deltaY();
    if (dx == 1)
        nextPrevImageWithOptions(false, false);
    else if (dy == 1)
        upDownImageWithOptions(false, false);
    else if (dx == -1)
        nextPrevImageWithOptions(false, true);
    else if (dy == -1)
        upDownImageWithOptions(false, true);
    else
        return;
    mInLinePageScroll = true;
}

void PhotoViewer::endGestureWithEvent(NSEvent *) {
    viewDidEndLiveResize();
    if (_inMagnifyGesture) mCenterZoomIndex = kNoCell;
    _inMagnifyGesture = _inRotateGesture = false;
    mRotateInterlock = 0;
    mAccumRotate = 0;
}

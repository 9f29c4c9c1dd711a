// The edit view's raw trackpad touches: in crop mode two fingers resting on
// the trackpad drag the crop rectangle's edges, each finger the edges nearest
// to it, at half its own speed; a finger that stays still holds its edges.
// One two-finger touch is one undo group.
#include "Edit/Edit.h"
#include "Edit/Views/EditMgr.h"
#include "Edit/Views/KREditPhotoLayer.h"
#include "Edit/Views/MasterEditView.h"
#include "Edit/Views/TrackpadTouch.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>
#include <numbers>

namespace {
constexpr double kTouchQuietSeconds = 0.2;  // the speed history is forgotten this long after the last move
constexpr float kRestingSpeed = 50;         // a smoothed speed below it is a resting finger
constexpr CGFloat kLeastMove = 1;           // moves under a point of both fingers change nothing

struct FingerMove {
    NSPoint d;      // position - last position
    double length;  // |d|
    double angle;   // direction of d in [0, 2π)
};

double directionOf(NSPoint d) {
    constexpr double pi = std::numbers::pi;
    if (d.x > 0) {
        const double a = std::atan(d.y / d.x);
        return a < 0 ? a + 2 * pi : a;
    }
    if (d.x < 0) return std::atan(d.y / d.x) + pi;
    return d.y > 0 ? pi / 2 : 3 * pi / 2;
}

FingerMove moveOf(const TrackpadTouch *t) {
    const NSPoint d = NSMakePoint(t->x() - t->lastPosition().x, t->y() - t->lastPosition().y);
    return {d, std::hypot(d.x, d.y), directionOf(d)};
}

// 3 both move alike, 1 finger 0 rests, 2 finger 1 rests, 4 both move on their own.
int32_t touchModeFor(const FingerMove &m0, const FingerMove &m1, float s0, float s1) {
    const double apart = std::fabs(m0.angle - m1.angle);
    const double gap = std::min(apart, 2 * std::numbers::pi - apart);
    if (m1.length != 0) {
        const double ratio = m0.length / m1.length;
        if (ratio > 0.5 && ratio < 2 && gap < std::numbers::pi / 4) return 3;
    }
    if (s0 < kRestingSpeed && kRestingSpeed < s1) return 1;
    if (s1 < kRestingSpeed && kRestingSpeed < s0) return 2;
    return 4;
}
}  // namespace

NSPoint MasterEditView::touchPosition(const NSTouch *touch) const {
    const NSPoint n = touch->normalizedPosition();
    const NSSize size = frame().size;
    return NSMakePoint(n.x * size.width, n.y * size.height);
}

TrackpadTouch *MasterEditView::trackpadTouchForNSTouch(const NSTouch *touch) const {
    TrackpadTouch *found = nullptr;
    const id identity = touch ? touch->identity() : id();
    for (const Ref<TrackpadTouch> &t : mTouches)
        if (identity && t->identity() && t->identity()->isEqual(identity)) found = t.get();
    return found;
}

bool MasterEditView::inCropEditMode() const {
    KREditPhotoLayer *l = currentPhotoLayer();
    return l && l->inEditCropMode() && mEditMgr && mEditMgr->currentEdit();
}

void MasterEditView::touchesBeganWithEvent(NSEvent *event) {
    if (!event) return;
    const std::vector<Ref<NSTouch>> touching = event->touchesMatchingPhase(NSTouchPhaseTouching, this);
    if (touching.size() != 2) return;
    choosePhotoUnderPointer();
    if (!inCropEditMode()) return;
    mTouches.clear();
    for (const Ref<NSTouch> &touch : touching) {
        auto record = NSMutableDictionary::dictionary();
        record->setObject(NSValue::valueWithPoint(event->locationInWindow()), "position"_ns);
        record->setObject(NSNumber::numberWithDouble(event->timestamp()), "time"_ns);
        record->setObject(touch->identity(), "identity"_ns);
        record->setObject(NSValue::valueWithNonretainedObject(this), "hostView"_ns);  // the view keeps the records
        Ref<TrackpadTouch> t = TrackpadTouch::touchWithDictionary(record);
        mTouches.push_back(t);
        t->setPosition(touchPosition(touch.get()));
        t->setTimestamp(event->timestamp());
    }
    mTouchMode = 0;
    mFirstTouch = true;
    mTouch0AvgVelocity = mTouch1AvgVelocity = 0;
    if (NSUndoManager *u = mEditMgr->currentEdit()->localUndoManager()) u->beginUndoGrouping();
    currentPhotoLayer()->showCropThirdsGrid(true);
}

void MasterEditView::touchesMovedWithEvent(NSEvent *event) {
    if (!event || !inCropEditMode()) return;
    const std::vector<Ref<NSTouch>> touching = event->touchesMatchingPhase(NSTouchPhaseTouching, this);
    for (const Ref<NSTouch> &touch : touching)
        if (TrackpadTouch *t = trackpadTouchForNSTouch(touch.get())) {
            t->setPosition(touchPosition(touch.get()));
            t->setTimestamp(event->timestamp());
        }
    if (touching.size() <= 1) return;
    if (mFirstTouch) {
        mFirstTouch = false;
        return;
    }
    if (mTouches.size() < 2) return;
    dragCropByTouches();
    restartTouchesTimer();
}

// The crop change of one move of the two fingers (records 0 and 1).
void MasterEditView::dragCropByTouches() {
    const TrackpadTouch *f0 = mTouches[0].get(), *f1 = mTouches[1].get();
    FingerMove m0 = moveOf(f0), m1 = moveOf(f1);
    if (m0.length < kLeastMove && m1.length < kLeastMove) return;
    mTouch0AvgVelocity = float((7 * double(mTouch0AvgVelocity) + 100 * m0.length) * 0.125);
    mTouch1AvgVelocity = float((7 * double(mTouch1AvgVelocity) + 100 * m1.length) * 0.125);
    mTouchMode = touchModeFor(m0, m1, mTouch0AvgVelocity, mTouch1AvgVelocity);

    Edit *e = mEditMgr->currentEdit();
    const double k = currentPhotoLayer()->editToImageLayerScale();
    if (!(k > 0) || !std::isfinite(k)) return;  // not laid out yet
    const double c = e->currentConstrain();
    commitCropChange(touchedCrop(e->editCropRectForFull(true, true, true, false), k, c, mTouchMode, m0.d, m1.d,
                                 f0->lastPosition(), f1->lastPosition()),
                     false, c != 0, false);
}

NSRect MasterEditView::touchedCrop(NSRect r, double k, double c, int32_t mode, NSPoint d0, NSPoint d1, NSPoint last0,
                                   NSPoint last1) {
    if (mode == 3) d1 = d0;
    else if (mode == 1) d0 = NSZeroPoint;
    else if (mode == 2) d1 = NSZeroPoint;
    const bool zeroRight = last0.x >= last1.x, oneUp = last1.y >= last0.y;
    const double right = (zeroRight ? d0 : d1).x, left = -(zeroRight ? d1 : d0).x;
    const double top = (oneUp ? d1 : d0).y, bottom = -(oneUp ? d0 : d1).y;
    double dX = -0.5 * left / k, dY = -0.5 * bottom / k;
    double dW = 0.5 * (right + left) / k, dH = 0.5 * (top + bottom) / k;
    if (c != 0) {
        double eX = 0, eY = 0;
        if (std::fabs(dH) > std::fabs(dW)) {
            eX = dW - c * dH;
            dW = c * dH;
        } else {
            eY = dH - dW / c;
            dH = dW / c;
        }
        const bool zeroFurtherRight = last0.x > last1.x, zeroFurtherUp = last0.y > last1.y;
        if (mode == 1) {
            if (zeroFurtherRight) dX += eX;
            if (zeroFurtherUp) dY += eY;
        } else if (mode == 2) {
            if (!zeroFurtherRight && last0.x != last1.x) dX += eX;
            if (!zeroFurtherUp && last0.y != last1.y) dY += eY;
        } else if (mode == 4) {
            dX += eX * 0.5;
            dY += eY * 0.5;
        }
    }
    return NSMakeRect(CGFloat(r.origin.x + dX), CGFloat(r.origin.y + dY), CGFloat(r.size.width + dW),
                      CGFloat(r.size.height + dH));
}

void MasterEditView::restartTouchesTimer() {
    if (!mTouchesTimer) {
        mTouchesTimer = NSTimer::scheduledTimerWithTimeInterval(kTouchQuietSeconds, false,
                                                                [this](NSTimer *t) { touchesTimer(t); });
        return;
    }
    mTouchesTimer->setFireDate(NSDate::dateWithTimeIntervalSinceNow(kTouchQuietSeconds).get());
}

void MasterEditView::touchesTimer(NSTimer *timer) {
    if (!inCropEditMode() || !timer || timer != mTouchesTimer.get()) return;
    mTouchesTimer = nullptr;
    mTouchMode = 0;
    mTouch0AvgVelocity = mTouch1AvgVelocity = 0;
}

void MasterEditView::stopTouchesTimer() {
    if (mTouchesTimer) mTouchesTimer->invalidate();
    mTouchesTimer = nullptr;
}

void MasterEditView::endCropTouch() {
    mTouchMode = 0;
    if (NSUndoManager *u = mEditMgr->currentEdit()->localUndoManager()) u->endUndoGrouping();
    currentPhotoLayer()->showCropThirdsGrid(false);
}

void MasterEditView::touchesEndedWithEvent(NSEvent *event) {
    if (!event || !inCropEditMode()) return;
    const size_t before = mTouches.size();
    stopTouchesTimer();
    for (const Ref<NSTouch> &touch : event->touchesMatchingPhase(NSTouchPhaseEnded, this))
        if (TrackpadTouch *t = trackpadTouchForNSTouch(touch.get()))
            std::erase_if(mTouches, [t](const Ref<TrackpadTouch> &r) { return r.get() == t; });
    if (before == 2 && mTouches.size() < 2) endCropTouch();
}

// The undo group is open only while both fingers' records are kept.
void MasterEditView::touchesCancelledWithEvent(NSEvent *event) {
    if (!event || !inCropEditMode()) return;
    const bool open = mTouches.size() == 2;
    mTouches.clear();
    stopTouchesTimer();
    if (open) endCropTouch();
    else mTouchMode = 0;
}

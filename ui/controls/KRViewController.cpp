#include "ui/controls/KRViewController.h"

#include "Utils/KRLogger.h"
#include "model/KRSelectionList.h"
#include "platform/AppKit/NSTextField.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSRunLoop.h"

#include <cmath>

KR_DEFINE_CLASS(KRViewController, NSObject)

namespace {

constexpr double kPlacardTimerInterval = 0.0125;

double now() { return NSDate::timeIntervalSinceReferenceDateNow(); }

}  // namespace

KRViewController::~KRViewController()
{
    stopPlacardAnimation();
    freeToolbar();
}

void KRViewController::awakeFromNib() { initToolbar(); }

void KRViewController::initToolbar()
{
    if (mToolbarView)
        mToolbarView->releaseAllItems();
    freeToolbar();
}

// ---- Hooks

void KRViewController::viewWasInstalled()
{
    NSWindow *window = mArchiveController ? mArchiveController->documentWindow() : nullptr;
    if (window && kr_cast<NSTextField>(static_cast<NSObject *>(window->firstResponder())))
        window->makeFirstResponder(nullptr);  // the field gives up its text as typed
}

void KRViewController::logMissingOverride(const char *format) const
{
    KRLoggerLog("KRViewController"_ns, "Bad KRViewController subclass"_ns, 3, "KRViewController", __LINE__,
                NSString::stringWithUTF8String(format), className());
}

KRSelectionList *KRViewController::retrieveSelection()
{
    logMissingOverride("%@ must override -(ISelectionList*)retrieveSelection");
    return new KRSelectionList();
}

void KRViewController::installSelection(KRSelectionList *)
{
    logMissingOverride("%@ must override -installSelection:");
}

void KRViewController::currentAlbumWillSwitch(Album *)
{
    logMissingOverride("%@ must override -currentAlbumWillSwitch:");
}

Ref<NSString> KRViewController::updateStatus()
{
    logMissingOverride("%@ must override -updateStatus");
    return nullptr;
}

// ---- Placards

double KRViewController::_placardAnimationResizeTimeFrom(float from, float to)
{
    return std::sqrt(double(std::fabs(to - from) * 0.00066666666f)) + 0.05;
}

// The placard keeps its own size along the axis, never more than the parent's.
float KRViewController::placardTargetSize() const
{
    const NSSize parent = mPlacardParentView->frame().size;
    const NSSize own = mPlacardView->frame().size;
    const float maximum = float(horizontal() ? parent.height : parent.width);
    const float preferred = float(horizontal() ? own.height : own.width);
    return std::min(maximum, preferred);
}

void KRViewController::installPlacardView(NSView *placard, KRPlacardPosition position, bool animate)
{
    removePlacardView();
    if (!placard || !mPlacardParentView || !mPlacardParentView->superview())
        return;
    mPlacardView = placard;
    mInstallingPlacard = true;
    mPlacardPosition = position;
    mPlacardAutoresizingMask = placard->autoresizingMask();

    const float size = placardTargetSize();
    NSRect p = placard->frame();
    (horizontal() ? p.size.height : p.size.width) = size;
    placard->setFrame(p);
    stopPlacardAnimation();
    mParentSuperview = mPlacardParentView->superview();

    const NSRect q = mPlacardParentView->frame();
    mParentStartRect = q;
    switch (position) {
    case KRPlacardAtBottom:
        mPlacardStartRect = {{q.origin.x, q.origin.y}, {q.size.width, 0}};
        mPlacardTargetRect = {{q.origin.x, q.origin.y}, {q.size.width, size}};
        mParentTargetRect = {{q.origin.x, q.origin.y + size}, {q.size.width, q.size.height - size}};
        break;
    case KRPlacardAtTop:
        mPlacardStartRect = {{q.origin.x, q.origin.y + q.size.height}, {q.size.width, 0}};
        mPlacardTargetRect = {{q.origin.x, q.origin.y + q.size.height - size}, {q.size.width, size}};
        mParentTargetRect = {{q.origin.x, q.origin.y}, {q.size.width, q.size.height - size}};
        break;
    case KRPlacardAtLeft:
        mPlacardStartRect = {{q.origin.x, q.origin.y}, {0, q.size.height}};
        mPlacardTargetRect = {{q.origin.x, q.origin.y}, {size, q.size.height}};
        mParentTargetRect = {{q.origin.x + size, q.origin.y}, {q.size.width - size, q.size.height}};
        break;
    case KRPlacardAtRight:
        mPlacardStartRect = {{q.origin.x + q.size.width, q.origin.y}, {0, q.size.height}};
        mPlacardTargetRect = {{q.origin.x + q.size.width - size, q.origin.y}, {size, q.size.height}};
        mParentTargetRect = {{q.origin.x, q.origin.y}, {q.size.width - size, q.size.height}};
        break;
    }
    if (NSEqualRects(mPlacardStartRect, mPlacardTargetRect) && NSEqualRects(mParentStartRect, mParentTargetRect))
        return;
    mPlacardAnimationStartTime = now();
    mPlacardAnimationTotalTime = _placardAnimationResizeTimeFrom(0, size);
    if (animate) {
        placard->setAutoresizingMask(0);
        placard->setFrame(mPlacardStartRect);
        mParentSuperview->addSubview(Ref<NSView>(placard));
        runPlacardAnimation();
        placard->setAutoresizingMask(mPlacardAutoresizingMask);
    } else {
        placard->setFrame(mPlacardTargetRect);
        mPlacardParentView->setFrame(mParentTargetRect);
        mParentSuperview->addSubview(Ref<NSView>(placard));
    }
    mParentSuperview->setNeedsDisplay(true);
}

void KRViewController::removePlacardView()
{
    if (!mPlacardView)
        return;
    mInstallingPlacard = false;
    Ref<NSView> placard(mPlacardView);
    placard->setAutoresizingMask(0);
    stopPlacardAnimation();
    const NSRect p = placard->frame();
    const NSRect q = mPlacardParentView->frame();
    mPlacardStartRect = p;
    mParentStartRect = q;
    switch (mPlacardPosition) {
    case KRPlacardAtBottom:
        mPlacardTargetRect = {p.origin, {p.size.width, 0}};
        mParentTargetRect = {{q.origin.x, q.origin.y - p.size.height}, {q.size.width, q.size.height + p.size.height}};
        break;
    case KRPlacardAtTop:
        mPlacardTargetRect = {{p.origin.x, q.origin.y + q.size.height}, {p.size.width, 0}};
        mParentTargetRect = {q.origin, {q.size.width, q.size.height + p.size.height}};
        break;
    case KRPlacardAtLeft:
        mPlacardTargetRect = {p.origin, {0, p.size.height}};
        mParentTargetRect = {{q.origin.x - p.size.width, q.origin.y}, {q.size.width + p.size.width, q.size.height}};
        break;
    case KRPlacardAtRight:
        mPlacardTargetRect = {{p.origin.x + p.size.width, p.origin.y}, {0, p.size.height}};
        mParentTargetRect = {q.origin, {q.size.width + p.size.width, q.size.height}};
        break;
    }
    if (!NSEqualRects(mPlacardStartRect, mPlacardTargetRect) || !NSEqualRects(mParentStartRect, mParentTargetRect)) {
        mPlacardAnimationStartTime = now();
        mPlacardAnimationTotalTime =
            _placardAnimationResizeTimeFrom(float(horizontal() ? p.size.height : p.size.width), 0);
        runPlacardAnimation();
    }
    placard->removeFromSuperview();
    placard->setFrame(p);
    placard->setAutoresizingMask(mPlacardAutoresizingMask);
    mPlacardView = nullptr;
}

// The animation runs inside this call: the run loop turns (other events and
// timers go on) until the whole time has passed, then the end state is set.
void KRViewController::runPlacardAnimation()
{
    mPlacardAnimationTimer =
        NSTimer::scheduledTimerWithTimeInterval(kPlacardTimerInterval, true, [this](NSTimer *) { placardAnimationTick(); });
    NSRunLoop::currentRunLoop()->runUntilDate(mPlacardAnimationStartTime + mPlacardAnimationTotalTime);
    placardAnimationTick();
    stopPlacardAnimation();
}

void KRViewController::placardAnimationTick()
{
    const double elapsed = now() - mPlacardAnimationStartTime;
    if (elapsed >= mPlacardAnimationTotalTime) {
        stopPlacardAnimation();
        mPlacardView->setFrame(mPlacardTargetRect);
        mPlacardParentView->setFrame(mParentTargetRect);
    } else if (mPlacardAnimationTotalTime > 0) {
        const double t = elapsed / mPlacardAnimationTotalTime;
        const double eased = (std::sin(M_PI / 2 * (2 * t - 1)) + 1) * 0.5;
        const NSRect &ps = mPlacardStartRect, &qs = mParentStartRect;
        NSRect p = mPlacardView->frame(), q = mPlacardParentView->frame();
        const double along = horizontal() ? mPlacardTargetRect.size.height - ps.size.height
                                          : mPlacardTargetRect.size.width - ps.size.width;
        const CGFloat d = std::floor(along * eased);
        switch (mPlacardPosition) {
        case KRPlacardAtBottom:
            p.size.height = ps.size.height + d;
            q.origin.y = qs.origin.y + d, q.size.height = qs.size.height - d;
            break;
        case KRPlacardAtTop:
            p.origin.y = ps.origin.y - d, p.size.height = ps.size.height + d;
            q.size.height = qs.size.height - d;
            break;
        case KRPlacardAtLeft:
            p.size.width = ps.size.width + d;
            q.origin.x = qs.origin.x + d, q.size.width = qs.size.width - d;
            break;
        case KRPlacardAtRight:
            p.origin.x = ps.origin.x - d, p.size.width = ps.size.width + d;
            q.size.width = qs.size.width - d;
            break;
        }
        mPlacardView->setFrame(p);
        mPlacardParentView->setFrame(q);
    }
    if (mParentSuperview)
        mParentSuperview->setNeedsDisplay(true);
}

void KRViewController::stopPlacardAnimation()
{
    if (mPlacardAnimationTimer)
        mPlacardAnimationTimer->invalidate();
    mPlacardAnimationTimer = nullptr;
}

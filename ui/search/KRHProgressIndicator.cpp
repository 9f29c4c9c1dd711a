#include "ui/search/KRHProgressIndicator.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/DravikCore/DVThread.h"
#include "platform/Foundation/KRWeak.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/KRGeometry.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRHProgressIndicator, NSProgressIndicator)
KR_DEFINE_CLASS(KRHProcessIndicator, KRHProgressIndicator)

namespace {
// 12 frames a second.
constexpr double kFrameInterval = 1.0 / 12;

Ref<NSImage> stopImage(bool pressed) {
    static const Ref<NSImage> images[2] = {NSImage::imageNamed("sl-status_stop-rollover"_ns),
                                           NSImage::imageNamed("sl-status_stop-pressed"_ns)};
    return images[pressed ? 1 : 0];
}

Ref<NSImage> imageAt(const Ref<NSMutableArray> &array, NSInteger index) {
    if (index < 0 || NSUInteger(index) >= array->count()) return nullptr;
    return kr_cast<NSImage>(array->objectAtIndex(NSUInteger(index)));
}

// "<base>-01" ... "<base>-<count>".
Ref<NSArray> numberedNames(const char *base, int count) {
    auto names = NSMutableArray::array();
    for (int i = 1; i <= count; ++i) names->addObject(NSString::stringWithFormat("%s-%02d"_ns, base, i));
    return names;
}
}  // namespace

// -- KRHProgressIndicator ---------------------------------------------------------------------

KRHProgressIndicator::KRHProgressIndicator(NSRect frame) : NSProgressIndicator(frame) { commonInit(); }

KRHProgressIndicator::~KRHProgressIndicator() {
    if (_animationTimer) _animationTimer->invalidate();
}

void KRHProgressIndicator::commonInit() {
    _useAlternateIcons = false;
    _flipped = true;
    _icons = NSMutableArray::array();
    _indeterminateIcons = NSMutableArray::array();
    _alternateIcons = NSMutableArray::array();
    _alternateIndeterminateIcons = NSMutableArray::array();
    setStyle(NSProgressIndicatorSpinningStyle);
    loadAnimationIcons();
}

void KRHProgressIndicator::loadAnimationIcons() {
    if (auto names = iconsForAnimationFilenames()) setIconsForAnimationFilenames(names);
    if (auto names = indeterminateIconsForAnimationFilenames()) setIndeterminateIconsForAnimationFilenames(names);
    if (auto names = alternateIconsForAnimationFilenames()) setAlternateIconsForAnimationFilenames(names);
    if (auto names = alternateIndeterminateIconsForAnimationFilenames())
        setAlternateIndeterminateIconsForAnimationFilenames(names);
}

void KRHProgressIndicator::setIcons(const Ref<NSMutableArray> &array, const Ref<NSArray> &names) {
    array->removeAllObjects();
    if (!names) return;
    for (const id &name : *names)
        if (auto *s = kr_cast<NSString>(name.get()))
            if (Ref<NSImage> image = NSImage::imageNamed(Ref<NSString>(s))) array->addObject(image);
}

NSUInteger KRHProgressIndicator::nbIconsForAnimation() const { return modeIcons()->count(); }

Ref<NSImage> KRHProgressIndicator::iconForAnimationAtIndex(NSInteger index) const { return imageAt(modeIcons(), index); }

Ref<NSImage> KRHProgressIndicator::alternateIconForAnimationAtIndex(NSInteger index) const {
    return imageAt(modeAlternateIcons(), index);
}

Ref<NSImage> KRHProgressIndicator::imageToDrawAtIndex(NSInteger index) const {
    if (index < 0) return nullptr;
    if (_useAlternateIcons)
        if (Ref<NSImage> alternate = alternateIconForAnimationAtIndex(index)) return alternate;
    return iconForAnimationAtIndex(index);
}

void KRHProgressIndicator::setCancelMessage(const Ref<DVMessage> &message) {
    if (message != _cancelMessage) _cancelMessage = message;
}

// -- Drawing ------------------------------------------------------------------------------------

NSRect KRHProgressIndicator::getSpinnerFrame() const {
    const NSRect g = _getGaugeFrame();
    Ref<NSImage> first = iconForAnimationAtIndex(0);
    if (!first) return g;
    const NSSize s = first->size();
    return NSMakeRect(g.origin.x - std::trunc((s.width - g.size.width) / 2),
                      g.origin.y - std::trunc((s.height - g.size.height) / 2), s.width, s.height);
}

void KRHProgressIndicator::compositeCentered(const Ref<NSImage> &image, bool flipped) {
    const NSRect f = getSpinnerFrame();
    if (!image || NSIsEmptyRect(f)) return;
    const NSSize s = image->size();
    const NSRect r = KRCenterRectInRect(NSMakeRect(0, 0, s.width, s.height), f);
    image->compositeToPoint(NSMakePoint(r.origin.x, r.origin.y + (flipped ? s.height : 0)), NSCompositeSourceOver);
}

void KRHProgressIndicator::draw() {
    const NSUInteger n = nbIconsForAnimation();
    if (n == 0 || NSIsEmptyRect(getSpinnerFrame())) return;
    const int step = int(NSUInteger(std::max(0, currentAnimationStep(this))) % n);
    setCurrentAnimationStep(this, step);
    compositeCentered(imageToDrawAtIndex(step), isFlipped());
}

void KRHProgressIndicator::drawRect(NSRect dirtyRect) {
    if (_cancelMessage) {
        if (_mouseInside) {
            if (_animationTimer) {
                stopAnimation(self());
                _wasAnimating = true;
            }
        } else if (_wasAnimating && !_animationTimer) {
            startAnimation(self());
        }
        if (_mouseInside || _mouseIsDown) {
            compositeCentered(stopImage(_mouseIsDown && _mouseInside), isFlipped());
            return;
        }
    }
    if (passesToPlatformSpinner()) NSProgressIndicator::drawRect(dirtyRect);
    else draw();
}

void KRHProgressIndicator::_immediatelyDraw() {
    if (!window() || !lockFocus()) return;
    drawRect(bounds());
    unlockFocus();
    window()->displayIfNeeded();
}

// -- Animation ----------------------------------------------------------------------------------

void KRHProgressIndicator::setIndeterminate(bool flag) {
    stopAnimation(nullptr);
    NSProgressIndicator::setIndeterminate(flag);
}

void KRHProgressIndicator::startAnimation(const id &sender) {
    if (passesToPlatformSpinner()) return NSProgressIndicator::startAnimation(sender);
    if (_animationTimer) return;
    _animationStarted = true;
    _wasAnimating = true;
    KRWeak<KRHProgressIndicator> weak(this);
    // The timer holds the indicator weakly: it stops with it.
    _animationTimer = NSTimer::timerWithTimeInterval(kFrameInterval, true, [weak](NSTimer *) {
        if (KRHProgressIndicator *me = weak.get()) me->animationProgressed();
    });
    NSRunLoop::currentRunLoop()->addTimer(_animationTimer.get(), NSRunLoopCommonModes);
}

void KRHProgressIndicator::stopAnimation(const id &sender) {
    if (passesToPlatformSpinner()) NSProgressIndicator::stopAnimation(sender);
    _animationStarted = false;
    _wasAnimating = false;
    if (Ref<NSTimer> timer = std::move(_animationTimer)) timer->invalidate();
}

void KRHProgressIndicator::animationProgressed() {
    setCurrentAnimationStep(this, currentAnimationStep(this) + 1);
    setNeedsDisplay(true);
}

// -- Mouse --------------------------------------------------------------------------------------

bool KRHProgressIndicator::windowIsKey() const { return window() && window()->isKeyWindow(); }

void KRHProgressIndicator::mouseEntered(NSEvent *) {
    if (!windowIsKey()) return;
    _mouseInside = true;
    _immediatelyDraw();
}

void KRHProgressIndicator::mouseExited(NSEvent *) {
    if (!windowIsKey()) return;
    _mouseInside = false;
    _immediatelyDraw();
}

void KRHProgressIndicator::mouseDown(NSEvent *event) {
    if (windowIsKey()) _cancelMouseDown(event);
    else NSProgressIndicator::mouseDown(event);
}

void KRHProgressIndicator::_cancelMouseDown(NSEvent *) {
    if (!windowIsKey()) return;
    Ref<KRHProgressIndicator> keep(this);
    const NSRect b = bounds();
    _mouseIsDown = true;
    _immediatelyDraw();
    bool last = true, tested = false;
    for (;;) {
        NSWindow *w = window();
        Ref<NSEvent> e = w ? w->nextEventMatchingMask(NSLeftMouseUpMask | NSLeftMouseDraggedMask) : nullptr;
        if (!e || !superview()) break;
        const bool inside = mouse(convertPoint(e->locationInWindow(), nullptr), b);
        tested = true;
        if (e->type() == NSLeftMouseUp) {
            _mouseIsDown = false;
            if (inside != last) _mouseInside = inside;
            last = inside;
            _immediatelyDraw();
            break;
        }
        if (inside != last) {
            _mouseInside = inside;
            _immediatelyDraw();
        }
        last = inside;
    }
    _mouseIsDown = false;
    if (tested && last) {
        if (_cancelMessage)
            DVThread::sendLocalMessage(DVMessage::messageWithMessage(_cancelMessage), DVThread::mainThread());
        _resetTrackingRect();
    }
}

void KRHProgressIndicator::removeTracking() {
    if (_trackingRectTag && window()) removeTrackingRect(_trackingRectTag);
    _trackingRectTag = 0;
}

void KRHProgressIndicator::_resetTrackingRect() {
    if (inLiveResize() || !window()) return;
    removeTracking();
    _trackingRectTag = addTrackingRect(bounds(), this, nullptr, false);
}

void KRHProgressIndicator::resetCursorRects() {
    NSProgressIndicator::resetCursorRects();
    _resetTrackingRect();
}

void KRHProgressIndicator::setFrame(NSRect frame) {
    NSProgressIndicator::setFrame(frame);
    _resetTrackingRect();
}

void KRHProgressIndicator::viewWillMoveToWindow(NSWindow *newWindow) {
    if (newWindow != window()) removeTracking();
    NSProgressIndicator::viewWillMoveToWindow(newWindow);
}

void KRHProgressIndicator::viewDidMoveToWindow() {
    NSProgressIndicator::viewDidMoveToWindow();
    _resetTrackingRect();
}

void KRHProgressIndicator::viewWillStartLiveResize() {
    removeTracking();
    NSProgressIndicator::viewWillStartLiveResize();
}

void KRHProgressIndicator::viewDidEndLiveResize() {
    NSProgressIndicator::viewDidEndLiveResize();
    if (window()) _trackingRectTag = addTrackingRect(bounds(), this, nullptr, false);
}

// -- KRHProcessIndicator ------------------------------------------------------------------------

KRHProcessIndicator::KRHProcessIndicator(NSRect frame) : KRHProgressIndicator(frame) { loadAnimationIcons(); }

Ref<NSArray> KRHProcessIndicator::iconsForAnimationFilenames() const {
    return numberedNames("sl-status_xferanimation", 13);
}
Ref<NSArray> KRHProcessIndicator::indeterminateIconsForAnimationFilenames() const {
    return numberedNames("sl-status_syncanimation", 6);
}
Ref<NSArray> KRHProcessIndicator::alternateIconsForAnimationFilenames() const {
    return numberedNames("sl-status_xferanimation-selected", 13);
}
Ref<NSArray> KRHProcessIndicator::alternateIndeterminateIconsForAnimationFilenames() const {
    return numberedNames("sl-status_syncanimation-selected", 6);
}

NSInteger KRHProcessIndicator::transferFrameIndex(NSUInteger n) const {
    if (n == 0) return -1;
    // A maximum of 0 or below (and a value past any range) shows the empty gauge.
    const double t = maxValue() > 0 ? ((minValue() + 1) / maxValue()) * doubleValue() - minValue() : 0.0;
    const double fraction = std::isfinite(t) ? std::clamp(t, 0.0, 1.0) : 0.0;
    NSInteger i = NSInteger(std::trunc(fraction * double(n) + 0.5));
    if (i >= NSInteger(n)) i = NSInteger(n) - 1;
    if (i == NSInteger(n) - 1 && maxValue() > doubleValue()) i = NSInteger(n) - 2;
    return std::max<NSInteger>(i, 0);
}

void KRHProcessIndicator::draw() {
    if (isIndeterminate()) return KRHProgressIndicator::draw();
    const NSUInteger n = nbIconsForAnimation();
    if (NSIsEmptyRect(getSpinnerFrame())) return;
    NSView *parent = superview();
    compositeCentered(imageToDrawAtIndex(transferFrameIndex(n)), parent && parent->isFlipped());
}

// -- The animation step -------------------------------------------------------------------------

int currentAnimationStep(const NSProgressIndicator *indicator) {
    return indicator ? int(std::min<NSUInteger>(indicator->animationPhase(), NSUInteger(INT32_MAX))) : 0;
}

void setCurrentAnimationStep(NSProgressIndicator *indicator, int step) {
    if (indicator) indicator->setAnimationPhase(NSUInteger(std::max(0, step)));
}

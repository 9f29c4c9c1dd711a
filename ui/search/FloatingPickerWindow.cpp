#include "ui/search/FloatingPickerWindow.h"

#include "ui/controls/KestroExtensions.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(FloatingPickerView, NSView)
KR_METHODS(FloatingPickerView) { cls.addMethod("_frameChanged:", &FloatingPickerView::_frameChanged); }
KR_DEFINE_CLASS(FloatingPickerWindow, DisappearingWindow)
KR_METHODS(FloatingPickerWindow) { cls.addMethod("_fadeCallback:", &FloatingPickerWindow::_fadeCallback); }

namespace {
// The panel's margin around its body, the body's corner radius and the
// pointer's half width (it is as high as the margin).
constexpr CGFloat kMargin = 6;
constexpr CGFloat kCornerRadius = 7;
constexpr CGFloat kPointerHalfWidth = 6;
// The window's top lies this far below the rectangle it points at.
constexpr CGFloat kGap = 6;
// The screen's visible frame is inset by this much.
constexpr CGFloat kScreenInset = 5;
// The pointer stays this far from the panel's ends when the window is pushed.
constexpr CGFloat kPointerEndMargin = 30;
// A mouse-moved event this close to the window keeps it.
constexpr CGFloat kMouseSlop = 5;
}  // namespace

// -- FloatingPickerView -------------------------------------------------------------------------

FloatingPickerView::FloatingPickerView(NSRect frame) : NSView(frame) {
    setPostsFrameChangedNotifications(true);
    NSNotificationCenter::defaultCenter()->addObserver(this, SEL("_frameChanged:"), NSViewFrameDidChangeNotification,
                                                       this);
}

FloatingPickerView::~FloatingPickerView() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void FloatingPickerView::_addTracking() {
    if (!_useTracking || !window()) return;
    if (mTrackingTag) removeTrackingRect(mTrackingTag);
    mTrackingTag = addTrackingRect(bounds(), this, nullptr, true);
}

void FloatingPickerView::mouseEntered(NSEvent *) {
    if (_useTracking && window()) window()->makeKeyAndOrderFront(nullptr);
}

void FloatingPickerView::mouseExited(NSEvent *) {
    if (auto *w = dynamic_cast<FloatingPickerWindow *>(window()); _useTracking && w) w->fadeOut();
}

void FloatingPickerView::setPointerTip(NSPoint tip) { mPointerTip = NSMakePoint(std::floor(tip.x) + 1, tip.y); }

void FloatingPickerView::drawRect(NSRect) {
    NSColor::colorWithCalibratedWhite(0.0, 0.9)->setFill();
    auto body = NSBezierPath::bezierPath();
    addRoundedCornerRect(body.get(), NSInsetRect(bounds(), kMargin, kMargin), kCornerRadius);
    body->fill();
    const CGFloat d = mPointerTip.y == 0 ? 1 : -1;
    auto pointer = NSBezierPath::bezierPath();
    pointer->moveToPoint(mPointerTip);
    pointer->lineToPoint(NSMakePoint(mPointerTip.x + kPointerHalfWidth, mPointerTip.y + kMargin * d));
    pointer->lineToPoint(NSMakePoint(mPointerTip.x - kPointerHalfWidth, mPointerTip.y + kMargin * d));
    pointer->closePath();
    pointer->fill();
}

// -- FloatingPickerWindow -----------------------------------------------------------------------

FloatingPickerWindow::FloatingPickerWindow(NSRect r)
    : DisappearingWindow(r, NSBorderlessWindowMask, NSBackingStoreBuffered, false, DisappearingWindowTypeFade) {
    mFadeStep = 1.0 / 60;
    setLevel(CGWindowLevelForKey(kCGStatusWindowLevelKey));
    setBackgroundColor(NSColor::clearColor());
    setAlphaValue(1.0);
    setOpaque(false);
    setHasShadow(false);
    setReleasedWhenClosed(false);
    setHidesOnDeactivate(true);
    setAcceptsMouseMovedEvents(true);
    auto view = makeRef<FloatingPickerView>(NSMakeRect(0, 0, r.size.width, r.size.height));
    mContentView = view.get();
    setContentView(view);
    setScreenRectForKeepVisible(NSZeroRect);
    setFadesBasedOnMouse(true);
    _allowKey = true;
    _updateFadeSettings();
}

FloatingPickerWindow::~FloatingPickerWindow() { stopFade(); }

void FloatingPickerWindow::setScreenRectForKeepVisible(NSRect rect) {
    _screenRectForKeepVisible = rect;
    _updateFadeSettings();
}

void FloatingPickerWindow::setFadesBasedOnMouse(bool flag) {
    _fadesBasedOnMouse = flag;
    _updateFadeSettings();
}

void FloatingPickerWindow::_updateFadeSettings() {
    const bool noKeepRect = NSEqualRects(_screenRectForKeepVisible, NSZeroRect);
    if (mContentView) mContentView->setUseTracking(_fadesBasedOnMouse && noKeepRect);
    _track = _fadesBasedOnMouse && !noKeepRect;
}

bool FloatingPickerWindow::makeFirstResponder(NSResponder *responder) {
    if (responder && responder != this) responder = nullptr;
    return DisappearingWindow::makeFirstResponder(responder);
}

void FloatingPickerWindow::resignKeyWindow() {
    DisappearingWindow::resignKeyWindow();
    orderOut(self());
}

void FloatingPickerWindow::makeKeyAndOrderFront(const id &sender) {
    stopFade();
    setAlphaValue(1.0);
    DisappearingWindow::makeKeyAndOrderFront(sender);
}

void FloatingPickerWindow::orderFront(const id &sender) {
    stopFade();
    setAlphaValue(1.0);
    DisappearingWindow::orderFront(sender);
}

void FloatingPickerWindow::orderBack(const id &sender) {
    stopFade();
    setAlphaValue(1.0);
    DisappearingWindow::orderBack(sender);
}

void FloatingPickerWindow::orderWindow(NSWindowOrderingMode place, NSInteger other) {
    stopFade();
    setAlphaValue(1.0);
    DisappearingWindow::orderWindow(place, other);
}

void FloatingPickerWindow::orderOut(const id &sender) {
    stopFade();
    DisappearingWindow::orderOut(sender);
}

void FloatingPickerWindow::orderFrontRegardless() {
    stopFade();
    DisappearingWindow::orderFrontRegardless();
}

void FloatingPickerWindow::mouseMoved(NSEvent *event) {
    if (!_track) return;
    const NSPoint p = convertBaseToScreen(event->locationInWindow());
    if (NSMouseInRect(p, NSInsetRect(frame(), -kMouseSlop, -kMouseSlop), false) ||
        NSMouseInRect(p, _screenRectForKeepVisible, false))
        return;
    fadeOut();
}

// -- Fading -------------------------------------------------------------------------------------

void FloatingPickerWindow::fadeOutWithStep(double step) {
    if (mFadeTimer) return;
    mFadeStep = step;
    mFadePhase = 1.0;
    mFadeTimer = NSTimer::timerWithTimeInterval(double(1.0f / 60.0f), self(), SEL("_fadeCallback:"), nullptr, true);
    NSRunLoop::currentRunLoop()->addTimer(mFadeTimer.get(), NSDefaultRunLoopMode);
}

void FloatingPickerWindow::stopFade() {
    if (Ref<NSTimer> timer = std::move(mFadeTimer)) timer->invalidate();
}

void FloatingPickerWindow::_fadeCallback(const id &) {
    Ref<NSWindow> keep(this);
    mFadePhase -= mFadeStep;
    if (mFadePhase <= 0) orderOut(self());
    else setAlphaValue(float(std::sin(mFadePhase * M_PI / 2)));
}

// -- Placement ----------------------------------------------------------------------------------

void FloatingPickerWindow::showAtRect(NSRect r, bool makingKey) {
    const CGFloat W = frame().size.width, H = frame().size.height;
    Ref<NSScreen> screen = NSScreen::mainScreen();
    const NSRect S = NSInsetRect(screen ? screen->visibleFrame() : NSZeroRect, kScreenInset, kScreenInset);
    const NSRect C = mContentView ? mContentView->bounds() : NSMakeRect(0, 0, W, H);
    const CGFloat half = C.size.width / 2;
    NSPoint tip = NSMakePoint(half, 0);
    CGFloat y = NSMinY(r) - kGap - H;
    if (!(y > NSMinY(S))) {
        y = NSMaxY(r) + kGap;
        tip.y = C.size.height;
    }
    CGFloat x = NSMidX(r) - half;
    if (const CGFloat over = x + W - NSMaxX(S); over > 0) {
        x -= over;
        tip.x = half + std::min(half - kPointerEndMargin, over);
    }
    if (const CGFloat under = NSMinX(S) - x; under > 0) {
        x += under;
        tip.x -= std::min(half - kPointerEndMargin, under);
    }
    if (mContentView) mContentView->setPointerTip(tip);
    setFrame(NSMakeRect(x, y, W, H), true);
    if (mContentView) mContentView->setNeedsDisplay(true);
    if (makingKey) makeKeyAndOrderFront(self());
    else orderFront(self());
}

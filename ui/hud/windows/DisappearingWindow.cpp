#include "ui/hud/windows/DisappearingWindow.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Graphics/NSGraphicsContext.h"

KR_DEFINE_CLASS(DisappearingWindow, NSWindow)
KR_DEFINE_CLASS(TransparentView, NSView)

namespace {
NSInteger menuLevel() { return CGWindowLevelForKey(kCGMainMenuWindowLevelKey); }

// How far below the off rect a window tied to the menu bar and sitting on
// top starts and ends its slides (under the menu bar).
constexpr CGFloat kUnderMenuBar = 20;
// The menu bar's height, added to the hot zone of such a window.
constexpr CGFloat kMenuBarHotZone = 22;
}  // namespace

DisappearingWindow::DisappearingWindow(NSRect contentRect, unsigned, NSBackingStoreType backing, bool, int type)
    : NSWindow(contentRect, NSBorderlessWindowMask, backing, false), mWindowType(type) {
    setHasShadow(true);
    updateOnAndOffScreenRectsForOnScreenRect(contentRect);
    setAcceptsMouseMovedEvents(true);
}

void DisappearingWindow::setDelegate(NSObject *delegate) {
    mDelegate = delegate;
    NSWindow::setDelegate(delegate);
}

DisappearingWindowDelegate *DisappearingWindow::animationDelegate() const {
    return dynamic_cast<DisappearingWindowDelegate *>(mDelegate.get());
}

// -- On and off rects --------------------------------------------------------------------------

void DisappearingWindow::updateOnAndOffScreenRectsForOnScreenRect(NSRect r) {
    Ref<NSScreen> screen = NSScreen::mainScreen();
    NSRect s = screen ? screen->frame() : NSZeroRect;
    mOnScreenRect = mOffScreenRect = r;
    mOnTop = false;
    if (r.size.width > r.size.height) {
        if (r.origin.y + r.size.height * 0.5 > s.origin.y + s.size.height * 0.5) {
            mOnTop = true;
            mOffScreenRect.origin.y = s.origin.y + s.size.height - 1;
        } else {
            mOffScreenRect.origin.y = s.origin.y - r.size.height + 1;
        }
    } else if (r.origin.x + r.size.width * 0.5 > s.origin.x + s.size.width * 0.5) {
        mOffScreenRect.origin.x = s.origin.x + s.size.width - 1;
    } else {
        mOffScreenRect.origin.x = s.origin.x - r.size.width + 1;
    }
}

void DisappearingWindow::setFrameToOnScreenRect(bool onScreen) {
    setFrame(onScreen ? mOnScreenRect : mOffScreenRect, false);
}

bool DisappearingWindow::isOnScreen() const { return NSEqualRects(frame(), mOnScreenRect); }

bool DisappearingWindow::mouseInsideWindow() const {
    NSRect r = mOnScreenRect;
    if (mTieToMainMenu && mOnTop) r.size.height += kMenuBarHotZone;
    return NSMouseInRect(NSEvent::mouseLocation(), r, false);
}

// -- Animations --------------------------------------------------------------------------------

void DisappearingWindow::enterUIMode(NSInteger levelOffset, int mode) {
    setLevel(menuLevel() + levelOffset);
    KRWindowServer::shared()->setSystemUIMode(mode, kKRSystemUIOptionsMenuTie);
}

void DisappearingWindow::hideMenu() {
    if (mTieToMainMenu) enterUIMode(+1, 3);
}

void DisappearingWindow::runAnimation(SVMultiWindowAnimation *animation) {
    animation->setDelegate(this);
    animation->startAnimation();
}

// The window goes in front, and becomes key, before it is drawn: ordering a
// hidden window in would draw it, and becoming key marks all of it again,
// which the first step of the animation would draw a second time. Hidden at
// alpha 0 or at its off rect, it shows nothing meanwhile.
void DisappearingWindow::orderFrontUndrawn() {
    disableFlushWindow();
    makeKeyAndOrderFront(nullptr);
    enableFlushWindow();
}

void DisappearingWindow::animateOn() {
    Ref<DisappearingWindow> keep(this);  // a delegate may let the window go meanwhile
    if (mTieToMainMenu) enterUIMode(-1, 2);
    if (mWindowType == DisappearingWindowTypeFade) {
        setAlphaValue(0);
        setFrame(mOnScreenRect, false);
    }
    orderFrontUndrawn();
    display();
    auto animation = makeRef<SVMultiWindowAnimation>(kShowHideDuration, SVAnimationLinear);
    mAnimatingOn = true;
    if (auto *d = animationDelegate()) d->windowWillAnimateOn(this);
    addAnimateOnToAnimation(animation.get());
    runAnimation(animation.get());
    makeKeyAndOrderFront(nullptr);
}

void DisappearingWindow::addAnimateOnToAnimation(SVMultiWindowAnimation *animation) {
    if (!animation) return;
    if (mChangeWindowLevel) setLevel(menuLevel() - 1);
    NSRect start = mOnScreenRect;
    float startAlpha = 0, endAlpha = 1;
    if (mWindowType == DisappearingWindowTypeSlide) {
        start = mOffScreenRect;
        if (mTieToMainMenu && mOnTop) {
            start.origin.y -= kUnderMenuBar;
            setFrame(start, false);
        }
        startAlpha = endAlpha = float(alphaValue());
    }
    animation->addWindow(this, start, mOnScreenRect, startAlpha, endAlpha, false);
    makeKeyAndOrderFront(nullptr);
}

bool DisappearingWindow::animateOff() { return animateOffWithDuration(kShowHideDuration, false); }

bool DisappearingWindow::animateOffWithDuration(double duration, bool ignoreMouse) {
    if (!ignoreMouse && mouseInsideWindow()) return false;
    Ref<DisappearingWindow> keep(this);
    auto animation = makeRef<SVMultiWindowAnimation>(kShowHideDuration, SVAnimationLinear);
    animation->setDuration(duration);  // NaN, infinite and negative durations keep the standard one
    mAnimatingOn = false;
    if (auto *d = animationDelegate()) d->windowWillAnimateOff(this);
    addAnimateOffToAnimation(animation.get());
    runAnimation(animation.get());
    if (mTieToMainMenu) enterUIMode(+1, 3);
    if (mWindowType == DisappearingWindowTypeFade) setFrame(mOffScreenRect, false);
    return true;
}

void DisappearingWindow::addAnimateOffToAnimation(SVMultiWindowAnimation *animation) {
    if (!animation) return;
    if (mWindowType == DisappearingWindowTypeSlide) {
        NSRect end = mOffScreenRect;
        if (mTieToMainMenu && mOnTop) end.origin.y -= kUnderMenuBar;
        float alpha = float(alphaValue());
        animation->addWindow(this, mOnScreenRect, end, alpha, alpha, false);
    } else {
        animation->addWindow(this, mOnScreenRect, mOnScreenRect, 1, 0, false);
    }
}

void DisappearingWindow::_animationOver() {
    Ref<DisappearingWindow> keep(this);
    if (mWindowType == DisappearingWindowTypeFade && !mAnimatingOn) setFrame(mOffScreenRect, false);
    if (isAutoHideOn()) enableAutoHide();
    if (auto *d = animationDelegate()) mAnimatingOn ? d->windowDidAnimateOn(this) : d->windowDidAnimateOff(this);
}

void DisappearingWindow::instantOnIfNecessary() {
    if (mWindowType == DisappearingWindowTypeSlide) {
        if (!isOnScreen()) setFrame(mOnScreenRect, true);
    } else {
        if (!isOnScreen()) setFrame(mOnScreenRect, false);
        if (alphaValue() < 1) setAlphaValue(1);
        display();
    }
    makeKeyAndOrderFront(nullptr);
}

void DisappearingWindow::instantOffIfNecessary() {
    if (mWindowType == DisappearingWindowTypeSlide) {
        if (isOnScreen()) setFrame(mOffScreenRect, true);
    } else if (alphaValue() > 0) {
        setAlphaValue(0);
    }
}

void DisappearingWindow::zoomOntoScreenFromRect(NSRect from, NSRect finalRect) {
    Ref<DisappearingWindow> keep(this);
    auto animation = makeRef<SVMultiWindowAnimation>(kShowHideDuration, SVAnimationLinear);
    float alpha = float(alphaValue());
    animation->addWindow(this, from, finalRect, alpha, alpha, true);
    setFrame(from, false);
    makeKeyAndOrderFront(nullptr);
    animation->startAnimation();
}

void DisappearingWindow::flyToFinalRect(NSRect finalRect) {
    Ref<DisappearingWindow> keep(this);
    auto animation = makeRef<SVMultiWindowAnimation>(kFlyDuration, SVAnimationEaseInOut);
    float alpha = float(alphaValue());
    animation->addWindow(this, frame(), finalRect, alpha, alpha, false);
    animation->startAnimation();
}

// -- Mouse tracking ----------------------------------------------------------------------------

NSTrackingRectTag DisappearingWindow::addContentTrackingRect(NSTrackingRectTag old) {
    if (old != -1) removeTrackingRect(old);
    NSRect r = contentView() ? contentView()->frame() : NSMakeRect(0, 0, frame().size.width, frame().size.height);
    return addTrackingRect(r, this, this, mouseInsideWindow());
}

void DisappearingWindow::enableAutoHide() { mTrackingTag = addContentTrackingRect(mTrackingTag); }
void DisappearingWindow::enableAutoKey() { mAutoKeyTrackingTag = addContentTrackingRect(mAutoKeyTrackingTag); }

void DisappearingWindow::disableAutoHide() {
    if (mTrackingTag != -1) removeTrackingRect(mTrackingTag);
    mTrackingTag = -1;
}

void DisappearingWindow::disableAutoKey() {
    if (mAutoKeyTrackingTag != -1) removeTrackingRect(mAutoKeyTrackingTag);
    mAutoKeyTrackingTag = -1;
}

void DisappearingWindow::mouseEntered(NSEvent *) {
    Ref<DisappearingWindow> keep(this);
    if (isAutoHideOn() && !isOnScreen()) {
        display();
        animateOn();
    } else {
        makeKeyAndOrderFront(nullptr);
    }
    mHaveEntered = true;
}

void DisappearingWindow::mouseExited(NSEvent *) {
    Ref<DisappearingWindow> keep(this);
    if (isAutoHideOn() && !mouseInsideWindow() && !NSEqualRects(frame(), mOffScreenRect)) animateOff();
    if (auto *d = dynamic_cast<NSWindowDelegate *>(mDelegate.get()))
        d->windowDidResignKey(NSNotification::notificationWithName(NSWindowDidResignKeyNotification, self()).get());
    mHaveEntered = false;
}

void DisappearingWindow::mouseMoved(NSEvent *event) {
    if (auto *sibling = dynamic_cast<DisappearingWindow *>(_moveTrackingSibling.get())) {
        Ref<NSWindow> keep(sibling);
        sibling->siblingMouseMoved(event);
    }
}

void DisappearingWindow::siblingMouseMoved(NSEvent *event) {
    bool inside = mouseInsideWindow();
    if (inside == mHaveEntered) return;
    inside ? mouseEntered(event) : mouseExited(event);
}

void DisappearingWindow::keyDown(NSEvent *event) {
    if (Ref<NSResponder> handler = mKeyEventHandler.strong()) handler->keyDown(event);
    else NSWindow::keyDown(event);
}

void DisappearingWindow::displayIfNeeded() {
    if (NSEqualRects(frame(), mOffScreenRect)) return;
    NSWindow::displayIfNeeded();
}

// -- TransparentView ---------------------------------------------------------------------------

void TransparentView::setColor(const Ref<NSColor> &color) {
    mColor = color;
    display();
}

void TransparentView::mouseDown(NSEvent *event) {
    if (!mSuppressMouse) NSView::mouseDown(event);
}

void TransparentView::keyDown(NSEvent *event) {
    if (!mSuppressMouse) NSView::keyDown(event);
}

bool TransparentView::performKeyEquivalent(NSEvent *event) {
    return mSuppressMouse ? false : NSView::performKeyEquivalent(event);
}

void TransparentView::drawRect(NSRect) {
    (mColor ? mColor : NSColor::clearColor())->set();
    NSRectFill(bounds());
}

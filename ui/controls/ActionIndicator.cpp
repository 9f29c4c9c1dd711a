#include "ui/controls/ActionIndicator.h"

#include "platform/AppKit/NSAnimationEffect.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "ui/controls/KestroExtensions.h"

#include <cmath>

namespace {
Ref<ActionIndicatorWindow> gBadge;  // the one badge shown

// A one-shot or repeating timer in the default mode that reaches its object
// only while it lives.
template <class T>
Ref<NSTimer> defaultModeTimer(T *object, NSTimeInterval seconds, bool repeats, void (T::*step)(NSTimer *)) {
    KRWeak<T> weak(object);
    auto timer = NSTimer::timerWithTimeInterval(seconds, repeats, [weak, step](NSTimer *t) {
        if (Ref<T> o = weak.strong()) (o.get()->*step)(t);
    });
    NSRunLoop::currentRunLoop()->addTimer(timer.get(), NSDefaultRunLoopMode);
    return timer;
}
}  // namespace

// ---- ActionIndicatorWindow

KR_DEFINE_CLASS(ActionIndicatorWindow, NSWindow)

ActionIndicatorWindow::ActionIndicatorWindow(const Ref<NSImage> &image)
    : NSWindow(NSMakeRect(0, 0, image ? image->size().width : 0, image ? image->size().height : 0),
               NSBorderlessWindowMask, NSBackingStoreBuffered, false) {
    setIgnoresMouseEvents(true);
    setLevel(NSStatusWindowLevel);
    setBackgroundColor(NSColor::clearColor());
    setAlphaValue(1.0);
    setOpaque(false);
    setHasShadow(false);
    setReleasedWhenClosed(true);
    setHidesOnDeactivate(true);
    if (image) drawBadgeImage(image);
}

ActionIndicatorWindow::~ActionIndicatorWindow() {
    if (mTimer) mTimer->invalidate();
}

void ActionIndicatorWindow::drawBadgeImage(const Ref<NSImage> &image) {
    NSView *view = contentView();
    if (!view || !image || !view->lockFocus()) return;
    NSSize s = image->size();
    NSColor::clearColor()->setFill();
    NSRectFill(view->bounds());
    image->drawInRect(NSMakeRect(0, 0, s.width, s.height), NSMakeRect(0, 0, s.width, s.height), NSCompositeCopy, 1.0);
    view->unlockFocus();
}

void ActionIndicatorWindow::schedule(NSTimeInterval seconds) {
    mTimer = defaultModeTimer(this, seconds, false, &ActionIndicatorWindow::_hideUsingTimer);
}

void ActionIndicatorWindow::scheduleHide(double seconds) {
    if (mTimer) mTimer->invalidate();
    mTimer = nullptr;
    if (seconds == 0 || !std::isfinite(seconds)) return;
    double fadeTime = std::min(0.2 * seconds, 1.0);
    if (!(fadeTime > 0.1)) fadeTime = 0.1;
    double steps = std::max(fadeTime / mAnimationDelay, 1.0);
    mFade = 0;
    mFadeIncrement = static_cast<float>(1 / steps);
    schedule(std::max(seconds, 0.0));
}

void ActionIndicatorWindow::_hideUsingTimer(NSTimer *) {
    Ref<ActionIndicatorWindow> keep(this);
    mFade += mFadeIncrement;
    if (mFade < 1) {
        if (!mPoof) {
            setAlphaValue(1 - static_cast<double>(mFade) * mFade);
            display();
        }
        schedule(mAnimationDelay);
        return;
    }
    if (mPoof) {
        NSRect f = frame();
        NSShowAnimationEffect(NSAnimationEffectPoof, NSMakePoint(NSMidX(f), NSMidY(f)), f.size, nullptr, SEL(),
                              nullptr);
    }
    if (gBadge.get() == this) KRCloseActionIndicator();
    else close();
}

// ---- ActionIndicatorAnimator

KR_DEFINE_CLASS(ActionIndicatorAnimator, NSObject)

ActionIndicatorAnimator::ActionIndicatorAnimator(ActionIndicatorWindow *window, const Ref<NSArray> &images)
    : mWind(window), mImages(images) {}

Ref<ActionIndicatorAnimator> ActionIndicatorAnimator::initWithWindow(ActionIndicatorWindow *window,
                                                                     const Ref<NSArray> &images, double interval) {
    auto animator = makeRef<ActionIndicatorAnimator>(window, images);
    animator->mTimer = defaultModeTimer(animator.get(), interval, true, &ActionIndicatorAnimator::_animate);
    return animator;
}

ActionIndicatorAnimator::~ActionIndicatorAnimator() {
    if (mTimer) mTimer->invalidate();
}

void ActionIndicatorAnimator::_animate(NSTimer *) {
    ++mImageIndex;
    ActionIndicatorWindow *window = mWind.get();
    if (window && window == gBadge.get() && mImages && static_cast<NSUInteger>(mImageIndex) < mImages->count()) {
        window->drawBadgeImage(kr_cast<NSImage>(mImages->objectAtIndex(static_cast<NSUInteger>(mImageIndex))));
        window->display();
        return;
    }
    if (mTimer) mTimer->invalidate();
    mTimer = nullptr;
}

// ---- Functions

ActionIndicatorWindow *KRCurrentActionIndicator() { return gBadge.get(); }

void KRShowActionIndicator(const Ref<NSImage> &image, double time, NSPoint centre, int windowLevel, bool poof) {
    if (Ref<ActionIndicatorWindow> old = gBadge) {
        gBadge = nullptr;
        old->scheduleHide(0);
        old->close();
    }
    if (!image) return;
    auto badge = makeRef<ActionIndicatorWindow>(image);
    badge->setLevel(windowLevel);
    NSSize s = badge->frame().size;
    badge->setFrameOrigin(NSMakePoint(centre.x - 0.5 * s.width, centre.y - 0.5 * s.height));
    badge->setPoof(poof);
    badge->scheduleHide(time);
    gBadge = badge;
    badge->orderFront(nullptr);
}

void KRCloseActionIndicator() { KRShowActionIndicator(nullptr, 0, NSZeroPoint, NSStatusWindowLevel, false); }

void KRFadeOutActionIndicator() {
    if (gBadge) gBadge->scheduleHide(0.01);
}

void KRShowActionIndicatorNote(const Ref<NSString> &text, double time, NSPoint centre, const Ref<NSColor> &textColor,
                               int windowLevel, bool poof) {
    Ref<NSFont> font = NSFont::fontWithName("Lucida Grande"_ns, 15);
    if (!font || !text) return;
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(
        font, NSFontAttributeName, textColor ? textColor : NSColor::whiteColor(), NSForegroundColorAttributeName);
    auto string = NSAttributedString::attributedStringWithString(text, attributes);
    CGFloat width = std::trunc(string->size().width + 40);
    CGFloat height = std::trunc(-font->descender() + font->ascender() + 3 + font->xHeight() + 2);
    auto image = NSImage::imageWithSize(NSMakeSize(width, height));
    image->lockFocus();
    NSColor::colorWithCalibratedWhite(0.0, 0.75)->setFill();
    bezierPathWithRect(NSMakeRect(0, 0, width, height), 6)->fill();
    string->drawAtPoint(NSMakePoint(20, 1 - font->descender()));
    image->unlockFocus();
    KRShowActionIndicator(image, time, centre, windowLevel, poof);
}

NSPoint KRActionIndicatorPointInView(NSView *view, float fraction) {
    if (!view || !view->window()) return NSZeroPoint;
    NSRect r = view->convertRectToView(view->bounds(), nullptr);
    NSPoint origin = view->window()->convertBaseToScreen(r.origin);
    return NSMakePoint(origin.x + 0.5 * r.size.width, origin.y + fraction * r.size.height);
}

NSPoint KRActionIndicatorPointOnMainScreen(float fraction) {
    Ref<NSScreen> screen = NSScreen::mainScreen();
    NSRect f = screen ? screen->frame() : NSZeroRect;
    return NSMakePoint(f.origin.x + 0.5 * f.size.width, f.origin.y + fraction * f.size.height);
}

#include "ui/controls/KRToolTipManager.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSScreen.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <cmath>

namespace {
// Posted by no window of the kit yet; observed for windows that do.
inline constexpr NSStringConstant kWindowWillMoveNotification{"NSWindowWillMoveNotification"};

const NSTimeInterval kQuickShowDelay = 0.5, kShowDelay = 1.5, kHoverHideDelay = 10, kLeaveHideDelay = 1;
const CGFloat kTipWidth = 250, kTipPadding = 5, kTipGap = 12, kScreenInset = 5, kFlipLift = 30;

NSRect screenRectOfView(NSView *view, NSRect rect) {
    return view->window()->convertRectToScreen(view->convertRectToView(rect, nullptr));
}

// The pointer in the view's coordinates.
NSPoint pointerInView(NSView *view) {
    NSPoint base = view->window()->convertScreenToBase(NSEvent::mouseLocation());
    return view->convertPoint(base, nullptr);
}

Ref<KRToolTipView> makeTipView(NSClass *viewClass) {
    auto view = kr_cast<KRToolTipView>(viewClass ? viewClass->createInstance() : nullptr);
    return view ? view : makeRef<KRToolTipView>();
}
}  // namespace

// ---- KRToolTipContext

KR_DEFINE_CLASS(KRToolTipContext, NSObject)

Ref<KRToolTipContext> KRToolTipContext::contextWithTag(int tag, NSPoint point) {
    auto context = makeRef<KRToolTipContext>();
    context->setTag(tag);
    context->setPoint(point);
    return context;
}

// ---- KRToolTipView

KR_DEFINE_CLASS(KRToolTipView, NSView)
KR_METHODS(KRToolTipView) { cls.addMethod("_frameChanged:", &KRToolTipView::_frameChanged); }

KRToolTipView::~KRToolTipView() {
    if (_observing) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

NSSize KRToolTipView::sizeForContent(const id &content) const {
    auto text = kr_cast<NSAttributedString>(content);
    if (!text) return NSMakeSize(2 * kTipPadding, 2 * kTipPadding);
    NSRect box = text->boundingRectWithSize(NSMakeSize(kTipWidth, 9000000), NSStringDrawingUsesLineFragmentOrigin);
    return NSMakeSize(std::ceil(box.size.width) + 2 * kTipPadding, std::ceil(box.size.height) + 2 * kTipPadding);
}

void KRToolTipView::drawRect(NSRect) {
    NSRect b = bounds();
    CGFloat minX = NSMinX(b), maxX = NSMaxX(b), minY = NSMinY(b), maxY = NSMaxY(b), midX = NSMidX(b), midY = NSMidY(b);
    auto path = NSBezierPath::bezierPath();
    path->moveToPoint(NSMakePoint(midX, minY));
    path->appendBezierPathWithArcFromPoint(NSMakePoint(maxX, minY), NSMakePoint(maxX, midY), kTipPadding);
    path->appendBezierPathWithArcFromPoint(NSMakePoint(maxX, maxY), NSMakePoint(midX, maxY), kTipPadding);
    path->appendBezierPathWithArcFromPoint(NSMakePoint(minX, maxY), NSMakePoint(minX, midY), kTipPadding);
    path->appendBezierPathWithArcFromPoint(NSMakePoint(minX, minY), NSMakePoint(midX, minY), kTipPadding);
    path->closePath();
    NSColor::colorWithCalibratedWhite(0.0, 0.8)->setFill();
    path->fill();
    if (auto text = kr_cast<NSAttributedString>(_content)) text->drawInRect(NSInsetRect(b, kTipPadding, kTipPadding));
}

void KRToolTipView::viewDidMoveToWindow() {
    if (!_observing) {
        setPostsFrameChangedNotifications(true);
        NSNotificationCenter::defaultCenter()->addObserver(this, SEL("_frameChanged:"),
                                                           NSViewFrameDidChangeNotification, this);
        _observing = true;
    }
    _addTracking();
}

void KRToolTipView::_frameChanged(NSNotification *) { _addTracking(); }

void KRToolTipView::_addTracking() {
    if (_trackingTag) removeTrackingRect(_trackingTag);
    _trackingTag = 0;
    if (!window()) return;
    NSPoint p = convertPoint(window()->mouseLocationOutsideOfEventStream(), nullptr);
    _inWindow = NSMouseInRect(p, bounds(), isFlipped());
    _trackingTag = addTrackingRect(bounds(), this, nullptr, _inWindow);
}

void KRToolTipView::mouseEntered(NSEvent *) { _inWindow = true; }

void KRToolTipView::mouseExited(NSEvent *) {
    _inWindow = false;
    if (_hideOnExit && window()) window()->orderOut(nullptr);
}

// ---- KRToolTipWindow

KR_DEFINE_CLASS(KRToolTipWindow, NSWindow)

KRToolTipWindow::KRToolTipWindow(NSRect contentRect)
    : NSWindow(contentRect, NSBorderlessWindowMask, NSBackingStoreBuffered, false) {
    setLevel(NSStatusWindowLevel);
    setBackgroundColor(NSColor::clearColor());
    setAlphaValue(1.0);
    setOpaque(false);
    setHasShadow(false);
    setReleasedWhenClosed(true);
    setHidesOnDeactivate(true);
    setIgnoresMouseEvents(false);
}

KRToolTipView *KRToolTipWindow::tipView() const { return kr_cast<KRToolTipView>(contentView()); }
bool KRToolTipWindow::hideOnExit() const { return tipView() && tipView()->hideOnExit(); }
void KRToolTipWindow::setHideOnExit(bool flag) { if (tipView()) tipView()->setHideOnExit(flag); }
bool KRToolTipWindow::inWindow() const { return tipView() && tipView()->inWindow(); }

NSRect KRToolTipWindow::safeRect(NSRect rect) {
    Ref<NSArray> screens = NSScreen::screens();
    NSRect screen = NSZeroRect;
    for (NSUInteger i = 0; screens && i < screens->count(); ++i) {
        screen = kr_cast<NSScreen>(screens->objectAtIndex(i))->frame();
        if (NSPointInRect(rect.origin, screen)) break;  // else the last screen stays
    }
    if (NSMaxX(rect) > NSMaxX(screen)) rect.origin.x = NSMaxX(screen) - rect.size.width - kScreenInset;
    if (rect.origin.x < NSMinX(screen)) rect.origin.x = NSMinX(screen) + kScreenInset;
    if (rect.origin.y < NSMinY(screen)) {
        rect.origin.y += rect.size.height + kFlipLift;
        if (rect.origin.y < NSMinY(screen)) rect.origin.y = NSMinY(screen) + kScreenInset;
    }
    return rect;
}

Ref<KRToolTipWindow> KRToolTipWindow::showWithContent(const id &content, const KRToolTipInfo &entry, NSView *ownerView,
                                                      NSClass *viewClass, NSPoint forPoint) {
    Ref<KRToolTipView> view = makeTipView(viewClass);
    NSSize s = view->sizeForContent(content);
    NSRect frame = safeRect(NSMakeRect(forPoint.x - std::floor(s.width * 0.5), forPoint.y - (s.height + kTipGap),
                                       s.width, s.height));
    auto window = makeRef<KRToolTipWindow>(frame);
    view->setFrame(NSMakeRect(0, 0, frame.size.width, frame.size.height));
    window->setContentView(view);
    view->setContent(content);
    view->setEntry(entry);
    view->setOwnerView(ownerView);
    window->orderFront(nullptr);
    return window;
}

void KRToolTipWindow::updateWithContent(const id &content, const KRToolTipInfo &entry, NSView *ownerView,
                                        NSClass *, NSPoint forPoint) {
    KRToolTipView *view = tipView();
    if (!view) return;
    NSSize s = view->sizeForContent(content);
    NSRect frame = safeRect(NSMakeRect(forPoint.x - std::floor(s.width * 0.5), forPoint.y - (s.height + kTipGap),
                                       s.width, s.height));
    view->setContent(content);
    view->setEntry(entry);
    view->setOwnerView(ownerView);
    view->setFrame(NSMakeRect(0, 0, s.width, s.height));
    setFrame(frameRectForContentRect(frame), true);
    view->setNeedsDisplay(true);
}

// ---- KRToolTipManager

KR_DEFINE_CLASS(KRToolTipManager, NSResponder)
KR_METHODS(KRToolTipManager) {
    cls.addMethod("_hideFromNotification:", &KRToolTipManager::_hideFromNotification);
}

KRToolTipManager::KRToolTipManager(NSView *view) : _ownerView(view) {}

KRToolTipManager::~KRToolTipManager() {
    Ref<NSView> view = _ownerView.strong();
    _ownerView = nullptr;
    stopListening();
    stopTimer();
    if (_toolTipWindow) _toolTipWindow->orderOut(nullptr);
    _toolTipWindow = nullptr;
    // The view is held weakly, so its rectangles can still be taken away when
    // it outlives the manager (the window's rectangles hold the manager
    // weakly in any case).
    if (view)
        for (auto &[tag, info] : _toolTipMap) view->removeTrackingRect(info._trackingTag);
    _toolTipMap.clear();
}

int KRToolTipManager::addToolTipRect(NSRect rect, NSObject *owner, void *userData) {
    int tag = _nextTag++;
    KRToolTipInfo info;
    info._rect = rect;
    info._owner = owner;
    info._userData = userData;
    if (NSView *view = _ownerView.get())
        info._trackingTag = view->addTrackingRect(rect, this, reinterpret_cast<void *>(static_cast<intptr_t>(tag)), false);
    _toolTipMap[tag] = info;
    return tag;
}

void KRToolTipManager::removeToolTip(int tag) {
    if (tag == _visibleToolTipTag) hideToolTip(true);
    auto it = _toolTipMap.find(tag);
    if (it == _toolTipMap.end()) return;
    if (NSView *view = _ownerView.get()) view->removeTrackingRect(it->second._trackingTag);
    _toolTipMap.erase(it);
}

void KRToolTipManager::removeAllToolTips() {
    hideToolTip(true);
    for (auto &[tag, info] : _toolTipMap) {
        try {
            if (NSView *view = _ownerView.get()) view->removeTrackingRect(info._trackingTag);
        } catch (const NSExceptionError &) {
            // one rectangle that cannot be removed does not stop the others
        }
    }
    _toolTipMap.clear();
    _wholeViewToolTipTag = 0;
}

void KRToolTipManager::setToolTip(const Ref<NSString> &text) {
    if (text == _toolTip || (text && _toolTip && text->isEqualToString(_toolTip))) return;
    _removeWholeViewToolTip();
    _toolTip = text;
    if (text) {
        setAttributedToolTip(nullptr);
        _addWholeViewToolTip();
    }
}

void KRToolTipManager::setAttributedToolTip(const Ref<NSAttributedString> &text) {
    if (text == _attrToolTip || (text && _attrToolTip && text->isEqual(_attrToolTip))) return;
    _removeWholeViewToolTip();
    _attrToolTip = text;
    if (text) {
        setToolTip(nullptr);
        _addWholeViewToolTip();
    }
}

void KRToolTipManager::_addWholeViewToolTip() {
    if (_wholeViewToolTipTag != 0) return;
    NSView *view = _ownerView.get();
    _wholeViewToolTipTag = addToolTipRect(view ? view->bounds() : NSZeroRect, this, nullptr);
}

void KRToolTipManager::_removeWholeViewToolTip() {
    if (_wholeViewToolTipTag == 0) return;
    int tag = _wholeViewToolTipTag;
    _wholeViewToolTipTag = 0;
    removeToolTip(tag);
}

void KRToolTipManager::mouseEntered(NSEvent *event) {
    mouseEnteredToolTip(static_cast<int>(reinterpret_cast<intptr_t>(event->userData())), event->window(), event);
}

void KRToolTipManager::mouseExited(NSEvent *event) {
    mouseExitedToolTip(static_cast<int>(reinterpret_cast<intptr_t>(event->userData())), event->window(), event);
}

void KRToolTipManager::mouseEnteredToolTip(int tag, NSWindow *inWindow, NSEvent *withEvent) {
    if (!_toolTipMap.count(tag)) return;
    NSPoint p = withEvent->locationInWindow();
    if (inWindow) p = inWindow->convertBaseToScreen(p);
    setShowTimerForTag(tag, p, true);
}

void KRToolTipManager::mouseExitedToolTip(int tag, NSWindow *, NSEvent *) {
    if (tag == _visibleToolTipTag && _toolTipMap.count(tag)) setHideTimerForTag(tag, false);
}

void KRToolTipManager::scheduleTimer(NSTimeInterval seconds, const KRToolTipContext *context, bool show) {
    stopTimer();
    KRWeak<KRToolTipManager> weak(this);
    auto timer = NSTimer::timerWithTimeInterval(seconds, false, [weak, show](NSTimer *t) {
        Ref<KRToolTipManager> manager = weak.strong();  // gone managers hear nothing
        if (!manager) return;
        show ? manager->showTimerFired(t) : manager->hideTimerFired(t);
    });
    mTimerContext = const_cast<KRToolTipContext *>(context);
    auto loop = NSRunLoop::currentRunLoop();
    loop->addTimer(timer.get(), NSDefaultRunLoopMode);
    loop->addTimer(timer.get(), NSModalPanelRunLoopMode);
    loop->addTimer(timer.get(), NSEventTrackingRunLoopMode);
    _toolTipTimer = timer;
}

void KRToolTipManager::setShowTimerForTag(int tag, NSPoint atPoint, bool quick) {
    auto context = KRToolTipContext::contextWithTag(tag, atPoint);
    scheduleTimer(quick ? kQuickShowDelay : kShowDelay, context.get(), true);
}

void KRToolTipManager::setHideTimerForTag(int, bool hovering) {
    scheduleTimer(hovering ? kHoverHideDelay : kLeaveHideDelay, nullptr, false);
}

void KRToolTipManager::showTimerFired(NSTimer *) {
    _toolTipTimer = nullptr;
    Ref<KRToolTipContext> context = mTimerContext;
    mTimerContext = nullptr;
    if (context) showToolTip(context->tag(), context->point());
}

void KRToolTipManager::hideTimerFired(NSTimer *) {
    _toolTipTimer = nullptr;
    hideToolTip(false);
}

void KRToolTipManager::stopTimer() {
    if (NSTimer *timer = _toolTipTimer.get()) timer->invalidate();
    _toolTipTimer = nullptr;
}

id KRToolTipManager::contentFor(int tag, const KRToolTipInfo &info, NSPoint inView) {
    Ref<NSObject> owner = info._owner.strong();
    if (!owner) return nullptr;
    if (owner.get() == this) return _toolTip ? id(_toolTip) : id(_attrToolTip);
    if (auto *delegate = dynamic_cast<KRToolTipContentDelegate *>(owner.get()))
        return delegate->view(_ownerView.get(), tag, inView, info._userData);
    return owner->description();
}

void KRToolTipManager::showToolTip(int tag, NSPoint) {
    stopTimer();
    auto it = _toolTipMap.find(tag);
    Ref<NSView> view = _ownerView.strong();
    if (it == _toolTipMap.end() || !view || !view->window()) return;
    KRToolTipInfo info = it->second;
    NSRect r = info._rect;
    NSPoint anchor = screenRectOfView(view.get(), NSMakeRect(r.origin.x + r.size.width * 0.5, r.origin.y, 0, 0)).origin;
    NSPoint pointer = pointerInView(view.get());
    if (!NSMouseInRect(pointer, r, view->isFlipped())) return hideToolTip(true);
    id content = contentFor(tag, info, pointer);
    if (!content) return hideToolTip(true);
    if (auto text = kr_cast<NSString>(content)) {
        auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(NSColor::whiteColor(), NSForegroundColorAttributeName,
                                                                     NSFont::labelFontOfSize(10), NSFontAttributeName);
        content = NSAttributedString::attributedStringWithString(text, attributes);
    }
    if (_toolTipWindow)
        _toolTipWindow->updateWithContent(content, info, view.get(), _toolTipViewClass, anchor);
    else
        _toolTipWindow = KRToolTipWindow::showWithContent(content, info, view.get(), _toolTipViewClass, anchor);
    _visibleToolTipTag = tag;
    startListening();
    setHideTimerForTag(tag, true);
}

void KRToolTipManager::hideToolTip(bool force) {
    stopListening();
    if (_toolTipWindow) {
        if (_dontHideWhenOverTip && _toolTipWindow->inWindow() && !force) {
            _toolTipWindow->setHideOnExit(true);
        } else {
            _toolTipWindow->orderOut(nullptr);
            _toolTipWindow = nullptr;
        }
    }
    _visibleToolTipTag = 0;
}

void KRToolTipManager::startListening() {
    stopListening();
    auto center = NSNotificationCenter::defaultCenter();
    SEL hide("_hideFromNotification:");
    if (NSView *view = _ownerView.get(); view && view->window()) {
        NSWindow *w = view->window();
        for (const Ref<NSString> &name : {Ref<NSString>(NSWindowWillCloseNotification), Ref<NSString>(kWindowWillMoveNotification),
                                          Ref<NSString>(NSWindowDidMoveNotification), Ref<NSString>(NSWindowDidResizeNotification)})
            center->addObserver(this, hide, name, w);
    }
    center->addObserver(this, hide, NSApplicationWillTerminateNotification, nullptr);
}

void KRToolTipManager::stopListening() { NSNotificationCenter::defaultCenter()->removeObserver(this); }

void KRToolTipManager::_hideFromNotification(const Ref<NSNotification> &) { hideToolTip(false); }

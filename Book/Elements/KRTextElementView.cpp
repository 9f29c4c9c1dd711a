#include "Book/Elements/KRTextElementView.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/KRBookStrings.h"
#include "Book/Editor/Views/KRBookInspector.h"
#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageThumbCell.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRTextElement.h"
#include "Book/Project/KRPage.h"

#include "Utils/PreferenceKeys.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Foundation/NSDate.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Foundation/NSUndoManager.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "ui/controls/ArchiveControllerHost.h"
#include "ui/hud/widgets/HUDView.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRTextElementView, VAlignTextView)
KR_METHODS(KRTextElementView)
{
    cls.addMethod("_doFirstResponder:", &KRTextElementView::_doFirstResponder);
    cls.addMethod("animateNextFrame:", &KRTextElementView::animateNextFrame);
}

namespace {

// The zoom animation: a frame every 0.025 seconds for 0.25 seconds.
constexpr NSTimeInterval kFrameInterval = 0.025;
constexpr NSTimeInterval kAnimationTime = 0.25;
// A click that starts an edit on another page, or in placeholder text, waits this long.
constexpr NSTimeInterval kEditDelay = 0.1;

constexpr NSStringConstant kStartingFrame{"StartingFrame"};
constexpr NSStringConstant kEndingFrame{"EndingFrame"};
constexpr NSStringConstant kStartingRotation{"StartingRotation"};
constexpr NSStringConstant kEndingRotation{"EndingRotation"};
constexpr NSStringConstant kEndingScale{"EndingScale"};
constexpr NSStringConstant kRemoveViewOnCompletion{"RemoveViewOnCompletion"};
constexpr NSStringConstant kStartDate{"StartDate"};

// A scale the bounds can take: finite and positive, else none (1).
CGFloat usableScale(double scale) { return std::isfinite(scale) && scale > 0 ? CGFloat(scale) : 1; }

// From a to b by the eased fraction e; unchanged while they agree.
CGFloat between(CGFloat a, CGFloat b, double e, bool floored)
{
    if (a == b) return a;
    const double v = a + (b - a) * e;
    return CGFloat(floored ? std::floor(v) : v);
}

// The bounding rectangle of r turned about the origin of its coordinates.
NSRect turnedAboutOrigin(NSRect r, CGFloat degrees)
{
    return CGRectApplyAffineTransform(r, CGAffineTransformMakeRotation(degrees * M_PI / 180));
}

double numberIn(NSDictionary *d, NSStringConstant key)
{
    Ref<NSNumber> n = kr_cast<NSNumber>(d->objectForKey(key));
    return n ? n->doubleValue() : 0;
}

NSRect rectIn(NSDictionary *d, NSStringConstant key)
{
    Ref<NSString> s = kr_cast<NSString>(d->objectForKey(key));
    return s ? NSRectFromString(s) : NSZeroRect;
}

bool offersPhotos(NSDraggingInfo *info)
{
    Ref<NSPasteboard> pasteboard = info ? info->draggingPasteboard() : nullptr;
    return pasteboard && pasteboard->availableTypeFromArray(NSArray::arrayWithObject("KeyMgrPboardType"_ns));
}

}  // namespace

KRTextElementView::KRTextElementView() { setUp(); }

KRTextElementView::KRTextElementView(NSRect frame) : VAlignTextView(frame) {
    mUnturnedFrame = NSIntegralRect(frame);
    setUp();
}

KRTextElementView::~KRTextElementView() { stopAnimation(); }

void KRTextElementView::setUp() {
    setAllowsUndo(false);
    setDrawsBackground(false);
    setContinuousSpellCheckingEnabled(true);
    setAutomaticQuoteSubstitutionEnabled(true);
    isTiger = PreferenceKeys::systemVersionIsTiger();
    registerForDraggedTypes(NSArray::arrayWithObject("KeyMgrPboardType"_ns));
}

void KRTextElementView::setTargetElement(KRTextElement *element) {
    mTargetElement = element;
    if (element) setTypingAttributes(element->textAttributes());
}

CGFloat KRTextElementView::verticalAlignmentWeight() const {
    KRTextElement *element = targetElement();
    return element ? element->verticalTextAlignmentWeight() : 0.5f;
}

KRPageView *KRTextElementView::pageView() const { return dynamic_cast<KRPageView *>(superview()); }

KRBookView *KRTextElementView::bookView() const {
    return superview() ? dynamic_cast<KRBookView *>(superview()->superview()) : nullptr;
}

KRPage *KRTextElementView::page() const {
    KRPageView *view = pageView();
    return view ? view->page() : nullptr;
}

// ---- Editing in place -------------------------------------------------------------------

bool KRTextElementView::becomeFirstResponder() {
    KRTextElement *element = targetElement();
    if (element && element->isLocked()) return false;
    _setBufferedBackground(true);
    setNeedsDisplay(true);
    setTurnedNeedsDisplay();
    KRBookView *book = bookView();
    KRPageView *view = pageView();
    if (book && view && !mInDoFirstResponder && book->makePageViewCurrent(view)) {
        performSelector(SEL("_doFirstResponder:"), nullptr, kEditDelay);
        return false;
    }
    NSView *grandparent = superview() ? superview()->superview() : nullptr;
    if (!book && !kr_cast<HUDView>(grandparent)) performSelector(SEL("_doFirstResponder:"), nullptr, kEditDelay);
    _doFirstResponderWork();
    return VAlignTextView::becomeFirstResponder();
}

void KRTextElementView::_doFirstResponder(const id &) {
    Ref<KRTextElementView> keep(this);
    mInDoFirstResponder = true;
    if (NSWindow *w = window()) w->makeFirstResponder(this);
    mInDoFirstResponder = false;
}

void KRTextElementView::_doFirstResponderWork() {
    Ref<KRTextElementView> keep(this);
    setSelectedRange(NSMakeRange(0, 0));
    Ref<KRPage> p(page());
    if (p) p->clearSelection();
    KRBookView *book = bookView();
    if (book) {
        book->removeHUD();
        if (KRBookController *c = book->controller()) {
            c->clearSelection(false);
            c->selectionChanged(false);
            if (auto *window = dynamic_cast<ArchiveControllerHost *>(c->controller())) window->selectionChanged();
            c->registerUndoForPage(p.get(), KRBookLocalized("BKTextEditing"));
        }
    }
    setAllowsUndo(true);
    KRPageView *view = pageView();
    if (book && view) book->makePageViewCurrent(view);
    if (p) p->setEditingText(true);
    Ref<KRTextElement> element = mTargetElement.strong();
    if (element) element->selectInParent(true);
    if (book) book->setNeedsDisplay(true);
    if (element && element->requiresUserEdit()) performSelector(SEL("selectAll:"), nullptr, kEditDelay);
}

bool KRTextElementView::resignFirstResponder() {
    Ref<KRTextElementView> keep(this);
    if (KRPage *p = page()) p->setEditingText(false);
    Ref<KRTextElement> element = mTargetElement.strong();
    if (element) element->selectInParent(false);
    setSelectedRange(NSMakeRange(0, 0));
    if (mTextDidChange) {
        KRPageElementPage *parent = element ? element->parent() : nullptr;
        const NSObject *object = parent ? parent->notifyingPage() : nullptr;
        NSNotificationCenter::defaultCenter()->postNotificationName(BookPageTextChanged,
                                                                    id(const_cast<NSObject *>(object)));
        mTextDidChange = false;
    }
    setAllowsUndo(false);
    _setBufferedBackground(false);
    const bool resigned = VAlignTextView::resignFirstResponder();
    setNeedsDisplay(true);
    setTurnedNeedsDisplay();
    forgetUndoSteps();
    return resigned;
}

void KRTextElementView::forgetUndoSteps() {
    NSUndoManager *undo = undoManager();
    if (!undo) return;
    // The view's typing steps name the view; the storage's, the storage.
    undo->removeAllActionsWithTarget(this);
    if (textStorage()) undo->removeAllActionsWithTarget(textStorage());
}

void KRTextElementView::mouseDown(NSEvent *event) {
    if (isSelectable() && window() && window()->firstResponder() != this) return;
    VAlignTextView::mouseDown(event);
}

void KRTextElementView::mouseUp(NSEvent *event) {
    Ref<KRTextElementView> keep(this);
    KRTextElement *element = targetElement();
    KRPageElement *source = element ? element->sourceElement() : nullptr;
    // A click into a calendar day's caption leaves the window where it is.
    if (source && source->isCalendarCellElement()) {
        NSApplication::sharedApplication()->preventWindowOrdering();
        KRBookView *book = bookView();
        KRBookController *c = book ? book->controller() : nullptr;
        if (KRBookInspector *inspector = c ? c->inspector() : nullptr) inspector->setTargetElement(source, true);
    }
    VAlignTextView::mouseUp(event);
}

void KRTextElementView::didChangeText() {
    if (Ref<KRTextElement> element = mTargetElement.strong()) element->textDidChange(this);
    VAlignTextView::didChangeText();
    setTurnedNeedsDisplay();
}

// ---- Frames -------------------------------------------------------------------------------

void KRTextElementView::setFrame(NSRect frame) {
    setTurnedNeedsDisplay();
    NSRect r = NSIntegralRect(frame);
    mUnturnedFrame = r;
    if (mFrameRotation != 0) {
        // The rectangle turns about its centre: the origin moves by what the
        // turn does to the centre.
        const double t = double(mFrameRotation) * M_PI / 180.0;
        const double cx = r.size.width / 2, cy = r.size.height / 2;
        const double tx = cx * std::cos(t) - cy * std::sin(t), ty = cx * std::sin(t) + cy * std::cos(t);
        r.origin.x -= CGFloat(tx - cx);
        r.origin.y -= CGFloat(ty - cy);
    }
    VAlignTextView::setFrame(r);
    setTurnedNeedsDisplay();
}

void KRTextElementView::setFrameRotation(CGFloat degrees) {
    setTurnedNeedsDisplay();
    const NSRect kept = mUnturnedFrame;
    mFrameRotation = degrees;
    setFrame(kept);
    _setBufferedBackground(mBufferRequested);
}

void KRTextElementView::pageViewDidResizeInView(KRTextEditorHostView *view) {
    KRTextElement *element = targetElement();
    if (!element || !view) return;
    const CGFloat s = view->localDrawingScale();
    const NSRect r = element->drawingRect(s);
    KRPageElementPage *parent = element->parent();
    NSPoint o = parent ? parent->totalElementOriginOffset() : NSZeroPoint;
    if (s != 0) o = {o.x * s, o.y * s};
    const NSPoint q = view->originOffset();
    setFrame(NSMakeRect(r.origin.x + o.x + q.x, r.origin.y + o.y + q.y, r.size.width, r.size.height));
}

// ---- Drawing ------------------------------------------------------------------------------

void KRTextElementView::setNeedsDisplayInRect(NSRect rect) {
    NSScrollView *scroll = enclosingScrollView();
    const NSRect visible = scroll ? scroll->documentVisibleRect() : NSZeroRect;
    if (!NSIsEmptyRect(lastScrollVisibleRect) && NSEqualRects(lastScrollVisibleRect, visible)) {
        VAlignTextView::setNeedsDisplayInRect(rect);
        return;
    }
    // The page under the editor moved: all of it draws again.
    lastScrollVisibleRect = visible;
    setNeedsDisplay(true);
    if (superview()) superview()->setNeedsDisplayInRect(frame());
}

bool KRTextElementView::drawsTurned() const {
    return std::isfinite(mFrameRotation) && std::fmod(mFrameRotation, CGFloat(360)) != 0;
}

void KRTextElementView::drawRect(NSRect dirtyRect) {
    if (!drawsTurned() || mDrawingTurned) VAlignTextView::drawRect(dirtyRect);
}

CGAffineTransform KRTextElementView::turnedTransformToSuperview() const {
    NSView *s = superview();
    CGAffineTransform unturned = transformToBase();
    if (s) unturned = CGAffineTransformConcat(unturned, CGAffineTransformInvert(s->transformToBase()));
    if (!drawsTurned()) return unturned;
    // The frame turns about its origin, as the superview sees it.
    const NSPoint o = frame().origin;
    CGAffineTransform turn = CGAffineTransformMakeTranslation(o.x, o.y);
    turn = CGAffineTransformRotate(turn, mFrameRotation * CGFloat(M_PI) / 180);
    turn = CGAffineTransformTranslate(turn, -o.x, -o.y);
    return CGAffineTransformConcat(unturned, turn);
}

NSRect KRTextElementView::turnedFrame() const {
    return CGRectApplyAffineTransform(bounds(), turnedTransformToSuperview());
}

void KRTextElementView::drawTurned() {
    Ref<NSGraphicsContext> context = NSGraphicsContext::currentContext();
    CGContextRef port = context ? context->graphicsPort() : nullptr;
    if (!port || isHidden() || !drawsTurned()) return;
    Ref<KRTextElementView> keep(this);
    NSGraphicsContext::saveGraphicsState();
    CGContextSaveGState(port);
    const CGAffineTransform toSuperview = turnedTransformToSuperview();
    CGContextConcatCTM(port, toSuperview);
    CGContextClipToRect(port, bounds());
    auto turned = NSGraphicsContext::graphicsContextWithGraphicsPort(port, isFlippedOnScreen());
    turned->setDrawingToScreen(context->isDrawingToScreen());
    NSGraphicsContext::setCurrentContext(turned);
    mDrawingTurned = true;
    drawRect(bounds());
    mDrawingTurned = false;
    CGContextRestoreGState(port);
    NSGraphicsContext::restoreGraphicsState();
}

NSView *KRTextElementView::hitTest(NSPoint point) {
    if (!drawsTurned() || isHidden()) return VAlignTextView::hitTest(point);
    // Back from the superview's turned picture into the unturned frame.
    const CGAffineTransform back = CGAffineTransformInvert(turnedTransformToSuperview());
    const NSPoint inside = CGPointApplyAffineTransform(point, back);
    return NSPointInRect(inside, bounds()) ? this : nullptr;
}

NSPoint KRTextElementView::viewPointForWindowPoint(NSPoint basePoint) const {
    NSView *s = superview();
    if (!drawsTurned() || !s) return VAlignTextView::viewPointForWindowPoint(basePoint);
    const CGAffineTransform back = CGAffineTransformInvert(turnedTransformToSuperview());
    return CGPointApplyAffineTransform(s->convertPoint(basePoint, nullptr), back);
}

void KRTextElementView::setSelectedRange(NSRange range, NSSelectionAffinity affinity, bool stillSelecting) {
    VAlignTextView::setSelectedRange(range, affinity, stillSelecting);
    setTurnedNeedsDisplay();
}

void KRTextElementView::setTurnedNeedsDisplay() {
    NSView *s = superview();
    if (s && drawsTurned()) s->setNeedsDisplayInRect(NSInsetRect(NSIntegralRect(turnedFrame()), -1, -1));
}

bool KRTextElementView::isOpaque() const { return isFirst && VAlignTextView::isOpaque(); }

void KRTextElementView::_setBufferedBackground(bool flag) {
    mBufferRequested = flag;
    isBadRepaint = mFrameRotation != 0 && !isTiger;
    if (isTiger) return;
    isFirst = isBufferEnabled = flag && !isBadRepaint;
    setDrawsBackground(isFirst);
}

// ---- Zoom animation -----------------------------------------------------------------------

void KRTextElementView::animateFromBounds(NSRect a, NSRect b, CGFloat ra, CGFloat rb, NSView *view, bool remove) {
    NSView *s = view ? view->superview() : nullptr;
    if (!s) return;
    if (!superview()) s->addSubview(Ref<NSView>(this));
    const NSRect from = s->convertRect(a, view), to = s->convertRect(b, view);
    if (mStartingScale == 0) mStartingScale = 1;
    Ref<NSDictionary> animation = NSDictionary::dictionaryWithObjectsAndKeys(
        id(NSStringFromRect(from)), kStartingFrame, id(NSStringFromRect(to)), kEndingFrame,
        id(NSNumber::numberWithDouble(ra)), kStartingRotation, id(NSNumber::numberWithDouble(rb)), kEndingRotation,
        id(NSNumber::numberWithDouble(usableScale(to.size.width / from.size.width))), kEndingScale,
        id(NSNumber::numberWithBool(remove)), kRemoveViewOnCompletion,
        id(NSDate::dateWithTimeIntervalSinceReferenceDate(KRClock::current().now())), kStartDate);
    if (!mIsAnimating) startAnimation(animation);
}

void KRTextElementView::startAnimation(const Ref<NSDictionary> &animation) {
    mIsAnimating = true;
    if (mAnimator) mAnimator->invalidate();
    mAnimator = NSTimer::scheduledTimerWithTimeInterval(kFrameInterval, id(self()), SEL("animateNextFrame:"),
                                                        animation, true);
}

void KRTextElementView::stopAnimation() {
    mIsAnimating = false;
    if (mAnimator) mAnimator->invalidate();
    mAnimator = nullptr;
}

void KRTextElementView::animateNextFrame(NSTimer *timer) {
    Ref<NSDictionary> d = timer ? kr_cast<NSDictionary>(timer->userInfo()) : nullptr;
    Ref<NSDate> start = d ? kr_cast<NSDate>(d->objectForKey(kStartDate)) : nullptr;
    if (!start) return;
    Ref<KRTextElementView> keep(this);
    const NSTimeInterval elapsed = std::fabs(KRClock::current().now() - start->timeIntervalSinceReferenceDate());
    const NSRect a = rectIn(d.get(), kStartingFrame), b = rectIn(d.get(), kEndingFrame);
    const CGFloat ra = CGFloat(numberIn(d.get(), kStartingRotation)), rb = CGFloat(numberIn(d.get(), kEndingRotation));
    const CGFloat endScale = usableScale(numberIn(d.get(), kEndingScale));
    NSView *s = superview();
    if (elapsed > kAnimationTime) {
        stopAnimation();
        setFrame(b);
        mStartingScale = endScale;
        setFrameRotation(rb);
        // Exactly the end: the frame is b and the text is scaled by the end scale.
        setBoundsSize(NSMakeSize(b.size.width / endScale, b.size.height / endScale));
        if (s) s->setNeedsDisplayInRect(NSIntegralRect(NSUnionRect(KRRotatedRectForAngle(b, rb),
                                                                   KRRotatedRectForAngle(a, ra))));
        if (numberIn(d.get(), kRemoveViewOnCompletion) != 0) removeFromSuperview();
        return;
    }
    const double p = std::min(1.0, elapsed * 4);
    const double e = (std::sin(p * M_PI - M_PI / 2) + 1) / 2;  // eased in and out
    const NSRect old = turnedAboutOrigin(frame(), mFrameRotation);
    const NSRect r = NSMakeRect(between(a.origin.x, b.origin.x, e, true), between(a.origin.y, b.origin.y, e, true),
                                between(a.size.width, b.size.width, e, true),
                                between(a.size.height, b.size.height, e, true));
    const CGFloat scale = usableScale(between(usableScale(mStartingScale), endScale, e, false));
    setFrame(r);
    setFrameRotation(between(ra, rb, e, true));
    // Turning sets the frame again, so the bounds take the scale last.
    setBoundsSize(NSMakeSize(r.size.width / scale, r.size.height / scale));
    if (s) s->setNeedsDisplayInRect(NSIntegralRect(NSUnionRect(old, turnedAboutOrigin(frame(), mFrameRotation))));
}

// ---- Photos dragged over the text ---------------------------------------------------------

NSDraggingDestination *KRTextElementView::photoDropTarget(NSDraggingInfo *info) const {
    auto *target = dynamic_cast<NSDraggingDestination *>(pageView());
    if (!target || !offersPhotos(info)) return nullptr;
    KRTextElement *element = targetElement();
    KRPageElement *source = element ? element->sourceElement() : nullptr;
    KRPage *p = page();
    const bool dayCell = source && source->isCalendarCellElement();
    if (!dayCell && (!p || (p->emptyHoleCount() < 1 && !p->increasedHoleCountPage()))) return nullptr;
    return target;
}

NSDragOperation KRTextElementView::draggingEntered(NSDraggingInfo *info) { return draggingUpdated(info); }

NSDragOperation KRTextElementView::draggingUpdated(NSDraggingInfo *info) {
    if (offersPhotos(info)) {
        NSDraggingDestination *target = photoDropTarget(info);
        return target ? target->draggingUpdated(info) : NSDragOperationNone;
    }
    const NSDragOperation op = VAlignTextView::draggingUpdated(info);
    setTurnedNeedsDisplay();
    return op;
}

void KRTextElementView::draggingExited(NSDraggingInfo *info) {
    auto *target = dynamic_cast<NSDraggingDestination *>(pageView());
    if (target && offersPhotos(info)) target->draggingExited(info);
    VAlignTextView::draggingExited(info);
    setTurnedNeedsDisplay();
}

bool KRTextElementView::prepareForDragOperation(NSDraggingInfo *info) {
    if (!offersPhotos(info)) return VAlignTextView::prepareForDragOperation(info);
    auto *target = dynamic_cast<NSDraggingDestination *>(pageView());
    return target && target->prepareForDragOperation(info);
}

bool KRTextElementView::performDragOperation(NSDraggingInfo *info) {
    if (!offersPhotos(info)) return VAlignTextView::performDragOperation(info);
    auto *target = dynamic_cast<NSDraggingDestination *>(pageView());
    return target && target->performDragOperation(info);
}

void KRTextElementView::concludeDragOperation(NSDraggingInfo *info) {
    if (offersPhotos(info)) return;
    VAlignTextView::concludeDragOperation(info);
    setTurnedNeedsDisplay();
}

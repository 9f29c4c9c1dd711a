#include "platform/AppKit/NSView.h"

#include "platform/AppKit/KRHelpTags.h"
#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSView, NSResponder)

namespace {
CGFloat scaleOf(CGFloat frameLength, CGFloat boundsLength) {
    return boundsLength != 0 ? frameLength / boundsLength : 1;
}

NSRect transformRect(CGAffineTransform t, NSRect r) {
    NSPoint p[4] = {r.origin,
                    {r.origin.x + r.size.width, r.origin.y},
                    {r.origin.x, r.origin.y + r.size.height},
                    {r.origin.x + r.size.width, r.origin.y + r.size.height}};
    CGFloat minX = INFINITY, minY = INFINITY, maxX = -INFINITY, maxY = -INFINITY;
    for (NSPoint q : p) {
        CGFloat x = t.a * q.x + t.c * q.y + t.tx, y = t.b * q.x + t.d * q.y + t.ty;
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    return NSMakeRect(minX, minY, maxX - minX, maxY - minY);
}

NSPoint transformPoint(CGAffineTransform t, NSPoint p) {
    return NSMakePoint(t.a * p.x + t.c * p.y + t.tx, t.b * p.x + t.d * p.y + t.ty);
}

// The transform from `from`'s coordinates to `to`'s (nil: window base).
CGAffineTransform transformBetween(const NSView *from, const NSView *to) {
    CGAffineTransform a = from ? from->transformToBase() : CGAffineTransformMake(1, 0, 0, 1, 0, 0);
    CGAffineTransform b = to ? to->transformToBase() : CGAffineTransformMake(1, 0, 0, 1, 0, 0);
    return CGAffineTransformConcat(a, CGAffineTransformInvert(b));
}

NSTrackingRectTag gNextToolTipTag = 1;
}  // namespace

NSView::NSView(NSRect frame) : mFrame(frame), mBounds(NSMakeRect(0, 0, frame.size.width, frame.size.height)) {}

NSView::~NSView() {
    for (auto &sub : mSubviews) {
        sub->mSuperview = nullptr;
        sub->setNextResponder(nullptr);
    }
}

// -- Frame and bounds ---------------------------------------------------------

void NSView::setFrame(NSRect frame) {
    if (!KRCheckMainThread("NSView setFrame")) return;
    NSSize oldSize = mFrame.size;
    bool resized = oldSize != frame.size;
    if (superview()) superview()->setNeedsDisplayInRect(mFrame);
    NSSize boundsScale{scaleOf(mBounds.size.width, oldSize.width), scaleOf(mBounds.size.height, oldSize.height)};
    bool boundsFollow = mBounds.size == oldSize;
    mFrame = frame;
    if (resized) {
        mBounds.size = boundsFollow ? frame.size
                                    : NSMakeSize(frame.size.width * boundsScale.width,
                                                 frame.size.height * boundsScale.height);
    }
    frameChanged(oldSize);
}

void NSView::frameChanged(NSSize oldSize) {
    if (oldSize != mFrame.size && mAutoresizesSubviews) resizeSubviewsWithOldSize(oldSize);
    setNeedsDisplay(true);
    if (mPostsFrameChanged)
        NSNotificationCenter::defaultCenter()->postNotificationName(NSViewFrameDidChangeNotification, self());
}

void NSView::setFrameOrigin(NSPoint origin) { setFrame(NSRect{origin, mFrame.size}); }
void NSView::setFrameSize(NSSize size) { setFrame(NSRect{mFrame.origin, size}); }

void NSView::setBounds(NSRect bounds) {
    const bool changed = !NSEqualRects(bounds, mBounds);
    mBounds = bounds;
    setNeedsDisplay(true);
    if (changed && mPostsBoundsChanged)
        NSNotificationCenter::defaultCenter()->postNotificationName(NSViewBoundsDidChangeNotification, self());
}
void NSView::setBoundsOrigin(NSPoint origin) { setBounds(NSRect{origin, mBounds.size}); }
void NSView::setBoundsSize(NSSize size) { setBounds(NSRect{mBounds.origin, size}); }

NSRect NSView::visibleRect() const {
    NSRect visible = mBounds;
    for (const NSView *v = this; v->superview(); v = v->superview()) {
        NSRect superVisible = v->superview()->bounds();
        visible = NSIntersectionRect(visible, convertRect(superVisible, v->superview()));
    }
    return visible;
}

// -- The tree -------------------------------------------------------------------

Ref<NSArray> NSView::subviews() const {
    auto list = NSMutableArray::array();
    for (auto &v : mSubviews) list->addObject(v);
    return list;
}

void NSView::addSubview(const Ref<NSView> &view) { addSubview(view, NSWindowAbove, nullptr); }

void NSView::addSubview(const Ref<NSView> &view, NSWindowOrderingMode place, NSView *other) {
    if (!view || view.get() == this || !KRCheckMainThread("NSView addSubview")) return;
    Ref<NSView> keep = view;
    if (view->superview()) view->removeFromSuperview();
    auto it = std::find_if(mSubviews.begin(), mSubviews.end(), [&](auto &v) { return v.get() == other; });
    size_t index = mSubviews.size();
    if (it != mSubviews.end())
        index = (it - mSubviews.begin()) + (place == NSWindowAbove ? 1 : 0);
    else if (place == NSWindowBelow)
        index = 0;
    insertSubview(view, index);
}

void NSView::insertSubview(const Ref<NSView> &view, size_t index) {
    view->viewWillMoveToSuperview(this);
    if (view->window() != mWindow) view->viewWillMoveToWindow(mWindow);
    mSubviews.insert(mSubviews.begin() + static_cast<long>(index), view);
    view->mSuperview = this;
    view->setNextResponder(this);
    bool windowChanged = view->window() != mWindow;
    view->setWindowForTree(mWindow);
    view->viewDidMoveToSuperview();
    if (windowChanged) view->viewDidMoveToWindow();
    didAddSubview(view.get());
    view->setNeedsDisplay(true);
}

void NSView::removeFromSuperview() {
    NSView *parent = mSuperview;
    if (!parent || !KRCheckMainThread("NSView removeFromSuperview")) return;
    Ref<NSView> keep(this);
    parent->willRemoveSubview(this);
    parent->setNeedsDisplayInRect(mFrame);
    if (mWindow && mWindow->firstResponder() && mWindow->firstResponder() != mWindow) {
        auto *first = kr_cast<NSView>(static_cast<NSObject *>(mWindow->firstResponder()));
        if (first && (first == this || first->isDescendantOf(this))) mWindow->makeFirstResponder(nullptr);
    }
    viewWillMoveToSuperview(nullptr);
    bool hadWindow = mWindow != nullptr;
    if (hadWindow) viewWillMoveToWindow(nullptr);
    auto &list = parent->mSubviews;
    list.erase(std::remove_if(list.begin(), list.end(), [&](auto &v) { return v.get() == this; }), list.end());
    mSuperview = nullptr;
    setNextResponder(nullptr);
    setWindowForTree(nullptr);
    viewDidMoveToSuperview();
    if (hadWindow) viewDidMoveToWindow();
}

void NSView::replaceSubview(NSView *oldView, const Ref<NSView> &newView) {
    auto it = std::find_if(mSubviews.begin(), mSubviews.end(), [&](auto &v) { return v.get() == oldView; });
    if (it == mSubviews.end() || !newView) return;
    size_t index = it - mSubviews.begin();
    oldView->removeFromSuperview();
    if (newView->superview()) newView->removeFromSuperview();
    insertSubview(newView, std::min(index, mSubviews.size()));
}

void NSView::setWindowForTree(NSWindow *window) {
    bool changed = mWindow != window;
    if (changed && mWindow) {
        for (NSTrackingRectTag tag : mTrackingTags) mWindow->removeTrackingRect(tag);
        mTrackingTags.clear();
    }
    mWindow = window;
    for (auto &sub : mSubviews) {
        if (changed) sub->viewWillMoveToWindow(window);
        sub->setWindowForTree(window);
        if (changed) sub->viewDidMoveToWindow();
    }
}

bool NSView::isDescendantOf(const NSView *view) const {
    for (const NSView *v = this; v; v = v->superview())
        if (v == view) return true;
    return false;
}

NSView *NSView::ancestorSharedWithView(const NSView *view) const {
    for (const NSView *v = this; v; v = v->superview())
        if (view && view->isDescendantOf(v)) return const_cast<NSView *>(v);
    return nullptr;
}

NSView *NSView::viewWithTag(NSInteger tag) {
    if (this->tag() == tag) return this;
    for (auto &sub : mSubviews)
        if (NSView *found = sub->viewWithTag(tag)) return found;
    return nullptr;
}

// -- Autoresizing ---------------------------------------------------------------

void NSView::resizeSubviewsWithOldSize(NSSize oldSize) {
    for (auto &sub : std::vector<Ref<NSView>>(mSubviews)) sub->resizeWithOldSuperviewSize(oldSize);
}

namespace {
// Spreads `delta` over the flexible parts of one axis (margin before, size,
// margin after) in proportion to their lengths; evenly when all are zero.
void distribute(CGFloat delta, bool flexMin, bool flexSize, bool flexMax, CGFloat &minMargin, CGFloat &size,
                CGFloat &maxMargin) {
    CGFloat *parts[3] = {&minMargin, &size, &maxMargin};
    bool flex[3] = {flexMin, flexSize, flexMax};
    CGFloat total = 0;
    int count = 0;
    for (int i = 0; i < 3; ++i)
        if (flex[i]) total += std::max<CGFloat>(*parts[i], 0), ++count;
    if (count == 0) return;
    for (int i = 0; i < 3; ++i) {
        if (!flex[i]) continue;
        CGFloat share = total > 0 ? std::max<CGFloat>(*parts[i], 0) / total : 1.0f / count;
        *parts[i] += delta * share;
    }
}
}  // namespace

void NSView::resizeWithOldSuperviewSize(NSSize oldSize) {
    NSView *parent = superview();
    if (!parent || mAutoresizingMask == NSViewNotSizable) return;
    NSSize newSize = parent->bounds().size;
    NSRect f = mFrame;
    CGFloat left = f.origin.x, width = f.size.width, right = oldSize.width - NSMaxX(f);
    distribute(newSize.width - oldSize.width, mAutoresizingMask & NSViewMinXMargin,
               mAutoresizingMask & NSViewWidthSizable, mAutoresizingMask & NSViewMaxXMargin, left, width, right);
    CGFloat bottom = f.origin.y, height = f.size.height, top = oldSize.height - NSMaxY(f);
    distribute(newSize.height - oldSize.height, mAutoresizingMask & NSViewMinYMargin,
               mAutoresizingMask & NSViewHeightSizable, mAutoresizingMask & NSViewMaxYMargin, bottom, height, top);
    setFrame(NSMakeRect(left, bottom, std::max<CGFloat>(width, 0), std::max<CGFloat>(height, 0)));
}

// -- Hit-testing and conversion ---------------------------------------------------

NSView *NSView::hitTest(NSPoint point) {
    if (mHidden) return nullptr;
    bool superFlipped = superview() && superview()->isFlipped();
    if (!NSMouseInRect(point, mFrame, superFlipped)) return nullptr;
    NSPoint local = transformPoint(CGAffineTransformInvert(transformToSuperview()), point);
    for (auto it = mSubviews.rbegin(); it != mSubviews.rend(); ++it)
        if (NSView *hit = (*it)->hitTest(local)) return hit;
    return this;
}

CGAffineTransform NSView::transformToSuperview() const {
    CGFloat sx = scaleOf(mFrame.size.width, mBounds.size.width);
    CGFloat sy = scaleOf(mFrame.size.height, mBounds.size.height);
    bool superFlipped = superview() ? superview()->isFlipped() : false;
    bool relativeFlip = isFlipped() != superFlipped;
    CGFloat tx = mFrame.origin.x - mBounds.origin.x * sx;
    if (relativeFlip)
        return CGAffineTransformMake(sx, 0, 0, -sy, tx, mFrame.origin.y + mFrame.size.height + mBounds.origin.y * sy);
    return CGAffineTransformMake(sx, 0, 0, sy, tx, mFrame.origin.y - mBounds.origin.y * sy);
}

CGAffineTransform NSView::transformToBase() const {
    CGAffineTransform t = transformToSuperview();
    for (const NSView *v = superview(); v; v = v->superview()) t = CGAffineTransformConcat(t, v->transformToSuperview());
    return t;
}

bool NSView::isFlippedOnScreen() const { return transformToBase().d < 0; }

NSPoint NSView::convertPoint(NSPoint point, const NSView *fromView) const {
    return transformPoint(transformBetween(fromView, this), point);
}
NSPoint NSView::convertPointToView(NSPoint point, const NSView *toView) const {
    return transformPoint(transformBetween(this, toView), point);
}
NSSize NSView::convertSize(NSSize size, const NSView *fromView) const {
    CGAffineTransform t = transformBetween(fromView, this);
    return NSMakeSize(std::fabs(t.a * size.width), std::fabs(t.d * size.height));
}
NSSize NSView::convertSizeToView(NSSize size, const NSView *toView) const {
    CGAffineTransform t = transformBetween(this, toView);
    return NSMakeSize(std::fabs(t.a * size.width), std::fabs(t.d * size.height));
}
NSRect NSView::convertRect(NSRect rect, const NSView *fromView) const {
    return transformRect(transformBetween(fromView, this), rect);
}
NSRect NSView::convertRectToView(NSRect rect, const NSView *toView) const {
    return transformRect(transformBetween(this, toView), rect);
}

// -- Drawing ----------------------------------------------------------------------

void NSView::setNeedsDisplay(bool flag) {
    if (flag) setNeedsDisplayInRect(mBounds);
    else mInvalidRect = NSZeroRect;
}

void NSView::setNeedsDisplayInRect(NSRect rect) {
    if (!KRCheckMainThread("NSView setNeedsDisplayInRect")) return;
    rect = NSIntersectionRect(rect, mBounds);
    if (NSIsEmptyRect(rect)) return;
    mInvalidRect = NSUnionRect(mInvalidRect, rect);
    if (!mWindow || isHiddenOrHasHiddenAncestor()) return;
    // The window redraws only what the superviews leave showing: a view
    // taller than its clip view marks the part it shows.
    const NSRect shown = NSIntersectionRect(rect, visibleRect());
    if (!NSIsEmptyRect(shown)) mWindow->invalidateRect(convertRectToView(shown, nullptr));
}

void NSView::display() { displayRect(mBounds); }

void NSView::displayRect(NSRect rect) {
    if (!mWindow) return;
    mWindow->invalidateRect(convertRectToView(NSIntersectionRect(rect, mBounds), nullptr));
    mWindow->displayIfNeeded();
}

void NSView::displayIfNeeded() {
    if (mWindow) mWindow->displayIfNeeded();
}

bool NSView::lockFocus() {
    if (!mWindow || mFocusLocked) return false;
    CGContextRef c = mWindow->backingContext();
    if (!c) return false;
    NSGraphicsContext::saveGraphicsState();
    auto screen = NSGraphicsContext::graphicsContextWithGraphicsPort(c, isFlippedOnScreen());
    screen->setDrawingToScreen(true);
    NSGraphicsContext::setCurrentContext(screen);
    CGContextSaveGState(c);
    CGFloat s = mWindow->backingScaleFactor();
    CGContextScaleCTM(c, s, s);
    CGContextConcatCTM(c, transformToBase());
    CGContextClipToRect(c, visibleRect());
    mFocusLocked = true;
    return true;
}

void NSView::unlockFocus() {
    if (!mFocusLocked) return;
    mFocusLocked = false;
    CGContextRestoreGState(mWindow->backingContext());
    NSGraphicsContext::restoreGraphicsState();
    KRWindowServer::shared()->windowFlushed(mWindow, convertRectToView(visibleRect(), nullptr));
}

void NSView::setHidden(bool flag) {
    if (mHidden == flag) return;
    if (flag) {
        if (superview()) superview()->setNeedsDisplayInRect(mFrame);
        if (mWindow) {
            auto *first = kr_cast<NSView>(static_cast<NSObject *>(mWindow->firstResponder()));
            if (first && first->isDescendantOf(this)) mWindow->makeFirstResponder(nullptr);
        }
        mHidden = true;
    } else {
        mHidden = false;
        setNeedsDisplay(true);
    }
}

bool NSView::isHiddenOrHasHiddenAncestor() const {
    for (const NSView *v = this; v; v = v->superview())
        if (v->mHidden) return true;
    return false;
}

// -- Tracking rects and tool tips -------------------------------------------------

NSTrackingRectTag NSView::addTrackingRect(NSRect rect, NSResponder *owner, void *userData, bool assumeInside) {
    if (!mWindow) return 0;
    NSTrackingRectTag tag = mWindow->addTrackingRect(convertRectToView(rect, nullptr), owner, userData, assumeInside);
    mTrackingTags.push_back(tag);
    return tag;
}

void NSView::removeTrackingRect(NSTrackingRectTag tag) {
    mTrackingTags.erase(std::remove(mTrackingTags.begin(), mTrackingTags.end(), tag), mTrackingTags.end());
    if (mWindow) mWindow->removeTrackingRect(tag);
}

void NSView::addCursorRect(NSRect rect, NSCursor *cursor) {
    if (mWindow) mWindow->addCursorRect(convertRectToView(NSIntersectionRect(rect, visibleRect()), nullptr), cursor, this);
}

void NSView::removeCursorRect(NSRect rect, NSCursor *cursor) {
    if (!mWindow) return;
    NSRect base = convertRectToView(NSIntersectionRect(rect, visibleRect()), nullptr);
    mWindow->removeCursorRects(this, &base, cursor);
}

void NSView::discardCursorRects() {
    if (mWindow) mWindow->removeCursorRects(this, nullptr, nullptr);
}

NSToolTipTag NSView::addToolTipRect(NSRect rect, const id &owner, void *userData) {
    NSToolTipTag tag = gNextToolTipTag++;
    Ref<NSString> text = kr_cast<NSString>(owner);
    mToolTipRects.push_back({tag, rect, text, KRWeak<NSObject>(text ? nullptr : owner.get()), userData});
    return tag;
}

Ref<NSString> NSView::toolTipAtPoint(NSPoint point, NSRect *rect) {
    for (auto it = mToolTipRects.rbegin(); it != mToolTipRects.rend(); ++it) {
        if (!mouse(point, it->rect)) continue;
        *rect = it->rect;
        if (it->ownerText) return it->ownerText;
        Ref<NSObject> owner = it->owner.strong();
        if (!owner) return nullptr;
        if (auto *answering = dynamic_cast<NSToolTipOwner *>(owner.get()))
            return answering->view(this, it->tag, point, it->userData);
        return owner->description();
    }
    *rect = bounds();
    return mToolTip;
}

void NSView::removeToolTip(NSToolTipTag tag) {
    mToolTipRects.erase(std::remove_if(mToolTipRects.begin(), mToolTipRects.end(),
                                       [&](const ToolTipRect &r) { return r.tag == tag; }),
                        mToolTipRects.end());
}

Ref<NSString> NSView::description() const {
    return NSString::stringWithFormat("<%@: %@>", className(), NSStringFromRect(mFrame));
}

// -- Free functions -----------------------------------------------------------------

NSRect KRConvertRectBetweenViews(NSRect rect, const NSView *fromView, const NSView *toView) {
    if (!fromView || !toView || !fromView->window() || !toView->window()) return rect;
    NSRect r = fromView->convertRectToView(rect, nullptr);
    NSPoint s = fromView->window()->convertBaseToScreen(r.origin);
    NSPoint b = toView->window()->convertScreenToBase(s);
    return toView->convertRect(NSRect{b, r.size}, nullptr);
}

namespace {
void describeTree(const NSView *view, int depth, std::string &out) {
    out += std::string(static_cast<size_t>(depth) * 2, ' ');
    out += view->className()->UTF8String();
    out += " " + KRStringFromRect(view->frame());
    if (view->bounds().origin != NSZeroPoint || view->bounds().size != view->frame().size)
        out += " bounds " + KRStringFromRect(view->bounds());
    if (view->isFlipped()) out += " flipped";
    if (view->isHidden()) out += " hidden";
    out += "\n";
    for (auto &sub : view->subviewList()) describeTree(sub.get(), depth + 1, out);
}
}  // namespace

std::string KRViewTreeDescription(const NSView *root) {
    std::string out;
    if (root) describeTree(root, 0, out);
    return out;
}

// -- Context menus ------------------------------------------------------------------------------

NSMenu *NSView::menu() const { return kr_cast<NSMenu>(mMenu.get()); }

void NSView::setMenu(const Ref<NSMenu> &menu) { mMenu = menu; }

NSMenu *NSView::menuForEvent(NSEvent *) { return menu(); }

void NSView::rightMouseDown(NSEvent *event) {
    Ref<NSView> keep(this);
    if (Ref<NSMenu> m{menuForEvent(event)}) NSMenu::popUpContextMenu(m.get(), event, this);
    else NSResponder::rightMouseDown(event);
}

// -- Live resize ------------------------------------------------------------------------------------

void NSView::startLiveResizeOfTree() {
    Ref<NSView> keep(this);
    mInLiveResize = true;
    viewWillStartLiveResize();
    for (auto &sub : std::vector<Ref<NSView>>(mSubviews)) sub->startLiveResizeOfTree();
}

void NSView::endLiveResizeOfTree() {
    Ref<NSView> keep(this);
    mInLiveResize = false;
    for (auto &sub : std::vector<Ref<NSView>>(mSubviews)) sub->endLiveResizeOfTree();
    viewDidEndLiveResize();
}

#include "platform/AppKit/NSSplitView.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(NSSplitView, NSView)

void NSSplitView::setVertical(bool flag) {
    mVertical = flag;
    adjustSubviews();
}

void NSSplitView::setIsPaneSplitter(bool flag) {
    mPaneSplitter = flag;
    adjustSubviews();
}

CGFloat NSSplitView::startOf(NSView *view) const { return mVertical ? view->frame().origin.x : view->frame().origin.y; }
CGFloat NSSplitView::lengthOf(NSView *view) const {
    return mVertical ? view->frame().size.width : view->frame().size.height;
}

void NSSplitView::setStartAndLength(NSView *view, CGFloat start, CGFloat length) {
    NSRect b = bounds();
    length = std::max<CGFloat>(0, length);
    view->setFrame(mVertical ? NSMakeRect(start, b.origin.y, length, b.size.height)
                             : NSMakeRect(b.origin.x, start, b.size.width, length));
}

bool NSSplitView::isSubviewCollapsed(NSView *subview) const {
    return std::any_of(mCollapsed.begin(), mCollapsed.end(), [&](auto &w) { return w.get() == subview; });
}

void NSSplitView::setCollapsed(NSView *subview, bool flag) {
    mCollapsed.erase(std::remove_if(mCollapsed.begin(), mCollapsed.end(),
                                    [&](auto &w) { return !w.get() || w.get() == subview; }),
                     mCollapsed.end());
    if (flag) mCollapsed.emplace_back(subview);
}

void NSSplitView::willRemoveSubview(NSView *subview) { setCollapsed(subview, false); }

NSRect NSSplitView::dividerRect(NSInteger index) const {
    const auto &views = subviewList();
    if (index < 0 || static_cast<size_t>(index) + 1 >= views.size()) return NSZeroRect;
    NSView *a = views[static_cast<size_t>(index)].get();
    CGFloat at = startOf(a) + lengthOf(a), t = dividerThickness();
    NSRect b = bounds();
    return mVertical ? NSMakeRect(at, b.origin.y, t, b.size.height) : NSMakeRect(b.origin.x, at, b.size.width, t);
}

void NSSplitView::postResize(NSStringConstant name, void (NSSplitViewDelegate::*tell)(NSNotification *)) {
    auto note = NSNotification::notificationWithName(name, self());
    if (auto *d = dynamic_cast<NSSplitViewDelegate *>(mDelegate.get())) (d->*tell)(note.get());
    NSNotificationCenter::defaultCenter()->postNotification(note);
}

void NSSplitView::adjustSubviews() {
    std::vector<Ref<NSView>> views = subviewList();
    if (views.empty()) return;
    Ref<NSSplitView> keep(this);
    postResize(NSSplitViewWillResizeSubviewsNotification, &NSSplitViewDelegate::splitViewWillResizeSubviews);
    CGFloat t = dividerThickness();
    CGFloat total = mVertical ? bounds().size.width : bounds().size.height;
    CGFloat room = std::max<CGFloat>(0, total - t * static_cast<CGFloat>(views.size() - 1));
    double sum = 0;
    size_t open = 0, lastOpen = views.size();
    for (size_t i = 0; i < views.size(); ++i) {
        if (isSubviewCollapsed(views[i].get())) continue;
        sum += lengthOf(views[i].get());
        ++open;
        lastOpen = i;
    }
    CGFloat start = 0, given = 0;
    for (size_t i = 0; i < views.size(); ++i) {
        CGFloat length = 0;
        if (i == lastOpen) length = room - given;
        else if (!isSubviewCollapsed(views[i].get()))
            length = std::floor(sum > 0 ? static_cast<CGFloat>(lengthOf(views[i].get()) * room / sum)
                                        : room / static_cast<CGFloat>(open));
        given += length;
        setStartAndLength(views[i].get(), start, length);
        start += length + t;
    }
    setNeedsDisplay(true);
    postResize(NSSplitViewDidResizeSubviewsNotification, &NSSplitViewDelegate::splitViewDidResizeSubviews);
}

void NSSplitView::resizeSubviewsWithOldSize(NSSize oldSize) {
    auto *d = dynamic_cast<NSSplitViewDelegate *>(mDelegate.get());
    if (d && d->splitViewResizeSubviewsWithOldSize(this, oldSize)) return;
    adjustSubviews();
}

void NSSplitView::drawDividerInRect(NSRect rect) {
    kr::look::grey(mPaneSplitter ? 0.8f : 0.6f)->setFill();
    NSRectFill(rect);
    if (!mPaneSplitter) return;
    kr::look::grey(0.45f)->setFill();  // a dimple in the middle
    NSRectFill(NSMakeRect(NSMidX(rect) - 2, NSMidY(rect) - 2, 4, 4));
}

void NSSplitView::drawRect(NSRect dirtyRect) {
    for (size_t i = 0; i + 1 < subviewList().size(); ++i) {
        NSRect r = dividerRect(static_cast<NSInteger>(i));
        if (NSIntersectsRect(r, dirtyRect)) drawDividerInRect(r);
    }
}

// -- Dragging a divider -------------------------------------------------------------------------------

NSRect NSSplitView::_resizeViewsForOffset(NSInteger index, CGFloat coordinate) {
    const auto &views = subviewList();
    if (index < 0 || static_cast<size_t>(index) + 1 >= views.size()) return NSZeroRect;
    NSView *a = views[static_cast<size_t>(index)].get();
    NSView *b = views[static_cast<size_t>(index) + 1].get();
    NSRect before = NSUnionRect(a->frame(), b->frame());
    CGFloat end = startOf(b) + lengthOf(b), t = dividerThickness();
    setStartAndLength(a, startOf(a), coordinate - startOf(a));
    setStartAndLength(b, coordinate + t, end - coordinate - t);
    return NSUnionRect(before, NSUnionRect(a->frame(), b->frame()));
}

void NSSplitView::_startLiveResizeAsTopLevel() { startLiveResizeOfTree(); }
void NSSplitView::_endLiveResizeAsTopLevel() { endLiveResizeOfTree(); }

NSSplitView::DragLimits NSSplitView::limitsForDivider(NSInteger index) {
    NSView *a = subviewList()[static_cast<size_t>(index)].get();
    NSView *b = subviewList()[static_cast<size_t>(index) + 1].get();
    DragLimits l{};
    l.min0 = startOf(a);
    l.max0 = startOf(b) + lengthOf(b) - dividerThickness();
    l.min = l.min0;
    l.max = l.max0;
    Ref<NSSplitView> keep(this);
    auto *d = dynamic_cast<NSSplitViewDelegate *>(mDelegate.get());
    if (!d) return l;
    auto min = d->splitViewConstrainMinCoordinate(this, l.min, index);
    auto max = d->splitViewConstrainMaxCoordinate(this, l.max, index);
    if (min) l.min = *min;
    if (max) l.max = *max;
    if (!min && !max) d->splitViewConstrainMinCoordinateMaxCoordinate(this, &l.min, &l.max, index);
    l.min = std::max(l.min, l.min0);
    l.max = std::min(l.max, l.max0);
    if (!(l.min <= l.max)) {
        l.min = l.min0;
        l.max = l.max0;
    }
    l.collapseA = d->splitViewCanCollapseSubview(this, a);
    l.collapseB = d->splitViewCanCollapseSubview(this, b);
    return l;
}

// The coordinate a proposed one becomes: within the limits, or at a natural
// end when it passes the midpoint towards a collapsible neighbour.
CGFloat NSSplitView::place(CGFloat c, const DragLimits &l) const {
    if (l.collapseA && c < static_cast<double>(l.min0) + (static_cast<double>(l.min) - l.min0) * 0.5) c = l.min0;
    else c = std::max(c, l.min);
    if (l.collapseB && c > static_cast<double>(l.max0) - (static_cast<double>(l.max0) - l.max) * 0.5) c = l.max0;
    else c = std::min(c, l.max);
    return c;
}

void NSSplitView::trackDivider(NSInteger index, NSEvent *event) {
    Ref<NSSplitView> keep(this);
    Ref<NSView> a = subviewList()[static_cast<size_t>(index)];
    Ref<NSView> b = subviewList()[static_cast<size_t>(index) + 1];
    auto stillSplit = [&] {
        const auto &views = subviewList();
        return static_cast<size_t>(index) + 1 < views.size() && views[static_cast<size_t>(index)] == a &&
               views[static_cast<size_t>(index) + 1] == b;
    };
    auto along = [&](NSEvent *e) {
        NSPoint p = convertPoint(e->locationInWindow(), nullptr);
        return mVertical ? p.x : p.y;
    };
    DragLimits limits = limitsForDivider(index);
    if (!stillSplit()) return;
    // The delegate's position: within the limits, or a collapsible
    // neighbour's natural end when the delegate collapses it.
    auto placeConstrained = [&limits](CGFloat p) {
        if (limits.collapseA && p <= limits.min0) return limits.min0;
        if (limits.collapseB && p >= limits.max0) return limits.max0;
        return std::min(limits.max, std::max(limits.min, p));
    };
    CGFloat offset = place(startOf(a.get()) + lengthOf(a.get()), limits) - along(event);
    CGFloat c = offset + along(event);
    _startLiveResizeAsTopLevel();
    Ref<NSEvent> current(event);
    for (;;) {
        auto *d = dynamic_cast<NSSplitViewDelegate *>(mDelegate.get());
        // A position the drag itself collapses is not the delegate's to move.
        bool aShut = limits.collapseA && c == limits.min0, bShut = limits.collapseB && c == limits.max0;
        if (d && !aShut && !bShut)
            if (auto proposed = d->splitViewConstrainSplitPosition(this, c, index))
                c = placeConstrained(*proposed);
        if (!stillSplit()) break;  // the delegate took a subview away
        setNeedsDisplayInRect(_resizeViewsForOffset(index, c));
        setCollapsed(a.get(), limits.collapseA && c == limits.min0);
        setCollapsed(b.get(), limits.collapseB && c == limits.max0);
        if (current->type() == NSLeftMouseUp) break;
        current = KRNextTrackingEvent();
        if (!current) break;
        c = place(offset + along(current.get()), limits);
    }
    _endLiveResizeAsTopLevel();
    if (window()) window()->invalidateCursorRectsForView(this);
}

void NSSplitView::mouseDown(NSEvent *event) {
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    CGFloat slop = std::max<CGFloat>(0, (5 - dividerThickness()) / 2);
    for (size_t i = 0; i + 1 < subviewList().size(); ++i) {
        NSRect r = dividerRect(static_cast<NSInteger>(i));
        r = mVertical ? NSInsetRect(r, -slop, 0) : NSInsetRect(r, 0, -slop);
        if (NSPointInRect(p, r)) {
            trackDivider(static_cast<NSInteger>(i), event);
            return;
        }
    }
    NSView::mouseDown(event);
}

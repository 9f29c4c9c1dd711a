#include "Book/Editor/Views/KRBookOverlayView.h"

#include "Book/Editor/Views/KRBookView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"

KR_DEFINE_CLASS(KRBookOverlayView, NSView)

std::vector<NSRect> KRBookOverlayView::guides(KRPageElementEdges hints) const
{
    auto *book = dynamic_cast<KRBookView *>(superview());
    KRPageView *page = book ? book->currentPageView() : nullptr;
    if (!page) return {};
    const CGFloat s = page->localDrawingScale();
    const NSRect p = page->frame(), o = frame();
    std::vector<NSRect> rects;
    if (hints.left != 0) rects.push_back(NSMakeRect(p.origin.x + s * hints.left, o.origin.y, 1, o.size.height));
    if (hints.right != 0) rects.push_back(NSMakeRect(p.origin.x + s * hints.right, o.origin.y, 1, o.size.height));
    if (hints.top != 0) rects.push_back(NSMakeRect(o.origin.x, p.origin.y + s * hints.top, o.size.width, 1));
    if (hints.bottom != 0) rects.push_back(NSMakeRect(o.origin.x, p.origin.y + s * hints.bottom, o.size.width, 1));
    return rects;
}

namespace {
NSRect unionOf(const std::vector<NSRect> &rects, NSRect start)
{
    for (const NSRect &r : rects) start = NSUnionRect(start, r);
    return start;
}
}  // namespace

void KRBookOverlayView::drawAlignmentHints(KRPageElementEdges hints)
{
    NSRect dirty = unionOf(guides(mCurrentAlignmentHints), NSZeroRect);
    mCurrentAlignmentHints = hints;
    dirty = unionOf(guides(mCurrentAlignmentHints), dirty);
    if (!NSIsEmptyRect(dirty)) setNeedsDisplayInRect(dirty);
}

void KRBookOverlayView::clearAlignmentHints()
{
    const NSRect dirty = unionOf(guides(mCurrentAlignmentHints), NSZeroRect);
    mCurrentAlignmentHints = KRPageElementEdges{};
    if (!NSIsEmptyRect(dirty)) setNeedsDisplayInRect(dirty);
}

void KRBookOverlayView::drawRect(NSRect)
{
    const std::vector<NSRect> rects = guides(mCurrentAlignmentHints);
    if (rects.empty()) return;
    Ref<NSBezierPath> path = NSBezierPath::bezierPath();
    for (const NSRect &r : rects) path->appendBezierPathWithRect(r);
    NSColor::colorWithDeviceRed(0, 0, 1, 1)->set();
    path->fill();
}

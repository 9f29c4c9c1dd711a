// One page of a calendar: its blank facing page above or below it fades into
// the background, the binding runs between the two, and the page shows its
// punched hole near the edge away from the binding.
#include "Book/Editor/Views/KRProductViews.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kCalendarMargin = 90;
constexpr CGFloat kFadeClearance = 10;
// The punched hole, in page units: its diameter and its distance from the page edge.
constexpr CGFloat kHoleDiameter = 13.5, kHoleInset = 11.25;

// The hole shows the background through the page, outlined a little darker
// than a light background (lighter than a dark one).
void drawPunchedHole(NSRect square, NSColor *background)
{
    if (!background) return;
    CGContextRef context = NSGraphicsContext::currentContext()->graphicsPort();
    CGContextSaveGState(context);
    Ref<NSBezierPath> hole = NSBezierPath::bezierPathWithOvalInRect(square);
    background->set();
    hole->fill();
    const double green = background->greenComponent();
    NSColor::colorWithCalibratedWhite(CGFloat(green > 0.5 ? green - 0.1 : green + 0.1), 1)->set();
    hole->setLineWidth(1);
    hole->stroke();
    CGContextRestoreGState(context);
}

}  // namespace

KRCalendarSimplexView::~KRCalendarSimplexView()
{
    KRReleaseEdgeFade(mShadingColorSpace, mShadingFunction);
    if (mEdgeShading) CGShadingRelease(mEdgeShading);
}

void KRCalendarSimplexView::pageSelectionDidChange()
{
    KRBookView::pageSelectionDidChange();
    const bool rebuild = pageViews().size() != 1;
    if (rebuild) {
        removeSubviews();
        addPageView();
    }
    updatePageViewsForCurrentPage(rebuild);
}

void KRCalendarSimplexView::updatePageViewsForCurrentPage(bool layOut)
{
    const std::vector<KRPageView *> views = pageViews();
    KRBookController *c = controller();
    if (views.empty()) return;
    views[0]->setPage(c ? c->currentPage() : nullptr);
    setCurrentPageView(views[0]);
    if (layOut) resizePageViews(false);
}

void KRCalendarSimplexView::resizePageViews(bool)
{
    if (pageViews().empty()) {
        addPageView();
        updatePageViewsForCurrentPage(false);
    }
    if (!spineShadingTile()) setSpineShadingTile(NSImage::imageNamed("calendar-gutterScale.tiff"_ns));
    KRBook *project = book();
    const NSSize units = project ? project->bookSize() : NSZeroSize;
    if (!project || !(units.width > 0)) return;
    const NSSize f = frame().size;
    const NSSize fit = KRFitAspectRatioInRect(NSMakeRect(0, 0, std::max<CGFloat>(f.width - kCalendarMargin, 0),
                                                         std::max<CGFloat>(f.height - kCalendarMargin, 0)),
                                              project->bookPageAspectRatio())
                           .size;
    const NSRect p = NSMakeRect(std::floor(f.width / 2 - fit.width / 2), std::floor(f.height / 2 - fit.height / 2),
                                fit.width, fit.height);
    setDrawingScale(p.size.width / units.width);
    setSpreadRect(p);
    pageViews()[0]->setFrame(p);
    KRMakeEdgeFade(mShadingColorSpace, mShadingFunction, mShadingFunction ? nullptr : backgroundColor());
    KRBookController *c = controller();
    const bool upper = c && c->currentPage() && c->currentPage()->pageLaysAbove();
    mBlankPageRect = NSMakeRect(p.origin.x, upper ? p.origin.y - p.size.height : p.origin.y + p.size.height,
                                p.size.width, p.size.height);
    _createEdgeShadingForFrame(NSMakeRect(0, 0, f.width, f.height), upper);
}

void KRCalendarSimplexView::_createEdgeShadingForFrame(NSRect f, bool upperPage)
{
    if (mEdgeShading) CGShadingRelease(mEdgeShading);
    mEdgeShading = nullptr;
    KRMakeEdgeFade(mShadingColorSpace, mShadingFunction, mShadingFunction ? nullptr : backgroundColor());
    mPageLaysBelow = upperPage;
    if (!mShadingFunction) return;
    const NSRect p = spreadRect();
    const CGFloat x = f.origin.x + f.size.width / 2;
    const CGPoint start = CGPointMake(x, upperPage ? 0 : f.size.height);
    const CGPoint end =
        CGPointMake(x, upperPage ? p.origin.y - kFadeClearance : p.origin.y + p.size.height + kFadeClearance);
    mEdgeShading = CGShadingCreateAxial(mShadingColorSpace, start, end, mShadingFunction, true, false);
}

void KRCalendarSimplexView::loadPreferences()
{
    // The background colour is read through here the first time it is asked for.
    if (mLoadingPreferences) return;
    mLoadingPreferences = true;
    KRBookView::loadPreferences();
    KRReleaseEdgeFade(mShadingColorSpace, mShadingFunction);
    KRBookController *c = controller();
    const NSSize f = frame().size;
    _createEdgeShadingForFrame(NSMakeRect(0, 0, f.width, f.height),
                               c && c->currentPage() && c->currentPage()->pageLaysAbove());
    mLoadingPreferences = false;
    setNeedsDisplay(true);
}

void KRCalendarSimplexView::drawRect(NSRect dirtyRect)
{
    KRBookView::drawRect(dirtyRect);
    if (!book() || drawingSuspended()) return;
    CGContextRef context = NSGraphicsContext::currentContext()->graphicsPort();
    CGContextSaveGState(context);
    NSColor::whiteColor()->set();
    NSRectFill(mBlankPageRect);
    NSColor::colorWithDeviceWhite(0.8, 1)->set();
    NSFrameRect(NSInsetRect(NSUnionRect(spreadRect(), mBlankPageRect), -1, -1));
    if (mEdgeShading) CGContextDrawShading(context, mEdgeShading);
    if (NSImage *tile = spineShadingTile()) {
        const NSSize t = tile->size();
        const NSRect blank = mBlankPageRect;
        const CGFloat k = blank.size.width / t.width, h = t.height * k;
        const CGFloat y = mPageLaysBelow ? blank.origin.y + blank.size.height - h / 2 : blank.origin.y - h / 2;
        tile->drawInRect(NSMakeRect(blank.origin.x, y, blank.size.width, h), NSZeroRect, NSCompositeSourceOver, 1);
    }
    CGContextRestoreGState(context);
}

void KRCalendarSimplexView::drawOverlayForPageView(KRPageView *pageView)
{
    if (!pageView) return;
    const NSSize size = pageView->frame().size;
    const bool below = pageView->page() && pageView->page()->pageLaysBelow();
    if (NSImage *tile = spineShadingTile()) {
        const NSSize t = tile->size();
        const CGFloat h = t.height * size.width / t.width;
        tile->drawInRect(NSMakeRect(0, below ? size.height - h / 2 : -h / 2, size.width, h), NSZeroRect,
                         NSCompositeSourceOver, 1);
    }
    const CGFloat ls = pageView->localDrawingScale(), d = kHoleDiameter * ls;
    const CGFloat y = below ? kHoleInset * ls : size.height - (kHoleInset + kHoleDiameter) * ls;
    drawPunchedHole(NSMakeRect(size.width / 2 - d / 2, y, d, d), backgroundColor());
}

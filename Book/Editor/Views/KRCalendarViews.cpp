// The calendar views: the cover over its closed pages, one page with its
// blank facing page above or below it fading into the background, and the
// open calendar's two pages. The binding runs along each page's bound edge
// and every page shows its punched hole near its other edge.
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

constexpr CGFloat kCalendarMargin = 90, kCoverMargin = 60;
// The open calendar's two pages fit 40 points inside the view.
constexpr CGFloat kSpreadMargin = 40;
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

// The binding along the page's bound edge (its top for a lower page, its
// bottom for an upper one) and the punched hole near the other edge.
void drawPageBinding(KRBookView *view, KRPageView *pageView)
{
    if (!pageView) return;
    const NSSize size = pageView->frame().size;
    const bool below = pageView->page() && pageView->page()->pageLaysBelow();
    if (NSImage *tile = view->spineShadingTile()) {
        const NSSize t = tile->size();
        const CGFloat h = t.height * size.width / t.width;
        tile->drawInRect(NSMakeRect(0, below ? size.height - h / 2 : -h / 2, size.width, h), NSZeroRect,
                         NSCompositeSourceOver, 1);
    }
    const CGFloat ls = pageView->localDrawingScale(), d = kHoleDiameter * ls;
    const CGFloat y = below ? kHoleInset * ls : size.height - (kHoleInset + kHoleDiameter) * ls;
    drawPunchedHole(NSMakeRect(size.width / 2 - d / 2, y, d, d), view->backgroundColor());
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
    keepOnePageView();
}

void KRCalendarSimplexView::updatePageViewsForCurrentPage(bool layOut)
{
    showCurrentPageInFirstView(layOut);
}

void KRCalendarSimplexView::resizePageViews(bool)
{
    ensureOnePageView();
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
    // Asking for the background colour the first time loads the preferences,
    // which make a shading of their own meanwhile: that one goes.
    if (mEdgeShading) CGShadingRelease(mEdgeShading);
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

void KRCalendarSimplexView::drawOverlayForPageView(KRPageView *pageView) { drawPageBinding(this, pageView); }

// ---- Open calendar

void KRCalendarSpreadView::resizePageViews(bool)
{
    if (pageViews().empty()) {
        _initializePageViews();
        updatePageViewsForCurrentPage(false);
    }
    if (!spineShadingTile()) setSpineShadingTile(NSImage::imageNamed("calendar-gutterScale.tiff"_ns));
    KRBook *project = book();
    const std::vector<KRPageView *> views = pageViews();
    const NSSize units = project ? project->bookSize() : NSZeroSize;
    if (!project || views.size() < 2 || !(units.width > 0)) return;
    const NSSize f = frame().size;
    const NSSize page = KRFitAspectRatioInRect(NSMakeRect(0, 0, std::max<CGFloat>(f.width - kSpreadMargin, 0),
                                                          std::max<CGFloat>((f.height - kSpreadMargin) / 2, 0)),
                                               project->bookPageAspectRatio())
                            .size;
    const CGFloat s = page.width / units.width;
    setDrawingScale(s);
    NSRect spread = KRCenterRectInRect(NSMakeRect(0, 0, page.width, 2 * page.height), NSMakeRect(0, 0, f.width, f.height));
    spread.origin = NSMakePoint(std::floor(spread.origin.x), std::floor(spread.origin.y));
    setSpreadRect(spread);
    const CGFloat x = std::floor(spread.origin.x);
    setPageBoundsLeft(NSMakeRect(x, std::floor(spread.origin.y + page.height), page.width, page.height));
    setPageBoundsRight(NSMakeRect(x, std::floor(spread.origin.y), page.width, page.height));
    views[0]->setFrame(pageBoundsLeft());
    views[1]->setFrame(pageBoundsRight());
    mArtRect = NSMakeRect(std::floor(spread.origin.x - 38 * s), std::floor(spread.origin.y - 40 * s),
                          spread.size.width + 76 * s, spread.size.height + 40 * s + 25 * s);
}

void KRCalendarSpreadView::drawRect(NSRect dirtyRect)
{
    KRBookView::drawRect(dirtyRect);
    if (!book() || drawingSuspended()) return;
    CGContextRef context = NSGraphicsContext::currentContext()->graphicsPort();
    CGContextSaveGState(context);
    NSSize artSize = mArtRect.size;
    if (viewIsResizing()) {
        CGContextSetInterpolationQuality(context, kCGInterpolationLow);
        if (mResizingCachedSize.width == 0 && mResizingCachedSize.height == 0) mResizingCachedSize = mArtRect.size;
        artSize = mResizingCachedSize;
    } else {
        CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
        mResizingCachedSize = NSZeroSize;
    }
    if (Ref<NSImage> art = pageArtNamed("calendar-pages-open.pdf"_ns, artSize))
        art->drawInRect(mArtRect, NSZeroRect, NSCompositeSourceOver, 1);
    const NSRect sheet = NSInsetRect(spreadRect(), -1, -1);
    NSColor::whiteColor()->set();
    NSRectFill(sheet);
    NSColor::colorWithDeviceWhite(0.8, 1)->set();
    NSFrameRect(sheet);
    CGContextRestoreGState(context);
}

void KRCalendarSpreadView::drawOverlayForPageView(KRPageView *pageView) { drawPageBinding(this, pageView); }

// ---- Cover

void KRCalendarCoverView::pageSelectionDidChange()
{
    KRBookView::pageSelectionDidChange();
    keepOnePageView();
}

void KRCalendarCoverView::updatePageViewsForCurrentPage(bool layOut)
{
    showCurrentPageInFirstView(layOut);
}

void KRCalendarCoverView::resizePageViews(bool)
{
    ensureOnePageView();
    if (!spineShadingTile()) setSpineShadingTile(NSImage::imageNamed("calendar-gutter-closed.tiff"_ns));
    if (!mBottomShadingTile) mBottomShadingTile = NSImage::imageNamed("calendar-edit-closed-bottom.tif"_ns);
    KRBook *project = book();
    const NSSize units = project ? project->bookSize() : NSZeroSize;
    if (!project || !(units.width > 0)) return;
    const NSSize f = frame().size;
    const NSSize fit = KRFitAspectRatioInRect(NSMakeRect(0, 0, std::max<CGFloat>(f.width - kCoverMargin, 0),
                                                         std::max<CGFloat>(f.height - kCoverMargin, 0)),
                                              project->bookPageAspectRatio())
                           .size;
    const NSRect p = NSMakeRect(std::floor(f.width / 2 - fit.width / 2), std::floor(f.height / 2 - fit.height / 2),
                                fit.width, fit.height);
    setDrawingScale(p.size.width / units.width);
    setSpreadRect(p);
    pageViews()[0]->setFrame(p);
    // The closed pages show 10 points beside the cover and 4 inside its top and bottom edges.
    mArtRect = NSMakeRect(std::floor(p.origin.x), std::floor(p.origin.y + 4), p.size.width + 10, p.size.height - 8);
}

void KRCalendarCoverView::drawRect(NSRect dirtyRect)
{
    KRBookView::drawRect(dirtyRect);
    if (!book() || drawingSuspended()) return;
    CGContextRef context = NSGraphicsContext::currentContext()->graphicsPort();
    CGContextSaveGState(context);
    CGContextSetInterpolationQuality(context, viewIsResizing() ? kCGInterpolationLow : kCGInterpolationHigh);
    if (Ref<NSImage> pages = pageArtNamed("book-softcoverLarge_pages-closed.tiff"_ns, mArtRect.size))
        pages->drawInRect(mArtRect, NSZeroRect, NSCompositeSourceOver, 1);
    const NSRect p = spreadRect();
    NSColor::colorWithDeviceWhite(0.8, 1)->set();
    NSFrameRect(NSInsetRect(p, -1, -1));
    if (NSImage *tile = spineShadingTile()) {
        const NSSize t = tile->size();
        const CGFloat k = p.size.width / t.width;
        tile->drawInRect(NSMakeRect(p.origin.x, p.origin.y + p.size.height - t.height * k / 2 - 8 * k, p.size.width,
                                    t.height * k),
                         NSZeroRect, NSCompositeSourceOver, 1);
    }
    if (mBottomShadingTile) {
        const NSSize t = mBottomShadingTile->size();
        const CGFloat k = p.size.width / t.width;
        const NSRect strip = NSMakeRect(p.origin.x, p.origin.y - t.height * k, p.size.width, t.height * k);
        KRDrawShadowedWhiteRect(NSUnionRect(p, strip));
        mBottomShadingTile->drawInRect(strip, NSZeroRect, NSCompositeSourceOver, 1);
    }
    CGContextRestoreGState(context);
}

void KRCalendarCoverView::drawOverlayForPageView(KRPageView *pageView)
{
    if (!pageView) return;
    const NSSize size = pageView->frame().size;
    if (NSImage *tile = spineShadingTile()) {
        const NSSize t = tile->size();
        const CGFloat k = size.width / t.width;
        tile->drawInRect(NSMakeRect(0, size.height - t.height * k / 2 - 8 * k, size.width, t.height * k), NSZeroRect,
                         NSCompositeSourceOver, 1);
    }
    const CGFloat ls = pageView->localDrawingScale(), d = kHoleDiameter * ls;
    drawPunchedHole(NSMakeRect(size.width / 2 - d / 2, kHoleInset * ls, d, d), backgroundColor());
}

#include "Book/Editor/Views/KRProductViews.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookOverlayView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "platform/AppKit/NSClipView.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <cmath>
#include <vector>

KR_DEFINE_CLASS(KRBookSoftCoverView, KRBookView)
KR_DEFINE_CLASS(KRBookHardCoverView, KRBookView)
KR_DEFINE_CLASS(KRBookPhotowrapCoverView, KRBookHardCoverView)
KR_DEFINE_CLASS(KRBookInsideCoverView, KRBookSimplexView)
KR_DEFINE_CLASS(KRBookSimplexView, KRBookView)
KR_DEFINE_CLASS(KRBookSpreadView, KRBookView)
KR_DEFINE_CLASS(KRBookScrollingView, KRBookView)
KR_DEFINE_CLASS(KRCalendarCoverView, KRBookView)
KR_DEFINE_CLASS(KRCalendarSimplexView, KRBookView)
KR_DEFINE_CLASS(KRCalendarSpreadView, KRBookView)
KR_DEFINE_CLASS(KRCardSinglePanelView, KRBookView)
KR_DEFINE_CLASS(KRCardTwoPanelView, KRBookView)
KR_DEFINE_CLASS(KRCardThreePanelView, KRBookView)
KR_DEFINE_CLASS(KRCutSheetView, KRBookView)

KR_METHODS(KRBookSpreadView)
{
    cls.addMethod("_duplexModeChanged:", &KRBookSpreadView::_duplexModeChanged);
}
KR_METHODS(KRCardTwoPanelView)
{
    cls.addMethod("_duplexModeChanged:", &KRCardTwoPanelView::_duplexModeChanged);
}
KR_METHODS(KRCardThreePanelView)
{
    cls.addMethod("_duplexModeChanged:", &KRCardThreePanelView::_duplexModeChanged);
}

namespace {

constexpr CGFloat kFlapWidth = 342;  // page units of a book's flap
constexpr CGFloat kSpreadMargin = 90;
constexpr CGFloat kRowGap = 25;      // before the first page of a row and between pages

// The project's page size, or a letter page across when it has no usable size.
NSSize pageUnits(const KRBook *project)
{
    const NSSize b = project->bookSize();
    const bool usable = std::isfinite(b.width) && std::isfinite(b.height) && b.width > 0 && b.height > 0;
    return usable ? b : NSMakeSize(792, 612);
}

// The page of the project's proportions fitted into a box of that size
// (nothing left of a box smaller than the margin).
NSSize fittedPage(const KRBook *project, CGFloat width, CGFloat height)
{
    const NSSize units = pageUnits(project);
    const NSRect box = NSMakeRect(0, 0, std::max<CGFloat>(width, 0), std::max<CGFloat>(height, 0));
    return KRFitAspectRatioInRect(box, units.width / units.height).size;
}

NSRect flooredOrigin(NSRect r)
{
    r.origin = NSMakePoint(std::floor(r.origin.x), std::floor(r.origin.y));
    return r;
}

NSRect centredFloored(NSSize size, NSSize frame)
{
    return flooredOrigin(KRCenterRectInRect(NSRect{{0, 0}, size}, NSRect{{0, 0}, frame}));
}

// The view's page views make way for `count` new ones.
void rebuildPageViews(KRBookView *view, size_t count)
{
    view->removeSubviews();
    for (size_t i = 0; i < count; ++i) view->addPageView();
}

// The first two page views show the two pages; the one at `current` is the current page view.
void showPair(KRBookView *view, KRPage *first, KRPage *second, size_t current)
{
    const std::vector<KRPageView *> views = view->pageViews();
    if (views.size() < 2) return;
    views[0]->setPage(first);
    views[1]->setPage(second);
    view->setCurrentPageView(views[current]);
}

bool hasPageViews(const KRBookView *view, size_t count) { return view->pageViews().size() == count; }

}  // namespace

// ---- Spread of a book

KRBookSpreadView::~KRBookSpreadView()
{
    if (mObservesDuplexMode) NSNotificationCenter::defaultCenter()->removeObserver(this, BookDuplexModeChanged, nullptr);
}

void KRBookSpreadView::_initializePageViews()
{
    rebuildPageViews(this, 2);
    resizePageViews(false);
}

// Whether the first or the second page view shows a flap.
bool KRBookSpreadView::showsFlap() const
{
    const std::vector<KRPageView *> views = pageViews();
    for (size_t i = 0; i < std::min<size_t>(views.size(), 2); ++i)
        if (views[i]->page() && views[i]->page()->isFlapPage()) return true;
    return false;
}

// A spread needs its two page views (a single-sided one exactly two). A flap
// leaving or coming beside the page changes the frames: both lay out again.
void KRBookSpreadView::pageSelectionDidChange()
{
    KRBookView::pageSelectionDidChange();
    KRBook *project = book();
    if (!project) return;
    bool layOut = false;
    const size_t count = pageViews().size();
    if (count < 2 || (!project->isDoubleSided() && count != 2)) {
        _initializePageViews();
        layOut = true;
    }
    if (showsFlap()) layOut = true;
    updatePageViewsForCurrentPage(layOut);
    if (!layOut && showsFlap()) resizePageViews(false);
}

void KRBookSpreadView::updatePageViewsForCurrentPage(bool layOut)
{
    KRBookController *c = controller();
    KRPage *current = c ? c->currentPage() : nullptr;
    const std::vector<KRPageView *> views = pageViews();
    if (!current || views.size() < 2) return;
    if (!current->pageLaysToRight()) showPair(this, current, c->nextPage(0), 0);
    else if (book()->isDoubleSided()) showPair(this, c->previousPage(0), current, 1);
    else {
        views[0]->setPage(current);
        setCurrentPageView(views[0]);
    }
    if (layOut) resizePageViews(false);
}

void KRBookSpreadView::resizePageViews(bool)
{
    if (pageViews().empty()) {
        _initializePageViews();
        updatePageViewsForCurrentPage(false);
    }
    KRBook *project = book();
    const std::vector<KRPageView *> views = pageViews();
    if (!project || views.size() < 2) return;
    setSpineShadingTile(NSImage::imageNamed(project->isWireBound() ? "wirebound-open.tiff"_ns : "book-gutterFill.tiff"_ns));
    const NSSize f = frame().size;
    const NSSize page = fittedPage(project, (f.width - kSpreadMargin) / 2, f.height - kSpreadMargin);
    const CGFloat pw = page.width, ph = page.height, s = pw / pageUnits(project).width;
    setDrawingScale(s);
    const NSRect spread = centredFloored(NSMakeSize(2 * pw, ph), f);
    setSpreadRect(spread);
    const CGFloat x = spread.origin.x, y = spread.origin.y;
    // The halves of the spread, floored; a flap takes the outer part of its half.
    setPageBoundsLeft(flooredOrigin(NSMakeRect(x, y, pw, ph)));
    setPageBoundsRight(flooredOrigin(NSMakeRect(x + pw, y, pw, ph)));
    const bool frontFlap = views[0]->page() && views[0]->page()->isFrontFlapPage();
    const bool backFlap = views[1]->page() && views[1]->page()->isBackFlapPage();
    views[0]->setScaleByHeight(frontFlap);
    views[1]->setScaleByHeight(backFlap);
    const NSRect left = frontFlap ? NSMakeRect(x, y, kFlapWidth * s, ph) : NSMakeRect(x, y, pw, ph);
    const double flapX = static_cast<double>(x) + 2.0 * pw - static_cast<double>(kFlapWidth) * s;
    const NSRect right = backFlap ? NSMakeRect(static_cast<CGFloat>(flapX), y, kFlapWidth * s, ph)
                                  : NSMakeRect(x + pw, y, pw, ph);
    // Single-sided, the one page stands at the right; the second page view
    // stays out of sight rather than cover it.
    const bool two = project->isDoubleSided();
    views[0]->setFrame(two ? left : right);
    if (two) views[1]->setFrame(right);
    views[1]->setHidden(!two);
    if (KRBookOverlayView *overlay = overlayView()) overlay->setFrame(bounds());
}

void KRBookSpreadView::setController(KRBookController *controller)
{
    KRBookView::setController(controller);
    if (mObservesDuplexMode) return;
    NSNotificationCenter::defaultCenter()->addObserver(this, SEL("_duplexModeChanged:"), BookDuplexModeChanged, nullptr);
    mObservesDuplexMode = true;
}

// One page or two: the pages and their frames change.
void KRBookSpreadView::drawRect(NSRect dirtyRect)
{
    KRBookView::drawRect(dirtyRect);
    if (!book() || drawingSuspended()) return;
    KRDrawOpenPagesPaper(NSGraphicsContext::currentContext()->graphicsPort(), spreadRect());
}

void KRBookSpreadView::drawOverlayForPageView(KRPageView *pageView)
{
    KRDrawGutterAtSpineEdge(spineShadingTile(), drawingScale(), pageView);
}

void KRBookSpreadView::_duplexModeChanged(NSNotification *)
{
    pageSelectionDidChange();
    resizePageViews(false);
}

// ---- All pages in a row

void KRBookScrollingView::_initializePageViews()
{
    removeSubviews();
    if (KRBook *project = book())
        for (NSUInteger i = 0; i < project->pageCount(); ++i)
            addPageView()->setPage(project->pageAtIndex(static_cast<NSInteger>(i)));
    resizePageViews(false);
}

// Whether the page views show the project's pages, one each, in page order.
bool KRBookScrollingView::showsEveryPage() const
{
    KRBook *project = book();
    const std::vector<KRPageView *> views = pageViews();
    if (!project || views.size() != project->pageCount()) return false;
    for (size_t i = 0; i < views.size(); ++i)
        if (views[i]->page() != project->pageAtIndex(static_cast<NSInteger>(i))) return false;
    return true;
}

// Pages added, removed or moved: the row is made anew.
void KRBookScrollingView::pageSelectionDidChange()
{
    KRBookView::pageSelectionDidChange();
    if (!book()) return;
    const bool rebuild = !showsEveryPage();
    if (rebuild) _initializePageViews();
    updatePageViewsForCurrentPage(rebuild);
}

void KRBookScrollingView::updatePageViewsForCurrentPage(bool layOut)
{
    if (layOut) resizePageViews(false);
}

void KRBookScrollingView::resizePageViews(bool)
{
    KRBook *project = book();
    if (!project) return;
    if (pageViews().empty() && project->pageCount() > 0) {
        _initializePageViews();
        updatePageViewsForCurrentPage(false);
    }
    NSScrollView *scroll = enclosingScrollView();
    const NSSize visible = scroll ? scroll->contentView()->frame().size : bounds().size;
    const NSSize page = fittedPage(project, visible.width - kSpreadMargin, visible.height - kSpreadMargin);
    setDrawingScale(page.width / pageUnits(project).width);
    const NSRect spread = centredFloored(page, frame().size);
    setSpreadRect(spread);
    mFirstPageBounds = NSMakeRect(kRowGap, spread.origin.y, page.width, page.height);
    const std::vector<KRPageView *> views = pageViews();
    for (size_t i = 0; i < views.size(); ++i) {
        const double x = kRowGap + (static_cast<double>(page.width) + kRowGap) * static_cast<double>(i);
        views[i]->setFrame(NSMakeRect(static_cast<CGFloat>(x), spread.origin.y, page.width, page.height));
    }
}

// ---- Spread of a calendar

void KRCalendarSpreadView::_initializePageViews()
{
    rebuildPageViews(this, 2);
    resizePageViews(false);
}

void KRCalendarSpreadView::pageSelectionDidChange()
{
    KRBookView::pageSelectionDidChange();
    const bool rebuild = !hasPageViews(this, 2);
    if (rebuild) _initializePageViews();
    updatePageViewsForCurrentPage(rebuild);
}

void KRCalendarSpreadView::updatePageViewsForCurrentPage(bool layOut)
{
    KRBookController *c = controller();
    KRPage *current = c ? c->currentPage() : nullptr;
    if (!current) return;
    if (current->pageLaysBelow()) showPair(this, c->previousPage(0), current, 1);
    else showPair(this, current, c->nextPage(0), 0);
    if (layOut) resizePageViews(false);
}

// ---- Cards

void KRCardTwoPanelView::_initializePageViews()
{
    rebuildPageViews(this, 2);
    resizePageViews(false);
}

void KRCardTwoPanelView::pageSelectionDidChange()
{
    KRBookView::pageSelectionDidChange();
    const bool rebuild = !hasPageViews(this, 2);
    if (rebuild) _initializePageViews();
    updatePageViewsForCurrentPage(rebuild);
}

void KRCardTwoPanelView::updatePageViewsForCurrentPage(bool layOut)
{
    KRBookController *c = controller();
    KRPage *current = c ? c->currentPage() : nullptr;
    if (!current) return;
    if (current->pageNumber() % 2 == 0) showPair(this, current, c->nextPage(0), 0);
    else showPair(this, c->previousPage(0), current, 1);
    if (layOut) resizePageViews(false);
}

void KRCardThreePanelView::_initializePageViews()
{
    rebuildPageViews(this, 2);
    resizePageViews(false);
}

void KRCardThreePanelView::pageSelectionDidChange()
{
    KRBookView::pageSelectionDidChange();
    const bool rebuild = !hasPageViews(this, 2);
    if (rebuild) _initializePageViews();
    updatePageViewsForCurrentPage(rebuild);
}

// The inside and the outside of the fold are the project's first two pages,
// whichever is current; a page number past them edits the second.
void KRCardThreePanelView::updatePageViewsForCurrentPage(bool layOut)
{
    KRBookController *c = controller();
    KRBook *project = book();
    KRPage *current = c ? c->currentPage() : nullptr;
    if (!current || !project) return;
    const size_t edited = current->pageNumber() > 0 ? 1 : 0;
    showPair(this, project->pageAtIndex(0), project->pageAtIndex(1), edited);
    if (layOut) resizePageViews(false);
}

namespace {

constexpr CGFloat kPanelGap = 40;

// White under the shared shadow, then framed in light grey.
void drawCardPanel(NSRect panel)
{
    KRDrawShadowedWhiteRect(panel);
    NSColor::whiteColor()->set();
    NSRectFill(panel);
    NSColor::colorWithDeviceWhite(0.8, 1)->set();
    NSFrameRect(panel);
}

}  // namespace

void KRCardThreePanelView::resizePageViews(bool animate)
{
    if (!mSpineShadingTileVertical) mSpineShadingTileVertical = NSImage::imageNamed("card-gutterFill-vertical.tiff"_ns);
    if (!spineShadingTile()) setSpineShadingTile(NSImage::imageNamed("card-gutterFill.tiff"_ns));
    if (pageViews().empty()) {
        rebuildPageViews(this, 2);
        updatePageViewsForCurrentPage(false);
    }
    KRBook *project = book();
    const std::vector<KRPageView *> views = pageViews();
    if (!project || views.size() < 2) return;
    const NSSize b = pageUnits(project);
    if (b.width > b.height) _resizePageViewsForVerticalCard(animate);
    else _resizePageViewsForHorizontalCard(animate);
    views[0]->setFrame(mPanelOneBounds);
    views[1]->setFrame(mPanelTwoBounds);
}

void KRCardThreePanelView::placePanels(NSRect one, NSRect two, bool centreFirst)
{
    const NSRect s = centredFloored(NSMakeSize(one.size.width + two.size.width + kPanelGap, two.size.height),
                                    frame().size);
    setSpreadRect(s);
    const CGFloat y = centreFirst ? s.origin.y + (s.size.height - one.size.height) / 2 : s.origin.y;
    mPanelOneBounds = flooredOrigin(NSMakeRect(s.origin.x, y, one.size.width, one.size.height));
    mPanelTwoBounds = flooredOrigin(
        NSMakeRect(s.origin.x + one.size.width + kPanelGap, s.origin.y, two.size.width, two.size.height));
}

void KRCardThreePanelView::_resizePageViewsForHorizontalCard(bool)
{
    const NSSize f = frame().size, b = pageUnits(book());
    const CGFloat w = f.width - 80, h = f.height - 80;
    const NSRect one = KRFitAspectRatioInRect(NSMakeRect(0, 0, 0.54 * w, h), b.width / (b.height / 2));
    const NSRect two = KRFitAspectRatioInRect(NSMakeRect(0, 0, CGFloat(0.46296296 * w), h), b.width / b.height);
    setDrawingScale(two.size.width / b.width);
    placePanels(one, two, true);
    KRPageView *outside = pageViews()[0];
    outside->setScaleByHeight(false);
    outside->setOriginOffset(NSMakePoint(0, 0));
}

void KRCardThreePanelView::_resizePageViewsForVerticalCard(bool)
{
    const NSSize f = frame().size, b = pageUnits(book());
    const double w = f.width - 120.0;
    const CGFloat h = f.height - 80;
    const NSRect one = KRFitAspectRatioInRect(NSMakeRect(0, 0, CGFloat(0.33 * w), h), (b.width / 2) / b.height);
    const NSRect two = KRFitAspectRatioInRect(NSMakeRect(0, 0, CGFloat(0.66 * w), h), b.width / b.height);
    setDrawingScale(two.size.width / b.width);
    placePanels(one, two, false);
    KRPageView *outside = pageViews()[0];
    outside->setScaleByHeight(true);
    outside->setOriginOffset(NSMakePoint(-one.size.width, 0));
}

void KRCardThreePanelView::drawRect(NSRect dirtyRect)
{
    KRBookView::drawRect(dirtyRect);
    if (!book() || drawingSuspended()) return;
    CGContextRef context = NSGraphicsContext::currentContext()->graphicsPort();
    CGContextSaveGState(context);
    CGContextSetInterpolationQuality(context, viewIsResizing() ? kCGInterpolationLow : kCGInterpolationHigh);
    drawCardPanel(mPanelOneBounds);
    drawCardPanel(mPanelTwoBounds);
    CGContextRestoreGState(context);
    drawEditedPanelRing();
}

void KRCardThreePanelView::drawOverlayForPageView(KRPageView *pageView)
{
    const std::vector<KRPageView *> views = pageViews();
    KRBook *project = book();
    if (!project || views.size() < 2 || pageView != views[1]) return;
    const NSSize size = pageView->frame().size, b = pageUnits(project);
    const bool wide = b.width > b.height;
    NSImage *tile = wide ? mSpineShadingTileVertical.get() : spineShadingTile();
    if (!tile) return;
    const NSSize t = tile->size();
    const NSRect fold = wide ? NSMakeRect(size.width / 2 - t.width / 2, 0, t.width, size.height)
                             : NSMakeRect(0, size.height / 2 - t.height / 2, size.width, t.height);
    tile->drawInRect(fold, NSZeroRect, NSCompositeSourceOver, 1);
}

// ---- Postcards

void KRCardTwoPanelView::resizePageViews(bool)
{
    if (pageViews().empty()) {
        _initializePageViews();
        updatePageViewsForCurrentPage(false);
    }
    KRBook *project = book();
    const std::vector<KRPageView *> views = pageViews();
    if (!project || views.size() < 2 || !project->firstPage()) return;
    const NSSize front = project->firstPage()->pageSize(), back = project->lastPage()->pageSize();
    if (!(front.width > 0 && front.height > 0 && back.width > 0 && back.height > 0)) return;
    const NSSize f = frame().size;
    const CGFloat w = f.width - 110, h = f.height - 90;
    const double u = front.width / (back.width + front.width);
    const NSRect fr = KRFitAspectRatioInRect(NSMakeRect(0, 0, CGFloat(w * u), h), front.width / front.height);
    const NSRect br = KRFitAspectRatioInRect(NSMakeRect(0, 0, CGFloat(w * (1.0 - u)), h), back.width / back.height);
    const NSRect s = centredFloored(
        NSMakeSize(fr.size.width + 20 + br.size.width, std::max(fr.size.height, br.size.height)), f);
    setSpreadRect(s);
    setPageBoundsLeft(flooredOrigin(NSMakeRect(s.origin.x, s.origin.y + (s.size.height - fr.size.height) / 2,
                                               fr.size.width, fr.size.height)));
    setPageBoundsRight(flooredOrigin(NSMakeRect(s.origin.x + fr.size.width + 20,
                                                s.origin.y + (s.size.height - br.size.height) / 2, br.size.width,
                                                br.size.height)));
    setDrawingScale(fr.size.width / front.width);
    views[1]->setLocalDrawingScale(br.size.width / back.width);
    views[0]->setFrame(pageBoundsLeft());
    views[1]->setFrame(pageBoundsRight());
}

void KRCardTwoPanelView::drawRect(NSRect dirtyRect)
{
    KRBookView::drawRect(dirtyRect);
    if (!book() || drawingSuspended()) return;
    CGContextRef context = NSGraphicsContext::currentContext()->graphicsPort();
    CGContextSaveGState(context);
    CGContextSetInterpolationQuality(context, viewIsResizing() ? kCGInterpolationLow : kCGInterpolationHigh);
    for (const NSRect &side : {pageBoundsLeft(), pageBoundsRight()}) {
        KRDrawShadowedWhiteRect(side);
        NSColor::whiteColor()->set();
        NSRectFill(NSInsetRect(side, -1, -1));
        NSColor::colorWithDeviceWhite(0.8, 1)->set();
        NSFrameRect(NSInsetRect(side, -1, -1));
    }
    CGContextRestoreGState(context);
    drawEditedPanelRing();
}

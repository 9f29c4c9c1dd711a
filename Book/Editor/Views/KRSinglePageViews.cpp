// The product views that show one page: the covers of a book (the hard cover
// with its dust jacket's edges, the photo-wrap cover sized for its sheet,
// the soft or wire-bound cover), a photo greeting card and a cut sheet.
#include "Book/Editor/Views/KRProductViews.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRBookOverlayView.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kCoverMargin = 60;
// A wire binding takes this much (page units) beside the cover.
constexpr CGFloat kWireAllowance = 5;
// The board a hard cover without a dust jacket shows, in page units.
constexpr CGFloat kBoardWidth = 495, kBoardHeight = 459;
// The extra-large book's cover sheet.
constexpr int kExtraLargeHardcover = 15;
constexpr double kCoverSheetWidth = 928.764, kCoverSheetRatio = 1.2861558;

CGContextRef currentPort() { return NSGraphicsContext::currentContext()->graphicsPort(); }

// The page fitted with the cover margin at the ratio, centred and floored:
// the spread, the page view's frame and the drawing scale (page width units).
void fitCover(KRBookView *view, double ratio, double unitsWidth, bool endEditing = false)
{
    if (view->pageViews().empty()) {
        view->addPageView();
        view->updatePageViewsForCurrentPage(false);
    }
    if (!(unitsWidth > 0) || !(ratio > 0)) return;
    const NSSize f = view->frame().size;
    const NSSize fit = KRFitAspectRatioInRect(NSMakeRect(0, 0, std::max<CGFloat>(f.width - kCoverMargin, 0),
                                                         std::max<CGFloat>(f.height - kCoverMargin, 0)),
                                              CGFloat(ratio))
                           .size;
    view->setDrawingScale(CGFloat(fit.width / unitsWidth));
    const NSRect p = NSMakeRect(std::floor(f.width / 2 - fit.width / 2), std::floor(f.height / 2 - fit.height / 2),
                                fit.width, fit.height);
    view->setSpreadRect(p);
    if (endEditing) view->pageViews()[0]->removeEditors();
    view->pageViews()[0]->setFrame(p);
}

bool showsBackCover(KRBookView *view)
{
    KRBook *project = view->book();
    KRBookController *c = view->controller();
    return project && c && c->currentPage() && c->currentPage() == project->lastPage();
}

// The cover's back in the background colour under the pages' shadow, wider
// by the wire binding's allowance towards the spine (right of the back cover).
void drawCoverBack(KRBookView *view)
{
    KRBook *project = view->book();
    NSColor *background = view->backgroundColor();
    if (!project || !background) return;
    CGContextRef context = currentPort();
    CGContextSetInterpolationQuality(context, view->viewIsResizing() ? kCGInterpolationLow : kCGInterpolationHigh);
    const NSRect p = view->spreadRect();
    const CGFloat w = project->isWireBound() ? kWireAllowance * view->drawingScale() : 0;
    const NSRect back = NSMakeRect(showsBackCover(view) ? p.origin.x : p.origin.x - w, p.origin.y, p.size.width + w,
                                   p.size.height);
    CGContextSaveGState(context);
    KRBookView::setShadowInContext(context);
    NSColor::colorWithDeviceRed(background->redComponent(), background->greenComponent(), background->blueComponent(),
                                1)
        ->set();
    NSRectFill(back);
    CGContextRestoreGState(context);
}

// The back cover's overlay is the front's seen in a mirror.
void mirrorForBackCover(KRBookView *view, CGContextRef context, CGFloat width)
{
    if (!showsBackCover(view)) return;
    CGContextTranslateCTM(context, width, 0);
    CGContextScaleCTM(context, -1, 1);
}

void drawWhole(NSImage *image, NSRect rect)
{
    CGContextRef context = currentPort();
    CGContextSaveGState(context);
    image->drawInRect(rect, NSZeroRect, NSCompositeSourceOver, 1);
    CGContextRestoreGState(context);
}

}  // namespace

// ---- Hard cover

void KRBookHardCoverView::pageSelectionDidChange()
{
    KRBookView::pageSelectionDidChange();
    keepOnePageView();
}

void KRBookHardCoverView::updatePageViewsForCurrentPage(bool layOut) { showCurrentPageInFirstView(layOut); }

void KRBookHardCoverView::fitRatio(double &ratio, double &unitsWidth)
{
    KRBook *project = book();
    ratio = project ? project->bookPageAspectRatio() : 0;
    unitsWidth = project ? project->bookSize().width : 0;
}

void KRBookHardCoverView::resizePageViews(bool)
{
    if (!mSpineEdgeArt) {
        mSpineEdgeArt = NSImage::imageNamed("dust_jacket-spineEdge.tiff"_ns);
        mFlapEdgeArt = NSImage::imageNamed("dust_jacket_edge.tiff"_ns);
    }
    double ratio = 0, unitsWidth = 0;
    if (book()) fitRatio(ratio, unitsWidth);
    fitCover(this, ratio, unitsWidth);
}

void KRBookHardCoverView::drawRect(NSRect dirtyRect)
{
    KRBookView::drawRect(dirtyRect);
    if (!book() || drawingSuspended()) return;
    drawCoverBack(this);
}

void KRBookHardCoverView::drawOverlayForPageView(KRPageView *pageView)
{
    if (!pageView) return;
    const NSSize size = pageView->frame().size;
    const CGFloat s = drawingScale();
    const NSRect p = spreadRect();
    CGContextRef context = currentPort();
    CGContextSaveGState(context);
    mirrorForBackCover(this, context, size.width);
    if (mSpineEdgeArt) drawWhole(mSpineEdgeArt.get(), NSMakeRect(0, 0, mSpineEdgeArt->size().width * s, size.height));
    if (mFlapEdgeArt) {
        const CGFloat iw = mFlapEdgeArt->size().width;
        drawWhole(mFlapEdgeArt.get(), NSMakeRect(p.size.width - (iw - 2) * s, 0, iw * s, p.size.height));
    }
    CGContextRestoreGState(context);
}

CGRect KRBookHardCoverView::clipRect()
{
    KRBook *project = book();
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    if (!project || (theme && theme->hasDustJacket())) return CGRectNull;
    const NSSize b = project->bookSize();
    return CGRectMake((b.width - kBoardWidth) / 2, (b.height - kBoardHeight) / 2, kBoardWidth, kBoardHeight);
}

// ---- Photo-wrap cover

void KRBookPhotowrapCoverView::fitRatio(double &ratio, double &unitsWidth)
{
    KRBook *project = book();
    const std::vector<KRPageView *> views = pageViews();
    KRPage *page = views.empty() ? nullptr : views[0]->page();
    if (project && project->productTypeCode() == kExtraLargeHardcover && page && page->sizedForCover()) {
        ratio = kCoverSheetRatio;
        unitsWidth = kCoverSheetWidth;
        return;
    }
    KRBookHardCoverView::fitRatio(ratio, unitsWidth);
}

// ---- Soft cover

void KRBookSoftCoverView::pageSelectionDidChange()
{
    KRBookView::pageSelectionDidChange();
    keepOnePageView();
}

void KRBookSoftCoverView::updatePageViewsForCurrentPage(bool layOut) { showCurrentPageInFirstView(layOut); }

void KRBookSoftCoverView::resizePageViews(bool)
{
    KRBook *project = book();
    if (project)
        mSpineEdgeArt = NSImage::imageNamed(project->isWireBound() ? "wirebound-closed.tiff"_ns
                                                                   : "book_softcover_edge.tiff"_ns);
    fitCover(this, project ? project->bookPageAspectRatio() : 0, project ? project->bookSize().width : 0);
}

void KRBookSoftCoverView::drawRect(NSRect dirtyRect)
{
    KRBookView::drawRect(dirtyRect);
    KRBook *project = book();
    if (!project || drawingSuspended()) return;
    drawCoverBack(this);
    const NSRect p = spreadRect();
    CGContextRef context = currentPort();
    if (project->isWireBound() && mSpineEdgeArt) {
        CGContextSaveGState(context);
        CGContextTranslateCTM(context, p.origin.x, p.origin.y);
        mirrorForBackCover(this, context, p.size.width);
        const CGFloat w = mSpineEdgeArt->size().width * drawingScale();
        drawWhole(mSpineEdgeArt.get(), NSMakeRect(-w / 2, 0, w, p.size.height));
        CGContextRestoreGState(context);
    }
    Ref<NSBezierPath> page = NSBezierPath::bezierPathWithRect(p);
    NSColor::whiteColor()->set();
    page->fill();
    NSColor::colorWithCalibratedWhite(0.2, 0.1)->set();
    page->setLineWidth(1);
    page->stroke();
}

void KRBookSoftCoverView::drawOverlayForPageView(KRPageView *pageView)
{
    KRBook *project = book();
    if (!pageView || !mSpineEdgeArt || !project) return;
    const NSSize size = pageView->frame().size;
    const CGFloat w = mSpineEdgeArt->size().width * drawingScale();
    CGContextRef context = currentPort();
    CGContextSaveGState(context);
    mirrorForBackCover(this, context, size.width);
    drawWhole(mSpineEdgeArt.get(),
              project->isWireBound() ? NSMakeRect(-w / 2, 0, w, size.height) : NSMakeRect(0, 0, w / 2, size.height));
    CGContextRestoreGState(context);
}

// ---- Photo greeting card

void KRCardSinglePanelView::pageSelectionDidChange()
{
    KRBookView::pageSelectionDidChange();
    keepOnePageView();
}

void KRCardSinglePanelView::updatePageViewsForCurrentPage(bool layOut) { showCurrentPageInFirstView(layOut); }

void KRCardSinglePanelView::resizePageViews(bool)
{
    KRBook *project = book();
    fitCover(this, project ? project->bookPageAspectRatio() : 0, project ? project->bookSize().width : 0);
}

void KRCardSinglePanelView::drawRect(NSRect dirtyRect)
{
    KRBookView::drawRect(dirtyRect);
    if (!book() || drawingSuspended()) return;
    CGContextRef context = currentPort();
    CGContextSaveGState(context);
    CGContextSetInterpolationQuality(context, viewIsResizing() ? kCGInterpolationLow : kCGInterpolationHigh);
    const NSRect p = spreadRect();
    KRDrawShadowedWhiteRect(p);
    NSColor::whiteColor()->set();
    NSRectFill(NSInsetRect(p, -1, -1));
    NSColor::colorWithDeviceWhite(0.8, 1)->set();
    NSFrameRect(NSInsetRect(p, -1, -1));
    CGContextRestoreGState(context);
}

// ---- Cut sheet

void KRCutSheetView::pageSelectionDidChange()
{
    KRBookView::pageSelectionDidChange();
    keepOnePageView();
}

void KRCutSheetView::updatePageViewsForCurrentPage(bool layOut) { showCurrentPageInFirstView(layOut); }

void KRCutSheetView::resizePageViews(bool)
{
    KRBookController *c = controller();
    KRPage *current = c && book() ? c->currentPage() : nullptr;
    const NSSize z = current ? current->pageSize() : NSZeroSize;
    fitCover(this, z.height > 0 ? z.width / z.height : 0, z.width, true);
    if (KRBookOverlayView *overlay = overlayView()) overlay->setFrame(bounds());
}

void KRCutSheetView::drawRect(NSRect dirtyRect)
{
    KRBookView::drawRect(dirtyRect);
    NSColor *background = backgroundColor();
    const std::vector<KRPageView *> views = pageViews();
    if (!book() || drawingSuspended() || !background || views.empty()) return;
    CGContextRef context = currentPort();
    CGContextSetInterpolationQuality(context, viewIsResizing() ? kCGInterpolationLow : kCGInterpolationHigh);
    CGContextSaveGState(context);
    setShadowInContext(context);
    NSColor::colorWithDeviceRed(background->redComponent(), background->greenComponent(), background->blueComponent(),
                                1)
        ->set();
    NSRectFill(views[0]->frame());
    CGContextRestoreGState(context);
}

// One inside page of an open book and the fade of its blank facing page;
// the fade function is shared with the other views that show a blank page.
#include "Book/Editor/Views/KRProductViews.h"

#include "Book/Editor/KRBookController.h"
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

// What the fade function's evaluation needs: its number of outputs and the
// range of its colour outputs.
struct EdgeFade {
    size_t outputs;
    CGFloat grey;
};

void releaseEdgeFade(void *info) { delete static_cast<EdgeFade *>(info); }

constexpr CGFloat kSimplexMargin = 90, kSecondaryMargin = 6;
// The fade: clear 10 units out from the spine, opaque 60% of a page width out.
constexpr double kFadeLength = 0.6;
constexpr CGFloat kFadeClearance = 10, kFadeOverhang = 20;

// How far the boards reach beyond the pages (a at the sides and below, b - a above), in page units.
struct Boards {
    CGFloat a, b;
};
Boards boardsForProductType(const Ref<NSString> &type)
{
    for (const char *large : {"HardcoverBook", "ExtraLargeHardcoverBook", "LargeSoftcoverBook"})
        if (type && type->isEqualToString(NSString::stringWithUTF8String(large))) return {24, 48};
    if (type && type->isEqualToString("MediumSoftcoverBook"_ns)) return {17, 34};
    return {7, 14};
}

CGContextRef currentPort() { return NSGraphicsContext::currentContext()->graphicsPort(); }

}  // namespace

CGFunctionRef CreateEdgeFadeFunction(CGColorSpaceRef colorSpace, CGFloat grey)
{
    const size_t outputs = CGColorSpaceGetNumberOfComponents(colorSpace) + 1;
    const CGFloat domain[2] = {0, 1};
    std::vector<CGFloat> range(2 * outputs, grey);
    range[2 * outputs - 2] = 0;
    range[2 * outputs - 1] = 1;
    const CGFunctionCallbacks callbacks{0, &EvaluateEdgeFadeFunction, &releaseEdgeFade};
    return CGFunctionCreate(new EdgeFade{outputs, grey}, 1, domain, outputs, range.data(), &callbacks);
}

void EvaluateEdgeFadeFunction(void *info, const CGFloat *in, CGFloat *out)
{
    const auto *fade = static_cast<const EdgeFade *>(info);
    const CGFloat t = in[0];
    for (size_t i = 0; i + 1 < fade->outputs; ++i) out[i] = std::clamp<CGFloat>(t * 1, fade->grey, fade->grey);
    out[fade->outputs - 1] = (1 - t) * 1;
}

// ---- The simplex view

KRBookSimplexView::~KRBookSimplexView()
{
    releaseFade();
    if (mEdgeShading) CGShadingRelease(mEdgeShading);
}

void KRReleaseEdgeFade(CGColorSpaceRef &space, CGFunctionRef &function)
{
    if (function) CGFunctionRelease(function);
    if (space) CGColorSpaceRelease(space);
    function = nullptr;
    space = nullptr;
}

void KRMakeEdgeFade(CGColorSpaceRef &space, CGFunctionRef &function, NSColor *background)
{
    if (!space) space = CGColorSpaceCreateDeviceRGB();
    if (!function && background) function = CreateEdgeFadeFunction(space, background->redComponent());
}

void KRBookSimplexView::releaseFade() { KRReleaseEdgeFade(mShadingColorSpace, mShadingFunction); }

void KRBookSimplexView::pageSelectionDidChange()
{
    KRBookView::pageSelectionDidChange();
    keepOnePageView();
}

void KRBookSimplexView::updatePageViewsForCurrentPage(bool layOut)
{
    showCurrentPageInFirstView(layOut);
    const std::vector<KRPageView *> views = pageViews();
    if (!views.empty()) installInstructionsForPageView(views[0]);
}

void KRBookSimplexView::resizePageViews(bool)
{
    ensureOnePageView();
    KRBook *project = book();
    if (!project || !(project->bookSize().width > 0)) return;
    setSpineShadingTile(NSImage::imageNamed(project->isWireBound() ? "wirebound-open.tiff"_ns : "book-gutterFill.tiff"_ns));
    const NSRect page = fitPage(project);
    pageViews()[0]->setFrame(page);
    KRBookController *c = controller();
    KRPage *current = c ? c->currentPage() : nullptr;
    layOutBoards(page, current && current->pageLaysToLeft());
}

NSRect KRBookSimplexView::fitPage(KRBook *project)
{
    const NSSize f = frame().size;
    const CGFloat m = isSecondaryView() ? kSecondaryMargin : kSimplexMargin;
    const NSSize fit =
        KRFitAspectRatioInRect(NSMakeRect(0, 0, std::max<CGFloat>(f.width - m, 0), std::max<CGFloat>(f.height - m, 0)),
                               project->bookPageAspectRatio())
            .size;
    setDrawingScale(fit.width / project->bookSize().width);
    const NSRect page = NSMakeRect(std::floor(f.width / 2 - fit.width / 2), std::floor(f.height / 2 - fit.height / 2),
                                   fit.width, fit.height);
    setSpreadRect(page);
    return page;
}

void KRBookSimplexView::layOutBoards(NSRect p, bool leftLaying)
{
    KRBook *project = book();
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    const Boards boards = boardsForProductType(theme ? theme->productType() : nullptr);
    const CGFloat s = drawingScale(), a = boards.a * s, b = boards.b * s;
    const CGFloat x = leftLaying ? p.origin.x - a : p.origin.x - a - p.size.width;
    mArtRect = NSMakeRect(std::floor(x), std::floor(p.origin.y - a), 2 * p.size.width + 2 * a, p.size.height + b - a);
    mBlankPageRect = NSMakeRect(leftLaying ? p.origin.x + p.size.width : p.origin.x - p.size.width, p.origin.y,
                                p.size.width, p.size.height);
    const NSSize f = frame().size;
    _createEdgeShadingForFrame(NSMakeRect(0, 0, f.width, f.height), leftLaying);
}

void KRBookSimplexView::makeFadeFunction()
{
    KRMakeEdgeFade(mShadingColorSpace, mShadingFunction, mShadingFunction ? nullptr : backgroundColor());
}

void KRBookSimplexView::_createEdgeShadingForFrame(NSRect f, bool leftLaying)
{
    if (mEdgeShading) CGShadingRelease(mEdgeShading);
    mEdgeShading = nullptr;
    makeFadeFunction();
    if (!mShadingFunction) return;
    const NSRect p = spreadRect();
    const double x = p.origin.x, w = p.size.width;
    const CGFloat y = f.origin.y + f.size.height / 2;
    const CGFloat start = leftLaying ? CGFloat(std::min(x + w + kFadeLength * w, double(f.size.width + kFadeOverhang)))
                                     : CGFloat(std::max(x - kFadeLength * w, double(-kFadeOverhang)));
    const CGFloat end = leftLaying ? p.origin.x + p.size.width + kFadeClearance : p.origin.x - kFadeClearance;
    // Asking for the background colour the first time loads the preferences,
    // which make a shading of their own meanwhile: that one goes.
    if (mEdgeShading) CGShadingRelease(mEdgeShading);
    mEdgeShading = CGShadingCreateAxial(mShadingColorSpace, CGPointMake(start, y), CGPointMake(end, y), mShadingFunction,
                                        true, false);
}

void KRBookSimplexView::loadPreferences()
{
    // The background colour is read through here the first time it is asked for.
    if (mLoadingPreferences) return;
    mLoadingPreferences = true;
    KRBookView::loadPreferences();
    releaseFade();
    KRBookController *c = controller();
    KRPage *current = c ? c->currentPage() : nullptr;
    const NSSize f = frame().size;
    _createEdgeShadingForFrame(NSMakeRect(0, 0, f.width, f.height), current && current->pageLaysToLeft());
    mLoadingPreferences = false;
    setNeedsDisplay(true);
}

void KRBookSimplexView::drawPagesAndGutter(CGContextRef context)
{
    KRDrawOpenPagesPaper(context, NSUnionRect(spreadRect(), mBlankPageRect));
    if (NSImage *tile = spineShadingTile()) {
        const NSSize t = tile->size();
        tile->drawInRect(NSMakeRect(mArtRect.origin.x + mArtRect.size.width / 2 - t.width / 2, mBlankPageRect.origin.y,
                                    t.width, mBlankPageRect.size.height),
                         NSZeroRect, NSCompositeSourceOver, 1);
    }
}

void KRBookSimplexView::drawFade(CGContextRef context)
{
    if (mEdgeShading) CGContextDrawShading(context, mEdgeShading);
}

void KRBookSimplexView::drawRect(NSRect dirtyRect)
{
    KRBookView::drawRect(dirtyRect);
    if (!book() || drawingSuspended()) return;
    CGContextRef context = currentPort();
    CGContextSaveGState(context);
    drawPagesAndGutter(context);
    drawFade(context);
    CGContextRestoreGState(context);
}

void KRBookSimplexView::drawOverlayForPageView(KRPageView *pageView)
{
    KRDrawGutterAtSpineEdge(spineShadingTile(), drawingScale(), pageView);
}

void KRDrawOpenPagesPaper(CGContextRef context, NSRect pages)
{
    CGContextSaveGState(context);
    KRBookView::setShadowInContext(context);
    Ref<NSBezierPath> outline = NSBezierPath::bezierPathWithRect(pages);
    NSColor::whiteColor()->set();
    outline->fill();
    NSColor::colorWithCalibratedWhite(0.2, 0.1)->set();
    outline->stroke();
    CGContextRestoreGState(context);
}

void KRDrawGutterAtSpineEdge(NSImage *tile, CGFloat scale, KRPageView *pageView)
{
    if (!tile || !pageView) return;
    const NSSize size = pageView->frame().size;
    const CGFloat w = tile->size().width * scale;
    const bool right = pageView->page() && pageView->page()->pageLaysToRight();
    tile->drawInRect(NSMakeRect(right ? -w / 2 : size.width - w / 2, 0, w, size.height), NSZeroRect,
                     NSCompositeSourceOver, 1);
}

// ---- The inside of a hard cover

namespace {

// The flap's width in page units: the extra-large book's (code 15) is wider.
CGFloat flapWidthFor(KRBook *project) { return project->productTypeCode() == 15 ? 404 : 342; }

// The strip of the cover photo that wraps round the board, 8 page units of the cover.
constexpr CGFloat kWrapHeight = 8, kWrapShift = 5;

}  // namespace

void KRBookInsideCoverView::pageSelectionDidChange()
{
    KRBookView::pageSelectionDidChange();
    if (pageViews().size() != 1) {
        removeSubviews();
        addPageView();
    }
    updatePageViewsForCurrentPage(true);
}

void KRBookInsideCoverView::updatePageViewsForCurrentPage(bool layOut)
{
    showCurrentPageInFirstView(layOut);
}

void KRBookInsideCoverView::resizePageViews(bool)
{
    ensureOnePageView();
    if (!spineShadingTile()) setSpineShadingTile(NSImage::imageNamed("book-gutterFill.tiff"_ns));
    KRBook *project = book();
    if (!project || !(project->bookSize().width > 0)) return;
    const NSRect p = fitPage(project);
    const CGFloat fw = flapWidthFor(project) * drawingScale();
    KRPageView *flap = pageViews()[0];
    const bool front = flap->page() && flap->page()->isFrontFlapPage();
    mFlapRect = front ? NSMakeRect(p.origin.x, p.origin.y, fw, p.size.height)
                      : NSMakeRect(p.origin.x + p.size.width - fw, p.origin.y, fw, p.size.height);
    flap->setFrame(mFlapRect);
    flap->setScaleByHeight(true);
    KRBookController *c = controller();
    KRPage *current = c ? c->currentPage() : nullptr;
    layOutBoards(p, current && current->isFrontFlapPage());
}

void KRBookInsideCoverView::drawWrapStrip(CGContextRef context, KRPage *cover, NSRect strip, bool top, CGFloat k)
{
    const NSSize c = cover->pageSize();
    const CGFloat cw = c.width * k, ch = c.height * k;
    CGContextSaveGState(context);
    CGContextClipToRect(context, strip);
    CGContextTranslateCTM(context, cw / 2 + strip.origin.x, (top ? ch / 2 : -ch / 2) + strip.origin.y);
    CGContextRotateCTM(context, CGFloat(M_PI));
    CGContextTranslateCTM(context, -cw / 2, (top ? kWrapShift * k : -kWrapShift * k) - ch / 2);
    cover->fillPageContext(context, strip, nullptr, 0, 1, k, false, 1);
    CGContextRestoreGState(context);
    NSColor::colorWithCalibratedWhite(0, 0.15)->set();
    NSRectFillUsingOperation(strip, NSCompositeSourceOver);
}

void KRBookInsideCoverView::drawRect(NSRect dirtyRect)
{
    KRBookView::drawRect(dirtyRect);
    KRBook *project = book();
    if (!project || drawingSuspended()) return;
    CGContextRef context = currentPort();
    CGContextSaveGState(context);
    drawPagesAndGutter(context);
    KRBookController *c = controller();
    const bool backFlap = c && c->currentPage() && c->currentPage()->isBackFlapPage();
    const bool branded = backFlap && project->includeZentaBrandingOnPage(nullptr);
    Ref<NSImage> board = NSImage::imageNamed(branded ? "book-hardcoverLarge_inside_branded.tiff"_ns
                                                     : "book-hardcoverLarge_inside.tiff"_ns);
    const NSRect p = spreadRect();
    KRPage *cover = backFlap ? project->lastPage() : project->firstPage();
    if (board && cover && cover->pageSize().width > 0) {
        board->drawInRect(p, NSZeroRect, NSCompositeSourceOver, 1);
        const CGFloat k = p.size.width / cover->pageSize().width;
        mPhotoWrapBottomRect = NSMakeRect(p.origin.x, p.origin.y, p.size.width, kWrapHeight * k);
        mPhotoWrapTopRect =
            NSMakeRect(p.origin.x, p.origin.y + p.size.height - kWrapHeight * k, p.size.width, kWrapHeight * k);
        drawWrapStrip(context, cover, mPhotoWrapBottomRect, false, k);
        drawWrapStrip(context, cover, mPhotoWrapTopRect, true, k);
        // The flap casts its shadow on the board, away from the spine.
        CGContextSaveGState(context);
        CGContextSetShadow(context, CGSizeMake(backFlap ? -5 : 5, 0), 10);
        NSRectFillUsingOperation(mFlapRect, NSCompositeSourceOver);
        CGContextRestoreGState(context);
    }
    drawFade(context);
    CGContextRestoreGState(context);
}

void KRBookInsideCoverView::drawOverlayForPageView(KRPageView *pageView)
{
    NSImage *tile = spineShadingTile();
    if (!tile || !pageView) return;
    const NSSize size = pageView->frame().size;
    const CGFloat tw = tile->size().width;
    const bool front = pageView->page() && pageView->page()->isFrontFlapPage();
    tile->drawInRect(NSMakeRect(front ? -tw / 2 : size.width - tw / 2, 0, tw, size.height), NSZeroRect,
                     NSCompositeSourceOver, 1);
}

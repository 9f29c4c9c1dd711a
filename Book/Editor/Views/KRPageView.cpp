#include "Book/Editor/Views/KRPageView.h"

#include "Book/Editor/KRBookController.h"

#include "Book/Editor/Views/KRBookView.h"
#include "Book/Project/KRBook.h"
#include "Book/Elements/KRPageElement.h"
#include "Book/Elements/KRTextElementView.h"
#include "Book/Project/KRPage.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/AppKit/NSScrollView.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/NSImage.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRPageView, NSView)
KR_METHODS(KRPageView)
{
    cls.addMethod("_pageContentsChanged:", &KRPageView::_pageContentsChanged);
    cls.addMethod("_mapNeedsRedraw:", &KRPageView::_mapNeedsRedraw);
}

namespace {

constexpr NSSize kFallbackPageSize{792, 612};
// The cover of an extra-large hardcover book sized for its cover.
constexpr int kExtraLargeHardcoverBook = 15;
constexpr NSSize kExtraLargeCoverSize{928.764, 722.124};
constexpr NSStringConstant kBookMapPageNeedsRedraw{"BookMapPageNeedsRedraw"};

bool usableSide(CGFloat side) { return std::isfinite(side) && side > 0; }

}  // namespace

KRPageView::KRPageView() = default;

KRPageView::KRPageView(NSRect frame) : NSView(frame)
{
    registerForDraggedTypes(NSArray::arrayWithObjects("KeyMgrPboardType"_ns, NSFilenamesPboardType.str()));
    setAutoresizesSubviews(true);
}

KRPageView::~KRPageView()
{
    removeEditors();
    NSNotificationCenter::defaultCenter()->removeObserver(this);
}

KRPageView *KRPageView::sharedOffscreenView()
{
    static KRPageView *const shared = [] {
        Ref<KRPageView> view = makeRef<KRPageView>(NSZeroRect);
        view->retain();
        return view.get();
    }();
    return shared;
}

void KRPageView::setPage(KRPage *page)
{
    removeEditors();
    if (page != mPage.get()) {
        if (mPage) flushWarningToolTips();
        mPage = Ref<KRPage>(page);
    }
    Ref<NSNotificationCenter> center = NSNotificationCenter::defaultCenter();
    center->removeObserver(this);
    if (KRBookView *book = bookView()) book->installInstructionsForPageView(this);
    if (!page) return;
    center->addObserver(this, SEL("_pageContentsChanged:"), BookPageContentsChanged, page);
    center->addObserver(this, SEL("_mapNeedsRedraw:"), kBookMapPageNeedsRedraw, page);
}

void KRPageView::setController(KRBookController *controller) { mController = controller; }

KRBookController *KRPageView::controller() const { return mController.get(); }

void KRPageView::setBookView(KRBookView *view) { mBookView = view; }

KRBookView *KRPageView::bookView()
{
    if (!mBookView) mBookView = dynamic_cast<KRBookView *>(superview());
    return mBookView.get();
}

NSSize KRPageView::drawingPageSize() const
{
    if (!mPage) return kFallbackPageSize;
    KRBook *project = mPage->parent();
    NSSize size = mPage->pageSize();
    if (project && project->productTypeCode() == kExtraLargeHardcoverBook && mPage->isCoverPage() &&
        mPage->sizedForCover())
        size = kExtraLargeCoverSize;
    return usableSide(size.width) && usableSide(size.height) ? size : kFallbackPageSize;
}

void KRPageView::installEditor(KRTextElementView *editor)
{
    if (!editor || editor->superview() == this) return;
    Ref<KRTextElementView> keep(editor);
    editor->removeFromSuperview();
    addSubview(keep);
    mTextEditors.push_back(keep);
    editor->pageViewDidResizeInView(this);
}

void KRPageView::_ensureTextEditorSizes()
{
    const std::vector<Ref<KRTextElementView>> editors = mTextEditors;
    for (const Ref<KRTextElementView> &editor : editors) editor->pageViewDidResizeInView(this);
}

void KRPageView::setFrame(NSRect frame)
{
    NSView::setFrame(frame);
    _ensureTextEditorSizes();
}

void KRPageView::setBounds(NSRect bounds)
{
    NSView::setBounds(bounds);
    _ensureTextEditorSizes();
}

void KRPageView::removeEditor(KRTextElementView *editor)
{
    if (!editor) return;
    Ref<KRTextElementView> keep(editor);
    // The editor's typing and its text's changes are not undone once it is gone.
    editor->forgetUndoSteps();
    if (editor->superview() == this) editor->removeFromSuperview();
    std::erase_if(mTextEditors, [editor](const Ref<KRTextElementView> &e) { return e.get() == editor; });
}

void KRPageView::removeEditors()
{
    const std::vector<Ref<KRTextElementView>> editors = std::move(mTextEditors);
    mTextEditors.clear();
    for (const Ref<KRTextElementView> &editor : editors) {
        editor->forgetUndoSteps();
        editor->removeFromSuperview();
    }
}

CGFloat KRPageView::localDrawingScale() const
{
    if (mLocalDrawingScale > 0 && std::isfinite(mLocalDrawingScale)) return mLocalDrawingScale;
    const NSSize size = drawingPageSize();
    return mScaleByHeight ? frame().size.height / size.height : frame().size.width / size.width;
}

NSRect KRPageView::_unionRectForSelectedElements() const
{
    KRPage *page = mPage.get();
    if (!page || page->selection().empty()) return NSZeroRect;
    const CGFloat s = localDrawingScale();
    CGFloat left = INFINITY, bottom = INFINITY, right = -INFINITY, top = -INFINITY;
    for (const auto &e : page->selection()) {
        NSRect r = NSIntegralRect(e->drawingRectWithSelection(s));
        if (e->hasDropShadow()) {
            const NSPoint shadow = e->shadowOffset();
            r = NSInsetRect(r, -std::fabs(shadow.x), -std::fabs(shadow.y));
        }
        const NSRect u = NSUnionRect(r, e->drawingRectWithReflection(s));
        const CGFloat degrees = std::isfinite(e->rotation()) ? e->rotation() : 0;
        const CGFloat turn = degrees * M_PI / 180, c = std::cos(turn), sn = std::sin(turn);
        const CGFloat cx = NSMidX(r), cy = NSMidY(r);
        for (const NSPoint p : {NSMakePoint(NSMinX(u), NSMinY(u)), NSMakePoint(NSMaxX(u), NSMinY(u)),
                                NSMakePoint(NSMaxX(u), NSMaxY(u)), NSMakePoint(NSMinX(u), NSMaxY(u))}) {
            const CGFloat x = cx + (p.x - cx) * c - (p.y - cy) * sn, y = cy + (p.x - cx) * sn + (p.y - cy) * c;
            left = std::min(left, x), right = std::max(right, x);
            bottom = std::min(bottom, y), top = std::max(top, y);
        }
    }
    if (!std::isfinite(left + right + bottom + top)) return NSZeroRect;
    NSRect b = NSIntegralRect(NSInsetRect(NSMakeRect(left, bottom, right - left, top - bottom), -7, -7));
    const NSPoint offset = page->totalElementOriginOffset();
    b.origin.x += mOriginOffset.x + offset.x * s;
    b.origin.y += mOriginOffset.y + offset.y * s;
    return b;
}

void KRPageView::redrawSelectedElements() { setNeedsDisplayInRect(_unionRectForSelectedElements()); }

void KRPageView::drawRect(NSRect dirtyRect)
{
    KRBookView *book = bookView();
    if (book && book->drawingSuspended()) return;
    const bool liveResize = NSUserDefaults::standardUserDefaults()->boolForKey("BookLiveResizeEnabled"_ns);
    CGLayerRef cached = mPage ? mPage->pageImageCache() : nullptr;
    if (!liveResize && book && book->viewIsResizing() && cached) {
        Ref<NSGraphicsContext> context = NSGraphicsContext::currentContext();
        NSGraphicsContext::saveGraphicsState();
        context->setImageInterpolation(NSImageInterpolationLow);
        CGContextSetInterpolationQuality(context->graphicsPort(), kCGInterpolationLow);
        CGContextDrawLayerInRect(context->graphicsPort(), CGRectMake(0, 0, frame().size.width, frame().size.height),
                                 cached);
        book->drawOverlayForPageView(this);
        NSGraphicsContext::restoreGraphicsState();
        return;
    }
    drawRectAtScale(dirtyRect, localDrawingScale(), 1);
    drawTurnedEditors();
}

void KRPageView::drawTurnedEditors()
{
    const std::vector<Ref<KRTextElementView>> editors = mTextEditors;
    for (const Ref<KRTextElementView> &editor : editors)
        if (editor->superview() == this && editor->drawsTurned()) editor->drawTurned();
}

void KRPageView::drawRectAtScale(NSRect rect, CGFloat scale, int resolution)
{
    Ref<NSGraphicsContext> context = NSGraphicsContext::currentContext();
    if (!context || !mPage) return;
    CGContextRef port = context->graphicsPort();
    NSGraphicsContext::saveGraphicsState();
    context->setImageInterpolation(NSImageInterpolationHigh);
    CGContextSaveGState(port);
    CGContextTranslateCTM(port, mOriginOffset.x, mOriginOffset.y);
    CGContextSetInterpolationQuality(port, kCGInterpolationHigh);
    if (resolution == 0 || resolution == 1) {
        NSColor::whiteColor()->set();
        NSRectFill(rect);
    }
    KRBookView *book = bookView();
    const NSPoint total = mPage->totalElementOriginOffset();
    const NSRect pageRect = NSOffsetRect(rect, -mOriginOffset.x - total.x, -mOriginOffset.y - total.y);
    mPage->fillPageContext(port, pageRect, id(this), 0, 1.0, scale, resolution == 1 && book, resolution);
    if (book) book->drawOverlayForPageView(this);
    CGContextRestoreGState(port);
    NSGraphicsContext::restoreGraphicsState();
    if (NSUserDefaults::standardUserDefaults()->boolForKey("BookDebugMode"_ns)) drawDebugLabel();
    preloadThemeArt(scale);
}

void KRPageView::preloadThemeArt(CGFloat scale)
{
    KRBook *project = mPage ? mPage->parent() : nullptr;
    KRTemplate *theme = project ? project->bookTemplate() : nullptr;
    if (!theme) return;
    const float s = static_cast<float>(scale);
    if (!mPage->isCoverPage()) {
        if (!theme->hasPreloadedArtElementsAtScale(s)) theme->preloadArtElementsForBook(project, s);
        return;
    }
    if (!theme->hasPreloadedArtElementsAtScale(s))
        theme->preloadArtElementsForBook(project, project->pagesWithPageType(mPage->pageType()), s);
    preloadArtForPageAfterCover(theme, project);
}

// The view that would show the page after the current one, laid out in the
// editor's area, tells the scale that page will be drawn at.
void KRPageView::preloadArtForPageAfterCover(KRTemplate *theme, KRBook *project)
{
    KRBookView *book = bookView();
    KRBookController *editor = book ? book->controller() : controller();
    NSScrollView *scroll = editor ? editor->bookScrollView() : nullptr;
    NSView *area = scroll ? scroll->documentView() : nullptr;
    KRPage *next = editor ? editor->nextPage(0) : nullptr;
    KRBookView *view = next && area ? editor->bookViewForPage(next) : nullptr;
    if (!view) return;
    view->setFrame(area->frame());
    view->resizePageViews(false);
    const float s = static_cast<float>(view->drawingScale());
    if (!theme->hasPreloadedArtElementsAtScale(s)) theme->preloadArtElementsForBook(project, s);
}

void KRPageView::drawDebugLabel()
{
    NSColor::whiteColor()->set();
    NSRectFill(NSMakeRect(3, 3, 400, 20));
    Ref<NSString> background = mPage->backgroundPageDesign();
    Ref<NSString> label = background ? NSString::stringWithFormat("%@ [%@] [%@]"_ns, mPage->pageDesign(),
                                                                  mPage->pageType(), background)
                                     : NSString::stringWithFormat("%@ [%@]"_ns, mPage->pageDesign(), mPage->pageType());
    NSAttributedString::attributedStringWithString(label)->drawAtPoint(NSMakePoint(5, 5));
}

void KRPageView::flushWarningToolTips()
{
    if (mPage)
        for (const Ref<KRPageElement> &element : mPage->elements()) element->clearWarningToolTipFromView(this);
    removeAllToolTips();
}

NSRect KRPageView::focusFrame()
{
    if (!mPage || mPage->selection().empty()) return frame();
    const NSRect r = mPage->selection().back()->drawingRect(localDrawingScale());
    KRBookView *book = bookView();
    return book ? book->convertRect(r, this) : r;
}

void KRPageView::parentViewWillResize()
{
    if (!mPage) return;
    mPage->updatePageImageCacheForView(id(this), 0, 1.0, localDrawingScale(), false, 1);
    mPage->setDisplayIsChanging(true);
}

void KRPageView::parentViewDidResize()
{
    if (mPage) mPage->setDisplayIsChanging(false);
    _ensureTextEditorSizes();
}

void KRPageView::_pageContentsChanged(NSNotification *) { setNeedsDisplay(true); }

void KRPageView::_mapNeedsRedraw(NSNotification *) { display(); }

// ---- Selecting elements

void KRPageView::selectElement(KRPageElement *element, bool notify)
{
    if (!mPage || !element) return;
    mPage->addToSelection(Ref<KRPageElement>(element));
    installHUDForElement(element);
    KRBookController *editor = controller();
    if (editor && element->canCreateHole()) editor->clearSelection(false);
    if (editor) editor->selectionChanged(notify);
    setNeedsDisplayInRect(_unionRectForSelectedElements());
}

void KRPageView::deselectElement(KRPageElement *element, bool notify)
{
    if (!mPage || !element) return;
    const NSRect before = _unionRectForSelectedElements();
    Ref<KRPageElement> held(element);
    mPage->removeFromSelection(held);
    element->setPanZoomModeEnabled(false);
    KRBookController *editor = controller();
    if (editor && element->canCreateHole()) editor->clearSelection(false);
    if (editor) editor->selectionChanged(notify);
    if (KRBookView *book = bookView()) book->removeHUD();
    setNeedsDisplayInRect(before);
}

void KRPageView::deselectAllElementsAndNotify(bool notify)
{
    if (!mPage) return;
    const NSRect before = _unionRectForSelectedElements();
    const KRPage::Elements selected = mPage->selection();  // a copy: the page's list empties
    for (const Ref<KRPageElement> &element : selected) element->setPanZoomModeEnabled(false);
    mPage->clearSelection();
    if (KRBookView *book = bookView()) book->removeHUD();
    if (KRBookController *editor = controller()) {
        editor->clearSelection(false);
        editor->selectionChanged(notify);
    }
    setNeedsDisplayInRect(before);
}

void KRPageView::reselectAllElements()
{
    if (!mPage) return;
    const KRPage::Elements selected = mPage->selection();
    for (const Ref<KRPageElement> &element : selected) selectElement(element.get(), false);
    if (KRBookController *editor = controller()) {
        editor->clearSelection(false);
        editor->selectionChanged(true);
    }
    setNeedsDisplayInRect(_unionRectForSelectedElements());
}

NSPoint KRPageView::hudLocationForElement(KRPageElement *element, NSRect hudFrame) const
{
    if (!element || !mPage) return NSZeroPoint;
    const CGFloat s = localDrawingScale();
    const NSRect r = element->drawingRect(s);
    const NSPoint total = mPage->totalElementOriginOffset();
    NSPoint p{r.origin.x + r.size.width / 2 - hudFrame.size.width / 2 + mOriginOffset.x + total.x * s,
              r.origin.y + r.size.height - 2 + mOriginOffset.y + total.y * s};
    const CGFloat degrees = element->rotation();
    if (std::isfinite(degrees) && degrees > 1.1920929e-07) {
        // Turned with the element, about its centre in view points.
        const NSPoint c{r.origin.x + r.size.width / 2 + mOriginOffset.x + total.x * s,
                        r.origin.y + r.size.height / 2 + mOriginOffset.y + total.y * s};
        const CGFloat turn = degrees * M_PI / 180, cs = std::cos(turn), sn = std::sin(turn);
        p = {c.x + (p.x - c.x) * cs - (p.y - c.y) * sn, c.y + (p.x - c.x) * sn + (p.y - c.y) * cs};
    }
    const NSRect b = bounds();
    if (p.y > NSMaxY(b)) p.y = NSMaxY(b) + 3;
    return p;
}

void KRPageView::installHUDForElement(KRPageElement *element)
{
    KRBookView *book = bookView();
    if (!book || !element || !element->shouldZoom()) return;
    KRPageElement *source = element->sourceElement();
    if (source && source->isCalendarCellElement()) return;
    if (element->isBackgroundElement())
        book->installBackgroundImageHUDAtPoint(hudLocationForElement(element, book->backgroundImageControlHUDFrame()),
                                               this, element);
    else
        book->installControlHUDAtPoint(hudLocationForElement(element, book->controlHUDFrame()), element->zoom(), this,
                                       element);
}

// Views drawn into PDF pages: dataWithPDFInsideRect and the print operation's
// page drawing.
#include "platform/AppKit/NSView.h"

#include "platform/Graphics/NSGraphicsContext.h"

namespace {

struct PageDrawing {
    NSView *root;
    NSRect rect;  // in the root's coordinates
    CGAffineTransform baseToPage;
    NSRect clip;  // on the page
    CGContextRef page;
};

// Each view draws the part of the rect it shows (its dirty rect).
void drawTree(NSView *view, const PageDrawing &d) {
    if (view->isHidden()) return;
    NSRect dirty = NSIntersectionRect(view->convertRect(d.rect, d.root), view->bounds());
    if (NSIsEmptyRect(dirty)) return;
    CGContextRef page = d.page;
    CGAffineTransform toPage = CGAffineTransformConcat(view->transformToBase(), d.baseToPage);
    CGContextSaveGState(page);
    CGContextClipToRect(page, d.clip);
    CGContextConcatCTM(page, toPage);
    CGContextClipToRect(page, dirty);
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(page, toPage.d < 0));
    view->drawRect(dirty);
    CGContextRestoreGState(page);
    for (const Ref<NSView> &sub : std::vector<Ref<NSView>>(view->subviewList())) drawTree(sub.get(), d);
}

}  // namespace

void KRDrawViewIntoPage(NSView *view, NSRect rect, CGContextRef page, NSPoint origin) {
    if (!view || !page || NSIsEmptyRect(rect)) return;
    // The view's rect to the page: its lower-left corner (top-left when
    // flipped, the rect's y running down) at the origin.
    CGAffineTransform selfToPage = view->isFlipped()
                                       ? CGAffineTransformMake(1, 0, 0, -1, origin.x - rect.origin.x,
                                                               origin.y + rect.origin.y + rect.size.height)
                                       : CGAffineTransformMakeTranslation(origin.x - rect.origin.x, origin.y - rect.origin.y);
    CGAffineTransform baseToPage = CGAffineTransformConcat(CGAffineTransformInvert(view->transformToBase()), selfToPage);
    NSGraphicsContext::saveGraphicsState();
    drawTree(view, {view, rect, baseToPage, CGRectMake(origin.x, origin.y, rect.size.width, rect.size.height), page});
    NSGraphicsContext::restoreGraphicsState();
}

Ref<NSData> NSView::dataWithPDFInsideRect(NSRect rect) {
    auto data = NSMutableData::data();
    CGRect box = CGRectMake(0, 0, rect.size.width, rect.size.height);
    CGContextRef page = KRPDFContextCreateWithData(data.get(), &box, nullptr);
    if (!page) return nullptr;
    CGPDFContextBeginPage(page, nullptr);
    KRDrawViewIntoPage(this, rect, page, NSZeroPoint);
    CGPDFContextClose(page);
    CGContextRelease(page);
    return data;
}

// Warning badges and tool tips of elements being edited, and elements on the
// pasteboard and in drags.
#include "Book/Elements/KRPageElement.h"
#include "Book/Project/KRViewGeometry.h"

#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "images/KRImageIO.h"
#include "platform/AppKit/NSPasteboard.h"
#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"
#include "platform/ImageIO/ImageIO.h"

#include <algorithm>
#include <cmath>

namespace {

// The file types an image resource may have, in the order they are looked for.
constexpr const char *kImageTypes[] = {"png", "tiff", "tif", "jpg", "pdf"};

// The application bundle's image resource of the name, whichever image type it has; nil when none.
Ref<NSString> pathForImageResource(const Ref<NSString> &name) {
    for (const char *type : kImageTypes)
        if (Ref<NSString> path = NSBundle::mainBundle()->pathForResource(name, NSString::stringWithUTF8String(type)))
            return path;
    return nullptr;
}

CGImageRef loadBadge(const char *name) {
    Ref<NSString> path = pathForImageResource(NSString::stringWithUTF8String(name));
    if (!path) return nullptr;
    Ref<KRImageIO> io = KRImageIO::sharedImageIO();
    CGImageSourceRef source = io->imageSourceCreateWithURL(path, nullptr);
    if (!source) return nullptr;
    CGImageRef image = io->imageSourceCreateImage(source, 0, nullptr);
    CGImageSourceRelease(source);
    return image;
}

bool insideBookView(NSView *view) {
    static NSClass *const bookView = NSClassFromString("KRBookView"_ns);
    NSView *super = view ? view->superview() : nullptr;
    return bookView && super && super->isKindOfClass(bookView);
}

}  // namespace

CGImageRef KRPageElement::lowQualityBadge() {
    static CGImageRef const badge = loadBadge("lq");
    return badge;
}

CGImageRef KRPageElement::clippedTextBadge() {
    static CGImageRef const badge = loadBadge("redWarning");
    return badge;
}

NSSize KRPageElement::lowQualityBadgeSize() {
    CGImageRef badge = lowQualityBadge();
    return badge ? NSSize{CGFloat(CGImageGetWidth(badge)), CGFloat(CGImageGetHeight(badge))} : NSSize{0, 0};
}

Ref<NSString> KRPageElement::lowResToolTip() {
    static const Ref<NSString> text = StringUtil::localizedString("BKLowResImageTooltip"_ns);
    return text;
}

Ref<NSString> KRPageElement::textWarningToolTip() {
    static const Ref<NSString> text = StringUtil::localizedString("BKTextWarningTooltip"_ns);
    return text;
}

void KRPageElement::setWarningToolTipRect(NSRect rect, NSView *view, const Ref<NSString> &warning) {
    if (!insideBookView(view)) return;
    if (mWarningToolTipTag != 0) view->removeToolTip(mWarningToolTipTag);
    mWarningToolTipTag = PreferenceKeys::flagWithKey("ToolTipsEnabled"_ns, true)
                             ? view->addToolTipRect(rect, warning, nullptr)
                             : 0;
}

void KRPageElement::clearWarningToolTipFromView(NSView *view) {
    if (mWarningToolTipTag == 0 || !insideBookView(view)) return;
    view->removeToolTip(mWarningToolTipTag);
    mWarningToolTipTag = 0;
}

void KRPageElement::fillPasteboard(NSPasteboard *pasteboard) const {
    if (!pasteboard) return;
    auto dict = NSMutableDictionary::dictionary();
    encodeWithDictionary(dict);
    auto list = NSMutableArray::array();
    list->addObject(dict);
    pasteboard->declareTypes(NSArray::arrayWithObject(Ref<NSString>(NSStringPboardType)), nullptr);
    pasteboard->setPropertyList(list, Ref<NSString>(NSStringPboardType));
}

Ref<NSImage> KRPageElement::draggingImage(NSSize size) {
    Ref<NSImage> image = NSImage::imageWithSize(size);
    const NSRect own = drawingRect(1);
    if (!image || !(own.size.width > 0)) return image;
    image->lockFocus();
    Ref<NSGraphicsContext> current = NSGraphicsContext::currentContext();
    if (CGContextRef c = current ? current->graphicsPort() : nullptr) {
        // The opacity holds for every kind, also those whose fill takes no alpha.
        CGContextSaveGState(c);
        CGContextSetAlpha(c, 0.75f);
        fillElementContext(c, 0.75f, size.width / own.size.width, 0);
        CGContextRestoreGState(c);
    }
    image->unlockFocus();
    return image;
}

NSPoint KRPageElement::badgePointFromCGPoint(NSPoint point, CGContextRef context, NSView *view) const {
    NSPoint p = CGPointApplyAffineTransform(point, CGContextGetCTM(context));
    return view ? view->convertPoint(p, nullptr) : p;
}

NSRect KRPageElement::rectFromCGRect(NSRect rect, CGContextRef context, NSView *view) const {
    const CGAffineTransform t = CGContextGetCTM(context);
    const NSPoint a = CGPointApplyAffineTransform(rect.origin, t);
    const NSPoint b = CGPointApplyAffineTransform(
        NSPoint{rect.origin.x + rect.size.width, rect.origin.y + rect.size.height}, t);
    NSRect r = {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::fabs(b.x - a.x), std::fabs(b.y - a.y)}};
    return view ? view->convertRect(r, nullptr) : r;
}

NSRect KRPageElement::badgeRectForRect(NSRect rect, CGContextRef context, NSView *view, CGFloat scale) {
    const NSSize size = lowQualityBadgeSize();
    auto *geometry = dynamic_cast<KRPageViewGeometry *>(view);
    const NSPoint offset = geometry ? geometry->originOffset() : NSPoint{0, 0};
    NSRect a = NSInsetRect({{rect.origin.x - offset.x, rect.origin.y - offset.y}, rect.size}, 8, 8);
    const NSRect area = {{a.origin.x + offset.x, a.origin.y + offset.y}, a.size};
    auto corner = [&](bool right, bool top) -> NSRect {
        return {{right ? area.origin.x + area.size.width - size.width : area.origin.x,
                 top ? area.origin.y + area.size.height - size.height : area.origin.y},
                size};
    };
    if (!insideBookView(view) || !mParent) return corner(true, true);
    KRPageElement *self = this, *cell = sourceElement();
    if (cell && !cell->isCalendarCellElement()) cell = nullptr;
    struct Corner {
        bool right, top;
    };
    constexpr Corner kOrder[] = {{true, true}, {false, true}, {false, false}, {true, false}};
    for (const Corner &k : kOrder) {
        // A probe square 3 and 13 units in from the corner.
        const CGFloat x0 = k.right ? a.origin.x + a.size.width - 3 : a.origin.x + 3;
        const CGFloat x1 = k.right ? a.origin.x + a.size.width - 13 : a.origin.x + 13;
        const CGFloat y0 = k.top ? a.origin.y + a.size.height - 3 : a.origin.y + 3;
        const CGFloat y1 = k.top ? a.origin.y + a.size.height - 13 : a.origin.y + 13;
        const NSPoint probes[] = {{x0, y0}, {x1, y0}, {x0, y1}, {x1, y1}};
        KRPageElement *first = nullptr;
        bool same = true;
        for (size_t i = 0; i < 4 && same; ++i) {
            KRPageElement *hit = mParent->elementAtPoint(badgePointFromCGPoint(probes[i], context, view), scale, true);
            if (i == 0) first = hit;
            same = hit == first;
        }
        if (same && first && (first == self || first == cell)) return corner(k.right, k.top);
    }
    const NSPoint centre = KRFloorPoint({area.origin.x + area.size.width / 2, area.origin.y + area.size.height / 2});
    const NSSize half = KRFloorSize({size.width / 2, size.height / 2});
    return {{centre.x - half.width, centre.y - half.height}, size};
}

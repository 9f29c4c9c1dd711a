#include "Location/KRMapElementTitle.h"

#include "Location/BookMapText.h"

#include <cmath>

KR_DEFINE_CLASS(KRMapElementTitle, NSObject)
KR_METHODS(KRMapElementTitle) {}

namespace {

constexpr CGFloat kMediumBookFactor = 0.7f;

bool isMediumBookCode(int32_t code) { return code == 8 || code == 14; }

// The title box's outline: rounded by the radius, else cut at the corners by the chisel, else plain.
CGMutablePathRef boxOutline(NSRect box, CGFloat radius, CGFloat chisel) {
    CGMutablePathRef path = CGPathCreateMutable();
    const CGFloat l = box.origin.x, b = box.origin.y, r = l + box.size.width, t = b + box.size.height;
    if (radius > 0) {
        CGPathMoveToPoint(path, nullptr, l + radius, b);
        CGPathAddArcToPoint(path, nullptr, r, b, r, t, radius);
        CGPathAddArcToPoint(path, nullptr, r, t, l, t, radius);
        CGPathAddArcToPoint(path, nullptr, l, t, l, b, radius);
        CGPathAddArcToPoint(path, nullptr, l, b, r, b, radius);
    } else if (chisel > 0) {
        const CGPoint corners[] = {{l + chisel, b}, {r - chisel, b}, {r, b + chisel}, {r, t - chisel},
                                   {r - chisel, t}, {l + chisel, t}, {l, t - chisel}, {l, b + chisel}};
        CGPathAddLines(path, nullptr, corners, 8);
    } else {
        CGPathAddRect(path, nullptr, box);
    }
    CGPathCloseSubpath(path);
    return path;
}

}  // namespace

KRMapElementTitle::~KRMapElementTitle() { CGPathRelease(mDrawPath); }

void KRMapElementTitle::setFont(const Ref<NSFont> &font) {
    mFont = font;
    CGPathRelease(mDrawPath);
    mDrawPath = nullptr;
}

void KRMapElementTitle::setTitleString(const Ref<NSString> &title) {
    mTitleString = title;
    CGPathRelease(mDrawPath);
    mDrawPath = nullptr;
}

void KRMapElementTitle::chooseFont(BookMapElement *element, BookMapStyle *style) {
    BookMapPage *page = element->parent();
    BookMapTemplate *theme = page ? page->bookTemplate() : nullptr;
    mIsMediumBook = theme && isMediumBookCode(theme->productTypeCode());
    mFont = BookMapFontForStyle(style, page, "HoeflerText-Black", 24, mIsMediumBook ? 0.8f : 1);
}

void KRMapElementTitle::_determinePositionForTitleInElement(BookMapElement *element, NSPoint inset) {
    const NSRect r = element->drawingRect(1);
    const CGFloat x = r.origin.x, y = r.origin.y, W = r.size.width, H = r.size.height, dx = inset.x, dy = inset.y;
    const struct {
        NSPoint at;
        int32_t corner;
    } points[] = {
        {{x + dx + W / 2, y + dy}, 1},         {{x + dx + W / 4, y + dy}, 1},
        {{x + W - dx - W / 2, y + dy}, 2},     {{x + W - dx - W / 4, y + dy}, 2},
        {{x + dx + W / 2, y + H - dy}, 3},     {{x + dx + W / 4, y + H - dy}, 3},
        {{x + W - dx - W / 2, y + H - dy}, 4}, {{x + W - dx - W / 4, y + H - dy}, 4},
    };
    BookMapPage *page = element->parent();
    mTitlePosition = 1;
    for (const auto &p : points) {
        NSObject *found = page ? page->elementAtPoint(p.at, 1, false) : nullptr;
        if (!found || dynamic_cast<BookMapElement *>(found) == element) {
            mTitlePosition = p.corner;
            return;
        }
    }
}

NSPoint KRMapElementTitle::originFor(BookMapElement *element, NSRect bounds, NSPoint inset, CGFloat c, CGFloat p) {
    const CGFloat w = bounds.size.width, h = bounds.size.height;
    if (mTitlePosition == 0) {
        Ref<NSString> alignment = element->titleAlignment();
        if (alignment && alignment->isEqualToString("Right"_ns))
            mTitlePosition = 2;
        else if (alignment && alignment->isEqualToString("Left"_ns))
            mTitlePosition = 1;
        else
            _determinePositionForTitleInElement(element, NSMakePoint(w / 2 + inset.x, h / 2 + inset.y));
    }
    CGFloat ix = inset.x;
    const CGFloat iy = inset.y;
    const bool leftCorner = mTitlePosition == 1 || mTitlePosition == 3;
    if (BookMapPage *page = element->parent(); page && !element->isPageMap())
        if (leftCorner ? page->pageLaysToRight() : page->pageLaysToLeft()) ix *= 2;
    const NSRect map = element->drawingRect(1);
    const CGFloat W = map.size.width, H = map.size.height;
    switch (mTitlePosition) {
    case 2: return c > 0 ? NSMakePoint(W - ix - w, iy + p) : NSMakePoint(W - ix - w - c, iy);
    case 3: return c > 0 ? NSMakePoint(ix - c, H - iy - h - p) : NSMakePoint(ix, H - iy - h);
    case 4: return c > 0 ? NSMakePoint(W - ix - w - 2 * c, H - iy - h - 2 * p) : NSMakePoint(W - ix - w - c, H - iy - h - p);
    default: return c > 0 ? NSMakePoint(ix + c, iy + p) : NSMakePoint(ix, iy);
    }
}

void KRMapElementTitle::drawBanner(CGContextRef context, BookMapElement *element, BookMapStyle *style, NSRect box) const {
    Ref<NSString> name = element->titleBannerImage();
    BookMapTemplate *theme = element->parent() ? element->parent()->bookTemplate() : nullptr;
    Ref<NSImage> image = name && theme ? theme->imageResourceNamed(name, NSZeroSize, false) : nullptr;
    CGImageRef picture = image ? image->cgImage() : nullptr;
    if (!picture) return;
    const NSSize size = element->titleBannerImageSize();
    const CGFloat radius = element->titleRadius(), outer = style ? style->outerStrokeWidth() : 0;
    CGContextDrawImage(context, CGRectMake(box.origin.x + radius, NSMaxY(box) + outer, size.width, size.height), picture);
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, NSMaxX(box) - radius, box.origin.y - outer);
    CGContextRotateCTM(context, float(M_PI));
    CGContextDrawImage(context, CGRectMake(0, 0, size.width, size.height), picture);
    CGContextRestoreGState(context);
}

void KRMapElementTitle::drawBox(CGContextRef context, BookMapElement *element, BookMapStyle *style, NSRect box,
                                CGFloat c, CGFloat p) const {
    if (!style) return;
    CGMutablePathRef outline = boxOutline(box, element->titleRadius(), element->titleChisel());
    style->drawPath(outline, CGRectZero, context, element, true, 1, box.origin, true, false);
    CGPathRelease(outline);
    Ref<NSColor> background = style->textBackgroundColor(), edge = style->textBackgroundStrokeColor();
    const NSRect plain = NSMakeRect(-c, -p, box.size.width, box.size.height);
    CGContextSetLineWidth(context, style->textBackgroundStrokeWidth());
    if (background) BookMapSetFillColor(context, background.get());
    if (edge) BookMapSetStrokeColor(context, edge.get());
    if (background && edge) {
        CGContextFillRect(context, box);
        CGContextStrokeRect(context, box);
    } else if (background) {
        CGContextFillRect(context, plain);
    } else if (edge) {
        CGContextStrokeRect(context, plain);
    }
}

void KRMapElementTitle::drawInContext(CGContextRef context, BookMapElement *element, BookMapStyle *style,
                                      CGFloat scale, int32_t resolution) {
    (void)resolution;
    Ref<NSString> title = element->title();
    if (!title || title->length() == 0) return;
    if (!mFont) chooseFont(element, style);
    if (!mDrawPath && mTitleString && mTitleString->length() > 0)
        mDrawPath = BookMapCreateTextOutline(mTitleString, mFont.get(), element->drawingRect(1).size.width);
    if (!mDrawPath) return;
    const CGRect bounds = BookMapOutlineBounds(mDrawPath);
    const CGFloat factor = mIsMediumBook ? kMediumBookFactor : 1;
    const NSPoint given = element->titleInset();
    const NSPoint inset{(given.x != 0 ? given.x : 25) * factor, (given.y != 0 ? given.y : 25) * factor};
    const CGFloat p = (style ? style->textBackgroundPadding() : 0) * factor;
    const CGFloat c = p + element->titleChisel() * factor;
    const NSPoint origin = originFor(element, bounds, inset, c, p);
    CGContextSaveGState(context);
    CGContextScaleCTM(context, scale, scale);
    CGContextTranslateCTM(context, origin.x, origin.y);
    CGContextTranslateCTM(context, -bounds.origin.x, -bounds.origin.y);
    const NSRect box = NSMakeRect(bounds.origin.x - c, bounds.origin.y - p, bounds.size.width + 2 * c,
                                  bounds.size.height + 2 * p);
    drawBanner(context, element, style, box);
    drawBox(context, element, style, box, c, p);
    if (!style) {
        const Ref<NSColor> white = NSColor::colorWithDeviceRed(1, 1, 1, 1), grey = NSColor::colorWithDeviceRed(0.2f, 0.2f, 0.2f, 1);
        BookMapPaintText(context, mDrawPath, grey.get(), white.get(), 3 * scale, 3 * scale);
    } else {
        const CGFloat width = style->textStrokeWidth() != 0 ? style->textStrokeWidth() : 1;
        BookMapPaintText(context, mDrawPath, style->textColor().get(), style->textStrokeColor().get(),
                         2 * scale * width, scale * width);
    }
    CGContextRestoreGState(context);
}

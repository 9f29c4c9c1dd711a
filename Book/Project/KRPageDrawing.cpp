// A page drawing itself into a graphics context for every kind of output:
// its background (background page, colours, mirroring), its elements in
// order with their rotation, shadow and blend mode, its guides, selection
// and page numbers. What each element draws is the element's own.
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Project/KRViewGeometry.h"
#include "Book/Theme/KRTemplate.h"

#include "platform/AppKit/NSView.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include "platform/Graphics/CoreGraphics.h"

#include <algorithm>
#include <cmath>

namespace {
enum { kThumbnail = 0, kEditing = 1, kProduction = 2, kPrinting = 3, kSlideshow = 4, kVectorOverlay = 5 };

// The widths elements are centred in on a flap page.
constexpr CGFloat kFlapWidth = 342, kExtraLargeFlapWidth = 404;
// Crop marks: their distance from the content and their length, in points.
constexpr CGFloat kCropMarkGap = 5, kCropMarkLength = 15;

// Slideshow scenes draw the background beyond the page by the theme's overdraw.
NSSize overdrawOf(const KRBook *book) {
    KRTemplate *theme = book ? book->bookTemplate() : nullptr;
    NSSize od = theme ? theme->animatedBackgroundOverdraw() : NSSize{0, 0};
    return std::isfinite(od.width) && std::isfinite(od.height) ? od : NSSize{0, 0};
}

void fillWith(CGContextRef c, const Ref<NSColor> &color, NSRect r) {
    if (color)
        CGContextSetRGBFillColor(c, color->redComponent(), color->greenComponent(), color->blueComponent(),
                                 color->alphaComponent());
    else
        CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextFillRect(c, r);
}

// The context moved by the offset at the scale (an unscaled offset at scale 0).
void translateScaled(CGContextRef c, NSPoint offset, CGFloat scale) {
    CGFloat s = scale == 0 ? 1 : scale;
    CGContextTranslateCTM(c, offset.x * s, offset.y * s);
}
}  // namespace

NSPoint KRPage::elementFlapTranslation() const {
    if (!isFlapPage()) return {0, 0};
    NSRect bb = boundingBoxOfElements(mElements);
    bool extraLarge = mParent && mParent->productTypeCode() == 15;
    CGFloat flap = extraLarge ? kExtraLargeFlapWidth : kFlapWidth;
    CGFloat height = mParent ? mParent->bookSize().height : 0;
    return {(flap - bb.size.width) / 2 - bb.origin.x, (height - bb.size.height) / 2 - bb.origin.y};
}

NSPoint KRPage::totalElementOriginOffset() const {
    NSPoint flap = elementFlapTranslation();
    return {mElementOriginOffset.x + flap.x, mElementOriginOffset.y + flap.y};
}

void KRPage::fillPageContext(CGContextRef context, NSRect rect, const id &view, CGFloat bleed, CGFloat alpha,
                             CGFloat scale, bool drawSelection, int resolution) {
    if (!context) return;
    bool liveResize = NSUserDefaults::standardUserDefaults()->boolForKey("BookLiveResizeEnabled"_ns);
    if (!liveResize && mDisplayIsChanging && resolution == kEditing)
        return drawPageImageCache(context, view, bleed, alpha, scale);
    _drawInContext(context, rect, view, bleed, alpha, scale, drawSelection, resolution);
}

void KRPage::_clearPageImageCache() {
    if (mPageImageCache) CGLayerRelease(mPageImageCache);
    mPageImageCache = nullptr;
}

void KRPage::updatePageImageCacheForView(const id &view, CGFloat bleed, CGFloat alpha, CGFloat scale, bool,
                                         int resolution) {
    auto *v = dynamic_cast<NSView *>(view.get());
    NSRect f = v ? v->frame() : NSZeroRect;
    if (f.size.width == 0 || f.size.height == 0) return;
    _clearPageImageCache();
    auto current = NSGraphicsContext::currentContext();
    CGContextRef port = current ? current->graphicsPort() : nullptr;
    if (current) {
        current->saveContextGraphicsState();
        current->setImageInterpolation(NSImageInterpolationLow);
    }
    if (port) {
        CGContextSaveGState(port);
        CGContextSetInterpolationQuality(port, kCGInterpolationLow);
    }
    mPageImageCache = port ? CGLayerCreateWithContext(port, CGSizeMake(f.size.width + 2 * bleed, f.size.height + 2 * bleed),
                                                      nullptr)
                           : nullptr;
    if (CGContextRef layer = mPageImageCache ? CGLayerGetContext(mPageImageCache) : nullptr) {
        CGContextClearRect(layer, CGRectMake(0, 0, f.size.width, f.size.height));
        auto *geometry = dynamic_cast<KRPageViewGeometry *>(view.get());
        NSPoint origin = geometry ? geometry->originOffset() : NSPoint{0, 0};
        CGContextTranslateCTM(layer, origin.x, origin.y);
        _drawInContext(layer, {{-origin.x, -origin.y}, f.size}, view, bleed, alpha, scale, false, resolution);
    }
    if (port) CGContextRestoreGState(port);
    if (current) current->restoreContextGraphicsState();
}

namespace {
// The clip of the product view a page view sits in, at the scale; none without one.
void clipToBookView(CGContextRef c, const id &view, CGFloat s) {
    auto *v = dynamic_cast<NSView *>(view.get());
    auto *book = v ? dynamic_cast<KRBookViewGeometry *>(v->superview()) : nullptr;
    if (!book) return;
    NSRect clip = book->clipRect();
    if (CGRectIsNull(clip)) return;
    CGContextClipToRect(c, CGRectMake(clip.origin.x * s, clip.origin.y * s, clip.size.width * s, clip.size.height * s));
}
}  // namespace

void KRPage::drawPageImageCache(CGContextRef c, const id &view, CGFloat bleed, CGFloat alpha, CGFloat s) {
    if (!mPageImageCache) updatePageImageCacheForView(view, bleed, alpha, s, false, kEditing);
    auto *v = dynamic_cast<NSView *>(view.get());
    if (!mPageImageCache || !v) return;
    NSRect f = v->frame();
    CGContextSaveGState(c);
    clipToBookView(c, view, s);
    CGContextDrawLayerInRect(c, CGRectMake(0, 0, f.size.width, f.size.height), mPageImageCache);
    CGContextRestoreGState(c);
}

void KRPage::drawBackground(CGContextRef c, NSRect rect, NSRect area, const id &view, CGFloat bleed, CGFloat alpha,
                            CGFloat scale, int resolution) {
    CGContextSaveGState(c);
    CGFloat cx = NSMidX(rect), cy = NSMidY(rect);
    CGContextTranslateCTM(c, cx, cy);
    CGContextScaleCTM(c, mMirrorBackgroundHorizontal ? -1 : 1, mMirrorBackgroundVertical ? -1 : 1);
    CGContextTranslateCTM(c, -cx, -cy);
    if (mBackgroundPageDesignTag && !mBackgroundPage) _initializeBackgroundPage();
    fillWith(c, mBackgroundColor, area);
    int operation = CGContextGetCompositeOperation(c);
    if (mBackgroundBlendMode != -1) CGContextSetCompositeOperation(c, mBackgroundBlendMode);
    if (mBackgroundPage) {
        if (mBackgroundPage->pageSize().width != pageSize().width) mBackgroundPage->setPageSize(pageSize());
        mBackgroundPage->setSuppressedElementsTag(mElementSuppressionTag);
        mBackgroundPage->fillPageContext(c, rect, view, bleed, alpha, scale, false, resolution);
    } else if (mBackgroundImageName) {
        drawBackgroundImage(c, area, resolution == kThumbnail || resolution == kEditing);
    }
    CGContextSetCompositeOperation(c, operation);
    if (mBackgroundTextureColor) {
        if (mBackgroundTextureColorBlendMode != -1) CGContextSetCompositeOperation(c, mBackgroundTextureColorBlendMode);
        fillWith(c, mBackgroundTextureColor, area);
        CGContextSetCompositeOperation(c, operation);
    }
    CGContextRestoreGState(c);
}

void KRPage::drawBackgroundImage(CGContextRef c, NSRect area, bool lowRes) {
    KRTemplate *theme = mParent ? mParent->bookTemplate() : nullptr;
    CGImageRef image = theme ? theme->backgroundImageResourceForPage(this, area.size, lowRes) : nullptr;
    if (!image) return;
    CGContextSaveGState(c);
    CGContextSetAlpha(c, mBackgroundImageAlpha);
    CGContextDrawImage(c, area, image);
    CGContextRestoreGState(c);
    CGImageRelease(image);
}

// Lines from the page's centre towards its own position and the next page's.
void KRPage::drawPagePositionPaths(CGContextRef c, NSRect rect, CGFloat s) {
    KRTemplate *theme = mParent ? mParent->bookTemplate() : nullptr;
    if (!theme || !theme->animatePagePositionPaths()) return;
    const int index = static_cast<int>(mParent->indexOfPage(this));
    const NSPoint p0 = theme->positionForPageIndex(index), p1 = theme->positionForPageIndex(index + 1);
    const NSPoint centre{NSMidX(rect), NSMidY(rect)};
    const CGFloat w = rect.size.width, h = rect.size.height;
    Ref<NSColor> color = theme->pagePositionPathColor();
    CGContextSaveGState(c);
    if (color)
        CGContextSetRGBStrokeColor(c, color->redComponent(), color->greenComponent(), color->blueComponent(),
                                   color->alphaComponent());
    CGContextSetLineWidth(c, theme->pagePositionPathWidth() * s);
    CGContextBeginPath(c);
    CGContextMoveToPoint(c, centre.x, centre.y);
    CGContextAddLineToPoint(c, w / 2 - p0.x, h / 2 - p0.y);
    CGContextMoveToPoint(c, centre.x, centre.y);
    CGContextAddLineToPoint(c, w / 2 + p1.x, h / 2 + p1.y);
    CGContextStrokePath(c);
    CGContextRestoreGState(c);
}

void KRPage::_drawInContext(CGContextRef c, NSRect rect, const id &view, CGFloat bleed, CGFloat alpha, CGFloat s,
                            bool drawSelection, int k) {
    NSSize page = pageSize();
    CGFloat ba = mParent ? mParent->bleedAllowance() : 0;
    mLeftCropExtent = s * page.width;
    mRightCropExtent = 0;
    mTopCropExtent = 0;
    mBottomCropExtent = s * page.height;
    NSRect area = bleed == 0 ? NSRect{{-s * ba, -s * ba}, {s * (page.width + 2 * ba), s * (page.height + 2 * ba)}}
                             : NSRect{{0, 0}, {s * (page.width + 2 * bleed), s * (page.height + 2 * bleed)}};
    const NSSize od = overdrawOf(mParent.get());
    if (k == kSlideshow) {
        area.size.width += s * od.width;
        area.size.height += s * od.height;
    }
    CGContextSaveGState(c);
    clipToBookView(c, view, s);
    if (k != kVectorOverlay && !mBackgroundDrawingDisabled) drawBackground(c, rect, area, view, bleed, alpha, s, k);
    if (k == kSlideshow) {
        rect.origin.x += s * od.width / 2;
        rect.origin.y += s * od.height / 2;
    }
    drawPagePositionPaths(c, rect, s);
    CGContextSaveGState(c);
    translateScaled(c, elementFlapTranslation(), s);
    if (k == kVectorOverlay) {
        drawElements(vectorElements(), c, rect, view, bleed, alpha, s, drawSelection, k, false);
    } else if (k == kSlideshow) {
        drawElements(nonAnimatedElements(), c, rect, view, bleed, alpha, s, drawSelection, k, false);
    } else {
        bool onScreen = k == kThumbnail || k == kEditing;
        CGContextSaveGState(c);
        if (onScreen) translateScaled(c, mElementOriginOffset, s);
        Elements elements = mElements, guides = mGuideElements;
        drawElements(elements, c, rect, view, bleed, alpha, s, drawSelection, k, false);
        drawElements(guides, c, rect, view, bleed, alpha, s, drawSelection, k, false);
        CGContextRestoreGState(c);
    }
    if (drawSelection) {
        CGContextSaveGState(c);
        translateScaled(c, mElementOriginOffset, s);
        drawSelectionInContext(c, s, true);
        CGContextRestoreGState(c);
    }
    CGContextRestoreGState(c);
    drawPageNumbers(c, rect, view, bleed, alpha, s, drawSelection, k);
    CGContextRestoreGState(c);
    if (mParent && mParent->cropMarksEnabled() && k != kThumbnail && k != kVectorOverlay)
        _drawCropMarksInContext(c, s);
}

void KRPage::_drawCropMarksInContext(CGContextRef c, CGFloat s) {
    const CGFloat gap = kCropMarkGap * s, length = kCropMarkLength * s;
    CGContextSetRGBStrokeColor(c, 0.5f, 0.5f, 0.5f, 1);
    CGContextBeginPath(c);
    int operation = CGContextGetCompositeOperation(c);
    CGContextSetCompositeOperation(c, kKRCompositeDifference);
    auto line = [c](CGFloat x0, CGFloat y0, CGFloat x1, CGFloat y1) {
        CGContextMoveToPoint(c, x0, y0);
        CGContextAddLineToPoint(c, x1, y1);
    };
    for (const auto &e : mElements) {
        auto *group = dynamic_cast<KRGroupElement *>(e.get());
        if (!group || group->shouldSupressDrawing()) continue;
        NSRect r = group->cropRect(s);
        for (CGFloat y : {r.origin.y, NSMaxY(r)}) {
            line(mLeftCropExtent - gap, y, mLeftCropExtent - gap - length, y);
            line(mRightCropExtent + gap, y, mRightCropExtent + gap + length, y);
        }
        for (CGFloat x : {r.origin.x, NSMaxX(r)}) {
            line(x, mBottomCropExtent - gap, x, mBottomCropExtent - gap - length);
            line(x, mTopCropExtent + gap, x, mTopCropExtent + gap + length);
        }
        CGContextStrokePath(c);
    }
    CGContextSetCompositeOperation(c, operation);
}

void KRPage::drawPageNumbers(CGContextRef c, NSRect &rect, const id &view, CGFloat bleed, CGFloat alpha, CGFloat s,
                             bool drawSelection, int k) {
    if (!mParent || !mParent->printsPageNumbers() || isScrapAreaPage() || isInsideCoverPage() || isCoverPage())
        return;
    CGFloat margin = mBindingMargin;
    mBindingMargin = 0;
    Elements numbers = mPageNumberElements;
    drawElements(numbers, c, rect, view, bleed, alpha, s, drawSelection, k, pageLaysToLeft());
    mBindingMargin = margin;
}

void KRPage::drawElements(const Elements &elements, CGContextRef c, NSRect &rect, const id &view, CGFloat bleed,
                          CGFloat alpha, CGFloat s, bool drawSelection, int k, bool flipX) {
    CGContextSetRGBFillColor(c, 1, 1, 1, 1);
    CGContextSetRGBStrokeColor(c, 0, 0, 0, 1);
    for (const auto &e : elements) {
        auto name = e->elementName();
        if (mElementSuppressionTag && mElementSuppressionTag->length() > 0 && name &&
            name->hasPrefix(mElementSuppressionTag))
            continue;
        e->setShouldFlipX(flipX);
        NSRect frame = e->drawingRect(s);
        NSRect crop = e->cropRect(s);
        if (!NSEqualRects(crop, NSZeroRect)) {
            mLeftCropExtent = std::min(mLeftCropExtent, crop.origin.x);
            mRightCropExtent = std::max(mRightCropExtent, NSMaxX(crop));
            mBottomCropExtent = std::min(mBottomCropExtent, crop.origin.y);
            mTopCropExtent = std::max(mTopCropExtent, NSMaxY(crop));
        }
        if (k == kSlideshow) {
            const NSSize od = overdrawOf(mParent.get());
            frame.origin.x += s * od.width / 2;
            frame.origin.y += s * od.height / 2;
        }
        if (!e->intersectsRect(rect, s) && k != kProduction && k != kVectorOverlay) continue;
        rect = NSUnionRect(rect, frame);
        drawElement(*e, c, frame, bleed * s, view, alpha, s, drawSelection, k);
    }
}

void KRPage::drawElement(KRPageElement &e, CGContextRef c, NSRect f, CGFloat bleed, const id &view, CGFloat alpha,
                         CGFloat s, bool drawSelection, int k) {
    CGFloat theta = e.rotationInRadians();
    NSPoint centre{f.origin.x + bleed + f.size.width / 2, f.origin.y + bleed + f.size.height / 2};
    NSPoint corner{-f.size.width / 2, -f.size.height / 2};
    if (drawSelection && e.isSelected() && e.drawSelectionBehindElement()) {
        CGContextSaveGState(c);
        CGContextTranslateCTM(c, centre.x, centre.y);
        CGContextRotateCTM(c, theta);
        e.drawSelectionInContext(c, corner, s);
        CGContextRestoreGState(c);
    }
    bool shadow = e.hasDropShadow();
    bool flatShadow = shadow && (e.isArtElement() || !e.dropShadowIsWarped());
    if (shadow && !flatShadow) {
        // The warped shape is drawn far off the page; only its shadow falls on it.
        CGContextSaveGState(c);
        CGContextTranslateCTM(c, centre.x + e.shadowOffset().x - 100000, centre.y + e.shadowOffset().y);
        CGContextRotateCTM(c, theta);
        e.enableShadowInContext(c, s, 100000);
        e.drawShadowInContext(c, corner, s);
        e.disableShadowInContext(c);
        CGContextRestoreGState(c);
    }
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, centre.x, centre.y);
    CGContextRotateCTM(c, theta);
    if (flatShadow) e.enableShadowInContext(c, s, 0);
    int operation = CGContextGetCompositeOperation(c);
    if (e.blendMode() != -1) CGContextSetCompositeOperation(c, e.blendMode());
    e.fillPageContext(c, view, corner, alpha, s, drawSelection, k);
    if (flatShadow) e.disableShadowInContext(c);
    CGContextSetCompositeOperation(c, operation);
    CGContextRestoreGState(c);
}

void KRPage::drawSelectionInContext(CGContextRef c, CGFloat s, bool aboveElements) {
    Elements selected = mSelectedElements;
    for (const auto &e : selected) {
        if (e->drawSelectionBehindElement() == aboveElements) continue;
        NSRect f = e->drawingRect(s);
        CGContextSaveGState(c);
        CGContextTranslateCTM(c, NSMidX(f), NSMidY(f));
        CGContextRotateCTM(c, e->rotationInRadians());
        e->drawSelectionInContext(c, {-f.size.width / 2, -f.size.height / 2}, s);
        CGContextRestoreGState(c);
    }
}

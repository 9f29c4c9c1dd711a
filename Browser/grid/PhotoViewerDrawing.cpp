// PhotoViewer cell drawing: thumbnail data into images, the rendering of one
// cell (shadow, rotated thumbnail, frame) that the render cache keeps, and
// the upright image draw of the flipped grid.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Album/KeywordMgr.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "Browser/grid/ShadowCache.h"
#include "images/KRColorProfiles.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"

#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr float kNoAngle = 1.1920929e-7f;
constexpr float kDegreesToRadians = 0.01745329f;

// The decoded thumbnail of a cell for the draw type, with the data it may
// refer to kept alive until the drawing is done.
struct CellThumbnail {
    CGImageRef image = nullptr;
    KRDataBlock fetched;
    ~CellThumbnail() { CGImageRelease(image); }
};

void loadThumbnail(CellThumbnail &out, KRPhotoInfo *photo, int drawType, const void *data, int32_t size,
                   ThumbnailManager *manager) {
    if (drawType != 2 && drawType != 3) return;  // the photo's own files are not decoded here
    if (!data && size == 0 && manager && photo) {
        int32_t fetchedSize = 0;
        out.fetched = manager->thumbnailDataForPhoto2(photo, drawType, &fetchedSize, false);
        if (out.fetched && fetchedSize > 0 && size_t(fetchedSize) <= out.fetched->size()) {
            data = out.fetched->data();
            size = fetchedSize;
        }
    }
    if (!data || size <= 0) return;
    out.image = KRCreateImageFromThumbnailData(data, size_t(size), drawType == 3 ? -1 : 64);
}

}  // namespace

void PhotoViewerFreeBitmapData(void *, const void *data, size_t) { std::free(const_cast<void *>(data)); }

void KRDrawImageFlipped(CGContextRef context, CGRect rect, CGImageRef image) {
    if (!context || !image) return;
    CGContextSaveGState(context);
    CGContextScaleCTM(context, 1, -1);
    CGContextTranslateCTM(context, rect.origin.x, -rect.origin.y - rect.size.height);
    CGContextDrawImage(context, CGRectMake(0, 0, rect.size.width, rect.size.height), image);
    CGContextRestoreGState(context);
}

CGImageRef KRCreateImageFromThumbnailData(const void *bytes, size_t size, int pixelCount) {
    if (!bytes || size == 0) return nullptr;
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, bytes, size, nullptr);
    CGImageRef image = nullptr;
    if (pixelCount == -1) {
        image = CGImageCreateWithJPEGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault);
        if (image && KRColorSpaceGetName(CGImageGetColorSpace(image)) == kCGColorSpaceGenericRGB) {
            CGImageRef camera = CGImageCreateCopyWithColorSpace(image, KRColorProfiles::cameraRGBColorSpace());
            if (camera) {
                CGImageRelease(image);
                image = camera;
            }
        }
    } else if (pixelCount > 0 && pixelCount <= 0x7fff) {
        CGColorSpaceRef rgb = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
        const size_t side = size_t(pixelCount);
        // CGImageCreate refuses data shorter than the square.
        image = CGImageCreate(side, side, 8, 32, 4 * side, rgb, kCGImageAlphaNoneSkipFirst, provider, nullptr, true,
                              kCGRenderingIntentDefault);
        CGColorSpaceRelease(rgb);
    }
    CGDataProviderRelease(provider);
    return image;
}

CGImageRef KRRenderCellImage(KRPhotoInfo *photo, bool selected, uint32_t stackKey, NSRect imageRect, int drawType,
                             const void *data, int32_t size, ThumbnailManager *manager, bool drawFrame,
                             bool drawShadow, int interpolation, PhotoViewer *view) {
    if (!view) return nullptr;
    CellThumbnail thumb;
    loadThumbnail(thumb, photo, drawType, data, size, manager);
    if (!thumb.image) return nullptr;
    const float fw = std::trunc(float(imageRect.size.width)), fh = std::trunc(float(imageRect.size.height));
    if (!(fw > 0 && fh > 0) || fw > 0x7fff || fh > 0x7fff) return nullptr;
    const size_t bw = size_t(fw) + 10, bh = size_t(fh) + 10, rowBytes = 4 * bw;
    void *pixels = std::calloc(bh, rowBytes);
    if (!pixels) return nullptr;
    CGColorSpaceRef display = KRColorProfiles::currentMonitorColorSpace();
    CGContextRef ctx = CGBitmapContextCreate(pixels, bw, bh, 8, rowBytes, display, kCGImageAlphaPremultipliedFirst);
    if (!ctx) {
        std::free(pixels);
        return nullptr;
    }
    CGContextSetInterpolationQuality(ctx, CGInterpolationQuality(interpolation));
    float w = fw, h = fh;
    if (drawShadow && !selected) {
        const bool stackBackdrop = stackKey != 0 && ((view->mgViewState & kPVFrameClosedStacks) ||
                                                     (view->mCurrentAlbum && view->mCurrentAlbum->isStackOpenForPhoto(photo)));
        const KRShadowCache *cache = stackBackdrop ? view->msStackShadowCache : view->msShadowCache;
        if (cache) {
            CGContextSaveGState(ctx);
            KRShadowCacheDraw(ctx, cache, 5, 5, w, h);
            CGContextRestoreGState(ctx);
        }
    }
    const float angle = photo ? photo->imageRotation(kKRImageThumbnail) : 0;
    CGContextSaveGState(ctx);
    if (std::fabs(angle) > kNoAngle) {
        const float cx = 5 + w / 2, cy = 5 + h / 2;
        CGContextTranslateCTM(ctx, cx, cy);
        CGContextRotateCTM(ctx, angle * kDegreesToRadians);
        if (KRAngleIsQuarterTurn(angle)) {
            CGContextTranslateCTM(ctx, -cy, -cx);
            std::swap(w, h);
        } else {
            CGContextTranslateCTM(ctx, -cx, -cy);
        }
    }
    CGContextDrawImage(ctx, CGRectMake(5, 5, w, h), thumb.image);
    CGContextRestoreGState(ctx);
    if (drawFrame) {
        CGContextSetGrayFillColor(ctx, 0.33f, 1);
        KRFillFrameRect(ctx, 4, 4, fw + 2, fh + 2, 1, false);
    }
    CGContextRelease(ctx);
    CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, pixels, bh * rowBytes, &PhotoViewerFreeBitmapData);
    CGImageRef image = CGImageCreate(bw, bh, 8, 32, rowBytes, display, kCGImageAlphaPremultipliedFirst, provider,
                                     nullptr, interpolation != 0, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    return image;
}

// ---- Decorations over a drawn cell

namespace {

constexpr uint64_t kNoFlagBarGroup = 0x400000;

void setCellAlpha(PhotoViewer *view, float alpha) {
    CGContextSetAlpha(view->msGContext, alpha);
    view->_currentAnimationAlpha = alpha;
}

bool isFirstResponder(PhotoViewer *view) {
    NSWindow *w = view->window();
    return w && w->firstResponder() == view;
}

void strokeRoundedRect(CGContextRef ctx, NSRect r, float radius, float lineWidth) {
    CGMutablePathRef path = KRCreateRoundedRectPath(r, radius);
    CGContextAddPath(ctx, path);
    CGContextSetLineWidth(ctx, lineWidth);
    CGContextStrokePath(ctx);
    CGPathRelease(path);
}

void drawSelectionRing(ViewStruct *cell, NSRect p, PhotoViewer *view) {
    CGContextRef ctx = view->msGContext;
    KRPhotoInfo *photo = cell->photo;
    const bool cut = photo && photo->isCut();
    CGContextSaveGState(ctx);
    if (cut && view->_currentAnimationAlpha == 0.5f) setCellAlpha(view, 1.0f);
    const NSRect q = NSInsetRect(KRFloorRect(p), -5, -5);
    const bool first = isFirstResponder(view);
    // Outside the first responder the outer ring is left out.
    if (first) {
        CGContextSetRGBStrokeColor(ctx, 0, 0, 0, 0.15f);
        strokeRoundedRect(ctx, q, 5, 1);
    }
    if (first) CGContextSetRGBStrokeColor(ctx, 0.96f, 0.8f, 0.25f, 1);
    else CGContextSetRGBStrokeColor(ctx, 0.678f, 0.733f, 0.82f, 1);
    const bool large = cell->imageRect.size.width > 100 || cell->imageRect.size.height > 100;
    strokeRoundedRect(ctx, NSInsetRect(q, 2, 2), 5, large ? 4 : 3);
    if (cut && view->_currentAnimationAlpha == 1.0f) setCellAlpha(view, 0.5f);
    CGContextRestoreGState(ctx);
}

void drawBadge(NSImage *badge, NSPoint at, float fraction) {
    if (badge) badge->dissolveToPoint(at, fraction);
}

bool albumIsEditable(PhotoViewer *view) {
    Album *album = view->mCurrentAlbum.get();
    if (!album || !album->allowsModification()) return false;
    if (album->isKindOfClass(NSClassFromString("DPAPAlbum")) || album->isKindOfClass(NSClassFromString("SubscribedAlbum")))
        return false;
    ImageDB *db = view->mgCurrentDB.get();
    return !(db && (db->isTemporary() || db->isMounted()));
}

}  // namespace

void KRDrawCellDecorations(ViewStruct *cell, bool under, PhotoViewer *view, bool faceTile) {
    if (!cell || !view || !view->msGContext) return;
    CGContextRef ctx = view->msGContext;
    if (under) {
        CGContextSetInterpolationQuality(ctx, kCGInterpolationNone);
        return;
    }
    KRPhotoInfo *photo = cell->photo;
    const NSRect p = KRFloorRect(cell->imageRect);
    const CGFloat x = p.origin.x, y = p.origin.y, w = p.size.width, h = p.size.height;
    const uint32_t index = view->msPhotos.empty() ? kNoCell : uint32_t(cell - view->msPhotos.data());
    const bool movie = photo && photo->isMovie();
    const bool hidden = photo && photo->isUserHidden();
    const bool hovering = index == view->mHoverImageIndex && index < view->msCellCount &&
                          !(view->mgCurrentDB && view->mgCurrentDB->isTemporary()) && !view->mIsSeparateWindow;
    if (!faceTile && movie && !hovering) {
        if (!hidden) {
            CGContextSetRGBFillColor(ctx, 0, 0, 0, 0.5f);
            CGContextFillRect(ctx, CGRectMake(std::floor(x), std::floor(y + h - 14), std::floor(w), 14));
        }
        drawBadge(view->msMovieBadge.get(), NSMakePoint(x + 4, y + h - 4), view->_currentAnimationAlpha);
    }
    if (cell->state & kViewStateSelected) drawSelectionRing(cell, p, view);
    if (!faceTile && hidden && view->mHiddenBadge) {
        const NSSize s = view->mHiddenBadge->size();
        drawBadge(view->mHiddenBadge.get(), NSMakePoint(x + w - 0.4f * s.width, y + 0.5f * s.height),
                  view->_currentAnimationAlpha);
    }
    if (!faceTile && photo && view->msFavoriteBadge && view->mgFavoriteKeywordKey &&
        photo->hasAnyKeyword(&view->mgFavoriteKeywordKey, 1)) {
        const NSSize s = view->msFavoriteBadge->size();
        const CGFloat by = movie ? std::max(y + s.height - 1, y + h - 13) : y + h;
        drawBadge(view->msFavoriteBadge.get(), NSMakePoint(x + w - s.width, by), view->_currentAnimationAlpha);
    }
    const bool noFlagBar = view->mCurrentAlbum && view->mCurrentAlbum->isInGroup(kNoFlagBarGroup);
    if (!faceTile && (cell->state & kViewStateFlagged) && !noFlagBar && view->mShelvedBadge) {
        const NSSize s = view->mShelvedBadge->size();
        drawBadge(view->mShelvedBadge.get(), NSMakePoint(x - 0.25f * s.width, y + 0.5f * s.height),
                  view->_currentAnimationAlpha);
    }
    KRDrawCellTextLines(cell, view);
    if (hovering && view->_infoBadge) {
        const NSSize s = view->_infoBadge->size();
        const CGFloat m = w >= 184 ? 3 : 0;
        view->_infoBadge->drawInRect(NSMakeRect(x + w - s.width - m, y + h - s.height - m, s.width, s.height),
                                     NSZeroRect, NSCompositeSourceOver, 1.0f);
    }
}

void KRDrawCellTextLines(ViewStruct *cell, PhotoViewer *view) {
    if (!cell || !view || !view->msGContext) return;
    CGContextSetInterpolationQuality(view->msGContext, kCGInterpolationNone);
    const uint32_t state = view->mgViewState;
    if (!(state & (kPVShowCaptions | kPVShowRatings | kPVShowKeywords))) return;
    view->setMetaRectsForViewStruct(cell);
    KRPhotoInfo *photo = cell->photo;
    if (!photo) return;
    const float width = float(KRFloorRect(cell->imageRect).size.width);
    const uint32_t index = view->msPhotos.empty() ? kNoCell : uint32_t(cell - view->msPhotos.data());
    const bool hovered = index == view->mHoverImageIndex && index < view->msCellCount;
    const bool selected = cell->state & kViewStateSelected;
    if ((state & kPVShowCaptions) && view->msCaptionAttrs && view->msCaptionEllipsizer) {
        Ref<NSString> caption = photo->caption(true);
        if (!caption) caption = ""_ns;
        for (const char *end : {"\n", "\r"}) {
            const NSRange r = caption->rangeOfString(NSString::stringWithUTF8String(end));
            if (r.location != NSNotFound) caption = caption->substringToIndex(r.location);
        }
        KRStringDrawAtPoint(view->msCaptionEllipsizer->ellipsizedString(caption, width, nullptr),
                            cell->captionRect.origin, view->msCaptionAttrs);
    }
    if ((state & kPVShowRatings) && view->msRankAttrs && view->mStar) {
        const int n = std::min<int>(photo->rating(), 5);
        NSPoint at = cell->ratingRect.origin;
        if (n >= 1 || selected || hovered)
            for (int i = 0; i < n; ++i, at.x += view->mStarSize) KRStringDrawAtPoint(view->mStar, at, view->msRankAttrs);
        if (view->mThumbWidth >= 64 && (selected || hovered) && albumIsEditable(view)) {
            NSPoint place = NSMakePoint(at.x - 1, at.y + 1);
            for (int i = n; i < 5; ++i, place.x += view->mStarSize)
                KRStringDrawAtPoint(view->mBullet, place, view->msRankAttrs);
        }
    }
    if ((state & kPVShowKeywords) && view->msKeywordAttrs && view->msKeywordEllipsizer) {
        Ref<NSArray> keywords = photo->keywordObjects();
        Ref<NSString> line;
        if (keywords && keywords->count() > 0) {
            auto joined = NSMutableString::string();
            for (const id &o : *keywords)
                if (auto k = kr_cast<Keyword>(o); k && k->isVisible()) joined->appendFormat("%@, "_ns, k->stringValue());
            line = joined->length() >= 2 ? joined->substringToIndex(joined->length() - 2) : Ref<NSString>(joined);
        } else if (hovered && view->mThumbWidth >= 64 && albumIsEditable(view)) {
            line = StringUtil::localizedString("AddKeywords"_ns);
        }
        if (line)
            KRStringDrawAtPoint(view->msKeywordEllipsizer->ellipsizedString(line, width, nullptr),
                                cell->keywordRect.origin, view->msKeywordAttrs);
    }
}

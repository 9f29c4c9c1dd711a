// PhotoViewer cell drawing: thumbnail data into images, the rendering of one
// cell (shadow, rotated thumbnail, frame) that the render cache keeps, and
// the upright image draw of the flipped grid.
#include "Browser/grid/PhotoViewer.h"

#include "Album/Album.h"
#include "Album/AlbumKinds.h"
#include "Album/AlbumPublishing.h"
#include "Album/KeywordMgr.h"
#include "DB/ImageDB.h"
#include "Utils/StringUtil.h"
#include "Browser/grid/RenderCache.h"
#include "Browser/grid/ShadowCache.h"
#include "images/KRColorProfiles.h"
#include "images/KRJPEGCodec.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"
#include "model/KRRoll.h"
#include "model/KRStack.h"
#include "Utils/PreferenceKeys.h"
#include "DB/DBServices.h"
#include "FaceDetection/FaceDetectionInstall.h"

#include "platform/Graphics/NSColor.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Foundation/NSTimer.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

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

// The JPEG record decoded at the smallest scale whose long side still reaches
// minLongSide, in the drawing layer's own layout, in sRGB as the full decode
// takes it; null when this decoder cannot read it.
CGImageRef reducedJPEGImage(const void *bytes, size_t size, int minLongSide) {
    KRDecodedJPEG decoded;
    if (!KRDecodeJPEG(static_cast<const uint8_t *>(bytes), size, minLongSide, decoded, true)) return nullptr;
    if (decoded.icc.empty()) return CGImageRetain(decoded.image);
    static CGColorSpaceRef srgb = CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
    return CGImageCreateCopyWithColorSpace(decoded.image, srgb);
}

// minLongSide: the pixels the picture is drawn at on its long side (0: any),
// for the JPEG record.
void loadThumbnail(CellThumbnail &out, KRPhotoInfo *photo, int drawType, const void *data, int32_t size,
                   ThumbnailManager *manager, int minLongSide = 0) {
    if (drawType == 4) {  // the photo's thumbnail file, decoded
        if (photo) out.image = photo->createImageSource(true);
        return;
    }
    if (drawType != 2 && drawType != 3) return;
    if (!data && size == 0 && manager && photo) {
        int32_t fetchedSize = 0;
        out.fetched = manager->thumbnailDataForPhoto2(photo, drawType, &fetchedSize, false);
        if (out.fetched && fetchedSize > 0 && size_t(fetchedSize) <= out.fetched->size()) {
            data = out.fetched->data();
            size = fetchedSize;
        }
    }
    if (!data || size <= 0) return;
    if (drawType == 3 && minLongSide > 0) out.image = reducedJPEGImage(data, size_t(size), minLongSide);
    if (!out.image) out.image = KRCreateImageFromThumbnailData(data, size_t(size), drawType == 3 ? -1 : 64);
}

}  // namespace

void PhotoViewerFreeBitmapData(void *, const void *data, size_t) { std::free(const_cast<void *>(data)); }

void KRDrawImageFlipped(CGContextRef context, CGRect rect, CGImageRef image) {
    if (!context || !image) return;
    KRContextDrawImageFlipped(context, rect, image);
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
    if (!view && drawShadow) return nullptr;
    const float fw = std::trunc(float(imageRect.size.width)), fh = std::trunc(float(imageRect.size.height));
    if (!(fw > 0 && fh > 0) || fw > 0x7fff || fh > 0x7fff) return nullptr;
    CellThumbnail thumb;  // drawn into a bitmap of the cell's own pixels
    loadThumbnail(thumb, photo, drawType, data, size, manager, int(std::max(fw, fh)));
    if (!thumb.image) return nullptr;
    const size_t bw = size_t(fw) + 10, bh = size_t(fh) + 10, rowBytes = 4 * bw;
    const KRShadowCache *shadow = nullptr;
    if (drawShadow && !selected) {
        const bool stackBackdrop = stackKey != 0 && ((view->mgViewState & kPVFrameClosedStacks) ||
                                                     (view->mCurrentAlbum && view->mCurrentAlbum->isStackOpenForPhoto(photo)));
        shadow = stackBackdrop ? view->msStackShadowCache : view->msShadowCache;
    }
    void *pixels = shadow ? std::malloc(bh * rowBytes) : std::calloc(bh, rowBytes);
    if (!pixels) return nullptr;
    CGColorSpaceRef display = KRColorProfiles::currentMonitorColorSpace();
    // Alpha first in host-order words: the layout the drawing surfaces use, so
    // the finished cell is drawn without converting its pixels.
    const CGBitmapInfo layout = kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host;
    float w = fw, h = fh;
    if (shadow) KRShadowCacheFillBitmap(shadow, pixels, bw, bh, rowBytes, display, layout, interpolation, 5, 5, w, h);
    CGContextRef ctx = CGBitmapContextCreate(pixels, bw, bh, 8, rowBytes, display, layout);
    if (!ctx) {
        std::free(pixels);
        return nullptr;
    }
    CGContextSetInterpolationQuality(ctx, CGInterpolationQuality(interpolation));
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
    CGImageRef image = CGImageCreate(bw, bh, 8, 32, rowBytes, display, layout, provider,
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

// The number of shown photos of a closed stack, on a dark pill at the
// thumbnail's top-right corner.
void drawStackCount(ViewStruct *cell, CGFloat x, CGFloat y, CGFloat w, PhotoViewer *view) {
    KRStack *stack = cell->photo ? cell->photo->stack() : nullptr;
    if (!stack) return;
    static const Ref<NSDictionary> attrs = [] {
        auto centred = makeRef<NSMutableParagraphStyle>();
        centred->setAlignment(NSCenterTextAlignment);
        auto d = NSMutableDictionary::dictionary();
        if (auto font = NSFont::fontWithName("Helvetica-Bold"_ns, 10)) d->setObject(font, NSFontAttributeName);
        d->setObject(NSColor::whiteColor(), NSForegroundColorAttributeName);
        d->setObject(centred, NSParagraphStyleAttributeName);
        return Ref<NSDictionary>(d);
    }();
    const int32_t n = std::max<int32_t>(stack->countVisiblePhotos(true), 0);
    Ref<NSString> text = NSString::stringWithFormat("%@"_ns, thousandSeparatorFormattedNumber(uint64_t(n)));
    const NSSize size = KRStringSizeWithAttributes(text, attrs);
    const CGFloat side = std::max(size.width, size.height);
    const NSRect t = NSMakeRect(x + w - side, y, side, size.height);
    CGContextRef ctx = view->msGContext;
    const NSRect oval = NSInsetRect(t, -4, -4);
    NSColor::darkGrayColor()->setFill();
    CGContextFillEllipseInRect(ctx, oval);
    NSColor::lightGrayColor()->setStroke();
    CGContextStrokeEllipseInRect(ctx, oval);
    KRStringDrawInRect(text, t, attrs);
}

// A movie's running time, right-aligned on its bar, its baseline 3 points
// above the bar's bottom.
void drawMovieDuration(KRPhotoInfo *photo, CGFloat x, CGFloat y, CGFloat w, CGFloat h) {
    char buffer[20] = {};
    photo->durationText(buffer, sizeof buffer);
    if (!buffer[0]) return;
    static const Ref<NSFont> font = [] {
        Ref<NSFont> f = NSFont::fontWithName("LucidaGrande-Bold"_ns, 10);
        return f ? f : NSFont::boldSystemFontOfSize(10);
    }();
    static const Ref<NSDictionary> attrs = [] {
        auto d = NSMutableDictionary::dictionary();
        if (font) d->setObject(font, NSFontAttributeName);
        d->setObject(NSColor::whiteColor(), NSForegroundColorAttributeName);
        return Ref<NSDictionary>(d);
    }();
    Ref<NSString> text = NSString::stringWithUTF8String(buffer);
    const CGFloat width = KRStringSizeWithAttributes(text, attrs).width;
    const CGFloat ascent = font ? font->ascender() : 10;
    KRStringDrawAtPoint(text, NSMakePoint(x + w - width - 3, y + h - 3 - ascent), attrs);
}

// The current album is a web album still uploading the photo.
bool photoIsPending(PhotoViewer *view, KRPhotoInfo *photo) {
    Album *album = view->mCurrentAlbum.get();
    if (!photo || !album || !album->isPublished()) return false;
    AlbumPublication *published = album->publication();
    return published && published->photoIsPending(photo);
}

// The pending bar: the badge at its left, then the pending text when both fit.
void drawPendingBar(CGFloat x, CGFloat y, CGFloat w, CGFloat h, bool hidden, PhotoViewer *view) {
    CGContextRef ctx = view->msGContext;
    if (!hidden) {
        CGContextSetRGBFillColor(ctx, 0, 0, 0, 0.5f);
        CGContextFillRect(ctx, CGRectMake(std::floor(x), std::floor(y + h - 14), std::floor(w), 14));
    }
    drawBadge(view->msPendingBadge.get(), NSMakePoint(x + 4, y + h - 2), view->_currentAnimationAlpha);
    const NSSize text = PhotoViewer::publishPendingTextSize();
    const CGFloat badge = view->msPendingBadgeSize.width;
    if (badge + text.width + 8 < std::floor(w))
        KRStringDrawAtPoint(PhotoViewer::publishPendingText(), NSMakePoint(x + badge + 8, y + h - 1 - text.height),
                            PhotoViewer::publishPendingTextAttributes());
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
    const bool hovering = index == view->mHoverImageIndex && index < view->msCellCount &&
                          !(view->mgCurrentDB && view->mgCurrentDB->isTemporary()) && !view->mIsSeparateWindow;
    if (cell->stackKey && cell->stackKeyPhoto && !cell->stackOpen) drawStackCount(cell, x, y, w, view);
    const bool pending = !faceTile && photoIsPending(view, photo);
    // Looked up only for the bars and the badge that show it.
    const bool hidden = photo && (movie || pending || (!faceTile && view->mHiddenBadge)) && photo->isUserHidden();
    if (!faceTile && movie && !pending && !hovering) {
        if (!hidden) {
            CGContextSetRGBFillColor(ctx, 0, 0, 0, 0.5f);
            CGContextFillRect(ctx, CGRectMake(std::floor(x), std::floor(y + h - 14), std::floor(w), 14));
        }
        drawBadge(view->msMovieBadge.get(), NSMakePoint(x + 4, y + h - 4), view->_currentAnimationAlpha);
        if (!photo->cameraObject()) drawMovieDuration(photo, x, y, w, h);
    }
    if (pending) drawPendingBar(x, y, w, h, hidden, view);
    if (cell->state & kViewStateSelected) drawSelectionRing(cell, p, view);
    if (!faceTile && hidden && view->mHiddenBadge) {
        const NSSize s = view->mHiddenBadgeSize;
        drawBadge(view->mHiddenBadge.get(), NSMakePoint(x + w - 0.4f * s.width, y + 0.5f * s.height),
                  view->_currentAnimationAlpha);
    }
    if (!faceTile && photo && view->msFavoriteBadge && view->mgFavoriteKeywordKey &&
        photo->hasAnyKeyword(&view->mgFavoriteKeywordKey, 1)) {
        const NSSize s = view->msFavoriteBadgeSize;
        const CGFloat by = movie ? std::max(y + s.height - 1, y + h - 13) : y + h;
        drawBadge(view->msFavoriteBadge.get(), NSMakePoint(x + w - s.width, by), view->_currentAnimationAlpha);
    }
    if (!faceTile && (cell->state & kViewStateFlagged) && view->mShelvedBadge &&
        !(view->mCurrentAlbum && view->mCurrentAlbum->isInGroup(kNoFlagBarGroup))) {
        const NSSize s = view->mShelvedBadgeSize;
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

// ---- One photo cell, and the drawing pass

namespace {

constexpr int kKindFull = 7, kKindThumb = 5;

void setPassAlpha(PhotoViewer *view, float alpha) {
    CGContextSetAlpha(view->msGContext, alpha);
    view->_currentAnimationAlpha = alpha;
}

bool faceBoxesOn() { return PreferenceKeys::flagWithKey("FaceBoxes"_ns, false); }

// The library's face boxes over the photo, while the "FaceBoxes" default is on.
void drawFaceBoxes(PhotoViewer *view, KRPhotoInfo *photo, CGRect rect, bool flipped) {
    if (!photo || !view->mgCurrentDB) return;
    if (view->mPassFaceBoxes >= 0 ? view->mPassFaceBoxes == 0 : !faceBoxesOn()) return;
    ImageDBFaceDetector *faces = FaceDetectorOfStore(view->mgCurrentDB.get());
    if (NewFaceDetector *detector = faces ? faces->detector() : nullptr)
        detector->drawFaceDataForImage(photo->key(), rect, view->msGContext, nullptr, 0, flipped);
}

// A cut photo draws at half alpha (its ring goes back to full).
bool dimForCut(PhotoViewer *view, KRPhotoInfo *photo) {
    if (!photo || !photo->isCut()) return false;
    if (view->_currentAnimationAlpha > 0.5f) setPassAlpha(view, 0.5f);
    return true;
}

const KRShadowCache *shadowCacheFor(PhotoViewer *view, KRPhotoInfo *photo, uint32_t stackKey) {
    const bool stackBackdrop = stackKey != 0 && ((view->mgViewState & kPVFrameClosedStacks) ||
                                                 (view->mCurrentAlbum && view->mCurrentAlbum->isStackOpenForPhoto(photo)));
    return stackBackdrop ? view->msStackShadowCache : view->msShadowCache;
}

// Moves the origin to P's top-left corner and makes y grow upward inside P.
void flipToYUp(CGContextRef ctx, NSRect p) {
    CGContextTranslateCTM(ctx, p.origin.x, p.origin.y + p.size.height);
    CGContextScaleCTM(ctx, 1, -1);
}

void fillThinRing(CGContextRef ctx, CGFloat x, CGFloat y, CGFloat w, CGFloat h, bool antialias) {
    CGContextSetGrayFillColor(ctx, 0.33f, 1);
    KRFillFrameRect(ctx, x - 1, y - 1, w + 2, h + 2, 1, antialias);
}

void drawDirectImage(ViewStruct *cell, NSRect p, bool available, PhotoViewer *view) {
    CGContextRef ctx = view->msGContext;
    KRPhotoInfo *photo = cell->photo;
    const float angle = photo ? photo->imageRotation(kKRImageThumbnail) : 0;
    CGFloat w = p.size.width, h = p.size.height;
    CGContextSaveGState(ctx);
    flipToYUp(ctx, p);
    if (std::fabs(angle) > kNoAngle) {
        CGContextTranslateCTM(ctx, w / 2, h / 2);
        CGContextRotateCTM(ctx, angle * kDegreesToRadians);
        if (KRAngleIsQuarterTurn(angle)) std::swap(w, h);
        CGContextTranslateCTM(ctx, -w / 2, -h / 2);
    }
    CGContextSetInterpolationQuality(ctx, CGInterpolationQuality(view->mgInterpolation));
    CGContextDrawImage(ctx, CGRectMake(0, 0, w, h), cell->image);
    drawFaceBoxes(view, photo, CGRectMake(0, 0, w, h), false);
    if ((view->mgViewState & kPVDrawFrame) && available) fillThinRing(ctx, 0, 0, w, h, std::fabs(angle) >= kNoAngle);
    CGContextRestoreGState(ctx);
    CGImageRelease(cell->image);
    cell->image = nullptr;
    cell->drawMarker = 0;
}

void drawPhotoKind(ViewStruct *cell, NSRect p, bool dataGiven, bool available, PhotoViewer *view) {
    KRPhotoInfo *photo = cell->photo;
    if (!photo) return;
    CGContextRef ctx = view->msGContext;
    const float alpha = view->_currentAnimationAlpha;
    const CGFloat x = p.origin.x, y = p.origin.y, w = p.size.width, h = p.size.height;
    if (photo->isImageAvailable(kKindFull)) {
        CGContextSaveGState(ctx);
        CGContextSetInterpolationQuality(ctx, CGInterpolationQuality(view->mgInterpolation));
        photo->drawImage(kKindFull, x, y, w, h, true, alpha, false);
        CGContextRestoreGState(ctx);
    } else {
        const bool wasAvailable = photo->isImageAvailable(kKindThumb);
        if (!dataGiven) photo->lockImage(kKindThumb);
        photo->drawImage(kKindThumb, x, y, w, h, true, alpha, false);
        if (!dataGiven) photo->unlockImage(kKindThumb);
        if (!wasAvailable) photo->purgeImage(kKindThumb, false);
    }
    drawFaceBoxes(view, photo, p, true);
    if ((view->mgViewState & kPVDrawFrame) && available) fillThinRing(ctx, x, y, w, h, photo->isRotated(false, kKindThumb));
}

// Shadow, thumbnail and frame of one cell from the render cache or a new
// rendering; a cell that cannot be rendered is drawn directly.
void drawOneCell(ViewStruct *cell, int drawType, const void *data, int32_t size, ThumbnailManager *manager,
                 bool remote, PhotoViewer *view) {
    KRPhotoInfo *photo = cell->photo;
    if (!photo) return;
    const RenderCacheKey key = RenderCacheKey(photo->key());
    const unsigned slot = (cell->state & kViewStateSelected) ? 1 : 0;
    CGImageRef image = nullptr;
    bool cached = view->mRenderCache && view->mRenderCache->getImage(key, slot, &image, nullptr) && image;
    if (!cached) image = nullptr;
    if (!image && view->mgInterpolation != 1)
        image = KRRenderCellImage(photo, slot == 1, cell->stackKey, cell->imageRect, drawType, data, size,
                                  remote ? nullptr : manager, view->mgViewState & kPVDrawFrame,
                                  view->mgViewState & kPVDrawShadow, view->mgInterpolation, view);
    const bool cut = dimForCut(view, photo);
    if (!image) {
        KRDrawCellDirect(data, size, cell, drawType, remote, view);
    } else {
        KRDrawCellDecorations(cell, true, view, false);
        KRDrawImageFlipped(view->msGContext, NSInsetRect(cell->imageRect, -5, -5), image);
        KRDrawCellDecorations(cell, false, view, false);
        drawFaceBoxes(view, photo, cell->imageRect, true);
        if (view->mRenderCache) view->mRenderCache->setImage(key, slot, image, 0);
        else if (!cached) CGImageRelease(image);
    }
    if (cut) setPassAlpha(view, 1.0f);
}

}  // namespace

void KRDrawCellDirect(const void *data, int32_t size, ViewStruct *cell, int drawType, bool remote, PhotoViewer *view) {
    if (!cell || !view || !view->msGContext) return;
    CGContextRef ctx = view->msGContext;
    KRPhotoInfo *photo = cell->photo;
    const NSRect p = KRFloorRect(cell->imageRect);
    const bool cut = dimForCut(view, photo);
    CGContextSetInterpolationQuality(ctx, kCGInterpolationNone);
    ThumbnailManager *manager =
        (!data && !remote && view->mgCurrentDB) ? view->mgCurrentDB->thumbnailManager() : nullptr;
    CellThumbnail thumb;
    if (photo && (cell->kind & kViewStructPhoto)) {
        if (drawType == 2 || drawType == 3 || (drawType == 4 && data))
            loadThumbnail(thumb, photo, drawType, data, size, manager);
    }
    bool available = data != nullptr || drawType == 5;
    int32_t *request = nullptr;
    int kind = kKindThumb;
    const bool asked = photo && !available;
    if (asked) {
        kind = photo->isImageAvailable(kKindFull) ? kKindFull : kKindThumb;
        available = photo->ensureDrawableKind(kind, &request);
    }
    if ((view->mgViewState & kPVDrawShadow) && available && !(cell->state & kViewStateSelected)) {
        if (const KRShadowCache *cache = shadowCacheFor(view, photo, cell->stackKey)) {
            CGContextSaveGState(ctx);
            flipToYUp(ctx, p);
            KRShadowCacheDraw(ctx, cache, 0, 0, float(p.size.width), float(p.size.height));
            CGContextRestoreGState(ctx);
        }
    }
    KRDrawCellDecorations(cell, true, view, false);
    if (thumb.image) {
        cell->image = thumb.image;  // the cell holds it only while it is drawn
        thumb.image = nullptr;
        cell->drawMarker = int16_t(drawType);
        drawDirectImage(cell, p, available, view);
    } else {
        drawPhotoKind(cell, p, data != nullptr, available, view);
    }
    if (asked) photo->releaseDrawableKind(request, kind == kKindFull);
    KRDrawCellDecorations(cell, false, view, false);
    if (cut) setPassAlpha(view, 1.0f);
}

void KRDrawThumbDataArray(ThumbDataArray *array, PhotoViewer *view, int drawType, bool remote) {
    if (!array || !view) return;
    ThumbnailManager *manager = view->mgCurrentDB ? view->mgCurrentDB->thumbnailManager() : nullptr;
    for (auto it = array->rbegin(); it != array->rend(); ++it) {
        if (!it->photo) continue;
        const uint32_t index = view->indexOfPhoto(it->photo);
        if (index >= view->msCellCount) continue;
        ViewStruct *cell = &view->msPhotos[index];
        cell->state &= uint16_t(~kViewStateDrawing);
        const bool hasData = it->data && it->dataSize > 0 && size_t(it->dataSize) <= it->data->size();
        drawOneCell(cell, drawType, hasData ? it->data->data() : nullptr, hasData ? it->dataSize : 0, manager,
                    remote, view);
    }
}

namespace {

bool albumIsRemote(Album *album) {
    return album && (album->isKindOfClass(NSClassFromString("SubscribedAlbum")) ||
                     album->isKindOfClass(NSClassFromString("DPAPAlbum")));
}

// Reads a selected type-4 photo's thumbnail file ahead of its decoding.
void readAheadThumbnailFile(PhotoViewer *view, KRPhotoInfo *photo) {
    ImageDB *db = view->mgCurrentDB.get();
    if (!db || !db->root() || !photo) return;
    Ref<NSString> relative = photo->thumbnailRelativePath(false, false);
    if (!relative) return;
    const std::string path = db->root()->fileSystemRepresentation() + "/" + relative->fileSystemRepresentation();
    const int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) posix_fadvise(fd, 0, st.st_size, POSIX_FADV_WILLNEED);
    ::close(fd);
}

}  // namespace

namespace {

// An event header is drawn only while its event is in the library.
void drawEventHeaderCell(PhotoViewer *view, ViewStruct &cell, bool remote) {
    ImageDB *db = view->mgCurrentDB.get();
    if (!db) return;
    db->beginTransaction();
    KRRoll *roll = db->rollForKey(cell.key);
    db->endTransaction();
    if (!roll) return;
    const bool open = view->mCurrentAlbum && view->mCurrentAlbum->isRollOpenForKey(cell.key);
    KRDrawEventHeaderRow(KRFloorRect(cell.imageRect), open, &cell, remote, view);
}

}  // namespace

void PhotoViewer::drawRect(NSRect rect) {
    if (_capturingAnimationDrawDivert) return;  // the animation captures the grid's states itself
    ImageDB *db = mgCurrentDB.get();
    ThumbnailManager *manager = db ? db->thumbnailManager() : nullptr;
    ThumbnailManager::updateThumbCacheStatsPanel(manager);
    const bool remote = albumIsRemote(mCurrentAlbum.get());
    if (msWereGonnaQuit) return;
    if (mBackgroundThumbDataArray && mBackgroundThumbDataArrayValid && mBackgroundThumbDataArrayPunt > 0) {
        --mBackgroundThumbDataArrayPunt;
        delete mBackgroundThumbDataArray;
        mBackgroundThumbDataArray = nullptr;
        mBackgroundThumbDataArrayValid = false;
    }
    const NSRect visible = visibleRect();
    const bool scrolling = isScrolled(visible);
    if (!mOverlayFromThumb) updateOverlay(false, visible);
    mLastDrawWasScroll = scrolling && !(mgViewState & kPVLiveResize);
    mLastScrollPosition = float(visible.origin.y);
    if (mForceHighResDraw) mgViewState &= ~kPVMotionMask;
    else if (!(mgViewState & kPVScrolling) && mHiResScrollTimer && mHiResEventScrollTimer) mgViewState |= kPVBackfillPending;
    if (mgViewState & kPVMotionMask) {
        for (Ref<NSTimer> *t : {&mHiResScrollTimer, &mHiResEventScrollTimer}) {
            if (*t) (*t)->invalidate();
            *t = nullptr;
        }
    }
    if (mLoadingString) {
        _drawLoadingFeedback();
        return;
    }
    if (!NSEqualRects(visible, _lastToolTipConfigureRect)) {
        _lastToolTipConfigureRect = visible;
        _resetToolTips();
    }
    Ref<NSGraphicsContext> context = NSGraphicsContext::currentContext();
    CGContextRef port = context ? context->graphicsPort() : nullptr;
    if (!port) return;
    if (_capturingAnimationCover) NSColor::clearColor()->set();
    else if (msBackgroundColor) msBackgroundColor->set();
    else CGContextSetGrayFillColor(port, 0.5f, 1);
    CGContextFillRect(port, visible);
    if (_doingAnimationCover) return;  // the animation shows over the bare background
    if (mNeedMissingThumbnailWarning == -1 || (mNeedMissingThumbnailWarning == 1 && !mHaveDoneMissingThumbnailWarning))
        performSelectorOnMainThread(SEL("missingThumbnailWarning"), nullptr, false);
    bool lowRes = false;
    if (msCellCount > 0) drawCells(rect, visible, remote, manager, &lowRes);
    mForceHighResDraw = false;
    if (lowRes) mDrewLowRes = true;
    const bool subscribed = mCurrentAlbum && mCurrentAlbum->isKindOfClass(NSClassFromString("SubscribedAlbum"));
    if (!subscribed && (mDrewLowRes || (mgViewState & kPVMotionMask))) armBackfillTimers();
    if (!(mgViewState & kPVMotionMask) && !mInThumbScroll) prefetchSurroundings();
    ThumbnailManager::updateThumbCacheStatsPanel(manager);
}

void PhotoViewer::drawCells(NSRect rect, NSRect visible, bool remote, ThumbnailManager *manager, bool *lowRes) {
    msGContext = NSGraphicsContext::currentContext()->graphicsPort();
    int drawType = 3, cacheType = 0, finalType = 0;
    KRThumbnailTypesForThumbSize(mThumbWidth, false, false, &drawType, &cacheType, &finalType, lowRes, this);
    if (remote && mThumbWidth <= 128) mgInterpolation = 1;
    NSGraphicsContext::saveGraphicsState();
    setNSImageInterpolationFromCGInterpolation(mgInterpolation);
    mPassFaceBoxes = mgCurrentDB ? int8_t(faceBoxesOn()) : -1;  // read once for the pass's cells
    NSRect area = NSIntersectionRect(visible, rect);
    if (area.size.width == rect.size.width) area = NSInsetRect(area, 0, -50);
    bool pendingOther = false;
    {
        RebuildLock lock(this);
        uint32_t first = kNoCell, last = kNoCell;
        PhotoViewerCellRangeInRect(&mRowBreaks, rect, &first, &last, this, true);
        const bool faceMode = _personShowFaceActive;
        const bool backgroundValid = mBackgroundThumbDataArray && mBackgroundThumbDataArrayValid;
        std::unique_ptr<ThumbDataArray> batch;
        if (!remote && !faceMode && (drawType == 2 || drawType == 3) && !backgroundValid)
            batch = std::make_unique<ThumbDataArray>();
        std::set<uint32_t> stacks;
        const uint32_t cells = msCellCount;
        const uint32_t end = last == kNoCell ? 0 : std::min(last + 1, cells);
        for (uint32_t i = first == kNoCell ? end : first; i < end; ++i) {
            ViewStruct &cell = msPhotos[i];
            if (!NSIntersectsRect(cell.imageRect, area)) continue;
            if (cell.kind & kViewStructDateHeaderMask) {
                KRDrawDateHeaderRow(&cell, this);
                continue;
            }
            if (cell.kind & kViewStructPlaces) {
                KRDrawPlaceSubheader(&cell, i, this);
                continue;
            }
            if (cell.kind & kViewStructFacesLikeThis) continue;
            if (cell.kind & kViewStructRoll) {
                drawEventHeaderCell(this, cell, remote);
                continue;
            }
            if (!faceMode) {
                if (batch) batch->addPhoto(cell.photo, drawType, 0);
                else if ((cell.state & kViewStateSelected) && drawType == 4) readAheadThumbnailFile(this, cell.photo);
            }
            // Each stack's backdrop once a pass, under its cells.
            if (cell.stackKey && stacks.insert(cell.stackKey).second) frameStackForImageAtIndex(i);
            cell.state |= kViewStateDrawing;
        }
        CGContextSetAlpha(msGContext, 1.0f);
        _currentAnimationAlpha = 1.0f;
        if (batch && manager) {
            manager->stopPreloadingThumbnailData();
            manager->thumbnailDataForPhotos(batch.get(), false);
        }
        if (batch) {
            KRDrawThumbDataArray(batch.get(), this, drawType, remote);
        } else if (!faceMode && backgroundValid) {
            KRDrawThumbDataArray(mBackgroundThumbDataArray, this, drawType, remote);
        } else {
            for (uint32_t i = end; i-- > (first == kNoCell ? end : first);) {
                ViewStruct &cell = msPhotos[i];
                if (!(cell.state & kViewStateDrawing)) continue;
                cell.state &= uint16_t(~kViewStateDrawing);
                if (faceMode)
                    drawFaceTileForIndex(i, (lowRes && *lowRes) && !mForceHighResDraw);
                else if (cell.photo && drawType >= 2 && drawType <= 4)
                    drawOneCell(&cell, drawType, nullptr, 0, manager, remote, this);
            }
        }
        if (mBackgroundThumbDataArray && mBackgroundThumbDataArrayValid) {
            delete mBackgroundThumbDataArray;
            mBackgroundThumbDataArray = nullptr;
            mBackgroundThumbDataArrayValid = false;
        }
        mOverlayFromThumb = false;
        pendingOther = !NSIsEmptyRect(mCurrentNewVisible) && !NSEqualRects(mCurrentNewVisible, mLatestNewVisible);
        mCurrentNewVisible = NSZeroRect;
        // Marks left by cells a batch could not place.
        for (uint32_t i = first == kNoCell ? end : first; i < end; ++i) msPhotos[i].state &= uint16_t(~kViewStateDrawing);
    }
    // The follow-up request walks the cells under the rebuild lock itself.
    if (pendingOther) queueRequestForImagesInRect(mLatestNewVisible, false);
    mPassFaceBoxes = -1;
    drawInsertionMarker();
    drawStackToggle();
    NSGraphicsContext::restoreGraphicsState();
}

void PhotoViewer::drawInsertionMarker() {
    if (!msGContext || NSEqualRects(mInsertionRect, NSZeroRect)) return;
    CGContextRef ctx = msGContext;
    const NSRect r = KRFloorRect(mInsertionRect);
    CGContextSaveGState(ctx);
    if (mInsertionOnStack) CGContextSetRGBFillColor(ctx, 1.0f, 0.33f, 0.33f, 1);
    else CGContextSetGrayFillColor(ctx, 0.33f, 1);
    KRFillFrameRect(ctx, float(r.origin.x), float(r.origin.y), float(r.size.width), float(r.size.height), 2, true);
    CGContextRestoreGState(ctx);
}

void PhotoViewer::armBackfillTimers() {
    mgViewState &= ~uint32_t(kPVBackfillPending);
    for (Ref<NSTimer> *t : {&mHiResScrollTimer, &mHiResEventScrollTimer})
        if (*t) (*t)->invalidate();
    Ref<NSRunLoop> loop = NSRunLoop::currentRunLoop();
    mHiResScrollTimer = NSTimer::timerWithTimeInterval(mBackfillInterval, self(), SEL("scrollingStopped:"), nullptr, false);
    loop->addTimer(mHiResScrollTimer.get(), NSDefaultRunLoopMode);
    mHiResEventScrollTimer = NSTimer::timerWithTimeInterval(mScrollInterval, self(), SEL("scrollingStopped:"), nullptr, false);
    loop->addTimer(mHiResEventScrollTimer.get(), NSEventTrackingRunLoopMode);
}

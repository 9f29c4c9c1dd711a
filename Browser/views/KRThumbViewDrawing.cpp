// KRThumbView: drawing the visible thumbs, one thumb with its frames,
// highlights, badges and stack outline, and the count badge of a drag.
#include "Browser/views/KRThumbView.h"
#include "Browser/views/KRThumbViewShadows.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "images/ThumbnailManager.h"
#include "model/KRPhotoInfo.h"
#include "model/KRStack.h"
#include "ui/controls/KestroExtensions.h"
#include "Utils/StringUtil.h"

#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

namespace {
constexpr float kEpsilon = 1.1920929e-7f;
constexpr float kHighlight[3] = {0.96f, 0.8f, 0.25f};
constexpr uint32_t kShelfAlbumKey = 999035;
constexpr uint64_t kShelfGroup = 0x400000;

void noRelease(void *, const void *, size_t) {}

// The picture of a thumb drawn w points wide: the raw 64-pixel cache, the
// JPEG cache, or the thumbnail file. Null when none can be made.
CGImageRef createPicture(KRPhotoInfo *photo, float width, ThumbnailManager *manager, KRDataBlock *keep) {
    if (width <= 128) {
        if (!manager) return nullptr;
        int32_t size = 0;
        int32_t type = width <= 64 ? ThumbnailManager::kType64 : ThumbnailManager::kTypeJPEG;
        *keep = manager->thumbnailDataForPhoto2(photo, type, &size, false);
        if (!*keep || (*keep)->empty() || size <= 0 || size_t(size) > (*keep)->size()) return nullptr;
        CGDataProviderRef provider = CGDataProviderCreateWithData(nullptr, (*keep)->data(), size_t(size), noRelease);
        CGImageRef image = nullptr;
        if (type == ThumbnailManager::kTypeJPEG) {
            image = CGImageCreateWithJPEGDataProvider(provider, nullptr, true, kCGRenderingIntentDefault);
        } else if (size >= 64 * 256) {
            CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
            image = CGImageCreate(64, 64, 8, 32, 256, space, kCGImageAlphaNoneSkipFirst, provider, nullptr, true,
                                  kCGRenderingIntentDefault);
            CGColorSpaceRelease(space);
        }
        CGDataProviderRelease(provider);
        return image;
    }
    KRLibraryStore *db = photo->database();
    Ref<NSString> root = db ? db->root() : nullptr;
    Ref<NSString> relative = photo->thumbnailRelativePath(false, true);
    if (!root || !relative) return nullptr;
    return KRImageCreateWithContentsOfFile(root->stringByAppendingPathComponent(relative)->UTF8String().c_str());
}

void fillRGB(CGContextRef c, const float rgb[3], float alpha) { CGContextSetRGBFillColor(c, rgb[0], rgb[1], rgb[2], alpha); }

bool isShelved(KRPhotoInfo *photo, Album *album) {
    auto *db = album ? dynamic_cast<ImageDB *>(album->db()) : nullptr;
    DBAlbum *shelf = db ? db->albumForKey(kShelfAlbumKey) : nullptr;
    auto *shelfAlbum = kr_cast<Album>(shelf);
    return shelfAlbum && shelfAlbum->hasPhoto(photo->key()) && !album->isInGroup(kShelfGroup);
}

// The run of neighbours around index whose photos share the stack key.
void stackRun(KRThumbView *view, long index, uint32_t stackKey, long *first, long *last) {
    *first = *last = index;
    auto sameStack = [&](long i) {
        KRPhotoInfo *p = view->photoInfoForThumb(view->_thumbAtIndex(i));
        return p && p->stackKey() == stackKey;
    };
    while (*first > 0 && sameStack(*first - 1)) --*first;
    while (*last < view->count() - 1 && sameStack(*last + 1)) ++*last;
}

void drawClosedStackCount(KRPhotoInfo *photo, NSRect picture) {
    KRStack *stack = photo->stack();
    Ref<NSString> text = NSString::stringWithFormat("%@"_ns, thousandSeparatorFormattedNumber(
                                                                 int(stack ? static_cast<KRPhotoList *>(stack)->count() : 0)));
    auto style = makeRef<NSMutableParagraphStyle>();
    style->setAlignment(NSCenterTextAlignment);
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(
        NSFont::fontWithName("Helvetica-Bold"_ns, 10), NSFontAttributeName, NSColor::whiteColor(),
        NSForegroundColorAttributeName, style, NSParagraphStyleAttributeName);
    NSSize size = KRStringSizeWithAttributes(text, attributes);
    NSRect r = NSInsetRect(NSMakeRect(picture.origin.x, picture.origin.y, size.width, size.height), -4, -4);
    NSRect oval = NSMakeRect(r.origin.x, r.origin.y, std::max(r.size.width, r.size.height), r.size.height);
    NSGraphicsContext::saveGraphicsState();
    Ref<NSBezierPath> path = NSBezierPath::bezierPathWithOvalInRect(oval);
    NSColor::darkGrayColor()->set();
    path->fill();
    NSColor::lightGrayColor()->set();
    path->stroke();
    KRStringDrawInRect(text, NSInsetRect(oval, 4, 4), attributes);
    NSGraphicsContext::restoreGraphicsState();
}

// Steps 7 to 12: the picture space, border, highlight, rotation, picture.
void drawFramedPicture(const KRThumbDrawInfo &in, CGContextRef c, CGImageRef picture, NSRect fp, NSRect fb, float s) {
    CGContextSaveGState(c);
    CGContextScaleCTM(c, 1, s);
    float adj = fp.origin.y < 0 ? -1 : 0;
    CGContextTranslateCTM(c, fp.origin.x, in.flipped ? adj - fp.origin.y - fp.size.height : fp.origin.y + adj);
    NSRect lb = NSMakeRect(fb.origin.x - fp.origin.x, fb.origin.y - fp.origin.y, fb.size.width, fb.size.height);
    bool antialias = std::fabs(in.rotation) >= kEpsilon;
    if (in.border) {
        CGContextSetGrayFillColor(c, 0.33f, 1);
        KRThumbViewFrameRect(c, 1, NSInsetRect(lb, -1, -1), antialias);
    }
    if (in.highlight) {
        fillRGB(c, kHighlight, 1);
        KRThumbViewFrameRect(c, 2, NSInsetRect(lb, in.border ? -4 : -3, in.border ? -4 : -3), antialias);
        CGFloat r = 1, g = 1, b = 1, a = 1;
        if (in.background) in.background->getRed(&r, &g, &b, &a);
        CGContextSetRGBFillColor(c, r, g, b, 1);
        KRThumbViewFrameRect(c, 1, NSInsetRect(lb, in.border ? -2 : -1, in.border ? -2 : -1), false);
    }
    if (std::fabs(in.rotation) > kEpsilon) {
        CGContextTranslateCTM(c, fp.size.width / 2, fp.size.height / 2);
        CGContextRotateCTM(c, in.rotation * 0.01745329f);
        if (KRAngleIsQuarterTurn(in.rotation)) {
            std::swap(lb.size.width, lb.size.height);
            CGContextTranslateCTM(c, -fp.size.height / 2, -fp.size.width / 2);
            std::swap(fp.size.width, fp.size.height);
        } else {
            CGContextTranslateCTM(c, -fp.size.width / 2, -fp.size.height / 2);
        }
    }
    if (picture) {
        CGContextSaveGState(c);
        CGContextClipToRect(c, lb);
        CGContextDrawImage(c, CGRectMake(0, 0, fp.size.width, fp.size.height), picture);
        CGContextRestoreGState(c);
    }
    CGContextRestoreGState(c);
    CGContextSetAlpha(c, 1);
}

void drawPlacedMark(CGContextRef c, NSRect fp, bool flipped) {
    Ref<NSImage> fill = NSImage::imageNamed("book_placedcheck_fill"_ns);
    Ref<NSImage> check = NSImage::imageNamed("book_placedcheck"_ns);
    float s = flipped ? -1 : 1;
    CGContextSaveGState(c);
    CGContextScaleCTM(c, 1, s);
    float adj = fp.origin.y < 0 ? -1 : 0;
    CGContextTranslateCTM(c, fp.origin.x, flipped ? adj - fp.origin.y - fp.size.height : fp.origin.y + adj);
    auto context = NSGraphicsContext::graphicsContextWithGraphicsPort(c, false);
    NSGraphicsContext::saveGraphicsState();
    NSGraphicsContext::setCurrentContext(context);
    if (fill) fill->drawInRect(NSMakeRect(0, 0, fp.size.width, 15), NSZeroRect, NSCompositeSourceOver, 1);
    if (check)
        check->compositeToPoint(NSMakePoint(fp.size.width - 2 - check->size().width, 2), NSCompositeSourceOver, 1);
    NSGraphicsContext::restoreGraphicsState();
    CGContextRestoreGState(c);
    CGContextSetAlpha(c, 1);
}
}  // namespace

// ---- The strip

void KRThumbView::drawRect(NSRect dirtyRect) {
    if (mBackgroundColor) mBackgroundColor->set();
    NSRectFill(dirtyRect);
    if (count() == 0) return;
    ImageDB *db = getImageDB();
    ThumbnailManager *manager = db ? db->thumbnailManager() : nullptr;
    CGContextRef context = KRCurrentGraphicsPort();
    long from = 0, to = -1;
    _calculateSlidesVisibleFrom(&from, &to, mInDrag || mVariableWidth, mInDrag, false, dirtyRect);
    KRKeySet stackKeys;
    KRKeySet *keys = renderStackFraming() ? &stackKeys : nullptr;
    for (long i = std::max(0L, from); i <= to; ++i) drawThumbAtIndex(i, manager, context, keys);
    NSView::drawRect(dirtyRect);
}

void KRThumbView::drawThumbAtIndex(long index, ThumbnailManager *manager, CGContextRef context, KRKeySet *keys) {
    Thumb *t = _thumbAtIndex(index);
    KRPhotoInfo *photo = photoInfoForThumb(t);
    if (!t || !photo || (mInDrag && (t->flags & kThumbSelected) && !mDontDrawHoles)) return;
    NSRect picture;
    if (squareThumbs()) {
        float inset = std::floor((crossLength(t->frame) - mThumbSize) / 2);
        t->imageRect = KRFloorRect(NSInsetRect(t->frame, inset, inset));
        NSRect fit = KRFitAspectRatioInRect(t->imageRect, photo->aspectRatio(kKRImageThumbnail, true));
        picture = KRFloorRect(KRCenterRectInRect(KRScaleRectToFillRect(fit, t->imageRect), t->imageRect));
    } else {
        NSRect r = _calcThumbRect(t, mThumbSize, mThumbMaxSize, mFixedHeight && mVariableWidth);
        t->imageRect = picture = KRFloorRect(KRCenterRectInRect(r, t->frame));
    }
    KRThumbDrawInfo in;
    in.photo = photo, in.picture = picture, in.box = t->imageRect, in.flipped = true;
    in.highlight = (t->flags & kThumbSelected) && !mDrawPlaceAtExit;
    in.secondary = t->flags & kThumbSecondarySelected;
    in.shadow = mDrawShadow && !_useCustom, in.border = mDrawBorder, in.dragCount = 0;
    in.placedCount = t->placedCount, in.rotation = photo->imageRotation(kKRImageThumbnail);
    in.manager = manager, in.background = mBackgroundColor.get(), in.context = context, in.view = this;
    in.backgroundBlue = mBackgroundColor ? mBackgroundColor->blueComponent() : 0;
    in.album = mCurrentAlbum, in.stackKeys = keys, in.index = index, in.frameClosedStacks = mFrameClosedStacks;
    in.multiRow = mRowsOrColumns > 1 || mIsVertical;
    KRThumbViewDrawThumb(in);
}

// ---- One thumb

void KRThumbViewDrawThumb(const KRThumbDrawInfo &in) {
    CGContextRef c = in.context ? in.context : KRCurrentGraphicsPort();
    if (!c || !KRPhotoInfo::isValid(in.photo)) return;
    float s = in.flipped ? -1 : 1;
    KRDataBlock keep;
    CGImageRef picture = createPicture(in.photo, in.picture.size.width, in.manager, &keep);
    CGInterpolationQuality savedQuality = CGContextGetInterpolationQuality(c);
    CGContextSetInterpolationQuality(c, kCGInterpolationHigh);
    NSRect fp = KRFloorRect(in.picture), fb = KRFloorRect(in.box);
    uint32_t stackKey = in.photo->stackKey();
    bool stackOpen = stackKey && in.album && in.album->isStackOpenForPhoto(in.photo);
    if (in.stackKeys && stackKey && KRKeySetInsert(*in.stackKeys, stackKey) &&
        ((in.album && in.album->isStackOpenForKey(stackKey)) || in.frameClosedStacks) && in.view) {
        long first, last;
        stackRun(in.view, in.index, stackKey, &first, &last);
        KRThumbViewDrawStackOutline(in.view, first, last, in.background, c);
    }
    if (in.secondary) {
        NSRect h = NSInsetRect(fp, -10, -10);
        if (!in.multiRow && in.view)
            h.origin.y = in.view->frame().origin.y, h.size.height = in.view->frame().size.height;
        else if (in.multiRow)
            h = NSInsetRect(fp, -6, -10);
        fillRGB(c, kHighlight, 0.35f);
        CGContextFillRect(c, KRFloorRect(h));
    }
    if (in.shadow) {
        bool stacked = in.view && in.view->renderStackFraming() && stackKey && (stackOpen || in.frameClosedStacks);
        CGContextSaveGState(c);
        CGContextScaleCTM(c, 1, s);
        CGContextTranslateCTM(c, fb.origin.x, -fb.origin.y - fb.size.height);
        KRThumbViewDrawShadow(c, KRThumbViewShadowSetFor(in.secondary, stacked), fb.size.width, fb.size.height);
        CGContextRestoreGState(c);
    }
    drawFramedPicture(in, c, picture, fp, fb, s);
    if (!picture) in.photo->drawImage(kKRImageThumbnail, fp.origin.x, fp.origin.y, fp.size.width, fp.size.height,
                                      in.flipped, 1, false);
    if (in.placedCount > 0) drawPlacedMark(c, fp, in.flipped);
    if (in.stackKeys && stackKey && !stackOpen) drawClosedStackCount(in.photo, in.picture);
    if (in.dragCount > 1) KRDrawCountBadge(in.dragCount, in.picture);
    KRThumbView *view = in.view;
    if (view && view->shelvedBadge() && isShelved(in.photo, in.album)) {
        NSSize b = view->shelvedBadgeSize();
        view->shelvedBadge()->dissolveToPoint(
            NSMakePoint(in.picture.origin.x - 0.25f * b.width, in.picture.origin.y + 0.75f * b.height), 1);
    }
    if (view && view->hiddenBadge() && in.photo->isUserHidden()) {
        NSSize b = view->hiddenBadgeSize();
        view->hiddenBadge()->dissolveToPoint(
            NSMakePoint(NSMaxX(in.picture) - 0.4f * b.width, in.picture.origin.y + 0.75f * b.height), 1);
    }
    CGImageRelease(picture);
    CGContextSetInterpolationQuality(c, savedQuality);
}

void KRThumbViewFrameRect(CGContextRef c, float t, NSRect r, bool antialias) {
    if (!antialias) CGContextSetShouldAntialias(c, false);
    float x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    CGRect top = CGRectMake(std::floor(x + 1), std::floor(y), std::floor(w - 2), t);
    CGContextFillRect(c, top);
    top.origin.y += std::floor(h) - t;
    CGContextFillRect(c, top);
    CGRect left = CGRectMake(std::floor(x), std::floor(y), t, std::floor(h));
    CGContextFillRect(c, left);
    left.origin.x += std::floor(w - t);
    CGContextFillRect(c, left);
    CGContextSetShouldAntialias(c, true);
}

Ref<NSString> KRCountBadgeArtName(long n) {
    if (n < 0) return "countBadge5"_ns;
    int digits = int(std::trunc(std::log10(double(n)))) + 1;
    if (digits <= 2) return "countBadge1&2"_ns;
    if (digits == 3) return "countBadge3"_ns;
    if (digits == 4) return "countBadge4"_ns;
    return "countBadge5"_ns;
}

void KRDrawCountBadge(long n, NSRect rect) {
    if (n == 0) return;
    Ref<NSImage> art = NSImage::imageNamed(KRCountBadgeArtName(n));
    NSSize size = art ? art->size() : NSZeroSize;
    NSPoint at = NSMakePoint(rect.size.width - 5 - size.width, 5);
    if (art) art->compositeToPoint(at, NSCompositeSourceOver, 0.75f);
    Ref<NSString> text = NSString::stringWithFormat(
        "%@"_ns, n < 0 ? NSString::stringWithFormat("%ld"_ns, n) : thousandSeparatorFormattedNumber(uint64_t(n)));
    Ref<NSFont> font = NSFont::fontWithName("Helvetica-Bold"_ns, 12);
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(font, NSFontAttributeName, NSColor::whiteColor(),
                                                                 NSForegroundColorAttributeName);
    float textWidth = std::trunc(KRStringSizeWithAttributes(text, attributes).width);
    float lineHeight = std::trunc(font ? font->defaultLineHeightForFont() : 12);
    float x = at.x + std::trunc(size.width / 2) - std::trunc(textWidth / 2);
    float y = 5 + std::trunc(size.height / 2) - std::trunc(lineHeight / 2);
    KRStringDrawAtPoint(text, NSMakePoint(x, y), attributes);
}

void KRThumbViewStackColor(NSColor *background, float rgba[4]) {
    CGFloat r = 0, g = 0, b = 0, a = 1;
    if (background) background->getRed(&r, &g, &b, &a);
    bool light = b > 0.25f;
    rgba[0] = light ? r * 0.75f : r + 0.25f;
    rgba[1] = light ? g * 0.75f : g + 0.25f;
    rgba[2] = light ? b * 0.75f : b + 0.25f;
    rgba[3] = a;
}

void KRThumbViewDrawStackOutline(KRThumbView *view, long first, long last, NSColor *background, CGContextRef c) {
    NSRect u = NSZeroRect, f = NSZeroRect, l = NSZeroRect;
    float firstBottom = 0, lastTop = 0;
    bool any = false;
    for (long i = std::max(0L, first); view && i <= last; ++i) {
        const Thumb *t = view->_thumbAtIndex(i);
        if (!t || t->frame.origin.x < 0) continue;
        NSRect inset = NSInsetRect(t->frame, 2, 2);
        if (!any) f = inset, firstBottom = NSMaxY(t->frame), u = inset;
        u = NSUnionRect(u, inset);
        l = inset, lastTop = t->frame.origin.y, any = true;
    }
    if (!any) return;
    float half = view->thumbGutter() / 2;
    bool startsMidRow = f.origin.x - u.origin.x > half;
    bool endsShort = NSMaxX(u) - NSMaxX(l) > half;
    Ref<NSBezierPath> path = NSBezierPath::bezierPath();
    NSRect bounds = view->bounds();
    if (f.origin.x > NSMaxX(l) && 3 * f.size.height > u.size.height) {
        addRoundedCornerRect(path.get(), NSMakeRect(f.origin.x, f.origin.y, NSMaxX(bounds) + 30 - f.origin.x, f.size.height), 5);
        addRoundedCornerRect(path.get(), NSMakeRect(bounds.origin.x - 30, l.origin.y, NSMaxX(l) - bounds.origin.x + 30, l.size.height), 5);
    } else {
        NSBezierPath *p = path.get();
        addCurvedCorner(p, startsMidRow ? f.origin : u.origin, true, 0, 5, 1);
        addCurvedCorner(p, NSMakePoint(NSMaxX(u), u.origin.y), false, 1, 5, 1);
        if (endsShort) {
            addCurvedCorner(p, NSMakePoint(NSMaxX(u), lastTop - 4), false, 2, 5, 1);
            addCurvedCorner(p, NSMakePoint(NSMaxX(l), lastTop - 4), false, 4, 5, 1);
            addCurvedCorner(p, NSMakePoint(NSMaxX(l), NSMaxY(l)), false, 2, 5, 1);
        } else {
            addCurvedCorner(p, NSMakePoint(NSMaxX(u), NSMaxY(u)), false, 2, 5, 1);
        }
        addCurvedCorner(p, NSMakePoint(u.origin.x, NSMaxY(u)), false, 3, 5, 1);
        if (startsMidRow) {
            addCurvedCorner(p, NSMakePoint(u.origin.x, firstBottom + 4), false, 0, 5, 1);
            addCurvedCorner(p, NSMakePoint(f.origin.x, firstBottom + 4), false, 5, 5, 1);
        }
        p->closePath();
    }
    float rgba[4];
    KRThumbViewStackColor(background, rgba);
    NSGraphicsContext::saveGraphicsState();
    NSColor::colorWithCalibratedRed(rgba[0], rgba[1], rgba[2], rgba[3])->set();
    path->fill();
    NSGraphicsContext::restoreGraphicsState();
}

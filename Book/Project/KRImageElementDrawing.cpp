// A photo element drawn into a context: its frame's fill, the photo through
// the editors' image manager (the thumbnail for previews, the best loaded
// image on screen, the full-size image for output), the adjustments through
// an offscreen pass, the frame's stroke and on screen the low-quality badge.
// An empty hole shows a grey placeholder on screen and in previews, nothing
// in output. The image manager is only ever called on the main thread.
#include "Book/Project/KRImageElement.h"
#include "Book/Project/KRLibraryTransaction.h"

#include "Book/Editor/KRBookController.h"
#include "Book/Editor/Views/KRPageView.h"
#include "Book/Elements/KRCompoundElement.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "Book/Project/KRViewGeometry.h"

#include "Utils/KRInvoker.h"
#include "Utils/StringUtil.h"
#include "images/KRColorProfiles.h"
#include "images/KROnscreenImageMgr.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSView.h"
#include "platform/CoreImage/CIContext.h"
#include "platform/CoreImage/CIImage.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSThread.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/KRPixelBuffer.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>
#include <mutex>

namespace {

constexpr CGFloat kPlaceholderGrey = 0.608f;
constexpr CGFloat kQuarterTurn = 1.5707961f;
constexpr CGFloat kSelectionBlue[] = {0.24f, 0.47f, 0.84f};

// Runs the work on the main thread, the caller waiting; at once when already there.
void onMainThread(KROnscreenImageMgr *manager, const std::function<void()> &work) {
    if (NSThread::isMainThread()) return work();
    KRInvoker::waitForPerformOnMainThreadWithInvocationTarget(manager)->forwardInvocation(
        KRInvocation::invocationWithBody(manager, [&](NSObject *) -> id {
            work();
            return nullptr;
        }));
}

// One filter context for every element and thread, used under its lock.
struct SharedFilterContext {
    std::mutex lock;
    Ref<CIContext> context;
};
SharedFilterContext &sharedFilterContext() {
    static SharedFilterContext shared;
    return shared;
}

// The offscreen buffer of a filtered draw and its bitmap context: both go
// when the draw ends, however it ends.
struct OffscreenPass {
    Ref<NSMutableData> pixels;
    CGContextRef context = nullptr;
    CGColorSpaceRef space = nullptr;
    size_t width = 0, height = 0, bytesPerRow = 0;

    OffscreenPass(NSSize size, bool printerSpace) {
        auto checked = KRCheckedPixelBufferSize(std::max<CGFloat>(0, std::trunc(size.width)),
                                                std::max<CGFloat>(0, std::trunc(size.height)), 4);
        if (!checked) return;
        pixels = NSMutableData::dataWithLength(checked->bytes);
        space = printerSpace ? CGColorSpaceRetain(KRColorProfiles::printerColorSpaceColorSpace()) : CGColorSpaceCreateDeviceRGB();
        width = checked->width, height = checked->height, bytesPerRow = checked->bytesPerRow;
        context = CGBitmapContextCreate(pixels->mutableBytes(), width, height, 8, bytesPerRow, space,
                                        kCGImageAlphaPremultipliedFirst);
        if (!context) pixels = nullptr;
    }
    ~OffscreenPass() {
        if (context) CGContextRelease(context);
        if (space) CGColorSpaceRelease(space);
    }
    OffscreenPass(const OffscreenPass &) = delete;
    OffscreenPass &operator=(const OffscreenPass &) = delete;
};

// Restores the context's state as often as it was saved, on every way out.
struct SavedStates {
    CGContextRef context;
    int depth = 0;
    void save() { CGContextSaveGState(context), ++depth; }
    void restore() {
        if (depth > 0) CGContextRestoreGState(context), --depth;
    }
    ~SavedStates() {
        while (depth > 0) restore();
    }
};

// The reason of a failed output draw: the product's text around the photo's imported name.
Ref<NSString> fullResFailureReason(KRBook *book, KRPhotoInfo *photo, KRLibraryStore *db) {
    const char *key = book && book->isCardProduct()       ? "CARDErrorReasonCreatingBookPDF"
                      : book && book->isCalendarProduct() ? "CALErrorReasonCreatingBookPDF"
                                                          : "BKErrorReasonCreatingBookPDF";
    Ref<NSString> name;
    {
        KRLibraryTransaction t(db);
        name = photo->originalFilename();
    }
    if (!name || name->length() == 0) name = StringUtil::localizedString("SearchEXIFMissingField"_ns);
    return NSString::stringWithFormat(StringUtil::localizedString(NSString::stringWithUTF8String(key)), name);
}

}  // namespace

KROnscreenImageMgr *KRImageElement::imageMgrForView(const id &view) {
    auto *v = dynamic_cast<NSView *>(view.get());
    if (auto *book = v ? dynamic_cast<KRBookViewGeometry *>(v->superview()) : nullptr)
        return book->isSecondaryView() ? KRBookController::secondaryImageMgr() : KRBookController::imageMgr();
    if (KROnscreenImageMgr *primary = KRBookController::imageMgr()) return primary;
    return KRBookController::secondaryImageMgr();
}

bool KRImageElement::isDragged() const {
    auto *page = dynamic_cast<KRPage *>(mParent);
    KRBook *book = page ? page->parent() : nullptr;
    KRPageElement *source = book ? book->dragSourceElement() : nullptr;
    return source && source->holeElement() == this;
}

void KRImageElement::refreshImageSize() {
    if (mPhotoInfo) mImageSize = displaySizeOf(mPhotoInfo);
}

void KRImageElement::fillPageContext(CGContextRef c, const id &view, NSPoint pt, CGFloat alpha, CGFloat s, bool,
                                     int k) {
    const CGFloat savedAlpha = mAlpha;
    mAlpha *= alpha;
    drawFillInContext(c, pt, s, mAlpha, k);
    if (mPhotoInfo) {
        ensureSourceSize();
        _drawImageInContext(c, view, imageDrawRectAtScale(s, pt), pan(), pt, s, k);
        refreshImageSize();
    } else if (k == 0 || k == 1) {
        _drawImageInContext(c, view, {pt, drawingRect(s).size}, {0, 0}, pt, s, k);
    }
    drawStrokeInContext(c, pt, s, mAlpha);
    if (k == 1) drawLowQualityWarning(c, view, pt, s);
    mAlpha = savedAlpha;
}

void KRImageElement::fillElementContext(CGContextRef c, CGFloat, CGFloat s, int k) {
    if (!mPhotoInfo) {
        _drawImageInContext(c, KRPageView::sharedOffscreenView(), {{0, 0}, drawingRect(s).size}, {0, 0}, {0, 0}, s,
                            k);
        return;
    }
    ensureSourceSize();
    NSRect r = imageDrawRectAtScale(s, {0, 0});
    r.origin = {0, 0};
    NSPoint p = pan();
    p = {p.x > 0 ? p.x : 0, p.y > 0 ? p.y : 0};
    _drawImageInContext(c, nullptr, r, p, {0, 0}, s, k);
    refreshImageSize();
}

void KRImageElement::drawPlaceholder(CGContextRef c, NSRect r) const {
    CGContextSetRGBFillColor(c, kPlaceholderGrey, kPlaceholderGrey, kPlaceholderGrey, 1);
    CGContextFillRect(c, r);
    auto *page = dynamic_cast<KRPage *>(mParent);
    const bool prototype = page && page->parent() && page->parent()->isPrototype();
    if (prototype) return;
    CGContextSetRGBStrokeColor(c, 1, 1, 1, 1);
    CGContextSetLineWidth(c, 1.5f);
    CGContextStrokeRect(c, r);
}

void KRImageElement::_drawImageInContext(CGContextRef C, const id &view, NSRect r, NSPoint p, NSPoint o, CGFloat s,
                                         int k) {
    const bool dragging = isDragged();
    auto *page = dynamic_cast<KRPage *>(mParent);
    KRBook *book = page ? page->parent() : nullptr;
    SavedStates states{C};
    states.save();
    const NSRect F = drawingRect(s);
    const NSRect frame{o, F.size};
    CGContextClipToRect(C, frame);
    auto clipToShape = [&] {
        CGMutablePathRef path = clippingPath(s, frame);
        CGContextAddPath(C, path);
        CGContextClip(C);
        CGPathRelease(path);
    };
    if (isOval() || isEquilateralPolygon()) clipToShape();
    const bool softProofing = book && book->softProofingEnabled() && k == 1;
    std::unique_ptr<OffscreenPass> pass;
    if ((!dragging && hasImageFilters()) || softProofing) {
        pass = std::make_unique<OffscreenPass>(r.size, softProofing);
        if (!pass->context) pass.reset();  // drawn straight into the context instead
    }
    if (upperLeftCornerRadius() != 0 || upperRightCornerRadius() != 0 || lowerLeftCornerRadius() != 0 ||
        lowerRightCornerRadius() != 0)
        clipToShape();
    if (!mPhotoInfo || dragging) {
        drawPlaceholder(C, r);
        return;
    }
    if (dynamic_cast<KRCompoundElement *>(mEnclosingElement) && mAlpha < 1) {
        CGContextSetRGBFillColor(C, 1, 1, 1, 1);
        CGContextFillRect(C, r);
    }
    NSRect place = pass ? NSRect{{0, 0}, r.size} : NSRect{{r.origin.x - s * p.x, r.origin.y - s * p.y}, r.size};
    CGContextRef D = pass ? pass->context : C;
    states.save();
    if (rotateToFit()) {
        // A quarter turn about the frame's centre; the placement's axes exchanged.
        const NSPoint centre{o.x + F.size.width / 2, o.y + F.size.height / 2};
        CGContextTranslateCTM(C, centre.x, centre.y);
        CGContextRotateCTM(C, kQuarterTurn);
        CGContextTranslateCTM(C, -centre.y, -centre.x);
        place = {{place.origin.y, place.origin.x}, {place.size.height, place.size.width}};
    }
    CGContextSetAlpha(C, mAlpha);
    KROnscreenImageMgr *manager = imageMgrForView(view);
    const bool flipH = shouldMirrorHorizontally();
    if (k == 1) {
        bool drewCorrect = false;
        if (manager)
            onMainThread(manager, [&] {
                drewCorrect = manager->drawImageForInfo(mPhotoInfo, place, dynamic_cast<NSView *>(view.get()),
                                                        NSColor::blackColor().get(), true, flipH, false,
                                                        page && page->isChanging(), true, D, false);
            });
        mDrewCorrectResolution = drewCorrect;
    } else if (k == 0) {
        if (manager)
            onMainThread(manager, [&] {
                manager->drawLoadingThumbForInfo(mPhotoInfo, place, nullptr, nullptr, true, flipH, false, D);
            });
    } else {
        bool drawn = false;
        if (manager)
            onMainThread(manager, [&] {
                drawn = manager->immediatelyDrawImageForInfo(mPhotoInfo, place, D, NSColor::blackColor().get(), flipH,
                                                             false);
                if (drawn) manager->clearAllLoadedPhotosForInfo(mPhotoInfo);
            });
        if (!drawn) {
            states.restore();
            states.restore();
            NSException::raise("KRImageElement_FullResDrawFailed"_ns, "%@"_ns,
                               fullResFailureReason(book, mPhotoInfo, library()));
        }
    }
    states.restore();
    if (pass) {
        NSGraphicsContext::saveGraphicsState();
        NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(C, false));
        const CGSize size{CGFloat(pass->width), CGFloat(pass->height)};
        Ref<CIImage> image =
            CIImage::imageWithBitmapData(pass->pixels, pass->bytesPerRow, size, kCIFormatARGB8, pass->space);
        image = filteredImageForCoreImage(image, {size.width, size.height}, true, k, s);
        auto result = NSMutableData::dataWithLength(pass->bytesPerRow * pass->height);
        SharedFilterContext &shared = sharedFilterContext();
        {
            std::lock_guard<std::mutex> hold(shared.lock);
            if (!shared.context)
                shared.context = CIContext::contextWithCGContext(
                    C, NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(true),
                                                          kCIContextUseSoftwareRenderer.str()));
            if (image && shared.context)
                shared.context->render(image, result->mutableBytes(), ptrdiff_t(pass->bytesPerRow),
                                       CGRectMake(0, 0, size.width, size.height), kCIFormatARGB8,
                                       pass->space);
            if (shared.context) shared.context->clearCaches();
        }
        CGContextRef rendered = CGBitmapContextCreate(result->mutableBytes(), pass->width, pass->height, 8,
                                                      pass->bytesPerRow, pass->space, kCGImageAlphaPremultipliedFirst);
        CGImageRef picture = rendered ? CGBitmapContextCreateImage(rendered) : nullptr;
        if (picture) {
            CGContextSetAlpha(C, mAlpha);
            CGContextSetInterpolationQuality(C, kCGInterpolationHigh);
            CGContextDrawImage(C, CGRectMake(r.origin.x - s * p.x, r.origin.y - s * p.y, size.width, size.height),
                               picture);
            CGImageRelease(picture);
        }
        if (rendered) CGContextRelease(rendered);
        clearFilters();
        NSGraphicsContext::restoreGraphicsState();
    }
}

void KRImageElement::drawSelectionInContext(CGContextRef c, NSPoint pt, CGFloat s) const {
    NSRect F = drawingRect(s);
    const NSPoint shift = mParent ? mParent->totalElementOriginOffset() : NSPoint{0, 0};
    F.origin = {F.origin.x + shift.x * s, F.origin.y + shift.y * s};
    NSRect outline{pt, F.size};
    if (rotation() == 0 && mParent) {
        const NSSize page = mParent->pageSize();
        const NSRect onPage = NSIntersectionRect(F, {{0, 0}, {s * page.width, s * page.height}});
        outline = {{pt.x + onPage.origin.x - F.origin.x, pt.y + onPage.origin.y - F.origin.y}, onPage.size};
    }
    CGContextSaveGState(c);
    CGContextSetRGBStrokeColor(c, kSelectionBlue[0], kSelectionBlue[1], kSelectionBlue[2], 1);
    CGContextSetLineWidth(c, 3);
    CGMutablePathRef path = clippingPath(s, outline);
    CGContextAddPath(c, path);
    CGContextStrokePath(c);
    CGPathRelease(path);
    const bool resize = resizeModeIsEnabled();
    if (resize || rotateModeIsEnabled()) {
        CGContextSetLineWidth(c, 1);
        CGContextSetRGBFillColor(c, 1, 1, 1, 1);
        for (int place = 0; place < 9; ++place) {
            const int fx = place % 3, fy = place / 3;  // 0, 1, 2 along each side
            const bool corner = fx != 1 && fy != 1;
            if ((fx == 1 && fy == 1) || (!corner && !resize)) continue;
            const NSPoint at{outline.origin.x + outline.size.width * fx / 2,
                             outline.origin.y + outline.size.height * fy / 2};
            const CGRect square = CGRectMake(at.x - 4, at.y - 4, 8, 8);
            CGContextAddRect(c, square);
            CGContextFillPath(c);
            CGContextAddRect(c, square);
            CGContextStrokePath(c);
        }
    }
    CGContextRestoreGState(c);
}

// ---- The quality check and its badge

int KRImageElement::warningImageDPI() {
    Ref<NSUserDefaults> defaults = NSUserDefaults::standardUserDefaults();
    const auto key = "BookWarningImageDPI"_ns, updated = "BookWarningImageDPIUpdated"_ns;
    NSInteger dpi = defaults->objectForKey(key) ? defaults->integerForKey(key) : 110;
    if (dpi == 180 && !defaults->boolForKey(updated)) {
        defaults->setInteger(110, key);
        defaults->setBool(true, updated);
        defaults->synchronize();
        dpi = 110;
    }
    return int(dpi);
}

void KRImageElement::_checkImageQuality() {
    auto *page = dynamic_cast<KRPage *>(mParent);
    if (!mPhotoInfo || (mParent && mParent->isCutSheetProduct())) {
        mIsLowQuality = false;
        return;
    }
    const CGFloat z = zoom();
    const CGFloat perPoint = CGFloat(warningImageDPI()) / 72;
    const bool calendar = page && page->isCalendarProduct();
    const NSRect R = _imageDrawingRect(calendar ? 1.3f : 1.0f);
    const NSSize full = displaySizeOf(mPhotoInfo);
    mIsLowQuality = z * R.size.width * perPoint > full.width || z * R.size.height * perPoint > full.height;
}

bool KRImageElement::isLowQuality(bool recheck) {
    if (recheck) _checkImageQuality();
    return mIsLowQuality;
}

void KRImageElement::drawLowQualityWarning(CGContextRef c, const id &view, NSPoint pt, CGFloat s) {
    auto *v = dynamic_cast<NSView *>(view.get());
    if (!isLowQuality(true)) {
        clearWarningToolTipFromView(v);
        return;
    }
    auto *page = dynamic_cast<KRPage *>(mParent);
    const NSSize size = mParent ? mParent->pageSize() : NSSize{0, 0};
    const CGFloat bleed = page && page->parent() ? page->parent()->bleedAllowance() : 0;
    const NSPoint offset = mParent ? mParent->totalElementOriginOffset() : NSPoint{0, 0};
    const NSRect onPage{{0, -(s * offset.y) - s * bleed}, {s * size.width, s * size.height}};
    const NSRect frame = drawingRect(s);
    const NSRect V = NSIntersectionRect(frame, onPage);
    const NSRect base{{pt.x + std::fabs(frame.origin.x - V.origin.x), pt.y + std::fabs(frame.origin.y - V.origin.y)},
                      V.size};
    if (CGImageRef badge = lowQualityBadge()) CGContextDrawImage(c, badgeRectForRect(base, c, v, s), badge);
    setWarningToolTipRect(rectFromCGRect(base, c, v), v, lowResToolTip());
}

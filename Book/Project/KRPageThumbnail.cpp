// The page's thumbnail: an image of the whole page at a small size, redrawn
// only when the page changed or a larger one is asked for. It may be asked
// from any thread; each redraw draws a new image without the lock and
// swaps it in under the lock, so an image once handed out never changes.
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/ImageIO/CGImageProperties.h"
#include "platform/ImageIO/ImageIO.h"

#include <cmath>

namespace {
constexpr int kThumbnailCode = 0;
constexpr CGFloat kFlapWidth = 342, kExtraLargeFlapWidth = 404;
// The largest side a thumbnail is drawn at.
constexpr CGFloat kMostThumbnailSide = 4096;

bool usableSide(CGFloat v) { return std::isfinite(v) && v >= 1 && v <= kMostThumbnailSide; }

// The inside of the cover board a flap's thumbnail shows beside the flap;
// the back flap's carries the maker's logo when the project shows it.
void drawInsideCover(CGContextRef c, NSSize size, bool branded) {
    Ref<NSImage> board = NSImage::imageNamed(branded ? "book-hardcoverLarge_inside_branded-thumb.tiff"_ns
                                                     : "book-hardcoverLarge_inside-thumb.tiff"_ns);
    CGImageRef pixels = board ? board->cgImage() : nullptr;
    if (pixels) CGContextDrawImage(c, CGRectMake(0, 0, size.width, size.height), pixels);
}
}  // namespace

bool KRPage::thumbnailIsDirty() const {
    std::lock_guard<std::mutex> hold(mThumbGenLock);
    return thumbIsDirty;
}

Ref<NSData> KRPage::thumbnailTIFF() const {
    Ref<NSImage> image;
    {
        std::lock_guard<std::mutex> hold(mThumbGenLock);
        image = mThumbnail;
    }
    CGImageRef pixels = image ? image->cgImage() : nullptr;
    if (!pixels) return nullptr;
    auto data = NSMutableData::data();
    CGImageDestinationRef tiff = CGImageDestinationCreateWithData(data, kUTTypeTIFF.str(), 1, nullptr);
    if (!tiff) return nullptr;
    CGImageDestinationAddImage(tiff, pixels, nullptr);
    bool written = CGImageDestinationFinalize(tiff);
    CGImageDestinationRelease(tiff);
    return written && data->length() > 0 ? Ref<NSData>(data) : nullptr;
}

void KRPage::takeThumbnailTIFF(const Ref<NSData> &data) {
    CGImageSourceRef source = CGImageSourceCreateWithData(data, nullptr);
    if (!source) return;
    CGImageRef pixels = CGImageSourceCreateImageAtIndex(source, 0, nullptr);
    CGImageSourceRelease(source);
    if (!pixels) return;
    NSSize size{static_cast<CGFloat>(CGImageGetWidth(pixels)), static_cast<CGFloat>(CGImageGetHeight(pixels))};
    auto image = NSImage::imageWithCGImage(pixels, size);
    CGImageRelease(pixels);
    std::lock_guard<std::mutex> hold(mThumbGenLock);
    mThumbnail = image;
}

void KRPage::invalidateThumbnail() {
    std::lock_guard<std::mutex> hold(mThumbGenLock);
    thumbIsDirty = true;
}

Ref<NSImage> KRPage::thumbnail(NSRect wanted, KRPage *overridePage, const std::function<void(NSImage *)> &callback) {
    {
        std::lock_guard<std::mutex> hold(mThumbGenLock);
        if (mIsGeneratingThumb) return mThumbnail;
        NSSize have = mThumbnail ? mThumbnail->size() : NSSize{0, 0};
        bool larger = wanted.size.height > have.height && wanted.size.width > have.width;
        if (mThumbnail && !thumbIsDirty && !larger) return mThumbnail;
        mIsGeneratingThumb = true;
        mThumbnailSize = wanted.size;
    }
    _rebuildThumbnailWithOverridePage(overridePage);
    Ref<NSImage> made;
    {
        std::lock_guard<std::mutex> hold(mThumbGenLock);
        made = mThumbnail;
    }
    if (callback) callback(made.get());
    return made;
}

void KRPage::_rebuildThumbnailWithOverridePage(KRPage *override) {
    KRPage *page = override ? override : this;
    NSSize size;
    {
        std::lock_guard<std::mutex> hold(mThumbGenLock);
        size = mThumbnailSize;
    }
    CGFloat k = size.width / pageSize().width;
    // Sizes that give no picture (zero, huge, not numbers) leave the thumbnail as it is.
    if (!usableSide(size.width) || !usableSide(size.height) || !std::isfinite(k) || k <= 0) {
        if (NSUserDefaults::standardUserDefaults()->boolForKey("BookDebugMode"_ns))
            NSLog("KRPage: Skipping thumbnail re-generation because thumb image is 0 x 0.");
        std::lock_guard<std::mutex> hold(mThumbGenLock);
        mIsGeneratingThumb = false;
        return;
    }
    auto w = static_cast<size_t>(std::lround(size.width)), h = static_cast<size_t>(std::lround(size.height));
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef c = CGBitmapContextCreate(nullptr, w, h, 8, w * 4, space, kCGImageAlphaPremultipliedLast);
    CGColorSpaceRelease(space);
    if (!c) {
        std::lock_guard<std::mutex> hold(mThumbGenLock);
        mIsGeneratingThumb = false;
        return;
    }
    // A flap shows only the flap's width of the thumbnail; the back flap at its right.
    CGFloat shift = 0;
    if (page->isFlapPage()) {
        bool extraLarge = mParent && mParent->productTypeCode() == 15;
        CGFloat flap = (extraLarge ? kExtraLargeFlapWidth : kFlapWidth) * k;
        bool back = isBackFlapPage();
        drawInsideCover(c, size, back && mParent && mParent->includeZentaBrandingOnPage(nullptr));
        shift = back ? size.width - flap : 0;
        CGContextClipToRect(c, CGRectMake(shift, 0, flap, size.height));
        CGContextClearRect(c, CGRectMake(shift, 0, flap, size.height));
        CGContextTranslateCTM(c, shift, 0);
    }
    CGContextSetInterpolationQuality(c, kCGInterpolationHigh);
    fillPageContext(c, {{0, 0}, size}, nullptr, 0, 1, k, false, kThumbnailCode);
    CGImageRef image = CGBitmapContextCreateImage(c);
    CGContextRelease(c);
    Ref<NSImage> made = image ? NSImage::imageWithCGImage(image, size) : nullptr;
    if (image) CGImageRelease(image);
    // The boxes' text over it, moved with the page's elements and the back flap's shift.
    if (made) {
        NSPoint total = totalElementOriginOffset();
        drawTextAtScale(k, made.get(), {total.x * k + shift, total.y * k});
    }
    std::lock_guard<std::mutex> hold(mThumbGenLock);
    if (made) mThumbnail = made;
    thumbIsDirty = false;
    mIsGeneratingThumb = false;
}

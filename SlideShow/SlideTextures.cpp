// The transition controller's slide textures: library photos fitted into the
// frame (with pan, zoom, face outline and effect), and title and caption text.
#include "SlideShow/SlideTextureLayout.h"
#include "SlideShow/TransitionController.h"
#include "SlideShow/KRXylaraStyle.h"

#include "Album/Album.h"
#include "DB/ImageDB.h"
#include "FaceDetection/FaceDetectionInstall.h"
#include "Utils/DrawingHelpers.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSOpenGL.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <GL/gl.h>

#include <cmath>
#include <cstring>
#include <mutex>
#include <vector>

namespace {

size_t BitmapRowBytes(size_t width) { return (width * 4 + 15) & ~size_t{15}; }

// A whole side for a bitmap: finite, positive and within the largest texture
// a renderer takes; otherwise 0 (no bitmap).
size_t BitmapSide(double side) {
    if (!(side >= 1) || !std::isfinite(side) || side > 16384) return 0;
    return static_cast<size_t>(side);
}

// A zero-filled bitmap of 32-bit pixels (the first byte no alpha) and a
// drawing context over it.
class SlideBitmap {
public:
    SlideBitmap(double width, double height) : mWidth(BitmapSide(width)), mHeight(BitmapSide(height)) {
        if (!mWidth || !mHeight) return;
        mStride = BitmapRowBytes(mWidth);
        mPixels.assign(mStride * mHeight, 0);
        CGColorSpaceRef rgb = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
        mContext = CGBitmapContextCreate(mPixels.data(), mWidth, mHeight, 8, mStride, rgb,
                                         kCGImageAlphaNoneSkipFirst | kCGBitmapByteOrder32Big);
        CGColorSpaceRelease(rgb);
        if (mContext) CGContextSetInterpolationQuality(mContext, kCGInterpolationHigh);
    }
    ~SlideBitmap() {
        if (mContext) CGContextRelease(mContext);
    }
    SlideBitmap(const SlideBitmap &) = delete;
    SlideBitmap &operator=(const SlideBitmap &) = delete;
    CGContextRef context() const { return mContext; }
    const uint8_t *pixels() const { return mPixels.data(); }
    int stride() const { return static_cast<int>(mStride); }
    // Flipped: y runs down from the top row.
    void flip() {
        CGContextTranslateCTM(mContext, 0, static_cast<CGFloat>(mHeight));
        CGContextScaleCTM(mContext, 1, -1);
    }

private:
    size_t mWidth, mHeight, mStride = 0;
    std::vector<uint8_t> mPixels;
    CGContextRef mContext = nullptr;
};

// A read transaction of the album's library for a scope (none without one).
class LibraryTransaction {
public:
    explicit LibraryTransaction(Album *album) : mStore(album ? album->db() : nullptr) {
        if (mStore) mStore->beginTransaction();
    }
    ~LibraryTransaction() { end(); }
    void end() {
        if (mStore) mStore->endTransaction();
        mStore = nullptr;
    }
    LibraryTransaction(const LibraryTransaction &) = delete;
    LibraryTransaction &operator=(const LibraryTransaction &) = delete;

private:
    KRLibraryStore *mStore;
};

// The image a slide is made from, retained: in thumbnail mode the photo's
// thumbnail when it is a file image; otherwise a private copy of its
// full-size file image (asked to fetch its data first).
KRFileImage *RetainedSlideImage(KRPhotoInfo *photo, bool thumbnailMode) {
    KRFileImage *image = nullptr;
    if (thumbnailMode) {
        image = dynamic_cast<KRFileImage *>(photo->image(kKRImageThumbnail));
    } else if (KRFileImage *current = photo->fileImage(kKRImageCurrent)) {
        current->fetchRemoteData();
        image = new KRFileImage(current->fileInfo());
    }
    if (image) image->retain();
    return image;
}

// The image's pixels as bytes A, R, G, B with rows of 16-byte multiples, in
// the image's own colour space: its profile is matched once, when the raster
// is resampled.
struct ARGBRaster {
    std::vector<uint8_t> pixels;
    size_t width = 0, height = 0, rowBytes = 0;
};

// The image's rows when they already are premultiplied A, R, G, B bytes.
const uint8_t *ARGBRows(CGImageRef image) {
    const CGBitmapInfo order = CGImageGetBitmapInfo(image) & kCGBitmapByteOrderMask;
    const bool argb = CGImageGetBitsPerComponent(image) == 8 && CGImageGetBitsPerPixel(image) == 32 &&
                      CGImageGetAlphaInfo(image) == kCGImageAlphaPremultipliedFirst &&
                      (order == kCGBitmapByteOrderDefault || order == kCGBitmapByteOrder32Big);
    return argb && CGImageGetBytesPerRow(image) >= CGImageGetWidth(image) * 4 ? KRImageGetBytePointer(image) : nullptr;
}

bool ReadARGB(CGImageRef image, ARGBRaster &raster) {
    raster.width = BitmapSide(static_cast<double>(CGImageGetWidth(image)));
    raster.height = BitmapSide(static_cast<double>(CGImageGetHeight(image)));
    if (!raster.width || !raster.height) return false;
    raster.rowBytes = BitmapRowBytes(raster.width);
    raster.pixels.assign(raster.rowBytes * raster.height, 0);
    if (const uint8_t *rows = ARGBRows(image)) {
        const size_t imageRowBytes = CGImageGetBytesPerRow(image);
        for (size_t y = 0; y < raster.height; ++y)
            std::memcpy(&raster.pixels[y * raster.rowBytes], rows + y * imageRowBytes, raster.width * 4);
        return true;
    }
    // Other layouts are drawn in the image's space, which leaves the colours as they are.
    CGColorSpaceRef own = CGImageGetColorSpace(image);
    CGColorSpaceRef rgb = own && CGColorSpaceGetModel(own) == kCGColorSpaceModelRGB
                              ? CGColorSpaceRetain(own)
                              : CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGContextRef context = CGBitmapContextCreate(raster.pixels.data(), raster.width, raster.height, 8,
                                                 raster.rowBytes, rgb, kCGImageAlphaPremultipliedFirst);
    CGColorSpaceRelease(rgb);
    if (!context) return false;
    const CGRect all = CGRectMake(0, 0, static_cast<CGFloat>(raster.width), static_cast<CGFloat>(raster.height));
    CGContextDrawImage(context, all, image);
    CGContextRelease(context);
    return true;
}

// The photo's faces over the raster: the slot's face rectangle (fractions of
// the raster) in white, then the face store's boxes.
void DrawFaceOutline(ARGBRaster &raster, NSRect face, KRPhotoInfo *photo, Album *album) {
    CGColorSpaceRef rgb = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    CGContextRef context = CGBitmapContextCreate(raster.pixels.data(), raster.width, raster.height, 8,
                                                 raster.rowBytes, rgb, kCGImageAlphaNoneSkipFirst);
    CGColorSpaceRelease(rgb);
    if (!context) return;
    const CGFloat w = static_cast<CGFloat>(raster.width), h = static_cast<CGFloat>(raster.height);
    CGContextSetLineWidth(context, 1.0);
    CGContextSetStrokeRGBA(context, 1, 1, 1, 1);
    CGContextStrokeRect(context, CGRectMake(face.origin.x * w, face.origin.y * h, face.size.width * w,
                                            face.size.height * h));
    CGContextTranslateCTM(context, 0, h);
    CGContextScaleCTM(context, 1, -1);
    ImageDB *db = album ? album->imageDB() : nullptr;
    if (ImageDBFaceDetector *faces = db ? FaceDetectorOfStore(db) : nullptr)
        if (NewFaceDetector *detector = faces->detector())
            detector->drawFaceDataForImage(photo->key(), CGRectMake(0, 0, w, h), context, nullptr, 0, true);
    CGContextRelease(context);
}

std::vector<uint8_t> ProfileBytes(const Ref<NSData> &profile) {
    if (!profile || profile->length() == 0) return {};
    const auto *bytes = static_cast<const uint8_t *>(profile->bytes());
    return std::vector<uint8_t>(bytes, bytes + profile->length());
}

// The shared attributes of title text.
Ref<NSDictionary> TitleAttributes(float fontSize) {
    return NSDictionary::dictionaryWithObjectsAndKeys(
        NSFont::labelFontOfSize(fontSize), NSFontAttributeName, NSColor::whiteColor(), NSForegroundColorAttributeName,
        NSColor::blackColor(), NSBackgroundColorAttributeName);
}

// Set on a thread that prepares slot B.
thread_local bool tPreparingThread = false;

// Text textures share the process's text drawing state: one at a time.
std::mutex gTextLayout;

// Draws text laid out in rect (its top-left corner at the rect's origin in
// the flipped bitmap) on black.
void DrawTextInBitmap(SlideBitmap &bitmap, const Ref<NSAttributedString> &text, NSRect rect) {
    Ref<NSGraphicsContext> previous = NSGraphicsContext::currentContext();
    CGContextSaveGState(bitmap.context());
    bitmap.flip();
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(bitmap.context(), true));
    CGContextSetFillRGBA(bitmap.context(), 0, 0, 0, 1);
    text->drawInRect(rect);
    NSGraphicsContext::setCurrentContext(previous);
    CGContextRestoreGState(bitmap.context());
}

// The resampled picture (in layout.destRect of the texture's ARGB rows)
// framed on the style's paper at the texture's size, in place of the bare
// texture. The texture stays as it was when the slide cannot be drawn.
void StyleSlide(const KRXylaraStyle &style, const SlideTextureLayout &layout, std::vector<uint8_t> &pixels,
                int &rowBytes) {
    const auto w = size_t(layout.textureSize.width), h = size_t(layout.textureSize.height);
    if (w == 0 || h == 0 || pixels.size() < h * size_t(rowBytes)) return;
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef texture = CGBitmapContextCreate(pixels.data(), w, h, 8, size_t(rowBytes), space,
                                                 kCGImageAlphaNoneSkipFirst);
    CGColorSpaceRelease(space);
    CGImageRef whole = texture ? CGBitmapContextCreateImage(texture) : nullptr;
    CGContextRelease(texture);
    const NSRect d = layout.destRect;
    CGImageRef picture = whole ? CGImageCreateWithImageInRect(
                                     whole, CGRectMake(CGFloat(d.origin.x), CGFloat(double(h) - d.origin.y - d.size.height),
                                                       CGFloat(d.size.width), CGFloat(d.size.height)))
                               : nullptr;
    CGImageRelease(whole);
    CGImageRef slide = picture ? style.createSlideImage(picture, w, h) : nullptr;
    CGImageRelease(picture);
    const uint8_t *rows = slide ? KRImageGetBytePointer(slide) : nullptr;
    if (rows && CGImageGetBitsPerPixel(slide) == 32) {
        const size_t stride = CGImageGetBytesPerRow(slide);
        pixels.assign(rows, rows + stride * h);
        rowBytes = static_cast<int>(stride);
    }
    CGImageRelease(slide);
}

}  // namespace

// -- Photo slides ------------------------------------------------------------------------------

void KRSlidePhoto::reset(KRPhotoInfo *photo) {
    if (photo == mPhoto) return;
    if (photo) photo->retain();
    if (mPhoto) mPhoto->release();
    mPhoto = photo;
}

// One threaded preparation's hold on its photo and album.
struct TransitionController::PhotoLoad {
    KRPhotoInfo *photo;
    Ref<Album> album;
};

void TransitionController::setSlideStyle(std::shared_ptr<const KRXylaraStyle> style) {
    waitForSlidePreparation();
    mSlidePrepThreadLock->lock();
    mSlideStyle = std::move(style);
    mSlidePrepThreadLock->unlock();
}

void TransitionController::waitForSlidePreparation() {
    if (mLoadThread.joinable()) mLoadThread.join();
}

void TransitionController::loadPhoto(KRPhotoInfo *photo, Album *album, bool threaded, bool tiled) {
    waitForSlidePreparation();
    mPhotoB = photo;
    mLoadingAlbum = album;
    mPhotoBTiled = tiled;
    if (!threaded) {
        _loadImage();
        return;
    }
    if (photo) photo->retain();
    PhotoLoad hold{photo, album};
    mLoadRunning = true;
    mLoadThread = std::thread([this, hold]() mutable {
        tPreparingThread = true;
        _loadImage();
        // The work context is current on one thread at a time: let it go here.
        NSOpenGLContext::clearCurrentContext();
        if (hold.photo) hold.photo->release();
        hold.album = nullptr;
        mLoadRunning = false;
    });
}

void TransitionController::prepareSlot(SlideTransformations &transform, bool drawFace, NSRect faceRect) {
    mLoadingTransform = &transform;
    mLoadingDrawFaceRect = drawFace;
    mLoadingFaceRect = faceRect;
}

void TransitionController::_loadImage() {
    mSlidePrepThreadLock->lock();
    if (mSession) {
        KROpenGLLockScope hold;
        // A preparing thread works in the session's work context, the calling
        // thread in the session's own.
        if (tPreparingThread) mSession->workContext()->makeCurrentContext();
        else mSession->makeCurrentContext();
    }
    prepareSlot(mTransformB, mDrawFaceRectB, mFaceRectB);
    mImageB = _loadTexture(mPhotoB, mLoadingAlbum.get(), mPhotoBTiled);
    mSlidePrepThreadLock->unlock();
}

void TransitionController::reloadImageA(Album *album) {
    waitForSlidePreparation();
    mSlidePrepThreadLock->lock();
    mImageA = nullptr;
    prepareSlot(mTransformA, mDrawFaceRectA, mFaceRectA);
    mImageA = _loadTexture(mPhotoA, album, true);
    mSlidePrepThreadLock->unlock();
}

Ref<TexturedRectangle> TransitionController::_loadTexture(KRPhotoInfo *photo, Album *album, bool tiled) {
    if (!KRPhotoInfo::isValid(photo) || !mSession) return nullptr;
    SlideTransformations &t = *mLoadingTransform;
    LibraryTransaction transaction(album);
    const CGSize imageSize = photo->imageSize(kKRImageCurrent, true);
    const float rotation = photo->imageRotation(mThumbnailPreview ? kKRImageThumbnail : kKRImageCurrent);
    SlideTextureLayout layout;
    const bool laidOut = KRLayOutSlideTexture(NSMakeSize(imageSize.width, imageSize.height), mGlFrameRect.size,
                                              mFillScreen, t, &layout);
    KRFileImage *image = laidOut ? RetainedSlideImage(photo, mThumbnailPreview) : nullptr;
    transaction.end();
    if (!image) return nullptr;
    if (mThumbnailPreview) image->loadImage(CGSizeMake(0, 0), false, false, false, false);
    else image->loadImage(CGSizeMake(layout.destRect.size.width, layout.destRect.size.height), false, false, false, false);
    ARGBRaster raster;
    if (!image->isAvailable()) {
        image->release();
        return nullptr;
    }
    image->lockPixels();
    Ref<TexturedRectangle> texture;
    if (ReadARGB(image->cgImage(), raster)) {
        if (mLoadingDrawFaceRect) DrawFaceOutline(raster, mLoadingFaceRect, photo, album);
        std::vector<uint8_t> out;
        const NSSize rasterSize = NSMakeSize(static_cast<CGFloat>(raster.width), static_cast<CGFloat>(raster.height));
        int outRowBytes = TexturedRectangle::resampleARGBData(
            raster.pixels.data(), ProfileBytes(image->colorProfile()), rasterSize, rotation,
            static_cast<int>(raster.rowBytes), NSMakeRect(0, 0, rasterSize.width, rasterSize.height), &out,
            layout.destRect, layout.textureSize);
        applyEffect(out.data(), static_cast<int>(layout.textureSize.width), static_cast<int>(layout.textureSize.height),
                    outRowBytes);
        if (mSlideStyle) StyleSlide(*mSlideStyle, layout, out, outRowBytes);
        texture = textureFromBitmap(out.data(), layout.textureSize, outRowBytes, GL_RGBA, tiled, layout.offset,
                                    layout.scale);
    }
    image->unlockPixels(true);
    image->release();
    return texture;
}

Ref<TexturedRectangle> TransitionController::textureFromBitmap(const uint8_t *bitmap, NSSize size, int stride,
                                                               GLint internalFormat, bool tiled, NSPoint offset,
                                                               float scale) {
    if (!bitmap || !mSession) return nullptr;
    return TexturedRectangle::rectangleWithBuffer(bitmap, size, offset, scale, stride, 32, GL_TEXTURE_RECTANGLE,
                                                  internalFormat, GL_BGRA, KRTextureTypeForARGBBytes(), false, true,
                                                  tiled, KRAlphaOpaque, mSession.get());
}

// -- Text slides -------------------------------------------------------------------------------

void TransitionController::createTextureWithTitle(const Ref<NSString> &title) {
    mTitleImage = nullptr;
    if (title && title->length() > 0) mTitleImage = createTextureWithString(title);
}

Ref<TexturedRectangle> TransitionController::createTextureWithString(const Ref<NSString> &string) {
    if (!string) return nullptr;
    std::lock_guard<std::mutex> layout(gTextLayout);
    Ref<NSAttributedString> text = NSAttributedString::attributedStringWithString(string, TitleAttributes(mFontSize));
    const NSRect used = text->boundingRectWithSize(NSMakeSize(mGlFrameRect.size.width, 486.0f),
                                                   NSStringDrawingUsesLineFragmentOrigin);
    const NSSize size = NSMakeSize(used.size.width + 10, used.size.height + 10);
    SlideBitmap bitmap(size.width, size.height);
    if (!bitmap.context()) return nullptr;
    DrawTextInBitmap(bitmap, text, NSMakeRect(used.origin.x + 5, used.origin.y + 5, used.size.width, used.size.height));
    return textureFromBitmap(bitmap.pixels(), NSMakeSize(std::trunc(size.width), std::trunc(size.height)),
                             bitmap.stride(), GL_RGB8, false);
}

Ref<TexturedRectangle> TransitionController::createTextureWithAttributedString(const Ref<NSAttributedString> &text,
                                                                               NSSize size, NSRect rect) {
    if (!text) return nullptr;
    std::lock_guard<std::mutex> layout(gTextLayout);
    SlideBitmap bitmap(size.width, size.height);
    if (!bitmap.context()) return nullptr;
    const CGFloat sh = std::trunc(size.height);
    DrawTextInBitmap(bitmap, text, NSMakeRect(rect.origin.x, sh - rect.origin.y - rect.size.height, rect.size.width,
                                              rect.size.height));
    return textureFromBitmap(bitmap.pixels(), NSMakeSize(std::trunc(size.width), sh), bitmap.stride(), GL_RGB8, false);
}

void TransitionController::createTextureWithCaption(const Ref<NSAttributedString> &caption, int position,
                                                    float fraction) {
    mCaptionImageB = nullptr;
    mCaptionOffsetB = NSZeroPoint;
    const CaptionLayout layout = KRCaptionLayout(position, fraction, mGlFrameRect.size);
    mCaptionOffsetB = layout.offset;
    if (caption) mCaptionImageB = createTextureWithAttributedString(caption, layout.textureSize, layout.textRect);
}

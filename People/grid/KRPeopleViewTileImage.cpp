// The picture of a person tile: the face (or the whole photo) inside the
// tile's render paddings of a bitmap, under the tile frame.
#include "People/grid/KRPeopleView.h"

#include "FaceDetection/FaceRecognitionManager.h"
#include "FaceDetection/NewFaceDetector.h"
#include "images/ThumbnailManager.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

namespace {

constexpr CGFloat kNoTurn = 1.1920929e-7f, kDegrees = 0.0174533f;
constexpr double kMaxBitmapSide = 8192;
constexpr int32_t kThumbnailKind = 3, kImageKind = 5;

// A cleared bitmap of the size, premultiplied alpha first; null when the
// size is none or too large.
CGContextRef newTileBitmap(NSSize size, size_t *width, size_t *height) {
    const double w = std::floor(size.width), h = std::floor(size.height);
    if (!(w >= 1 && h >= 1 && w <= kMaxBitmapSide && h <= kMaxBitmapSide)) return nullptr;
    *width = size_t(w);
    *height = size_t(h);
    CGColorSpaceRef space = CGColorSpaceCreateDeviceRGB();
    CGContextRef bitmap = CGBitmapContextCreate(nullptr, *width, *height, 8, *width * 4, space,
                                                kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Host);
    CGColorSpaceRelease(space);
    if (bitmap) CGContextClearRect(bitmap, CGRectMake(0, 0, w, h));
    return bitmap;
}

bool isQuarterTurn(float degrees) {
    return std::fabs(degrees - 90) <= kNoTurn || std::fabs(degrees - 270) <= kNoTurn;
}

}  // namespace

// Turns the drawing about D's centre for a turned small thumbnail.
static void turnForThumbnail(CGContextRef c, NSRect *d, float rotation) {
    CGContextTranslateCTM(c, d->size.width / 2, d->size.height / 2);
    CGContextRotateCTM(c, rotation * kDegrees);
    if (isQuarterTurn(rotation)) {
        CGContextTranslateCTM(c, -d->size.height / 2, -d->size.width / 2);
        std::swap(d->size.width, d->size.height);
    } else {
        CGContextTranslateCTM(c, -d->size.width / 2, -d->size.height / 2);
    }
}

NSRect KRPeopleView::tileDestinationRect(const CellData *cell, KRPhotoInfo *photo, NSRect d, bool square,
                                         bool lowres, int32_t *faceIndex) const {
    *faceIndex = photo && _model && cell ? _model->faceIndexForPhotoKey(photo->key(), int(cell->key)) : -1;
    if (*faceIndex == -1) return d;
    const float aspect = photo->aspectRatio(kImageKind, true);
    if (!square) {
        if (!(aspect > 0) || !std::isfinite(aspect)) return d;
        NSSize s = d.size.width / d.size.height > aspect ? NSMakeSize(d.size.height * aspect, d.size.height)
                                                         : NSMakeSize(d.size.width, d.size.width / aspect);
        return NSMakeRect(NSMidX(d) - s.width / 2, NSMidY(d) - s.height / 2, s.width, s.height);
    }
    if (!lowres) return d;
    NewFaceDetector *faces = faceDetector();
    if (!faces) return d;
    const CGRect unit = faces->unitRectForForImageKey(photo->key(), *faceIndex);
    NSInteger pinned = 0;
    const CGRect padded = FaceRecognitionManager::paddedUnitRectFromUnitRect(unit, 0.33, CGSizeZero, &pinned, nullptr);
    return KRPeopleFaceCutRect(d, padded, aspect, RENDER_PADDING_LEFT, RENDER_PADDING_TOP);
}

// The picture drawn into T: the small thumbnail, the face's own square
// file placed by the detector's thumbnail position, or the whole photo.
void KRPeopleView::drawTilePicture(CGContextRef c, KRPhotoInfo *photo, int32_t faceIndex, NSRect t, bool square,
                                   bool lowres, ThumbnailManager *tn) const {
    if (!photo) return;
    if (lowres) {
        int32_t size = 0;
        KRDataBlock data = tn ? tn->thumbnailDataForPhoto2(photo, kThumbnailKind, &size, false) : nullptr;
        if (!data || data->empty()) return;
        CGImageRef image = createCGImageFromData(data->data(), std::min(data->size(), size_t(std::max(0, size))), -1);
        if (image) CGContextDrawImage(c, KRFloorCGRect(NSRectToCGRect(t)), image);
        CGImageRelease(image);
        return;
    }
    KRFileImage *file = square ? (faceIndex != -1 ? photo->newFaceFileInfo(faceIndex) : nullptr)
                               : photo->fileImage(kImageKind);
    if (!file) return;
    if (!square) file->retain();
    file->loadImage(CGSizeZero, false, false, false, false);
    if (CGImageRef image = file->cgImage()) {
        if (square) {
            NewFaceDetector *faces = faceDetector();
            const int position = faces ? faces->faceThumbnailPositionForImageKey(photo->key(), faceIndex) : 0;
            const CGFloat grow = t.size.width - t.size.height;
            if (position == 0) t.origin.y -= grow / 2;
            else if (position == 1) t.origin.y -= grow;
            t.size.height = t.size.width;
        }
        CGContextDrawImage(c, KRFloorCGRect(NSRectToCGRect(t)), image);
    }
    file->release();
}

CGImageRef KRPeopleView::cellImageForCellData(CellData *cell, KRPhotoInfo *photo, NSRect paddedDrawRect,
                                              float rotation, ThumbnailManager *tn, bool fillSquareThumb, bool lowres,
                                              bool selected, bool hover, bool forOverview, bool forDrag) {
    size_t width = 0, height = 0;
    CGContextRef bitmap = newTileBitmap(paddedDrawRect.size, &width, &height);
    if (!bitmap) return nullptr;
    const bool square = fillSquareThumb || forDrag;
    const NSRect r = NSMakeRect(0, 0, CGFloat(width), CGFloat(height));
    NSRect d = NSMakeRect(RENDER_PADDING_LEFT, RENDER_PADDING_TOP, r.size.width - RENDER_PADDING_LEFT -
                          RENDER_PADDING_RIGHT, r.size.height - RENDER_PADDING_TOP - RENDER_PADDING_BOTTOM);
    Ref<NSGraphicsContext> previous = NSGraphicsContext::currentContext();
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(bitmap, false));
    CGContextSetInterpolationQuality(bitmap, forOverview ? kCGInterpolationNone : kCGInterpolationHigh);
    CGContextSaveGState(bitmap);
    CGContextClipToRect(bitmap, d);
    if (!square)
        drawVerticalGradientInRect(d, NSColor::colorWithCalibratedWhite(17.0 / 255, 1).get(),
                                   NSColor::colorWithCalibratedWhite(32.0 / 255, 1).get());
    CGContextScaleCTM(bitmap, 1, -1);
    CGContextTranslateCTM(bitmap, 0, -r.size.height);
    // The same room in the flipped drawing. The grid shows the bitmap upside
    // down (its drawing runs with the y axis down), so the picture is drawn
    // upside down into it, the name's padding above it.
    d.origin.y += RENDER_PADDING_BOTTOM - RENDER_PADDING_TOP;
    if (lowres && std::fabs(rotation) > kNoTurn && std::isfinite(rotation)) turnForThumbnail(bitmap, &d, rotation);
    int32_t face = -1;
    const NSRect t = tileDestinationRect(cell, photo, d, square, lowres, &face);
    drawTilePicture(bitmap, photo, face, t, square, lowres, tn);
    CGContextRestoreGState(bitmap);
    if (!forOverview) {
        // The base's frame images, made at the tile size when no frame has been drawn yet.
        cacheFrameImages(NSMakeRect(0, 0, _photoSize.width, _photoSize.height), nullptr);
        CGImageRef frame = selected ? _selectedFrameImage : hover ? _unselectedHoverFrameImage : _unselectedFrameImage;
        if (frame) CGContextDrawImage(bitmap, r, frame);
    }
    NSGraphicsContext::setCurrentContext(previous);
    CGImageRef image = CGBitmapContextCreateImage(bitmap);
    CGContextRelease(bitmap);
    return image;
}

// The manager's drawing: the loaded image, else the best substitute, else
// the loading placard (the thumbnail, a "loading" label and a spinner).
#include "images/KROnscreenImageMgr.h"

#include "Utils/StringUtil.h"
#include "model/KRImage.h"
#include "model/KRPhotoInfo.h"
#include "platform/AppKit/NSCell.h"
#include "platform/CoreImage/CIContext.h"
#include "platform/AppKit/NSProgressIndicator.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr CGFloat kLabelFontSize = 14;
constexpr CGFloat kSpinnerSize = 16;
constexpr CGFloat kLabelMargin = 15;
constexpr CGFloat kGapBelowThumb = 25;
constexpr CGFloat kSpinnerOffset = 4.5;
constexpr int kClearControlTint = 6;
constexpr CGFloat kAlpha = 1.0f;

bool largerThanThumbOnly(NSRect rect) {
    const CGFloat w = rect.size.width, h = rect.size.height;
    return std::isnan(w) || std::isnan(h) || w > KROnscreenImageMgr::kThumbOnlyLimit ||
           h > KROnscreenImageMgr::kThumbOnlyLimit;
}

// The thumbnail's oriented size: its record's, else its pixels'.
NSSize orientedSize(const KRImage *image) {
    CGSize size = image->size(true);
    if ((size.width <= 0 || size.height <= 0) && image->cgImage()) {
        size = CGSize{CGFloat(CGImageGetWidth(image->cgImage())), CGFloat(CGImageGetHeight(image->cgImage()))};
        if (KRAngleIsQuarterTurn(image->rotation())) std::swap(size.width, size.height);
    }
    return size;
}

// The given size centred in rect, no larger than the photo's full-size
// image (when that is known).
NSRect limitedToFullSize(KRPhotoInfo *photo, NSRect rect) {
    NSSize size = rect.size;
    const CGSize full = photo->imageSize(kKRImageCurrent, true);
    if (full.width > 0 && full.height > 0)
        size = NSSize{std::min(size.width, full.width), std::min(size.height, full.height)};
    return KRCenterRectInRect(NSRect{{0, 0}, size}, rect);
}

void drawInto(KRFileImage *image, NSRect dest, CGContextRef context, bool flippedHorizontal, bool flippedVertical) {
    if (context) {
        image->drawInContext(context, dest, flippedHorizontal, flippedVertical, kAlpha, CGRectZero);
    } else if (auto current = NSGraphicsContext::currentContext()) {
        image->drawInContext(current->graphicsPort(), dest, flippedHorizontal, flippedVertical, kAlpha, CGRectZero);
    }
}

void drawMissing(NSRect rect, CGContextRef context, bool flippedVertical) {
    auto current = context ? nullptr : NSGraphicsContext::currentContext();
    CGContextRef port = context ? context : (current ? current->graphicsPort() : nullptr);
    if (port) KRFileImage::drawMissingPlaceholder(rect, port, flippedVertical);
}

Ref<NSAttributedString> loadingLabel(NSColor *textColor) {
    Ref<NSColor> colour = textColor ? Ref<NSColor>(textColor) : NSColor::blackColor();
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(NSFont::boldSystemFontOfSize(kLabelFontSize),
                                                                 NSFontAttributeName, colour,
                                                                 NSForegroundColorAttributeName);
    return NSAttributedString::attributedStringWithString(StringUtil::localizedString("LoadingPhoto"_ns), attributes);
}

// Keeps the current context's interpolation high while drawing, restored afterwards.
class HighInterpolation {
public:
    HighInterpolation() : mContext(NSGraphicsContext::currentContext()) {
        if (!mContext) return;
        mSaved = mContext->imageInterpolation();
        mContext->setImageInterpolation(NSImageInterpolationHigh);
    }
    ~HighInterpolation() {
        if (mContext) mContext->setImageInterpolation(mSaved);
    }
    HighInterpolation(const HighInterpolation &) = delete;
    HighInterpolation &operator=(const HighInterpolation &) = delete;

private:
    Ref<NSGraphicsContext> mContext;
    NSImageInterpolation mSaved = NSImageInterpolationDefault;
};

}  // namespace

// ---- The main entry

bool KROnscreenImageMgr::drawImageForInfo(KRPhotoInfo *photo, NSRect rect, NSView *view, NSColor *textColor,
                                          bool stretchToFit, bool flippedHorizontal, bool flippedVertical,
                                          bool inLiveResize, bool useBestFit, CGContextRef context, bool allowZoom) {
    if (!photo) return false;
    dropOrphanedPlacards();
    if (largerThanThumbOnly(rect) && !inLiveResize) {
        if (KRFileImage *image = loadedImageOrStartLoadForPhoto(photo, 0, rect.size, false, true)) {
            drawLoadedImage(photo, image, rect, flippedHorizontal, flippedVertical, context, allowZoom);
            return true;
        }
    }
    // In a live resize the substitute is not drawn: the placard stands in.
    if (useBestFit && !inLiveResize) {
        const int32_t index = indexOfAnyRecordWithInfo(photo, true, true);
        if (index >= 0 && mPhotoArray[size_t(index)].image) {
            drawLoadedImage(photo, mPhotoArray[size_t(index)].image, rect, flippedHorizontal, flippedVertical,
                            context, allowZoom);
            return false;
        }
    }
    HighInterpolation high;
    drawLoadingThumbForInfo(photo, rect, view, textColor, stretchToFit, flippedHorizontal, flippedVertical, context);
    return false;
}

void KROnscreenImageMgr::drawLoadedImage(KRPhotoInfo *photo, KRFileImage *image, NSRect rect,
                                         bool flippedHorizontal, bool flippedVertical, CGContextRef context,
                                         bool allowZoom) {
    releaseLoadingThumbForInfo(photo);
    if (image->fileMissing()) {
        drawMissing(rect, context, flippedVertical);
    } else if (context) {
        drawInto(image, rect, context, flippedHorizontal, flippedVertical);
    } else {
        NSRect target = allowZoom ? rect : limitedToFullSize(photo, rect);
        drawInto(image, target, nullptr, flippedHorizontal, flippedVertical);
    }
}

// ---- The placard

KROnscreenImageMgr::Record *KROnscreenImageMgr::preparedThumb(KRPhotoInfo *photo) {
    auto *thumbnail = dynamic_cast<KRFileImage *>(photo->image(kKRImageThumbnail));
    if (!thumbnail) return nullptr;
    const int32_t index = indexOfThumbWithInfo(photo);
    Record *record = index >= 0 ? &mThumbArray[size_t(index)] : createThumbForInfo(photo);
    if (!record->image) {
        record->image = thumbnail;
        thumbnail->retain();
    }
    if (record->state != 2) {
        if (!record->image->isAvailable()) record->image->loadImage(CGSizeZero, false, false, false, false);
        if (record->image->isAvailable()) {
            record->image->lockPixels();
            record->size = record->image->size(false);
            record->state = 2;
        }
    }
    return record;
}

NSRect KROnscreenImageMgr::drawThumb(KRPhotoInfo *photo, NSRect rect, bool stretchToFit, bool flippedHorizontal,
                                     bool flippedVertical, CGContextRef context, NSSize *thumbSize) {
    KRImage *thumbnail = photo->image(kKRImageThumbnail);
    if (!thumbnail) return NSZeroRect;
    Record *record = preparedThumb(photo);
    NSSize size = orientedSize(thumbnail);
    if (size.width > rect.size.width) {
        const CGFloat ratio = size.width > 0 && size.height > 0 ? size.width / size.height : 1;
        size = NSSize{rect.size.width, rect.size.width / ratio};
    }
    const NSRect thumbRect = KRRoundRect(KRCenterRectInRect(NSRect{{0, 0}, size}, rect));
    if (thumbSize) *thumbSize = size;
    if (!record || !record->image) return thumbRect;
    NSRect dest = thumbRect;
    if (stretchToFit) dest = context ? rect : limitedToFullSize(photo, rect);
    drawInto(record->image, dest, context, flippedHorizontal, flippedVertical);
    return thumbRect;
}

NSRect KROnscreenImageMgr::drawLoadingThumbForInfo(KRPhotoInfo *photo, NSRect rect, NSView *view,
                                                   NSColor *textColor, bool stretchToFit, bool flippedHorizontal,
                                                   bool flippedVertical, CGContextRef context) {
    if (!photo) return NSZeroRect;
    dropOrphanedPlacards();
    if (indexOfThumbWithInfo(photo) < 0) releaseThumbForView(view, photo);
    if (!photo->image(kKRImageThumbnail)) return NSZeroRect;
    Ref<NSAttributedString> label = loadingLabel(textColor);
    const NSSize labelSize = label->size();
    NSSize thumbSize{0, 0};
    NSRect result =
        drawThumb(photo, rect, stretchToFit, flippedHorizontal, flippedVertical, context, &thumbSize);
    const CGFloat y = rect.origin.y, h = rect.size.height;
    const bool show = !stretchToFit && labelSize.width + kLabelMargin <= rect.size.width &&
                      y + h / 2 + thumbSize.height / 2 + labelSize.height + kGapBelowThumb <= h;
    const CGFloat m = std::max(thumbSize.width, thumbSize.height);
    const NSRect spinner = KRFloorRect(NSRect{{NSMidX(result) + labelSize.width / 2 + kSpinnerOffset,
                                               NSMidY(result) - m / 2 - kGapBelowThumb},
                                              {kSpinnerSize, kSpinnerSize}});
    const NSRect labelArea{{spinner.origin.x - (labelSize.width + kGapBelowThumb), spinner.origin.y},
                           {labelSize.width + kGapBelowThumb, kSpinnerSize}};
    result = NSUnionRect(NSUnionRect(result, spinner), labelArea);
    if (show) {
        const int32_t index = indexOfThumbWithInfo(photo);
        if (index >= 0 && view) placeSpinner(&mThumbArray[size_t(index)], view, spinner);
        label->drawAtPoint(labelArea.origin);
    }
    return result;
}

void KROnscreenImageMgr::placeSpinner(Record *record, NSView *view, NSRect frame) {
    if (NSView *shown = record->view.get()) {
        if (shown->frame() != frame) shown->setFrame(frame);
        return;
    }
    auto spinner = makeRef<NSProgressIndicator>(frame);
    spinner->setStyle(NSProgressIndicatorSpinningStyle);
    spinner->setBezeled(false);
    spinner->setControlSize(NSSmallControlSize);
    spinner->setControlTint(kClearControlTint);
    spinner->startAnimation(nullptr);
    view->addSubview(spinner);
    record->view = spinner.get();
    record->showsSpinner = true;
}

NSRect KROnscreenImageMgr::drawLoadingThumbNoMessageForInfo(KRPhotoInfo *photo, NSRect rect, bool stretchToFit,
                                                            bool flippedHorizontal, bool flippedVertical,
                                                            CGContextRef context) {
    if (!photo) return NSZeroRect;
    return drawThumb(photo, rect, stretchToFit, flippedHorizontal, flippedVertical, context, nullptr);
}

// ---- Drawing without waiting for the loader

bool KROnscreenImageMgr::drawBestPossibleForPhotoInfo(KRPhotoInfo *photo, NSRect rect, const Ref<CIContext> &context) {
    if (!photo || !context) return false;
    KRFileImage *image = nullptr;
    const int32_t index = indexOfAnyRecordWithInfo(photo, true, true, false);
    if (index >= 0) image = mPhotoArray[size_t(index)].image;
    if (!image) {
        Record *thumb = preparedThumb(photo);
        image = thumb ? thumb->image : nullptr;
    }
    if (!image) return false;
    const NSSize size = orientedSize(image);
    const CGFloat ratio = size.width > 0 && size.height > 0 ? size.width / size.height : 1;
    return image->drawInCIContext(context, KRFitAspectRatioInRect(rect, ratio));
}

bool KROnscreenImageMgr::immediatelyDrawImageForInfo(KRPhotoInfo *photo, NSRect rect, CGContextRef context,
                                                     NSColor *, bool flippedHorizontal, bool flippedVertical) {
    if (!photo || photo->editState() == 3 || photo->editState() == 5) return false;
    KRFileImage *full = photo->fileImage(kKRImageCurrent);
    if (!full) return false;
    full->requestData();
    auto *decoded = new KRFileImage(full->fileInfo());
    decoded->retain();
    decoded->setRotation(full->rotation());
    decoded->loadImage(rect.size, false, false, false, false);
    bool drawn = false;
    if (decoded->fileMissing()) {
        drawMissing(rect, context, flippedVertical);
    } else if (decoded->isAvailable()) {
        drawInto(decoded, rect, context, flippedHorizontal, flippedVertical);
        drawn = true;
    }
    decoded->unlockPixels(true, false);
    decoded->release();
    full->unlockPixels(true, true);
    photo->unlockImage(kKRImageCurrent);
    return drawn;
}

// ---- Removing placards

void KROnscreenImageMgr::releaseThumbRecord(size_t index) {
    Record &record = mThumbArray[index];
    if (record.image) {
        if (record.state == 2) record.image->unlockPixels(true, false);
        record.image->release();
        record.image = nullptr;
    }
    if (Ref<NSView> spinner = record.view.strong()) {
        if (auto *indicator = kr_cast<NSProgressIndicator>(spinner.get())) indicator->stopAnimation(nullptr);
        spinner->removeFromSuperview();
    }
    mThumbArray.erase(mThumbArray.begin() + std::ptrdiff_t(index));
}

void KROnscreenImageMgr::releaseLoadingThumbForInfo(KRPhotoInfo *photo) {
    const int32_t index = indexOfThumbWithInfo(photo);
    if (index >= 0) releaseThumbRecord(size_t(index));
}

void KROnscreenImageMgr::releaseThumbForView(NSView *view, KRPhotoInfo *ifNotForInfo) {
    for (size_t i = mThumbArray.size(); i-- > 0;) {
        NSView *spinner = mThumbArray[i].view.get();
        if (spinner && view && spinner->superview() == view && mThumbArray[i].photo != ifNotForInfo)
            releaseThumbRecord(i);
    }
}

void KROnscreenImageMgr::dropOrphanedPlacards() {
    for (size_t i = mThumbArray.size(); i-- > 0;)
        if (mThumbArray[i].showsSpinner && !mThumbArray[i].view) releaseThumbRecord(i);
}

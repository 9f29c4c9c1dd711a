#include "ui/controls/KRImageView.h"

#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSGraphicsContext.h"

KR_DEFINE_CLASS(KRImageView, NSView)

KRImageView::~KRImageView() { giveUp(mImage); }

void KRImageView::giveUp(KRImage *image) {
    if (!image) return;
    image->unlockPixels(true, false);
    image->release();
}

void KRImageView::setImage(KRImage *image) {
    if (image) {
        image->retain();
        image->lockPixels();
    }
    KRImage *old = mImage;
    mImage = image;
    giveUp(old);
    setNeedsDisplay(true);
}

void KRImageView::setDropShadow(bool flag) {
    if (flag == mDropShadow) return;
    mDropShadow = flag;
    setNeedsDisplay(true);
}

NSRect KRImageView::imageRect() const {
    if (!mImage) return NSZeroRect;
    CGSize s = mImage->size(true);
    NSRect b = bounds();
    NSRect r = KRScaleRectDownToFitRect(NSMakeRect(0, 0, s.width, s.height), b);
    return KRFloorRect(KRCenterRectInRect(r, b));
}

void KRImageView::drawRect(NSRect) {
    bool shadow = dropShadow();
    if (!mImage) return;
    NSRect r = imageRect();
    if (shadow) KRApplySharedShadowToCurrentContext();
    if (auto *file = dynamic_cast<KRFileImage *>(mImage)) {
        file->drawInRect(r, false, 1.0f, CGRectZero);
    } else if (CGContextRef c = KRCurrentGraphicsPort(); c && mImage->cgImage()) {
        CGContextDrawImage(c, r, mImage->cgImage());
    }
    if (shadow) KRRestoreCurrentContextState();
}

#include "ui/hud/drawing/StretchableImageButton.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(StretchableImageButtonCell, NSButtonCell)
KR_DEFINE_CLASS(StretchableImageButton, NSButton)

StretchableImageButtonCell::StretchableImageButtonCell() { setUp(); }
StretchableImageButtonCell::StretchableImageButtonCell(const Ref<NSString> &title) : NSButtonCell(title) { setUp(); }
StretchableImageButtonCell::StretchableImageButtonCell(const Ref<NSImage> &image) : NSButtonCell(image) {
    setUp();
    adopt(mImage, image);
}

void StretchableImageButtonCell::setUp() {
    setBordered(false);
    mTextNudge = 0;
    mSmoothFonts = true;
}

Ref<StretchableImageButtonCell> StretchableImageButtonCell::cellWithCell(NSButtonCell *cell, const Ref<NSImage> &image,
                                                                        const Ref<NSImage> &altImage) {
    auto made = makeRef<StretchableImageButtonCell>();
    made->setImage(image);
    made->setAlternateImage(altImage);
    made->setBordered(false);
    if (cell) {
        made->setType(cell->type());
        made->setImagePosition(cell->imagePosition());
        made->setFont(cell->font());
        made->setTarget(cell->target());
        made->setAction(cell->action());
        made->setTitle(cell->title());
    }
    made->mIsToggle = false;
    return made;
}

void StretchableImageButtonCell::adopt(Ref<KRStretchableImage> &art, const Ref<NSImage> &image) {
    if (!image) return;
    if (!art) art = makeRef<KRStretchableImage>();
    art->setSrcImage(image);
    art->setFlipped(true);
    art->setLeftCap(std::floor(image->size().width * 0.5));
}

void StretchableImageButtonCell::setImage(const Ref<NSImage> &image) {
    NSButtonCell::setImage(image);
    adopt(mImage, image);
}

void StretchableImageButtonCell::setAlternateImage(const Ref<NSImage> &image) {
    NSButtonCell::setAlternateImage(image);
    adopt(mAltImage, image);
}

void StretchableImageButtonCell::drawWithFrame(NSRect frame, NSView *view) {
    bool alternate = isHighlighted() || (mIsToggle && state() == 1);
    KRStretchableImage *art = alternate ? mAltImage.get() : mImage.get();
    NSRect r = frame;
    if (art) {
        r.size.height = std::min(frame.size.height, art->size().height);
        art->drawInRect(r);
    }
    r.origin.y += mTextNudge;
    Ref<NSString> text = title();
    if (text && text->length()) drawTitleText(text, r, view);
}

StretchableImageButton::StretchableImageButton(NSRect frame) : NSButton(frame) {
    buttonCell()->setShowsStateBy(NSNoCellMask);
    buttonCell()->setHighlightsBy(NSPushInCellMask);
}

Ref<NSCell> StretchableImageButton::makeCell() const { return makeRef<StretchableImageButtonCell>(); }

StretchableImageButtonCell *StretchableImageButton::stretchableCell() const {
    return dynamic_cast<StretchableImageButtonCell *>(cell());
}

void StretchableImageButton::setTextNudge(CGFloat nudge) {
    if (auto *c = stretchableCell()) c->setTextNudge(nudge);
}

void StretchableImageButton::adoptStretchableCell(NSButton *button) {
    if (!button) return;
    button->setCell(StretchableImageButtonCell::cellWithCell(button->buttonCell(), button->image(), button->alternateImage()));
}

// KRImageView: one photo image, scaled down to fit the bounds when larger,
// centred and floored to whole points, optionally under the shared drop
// shadow. The view holds one reference and one pixel lock on its image.
#pragma once

#include "model/KRImage.h"
#include "platform/AppKit/NSView.h"

class KRImageView : public NSView {
    KR_DECLARE_CLASS(KRImageView, NSView)
public:
    KRImageView() = default;
    explicit KRImageView(NSRect frame) : NSView(frame) {}
    ~KRImageView() override;

    KRImage *image() const { return mImage; }
    // Takes the new image before letting the old one go (the same image
    // stays alive and locked); always redraws.
    void setImage(KRImage *image);
    bool dropShadow() const { return mDropShadow; }
    void setDropShadow(bool flag);
    // Where the image is drawn in the bounds.
    NSRect imageRect() const;
    void drawRect(NSRect rect) override;

private:
    static void giveUp(KRImage *image);
    KRImage *mImage = nullptr;
    bool mDropShadow = false;
};

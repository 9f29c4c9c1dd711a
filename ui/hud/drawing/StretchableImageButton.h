// StretchableImageButton: a borderless push or toggle button whose background
// is stretchable art made from the button's image (normal) and alternate
// image (pressed, or on for a toggle), split at the image's horizontal middle
// and drawn at the art's own height (shorter frames scale it down).
#pragma once

#include "ui/hud/drawing/KRStretchableImage.h"

#include "platform/AppKit/NSButton.h"

class StretchableImageButtonCell : public NSButtonCell {
    KR_DECLARE_CLASS(StretchableImageButtonCell, NSButtonCell)
public:
    StretchableImageButtonCell();
    explicit StretchableImageButtonCell(const Ref<NSString> &title);
    explicit StretchableImageButtonCell(const Ref<NSImage> &image);
    // initWithCell:image:altImage: — the final cell made from a plain one:
    // its type, image position, font, target, action and title are copied.
    static Ref<StretchableImageButtonCell> cellWithCell(NSButtonCell *cell, const Ref<NSImage> &image,
                                                        const Ref<NSImage> &altImage);

    // Both also make the matching stretchable art (left cap: half the width).
    void setImage(const Ref<NSImage> &image) override;
    void setAlternateImage(const Ref<NSImage> &image);

    CGFloat textNudge() const { return mTextNudge; }
    void setTextNudge(CGFloat nudge) { mTextNudge = nudge; }
    bool smoothFonts() const { return mSmoothFonts; }
    // Our text renderer draws greyscale-smoothed text only, so the flag has
    // nothing to switch; it is kept for the cell's users.
    void setSmoothFonts(bool flag) { mSmoothFonts = flag; }
    bool isSupportingToggleButton() const { return mIsToggle; }
    void setSupportingToggleButton(bool flag) { mIsToggle = flag; }
    KRStretchableImage *stretchableImage() const { return mImage.get(); }
    KRStretchableImage *alternateStretchableImage() const { return mAltImage.get(); }

    void drawWithFrame(NSRect frame, NSView *view) override;

private:
    void setUp();
    static void adopt(Ref<KRStretchableImage> &art, const Ref<NSImage> &image);

    CGFloat mTextNudge = 0;
    bool mIsToggle = false;
    bool mSmoothFonts = true;
    Ref<KRStretchableImage> mImage;
    Ref<KRStretchableImage> mAltImage;
};

class StretchableImageButton : public NSButton {
    KR_DECLARE_CLASS(StretchableImageButton, NSButton)
public:
    explicit StretchableImageButton(NSRect frame);
    Ref<NSCell> makeCell() const override;
    StretchableImageButtonCell *stretchableCell() const;
    void setTextNudge(CGFloat nudge);
    // The builder step for buttons from interface descriptions: replaces the
    // plain decoded cell with a stretchable one made from it, the button's
    // image and its alternate image.
    static void adoptStretchableCell(NSButton *button);
};

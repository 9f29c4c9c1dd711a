// Buttons drawn from pictures rather than bezels: a button that writes a
// short bold text over its image, a button on a background image with a
// pressed alternate, a pop-up button shown as an image with an arrow, a
// button that accepts (and ignores) a second target, and a cell filled with
// a grey top-to-bottom gradient and fine rule lines.
#pragma once

#include "platform/AppKit/NSPopUpButton.h"
#include "platform/Graphics/CoreGraphics.h"
#include "ui/controls/FirstMouseButton.h"

class ImageTextButtonCell : public NSButtonCell {
    KR_DECLARE_CLASS(ImageTextButtonCell, NSButtonCell)
public:
    ImageTextButtonCell() { setBordered(false); }
    // A borderless momentary-change cell with the decoded cell's type, title,
    // images, font, target and action.
    static Ref<ImageTextButtonCell> initWithCell(NSButtonCell *cell);
    Ref<NSString> text() const;
    void setText(const Ref<NSString> &text) { mText = text; }
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    // The light and dark copies' rects (the dark one 1 right, 1 below on screen).
    void textRects(NSRect frame, bool flipped, NSRect *light, NSRect *dark) const;

private:
    Ref<NSString> mText;
};

class ImageTextButton : public NSButton {
    KR_DECLARE_CLASS(ImageTextButton, NSButton)
public:
    ImageTextButton() = default;
    explicit ImageTextButton(NSRect frame) : NSButton(frame) {}
    Ref<NSCell> makeCell() const override;
    Ref<NSString> text() const;
    void setText(const Ref<NSString> &text);
};

class BackgroundButtonCell : public NSButtonCell {
    KR_DECLARE_CLASS(BackgroundButtonCell, NSButtonCell)
public:
    BackgroundButtonCell() { setBordered(false); }
    static Ref<BackgroundButtonCell> initWithCell(NSButtonCell *cell);
    void setBackgroundImage(const Ref<NSImage> &image) { mBackgroundImage = image; }
    void setBackgroundAlternate(const Ref<NSImage> &image) { mBackgroundAlternate = image; }
    Ref<NSImage> backgroundImage() const { return mBackgroundImage; }
    Ref<NSImage> backgroundAlternate() const { return mBackgroundAlternate; }
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;

private:
    Ref<NSImage> mBackgroundImage, mBackgroundAlternate;
};

class BackgroundButton : public FirstMouseButton {
    KR_DECLARE_CLASS(BackgroundButton, FirstMouseButton)
public:
    BackgroundButton() : BackgroundButton(NSZeroRect) {}
    explicit BackgroundButton(NSRect frame);
    Ref<NSCell> makeCell() const override;
    void setBackgroundImage(const Ref<NSImage> &image);
    void setBackgroundAlternate(const Ref<NSImage> &image);
    // Grows the frame to the background images; never shrinks it below them.
    void sizeToFit() override;

protected:
    BackgroundButtonCell *backgroundCell() const;
    Ref<NSImage> mBackgroundImage, mBackgroundAlternate;
};

class TwoTargetButton : public NSButton {
    KR_DECLARE_CLASS(TwoTargetButton, NSButton)
public:
    TwoTargetButton() = default;
    explicit TwoTargetButton(NSRect frame) : NSButton(frame) {}
    // Accepted and ignored: a click sends only the normal action.
    void setSecondTarget(NSObject *) {}
    void setSecondAction(SEL) {}
    void awakeFromNib() override {}
};

class ImagePopUpButtonCell : public NSPopUpButtonCell {
    KR_DECLARE_CLASS(ImagePopUpButtonCell, NSPopUpButtonCell)
public:
    ImagePopUpButtonCell();
    static Ref<ImagePopUpButtonCell> initWithCell(NSPopUpButtonCell *cell);
    NSSize imageSize() const { return mImageSize; }
    void setImageSize(NSSize size) { mImageSize = size; }
    bool showsMenuWhenImageClicked() const { return mShowsMenuWhenImageClicked; }
    void setShowsMenuWhenImageClicked(bool flag) { mShowsMenuWhenImageClicked = flag; }
    Ref<NSImage> image() const { return mImage; }
    // Composes the picture (or the selected item's) with the arrow beside it.
    void setImage(const Ref<NSImage> &image) override;
    Ref<NSImage> arrowImage() const { return mArrowImage; }
    void setArrowImage(const Ref<NSImage> &image) { mArrowImage = image; }
    NSSize arrowSize() const { return mArrowImage ? mArrowImage->size() : NSZeroSize; }
    NSButtonCell *buttonCell() const { return mButtonCell.get(); }
    void setEnabled(bool flag) override;
    void setTitle(const Ref<NSString> &title) override;
    void setFontForBoth(const Ref<NSFont> &font);
    NSSize cellSize() const override;
    void performClickEffect() override;
    void setHighlighted(bool flag) override;
    void drawWithFrame(NSRect frame, NSView *view) override;

private:
    Ref<NSButtonCell> mButtonCell;
    bool mShowsMenuWhenImageClicked = true;
    Ref<NSImage> mImage, mArrowImage;
    NSSize mImageSize = NSZeroSize;
};

class ImagePopUpButton : public NSPopUpButton {
    KR_DECLARE_CLASS(ImagePopUpButton, NSPopUpButton)
public:
    ImagePopUpButton() = default;
    explicit ImagePopUpButton(NSRect frame) : NSPopUpButton(frame, false) {}
    ~ImagePopUpButton() override;
    Ref<NSCell> makeCell() const override;
    ImagePopUpButtonCell *imageCell() const;
    bool acceptsFirstMouse(NSEvent *) override { return mRule.acceptsFirstMouse(); }
    void setAcceptsFirstMouse(bool flag) { mRule.setAcceptsFirstMouse(flag); }
    void setEnabled(bool flag) override { mRule.setEnabled(flag); }
    bool isEnabled() const { return mRule.isEnabled(); }
    void viewWillMoveToWindow(NSWindow *) override { mRule.viewWillMoveToWindow(this); }
    void viewDidMoveToWindow() override { mRule.viewDidMoveToWindow(this); }
    void _windowBecameKey(NSNotification *) { mRule.windowBecameKey(); }
    void _windowResignedKey(NSNotification *) { mRule.windowResignedKey(); }
    // Selects the first item in the on state before the menu opens.
    void mouseDown(NSEvent *event) override;
    Ref<NSImage> image() const { return imageCell()->image(); }
    void setImage(const Ref<NSImage> &image) { imageCell()->setImage(image); }
    Ref<NSImage> arrowImage() const { return imageCell()->arrowImage(); }
    void setArrowImage(const Ref<NSImage> &image) { imageCell()->setArrowImage(image); }
    bool showsMenuWhenImageClicked() const { return imageCell()->showsMenuWhenImageClicked(); }
    void setShowsMenuWhenImageClicked(bool flag) { imageCell()->setShowsMenuWhenImageClicked(flag); }
    void setFont(const Ref<NSFont> &font) { imageCell()->setFontForBoth(font); }

private:
    KRFirstMouseRule mRule{this};
};

class GradientButtonCell : public NSButtonCell {
    KR_DECLARE_CLASS(GradientButtonCell, NSButtonCell)
public:
    GradientButtonCell() { setBordered(false); }
    ~GradientButtonCell() override;
    static Ref<GradientButtonCell> initWithCell(NSButtonCell *cell);
    bool noBottom() const { return mNoBottom; }
    void setNoBottom(bool flag) { mNoBottom = flag; }
    bool noRight() const { return mNoRight; }
    void setNoRight(bool flag) { mNoRight = flag; }
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;

private:
    CGShadingRef mButtonShading = nullptr;
    CGFunctionRef mShadingFunction = nullptr;
    CGColorSpaceRef mShadingColorSpace = nullptr;
    bool mNoBottom = false, mNoRight = false;
};

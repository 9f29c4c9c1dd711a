// NSImageCell and NSImageView: an image scaled and aligned in a frame.
#pragma once

#include "platform/AppKit/NSControl.h"

enum NSImageScaling {
    NSScaleProportionally = 0,  // down only, keeping the aspect
    NSScaleToFit = 1,
    NSScaleNone = 2,
    NSImageScaleProportionallyUpOrDown = 3,
};

enum NSImageAlignment {
    NSImageAlignCenter = 0,
    NSImageAlignTop = 1,
    NSImageAlignTopLeft = 2,
    NSImageAlignTopRight = 3,
    NSImageAlignLeft = 4,
    NSImageAlignBottom = 5,
    NSImageAlignBottomLeft = 6,
    NSImageAlignBottomRight = 7,
    NSImageAlignRight = 8,
};

enum NSImageFrameStyle {
    NSImageFrameNone = 0,
    NSImageFramePhoto = 1,
    NSImageFrameGrayBezel = 2,
    NSImageFrameGroove = 3,
    NSImageFrameButton = 4,
};

class NSImageCell : public NSCell {
    KR_DECLARE_CLASS(NSImageCell, NSCell)
public:
    NSImageCell() { setType(NSImageCellType); }
    NSImageScaling imageScaling() const { return mScaling; }
    void setImageScaling(NSImageScaling scaling) { mScaling = scaling; changed(); }
    NSImageAlignment imageAlignment() const { return mAlignment; }
    void setImageAlignment(NSImageAlignment alignment) { mAlignment = alignment; changed(); }
    NSImageFrameStyle imageFrameStyle() const { return mFrameStyle; }
    void setImageFrameStyle(NSImageFrameStyle style) { mFrameStyle = style; changed(); }
    id objectValue() const override { return image(); }
    void setObjectValue(const id &value) override;
    // Where the image lands in the frame.
    NSRect imageRectForBounds(NSRect bounds) const override;
    void drawWithFrame(NSRect frame, NSView *view) override;
    void drawInteriorWithFrame(NSRect frame, NSView *view) override;
    id copyWithZone(void *zone) const override;

private:
    NSImageScaling mScaling = NSScaleProportionally;
    NSImageAlignment mAlignment = NSImageAlignCenter;
    NSImageFrameStyle mFrameStyle = NSImageFrameNone;
};

class NSImageView : public NSControl {
    KR_DECLARE_CLASS(NSImageView, NSControl)
public:
    NSImageView() = default;
    explicit NSImageView(NSRect frame) : NSControl(frame) {}
    Ref<NSCell> makeCell() const override;
    NSImageCell *imageCell() const;
    Ref<NSImage> image() const { return cell()->image(); }
    void setImage(const Ref<NSImage> &image);
    NSImageScaling imageScaling() const { return imageCell()->imageScaling(); }
    void setImageScaling(NSImageScaling scaling) { imageCell()->setImageScaling(scaling); }
    NSImageAlignment imageAlignment() const { return imageCell()->imageAlignment(); }
    void setImageAlignment(NSImageAlignment alignment) { imageCell()->setImageAlignment(alignment); }
    NSImageFrameStyle imageFrameStyle() const { return imageCell()->imageFrameStyle(); }
    void setImageFrameStyle(NSImageFrameStyle style) { imageCell()->setImageFrameStyle(style); }
    bool isEditable() const { return false; }
    void setEditable(bool) {}
    void mouseDown(NSEvent *event) override;
};

// The two base-layer kinds of the edit view:
//
// - KRBackgroundImageLayer: the backdrop. A full-screen mask layer at the
//   bottom, a matte and an image layer on top, all opaque and drawn by the
//   backdrop. The image layer shows a Core Image picture drawn once per
//   setBackgroundImage, with the stored mask frames (grown by 6) painted
//   over it in the background colour; later redraws fill the colour only.
//   The image and matte take the part of the bounds that the image frame
//   gives in fractions (the zero rect: all of it).
// - KRSelectionRingLayer: a white ring of width 2 and corner radius 10, with
//   the close-box art near its top-left corner when the art can be read.
#pragma once

#include "ui/hud/layers/KRBaseLayer.h"

#include "platform/CoreImage/CIImage.h"
#include "platform/Graphics/NSColor.h"

class KRBackgroundImageLayer : public KRBaseLayer {
    KR_DECLARE_CLASS(KRBackgroundImageLayer, KRBaseLayer)
public:
    KRBackgroundImageLayer();

    // Either may be nil (nil colour: black); empties the mask frames.
    void setBackgroundImage(const Ref<CIImage> &image, const Ref<NSColor> &color);
    void maskFrameAt(NSRect rect);
    CGRect imageFrame() const { return mImageFrame; }
    void setImageFrame(CGRect fractions);
    void setImageOpacity(float opacity) { mImageLayer->setOpacity(opacity); }
    void setFullScreenMaskOpacity(float opacity) { mFullScreenMaskLayer->setOpacity(opacity); }
    // Marks only the image layer for redrawing.
    void setNeedsDisplay() override { mImageLayer->setNeedsDisplay(); }
    void setBounds(CGRect bounds) override;
    void drawLayer(CALayer *layer, CGContextRef context) override;

    CALayer *imageLayer() const { return mImageLayer.get(); }
    CALayer *matteLayer() const { return mMatteLayer.get(); }
    CALayer *fullScreenMaskLayer() const { return mFullScreenMaskLayer.get(); }
    bool hasPendingImage() const { return mBackgroundImage.get() != nullptr; }

private:
    // The image frame in the bounds.
    CGRect imageRect() const;
    void fillWithBackgroundColour(CGContextRef context, CGRect rect) const;

    Ref<CALayer> mImageLayer;
    Ref<CALayer> mMatteLayer;
    Ref<CALayer> mFullScreenMaskLayer;
    Ref<CIImage> mBackgroundImage;
    Ref<NSColor> mBackgroundColor;
    Ref<NSMutableArray> mMaskFrameArray = NSMutableArray::array();
    CGRect mImageFrame = CGRectZero;
};

class KRSelectionRingLayer : public KRBaseLayer {
    KR_DECLARE_CLASS(KRSelectionRingLayer, KRBaseLayer)
public:
    KRSelectionRingLayer();

    static CGColorSpaceRef genericRGBSpace();
    static CGColorRef black();
    static CGColorRef white();

    // The close box follows the corner at the least x and greatest y.
    void setBounds(CGRect bounds) override;
    // Nil when the art could not be read.
    KRBaseLayer *selectionBoxLayer() const { return mSelectionBoxLayer.get(); }

private:
    Ref<KRBaseLayer> mSelectionBoxLayer;
};

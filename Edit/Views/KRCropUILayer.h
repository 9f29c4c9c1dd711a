// The crop rectangle over the photo in crop edit mode: everything outside it
// dimmed (a 5-point band around it left clear for the handles), eight
// handles, a rule-of-thirds grid, the crop action under a point and the
// handles' cursor rectangles. Plain sublayers only; it draws nothing itself.
#pragma once

#include "platform/CoreAnimation/CALayer.h"

class NSView;

// What a drag at a point does to the crop rectangle.
enum KRCropAction : int {
    KRCropActionNone = 0,
    KRCropActionMove = 1,
    KRCropActionTopEdge = 2,
    KRCropActionBottomEdge = 3,
    KRCropActionLeftEdge = 4,
    KRCropActionRightEdge = 5,
    KRCropActionTopLeft = 6,
    KRCropActionTopRight = 7,
    KRCropActionBottomLeft = 8,
    KRCropActionBottomRight = 9,
};

class KRCropUILayer : public CALayer {
    KR_DECLARE_CLASS(KRCropUILayer, CALayer)
public:
    KRCropUILayer() = default;  // presentation copies
    // initWithAnimationDelegate:
    static Ref<KRCropUILayer> layerWithAnimationDelegate(NSObject *delegate);

    // In this layer's coordinates (points, y up).
    void setCropRect(CGRect rect);
    void showThirdsGrid(bool flag);
    int cropActionForPoint(CGPoint point, CALayer *fromLayer);
    void resetCursorRectsForView(NSView *view, CALayer *layer);

    static CGColorSpaceRef genericRGBSpace();
    static CGColorRef white();
    static CGColorRef black();
    bool cornersVisible() const { return mCornersVisible; }
    bool thirdsVisible() const { return mThirdsVisible; }
    // The sixteen sublayers in creation order (opaque, edges, corners, thirds).
    CALayer *part(size_t index) const { return index < PartCount ? (this->*kPartFields[index]).get() : nullptr; }

private:
    enum Part : size_t {
        TopOpaque, BottomOpaque, RightOpaque, LeftOpaque,
        TopEdge, BottomEdge, RightEdge, LeftEdge,
        TopLeftCorner, TopRightCorner, BottomRightCorner, BottomLeftCorner,
        TopThird, BottomThird, RightThird, LeftThird,
        PartCount
    };
    void setCornerAndGridOpacity();
    Ref<CALayer> &layerOf(size_t index) { return this->*kPartFields[index]; }
    bool hasParts() const { return mTopOpaqueLayer != nullptr; }

    Ref<CALayer> mTopOpaqueLayer, mBottomOpaqueLayer, mRightOpaqueLayer, mLeftOpaqueLayer;
    Ref<CALayer> mTopEdgeLayer, mBottomEdgeLayer, mRightEdgeLayer, mLeftEdgeLayer;
    Ref<CALayer> mTopLeftCornerLayer, mTopRightCornerLayer, mBottomRightCornerLayer, mBottomLeftCornerLayer;
    Ref<CALayer> mTopThirdLayer, mBottomThirdLayer, mRightThirdLayer, mLeftThirdLayer;
    // The sixteen fields in Part order.
    static Ref<CALayer> KRCropUILayer::*const kPartFields[PartCount];
    bool mCornersVisible = true;
    bool mThirdsVisible = false;
};

#include "Edit/Views/KRCropUILayer.h"

#include "platform/AppKit/NSCursor.h"
#include "platform/AppKit/NSView.h"
#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Graphics/NSImage.h"
#include "ui/hud/layers/KRBaseLayer.h"

#include <cmath>

KR_DEFINE_CLASS(KRCropUILayer, CALayer)

Ref<CALayer> KRCropUILayer::*const KRCropUILayer::kPartFields[PartCount] = {
    &KRCropUILayer::mTopOpaqueLayer,     &KRCropUILayer::mBottomOpaqueLayer,     &KRCropUILayer::mRightOpaqueLayer,
    &KRCropUILayer::mLeftOpaqueLayer,    &KRCropUILayer::mTopEdgeLayer,          &KRCropUILayer::mBottomEdgeLayer,
    &KRCropUILayer::mRightEdgeLayer,     &KRCropUILayer::mLeftEdgeLayer,         &KRCropUILayer::mTopLeftCornerLayer,
    &KRCropUILayer::mTopRightCornerLayer, &KRCropUILayer::mBottomRightCornerLayer, &KRCropUILayer::mBottomLeftCornerLayer,
    &KRCropUILayer::mTopThirdLayer,      &KRCropUILayer::mBottomThirdLayer,      &KRCropUILayer::mRightThirdLayer,
    &KRCropUILayer::mLeftThirdLayer,
};

namespace {

struct PartInfo {
    const char *name;
    const char *image;      // nullptr: an opaque (dimming) layer
    uint32_t edgeMask;      // antialiased edges of the dimming layers
    int action;
};

// In creation order; the names are the layers' own.
constexpr PartInfo kParts[] = {
    {"top opaque layer", nullptr, kCALayerBottomEdge | kCALayerTopEdge, KRCropActionNone},
    {"bottom opaque layer", nullptr, kCALayerBottomEdge | kCALayerTopEdge, KRCropActionNone},
    {"right opaque layer", nullptr, kCALayerRightEdge | kCALayerBottomEdge | kCALayerTopEdge, KRCropActionNone},
    {"left opaque layer", nullptr, kCALayerLeftEdge | kCALayerBottomEdge | kCALayerTopEdge, KRCropActionNone},
    {"top edge layer", "TopEdge", 15, KRCropActionTopEdge},
    {"bottom edge layer", "BottomEdge", 15, KRCropActionBottomEdge},
    {"right edge layer", "RightEdge", 15, KRCropActionRightEdge},
    {"left edge layer", "LeftEdge", 15, KRCropActionLeftEdge},
    {"top left corner layer", "UpperLeft", 15, KRCropActionTopLeft},
    {"top right corner layer", "UpperRight", 15, KRCropActionTopRight},
    {"bottom right cornerlayer", "LowerRight", 15, KRCropActionBottomRight},
    {"bottom left corner layer", "LowerLeft", 15, KRCropActionBottomLeft},
    {"top third layer", "Thirds", 15, KRCropActionMove},
    {"bottom third layer", "Thirds", 15, KRCropActionMove},
    {"right third layer", "Thirds", 15, KRCropActionMove},
    {"left third layer", "Thirds", 15, KRCropActionMove},
};

constexpr float kDimOpacity = 0.45f;
constexpr CGFloat kCornersFrom = 40;  // corners and grid need more than this on both sides

}  // namespace

CGColorSpaceRef KRCropUILayer::genericRGBSpace() { return KRBaseLayer::genericRGBSpace(); }
CGColorRef KRCropUILayer::black() { return KRBaseLayer::black(); }
CGColorRef KRCropUILayer::white() {
    static CGColorRef colour = KRBaseLayer::genericRGBColour(1, 1, 1, 1);
    return colour;
}

Ref<KRCropUILayer> KRCropUILayer::layerWithAnimationDelegate(NSObject *delegate) {
    auto layer = makeRef<KRCropUILayer>();
    layer->setDelegate(delegate);
    for (size_t i = 0; i < PartCount; ++i) {
        const PartInfo &info = kParts[i];
        auto part = CALayer::layer();
        part->setName(NSString::stringWithUTF8String(info.name));
        part->setDelegate(delegate);
        if (info.image) {
            // Read once and kept by the image cache; missing art leaves no contents.
            if (auto image = NSImage::imageNamed(NSString::stringWithUTF8String(info.image))) part->setContents(image);
        } else {
            part->setBackgroundColor(black());
            part->setOpacity(kDimOpacity);
            part->setEdgeAntialiasingMask(info.edgeMask);
        }
        layer->addSublayer(part);
        layer->layerOf(i) = part;
    }
    layer->showThirdsGrid(false);
    return layer;
}

void KRCropUILayer::showThirdsGrid(bool flag) {
    mThirdsVisible = flag;
    float opacity = flag && mCornersVisible ? 1.0f : 0.0f;
    for (size_t i = TopThird; i <= LeftThird && hasParts(); ++i) layerOf(i)->setOpacity(opacity);
}

void KRCropUILayer::setCornerAndGridOpacity() {
    for (size_t i = TopLeftCorner; i <= BottomLeftCorner; ++i) layerOf(i)->setOpacity(mCornersVisible ? 1.0f : 0.0f);
    float grid = mThirdsVisible && mCornersVisible ? 1.0f : 0.0f;
    for (size_t i = TopThird; i <= LeftThird; ++i) layerOf(i)->setOpacity(grid);
}

void KRCropUILayer::setCropRect(CGRect rect) {
    if (!hasParts()) return;
    CGRect r = CGRectIntegral(rect);
    if (CGRectIsNull(r) || !std::isfinite(r.origin.x) || !std::isfinite(r.origin.y)) return;
    CGFloat cx = r.origin.x, cy = r.origin.y, cw = r.size.width, ch = r.size.height;
    CGRect b = CGRectIntegral(bounds());
    CGFloat bw = b.size.width, bh = b.size.height;
    layerOf(TopOpaque)->setFrame(CGRectMake(cx - 5, cy + ch + 5, cw + 10, bh - cy - ch + 5));
    layerOf(BottomOpaque)->setFrame(CGRectMake(cx - 5, -10, cw + 10, cy + 5));
    layerOf(RightOpaque)->setFrame(CGRectMake(cx + cw + 5, -10, bw - cx - cw + 5, bh + 20));
    layerOf(LeftOpaque)->setFrame(CGRectMake(-10, -10, cx + 5, bh + 20));
    layerOf(TopLeftCorner)->setFrame(CGRectMake(cx - 5, cy + ch - 17, 22, 22));
    layerOf(TopRightCorner)->setFrame(CGRectMake(cx + cw - 17, cy + ch - 17, 22, 22));
    layerOf(BottomRightCorner)->setFrame(CGRectMake(cx + cw - 17, cy - 5, 22, 22));
    layerOf(BottomLeftCorner)->setFrame(CGRectMake(cx - 5, cy - 5, 22, 22));
    bool corners = cw > kCornersFrom && ch > kCornersFrom;
    if (corners) {
        layerOf(TopEdge)->setFrame(CGRectMake(cx + 17, cy + ch, cw - 34, 5));
        layerOf(BottomEdge)->setFrame(CGRectMake(cx + 17, cy - 5, cw - 34, 5));
        layerOf(RightEdge)->setFrame(CGRectMake(cx + cw, cy + 17, 5, ch - 34));
        layerOf(LeftEdge)->setFrame(CGRectMake(cx - 5, cy + 17, 5, ch - 34));
    } else {
        layerOf(TopEdge)->setFrame(CGRectMake(cx - 2, cy + ch, cw + 4, 5));
        layerOf(BottomEdge)->setFrame(CGRectMake(cx - 2, cy - 5, cw + 4, 5));
        layerOf(RightEdge)->setFrame(CGRectMake(cx + cw, cy - 2, 5, ch + 4));
        layerOf(LeftEdge)->setFrame(CGRectMake(cx - 5, cy - 2, 5, ch + 4));
    }
    layerOf(TopThird)->setFrame(CGRectMake(cx, cy + 2 * ch / 3, cw, 1));
    layerOf(BottomThird)->setFrame(CGRectMake(cx, cy + ch / 3, cw, 1));
    layerOf(RightThird)->setFrame(CGRectMake(cx + 2 * cw / 3, cy, 1, ch));
    layerOf(LeftThird)->setFrame(CGRectMake(cx + cw / 3, cy, 1, ch));
    if (corners == mCornersVisible) return;
    mCornersVisible = corners;
    CATransaction::begin();
    CATransaction::setDisableActions(false);
    setCornerAndGridOpacity();
    CATransaction::commit();
}

int KRCropUILayer::cropActionForPoint(CGPoint point, CALayer *fromLayer) {
    CALayer *super = superlayer();
    CGPoint inSuper = super ? super->convertPoint(point, fromLayer) : convertPoint(point, fromLayer);
    CALayer *hit = hitTest(inSuper);
    for (size_t i = 0; hit && i < PartCount; ++i)
        if (hit == part(i)) return kParts[i].action;
    return KRCropActionMove;
}

void KRCropUILayer::resetCursorRectsForView(NSView *view, CALayer *layer) {
    if (!view || !hasParts()) return;
    struct Handle { Part part; NSCursor *cursor; };
    const Handle handles[] = {
        {TopEdge, NSCursor::resizeUpDownCursor()},       {BottomEdge, NSCursor::resizeUpDownCursor()},
        {RightEdge, NSCursor::resizeLeftRightCursor()},  {LeftEdge, NSCursor::resizeLeftRightCursor()},
        {TopLeftCorner, NSCursor::crosshairCursor()},    {TopRightCorner, NSCursor::crosshairCursor()},
        {BottomRightCorner, NSCursor::crosshairCursor()}, {BottomLeftCorner, NSCursor::crosshairCursor()},
    };
    for (const Handle &h : handles) view->addCursorRect(convertRectToLayer(part(h.part)->frame(), layer), h.cursor);
}

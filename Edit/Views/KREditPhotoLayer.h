// KREditPhotoLayer: the layer of one photo in edit mode. It holds the photo's
// OpenGL layers in a scroll layer, the crop rectangle's layer in a second
// scroll layer and a layer for the tools' overlays; it keeps the zoom and the
// scroll position, lays its sublayers out when its bounds change and for the
// crop and turn animations, converts layer points to image pixels and gives
// the OpenGL layers their images from its editor. Main thread only.
#pragma once

#include "Edit/Views/EditModeHosts.h"
#include "Edit/Views/EditPhotoGeometry.h"
#include "Edit/Views/KRCropUILayer.h"
#include "Edit/Views/KRGLImageLayer.h"
#include "platform/AppKit/NSCursor.h"
#include "platform/CoreAnimation/CATextLayer.h"
#include "ui/hud/layers/KRBaseLayer.h"

#include <array>
#include <memory>
#include <vector>

class NSView;

class KREditPhotoLayer : public KRBaseLayer, public KRGLLayerImageProvider, public KREditPhotoLayerHost {
    KR_DECLARE_CLASS(KREditPhotoLayer, KRBaseLayer)
public:
    KREditPhotoLayer();
    ~KREditPhotoLayer() override;
    static Ref<KREditPhotoLayer> layer() { return makeRef<KREditPhotoLayer>(); }

    // -- Lifecycle and access
    void setEdit(Edit *edit) override;
    Edit *edit() const { return mEdit; }
    KRGLContainerLayer *imageLayer() const { return mImageLayer.get(); }
    CAScrollLayer *scrollLayer() const { return mScrollLayer.get(); }
    CAScrollLayer *cropScrollLayer() const { return mCropScrollLayer.get(); }
    KRCropUILayer *cropLayer() const { return mCropLayer.get(); }
    CALayer *annotationLayer() const { return mAnnotationLayer.get(); }
    float zoom() const { return mZoom; }
    CGPoint scrollOffset() const { return mScrollOffset; }
    NSSize targetBoundsSize() const override { return mTargetBoundsSize; }
    void setTargetBoundsSize(NSSize size) override { mTargetBoundsSize = size; }
    float editToImageLayerScale() const { return mEditToImageLayerScale; }
    float lastZoomScale() const { return mLastZoomScale; }
    bool canAnimate() const { return mImageLayer->canAnimate(); }
    bool isGMA950() const { return mImageLayer->isGMA950(); }
    bool switchToLowRes() { return mImageLayer->switchToLowRes(); }
    void animationDidEnd() { mImageLayer->animationDidEnd(); }
    void setNeedsDisplay() override;
    static CGColorSpaceRef genericRGBSpace();
    static CGColorRef blue();
    static CGColorRef green();

    // -- Zoom and scroll
    static float dimensionForZoom(float zoom, float imageDimension, float boundsDimension);
    void zoomTo(CGPoint point, float zoom, bool centerZoomPoint);
    void zoomToCenterWithFactor(float zoom);
    void panByPixels(CGPoint delta);
    void panByFactor(CGPoint delta);
    CGRect scrollRect() const;
    void scrollToScrollOffset(CGPoint offset);
    void quickResetBounds() override;
    void updateZoomSlider() override;
    bool hasSmallImage() const;
    bool shouldShowNavigator() const override { return mShouldShowNavigator && !mUserClosedNavigator; }
    void userClosedNavigationHUD() override { mUserClosedNavigator = true; }

    // -- Geometry
    void setBounds(CGRect bounds) override;
    NSRect bounds() const override { return CALayer::bounds(); }
    NSRect imageFrame() const override { return mImageLayer->frame(); }
    NSSize imageLayerFrameSize() const override { return mImageLayer->frame().size; }
    CGRect activeFrame() const;
    CGRect selectionFrame() const;
    NSPoint editPointFromLayerPoint(NSPoint point) const;
    // The inverse: a full-size pixel to this layer's point (the zero point
    // without a laid-out photo or for a point that is no number).
    NSPoint layerPointFromEditPoint(NSPoint point) const;

    // -- Crop display
    void setEditCropMode(bool flag) override { mEditCropMode = flag; }
    bool inEditCropMode() const { return mEditCropMode; }
    bool inCropViewMode() const override { return mEditCropMode; }
    void setAnimatingCrop(bool flag) { mAnimatingCrop = flag; }
    bool animatingCrop() const { return mAnimatingCrop; }
    CGRect cropRect() const { return mCropRect; }
    void setCropRect(CGRect rect);
    void showCropUILayer(bool flag) override;
    void showCropThirdsGrid(bool flag) { mCropLayer->showThirdsGrid(flag); }
    int cropActionForPoint(CGPoint point, CALayer *fromLayer);
    void animateCrop(CGRect crop, bool toCropEditMode);
    void rotateImage(int degrees);

    // -- Tool modes, their cursors and overlays
    bool inBlemishMode() const override { return mInBlemishMode; }
    bool inRedeyeMode() const override { return mInRedeyeMode; }
    bool inStraightenMode() const override { return mInStraightenMode; }
    bool inWhiteBalanceMode() const override { return mInWhiteBalanceMode; }
    // Red-eye, retouch and white balance exclude each other when switched on.
    void setBlemishMode(bool flag, bool display) override;
    void setRedeyeMode(bool flag, bool display) override;
    void setWhiteBalanceMode(bool flag, bool display) override;
    void setStraightenMode(bool flag) override;
    bool toolCursorNeedsRebuilding() const { return mChangeBlemishCursor; }
    // The brush size changed: the cursor is rebuilt and the cursor rectangles reset.
    void changeBlemishCursor();
    // The brush cursor of the current tool (the arrow outside retouch and red-eye).
    NSCursor *cursorForBlemishHUD();
    // The brush cursors for a brush of radius r points: the retouch ring
    // (diameter r rounded, at least 2) and the red-eye ring with its ticks.
    void buildBlemishCursor(float radius);
    void buildRedeyeCursor(float radius);
    NSCursor *blemishCursor() const { return mBlemishCursor.get(); }
    NSCursor *redeyeCursor() const { return mRedeyeCursor.get(); }
    // Draw the cursors into the focused image.
    void drawBlemishCursor(int32_t width, int32_t height, int32_t mid, int32_t xOffset, int32_t yOffset);
    void drawRedeyeCursor(int32_t width, int32_t height, int32_t mid, int32_t xOffset, int32_t yOffset);
    // The points brushed in retouch mode, in the annotation layer's coordinates
    // (addBlemishAnnotationAtX:andY:withRadius:), drawn as discs until cleared.
    struct BlemishPoint {
        float x, y, radius;
    };
    void addBlemishAnnotation(CGFloat x, CGFloat y, CGFloat radius);
    void clearBlemishAnnotations();
    const std::vector<BlemishPoint> &blemishPoints() const;
    void drawLayer(CALayer *layer, CGContextRef context) override;
    // The current tool's cursor rectangles over the visible photo, the arrow beside it.
    void resetCursorRectsForView(NSView *view, CALayer *layer);

    // -- Image provider for the OpenGL layers
    Ref<CIImage> imageProviderImage() override;
    CGSize imageProviderImageSize() override;
    Ref<CIImage> imageProviderFullSizeImage() override;
    CGSize imageProviderFullSizeImageSize() override;
    bool imageProviderHasImage() override;
    bool imageProviderHasFullSizeImage() override;
    bool imageProviderHasFullSizeImage() const override;
    Ref<NSString> imageProviderImageName() override;
    void imageProviderDrawAlternateImageInRect(CGRect rect, CIContext *context) override;
    void imageProviderReleaseAlternateImage() override;

private:
    CGSize fullSizeImageSize() const;
    void applyLayout(const EditPhotoLayout &layout);
    void placeCropLayers(const EditPhotoLayout &layout);
    bool isCurrentLayer() const;
    void markToolCursor();
    void invalidateToolCursorRects();
    void ensureToolCursor();
    NSCursor *toolCursor();
    static bool debugOverlaysOn();
    float toolBrushRadius() const;
    void addMarginCursorRects(NSView *view, CALayer *layer);
    void drawStraightenGrid(CGContextRef context, CGRect b);
    void drawDebugFaces(CGContextRef context, CGRect b);
    void drawDebugBlemishEvents(CGContextRef context, CGRect b);
    bool debugOverlayApplies() const;
    CGAffineTransform originalToShownTransform() const;

    float mZoom = 0;
    Ref<CAScrollLayer> mScrollLayer;
    Ref<KRGLContainerLayer> mImageLayer;
    Ref<CALayer> mAnnotationLayer;
    CGPoint mScrollOffset = {0.5, 0.5};
    bool mEditCropMode = false;
    bool mAnimatingCrop = false;
    Ref<CAScrollLayer> mCropScrollLayer;
    Ref<KRCropUILayer> mCropLayer;
    CGRect mCropRect = {{0, 0}, {1, 1}};
    float mLastZoomScale = 1;
    bool mShouldShowNavigator = false;
    bool mUserClosedNavigator = false;
    Edit *mEdit = nullptr;
    CGSize mTargetBoundsSize = CGSizeZero;
    float mEditToImageLayerScale = 0;
    bool mInStraightenMode = false;
    bool mInWhiteBalanceMode = false;
    bool mInRedeyeMode = false;
    bool mInBlemishMode = false;
    bool mChangeBlemishCursor = true;
    Ref<NSCursor> mBlemishCursor;
    Ref<NSCursor> mRedeyeCursor;
    std::array<Ref<NSImage>, 10> mCursorImage;
    std::unique_ptr<std::vector<BlemishPoint>> mBlemishPoints;
};

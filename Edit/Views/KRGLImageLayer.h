// The OpenGL layers of a photo in edit mode. KRGLImageLayer draws one image
// of its provider (the screen-size image, or for the high-resolution layer
// the visible part of the full-size one) through the display's shared
// container; KRGLContainerLayer holds a low-resolution layer that always
// shows the whole screen-size image scaled to the zoom and a high-resolution
// one above it, faded in once the full-size image is there.
#pragma once

#include "Edit/Views/KRGLContainer.h"
#include "platform/CoreAnimation/CAOpenGLLayer.h"
#include "platform/CoreAnimation/CATextLayer.h"
#include "platform/CoreImage/CIImage.h"

// Where the layers' images come from (the photo layer answers).
class KRGLLayerImageProvider {
public:
    virtual ~KRGLLayerImageProvider() = default;
    virtual Ref<CIImage> imageProviderImage() = 0;
    virtual CGSize imageProviderImageSize() = 0;
    virtual Ref<CIImage> imageProviderFullSizeImage() = 0;
    virtual CGSize imageProviderFullSizeImageSize() = 0;
    virtual bool imageProviderHasImage() = 0;
    virtual bool imageProviderHasFullSizeImage() = 0;
    virtual Ref<NSString> imageProviderImageName() = 0;
    virtual void imageProviderDrawAlternateImageInRect(CGRect rect, CIContext *context) = 0;
    virtual void imageProviderReleaseAlternateImage() = 0;
};

class KRGLImageLayer : public CAOpenGLLayer {
    KR_DECLARE_CLASS(KRGLImageLayer, CAOpenGLLayer)
public:
    KRGLImageLayer() = default;  // presentation copies
    // initForHighRes:andAnimationDelegate:
    static Ref<KRGLImageLayer> layerForHighRes(bool highRes, NSObject *delegate);
    ~KRGLImageLayer() override;

    CGLPixelFormatObj copyCGLPixelFormatForDisplayMask(uint32_t mask) override;
    void releaseCGLPixelFormat(CGLPixelFormatObj pixelFormat) override;
    CGLContextObj copyCGLContextForPixelFormat(CGLPixelFormatObj pixelFormat) override;
    void releaseCGLContext(CGLContextObj context) override;
    void drawInCGLContext(CGLContextObj context, CGLPixelFormatObj pixelFormat, CFTimeInterval layerTime,
                          const CVTimeStamp *displayTime) override;

    void setNeedsDisplay() override;
    void setBounds(CGRect bounds) override;
    void setSourceRect(CGRect source, CGRect relativeTo);
    void setImageProvider(KRGLLayerImageProvider *provider) { mImageProvider = provider; }
    bool canAnimate() const { return mCanAnimate; }
    bool isGMA950() const { return mIsGMA950; }
    static CGColorSpaceRef genericRGBSpace();
    static CGColorRef black();

    CATextLayer *textDebugLayer() const { return mTextDebugLayer.get(); }
    CGRect sourceRect() const { return mSourceRect; }
    bool isHighResLayer() const { return mHighResLayer; }

private:
    void drawImage(CIImage *image, CGSize imageSize, CGRect bounds, const Ref<NSString> &resolution);

    CIContext *mCIContext = nullptr;
    CGLContextObj mCGLContext = nullptr;
    CGRect mSourceRect = CGRectZero;
    CGRect mRelativeRect = CGRectZero;
    KRGLLayerImageProvider *mImageProvider = nullptr;
    bool mHighResLayer = false;
    bool mWasLoading = false;
    Ref<CATextLayer> mTextDebugLayer;
    bool mCanAnimate = true;
    bool mIsGMA950 = false;
};

class KRGLContainerLayer : public CALayer, public KRKeyValueObserver {
    KR_DECLARE_CLASS(KRGLContainerLayer, CALayer)
public:
    KRGLContainerLayer() = default;  // presentation copies
    // initWithAnimationDelegate:
    static Ref<KRGLContainerLayer> layerWithAnimationDelegate(NSObject *delegate);

    void setNeedsDisplay() override;
    void setBounds(CGRect bounds) override;
    // "bounds" of the scroll layer: the visible rectangle.
    void observeValueForKeyPath(const Ref<NSString> &keyPath, NSObject *object, const Ref<NSDictionary> &change,
                                void *context) override;
    void setContainerLayerSize(CGSize size);
    CGSize containerLayerSize() const { return mContainerLayerSize; }
    void setSublayerAnchorPoint(CGPoint point);
    bool switchToLowRes();
    void animationWillStart();
    void animationDidEnd();
    void setImageProvider(KRGLLayerImageProvider *provider);
    bool canAnimate() const { return KR_SEND(mLowResGLImageLayer, canAnimate()); }
    bool isGMA950() const { return KR_SEND(mLowResGLImageLayer, isGMA950()); }

    KRGLImageLayer *lowResLayer() const { return mLowResGLImageLayer.get(); }
    KRGLImageLayer *highResLayer() const { return mHighResGLImageLayer.get(); }
    bool isDisplayingSmall() const { return mDisplaySmall; }

private:
    Ref<KRGLImageLayer> mLowResGLImageLayer;
    Ref<KRGLImageLayer> mHighResGLImageLayer;
    CGSize mContainerLayerSize = CGSizeZero;
    bool mDisplaySmall = false;
    bool mWillNeedToDisplaySmall = false;
    bool mNeedToDisplaySmall = false;
    CGPoint mLowResLayerAnchorPoint = {0.5, 0.5};
    KRGLLayerImageProvider *mImageProvider = nullptr;
};

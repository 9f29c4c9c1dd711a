#include "Edit/Views/KRGLImageLayer.h"

#include "platform/CoreAnimation/CATransaction.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Foundation/NSString.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Foundation/NSGeometry.h"
#include "ui/hud/layers/KRBaseLayer.h"

#include <GL/gl.h>

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRGLImageLayer, CAOpenGLLayer)
KR_DEFINE_CLASS(KRGLContainerLayer, CALayer)

namespace {

float debugOpacity() {
    return NSUserDefaults::standardUserDefaults()->integerForKey("EditShowDebugInfoPref"_ns) != 0 ? 0.8f : 0.0f;
}

Ref<NSString> resolutionText(bool highRes) { return highRes ? "High res image"_ns : "Low res image"_ns; }

Ref<NSString> sizeText(CGSize size) { return NSStringFromSize(size); }
Ref<NSString> rectText(CGRect rect) { return NSStringFromRect(rect); }

}  // namespace

// -- Image layers ---------------------------------------------------------------------------------

Ref<KRGLImageLayer> KRGLImageLayer::layerForHighRes(bool highRes, NSObject *delegate) {
    auto layer = makeRef<KRGLImageLayer>();
    layer->setAsynchronous(false);
    layer->setOpaque(true);
    layer->mHighResLayer = highRes;
    layer->setDelegate(delegate);
    auto caption = CATextLayer::layer();
    caption->setName("text debug layer"_ns);
    caption->setDelegate(delegate);
    caption->setString(resolutionText(highRes));
    caption->setOpacity(debugOpacity());
    caption->setWrapped(true);
    caption->setBackgroundColor(black());
    layer->mTextDebugLayer = caption;
    layer->addSublayer(caption);
    return layer;
}

KRGLImageLayer::~KRGLImageLayer() { releaseGLObjects(); }

// The process-wide space and opaque black the layer kit keeps.
CGColorSpaceRef KRGLImageLayer::genericRGBSpace() { return KRBaseLayer::genericRGBSpace(); }
CGColorRef KRGLImageLayer::black() { return KRBaseLayer::black(); }

CGLPixelFormatObj KRGLImageLayer::copyCGLPixelFormatForDisplayMask(uint32_t mask) {
    return KRGLCopyPixelFormatForDisplayMask(mask, &mCanAnimate, &mIsGMA950, this);
}

void KRGLImageLayer::releaseCGLPixelFormat(CGLPixelFormatObj pixelFormat) { KRGLReleasePixelFormat(pixelFormat, this); }

CGLContextObj KRGLImageLayer::copyCGLContextForPixelFormat(CGLPixelFormatObj pixelFormat) {
    CGLContextObj context = KRGLCopyContextForPixelFormat(pixelFormat, this);
    mCIContext = KRGLCIContextForContext(context);
    mCGLContext = context;
    return context;
}

void KRGLImageLayer::releaseCGLContext(CGLContextObj context) {
    if (context != mCGLContext) NSLog("releaseCGLContext: not our context"_ns);
    if (mCIContext) mCIContext->clearCaches();
    mCIContext = nullptr;
    mCGLContext = nullptr;
    KRGLReleaseContext(context, this);
}

void KRGLImageLayer::setNeedsDisplay() {
    if (mTextDebugLayer) {
        mTextDebugLayer->setNeedsDisplay();
        mTextDebugLayer->setOpacity(debugOpacity());
    }
    CAOpenGLLayer::setNeedsDisplay();
}

void KRGLImageLayer::setBounds(CGRect bounds) {
    CAOpenGLLayer::setBounds(bounds);
    if (!mTextDebugLayer) return;
    CGFloat x = bounds.origin.x, y = bounds.origin.y, w = bounds.size.width, h = bounds.size.height;
    if (w >= 10 && h * 0.125 >= 10) mTextDebugLayer->setFrame(CGRectMake(x, y + 0.875 * h, w, 0.125 * h));
    else mTextDebugLayer->setFrame(bounds);
}

void KRGLImageLayer::setSourceRect(CGRect source, CGRect relativeTo) {
    mSourceRect = source;
    mRelativeRect = relativeTo;
}

void KRGLImageLayer::drawImage(CIImage *image, CGSize imageSize, CGRect b, const Ref<NSString> &resolution) {
    if (mWasLoading) {
        mImageProvider->imageProviderReleaseAlternateImage();
        mWasLoading = false;
    }
    CGRect s = CGRectMake(0, 0, imageSize.width, imageSize.height);
    if (!CGRectEqualToRect(mSourceRect, CGRectZero) && mRelativeRect.size.width > 0 && mRelativeRect.size.height > 0) {
        CGFloat sx = imageSize.width / mRelativeRect.size.width, sy = imageSize.height / mRelativeRect.size.height;
        s = CGRectMake(mSourceRect.origin.x * sx, mSourceRect.origin.y * sy, mSourceRect.size.width * sx,
                       mSourceRect.size.height * sy);
    }
    CGRect d = b;
    bool snapped = std::fabs(b.size.width - s.size.width) <= 2 && std::fabs(b.size.height - s.size.height) <= 1 &&
                   !CGSizeEqualToSize(b.size, s.size);
    if (snapped) d.size = s.size;  // pixel for pixel rather than resampled by a fraction of a pixel
    auto format = snapped ? "%@ %@ size %@\nin rect ** %@ from rect %@"_ns : "%@ %@ size %@\nin rect %@ from rect %@"_ns;
    mTextDebugLayer->setString(NSString::stringWithFormat(format, resolution, mImageProvider->imageProviderImageName(),
                                                          sizeText(imageSize), rectText(b), rectText(s)));
    mCIContext->drawImage(Ref<CIImage>(image), d, s);
}

void KRGLImageLayer::drawInCGLContext(CGLContextObj context, CGLPixelFormatObj, CFTimeInterval, const CVTimeStamp *) {
    if (context != mCGLContext) NSLog("drawInCGLContext: not our context"_ns);
    CGRect b = bounds();
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, b.size.width, 0, b.size.height, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    mTextDebugLayer->setFontSize(std::max(b.size.width, b.size.height) / 40);
    mTextDebugLayer->setNeedsDisplay();
    Ref<NSString> resolution = resolutionText(mHighResLayer);
    Ref<CIImage> image;
    CGSize imageSize = CGSizeZero;
    if (mImageProvider && mHighResLayer && mImageProvider->imageProviderHasFullSizeImage()) {
        image = mImageProvider->imageProviderFullSizeImage();
        imageSize = mImageProvider->imageProviderFullSizeImageSize();
    } else if (mImageProvider && mImageProvider->imageProviderHasImage()) {
        image = mImageProvider->imageProviderImage();
        imageSize = mImageProvider->imageProviderImageSize();
    }
    if (mCIContext && image) {
        drawImage(image.get(), imageSize, b, resolution);
    } else if (mCIContext) {
        mWasLoading = true;
        if (mImageProvider) mImageProvider->imageProviderDrawAlternateImageInRect(b, mCIContext);
        mTextDebugLayer->setString(NSString::stringWithFormat(
            "Alternate %@ %@\nin rect %@"_ns, resolution, mImageProvider ? mImageProvider->imageProviderImageName() : ""_ns, rectText(b)));
    } else {
        glClearColor(0.1f, 0.1f, 0.1f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        mTextDebugLayer->setString(NSString::stringWithFormat("%@ (No Context)\nin rect %@"_ns, resolution, rectText(b)));
    }
    glFlush();
}

// -- Container layers -----------------------------------------------------------------------------

Ref<KRGLContainerLayer> KRGLContainerLayer::layerWithAnimationDelegate(NSObject *delegate) {
    auto layer = makeRef<KRGLContainerLayer>();
    layer->mLowResGLImageLayer = KRGLImageLayer::layerForHighRes(false, delegate);
    layer->mLowResGLImageLayer->setName("low res gl layer"_ns);
    layer->mHighResGLImageLayer = KRGLImageLayer::layerForHighRes(true, delegate);
    layer->mHighResGLImageLayer->setName("high res gl layer"_ns);
    layer->addSublayer(layer->mLowResGLImageLayer);
    layer->addSublayer(layer->mHighResGLImageLayer);
    layer->mDisplaySmall = true;
    layer->mHighResGLImageLayer->setOpacity(0);
    layer->setDelegate(delegate);
    return layer;
}

void KRGLContainerLayer::setNeedsDisplay() {
    if (!mLowResGLImageLayer) return CALayer::setNeedsDisplay();
    if (!mDisplaySmall) return mHighResGLImageLayer->setNeedsDisplay();
    mLowResGLImageLayer->setNeedsDisplay();
    if (mNeedToDisplaySmall || !mImageProvider || !mImageProvider->imageProviderHasFullSizeImage()) return;
    mHighResGLImageLayer->setNeedsDisplay();
    CATransaction::begin();
    CATransaction::setAnimationDuration(0.25);
    mHighResGLImageLayer->setOpacity(1.0f);
    CATransaction::commit();
    mDisplaySmall = false;
    mWillNeedToDisplaySmall = false;
}

void KRGLContainerLayer::setBounds(CGRect r) {
    if (!mLowResGLImageLayer) return CALayer::setBounds(r);
    if (!mDisplaySmall && (mNeedToDisplaySmall || !CGRectEqualToRect(r, bounds()))) {
        mLowResGLImageLayer->setNeedsDisplay();
        NSTimeInterval duration = CATransaction::animationDuration();
        CATransaction::begin();
        CATransaction::setDisableActions(true);
        mHighResGLImageLayer->setOpacity(0);
        CATransaction::commit();
        CATransaction::setAnimationDuration(duration);
        mDisplaySmall = true;
    }
    CALayer::setBounds(r);
    CGSize c = mContainerLayerSize;
    CGSize image = mImageProvider ? mImageProvider->imageProviderImageSize() : CGSizeZero;
    // A missing size or container fits nothing: no layout.
    if (!(c.width > 0) || !(c.height > 0) || !(image.width > 0) || !(image.height > 0)) return;
    CGFloat a = image.width / image.height;
    CGSize fitted;
    CGFloat s;
    if (a > c.width / c.height) {
        fitted = CGSizeMake(c.width, c.width / a);
        s = r.size.width / c.width;
    } else {
        fitted = CGSizeMake(a * c.height, c.height);
        s = r.size.height / c.height;
    }
    CGRect low = CGRectIntegral(CGRectMake(0, 0, fitted.width, fitted.height));
    mLowResGLImageLayer->setBounds(low);
    mLowResGLImageLayer->setPosition(
        CGPointMake(r.size.width * mLowResLayerAnchorPoint.x, r.size.height * mLowResLayerAnchorPoint.y));
    mLowResGLImageLayer->setTransform(CATransform3DMakeScale(s, s, 1));
    mHighResGLImageLayer->setBounds(CGRectIntegral(
        CGRectMake(0, 0, std::min(s * low.size.width, c.width), std::min(s * low.size.height, c.height))));
}

void KRGLContainerLayer::observeValueForKeyPath(const Ref<NSString> &keyPath, NSObject *, const Ref<NSDictionary> &change,
                                                void *) {
    if (!keyPath || !keyPath->isEqualToString("bounds"_ns) || !mHighResGLImageLayer) return;
    auto value = kr_cast<NSValue>(change ? change->objectForKey(NSKeyValueChangeNewKey) : nullptr);
    if (!value) return;
    CGRect visible = value->rectValue();
    mHighResGLImageLayer->setSourceRect(visible, bounds());
    mHighResGLImageLayer->setPosition(CGPointMake(CGRectGetMidX(visible), CGRectGetMidY(visible)));
}

void KRGLContainerLayer::setContainerLayerSize(CGSize size) {
    if (CGSizeEqualToSize(size, mContainerLayerSize)) return;
    mContainerLayerSize = size;
    mWillNeedToDisplaySmall = true;
}

void KRGLContainerLayer::setSublayerAnchorPoint(CGPoint point) {
    mLowResLayerAnchorPoint = point;
    if (!mLowResGLImageLayer) return;
    mLowResGLImageLayer->setAnchorPoint(point);
    CGRect b = bounds();
    mLowResGLImageLayer->setPosition(CGPointMake(b.size.width * point.x, b.size.height * point.y));
}

bool KRGLContainerLayer::switchToLowRes() {
    if (mDisplaySmall || !mLowResGLImageLayer) return false;
    mLowResGLImageLayer->setNeedsDisplay();
    mHighResGLImageLayer->setOpacity(0);
    mDisplaySmall = true;
    return true;
}

void KRGLContainerLayer::animationWillStart() {
    if (mWillNeedToDisplaySmall) mNeedToDisplaySmall = true;
}

void KRGLContainerLayer::animationDidEnd() {
    mWillNeedToDisplaySmall = false;
    mNeedToDisplaySmall = false;
}

void KRGLContainerLayer::setImageProvider(KRGLLayerImageProvider *provider) {
    mImageProvider = provider;
    KR_SEND(mLowResGLImageLayer, setImageProvider(provider));
    KR_SEND(mHighResGLImageLayer, setImageProvider(provider));
}

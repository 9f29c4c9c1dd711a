#include "ui/hud/layers/KRBackdropLayers.h"

#include "Utils/DrawingHelpers.h"

#include "platform/CoreImage/CIContext.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Graphics/NSImage.h"
#include "platform/ImageIO/ImageIO.h"

KR_DEFINE_CLASS(KRBackgroundImageLayer, KRBaseLayer)
KR_DEFINE_CLASS(KRSelectionRingLayer, KRBaseLayer)

namespace {

Ref<CALayer> sublayer(const char *name, float opacity, CGColorRef background, NSObject *owner) {
    auto l = CALayer::layer();
    l->setName(NSString::stringWithUTF8String(name));
    l->setOpacity(opacity);
    if (background) l->setBackgroundColor(background);
    l->setOpaque(true);
    l->setDelegate(owner);
    return l;
}

// The first image of the close-box art, or null; the caller releases it.
CGImageRef closeBoxArt() {
    Ref<NSString> path = NSBundle::mainBundle()->pathForResource("FS-compare-closebox"_ns, "tiff"_ns);
    if (!path) return nullptr;
    CGImageSourceRef source = CGImageSourceCreateWithURL(path, nullptr);
    if (!source) return nullptr;
    CGImageRef image = CGImageSourceCreateImageAtIndex(source, 0, nullptr);
    CGImageSourceRelease(source);
    return image;
}

}  // namespace

// -- KRBackgroundImageLayer --------------------------------------------------------------------

KRBackgroundImageLayer::KRBackgroundImageLayer()
    : mImageLayer(sublayer("image layer", 0, nullptr, this)),
      mMatteLayer(sublayer("matte layer", 1, black(), this)),
      mFullScreenMaskLayer(sublayer("fullscreen mask layer", 0, black(), this)) {
    addSublayer(mFullScreenMaskLayer);
    addSublayer(mMatteLayer);
    addSublayer(mImageLayer);
    setOpaque(true);
}

void KRBackgroundImageLayer::setBackgroundImage(const Ref<CIImage> &image, const Ref<NSColor> &color) {
    mBackgroundImage = image;
    mBackgroundColor = color;
    mMaskFrameArray->removeAllObjects();
}

void KRBackgroundImageLayer::maskFrameAt(NSRect rect) { mMaskFrameArray->addObject(NSStringFromRect(rect)); }

CGRect KRBackgroundImageLayer::imageRect() const {
    const CGSize size = bounds().size;
    if (CGRectEqualToRect(mImageFrame, CGRectZero)) return CGRectMake(0, 0, size.width, size.height);
    return CGRectMake(size.width * mImageFrame.origin.x, size.height * mImageFrame.origin.y,
                      size.width * mImageFrame.size.width, size.height * mImageFrame.size.height);
}

void KRBackgroundImageLayer::setImageFrame(CGRect fractions) {
    mImageFrame = fractions;
    const CGRect f = imageRect();
    mImageLayer->setFrame(f);
    mMatteLayer->setFrame(f);
}

void KRBackgroundImageLayer::setBounds(CGRect b) {
    KRBaseLayer::setBounds(b);
    mFullScreenMaskLayer->setFrame(CGRectMake(0, 0, b.size.width, b.size.height));
    const CGRect f = imageRect();
    mImageLayer->setFrame(f);
    mMatteLayer->setFrame(f);
}

void KRBackgroundImageLayer::fillWithBackgroundColour(CGContextRef c, CGRect rect) const {
    CGFloat r = 0, g = 0, b = 0;
    if (mBackgroundColor) {
        r = mBackgroundColor->redComponent();
        g = mBackgroundColor->greenComponent();
        b = mBackgroundColor->blueComponent();
    }
    CGContextSetFillRGBA(c, r, g, b, 1);
    CGContextFillRect(c, rect);
}

void KRBackgroundImageLayer::drawLayer(CALayer *layer, CGContextRef context) {
    if (layer != mImageLayer.get() || !context) return;
    const CGRect B = mImageLayer->bounds();
    if (!mBackgroundImage) {
        fillWithBackgroundColour(context, B);
        return;
    }
    Ref<CIContext> ci = CIContext::contextWithCGContext(context, nullptr);
    if (CGImageRef picture = ci->createCGImage(mBackgroundImage, B)) {
        CGContextDrawImage(context, B, picture);
        CGImageRelease(picture);
    }
    mBackgroundImage = nullptr;
    for (NSUInteger i = 0; i < mMaskFrameArray->count(); ++i) {
        const NSRect frame = NSRectFromString(kr_cast<NSString>(mMaskFrameArray->objectAtIndex(i)));
        fillWithBackgroundColour(context, CGRectInset(frame, -6, -6));
    }
}

// -- KRSelectionRingLayer ----------------------------------------------------------------------

CGColorSpaceRef KRSelectionRingLayer::genericRGBSpace() {
    static CGColorSpaceRef space = CGColorSpaceCreateWithName(kCGColorSpaceGenericRGB);
    return space;
}

// The ring keeps colours of its own, made like the base layer's.
static const CGColorRef *ringColours() {
    static const CGColorRef table[] = {KRBaseLayer::genericRGBColour(0, 0, 0, 1), KRBaseLayer::genericRGBColour(1, 1, 1, 1)};
    return table;
}

CGColorRef KRSelectionRingLayer::black() { return ringColours()[0]; }
CGColorRef KRSelectionRingLayer::white() { return ringColours()[1]; }

KRSelectionRingLayer::KRSelectionRingLayer() {
    setBorderWidth(2);
    setBorderColor(white());
    setCornerRadius(10);
    setDelegate(this);
    CGImageRef art = closeBoxArt();
    if (!art) return;
    mSelectionBoxLayer = makeRef<KRBaseLayer>();
    mSelectionBoxLayer->setContents(
        NSImage::imageWithCGImage(art, NSMakeSize(CGFloat(CGImageGetWidth(art)), CGFloat(CGImageGetHeight(art)))));
    CGImageRelease(art);
    mSelectionBoxLayer->setContentsGravity(kCAGravityCenter);
    mSelectionBoxLayer->setDelegate(this);
    mSelectionBoxLayer->setName("selection close box layer"_ns);
    mSelectionBoxLayer->setZPosition(4);
    addSublayer(mSelectionBoxLayer);
}

void KRSelectionRingLayer::setBounds(CGRect b) {
    KRBaseLayer::setBounds(b);
    if (mSelectionBoxLayer)
        mSelectionBoxLayer->setPosition(CGPointMake(b.origin.x + 11, b.origin.y + b.size.height - 13));
}

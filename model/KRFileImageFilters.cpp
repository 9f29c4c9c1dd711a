// File images through the filter layer: a 16-bit scaled copy of another
// image and drawing through a filter context.
#include "model/KRImage.h"

#include "platform/CoreImage/CIContext.h"
#include "platform/CoreImage/CIFilter.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAffineTransform.h"
#include "platform/ImageIO/ImageIO.h"

#include <cfloat>
#include <cmath>
#include <vector>

namespace {
Ref<CIImage> transformed(const Ref<CIImage> &image, const Ref<NSAffineTransform> &t) {
    auto f = CIFilter::filterWithName("CIAffineTransform"_ns);
    if (!f) return nullptr;
    f->setValue(image, kCIInputImageKey);
    f->setValue(t, "inputTransform"_ns);
    return f->outputImage();
}

// The aspect fitted into the box, the computed side rounded up.
CGSize fittedUp(float aspect, CGSize box) {
    if (!(aspect > 0) || !(box.width > 0) || !(box.height > 0)) return CGSize{0, 0};
    if (aspect >= 1.0f && aspect > box.width / box.height)
        return CGSize{box.width, std::ceil(float(box.width) / aspect)};
    return CGSize{std::ceil(aspect * float(box.height)), box.height};
}

bool turnsAQuarter(float degrees) { return std::fabs(degrees) > FLT_EPSILON && KRAngleIsQuarterTurn(degrees); }
}  // namespace

void KRFileImage::createScaledImage(KRImage &source, float boundingWidth, float boundingHeight) {
    CGSize box{boundingWidth, boundingHeight};
    if (!(box.width > 0) || !(box.height > 0)) box = source.size(false);
    setCachedSize(box);
    source.lockPixels();
    setRotation(source.rotation());
    if (turnsAQuarter(source.rotation())) box = CGSize{box.height, box.width};
    CGSize target = fittedUp(source.aspectRatio(false), box);
    setSize(target);
    Ref<CIImage> image = source.ciImage();
    CGImageRef pixels = source.cgImage();
    CGImageRef scaled = nullptr;
    if (image && target.width >= 1 && target.height >= 1 &&
        double(target.width) * double(target.height) <= double(kCGImageSourceMaxPixels)) {
        CGColorSpaceRef space = CGImageGetColorSpace(pixels) ? CGColorSpaceRetain(CGImageGetColorSpace(pixels))
                                                             : CGColorSpaceCreateWithName(kCGColorSpaceSRGB);
        auto t = NSAffineTransform::transform();
        t->scaleBy(target.width / image->extent().size.width);
        auto options = NSDictionary::dictionaryWithObject(NSNumber::numberWithBool(true), kCIContextUseSoftwareRenderer);
        KRFormatLayout layout = KRLayoutForFormat(kCIFormatRGBA16);
        auto w = size_t(target.width), h = size_t(target.height);
        size_t rowBytes = (w * layout.bitsPerPixel / 8 + 15) / 16 * 16;
        std::vector<uint8_t> raster(rowBytes * h);
        Ref<CIImage> fitted = transformed(image, t);
        if (CIContext::contextWithOptions(options)->render(fitted, raster.data(), ptrdiff_t(rowBytes),
                                                            CGRect{{0, 0}, target}, kCIFormatRGBA16, space)) {
            CGDataProviderRef provider = KRDataProviderCreateWithBytes(std::move(raster));
            scaled = CGImageCreate(w, h, layout.bitsPerComponent, layout.bitsPerPixel, rowBytes, space,
                                   layout.bitmapInfo, provider, nullptr, true, kCGRenderingIntentDefault);
            CGDataProviderRelease(provider);
        }
        CGColorSpaceRelease(space);
    }
    if (source.properties()) setProperties(source.properties());
    setCGImage(scaled);
    CGImageRelease(scaled);
    auto profile = source.colorProfile();
    if (scaled && profile) setColorProfile(NSData::dataWithData(profile));
    source.unlockPixels(true);
}

bool KRFileImage::drawInCIContext(const Ref<CIContext> &context, CGRect rect) {
    Ref<CIImage> image = ciImage();
    if (!image || !context) return false;
    CGSize extent = image->extent().size;
    float degrees = rotation();
    CGSize turned = KRAngleIsQuarterTurn(degrees) ? CGSize{extent.height, extent.width} : extent;
    // Steps come first in the transform: about the image's centre, then onto
    // the turned extent from the origin.
    auto t = NSAffineTransform::transform();
    t->translateXBy(turned.width / 2, turned.height / 2);
    t->rotateByDegrees(degrees);
    t->translateXBy(-extent.width / 2, -extent.height / 2);
    Ref<CIImage> upright = transformed(image, t);
    return upright && context->drawImage(upright, rect, CGRect{{0, 0}, turned});
}

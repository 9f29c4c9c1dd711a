#include "platform/CoreImage/CIImage.h"

#include "platform/CoreImage/KRColour.h"

#include <cmath>

KR_DEFINE_CLASS(CIImage, NSObject)

KRFormatLayout KRLayoutForFormat(CIFormat format) {
    switch (format) {
    case kCIFormatARGB8: return {8, 32, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big};
    case kCIFormatRGBA16: return {16, 64, kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder16Host};
    case kCIFormatRGBAf:
        return {32, 128, kCGImageAlphaPremultipliedLast | kCGBitmapFloatComponents | kCGBitmapByteOrder32Host};
    default: return {};
    }
}

Ref<CIImage> CIImage::imageWithRecipe(kr::ci::NodeRef recipe) {
    auto image = makeRef<CIImage>();
    if (recipe) image->mRecipe = std::move(recipe);
    return image;
}

Ref<CIImage> CIImage::emptyImage() { return makeRef<CIImage>(); }

Ref<CIImage> CIImage::imageWithCGImage(CGImageRef image) {
    if (!image) return nullptr;
    return imageWithRecipe(kr::ci::makeSource(image));
}

Ref<CIImage> CIImage::imageWithBitmapData(const Ref<NSData>& data, size_t bytesPerRow, CGSize size, CIFormat format,
                                          CGColorSpaceRef colorSpace) {
    KRFormatLayout layout = KRLayoutForFormat(format);
    if (!data || !layout.bitsPerPixel || !(size.width >= 1) || !(size.height >= 1)) return nullptr;
    auto w = size_t(size.width), h = size_t(size.height);
    if (bytesPerRow < w * layout.bitsPerPixel / 8 || data->length() / bytesPerRow < h) return nullptr;
    data->retain();
    CGDataProviderRef provider = CGDataProviderCreateWithData(
        data.get(), data->bytes(), data->length(),
        [](void* info, const void*, size_t) { static_cast<NSData*>(info)->release(); });
    CGImageRef cg = CGImageCreate(w, h, layout.bitsPerComponent, layout.bitsPerPixel, bytesPerRow,
                                  colorSpace ? colorSpace : kr::ci::workingSpace(), layout.bitmapInfo, provider,
                                  nullptr, true, kCGRenderingIntentDefault);
    CGDataProviderRelease(provider);
    Ref<CIImage> image = imageWithCGImage(cg);
    CGImageRelease(cg);
    return image;
}

Ref<CIImage> CIImage::imageWithColor(const Ref<CIColor>& color) {
    if (!color) return nullptr;
    float a = float(color->alpha());
    return imageWithRecipe(kr::ci::makeConstant(
        {float(color->red()) * a, float(color->green()) * a, float(color->blue()) * a, a}));
}

Ref<CIImage> CIImage::imageByApplyingTransform(CGAffineTransform t) const {
    return imageWithRecipe(kr::ci::makeAffine(mRecipe, {t.a, t.b, t.c, t.d, t.tx, t.ty}));
}

Ref<CIImage> CIImage::imageByCroppingToRect(CGRect r) const {
    return imageWithRecipe(kr::ci::makeCrop(mRecipe, kr::ci::Box::of(r)));
}

Ref<CIImage> CIImage::imageBySettingProperties(const Ref<NSDictionary>& properties) const {
    Ref<CIImage> image = imageWithRecipe(mRecipe);
    image->mProperties = properties ? NSDictionary::dictionaryWithDictionary(properties) : nullptr;
    return image;
}

Ref<NSString> CIImage::description() const {
    const kr::ci::Box& e = mRecipe->extent;
    if (e.infinite) return NSString::stringWithUTF8String("CIImage infinite");
    return NSString::stringWithFormat("CIImage %dx%d", int(e.w), int(e.h));
}

id CIImage::copyWithZone(void*) const { return self(); }

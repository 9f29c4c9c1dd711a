// An image of the filter layer: an immutable recipe with an extent in y-up
// coordinates (possibly infinite), evaluated only when a CIContext renders it.
#pragma once

#include "platform/CoreImage/CIVector.h"
#include "platform/CoreImage/KRRecipe.h"

using CIFormat = int;
inline constexpr CIFormat kCIFormatARGB8 = 23;   // bytes A, R, G, B, premultiplied
inline constexpr CIFormat kCIFormatRGBA16 = 27;  // host-order 16-bit R, G, B, A, premultiplied
inline constexpr CIFormat kCIFormatRGBAf = 34;   // float R, G, B, A, premultiplied

class CIImage : public NSObject {
    KR_DECLARE_CLASS(CIImage, NSObject)
public:
    CIImage() = default;  // the empty image
    // Nil for no image.
    static Ref<CIImage> imageWithCGImage(CGImageRef image);
    // The bytes are kept (not copied: NSData does not change). A null colour
    // space takes the values as working-space values. Nil when the data is
    // too short for the rows or the format is unknown.
    static Ref<CIImage> imageWithBitmapData(const Ref<NSData>& data, size_t bytesPerRow, CGSize size, CIFormat format,
                                            CGColorSpaceRef colorSpace);
    // The colour everywhere: an infinite extent.
    static Ref<CIImage> imageWithColor(const Ref<CIColor>& color);
    static Ref<CIImage> emptyImage();

    CGRect extent() const { return mRecipe->extent.cgRect(); }
    Ref<CIImage> imageByApplyingTransform(CGAffineTransform t) const;
    Ref<CIImage> imageByCroppingToRect(CGRect r) const;
    // What is known of the image beside its pixels (a decode's properties,
    // e.g. a RAW file's "{Raw}" dictionary); nil when nothing. Filters' output
    // images start without.
    Ref<NSDictionary> properties() const { return mProperties; }
    // The same recipe with the given properties.
    Ref<CIImage> imageBySettingProperties(const Ref<NSDictionary>& properties) const;

    // The recipe, for filters, kernels and the renderer.
    static Ref<CIImage> imageWithRecipe(kr::ci::NodeRef recipe);
    const kr::ci::NodeRef& recipe() const { return mRecipe; }

    Ref<NSString> description() const override;
    id copyWithZone(void* zone) const override;

private:
    kr::ci::NodeRef mRecipe = kr::ci::makeEmpty();
    Ref<NSDictionary> mProperties;
};

// The CG bitmap layout of a filter-layer format (0 bits for an unknown one).
struct KRFormatLayout {
    size_t bitsPerComponent = 0, bitsPerPixel = 0;
    CGBitmapInfo bitmapInfo = 0;
};
KRFormatLayout KRLayoutForFormat(CIFormat format);

// The renderer of the filter layer: software only, over a libvips pipeline.
#pragma once

#include "platform/CoreImage/CIImage.h"
#include "platform/OpenGL/CGLTypes.h"

inline constexpr NSStringConstant kCIContextUseSoftwareRenderer{"software_renderer"};
inline constexpr NSStringConstant kCIContextWorkingColorSpace{"working_color_space"};
inline constexpr NSStringConstant kCIContextOutputColorSpace{"output_color_space"};
// Side of the square tiles a render is computed in (NSNumber, default 128).
inline constexpr NSStringConstant kKRContextTileSize{"kr_tile_size"};

// A colour space as an object, for the options dictionaries.
class KRColorSpaceValue : public NSObject {
    KR_DECLARE_CLASS(KRColorSpaceValue, NSObject)
public:
    KRColorSpaceValue() = default;
    ~KRColorSpaceValue() override;
    static Ref<KRColorSpaceValue> valueWithColorSpace(CGColorSpaceRef space);
    CGColorSpaceRef colorSpace() const { return mSpace; }

private:
    CGColorSpaceRef mSpace = nullptr;
};

class CIContext : public NSObject {
    KR_DECLARE_CLASS(CIContext, NSObject)
public:
    CIContext() = default;
    ~CIContext() override;
    // Options: kCIContextWorkingColorSpace (a KRColorSpaceValue, or NSNull for
    // none: values pass unchanged), kCIContextOutputColorSpace (the space of
    // createCGImage without one; sRGB when absent), kKRContextTileSize.
    // kCIContextUseSoftwareRenderer is accepted: every context renders in software.
    // A context over a Core Graphics context draws into it (drawImage).
    static Ref<CIContext> contextWithCGContext(CGContextRef context, const Ref<NSDictionary>& options);
    static Ref<CIContext> contextWithOptions(const Ref<NSDictionary>& options);
    // A context over an OpenGL context (not retained: it must outlive this
    // one): drawImage renders, uploads the pixels as a texture and draws one
    // quad into inRect of the context's current coordinates, blended over
    // what is there (premultiplied). Nil without a context.
    static Ref<CIContext> contextWithCGLContext(CGLContextObj context, CGLPixelFormatObj pixelFormat,
                                                const Ref<NSDictionary>& options);

    // Renders the part of the image inside bounds (y up; made integral) into
    // the bitmap, its top row first, converted into colorSpace (none: the
    // working-space values). False when nothing could be written (no image or
    // bitmap, a row stride too small, an unknown format, a pipeline failure).
    bool render(const Ref<CIImage>& image, void* bitmap, ptrdiff_t rowBytes, CGRect bounds, CIFormat format,
                CGColorSpaceRef colorSpace) const;
    // A new image of the part inside fromRect (ARGB8 in the output space, or
    // the format and space given); null on failure. The caller releases it.
    CGImageRef createCGImage(const Ref<CIImage>& image, CGRect fromRect) const;
    CGImageRef createCGImage(const Ref<CIImage>& image, CGRect fromRect, CIFormat format,
                             CGColorSpaceRef colorSpace) const;
    // Renders the part of the image inside fromRect in the output space and
    // draws it into inRect of the Core Graphics or OpenGL context the context
    // was made over. False without such a context or when nothing could be
    // rendered.
    bool drawImage(const Ref<CIImage>& image, CGRect inRect, CGRect fromRect) const;
    // The renderer keeps nothing between renders; nothing to give back.
    void clearCaches() const {}

    CGColorSpaceRef workingColorSpace() const { return mWorking; }
    CGColorSpaceRef outputColorSpace() const { return mOutput; }

private:
    CGColorSpaceRef mWorking = nullptr;  // null: values pass unchanged
    CGColorSpaceRef mOutput = nullptr;
    bool drawWithOpenGL(const Ref<CIImage>& image, CGRect inRect, CGRect fromRect) const;
    CGContextRef mCGContext = nullptr;  // retained; what drawImage draws into
    CGLContextObj mCGLContext = nullptr;  // or this
    int mTileSize = 128;
};

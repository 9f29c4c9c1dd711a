// The C-level drawing layer: colour spaces and colours, paths, images,
// gradients and shadings, patterns, layers, and drawing contexts over bitmaps
// (caller memory or own memory) and PDF files, drawn through cairo.
//
// Conventions of the platform kept here:
// - User space is y-up: in a fresh bitmap or PDF context (0, 0) is the
//   lower-left corner. A caller that wants y-down ("flipped") coordinates
//   translates by the height and scales y by -1 itself.
// - Objects are reference counted: a Create or Copy call gives the caller one
//   reference, which it gives back with the type's Release call (or
//   CGObjectRelease). Release functions accept null.
// - Geometry is single precision (CGFloat is float).
// - An image drawn with CGContextDrawImage lands upright in y-up user space:
//   its first row at the top (max y) of the rectangle. In a flipped context
//   it therefore appears upside down, as on the platform.
#pragma once

#include "platform/Graphics/CGGeometry.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

class NSMutableData;

struct CGObject;
struct CGColorSpace;
struct CGColor;
struct CGPath;
struct CGContext;
struct CGImage;
struct CGDataProvider;
struct CGFunction;
struct CGShading;
struct CGGradient;
struct CGPattern;
struct CGLayer;
struct CGPDFDocument;
struct CGPDFPage;

typedef struct CGColorSpace* CGColorSpaceRef;
typedef struct CGColor* CGColorRef;
typedef const struct CGPath* CGPathRef;
typedef struct CGPath* CGMutablePathRef;
typedef struct CGContext* CGContextRef;
typedef struct CGImage* CGImageRef;
typedef struct CGDataProvider* CGDataProviderRef;
typedef struct CGFunction* CGFunctionRef;
typedef struct CGShading* CGShadingRef;
typedef struct CGGradient* CGGradientRef;
typedef struct CGPattern* CGPatternRef;
typedef struct CGLayer* CGLayerRef;
typedef struct CGPDFDocument* CGPDFDocumentRef;
typedef struct CGPDFPage* CGPDFPageRef;

// Any object of this layer.
const void* CGObjectRetain(const void* object);
void CGObjectRelease(const void* object);

// ---------------------------------------------------------------- colour spaces

enum CGColorSpaceModel {
    kCGColorSpaceModelUnknown = -1,
    kCGColorSpaceModelMonochrome = 0,
    kCGColorSpaceModelRGB = 1,
    kCGColorSpaceModelCMYK = 2,
    kCGColorSpaceModelLab = 3,
    kCGColorSpaceModelDeviceN = 4,
    kCGColorSpaceModelIndexed = 5,
    kCGColorSpaceModelPattern = 6,
};

// Names of the colour spaces that CGColorSpaceCreateWithName knows.
extern const char* const kCGColorSpaceGenericGray;
extern const char* const kCGColorSpaceGenericRGB;
extern const char* const kCGColorSpaceGenericCMYK;
extern const char* const kCGColorSpaceSRGB;
extern const char* const kCGColorSpaceAdobeRGB1998;
extern const char* const kCGColorSpaceGenericRGBLinear;
extern const char* const kCGColorSpaceGenericGrayGamma2_2;
// The program's working spaces (wide-gamut and camera RGB) by name.
extern const char* const kKRColorSpaceWideGamutRGB;
extern const char* const kKRColorSpaceCameraRGB;

CGColorSpaceRef CGColorSpaceCreateDeviceRGB();
CGColorSpaceRef CGColorSpaceCreateDeviceGray();
CGColorSpaceRef CGColorSpaceCreateDeviceCMYK();
// Null for an unknown name.
CGColorSpaceRef CGColorSpaceCreateWithName(const char* name);
// Calibrated spaces: white point (XYZ), gamma per component and, for RGB, the
// RGB-to-XYZ matrix (column-major as the platform takes it; null: sRGB
// primaries).
CGColorSpaceRef CGColorSpaceCreateCalibratedGray(const CGFloat whitePoint[3], const CGFloat* blackPoint,
                                                 CGFloat gamma);
CGColorSpaceRef CGColorSpaceCreateCalibratedRGB(const CGFloat whitePoint[3], const CGFloat* blackPoint,
                                                const CGFloat gamma[3], const CGFloat matrix[9]);
// From an ICC profile; null when lcms cannot read it.
CGColorSpaceRef CGColorSpaceCreateWithICCProfile(const void* data, size_t length);
// The colour space of pattern colours (base space may be null: coloured patterns).
CGColorSpaceRef CGColorSpaceCreatePattern(CGColorSpaceRef baseSpace);
CGColorSpaceRef CGColorSpaceRetain(CGColorSpaceRef space);
void CGColorSpaceRelease(CGColorSpaceRef space);
size_t CGColorSpaceGetNumberOfComponents(CGColorSpaceRef space);
CGColorSpaceModel CGColorSpaceGetModel(CGColorSpaceRef space);
// The name the space was made with ("" for unnamed spaces).
std::string KRColorSpaceGetName(CGColorSpaceRef space);
// The ICC profile bytes of the space (empty for pattern spaces).
std::vector<uint8_t> KRColorSpaceCopyICCProfile(CGColorSpaceRef space);
// What a named RGB space was built from, in full precision (its ICC profile
// holds the matrix in 16.16 fixed point): white point and red, green, blue
// primaries as CIE xy, and the tone curve, a pure gamma or the sRGB curve.
struct KRRGBCalibration {
    double white[2];
    double primaries[6];
    double gamma;
    bool sRGBCurve;
};
// False for spaces not built from such values (profiles, grey, CMYK).
bool KRColorSpaceGetRGBCalibration(CGColorSpaceRef space, KRRGBCalibration* calibration);
// Converts `count` pixels of float components (each 0..1, no alpha) from one
// space to the other through lcms2 (perceptual intent). False when no
// transform can be made (pattern spaces, unreadable profiles).
bool KRColorSpaceConvertComponents(CGColorSpaceRef from, CGColorSpaceRef to, const float* in, float* out,
                                   size_t count);

// ---------------------------------------------------------------- colours

// Components: one per colour channel of the space, then alpha.
CGColorRef CGColorCreate(CGColorSpaceRef space, const CGFloat components[]);
CGColorRef CGColorCreateGenericRGB(CGFloat r, CGFloat g, CGFloat b, CGFloat a);
CGColorRef CGColorCreateGenericGray(CGFloat gray, CGFloat a);
CGColorRef CGColorCreateCopyWithAlpha(CGColorRef color, CGFloat alpha);
CGColorRef CGColorRetain(CGColorRef color);
void CGColorRelease(CGColorRef color);
size_t CGColorGetNumberOfComponents(CGColorRef color);
const CGFloat* CGColorGetComponents(CGColorRef color);
CGFloat CGColorGetAlpha(CGColorRef color);
CGColorSpaceRef CGColorGetColorSpace(CGColorRef color);
bool CGColorEqualToColor(CGColorRef a, CGColorRef b);
// The colour as device red, green, blue and alpha (grey spread, CMYK by the
// naive formula); what the drawing uses.
void KRColorGetRGBA(CGColorRef color, CGFloat rgba[4]);

// ---------------------------------------------------------------- paths

enum CGPathElementType {
    kCGPathElementMoveToPoint,
    kCGPathElementAddLineToPoint,
    kCGPathElementAddQuadCurveToPoint,
    kCGPathElementAddCurveToPoint,
    kCGPathElementCloseSubpath,
};

struct CGPathElement {
    CGPathElementType type;
    CGPoint* points;
};

typedef void (*CGPathApplierFunction)(void* info, const CGPathElement* element);

CGMutablePathRef CGPathCreateMutable();
CGPathRef CGPathCreateCopy(CGPathRef path);
CGMutablePathRef CGPathCreateMutableCopy(CGPathRef path);
CGPathRef CGPathCreateWithRect(CGRect rect, const CGAffineTransform* m);
CGPathRef CGPathCreateWithEllipseInRect(CGRect rect, const CGAffineTransform* m);
CGPathRef CGPathRetain(CGPathRef path);
void CGPathRelease(CGPathRef path);
// Every Add takes an optional transform applied to its points.
void CGPathMoveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddLineToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y);
void CGPathAddQuadCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cpx, CGFloat cpy,
                               CGFloat x, CGFloat y);
void CGPathAddCurveToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat cp1x, CGFloat cp1y,
                           CGFloat cp2x, CGFloat cp2y, CGFloat x, CGFloat y);
void CGPathCloseSubpath(CGMutablePathRef path);
void CGPathAddRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect);
void CGPathAddRects(CGMutablePathRef path, const CGAffineTransform* m, const CGRect rects[], size_t count);
void CGPathAddLines(CGMutablePathRef path, const CGAffineTransform* m, const CGPoint points[], size_t count);
void CGPathAddEllipseInRect(CGMutablePathRef path, const CGAffineTransform* m, CGRect rect);
// An arc about (x, y); angles in radians from the positive x axis; clockwise
// false runs towards growing angles. A line joins the current point to the
// arc's start.
void CGPathAddArc(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x, CGFloat y, CGFloat radius,
                  CGFloat startAngle, CGFloat endAngle, bool clockwise);
// The arc of the given radius tangent to the lines current point -> (x1, y1)
// and (x1, y1) -> (x2, y2), preceded by a line to its first tangent point.
void CGPathAddArcToPoint(CGMutablePathRef path, const CGAffineTransform* m, CGFloat x1, CGFloat y1, CGFloat x2,
                         CGFloat y2, CGFloat radius);
void CGPathAddPath(CGMutablePathRef path, const CGAffineTransform* m, CGPathRef other);
bool CGPathIsEmpty(CGPathRef path);
bool CGPathIsRect(CGPathRef path, CGRect* rect);
CGPoint CGPathGetCurrentPoint(CGPathRef path);
// Bounds of every point, control points included (CGRectNull when empty).
CGRect CGPathGetBoundingBox(CGPathRef path);
// Bounds of the curves themselves, without control points.
CGRect CGPathGetPathBoundingBox(CGPathRef path);
bool CGPathContainsPoint(CGPathRef path, const CGAffineTransform* m, CGPoint point, bool eoFill);
bool CGPathEqualToPath(CGPathRef a, CGPathRef b);
void CGPathApply(CGPathRef path, void* info, CGPathApplierFunction function);

// ---------------------------------------------------------------- data and images

typedef void (*CGDataProviderReleaseDataCallback)(void* info, const void* data, size_t size);

// Over caller memory; the callback runs when the provider goes away.
CGDataProviderRef CGDataProviderCreateWithData(void* info, const void* data, size_t size,
                                               CGDataProviderReleaseDataCallback releaseData);
CGDataProviderRef KRDataProviderCreateWithCopyOfData(const void* data, size_t size);
CGDataProviderRef KRDataProviderCreateWithBytes(std::vector<uint8_t> bytes);
// Null when the file cannot be read.
CGDataProviderRef CGDataProviderCreateWithFilename(const char* path);
CGDataProviderRef CGDataProviderRetain(CGDataProviderRef provider);
void CGDataProviderRelease(CGDataProviderRef provider);
const uint8_t* KRDataProviderGetBytePointer(CGDataProviderRef provider);
size_t KRDataProviderGetLength(CGDataProviderRef provider);

// Alpha layout and bitmap flags share one enumeration so that they combine
// with | as the platform writes them.
typedef uint32_t CGImageAlphaInfo;
typedef uint32_t CGBitmapInfo;
enum : uint32_t {
    kCGImageAlphaNone = 0,
    kCGImageAlphaPremultipliedLast = 1,
    kCGImageAlphaPremultipliedFirst = 2,
    kCGImageAlphaLast = 3,
    kCGImageAlphaFirst = 4,
    kCGImageAlphaNoneSkipLast = 5,
    kCGImageAlphaNoneSkipFirst = 6,
    kCGImageAlphaOnly = 7,
    kCGBitmapAlphaInfoMask = 0x1F,
    kCGBitmapFloatComponents = 1u << 8,
    kCGBitmapByteOrderMask = 0x7000,
    kCGBitmapByteOrderDefault = 0u << 12,
    kCGBitmapByteOrder16Little = 1u << 12,
    kCGBitmapByteOrder32Little = 2u << 12,
    kCGBitmapByteOrder16Big = 3u << 12,
    kCGBitmapByteOrder32Big = 4u << 12,
    kCGBitmapByteOrder16Host = kCGBitmapByteOrder16Little,
    kCGBitmapByteOrder32Host = kCGBitmapByteOrder32Little,
};

enum CGColorRenderingIntent {
    kCGRenderingIntentDefault,
    kCGRenderingIntentAbsoluteColorimetric,
    kCGRenderingIntentRelativeColorimetric,
    kCGRenderingIntentPerceptual,
    kCGRenderingIntentSaturation,
};

// Null when the layout is not one this layer reads (component sizes 8, 16 or
// 32-bit float; 1, 3 or 4 colour components with or without alpha; alpha only),
// or when the provider holds fewer bytes than rows x row bytes.
CGImageRef CGImageCreate(size_t width, size_t height, size_t bitsPerComponent, size_t bitsPerPixel,
                         size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo,
                         CGDataProviderRef provider, const CGFloat* decode, bool shouldInterpolate,
                         CGColorRenderingIntent intent);
// Decoders of encoded image data; null for data that does not decode.
CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat* decode,
                                            bool shouldInterpolate, CGColorRenderingIntent intent);
CGImageRef CGImageCreateWithJPEGDataProvider(CGDataProviderRef source, const CGFloat* decode,
                                             bool shouldInterpolate, CGColorRenderingIntent intent);
// PNG or JPEG by the data's signature.
CGImageRef KRImageCreateWithEncodedData(const void* data, size_t length);
// Gives the image the JPEG file its pixels were decoded from, whole and
// unchanged, so that PDF pages embed the file as it is in place of the
// pixels. False, and nothing kept, for data that is not a colour (three
// component) JPEG of the image's pixel size.
bool KRImageSetSourceJPEGData(CGImageRef image, std::vector<uint8_t> bytes);
CGImageRef KRImageCreateWithContentsOfFile(const char* path);
// The part of the image inside rect (pixel units, y down from the first row,
// intersected with the image and made integral); null when nothing is left.
CGImageRef CGImageCreateWithImageInRect(CGImageRef image, CGRect rect);
CGImageRef CGImageCreateCopy(CGImageRef image);
CGImageRef CGImageCreateCopyWithColorSpace(CGImageRef image, CGColorSpaceRef space);
// The pixels converted into another colour space through lcms2.
CGImageRef KRImageCreateByMatchingToColorSpace(CGImageRef image, CGColorSpaceRef space);
CGImageRef CGImageRetain(CGImageRef image);
void CGImageRelease(CGImageRef image);
size_t CGImageGetWidth(CGImageRef image);
size_t CGImageGetHeight(CGImageRef image);
size_t CGImageGetBitsPerComponent(CGImageRef image);
size_t CGImageGetBitsPerPixel(CGImageRef image);
size_t CGImageGetBytesPerRow(CGImageRef image);
CGColorSpaceRef CGImageGetColorSpace(CGImageRef image);
CGImageAlphaInfo CGImageGetAlphaInfo(CGImageRef image);
CGBitmapInfo CGImageGetBitmapInfo(CGImageRef image);
CGDataProviderRef CGImageGetDataProvider(CGImageRef image);
bool CGImageGetShouldInterpolate(CGImageRef image);
// Reads one pixel as straight (not premultiplied) 8-bit A, R, G, B; x from
// the left, y from the first (top) row. False outside the image.
bool KRImageGetPixelARGB(CGImageRef image, size_t x, size_t y, uint8_t argb[4]);
// Every pixel, rows from the top, as straight 8-bit R, G, B, A. Empty for no image.
std::vector<uint8_t> KRImageCopyStraightRGBA(CGImageRef image);
// Reads `count` pixels of row y (from the top) from column x as four floats
// each, red, green, blue and alpha, premultiplied (grey spread to the three
// colours, no alpha gives 1). False for no image, pixels outside it, or a
// layout other than grey or RGB.
bool KRImageReadRowPremultipliedRGBA(CGImageRef image, size_t x, size_t y, size_t count, float* rgba);
// The first byte of the image's top row in its provider's memory; the rows
// follow one another CGImageGetBytesPerRow apart. Null for no image.
const uint8_t* KRImageGetBytePointer(CGImageRef image);
// Encoders. Quality 0..1 for JPEG. False when the image cannot be written.
bool KRImageCopyPNGData(CGImageRef image, std::vector<uint8_t>& out);
bool KRImageCopyJPEGData(CGImageRef image, double quality, std::vector<uint8_t>& out);
bool KRImageWritePNGFile(CGImageRef image, const char* path);
bool KRImageWriteJPEGFile(CGImageRef image, const char* path, double quality);

// ---------------------------------------------------------------- functions, shadings, gradients

struct CGFunctionCallbacks {
    unsigned int version;
    void (*evaluate)(void* info, const CGFloat* in, CGFloat* out);
    void (*releaseInfo)(void* info);
};

CGFunctionRef CGFunctionCreate(void* info, size_t domainDimension, const CGFloat* domain, size_t rangeDimension,
                               const CGFloat* range, const CGFunctionCallbacks* callbacks);
CGFunctionRef CGFunctionRetain(CGFunctionRef function);
void CGFunctionRelease(CGFunctionRef function);

CGShadingRef CGShadingCreateAxial(CGColorSpaceRef space, CGPoint start, CGPoint end, CGFunctionRef function,
                                  bool extendStart, bool extendEnd);
CGShadingRef CGShadingCreateRadial(CGColorSpaceRef space, CGPoint start, CGFloat startRadius, CGPoint end,
                                   CGFloat endRadius, CGFunctionRef function, bool extendStart, bool extendEnd);
CGShadingRef CGShadingRetain(CGShadingRef shading);
void CGShadingRelease(CGShadingRef shading);

enum : uint32_t {
    kCGGradientDrawsBeforeStartLocation = 1u << 0,
    kCGGradientDrawsAfterEndLocation = 1u << 1,
};
typedef uint32_t CGGradientDrawingOptions;

// components: count colours of the space's components plus alpha; locations
// 0..1 (null: evenly spaced).
CGGradientRef CGGradientCreateWithColorComponents(CGColorSpaceRef space, const CGFloat components[],
                                                  const CGFloat locations[], size_t count);
CGGradientRef CGGradientCreateWithColors(CGColorSpaceRef space, const CGColorRef colors[],
                                         const CGFloat locations[], size_t count);
CGGradientRef CGGradientRetain(CGGradientRef gradient);
void CGGradientRelease(CGGradientRef gradient);

// ---------------------------------------------------------------- patterns

enum CGPatternTiling {
    kCGPatternTilingNoDistortion,
    kCGPatternTilingConstantSpacingMinimalDistortion,
    kCGPatternTilingConstantSpacing,
};

struct CGPatternCallbacks {
    unsigned int version;
    void (*drawPattern)(void* info, CGContextRef context);
    void (*releaseInfo)(void* info);
};

// A tiled pattern: one cell of `bounds` drawn by the callback, repeated every
// xStep, yStep in pattern space; `matrix` maps pattern space into the base
// space of the context it fills (not the current transform).
CGPatternRef CGPatternCreate(void* info, CGRect bounds, CGAffineTransform matrix, CGFloat xStep, CGFloat yStep,
                             CGPatternTiling tiling, bool isColored, const CGPatternCallbacks* callbacks);
CGPatternRef CGPatternRetain(CGPatternRef pattern);
void CGPatternRelease(CGPatternRef pattern);

// ---------------------------------------------------------------- contexts

enum CGLineCap { kCGLineCapButt, kCGLineCapRound, kCGLineCapSquare };
enum CGLineJoin { kCGLineJoinMiter, kCGLineJoinRound, kCGLineJoinBevel };
enum CGPathDrawingMode { kCGPathFill, kCGPathEOFill, kCGPathStroke, kCGPathFillStroke, kCGPathEOFillStroke };
enum CGInterpolationQuality {
    kCGInterpolationDefault = 0,
    kCGInterpolationNone = 1,
    kCGInterpolationLow = 2,
    kCGInterpolationHigh = 3,
};

// The public blend modes.
enum CGBlendMode {
    kCGBlendModeNormal,
    kCGBlendModeMultiply,
    kCGBlendModeScreen,
    kCGBlendModeOverlay,
    kCGBlendModeDarken,
    kCGBlendModeLighten,
    kCGBlendModeColorDodge,
    kCGBlendModeColorBurn,
    kCGBlendModeSoftLight,
    kCGBlendModeHardLight,
    kCGBlendModeDifference,
    kCGBlendModeExclusion,
    kCGBlendModeHue,
    kCGBlendModeSaturation,
    kCGBlendModeColor,
    kCGBlendModeLuminosity,
    kCGBlendModeClear,
    kCGBlendModeCopy,
    kCGBlendModeSourceIn,
    kCGBlendModeSourceOut,
    kCGBlendModeSourceAtop,
    kCGBlendModeDestinationOver,
    kCGBlendModeDestinationIn,
    kCGBlendModeDestinationOut,
    kCGBlendModeDestinationAtop,
    kCGBlendModeXOR,
    kCGBlendModePlusDarker,
    kCGBlendModePlusLighter,
};

// The compositing-operation codes that page elements store (0 "Clear" ..
// 27 "Luminosity"); the same operations as the blend modes, numbered
// differently.
enum KRCompositeOperation {
    kKRCompositeClear = 0,
    kKRCompositeCopy = 1,
    kKRCompositeSourceOver = 2,
    kKRCompositeSourceIn = 3,
    kKRCompositeSourceOut = 4,
    kKRCompositeSourceAtop = 5,
    kKRCompositeDestinationOver = 6,
    kKRCompositeDestinationIn = 7,
    kKRCompositeDestinationOut = 8,
    kKRCompositeDestinationAtop = 9,
    kKRCompositeXOR = 10,
    kKRCompositePlusDarker = 11,
    kKRCompositePlusLighter = 12,
    kKRCompositeMultiply = 13,
    kKRCompositeScreen = 14,
    kKRCompositeOverlay = 15,
    kKRCompositeDarken = 16,
    kKRCompositeLighten = 17,
    kKRCompositeColorDodge = 18,
    kKRCompositeColorBurn = 19,
    kKRCompositeSoftLight = 20,
    kKRCompositeHardLight = 21,
    kKRCompositeDifference = 22,
    kKRCompositeExclusion = 23,
    kKRCompositeHue = 24,
    kKRCompositeSaturation = 25,
    kKRCompositeColor = 26,
    kKRCompositeLuminosity = 27,
};

// A bitmap context over `data` (caller memory, which must hold height x
// bytesPerRow bytes and outlive the context) or, when data is null, over
// memory of its own (cleared to zero; bytesPerRow 0 chooses it). Supported
// layouts: 8-bit RGB with alpha or skip byte first or last (32 bits per
// pixel, any byte order), 8-bit grey without alpha, 8-bit alpha only, 16-bit
// RGB with alpha last (64 bits) and 32-bit float RGB with alpha last (128
// bits). Drawing happens in 8-bit premultiplied ARGB; other layouts are
// converted before and after each drawing call, so the caller's memory always
// holds the picture and changes the caller makes to it are drawn over.
// Null for any other layout, a zero size or a too small bytesPerRow.
CGContextRef CGBitmapContextCreate(void* data, size_t width, size_t height, size_t bitsPerComponent,
                                   size_t bytesPerRow, CGColorSpaceRef space, CGBitmapInfo bitmapInfo);
void* CGBitmapContextGetData(CGContextRef context);
size_t CGBitmapContextGetWidth(CGContextRef context);
size_t CGBitmapContextGetHeight(CGContextRef context);
size_t CGBitmapContextGetBitsPerComponent(CGContextRef context);
size_t CGBitmapContextGetBitsPerPixel(CGContextRef context);
size_t CGBitmapContextGetBytesPerRow(CGContextRef context);
CGColorSpaceRef CGBitmapContextGetColorSpace(CGContextRef context);
CGImageAlphaInfo CGBitmapContextGetAlphaInfo(CGContextRef context);
CGBitmapInfo CGBitmapContextGetBitmapInfo(CGContextRef context);
// A copy of the context's pixels as an image.
CGImageRef CGBitmapContextCreateImage(CGContextRef context);
// The pixels of an 8-bit RGB bitmap context as drawn so far in the drawing
// layer's own layout: 32 bits a pixel, premultiplied B, G, R, A in memory
// (a skip byte in place of alpha in an opaque layout), rows from the top,
// `bytesPerRow` apart. Read where they lie, without a copy: good until the
// context draws again or goes. Null for any other context.
const uint8_t* KRBitmapContextGetDrawnPixels(CGContextRef context, size_t* bytesPerRow);

// Document information of a PDF file (empty strings are left out).
struct KRPDFInfo {
    std::string title;
    std::string author;
    std::string subject;
    std::string keywords;
    std::string creator;
};

// A PDF context writing to a file. mediaBox (null: US Letter 612 x 792) is
// the default page box; every page may have its own. Null when the file
// cannot be created.
CGContextRef KRPDFContextCreateWithPath(const char* path, const CGRect* mediaBox, const KRPDFInfo* info);
// The same into memory: the document's bytes are appended to `data` (which
// the context keeps) as they are written; it is whole once the document ends.
CGContextRef KRPDFContextCreateWithData(NSMutableData* data, const CGRect* mediaBox, const KRPDFInfo* info);
// A page with its own box (null: the document's); drawing outside a page is
// ignored. Ending the document: CGPDFContextClose or the last release.
void CGPDFContextBeginPage(CGContextRef context, const CGRect* mediaBox);
void CGPDFContextEndPage(CGContextRef context);
void CGContextBeginPage(CGContextRef context, const CGRect* mediaBox);
void CGContextEndPage(CGContextRef context);
void CGPDFContextClose(CGContextRef context);

CGContextRef CGContextRetain(CGContextRef context);
void CGContextRelease(CGContextRef context);
void CGContextFlush(CGContextRef context);
void CGContextSynchronize(CGContextRef context);

void CGContextSaveGState(CGContextRef context);
void CGContextRestoreGState(CGContextRef context);
// Depth of the graphics state stack (0 when nothing is saved).
int KRContextGetGStateDepth(CGContextRef context);

void CGContextScaleCTM(CGContextRef context, CGFloat sx, CGFloat sy);
void CGContextTranslateCTM(CGContextRef context, CGFloat tx, CGFloat ty);
void CGContextRotateCTM(CGContextRef context, CGFloat radians);
void CGContextConcatCTM(CGContextRef context, CGAffineTransform transform);
// User space to the context's default (y-up) space.
CGAffineTransform CGContextGetCTM(CGContextRef context);
CGPoint CGContextConvertPointToDeviceSpace(CGContextRef context, CGPoint point);
CGRect CGContextConvertRectToDeviceSpace(CGContextRef context, CGRect rect);

void CGContextSetLineWidth(CGContextRef context, CGFloat width);
void CGContextSetLineCap(CGContextRef context, CGLineCap cap);
void CGContextSetLineJoin(CGContextRef context, CGLineJoin join);
void CGContextSetMiterLimit(CGContextRef context, CGFloat limit);
// count 0 (or null lengths) turns dashing off.
void CGContextSetLineDash(CGContextRef context, CGFloat phase, const CGFloat lengths[], size_t count);
void CGContextSetFlatness(CGContextRef context, CGFloat flatness);
void CGContextSetAlpha(CGContextRef context, CGFloat alpha);
void CGContextSetBlendMode(CGContextRef context, CGBlendMode mode);
// The page elements' compositing codes; -1 and unknown codes change nothing.
void CGContextSetCompositeOperation(CGContextRef context, int operation);
int CGContextGetCompositeOperation(CGContextRef context);
void CGContextSetInterpolationQuality(CGContextRef context, CGInterpolationQuality quality);
CGInterpolationQuality CGContextGetInterpolationQuality(CGContextRef context);
void CGContextSetShouldAntialias(CGContextRef context, bool shouldAntialias);
void CGContextSetAllowsAntialiasing(CGContextRef context, bool allows);
// Font smoothing (part of the saved state): text is drawn with greyscale
// antialiasing while on (the default), with hard pixel edges while off.
void CGContextSetShouldSmoothFonts(CGContextRef context, bool shouldSmoothFonts);
bool CGContextGetShouldSmoothFonts(CGContextRef context);

void CGContextSetFillColorSpace(CGContextRef context, CGColorSpaceRef space);
void CGContextSetStrokeColorSpace(CGContextRef context, CGColorSpaceRef space);
void CGContextSetFillColor(CGContextRef context, const CGFloat components[]);
void CGContextSetStrokeColor(CGContextRef context, const CGFloat components[]);
void CGContextSetFillColorWithColor(CGContextRef context, CGColorRef color);
void CGContextSetStrokeColorWithColor(CGContextRef context, CGColorRef color);
void CGContextSetRGBFillColor(CGContextRef context, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetRGBStrokeColor(CGContextRef context, CGFloat r, CGFloat g, CGFloat b, CGFloat a);
void CGContextSetGrayFillColor(CGContextRef context, CGFloat gray, CGFloat a);
void CGContextSetGrayStrokeColor(CGContextRef context, CGFloat gray, CGFloat a);
void CGContextSetCMYKFillColor(CGContextRef context, CGFloat c, CGFloat m, CGFloat y, CGFloat k, CGFloat a);
// components: for uncoloured patterns the colour, else just alpha.
void CGContextSetFillPattern(CGContextRef context, CGPatternRef pattern, const CGFloat components[]);
void CGContextSetStrokePattern(CGContextRef context, CGPatternRef pattern, const CGFloat components[]);
void CGContextSetPatternPhase(CGContextRef context, CGSize phase);

// Shadows: the offset is in the default (y-up) space and is not scaled by
// the current transform; blur is the blur radius; colour null turns the
// shadow off. CGContextSetShadow uses black at alpha 1/3.
void CGContextSetShadowWithColor(CGContextRef context, CGSize offset, CGFloat blur, CGColorRef color);
void CGContextSetShadow(CGContextRef context, CGSize offset, CGFloat blur);

void CGContextBeginPath(CGContextRef context);
void CGContextMoveToPoint(CGContextRef context, CGFloat x, CGFloat y);
void CGContextAddLineToPoint(CGContextRef context, CGFloat x, CGFloat y);
void CGContextAddCurveToPoint(CGContextRef context, CGFloat cp1x, CGFloat cp1y, CGFloat cp2x, CGFloat cp2y,
                              CGFloat x, CGFloat y);
void CGContextAddQuadCurveToPoint(CGContextRef context, CGFloat cpx, CGFloat cpy, CGFloat x, CGFloat y);
void CGContextClosePath(CGContextRef context);
void CGContextAddRect(CGContextRef context, CGRect rect);
void CGContextAddRects(CGContextRef context, const CGRect rects[], size_t count);
void CGContextAddLines(CGContextRef context, const CGPoint points[], size_t count);
void CGContextAddEllipseInRect(CGContextRef context, CGRect rect);
void CGContextAddArc(CGContextRef context, CGFloat x, CGFloat y, CGFloat radius, CGFloat startAngle,
                     CGFloat endAngle, int clockwise);
void CGContextAddArcToPoint(CGContextRef context, CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat radius);
void CGContextAddPath(CGContextRef context, CGPathRef path);
bool CGContextIsPathEmpty(CGContextRef context);
CGPoint CGContextGetPathCurrentPoint(CGContextRef context);
CGRect CGContextGetPathBoundingBox(CGContextRef context);
// The current path, in user space (a new path the caller releases).
CGPathRef CGContextCopyPath(CGContextRef context);

// Drawing the current path consumes it.
void CGContextDrawPath(CGContextRef context, CGPathDrawingMode mode);
void CGContextFillPath(CGContextRef context);
void CGContextEOFillPath(CGContextRef context);
void CGContextStrokePath(CGContextRef context);
void CGContextFillRect(CGContextRef context, CGRect rect);
void CGContextFillRects(CGContextRef context, const CGRect rects[], size_t count);
void CGContextStrokeRect(CGContextRef context, CGRect rect);
void CGContextStrokeRectWithWidth(CGContextRef context, CGRect rect, CGFloat width);
void CGContextFillEllipseInRect(CGContextRef context, CGRect rect);
void CGContextStrokeEllipseInRect(CGContextRef context, CGRect rect);
void CGContextStrokeLineSegments(CGContextRef context, const CGPoint points[], size_t count);
// Makes the rect transparent (ignores colour, alpha, blend mode and shadow).
void CGContextClearRect(CGContextRef context, CGRect rect);

void CGContextClip(CGContextRef context);
void CGContextEOClip(CGContextRef context);
void CGContextClipToRect(CGContextRef context, CGRect rect);
void CGContextClipToRects(CGContextRef context, const CGRect rects[], size_t count);
CGRect CGContextGetClipBoundingBox(CGContextRef context);
// Removes every clip of the current state (what replacing a clip needs).
void KRContextResetClip(CGContextRef context);

// An image whose colour space and a bitmap context's space are both
// calibrated RGB spaces with different profiles is colour-matched into the
// context's space (lcms2, perceptual); device spaces are never matched.
// Colours set for fills and strokes are not matched.
void CGContextDrawImage(CGContextRef context, CGRect rect, CGImageRef image);
// Draws the bitmap context's pixels as they are now, as an image made from it
// with CGBitmapContextCreateImage would be drawn, without copying them.
void KRContextDrawBitmapContext(CGContextRef context, CGRect rect, CGContextRef source);
// Draws the image upright in a flipped (y-down) user space: its first row at
// the rect's min y. The same drawing as saving the state, flipping the CTM
// about the rect, drawing the image into it and restoring, with the state
// left as it was; only the transform is set back.
void KRContextDrawImageFlipped(CGContextRef context, CGRect rect, CGImageRef image);
// Repeats the image, one copy per rect, from rect's origin (y-up).
void CGContextDrawTiledImage(CGContextRef context, CGRect rect, CGImageRef image);
void CGContextDrawShading(CGContextRef context, CGShadingRef shading);
void CGContextDrawLinearGradient(CGContextRef context, CGGradientRef gradient, CGPoint start, CGPoint end,
                                 CGGradientDrawingOptions options);
void CGContextDrawRadialGradient(CGContextRef context, CGGradientRef gradient, CGPoint startCenter,
                                 CGFloat startRadius, CGPoint endCenter, CGFloat endRadius,
                                 CGGradientDrawingOptions options);

// Everything drawn until the matching end is composited as one picture with
// the alpha, blend mode and shadow in force at the begin (which are reset
// inside the layer).
void CGContextBeginTransparencyLayer(CGContextRef context, const void* auxiliaryInfo);
void CGContextBeginTransparencyLayerWithRect(CGContextRef context, CGRect rect, const void* auxiliaryInfo);
void CGContextEndTransparencyLayer(CGContextRef context);

// Offscreen layers: a drawing surface like the context (vector for PDF
// contexts), `size` in the context's default units.
CGLayerRef CGLayerCreateWithContext(CGContextRef context, CGSize size, const void* auxiliaryInfo);
CGLayerRef CGLayerRetain(CGLayerRef layer);
void CGLayerRelease(CGLayerRef layer);
CGSize CGLayerGetSize(CGLayerRef layer);
// The layer's own context (y-up, origin at its lower-left corner); owned by
// the layer.
CGContextRef CGLayerGetContext(CGLayerRef layer);
void CGContextDrawLayerInRect(CGContextRef context, CGRect rect, CGLayerRef layer);
void CGContextDrawLayerAtPoint(CGContextRef context, CGPoint point, CGLayerRef layer);

// ---------------------------------------------------------------- text in contexts

enum CGTextDrawingMode {
    kCGTextFill,
    kCGTextStroke,
    kCGTextFillStroke,
    kCGTextInvisible,
    kCGTextFillClip,
    kCGTextStrokeClip,
    kCGTextFillStrokeClip,
    kCGTextClip,
};

enum CGTextEncoding { kCGEncodingFontSpecific, kCGEncodingMacRoman };

// The font (a name of the program, see KRText.h) and size of the text calls.
void CGContextSelectFont(CGContextRef context, const char* name, CGFloat size, CGTextEncoding encoding);
void CGContextSetFontSize(CGContextRef context, CGFloat size);
// Fill with the fill colour, stroke with the stroke colour and line width,
// both, or nothing (the clip modes draw as their fill/stroke part, no clip).
void CGContextSetTextDrawingMode(CGContextRef context, CGTextDrawingMode mode);
void CGContextSetTextMatrix(CGContextRef context, CGAffineTransform m);
CGAffineTransform CGContextGetTextMatrix(CGContextRef context);
void CGContextSetTextPosition(CGContextRef context, CGFloat x, CGFloat y);
CGPoint CGContextGetTextPosition(CGContextRef context);
// Draws bytes in the selected encoding (Mac Roman; font-specific bytes are
// read as Latin-1) with the baseline's start at the text position (y up),
// which then moves to the end of the text.
void CGContextShowText(CGContextRef context, const char* bytes, size_t length);
void CGContextShowTextAtPoint(CGContextRef context, CGFloat x, CGFloat y, const char* bytes, size_t length);
// The UTF-8 form of Mac Roman bytes.
std::string KRStringFromMacRoman(const char* bytes, size_t length);

// ---------------------------------------------------------------- reading PDF documents

enum CGPDFBox { kCGPDFMediaBox = 0, kCGPDFCropBox = 1, kCGPDFBleedBox = 2, kCGPDFTrimBox = 3, kCGPDFArtBox = 4 };

// Null when the file or data is not a readable PDF (or is encrypted).
CGPDFDocumentRef KRPDFDocumentCreateWithPath(const char* path);
CGPDFDocumentRef CGPDFDocumentCreateWithProvider(CGDataProviderRef provider);
CGPDFDocumentRef CGPDFDocumentRetain(CGPDFDocumentRef document);
void CGPDFDocumentRelease(CGPDFDocumentRef document);
size_t CGPDFDocumentGetNumberOfPages(CGPDFDocumentRef document);
// Pages count from 1; the page belongs to the document (null out of range).
CGPDFPageRef CGPDFDocumentGetPage(CGPDFDocumentRef document, size_t pageNumber);
// The page's box at the origin (every box reads as the page's size).
CGRect CGPDFPageGetBoxRect(CGPDFPageRef page, CGPDFBox box);
// Draws the page with its box's lower-left corner at the user-space origin,
// upright in y-up space, through the context's alpha, shadow and blend mode.
void CGContextDrawPDFPage(CGContextRef context, CGPDFPageRef page);

// For the text layer (platform/Graphics/KRText.h) and tests: the cairo
// context that draws (its matrix is the user space of the context) and the
// wrapping of a drawing call so that alpha, shadow, blend mode and bitmap
// conversion apply to it. `draw` gets the cairo context to draw into, already
// set to the context's current transform and clip.
struct _cairo;
void KRContextDraw(CGContextRef context, void (*draw)(struct _cairo* cr, void* info), void* info);

// The engine's general image maker (face thumbnails, colour copies for the
// histogram, watermarked debug tiles) and the histogram of an image.
#include "FaceDetection/FaceImagePreparation.h"
#include "FaceDetection/FaceMeasurements.h"
#include "FaceDetection/FaceRecognitionManager.h"
#include "platform/Foundation/NSCharacterSet.h"

#include <algorithm>
#include <cmath>
#include <new>
#include <vector>

namespace {

const NSStringConstant kFace{"Face"};
const NSStringConstant kImage{"Image  "};

// Bytes a pixel and bitmap info of a maker format; other values take the
// grey layout.
struct MakerLayout {
    size_t bytesPerPixel;
    CGBitmapInfo info;
};

MakerLayout makerLayout(NSInteger format)
{
    switch (format) {
    case 1: return {4, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Big};
    case 2: return {4, kCGImageAlphaPremultipliedFirst | kCGBitmapByteOrder32Little};
    case 3: return {4, kCGImageAlphaPremultipliedLast | kCGBitmapByteOrder32Big};
    default: return {1, kCGImageAlphaNone};
    }
}

// The part of the source a crop rectangle names, cut at its right and bottom
// edges; the source itself (retained) for the zero rectangle.
CGImageRef croppedSource(CGImageRef source, CGRect crop)
{
    if (CGRectEqualToRect(crop, CGRectZero))
        return CGImageRetain(source);
    const CGFloat w = CGFloat(CGImageGetWidth(source)), h = CGFloat(CGImageGetHeight(source));
    crop.size.width = std::min(crop.size.width, w - crop.origin.x);
    crop.size.height = std::min(crop.size.height, h - crop.origin.y);
    if (!(crop.size.width > 0) || !(crop.size.height > 0))
        return nullptr;
    return CGImageCreateWithImageInRect(source, crop);
}

// The centred square of side min(W, H).
CGImageRef filledSource(CGImageRef source)
{
    const size_t w = CGImageGetWidth(source), h = CGImageGetHeight(source), side = std::min(w, h);
    return CGImageCreateWithImageInRect(
        source, CGRectMake(CGFloat((w - side) / 2), CGFloat((h - side) / 2), CGFloat(side), CGFloat(side)));
}

void drawSource(CGContextRef context, CGImageRef source, CGSize size, CGFloat rotate)
{
    const CGRect rect = CGRectMake(0, 0, size.width, size.height);
    if (rect.size.width < 2 || rect.size.height < 2 || rect.size.width > CGFloat(CGBitmapContextGetWidth(context)) ||
        rect.size.height > CGFloat(CGBitmapContextGetHeight(context))) {
        FaceLog(kFace, kImage, "CGContextDrawImage(%@,%08p) has unexpected arguments"_ns,
                NSString::stringWithFormat("{%01.02lf,%01.02lf,%01.02lfx%01.02lf}"_ns, double(rect.origin.x),
                                           double(rect.origin.y), double(rect.size.width), double(rect.size.height)),
                static_cast<const void *>(source));
        return;
    }
    CGContextSaveGState(context);
    CGContextSetInterpolationQuality(context, kCGInterpolationNone);
    CGContextTranslateCTM(context, size.width / 2, size.height / 2);
    CGContextRotateCTM(context, -rotate * CGFloat(M_PI) / 180);
    CGContextTranslateCTM(context, -size.width / 2, -size.height / 2);
    CGContextDrawImage(context, rect, source);
    CGContextRestoreGState(context);
}

// The face outline: the top edge green, the other three white (y down).
void drawOutline(CGContextRef context, const WatermarkInfo &mark, CGSize size)
{
    auto at = [&](CGPoint unit) { return CGPointMake(unit.x * size.width, unit.y * size.height); };
    const CGPoint tl = at(mark.faceUnitTopLeft()), tr = at(mark.faceUnitTopRight()),
                  br = at(mark.faceUnitBottomRight()), bl = at(mark.faceUnitBottomLeft());
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, 0, size.height);
    CGContextScaleCTM(context, 1, -1);
    CGContextSetLineWidth(context, 1);
    CGContextSetRGBStrokeColor(context, 0, 1, 0, 1);
    CGContextBeginPath(context);
    CGContextMoveToPoint(context, tl.x, tl.y);
    CGContextAddLineToPoint(context, tr.x, tr.y);
    CGContextStrokePath(context);
    CGContextSetRGBStrokeColor(context, 1, 1, 1, 1);
    const CGPoint rest[] = {tr, br, bl, tl};
    CGContextBeginPath(context);
    CGContextAddLines(context, rest, 4);
    CGContextStrokePath(context);
    CGContextRestoreGState(context);
}

// The banner's lines: the text cut at newlines, characters illegal for text left out.
std::vector<Ref<NSString>> bannerLines(const NSString &text)
{
    auto newlines = NSCharacterSet::newlineCharacterSet(), illegal = NSCharacterSet::illegalCharacterSet();
    std::vector<Ref<NSString>> lines;
    std::u16string line;
    for (unichar c : text.utf16()) {
        if (newlines->characterIsMember(c)) {
            lines.push_back(NSString::stringWithCharacters(line.data(), line.size()));
            line.clear();
        } else if (!illegal->characterIsMember(c)) {
            line.push_back(c);
        }
    }
    lines.push_back(NSString::stringWithCharacters(line.data(), line.size()));
    return lines;
}

// The banner: a band in the banner colour behind each line, the lines in
// white from the top edge down (y up).
void drawBanner(CGContextRef context, const WatermarkInfo &mark, CGSize size)
{
    Ref<NSColor> color = mark.bannerColor() ? mark.bannerColor() : NSColor::colorWithCalibratedWhite(0.5, 0.75);
    color = color->colorUsingColorSpaceName(NSCalibratedRGBColorSpace);
    CGFloat rgba[4] = {0.5, 0.5, 0.5, 0.75};
    if (color)
        color->getRed(&rgba[0], &rgba[1], &rgba[2], &rgba[3]);
    const CGFloat s = std::min(size.width, size.height) / 14;
    CGContextSetTextDrawingMode(context, kCGTextFillStroke);
    CGContextSetRGBStrokeColor(context, 1, 1, 1, 1);
    CGFloat baseline = size.height - s;
    for (const auto &line : bannerLines(*mark.string())) {
        CGContextSetRGBFillColor(context, rgba[0], rgba[1], rgba[2], rgba[3]);
        CGContextFillRect(context, CGRectMake(0, baseline - 0.2 * s, size.width, 1.2 * s));
        const size_t utf8 = line->UTF8String().size();
        CGContextSelectFont(context, "Helvetica", utf8 > 24 ? s / (CGFloat(utf8) / 25) : s, kCGEncodingMacRoman);
        CGContextSetRGBFillColor(context, 1, 1, 1, 1);
        Ref<NSData> bytes = line->dataUsingEncoding(NSMacOSRomanStringEncoding, true);
        if (bytes)
            CGContextShowTextAtPoint(context, 2, baseline, reinterpret_cast<const char *>(bytes->bytes()),
                                     bytes->length());
        baseline -= 1.2 * s;
    }
}

}  // namespace

void FaceDrawWatermark(CGContextRef context, const WatermarkInfo &watermark, CGSize size)
{
    drawOutline(context, watermark, size);
    if (watermark.string())
        drawBanner(context, watermark, size);
}

CGImageRef FaceRecognitionManager::_makeCGImageOfMaxDimension(CGFloat maxDimension, bool enlarge, CGFloat rotate,
                                                              bool fill, NSInteger bitmapFormat, bool /*normalize*/,
                                                              CGImageRef source, CGRect cropRect,
                                                              CGColorSpaceRef colorSpace,
                                                              const Ref<WatermarkInfo> &watermark,
                                                              Ref<NSData> *rawData)
{
    CGColorSpaceRef space = bitmapFormat == 0 ? _grayColorSpace : colorSpace ? colorSpace : _sRGBColorSpace;
    if (!source)
        return nullptr;
    CGImageRef image = croppedSource(source, cropRect);
    if (image && fill) {
        CGImageRef square = filledSource(image);
        CGImageRelease(image);
        image = square;
    }
    if (!image)
        return nullptr;
    const CGSize size =
        FaceScaledImageSize(CGFloat(CGImageGetWidth(image)), CGFloat(CGImageGetHeight(image)), maxDimension, enlarge);
    const MakerLayout layout = makerLayout(bitmapFormat);
    const size_t width = size_t(size.width), height = size_t(size.height), rowBytes = layout.bytesPerPixel * width;
    std::vector<uint8_t> buffer;
    try {
        buffer.assign(rowBytes * height, 0);
    } catch (const std::bad_alloc &) {
        CGImageRelease(image);
        return nullptr;
    }
    CGImageRef result = nullptr;
    if (CGContextRef context =
            width && height ? CGBitmapContextCreate(buffer.data(), width, height, 8, rowBytes, space, layout.info)
                            : nullptr) {
        drawSource(context, image, size, rotate);
        if (watermark)
            FaceDrawWatermark(context, *watermark, size);
        result = CGBitmapContextCreateImage(context);
        CGContextRelease(context);
    }
    CGImageRelease(image);
    if (rawData)
        *rawData = NSData::dataWithVector(std::move(buffer));
    return result;
}

CGImageRef FaceRecognitionManager::makeFaceThumbnailImageOfMaxDimension(CGFloat maxDimension, CGImageRef source,
                                                                        CGRect cropRect, CGFloat rotate,
                                                                        const Ref<WatermarkInfo> &watermark)
{
    return _makeCGImageOfMaxDimension(maxDimension, true, rotate, true, 1, false, source, cropRect, nullptr, watermark,
                                      nullptr);
}

Ref<NSData> FaceRecognitionManager::_calculateNormalizedHistogram64FromCGImage(CGImageRef image,
                                                                              NSMutableString *debugString)
{
    Ref<NSData> raw;
    CGImageRef copy = _makeCGImageOfMaxDimension(640, false, 0, false, 1, false, image, CGRectZero, nullptr, nullptr, &raw);
    if (!copy)
        return nullptr;
    const size_t width = CGImageGetWidth(copy), height = CGImageGetHeight(copy);
    CGImageRelease(copy);
    if (!raw || raw->length() != width * height * 4)
        return nullptr;
    std::vector<uint8_t> argb(raw->bytes(), raw->bytes() + raw->length());
    return _calculateNormalizedHistogram64FromARGBBitmap(argb.data(), unsigned(width), unsigned(height), debugString);
}

#include "images/KRThumbRender.h"

#include <cmath>

bool KRIsQuarterTurn(float degrees) {
    float a = std::fabs(degrees);
    return std::fabs(a - 90.0f) <= 1.1920929e-7f || std::fabs(a - 270.0f) <= 1.1920929e-7f;
}

bool KRDrawImageInto(CGImageRef image, int width, int height, float rotation, bool mirror, CGColorSpaceRef space,
                     CGBitmapInfo bitmapInfo, size_t rowBytes, KRRaster &out) {
    if (!image || width <= 0 || height <= 0) return false;
    if (rowBytes == 0) rowBytes = size_t(width) * 4;
    out.bytes.assign(rowBytes * size_t(height), 0);
    CGContextRef context =
        CGBitmapContextCreate(out.bytes.data(), size_t(width), size_t(height), 8, rowBytes, space, bitmapInfo);
    if (!context) return false;
    CGContextSetInterpolationQuality(context, kCGInterpolationHigh);
    // The drawn rectangle before turning: a quarter turn exchanges the sides.
    bool quarter = KRIsQuarterTurn(std::fmod(rotation, 360.0f));
    CGFloat w = quarter ? CGFloat(height) : CGFloat(width), h = quarter ? CGFloat(width) : CGFloat(height);
    CGContextTranslateCTM(context, CGFloat(width) / 2, CGFloat(height) / 2);
    CGContextRotateCTM(context, CGFloat(-rotation * M_PI / 180.0));  // clockwise in y-up space
    if (mirror) CGContextScaleCTM(context, -1, 1);
    CGContextDrawImage(context, CGRectMake(-w / 2, -h / 2, w, h), image);
    CGContextRelease(context);
    out.width = width, out.height = height, out.rowBytes = rowBytes;
    return true;
}

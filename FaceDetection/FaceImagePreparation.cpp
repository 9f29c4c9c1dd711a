#include "FaceDetection/FaceImagePreparation.h"

#include "FaceDetection/FaceRecognitionManager.h"

#include <algorithm>
#include <cmath>

CGSize FaceScaledImageSize(CGFloat width, CGFloat height, CGFloat maxDimension, bool enlarge)
{
    if (!(width > 0) || !(height > 0) || !(maxDimension > 0))
        return CGSizeMake(0, 0);
    if (!enlarge && width < maxDimension && height < maxDimension)
        maxDimension = std::max(width, height);
    const CGFloat scale = std::min(maxDimension / width, maxDimension / height);
    const CGSize size = CGSizeMake(std::round(width * scale), std::round(height * scale));
    if (size.width * size.height > kFaceMakerMaxPixels)
        return CGSizeMake(0, 0);
    return size;
}

namespace {

// One axis of the growth: the padded origin and length, and what lay
// outside the unit square before the shifts (before the start, past the end).
struct PaddedAxis {
    CGFloat origin, length, before = 0, after = 0;
};

PaddedAxis padAxis(CGFloat origin, CGFloat length, CGFloat pad)
{
    CGFloat d = pad * length;
    if (length + 2 * d > 1)
        d = (1 - length) / 2;
    PaddedAxis axis{origin - d, length + 2 * d};
    if (axis.origin < 0) {
        axis.before = -axis.origin;
        axis.origin = 0;
    }
    if (axis.origin + axis.length > 1) {
        axis.after = axis.origin + axis.length - 1;
        axis.origin = 1 - axis.length;
    }
    return axis;
}

}  // namespace

CGRect FaceRecognitionManager::paddedUnitRectFromUnitRect(CGRect unitRect, CGFloat factor, CGSize minUnitSize,
                                                          NSInteger *pinnedPosition, CGRect *maskedUnitRect) {
    return FacePaddedUnitRect(unitRect, factor, minUnitSize, pinnedPosition, maskedUnitRect);
}

CGRect FacePaddedUnitRect(CGRect unitRect, CGFloat factor, CGSize minUnitSize, NSInteger *pinnedPosition,
                          CGRect *maskedUnitRect)
{
    if (maskedUnitRect)
        *maskedUnitRect = unitRect;
    const CGFloat w = unitRect.size.width, h = unitRect.size.height;
    if (!(w > 0 && h > 0))
        return unitRect;
    CGFloat pad = factor;
    if (minUnitSize.width > (2 * pad + 1) * w)
        pad = (minUnitSize.width / w - 1) / 2;
    if (minUnitSize.height > (2 * pad + 1) * h)
        pad = (minUnitSize.height / h - 1) / 2;
    const PaddedAxis x = padAxis(unitRect.origin.x, w, pad), y = padAxis(unitRect.origin.y, h, pad);
    if (pinnedPosition)
        *pinnedPosition = y.after > 0 ? 2 : y.before > 0 ? 1 : 0;
    if (maskedUnitRect)
        *maskedUnitRect = CGRectMake(x.origin + x.after, y.origin + y.after, x.length - x.after - x.before,
                                     y.length - y.after - y.before);
    return CGRectMake(x.origin, y.origin, x.length, y.length);
}

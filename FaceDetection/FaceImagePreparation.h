// Sizes and rectangles of the face engine's image preparation: the scaling
// rule shared by its image makers, and the growth of a face's unit rectangle
// into the padded rectangle of its thumbnail.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Graphics/CoreGraphics.h"

#include <cstdint>

class WatermarkInfo;

// The watermark of a debug thumbnail drawn over a bitmap of `size`: the face
// outline through its unit corners (y down; top edge green, the rest white)
// and, when it has text, a band per line from the top with the line in white.
void FaceDrawWatermark(CGContextRef context, const WatermarkInfo &watermark, CGSize size);

// The most pixels an image maker allocates.
inline constexpr double kFaceMakerMaxPixels = double(int64_t(1) << 28);

// The size a W x H source is made at for a maximum dimension M: without
// enlarging, a source whose sides are both below M keeps its size; otherwise
// the scale is min(M / W, M / H), each side rounded half away from zero. The
// zero size when the source is empty or the result exceeds 2^28 pixels.
CGSize FaceScaledImageSize(CGFloat width, CGFloat height, CGFloat maxDimension, bool enlarge);

// The unit rectangle grown by `factor` of its size on every side (more when
// the minimum size asks for it), kept inside the unit square. `pinnedPosition`
// (may be null) becomes 0, or 1 when the top was clamped at 0, 2 when it was
// shifted back from below 1; `maskedUnitRect` (may be null) is the padded
// rectangle less what lay outside the unit square before the shifts. A
// rectangle without positive width and height is answered as it is.
CGRect FacePaddedUnitRect(CGRect unitRect, CGFloat factor, CGSize minUnitSize, NSInteger *pinnedPosition,
                          CGRect *maskedUnitRect);

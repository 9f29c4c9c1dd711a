// The arithmetic of the edit photo layer: the area the photo may fill, its
// displayed size at a zoom, the frames of the photo, its visible part and
// the crop interface for a layout and for the crop transition, zooming
// about a point, panning and the fixed point of a quarter turn. Sizes that
// are zero or not finite change nothing; a missing crop is the whole photo.
#pragma once

#include "platform/Graphics/CoreGraphics.h"

struct EditPhotoArea {
    CGFloat width = 0, height = 0;  // available area
    CGFloat inset = 0;              // 20 in crop edit mode, else 0
    bool widthLimits = true;        // the photo's aspect meets the width first
};

// Where the layer's sublayers go.
struct EditPhotoLayout {
    bool valid = false;             // NO: leave the sublayers as they are
    CGRect imageFrame{};            // the photo, in the scroll layer
    CGRect visibleFrame{};          // the scroll layer's frame
    CGRect scrollBounds{};          // the scroll layer's bounds (origin: scroll position)
    CGRect cropArea{};              // the crop scroll layer's frame
    CGPoint cropBoundsOrigin{};     // the crop scroll layer's bounds origin
    CGFloat zoomScale = 1;          // displayed ÷ available along the limiting axis
    bool showNavigator = false;     // the photo overflows the area
    CGFloat editToImageLayerScale = 0;
};

namespace EditPhotoGeometry {
// Whether a size can be laid out (both sides finite and above 0).
bool usable(CGSize size);
// A crop rectangle in unit coordinates; the zero or an unusable one is (0, 0, 1, 1).
CGRect unitCrop(CGRect crop);
EditPhotoArea availableArea(CGSize bounds, CGSize fullSize, bool cropEditMode);
CGFloat dimensionForZoom(CGFloat zoom, CGFloat imageDimension, CGFloat boundsDimension);
// The layout at a zoom and scroll offset (fractions 0 … 1).
EditPhotoLayout layout(CGSize bounds, CGSize fullSize, CGFloat zoom, CGPoint offset, bool cropEditMode);
// The layout that makes the crop fill the area (the cropped photo's
// geometry); lastZoomScale is the scale of the last layout.
EditPhotoLayout cropTransition(CGSize bounds, CGSize fullSize, CGRect crop, bool toCropEditMode, bool cropEditMode,
                               CGFloat lastZoomScale, CGPoint offset);
// The crop scroll layer around the visible frame: 5 points more beyond each visible image edge.
void placeCropArea(EditPhotoLayout &layout);
// The scroll offset after zooming from `zoom` to `newZoom` keeping the point
// (relative to the visible area) in place, or the area's centre with `centre`.
CGPoint zoomAbout(CGSize bounds, CGSize fullSize, bool cropEditMode, CGFloat zoom, CGFloat newZoom, CGPoint offset,
                  CGPoint point, bool centre, CGRect visibleFrame, bool *showNavigator);
// The offset after a pan by points; an axis without overflow stays at 0.5.
CGPoint panByPixels(CGPoint offset, CGPoint delta, CGSize imageSize, CGSize visibleSize);
CGPoint panByFactor(CGPoint offset, CGPoint delta);
// The offsets after a quarter turn (90: (1 - y, x); -90: (y, 1 - x)).
CGPoint turnedOffset(CGPoint offset, int degrees);
// The fixed point of the turn by n quarters (n = ±1) and scale s that carries P to Q.
CGPoint turnCentre(CGPoint from, CGPoint to, int quarters, CGFloat scale);
}  // namespace EditPhotoGeometry

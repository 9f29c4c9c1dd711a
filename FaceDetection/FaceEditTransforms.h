// Transforms that carry faces through a photo's edits (crop, straighten,
// rotation) into views: over the edited display, from the edit list, and
// from the pixels of a scanned file for the OpenGL drawing.
#pragma once

#include "platform/Graphics/CGGeometry.h"

// What these transforms read of a photo: its edit list's crop (centre x,
// centre y, width, height in unit coordinates; width 0 for none), rotation
// and straighten edits (degrees), and its full-resolution image's shape and
// rotation from current to original (degrees).
struct FaceEditGeometry {
    CGRect crop = CGRectZero;
    float rotation = 0, straighten = 0;
    bool imageLandscape = false;
    float imageRotation = 0;
};

// `m` followed by the turn of a width x height frame by a multiple of 90
// degrees about its centre, the turned frame's corner back at the origin;
// other angles (beyond 1.2e-7 of +-90, +-180, +-270) leave `m` alone.
CGAffineTransform KRRotateTransformInFrame(CGAffineTransform m, double degrees, CGFloat width, CGFloat height);
// The same turn of the frame alone.
CGAffineTransform KRFrameRotationTransform(double degrees, CGFloat width, CGFloat height);

// Unedited unit coordinates into the displayed edited photo framed by
// `imageRect` (the detection sizes are not used).
CGAffineTransform EditListDisplayTransform(const FaceEditGeometry &photo, CGRect imageRect, float detectionWidth,
                                           float detectionHeight, bool flipped);
// Unit coordinates through the crop, straighten and rotation into `rect`.
CGAffineTransform FaceEditListTransform(const FaceEditGeometry &photo, CGRect rect);
// Pixels of a width x height scanned file into `rect` (y up).
CGAffineTransform FaceScannedFileTransform(const FaceEditGeometry &photo, CGRect rect, float width, float height);
// The affine transform that maps the three source points onto the three
// destination points (LU decomposition with partial pivoting); the identity
// when the source points are collinear.
CGAffineTransform FaceAffineTransformFromPoints(const CGPoint source[3], const CGPoint destination[3]);

// KRStretchableImage: draws one named art image into a rect of any size by
// slicing it into caps of natural size, one-pixel strips that stretch, and
// optional centre pieces of natural size placed along the stretched room.
//
// Along each axis the art is: cap, one stretch pixel, [centre piece, second
// stretch pixel,] far cap (the rest). A cap of 0 means no slicing on that
// axis (its centre size is then ignored). Rows count from the image's origin
// edge: the top when flipped, else the bottom. Pieces of zero or negative
// length, and sources outside the art, are skipped; caps wider than the art
// draw only the art they cover.
#pragma once

#include "platform/Graphics/NSImage.h"

class KRStretchableImage : public NSObject {
    KR_DECLARE_CLASS(KRStretchableImage, NSObject)
public:
    KRStretchableImage() = default;
    // initWithImageNamed:leftCap:topCap:centerWidth:centerHeight: and its
    // shorter forms (missing values 0).
    explicit KRStretchableImage(const Ref<NSString> &name, CGFloat leftCap = 0, CGFloat topCap = 0,
                                CGFloat centerWidth = 0, CGFloat centerHeight = 0);
    static Ref<KRStretchableImage> imageNamedWithLeftCap(const Ref<NSString> &name, CGFloat leftCap,
                                                         CGFloat centerWidth = 0);
    static Ref<KRStretchableImage> imageNamedWithTopCap(const Ref<NSString> &name, CGFloat topCap,
                                                        CGFloat centerHeight = 0);

    NSImage *srcImage() const { return _srcImage.get(); }
    void setSrcImage(const Ref<NSImage> &image) { _srcImage = image; }
    CGFloat leftCap() const { return _leftCap; }
    void setLeftCap(CGFloat v) { _leftCap = v; }
    CGFloat topCap() const { return _topCap; }
    void setTopCap(CGFloat v) { _topCap = v; }
    CGFloat centerWidth() const { return _centerWidth; }
    void setCenterWidth(CGFloat v) { _centerWidth = v; }
    CGFloat centerHeight() const { return _centerHeight; }
    void setCenterHeight(CGFloat v) { _centerHeight = v; }
    CGFloat fixedLeftStretch() const { return _fixedLeftStretch; }
    void setFixedLeftStretch(CGFloat v) { _fixedLeftStretch = v; }
    CGFloat fixedRightStretch() const { return _fixedRightStretch; }
    void setFixedRightStretch(CGFloat v) { _fixedRightStretch = v; }
    CGFloat fixedTopStretch() const { return _fixedTopStretch; }
    void setFixedTopStretch(CGFloat v) { _fixedTopStretch = v; }
    CGFloat fixedBottomStretch() const { return _fixedBottomStretch; }
    void setFixedBottomStretch(CGFloat v) { _fixedBottomStretch = v; }
    bool flipped() const { return _flipped; }
    void setFlipped(bool flag) { _flipped = flag; }

    // The art's size (zero without art).
    NSSize size() const;

    // Placements say where a centre piece sits in the stretched room (0
    // against the first cap, 1 against the far cap); the fraction is every
    // piece's opacity.
    void drawInRect(NSRect rect, CGFloat widthPlacement = 0.5, CGFloat heightPlacement = 0.5,
                    CGFloat fraction = 1.0) const;
    void drawInRectWithFraction(NSRect rect, CGFloat fraction) const { drawInRect(rect, 0.5, 0.5, fraction); }
    void drawInRectCenterHeightPlacement(NSRect rect, CGFloat placement, CGFloat fraction = 1.0) const {
        drawInRect(rect, 0.5, placement, fraction);
    }

    // One axis's piece: source pixels and destination points.
    struct Piece {
        CGFloat src, srcLength, dst, dstLength;
    };
    // The pieces of one axis: cap, stretch [, centre, stretch], far cap (or
    // the whole art when the cap is 0), before clipping.
    static std::vector<Piece> axisPieces(CGFloat artLength, CGFloat cap, CGFloat centre, CGFloat fixedFirst,
                                         CGFloat fixedSecond, CGFloat placement, CGFloat origin, CGFloat length);

private:
    void drawPiece(const Piece &column, const Piece &row, CGFloat fraction) const;

    Ref<NSImage> _srcImage;
    CGFloat _leftCap = 0;
    CGFloat _topCap = 0;
    CGFloat _centerWidth = 0;
    CGFloat _centerHeight = 0;
    CGFloat _fixedLeftStretch = 0;
    CGFloat _fixedRightStretch = 0;
    CGFloat _fixedTopStretch = 0;
    CGFloat _fixedBottomStretch = 0;
    bool _flipped = false;
};

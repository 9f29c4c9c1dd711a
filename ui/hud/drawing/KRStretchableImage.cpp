#include "ui/hud/drawing/KRStretchableImage.h"

#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRStretchableImage, NSObject)

KRStretchableImage::KRStretchableImage(const Ref<NSString> &name, CGFloat leftCap, CGFloat topCap,
                                       CGFloat centerWidth, CGFloat centerHeight)
    : _srcImage(NSImage::imageNamed(name)), _leftCap(leftCap), _topCap(topCap), _centerWidth(centerWidth),
      _centerHeight(centerHeight) {}

Ref<KRStretchableImage> KRStretchableImage::imageNamedWithLeftCap(const Ref<NSString> &name, CGFloat leftCap,
                                                                  CGFloat centerWidth) {
    return makeRef<KRStretchableImage>(name, leftCap, 0, centerWidth, 0);
}

Ref<KRStretchableImage> KRStretchableImage::imageNamedWithTopCap(const Ref<NSString> &name, CGFloat topCap,
                                                                 CGFloat centerHeight) {
    return makeRef<KRStretchableImage>(name, 0, topCap, 0, centerHeight);
}

NSSize KRStretchableImage::size() const { return _srcImage ? _srcImage->size() : NSZeroSize; }

std::vector<KRStretchableImage::Piece> KRStretchableImage::axisPieces(CGFloat n, CGFloat cap, CGFloat centre,
                                                                      CGFloat fixedFirst, CGFloat fixedSecond,
                                                                      CGFloat placement, CGFloat o, CGFloat length) {
    if (cap == 0) return {{0, n, o, length}};
    CGFloat far = centre == 0 ? n - cap - 1 : n - cap - 1 - (centre + 1);
    std::vector<Piece> pieces{{0, cap, o, cap}};
    if (centre == 0) {
        pieces.push_back({cap, 1, o + cap, length - cap - far});
    } else {
        CGFloat room = length - cap - far - centre, first;
        if (fixedFirst != 0 && room - 1 >= fixedFirst) first = fixedFirst;
        else if (fixedSecond != 0 && room - 1 >= fixedSecond) first = room - fixedSecond;
        else first = std::floor(placement * room);
        CGFloat second = room - first;
        pieces.push_back({cap, 1, o + cap, first});
        pieces.push_back({cap + 1, centre, o + cap + first, centre});
        pieces.push_back({cap + 1 + centre, 1, o + cap + first + centre, second});
    }
    pieces.push_back({n - far, far, o + length - far, far});
    return pieces;
}

namespace {
// Keeps a piece's source inside the art (0...n); a piece of natural size
// loses the same destination length. NO when nothing is left to draw.
bool clipPiece(KRStretchableImage::Piece &p, CGFloat n) {
    bool natural = p.srcLength == p.dstLength && p.srcLength != 1;
    CGFloat start = std::max<CGFloat>(p.src, 0), end = std::min(p.src + p.srcLength, n);
    if (natural) {
        p.dst += start - p.src;
        p.dstLength = end - start;
    }
    p.src = start;
    p.srcLength = end - start;
    return p.srcLength > 0 && p.dstLength > 0 && std::isfinite(p.dst) && std::isfinite(p.dstLength);
}
}  // namespace

void KRStretchableImage::drawPiece(const Piece &column, const Piece &row, CGFloat fraction) const {
    Piece c = column, r = row;
    NSSize art = _srcImage->size();
    if (!clipPiece(c, art.width) || !clipPiece(r, art.height)) return;
    // Source rows count from the origin edge: the top of a flipped image.
    CGFloat srcY = _flipped ? art.height - r.src - r.srcLength : r.src;
    _srcImage->drawInRect(NSMakeRect(c.dst, r.dst, c.dstLength, r.dstLength),
                          NSMakeRect(c.src, srcY, c.srcLength, r.srcLength), NSCompositeSourceOver, fraction);
}

void KRStretchableImage::drawInRect(NSRect rect, CGFloat pw, CGFloat ph, CGFloat fraction) const {
    if (!_srcImage) return;
    _srcImage->setFlipped(_flipped);
    NSSize art = _srcImage->size();
    std::vector<Piece> columns = axisPieces(art.width, _leftCap, _centerWidth, _fixedLeftStretch, _fixedRightStretch,
                                            pw, rect.origin.x, rect.size.width);
    std::vector<Piece> rows = axisPieces(art.height, _topCap, _centerHeight, _fixedTopStretch, _fixedBottomStretch, ph,
                                         rect.origin.y, rect.size.height);
    if (columns.size() == 1 || rows.size() == 1) {
        // One axis (or none) sliced: a row or column of full pieces.
        for (const Piece &r : rows)
            for (const Piece &c : columns) drawPiece(c, r, fraction);
        return;
    }
    const Piece &left = columns.front(), &right = columns.back(), &top = rows.front(), &bottom = rows.back();
    drawPiece(left, top, fraction);
    drawPiece(right, top, fraction);
    drawPiece(left, bottom, fraction);
    drawPiece(right, bottom, fraction);
    for (const Piece *edge : {&top, &bottom})
        for (size_t i = 1; i + 1 < columns.size(); ++i) drawPiece(columns[i], *edge, fraction);
    for (const Piece *edge : {&left, &right})
        for (size_t i = 1; i + 1 < rows.size(); ++i) drawPiece(*edge, rows[i], fraction);
    // The interior is one flat pixel, centre pieces or not.
    Piece inner{_leftCap, 1, left.dst + left.dstLength, right.dst - (left.dst + left.dstLength)};
    Piece innerRow{_topCap, 1, top.dst + top.dstLength, bottom.dst - (top.dst + top.dstLength)};
    drawPiece(inner, innerRow, fraction);
}

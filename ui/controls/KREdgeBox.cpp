#include "ui/controls/KREdgeBox.h"

#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>

KR_DEFINE_CLASS(KREdgeBox, NSView)
KR_DEFINE_CLASS(SkinBox, NSBox)

namespace {
constexpr CGFloat kSliceWidth = 10000;

Ref<NSImage> art(const char *name) { return NSImage::imageNamed(NSString::stringWithUTF8String(name)); }

NSRect wholeImage(const NSImage *image) { return image ? NSRect{{0, 0}, image->size()} : NSZeroRect; }
NSSize sizeOf(const Ref<NSImage> &image) { return image ? image->size() : NSZeroSize; }

// A one-unit frame inside the rect, laid over what is below it (the edge
// colour is translucent).
void frameRectOver(NSRect r) {
    if (NSIsEmptyRect(r)) return;
    const NSRect sides[4] = {NSMakeRect(r.origin.x, r.origin.y, r.size.width, 1),
                             NSMakeRect(r.origin.x, NSMaxY(r) - 1, r.size.width, 1),
                             NSMakeRect(r.origin.x, r.origin.y + 1, 1, r.size.height - 2),
                             NSMakeRect(NSMaxX(r) - 1, r.origin.y + 1, 1, r.size.height - 2)};
    for (const NSRect &side : sides)
        if (!NSIsEmptyRect(side)) NSRectFillUsingOperation(side, NSCompositeSourceOver);
}
}  // namespace

KREdgeBox::KREdgeBox(NSRect frame) : NSView(frame) {
    setEdges(15);
    setColor(NSColor::colorWithCalibratedRed(136 / 255.0, 138 / 255.0, 143 / 255.0, 0.75));
    _useArt = false;
}

KREdgeBox::~KREdgeBox() {
    setColor(nullptr);
    setBackgroundColor(nullptr);
}

void KREdgeBox::setUseArt(bool flag) {
    if (flag && !_leftImage) {
        _leftImage = art("FS-hud_toolbar-leftCap");
        _rightImage = art("FS-hud_toolbar-rightCap");
        _centerImage = art("FS-hud_toolbar-fill");
    }
    _useArt = flag;
}

void KREdgeBox::setUseArt2(bool flag) {
    if (flag && !_leftImage) {
        _leftImage = art("xylar-transp-Left");
        _rightImage = art("xylar-transp-Right");
        _centerImage = art("xylar-transp-Middle");
        _topLeftImage = art("xylar-transp-LeftTopCorner");
        _topRightImage = art("xylar-transp-RightTopCorner");
        _bottomLeftImage = art("xylar-transp-LeftBottomCorner");
        _bottomRightImage = art("xylar-transp-RightBottomCorner");
        _topImage = art("xylar-transp-Top");
        _bottomImage = art("xylar-transp-Bottom");
    }
    _useArt2 = flag;
}

std::vector<NSRect> KREdgeBox::wideDrawingSlices(NSRect rect, bool tileIfWide) {
    if (!tileIfWide || rect.size.width < kSliceWidth) return {rect};
    std::vector<NSRect> slices;
    for (CGFloat x = 0; x < rect.size.width; x += kSliceWidth)
        slices.push_back(NSMakeRect(rect.origin.x + x, rect.origin.y, std::min(kSliceWidth, rect.size.width - x),
                                    rect.size.height));
    return slices;
}

void KREdgeBox::drawImage(NSImage *image, NSRect rect, NSRect fromRect, NSCompositingOperation operation,
                          CGFloat fraction, bool tileIfWide) {
    if (!image) return;
    for (NSRect slice : wideDrawingSlices(rect, tileIfWide))
        image->drawInRect(slice, fromRect, operation, std::min<CGFloat>(fraction, 1));
}

void KREdgeBox::drawThreePieceArt() {
    NSRect b = bounds();
    CGFloat w = b.size.width, h = b.size.height;
    NSSize left = sizeOf(_leftImage), right = sizeOf(_rightImage);
    if (_leftImage) _leftImage->drawInRect(NSMakeRect(0, 0, left.width, h), wholeImage(_leftImage.get()),
                                           NSCompositeSourceOver, 1.0);
    if (_rightImage)
        _rightImage->drawInRect(NSMakeRect(w - right.width, 0, right.width, h), wholeImage(_rightImage.get()),
                                NSCompositeSourceOver, 1.0);
    drawImage(_centerImage.get(), NSMakeRect(left.width, 0, w - left.width - right.width, h),
              wholeImage(_centerImage.get()), NSCompositeSourceOver, 2.0, true);
}

void KREdgeBox::drawNinePieceArt() {
    NSRect b = bounds();
    CGFloat w = b.size.width, h = b.size.height;
    NSSize tl = sizeOf(_topLeftImage), tr = sizeOf(_topRightImage), bl = sizeOf(_bottomLeftImage),
           br = sizeOf(_bottomRightImage), l = sizeOf(_leftImage), r = sizeOf(_rightImage), t = sizeOf(_topImage),
           bo = sizeOf(_bottomImage);
    auto direct = [](const Ref<NSImage> &image, NSRect to) {
        if (image) image->drawInRect(to, wholeImage(image.get()), NSCompositeSourceOver, 1.0);
    };
    auto wide = [this](const Ref<NSImage> &image, NSRect to) {
        drawImage(image.get(), to, wholeImage(image.get()), NSCompositeSourceOver, 2.0, true);
    };
    direct(_topLeftImage, NSMakeRect(0, h - tl.height, tl.width, tl.height));
    direct(_topRightImage, NSMakeRect(w - tr.width, h - tl.height, tr.width, tr.height));
    wide(_topImage, NSMakeRect(tl.width, h - tl.height, w - tl.width - tr.width, tl.height));
    direct(_bottomLeftImage, NSMakeRect(0, 0, bl.width, bl.height));
    direct(_bottomRightImage, NSMakeRect(w - br.width, 0, br.width, br.height));
    wide(_bottomImage, NSMakeRect(bl.width, 0, w - bl.width - br.width, bl.height));
    wide(_leftImage, NSMakeRect(0, bl.height, l.width, h - bl.height - tl.height));
    wide(_rightImage, NSMakeRect(w - r.width, br.height, r.width, h - br.height - tr.height));
    wide(_centerImage, NSMakeRect(l.width, bo.height, w - l.width - r.width, h - bo.height - t.height));
}

void KREdgeBox::drawEdges() {
    NSRect b = bounds();
    if (_backgroundColor) {
        _backgroundColor->setFill();
        NSRectFillUsingOperation(b, NSCompositeSourceOver);
    }
    if (!_color) return;
    _color->setFill();
    if (_useEdges) {
        if (_edges & 4)
            NSRectFillUsingOperation(NSMakeRect(b.origin.x, b.size.height - 1, b.size.width, 1),
                                     NSCompositeSourceOver);
        return;
    }
    if (_edges != 16) frameRectOver(b);
}

void KREdgeBox::drawRect(NSRect) {
    if (_useArt) drawThreePieceArt();
    else if (_useArt2) drawNinePieceArt();
    else drawEdges();
}

void SkinBox::drawRect(NSRect) {
    NSRect b = bounds();
    CGFloat top = isFlipped() ? NSMinY(b) : NSMaxY(b) - 1;
    CGFloat bottom = isFlipped() ? NSMaxY(b) - 1 : NSMinY(b);
    CGFloat insideBottom = isFlipped() ? bottom - 1 : bottom + 1;
    auto line = [&](CGFloat y, CGFloat white) {
        NSColor::colorWithCalibratedWhite(white, 1)->setFill();
        NSFrameRect(NSMakeRect(b.origin.x, y, b.size.width, 1));
    };
    line(top, 64 / 255.0);
    line(insideBottom, 64 / 255.0);
    line(bottom, 0.8784);
}

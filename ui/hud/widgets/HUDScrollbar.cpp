#include "ui/hud/widgets/HUDScrollbar.h"

#include "platform/Graphics/NSImage.h"

KR_DEFINE_CLASS(HUDScrollbar, NSScroller)

namespace {

constexpr CGFloat kWidth = 13;

// The art's pieces; each has a vertical and a "-horiz" picture.
enum Piece {
    kTrack,
    kTogetherUp,
    kTogetherUpPressed,
    kApartUp,
    kApartUpPressed,
    kDown,
    kDownPressed,
    kTogetherTop,
    kThumbTop,
    kThumbMiddle,
    kThumbBottom,
    kPieceCount
};
constexpr const char *kPieceNames[kPieceCount] = {
    "hud_ScrollTrack",    "hud_ScrollTogetherUp", "hud_ScrollTogetherUpPressed", "hud_ScrollApartUp",
    "hud_ScrollApartUpPressed", "hud_ScrollDown", "hud_ScrollDownPressed",      "hud_ScrollTogetherTop",
    "hud_ScrollThumbTop", "hud_ScrollThumbMiddle", "hud_ScrollThumbBottom",
};

// The art, loaded once for the process: [vertical or horizontal][piece].
const Ref<NSImage> &piece(bool vertical, Piece which) {
    static const auto *images = [] {
        auto *table = new Ref<NSImage>[2][kPieceCount];
        for (int p = 0; p < kPieceCount; ++p) {
            std::string name = kPieceNames[p];
            table[0][p] = NSImage::imageNamed(NSString::stringWithUTF8String(name.c_str()));
            table[1][p] = NSImage::imageNamed(NSString::stringWithUTF8String((name + "-horiz").c_str()));
        }
        return table;
    }();
    return images[vertical ? 0 : 1][which];
}

NSSize sizeOf(const Ref<NSImage> &image) { return image ? image->size() : NSZeroSize; }

bool isEmpty(NSRect r) { return !(r.size.width > 0) || !(r.size.height > 0); }

// The whole picture over the rect; empty rects draw nothing.
void drawOver(const Ref<NSImage> &image, NSRect rect, bool flipped) {
    if (!image || isEmpty(rect)) return;
    if (flipped) image->setFlipped(true);
    image->drawInRect(rect, NSZeroRect, NSCompositeSourceOver, 1.0);
}

// A part's shift along the scroller and new length (negative: grown by it).
struct Along {
    CGFloat shift, length;
    bool grow;
};
Along alongFor(NSScrollerPart part) {
    switch (part) {
    case NSScrollerKnob: return {2, 3, true};
    case NSScrollerDecrementLine: return {-5, 21, false};
    case NSScrollerIncrementLine: return {2, 14, false};
    default: return {0, 0, true};
    }
}

}  // namespace

NSRect HUDScrollbar::rectForPart(NSScrollerPart part) const {
    NSRect r = NSScroller::rectForPart(part);
    if (isEmpty(r)) return r;
    const Along a = alongFor(part);
    if (isVertical()) {
        r.origin.y += a.shift;
        r.size.height = a.grow ? r.size.height + a.length : a.length;
        r.size.width = kWidth;
    } else {
        r.origin.x += a.shift;
        r.size.width = a.grow ? r.size.width + a.length : a.length;
        r.origin.y += 2;
        r.size.height = kWidth;
    }
    return r;
}

bool HUDScrollbar::arrowsAreTogether() const {
    const NSRect dec = NSScroller::rectForPart(NSScrollerDecrementLine);
    return isVertical() ? dec.origin.y != 0 : dec.origin.x != 0;
}

void HUDScrollbar::setDoubleValue(double value) {
    setNeedsDisplay(true);
    NSScroller::setDoubleValue(value);
}

void HUDScrollbar::drawRect(NSRect) {
    drawKnobSlotInRect(rectForPart(NSScrollerKnobSlot), false);
    drawArrow(NSScrollerIncrementArrow, hitPart() == NSScrollerIncrementLine);
    drawArrow(NSScrollerDecrementArrow, hitPart() == NSScrollerDecrementLine);
    if (arrowsAreTogether()) drawUpperCap();
    drawKnob();
}

void HUDScrollbar::drawKnobSlotInRect(NSRect slotRect, bool) { drawOver(piece(isVertical(), kTrack), slotRect, false); }

void HUDScrollbar::drawArrow(NSScrollerArrow arrow, bool highlight) {
    const bool vertical = isVertical();
    if (arrow == NSScrollerDecrementArrow) {
        const bool together = arrowsAreTogether();
        const Piece p = together ? (highlight ? kTogetherUpPressed : kTogetherUp) : (highlight ? kApartUpPressed : kApartUp);
        drawOver(piece(vertical, p), rectForPart(NSScrollerDecrementLine), true);
    } else if (arrow == NSScrollerIncrementArrow) {
        drawOver(piece(vertical, highlight ? kDownPressed : kDown), rectForPart(NSScrollerIncrementLine), true);
    }
}

void HUDScrollbar::drawUpperCap() {
    const bool vertical = isVertical();
    const Ref<NSImage> &cap = piece(vertical, kTogetherTop);
    const NSSize size = sizeOf(cap);
    const CGFloat sx = rectForPart(NSScrollerKnobSlot).origin.x;
    drawOver(cap, vertical ? NSMakeRect(sx, 0, kWidth, size.height) : NSMakeRect(sx - 4, 0, size.width, kWidth), true);
}

void HUDScrollbar::drawKnob() {
    const NSRect k = rectForPart(NSScrollerKnob);
    if (isEmpty(k)) return;
    const bool vertical = isVertical();
    const Ref<NSImage> &first = piece(vertical, kThumbTop), &middle = piece(vertical, kThumbMiddle),
                       &last = piece(vertical, kThumbBottom);
    const NSSize f = sizeOf(first), l = sizeOf(last);
    const CGFloat x = k.origin.x, y = k.origin.y, w = k.size.width, h = k.size.height;
    if (vertical) {
        drawOver(last, NSMakeRect(x, y + h - l.height, kWidth, l.height), true);
        drawOver(first, NSMakeRect(x, y, kWidth, f.height), true);
        drawOver(middle, NSMakeRect(x, y + f.height, kWidth, h - f.height - l.height), true);
    } else {
        drawOver(last, NSMakeRect(x + w - l.width, y, l.width, kWidth), true);
        drawOver(first, NSMakeRect(x, y, f.width, kWidth), true);
        drawOver(middle, NSMakeRect(x + f.width, y, w - f.width - l.width, kWidth), true);
    }
}

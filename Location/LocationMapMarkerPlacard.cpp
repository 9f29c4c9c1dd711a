// The hover placard of a map pin: a dark capsule with the place's name and a
// chevron, above the pin or beside it near the view's sides, kept inside the
// view, joined to the pin by a short pointer.
#include "Location/LocationMapMarker.h"

#include "Location/LocationStats.h"
#include "platform/AppKit/NSView.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"
#include "platform/Graphics/NSShadow.h"

#include <algorithm>

namespace {

constexpr CGFloat kPointer = 8;       // the pointer's length towards the pin
constexpr CGFloat kEdgeInset = 4;     // the placard's distance from a view edge it would cross
constexpr CGFloat kTextPadding = 4;   // above and below the text
constexpr CGFloat kChevronGap = 2;    // between the text and the chevron

enum class Side { kAbove, kLeft, kRight };

struct Placard {
    NSRect capsule;  // the straight part and its round ends
    Side side;
};

// Beside the pin: ending 9 points before the image on its left, starting 7
// points after it on its right, centred on a level 7 points below its top.
NSRect besidePin(NSRect image, NSSize capsule, Side side) {
    const CGFloat x = side == Side::kLeft ? image.origin.x - 9 - capsule.width : NSMaxX(image) + 7;
    return NSMakeRect(x, NSMaxY(image) - 7 - capsule.height / 2, capsule.width, capsule.height);
}

Placard placePlacard(NSRect image, NSSize capsule, NSSize view) {
    Placard p{NSMakeRect(NSMidX(image) - 1 - capsule.width / 2, NSMaxY(image) + 8, capsule.width, capsule.height),
              Side::kAbove};
    if (NSMaxX(image) > view.width - image.size.width) p.side = Side::kLeft;
    else if (image.origin.x < image.size.width) p.side = Side::kRight;
    if (p.side != Side::kAbove) p.capsule = besidePin(image, capsule, p.side);
    NSRect &c = p.capsule;
    if (NSMaxY(c) > view.height) {
        p.side = NSMidX(image) > view.width / 2 ? Side::kLeft : Side::kRight;
        c = besidePin(image, capsule, p.side);
        c.origin.y = view.height - kEdgeInset - c.size.height;
    } else if (c.origin.y < 0) {
        c.origin.y = kEdgeInset;
    } else if (NSMaxX(c) > view.width) {
        c.origin.x = view.width - kEdgeInset - c.size.width;
    } else if (c.origin.x < 0) {
        c.origin.x = kEdgeInset;
    }
    return p;
}

// The capsule with its pointer towards the pin.
Ref<NSBezierPath> placardPath(const Placard &p, NSRect image) {
    const NSRect c = p.capsule;
    const CGFloat cap = c.size.height / 2;
    Ref<NSBezierPath> path = NSBezierPath::bezierPathWithRoundedRect(c, cap, cap);
    if (p.side == Side::kAbove) {
        const CGFloat x = std::clamp(NSMidX(image) - 1, c.origin.x + cap, std::max(c.origin.x + cap, NSMaxX(c) - cap));
        path->moveToPoint(NSMakePoint(x - kPointer / 2, c.origin.y + 1));
        path->lineToPoint(NSMakePoint(x, c.origin.y - kPointer));
        path->lineToPoint(NSMakePoint(x + kPointer / 2, c.origin.y + 1));
    } else {
        const CGFloat edge = p.side == Side::kLeft ? NSMaxX(c) - 1 : c.origin.x + 1;
        const CGFloat tip = p.side == Side::kLeft ? NSMaxX(c) + kPointer : c.origin.x - kPointer;
        path->moveToPoint(NSMakePoint(edge, NSMidY(c) + kPointer / 2));
        path->lineToPoint(NSMakePoint(tip, NSMidY(c)));
        path->lineToPoint(NSMakePoint(edge, NSMidY(c) - kPointer / 2));
    }
    path->closePath();
    return path;
}

// What the pointer may cross on its way from the pin onto the placard.
NSRect tooltipArea(const Placard &p) {
    NSRect r = p.capsule;
    if (p.side == Side::kAbove) {
        r.origin.y -= 2 * kPointer;
        r.size.height += kPointer;
    } else {
        if (p.side == Side::kRight) r.origin.x -= kPointer;
        r.size.width += kPointer;
    }
    return r;
}

// The chevron art, or a drawn ">" of 8 by 12 points without it.
NSSize chevronSize(const Ref<NSImage> &image) { return image ? image->size() : NSMakeSize(8, 12); }

void drawChevron(const Ref<NSImage> &image, NSRect rect, bool highlighted) {
    if (image) return image->drawInRect(rect, NSZeroRect, NSCompositeSourceOver, 1);
    NSColor::colorWithCalibratedWhite(1, highlighted ? 1 : 0.7)->setStroke();
    auto mark = NSBezierPath::bezierPath();
    mark->setLineWidth(2);
    mark->moveToPoint(NSMakePoint(rect.origin.x + 1, NSMaxY(rect) - 1));
    mark->lineToPoint(NSMakePoint(NSMaxX(rect) - 1, NSMidY(rect)));
    mark->lineToPoint(NSMakePoint(rect.origin.x + 1, rect.origin.y + 1));
    mark->stroke();
}

void fillUnderShadow(const Ref<NSBezierPath> &path) {
    CGContextRef port = KRCurrentGraphicsPort();
    NSGraphicsContext::saveGraphicsState();
    auto shadow = NSShadow::shadow();
    shadow->setShadowOffset(NSMakeSize(0, -8));
    shadow->setShadowBlurRadius(10);
    shadow->setShadowColor(NSColor::blackColor());
    shadow->set();
    if (port) CGContextBeginTransparencyLayer(port, nullptr);
    NSColor::colorWithCalibratedWhite(0, 0.8)->setFill();
    path->fill();
    if (port) CGContextEndTransparencyLayer(port);
    NSGraphicsContext::restoreGraphicsState();
}

}  // namespace

void LocationDrawShadowedText(const Ref<NSString> &text, const Ref<NSDictionary> &attributes, NSRect rect,
                              const Ref<NSColor> &color) {
    auto etched = NSMutableDictionary::dictionaryWithDictionary(attributes);
    auto shadow = NSShadow::shadow();
    shadow->setShadowOffset(NSMakeSize(0, -1));
    shadow->setShadowColor(NSColor::colorWithCalibratedWhite(0, 0.7));
    etched->setObject(color, NSForegroundColorAttributeName);
    etched->setObject(shadow, NSShadowAttributeName);
    NSAttributedString::attributedStringWithString(text, etched)->drawInRect(rect);
}

void LocationMapMarker::drawHoverText(NSPoint, NSView *view, bool highlightChevron) {
    Ref<NSString> text = mLocationIdentifier ? mLocationIdentifier->tooltip() : nullptr;
    if (!text || text->length() == 0 || !view) return;
    static const Ref<NSImage> chevron = NSImage::imageNamed("face-chevron-N"_ns);
    static const Ref<NSImage> pressed = NSImage::imageNamed("face-chevron-P"_ns);
    const Ref<NSImage> &art = highlightChevron ? pressed : chevron;
    const NSSize textSize = NSAttributedString::attributedStringWithString(text, mHoverFontAttributes)->size();
    const NSSize mark = chevronSize(art);
    const CGFloat height = textSize.height + 2 * kTextPadding;
    const NSSize capsule = NSMakeSize(textSize.width + mark.width + height, height);
    const Placard placard = placePlacard(mMarkerRect, capsule, view->bounds().size);
    mTooltipRect = tooltipArea(placard);
    fillUnderShadow(placardPath(placard, mMarkerRect));
    const NSRect textRect = NSMakeRect(placard.capsule.origin.x + height / 2, placard.capsule.origin.y + kTextPadding,
                                       textSize.width, textSize.height);
    mChevronRect = NSMakeRect(NSMaxX(textRect) + kChevronGap, placard.capsule.origin.y + (height - mark.height) / 2,
                              mark.width, mark.height);
    drawChevron(art, mChevronRect, highlightChevron);
    LocationDrawShadowedText(text, mHoverFontAttributes, textRect, NSColor::whiteColor());
}

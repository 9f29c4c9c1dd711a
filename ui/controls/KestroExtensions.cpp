#include "ui/controls/KestroExtensions.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSNumberFormatter.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSNumber.h"
#include "platform/Foundation/NSUUID.h"

#include <climits>
#include <cmath>
#include <cstdlib>

namespace {
CGFloat splitLength(const NSSplitView *split, NSSize size) { return split->isVertical() ? size.width : size.height; }

// Component i of "a,b,c,d" as a float (0 when missing or not a number).
float componentAt(const Ref<NSArray> &parts, NSUInteger i, float missing) {
    if (i >= parts->count()) return missing;
    auto text = kr_cast<NSString>(parts->objectAtIndex(i));
    return text ? text->floatValue() : 0;
}

Ref<NSColor> colorFromParts(const Ref<NSString> &string, float scale) {
    Ref<NSArray> parts = string ? string->componentsSeparatedByString(","_ns) : NSArray::array();
    return NSColor::colorWithCalibratedRed(componentAt(parts, 0, 0) / scale, componentAt(parts, 1, 0) / scale,
                                           componentAt(parts, 2, 0) / scale, componentAt(parts, 3, 1));
}

// One "%d" of a scan: optional white space and sign, digits saturated to int.
bool scanInt(const char *&p, int *out) {
    const char *start = p;
    while (*p == ' ' || *p == '\t' || *p == '\n' || *p == '\r' || *p == '\f' || *p == '\v') ++p;
    bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    if (*p < '0' || *p > '9') { p = start; return false; }
    long long value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) value = value < INT_MAX ? value * 10 + (*p - '0') : value;
    if (value > INT_MAX) value = INT_MAX;
    *out = negative ? -static_cast<int>(value) : static_cast<int>(value);
    return true;
}

Ref<NSString> colorText(const NSColor *color, bool scaled) {
    CGFloat c[4] = {0, 0, 0, 0};
    Ref<NSColor> rgb = color ? color->colorUsingColorSpaceName(NSCalibratedRGBColorSpace) : nullptr;
    if (rgb) rgb->getRed(&c[0], &c[1], &c[2], &c[3]);
    if (scaled)
        for (int i = 0; i < 3; ++i) c[i] = std::floor(255 * c[i]);
    return NSString::stringWithFormat("%f,%f,%f,%f", static_cast<double>(c[0]), static_cast<double>(c[1]),
                                      static_cast<double>(c[2]), static_cast<double>(c[3]));
}

// Start and end points of a rounded corner (see addCurvedCorner).
void cornerPoints(NSPoint c, int code, CGFloat r, bool flipped, NSPoint *start, NSPoint *end) {
    CGFloat s = flipped ? 1 : -1;  // unflipped mirrors the vertical offsets
    switch (code) {
    case 0: *start = {c.x, c.y + s * r}; *end = {c.x + r, c.y}; return;
    case 1: *start = {c.x - r, c.y}; *end = {c.x, c.y + s * r}; return;
    case 2: *start = {c.x, c.y - s * r}; *end = {c.x - r, c.y}; return;
    case 3: *start = {c.x + r, c.y}; *end = {c.x, c.y - s * r}; return;
    case 4: *start = {c.x + r, c.y}; *end = {c.x, c.y + s * r}; return;
    case 5: *start = {c.x - r, c.y}; *end = {c.x, c.y - s * r}; return;
    default: *start = NSZeroPoint; *end = NSZeroPoint; return;
    }
}
}  // namespace

// ---- Split views

void resizeSubviewsToPercentage(NSSplitView *split, float p) {
    const auto &views = split->subviewList();
    if (views.size() < 2 || !std::isfinite(p)) return;
    CGFloat room = std::max<CGFloat>(0, splitLength(split, split->frame().size) - split->dividerThickness());
    float first = static_cast<float>(std::floor((1.0 - static_cast<double>(p)) * room));
    first = std::clamp<float>(first, 0, static_cast<float>(room));
    NSSize size0 = views[0]->frame().size;
    if (split->isVertical()) {
        views[0]->setFrameSize(NSMakeSize(first, size0.height));
        views[1]->setFrameSize(NSMakeSize(room - first, size0.height));
    } else {
        views[0]->setFrameSize(NSMakeSize(size0.width, first));
        views[1]->setFrameSize(NSMakeSize(size0.width, room - first));
    }
    split->adjustSubviews();
}

float getSplitPercentage(const NSSplitView *split) {
    const auto &views = split->subviewList();
    if (views.size() < 2) return 0;
    CGFloat a = splitLength(split, views[0]->frame().size), b = splitLength(split, views[1]->frame().size);
    return a + b > 0 ? static_cast<float>(b / (a + b)) : 0;
}

// ---- Strings

Ref<NSString> generateUUID() { return NSUUID::UUID()->UUIDString(); }

Ref<NSColor> colorRepresentedByString(const Ref<NSString> &string) { return colorFromParts(string, 255); }

Ref<NSColor> colorRepresentedByFloatString(const Ref<NSString> &string) { return colorFromParts(string, 1); }

uint32_t versionNumberRepresentedByDottedString(const Ref<NSString> &string) {
    int part[3] = {0, 0, 0};
    if (string) {
        std::string text = string->UTF8String();
        const char *p = text.c_str();
        for (int i = 0; i < 3 && scanInt(p, &part[i]); ++i)
            if (i < 2 && *p++ != '.') break;
    }
    auto nibble = [](int v) { return static_cast<uint32_t>(v) & 0xF; };
    return nibble(part[0] / 10 % 10) << 12 | nibble(part[0] % 10) << 8 | nibble(part[1]) << 4 | nibble(part[2]);
}

bool caseInsensitiveDiacriticalHasPrefix(const Ref<NSString> &string, const Ref<NSString> &prefix) {
    if (!string || !prefix || prefix->length() == 0) return false;
    NSRange found = string->rangeOfString(prefix, NSCaseInsensitiveSearch | NSDiacriticInsensitiveSearch);
    return found.location == 0 && found.length > 0;
}

Ref<NSString> thousandSeparatorFormattedNumber(int number) {
    static Ref<NSNumberFormatter> formatter = [] {
        auto f = makeRef<NSNumberFormatter>();
        f->setLocalizesFormat(true);
        Ref<NSString> format = StringUtil::localizedString("AlbumPhotoCountFormat"_ns);
        bool blank = !format || format->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceCharacterSet())->length() == 0;
        f->setFormat(blank ? "#,##0"_ns : format);  // the plain grouped count without a string table
        return f;
    }();
    return formatter->stringForObjectValue(NSNumber::numberWithInt(number));
}

// ---- Colours

Ref<NSString> stringRepresentingColor(const NSColor *color) { return colorText(color, true); }

Ref<NSString> floatStringRepresentingColor(const NSColor *color) { return colorText(color, false); }

// ---- Views

bool trackRect(NSView *view, NSRect track, NSRect refresh, NSEvent *event, bool *didTrack, bool *hilite) {
    Ref<NSView> keep(view);
    if (hilite) *hilite = false;
    if (!event || !NSPointInRect(view->convertPoint(event->locationInWindow(), nullptr), track)) return false;
    if (didTrack) *didTrack = true;
    bool inside = false;
    Ref<NSEvent> current(event);
    while (current) {
        bool now = NSPointInRect(view->convertPoint(current->locationInWindow(), nullptr), track);
        if (now != inside) {
            if (hilite) *hilite = now;
            view->setNeedsDisplayInRect(refresh);
            inside = now;
        }
        if (current->type() == NSLeftMouseUp || !view->window()) break;
        current = view->window()->nextEventMatchingMask(NSLeftMouseDraggedMask | NSLeftMouseUpMask);
    }
    if (inside) {
        if (hilite) *hilite = false;
        view->setNeedsDisplayInRect(refresh);
    }
    return inside;
}

bool trackRect(NSView *view, NSRect track, NSEvent *event, bool *didTrack, bool *hilite) {
    return trackRect(view, track, track, event, didTrack, hilite);
}

void tileBackgroundWithImage(NSView *view, const Ref<NSImage> &image, NSRect rect) {
    if (!image) return;
    NSSize s = image->size();
    if (!(s.width > 0) || !(s.height > 0)) return;  // nothing to tile with
    NSPoint origin = view->bounds().origin;
    auto bound = [](double v) { return static_cast<long>(std::clamp(v, -1e9, 1e9)); };
    long c0 = bound(std::floor(rect.origin.x / s.width)), c1 = bound(std::ceil(NSMaxX(rect) / s.width));
    long r0 = bound(std::floor(rect.origin.y / s.height)), r1 = bound(std::ceil(NSMaxY(rect) / s.height));
    for (long c = c0; c < c1; ++c)
        for (long r = r0; r < r1; ++r)
            image->drawAtPoint(NSMakePoint(c * s.width + origin.x, r * s.height + origin.y),
                               NSMakeRect(0, 0, s.width, s.height), NSCompositeSourceOver, 1.0);
}

void removeSubviewsAfterIndex(NSView *view, int index) {
    std::vector<Ref<NSView>> views = view->subviewList();  // a copy: removal changes the list
    long first = std::max(index, -1) + 1L;
    for (long i = static_cast<long>(views.size()) - 1; i >= first; --i) views[static_cast<size_t>(i)]->removeFromSuperview();
}

void removeAllSubviews(NSView *view) { removeSubviewsAfterIndex(view, -1); }

void removeAllSubviewsWithoutNeedingDisplay(NSView *view) {
    std::vector<Ref<NSView>> views = view->subviewList();
    for (auto it = views.rbegin(); it != views.rend(); ++it) (*it)->removeFromSuperview();
}

void addSubviews(NSView *view, const Ref<NSArray> &views, NSPoint offset) {
    if (!views) return;
    bool moved = offset.x != 0 || offset.y != 0;
    for (NSUInteger i = 0; i < views->count(); ++i) {
        auto sub = kr_cast<NSView>(views->objectAtIndex(i));
        if (!sub) continue;
        if (moved) {
            NSRect f = sub->frame();
            sub->setFrame(NSMakeRect(f.origin.x + offset.x, f.origin.y + offset.y, f.size.width, f.size.height));
        }
        view->addSubview(sub);
    }
}

void addSubviews(NSView *view, const Ref<NSArray> &views) { addSubviews(view, views, NSZeroPoint); }

// ---- Paths

Ref<NSBezierPath> bezierPathWithRect(NSRect rect, CGFloat roundedCornerRadius) {
    auto path = NSBezierPath::bezierPath();
    addRoundedCornerRect(path.get(), rect, roundedCornerRadius);
    return path;
}

void addRoundedCornerRect(NSBezierPath *path, NSRect r, CGFloat radius) {
    CGFloat x = r.origin.x, y = r.origin.y, w = r.size.width, h = r.size.height;
    addCurvedCorner(path, NSMakePoint(x, y), true, 0, radius, 1);
    addCurvedCorner(path, NSMakePoint(x + w, y), false, 1, radius, 1);
    addCurvedCorner(path, NSMakePoint(x + w, y + h), false, 2, radius, 1);
    addCurvedCorner(path, NSMakePoint(x, y + h), false, 3, radius, 1);
    path->closePath();
}

void addCurvedCorner(NSBezierPath *path, NSPoint corner, bool starting, int cornerCode, CGFloat radius, int flipped) {
    NSPoint start, end;
    cornerPoints(corner, cornerCode, radius, flipped == 1, &start, &end);
    if (starting)
        path->moveToPoint(start);
    else
        path->lineToPoint(start);
    path->appendBezierPathWithArcFromPoint(corner, end, radius);
}

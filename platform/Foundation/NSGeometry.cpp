#include "platform/Foundation/NSGeometry.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

NSRect NSInsetRect(NSRect r, CGFloat dx, CGFloat dy) {
    return NSMakeRect(r.origin.x + dx, r.origin.y + dy, r.size.width - 2 * dx, r.size.height - 2 * dy);
}

NSRect NSOffsetRect(NSRect r, CGFloat dx, CGFloat dy) {
    return NSMakeRect(r.origin.x + dx, r.origin.y + dy, r.size.width, r.size.height);
}

NSRect NSIntegralRect(NSRect r) {
    if (NSIsEmptyRect(r)) return NSZeroRect;
    CGFloat minX = std::floor(NSMinX(r)), minY = std::floor(NSMinY(r));
    CGFloat maxX = std::ceil(NSMaxX(r)), maxY = std::ceil(NSMaxY(r));
    return NSMakeRect(minX, minY, maxX - minX, maxY - minY);
}

NSRect NSUnionRect(NSRect a, NSRect b) {
    bool aEmpty = NSIsEmptyRect(a), bEmpty = NSIsEmptyRect(b);
    if (aEmpty && bEmpty) return NSZeroRect;
    if (aEmpty) return b;
    if (bEmpty) return a;
    CGFloat minX = std::min(NSMinX(a), NSMinX(b)), minY = std::min(NSMinY(a), NSMinY(b));
    CGFloat maxX = std::max(NSMaxX(a), NSMaxX(b)), maxY = std::max(NSMaxY(a), NSMaxY(b));
    return NSMakeRect(minX, minY, maxX - minX, maxY - minY);
}

NSRect NSIntersectionRect(NSRect a, NSRect b) {
    if (NSIsEmptyRect(a) || NSIsEmptyRect(b)) return NSZeroRect;
    CGFloat minX = std::max(NSMinX(a), NSMinX(b)), minY = std::max(NSMinY(a), NSMinY(b));
    CGFloat maxX = std::min(NSMaxX(a), NSMaxX(b)), maxY = std::min(NSMaxY(a), NSMaxY(b));
    if (!(maxX > minX) || !(maxY > minY)) return NSZeroRect;
    return NSMakeRect(minX, minY, maxX - minX, maxY - minY);
}

bool NSIntersectsRect(NSRect a, NSRect b) {
    return !NSIsEmptyRect(NSIntersectionRect(a, b));
}

bool NSContainsRect(NSRect a, NSRect b) {
    return !NSIsEmptyRect(b) && NSMinX(a) <= NSMinX(b) && NSMinY(a) <= NSMinY(b) && NSMaxX(a) >= NSMaxX(b) &&
           NSMaxY(a) >= NSMaxY(b);
}

bool NSMouseInRect(NSPoint p, NSRect r, bool flipped) {
    if (NSIsEmptyRect(r)) return false;
    if (!(p.x >= NSMinX(r) && p.x < NSMaxX(r))) return false;
    if (flipped) return p.y >= NSMinY(r) && p.y < NSMaxY(r);
    return p.y > NSMinY(r) && p.y <= NSMaxY(r);
}

bool NSPointInRect(NSPoint p, NSRect r) { return NSMouseInRect(p, r, true); }

void NSDivideRect(NSRect r, NSRect* slice, NSRect* remainder, CGFloat amount, NSRectEdge edge) {
    NSRect s = r, rest = r;
    bool horizontal = edge == NSMinXEdge || edge == NSMaxXEdge;
    CGFloat extent = horizontal ? r.size.width : r.size.height;
    if (!(extent > 0)) extent = 0;
    CGFloat a = amount > 0 ? std::min(amount, extent) : 0;
    switch (edge) {
    case NSMinXEdge:
        s.size.width = a;
        rest.origin.x += a;
        rest.size.width = extent - a;
        break;
    case NSMaxXEdge:
        s.origin.x = NSMaxX(r) - a;
        s.size.width = a;
        rest.size.width = extent - a;
        break;
    case NSMinYEdge:
        s.size.height = a;
        rest.origin.y += a;
        rest.size.height = extent - a;
        break;
    case NSMaxYEdge:
        s.origin.y = NSMaxY(r) - a;
        s.size.height = a;
        rest.size.height = extent - a;
        break;
    }
    if (slice) *slice = s;
    if (remainder) *remainder = rest;
}

namespace {

std::string formatNumber(CGFloat v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", static_cast<double>(v));
    return buf;
}

// Reads up to `count` numbers from the text in order; anything between them
// (braces, commas, spaces, other characters) is skipped.
void scanNumbers(const std::string& text, CGFloat* out, int count) {
    for (int i = 0; i < count; ++i) out[i] = 0;
    const char* p = text.c_str();
    int found = 0;
    while (*p && found < count) {
        char c = *p;
        bool starts = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.';
        if (!starts) {
            ++p;
            continue;
        }
        char* end = nullptr;
        double v = std::strtod(p, &end);
        if (end == p) {
            ++p;
            continue;
        }
        out[found++] = static_cast<CGFloat>(v);
        p = end;
    }
}

} // namespace

std::string KRStringFromPoint(NSPoint p) { return "{" + formatNumber(p.x) + ", " + formatNumber(p.y) + "}"; }

std::string KRStringFromSize(NSSize s) {
    return "{" + formatNumber(s.width) + ", " + formatNumber(s.height) + "}";
}

std::string KRStringFromRect(NSRect r) { return "{" + KRStringFromPoint(r.origin) + ", " + KRStringFromSize(r.size) + "}"; }

NSPoint KRPointFromString(const std::string& text) {
    CGFloat v[2];
    scanNumbers(text, v, 2);
    return NSMakePoint(v[0], v[1]);
}

NSSize KRSizeFromString(const std::string& text) {
    CGFloat v[2];
    scanNumbers(text, v, 2);
    return NSMakeSize(v[0], v[1]);
}

NSRect KRRectFromString(const std::string& text) {
    CGFloat v[4];
    scanNumbers(text, v, 4);
    return NSMakeRect(v[0], v[1], v[2], v[3]);
}

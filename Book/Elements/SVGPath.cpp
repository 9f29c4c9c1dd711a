#include "Book/Elements/SVGPath.h"

#include "Book/Elements/KRElementValues.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSLog.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

KR_DEFINE_CLASS(SVGPath, NSObject)
KR_DEFINE_CLASS(SVGSubPath, NSObject)

namespace {

constexpr const char *kCommandLetters = "MmZzLlHhVvCcSsQqTtAa";
constexpr const char *kSkipped = " ,\r\n\t";

int argumentCount(char letter) {
    switch (letter) {
    case 'M': case 'm': case 'L': case 'l': case 'T': case 't': return 2;
    case 'H': case 'h': case 'V': case 'v': return 1;
    case 'C': case 'c': return 6;
    case 'S': case 's': case 'Q': case 'q': return 4;
    case 'A': case 'a': return 7;
    default: return 0;
    }
}

}  // namespace

// A scanner over the path data: separators skipped before every token.
struct SVGPath::Parser {
    const std::string &text;
    size_t pos = 0;

    void skip() {
        while (pos < text.size() && std::strchr(kSkipped, text[pos]) && text[pos] != '\0') ++pos;
    }
    bool isDigit(size_t i) const { return i < text.size() && text[i] >= '0' && text[i] <= '9'; }
    // A decimal number: sign, digits, one point, digits, exponent.
    bool number(CGFloat &out) {
        skip();
        size_t start = pos, i = pos;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) ++i;
        size_t digits = 0;
        while (isDigit(i)) ++i, ++digits;
        if (i < text.size() && text[i] == '.') {
            ++i;
            while (isDigit(i)) ++i, ++digits;
        }
        if (digits == 0) return false;
        if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
            size_t e = i + 1;
            if (e < text.size() && (text[e] == '+' || text[e] == '-')) ++e;
            if (isDigit(e)) {
                while (isDigit(e)) ++e;
                i = e;
            }
        }
        double v = 0;
        const char *from = text.data() + start + (text[start] == '+');  // from_chars takes no plus sign
        if (std::from_chars(from, text.data() + i, v).ec != std::errc()) v = 0;
        pos = i;
        if (!std::isfinite(v)) v = 0;
        out = CGFloat(v);
        return true;
    }
    std::string letters() {
        skip();
        std::string run;
        while (pos < text.size() && text[pos] != '\0' && std::strchr(kCommandLetters, text[pos])) run += text[pos++];
        return run;
    }
};

SVGPath::~SVGPath() { CGPathRelease(_cgPath); }

Ref<SVGPath> SVGPath::createWithSVGPath(const Ref<NSString> &path, const Ref<NSColor> &fillColor,
                                        const Ref<NSColor> &strokeColor, CGFloat strokeWidth, int strokeLineCap,
                                        int strokeLineJoin, bool fillEvenOdd) {
    auto p = makeRef<SVGPath>();
    p->initWithSVGPath(path, fillColor, strokeColor, strokeWidth, strokeLineCap, strokeLineJoin, fillEvenOdd);
    return p;
}

void SVGPath::initWithSVGPath(const Ref<NSString> &path, const Ref<NSColor> &fillColor,
                              const Ref<NSColor> &strokeColor, CGFloat strokeWidth, int strokeLineCap,
                              int strokeLineJoin, bool fillEvenOdd) {
    _path = path;
    _fillColor = fillColor;
    _strokeColor = strokeColor;
    _strokeWidth = float(strokeWidth);
    _strokeLineCap = strokeLineCap;
    _strokeLineJoin = strokeLineJoin;
    _fillEvenOdd = fillEvenOdd;
}

CGPathRef SVGPath::cgPath() {
    if (!_cgPath) _convert();
    return _cgPath;
}

void SVGPath::_convert() {
    CGPathRelease(_cgPath);
    _cgPath = CGPathCreateMutable();
    _lastCubicBezierCtrlSet = _lastQuadraticBezierCtrlSet = false;
    _lastCubicBezierCtrl = _lastQuadraticBezierCtrl = CGPointMake(0, 0);
    _current = _subpathStart = CGPointMake(0, 0);
    const std::string text = _path ? _path->UTF8String() : "";
    Parser scan{text};
    for (;;) {
        std::string run = scan.letters();
        if (run.empty()) return;
        for (char letter : run) {
            const int n = argumentCount(letter);
            if (n == 0) {
                processClosePath();
                continue;
            }
            for (bool first = true;; first = false) {
                CGFloat a[7];
                int got = 0;
                while (got < n && scan.number(a[got])) ++got;
                if (got < n) break;
                switch (letter) {
                case 'M': first ? processAbsoluteMoveToX(a[0], a[1]) : processAbsoluteLineToX(a[0], a[1]); break;
                case 'm': first ? processRelativeMoveToX(a[0], a[1]) : processRelativeLineToX(a[0], a[1]); break;
                case 'L': processAbsoluteLineToX(a[0], a[1]); break;
                case 'l': processRelativeLineToX(a[0], a[1]); break;
                case 'H': processAbsoluteHorizontalLineToX(a[0]); break;
                case 'h': processRelativeHorizontalLineToX(a[0]); break;
                case 'V': processAbsoluteVerticalLineToY(a[0]); break;
                case 'v': processRelativeVerticalLineToY(a[0]); break;
                case 'C': processAbsoluteCubicBezierWithX1(a[0], a[1], a[2], a[3], a[4], a[5]); break;
                case 'c': processRelativeCubicBezierWithX1(a[0], a[1], a[2], a[3], a[4], a[5]); break;
                case 'S': processAbsoluteSmoothCubicBezierWithX2(a[0], a[1], a[2], a[3]); break;
                case 's': processRelativeSmoothCubicBezierWithX2(a[0], a[1], a[2], a[3]); break;
                case 'Q': processAbsoluteQuadraticBezierWithX1(a[0], a[1], a[2], a[3]); break;
                case 'q': processRelativeQuadraticBezierWithX1(a[0], a[1], a[2], a[3]); break;
                case 'T': processAbsoluteSmoothQuadraticBezierWithX(a[0], a[1]); break;
                case 't': processRelativeSmoothQuadraticBezierWithX(a[0], a[1]); break;
                case 'A': processAbsoluteElipticalArcWithRx(a[0], a[1], a[2], a[3], a[4], a[5], a[6]); break;
                case 'a': processRelativeElipticalArcWithRx(a[0], a[1], a[2], a[3], a[4], a[5], a[6]); break;
                default: break;
                }
            }
        }
    }
}

void SVGPath::processAbsoluteMoveToX(CGFloat x, CGFloat y) {
    CGPathMoveToPoint(_cgPath, nullptr, x, y);
    _current = _subpathStart = CGPointMake(x, y);
    _lastCubicBezierCtrlSet = _lastQuadraticBezierCtrlSet = false;
}

void SVGPath::processRelativeMoveToX(CGFloat x, CGFloat y) { processAbsoluteMoveToX(_current.x + x, _current.y + y); }

void SVGPath::processClosePath() {
    CGPathCloseSubpath(_cgPath);
    _current = _subpathStart;
    _lastCubicBezierCtrlSet = _lastQuadraticBezierCtrlSet = false;
}

void SVGPath::lineTo(CGFloat x, CGFloat y) {
    CGPathAddLineToPoint(_cgPath, nullptr, x, y);
    _current = CGPointMake(x, y);
    _lastCubicBezierCtrlSet = _lastQuadraticBezierCtrlSet = false;
}

void SVGPath::processAbsoluteLineToX(CGFloat x, CGFloat y) { lineTo(x, y); }
void SVGPath::processRelativeLineToX(CGFloat x, CGFloat y) { lineTo(_current.x + x, _current.y + y); }
void SVGPath::processAbsoluteHorizontalLineToX(CGFloat x) { lineTo(x, _current.y); }
void SVGPath::processRelativeHorizontalLineToX(CGFloat x) { lineTo(_current.x + x, _current.y); }
void SVGPath::processAbsoluteVerticalLineToY(CGFloat y) { lineTo(_current.x, y); }
void SVGPath::processRelativeVerticalLineToY(CGFloat y) { lineTo(_current.x, _current.y + y); }

void SVGPath::processAbsoluteCubicBezierWithX1(CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat x, CGFloat y) {
    CGPathAddCurveToPoint(_cgPath, nullptr, x1, y1, x2, y2, x, y);
    _current = CGPointMake(x, y);
    _lastCubicBezierCtrl = CGPointMake(x2, y2);
    _lastCubicBezierCtrlSet = true;
    _lastQuadraticBezierCtrlSet = false;
}

void SVGPath::processRelativeCubicBezierWithX1(CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat x, CGFloat y) {
    const CGPoint c = _current;
    processAbsoluteCubicBezierWithX1(c.x + x1, c.y + y1, c.x + x2, c.y + y2, c.x + x, c.y + y);
}

void SVGPath::processAbsoluteSmoothCubicBezierWithX2(CGFloat x2, CGFloat y2, CGFloat x, CGFloat y) {
    CGPoint first = _current;
    if (_lastCubicBezierCtrlSet)
        first = CGPointMake(2 * _current.x - _lastCubicBezierCtrl.x, 2 * _current.y - _lastCubicBezierCtrl.y);
    processAbsoluteCubicBezierWithX1(first.x, first.y, x2, y2, x, y);
}

void SVGPath::processRelativeSmoothCubicBezierWithX2(CGFloat x2, CGFloat y2, CGFloat x, CGFloat y) {
    const CGPoint c = _current;
    processAbsoluteSmoothCubicBezierWithX2(c.x + x2, c.y + y2, c.x + x, c.y + y);
}

void SVGPath::processAbsoluteQuadraticBezierWithX1(CGFloat x1, CGFloat y1, CGFloat x, CGFloat y) {
    CGPathAddQuadCurveToPoint(_cgPath, nullptr, x1, y1, x, y);
    _current = CGPointMake(x, y);
    _lastQuadraticBezierCtrl = CGPointMake(x1, y1);
    _lastQuadraticBezierCtrlSet = true;
    _lastCubicBezierCtrlSet = false;
}

void SVGPath::processRelativeQuadraticBezierWithX1(CGFloat x1, CGFloat y1, CGFloat x, CGFloat y) {
    const CGPoint c = _current;
    processAbsoluteQuadraticBezierWithX1(c.x + x1, c.y + y1, c.x + x, c.y + y);
}

void SVGPath::processAbsoluteSmoothQuadraticBezierWithX(CGFloat x, CGFloat y) {
    CGPoint control = _current;
    if (_lastQuadraticBezierCtrlSet)
        control = CGPointMake(2 * _current.x - _lastQuadraticBezierCtrl.x, 2 * _current.y - _lastQuadraticBezierCtrl.y);
    processAbsoluteQuadraticBezierWithX1(control.x, control.y, x, y);
}

void SVGPath::processRelativeSmoothQuadraticBezierWithX(CGFloat x, CGFloat y) {
    processAbsoluteSmoothQuadraticBezierWithX(_current.x + x, _current.y + y);
}

void SVGPath::processAbsoluteElipticalArcWithRx(CGFloat, CGFloat, CGFloat, CGFloat, CGFloat, CGFloat, CGFloat) {
    NSLog("processAbsoluteElipticalArcWithRx:ry:xar:laf:sf:x:y: NOT DONE"_ns);
    _lastCubicBezierCtrlSet = _lastQuadraticBezierCtrlSet = false;
}

void SVGPath::processRelativeElipticalArcWithRx(CGFloat rx, CGFloat ry, CGFloat xar, CGFloat laf, CGFloat sf,
                                                CGFloat x, CGFloat y) {
    processAbsoluteElipticalArcWithRx(rx, ry, xar, laf, sf, _current.x + x, _current.y + y);
}

// ---- Uses of groups ----------------------------------------------------------------------

Ref<SVGSubPath> SVGSubPath::createWithName(const Ref<NSString> &name, const Ref<NSString> &matrix,
                                           const std::vector<Ref<SVGPath>> &paths) {
    auto use = makeRef<SVGSubPath>();
    use->initWithName(name, matrix, paths);
    return use;
}

void SVGSubPath::initWithName(const Ref<NSString> &name, const Ref<NSString> &matrix,
                              const std::vector<Ref<SVGPath>> &paths) {
    _name = name;
    _matrix = matrix;
    _paths = paths;
    auto parts = matrix ? matrix->componentsSeparatedByString(","_ns) : nullptr;
    if (!parts || parts->count() < 6) NSException::raise(kKRElementMalformedException, "a matrix needs six numbers");
    float v[6];
    for (NSUInteger i = 0; i < 6; ++i) {
        v[i] = kr_cast<NSString>(parts->objectAtIndex(i))->floatValue();
        if (!std::isfinite(v[i])) v[i] = 0;
    }
    _transform = CGAffineTransformMake(v[0], v[1], v[2], v[3], v[4], v[5]);
}

CGRect KRTransformedRectBounds(CGRect r, CGAffineTransform t) {
    if (CGRectIsNull(r) || CGRectIsInfinite(r)) return r;
    const double x0 = r.origin.x, y0 = r.origin.y, x1 = x0 + r.size.width, y1 = y0 + r.size.height;
    auto px = [&](double x, double y) { return double(t.a) * x + double(t.c) * y + double(t.tx); };
    auto py = [&](double x, double y) { return double(t.b) * x + double(t.d) * y + double(t.ty); };
    std::vector<std::pair<double, double>> corners = {{px(x0, y0), py(x0, y0)}, {px(x1, y1), py(x1, y1)}};
    if (t.b != 0 || t.c != 0) {
        corners.push_back({px(x1, y0), py(x1, y0)});
        corners.push_back({px(x0, y1), py(x0, y1)});
    }
    double minX = corners[0].first, maxX = minX, minY = corners[0].second, maxY = minY;
    for (const auto &[x, y] : corners) {
        minX = std::min(minX, x), maxX = std::max(maxX, x);
        minY = std::min(minY, y), maxY = std::max(maxY, y);
    }
    return CGRectMake(CGFloat(minX), CGFloat(minY), CGFloat(maxX - minX), CGFloat(maxY - minY));
}

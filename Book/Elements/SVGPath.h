// One path of vector art: SVG path data with its fill and stroke, parsed
// into a Core Graphics path on first use; and a use of a named group of such
// paths under an affine matrix.
//
// The parser reads the commands M Z L H V C S Q T (either case); arcs (A) are
// logged and skipped. Parsing stops at the first character that is neither a
// command letter, a number nor a separator, keeping what was built.
#pragma once

#include "platform/Foundation/NSObject.h"
#include "platform/Foundation/NSString.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSColor.h"

#include <vector>

class SVGPath : public NSObject {
    KR_DECLARE_CLASS(SVGPath, NSObject)
public:
    SVGPath() = default;
    ~SVGPath() override;
    static Ref<SVGPath> createWithSVGPath(const Ref<NSString> &path, const Ref<NSColor> &fillColor,
                                          const Ref<NSColor> &strokeColor, CGFloat strokeWidth, int strokeLineCap,
                                          int strokeLineJoin, bool fillEvenOdd);
    void initWithSVGPath(const Ref<NSString> &path, const Ref<NSColor> &fillColor, const Ref<NSColor> &strokeColor,
                         CGFloat strokeWidth, int strokeLineCap, int strokeLineJoin, bool fillEvenOdd);

    // The parsed path (parsed on the first call; owned by the object).
    CGPathRef cgPath();
    Ref<NSString> path() const { return _path; }
    Ref<NSColor> fillColor() const { return _fillColor; }
    Ref<NSColor> strokeColor() const { return _strokeColor; }
    CGFloat strokeWidth() const { return _strokeWidth; }
    // -1: the context's own cap or join stays.
    int strokeLineCap() const { return _strokeLineCap; }
    int strokeLineJoin() const { return _strokeLineJoin; }
    bool fillEvenOdd() const { return _fillEvenOdd; }

    void _convert();
    void processAbsoluteMoveToX(CGFloat x, CGFloat y);
    void processRelativeMoveToX(CGFloat x, CGFloat y);
    void processClosePath();
    void processAbsoluteLineToX(CGFloat x, CGFloat y);
    void processRelativeLineToX(CGFloat x, CGFloat y);
    void processAbsoluteHorizontalLineToX(CGFloat x);
    void processRelativeHorizontalLineToX(CGFloat x);
    void processAbsoluteVerticalLineToY(CGFloat y);
    void processRelativeVerticalLineToY(CGFloat y);
    void processAbsoluteCubicBezierWithX1(CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat x, CGFloat y);
    void processRelativeCubicBezierWithX1(CGFloat x1, CGFloat y1, CGFloat x2, CGFloat y2, CGFloat x, CGFloat y);
    void processAbsoluteSmoothCubicBezierWithX2(CGFloat x2, CGFloat y2, CGFloat x, CGFloat y);
    void processRelativeSmoothCubicBezierWithX2(CGFloat x2, CGFloat y2, CGFloat x, CGFloat y);
    void processAbsoluteQuadraticBezierWithX1(CGFloat x1, CGFloat y1, CGFloat x, CGFloat y);
    void processRelativeQuadraticBezierWithX1(CGFloat x1, CGFloat y1, CGFloat x, CGFloat y);
    void processAbsoluteSmoothQuadraticBezierWithX(CGFloat x, CGFloat y);
    void processRelativeSmoothQuadraticBezierWithX(CGFloat x, CGFloat y);
    void processAbsoluteElipticalArcWithRx(CGFloat rx, CGFloat ry, CGFloat xar, CGFloat laf, CGFloat sf, CGFloat x,
                                           CGFloat y);
    void processRelativeElipticalArcWithRx(CGFloat rx, CGFloat ry, CGFloat xar, CGFloat laf, CGFloat sf, CGFloat x,
                                           CGFloat y);

private:
    struct Parser;
    void lineTo(CGFloat x, CGFloat y);
    CGPoint current() const { return _current; }

    Ref<NSString> _path;
    Ref<NSColor> _fillColor;
    Ref<NSColor> _strokeColor;
    bool _fillEvenOdd = false;
    float _strokeWidth = 1;
    int _strokeLineCap = -1;
    int _strokeLineJoin = -1;
    CGMutablePathRef _cgPath = nullptr;
    bool _lastCubicBezierCtrlSet = false;
    CGPoint _lastCubicBezierCtrl{0, 0};
    bool _lastQuadraticBezierCtrlSet = false;
    CGPoint _lastQuadraticBezierCtrl{0, 0};
    CGPoint _current{0, 0};       // where the last segment ended
    CGPoint _subpathStart{0, 0};  // where the current subpath began
};

class SVGSubPath : public NSObject {
    KR_DECLARE_CLASS(SVGSubPath, NSObject)
public:
    SVGSubPath() = default;
    // A matrix string with fewer than six numbers raises kKRElementMalformedException.
    static Ref<SVGSubPath> createWithName(const Ref<NSString> &name, const Ref<NSString> &matrix,
                                          const std::vector<Ref<SVGPath>> &paths);
    void initWithName(const Ref<NSString> &name, const Ref<NSString> &matrix, const std::vector<Ref<SVGPath>> &paths);
    const std::vector<Ref<SVGPath>> &paths() const { return _paths; }
    CGAffineTransform transform() const { return _transform; }
    Ref<NSString> name() const { return _name; }

private:
    Ref<NSString> _name;
    Ref<NSString> _matrix;
    std::vector<Ref<SVGPath>> _paths;
    CGAffineTransform _transform = CGAffineTransformIdentity;
};

// The bounding box of a rectangle's corners after a transform (double
// precision; two corners when the transform neither skews nor rotates). A
// null or infinite rectangle comes back as it is.
CGRect KRTransformedRectBounds(CGRect rect, CGAffineTransform t);

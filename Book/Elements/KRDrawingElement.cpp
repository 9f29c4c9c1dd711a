#include "Book/Elements/KRDrawingElement.h"

#include "Book/Elements/KRElementValues.h"

#include "platform/Foundation/NSArray.h"

#include <algorithm>
#include <cmath>
#include <optional>

KR_DEFINE_CLASS(KRDrawingElement, KRPageElement)

using namespace kr::elements;

namespace {

// "x,y" with at least two finite numbers; nothing otherwise.
std::optional<NSPoint> pointString(const id &value) {
    auto text = kr_cast<NSString>(value);
    if (!text) return std::nullopt;
    auto parts = text->componentsSeparatedByString(","_ns);
    if (parts->count() < 2) return std::nullopt;
    double x = kr_cast<NSString>(parts->objectAtIndex(0))->doubleValue();
    double y = kr_cast<NSString>(parts->objectAtIndex(1))->doubleValue();
    if (!std::isfinite(float(x)) || !std::isfinite(float(y))) return std::nullopt;
    return NSPoint{CGFloat(x), CGFloat(y)};
}

std::optional<NSPoint> shapePoint(const Ref<NSDictionary> &shape, const char *key) {
    return pointString(shape->objectForKey(NSString::stringWithUTF8String(key)));
}

bool isType(const Ref<NSDictionary> &shape, const char *type) {
    auto t = kr_cast<NSString>(shape->objectForKey("Type"_ns));
    return t && t->isEqualToString(NSString::stringWithUTF8String(type));
}

void addShape(CGMutablePathRef path, const Ref<NSDictionary> &shape, CGFloat s) {
    if (isType(shape, "Line")) {
        NSPoint a = shapePoint(shape, "StartPoint").value_or(NSPoint{0, 0});
        NSPoint b = shapePoint(shape, "EndPoint").value_or(NSPoint{0, 0});
        CGPathMoveToPoint(path, nullptr, s * a.x, s * a.y);
        CGPathAddLineToPoint(path, nullptr, s * b.x, s * b.y);
        return;
    }
    bool rectangle = isType(shape, "Rectangle");
    if (!rectangle && !isType(shape, "Oval")) return;
    auto centre = shapePoint(shape, "Origin"), size = shapePoint(shape, "Size");
    if (!centre || !size) return;
    CGRect r = CGRectMake(s * (centre->x - size->x / 2), s * (centre->y - size->y / 2), s * size->x, s * size->y);
    if (rectangle)
        CGPathAddRect(path, nullptr, r);
    else
        CGPathAddEllipseInRect(path, nullptr, r);
}

}  // namespace

KRDrawingElement::~KRDrawingElement() { CGPathRelease(mDrawingPath); }

void KRDrawingElement::initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    Ref<NSString> master = stringValue(dict, "Master");
    Ref<NSDictionary> merged = master ? applyMasterElement(master, dict, page) : dict;
    setParent(page);
    takeValuesFromDictionary(merged, page);
}

void KRDrawingElement::takeValuesFromDictionary(const Ref<NSDictionary> &d, KRPageElementPage *page) {
    KRPageElement::takeValuesFromDictionary(d, page);
    mBorderWidth = floatValue(d, "BorderWidth").value_or(1);
    mClosedShape = boolValue(d, "ClosedShape").value_or(false);
    setPaths(listValue(d, "Paths"));
}

void KRDrawingElement::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    if (mBorderWidth != 1) setFloat(d, "BorderWidth", mBorderWidth);
    if (mClosedShape) setBool(d, "ClosedShape", true);
    if (mPaths) d->setObject(mPaths, "Paths"_ns);
    KRPageElement::encodeWithDictionary(d);
}

void KRDrawingElement::initWithElement(const KRPageElement &other) {
    KRPageElement::initWithElement(other);
    auto drawing = dynamic_cast<const KRDrawingElement *>(&other);
    if (!drawing) return;
    mBorderWidth = drawing->mBorderWidth;
    mPaths = drawing->mPaths;
    mClosedShape = drawing->mClosedShape;
}

id KRDrawingElement::copyWithZone(void *) const {
    auto copy = makeRef<KRDrawingElement>();
    copy->initWithElement(*this);
    return copy;
}

void KRDrawingElement::setPaths(const Ref<NSArray> &paths) { mPaths = paths; }

NSRect KRDrawingElement::drawingRect(CGFloat s) const {
    NSSize page = mParent ? mParent->pageSize() : NSZeroSize;
    NSPoint origin{s * mDrawingOffset.x, s * mDrawingOffset.y};
    if (mParent && !mParent->isCalendarProduct() && mParent->pageLaysToRight())
        origin.x = s * mParent->bindingMargin();
    if (mParent && mParent->isCalendarProduct() && mParent->pageLaysAbove()) origin.y = s * mParent->bindingMargin();
    return NSMakeRect(origin.x, origin.y, s * page.width, s * page.height);
}

void KRDrawingElement::adjustToHorizontalScale(CGFloat h, CGFloat v) {
    KRPageElement::adjustToHorizontalScale(h, v);
    if (!mPaths) return;
    auto scaled = NSMutableArray::array();
    for (const id &entry : *mPaths) {
        auto shape = kr_cast<NSDictionary>(entry);
        if (!shape) {
            scaled->addObject(entry);
            continue;
        }
        auto copy = kr_cast<NSMutableDictionary>(shape->mutableCopy());
        for (const char *key : {"StartPoint", "EndPoint", "Origin", "Size"}) {
            auto p = shapePoint(shape, key);
            if (p) copy->setObject(NSString::stringWithFormat("%f,%f", double(h * p->x), double(v * p->y)),
                                   NSString::stringWithUTF8String(key));
        }
        scaled->addObject(copy);
    }
    setPaths(scaled);
}

CGPathRef KRDrawingElement::_updateDrawingPathForScale(CGFloat s) {
    CGPathRelease(mDrawingPath);
    mDrawingPath = CGPathCreateMutable();
    mCurrentPathScale = float(s);
    mPathShapes = mPaths;
    if (mPaths)
        for (const id &entry : *mPaths)
            if (auto shape = kr_cast<NSDictionary>(entry)) addShape(mDrawingPath, shape, s);
    if (mClosedShape && !CGPathIsEmpty(mDrawingPath)) CGPathCloseSubpath(mDrawingPath);
    return mDrawingPath;
}

void KRDrawingElement::_drawPathInContext(CGContextRef c, CGFloat alpha, CGFloat s) {
    if (!mDrawingPath || mCurrentPathScale != float(s) || mPathShapes.get() != mPaths.get()) _updateDrawingPathForScale(s);
    Ref<NSColor> color = borderColor() ? borderColor() : NSColor::blackColor();
    CGContextSetRGBStrokeColor(c, color->redComponent(), color->greenComponent(), color->blueComponent(), alpha);
    CGContextSetLineWidth(c, std::max<CGFloat>(0.25, s * mBorderWidth));
    CGContextAddPath(c, mDrawingPath);
    CGContextStrokePath(c);
}

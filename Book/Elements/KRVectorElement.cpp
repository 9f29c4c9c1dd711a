#include "Book/Elements/KRVectorElement.h"

#include "Book/Elements/KRElementValues.h"

#include "platform/Foundation/NSArray.h"
#include "platform/Foundation/NSValue.h"

#include <cmath>

KR_DEFINE_CLASS(KRVectorElement, KRPageElement)

using namespace kr::elements;

namespace {

struct Word {
    const char *word;
    int code;
};
constexpr Word kCaps[] = {{"butt", 0}, {"round", 1}, {"square", 2}};
constexpr Word kJoins[] = {{"miter", 0}, {"round", 1}, {"bevel", 2}};

template <size_t N>
int codeOf(const Ref<NSString> &word, const Word (&table)[N]) {
    if (!word) return -1;
    for (const Word &w : table)
        if (word->isEqualToString(NSString::stringWithUTF8String(w.word))) return w.code;
    return -1;
}

bool isType(const Ref<NSDictionary> &item, const char *type) {
    auto t = kr_cast<NSString>(item->objectForKey("Type"_ns));
    return t && t->isEqualToString(NSString::stringWithUTF8String(type));
}

std::string nameOf(const Ref<NSDictionary> &item) {
    auto name = stringValue(item, "Name");
    return name ? name->UTF8String() : "";
}

// Union in which a rectangle without area adds nothing.
CGRect addBounds(CGRect all, CGRect r) {
    if (CGRectIsNull(r) || r.size.width == 0 || r.size.height == 0) return all;
    if (all.size.width == 0 || all.size.height == 0) return r;
    return CGRectUnion(all, r);
}

void setDeviceFill(CGContextRef c, const Ref<NSColor> &color) {
    Ref<NSColor> rgb = color->colorUsingColorSpaceName("NSDeviceRGBColorSpace"_ns);
    if (!rgb) rgb = color;
    CGContextSetRGBFillColor(c, rgb->redComponent(), rgb->greenComponent(), rgb->blueComponent(), rgb->alphaComponent());
}

void setDeviceStroke(CGContextRef c, const Ref<NSColor> &color) {
    Ref<NSColor> rgb = color->colorUsingColorSpaceName("NSDeviceRGBColorSpace"_ns);
    if (!rgb) rgb = color;
    CGContextSetRGBStrokeColor(c, rgb->redComponent(), rgb->greenComponent(), rgb->blueComponent(),
                               rgb->alphaComponent());
}

}  // namespace

void KRVectorElement::initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    Ref<NSString> master = stringValue(dict, "Master");
    Ref<NSDictionary> merged = master ? applyMasterElement(master, dict, page) : dict;
    setParent(page);
    _archiveArray = listValue(merged, "Paths");
    takeValuesFromDictionary(merged, page);
}

void KRVectorElement::takeValuesFromDictionary(const Ref<NSDictionary> &d, KRPageElementPage *page) {
    KRPageElement::takeValuesFromDictionary(d, page);
    _paths.clear();
    _subPaths.clear();
    _pathBounds = CGRectZero;
    Ref<NSArray> items = listValue(d, "Paths");
    if (!items) return;
    for (const id &entry : *items)
        if (auto item = kr_cast<NSDictionary>(entry)) readItem(item);
}

void KRVectorElement::readItem(const Ref<NSDictionary> &item) {
    if (isType(item, "SVGPath")) {
        _paths.push_back({svgPathFromDictionary(item), nullptr});
    } else if (isType(item, "SVGSubPath")) {
        std::vector<Ref<SVGPath>> group;
        if (Ref<NSArray> members = listValue(item, "Paths"))
            for (const id &entry : *members)
                if (auto member = kr_cast<NSDictionary>(entry); member && isType(member, "SVGPath"))
                    group.push_back(svgPathFromDictionary(member));
        _subPaths[nameOf(item)] = group;
    } else if (isType(item, "SVGUseSubPath")) {
        auto group = _subPaths.find(nameOf(item));
        std::vector<Ref<SVGPath>> members = group == _subPaths.end() ? std::vector<Ref<SVGPath>>{} : group->second;
        _paths.push_back({nullptr, SVGSubPath::createWithName(stringValue(item, "Name"), stringValue(item, "Matrix"),
                                                              members)});
    }
}

void KRVectorElement::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    if (_archiveArray) d->setObject(_archiveArray, "Paths"_ns);
    KRPageElement::encodeWithDictionary(d);
}

void KRVectorElement::initWithElement(const KRPageElement &other) {
    KRPageElement::initWithElement(other);
    auto vector = dynamic_cast<const KRVectorElement *>(&other);
    if (!vector) return;
    _paths = vector->_paths;
    _subPaths = vector->_subPaths;
    _archiveArray = vector->_archiveArray;
    _pathBounds = CGRectZero;
}

id KRVectorElement::copyWithZone(void *) const {
    auto copy = makeRef<KRVectorElement>();
    copy->initWithElement(*this);
    return copy;
}

Ref<NSColor> KRVectorElement::convertColorStringToColor(const Ref<NSString> &string) {
    if (!string || string->isEqualToString("none"_ns)) return nullptr;
    auto d = NSMutableDictionary::dictionary();
    d->setObject(string, "Color"_ns);
    return colorValue(d, "Color");
}

Ref<SVGPath> KRVectorElement::svgPathFromDictionary(const Ref<NSDictionary> &item) {
    Ref<NSString> data = stringValue(item, "Path");
    Ref<NSString> fill = stringValue(item, "FillColor");
    Ref<NSColor> fillColor = fill ? convertColorStringToColor(fill) : NSColor::blackColor();
    Ref<NSColor> strokeColor = convertColorStringToColor(stringValue(item, "BorderColor"));
    Ref<NSString> rule = stringValue(item, "FillRule");
    bool evenOdd = rule && rule->isEqualToString("evenodd"_ns);
    return SVGPath::createWithSVGPath(data ? data : ""_ns, fillColor, strokeColor,
                                      floatValue(item, "BorderWidth").value_or(1),
                                      codeOf(stringValue(item, "BorderLineCap"), kCaps),
                                      codeOf(stringValue(item, "BorderLineJoin"), kJoins), evenOdd);
}

CGRect KRVectorElement::_calculatePathBounds() {
    CGRect all = CGRectZero;
    for (const Item &item : _paths) {
        if (item.path) {
            all = addBounds(all, CGPathGetBoundingBox(item.path->cgPath()));
            continue;
        }
        for (const auto &member : item.use->paths())
            all = addBounds(all, KRTransformedRectBounds(CGPathGetBoundingBox(member->cgPath()), item.use->transform()));
    }
    return all;
}

CGRect KRVectorElement::pathBounds() {
    if (CGRectEqualToRect(_pathBounds, CGRectZero)) _pathBounds = _calculatePathBounds();
    return _pathBounds;
}

void KRVectorElement::drawCGPath(SVGPath *path, CGContextRef c) {
    CGContextSaveGState(c);
    CGContextBeginPath(c);
    CGContextAddPath(c, path->cgPath());
    if (path->strokeLineCap() != -1) CGContextSetLineCap(c, CGLineCap(path->strokeLineCap()));
    if (path->strokeLineJoin() != -1) CGContextSetLineJoin(c, CGLineJoin(path->strokeLineJoin()));
    CGContextSetLineWidth(c, path->strokeWidth());
    if (path->strokeColor()) setDeviceStroke(c, path->strokeColor());
    if (path->fillColor()) {
        setDeviceFill(c, path->fillColor());
        if (path->strokeColor())
            CGContextDrawPath(c, path->fillEvenOdd() ? kCGPathEOFillStroke : kCGPathFillStroke);
        else
            CGContextDrawPath(c, path->fillEvenOdd() ? kCGPathEOFill : kCGPathFill);
    } else {
        CGContextStrokePath(c);
    }
    CGContextRestoreGState(c);
}

void KRVectorElement::_drawPathInContext(CGContextRef c, CGFloat, CGFloat s) {
    const CGRect b = pathBounds();
    if (b.size.width == 0 || b.size.height == 0) return;
    const NSRect d = drawingRect(1);
    const CGFloat kx = s * d.size.width / b.size.width, ky = s * d.size.height / b.size.height;
    CGContextSaveGState(c);
    CGContextConcatCTM(c, CGAffineTransformMake(kx, 0, 0, -ky, -kx * b.origin.x, ky * (b.origin.y + b.size.height)));
    for (const Item &item : _paths) {
        if (item.path) {
            drawCGPath(item.path.get(), c);
            continue;
        }
        CGContextSaveGState(c);
        CGContextConcatCTM(c, item.use->transform());
        for (const auto &member : item.use->paths()) drawCGPath(member.get(), c);
        CGContextRestoreGState(c);
    }
    CGContextRestoreGState(c);
}

// Resolution-independent art of a theme: SVG paths, each with its own fill
// and stroke, and uses of named groups of paths under a matrix, fitted into
// the element's rectangle (the art's y grows downwards). The stored "Paths"
// array is written back as it was read.
#pragma once

#include "Book/Elements/KRPageElement.h"
#include "Book/Elements/SVGPath.h"

#include <map>
#include <string>
#include <vector>

class KRVectorElement : public KRPageElement {
    KR_DECLARE_CLASS(KRVectorElement, KRPageElement)
public:
    // A drawn item: a path, or a use of a group.
    struct Item {
        Ref<SVGPath> path;
        Ref<SVGSubPath> use;
    };
    using Groups = std::map<std::string, std::vector<Ref<SVGPath>>>;

    KRVectorElement() = default;

    void initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;

    const std::vector<Item> &paths() const { return _paths; }
    void setPaths(const std::vector<Item> &paths) { _paths = paths; }
    const Groups &subPaths() const { return _subPaths; }
    void setSubPaths(const Groups &groups) { _subPaths = groups; }
    Ref<NSArray> archiveArray() const { return _archiveArray; }
    NSPoint drawingOffset() const { return mDrawingOffset; }
    void setDrawingOffset(NSPoint p) { mDrawingOffset = p; }
    // The union of what is drawn (computed once after a read).
    CGRect pathBounds();

    bool isVectorElement() const override { return true; }
    static Ref<SVGPath> svgPathFromDictionary(const Ref<NSDictionary> &item);
    // "r,g,b,a" (0-255, alpha 0-1); "none" is no colour; fewer than four
    // numbers raise kKRElementMalformedException.
    static Ref<NSColor> convertColorStringToColor(const Ref<NSString> &string);
    static void drawCGPath(SVGPath *path, CGContextRef context);
    void _drawPathInContext(CGContextRef context, CGFloat alpha, CGFloat scale);
    void drawOwnPathInContext(CGContextRef context, CGFloat alpha, CGFloat scale) override {
        _drawPathInContext(context, alpha, scale);
    }

private:
    void readItem(const Ref<NSDictionary> &item);
    CGRect _calculatePathBounds();

    std::vector<Item> _paths;
    Groups _subPaths;
    CGRect _pathBounds = CGRectZero;
    Ref<NSArray> _archiveArray;
    NSPoint mDrawingOffset{0, 0};
};

// A page-sized layer of stroked lines, rectangles and ovals given in page
// units, drawn in the element's border colour. It covers the whole page, is
// never hit or moved, and keeps its shapes built at the last scale drawn.
#pragma once

#include "Book/Elements/KRPageElement.h"

class KRDrawingElement : public KRPageElement {
    KR_DECLARE_CLASS(KRDrawingElement, KRPageElement)
public:
    KRDrawingElement() = default;
    ~KRDrawingElement() override;

    void initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void takeValuesFromDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) override;
    void encodeWithDictionary(const Ref<NSMutableDictionary> &dict) const override;
    void initWithElement(const KRPageElement &other) override;
    id copyWithZone(void *zone) const override;

    CGFloat borderWidth() const { return mBorderWidth; }
    void setBorderWidth(CGFloat w) { mBorderWidth = float(w); }
    Ref<NSArray> paths() const { return mPaths; }
    // Shape arrays are replaced, never changed in place.
    void setPaths(const Ref<NSArray> &paths);
    bool isClosedShape() const { return mClosedShape; }
    void setIsClosedShape(bool flag) { mClosedShape = flag; }
    NSPoint drawingOffset() const { return mDrawingOffset; }
    void setDrawingOffset(NSPoint p) { mDrawingOffset = p; }

    bool isDrawingElement() const override { return true; }
    bool containsPoint(NSPoint) const override { return true; }
    bool isLocked() const override { return true; }
    NSRect drawingRect(CGFloat scale) const override;
    void adjustToHorizontalScale(CGFloat h, CGFloat v) override;
    // The shapes built at a scale; owned by the element.
    CGPathRef _updateDrawingPathForScale(CGFloat scale);
    // The shapes as last built (null before the first drawing).
    CGPathRef drawingPath() const { return mDrawingPath; }
    void _drawPathInContext(CGContextRef context, CGFloat alpha, CGFloat scale);
    void drawOwnPathInContext(CGContextRef context, CGFloat alpha, CGFloat scale) override {
        _drawPathInContext(context, alpha, scale);
    }

private:
    float mBorderWidth = 1;
    Ref<NSArray> mPaths;
    bool mClosedShape = false;
    CGMutablePathRef mDrawingPath = nullptr;
    NSPoint mDrawingOffset{0, 0};
    float mCurrentPathScale = 0;
    Ref<NSArray> mPathShapes;  // the shape array the path was built from
};

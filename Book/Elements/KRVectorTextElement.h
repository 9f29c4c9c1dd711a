// A text box shown as the outlines of its glyphs, which cut the element's
// fill and stroke: the text's first baseline starts at the element's
// lower-left corner. Stored like any text box.
#pragma once

#include "Book/Elements/KRTextElement.h"

class KRVectorTextElement : public KRTextElement {
    KR_DECLARE_CLASS(KRVectorTextElement, KRTextElement)
public:
    KRVectorTextElement() = default;
    ~KRVectorTextElement() override;

    id copyWithZone(void *zone) const override;
    void textStyleChanged() override;

    // The outline of the text, one line from (0, 0), built on first use.
    CGPathRef _constructPath();
    CGPathRef textPath() const { return mTextPath; }
    void _drawPathInContext(CGContextRef context, CGFloat alpha, CGFloat scale, int resolution);
    void fillElementContext(CGContextRef context, CGFloat alpha, CGFloat scale, int resolution) override;
    void fillPageContext(CGContextRef context, const id &view, NSPoint point, CGFloat alpha, CGFloat scale,
                         bool drawSelection, int resolution) override;

private:
    void dropOutline();
    CGMutablePathRef mTextPath = nullptr;
};

#include "Book/Elements/KRVectorTextElement.h"

#include "platform/Graphics/KRText.h"

KR_DEFINE_CLASS(KRVectorTextElement, KRTextElement)

namespace {

// Copies the outline element by element after a move to the origin.
void appendElement(void *info, const CGPathElement *e) {
    auto path = static_cast<CGMutablePathRef>(info);
    const CGPoint *p = e->points;
    switch (e->type) {
    case kCGPathElementMoveToPoint: CGPathMoveToPoint(path, nullptr, p[0].x, p[0].y); break;
    case kCGPathElementAddLineToPoint: CGPathAddLineToPoint(path, nullptr, p[0].x, p[0].y); break;
    case kCGPathElementAddQuadCurveToPoint:
        CGPathAddQuadCurveToPoint(path, nullptr, p[0].x, p[0].y, p[1].x, p[1].y);
        break;
    case kCGPathElementAddCurveToPoint:
        CGPathAddCurveToPoint(path, nullptr, p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y);
        break;
    case kCGPathElementCloseSubpath: CGPathCloseSubpath(path); break;
    }
}

}  // namespace

KRVectorTextElement::~KRVectorTextElement() { dropOutline(); }

void KRVectorTextElement::dropOutline() {
    CGPathRelease(mTextPath);
    mTextPath = nullptr;
}

id KRVectorTextElement::copyWithZone(void *) const {
    auto copy = makeRef<KRVectorTextElement>();
    copy->initWithElement(*this);
    return copy;
}

void KRVectorTextElement::textStyleChanged() {
    dropOutline();
    KRTextElement::textStyleChanged();
}

CGPathRef KRVectorTextElement::_constructPath() {
    dropOutline();
    std::vector<KRTextRun> runs;
    if (Ref<NSAttributedString> text = attributedString()) {
        for (NSUInteger at = 0; at < text->length();) {
            NSRange range{at, 0};
            Ref<NSDictionary> attributes = text->attributesAtIndex(at, &range);
            if (range.length == 0) range.length = text->length() - at;
            auto piece = text->string()->substringWithRange(NSMakeRange(at, range.location + range.length - at));
            runs.push_back(KRTextRunForAttributes(piece->UTF8String(), attributes));
            at = range.location + range.length;
        }
    }
    mTextPath = CGPathCreateMutable();
    CGPathMoveToPoint(mTextPath, nullptr, 0, 0);
    if (!runs.empty()) {
        CGMutablePathRef outline = KRCreateTextOutlinePath(runs, 0);
        if (outline) CGPathApply(outline, mTextPath, appendElement);
        CGPathRelease(outline);
    }
    return mTextPath;
}

void KRVectorTextElement::_drawPathInContext(CGContextRef c, CGFloat alpha, CGFloat s, int resolution) {
    if (!mTextPath) _constructPath();
    CGContextSaveGState(c);
    CGContextScaleCTM(c, s, s);
    CGContextAddPath(c, mTextPath);
    CGContextClip(c);
    drawStrokeAndFillInContext(c, {0, 0}, s, alpha, resolution);
    CGContextRestoreGState(c);
}

void KRVectorTextElement::fillElementContext(CGContextRef c, CGFloat alpha, CGFloat s, int resolution) {
    _drawPathInContext(c, alpha, s, resolution);
}

// The page's point is the element's lower-left corner: the outline starts there.
void KRVectorTextElement::fillPageContext(CGContextRef c, const id &, NSPoint p, CGFloat alpha, CGFloat s, bool,
                                          int resolution) {
    CGContextSaveGState(c);
    CGContextTranslateCTM(c, p.x, p.y);
    _drawPathInContext(c, alpha, s, resolution);
    CGContextRestoreGState(c);
}

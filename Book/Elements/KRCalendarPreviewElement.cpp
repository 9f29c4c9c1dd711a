#include "Book/Elements/KRCalendarPreviewElement.h"

#include "Book/Elements/KRCalendarElement.h"

#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

KR_DEFINE_CLASS(KRCalendarPreviewElement, KRCalendarElementCell)

namespace {

// One kind of label of the month page: its font and colour, centred.
struct LabelKind {
    Ref<NSDictionary> attributes;
    CGFloat sampleHeight = 0;
};

LabelKind labelKind(KRTextElementStyle *style, CGFloat fontSize) {
    Ref<NSFont> font = style && style->font() ? KRTextElementStyle::fontForName(style->font()->fontName(), fontSize)
                                              : KRTextElementStyle::fontForName("Lucida Grande"_ns, fontSize);
    Ref<NSColor> color = style && style->color() ? style->color() : NSColor::blackColor();
    auto paragraph = NSMutableParagraphStyle::paragraphStyle();
    paragraph->setAlignment(NSCenterTextAlignment);
    auto attributes = NSMutableDictionary::dictionary();
    if (font) attributes->setObject(font, NSFontAttributeName);
    attributes->setObject(color, NSForegroundColorAttributeName);
    attributes->setObject(paragraph, NSParagraphStyleAttributeName);
    LabelKind kind{attributes, 0};
    kind.sampleHeight = NSAttributedString::attributedStringWithString("Ag"_ns, attributes)->size().height;
    return kind;
}

void drawLabel(const Ref<NSString> &text, const LabelKind &kind, NSRect box) {
    if (text) NSAttributedString::attributedStringWithString(text, kind.attributes)->drawInRect(box);
}

}  // namespace

KRCalendarPreviewElement::~KRCalendarPreviewElement() { releaseCache(); }

void KRCalendarPreviewElement::releaseCache() {
    CGPDFDocumentRelease(mCachedImage);
    mCachedImage = nullptr;
    mCachedData.reset();
}

id KRCalendarPreviewElement::copyWithZone(void *) const {
    auto copy = makeRef<KRCalendarPreviewElement>();
    copy->initWithElement(*this);
    return copy;
}

void KRCalendarPreviewElement::setSize(NSSize s) {
    KRCalendarElementCell::setSize(s);
    mHeaderHeight = float((s.height - cellPaddingTop() - cellPaddingBottom()) * 0.125);
    mCellSize = {(s.width - cellPaddingLeft() - cellPaddingRight()) / 7, mHeaderHeight};
}

void KRCalendarPreviewElement::setDate(PhotoDate date) {
    releaseCache();
    KRCalendarElementCell::setDate(date);
}

void KRCalendarPreviewElement::_updateImageCacheForScale(CGFloat s) {
    mCurrentDrawScale = float(s);
    int32_t year = 0, month = 0, day = 0;
    PhotoDateGetYearMonthDay(date(), &year, &month, &day);
    const CGFloat fontSize = s * 7.0f;
    auto cal = kr_cast<KRCalendarElement>(sourceElement());
    const LabelKind title = labelKind(cal ? cal->titleTextStyle() : nullptr, fontSize);
    const LabelKind weekday = labelKind(cal ? cal->dayOfWeekTextStyle() : nullptr, fontSize);
    const LabelKind dayKind = labelKind(cal ? cal->dayTextStyle() : nullptr, fontSize);
    const NSRect D = drawingRect(s);
    if (!(D.size.width > 0 && D.size.height > 0) || !std::isfinite(D.size.width) || !std::isfinite(D.size.height))
        return;
    const CGFloat pl = s * cellPaddingLeft(), pr = s * cellPaddingRight(), pt = s * cellPaddingTop();
    const CGFloat hh = s * mHeaderHeight, cw = s * mCellSize.width, ch = std::floor(s * mCellSize.height);
    const CGFloat dy = std::ceil(std::min<CGFloat>(0, (ch - dayKind.sampleHeight) / 2));
    const CGFloat dx = -std::ceil(std::ceil(cw) / 2);
    auto grown = [&](NSRect r) { return NSInsetRect(r, dx, dy); };
    const CGFloat titleBottom = D.size.height - pt - hh;
    const bool monday = mParent && mParent->startsWeekOnMonday();

    auto data = makeRef<NSMutableData>();
    const CGRect box = CGRectMake(0, 0, D.size.width, D.size.height);
    CGContextRef pdf = KRPDFContextCreateWithData(data.get(), &box, nullptr);
    if (!pdf) return;
    CGPDFContextBeginPage(pdf, &box);
    NSGraphicsContext::saveGraphicsState();
    NSGraphicsContext::setCurrentContext(NSGraphicsContext::graphicsContextWithGraphicsPort(pdf, false));
    const Ref<NSDictionary> info = CalendarInfoSharedDictionary();
    drawLabel(CalendarInfoMonthYearString(month, year, info), title,
              NSMakeRect(pl, titleBottom, D.size.width - pl - pr, title.sampleHeight));
    for (int i = 0; i < 7; ++i)
        drawLabel(CalendarInfoAbbreviatedWeekdayName(monday ? (i + 1) % 7 : i, info), weekday,
                  grown(NSMakeRect(pl + std::floor(i * cw), titleBottom - ch, cw, ch)));
    int wd = PhotoDateDayOfWeek(PhotoDateFromYearMonthDay(year, month, 1));
    if (monday) wd = wd == 0 ? 6 : wd - 1;
    const int length = DaysInMonth(year, month);
    for (int i = 0, r = 0, n = 0; i < 42; ++i) {
        const int column = i % 7;
        if (column == 0) ++r;
        if (i < wd || n >= length) continue;
        ++n;
        drawLabel(NSString::stringWithFormat("%i", n), dayKind,
                  grown(NSMakeRect(pl + std::floor(column * cw), titleBottom - std::floor((r + 1) * ch), cw, ch)));
    }
    NSGraphicsContext::restoreGraphicsState();
    CGPDFContextEndPage(pdf);
    CGPDFContextClose(pdf);
    CGContextRelease(pdf);
    CGDataProviderRef provider = KRDataProviderCreateWithCopyOfData(data->bytes(), data->length());
    CGPDFDocumentRef document = provider ? CGPDFDocumentCreateWithProvider(provider) : nullptr;
    CGDataProviderRelease(provider);
    releaseCache();
    mCachedImage = document;
    mCachedData = data;
}

void KRCalendarPreviewElement::fillPageContext(CGContextRef c, const id &view, NSPoint p, CGFloat alpha, CGFloat s,
                                               bool drawSelection, int resolution) {
    // Production raster pages and slideshow frames show no previews at all.
    if (resolution == 2 || resolution == 4) return;
    if (!mCachedImage) _updateImageCacheForScale(1);
    if (CGPDFPageRef page = mCachedImage ? CGPDFDocumentGetPage(mCachedImage, 1) : nullptr) {
        const NSRect D = drawingRect(s);
        const CGRect from = CGPDFPageGetBoxRect(page, kCGPDFMediaBox);
        if (from.size.width > 0 && from.size.height > 0) {
            CGContextSaveGState(c);
            CGContextTranslateCTM(c, p.x, p.y);
            CGContextScaleCTM(c, D.size.width / from.size.width, D.size.height / from.size.height);
            CGContextDrawPDFPage(c, page);
            CGContextRestoreGState(c);
        }
    }
    KRCalendarElementCell::fillPageContext(c, view, p, alpha, s, drawSelection, resolution);
}

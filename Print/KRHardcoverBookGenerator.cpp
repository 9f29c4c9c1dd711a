#include "Print/KRHardcoverBookGenerator.h"

#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Elements/KRTextElementView.h"
#include "Book/Theme/KRTemplate.h"
#include "platform/AppKit/NSTextView.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"

#include <unistd.h>

#include <algorithm>

KR_DEFINE_CLASS(KRHardcoverBookGenerator, KRBookGenerator)
KR_DEFINE_CLASS(KRJumboHardcoverBookGenerator, KRHardcoverBookGenerator)

namespace {

constexpr double kWrap = 27;     // the wrap margin
constexpr double kFold = 8.505;  // 3 mm

constexpr KRHardcoverConstants kHardcover = {
    {792, 612}, 812.124, 632.16, {839.124, 686.16}, 837, {1674, 684}, -2.124, 24.876, 592.16, 342, true,
    342,        2325.258000228882, 2.16, -24.83999991416931, -132.84, 316.08};
constexpr KRHardcoverConstants kJumbo = {
    {909, 702}, 928.764, 722.124, {955.764, 776.124}, 954, {1908, 774}, -1.764, 25.236, 682.124, 387, false,
    404,        2682.538000228882, 2.124, -24.875999927520752, -132.876, 361.062};

bool guidesEnabled() { return NSUserDefaults::standardUserDefaults()->boolForKey("PrintingGuidesEnabled"_ns); }

CGRect scaled(CGRect r, float s) { return {{r.origin.x * s, r.origin.y * s}, {r.size.width * s, r.size.height * s}}; }

// k of a cover page: 1 when it is designed at the full cover size.
float coverScaleOf(KRPage *page, float kc) { return page && page->sizedForCover() ? 1.0f : kc; }

}  // namespace

const KRHardcoverConstants &KRHardcoverBookGenerator::constants() const { return kHardcover; }
const KRHardcoverConstants &KRJumboHardcoverBookGenerator::constants() const { return kJumbo; }

// ---------------------------------------------------------------- sizes

float KRHardcoverBookGenerator::spineWidth() {
    float leaves = float(mBook->perceivedPageCount());
    if (mBook->isDoubleSided()) leaves /= 2;
    const float mmPoints = 2.835f;
    const double mm = leaves > 44 ? 13.5 : leaves > 32 ? 11.5 : 9.5;
    return float(mm * double(mmPoints));
}

NSSize KRHardcoverBookGenerator::targetSizeForPage(KRPage *, bool withBleed, bool) {
    const float b = withBleed ? documentBleedAllowance() : 0.f;
    const NSSize sheet = constants().pageSheet;
    return {float(sheet.width) + 2 * b, float(sheet.height) + 2 * b};
}

NSSize KRHardcoverBookGenerator::documentCoverSheetSize(bool withBleed) {
    const float b = withBleed ? documentBleedAllowance() : 0.f;
    const float width = float(constants().jacketBase + double(spineWidth()));
    return {width + 2 * b, float(constants().boardHeight) + 2 * b};
}

NSSize KRHardcoverBookGenerator::documentPhotowrapSheetSize(bool withBleed) {
    const float b = withBleed ? documentBleedAllowance() : 0.f;
    const NSSize base = constants().photowrapBase;
    return {float(base.width) + spineWidth() + 2 * b, float(base.height) + 2 * b};
}

KRHardcoverBookGenerator::JacketEdges KRHardcoverBookGenerator::jacketEdges(bool fp) {
    const double b = bleedFor(fp), spine = spineWidth(), board = constants().boardWidth;
    JacketEdges e;
    e.x1 = float(b + constants().flap + kFold);
    e.x2 = float(double(e.x1) + board + spine);
    e.x3 = float(double(e.x2) + board + kFold);
    return e;
}

// ---------------------------------------------------------------- sheets

void KRHardcoverBookGenerator::addCoverSheetToContext(CGContextRef context, float dpi, bool fp) {
    _addDustJacketToContext(context, dpi, fp);
    _addPhotowrapToContext(context, dpi, fp);
}

void KRHardcoverBookGenerator::addSheetWithIndex(int index, CGContextRef context, float dpi, bool fp) {
    if (index < 0 || NSUInteger(index) >= mBook->pageCount()) return;
    KRPage *page = mBook->pages()[size_t(index)].get();
    if (page->isCoverPage() || page->isFlapPage() || page->isBackCoverPage()) return;
    addSheetWithPage(page, context, dpi, fp);
}

Ref<KRPage> KRHardcoverBookGenerator::sheetBackgroundPage(
    NSSize sheet, const std::function<void(KRPageElement *, NSSize)> &placeElement) {
    auto page = makeRef<KRPage>();
    page->setPageSize(sheet);
    KRPage *front = mBook->firstPage();
    if (!front) return page;
    Ref<NSString> design = front->backgroundPageDesign();
    KRTemplate *theme = mBook->bookTemplate();
    KRBook *prototype = theme ? theme->prototype() : nullptr;
    Ref<KRPage> source = design && prototype ? prototype->pageWithPageDesign(design) : nullptr;
    copyBackground(source ? source.get() : front, page.get(), true);
    if (!source) return page;
    for (const auto &element : source->elements()) {
        auto copy = kr_cast<KRPageElement>(element->copyWithZone(nullptr));
        if (!copy) continue;
        copy->setParent(page.get());
        placeElement(copy.get(), sheet);
        page->addElement(copy, false);
    }
    return page;
}

void KRHardcoverBookGenerator::writeCoverBitmap(const Ref<NSString> &path, float dpi, bool fp, NSSize sheet,
                                                KRPage *background, const std::vector<CoverPlacement> &placements) {
    const float b = bleedFor(fp), r = dpi / 72.0f, s = drawingScale(dpi);
    KRPageBitmap bitmap(dpi, sheet, colorProfileForBook(mBook.get()));
    CGContextRef bits = bitmap.context();
    if (!bits) return;
    CGContextSaveGState(bits);
    mBook->addPage(background);
    background->fillPageContext(bits, {{0, 0}, {r * float(sheet.width), r * float(sheet.height)}}, nullptr, b, 1, s,
                                false, 2);
    mBook->removePage(background);
    for (const CoverPlacement &p : placements) {
        if (!p.page) continue;
        CGContextSaveGState(bits);
        CGContextTranslateCTM(bits, p.tx, p.ty);
        if (p.clipped) CGContextClipToRect(bits, p.clip);
        p.page->setBackgroundDrawingDisabled(true);
        p.page->fillPageContext(bits, {{0, 0}, p.fill}, nullptr, b, 1, p.scale, false, 2);
        p.page->setBackgroundDrawingDisabled(false);
        CGContextRestoreGState(bits);
    }
    CGContextRestoreGState(bits);
    writeBitmap(bits, kKRFormatJPEG, path);
}

void KRHardcoverBookGenerator::runCoverSheet(CGContextRef context, float dpi, bool fp, NSSize sheet,
                                             const std::function<void(KRPageElement *, NSSize)> &placeBackground,
                                             const std::vector<CoverPlacement> &placements,
                                             const std::vector<TextPlacement> &texts, double spineX,
                                             double spineCentre, const std::function<void(CGContextRef)> &addGuides) {
    const bool guides = guidesEnabled();
    const CGRect box = {{0, 0}, sheet};
    Ref<KRPage> background = sheetBackgroundPage(sheet, placeBackground);
    Ref<NSString> imagePath = pageImagePath(0);
    writeCoverBitmap(imagePath, dpi, fp, sheet, background.get(), placements);
    CGImageRef image = takePageImage(imagePath);

    CGPDFContextBeginPage(context, &box);
    if (image) CGContextDrawImage(context, box, image);
    CGContextSaveGState(context);
    CGContextClipToRect(context, box);
    for (const TextPlacement &t : texts)
        if (t.page) mBook->overlayTextInContext(context, mBook->indexOfPage(t.page), t.point, 2, fp, t.scale);
    CGContextRestoreGState(context);
    overlaySpineTitle(context, spineX, spineCentre, fp);
    if (guides) {
        CGContextBeginPath(context);
        addGuides(context);
        CGContextSetRGBStrokeColor(context, 1, 0, 0, 1);
        CGContextStrokePath(context);
    }
    CGPDFContextEndPage(context);
    if (image) CGImageRelease(image);
    background->unloadCachedObjects();
    for (const CoverPlacement &p : placements)
        if (p.page) p.page->unloadCachedObjects();
}

// ---------------------------------------------------------------- photowrap

KRHardcoverBookGenerator::SheetLayout KRHardcoverBookGenerator::sheetLayout(float dpi, bool fp, NSSize sheet) {
    SheetLayout l;
    l.b = bleedFor(fp);
    l.s = drawingScale(dpi);
    l.kc = coverFactor();
    l.spine = spineWidth();
    l.textScale = documentScale();
    l.W = float(sheet.width);
    l.H = float(sheet.height);
    l.pixelHeight = CGFloat(KRPageBitmap::pixelsFor(dpi, sheet.height));
    return l;
}

KRHardcoverBookGenerator::CoverPlacement KRHardcoverBookGenerator::photowrapPlacement(KRPage *page, bool isBack,
                                                                                     const SheetLayout &l,
                                                                                     float X) const {
    const KRHardcoverConstants &c = constants();
    const float k = coverScaleOf(page, l.kc), b = l.b, s = l.s;
    CoverPlacement p{page, 0, 0, true, {}, {}, k * s};
    if (!page) return p;
    const float designW = float(c.coverDesign.width), designH = float(c.coverDesign.height);
    if (page->sizedForCover()) {
        p.tx = (isBack ? float(c.sizedBackOffset) : X - b) * s;
        p.clip = scaled({{isBack ? 0 : b, 0}, {designW + (isBack ? 0 : b), designH + 2 * b}}, s);
        p.fill = {designW * s, designH * s};
        return p;
    }
    const NSSize size = page->pageSize();
    p.tx = (isBack ? b + float(c.unsizedBackOffset) - b * k : X - b * k) * s;
    p.ty = (b + float(kWrap) - b * k) * s;
    p.clip = scaled({{b * k + (isBack ? float(kWrap) : 0), b * k + float(kWrap)},
                     {float(c.boardWidth), float(c.boardHeight)}},
                    s);
    p.fill = {k * float(size.width) * s, k * float(size.height) * s};
    return p;
}

KRHardcoverBookGenerator::TextPlacement KRHardcoverBookGenerator::photowrapText(KRPage *page, bool isBack,
                                                                               const SheetLayout &l,
                                                                               float X) const {
    const KRHardcoverConstants &c = constants();
    const bool sized = page && page->sizedForCover();
    const float x = isBack ? l.b + float(sized ? c.sizedBackOffset : c.unsizedBackOffset) : X;
    return {page, {x, sized ? l.b : 2 * l.b + float(kWrap)}, coverScaleOf(page, l.kc) * l.textScale};
}

void KRHardcoverBookGenerator::_addPhotowrapToContext(CGContextRef context, float dpi, bool fp) {
    const NSSize sheet = documentPhotowrapSheetSize(fp);
    const SheetLayout l = sheetLayout(dpi, fp, sheet);
    const float X = float(double(l.b) + constants().panel + double(l.spine));
    KRPage *back = mBook->lastPage(), *front = mBook->firstPage();
    auto placeElement = [&](KRPageElement *e, NSSize size) {
        if (e->shouldResizeToBackground()) {
            e->moveX(0, 0);
            e->setSize(size);
        } else {
            e->moveX(X - l.b, -1);
        }
    };
    auto addGuides = [&](CGContextRef g) {
        for (float x : {X, X - l.spine}) {
            CGContextMoveToPoint(g, x, 0);
            CGContextAddLineToPoint(g, x, l.H);
        }
        const CGRect media = {{0, 0}, {l.W, l.H}};
        for (double d : {double(l.b) + kWrap, double(l.b) + kWrap - kFold, double(l.b) + kWrap - 2 * kFold})
            KRAddPanelGuideLines(g, CGRectInset(media, d, d), media);
    };
    runCoverSheet(context, dpi, fp, sheet, placeElement,
                  {photowrapPlacement(back, true, l, X), photowrapPlacement(front, false, l, X)},
                  {photowrapText(back, true, l, X), photowrapText(front, false, l, X)}, double(X) - l.spine,
                  constants().photowrapSpineCentre, addGuides);
}

// ---------------------------------------------------------------- dust jacket

KRHardcoverBookGenerator::CoverPlacement KRHardcoverBookGenerator::jacketFlapPlacement(KRPage *flap, bool isBack,
                                                                                      const SheetLayout &l,
                                                                                      const JacketEdges &e) const {
    const NSSize size = flap ? flap->pageSize() : NSSize{0, 0};
    // The back flap is clipped at the back cover's left edge; the front flap is not clipped.
    CoverPlacement p{flap, isBack ? 0 : (e.x3 - l.b) * l.s, 0, isBack, {}, {}, l.s};
    p.clip = scaled({{0, 0}, {e.x1, size.height}}, l.s);
    p.fill = {size.width * l.s, size.height * l.s};
    return p;
}

KRHardcoverBookGenerator::CoverPlacement KRHardcoverBookGenerator::jacketCoverPlacement(KRPage *page, bool isBack,
                                                                                       const SheetLayout &l,
                                                                                       const JacketEdges &e) const {
    const KRHardcoverConstants &c = constants();
    const float left = isBack ? e.x1 : e.x2, b = l.b, s = l.s;
    const float width = isBack ? e.x2 - l.spine - e.x1 : float(double(e.x3) - e.x2 - kFold);
    const float k = coverScaleOf(page, l.kc);
    CoverPlacement p{page, 0, 0, true, {}, {}, k * s};
    if (!page) return p;
    if (page->sizedForCover()) {
        const float designW = float(c.coverDesign.width), designH = float(c.coverDesign.height);
        p.tx = (isBack ? left - float(kWrap) - b : left - b) * s;
        p.ty = float(c.coverDesignDrop) * s;
        p.clip = scaled({{isBack ? float(kWrap) + b : b, 0}, {width, designH + 2 * b}}, s);
        p.fill = {designW * s, designH * s};
        return p;
    }
    // Clipped to the bitmap's height in pixels.
    const NSSize size = page->pageSize();
    p.tx = (left - b * k) * s;
    p.ty = (b + float(c.coverRaise) - b * k) * s;
    p.clip = {{b * k * s, isBack ? 0 : -b * s}, {width * s, l.pixelHeight}};
    p.fill = {k * float(size.width) * s, k * float(size.height) * s};
    return p;
}

KRHardcoverBookGenerator::TextPlacement KRHardcoverBookGenerator::jacketText(KRPage *page, bool isFlap, float x,
                                                                            const SheetLayout &l) const {
    const bool sized = page && page->sizedForCover();
    if (!isFlap) return {page, {x, sized ? l.b - float(kWrap) : 2 * l.b}, coverScaleOf(page, l.kc) * l.textScale};
    const NSPoint t = page ? page->elementFlapTranslation() : NSPoint{0, 0};
    return {page, {x + t.x, l.b + (sized ? 0 : l.b) + t.y}, l.textScale};
}

void KRHardcoverBookGenerator::_addDustJacketToContext(CGContextRef context, float dpi, bool fp) {
    const NSSize sheet = documentCoverSheetSize(fp);
    const SheetLayout l = sheetLayout(dpi, fp, sheet);
    const JacketEdges e = jacketEdges(fp);
    const NSInteger count = NSInteger(mBook->pageCount());
    KRPage *backFlap = mBook->pageAtIndex(count - 2), *back = mBook->lastPage();
    KRPage *front = mBook->firstPage(), *frontFlap = mBook->pageAtIndex(1);
    const float phaseY = float(constants().phaseFactorY);
    auto placeElement = [&](KRPageElement *el, NSSize size) {
        if (el->shouldResizeToBackground()) {
            el->moveX(0, 0);
            el->setSize(size);
            el->setFillTexturePhaseOffset({e.x1 - float(kWrap) * l.kc, phaseY * l.kc});
        } else {
            el->moveX(e.x2 - l.b, l.b);
        }
    };
    auto addGuides = [&](CGContextRef g) {
        CGContextAddRect(g, {{l.b, l.b}, {l.W - 2 * l.b, l.H - 2 * l.b}});
        for (double x : {double(e.x1) - kFold, double(e.x1), double(e.x2) - l.spine, double(e.x2),
                         double(e.x3) - kFold, double(e.x3)}) {
            CGContextMoveToPoint(g, x, l.b);
            CGContextAddLineToPoint(g, x, l.H - l.b);
        }
    };
    runCoverSheet(context, dpi, fp, sheet, placeElement,
                  {jacketFlapPlacement(backFlap, true, l, e), jacketCoverPlacement(back, true, l, e),
                   jacketCoverPlacement(front, false, l, e), jacketFlapPlacement(frontFlap, false, l, e)},
                  {jacketText(backFlap, true, l.b, l), jacketText(back, false, e.x1, l),
                   jacketText(front, false, e.x2, l), jacketText(frontFlap, true, e.x3, l)},
                  double(e.x2) - l.spine, constants().jacketSpineCentre, addGuides);
}

// ---------------------------------------------------------------- spine title

Ref<NSMutableAttributedString> KRSpineTitleText(const Ref<NSAttributedString> &title) {
    auto text = kr_cast<NSMutableAttributedString>(title->mutableCopyWithZone(nullptr));
    for (unichar c : {unichar('\n'), unichar('\r'), unichar('\t')})
        for (NSUInteger i = 0; i < text->length(); ++i)
            if (text->string()->characterAtIndex(i) == c) text->replaceCharactersInRange({i, 1}, " "_ns);
    for (NSUInteger i = 0; i + 1 < text->length(); ++i) {
        Ref<NSString> s = text->string();
        if (s->characterAtIndex(i) == ' ' && s->characterAtIndex(i + 1) == ' ')
            text->replaceCharactersInRange({i, 2}, " "_ns);
    }
    return text;
}

void KRHardcoverBookGenerator::overlaySpineTitle(CGContextRef context, double spineX, double centre, bool fp) {
    KRPage *front = mBook->firstPage();
    if (!front) return;
    Ref<KRTextElement> title;
    for (const auto &element : front->textElements(true))
        if (auto text = kr_cast<KRTextElement>(element); text && text->isBookTitle() && !text->requiresUserEdit())
            title = text;
    // No title, or one without text: the spine stays empty.
    Ref<NSAttributedString> source = title ? title->attributedString() : nullptr;
    if (!source || source->length() == 0) return;
    const float spine = spineWidth(), avail = spine - 8, length = float(constants().spineTitleLength);
    auto element = makeRef<KRTextElement>();
    element->initWithElement(*title);
    Ref<NSMutableAttributedString> text = KRSpineTitleText(source);
    const NSRange all = {0, text->length()};
    auto paragraph = kr_cast<NSMutableParagraphStyle>(NSParagraphStyle::defaultParagraphStyle()->mutableCopyWithZone(nullptr));
    paragraph->setAlignment(NSRightTextAlignment);
    text->removeAttribute(NSParagraphStyleAttributeName, all);
    text->addAttribute(NSParagraphStyleAttributeName, paragraph, all);
    KRTemplate *theme = mBook->bookTemplate();
    if (Ref<NSColor> color = theme ? theme->spineTextColor() : nullptr) {
        text->removeAttribute(NSForegroundColorAttributeName, all);
        text->addAttribute(NSForegroundColorAttributeName, color, all);
    }
    element->setAttributedString(text);
    element->setRawTextType("Text"_ns);
    const NSSize size = element->size();
    element->setSize({length * float(size.height) / avail, size.height});
    KRTextElementView *editor = element->textEditor();
    NSLayoutManager *layout = editor ? editor->layoutManager() : nullptr;
    if (!layout) return;
    const NSRect u = layout->lineFragmentUsedRectForGlyphAtIndex(0, nullptr);
    // A first line that lays out empty has no length to scale: the spine stays empty.
    if (!(u.size.width > 0 && u.size.height > 0) || !(avail > 0)) return;
    element->setSize(u.size);
    const float scale = std::min(avail / float(u.size.height), length / float(u.size.width));
    // The title is laid out on a page of its own as one unturned line and
    // turned a quarter clockwise as it is drawn, so that it reads from the
    // top of the spine down: text views draw unturned, so the turn is the
    // drawing's. The line is the bottom strip of the page's text view.
    auto spinePage = makeRef<KRPage>();
    Ref<KRBook> spineBook = KRBook::init();
    spinePage->setPageSize(u.size);
    spineBook->setBookSize(u.size);
    spinePage->setParent(spineBook.get());
    spineBook->addPage(spinePage);
    element->setLocation({0, 0});
    element->setParent(spinePage.get());
    spinePage->addElement(element, false);
    spineBook->beginPDFTextGenerationForResolution(2);
    const double left = spineX + 4, bottom = centre - double(scale) * double(u.size.width) / 2;
    CGContextSaveGState(context);
    CGContextTranslateCTM(context, CGFloat(left), CGFloat(bottom + double(scale) * double(u.size.width)));
    CGContextRotateCTM(context, -M_PI / 2);
    spineBook->overlayTextInContext(context, 0, {0, 0}, 2, fp, scale);
    CGContextRestoreGState(context);
    spineBook->finishPDFTextGeneration();
}

// ---------------------------------------------------------------- text styles

void KRHardcoverBookGenerator::_textStyleChanged(NSNotification *notification) {
    auto changed = notification ? kr_cast<KRTextElementStyle>(notification->object()) : nullptr;
    if (!changed) return;
    static const char *const kCaptions[] = {"Caption Above", "Caption Below", "Caption Left", "Caption Right"};
    for (const auto &element : mBook->allTextElements(true)) {
        auto text = kr_cast<KRTextElement>(element);
        KRTextElementStyle *style = text ? text->textStyle() : nullptr;
        if (!style || !style->isEqual(id(changed))) continue;
        Ref<NSString> kind = text->rawTextType();
        const bool caption = kind && std::any_of(std::begin(kCaptions), std::end(kCaptions), [&](const char *c) {
                                 return kind->isEqualToString(NSString::stringWithUTF8String(c));
                             });
        if (caption) {
            auto copy = kr_cast<KRTextElementStyle>(changed->copyWithZone(nullptr));
            copy->setAlignment(style->alignment());
            copy->setVerticalAlignment(style->verticalAlignment());
            text->setTextStyle(copy.get());
        }
        text->textStyleChanged();
    }
}

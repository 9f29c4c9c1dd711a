#include "Book/Editor/Views/KRMultiPageTextView.h"

#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementStyle.h"
#include "Book/Elements/KRTextElementView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

KR_DEFINE_CLASS(KRMultiPageTextView, KRPageView)

namespace {

// Where a text box puts its text between top and bottom: its own word
// ("Top", "Middle", "Bottom"; any other 0), else its style's 0, 1 or 2 (any
// other 0); -1 without either.
int verticalPlacement(KRTextElement *element) {
    Ref<NSString> local = element->localVertTextAlignment();
    if (local && local->length() > 0) {
        static const char *const kWords[] = {"Top", "Middle", "Bottom"};
        const std::string word = local->UTF8String();
        for (int i = 0; i < 3; ++i)
            if (word == kWords[i]) return i;
        return 0;
    }
    KRTextElementStyle *style = element->textStyle();
    if (!style) return -1;
    const uint32_t code = style->verticalAlignment();
    return code <= 2 ? int(code) : 0;
}

// Transparent text and text still waiting for the user's own leave nothing to print.
bool printsNothing(KRTextElement *element) {
    Ref<NSColor> colour = element->localTextColor();
    return (colour && colour->alphaComponent() == 0) || element->requiresUserEdit();
}

// The turn of a box that draws turned, in degrees; 0 for none (or a whole
// number of turns, or none that can be drawn).
CGFloat drawnTurn(KRTextElement *element) {
    const CGFloat degrees = element->rotation();
    return std::isfinite(degrees) && std::fmod(degrees, CGFloat(360)) != 0 ? degrees : 0;
}

}  // namespace

KRMultiPageTextView::~KRMultiPageTextView() { removeEditors(); }

bool KRMultiPageTextView::knowsPageRange(NSRange *range) {
    KRBook *book = page() ? page()->parent() : nullptr;
    if (range) *range = NSRange{1, book ? book->pageCount() : 0};
    return true;
}

NSRect KRMultiPageTextView::rectForPage(NSInteger n) {
    for (const Ref<NSView> &sub : std::vector<Ref<NSView>>(subviewList())) sub->removeFromSuperview();
    mTurnedTexts.clear();
    KRBook *book = page() ? page()->parent() : nullptr;
    KRPage *shown = book ? book->pageAtIndex(n - 1) : nullptr;
    if (shown) {
        Ref<KRPage> keep(shown);
        setPage(shown);
        layOutText(shown);
    }
    const NSRect f = frame();
    return {{0, 0}, f.size};
}

void KRMultiPageTextView::layOutText(KRPage *shown) {
    for (const Ref<KRPageElement> &element : shown->textElements(true))
        if (auto *text = dynamic_cast<KRTextElement *>(element.get())) addTextView(text);
    for (const Ref<KRPageElement> &number : shown->pageNumberElements()) {
        Ref<KRPageElement> copy = number->copyElement();
        auto *text = dynamic_cast<KRTextElement *>(copy.get());
        if (!text) continue;
        if (shown->pageLaysToLeft()) {
            text->setShouldFlipX(true);
        } else {
            const NSPoint at = text->location();
            text->setLocation(NSMakePoint(at.x - shown->bindingMargin(), at.y));
        }
        addTextView(text);
    }
}

void KRMultiPageTextView::addTextView(KRTextElement *element) {
    if (printsNothing(element)) return;
    auto view = makeRef<KRTextElementView>(element->drawingRect(1.0));
    view->setDrawsBackground(false);
    view->setVerticallyResizable(false);
    Ref<NSAttributedString> text = element->attributedString();
    if (text && text->length() > 0) view->replaceCharactersInRange(NSMakeRange(0, 0), text);
    if (const int placement = verticalPlacement(element); placement >= 0) view->setVAlignment(placement);
    if (const CGFloat degrees = drawnTurn(element); degrees != 0) mTurnedTexts.push_back({view, degrees});
    else addSubview(view);
}

void KRMultiPageTextView::drawRect(NSRect) {
    Ref<NSGraphicsContext> current = NSGraphicsContext::currentContext();
    CGContextRef context = current ? current->graphicsPort() : nullptr;
    if (!context) return;
    for (const TurnedText &text : mTurnedTexts) {
        const NSRect f = text.view->frame();
        CGContextSaveGState(context);
        CGContextTranslateCTM(context, NSMidX(f), NSMidY(f));
        CGContextRotateCTM(context, text.degrees * CGFloat(M_PI) / 180);
        NSView *view = text.view.get();
        KRDrawViewIntoPage(view, view->bounds(), context, {-f.size.width / 2, -f.size.height / 2});
        CGContextRestoreGState(context);
    }
}

Ref<NSData> KRMultiPageTextView::pdfDataForPage(NSInteger n) { return dataWithPDFInsideRect(rectForPage(n)); }

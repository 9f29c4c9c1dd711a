#include "Book/Elements/KRContactSheetElementCell.h"

#include "Book/Elements/KRElementValues.h"

#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>
#include <map>

KR_DEFINE_CLASS(KRContactSheetElementCell, KRPageElement)

using namespace kr::elements;

namespace {

// Stored words of the photo positions; the top position is not written.
constexpr const char *kPositionWords[] = {"Left", "Right", nullptr, "Bottom"};

std::map<int, CGFloat> &columnSizes() {
    static std::map<int, CGFloat> sizes;
    return sizes;
}

Ref<NSDictionary> encoded(const KRPageElement &element) {
    auto d = NSMutableDictionary::dictionary();
    element.encodeWithDictionary(d);
    return d;
}

}  // namespace

// ---- Coding ------------------------------------------------------------------------------

void KRContactSheetElementCell::initWithDictionary(const Ref<NSDictionary> &dict, KRPageElementPage *page) {
    KRPageElement::initWithDictionary(dict, page);
    takeValuesFromDictionary(dict, page);
}

void KRContactSheetElementCell::takeValuesFromDictionary(const Ref<NSDictionary> &d, KRPageElementPage *page) {
    KRPageElement::takeValuesFromDictionary(d, page);
    Ref<NSString> theme = page ? page->templateThemeName() : nullptr;
    mImageElement.reset();
    if (Ref<NSDictionary> image = tableValue(d, "ImageElement"))
        mImageElement = loadElementFromDict(image, page, theme, "Contact Sheet Cell -- Image Element"_ns);
    mTextElement.reset();
    if (Ref<NSDictionary> text = tableValue(d, "TextElement"))
        mTextElement = kr_cast<KRTextElement>(
            loadElementFromDict(text, page, theme, "Contact Sheet Cell -- Text Element"_ns));
    const float p = floatValue(d, "ImagePercentage").value_or(0.8f);
    mImagePercentage = std::isfinite(p) ? p : 0.8f;
    mImagePosition = kTop;
    if (Ref<NSString> word = stringValue(d, "ImagePosition"))
        for (int i = 0; i < 4; ++i)
            if (kPositionWords[i] && word->isEqualToString(NSString::stringWithUTF8String(kPositionWords[i])))
                mImagePosition = i;
    adopt();
}

void KRContactSheetElementCell::adopt() {
    if (mImageElement) mImageElement->setEnclosingElement(this);
    if (mTextElement) {
        mTextElement->setEnclosingElement(this);
        mTextElement->setSourceElement(mImageElement.get());
    }
}

void KRContactSheetElementCell::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    if (mImageElement) d->setObject(encoded(*mImageElement), "ImageElement"_ns);
    if (mTextElement) d->setObject(encoded(*mTextElement), "TextElement"_ns);
    setFloat(d, "ImagePercentage", mImagePercentage);
    if (mImagePosition >= 0 && mImagePosition < 4 && kPositionWords[mImagePosition])
        setString(d, "ImagePosition", NSString::stringWithUTF8String(kPositionWords[mImagePosition]));
    KRPageElement::encodeWithDictionary(d);
}

void KRContactSheetElementCell::initWithElement(const KRPageElement &other) {
    KRPageElement::initWithElement(other);
    auto cell = dynamic_cast<const KRContactSheetElementCell *>(&other);
    if (!cell) return;
    mImageElement = cell->mImageElement ? cell->mImageElement->copyElement() : nullptr;
    mTextElement = cell->mTextElement ? kr_cast<KRTextElement>(cell->mTextElement->copyElement()) : nullptr;
    mImagePercentage = cell->mImagePercentage;
    mImagePosition = cell->mImagePosition;
    adopt();
}

id KRContactSheetElementCell::copyWithZone(void *) const {
    auto copy = makeRef<KRContactSheetElementCell>();
    copy->initWithElement(*this);
    return copy;
}

// ---- Layout ------------------------------------------------------------------------------

void KRContactSheetElementCell::setParent(KRPageElementPage *page) {
    KRPageElement::setParent(page);
    if (mImageElement) mImageElement->setParent(page);
    if (mTextElement) mTextElement->setParent(page);
}

void KRContactSheetElementCell::setLocation(NSPoint p) {
    KRPageElement::setLocation(p);
    _resizeElements();
}

void KRContactSheetElementCell::setSize(NSSize s) {
    KRPageElement::setSize(s);
    _resizeElements();
}

void KRContactSheetElementCell::_resizeElements() {
    const NSPoint at = location();
    const NSSize box = size();
    const CGFloat X = at.x, Y = at.y, W = box.width, H = box.height, p = mImagePercentage;
    struct Layout {
        NSSize photoSize;
        NSPoint photoAt;
        NSSize textSize;
        NSPoint textAt;
    };
    Layout layout;
    switch (mImagePosition) {
    case kLeft: layout = {{W * p, H}, {X, Y}, {W - W * p, H}, {X + W * p, Y}}; break;
    case kRight: layout = {{W * p, H}, {X + W - W * p, Y}, {W - W * p, H}, {X, Y}}; break;
    case kTop: layout = {{W, H * p}, {X, Y + H - H * p}, {W, H - H * p}, {X, Y}}; break;
    case kBottom: layout = {{W, H * p}, {X, Y}, {W, H - H * p}, {X, Y + H * p}}; break;
    default: return;
    }
    if (mImageElement) {
        mImageElement->setSize(layout.photoSize);
        mImageElement->setLocation(layout.photoAt);
    }
    if (mTextElement) {
        mTextElement->setSize(layout.textSize);
        mTextElement->setLocation(layout.textAt);
    }
}

// ---- The photo's questions ---------------------------------------------------------------

bool KRContactSheetElementCell::hasEmptyHole() const { return mImageElement && mImageElement->hasEmptyHole(); }
bool KRContactSheetElementCell::canCreateHole() const { return mImageElement && mImageElement->canCreateHole(); }
void KRContactSheetElementCell::createHole() {
    if (mImageElement && mImageElement->canCreateHole()) mImageElement->createHole();
}
void KRContactSheetElementCell::fillHole(const id &photo) {
    if (mImageElement && mImageElement->hasEmptyHole()) mImageElement->fillHole(photo);
}
KRPageElement *KRContactSheetElementCell::holeElement() {
    return mImageElement ? mImageElement->holeElement() : nullptr;
}
id KRContactSheetElementCell::photoInfo() const { return mImageElement ? mImageElement->photoInfo() : nullptr; }
bool KRContactSheetElementCell::fitToSize() const { return mImageElement && mImageElement->fitToSize(); }
void KRContactSheetElementCell::setFitToSize(bool flag) {
    if (mImageElement) mImageElement->setFitToSize(flag);
}
bool KRContactSheetElementCell::flipOrientation() const { return mImageElement && mImageElement->flipOrientation(); }
void KRContactSheetElementCell::setFlipOrientation(bool flag) {
    if (mImageElement) mImageElement->setFlipOrientation(flag);
}

CGFloat KRContactSheetElementCell::imageAspectRatio() const {
    return mImageElement ? mImageElement->imageAspectRatio() : KRPageElement::imageAspectRatio();
}
void KRContactSheetElementCell::fillPasteboard(NSPasteboard *pasteboard) const {
    if (mImageElement) mImageElement->fillPasteboard(pasteboard);
}
Ref<NSImage> KRContactSheetElementCell::draggingImage(NSSize size) {
    return mImageElement ? mImageElement->draggingImage(size) : nullptr;
}

std::vector<KRPageElement *> KRContactSheetElementCell::embeddedTextElements() const {
    if (!mTextElement) return {};
    return {mTextElement.get()};
}

bool KRContactSheetElementCell::applyVariantForBackground(const Ref<NSString> &background) {
    bool photo = mImageElement && mImageElement->applyVariantForBackground(background);
    bool text = mTextElement && mTextElement->applyVariantForBackground(background);
    return photo || text;
}

// ---- Drawing and caption sizes -----------------------------------------------------------

void KRContactSheetElementCell::fillPageContext(CGContextRef c, const id &view, NSPoint p, CGFloat alpha, CGFloat s,
                                                bool drawSelection, int resolution) {
    // A contact sheet shows no empty cells.
    if (mImageElement && mImageElement->hasEmptyHole()) return;
    const NSPoint at = location();
    for (KRPageElement *e : {mImageElement.get(), static_cast<KRPageElement *>(mTextElement.get())}) {
        if (!e) continue;
        const NSPoint own = e->location();
        e->fillPageContext(c, view, {p.x + (own.x - at.x) * s, p.y + (own.y - at.y) * s}, alpha, s, drawSelection,
                           resolution);
    }
    KRPageElement::fillPageContext(c, view, p, alpha, s, drawSelection, resolution);
}

void KRContactSheetElementCell::preserveFontSizeForColumnCount(int columns) {
    KRTextElementStyle *style = mTextElement ? mTextElement->textStyle() : nullptr;
    if (style) columnSizes()[columns] = style->size();
}

void KRContactSheetElementCell::restoreFontToSizeForColumnCount(int columns) {
    KRTextElementStyle *style = mTextElement ? mTextElement->textStyle() : nullptr;
    auto it = columnSizes().find(columns);
    if (!style || it == columnSizes().end()) return;
    Ref<NSString> face = style->font() ? style->font()->fontName() : nullptr;
    style->setFont(KRTextElementStyle::fontForName(face, it->second));
    style->notify();
}

#include "Book/Elements/KRTextElementStyle.h"

#include "platform/AppKit/NSTextView.h"
#include "platform/Foundation/NSNotification.h"
#include "platform/Graphics/KRText.h"

#include <vector>
#include <mutex>
#include <cmath>
#include <cstdio>

KR_DEFINE_CLASS(KRTextElementStyle, NSObject)

namespace {

struct Word {
    const char *word;
    uint32_t code;
};
// Reading and writing of the alignment words; matching is exact.
constexpr Word kHorizontalRead[] = {{"Left", 0}, {"Center", 2}, {"Right", 1}, {"Justified", 3}};
constexpr Word kVerticalRead[] = {{"Top", 0}, {"Bottom", 2}, {"Weighted", 3}};
constexpr const char *kHorizontalWritten[] = {"Left", "Right", "Center", "Justified"};
constexpr const char *kVerticalWritten[] = {"Top", "Middle", "Bottom", "Weighted"};

template <size_t N>
uint32_t codeOfWord(const Ref<NSString> &word, const Word (&table)[N], uint32_t otherwise) {
    for (const Word &w : table)
        if (word->isEqualToString(NSString::stringWithUTF8String(w.word))) return w.code;
    return otherwise;
}

template <size_t N>
const char *wordOfCode(uint32_t code, const char *const (&table)[N]) {
    return code < N ? table[code] : "";
}

float numberField(const Ref<NSString> &field) {
    float v = field->floatValue();
    return std::isfinite(v) ? v : 0;
}

Ref<NSString> sixPlaces(float v) { return NSString::stringWithFormat("%f", double(v)); }

}  // namespace

Ref<NSFont> KRTextElementStyle::fontForName(const Ref<NSString> &name, CGFloat size) {
    if (name && KRFontNameIsKnown(name->UTF8String()))
        if (auto font = NSFont::fontWithName(name, size)) return font;
    return NSFont::systemFontOfSize(size);
}

Ref<KRTextElementStyle> KRTextElementStyle::styleWithString(const Ref<NSString> &string, const Ref<NSString> &name,
                                                            const KRTextStyleTemplate *styleTemplate) {
    auto style = makeRef<KRTextElementStyle>();
    style->initWithString(string, name, styleTemplate);
    return style;
}

KRTextElementStyle *KRTextElementStyle::fixedStyle(const char *string, const char *name) {
    // Kept for the whole run, past the end of main, in one list that stays
    // reachable.
    static std::mutex lock;
    static auto *const kept = new std::vector<Ref<KRTextElementStyle>>();
    Ref<KRTextElementStyle> style =
        styleWithString(NSString::stringWithUTF8String(string), NSString::stringWithUTF8String(name), nullptr);
    std::lock_guard<std::mutex> hold(lock);
    kept->push_back(style);
    return style.get();
}

KRTextElementStyle *KRTextElementStyle::defaultStyle() {
    static KRTextElementStyle *const style =
        fixedStyle("Default,Helvetica,12,14,Black,Center,Top", "KRTextElementStyle-Default");
    return style;
}

KRTextElementStyle *KRTextElementStyle::defaultTitleStyle() {
    static KRTextElementStyle *const style =
        fixedStyle("DefaultTitle,Helvetica,36,36,Black,Center,Bottom", "KRTextElementStyle-DefaultTitle");
    return style;
}

KRTextElementStyle *KRTextElementStyle::defaultSubtitleStyle() {
    static KRTextElementStyle *const style =
        fixedStyle("DefaultSubTitle,Helvetica,18,18,Black,Center,Top", "KRTextElementStyle-DefaultSubtitle");
    return style;
}

void KRTextElementStyle::initWithString(const Ref<NSString> &string, const Ref<NSString> &name,
                                        const KRTextStyleTemplate *styleTemplate) {
    mName = name;
    updateFromEncodedString(string, styleTemplate);
}

void KRTextElementStyle::updateFromEncodedString(const Ref<NSString> &string,
                                                 const KRTextStyleTemplate *styleTemplate) {
    if (!string) return;
    auto fields = string->componentsSeparatedByString(","_ns);
    if (fields->count() != 7) return;
    auto field = [&](NSUInteger i) { return kr_cast<NSString>(fields->objectAtIndex(i)); };
    mLabel = field(0);
    mSize = mPreviousSize = mTargetSize = numberField(field(2));
    mFont = fontForName(field(1), mSize);
    mCachedSampleHeight = 0;
    mLineSpacing = numberField(field(3));
    mColorName = field(4);
    mColor = styleTemplate ? styleTemplate->colorForName(mColorName) : nullptr;
    if (!mColor) mColor = NSColor::blackColor();
    mAlignment = codeOfWord(field(5), kHorizontalRead, kNatural);
    mVAlignment = codeOfWord(field(6), kVerticalRead, kMiddle);
    mNeedsUpdate = true;
}

Ref<NSString> KRTextElementStyle::encodedString() const {
    auto text = [](const Ref<NSString> &s) { return s ? s : ""_ns; };
    return NSString::stringWithFormat("%@,%@,%@,%@,%@,%@,%@", text(mLabel), text(mFont ? mFont->fontName() : nullptr),
                                      sixPlaces(mSize), sixPlaces(mLineSpacing), text(mColorName),
                                      NSString::stringWithUTF8String(wordOfCode(mAlignment, kHorizontalWritten)),
                                      NSString::stringWithUTF8String(wordOfCode(mVAlignment, kVerticalWritten)));
}

id KRTextElementStyle::copyWithZone(void *) const { return styleWithString(encodedString(), mName, nullptr); }

bool KRTextElementStyle::isEqual(const id &other) const {
    auto style = kr_cast<KRTextElementStyle>(other);
    if (!style) return false;
    if (!mName || !style->mName) return !mName && !style->mName;
    return mName->isEqualToString(style->mName);
}

NSUInteger KRTextElementStyle::hash() const { return mName ? mName->hash() : 0; }

Ref<NSString> KRTextElementStyle::description() const {
    return NSString::stringWithFormat("KRTextElementStyle <%i> [name = %@, font = %@, size=%f]",
                                      int(reinterpret_cast<intptr_t>(this)), mName ? mName : "(null)"_ns,
                                      mFont ? mFont->fontName() : "(null)"_ns, double(mSize));
}

void KRTextElementStyle::setFont(const Ref<NSFont> &font) {
    if (!font) return;
    if (!mFont || !mFont->isEqual(font)) mFont = font;
    mPreviousSize = mSize;
    mSize = mTargetSize = float(font->pointSize());
    mCachedSampleHeight = 0;
}

void KRTextElementStyle::setSampleString(const Ref<NSString> &string) {
    if (string.get() == mSampleString.get()) return;
    mSampleString = string;
    mCachedSampleHeight = 0;
}

CGFloat KRTextElementStyle::cachedSampleHeight() {
    if (mCachedSampleHeight == 0) calculateCachedSampleHeight();
    return mCachedSampleHeight;
}

void KRTextElementStyle::calculateCachedSampleHeight() {
    if (!mSampleString) mSampleString = "0123456789"_ns;
    auto attributes = NSMutableDictionary::dictionary();
    if (mFont) attributes->setObject(mFont, NSFontAttributeName);
    NSRect used = NSZeroRect;
    NSRect glyphs = frameForAttributedString(NSAttributedString::attributedStringWithString(mSampleString, attributes),
                                             &used);
    mCachedSampleHeight = float(glyphs.size.height + 0.9 * (used.size.height - glyphs.size.height));
}

NSRect KRTextElementStyle::frameForAttributedString(const Ref<NSAttributedString> &text, NSRect *usedRect) {
    auto view = makeRef<NSTextView>(NSMakeRect(0, 0, 1000, 1000));
    if (text) view->textStorage()->setAttributedString(text);
    NSLayoutManager *layout = view->layoutManager();
    layout->ensureLayoutForTextContainer(view->textContainer());
    NSRect frame = NSZeroRect;
    NSUInteger length = text ? text->length() : 0;
    for (NSUInteger i = 0; i < length; ++i) {
        NSRect ink = layout->inkRectForGlyphAtIndex(i);
        if (ink.size.width > 0 && ink.size.height > 0) frame = NSUnionRect(frame, ink);
    }
    if (usedRect) *usedRect = layout->usedRectForTextContainer(view->textContainer());
    return frame;
}

void KRTextElementStyle::notify() {
    NSNotificationCenter::defaultCenter()->postNotificationName(KRTextStyleChangedNotification, self());
}

#include "Book/Elements/KRTextElement.h"

#include "Book/Elements/KRElementValues.h"

#include "Utils/StringUtil.h"
#include "platform/Foundation/NSData.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSFont.h"

KR_DEFINE_CLASS(KRTextElement, KRPageElement)

using namespace kr::elements;

namespace {

constexpr const char *kFilledKinds[] = {"LocalizedText", "SmartText", "LinkedText", "LinkedIndexText"};

struct Caption {
    const char *kind, *formatKey;
};
constexpr Caption kCaptions[] = {{"Caption Above", "CalendarCaptionAbove"},
                                 {"Caption Below", "CalendarCaptionBelow"},
                                 {"Caption Left", "CalendarCaptionLeft"},
                                 {"Caption Right", "CalendarCaptionRight"}};

// The flags stored as YES when set (absent: NO).
struct FlagKey {
    const char *key;
    bool KRTextElement::*flag;
};

struct Word {
    const char *word;
    uint32_t code;
};
constexpr Word kLocalHorizontal[] = {{"Left", 0}, {"Center", 2}, {"Right", 1}, {"Justified", 3}};
constexpr Word kLocalVertical[] = {{"Top", 0}, {"Middle", 1}, {"Bottom", 2}, {"Weighted", 3}};

template <size_t N>
uint32_t codeOf(const Ref<NSString> &word, const Word (&table)[N], uint32_t otherwise) {
    for (const Word &w : table)
        if (word->isEqualToString(NSString::stringWithUTF8String(w.word))) return w.code;
    return otherwise;
}

bool isKind(const Ref<NSString> &kind, const char *name) {
    return kind && kind->isEqualToString(NSString::stringWithUTF8String(name));
}

bool nonEmpty(const Ref<NSString> &s) { return s && s->length() > 0; }

Ref<NSString> plain(const Ref<NSAttributedString> &text) { return text ? text->string() : nullptr; }

}  // namespace

static bool isFixedStyle(const KRTextElementStyle *style) {
    return style == KRTextElementStyle::defaultStyle() || style == KRTextElementStyle::defaultTitleStyle() ||
           style == KRTextElementStyle::defaultSubtitleStyle();
}

struct KRTextElementCoding {
    using E = KRTextElement;
    static const std::vector<FlagKey> &flags() {
        static const std::vector<FlagKey> keys = {
            {"RequiresUserEdit", &E::mRequiresUserEdit}, {"IsSpecialPurpose", &E::mIsSpecialPurpose},
            {"Uppercase", &E::mMakeUpperCase},          {"InvertColor", &E::mShouldInvertColor},
            {"BookTitle", &E::mIsBookTitle},            {"BookSubtitle", &E::mIsBookSubtitle},
            {"IsClipped", &E::mTextIsClipped},          {"ShrinkToFit", &E::mShouldShrinkToFit},
        };
        return keys;
    }
};

KRTextElement::~KRTextElement() {
    stopObserving();
    releaseEditors();
}

bool KRTextElement::isCaptionKind(const Ref<NSString> &kind) {
    for (const Caption &c : kCaptions)
        if (isKind(kind, c.kind)) return true;
    return false;
}

// ---- Coding ------------------------------------------------------------------------------

void KRTextElement::takeValuesFromDictionary(const Ref<NSDictionary> &d, KRPageElementPage *page) {
    mRawTextType = nullptr;
    for (const char *kind : kFilledKinds) {
        if (!has(d, kind)) continue;
        mRawTextType = NSString::stringWithUTF8String(kind);
        mRawText = stringValue(d, kind);
        break;
    }
    if (!mRawTextType) {
        mRawTextType = "Text"_ns;
        mRawText = has(d, "Text") ? stringValue(d, "Text") : StringUtil::stringFromTable("Book"_ns, "DefaultBookText"_ns);
    }
    auto styleName = stringValue(d, "TextStyle");
    if (nonEmpty(styleName)) {
        mTextStyleName = styleName;
        mTextStyle = nullptr;
    }
    for (const FlagKey &f : KRTextElementCoding::flags()) this->*f.flag = boolValue(d, f.key).value_or(false);
    mLocalTextColor = colorValue(d, "Color");
    mLocalTextAlignment = stringValue(d, "Align");
    mLocalVertTextAlignment = stringValue(d, "AlignVertical");
    mVertTextAlignmentWeight = floatValue(d, "AlignVerticalWeight").value_or(0.5f);
    mShouldDrawGuides = boolValue(d, "DrawGuides").value_or(true);
    if (isKind(mRawTextType, "SmartText") && isKind(mRawText, "PageNumber")) {
        KRTextElementStyle *style = textStyle();
        // The fixed styles are shared by every box without a theme style: a
        // page number centres a copy of its own instead.
        if (style && style->verticalAlignment() != KRTextElementStyle::kMiddle && isFixedStyle(style)) {
            mTextStyle = kr_cast<KRTextElementStyle>(style->copyWithZone(nullptr));
            style = mTextStyle.get();
        }
        if (style && style->verticalAlignment() != KRTextElementStyle::kMiddle) {
            style->setVerticalAlignment(KRTextElementStyle::kMiddle);
            style->notify();
        }
    }
    if (mAttributedString) reconvertRawText();
    KRPageElement::takeValuesFromDictionary(d, page);
    _observeNotifications();
}

void KRTextElement::encodeWithDictionary(const Ref<NSMutableDictionary> &d) const {
    bool plainKind = isKind(mRawTextType, "Text");
    if (plainKind && mAttributedString && mAttributedString->length() > 0) {
        auto rtf = mAttributedString->RTFFromRange(NSMakeRange(0, mAttributedString->length()));
        setString(d, "Text", NSString::stringWithBytes(rtf->bytes(), rtf->length(), NSASCIIStringEncoding));
    } else if (plainKind && mAttributedString) {
        setString(d, "Text", ""_ns);
    } else if (mRawText && mRawTextType) {
        d->setObject(mRawText, mRawTextType);
    }
    if (mTextStyleName) setString(d, "TextStyle", mTextStyleName);
    for (const FlagKey &f : KRTextElementCoding::flags())
        if (this->*f.flag) setBool(d, f.key, true);
    if (!mShouldDrawGuides) setBool(d, "DrawGuides", false);
    if (nonEmpty(mLocalTextAlignment)) setString(d, "Align", mLocalTextAlignment);
    if (nonEmpty(mLocalVertTextAlignment)) setString(d, "AlignVertical", mLocalVertTextAlignment);
    if (mVertTextAlignmentWeight > 0) setFloat(d, "AlignVerticalWeight", mVertTextAlignmentWeight);
    if (mLocalTextColor) setColor(d, "Color", mLocalTextColor);
    KRPageElement::encodeWithDictionary(d);
}

void KRTextElement::initWithElement(const KRPageElement &other) {
    KRPageElement::initWithElement(other);
    auto text = dynamic_cast<const KRTextElement *>(&other);
    if (!text) return;
    mTextStyleName = text->mTextStyleName;
    mTextStyle = text->mTextStyle;
    mRawText = text->mRawText;
    mRawTextType = text->mRawTextType;
    for (const FlagKey &f : KRTextElementCoding::flags()) this->*f.flag = text->*f.flag;
    mShouldDrawGuides = text->mShouldDrawGuides;
    mLocalTextColor = text->mLocalTextColor;
    mLocalTextAlignment = text->mLocalTextAlignment;
    mLocalVertTextAlignment = text->mLocalVertTextAlignment;
    mVertTextAlignmentWeight = text->mVertTextAlignmentWeight;
    _observeNotifications();
}

id KRTextElement::copyWithZone(void *) const {
    auto copy = makeRef<KRTextElement>();
    copy->initWithElement(*this);
    return copy;
}

Ref<NSString> KRTextElement::description() const {
    return NSString::stringWithFormat("%x %@: %@ (%@)", unsigned(reinterpret_cast<uintptr_t>(this)), mRawTextType,
                                      mAttributedString ? mAttributedString->string() : "(null)"_ns,
                                      mRawText ? mRawText : "(null)"_ns);
}

void KRTextElement::setParent(KRPageElementPage *page) {
    KRPageElement::setParent(page);
    _observeNotifications();
}

bool KRTextElement::isLocked() const {
    if (mParent && mParent->themeIsContactSheet()) return true;
    return KRPageElement::isLocked();
}

bool KRTextElement::shouldShrinkTextToFit() const {
    return (mParent && mParent->isCutSheetProduct()) || mShouldShrinkToFit;
}

bool KRTextElement::applyVariantForBackground(const Ref<NSString> &background) {
    bool changed = KRPageElement::applyVariantForBackground(background);
    if (changed && !(mParent && mParent->projectIsPrototype()) && mAttributedString) {
        auto text = kr_cast<NSMutableAttributedString>(mAttributedString->mutableCopy());
        text->setAttributes(textAttributes(), NSMakeRange(0, text->length()));
        mAttributedString = text;
    }
    return changed;
}

// ---- Text --------------------------------------------------------------------------------

void KRTextElement::setRawTextType(const Ref<NSString> &kind) {
    mRawTextType = kind;
    if (isKind(kind, "Text")) mRawText = nullptr;
}

Ref<NSString> KRTextElement::_convertRawText() const {
    if (isKind(mRawTextType, "Text") || isCaptionKind(mRawTextType)) return mRawText;
    if (!mParent) return nullptr;
    if (isKind(mRawTextType, "SmartText") && isKind(mRawText, "PageNumber"))
        return NSString::stringWithFormat("%ld", long(mParent->pageNumber()));
    return mParent->filledTextForRawText(mRawTextType, mRawText, this);
}

Ref<NSMutableAttributedString> KRTextElement::styled(const Ref<NSString> &string) {
    return NSMutableAttributedString::attributedStringWithString(string, textAttributes());
}

void KRTextElement::buildDisplayTexts() {
    Ref<NSString> converted = _convertRawText();
    if (!nonEmpty(converted)) return;
    Ref<NSString> pageString = converted;
    for (const Caption &c : kCaptions) {
        if (!isKind(mRawTextType, c.kind)) continue;
        auto format = StringUtil::stringFromTable("Book"_ns, NSString::stringWithUTF8String(c.formatKey));
        pageString = NSString::stringWithFormat(format, converted);
    }
    if (pageString->hasPrefix("{\\rtf"_ns)) {
        mAttributedString = KRAttributedStringFromRTFSource(pageString, textAttributes());
        mAttributedStringHUD = KRAttributedStringFromRTFSource(pageString, textAttributes());
    } else {
        mAttributedString = styled(mMakeUpperCase ? pageString->uppercaseString() : pageString);
        mAttributedStringHUD = styled(converted);
    }
    if (mRequiresUserEdit && !mDefaultText) mDefaultText = plain(mAttributedString);
    if (hasPrimaryEditor()) checkForClipping();
}

Ref<NSAttributedString> KRTextElement::attributedString(bool forSecondaryEditor) {
    if (!forSecondaryEditor && mAttributedString) return mAttributedString;
    if (forSecondaryEditor && mAttributedStringHUD) return mAttributedStringHUD;
    buildDisplayTexts();
    return forSecondaryEditor ? mAttributedStringHUD : mAttributedString;
}

void KRTextElement::setAttributedString(const Ref<NSAttributedString> &text) {
    if (text.get() == mAttributedString.get()) return;
    mAttributedString = text ? kr_cast<NSAttributedString>(text->copy()) : nullptr;
}

void KRTextElement::replaceTextWithString(const Ref<NSString> &string) {
    {
        InternalChange change(*this);
        mAttributedString = nullptr;
        releaseEditors();
        mRequiresUserEdit = false;
        if (!isCaptionKind(mRawTextType)) mRawTextType = "Text"_ns;
        mRawText = string;
    }
    _observeNotifications();
}

void KRTextElement::replaceTextWithAttributedString(const Ref<NSAttributedString> &text) {
    {
        InternalChange change(*this);
        mAttributedString = text ? kr_cast<NSAttributedString>(text->copy()) : nullptr;
        mAttributedStringHUD = text ? kr_cast<NSAttributedString>(text->copy()) : nullptr;
        releaseEditors();
        mRequiresUserEdit = false;
        if (!isCaptionKind(mRawTextType)) mRawTextType = "Text"_ns;
        mRawText = text && text->length() > 0 ? text->string() : nullptr;
    }
    _observeNotifications();
}

void KRTextElement::reconvertRawText() {
    {
        InternalChange change(*this);
        mAttributedString = nullptr;
        releaseEditors();
    }
    _observeNotifications();
}

void KRTextElement::textDataChanged() {
    InternalChange change(*this);
    reconvertRawText();
    checkForClipping();
}

bool KRTextElement::hasUserText() const { return !mRequiresUserEdit && isKind(mRawTextType, "Text"); }

void KRTextElement::copyTextFromTextElement(KRTextElement *source, bool copyFormatting, bool copyAlignment) {
    if (!source || !source->hasUserText()) return;
    InternalChange change(*this);
    Ref<NSAttributedString> theirs = source->attributedString(false);
    if (copyFormatting && copyAlignment) {
        mAttributedString = theirs ? kr_cast<NSAttributedString>(theirs->copy()) : nullptr;
        mAttributedStringHUD = nullptr;
    } else if (copyFormatting) {
        Ref<NSMutableAttributedString> text = theirs ? kr_cast<NSMutableAttributedString>(theirs->mutableCopy()) : nullptr;
        if (text) {
            auto paragraph = kr_cast<NSMutableParagraphStyle>(NSParagraphStyle::defaultParagraphStyle()->mutableCopy());
            paragraph->setAlignment(NSTextAlignment(textAlignment()));
            text->addAttribute(NSParagraphStyleAttributeName, paragraph, NSMakeRange(0, text->length()));
        }
        mAttributedString = text;
        mAttributedStringHUD = nullptr;
    } else {
        Ref<NSString> page = plain(theirs), secondary = plain(source->attributedString(true));
        if (page) mAttributedString = styled(page);
        if (secondary) mAttributedStringHUD = styled(secondary);
    }
    mRawText = source->mRawText;
    setRawTextType(source->mRawTextType);
    mRequiresUserEdit = source->mRequiresUserEdit;
    mIsSpecialPurpose = source->mIsSpecialPurpose;
    if (mParent) mParent->setHasCheckedForClipping(false);
}

// ---- Style and layout --------------------------------------------------------------------

KRTextElementStyle *KRTextElement::textStyle() {
    if (!mTextStyle && mTextStyleName && mParent)
        mTextStyle = kr_cast<KRTextElementStyle>(mParent->textStyleWithName(mTextStyleName));
    return mTextStyle ? mTextStyle.get() : KRTextElementStyle::defaultStyle();
}

void KRTextElement::setTextStyle(KRTextElementStyle *style) {
    mTextStyle = style;
    mTextStyleName = style ? style->name() : nullptr;
}

void KRTextElement::_updateTextStyle() {
    if (isKind(mRawTextType, "Text") || isCaptionKind(mRawTextType)) {
        Ref<NSString> text = plain(mAttributedStringHUD ? mAttributedStringHUD : mAttributedString);
        mRawText = text ? NSString::stringWithString(text) : nullptr;
    }
    mAttributedString = nullptr;
    mAttributedStringHUD = nullptr;
    Ref<NSAttributedString> secondary = attributedString(true);
    if (secondary && secondary->length() > 0)
        refillEditors(textAttributes(), plain(mAttributedString), plain(secondary));
    else
        refillEditors(nullptr, nullptr, nullptr);
}

void KRTextElement::textStyleChanged() {
    InternalChange change(*this);
    _updateTextStyle();
    checkForClipping();
}

Ref<NSDictionary> KRTextElement::textAttributes() {
    KRTextElementStyle *style = textStyle();
    auto attributes = NSMutableDictionary::dictionary();
    if (style && style->font()) attributes->setObject(style->font(), NSFontAttributeName);
    auto paragraph = kr_cast<NSMutableParagraphStyle>(NSParagraphStyle::defaultParagraphStyle()->mutableCopy());
    paragraph->setAlignment(NSTextAlignment(textAlignment()));
    if (style && style->leadingEnabled()) {
        paragraph->setMinimumLineHeight(style->lineSpacing());
        paragraph->setMaximumLineHeight(style->lineSpacing());
    }
    attributes->setObject(paragraph, NSParagraphStyleAttributeName);
    Ref<NSColor> color = mLocalTextColor ? mLocalTextColor : (style ? style->color() : nullptr);
    if (color && mShouldInvertColor) {
        Ref<NSColor> rgb = color->colorUsingColorSpaceName("NSDeviceRGBColorSpace"_ns);
        if (rgb) color = NSColor::colorWithDeviceRed(1 - rgb->redComponent(), 1 - rgb->greenComponent(),
                                                     1 - rgb->blueComponent(), rgb->alphaComponent());
    }
    if (color) attributes->setObject(color, NSForegroundColorAttributeName);
    return attributes;
}

uint32_t KRTextElement::textAlignment() {
    if (nonEmpty(mLocalTextAlignment)) return codeOf(mLocalTextAlignment, kLocalHorizontal, KRTextElementStyle::kNatural);
    KRTextElementStyle *style = textStyle();
    uint32_t code = style ? style->alignment() : uint32_t(KRTextElementStyle::kNatural);
    if (mParent && mParent->pageLaysToLeft() && shouldFlipX()) {
        if (code == KRTextElementStyle::kLeft) return KRTextElementStyle::kRight;
        if (code == KRTextElementStyle::kRight) return KRTextElementStyle::kLeft;
    }
    return code;
}

uint32_t KRTextElement::verticalTextAlignment() {
    if (nonEmpty(mLocalVertTextAlignment)) return codeOf(mLocalVertTextAlignment, kLocalVertical, 0);
    KRTextElementStyle *style = textStyle();
    uint32_t code = style ? style->verticalAlignment() : 0;
    return code <= KRTextElementStyle::kWeighted ? code : 0;
}

// ---- Notifications -----------------------------------------------------------------------

void KRTextElement::stopObserving(const char *name) {
    auto center = NSNotificationCenter::defaultCenter();
    for (auto it = mObservations.begin(); it != mObservations.end();) {
        if (name && it->first != name) {
            ++it;
            continue;
        }
        center->removeObserver(it->second.get());
        it = mObservations.erase(it);
    }
    mDidRegisterAsNotificationObserver = !mObservations.empty();
}

void KRTextElement::_observeNotifications() {
    stopObserving();
    if (!mParent || mParent->isTransient() || mParent->projectIsPrototype()) return;
    const NSObject *project = mParent->notifyingProject();
    if (!project) return;
    auto center = NSNotificationCenter::defaultCenter();
    auto observe = [&](const char *name, const NSObject *object, void (KRTextElement::*handler)(NSNotification *)) {
        auto block = [this, handler](NSNotification *n) { (this->*handler)(n); };
        mObservations.emplace_back(name, center->addObserverForName(NSString::stringWithUTF8String(name), object, block));
    };
    if (isKind(mRawTextType, "LinkedText")) {
        observe("KRTextElementShowCaptions", project, &KRTextElement::_bookContentsChanged);
        observe("BookPageContentsChanged", mParent->notifyingPage(), &KRTextElement::_bookContentsChanged);
    } else if (isKind(mRawTextType, "SmartText") && isKind(mRawText, "PageNumber")) {
        observe("BookPageOrderChanged", project, &KRTextElement::_pageNumberingChanged);
        observe("KRTextElementShowPageNumbers", project, &KRTextElement::_pageNumberingChanged);
    }
    mDidRegisterAsNotificationObserver = !mObservations.empty();
}

void KRTextElement::rebuildForNotification() {
    mAttributedString = nullptr;
    mAttributedStringHUD = nullptr;
    Ref<NSAttributedString> secondary = attributedString(true);
    if (secondary && secondary->length() > 0) insertIntoEditors(secondary);
}

void KRTextElement::_bookContentsChanged(NSNotification *note) {
    const NSObject *sender = note->object().get();
    bool ours = mParent && (sender == mParent->notifyingPage() || sender == mParent->notifyingProject());
    if (ours && isKind(mRawTextType, "LinkedText")) {
        refillEditors(nullptr, nullptr, nullptr);
        rebuildForNotification();
        return;
    }
    stopObserving("KRTextElementShowCaptions");
    stopObserving("BookPageContentsChanged");
}

void KRTextElement::_pageNumberingChanged(NSNotification *note) {
    bool ours = mParent && note->object().get() == mParent->notifyingProject();
    if (ours && isKind(mRawTextType, "SmartText")) {
        setShouldFlipX(mParent->pageLaysToLeft());
        refillEditors(nullptr, nullptr, nullptr);
        rebuildForNotification();
        return;
    }
    stopObserving("BookPageOrderChanged");
}

#include "ui/controls/Ellipsizer.h"

#include "platform/Graphics/NSAttributedString.h"

namespace {
const Ref<NSString> &ellipsis() {
    static Ref<NSString> text = "..."_ns;
    return text;
}
bool isHighSurrogate(unichar c) { return c >= 0xD800 && c <= 0xDBFF; }
bool isLowSurrogate(unichar c) { return c >= 0xDC00 && c <= 0xDFFF; }
}  // namespace

KR_DEFINE_CLASS(Ellipsizer, NSObject)

Ellipsizer::Ellipsizer() : Ellipsizer(NSDictionary::dictionary()) {}

Ellipsizer::Ellipsizer(const Ref<NSDictionary> &attributes) : mWidthTable(_newByteTable()) {
    mAttributes = attributes ? attributes->copy() : NSDictionary::dictionary();
    mEllipsisWidth = Ellipsizer::measure(ellipsis());
}

Ellipsizer::~Ellipsizer() { _freeByteTable(mWidthTable); }

Ref<Ellipsizer> Ellipsizer::ellipsizerWithAttributes(const Ref<NSDictionary> &attributes) {
    return makeRef<Ellipsizer>(attributes);
}

void Ellipsizer::setAttributes(const Ref<NSDictionary> &attributes) {
    mAttributes = attributes ? attributes->copy() : NSDictionary::dictionary();
    mEllipsisWidth = measure(ellipsis());
}

Ellipsizer::ByteTable *Ellipsizer::_newByteTable() { return new ByteTable(); }

void Ellipsizer::_freeByteTable(ByteTable *table) { delete table; }

float Ellipsizer::measure(const Ref<NSString> &string) const {
    return static_cast<float>(NSAttributedString::attributedStringWithString(string, mAttributes)->size().width);
}

float Ellipsizer::widthOfUnit(unichar c) const {
    Block &block = (*mWidthTable)[c >> 8];
    if (!block) block = std::make_unique<float[]>(256);  // zeroed
    float &slot = block[c & 255];
    if (slot == 0) slot = measure(NSString::stringWithCharacters(&c, 1));
    return slot;
}

float Ellipsizer::widthOfSequence(const Ref<NSString> &string, NSRange range) const {
    return range.length == 1 ? widthOfUnit(string->characterAtIndex(range.location))
                             : measure(string->substringWithRange(range));
}

Ref<NSString> Ellipsizer::ellipsizedString(const Ref<NSString> &string, float toWidth, float *actualWidth) const {
    if (!string) return string;
    NSUInteger n = string->length(), i = 0;
    float w = 0;
    while (i < n && w <= toWidth) {
        NSRange seq = string->rangeOfComposedCharacterSequenceAtIndex(i);
        w += widthOfSequence(string, seq);
        i = seq.location + seq.length;
    }
    if (i >= n && w <= toWidth) {
        if (actualWidth) *actualWidth = w;
        return string;
    }
    w += mEllipsisWidth;
    while (i > 0 && w > toWidth) {
        NSRange seq = string->rangeOfComposedCharacterSequenceAtIndex(i - 1);
        w -= widthOfSequence(string, seq);
        i = seq.location;
    }
    if (actualWidth) *actualWidth = w;
    if (!(w <= toWidth)) return NSString::string();
    return string->substringToIndex(i)->stringByAppendingString(ellipsis());
}

Ref<NSString> Ellipsizer::ellipsizedString_XXX(const Ref<NSString> &string, float toWidth) const {
    if (!string) return string;
    const std::u16string &units = string->utf16();
    NSUInteger n = units.size(), i = 0;
    float w = 0;
    while (i < n) {
        float room = i < n - 1 ? mEllipsisWidth : 0;
        if (!(toWidth > w + room)) break;
        w += widthOfUnit(units[i]);
        ++i;
    }
    if (i == 0 || i >= n) return string;
    NSUInteger cut = i - 1;
    // Never end the head with half of a surrogate pair.
    if (cut > 0 && isHighSurrogate(units[cut - 1]) && isLowSurrogate(units[cut])) --cut;
    return string->substringToIndex(cut)->stringByAppendingString(ellipsis());
}

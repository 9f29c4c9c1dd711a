// NSFont, NSParagraphStyle, NSAttributedString and string drawing.
#include "platform/Foundation/NSException.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSShadow.h"

#include <cmath>

KR_DEFINE_CLASS(NSFont, NSObject)
KR_DEFINE_CLASS(NSParagraphStyle, NSObject)
KR_DEFINE_CLASS(NSMutableParagraphStyle, NSParagraphStyle)
KR_DEFINE_CLASS(NSAttributedString, NSObject)
KR_DEFINE_CLASS(NSMutableAttributedString, NSAttributedString)

// ---------------------------------------------------------------- NSFont

Ref<NSFont> NSFont::fontWithName(const Ref<NSString>& name, CGFloat size) {
    if (!name || name->length() == 0 || !(size > 0)) return nullptr;
    auto f = makeRef<NSFont>();
    f->mName = name;
    f->mSize = size;
    return f;
}

Ref<NSFont> NSFont::systemFontOfSize(CGFloat size) {
    return fontWithName(NSString::stringWithUTF8String(KRSystemFontName()), size > 0 ? size : systemFontSize());
}
Ref<NSFont> NSFont::boldSystemFontOfSize(CGFloat size) {
    return fontWithName(NSString::stringWithUTF8String(KRBoldSystemFontName()), size > 0 ? size : systemFontSize());
}
Ref<NSFont> NSFont::labelFontOfSize(CGFloat size) {
    return fontWithName(NSString::stringWithUTF8String(KRSystemFontName()), size > 0 ? size : labelFontSize());
}
Ref<NSFont> NSFont::userFontOfSize(CGFloat size) {
    return fontWithName(NSString::stringWithUTF8String("Helvetica"), size > 0 ? size : 12);
}

Ref<NSString> NSFont::familyName() const {
    return NSString::stringWithUTF8String(KRResolveFontName(mName->UTF8String()).family);
}

const KRFontMetrics& NSFont::metrics() const {
    if (!mHaveMetrics) {
        mMetrics = KRFontGetMetrics(mName->UTF8String(), mSize);
        mHaveMetrics = true;
    }
    return mMetrics;
}

CGFloat NSFont::ascender() const { return CGFloat(metrics().ascender); }
CGFloat NSFont::descender() const { return CGFloat(metrics().descender); }
CGFloat NSFont::leading() const { return CGFloat(metrics().leading); }
CGFloat NSFont::capHeight() const { return CGFloat(metrics().capHeight); }
CGFloat NSFont::xHeight() const { return CGFloat(metrics().xHeight); }
CGFloat NSFont::defaultLineHeightForFont() const { return CGFloat(metrics().lineHeight); }

bool NSFont::isEqual(const id& other) const {
    auto* o = kr_cast<NSFont>(other.get());
    return o && o->mSize == mSize && o->mName->isEqualToString(mName);
}

NSUInteger NSFont::hash() const { return mName->hash() ^ NSUInteger(std::lround(mSize * 16)); }

Ref<NSString> NSFont::description() const {
    return NSString::stringWithFormat("\"%@ %gpt\"", mName, double(mSize));
}

// ---------------------------------------------------------------- paragraph styles

Ref<NSParagraphStyle> NSParagraphStyle::defaultParagraphStyle() { return makeRef<NSParagraphStyle>(); }

KRParagraphStyle NSParagraphStyle::textStyle() const {
    KRParagraphStyle s;
    s.alignment = KRTextAlignment(mAlignment);
    s.lineBreakMode = KRLineBreakMode(mLineBreakMode);
    s.lineSpacing = mLineSpacing;
    s.paragraphSpacing = mParagraphSpacing;
    s.firstLineHeadIndent = mFirstLineHeadIndent;
    s.headIndent = mHeadIndent;
    s.minimumLineHeight = mMinimumLineHeight;
    s.maximumLineHeight = mMaximumLineHeight;
    return s;
}

id NSParagraphStyle::copyWithZone(void*) const {
    auto p = makeRef<NSParagraphStyle>();
    p->mAlignment = mAlignment, p->mLineBreakMode = mLineBreakMode, p->mLineSpacing = mLineSpacing;
    p->mParagraphSpacing = mParagraphSpacing, p->mFirstLineHeadIndent = mFirstLineHeadIndent;
    p->mHeadIndent = mHeadIndent;
    p->mMinimumLineHeight = mMinimumLineHeight, p->mMaximumLineHeight = mMaximumLineHeight;
    return p;
}

id NSParagraphStyle::mutableCopyWithZone(void*) const {
    auto p = makeRef<NSMutableParagraphStyle>();
    p->setParagraphStyle(Ref<NSParagraphStyle>(const_cast<NSParagraphStyle*>(this)));
    return p;
}

bool NSParagraphStyle::isEqual(const id& other) const {
    auto* o = kr_cast<NSParagraphStyle>(other.get());
    return o && o->mAlignment == mAlignment && o->mLineBreakMode == mLineBreakMode &&
           o->mLineSpacing == mLineSpacing && o->mParagraphSpacing == mParagraphSpacing &&
           o->mFirstLineHeadIndent == mFirstLineHeadIndent && o->mHeadIndent == mHeadIndent &&
           o->mMinimumLineHeight == mMinimumLineHeight && o->mMaximumLineHeight == mMaximumLineHeight;
}

void NSMutableParagraphStyle::setParagraphStyle(const Ref<NSParagraphStyle>& o) {
    if (!o) return;
    mAlignment = o->alignment(), mLineBreakMode = o->lineBreakMode(), mLineSpacing = o->lineSpacing();
    mParagraphSpacing = o->paragraphSpacing(), mFirstLineHeadIndent = o->firstLineHeadIndent();
    mHeadIndent = o->headIndent();
    mMinimumLineHeight = o->minimumLineHeight(), mMaximumLineHeight = o->maximumLineHeight();
}

// ---------------------------------------------------------------- attributed strings

namespace {

Ref<NSDictionary> emptyAttributes() { return NSDictionary::dictionary(); }

bool sameAttributes(const Ref<NSDictionary>& a, const Ref<NSDictionary>& b) {
    if (a == b) return true;
    return a && b && a->isEqual(b);
}

}  // namespace

Ref<NSAttributedString> NSAttributedString::attributedStringWithString(const Ref<NSString>& string,
                                                                       const Ref<NSDictionary>& attributes) {
    auto s = makeRef<NSAttributedString>();
    s->mString = NSString::stringWithString(string);
    if (s->mString->length()) s->mRuns.push_back({NSMakeRange(0, s->mString->length()), attributes ? attributes : emptyAttributes()});
    return s;
}

void NSAttributedString::normalise() {
    std::vector<Run> out;
    for (const Run& r : mRuns) {
        if (r.range.length == 0) continue;
        if (!out.empty() && sameAttributes(out.back().attributes, r.attributes))
            out.back().range.length += r.range.length;
        else
            out.push_back(r);
    }
    mRuns.swap(out);
}

Ref<NSDictionary> NSAttributedString::attributesAtIndex(NSUInteger index, NSRange* effective) const {
    for (const Run& r : mRuns)
        if (index >= r.range.location && index < NSMaxRange(r.range)) {
            if (effective) *effective = r.range;
            return r.attributes;
        }
    if (effective) *effective = NSMakeRange(index, 0);
    return emptyAttributes();
}

id NSAttributedString::attributeAtIndex(const Ref<NSString>& name, NSUInteger index, NSRange* effective) const {
    Ref<NSDictionary> a = attributesAtIndex(index, effective);
    return a->objectForKey(name);
}

Ref<NSAttributedString> NSAttributedString::attributedSubstringFromRange(NSRange range) const {
    if (NSMaxRange(range) > length())
        NSException::raise(NSRangeException, "range {%lu, %lu} out of bounds"_ns, range.location, range.length);
    auto s = makeRef<NSAttributedString>();
    s->mString = mString->substringWithRange(range);
    for (const Run& r : mRuns) {
        NSRange i = NSIntersectionRange(r.range, range);
        if (i.length) s->mRuns.push_back({NSMakeRange(i.location - range.location, i.length), r.attributes});
    }
    return s;
}

bool NSAttributedString::isEqual(const id& other) const {
    auto* o = kr_cast<NSAttributedString>(other.get());
    if (!o || !o->mString->isEqualToString(mString) || o->mRuns.size() != mRuns.size()) return false;
    for (size_t i = 0; i < mRuns.size(); ++i)
        if (o->mRuns[i].range.location != mRuns[i].range.location || o->mRuns[i].range.length != mRuns[i].range.length ||
            !sameAttributes(o->mRuns[i].attributes, mRuns[i].attributes))
            return false;
    return true;
}

id NSAttributedString::copyWithZone(void*) const {
    auto s = makeRef<NSAttributedString>();
    s->mString = mString;
    s->mRuns = mRuns;
    return s;
}

id NSAttributedString::mutableCopyWithZone(void*) const {
    auto s = makeRef<NSMutableAttributedString>();
    s->mString = mString;
    s->mRuns = mRuns;
    return s;
}

Ref<NSMutableAttributedString> NSMutableAttributedString::attributedStringWithString(
    const Ref<NSString>& string, const Ref<NSDictionary>& attributes) {
    auto s = makeRef<NSMutableAttributedString>();
    s->mString = NSString::stringWithString(string);
    if (s->mString->length()) s->mRuns.push_back({NSMakeRange(0, s->mString->length()), attributes ? attributes : emptyAttributes()});
    return s;
}

void NSMutableAttributedString::appendAttributedString(const Ref<NSAttributedString>& other) {
    if (!other) return;
    NSUInteger base = length();
    mString = mString->stringByAppendingString(other->string());
    NSUInteger at = 0;
    while (at < other->length()) {
        NSRange r;
        Ref<NSDictionary> a = other->attributesAtIndex(at, &r);
        mRuns.push_back({NSMakeRange(base + r.location, r.length), a});
        at = NSMaxRange(r);
    }
    normalise();
}

void NSMutableAttributedString::editAttributes(NSRange range,
                                               const std::function<Ref<NSDictionary>(const Ref<NSDictionary>&)>& edit) {
    if (NSMaxRange(range) > length())
        NSException::raise(NSRangeException, "range {%lu, %lu} out of bounds"_ns, range.location, range.length);
    std::vector<Run> out;
    for (const Run& r : mRuns) {
        NSRange i = NSIntersectionRange(r.range, range);
        if (i.length == 0) {
            out.push_back(r);
            continue;
        }
        if (i.location > r.range.location) out.push_back({NSMakeRange(r.range.location, i.location - r.range.location), r.attributes});
        out.push_back({i, edit(r.attributes)});
        if (NSMaxRange(i) < NSMaxRange(r.range))
            out.push_back({NSMakeRange(NSMaxRange(i), NSMaxRange(r.range) - NSMaxRange(i)), r.attributes});
    }
    mRuns.swap(out);
    normalise();
}

void NSMutableAttributedString::setAttributes(const Ref<NSDictionary>& attributes, NSRange range) {
    Ref<NSDictionary> a = attributes ? attributes : emptyAttributes();
    editAttributes(range, [&](const Ref<NSDictionary>&) { return a; });
}

void NSMutableAttributedString::addAttribute(const Ref<NSString>& name, const id& value, NSRange range) {
    if (!name || !value) return;
    editAttributes(range, [&](const Ref<NSDictionary>& old) {
        Ref<NSMutableDictionary> d = old->mutableCopy();
        d->setObject(value, name);
        return Ref<NSDictionary>(d);
    });
}

void NSMutableAttributedString::addAttributes(const Ref<NSDictionary>& attributes, NSRange range) {
    if (!attributes) return;
    editAttributes(range, [&](const Ref<NSDictionary>& old) {
        Ref<NSMutableDictionary> d = old->mutableCopy();
        d->addEntriesFromDictionary(attributes);
        return Ref<NSDictionary>(d);
    });
}

void NSMutableAttributedString::removeAttribute(const Ref<NSString>& name, NSRange range) {
    editAttributes(range, [&](const Ref<NSDictionary>& old) {
        Ref<NSMutableDictionary> d = old->mutableCopy();
        d->removeObjectForKey(name);
        return Ref<NSDictionary>(d);
    });
}

void NSMutableAttributedString::replaceCharactersInRange(NSRange range, const Ref<NSString>& string) {
    if (NSMaxRange(range) > length())
        NSException::raise(NSRangeException, "range {%lu, %lu} out of bounds"_ns, range.location, range.length);
    Ref<NSString> repl = NSString::stringWithString(string);
    // The new text takes the attributes of the first replaced character (or
    // of the one before when nothing is replaced).
    Ref<NSDictionary> attrs = emptyAttributes();
    if (length()) attrs = attributesAtIndex(range.length ? range.location : (range.location ? range.location - 1 : 0), nullptr);
    mString = mString->stringByReplacingCharactersInRange(range, repl);
    std::vector<Run> out;
    NSInteger delta = NSInteger(repl->length()) - NSInteger(range.length);
    bool inserted = false;
    for (const Run& r : mRuns) {
        NSUInteger s = r.range.location, e = NSMaxRange(r.range);
        if (e <= range.location) {
            out.push_back(r);
            continue;
        }
        if (!inserted) {
            if (s < range.location) out.push_back({NSMakeRange(s, range.location - s), r.attributes});
            out.push_back({NSMakeRange(range.location, repl->length()), attrs});
            inserted = true;
        }
        if (e > NSMaxRange(range)) {
            NSUInteger from = std::max(s, NSMaxRange(range));
            out.push_back({NSMakeRange(NSUInteger(NSInteger(from) + delta), e - from), r.attributes});
        }
    }
    if (!inserted) out.push_back({NSMakeRange(range.location, repl->length()), attrs});
    mRuns.swap(out);
    normalise();
}

void NSMutableAttributedString::replaceCharactersInRange(NSRange range, const Ref<NSAttributedString>& styled) {
    // Our own text is read before it changes.
    Ref<NSAttributedString> text = styled.get() == this ? attributedSubstringFromRange(NSMakeRange(0, length())) : styled;
    replaceCharactersInRange(range, text ? text->string() : NSString::string());
    if (!text) return;
    for (NSUInteger at = 0; at < text->length();) {
        NSRange run;
        Ref<NSDictionary> attrs = text->attributesAtIndex(at, &run);
        setAttributes(attrs, NSMakeRange(range.location + run.location, run.length));
        at = NSMaxRange(run);
    }
}

void NSMutableAttributedString::setAttributedString(const Ref<NSAttributedString>& text) {
    replaceCharactersInRange(NSMakeRange(0, length()), text);
}

// ---------------------------------------------------------------- drawing

namespace {

void rgbaOf(const id& value, double rgba[4], bool* set) {
    auto color = kr_cast<NSColor>(value);
    if (!color) return;
    CGFloat v[4];
    color->getRed(&v[0], &v[1], &v[2], &v[3]);
    for (int i = 0; i < 4; ++i) rgba[i] = v[i];
    if (set) *set = true;
}

}  // namespace

namespace {

// The names of the attributes drawing reads, as dictionary keys made once
// (text is drawn row after row, frame after frame).
struct AttributeKeys {
    id font = NSFontAttributeName, colour = NSForegroundColorAttributeName,
       background = NSBackgroundColorAttributeName, kern = NSKernAttributeName,
       underline = NSUnderlineStyleAttributeName, shadow = NSShadowAttributeName,
       paragraph = NSParagraphStyleAttributeName;
};

const AttributeKeys& attributeKeys() {
    static const auto* keys = new AttributeKeys;
    return *keys;
}

}  // namespace

KRTextRun KRTextRunForAttributes(const std::string& utf8, const Ref<NSDictionary>& attrs) {
    KRTextRun run;
    run.text = utf8;
    if (!attrs) return run;
    const AttributeKeys& key = attributeKeys();
    if (auto font = kr_cast<NSFont>(attrs->objectForKey(key.font))) {
        run.fontName = font->fontName()->UTF8String();
        run.fontSize = font->pointSize();
    }
    rgbaOf(attrs->objectForKey(key.colour), run.rgba, nullptr);
    rgbaOf(attrs->objectForKey(key.background), run.backgroundRGBA, &run.hasBackground);
    if (auto kern = kr_cast<NSNumber>(attrs->objectForKey(key.kern))) run.kern = kern->doubleValue();
    if (auto u = kr_cast<NSNumber>(attrs->objectForKey(key.underline))) run.underline = u->intValue() != 0;
    if (auto shadow = kr_cast<NSShadow>(attrs->objectForKey(key.shadow))) {
        run.shadow.on = true;
        run.shadow.offset = shadow->shadowOffset();
        run.shadow.blur = shadow->shadowBlurRadius();
        Ref<NSColor> c = shadow->shadowColor() ? shadow->shadowColor() : NSColor::colorWithCalibratedWhite(0, 1.0f / 3);
        rgbaOf(c, run.shadow.rgba, nullptr);
    }
    return run;
}

namespace {

KRParagraphStyle paragraphFor(const Ref<NSDictionary>& attrs) {
    if (attrs)
        if (auto p = kr_cast<NSParagraphStyle>(attrs->objectForKey(attributeKeys().paragraph))) return p->textStyle();
    return KRParagraphStyle();
}

// What the text layer lays an attributed string out from: a run per
// attribute run, the paragraph style of the first.
struct LayoutSource {
    std::vector<KRTextRun> runs;
    KRParagraphStyle style;
};

LayoutSource sourceOf(const NSAttributedString& s) {
    LayoutSource source;
    NSUInteger at = 0;
    Ref<NSDictionary> first;
    while (at < s.length()) {
        NSRange r;
        Ref<NSDictionary> a = s.attributesAtIndex(at, &r);
        if (!first) first = a;
        source.runs.push_back(KRTextRunForAttributes(s.string()->substringWithRange(r)->UTF8String(), a));
        at = NSMaxRange(r);
    }
    source.style = paragraphFor(first);
    return source;
}

std::unique_ptr<KRTextLayout> layoutFor(const NSAttributedString& s) {
    LayoutSource source = sourceOf(s);
    return std::make_unique<KRTextLayout>(std::move(source.runs), source.style);
}

// The string's layout at a width (<= 0: unlimited) given to `use`: the text
// layer's kept one, so that text drawn frame after frame is laid out once.
void useLayout(const NSAttributedString& s, double width, const std::function<void(KRTextLayout&)>& use) {
    const LayoutSource source = sourceOf(s);
    KRUseCachedTextLayout(source.runs, source.style, width > 0 ? width : -1, use);
}

bool currentFlipped() {
    Ref<NSGraphicsContext> c = NSGraphicsContext::currentContext();
    return c && c->isFlipped();
}

}  // namespace

NSSize NSAttributedString::size() const {
    if (length() == 0) return NSZeroSize;
    NSSize size = NSZeroSize;
    useLayout(*this, -1, [&](KRTextLayout& layout) { size = layout.size(); });
    return size;
}

void NSAttributedString::drawAtPoint(NSPoint point) const {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c || length() == 0) return;
    const bool flipped = currentFlipped();
    useLayout(*this, -1, [&](KRTextLayout& layout) { layout.drawAtPoint(c, point, flipped); });
}

void NSAttributedString::drawInRect(NSRect rect) const {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c || length() == 0 || NSIsEmptyRect(rect)) return;
    const bool flipped = currentFlipped();
    const NSRect box = CGRectStandardize(rect);
    useLayout(*this, box.size.width, [&](KRTextLayout& layout) { layout.drawInRect(c, box, flipped); });
}

NSRect NSAttributedString::boundingRectWithSize(NSSize size, unsigned options) const {
    if (length() == 0) return NSZeroRect;
    NSSize s = NSZeroSize;
    CGFloat baseline = 0;
    useLayout(*this, size.width, [&](KRTextLayout& layout) {
        s = layout.size();
        baseline = CGFloat(layout.firstBaseline());
    });
    if (options & NSStringDrawingUsesLineFragmentOrigin) return NSMakeRect(0, 0, s.width, s.height);
    // From the first baseline: the box reaches down by what lies under it.
    return NSMakeRect(0, -(s.height - baseline), s.width, s.height);
}

NSSize KRStringSizeWithAttributes(const Ref<NSString>& string, const Ref<NSDictionary>& attributes) {
    if (!string) return NSZeroSize;
    return NSAttributedString::attributedStringWithString(string, attributes)->size();
}

void KRStringDrawAtPoint(const Ref<NSString>& string, NSPoint point, const Ref<NSDictionary>& attributes) {
    if (string) NSAttributedString::attributedStringWithString(string, attributes)->drawAtPoint(point);
}

void KRStringDrawInRect(const Ref<NSString>& string, NSRect rect, const Ref<NSDictionary>& attributes) {
    if (string) NSAttributedString::attributedStringWithString(string, attributes)->drawInRect(rect);
}

KRStringLayout::KRStringLayout(const Ref<NSString>& string, const Ref<NSDictionary>& attributes)
    : mString(string ? NSString::stringWithString(string) : NSString::string()), mAttributes(attributes) {
    if (mString->length()) mLayout = layoutFor(*NSAttributedString::attributedStringWithString(mString, attributes));
}

KRStringLayout::~KRStringLayout() = default;

bool KRStringLayout::matches(const Ref<NSString>& string, const Ref<NSDictionary>& attributes) const {
    const bool sameText = string ? mString->isEqualToString(string) : mString->length() == 0;
    return sameText && sameAttributes(mAttributes, attributes);
}

void KRStringLayout::drawInRect(NSRect rect) {
    CGContextRef c = KRCurrentGraphicsPort();
    if (!c || !mLayout || NSIsEmptyRect(rect)) return;
    mLayout->drawInRect(c, rect, currentFlipped());
}

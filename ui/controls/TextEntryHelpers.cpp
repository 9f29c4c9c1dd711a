#include "ui/controls/TextEntryHelpers.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Foundation/NSCharacterSet.h"
#include "platform/Foundation/NSLog.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"

#include <cmath>

namespace {
const char *const kSampleWords[] = {
    "Favorite", "Family", "Kids", "Vacation", "Christmas", "Birthday", "Beach", "Sunset", "Mountains", "Snow",
    "Garden", "Flowers", "Friends", "Wedding", "Party", "Holiday", "Travel", "Summer", "Winter", "Spring",
    "Autumn", "School", "Graduation", "Pets", "Dog", "Cat", "City", "Landscape", "Portrait", "Night",
    "Concert", "Sports", "Museum", "Lake", "River", "Anna", "Ben", "Clara", "David", "Emma", "Felix",
    "Grandma", "Grandpa",
};

bool isBreak(unichar c) { return NSCharacterSet::whitespaceAndNewlineCharacterSet()->characterIsMember(c); }
bool isDigit(unichar c) { return NSCharacterSet::decimalDigitCharacterSet()->characterIsMember(c); }

// A localized symbol, or the fallback where the string tables have none.
Ref<NSString> symbolForKey(const Ref<NSString> &key, const Ref<NSString> &fallback) {
    Ref<NSString> text = StringUtil::localizedString(key);
    bool blank = !text || text->stringByTrimmingCharactersInSet(NSCharacterSet::whitespaceCharacterSet())->length() == 0;
    return blank ? fallback : text;
}

const Ref<NSString> &notAnInteger() {
    static Ref<NSString> text = "Input is not an integer."_ns;
    return text;
}
}  // namespace

// ---- AutoCompleteFormatter

KR_DEFINE_CLASS(AutoCompleteFormatter, NSFormatter)

void AutoCompleteFormatter::useSampleWordList() {
    auto words = NSMutableArray::array();
    for (const char *word : kSampleWords) words->addObject(NSSTR(word));
    setWordList(words->sortedArrayUsingSelector(SEL("caseInsensitiveCompare:")));
}

Ref<NSString> AutoCompleteFormatter::stringForObjectValue(const id &value) const {
    return value ? value->description()->copy() : nullptr;
}

bool AutoCompleteFormatter::getObjectValue(id *value, const Ref<NSString> &string, Ref<NSString> *) const {
    if (value) *value = string ? id(string->copy()) : id();
    return true;
}

bool AutoCompleteFormatter::isPartialStringValid(Ref<NSString> *partial, NSRange *proposed,
                                                 const Ref<NSString> &original, NSRange originalSelection,
                                                 Ref<NSString> *) const {
    if (!partial || !*partial || !proposed || !original || !mWordList) return true;
    const std::u16string &p = (*partial)->utf16();
    NSUInteger at = proposed->location;
    if (at > p.size() || (at < p.size() && !isBreak(p[at]))) return true;
    NSUInteger start = at;
    while (start > 0 && !isBreak(p[start - 1])) --start;
    NSUInteger wordLength = at - start;
    if (wordLength == 0) return true;
    if (originalSelection.location > original->length() ||
        originalSelection.length > original->length() - originalSelection.location)
        return true;
    Ref<NSString> word = (*partial)->substringWithRange(NSMakeRange(start, wordLength));
    for (NSUInteger i = 0; i < mWordList->count(); ++i) {
        auto entry = kr_cast<NSString>(mWordList->objectAtIndex(i));
        if (!entry || entry->length() <= wordLength) continue;
        if (entry->substringToIndex(wordLength)->caseInsensitiveCompare(word) != NSOrderedSame) continue;
        Ref<NSString> rest = entry->substringFromIndex(wordLength - 1);
        *partial = original->stringByReplacingCharactersInRange(originalSelection, rest);
        *proposed = NSMakeRange(at, entry->length() - wordLength);
        return false;
    }
    return true;
}

// ---- IntegerOnlyFormatter

KR_DEFINE_CLASS(IntegerOnlyFormatter, NSNumberFormatter)

bool IntegerOnlyFormatter::isPartialStringValid(const Ref<NSString> &partial, Ref<NSString> *newString,
                                                Ref<NSString> *error) const {
    if (!partial || partial->length() == 0 || isDigit(partial->characterAtIndex(partial->length() - 1))) {
        if (error) *error = nullptr;
        return true;
    }
    if (newString) *newString = nullptr;
    if (error) *error = notAnInteger();
    return false;
}

bool IntegerOnlyFormatter::isPartialStringValid(Ref<NSString> *partial, NSRange *proposed, const Ref<NSString> &,
                                                NSRange originalSelection, Ref<NSString> *error) const {
    if (!partial || !*partial || !proposed || proposed->location <= originalSelection.location) return true;
    const std::u16string &p = (*partial)->utf16();
    NSUInteger end = std::min<NSUInteger>(proposed->location, p.size());
    for (NSUInteger i = originalSelection.location; i < end; ++i) {
        if (isDigit(p[i])) continue;
        NSLog("Format for field is bogus!");
        if (error) *error = notAnInteger();
        return false;
    }
    if (error) *error = nullptr;
    return true;
}

// ---- ExampleTextField

KR_DEFINE_CLASS(ExampleTextField, NSTextField)
KR_METHODS(ExampleTextField) { cls.addMethod("textDidEndEditing:", &ExampleTextField::textDidEndEditing); }

ExampleTextField::~ExampleTextField() {
    if (mObserving) NSNotificationCenter::defaultCenter()->removeObserver(this);
}

bool ExampleTextField::showsExample() const {
    Ref<NSColor> color = textColor();
    return color && color->isEqual(NSColor::grayColor());
}

void ExampleTextField::_reallySetStringValue(const Ref<NSString> &text) {
    bool example = text && _exampleText && text->isEqualToString(_exampleText);
    setTextColor(example ? NSColor::grayColor() : NSColor::blackColor());
    NSTextField::setStringValue(text ? text : NSString::string());
}

void ExampleTextField::setStringValue(const Ref<NSString> &text) {
    if (text && text->length() > 0)
        _reallySetStringValue(text);
    else if (isEditing())
        NSTextField::setStringValue(text ? text : NSString::string());
    else
        _reallySetStringValue(_exampleText ? _exampleText : NSString::string());
}

Ref<NSString> ExampleTextField::stringValue() const {
    return showsExample() ? NSString::string() : NSTextField::stringValue();
}

void ExampleTextField::removeGrayExampleString() {
    if (!showsExample()) return;
    setTextColor(NSColor::blackColor());
    NSTextField::setStringValue(NSString::string());
}

void ExampleTextField::awakeFromNib() {
    setExampleString(NSTextField::stringValue());
    setTextColor(NSColor::blackColor());
    NSTextField::setStringValue(NSString::string());
}

bool ExampleTextField::becomeFirstResponder() {
    if (acceptsFirstResponder()) removeGrayExampleString();
    return NSTextField::becomeFirstResponder();
}

void ExampleTextField::selectText(const id &sender) {
    removeGrayExampleString();
    NSTextField::selectText(sender);
}

void ExampleTextField::viewDidMoveToWindow() {
    NSTextField::viewDidMoveToWindow();
    if (mObserving) return;
    NSNotificationCenter::defaultCenter()->addObserver(this, SEL("textDidEndEditing:"),
                                                       NSControlTextDidEndEditingNotification, this);
    mObserving = true;
}

void ExampleTextField::textDidEndEditing(NSNotification *) { setStringValue(stringValue()); }

void ExampleTextField::setEnabled(bool flag) {
    NSTextField::setEnabled(flag);
    if (flag) return;
    if (showsExample() || NSTextField::stringValue()->length() == 0) {
        setTextColor(NSColor::blackColor());
        NSTextField::setStringValue(NSString::string());
    }
}

// ---- RankingTextField

KR_DEFINE_CLASS(RankingTextField, NSTextField)

RankingTextField::RankingTextField() { setUp(); }

RankingTextField::RankingTextField(NSRect frame) : NSTextField(frame) { setUp(); }

void RankingTextField::setUp() {
    mStar = symbolForKey("RankingStar"_ns, u"\u2605"_ns);
    mBullet = symbolForKey("RankingBullet"_ns, u"\u2022"_ns);
}

void RankingTextField::awakeFromNib() {
    mFieldInitialized = false;
    setRankingValue(0);
}

int RankingTextField::constrainValue(int value) const {
    return std::clamp<int>(value, mMinimumRanking, std::max(mMinimumRanking, mMaximumRanking));
}

void RankingTextField::setRankingValue(int value) {
    value = constrainValue(value);
    if (value == mRankingValue && mFieldInitialized) return;
    mRankingValue = value;
    auto text = NSMutableString::string();
    for (int i = 0; i < 5; ++i) text->appendString(i < value ? mStar : mBullet);
    NSTextField::setStringValue(text);
    mFieldInitialized = true;
}

void RankingTextField::setMinimum(int minimum, int maximum) {
    minimum = std::max(minimum, 0);
    maximum = std::min(maximum, 5);
    if (minimum > maximum) minimum = 0, maximum = 5;
    mMinimumRanking = static_cast<int8_t>(minimum);
    mMaximumRanking = static_cast<int8_t>(maximum);
    mFieldInitialized = false;  // the clamped value is shown again
    setRankingValue(mRankingValue);
}

int RankingTextField::_mouseLocToRanking(NSPoint point, CGFloat forWidth) const {
    if (!(forWidth > 0) || !std::isfinite(point.x)) return constrainValue(0);  // no width: nothing to point at
    double f = point.x / forWidth;
    if (f < 0.05) return constrainValue(0);
    double stars = std::trunc((std::min(f, 10.0) + 0.2) / 0.2);
    return constrainValue(static_cast<int>(stars));
}

void RankingTextField::mouseDown(NSEvent *event) {
    if (!isEnabled()) return;
    NSPoint p = convertPoint(event->locationInWindow(), nullptr);
    setRankingValue(_mouseLocToRanking(p, bounds().size.width));
}

// ---- VAlignedTextFieldCell

KR_DEFINE_CLASS(VAlignedTextFieldCell, NSTextFieldCell)

Ref<VAlignedTextFieldCell> VAlignedTextFieldCell::initWithTextField(NSTextField *field) {
    auto cell = makeRef<VAlignedTextFieldCell>();
    NSCell *old = field->cell();
    cell->setStringValue(old->stringValue());
    cell->setFont(old->font());
    if (auto *textCell = kr_cast<NSTextFieldCell>(static_cast<NSObject *>(old))) cell->setTextColor(textCell->textColor());
    cell->setEditable(old->isEditable());
    field->setCell(cell);
    return cell;
}

Ref<NSAttributedString> VAlignedTextFieldCell::attributedStringValue() const {
    static Ref<NSParagraphStyle> style = [] {
        auto s = NSMutableParagraphStyle::paragraphStyle();
        s->setLineBreakMode(NSLineBreakByTruncatingTail);
        return Ref<NSParagraphStyle>(s);
    }();
    auto attributes = NSMutableDictionary::dictionary();
    if (font()) attributes->setObject(font(), NSFontAttributeName);
    if (Ref<NSColor> color = _alternateTextColor() ? _alternateTextColor() : textColor())
        attributes->setObject(color, NSForegroundColorAttributeName);
    attributes->setObject(style, NSParagraphStyleAttributeName);
    return NSAttributedString::attributedStringWithString(stringValue() ? stringValue() : NSString::string(), attributes);
}

void VAlignedTextFieldCell::drawInteriorWithFrame(NSRect frame, NSView *) {
    Ref<NSString> title = stringValue();
    if (!title) return;
    NSRect t = titleRectForBounds(frame);
    t.origin.x += 2;
    t.size.width -= 2;
    Ref<NSAttributedString> text = attributedStringValue();
    CGFloat d = std::fabs(std::trunc((t.size.height - text->size().height) / 2));
    text->drawInRect(NSMakeRect(t.origin.x, t.origin.y + d, t.size.width, t.size.height - 2 * d));
}

Ref<NSColor> VAlignedTextFieldCell::_alternateTextColor() const {
    // The kit draws a table's selected rows in its one pale selection
    // colour, on which selected text keeps the control text colour (white,
    // the text of the saturated selection, would not read on it).
    if (isHighlighted()) return NSColor::controlTextColor();
    if (isEnabled()) return nullptr;
    return NSColor::grayColor();  // dimmed text
}

void __setControlView(NSTextFieldCell *cell, NSView *view) {
    cell->setControlView(kr_cast<NSControl>(static_cast<NSObject *>(view)));
}

// ---- VAlignTextView

KR_DEFINE_CLASS(VAlignTextView, NSTextView)

VAlignTextView::VAlignTextView() = default;

VAlignTextView::VAlignTextView(NSRect frame) : NSTextView(NSIntegralRect(frame)) {
    mPreservedBounds = NSIntegralRect(frame);
    setFrame(mPreservedBounds);
}

void VAlignTextView::setFrame(NSRect frame) {
    NSTextContainer *container = textContainer();
    bool tracks = container && container->widthTracksTextView();
    if (container) container->setWidthTracksTextView(false);
    NSTextView::setFrame(NSIntegralRect(frame));
    if (!NSEqualRects(mPreservedBounds, NSZeroRect)) setBounds(mPreservedBounds);
    if (container) container->setWidthTracksTextView(tracks);
}

void VAlignTextView::_setFrameSize(NSSize size, bool) { NSTextView::_setFrameSize(size, false); }

void VAlignTextView::setString(const Ref<NSString> &text) {
    _cacheDirty = true;
    NSTextView::setString(text);
}

void VAlignTextView::didChangeText() {
    _cacheDirty = true;
    NSTextView::didChangeText();
}

NSRect VAlignTextView::roughUsedRect() {
    layoutManager()->ensureLayoutForTextContainer(textContainer());
    return layoutManager()->usedRectForTextContainer(textContainer());
}

NSRect VAlignTextView::realUsedRect() {
    layoutManager()->ensureLayoutForTextContainer(textContainer());
    NSRect all = NSZeroRect;
    NSUInteger length = string()->length();
    for (NSUInteger i = 0; i < length; ++i)
        all = NSUnionRect(all, NSIntegralRect(layoutManager()->inkRectForGlyphAtIndex(i)));
    return all;
}

NSPoint VAlignTextView::textContainerOrigin() {
    NSPoint o = NSTextView::textContainerOrigin();
    if (_valign == 1 || _valign == 2) {
        if (_cacheDirty) {
            NSRect rough = _useRealMetrics ? NSZeroRect : roughUsedRect();
            if (_valign == 2 && !_useRealMetrics) rough.size.height += 1;
            _usedRect = _useRealMetrics ? realUsedRect() : rough;
            _cacheDirty = false;
        }
        CGFloat height = bounds().size.height;
        _lastDelta = _valign == 1 ? height / 2 - (_usedRect.origin.y + _usedRect.size.height / 2)
                                  : height - (_usedRect.origin.y + _usedRect.size.height);
        o.y += _honorFlipped && isFlipped() ? -_lastDelta : _lastDelta;
    } else {
        _lastDelta = 0;
        if (_nudgeY == 0) {
            _lastOrigin = o;
            return o;
        }
    }
    if (_nudgeY != 0) o.y += _nudgeY;
    if (!NSEqualPoints(o, _lastOrigin)) setNeedsDisplay(true);
    _lastOrigin = o;
    return o;
}

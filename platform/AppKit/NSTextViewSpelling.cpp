// The text view's continuous spell checking and quote substitution.
#include "platform/AppKit/KRSpellChecker.h"
#include "platform/AppKit/NSTextView.h"

#include "platform/Foundation/NSNumber.h"
#include "platform/Graphics/KRText.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <glib.h>

#include <cmath>
#include <string_view>

namespace {
// After these (and after a space or at the start) a typed quote opens.
constexpr std::u16string_view kQuoteOpensAfter = u"([{<\u2018\u201C\u00AB\u2039\u2013\u2014";

bool quoteOpensAfter(char16_t c) {
    return c == 0 || g_unichar_isspace(c) || kQuoteOpensAfter.find(c) != std::u16string_view::npos;
}

// The underline's dots: their size and the step from one to the next.
constexpr CGFloat kDotSize = 2;
constexpr CGFloat kDotStep = 4;

void drawDottedUnderline(NSRect line) {
    const CGFloat y = std::floor(NSMaxY(line)) - kDotSize;
    for (CGFloat x = std::floor(NSMinX(line)); x + kDotSize <= std::ceil(NSMaxX(line)); x += kDotStep)
        NSRectFill(NSMakeRect(x, y, kDotSize, kDotSize));
}
}  // namespace

void NSTextView::setContinuousSpellCheckingEnabled(bool flag) {
    mContinuousSpellChecking = flag;
    spellingChanged();
}

void NSTextView::spellingChanged() {
    mMisspellingsValid = false;
    setNeedsDisplay(true);
}

const std::vector<NSRange> &NSTextView::misspelledRanges() {
    if (mMisspellingsValid) return mMisspellings;
    mMisspellings.clear();
    if (mContinuousSpellChecking && !maskCharacter())
        mMisspellings = KRSpellChecker::shared().misspelledRanges(mText, mTypingWordEnd);
    mMisspellingsValid = true;
    return mMisspellings;
}

void NSTextView::noteTypedText(const std::u16string &typed) {
    // A deletion keeps a word being typed waiting; typing a letter starts or
    // goes on with one; anything else ends it.
    const bool letter = !typed.empty() && g_unichar_isalpha(typed.back());
    if (letter || (typed.empty() && mTypingWordEnd != NSNotFound)) mTypingWordEnd = mCaret;
    else mTypingWordEnd = NSNotFound;
    spellingChanged();
}

std::u16string NSTextView::substitutingQuotes(const std::u16string &typed) const {
    std::u16string out = typed;
    const NSUInteger at = selectedRange().location;
    for (size_t i = 0; i < out.size(); ++i) {
        if (out[i] != u'\'' && out[i] != u'"') continue;
        const char16_t before = i > 0 ? out[i - 1] : at > 0 && at <= mText.size() ? mText[at - 1] : 0;
        const bool opening = quoteOpensAfter(before);
        if (out[i] == u'\'') out[i] = opening ? u'\u2018' : u'\u2019';
        else out[i] = opening ? u'\u201C' : u'\u201D';
    }
    return out;
}

// Each marked word's glyphs joined line by line, a row of dots under each.
void NSTextView::drawSpellingMarks() {
    const std::vector<NSRange> &words = misspelledRanges();
    if (words.empty()) return;
    const NSPoint o = layoutOrigin();
    const std::vector<KRTextLayout::GlyphBox> boxes = textLayout().glyphBoxes();
    NSColor::redColor()->setFill();
    for (const NSRange &word : words) {
        const size_t from = byteOffset(word.location), to = byteOffset(NSMaxRange(word));
        std::vector<NSRect> lines;
        for (const KRTextLayout::GlyphBox &box : boxes) {
            if (box.byteIndex < from || box.byteIndex >= to) continue;
            const NSRect r = NSOffsetRect(box.logical, o.x, o.y);
            if (!lines.empty() && std::fabs(lines.back().origin.y - r.origin.y) < 0.5f) lines.back() = NSUnionRect(lines.back(), r);
            else lines.push_back(r);
        }
        for (const NSRect &line : lines) drawDottedUnderline(line);
    }
}

id NSLayoutManager::temporaryAttributeAtCharacterIndex(const Ref<NSString> &name, NSUInteger index,
                                                       NSRange *effectiveRange) {
    NSTextView *view = mTextView.get();
    const NSUInteger length = view ? view->mText.size() : 0;
    NSRange run = NSMakeRange(0, length);
    id answer;
    if (view && name && name->isEqualToString(NSSpellingStateAttributeName.str()) && index < length) {
        NSUInteger start = 0;
        for (const NSRange &word : view->misspelledRanges()) {
            if (index < word.location) {
                run = NSMakeRange(start, word.location - start);
                break;
            }
            if (index < NSMaxRange(word)) {
                run = word;
                answer = NSNumber::numberWithInt(NSSpellingStateSpellingFlag);
                break;
            }
            start = NSMaxRange(word);
            run = NSMakeRange(start, length - start);
        }
    }
    if (effectiveRange) *effectiveRange = run;
    return answer;
}

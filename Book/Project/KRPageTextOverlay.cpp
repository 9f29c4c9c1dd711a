// The text of a page drawn over a picture of the rest of the page (page
// thumbnails, print previews). The boxes draw no glyphs of their own outside
// the screen's editors, so this pass lays each box's text out in an
// off-screen editor and draws its lines into the image. In a theme prototype
// body text shows as grey bars, repeated down to the box's bottom edge.
#include "Book/Elements/KRTextElement.h"
#include "Book/Elements/KRTextElementView.h"
#include "Book/Project/KRBook.h"
#include "Book/Project/KRPage.h"

#include "platform/AppKit/NSTextView.h"
#include "platform/Foundation/NSRunLoop.h"
#include "platform/Graphics/CoreGraphics.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {
// Prototype text with a line taller than this is drawn as letters, not bars.
constexpr CGFloat kTallestGreekedLine = 20;
// Bars are this much lower than their line; repetitions start this far below.
constexpr CGFloat kBarGap = 6;
constexpr CGFloat kBarGrey = 0.5;
// The share of the line's width the bar of every second line takes.
constexpr CGFloat kShortBar = 0.75;
// However tall a box, its bars stop after this many repetitions.
constexpr size_t kMostRepeats = 10000;

enum VerticalPlace { kTop = 0, kMiddle = 1, kBottom = 2 };

struct LineBox {
    NSRect fragment, used;
};

// What the overlay needs of one box, read on the main thread.
struct BoxText {
    Ref<KRTextElementView> editor;  // off-screen, this pass's own
    NSRect frame{};                 // the box at scale 1, y up
    CGFloat rotation = 0;
    NSRange glyphs{0, 0};
    CGFloat usedHeight = 0;
    int vertical = kTop;
    std::vector<LineBox> lines;
};

int verticalPlace(KRTextElement &e) {
    Ref<NSString> local = e.localVertTextAlignment();
    if (local && local->length() > 0) {
        if (local->isEqualToString("Middle"_ns)) return kMiddle;
        if (local->isEqualToString("Bottom"_ns)) return kBottom;
        return kTop;
    }
    KRTextElementStyle *style = e.textStyle();
    return style ? static_cast<int>(style->verticalAlignment()) : kTop;
}

// The box's text laid out, or nothing for a box without text. Main thread.
bool readBox(KRPageElement *element, BoxText &box) {
    auto *e = dynamic_cast<KRTextElement *>(element);
    if (!e) return false;
    Ref<NSAttributedString> text = e->attributedString();
    if (!text || text->length() == 0) return false;
    box.editor = e->testEditor();
    if (!box.editor) return false;
    box.frame = e->drawingRect(1.0f);
    box.rotation = e->rotationInRadians();
    box.vertical = verticalPlace(*e);
    NSLayoutManager *layout = box.editor->layoutManager();
    NSTextContainer *container = box.editor->textContainer();
    layout->ensureLayoutForTextContainer(container);
    box.glyphs = layout->glyphRangeForTextContainer(container);
    box.usedHeight = layout->usedRectForTextContainer(container).size.height;
    for (NSUInteger i = 0; i < NSMaxRange(box.glyphs);) {
        NSRange line{0, 0};
        NSRect fragment = layout->lineFragmentRectForGlyphAtIndex(i, &line);
        if (line.length == 0) break;
        box.lines.push_back({fragment, layout->lineFragmentUsedRectForGlyphAtIndex(i, nullptr)});
        i = NSMaxRange(line);
    }
    return true;
}

bool finite(NSRect r) {
    return std::isfinite(r.origin.x) && std::isfinite(r.origin.y) && std::isfinite(r.size.width) &&
           std::isfinite(r.size.height);
}

bool shouldGreek(const BoxText &box) {
    if (box.lines.empty()) return false;
    for (const LineBox &line : box.lines)
        if (line.fragment.size.height > kTallestGreekedLine) return false;
    return true;
}

// Grey bars for the lines, repeated until the box is full, or as far as the
// image (`reach`, its width and height in points) could show. F is y down.
void fillBars(CGContextRef c, const BoxText &box, NSRect f, CGFloat reach) {
    CGContextSetRGBFillColor(c, kBarGrey, kBarGrey, kBarGrey, 1);
    CGContextClipToRect(c, f);
    const LineBox &last = box.lines.back();
    const CGFloat advance = NSMaxY(last.fragment) + kBarGap;
    if (!(advance > 0)) return;
    const CGFloat end = std::min(NSMaxY(f), f.origin.y + reach + advance);
    size_t count = 0, repeats = 0;
    for (CGFloat y0 = f.origin.y; y0 < end && repeats < kMostRepeats; y0 += advance, ++repeats)
        for (const LineBox &line : box.lines) {
            CGFloat w = line.used.size.width * (count++ % 2 == 1 ? kShortBar : 1);
            CGContextFillRect(c, CGRectMake(f.origin.x + line.fragment.origin.x, y0 + line.fragment.origin.y, w,
                                            line.fragment.size.height - kBarGap));
        }
}

// The laid-out glyphs, the block placed inside F by its vertical alignment. F is y down.
void drawGlyphs(CGContextRef c, const BoxText &box, NSRect f) {
    const CGFloat hU = box.usedHeight;
    CGFloat y = f.origin.y;
    if (box.vertical == kMiddle) y = f.origin.y + f.size.height / 2 - hU / 2;
    else if (box.vertical == kBottom) y = NSMaxY(f) - hU;
    CGContextClipToRect(c, CGRectMake(f.origin.x, y, f.size.width, hU));
    CGContextSetRGBFillColor(c, 0, 0, 0, 1);
    NSLayoutManager *layout = box.editor->layoutManager();
    layout->drawBackgroundForGlyphRange(box.glyphs, {f.origin.x, y});
    layout->drawGlyphsForGlyphRange(box.glyphs, {f.origin.x, y});
}

// One box into the focused, flipped image of that size (points).
void drawBox(CGContextRef c, const BoxText &box, NSSize size, CGFloat s, NSPoint o, bool prototype) {
    const CGFloat width = size.width, height = size.height;
    CGContextSaveGState(c);
    NSGraphicsContext::saveGraphicsState();
    // The offset is y up like the page; the image is drawn y down.
    CGContextTranslateCTM(c, o.x, -o.y);
    CGContextSetInterpolationQuality(c, kCGInterpolationHigh);
    CGContextScaleCTM(c, s, s);
    NSRect f = box.frame;
    f.origin.y = height / s - (f.origin.y + f.size.height);
    if (box.rotation != 0) {
        // Turned the way the page turns the box, which is the other way round y down.
        CGContextTranslateCTM(c, NSMidX(f), NSMidY(f));
        CGContextRotateCTM(c, -box.rotation);
        CGContextTranslateCTM(c, -NSMidX(f), -NSMidY(f));
    }
    if (prototype && shouldGreek(box)) fillBars(c, box, f, (width + height) / s);
    else drawGlyphs(c, box, f);
    NSGraphicsContext::restoreGraphicsState();
    CGContextRestoreGState(c);
}
}  // namespace

void KRPage::drawTextAtScale(CGFloat scale, NSImage *image, NSPoint offset) {
    if (!image || !(scale > 0) || !std::isfinite(scale) || !std::isfinite(offset.x) || !std::isfinite(offset.y))
        return;
    const NSSize size = image->size();
    if (!(size.width >= 1) || !(size.height >= 1) || !std::isfinite(size.width) || !std::isfinite(size.height)) return;
    Elements elements = textElements(true);
    elements.insert(elements.end(), mPageNumberElements.begin(), mPageNumberElements.end());
    if (elements.empty()) return;
    std::vector<BoxText> boxes;
    // The boxes belong to the main thread: their texts and layouts are read there.
    KRPerformOnMainThread(
        [&] {
            for (const auto &e : elements) {
                BoxText box;
                if (readBox(e.get(), box) && finite(box.frame)) boxes.push_back(std::move(box));
            }
        },
        true);
    if (boxes.empty()) return;
    const bool prototype = mParent && mParent->isPrototype();
    const bool wasFlipped = image->isFlipped();
    image->setFlipped(true);
    image->lockFocus();
    if (CGContextRef c = KRCurrentGraphicsPort())
        for (const BoxText &box : boxes) drawBox(c, box, size, scale, offset, prototype);
    image->unlockFocus();
    image->setFlipped(wasFlipped);
    // The off-screen editors go on the main thread, where they were made.
    KRPerformOnMainThread([&] { boxes.clear(); }, true);
}

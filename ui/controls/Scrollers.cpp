#include "ui/controls/Scrollers.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"

#include <map>
#include <string>

namespace {
const CGFloat kPieceLength = 10000;
bool gArrowsTogether = false;

// The shared art, loaded on the first scroller and kept for the process.
Ref<NSImage> art(const std::string &name) {
    static std::map<std::string, Ref<NSImage>> images;
    auto it = images.find(name);
    if (it != images.end()) return it->second;
    Ref<NSImage> image = NSImage::imageNamed(NSSTR(name.c_str()));
    if (image) image->setFlipped(true);
    images[name] = image;
    return image;
}

const char *const kArtNames[] = {
    "ScrollBar_Arrow_LL-N", "ScrollBar_Arrow_LL-P", "ScrollBar_Arrow_LL-D", "ScrollBar_Arrow_TT-N",
    "ScrollBar_Arrow_TT-P", "ScrollBar_Arrow_TT-D", "ScrollBar_Arrow_RR-N", "ScrollBar_Arrow_RR-P",
    "ScrollBar_Arrow_RR-D", "ScrollBar_Arrow_BB-N", "ScrollBar_Arrow_BB-P", "ScrollBar_Arrow_BB-D",
    "ScrollBar_Arrow_LR-N", "ScrollBar_Arrow_LR-P", "ScrollBar_Arrow_LR-D", "ScrollBar_Arrow_TB-N",
    "ScrollBar_Arrow_TB-P", "ScrollBar_Arrow_TB-D", "ScrollBar_Arrow_RR2-N", "ScrollBar_Arrow_RR2-P",
    "ScrollBar_Arrow_RR2-D", "ScrollBar_Arrow_BB2-N", "ScrollBar_Arrow_BB2-P", "ScrollBar_Arrow_BB2-D",
    "ScrollBar_noArrow_L", "ScrollBar_noArrow_T", "Scroller-leftCap-N", "Scroller-leftCap-D",
    "Scroller-topCap-N", "Scroller-topCap-D", "Scroller-rightCap-N", "Scroller-rightCap-D",
    "Scroller-bottomCap-N", "Scroller-bottomCap-D", "Scroller-fill-N", "Scroller-fill-D",
    "Scroller_Vertical-fill-N", "Scroller_Vertical-fill-D", "ScrollerTrack_fil", "ScrollerTrack_Vertical-fill",
};

NSRect swapAxes(NSRect r) { return NSMakeRect(r.origin.y, r.origin.x, r.size.height, r.size.width); }
NSSize swapSize(NSSize s) { return NSMakeSize(s.height, s.width); }
NSRect wholeOf(const Ref<NSImage> &image) { return NSMakeRect(0, 0, image->size().width, image->size().height); }

// The release of a press was lost when the button is already up and no
// release waits in the queue: tracking would wait for it for ever.
bool releaseLost() {
    if (NSEvent::pressedMouseButtons() & 1) return false;
    return !NSApplication::sharedApplication()->nextEventMatchingMask(NSLeftMouseUpMask, 0.0,
                                                                       NSEventTrackingRunLoopMode, false);
}
}  // namespace

// ---- PVScroller

KR_DEFINE_CLASS(PVScroller, NSScroller)

void PVScroller::announce() {
    Ref<NSObject> target = _mouseAnnounceTarget.strong();
    if (target && _mouseAnnounceAction) target->performSelector(_mouseAnnounceAction, self());
}

void PVScroller::mouseDown(NSEvent *event) {
    Ref<PVScroller> keep(this);
    _mouseDownStarting = true;
    announce();
    if (!releaseLost()) NSScroller::mouseDown(event);
    _mouseDownStarting = false;
    announce();
}

void PVScroller::setFloatValue(float value) {
    if (!_disableSetFloat) NSScroller::setFloatValue(value);
}

void PVScroller::setFloatValue(float value, CGFloat proportion) {
    if (!_disableSetFloat) NSScroller::setFloatValue(value, proportion);
}

// ---- SonvoScroller

KR_DEFINE_CLASS(SonvoScroller, PVScroller)

SonvoScroller::SonvoScroller(NSRect frame) : PVScroller(frame) {
    setEnabled(true);
    setAlpha(0.75f);
    for (const char *name : kArtNames) art(name);
}

bool SonvoScroller::_isVertical() const { return bounds().size.height > bounds().size.width; }

bool SonvoScroller::active() const {
    NSWindow *w = window();
    NSWindow *main = NSApplication::sharedApplication()->mainWindow();
    if (!w || !main) return false;
    return (w == main && !w->attachedSheet()) || (w->sheetParent() == main && main->attachedSheet() == w);
}

void SonvoScroller::setArrowsTogetherDefault(bool flag) { gArrowsTogether = flag; }
bool SonvoScroller::arrowsTogether() const { return gArrowsTogether; }

void SonvoScroller::drawArt(const Ref<NSImage> &image, NSRect dest, NSRect from, NSCompositingOperation operation,
                            CGFloat fraction) {
    if (image) image->drawInRect(dest, from, operation, fraction);
}

std::vector<NSRect> SonvoScroller::pieces(NSRect rect, bool vertical, bool tile) {
    CGFloat length = vertical ? rect.size.height : rect.size.width;
    if (!tile || length < kPieceLength) return {rect};
    std::vector<NSRect> out;
    for (CGFloat at = 0; at < length; at += kPieceLength) {
        CGFloat piece = std::min(kPieceLength, length - at);
        out.push_back(vertical ? NSMakeRect(rect.origin.x, rect.origin.y + at, rect.size.width, piece)
                               : NSMakeRect(rect.origin.x + at, rect.origin.y, piece, rect.size.height));
    }
    return out;
}

void SonvoScroller::drawImage(const Ref<NSImage> &image, NSRect inRect, NSRect fromRect,
                              NSCompositingOperation operation, CGFloat fraction, bool tileIfWide) {
    if (!image) return;
    for (NSRect piece : pieces(inRect, _isVertical(), tileIfWide)) drawArt(image, piece, fromRect, operation, fraction);
}

void SonvoScroller::scaledWidgetRects(NSRect r, NSSize start, NSSize end, bool hasStart, bool hasEnd,
                                      NSRect *startRect, NSRect *middle, NSRect *endRect) {
    CGFloat half = r.size.width * 0.5;
    auto cap = [&](NSSize s, bool atEnd) {
        CGFloat w = std::min(half, s.width);
        CGFloat x = atEnd ? r.origin.x + r.size.width - w : r.origin.x;
        return NSIntegralRect(NSMakeRect(x, r.origin.y + (r.size.height - s.height) * 0.5, w, s.height));
    };
    *startRect = hasStart ? cap(start, false) : NSMakeRect(r.origin.x, r.origin.y, 0, r.size.height);
    *endRect = hasEnd ? cap(end, true) : NSMakeRect(NSMaxX(r), r.origin.y, 0, r.size.height);
    *middle = NSIntegralRect(NSMakeRect(NSMaxX(*startRect), startRect->origin.y,
                                        std::max<CGFloat>(0, NSMinX(*endRect) - NSMaxX(*startRect)),
                                        startRect->size.height));
}

void SonvoScroller::drawScaledWidget(NSRect rect, const Ref<NSImage> &start, const Ref<NSImage> &centre,
                                     const Ref<NSImage> &end, const Ref<NSImage> &symbol,
                                     NSCompositingOperation operation, CGFloat fraction, bool reduceAntiAliasing,
                                     bool vertical) {
    if (reduceAntiAliasing) rect = NSIntegralRect(rect);
    // Vertical widgets are laid out along x in swapped coordinates.
    auto along = [&](NSRect r) { return vertical ? swapAxes(r) : r; };
    auto sizeAlong = [&](const Ref<NSImage> &i) { return i ? (vertical ? swapSize(i->size()) : i->size()) : NSZeroSize; };
    NSRect s, m, e;
    scaledWidgetRects(along(rect), sizeAlong(start), sizeAlong(end), start != nullptr, end != nullptr, &s, &m, &e);
    s = along(s), m = along(m), e = along(e);
    if (start) drawArt(start, s, wholeOf(start), operation, fraction);
    if ((vertical ? m.size.height : m.size.width) > 0 && centre)
        drawImage(centre, m, wholeOf(centre), operation, fraction, true);
    if (end) drawArt(end, e, wholeOf(end), operation, fraction);
    if (!symbol) return;
    NSSize sym = symbol->size();
    CGFloat room = vertical ? m.size.height : m.size.width;
    NSSize shown = vertical ? NSMakeSize(sym.width, std::min(room, sym.height)) : NSMakeSize(std::min(room, sym.width), sym.height);
    NSRect sr = NSIntegralRect(NSMakeRect(NSMidX(rect) - shown.width / 2, NSMidY(rect) - shown.height / 2, shown.width, shown.height));
    if ((vertical ? sr.size.height : sr.size.width) > 0) drawArt(symbol, sr, wholeOf(symbol), operation, fraction);
}

void SonvoScroller::_drawHorzScaledWidgetInRect(NSRect rect, const Ref<NSImage> &leftImage,
                                                const Ref<NSImage> &centerImage, const Ref<NSImage> &rightImage,
                                                const Ref<NSImage> &symbolImage, NSCompositingOperation operation,
                                                CGFloat fraction, bool reduceAntiAliasing) {
    drawScaledWidget(rect, leftImage, centerImage, rightImage, symbolImage, operation, fraction, reduceAntiAliasing, false);
}

void SonvoScroller::_drawVertScaledWidgetInRect(NSRect rect, const Ref<NSImage> &topImage,
                                                const Ref<NSImage> &centerImage, const Ref<NSImage> &bottomImage,
                                                const Ref<NSImage> &symbolImage, NSCompositingOperation operation,
                                                CGFloat fraction, bool reduceAntiAliasing) {
    drawScaledWidget(rect, topImage, centerImage, bottomImage, symbolImage, operation, fraction, reduceAntiAliasing, true);
}

void SonvoScroller::drawKnobSlotInRect(NSRect slotRect, bool) {
    Ref<NSImage> track = art(_isVertical() ? "ScrollerTrack_Vertical-fill" : "ScrollerTrack_fil");
    if (track) drawImage(track, slotRect, wholeOf(track), NSCompositeSourceOver, 1.0, true);
    drawArrow(NSScrollerIncrementArrow, NSInteger(0));
}

void SonvoScroller::drawKnob() {
    const char *set = active() ? "-N" : "-D";
    NSRect knob = _drawingRectForPart(NSScrollerKnob);
    if (NSIsEmptyRect(knob)) return;
    auto named = [&](const char *base) { return art(std::string(base) + set); };
    if (_isVertical()) {
        Ref<NSImage> cap = art("Scroller-topCap-N");
        CGFloat w = cap ? cap->size().width : knob.size.width;
        knob = NSInsetRect(knob, (knob.size.width - w) / 2, 0);
        _drawVertScaledWidgetInRect(knob, named("Scroller-topCap"), named("Scroller_Vertical-fill"),
                                    named("Scroller-bottomCap"), nullptr, NSCompositeSourceOver, 1.0, false);
    } else {
        Ref<NSImage> cap = art("Scroller-leftCap-N");
        CGFloat h = cap ? cap->size().height : knob.size.height;
        knob = NSInsetRect(knob, 0, (knob.size.height - h) / 2);
        _drawHorzScaledWidgetInRect(knob, named("Scroller-leftCap"), named("Scroller-fill"), named("Scroller-rightCap"),
                                    nullptr, NSCompositeSourceOver, 1.0, false);
    }
}

void SonvoScroller::drawArrow(NSScrollerArrow arrow, bool highlight) {
    drawArrow(arrow, highlight ? static_cast<NSInteger>(arrow) : NSInteger(-1));
}

void SonvoScroller::drawArrow(NSScrollerArrow arrow, NSInteger highlightPart) {
    bool isActive = active(), vertical = _isVertical();
    NSRect r = _drawingRectForPart(arrow == NSScrollerDecrementArrow ? NSScrollerDecrementLine : NSScrollerIncrementLine);
    if (NSIsEmptyRect(r)) return;
    NSRect whole;
    if (arrowsTogether()) {
        if (arrow == NSScrollerDecrementArrow) return;
        const char *inc = !isActive ? "-D" : highlightPart == 0 ? "-P" : "-N";
        const char *dec = !isActive ? "-D" : highlightPart == 1 ? "-P" : "-N";
        Ref<NSImage> incImage = art(std::string(vertical ? "ScrollBar_Arrow_BB2" : "ScrollBar_Arrow_RR2") + inc);
        Ref<NSImage> decImage = art(std::string(vertical ? "ScrollBar_Arrow_TB" : "ScrollBar_Arrow_LR") + dec);
        Ref<NSImage> cap = art(vertical ? "ScrollBar_noArrow_T" : "ScrollBar_noArrow_L");
        NSRect capRect = _drawingRectForPart(NSScrollerDecrementLine);
        if (vertical) capRect.origin.y = frame().origin.y;
        else capRect.origin.x = frame().origin.x;
        if (cap) drawArt(cap, capRect, wholeOf(cap), NSCompositeCopy, 1.0);
        if (vertical) {
            CGFloat ih = incImage ? incImage->size().height : 0, dh = decImage ? decImage->size().height : 0;
            NSRect inc = NSMakeRect(r.origin.x, NSMaxY(r) - ih, r.size.width, ih);
            if (incImage) drawArt(incImage, inc, wholeOf(incImage), NSCompositeCopy, 1.0);
            if (decImage) drawArt(decImage, NSMakeRect(r.origin.x, inc.origin.y - dh, r.size.width, dh), wholeOf(decImage), NSCompositeCopy, 1.0);
        } else {
            CGFloat iw = incImage ? incImage->size().width : 0, dw = decImage ? decImage->size().width : 0;
            NSRect inc = NSMakeRect(NSMaxX(r) - iw, r.origin.y, iw, r.size.height);
            if (incImage) drawArt(incImage, inc, wholeOf(incImage), NSCompositeCopy, 1.0);
            if (decImage) drawArt(decImage, NSMakeRect(inc.origin.x - dw, r.origin.y, dw, r.size.height), wholeOf(decImage), NSCompositeCopy, 1.0);
        }
        return;
    }
    const char *state = !isActive ? "-D" : highlightPart != -1 ? "-P" : "-N";
    const char *base = vertical ? (arrow == NSScrollerIncrementArrow ? "ScrollBar_Arrow_BB" : "ScrollBar_Arrow_TT")
                                : (arrow == NSScrollerIncrementArrow ? "ScrollBar_Arrow_RR" : "ScrollBar_Arrow_LL");
    Ref<NSImage> image = art(std::string(base) + state);
    if (!image) return;
    whole = wholeOf(image);
    NSSize s = image->size();
    NSRect dest = vertical ? NSMakeRect(r.origin.x, arrow == NSScrollerIncrementArrow ? NSMaxY(r) - s.height : r.origin.y,
                                        r.size.width, s.height)
                           : NSMakeRect(arrow == NSScrollerIncrementArrow ? NSMaxX(r) - s.width : r.origin.x, r.origin.y,
                                        s.width, r.size.height);
    drawArt(image, dest, whole, NSCompositeCopy, 1.0);
}

// ---- FullScreenScroller

KR_DEFINE_CLASS(FullScreenScroller, PVScroller)

namespace {
const char *const kFullScreenImageNames[FullScreenScroller::kImageCount] = {
    "ScrollBar_Arrow_LL-D", "ScrollBar_Arrow_LL-N", "ScrollBar_Arrow_LL-P",
    "ScrollBar_Arrow_TT-D", "ScrollBar_Arrow_TT-N", "ScrollBar_Arrow_TT-P",
    "ScrollBar_Arrow_LR-D", "ScrollBar_Arrow_LR-N", "ScrollBar_Arrow_LR-P",
    "ScrollBar_Arrow_TB-D", "ScrollBar_Arrow_TB-N", "ScrollBar_Arrow_TB-P",
    "ScrollBar_Arrow_RR2-D", "ScrollBar_Arrow_RR2-N", "ScrollBar_Arrow_RR2-P",
    "ScrollBar_Arrow_BB2-D", "ScrollBar_Arrow_BB2-N", "ScrollBar_Arrow_BB2-P",
    "ScrollBar_Arrow_RR-D", "ScrollBar_Arrow_RR-N", "ScrollBar_Arrow_RR-P",
    "ScrollBar_Arrow_BB-D", "ScrollBar_Arrow_BB-N", "ScrollBar_Arrow_BB-P",
    "Scroller-leftCap-D", "Scroller-leftCap-N", "Scroller-leftCap-P",
    "Scroller-topCap-D", "Scroller-topCap-N", "Scroller-topCap-P",
    "Scroller-rightCap-D", "Scroller-rightCap-N", "Scroller-rightCap-P",
    "Scroller-bottomCap-D", "Scroller-bottomCap-N", "Scroller-bottomCap-P",
    "Scroller-fill-D", "Scroller-fill-N", "Scroller-fill-P",
    "Scroller_Vertical-fill-D", "Scroller_Vertical-fill-N", "Scroller_Vertical-fill-P",
    "ScrollerTrack_fill", "ScrollerTrack_Vertical-fill", "ScrollBar_noArrow_L", "ScrollBar_noArrow_T",
};
}  // namespace

FullScreenScroller::FullScreenScroller(NSRect frame) : PVScroller(frame) {
    setEnabled(true);
    setAlpha(0.75f);
}

FullScreenScroller::~FullScreenScroller() { _unloadImages(); }

const char *const *FullScreenScroller::imageNames() { return kFullScreenImageNames; }

const char *FullScreenScroller::stylePrefix(int style) {
    switch (style) {
    case kHUDStyle: return "HUD-";
    case kDarkStyle: return "Dark-";
    case kLightStyle: return "Light-";
    default: return nullptr;
    }
}

void FullScreenScroller::setFSScrollerStyle(int style) {
    _fsStyle = style;
    _unloadImages();
}

bool FullScreenScroller::_isVertical() const { return bounds().size.height > bounds().size.width; }

void FullScreenScroller::_loadImages() {
    const char *prefix = stylePrefix(_fsStyle);
    if (!prefix) return;
    for (int i = 0; i < kImageCount; ++i) {
        mImages[i] = NSImage::imageNamed(NSSTR((std::string(prefix) + kFullScreenImageNames[i]).c_str()));
        if (mImages[i]) mImages[i]->setFlipped(true);
    }
}

void FullScreenScroller::_unloadImages() {
    for (auto &image : mImages) image = nullptr;
}

void FullScreenScroller::_ensureImages() {
    if (!mImages[_leftArrowN]) _loadImages();
}

bool FullScreenScroller::arrowsTogether() const { return gArrowsTogether; }

void FullScreenScroller::drawArt(const Ref<NSImage> &image, NSRect dest, NSRect from, NSCompositingOperation operation,
                                 CGFloat fraction) {
    if (image) image->drawInRect(dest, from, operation, fraction);
}

void FullScreenScroller::drawImage(const Ref<NSImage> &image, NSRect inRect, NSRect fromRect,
                                   NSCompositingOperation operation, CGFloat fraction, bool tileIfWide) {
    if (!image) return;
    for (NSRect piece : SonvoScroller::pieces(inRect, _isVertical(), tileIfWide))
        drawArt(image, piece, fromRect, operation, fraction);
}

void FullScreenScroller::drawScaledWidget(NSRect rect, const Ref<NSImage> &start, const Ref<NSImage> &centre,
                                          const Ref<NSImage> &end, const Ref<NSImage> &symbol,
                                          NSCompositingOperation operation, CGFloat fraction,
                                          bool reduceAntiAliasing, bool vertical) {
    if (reduceAntiAliasing) rect = NSIntegralRect(rect);
    auto along = [&](NSRect r) { return vertical ? swapAxes(r) : r; };
    auto sizeAlong = [&](const Ref<NSImage> &i) { return i ? (vertical ? swapSize(i->size()) : i->size()) : NSZeroSize; };
    NSRect s, m, e;
    SonvoScroller::scaledWidgetRects(along(rect), sizeAlong(start), sizeAlong(end), start != nullptr, end != nullptr, &s,
                                     &m, &e);
    s = along(s), m = along(m), e = along(e);
    if (start) drawArt(start, s, wholeOf(start), operation, fraction);
    if ((vertical ? m.size.height : m.size.width) > 0 && centre)
        drawImage(centre, m, wholeOf(centre), operation, fraction, true);
    if (end) drawArt(end, e, wholeOf(end), operation, fraction);
    if (!symbol) return;
    NSSize sym = symbol->size();
    NSSize shown = vertical ? NSMakeSize(sym.width, std::min(rect.size.height, sym.height))
                            : NSMakeSize(std::min(rect.size.width, sym.width), sym.height);
    NSRect sr = NSIntegralRect(
        NSMakeRect(NSMidX(rect) - shown.width / 2, NSMidY(rect) - shown.height / 2, shown.width, shown.height));
    drawArt(symbol, sr, wholeOf(symbol), operation, fraction);
}

void FullScreenScroller::_drawHorzScaledWidgetInRect(NSRect rect, const Ref<NSImage> &leftImage,
                                                     const Ref<NSImage> &centerImage, const Ref<NSImage> &rightImage,
                                                     const Ref<NSImage> &symbolImage, NSCompositingOperation operation,
                                                     CGFloat fraction, bool reduceAntiAliasing) {
    drawScaledWidget(rect, leftImage, centerImage, rightImage, symbolImage, operation, fraction, reduceAntiAliasing,
                     false);
}

void FullScreenScroller::_drawVertScaledWidgetInRect(NSRect rect, const Ref<NSImage> &topImage,
                                                     const Ref<NSImage> &centerImage, const Ref<NSImage> &bottomImage,
                                                     const Ref<NSImage> &symbolImage, NSCompositingOperation operation,
                                                     CGFloat fraction, bool reduceAntiAliasing) {
    drawScaledWidget(rect, topImage, centerImage, bottomImage, symbolImage, operation, fraction, reduceAntiAliasing,
                     true);
}

void FullScreenScroller::drawKnobSlotInRect(NSRect slotRect, bool) {
    _ensureImages();
    const Ref<NSImage> &track = image(_isVertical() ? _trackVerticalFill : _trackFill);
    if (track) drawImage(track, slotRect, wholeOf(track), NSCompositeSourceOver, 1.0, true);
    drawArrow(NSScrollerIncrementArrow, NSInteger(0));
}

void FullScreenScroller::drawKnob() {
    _ensureImages();
    NSRect knob = _drawingRectForPart(NSScrollerKnob);
    if (NSIsEmptyRect(knob)) return;
    if (_isVertical()) {
        const Ref<NSImage> &cap = image(_thumbTopCapN);
        CGFloat w = cap ? cap->size().width : knob.size.width;
        knob = NSInsetRect(knob, (knob.size.width - w) / 2, 0);
        _drawVertScaledWidgetInRect(knob, cap, image(_thumbVerticalFillN), image(_thumbBottomCapN), nullptr,
                                    NSCompositeSourceOver, 1.0, false);
    } else {
        const Ref<NSImage> &cap = image(_thumbLeftCapN);
        CGFloat h = cap ? cap->size().height : knob.size.height;
        knob = NSInsetRect(knob, 0, (knob.size.height - h) / 2);
        _drawHorzScaledWidgetInRect(knob, cap, image(_thumbFillN), image(_thumbRightCapN), nullptr,
                                    NSCompositeSourceOver, 1.0, false);
    }
}

void FullScreenScroller::drawArrow(NSScrollerArrow arrow, bool highlight) {
    drawArrow(arrow, highlight ? static_cast<NSInteger>(arrow) : NSInteger(-1));
}

void FullScreenScroller::drawArrow(NSScrollerArrow arrow, NSInteger highlightPart) {
    _ensureImages();
    bool vertical = _isVertical();
    NSRect r = _drawingRectForPart(arrow == NSScrollerDecrementArrow ? NSScrollerDecrementLine : NSScrollerIncrementLine);
    if (NSIsEmptyRect(r)) return;
    auto pick = [&](Image normal, bool pressed) -> const Ref<NSImage> & {
        return image(static_cast<Image>(normal + (pressed ? 1 : 0)));
    };
    if (arrowsTogether()) {
        if (arrow == NSScrollerDecrementArrow) return;
        const Ref<NSImage> &inc = pick(vertical ? _bottomArrowTogetherN : _rightArrowTogetherN, highlightPart == 0);
        const Ref<NSImage> &dec = pick(vertical ? _topArrowTogetherN : _leftArrowTogetherN, highlightPart == 1);
        const Ref<NSImage> &cap = image(vertical ? _topNoArrow : _leftNoArrow);
        NSRect capRect = _drawingRectForPart(NSScrollerDecrementLine);
        if (vertical) capRect.origin.y = frame().origin.y;
        else capRect.origin.x = frame().origin.x;
        if (cap) drawArt(cap, capRect, wholeOf(cap), NSCompositeCopy, 1.0);
        NSRect incRect, decRect;
        if (vertical) {
            CGFloat ih = inc ? inc->size().height : 0, dh = dec ? dec->size().height : 0;
            incRect = NSMakeRect(r.origin.x, NSMaxY(r) - ih, r.size.width, ih);
            decRect = NSMakeRect(r.origin.x, incRect.origin.y - dh, r.size.width, dh);
        } else {
            CGFloat iw = inc ? inc->size().width : 0, dw = dec ? dec->size().width : 0;
            incRect = NSMakeRect(NSMaxX(r) - iw, r.origin.y, iw, r.size.height);
            decRect = NSMakeRect(incRect.origin.x - dw, r.origin.y, dw, r.size.height);
        }
        if (inc) drawArt(inc, incRect, wholeOf(inc), NSCompositeCopy, 1.0);
        if (dec) drawArt(dec, decRect, wholeOf(dec), NSCompositeCopy, 1.0);
        return;
    }
    bool pressed = highlightPart != -1;
    Image normal = vertical ? (arrow == NSScrollerIncrementArrow ? _bottomArrowN : _topArrowN)
                            : (arrow == NSScrollerIncrementArrow ? _rightArrowN : _leftArrowN);
    const Ref<NSImage> &art = pick(normal, pressed);
    if (!art) return;
    NSSize s = art->size();
    NSRect dest = vertical ? NSMakeRect(r.origin.x, arrow == NSScrollerIncrementArrow ? NSMaxY(r) - s.height : r.origin.y,
                                        s.width, s.height)
                           : NSMakeRect(arrow == NSScrollerIncrementArrow ? NSMaxX(r) - s.width : r.origin.x,
                                        r.origin.y, s.width, s.height);
    drawArt(art, dest, wholeOf(art), NSCompositeCopy, 1.0);
}

#include "ui/controls/BeveledControls.h"

#include "Utils/PreferenceKeys.h"
#include "Utils/StringUtil.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSMenu.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Graphics/NSAttributedString.h"

#include <cmath>

KR_DEFINE_CLASS(BeveledBox, NSBox)
KR_DEFINE_CLASS(BeveledButtonCell, NSButtonCell)
KR_DEFINE_CLASS(BeveledTabButtonCell, NSButtonCell)
KR_DEFINE_CLASS(BeveledButton, NSButton)
KR_DEFINE_CLASS(BeveledTabView, NSTabView)
KR_DEFINE_CLASS(BeveledScrollView, NSScrollView)
KR_DEFINE_CLASS(BeveledPopUpButtonCell, NSPopUpButtonCell)
KR_DEFINE_CLASS(BeveledPopUpButton, NSPopUpButton)

namespace {
Ref<NSImage> named(const std::string &name) { return NSImage::imageNamed(NSString::stringWithUTF8String(name)); }

NSSize sizeOf(const Ref<NSImage> &image) { return image ? image->size() : NSZeroSize; }

void frameWithWhite(NSRect r, CGFloat white) {
    NSColor::colorWithCalibratedWhite(white, 1)->set();
    NSFrameRect(r);
}

void fillWithWhite(NSRect r, CGFloat white) {
    NSColor::colorWithCalibratedWhite(white, 1)->set();
    NSRectFill(r);
}

void drawWindowBackground(NSView *view, NSRect r) {
    NSWindow *w = view->window();
    if (!w || !w->backgroundColor()) return;
    w->backgroundColor()->set();
    NSRectFill(r);
}
}  // namespace

void KRDrawThreePieces(const KRThreePieceArt &art, NSRect frame, NSView *view, CGFloat rightInset) {
    CGFloat x = frame.origin.x, w = frame.size.width;
    CGFloat b = view && view->isFlipped() ? frame.origin.y + frame.size.height : frame.origin.y;
    NSSize ls = sizeOf(art.left), rs = sizeOf(art.right), fs = sizeOf(art.fill);
    CGFloat rx = x + w - rs.width - rightInset;
    if (art.left) art.left->compositeToPoint(NSMakePoint(x, b), NSCompositeSourceOver);
    if (art.right) art.right->compositeToPoint(NSMakePoint(rx, b), NSCompositeSourceOver);
    if (!art.fill || !(fs.width > 0)) return;
    for (CGFloat start = x + ls.width; start < rx; start += fs.width) {
        if (start + fs.width <= rx)
            art.fill->compositeToPoint(NSMakePoint(start, b), NSCompositeSourceOver);
        else
            art.fill->compositeToPoint(NSMakePoint(start, b), NSMakeRect(0, 0, rx - start, fs.height),
                                       NSCompositeSourceOver);
    }
}

// -- Box ------------------------------------------------------------------------------------------

BeveledBox::BeveledBox(NSRect frame) : NSBox(frame) { setBorderType(NSGrooveBorder); }

void BeveledBox::awakeFromNib() { setBorderType(NSGrooveBorder); }

void BeveledBox::drawRect(NSRect dirtyRect) {
    NSRect b = bounds();
    CGFloat x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
    if (frame().size.height == 5) {
        frameWithWhite(NSMakeRect(x, y + 1, w, 1), 0.63671875);
        frameWithWhite(NSMakeRect(x, y, w, 1), 0.875);
        return;
    }
    if (frame().size.width == 5) {
        frameWithWhite(NSMakeRect(x + 1, y, 1, h), 0.69921875);
        return;
    }
    drawWindowBackground(this, dirtyRect);
    bool flipped = isFlipped();
    frameWithWhite(NSMakeRect(x + 1, flipped ? y : y + h - 1, w - 2, 1), 0.57421875);
    frameWithWhite(NSInsetRect(b, 0, 1), 0.875);
    frameWithWhite(NSMakeRect(x + 1, flipped ? y + h - 1 : y, w - 2, 1), 0.9375);
    frameWithWhite(NSInsetRect(b, 1, 1), 0.3984375);
}

// -- Button cell ----------------------------------------------------------------------------------

namespace {

// What a beveled cell takes over from the plain cell it replaces.
void copyButtonCell(const NSButtonCell *from, NSButtonCell *to, bool withControlSize) {
    if (!from) return;
    to->setButtonType(from->buttonType());
    if (withControlSize) to->setControlSize(from->controlSize());
    to->setImagePosition(from->imagePosition());
    to->setImage(from->image());
    to->setAlternateImage(from->alternateImage());
    to->setTitle(from->title());
    to->setFont(from->font());
    to->setTarget(from->target());
    to->setAction(from->action());
}

}  // namespace

BeveledButtonCell::BeveledButtonCell() : BeveledButtonCell(NSString::string()) {}

BeveledButtonCell::BeveledButtonCell(const Ref<NSString> &title) : NSButtonCell(title) { setBordered(false); }

BeveledButtonCell::BeveledButtonCell(const Ref<NSImage> &image) : NSButtonCell(image) { setBordered(false); }

Ref<BeveledButtonCell> BeveledButtonCell::cellFromCell(const NSButtonCell *cell) {
    auto c = makeRef<BeveledButtonCell>();
    copyButtonCell(cell, c.get(), true);
    c->setButtonType(NSMomentaryChangeButton);
    return c;
}

const KRThreePieceArt &BeveledButtonCell::art(int state, bool small) {
    static const auto table = [] {
        std::array<KRThreePieceArt, 6> t;
        const char *states = "NPD";
        for (int s = 0; s < 3; ++s)
            for (int sz = 0; sz < 2; ++sz) {
                std::string set = sz ? "tools-smallbutton" : "tools-button", suffix = std::string("-") + states[s];
                t[static_cast<size_t>(sz * 3 + s)] = {named(set + "Left" + suffix), named(set + "Fill" + suffix),
                                                      named(set + "Right" + suffix)};
            }
        return t;
    }();
    return table[static_cast<size_t>((small ? 3 : 0) + std::clamp(state, 0, 2))];
}

void BeveledButtonCell::drawWithFrame(NSRect frame, NSView *view) { _drawRegularButtonWithFrame(frame, view); }

void BeveledButtonCell::_drawRegularButtonWithFrame(NSRect frame, NSView *view) {
    bool small = controlSize() != NSRegularControlSize;
    KRDrawThreePieces(art(artState(), small), frame, view);
    // The interior grows past the frame's foot, so that the title sits
    // below the middle, over the art, whichever way the view is turned.
    NSRect interior = frame;
    interior.size.height += small ? 10 : 8;
    if (!(view && view->isFlipped())) interior.origin.y -= small ? 10 : 8;
    drawInteriorWithFrame(NSInsetRect(interior, 1, 1), view);
}

// -- Tab button cell ------------------------------------------------------------------------------

BeveledTabButtonCell::BeveledTabButtonCell() : BeveledTabButtonCell(NSString::string()) {}

BeveledTabButtonCell::BeveledTabButtonCell(const Ref<NSString> &title) : NSButtonCell(title) { setBordered(false); }

BeveledTabButtonCell::BeveledTabButtonCell(const Ref<NSImage> &image) : NSButtonCell(image) { setBordered(false); }

Ref<BeveledTabButtonCell> BeveledTabButtonCell::cellFromCell(const NSButtonCell *cell) {
    auto c = makeRef<BeveledTabButtonCell>();
    copyButtonCell(cell, c.get(), false);
    c->setButtonType(NSMomentaryChangeButton);
    c->setBordered(false);
    c->mEndCaps = 3;
    return c;
}

void BeveledTabButtonCell::setEndCaps(int caps) {
    setBordered(false);
    mEndCaps = caps;
}

std::array<const char *, 3> BeveledTabButtonCell::pieceNames() const {
    struct Set {
        const char *capLeft, *capRight, *dividerLeft, *dividerRight, *fill;
    };
    static const Set normal{"tab_normal-cap-left", "tab_normal-cap-right", "tab_normal-divider-left",
                            "tab_normal-divider-right", "tab_normal-fill"};
    static const Set pressed{"tab_normal-pressed-cap-left", "tab_normal-pressed-cap-right",
                             "tab_normal-pressed-divider-left", "tab_normal-pressed-divider-rght",
                             "tab_normal-pressed-fill"};
    static const Set hilite{"tab_hilite-cap-left", "tab_hilite-cap-right", "tab_hilite-divider-left",
                            "tab_hilite-divider-right", "tab_hilite-fill"};
    static const Set graphite{"tab_Ghilite-cap-left", "tab_Ghilite-cap-right", "tab_Ghilite-divider-left",
                              "tab_Ghilite-divider-right", "tab_Ghilite-fill"};
    const Set &s = state() == NSOnState ? (PreferenceKeys::graphiteTheme() ? graphite : hilite)
                   : isHighlighted()    ? pressed
                                        : normal;
    return {(mEndCaps & 1) ? s.capLeft : s.dividerLeft, s.fill, (mEndCaps & 2) ? s.capRight : s.dividerRight};
}

void BeveledTabButtonCell::drawWithFrame(NSRect frame, NSView *view) {
    auto names = pieceNames();
    KRDrawThreePieces({named(names[0]), named(names[1]), named(names[2])}, frame, view, 1);
    drawInteriorWithFrame(NSInsetRect(frame, 1, 1), view);
}

// -- Button ---------------------------------------------------------------------------------------

Ref<NSCell> BeveledButton::makeCell() const { return makeRef<BeveledButtonCell>(); }

int BeveledButton::endCaps() const {
    auto *tab = kr_cast<BeveledTabButtonCell>(cell());
    return tab ? tab->endCaps() : 0;
}

void BeveledButton::setEndCaps(int caps) {
    if (auto *tab = kr_cast<BeveledTabButtonCell>(cell())) tab->setEndCaps(caps);
    setNeedsDisplay(true);
}

void BeveledButton::mouseDown(NSEvent *event) {
    if (image()) return NSButton::mouseDown(event);
    if (!isEnabled()) return;
    Ref<BeveledButton> keep(this);
    NSCell *c = cell();
    bool inside = false;
    Ref<NSEvent> e(event);
    for (;;) {
        if (!e || !window()) return;
        NSPoint p = convertPoint(e->locationInWindow(), nullptr);
        inside = mouse(p, bounds()) && p.y > 4;
        if (e->type() == NSLeftMouseUp) break;
        if (inside != c->isHighlighted()) {
            c->setHighlighted(inside);
            display();
        }
        e = NSApplication::sharedApplication()->nextEventMatchingMask(
            NSLeftMouseUpMask | NSLeftMouseDraggedMask, KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
    }
    if (!inside) {
        if (c->isHighlighted()) {
            c->setHighlighted(false);
            display();
        }
        return;
    }
    c->setHighlighted(false);
    display();
    sendAction(action(), target());
}

// -- Tab view -------------------------------------------------------------------------------------

void BeveledTabView::drawRect(NSRect) {
    static const char *const kNames[9] = {"well_top-left",    "well_top",    "well_top-right",
                                          "well_left",        "well_fill",   "well_right",
                                          "well_bottom-left", "well_bottom", "well_bottom-right"};
    static const auto pieces = [] {
        std::array<Ref<NSImage>, 9> p;
        for (size_t i = 0; i < 9; ++i) p[i] = named(kNames[i]);
        return p;
    }();
    enum { TL, T, TR, L, F, R, BL, B, BR };
    auto sz = [&](int i) { return sizeOf(pieces[static_cast<size_t>(i)]); };
    NSRect bd = bounds();
    CGFloat X = bd.origin.x, Y = bd.origin.y, W = bd.size.width, H = bd.size.height, RR = X + W, TT = Y + H;
    auto at = [&](int i, CGFloat x, CGFloat y) {
        if (const Ref<NSImage> &im = pieces[static_cast<size_t>(i)]) im->compositeToPoint(NSMakePoint(x, y), NSCompositeSourceOver);
    };
    if (isFlipped()) {
        auto into = [&](int i, NSRect r) {
            if (const Ref<NSImage> &im = pieces[static_cast<size_t>(i)]) im->drawInRect(r, NSZeroRect, NSCompositeCopy, 1.0);
        };
        at(TL, X, Y + sz(TL).height);
        at(TR, RR - sz(TR).width - 1, Y + sz(TL).height);
        at(BR, RR - sz(BR).width - 1, TT - 1);
        at(BL, X, TT - 1);
        for (int edge : {B, T}) {
            const Ref<NSImage> &im = pieces[static_cast<size_t>(edge)];
            bool was = im && im->isFlipped();
            if (im) im->setFlipped(true);
            if (edge == B)
                into(B, NSMakeRect(X + sz(BL).width, TT - sz(B).height - 1, (RR - sz(BR).width) - sz(BL).width, sz(B).height));
            else
                into(T, NSMakeRect(X + sz(TL).width, Y, (RR - sz(TR).width) - sz(TL).width, sz(T).height));
            if (im) im->setFlipped(was);
        }
        into(L, NSMakeRect(X, Y + sz(TL).height, sz(L).width, TT - sz(TL).height - sz(BL).height - 1));
        into(R, NSMakeRect(RR - sz(R).width - 1, Y + sz(TL).height, sz(R).width, TT - sz(TR).height - sz(BR).height - 1));
        into(F, NSMakeRect(X + sz(L).width, Y + sz(T).height, (RR - sz(R).width) - sz(L).width - 1,
                           TT - sz(T).height - sz(B).height - 1));
        return;
    }
    at(TL, X, TT - sz(TL).height);
    at(TR, RR - sz(TR).width, TT - sz(TR).height);
    at(BR, RR - sz(BR).width, Y);
    at(BL, X, Y);
    // Tiles from (x, top) rightward to xLimit and downward to yLimit, cut at both.
    auto tile = [&](int i, CGFloat x0, CGFloat xLimit, CGFloat top, CGFloat yLimit) {
        const Ref<NSImage> &im = pieces[static_cast<size_t>(i)];
        NSSize s = sz(i);
        if (!im || !(s.width > 0) || !(s.height > 0)) return;
        for (CGFloat x = x0; x < xLimit; x += s.width) {
            CGFloat w = std::min(s.width, xLimit - x);
            for (CGFloat y = top - s.height;; y -= s.height) {
                if (y <= yLimit) {
                    CGFloat cut = yLimit - y;
                    if (s.height - cut > 0) im->compositeToPoint(NSMakePoint(x, yLimit), NSMakeRect(0, cut, w, s.height - cut), NSCompositeSourceOver);
                    break;
                }
                im->compositeToPoint(NSMakePoint(x, y), NSMakeRect(0, 0, w, s.height), NSCompositeSourceOver);
            }
        }
    };
    tile(B, X + sz(BL).width, std::trunc(RR - sz(BR).width), Y + sz(B).height, Y);
    tile(T, X + sz(TL).width, std::trunc(RR - sz(TR).width), TT, TT - sz(T).height);
    tile(L, X, X + sz(L).width, TT - sz(TL).height, std::trunc(Y + sz(BL).height));
    tile(R, RR - sz(R).width, RR, TT - sz(TR).height, std::trunc(Y + sz(BR).height));
    tile(F, X + sz(L).width, std::trunc(RR - sz(R).width), TT - sz(T).height, std::trunc(Y + sz(B).height));
}

// -- Scroll view ----------------------------------------------------------------------------------

BeveledScrollView::BeveledScrollView(NSRect frame) : NSScrollView(frame) { setBorderType(NSGrooveBorder); }

void BeveledScrollView::awakeFromNib() { setBorderType(NSGrooveBorder); }

void BeveledScrollView::drawRect(NSRect) {
    NSRect b = bounds();
    CGFloat x = b.origin.x, y = b.origin.y, w = b.size.width, h = b.size.height;
    bool flipped = isFlipped();
    frameWithWhite(b, 0.8784);
    NSRect top = flipped ? NSMakeRect(x, y, w, 1) : NSMakeRect(x, h - 1, w, 1);
    drawWindowBackground(this, top);
    fillWithWhite(NSInsetRect(top, 1, 0), 0.5765);
    NSRect bottom = flipped ? NSMakeRect(x, h - 1, w, 1) : NSMakeRect(x, y, w, 1);
    drawWindowBackground(this, bottom);
    fillWithWhite(NSInsetRect(bottom, 1, 0), 0.8784);
    frameWithWhite(NSInsetRect(b, 1, 1), 0.4);
}

// -- Pop-up ---------------------------------------------------------------------------------------

BeveledPopUpButtonCell::BeveledPopUpButtonCell() : NSPopUpButtonCell(NSString::string(), false) { _initImages(); }

Ref<BeveledPopUpButtonCell> BeveledPopUpButtonCell::cellFromCell(const NSPopUpButtonCell *cell) {
    auto c = makeRef<BeveledPopUpButtonCell>();
    if (cell) {
        c->setTitle(cell->title());
        c->setFont(cell->font());
        c->setTarget(cell->target());
        c->setAction(cell->action());
        if (NSMenu *m = cell->menu()) c->setMenu(Ref<NSMenu>(m));
        c->setPullsDown(cell->pullsDown());
        c->setAutoenablesItems(cell->autoenablesItems());
        c->setPreferredEdge(cell->preferredEdge());
        c->setUsesItemFromMenu(cell->usesItemFromMenu());
        c->setAltersStateOfSelectedItem(cell->altersStateOfSelectedItem());
    }
    c->mTitleOffset = 4.0f;
    c->mTitleSizeDiff = 0;
    return c;
}

void BeveledPopUpButtonCell::_initImages() {
    static const auto shared = [] {
        std::array<Ref<NSImage>, 9> a;
        const char *states = "NPD";
        for (size_t s = 0; s < 3; ++s) {
            std::string suffix = std::string("-") + states[s];
            a[s * 3] = named("tools-popupLeft" + suffix);
            a[s * 3 + 1] = named("tools-popupRight" + suffix);
            a[s * 3 + 2] = named("tools-popupFill" + suffix);
        }
        return a;
    }();
    mImages = shared;
}

NSRect BeveledPopUpButtonCell::titleRectForBounds(NSRect bounds) const {
    NSRect r = NSPopUpButtonCell::titleRectForBounds(bounds);
    r.origin.y += mTitleOffset;
    r.size.width += 12;
    r.size.height += mTitleSizeDiff;
    return r;
}

void BeveledPopUpButtonCell::drawWithFrame(NSRect frame, NSView *view) {
    drawBorderAndBackgroundWithFrame(frame, view);
    drawTitleWithFrame(frame, view);
}

void BeveledPopUpButtonCell::drawBorderAndBackgroundWithFrame(NSRect frame, NSView *view) {
    size_t s = static_cast<size_t>(artState()) * 3;
    KRDrawThreePieces({mImages[s], mImages[s + 2], mImages[s + 1]}, frame, view);
}

Ref<NSString> BeveledPopUpButtonCell::shownTitle(CGFloat width) const {
    NSMenuItem *item = selectedItem();
    Ref<NSString> title = item ? item->title() : nullptr;
    if (!title || title->length() == 0) return nullptr;
    Ref<NSFont> f = font() ? font() : NSFont::systemFontOfSize(NSFont::systemFontSize());
    id attributes = NSDictionary::dictionaryWithObject(f, id(NSFontAttributeName));
    return XLStringUtils::truncateString(title, static_cast<float>(width - 5), attributes,
                                         StringUtil::localizedString("XLEllipsis"_ns));
}

void BeveledPopUpButtonCell::drawTitleWithFrame(NSRect frame, NSView *) {
    NSRect r = titleRectForBounds(frame);
    if (NSIsEmptyRect(r)) return;
    Ref<NSString> text = shownTitle(r.size.width);
    if (!text) return;
    Ref<NSFont> f = font() ? font() : NSFont::systemFontOfSize(NSFont::systemFontSize());
    Ref<NSColor> colour = mColor ? mColor : NSColor::controlTextColor();
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(f, id(NSFontAttributeName), colour,
                                                                  id(NSForegroundColorAttributeName));
    NSAttributedString::attributedStringWithString(text, attributes)->drawInRect(r);
}

BeveledPopUpButton::BeveledPopUpButton(NSRect frame) : NSPopUpButton(NSMakeRect(frame.origin.x, frame.origin.y, frame.size.width, 18)) {}

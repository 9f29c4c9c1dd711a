#include "ui/controls/HUDControls.h"

#include "Utils/StringUtil.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSShadow.h"

#include <algorithm>

KR_DEFINE_CLASS(HUDPopUpButtonCell, NSPopUpButtonCell)
KR_DEFINE_CLASS(HUDBeveledPopUpButtonCell, NSPopUpButtonCell)
KR_DEFINE_CLASS(HUDBeveledPopUpButton, NSPopUpButton)
KR_DEFINE_CLASS(HUDTextFieldCell, NSTextFieldCell)
KR_DEFINE_CLASS(HUDTextField, NSTextField)
KR_DEFINE_CLASS(HUDBoxView, NSView)

namespace {
Ref<NSImage> art(const char *name) { return NSImage::imageNamed(NSString::stringWithUTF8String(name)); }

// The bevel art, loaded once and kept.
struct BevelArt {
    Ref<NSImage> normal = art("HUD2-Popup-N"), pressed = art("HUD2-Popup-P"), disabled = art("HUD2-Popup-D");
};
const BevelArt &bevelArt() {
    static const BevelArt *loaded = new BevelArt;
    return *loaded;
}

// A one-point frame inside the rect, drawn over what is below it.
void frameOver(NSRect r) {
    if (NSIsEmptyRect(r)) return;
    const NSRect sides[4] = {NSMakeRect(r.origin.x, r.origin.y, r.size.width, 1),
                             NSMakeRect(r.origin.x, NSMaxY(r) - 1, r.size.width, 1),
                             NSMakeRect(r.origin.x, r.origin.y + 1, 1, r.size.height - 2),
                             NSMakeRect(NSMaxX(r) - 1, r.origin.y + 1, 1, r.size.height - 2)};
    for (const NSRect &side : sides)
        if (!NSIsEmptyRect(side)) NSRectFillUsingOperation(side, NSCompositeSourceOver);
}
}  // namespace

// -- HUDPopUpButtonCell -----------------------------------------------------------------------------

HUDPopUpButtonCell::~HUDPopUpButtonCell() {
    setTitleAttributes(nullptr);
    setFrameColor(nullptr);
}

void HUDPopUpButtonCell::drawWithFrame(NSRect frame, NSView *view) {
    drawBorderAndBackgroundWithFrame(frame, view);
    drawTitleWithFrame(frame, view);
}

NSPoint HUDPopUpButtonCell::arrowOrigin(NSRect f, NSSize image, bool flipped) {
    CGFloat h = f.size.height;
    NSPoint at = NSMakePoint(f.origin.x + f.size.width - h, flipped ? f.origin.y + h : f.origin.y);
    if (h > image.width) at.x += (h - image.width) / 2;
    if (h > image.height) at.y += flipped ? -(h - image.height) / 2 : (h - image.height) / 2;
    return at;
}

Ref<NSImage> HUDPopUpButtonCell::_dimmedImage(NSImage *image) {
    if (!image) return nullptr;
    auto dimmed = NSImage::imageWithSize(image->size());
    dimmed->lockFocus();
    image->drawInRect(NSRect{{0, 0}, image->size()}, NSZeroRect, NSCompositeSourceOver, 0.5);
    dimmed->unlockFocus();
    return dimmed;
}

void HUDPopUpButtonCell::drawBorderAndBackgroundWithFrame(NSRect frame, NSView *view) {
    if (mBackgroundColor) {
        mBackgroundColor->setFill();
        NSRectFillUsingOperation(frame, NSCompositeSourceOver);
    }
    if (_frameColor) {
        _frameColor->setFill();
        frameOver(frame);
    }
    Ref<NSImage> arrow = art(pullsDown() ? "HUDPullDownArrow" : "HUDPopUpArrows");
    if (!arrow) return;
    if (!isEnabled()) arrow = _dimmedImage(arrow.get());
    bool flipped = view && view->isFlipped();
    NSSize size = arrow->size();
    NSPoint at = arrowOrigin(frame, size, flipped);
    // Composited right side up: in a flipped view the point is the image's
    // bottom-left corner on screen, which lies at the larger y.
    NSRect to = flipped ? NSMakeRect(at.x, at.y - size.height, size.width, size.height) : NSRect{at, size};
    arrow->setFlipped(flipped);
    arrow->drawInRect(to, NSZeroRect, NSCompositeSourceOver, 1.0);
    arrow->setFlipped(false);
}

void HUDPopUpButtonCell::drawTitleWithFrame(NSRect frame, NSView *) {
    auto text = NSAttributedString::attributedStringWithString(title(), _titleAttributes);
    CGFloat sh = text->size().height;
    NSRect r = titleRectForBounds(frame);
    r.origin.y = frame.origin.y;
    r.size.height = frame.size.height;
    text->drawInRect(KRFloorRect(NSInsetRect(r, 0, (frame.size.height - sh) / 2)));
}

// -- HUDBeveledPopUpButtonCell ------------------------------------------------------------------------

HUDBeveledPopUpButtonCell::HUDBeveledPopUpButtonCell(NSPopUpButtonCell *cell) {
    if (!cell) return;
    setMenu(cell->menu() ? Ref<NSMenu>(cell->menu()) : nullptr);
    setTitle(cell->title());
    setFont(cell->font());
    setTarget(cell->target());
    setAction(cell->action());
    setPullsDown(cell->pullsDown());
    setAutoenablesItems(cell->autoenablesItems());
    setPreferredEdge(cell->preferredEdge());
    setUsesItemFromMenu(cell->usesItemFromMenu());
    setAltersStateOfSelectedItem(cell->altersStateOfSelectedItem());
    selectItemAtIndex(cell->indexOfSelectedItem());
}

void HUDBeveledPopUpButtonCell::setShowImagesInButton(bool flag) {
    _showImagesInButton = flag;
    if (NSView *view = controlView()) view->setNeedsDisplay(true);
}

std::array<HUDBeveledPopUpButtonCell::Piece, 3> HUDBeveledPopUpButtonCell::bevelPieces(CGFloat w, CGFloat h) {
    return {Piece{NSMakeRect(0, 2, 8, h), NSMakeRect(0, 0, 8, h)},
            Piece{NSMakeRect(8, 2, w - 8 - 15, h), NSMakeRect(8, 0, 5, h)},
            Piece{NSMakeRect(w - 15, 2, 15, h), NSMakeRect(13, 0, 15, h)}};
}

void HUDBeveledPopUpButtonCell::drawWithFrame(NSRect frame, NSView *view) {
    const BevelArt &a = bevelArt();
    Ref<NSImage> image = isHighlighted() ? a.pressed : isEnabled() ? a.normal : a.disabled;
    if (image) {
        bool flipped = view && view->isFlipped();
        image->setFlipped(flipped);
        for (const Piece &p : bevelPieces(frame.size.width, image->size().height))
            image->drawInRect(p.to, p.from, NSCompositeSourceOver, 1.0);
        image->setFlipped(false);
    }
    drawTitleWithFrame(frame, view);
    if (_showImagesInButton) NSPopUpButtonCell::drawInteriorWithFrame(frame, view);
}

NSRect HUDBeveledPopUpButtonCell::titleDrawingRect(NSRect frame) const {
    NSRect r = titleRectForBounds(frame);
    if (!_showImagesInButton) {
        CGFloat right = NSMaxX(r);
        r.origin.x = 11;
        r.size.width = right - 11;
    }
    NSMenuItem *item = selectedItem();
    Ref<NSString> title = item ? item->title() : nullptr;
    if (NSEqualRects(r, NSZeroRect) || !title || title->length() == 0) return NSZeroRect;
    return NSOffsetRect(r, -2, 1);
}

Ref<NSString> HUDBeveledPopUpButtonCell::truncatedTitle(NSRect rect) const {
    NSMenuItem *item = selectedItem();
    if (!item || !item->title()) return nullptr;
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(font(), NSFontAttributeName);
    return XLStringUtils::truncateString(item->title(), static_cast<float>(rect.size.width), false, attributes,
                                         StringUtil::localizedString("XLEllipsis"_ns));
}

void HUDBeveledPopUpButtonCell::drawTitleWithFrame(NSRect frame, NSView *) {
    NSRect r = titleDrawingRect(frame);
    if (NSEqualRects(r, NSZeroRect)) return;
    auto shadow = NSShadow::shadow();
    shadow->setShadowOffset(NSMakeSize(0, -1));
    Ref<NSFont> bold = NSFont::fontWithName("LucidaGrande-Bold"_ns, 10);
    if (!bold) bold = NSFont::boldSystemFontOfSize(10);
    auto attributes = NSDictionary::dictionaryWithObjectsAndKeys(
        bold, NSFontAttributeName, NSColor::colorWithCalibratedWhite(1.0, isEnabled() ? 0.9 : 0.7),
        NSForegroundColorAttributeName, shadow, NSShadowAttributeName);
    NSAttributedString::attributedStringWithString(truncatedTitle(r), attributes)->drawInRect(r);
}

// -- HUDBeveledPopUpButton ----------------------------------------------------------------------------

HUDBeveledPopUpButton::HUDBeveledPopUpButton(NSRect frame)
    : NSPopUpButton(NSMakeRect(frame.origin.x, frame.origin.y, frame.size.width, 18), false) {}

Ref<NSCell> HUDBeveledPopUpButton::makeCell() const { return makeRef<HUDBeveledPopUpButtonCell>(); }

void HUDBeveledPopUpButton::adoptCell(NSPopUpButtonCell *decoded) {
    if (decoded) setCell(makeRef<HUDBeveledPopUpButtonCell>(decoded));
}

// -- HUDTextField -------------------------------------------------------------------------------------

Ref<NSColor> HUDTextFieldCell::selectedTextBackgroundColor() const { return NSColor::darkGrayColor(); }

// The platform field's cell, decoded as the HUD cell class.
Ref<NSCell> HUDTextField::makeCell() const {
    auto platform = kr_cast<NSTextFieldCell>(NSTextField::makeCell());
    auto c = makeRef<HUDTextFieldCell>();
    c->setEditable(platform->isEditable());
    c->setBezeled(platform->isBezeled());
    c->setDrawsBackground(platform->drawsBackground());
    c->setAlignment(platform->alignment());
    return c;
}

// -- HUDBoxView ---------------------------------------------------------------------------------------

void HUDBoxView::drawRect(NSRect) {
    NSColor::whiteColor()->setFill();
    NSFrameRect(bounds());
}

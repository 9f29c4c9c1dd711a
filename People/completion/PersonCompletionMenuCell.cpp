// A person completion row: its content by the item's type, where its texts
// and pictures go in the cell's frame, and the selection art under it.
#include "People/completion/PersonCompletionMenuCell.h"

#include "ui/controls/Ellipsizer.h"
#include "ui/hud/drawing/KRStretchableImage.h"
#include "Utils/StringUtil.h"

#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"

#include <cmath>

KR_DEFINE_CLASS(PersonCompletionMenuCell, NSCell)

namespace {

constexpr CGFloat kTextX = 5, kTextY = -1, kTitleShare = 0.6f, kBadgeRoom = 16;
constexpr CGFloat kIconRoom = 40, kSubtitleIconRoom = 50, kSingleLineDrop = 6;
constexpr CGFloat kIconX = 8, kBadgeFromRight = 19, kBadgeFromBottom = 14, kTextMargin = 10;

// The rows of the item types: title and detail texts and the icon.
struct RowKind {
    int type;
    const char *titleKey;   // localized title; null: the item's name
    const char *detailKey;  // localized format of the name; null: the e-mail
    const char *icon;       // without a thumbnail
    bool badge;
};
constexpr RowKind kRowKinds[] = {
    {0, nullptr, nullptr, "face-icon-placeholder", false},
    {3, nullptr, nullptr, "face-icon-placeholder", true},
    {1, "CreateNewPersonCompletionItem", "CreateNewPersonCompletionName", "face-icon-createNew", false},
    {2, "IgnorePersonCompletionItem", nullptr, "face-icon-ignore", false},
};

const RowKind *kindOf(int type) {
    for (const RowKind &k : kRowKinds)
        if (k.type == type) return &k;
    return nullptr;
}

Ref<NSString> orUnknown(const Ref<NSString> &s) { return s ? s : "?"_ns; }

Ref<NSFont> rowFont(bool title) {
    return title ? NSFont::fontWithName("Helvetica Neue Bold"_ns, 13) : NSFont::fontWithName("Helvetica Neue"_ns, 11);
}

}  // namespace

PersonCompletionMenuCell::Row PersonCompletionMenuCell::rowForItem(const PersonCompletionItem *item) {
    Row row;
    const int type = item ? item->itemType() : 0;
    const RowKind *kind = kindOf(type);
    if (!kind) {
        row.title = row.subtitle = "?"_ns;
        return row;
    }
    const Ref<NSString> name = item ? item->name() : nullptr;
    if (kind->titleKey) {
        row.title = StringUtil::localizedString(NSString::stringWithUTF8String(kind->titleKey));
        row.subtitle = kind->detailKey && name
            ? NSString::stringWithFormat(StringUtil::localizedString(NSString::stringWithUTF8String(kind->detailKey)),
                                         name.get())
            : "?"_ns;
    } else {
        row.title = orUnknown(name);
        row.subtitle = orUnknown(item ? item->email() : nullptr);
    }
    row.face = (type == 0 || type == 3) && item ? item->image() : nullptr;
    if (!row.face) row.icon = NSImage::imageNamed(NSString::stringWithUTF8String(kind->icon));
    if (kind->badge) row.badge = NSImage::imageNamed("face-badge-addressbook"_ns);
    return row;
}

void PersonCompletionMenuCell::textRectsForRow(const Row &row, NSRect frame, NSRect *title, NSRect *subtitle) const {
    const NSRect t = titleRectForBounds(frame);
    CGFloat x = t.origin.x + kTextX, w = t.size.width - (row.badge ? kBadgeRoom : 0);
    const CGFloat h = kTitleShare * t.size.height;
    CGFloat titleWidth = w, subtitleWidth = w;
    if (row.face || row.icon) {
        x += kIconRoom;
        titleWidth = w - kIconRoom;
        subtitleWidth = w - kSubtitleIconRoom;
    }
    NSRect a = NSMakeRect(x, t.origin.y + kTextY, titleWidth, h);
    NSRect b = NSMakeRect(x, t.origin.y + kTextY + h, subtitleWidth, h);
    if (StringUtil::isEmptyText(row.title) || StringUtil::isEmptyText(row.subtitle)) a.origin.y += kSingleLineDrop;
    if (!_flipped) {
        a = KRFlipRectInRect(a, frame);
        b = KRFlipRectInRect(b, frame);
    }
    if (title) *title = a;
    if (subtitle) *subtitle = b;
}

void PersonCompletionMenuCell::drawInteriorWithFrame(NSRect frame, NSView *) {
    const Row row = rowForItem(kr_cast<PersonCompletionItem>(objectValue().get()));
    NSRect titleRect, subtitleRect;
    textRectsForRow(row, frame, &titleRect, &subtitleRect);
    Ref<NSColor> color = _lightBackground ? NSColor::blackColor() : NSColor::whiteColor();
    if (!StringUtil::isEmptyText(row.title)) {
        drawTitleText(row.title, titleRect, color.get());
        if (row.subtitle)
            drawSubtitleText(row.subtitle, subtitleRect, NSColor::colorWithCalibratedWhite(1.0, 0.5).get());
    } else if (row.subtitle) {
        drawTitleText(row.subtitle, titleRect, color.get());
    }
    if (row.icon) {
        const NSSize size = row.icon->size();
        const CGFloat y = frame.origin.y + frame.size.height - std::floor((frame.size.height - size.height) / 2);
        row.icon->compositeToPoint(NSMakePoint(frame.origin.x + kIconX, y), NSCompositeSourceOver);
    }
    if (row.face) drawFace(row.face, frame);
    if (row.badge)
        row.badge->compositeToPoint(NSMakePoint(frame.origin.x + frame.size.width - kBadgeFromRight,
                                                frame.origin.y + frame.size.height - kBadgeFromBottom),
                                    NSCompositeSourceOver);
}

// The thumbnail inside the polaroid art on a square at the row's left.
void PersonCompletionMenuCell::drawFace(CGImageRef face, NSRect frame) {
    NSGraphicsContext *gc = NSGraphicsContext::currentContext().get();
    CGContextRef context = gc ? gc->graphicsPort() : nullptr;
    if (!context) return;
    NSRect q = KRFloorRect(NSInsetRect(NSMakeRect(frame.origin.x + kIconX, frame.origin.y, frame.size.height,
                                                  frame.size.height), 1, 1));
    CGContextSaveGState(context);
    if (_flipped) {
        CGContextScaleCTM(context, 1, -1);
        CGContextTranslateCTM(context, q.origin.x, -q.origin.y - q.size.height);
        q.origin = NSZeroPoint;
    }
    CGContextDrawImage(context, CGRectMake(q.origin.x + 3, q.origin.y + 4, q.size.width - 8, q.size.height - 8), face);
    if (Ref<NSImage> polaroid = NSImage::imageNamed("face-icon-polaroid"_ns))
        polaroid->drawInRect(NSMakeRect(q.origin.x - 1, q.origin.y, q.size.width, q.size.height), NSZeroRect,
                             NSCompositeSourceOver, 1.0);
    CGContextRestoreGState(context);
}

void PersonCompletionMenuCell::highlight(bool flag, NSRect frame, NSView *view) {
    if (!flag) return;
    static Ref<KRStretchableImage> light, dark;
    Ref<KRStretchableImage> &art = _lightBackground ? light : dark;
    if (!art) {
        art = _lightBackground ? makeRef<KRStretchableImage>("face-naming-textField-popup-selectedMenu"_ns)
                               : KRStretchableImage::imageNamedWithLeftCap("face-tag-selectedMenuItem"_ns, 8);
        art->setFlipped(_flipped);
    }
    art->drawInRect(_lightBackground ? frame : NSInsetRect(frame, -5, 0));
    drawInteriorWithFrame(frame, view);
}

void PersonCompletionMenuCell::drawTitleText(const Ref<NSString> &text, NSRect rect, NSColor *color) {
    drawText(text, rect, color, true);
}

void PersonCompletionMenuCell::drawSubtitleText(const Ref<NSString> &text, NSRect rect, NSColor *color) {
    drawText(text, rect, color, false);
}

void drawEllipsizedText(const Ref<NSString> &text, NSRect rect, NSColor *color, const Ref<NSFont> &font,
                        Ref<Ellipsizer> &ellipsizer, CGFloat margin) {
    if (!text) return;
    if (!ellipsizer)
        ellipsizer = Ellipsizer::ellipsizerWithAttributes(
            NSDictionary::dictionaryWithObject(id(font), id(NSFontAttributeName.str())));
    float actual = 0;
    Ref<NSString> shown = ellipsizer->ellipsizedString(text, float(rect.size.width - margin), &actual);
    Ref<NSDictionary> attributes = NSDictionary::dictionaryWithObjectsAndKeys(
        id(font), id(NSFontAttributeName.str()), id(Ref<NSColor>(color)), id(NSForegroundColorAttributeName.str()));
    NSAttributedString::attributedStringWithString(shown ? shown : text, attributes)->drawInRect(rect);
}

void PersonCompletionMenuCell::drawText(const Ref<NSString> &text, NSRect rect, NSColor *color, bool title) {
    drawEllipsizedText(text, rect, color, rowFont(title), title ? _titleEllipsizer : _subtitleEllipsizer, kTextMargin);
}

id PersonCompletionMenuCell::copyWithZone(void *zone) const {
    id copy = NSCell::copyWithZone(zone);
    if (auto *cell = kr_cast<PersonCompletionMenuCell>(copy.get())) {
        cell->_titleEllipsizer = _titleEllipsizer;
        cell->_subtitleEllipsizer = _subtitleEllipsizer;
        cell->_lightBackground = _lightBackground;
        cell->_flipped = _flipped;
    }
    return copy;
}

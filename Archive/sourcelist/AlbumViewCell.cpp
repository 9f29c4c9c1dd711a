#include "Archive/sourcelist/AlbumViewCell.h"

#include "Album/Album.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>

KR_DEFINE_CLASS(AlbumViewCell, NSTextFieldCell)
KR_DEFINE_CLASS(AlbumViewCellFormatter, NSFormatter)

namespace kr::sourcelist {
Ref<NSColor> listBackground(bool active) {
    return active ? NSColor::colorWithCalibratedRed(0.82, 0.843, 0.886, 1)
                  : NSColor::colorWithCalibratedRed(0.9098, 0.9098, 0.9098, 1);
}
Ref<NSColor> headerText(bool active) {
    return active ? NSColor::colorWithCalibratedRed(0.313, 0.365, 0.427, 1)
                  : NSColor::colorWithCalibratedRed(0.3647, 0.3647, 0.3647, 1);
}
Ref<NSColor> separatorLine() { return NSColor::colorWithCalibratedRed(0.2235, 0.2627, 0.3176, 1); }
}  // namespace kr::sourcelist

namespace {
constexpr CGFloat kCheckboxWidth = 20;
constexpr CGFloat kIconWidth = 16;
constexpr CGFloat kTextHeight = 14;  // an 11-point line
}  // namespace

AlbumViewCell::AlbumViewCell() {
    setBackgroundColor(kr::sourcelist::listBackground(true));
    setEditable(true);
}

void AlbumViewCell::setAlbum(Album *album) { mAlbum = Ref<Album>(album); }

NSRect AlbumViewCell::checkboxRectForBounds(NSRect b) const {
    if (!_checkable) return NSZeroRect;
    b.size.width = kCheckboxWidth;
    return b;
}

NSRect AlbumViewCell::cancelRectForBounds(NSRect b) const {
    if (!_canCancel) return NSZeroRect;
    NSSize s = _cancelImageSize;
    return NSMakeRect(b.origin.x + b.size.width - s.width - 3, b.origin.y + std::ceil((b.size.height - s.height) * 0.5),
                      s.width, s.height);
}

NSRect AlbumViewCell::imageRectForBounds(NSRect b) const {
    NSRect r = NSTextFieldCell::imageRectForBounds(b);
    r.origin.x = NSTextFieldCell::titleRectForBounds(b).origin.x + 2 + (_checkable ? kCheckboxWidth : 0);
    r.size.width = image() ? image()->size().width : kIconWidth;
    return r;
}

NSRect AlbumViewCell::titleRectForBounds(NSRect b) const {
    NSRect r = NSTextFieldCell::titleRectForBounds(b);
    NSRect cancel = cancelRectForBounds(b);
    if (_canCancel && cancel.size.width != 0) r.size.width -= cancel.size.width + 3;
    if (_checkable) {
        r.origin.x += kCheckboxWidth;
        r.size.width -= kCheckboxWidth;
    }
    if (image()) {
        CGFloat shift = imageRectForBounds(b).size.width + 3;
        r.origin.x += shift;
        r.size.width -= shift;
    }
    r.size.width = std::max<CGFloat>(0, r.size.width);
    return r;
}

NSRect AlbumViewCell::sectionTextRect(NSRect t, CGFloat textHeight) {
    t.origin.x += 2;
    t.size.width -= 2;
    if (t.size.height == 30) {
        t.origin.y += 7;
        t.size.height = 20;
    } else if (t.size.height == 25) {
        t.origin.y += 7;
        t.size.height = 16;
    }
    CGFloat inset = std::fabs((t.size.height - textHeight) * 0.5);
    return NSInsetRect(t, 0, inset);
}

CGFloat AlbumViewCell::separatorY(NSRect textRect) {
    return std::floor(textRect.origin.y + textRect.size.height * 0.5);
}

bool AlbumViewCell::pointInEnabledControl(NSPoint p, NSRect bounds) const {
    return (_checkable && NSPointInRect(p, checkboxRectForBounds(bounds))) ||
           (_canCancel && NSPointInRect(p, cancelRectForBounds(bounds)));
}

void AlbumViewCell::drawVerticalGradientInRect(NSRect rect, NSColor *start, NSColor *end) {
    if (!start || !end || !(rect.size.height >= 1)) return;
    CGFloat steps = rect.size.height - 1;
    for (CGFloat i = 0; i <= steps; ++i) {
        Ref<NSColor> c = steps > 0 ? start->blendedColorWithFraction(i / steps, Ref<NSColor>(end)) : Ref<NSColor>(start);
        if (c) c->setFill();
        NSBezierPath::fillRect(NSMakeRect(rect.origin.x, rect.origin.y + i, rect.size.width, 1));
    }
}

void AlbumViewCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    auto *table = dynamic_cast<NSTableView *>(view);
    if (!table) return;
    NSInteger row = table->rowAtPoint(frame.origin);
    NSRect rowRect = row >= 0 ? table->rectOfRow(row) : frame;
    if (Ref<NSColor> background = backgroundColor()) {
        background->setFill();
        NSBezierPath::fillRect(rowRect);
    }
    if (isHighlighted()) {
        const char *name = view->window() && view->window()->isKeyWindow() ? "source-selection-small-N"
                                                                            : "source-selection-small-D";
        if (Ref<NSImage> selection = NSImage::imageNamed(NSSTR(name))) {
            NSSize s = selection->size();
            selection->drawInRect(NSMakeRect(rowRect.origin.x, rowRect.origin.y + std::floor((rowRect.size.height - s.height) * 0.5),
                                             rowRect.size.width, s.height),
                                  NSZeroRect, NSCompositeSourceOver, 1);
        }
    }
    Ref<NSString> title = stringValue();
    if (!title || title->length() == 0) return;
    NSRect titleRect = titleRectForBounds(frame);
    if (_isSectionCell) {
        NSRect text = sectionTextRect(titleRect, kTextHeight);
        if (title->isEqualToString("-"_ns)) {
            kr::sourcelist::separatorLine()->setFill();
            NSBezierPath::fillRect(NSMakeRect(text.origin.x, separatorY(text), NSMaxX(frame) - text.origin.x, 1));
            return;
        }
        NSTextFieldCell::drawInteriorWithFrame(text, view);
        return;
    }
    NSRect text = titleRect;
    text.origin.x += 2;
    text.size.width = std::max<CGFloat>(0, text.size.width - 2);
    NSTextFieldCell::drawInteriorWithFrame(text, view);
}

Ref<NSString> AlbumViewCell::description() const {
    return NSString::stringWithFormat("AlbumViewCell <0x%X> checkable:%d checked:%d canCancel:%d cancelled:%d"_ns,
                                      unsigned(reinterpret_cast<uintptr_t>(this)), int(_checkable), int(_checked),
                                      int(_canCancel), int(_cancelled));
}

// ---- Formatter

Ref<NSString> AlbumViewCellFormatter::stringForObjectValue(const id &value) const {
    if (auto *text = kr_cast<NSString>(value.get())) return NSString::stringWithString(Ref<NSString>(text));
    return value ? value->description() : ""_ns;
}

Ref<NSString> AlbumViewCellFormatter::editingStringForObjectValue(const id &) const {
    return mEditString ? NSString::stringWithString(mEditString) : ""_ns;
}

bool AlbumViewCellFormatter::getObjectValue(id *value, const Ref<NSString> &string, Ref<NSString> *) const {
    if (value) *value = string ? id(NSString::stringWithString(string)) : id(""_ns);
    return true;
}

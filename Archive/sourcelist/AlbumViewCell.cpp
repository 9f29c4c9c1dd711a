#include "Archive/sourcelist/AlbumViewCell.h"

#include "Album/Album.h"
#include "Archive/sourcelist/AlbumView.h"
#include "Archive/sourcelist/AlbumViewController.h"
#include "Utils/PreferenceKeys.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/KRGeometry.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSShadow.h"
#include "ui/controls/EtchedText.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>

KR_DEFINE_CLASS(AlbumViewCell, NSTextFieldCell)
KR_DEFINE_CLASS(AlbumViewCellFormatter, NSFormatter)

KR_METHODS(AlbumViewCell) {
    cls.addMethod("_showCheckboxToggle:", &AlbumViewCell::_showCheckboxToggle);
    cls.addMethod("_cancelHit:", &AlbumViewCell::_cancelHit);
}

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

// The shared tail-truncating paragraph style of the row texts.
Ref<NSParagraphStyle> &sharedParagraphStyle() {
    static Ref<NSParagraphStyle> style;
    return style;
}

Ref<NSParagraphStyle> truncatingStyle() {
    Ref<NSParagraphStyle> &style = sharedParagraphStyle();
    if (!style) {
        auto made = NSMutableParagraphStyle::paragraphStyle();
        made->setParagraphStyle(NSParagraphStyle::defaultParagraphStyle());
        made->setLineBreakMode(NSLineBreakByTruncatingTail);
        style = made;
    }
    return style;
}

// The platform's text colours over a selected control and of a disabled one.
Ref<NSColor> alternateSelectedControlTextColor() { return NSColor::whiteColor(); }
Ref<NSColor> disabledControlTextColor() { return NSColor::colorWithCalibratedWhite(0.5, 1); }
}  // namespace

AlbumViewCell::AlbumViewCell() {
    setScrollable(true);
    setEditable(true);
    resetShowCheckbox();
    resetCancelButton();
    setBackgroundColor(kr::sourcelist::listBackground(true));
    _sectionFont = NSFont::fontWithName("Lucida Grande Bold"_ns, 11);
    _albumFont = NSFont::fontWithName("Lucida Grande"_ns, 11);
    _selectedAlbumFont = NSFont::fontWithName("Lucida Grande Bold"_ns, 11);
}

void AlbumViewCell::resetShowCheckbox() {
    if (!_showCheckbox) {
        _showCheckbox = makeRef<NSButtonCell>();
        _showCheckbox->setTitle(""_ns);
        _showCheckbox->setButtonType(NSSwitchButton);
        _showCheckbox->sendActionOn(KRActionOnMouseUp);
        _showCheckbox->setImagePosition(NSImageOnly);
        _showCheckbox->setControlSize(NSSmallControlSize);
    }
    _showCheckbox->setTarget(this);
    _showCheckbox->setAction(SEL("_showCheckboxToggle:"));
}

void AlbumViewCell::resetCancelButton() {
    if (!_cancelButton) {
        _cancelButton = makeRef<NSButtonCell>();
        _cancelButton->setButtonType(NSMomentaryChangeButton);
        _cancelButton->setBordered(false);
        _cancelButton->sendActionOn(KRActionOnMouseUp);
        _cancelButton->setImagePosition(NSImageOnly);
    }
    _cancelButton->setImage(NSImage::imageNamed("sl-status_stop"_ns));
    _cancelButton->setAlternateImage(NSImage::imageNamed("sl-status_stop-pressed"_ns));
    _cancelButton->setTarget(this);
    _cancelButton->setAction(SEL("_cancelHit:"));
}

void AlbumViewCell::setEnabled(bool flag) {
    NSTextFieldCell::setEnabled(flag);
    if (_showCheckbox) _showCheckbox->setEnabled(flag);
    if (_cancelButton) _cancelButton->setEnabled(flag);
}

id AlbumViewCell::copyWithZone(void *zone) const {
    id made = NSTextFieldCell::copyWithZone(zone);
    auto *copy = kr_cast<AlbumViewCell>(made.get());
    if (!copy) return made;
    copy->mAlbum = mAlbum;
    copy->_checked = _checked;
    copy->_checkable = _checkable;
    copy->_canCancel = _canCancel;
    copy->_cancelled = _cancelled;
    copy->_isSectionCell = _isSectionCell;
    copy->_sectionFont = _sectionFont;
    copy->_albumFont = _albumFont;
    copy->_selectedAlbumFont = _selectedAlbumFont;
    if (_showCheckbox) copy->_showCheckbox = Ref<NSButtonCell>(kr_cast<NSButtonCell>(_showCheckbox->copy().get()));
    if (_cancelButton) copy->_cancelButton = Ref<NSButtonCell>(kr_cast<NSButtonCell>(_cancelButton->copy().get()));
    // The copies' buttons still act on the prototype, which passes their actions to its last copy.
    copy->_lastCopy = nullptr;
    _lastCopy = copy;
    return made;
}

bool AlbumViewCell::isHighlightedInView(NSView *view) const {
    auto *list = dynamic_cast<AlbumView *>(view);
    if (Album *authenticating = list ? list->authenticatingDPAPDatabaseAlbum() : nullptr)
        return mAlbum.get() == authenticating;
    return isHighlighted();
}

Ref<NSColor> AlbumViewCell::_alternateTextColor(NSView *view) const {
    if (isHighlightedInView(view)) return alternateSelectedControlTextColor();
    if (!isEnabled()) return disabledControlTextColor();
    return nullptr;
}

Ref<NSAttributedString> AlbumViewCell::attributedStringValueInView(NSView *view) const {
    Ref<NSString> text = stringValue();
    auto attributes = NSMutableDictionary::dictionary();
    Ref<NSFont> face = _isSectionCell && _sectionFont ? _sectionFont : _albumFont;
    if (face) attributes->setObject(face, NSFontAttributeName.str());
    attributes->setObject(truncatingStyle(), NSParagraphStyleAttributeName.str());
    if (Ref<NSColor> colour = text && text->length() ? _alternateTextColor(view) : nullptr) {
        if (isHighlightedInView(view)) {
            auto shadow = NSShadow::shadow();
            shadow->setShadowOffset(NSMakeSize(0, -1));
            attributes->setObject(shadow, NSShadowAttributeName.str());
            if (_selectedAlbumFont) attributes->setObject(_selectedAlbumFont, NSFontAttributeName.str());
        }
        attributes->setObject(colour, NSForegroundColorAttributeName.str());
    }
    return NSAttributedString::attributedStringWithString(text ? text : ""_ns, attributes);
}

void AlbumViewCell::cleanUpStatics() { sharedParagraphStyle() = nullptr; }

Ref<NSString> AlbumViewCell::selectionImageName(bool graphite, bool large, bool focused) {
    static const char *const kNames[2][2][2] = {
        {{"source-selection-small-D", "source-selection-small-N"}, {"source-selection-D", "source-selection-N"}},
        {{"source-selection-small-graphite-D", "source-selection-small-graphite-N"},
         {"source-selection-graphite-D", "source-selection-graphite-N"}}};
    return NSSTR(kNames[graphite][large][focused]);
}

// Each selection image is read once, flipped for the flipped list; the
// theme's own images are the ones asked for.
Ref<NSImage> AlbumViewCell::selectionImage(bool graphite, bool large, bool focused) {
    static Ref<NSImage> images[2][2][2];
    Ref<NSImage> &kept = images[graphite][large][focused];
    if (!kept)
        if (Ref<NSImage> named = NSImage::imageNamed(selectionImageName(graphite, large, focused))) {
            kept = kr_cast<NSImage>(named->copy());
            kept->setFlipped(true);
        }
    return kept;
}

// ---- Buttons

void AlbumViewCell::_showCheckboxToggle(const id &) {
    AlbumViewCell *tracked = _lastCopy.get();
    if (!tracked || !tracked->_showCheckbox) return;
    tracked->_checked = tracked->_showCheckbox->integerValue() != 0;
    if (target() && action()) NSApplication::sharedApplication()->sendAction(action(), target(), id(tracked));
}

void AlbumViewCell::_cancelHit(const id &) {
    AlbumViewCell *tracked = _lastCopy.get();
    if (!tracked) return;
    tracked->_cancelled = true;
    if (target() && action()) NSApplication::sharedApplication()->sendAction(action(), target(), id(tracked));
}

void AlbumViewCell::_trackButton(NSButtonCell *button, NSEvent *event, NSRect rect, NSView *view) {
    if (!button || !view || !event) return;
    Ref<NSButtonCell> keep(button);
    NSWindow *w = view->window();
    Ref<NSEvent> current(event);
    bool inside = NSPointInRect(view->convertPoint(current->locationInWindow(), nullptr), rect);
    auto show = [&](bool lit) {
        button->setHighlighted(lit);
        view->setNeedsDisplayInRect(rect);
    };
    show(inside);
    while (w && current->type() != NSLeftMouseUp) {
        current = w->nextEventMatchingMask(NSLeftMouseUpMask | NSLeftMouseDraggedMask);
        if (!current) break;
        bool now = NSPointInRect(view->convertPoint(current->locationInWindow(), nullptr), rect);
        if (now != inside) show(inside = now);
    }
    show(false);
    if (!current || current->type() != NSLeftMouseUp || !inside) return;
    // Released inside: the button takes its next value and sends its action.
    button->setIntegerValue(1 - button->integerValue());
    if (button->target() && button->action())
        NSApplication::sharedApplication()->sendAction(button->action(), button->target(), id(button));
}

bool AlbumViewCell::trackMouse(NSEvent *event, NSRect frame, NSView *view, bool) {
    if ((!_checkable && !_canCancel) || !event || !view) return true;
    NSPoint p = view->convertPoint(event->locationInWindow(), nullptr);
    if (_checkable && NSPointInRect(p, checkboxRectForBounds(frame))) {
        _showCheckbox->setIntegerValue(_checked ? 1 : 0);
        _trackButton(_showCheckbox.get(), event, checkboxRectForBounds(frame), view);
    } else if (_canCancel && NSPointInRect(p, cancelRectForBounds(frame))) {
        _cancelButton->setIntegerValue(0);
        _trackButton(_cancelButton.get(), event, cancelRectForBounds(frame), view);
    }
    return true;
}

void AlbumViewCell::setAlbum(Album *album) { mAlbum = Ref<Album>(album); }

NSRect AlbumViewCell::checkboxRectForBounds(NSRect b) const {
    if (!_checkable) return NSZeroRect;
    b.size.width = kCheckboxWidth;
    return b;
}

NSSize AlbumViewCell::cancelImageSize() const {
    Ref<NSImage> image = _cancelButton ? _cancelButton->image() : nullptr;
    return image ? image->size() : NSZeroSize;
}

NSRect AlbumViewCell::cancelRectForBounds(NSRect b) const {
    if (!_canCancel) return NSZeroRect;
    NSSize s = cancelImageSize();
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
    if (auto *list = dynamic_cast<AlbumView *>(controlView())) r = list->cellAdjustedTitleRect(const_cast<AlbumViewCell *>(this), r);
    return r;
}

NSRect AlbumViewCell::usedTitleRect(NSRect bounds) const {
    Ref<NSString> title = stringValue();
    if (!title || title->length() == 0) return NSZeroRect;
    NSRect t = titleRectForBounds(bounds);
    t.origin.x += 2;
    t.size.width -= 2;
    if (_isSectionCell && t.size.height == 30) {
        t.origin.y += 7;
        t.size.height -= 10;
    } else if (_isSectionCell && t.size.height == 25) {
        t.origin.y += 7;
        t.size.height -= 9;
    }
    NSSize text = attributedStringValueInView(controlView())->size();
    t = NSInsetRect(t, 0, std::fabs((t.size.height - text.height) * 0.5));
    t.size.width = text.width;
    return t;
}

NSRect AlbumViewCell::editingRectForBounds(NSRect bounds) const {
    return NSInsetRect(titleRectForBounds(bounds), 0, PreferenceKeys::systemVersionIsPanther() ? 2 : 1);
}

void AlbumViewCell::selectWithFrame(NSRect frame, NSView *view, NSTextView *editor, NSObject *delegate, NSInteger start,
                                    NSInteger length) {
    NSTextFieldCell::selectWithFrame(editingRectForBounds(frame), view, editor, delegate, start, length);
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

NSRect AlbumViewCell::titleRectInView(NSRect bounds, NSView *view) const {
    NSRect r = titleRectForBounds(bounds);
    auto *list = dynamic_cast<AlbumView *>(view);
    if (list && list != controlView()) r = list->cellAdjustedTitleRect(const_cast<AlbumViewCell *>(this), r);
    return r;
}

void AlbumViewCell::drawSelection(NSRect rowRect, NSView *view) const {
    auto *list = dynamic_cast<AlbumView *>(view);
    bool focused = view->window() && view->window()->isKeyWindow() && view->window()->firstResponder() == view;
    Ref<NSImage> selection = selectionImage(PreferenceKeys::graphiteTheme(), list && list->largeAppearance(), focused);
    if (!selection) return;
    NSSize s = selection->size();
    selection->drawInRect(NSMakeRect(rowRect.origin.x, rowRect.origin.y + std::floor((rowRect.size.height - s.height) * 0.5),
                                     rowRect.size.width, s.height),
                          NSZeroRect, NSCompositeSourceOver, 1);
}

void AlbumViewCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    auto *table = dynamic_cast<AlbumView *>(view);
    if (!table) return;
    NSInteger row = table->rowAtPoint(frame.origin);
    NSRect rowRect = row >= 0 ? table->rectOfRow(row) : frame;
    if (Ref<NSColor> background = backgroundColor()) {
        background->setFill();
        NSBezierPath::fillRect(rowRect);
    }
    if (isHighlightedInView(view)) drawSelection(rowRect, view);
    if (Ref<NSImage> icon = image()) {
        NSRect box = KRCenterRectInRect(NSRect{NSZeroPoint, icon->size()}, imageRectForBounds(frame));
        NSGraphicsContext::saveGraphicsState();
        NSRectClip(box);
        icon->compositeToPoint(NSMakePoint(box.origin.x, NSMaxY(box)), NSCompositeSourceOver);  // upright in the flipped list
        NSGraphicsContext::restoreGraphicsState();
    }
    if (_checkable && _showCheckbox) {
        _showCheckbox->setState(_checked ? NSOnState : NSOffState);
        _showCheckbox->drawWithFrame(checkboxRectForBounds(frame), view);
    }
    if (_canCancel && _cancelButton) _cancelButton->drawWithFrame(cancelRectForBounds(frame), view);
    Ref<NSString> title = stringValue();
    if (!title || title->length() == 0) return;
    NSRect titleRect = titleRectInView(frame, view);
    Ref<NSAttributedString> text = attributedStringValueInView(view);
    const CGFloat textHeight = text->size().height;  // measured once: each measure lays the text out again
    if (_isSectionCell) {
        NSRect place = sectionTextRect(titleRect, textHeight > 0 ? textHeight : kTextHeight);
        if (title->isEqualToString("-"_ns)) {
            kr::sourcelist::separatorLine()->setFill();
            NSBezierPath::fillRect(NSMakeRect(place.origin.x, separatorY(place), NSMaxX(frame) - place.origin.x, 1));
            return;
        }
        EtchedTextFieldCell::_drawEtchedText(text, place, table->headerTextColor(),
                                             NSColor::colorWithCalibratedWhite(1, 0.75));
        return;
    }
    NSRect place = titleRect;
    place.origin.x += 2;
    place.size.width = std::max<CGFloat>(0, place.size.width - 2);
    place = NSInsetRect(place, 0, std::fabs((place.size.height - textHeight) * 0.5));
    text->drawInRect(place);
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

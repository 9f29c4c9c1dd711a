#include "platform/AppKit/NSButton.h"

#include "platform/AppKit/KRKitDrawing.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSValue.h"
#include "platform/Graphics/NSBezierPath.h"

#include <cmath>

KR_DEFINE_CLASS(NSButtonCell, NSActionCell)
KR_DEFINE_CLASS(NSButton, NSControl)

namespace {
constexpr CGFloat kSwitchBox = 14;

bool isSwitchType(NSButtonType type) { return type == NSSwitchButton || type == NSRadioButton; }
bool isStacked(NSCellImagePosition position) { return position == NSImageAbove || position == NSImageBelow; }
}  // namespace

NSButtonCell::NSButtonCell() : mTitle("Button"_ns) {
    setBordered(true);
    setAlignment(NSCenterTextAlignment);
    setObjectValue(NSNumber::numberWithInteger(0));
}

NSButtonCell::NSButtonCell(const Ref<NSString> &title) : NSButtonCell() { mTitle = title ? title : ""_ns; }

NSButtonCell::NSButtonCell(const Ref<NSImage> &image) : NSButtonCell() {
    mTitle = ""_ns;
    setImage(image);
    mImagePosition = NSImageOnly;
}

void NSButtonCell::setTitle(const Ref<NSString> &title) {
    mTitle = title ? title : ""_ns;
    mAttributedTitle = nullptr;
    changed();
}

Ref<NSAttributedString> NSButtonCell::attributedTitle() const {
    if (mAttributedTitle) return mAttributedTitle;
    return NSAttributedString::attributedStringWithString(
        mTitle, NSDictionary::dictionaryWithObject(id(font()), id(NSFontAttributeName.str())));
}

void NSButtonCell::setAttributedTitle(const Ref<NSAttributedString> &title) {
    mTitle = title ? title->string() : ""_ns;
    mAttributedTitle = title ? title : NSAttributedString::attributedStringWithString(""_ns);
    changed();
}

void NSButtonCell::setImage(const Ref<NSImage> &image) {
    NSActionCell::setImage(image);
    setType(NSTextCellType);  // a button keeps its title with its image
    if (image && mImagePosition == NSNoImage) mImagePosition = mTitle->length() ? NSImageLeft : NSImageOnly;
}

void NSButtonCell::setButtonType(NSButtonType type) {
    mButtonType = type;
    switch (type) {
    case NSSwitchButton:
    case NSRadioButton:
        setBordered(false);
        setAlignment(NSLeftTextAlignment);
        mHighlightsBy = NSContentsCellMask;
        mShowsStateBy = NSContentsCellMask;
        break;
    case NSPushOnPushOffButton:
    case NSOnOffButton:
        mHighlightsBy = NSPushInCellMask | NSChangeGrayCellMask;
        mShowsStateBy = NSChangeBackgroundCellMask;
        break;
    case NSToggleButton:
        mHighlightsBy = NSPushInCellMask | NSContentsCellMask;
        mShowsStateBy = NSContentsCellMask;
        break;
    case NSMomentaryChangeButton:
        mHighlightsBy = NSContentsCellMask;
        mShowsStateBy = NSNoCellMask;
        break;
    default:
        mHighlightsBy = NSPushInCellMask | NSChangeGrayCellMask;
        mShowsStateBy = NSNoCellMask;
        break;
    }
    changed();
}

bool NSButtonCell::changesState() const {
    return mButtonType == NSSwitchButton || mButtonType == NSRadioButton || mButtonType == NSPushOnPushOffButton ||
           mButtonType == NSToggleButton || mButtonType == NSOnOffButton;
}

void NSButtonCell::performClickEffect() {
    if (!changesState()) return;
    if (mButtonType != NSRadioButton) {
        setNextState();
        return;
    }
    setState(NSOnState);
    // Radio buttons of one superview with the same action form a group.
    NSView *view = controlView();
    NSView *group = view ? view->superview() : nullptr;
    if (!group) return;
    for (auto &v : group->subviewList()) {
        auto *b = kr_cast<NSButton>(v.get());
        if (b && b != view && b->action() == action() && b->buttonCell()->buttonType() == NSRadioButton)
            b->setState(NSOffState);
    }
}

bool NSButtonCell::matchesKeyEquivalent(NSEvent *event) const {
    if (!mKeyEquivalent || mKeyEquivalent->length() == 0 || !event) return false;
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    if (!chars || !chars->isEqualToString(mKeyEquivalent)) return false;
    unsigned long relevant = NSCommandKeyMask | NSAlternateKeyMask | NSControlKeyMask | NSShiftKeyMask;
    return (event->modifierFlags() & relevant) == (mKeyEquivalentModifierMask & relevant);
}

NSSize NSButtonCell::cellSize() const {
    NSSize text = kr::look::textSize(mTitle, font());
    if (isSwitchType(mButtonType)) return NSMakeSize(std::ceil(text.width) + kSwitchBox + 8, std::max<CGFloat>(18, text.height));
    NSSize size{std::ceil(text.width) + 28, 24};
    if (image() && mImagePosition != NSNoImage) {
        NSSize im = image()->size();
        if (mImagePosition == NSImageOnly) return NSMakeSize(im.width + 8, im.height + 8);
        if (isStacked(mImagePosition))
            // The two stacked without a gap, so that a labelled tool button
            // stays within the height of the strips that hold it.
            return NSMakeSize(std::max<CGFloat>(std::ceil(text.width), im.width) + 8, im.height + std::ceil(text.height));
        size = NSMakeSize(size.width + im.width + 4, std::max(size.height, im.height + 8));
    }
    return size;
}

void NSButtonCell::drawWithFrame(NSRect frame, NSView *view) {
    if (mTransparent) return;
    if (isBordered() && !isSwitchType(mButtonType)) drawBezelWithFrame(frame, view);
    drawInteriorWithFrame(frame, view);
}

void NSButtonCell::drawBezelWithFrame(NSRect frame, NSView *) {
    bool pressed = isHighlighted() && (mHighlightsBy & (NSPushInCellMask | NSChangeGrayCellMask));
    bool on = state() == NSOnState && (mShowsStateBy & NSChangeBackgroundCellMask);
    bool isDefault = mKeyEquivalent && mKeyEquivalent->isEqualToString("\r"_ns);
    if (mBezelStyle == NSCircularBezelStyle) {
        auto path = NSBezierPath::bezierPathWithOvalInRect(NSInsetRect(frame, 1, 1));
        NSColor::colorWithCalibratedRed(pressed ? 0.75f : 0.93f, 0.38f, 0.33f, 1)->setFill();
        path->fill();
        return;
    }
    Ref<NSColor> fill = pressed ? kr::look::grey(0.78f) : on ? kr::look::grey(0.85f)
                       : isDefault ? kr::look::accentLight() : kr::look::grey(0.98f);
    Ref<NSColor> border = isDefault ? kr::look::accent() : kr::look::grey(0.6f);
    NSRect bezel = frame;
    if (mBezelStyle == NSRoundedBezelStyle && bezel.size.height > 24)
        bezel = NSInsetRect(bezel, 0, std::floor((bezel.size.height - 24) / 2));
    kr::look::drawBezel(NSInsetRect(bezel, 1, 1), mBezelStyle == NSRoundedBezelStyle ? 5 : 2, fill, border);
}

void NSButtonCell::drawSwitchMark(NSRect box, bool radio) {
    Ref<NSColor> border = isEnabled() ? kr::look::grey(0.45f) : kr::look::grey(0.7f);
    Ref<NSColor> fill = isHighlighted() ? kr::look::grey(0.8f) : kr::look::grey(1);
    kr::look::drawBezel(box, radio ? kSwitchBox / 2 : 3, fill, border);
    if (state() == NSOffState) return;
    Ref<NSColor> mark = isEnabled() ? kr::look::accent() : kr::look::grey(0.6f);
    if (state() == NSMixedState) {
        mark->setFill();
        NSRectFill(NSMakeRect(box.origin.x + 3, NSMidY(box) - 1, box.size.width - 6, 2));
    } else if (radio) {
        mark->setFill();
        NSBezierPath::bezierPathWithOvalInRect(NSInsetRect(box, 4, 4))->fill();
    } else {
        auto path = NSBezierPath::bezierPath();
        bool flipped = controlView() && controlView()->isFlipped();
        CGFloat dir = flipped ? -1 : 1;
        NSPoint mid{NSMidX(box), NSMidY(box)};
        path->moveToPoint(NSMakePoint(box.origin.x + 3, mid.y + dir * 0.5f));
        path->lineToPoint(NSMakePoint(mid.x - 1, mid.y - dir * 3.5f));
        path->lineToPoint(NSMakePoint(NSMaxX(box) - 3, mid.y + dir * 4));
        path->setLineWidth(2);
        mark->setStroke();
        path->stroke();
    }
}

void NSButtonCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    Ref<NSString> title = (state() == NSOnState && mAlternateTitle && (mShowsStateBy & NSContentsCellMask))
                              ? mAlternateTitle : mTitle;
    if (isSwitchType(mButtonType)) {
        NSRect box{{frame.origin.x + 2, std::floor(NSMidY(frame) - kSwitchBox / 2)}, {kSwitchBox, kSwitchBox}};
        drawSwitchMark(box, mButtonType == NSRadioButton);
        drawTitleText(title, NSMakeRect(NSMaxX(box) + 4, frame.origin.y, NSMaxX(frame) - NSMaxX(box) - 4,
                                        frame.size.height), view);
        return;
    }
    Ref<NSImage> im = (isHighlighted() || state() == NSOnState) && mAlternateImage ? mAlternateImage : image();
    NSRect content = NSInsetRect(frame, 4, 2);
    if (im && mImagePosition != NSNoImage) {
        NSSize s = im->size();
        NSRect imageRect{{std::floor(NSMidX(content) - s.width / 2), std::floor(NSMidY(content) - s.height / 2)}, s};
        if (mImagePosition == NSImageLeft) {
            imageRect.origin.x = content.origin.x;
            content.origin.x += s.width + 4, content.size.width -= s.width + 4;
        } else if (mImagePosition == NSImageRight) {
            imageRect.origin.x = NSMaxX(content) - s.width;
            content.size.width -= s.width + 4;
        } else if (isStacked(mImagePosition)) {
            // The image takes the content's top (or bottom) and the title the rest.
            bool flipped = view && view->isFlipped();
            bool imageAtMinY = (mImagePosition == NSImageAbove) == flipped;
            imageRect.origin.y = imageAtMinY ? content.origin.y : NSMaxY(content) - s.height;
            if (imageAtMinY) content.origin.y += s.height;
            content.size.height -= s.height;
        }
        drawImage(im, imageRect, view);
        if (mImagePosition == NSImageOnly) return;
    }
    drawTitleText(title, content, view);
}

void NSButtonCell::drawImage(const Ref<NSImage> &image, NSRect frame, NSView *) {
    CGFloat alpha = (!isEnabled() && mImageDimsWhenDisabled) ? 0.5f : 1;
    image->drawInRect(frame, NSZeroRect, NSCompositeSourceOver, alpha);
}

void NSButtonCell::drawTitleText(const Ref<NSString> &title, NSRect frame, NSView *view) {
    if (!mAttributedTitle || !title || !title->isEqualToString(mTitle)) return drawTitle(title, frame, view);
    NSRect line = frame;
    line.size.height = std::ceil(mAttributedTitle->size().height);
    line.origin.y = std::floor(NSMidY(frame) - line.size.height / 2);
    mAttributedTitle->drawInRect(line);
}

id NSButtonCell::copyWithZone(void *zone) const {
    id copy = NSActionCell::copyWithZone(zone);
    if (auto *c = kr_cast<NSButtonCell>(copy.get())) {
        c->mTitle = mTitle;
        c->mAttributedTitle = mAttributedTitle;
        c->mAlternateTitle = mAlternateTitle;
        c->mAlternateImage = mAlternateImage;
        c->mImagePosition = mImagePosition;
        c->mButtonType = mButtonType;
        c->mBezelStyle = mBezelStyle;
        c->mHighlightsBy = mHighlightsBy;
        c->mShowsStateBy = mShowsStateBy;
        c->mTransparent = mTransparent;
        c->mKeyEquivalent = mKeyEquivalent;
        c->mKeyEquivalentModifierMask = mKeyEquivalentModifierMask;
    }
    return copy;
}

// -- NSButton -----------------------------------------------------------------------------------

Ref<NSCell> NSButton::makeCell() const { return makeRef<NSButtonCell>(); }

NSButtonCell *NSButton::buttonCell() const { return kr_cast<NSButtonCell>(cell()); }

void NSButton::setTitle(const Ref<NSString> &title) { buttonCell()->setTitle(title); }

void NSButton::highlight(bool flag) { cell()->setHighlighted(flag); }

bool NSButton::performKeyEquivalent(NSEvent *event) {
    if (!isEnabled() || isHiddenOrHasHiddenAncestor() || !buttonCell()->matchesKeyEquivalent(event)) return false;
    performClick(self());
    return true;
}

bool NSButton::acceptsFirstResponderOnClick() const {
    return acceptsFirstResponder() && NSApp && NSApp->isFullKeyboardAccessEnabled();
}

void NSButton::keyDown(NSEvent *event) {
    Ref<NSString> chars = event->charactersIgnoringModifiers();
    if (chars && chars->isEqualToString(" "_ns)) performClick(self());
    else NSControl::keyDown(event);
}

// -- KRStandardWindowButton ------------------------------------------------------------------

KR_DEFINE_CLASS(KRStandardWindowButton, NSButton)

KRStandardWindowButton::KRStandardWindowButton(int kind, NSRect frame) : NSButton(frame), mKind(kind) {
    setTitle(""_ns);
    if (kind == NSWindowDocumentIconButton) setBordered(false);
    else setBezelStyle(NSCircularBezelStyle);
}

bool KRStandardWindowButton::showsGlyph() const {
    NSView *group = superview();
    return group && group->mouseInGroup(const_cast<KRStandardWindowButton *>(this));
}

void KRStandardWindowButton::setDocumentEdited(bool flag) {
    if (mDocumentEdited == flag) return;
    mDocumentEdited = flag;
    setNeedsDisplay(true);
}

void KRStandardWindowButton::drawRect(NSRect dirtyRect) {
    NSRect b = bounds();
    if (mKind == NSWindowDocumentIconButton) {
        // a page with a folded corner
        NSColor::colorWithCalibratedWhite(0.3, 1)->set();
        auto page = NSBezierPath::bezierPath();
        page->moveToPoint(NSMakePoint(NSMinX(b) + 3.5, NSMinY(b) + 1.5));
        page->lineToPoint(NSMakePoint(NSMaxX(b) - 3.5, NSMinY(b) + 1.5));
        page->lineToPoint(NSMakePoint(NSMaxX(b) - 3.5, NSMaxY(b) - 5.5));
        page->lineToPoint(NSMakePoint(NSMaxX(b) - 7.5, NSMaxY(b) - 1.5));
        page->lineToPoint(NSMakePoint(NSMinX(b) + 3.5, NSMaxY(b) - 1.5));
        page->closePath();
        page->stroke();
        return;
    }
    NSButton::drawRect(dirtyRect);
    if (!showsGlyph() && !(mKind == NSWindowCloseButton && mDocumentEdited)) return;
    NSColor::colorWithCalibratedWhite(0.2, 1)->set();
    NSPoint c = NSMakePoint(NSMidX(b), NSMidY(b));
    auto glyph = NSBezierPath::bezierPath();
    glyph->setLineWidth(1.5);
    if (mKind == NSWindowCloseButton && !showsGlyph()) {  // edited: a dot
        NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(c.x - 2, c.y - 2, 4, 4))->fill();
        return;
    }
    if (mKind == NSWindowCloseButton) {
        glyph->moveToPoint(NSMakePoint(c.x - 3, c.y - 3));
        glyph->lineToPoint(NSMakePoint(c.x + 3, c.y + 3));
        glyph->moveToPoint(NSMakePoint(c.x - 3, c.y + 3));
        glyph->lineToPoint(NSMakePoint(c.x + 3, c.y - 3));
    } else {
        glyph->moveToPoint(NSMakePoint(c.x - 3.5, c.y));
        glyph->lineToPoint(NSMakePoint(c.x + 3.5, c.y));
        if (mKind == NSWindowZoomButton) {
            glyph->moveToPoint(NSMakePoint(c.x, c.y - 3.5));
            glyph->lineToPoint(NSMakePoint(c.x, c.y + 3.5));
        }
    }
    glyph->stroke();
}

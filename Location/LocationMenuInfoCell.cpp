#include "Location/LocationMenuInfoCell.h"

#include "Location/LocationCommon.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSTableView.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/NSBundle.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSImage.h"
#include "ui/controls/Ellipsizer.h"

#include <cmath>

KR_DEFINE_CLASS(LocationMenuInfoCell, NSCell)
KR_METHODS(LocationMenuInfoCell) {}

namespace {

constexpr CGFloat kButtonReach = 6;  // the button answers this far around its square

Ref<NSString> nonEmpty(const Ref<NSDictionary> &place, const char *key) {
    auto text = kr_cast<NSString>(place->objectForKey(NSString::stringWithUTF8String(key)));
    return text && text->length() > 0 ? text : nullptr;
}

Ref<NSDictionary> lineAttributes(const char *font, CGFloat size) {
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::fontWithName(NSString::stringWithUTF8String(font), size), NSFontAttributeName);
    return attributes;
}

void drawLine(const Ref<NSString> &text, NSRect rect, const Ref<NSColor> &color, Ellipsizer *ellipsizer) {
    if (!text) return;
    auto attributes = NSMutableDictionary::dictionaryWithDictionary(ellipsizer->attributes());
    attributes->setObject(color, NSForegroundColorAttributeName);
    Ref<NSString> shown = ellipsizer->ellipsizedString(text, float(rect.size.width - 4), nullptr);
    NSAttributedString::attributedStringWithString(shown, attributes)->drawInRect(rect);
}

// The button's art by state ("location-sheet-add-N" and so on); without it,
// a disc (add) or a ring (remove), darker while pressed.
void drawButtonArt(int type, char state, NSRect square, CGFloat opacity) {
    const std::string name =
        std::string(type == LocationMenuInfoCell::kAddButton ? "location-sheet-add-" : "location-sheet-remove-") + state;
    if (Ref<NSImage> art = NSImage::imageNamed(NSString::stringWithUTF8String(name.c_str())))
        return art->drawInRect(square, NSZeroRect, NSCompositeSourceOver, opacity);
    NSColor::colorWithCalibratedWhite(state == 'P' ? 0.6 : 1, opacity)->set();
    if (type == LocationMenuInfoCell::kAddButton) return NSBezierPath::bezierPathWithOvalInRect(square)->fill();
    Ref<NSBezierPath> ring = NSBezierPath::bezierPathWithOvalInRect(NSInsetRect(square, 1, 1));
    ring->setLineWidth(2);
    ring->stroke();
}

NSPoint mouseIn(NSView *view) {
    NSWindow *window = view ? view->window() : nullptr;
    return window ? view->convertPoint(window->mouseLocationOutsideOfEventStream(), nullptr) : NSMakePoint(-1e9, -1e9);
}

}  // namespace

NSRect LocationMenuInfoCell::buttonRectForFrame(NSRect frame) {
    return NSMakeRect(NSMaxX(frame) - 14, std::ceil(frame.origin.y + frame.size.height / 2 - 6), 12, 12);
}

NSRect LocationMenuInfoCell::titleTextRectForFrame(NSRect frame) const {
    NSRect rect = titleRectForBounds(frame);
    rect.size.height *= 0.6;
    rect.origin.x += 5, rect.size.width -= 5;
    if (mButtonType != kNoButton) rect.size.width -= 10;
    if (mIncludeIcon) rect.origin.x += frame.size.height;
    return rect;
}

LocationMenuInfoCell::Lines LocationMenuInfoCell::linesForPlace(const Ref<NSDictionary> &place) const {
    Ref<NSString> title = nonEmpty(place, "Person"), subtitle = nonEmpty(place, "DisplayString");
    if ((title && subtitle) || mShowsEmptyTitle) return {title, subtitle};
    if (title || subtitle) return {title ? title : subtitle, nullptr};
    // The country's name from the string table; the code itself when it has none.
    Ref<NSString> code = nonEmpty(place, "CountryNameCode");
    Ref<NSBundle> bundle = NSBundle::mainBundle();
    return {nonEmpty(place, "_queryString"), code && bundle ? bundle->localizedStringForKey(code, code, nullptr) : code};
}

void LocationMenuInfoCell::_drawTitleText(const Ref<NSString> &text, NSRect rect, const Ref<NSColor> &color) {
    static const Ref<Ellipsizer> shortener = Ellipsizer::ellipsizerWithAttributes(lineAttributes("HelveticaNeue-Bold", 13));
    drawLine(text, rect, color, shortener.get());
}

void LocationMenuInfoCell::_drawSubtitleText(const Ref<NSString> &text, NSRect rect, const Ref<NSColor> &color) {
    static const Ref<Ellipsizer> shortener = Ellipsizer::ellipsizerWithAttributes(lineAttributes("HelveticaNeue", 11));
    drawLine(text, rect, color, shortener.get());
}

void LocationMenuInfoCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    auto place = kr_cast<NSDictionary>(objectValue());
    if (!place) return NSCell::drawInteriorWithFrame(frame, view);
    const Lines lines = linesForPlace(place);
    const bool dark = !mLightBackground || isHighlighted();
    NSRect titleRect = titleTextRectForFrame(frame), subtitleRect = titleRect;
    subtitleRect.origin.y = titleRect.origin.y + titleRect.size.height - 3;
    _drawTitleText(lines.title, titleRect, dark ? NSColor::whiteColor() : NSColor::blackColor());
    _drawSubtitleText(lines.subtitle, subtitleRect, NSColor::colorWithCalibratedWhite(dark ? 1 : 0, 0.6));
    if (mIncludeIcon) drawIcon(place, frame);
    if (mButtonType != kNoButton) drawButton(frame, view);
}

// A white disc at the row's left with the place's marker letter in blue, 3 points low.
void LocationMenuInfoCell::drawIcon(const Ref<NSDictionary> &place, NSRect frame) const {
    const CGFloat side = frame.size.height - 10;
    const NSRect disc = NSMakeRect(frame.origin.x + 5, frame.origin.y + 5, side, side);
    NSColor::whiteColor()->set();
    NSBezierPath::bezierPathWithOvalInRect(disc)->fill();
    auto index = kr_cast<NSNumber>(place->objectForKey("Index"_ns));
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::boldSystemFontOfSize(14), NSFontAttributeName);
    attributes->setObject(NSColor::colorWithCalibratedRed(0.2, 0.42, 0.9, 1), NSForegroundColorAttributeName);
    Ref<NSAttributedString> label =
        NSAttributedString::attributedStringWithString(LocationCommon::itemLabelForIndex(index ? index->intValue() : 0), attributes);
    const NSSize size = label->size();
    label->drawAtPoint(NSMakePoint(NSMidX(disc) - size.width / 2, NSMidY(disc) - size.height / 2 - 3));
}

// Pressed while tracking with the pointer inside, hovered near it, else at rest (fainter).
void LocationMenuInfoCell::drawButton(NSRect frame, NSView *view) const {
    const NSRect square = buttonRectForFrame(frame);
    const NSPoint mouse = mouseIn(view);
    if (mIsTrackingButton)
        return drawButtonArt(mButtonType, NSMouseInRect(mouse, square, view && view->isFlipped()) ? 'P' : 'H', square, 1);
    if (NSMouseInRect(mouse, NSInsetRect(square, -kButtonReach, -kButtonReach), view && view->isFlipped()))
        return drawButtonArt(mButtonType, 'H', square, 1);
    const CGFloat rest = isHighlighted() ? 0.75 : mButtonType == kRemoveButton ? 0.2 : 0.5;
    drawButtonArt(mButtonType, 'N', square, rest);
}

bool LocationMenuInfoCell::trackMouse(NSEvent *event, NSRect cellFrame, NSView *controlView, bool untilMouseUp) {
    const NSPoint at = controlView->convertPoint(event->locationInWindow(), nullptr);
    if (mButtonType == kNoButton || !NSMouseInRect(at, buttonRectForFrame(cellFrame), controlView->isFlipped()))
        return NSCell::trackMouse(event, cellFrame, controlView, untilMouseUp);
    trackMouseForButtonEvent(event, cellFrame, controlView);
    return true;
}

// Presses and drags mark whether the pointer is on the button; the release ends it.
void LocationMenuInfoCell::trackMouseForButtonEvent(NSEvent *event, NSRect cellFrame, NSView *controlView) {
    Ref<LocationMenuInfoCell> keep(this);
    const NSRect reach = NSInsetRect(buttonRectForFrame(cellFrame), -kButtonReach, -kButtonReach);
    mIsTrackingButton = true;
    for (Ref<NSEvent> e(event); e && (e->type() == NSLeftMouseDown || e->type() == NSLeftMouseDragged);) {
        mButtonClicked = NSMouseInRect(controlView->convertPoint(e->locationInWindow(), nullptr), reach, controlView->isFlipped());
        controlView->display();
        e = NSApplication::sharedApplication()->nextEventMatchingMask(NSLeftMouseUpMask | NSLeftMouseDraggedMask,
                                                                       KRTimeIntervalForever, NSEventTrackingRunLoopMode, true);
    }
    auto *table = kr_cast<NSTableView>(static_cast<NSObject *>(controlView));
    NSObject *source = table ? table->dataSource() : nullptr;
    if (mButtonClicked && source && source->respondsToSelector(SEL("locationInfoCellButtonClicked:")))
        source->performSelector(SEL("locationInfoCellButtonClicked:"), self());
    mIsTrackingButton = mButtonClicked = false;
    controlView->display();
}

id LocationMenuInfoCell::copyWithZone(void *zone) const {
    auto copy = kr_cast<LocationMenuInfoCell>(NSCell::copyWithZone(zone));
    if (copy) {
        copy->mIncludeIcon = mIncludeIcon, copy->mLightBackground = mLightBackground;
        copy->mShowsEmptyTitle = mShowsEmptyTitle, copy->mButtonType = mButtonType;
    }
    return copy;
}

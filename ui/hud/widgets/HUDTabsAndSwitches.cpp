#include "ui/hud/widgets/HUDTabsAndSwitches.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSImage.h"
#include "platform/Graphics/NSShadow.h"

#include <cmath>

KR_DEFINE_CLASS(HUDTabControlCell, NSSegmentedCell)
KR_DEFINE_CLASS(HUDTabControl, NSSegmentedControl)
KR_DEFINE_CLASS(HUDStepperCell, NSStepperCell)
KR_DEFINE_CLASS(HUDStepper, NSStepper)
KR_DEFINE_CLASS(HUDRadioButtonCell, NSButtonCell)
KR_DEFINE_CLASS(HUDSwitchButtonCell, NSButtonCell)
KR_DEFINE_CLASS(HUDSwitchButton, NSButton)
KR_DEFINE_CLASS(HUDDivider, NSView)

namespace {

Ref<NSImage> art(const char *name) { return NSImage::imageNamed(NSString::stringWithUTF8String(name)); }

void drawWhole(const Ref<NSImage> &image, NSRect to, bool flipped) {
    if (!image) return;
    image->setFlipped(flipped);
    image->drawInRect(to, NSZeroRect, NSCompositeSourceOver, 1.0);
}

NSSize sizeOf(const Ref<NSImage> &image) { return image ? image->size() : NSZeroSize; }

// Where the mouse is now, in the view.
NSPoint mouseInView(NSView *view) {
    NSWindow *w = view ? view->window() : nullptr;
    return w ? view->convertPoint(w->mouseLocationOutsideOfEventStream(), nullptr) : NSMakePoint(-1e9, -1e9);
}

// Looks, rows: art for on / off; columns: pressed, normal, disabled.
enum Look { kPressedLook, kNormalLook, kDisabledLook };
Look lookOf(const NSCell &cell) {
    return cell.isHighlighted() ? kPressedLook : cell.isEnabled() ? kNormalLook : kDisabledLook;
}

constexpr const char *kRadioArt[2][3] = {
    {"HUD2-Radio-Selected-P", "HUD2-Radio-Selected-N", "HUD2-Radio-Selected-D"},
    {"HUD2-Radio-Empty-P", "HUD2-Radio-Empty-N", "HUD2-Radio-Empty-D"},
};
constexpr const char *kSwitchArt[2][3] = {
    {"HUD2-tools-switchRight-P", "HUD2-tools-switchRight-N", "HUD2-tools-switchRight-D"},
    {"HUD2-tools-switchLeft-P", "HUD2-tools-switchLeft-N", "HUD2-tools-switchLeft-D"},
};

// The tab art's slicing: caps 8 wide, end segments' middle 21, inner 23.
constexpr CGFloat kTabHeight = 23, kTabCap = 8;

}  // namespace

// -- HUDTabControlCell -------------------------------------------------------------------------

Ref<NSString> HUDTabControlCell::toolTipForSegment(NSInteger segment) const {
    auto it = mToolTips.find(segment);
    return it == mToolTips.end() ? nullptr : it->second;
}

void HUDTabControlCell::setToolTip(const Ref<NSString> &toolTip, NSInteger segment) {
    if (toolTip)
        mToolTips[segment] = toolTip;
    else
        mToolTips.erase(segment);
}

void HUDTabControlCell::drawWithFrame(NSRect frame, NSView *view) {
    const NSInteger count = segmentCount();
    CGFloat x = 0;
    for (NSInteger i = 0; i < count; ++i) {
        CGFloat width = std::trunc(widthForSegment(i));
        if (width == 0) width = std::trunc(frame.size.width / CGFloat(count));
        drawSegment(i, NSMakeRect(x, frame.origin.y, width, frame.size.height), view);
        x += width;
    }
}

bool HUDTabControlCell::isPressed(NSRect segmentFrame, NSView *view) const {
    const bool highlighted = isHighlighted() || trackedSegment() >= 0;
    return highlighted && NSPointInRect(mouseInView(view), segmentFrame);
}

Ref<NSString> HUDTabControlCell::artNameForSegment(NSInteger segment, bool pressed) const {
    const char *position = segment == 0 ? "Left" : segment == segmentCount() - 1 ? "Right" : "Middle";
    const bool selected = isSelectedForSegment(segment);
    const char *state = pressed && selected ? "PS" : selected ? "S" : pressed ? "P" : "N";
    return NSString::stringWithFormat("HUD-Tab-Glossy-%s-%s", position, state);
}

void HUDTabControlCell::drawSegment(NSInteger segment, NSRect frame, NSView *view) {
    Ref<NSImage> image = NSImage::imageNamed(artNameForSegment(segment, isPressed(frame, view)));
    if (image) {
        image->setFlipped(true);
        image->setScalesWhenResized(true);
        const bool end = segment == 0 || segment == segmentCount() - 1;
        const CGFloat x = frame.origin.x, w = frame.size.width, middle = end ? 21 : 23;
        image->drawInRect(NSMakeRect(x, 0, kTabCap, kTabHeight), NSMakeRect(0, 0, kTabCap, kTabHeight),
                          NSCompositeSourceOver, 1.0);
        if (w - 2 * kTabCap > 0)
            image->drawInRect(NSMakeRect(x + kTabCap, 0, w - 2 * kTabCap, kTabHeight),
                              NSMakeRect(kTabCap, 0, middle, kTabHeight), NSCompositeSourceOver, 1.0);
        image->drawInRect(NSMakeRect(x + w - kTabCap, 0, kTabCap, kTabHeight),
                          NSMakeRect(kTabCap + middle, 0, kTabCap, kTabHeight), NSCompositeSourceOver, 1.0);
    }
    drawLabel(labelForSegment(segment), frame, false);
}

void HUDTabControlCell::drawLabel(const Ref<NSString> &label, NSRect segmentFrame, bool highlighted) {
    if (!label) return;
    NSRect rect = NSMakeRect(segmentFrame.origin.x, segmentFrame.origin.y + 2, segmentFrame.size.width, 18);
    if (highlighted) rect.origin.y -= 1;
    auto paragraph = NSMutableParagraphStyle::paragraphStyle();
    paragraph->setAlignment(NSCenterTextAlignment);
    auto shadow = NSShadow::shadow();
    shadow->setShadowOffset(NSMakeSize(0, 1));
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(paragraph, NSParagraphStyleAttributeName.str());
    attributes->setObject(shadow, NSShadowAttributeName.str());
    attributes->setObject(NSFont::fontWithName("LucidaGrande-Bold"_ns, 12), NSFontAttributeName.str());
    attributes->setObject(NSColor::colorWithCalibratedWhite(highlighted ? 0.2 : 220 / 255.0, 1.0),
                          NSForegroundColorAttributeName.str());
    NSAttributedString::attributedStringWithString(label, attributes)->drawInRect(rect);
}

// -- HUDTabControl -----------------------------------------------------------------------------

HUDTabControl::HUDTabControl(NSRect frame) : NSSegmentedControl(frame) { setCell(makeRef<HUDTabControlCell>()); }

Ref<NSCell> HUDTabControl::makeCell() const { return makeRef<HUDTabControlCell>(); }

void HUDTabControl::resetCursorRects() {
    removeAllToolTips();
    HUDTabControlCell *c = tabCell();
    CGFloat x = 0;
    for (NSInteger i = 0; i < segmentCount(); ++i) {
        const CGFloat width = widthForSegment(i);
        addToolTipRect(NSMakeRect(x, 0, width, bounds().size.height), c->toolTipForSegment(i), nullptr);
        x += width;
    }
}

// -- HUDStepperCell ----------------------------------------------------------------------------

void HUDStepperCell::stopTracking(NSPoint, NSPoint, NSView *, bool) {
    NSObject *target = _mouseUpTarget.get();
    if (target && _mouseUpSelector) target->performSelector(_mouseUpSelector);
}

void HUDStepperCell::drawInteriorWithFrame(NSRect frame, NSView *view) {
    static const Ref<NSImage> normal = art("HUD2-Stepper-N"), disabled = art("HUD2-Stepper-D"),
                              pressed = art("HUD2-Stepper-P");
    const Ref<NSImage> &base = isEnabled() ? normal : disabled;
    const NSSize size = sizeOf(base);
    const bool highlighted = isHighlighted() || pressedPart() != 0;
    const CGFloat w = frame.size.width, h = frame.size.height;
    const bool inUpperHalf = highlighted && NSPointInRect(mouseInView(view), NSMakeRect(0, h / 2, w, h / 2));
    if (base) base->drawInRect(NSMakeRect(frame.origin.x, frame.origin.y, size.width, size.height), NSZeroRect,
                               NSCompositeSourceOver, 1.0);
    if (!highlighted || !pressed) return;
    const NSRect part = inUpperHalf ? NSMakeRect(0, size.height / 2 + 1, size.width, size.height / 2 - 1)
                                    : NSMakeRect(0, 1, size.width, size.height / 2 + 1);
    if (part.size.height > 0) pressed->drawInRect(part, part, NSCompositeSourceOver, 1.0);
}

// -- HUDStepper --------------------------------------------------------------------------------

Ref<NSCell> HUDStepper::makeCell() const { return makeRef<HUDStepperCell>(); }

void HUDStepper::adoptCell(NSStepperCell *decoded) {
    setCell(makeRef<HUDStepperCell>());
    if (!decoded) return;
    setIncrement(decoded->increment());
    setMinValue(decoded->minValue());
    setMaxValue(decoded->maxValue());
    setValueWraps(decoded->valueWraps());
}

void HUDStepper::mouseDown(NSEvent *event) {
    if (!isEnabled()) return;
    Ref<HUDStepper> keep(this);
    Ref<NSCell> c = cell();
    const NSPoint start = convertPoint(event->locationInWindow(), nullptr);
    NSStepper::mouseDown(event);
    c->stopTracking(start, mouseInView(this), this, true);
}

// -- HUDRadioButtonCell ------------------------------------------------------------------------

Ref<NSImage> HUDRadioButtonCell::currentImage() const {
    static const auto *images = [] {
        auto *table = new Ref<NSImage>[2][3];
        for (int row = 0; row < 2; ++row)
            for (int look = 0; look < 3; ++look) table[row][look] = art(kRadioArt[row][look]);
        return table;
    }();
    return images[state() == NSOnState ? 0 : 1][lookOf(*this)];
}

void HUDRadioButtonCell::drawWithFrame(NSRect frame, NSView *view) {
    Ref<NSImage> picture = currentImage();
    const NSSize size = sizeOf(picture);
    if (picture)
        picture->compositeToPoint(NSMakePoint(frame.origin.x, frame.origin.y + frame.size.height - 0.75 * size.height),
                                  NSCompositeSourceOver);
    Ref<NSString> text = title();
    if (!text || text->length() == 0) return;
    const NSRect rect = NSMakeRect(frame.origin.x + size.width - 1, frame.origin.y + 1, frame.size.width,
                                   frame.size.height);
    drawTitle(text, NSInsetRect(rect, 1, 1), view);
}

// -- HUDSwitchButtonCell -----------------------------------------------------------------------

Ref<NSImage> HUDSwitchButtonCell::currentImage() const {
    static const auto *images = [] {
        auto *table = new Ref<NSImage>[2][3];
        for (int row = 0; row < 2; ++row)
            for (int look = 0; look < 3; ++look) table[row][look] = art(kSwitchArt[row][look]);
        return table;
    }();
    return images[state() == NSOnState ? 0 : 1][lookOf(*this)];
}

void HUDSwitchButtonCell::drawInteriorWithFrame(NSRect, NSView *view) {
    Ref<NSImage> picture = currentImage();
    drawWhole(picture, NSMakeRect(0, 0, sizeOf(picture).width, sizeOf(picture).height), true);
    (void)view;
}

// -- HUDSwitchButton ---------------------------------------------------------------------------

HUDSwitchButton::HUDSwitchButton(NSRect frame) : NSButton(frame) { adoptCell(); }

void HUDSwitchButton::adoptCell() {
    setCell(makeRef<HUDSwitchButtonCell>());
    setButtonType(NSToggleButton);
}

void HUDSwitchButton::setAction(SEL action) {
    _primarySelector = action;
    NSButton::setAction(action);
}

void HUDSwitchButton::mouseDown(NSEvent *event) {
    if (_secondarySelector) {
        const bool option = (event->modifierFlags() & NSAlternateKeyMask) != 0;
        NSButton::setAction(option ? _secondarySelector : _primarySelector);
    }
    NSButton::mouseDown(event);
}

void HUDSwitchButton::drawRect(NSRect rect) { cell()->drawInteriorWithFrame(rect, this); }

// -- HUDDivider --------------------------------------------------------------------------------

void HUDDivider::drawRect(NSRect) {
    const CGFloat w = bounds().size.width;
    NSColor::colorWithCalibratedWhite(0.0, 0.75)->setStroke();
    NSBezierPath::strokeLineFromPoint(NSMakePoint(0, 1), NSMakePoint(w, 1));
    NSColor::colorWithCalibratedWhite(1.0, 0.25)->setStroke();
    NSBezierPath::strokeLineFromPoint(NSMakePoint(0, 0), NSMakePoint(w, 0));
}

#include "ui/hud/widgets/HUDButtons.h"

#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/Foundation/KRClock.h"
#include "platform/Graphics/NSColor.h"

#include <array>
#include <cmath>

KR_DEFINE_CLASS(HUDButtonCell, NSButtonCell)
KR_DEFINE_CLASS(HUDButton, NSButton)
KR_DEFINE_CLASS(HUDCheckboxButton, HUDButton)
KR_DEFINE_CLASS(HUDImageButton, NSView)

namespace {

// Rows: push button, check box on, off, mixed; columns: normal, pressed,
// disabled.
enum ArtRow { kPush, kOn, kOff, kMixed };
enum ArtLook { kNormal, kPressed, kDisabled };
constexpr const char *kArtNames[4][3] = {
    {"HUD2-button-N", "HUD2-button-P", "HUD2-button-D"},
    {"HUD-Checkbox_On-N", "HUD-Checkbox_On-P", "HUD-Checkbox_On-D"},
    {"HUD-Checkbox_Off-N", "HUD-Checkbox_Off-P", "HUD-Checkbox_Off-D"},
    {"HUD-Checkbox_Mixed-N", "HUD-Checkbox_Mixed-P", "HUD-Checkbox_Mixed-D"},
};

using ArtTable = std::array<std::array<Ref<NSImage>, 3>, 4>;
ArtTable &art() {
    static ArtTable table;
    return table;
}

// The pill picture's pieces, in points of the picture.
constexpr NSRect kLeftCap{{0, 0}, {10, 19}};
constexpr NSRect kMiddle{{10, 0}, {3, 19}};
constexpr NSRect kRightCap{{13, 0}, {10, 19}};

Ref<NSColor> lightTitleColour() { return NSColor::colorWithCalibratedWhite(0.9, 1.0); }

}  // namespace

// -- HUDButtonCell -----------------------------------------------------------------------------

void HUDButtonCell::initialize() {
    static const bool loaded = [] {
        for (size_t row = 0; row < 4; ++row)
            for (size_t look = 0; look < 3; ++look)
                art()[row][look] = NSImage::imageNamed(NSString::stringWithUTF8String(kArtNames[row][look]));
        return true;
    }();
    (void)loaded;
}

HUDButtonCell::HUDButtonCell(const Ref<NSString> &title) : NSButtonCell(title) {
    initialize();
    setBordered(false);
}

HUDButtonCell::HUDButtonCell(const Ref<NSImage> &image) : NSButtonCell(image) {
    initialize();
    setBordered(false);
}

HUDButtonCell::HUDButtonCell(NSButtonCell *cell, NSButtonType type) : NSButtonCell(NSString::string()) {
    initialize();
    mTextNudge = 0;
    mType = NSUInteger(type);
    setBordered(false);
    if (cell) {
        setType(cell->type());
        setImagePosition(cell->imagePosition());
        setImage(cell->image());
        setAlternateImage(cell->alternateImage());
        setTitle(cell->title());
        setFont(cell->font());
        setTarget(cell->target());
        setAction(cell->action());
        setAllowsMixedState(cell->allowsMixedState());
    }
    setButtonType(type);
}

Ref<NSColor> HUDButtonCell::textColor() const { return mTitleColor ? mTitleColor : NSButtonCell::textColor(); }

Ref<NSImage> HUDButtonCell::currentImage() const {
    const ArtLook look = isHighlighted() ? kPressed : isEnabled() ? kNormal : kDisabled;
    if (mType != NSSwitchButton) return art()[kPush][look];
    const ArtRow row = state() == NSOnState ? kOn : state() == NSMixedState ? kMixed : kOff;
    return art()[row][look];
}

void HUDButtonCell::drawWithFrame(NSRect frame, NSView *view) {
    if (mType == NSSwitchButton)
        _drawCheckboxWithFrame(frame, view);
    else
        _drawRegularButtonWithFrame(frame, view);
}

void HUDButtonCell::_drawRegularButtonWithFrame(NSRect frame, NSView *view) {
    const bool flipped = view && view->isFlipped();
    const CGFloat x = frame.origin.x, w = frame.size.width;
    const CGFloat y = flipped ? frame.origin.y + frame.size.height : frame.origin.y;
    if (Ref<NSImage> picture = currentImage()) {
        picture->setFlipped(!flipped);
        picture->compositeToPoint(NSMakePoint(x, y), kLeftCap, NSCompositeSourceOver);
        picture->compositeToPoint(NSMakePoint(x + w - kRightCap.size.width, y), kRightCap, NSCompositeSourceOver);
        const CGFloat end = x + w - kRightCap.size.width;
        for (CGFloat x0 = x + kLeftCap.size.width; x0 < end; x0 += kMiddle.size.width) {
            NSRect strip = kMiddle;
            strip.size.width = std::min(kMiddle.size.width, end - x0);
            picture->compositeToPoint(NSMakePoint(x0, y), strip, NSCompositeSourceOver);
        }
    }
    // The nudge grows the interior past the frame's foot, so that the title
    // sits a little below the middle, over the pill, whichever way the view
    // is turned.
    NSRect interior = frame;
    interior.size.height += mTextNudge;
    if (!(view && view->isFlipped())) interior.origin.y -= mTextNudge;
    drawInteriorWithFrame(NSInsetRect(interior, 1, 1), view);
}

void HUDButtonCell::_drawCheckboxWithFrame(NSRect frame, NSView *view) {
    const bool flipped = view && view->isFlipped();
    Ref<NSImage> picture = currentImage();
    const NSSize size = picture ? picture->size() : NSZeroSize;
    if (picture)
        picture->compositeToPoint(NSMakePoint(frame.origin.x, flipped ? NSMaxY(frame) : frame.origin.y),
                                  NSCompositeSourceOver);
    Ref<NSString> text = title();
    if (!text || text->length() == 0) return;
    const NSRect rect = NSMakeRect(frame.origin.x + size.width + mTextNudge - 1, frame.origin.y + 1, frame.size.width,
                                   frame.size.height);
    drawTitle(text, NSInsetRect(rect, 1, 1), view);
}

// -- HUDButton ---------------------------------------------------------------------------------

HUDButton::HUDButton(NSRect frame) : NSButton(frame) {
    buttonCell()->setShowsStateBy(NSNoCellMask);
    buttonCell()->setHighlightsBy(NSContentsCellMask);
    recolourTitle();
}

Ref<NSCell> HUDButton::makeCell() const { return makeRef<HUDButtonCell>(); }

HUDButtonCell *HUDButton::hudCell() const { return kr_cast<HUDButtonCell>(cell()); }

void HUDButton::adoptCell(NSButtonCell *decoded, NSButtonType type) {
    setCell(makeRef<HUDButtonCell>(decoded, type));
    recolourTitle();
}

void HUDCheckboxButton::adoptCell(NSButtonCell *decoded, NSButtonType) {
    HUDButton::adoptCell(decoded, NSSwitchButton);
}

void HUDButton::setTitle(const Ref<NSString> &title) {
    NSButton::setTitle(title);
    recolourTitle();
}

void HUDButton::recolourTitle() {
    if (HUDButtonCell *cell = hudCell()) cell->setTitleColor(lightTitleColour());
}

void HUDButton::mouseDown(NSEvent *event) {
    mModifiersFromLastClick = event->modifierFlags();
    NSButton::mouseDown(event);
}

// -- HUDImageButton ----------------------------------------------------------------------------

void HUDImageButton::setEnabled(bool flag) {
    mDisabled = !flag;
    setNeedsDisplay(true);
}

void HUDImageButton::notify() {
    const double now = KRClock::current().now();
    if (!(now - mLastNotify > kMinimumInterval)) return;
    NSObject *target = mTarget.get();
    if (target && mAction) target->performSelector(mAction, self());
    mLastNotify = now;
}

bool HUDImageButton::mouseInside() const {
    NSWindow *w = window();
    return w && mouse(convertPoint(w->mouseLocationOutsideOfEventStream(), nullptr), bounds());
}

void HUDImageButton::mouseDown(NSEvent *event) {
    if (mDisabled) return;
    Ref<HUDImageButton> keep(this);
    mPressed = mouse(convertPoint(event->locationInWindow(), nullptr), bounds());
    display();
    mLastNotify = 0;
    if (mPressed) notify();
    NSApplication *app = NSApplication::sharedApplication();
    for (;;) {
        Ref<NSEvent> e = app->nextEventMatchingMask(NSLeftMouseDraggedMask | NSLeftMouseUpMask,
                                                    KRClock::current().now() + kRepeatInterval,
                                                    NSEventTrackingRunLoopMode, true);
        if (!window()) break;
        const bool inside = mouseInside();
        if (inside != mPressed) {
            mPressed = inside;
            display();
        }
        if (!e && inside) notify();
        if (e && e->type() == NSLeftMouseUp) break;
    }
    mPressed = false;
    if (window()) display();
}

NSRect HUDImageButton::titleRect(NSRect r) const {
    const CGFloat th = mTitle ? mTitle->size().height : 0;
    const CGFloat nw = mNormalImage ? mNormalImage->size().width : 0;
    const CGFloat yo = std::floor((r.size.height - th) / 2);
    return NSMakeRect(r.origin.x + nw + 10, r.origin.y + yo - 3, r.size.width - (nw + 10), th + yo);
}

void HUDImageButton::drawRect(NSRect r) {
    Ref<NSImage> picture = mDisabled ? mDisabledImage : mPressed ? mPressedImage : mNormalImage;
    if (picture) picture->compositeToPoint(r.origin, NSCompositeSourceOver);
    if (mTitle) mTitle->drawInRect(titleRect(r));
}

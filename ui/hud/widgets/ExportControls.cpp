#include "ui/hud/widgets/ExportControls.h"

#include "ui/controls/ImageCache.h"

#include "Utils/GeometryHelpers.h"

#include "platform/AppKit/KRWindowServer.h"
#include "platform/AppKit/NSApplication.h"
#include "platform/AppKit/NSEvent.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSBezierPath.h"
#include "platform/Graphics/NSColor.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(ExportColumnCell, NSButtonCell)
KR_DEFINE_CLASS(ExportColumn, NSButton)
KR_DEFINE_CLASS(ExportDotCell, NSButtonCell)
KR_DEFINE_CLASS(ExportDot, NSButton)
KR_DEFINE_CLASS(ExportRowCell, NSButtonCell)
KR_DEFINE_CLASS(ExportRow, NSButton)
KR_DEFINE_CLASS(MovieInfoButtonCell, NSButtonCell)
KR_DEFINE_CLASS(MovieInfoStrip, NSView)
KR_DEFINE_CLASS(MovieInfoButton, NSButton)
KR_DEFINE_CLASS(NoClickImageView, NSImageView)
KR_DEFINE_CLASS(NoClickTextField, NSTextField)
KR_DEFINE_CLASS(TextFieldDimmableCell, NSTextFieldCell)
KR_DEFINE_CLASS(TextFieldDimmable, NSTextField)

namespace {

constexpr NSStringConstant kSizeInfoArt{"glyph-sizeinfo"};
// The screen-saver level's key.
constexpr int kStripLevelKey = 13;

Ref<NSColor> rgb(CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
    return NSColor::colorWithCalibratedRed(r / 255, g / 255, b / 255, a);
}
Ref<NSColor> black(CGFloat a) { return NSColor::colorWithCalibratedRed(0, 0, 0, a); }

void fillRounded(NSRect rect, CGFloat radius, const Ref<NSColor> &colour) {
    colour->setFill();
    NSBezierPath::bezierPathWithRoundedRect(rect, radius, radius)->fill();
}

void drawSizeInfoGlyph(NSRect rect, NSView *view, int column) {
    if (Ref<ImageCache> cache = ImageCache::imageCacheWithName(kSizeInfoArt)) cache->drawInRect(rect, view, column, 0, 1.0f);
}

}  // namespace

// -- Export column -----------------------------------------------------------------------------

void ExportColumnCell::drawWithFrame(NSRect frame, NSView *) {
    if (isHighlighted()) fillRounded(frame, 4, black(0.2));
}

void ExportColumn::setButtons(NSButton *button1, NSButton *button2, NSButton *button4, NSButton *button8) {
    m_button1 = button1, m_button2 = button2, m_button4 = button4, m_button8 = button8;
}

bool ExportColumn::sendAction(SEL, NSObject *) {
    const NSInteger mask = tag();
    NSEvent *event = NSApplication::sharedApplication()->currentEvent();
    const bool shift = event && (event->modifierFlags() & NSShiftKeyMask);
    const struct {
        NSButton *button;
        NSInteger bit;
    } column[] = {{m_button1.get(), 1}, {m_button2.get(), 2}, {m_button4.get(), 4}, {m_button8.get(), 8}};
    for (const auto &c : column) {
        if (!c.button || !c.button->isEnabled()) continue;
        const bool inMask = (mask & c.bit) != 0;
        if (shift && !inMask) continue;
        // The kit has no bindings: the button's own value stands for its "value" binding.
        c.button->setState(inMask ? NSOnState : NSOffState);
    }
    return true;
}

// -- Dot and row -------------------------------------------------------------------------------

void ExportDotCell::drawWithFrame(NSRect frame, NSView *) {
    const bool on = floatValue() > 0;
    CGFloat alpha = on ? 1.0 : 0.2;
    if (!isEnabled()) alpha = std::max<CGFloat>(alpha / 2, 0.2);
    (on ? rgb(41, 99, 214, alpha) : black(alpha))->setFill();
    const CGFloat y = std::floor((frame.size.height - 8) / 2) + 1;
    NSBezierPath::bezierPathWithOvalInRect(NSMakeRect(frame.origin.x + 6, frame.origin.y + y, 8, 8))->fill();
}

Ref<NSColor> ExportRowCell::capsuleColor() const {
    if (!isEnabled()) return black(0.05);
    if (floatValue() > 0) return rgb(64, 164, 255, isHighlighted() ? 0.4 : 0.2);
    return black(isHighlighted() ? 0.2 : 0.05);
}

void ExportRowCell::drawWithFrame(NSRect frame, NSView *) { fillRounded(frame, frame.size.height / 2, capsuleColor()); }

// -- Movie info --------------------------------------------------------------------------------

void MovieInfoButtonCell::initialize() {
    static const bool registered = [] {
        ImageCache::registerImageCacheWithName(kSizeInfoArt, 3, 1);
        return true;
    }();
    (void)registered;
}

void MovieInfoButtonCell::drawWithFrame(NSRect frame, NSView *view) { drawSizeInfoGlyph(frame, view, 0); }

NSRect MovieInfoButton::globalFrame() const {
    NSWindow *w = window();
    const NSRect b = bounds();
    NSPoint p = convertPointToView(NSMakePoint(0, b.size.height), nullptr);
    if (w) p = w->convertBaseToScreen(p);
    return {p, b.size};
}

void MovieInfoButton::removeTrackingRect() {
    if (m_trackingTag) NSView::removeTrackingRect(m_trackingTag);
    m_trackingTag = 0;
    m_globalRect = NSZeroRect;
}

void MovieInfoButton::drawRect(NSRect dirtyRect) {
    const NSRect global = globalFrame();
    if (!NSEqualRects(global, m_globalRect)) {
        removeTrackingRect();
        m_trackingTag = addTrackingRect(bounds(), this, nullptr, false);
        m_globalRect = global;
    }
    NSButton::drawRect(dirtyRect);
}

void MovieInfoButton::mouseEntered(NSEvent *) { MovieInfoStrip::stripWithFrame(globalFrame(), m_infoString); }

Ref<MovieInfoStrip> MovieInfoStrip::stripWithFrame(NSRect f, const Ref<NSString> &string) {
    auto strip = makeRef<MovieInfoStrip>();
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::systemFontOfSize(11), NSFontAttributeName.str());
    const Ref<NSString> text = string ? string : NSString::string();
    const CGFloat textWidth = NSAttributedString::attributedStringWithString(text, attributes)->size().width;
    NSRect g = AlignRectToRectByAnchor(NSMakeRect(0, 0, 16, 16), 5, f, 5);
    g = NSInsetRect(g, -1, -1);
    const NSRect frame = NSMakeRect(g.origin.x, g.origin.y, std::ceil(textWidth) + 12 + g.size.height, g.size.height);
    strip->setFrame(NSMakeRect(0, 0, frame.size.width, frame.size.height));
    strip->m_window = makeRef<NSWindow>(frame, NSBorderlessWindowMask, NSBackingStoreBuffered, false);
    NSWindow *w = strip->m_window.get();
    w->setReleasedWhenClosed(false);
    w->setLevel(CGWindowLevelForKey(kStripLevelKey));
    w->setContentView(strip);
    w->setHasShadow(true);
    w->setOpaque(false);
    w->setBackgroundColor(NSColor::clearColor());
    strip->addTrackingRect(strip->bounds(), strip.get(), nullptr, true);
    strip->m_string = text;
    strip->m_attributes = attributes;
    w->orderFront(nullptr);
    return strip;
}

void MovieInfoStrip::drawRect(NSRect) {
    const NSRect b = bounds();
    const CGFloat h = b.size.height;
    fillRounded(b, h / 2, rgb(245, 245, 191, 1));
    drawSizeInfoGlyph(NSMakeRect(b.origin.x, b.origin.y, h, h), this, 1);
    NSAttributedString::attributedStringWithString(m_string, m_attributes)
        ->drawInRect(NSMakeRect(b.origin.x + h + 5, b.origin.y, b.size.width - 2, h - 2));
}

void MovieInfoStrip::mouseExited(NSEvent *) {
    Ref<MovieInfoStrip> keep(this);
    Ref<NSWindow> w = m_window;
    if (!w) return;
    w->orderOut(nullptr);
    m_window = nullptr;  // the window held the strip; both go when this ends
}

// -- Dimmable field ----------------------------------------------------------------------------

Ref<NSColor> TextFieldDimmableCell::textColor() const {
    static const Ref<NSColor> grey = NSColor::grayColor();
    return isEnabled() ? NSTextFieldCell::textColor() : grey;
}

void TextFieldDimmableCell::drawWithFrame(NSRect frame, NSView *view) {
    if (isEnabled())
        NSTextFieldCell::drawWithFrame(frame, view);
    else
        drawInteriorWithFrame(frame, view);
}

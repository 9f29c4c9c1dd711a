// The overlay's map-type bar (shown while the mouse is over the map) and its
// sticky note.
#include "Location/LocationMapOverlay.h"

#include "Utils/StringUtil.h"
#include "platform/AppKit/NSWindow.h"
#include "platform/CoreAnimation/CALayer.h"
#include "platform/CoreAnimation/CATextLayer.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSImage.h"

#include <cmath>

namespace {

// The bar's labels: their inset from the ends and from each other, and their baseline.
constexpr CGFloat kBarMargin = 25, kBarTextY = 7;
// The note's side when its image is missing; its text's size when the strings give none.
constexpr CGFloat kNoteSide = 300, kNoteFontSize = 18;
constexpr CGFloat kNoteTilt = 0.12042772;  // 6.9 degrees

Ref<NSAttributedString> barText(const char *key) {
    auto centred = makeRef<NSMutableParagraphStyle>();
    centred->setAlignment(NSCenterTextAlignment);
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::fontWithName("Helvetica Neue"_ns, 13), NSFontAttributeName);
    attributes->setObject(NSColor::whiteColor(), NSForegroundColorAttributeName);
    attributes->setObject(centred, NSParagraphStyleAttributeName);
    return NSAttributedString::attributedStringWithString(
        StringUtil::localizedString(NSString::stringWithUTF8String(key)), attributes);
}

NSRect placed(const Ref<NSAttributedString> &text, CGFloat x) {
    const NSSize size = text->size();
    return NSMakeRect(x, kBarTextY, size.width, size.height);
}

// The note's two lines, wrapped in black in the note's own font.
Ref<CATextLayer> noteText(NSRect noteBounds) {
    auto text = CATextLayer::layer();
    text->setString(StringUtil::localizedString("PlacesStickyText"_ns)
                        ->stringByAppendingString("\n"_ns)
                        ->stringByAppendingString(StringUtil::localizedString("PlacesStickyText2"_ns)));
    text->setFont(StringUtil::localizedString("PeopleCorkStickyFont"_ns));
    const CGFloat size = StringUtil::localizedString("PeopleCorkStickyFontSize"_ns)->floatValue();
    text->setFontSize(size > 0 ? size : kNoteFontSize);
    CGColorRef black = CGColorCreateGenericGray(0, 1);
    text->setForegroundColor(black);
    CGColorRelease(black);
    text->setWrapped(true);
    NSRect frame = noteBounds;
    frame.size.width *= 0.67;
    text->setFrame(NSInsetRect(frame, 50, 50));
    text->setAffineTransform(CGAffineTransformMakeRotation(kNoteTilt));
    return text;
}

Ref<NSView> makeStickyNote() {
    Ref<NSImage> image = NSImage::imageNamed("places-sticky.tiff"_ns);
    const NSSize size = image ? image->size() : NSMakeSize(kNoteSide, kNoteSide);
    auto note = makeRef<NSView>(NSMakeRect(0, 0, size.width, size.height));
    note->setWantsLayer(true);
    CALayer *layer = note->layer();
    if (image) {
        layer->setContents(image);
    } else {
        CGColorRef paper = CGColorCreateGenericRGB(1, 0.93, 0.55, 1);
        layer->setBackgroundColor(paper);
        CGColorRelease(paper);
    }
    layer->addSublayer(noteText(note->bounds()));
    return note;
}

}  // namespace

// ---- The map-type bar

void LocationMapOverlay::setShowsNavBar(bool show) {
    mShowNavBar = show;
    if (show) resetTrackingRect();
}

void LocationMapOverlay::resetTrackingRect() {
    NSWindow *w = window();
    if (mTrackingTag && w) (superview() ? superview() : w->contentView())->removeTrackingRect(mTrackingTag);
    mTrackingTag = 0;
    NSView *holder = superview();
    if (!w || !holder) return;
    const NSPoint mouse = holder->convertPoint(w->mouseLocationOutsideOfEventStream(), nullptr);
    mMouseInside = NSMouseInRect(mouse, frame(), holder->isFlipped());
    if (mMouseInside) setNeedsDisplay(true);
    mTrackingTag = holder->addTrackingRect(frame(), this, nullptr, mMouseInside);
}

void LocationMapOverlay::mouseEntered(NSEvent *) {
    mMouseInside = true;
    setNeedsDisplay(true);
}

void LocationMapOverlay::mouseExited(NSEvent *) {
    mMouseInside = false;
    setNeedsDisplay(true);
}

// A dark strip along the bottom: the places label at the left, the map types at the right.
void LocationMapOverlay::drawNavBar() {
    if (!mPlacesText) {
        mPlacesText = barText("ShowInPlacesName");
        mTerrainText = barText("PlacesMapHeaderNormal");
        mHybridText = barText("PlacesMapHeaderHybrid");
        mSatelliteText = barText("PlacesMapHeaderSatellite");
    }
    const NSRect f = frame();
    NSColor::colorWithCalibratedWhite(0.05, 0.85)->set();
    NSRectFillUsingOperation(NSMakeRect(0, 0, f.size.width, 1.25 * mPlacesText->size().height), NSCompositeSourceOver);
    mPlacesRect = placed(mPlacesText, kBarMargin);
    mSatelliteRect = placed(mSatelliteText, f.size.width - kBarMargin - mSatelliteText->size().width);
    mHybridRect = placed(mHybridText, NSMinX(mSatelliteRect) - kBarMargin - mHybridText->size().width);
    mTerrainRect = placed(mTerrainText, NSMinX(mHybridRect) - kBarMargin - mTerrainText->size().width);
    if (!mDisablePlaces) mPlacesText->drawAtPoint(mPlacesRect.origin);
    mTerrainText->drawAtPoint(mTerrainRect.origin);
    mHybridText->drawAtPoint(mHybridRect.origin);
    mSatelliteText->drawAtPoint(mSatelliteRect.origin);
}

// ---- The sticky note

void LocationMapOverlay::showSticky(bool show) {
    if (!show) {
        if (mStickyView) mStickyView->removeFromSuperview();
        return;
    }
    if (!mStickyView) setStickyView(makeStickyNote());
    const NSSize note = mStickyView->frame().size, own = bounds().size;
    mStickyView->setFrameOrigin(
        NSMakePoint(std::floor((own.width - note.width) / 2), std::floor((own.height - note.height) / 2)));
    if (mStickyView->superview() != this) addSubview(mStickyView);
}

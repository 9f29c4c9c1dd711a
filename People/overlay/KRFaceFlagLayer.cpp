#include "People/overlay/KRFaceLayers.h"

#include "platform/AppKit/NSEvent.h"
#include "platform/AppKit/NSView.h"
#include "platform/Graphics/NSAttributedString.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "ui/controls/Ellipsizer.h"
#include "ui/hud/drawing/KRStretchableImage.h"
#include "Utils/DrawingHelpers.h"
#include "Utils/StringUtil.h"

#include <algorithm>
#include <cmath>

KR_DEFINE_CLASS(KRFaceFlagLayer, KRFaceLayer)
KR_DEFINE_CLASS(KRNewPersonLayer, KRFaceLayer)

namespace {

// The flags' shared art, loaded once for the program.
struct FlagArt {
    Ref<NSImage> search, chevronN, chevronP, confirmN, confirmH, confirmP, rejectN, rejectH, rejectP;
    Ref<KRStretchableImage> tag;
};

FlagArt &flagArt()
{
    static FlagArt art;
    return art;
}

void loadImage(Ref<NSImage> &slot, const char *name)
{
    if (!slot)
        slot = NSImage::imageNamed(NSString::stringWithUTF8String(name));
}

NSSize sizeOf(const Ref<NSImage> &image) { return image ? image->size() : NSZeroSize; }

// White "Helvetica Neue Bold" 12, the flags' text.
Ref<NSDictionary> flagTextAttributes()
{
    static Ref<NSDictionary> attributes = NSDictionary::dictionaryWithObjectsAndKeys(
        id(NSFont::fontWithName("Helvetica Neue Bold"_ns, 12)), id(NSFontAttributeName), id(NSColor::whiteColor()),
        id(NSForegroundColorAttributeName));
    return attributes;
}

Ellipsizer *sharedEllipsizer(Ref<Ellipsizer> &slot)
{
    if (!slot)
        slot = Ellipsizer::ellipsizerWithAttributes(flagTextAttributes());
    return slot.get();
}

bool nonEmpty(NSString *s) { return s && s->length() > 0; }

void drawImageCentred(const Ref<NSImage> &image, CGRect area)
{
    if (!image)
        return;
    const NSSize size = image->size();
    const NSRect r = NSMakeRect(std::floor(CGRectGetMidX(area) - size.width / 2),
                                std::floor(CGRectGetMidY(area) - size.height / 2), size.width, size.height);
    image->drawInRect(r, NSZeroRect, NSCompositeSourceOver, 1.0);
}

void drawWhole(const Ref<NSImage> &image, CGRect area)
{
    if (image)
        image->drawInRect(area, NSZeroRect, NSCompositeSourceOver, 1.0);
}

}  // namespace

// -- The name flag -----------------------------------------------------------------------------------

KRFaceFlagLayer::KRFaceFlagLayer()
{
    loadArt();
    _arrowLocation = 0.5f;
}

KRFaceFlagLayer::~KRFaceFlagLayer()
{
    _suggestedFaceName = nullptr;
    _serviceImage = nullptr;
}

void KRFaceFlagLayer::loadArt()
{
    FlagArt &art = flagArt();
    loadImage(art.search, "face-search-N");
    loadImage(art.chevronN, "face-chevron-N");
    loadImage(art.chevronP, "face-chevron-P");
    loadImage(art.confirmN, "face-confirm-N");
    loadImage(art.confirmH, "face-confirm-H");
    loadImage(art.confirmP, "face-confirm-P");
    loadImage(art.rejectN, "face-reject-N");
    loadImage(art.rejectH, "face-reject-H");
    loadImage(art.rejectP, "face-reject-P");
}

void KRFaceFlagLayer::setBounds(CGRect bounds)
{
    KRFaceLayer::setBounds(bounds);
    const CGRect b = this->bounds();
    const CGFloat maxX = CGRectGetMaxX(b), maxY = CGRectGetMaxY(b);
    const NSSize s = sizeOf(flagArt().search), c = sizeOf(flagArt().confirmN);
    _featureRects[kName] = b;
    _featureRects[kNameButton] = CGRectMake(maxX - 30, maxY - s.height - 13, s.width, s.height);
    _featureRects[kConfirm] = CGRectMake(maxX - 52, maxY - c.height - 13, c.width, c.height);
    _featureRects[kReject] = CGRectMake(maxX - 30, maxY - c.height - 13, c.width, c.height);
}

void KRFaceFlagLayer::tile()
{
    static Ref<Ellipsizer> ellipsizer;
    if (!_textLayer) {
        _textLayer = makeRef<CATextLayer>();
        addSublayer(_textLayer);
    }
    CGFloat width = 100, tw = 26, th = 10;
    if (KRPersonToolTipContent *record = face()) {
        Ref<NSString> text;
        float opacity = 1;
        CGFloat reserved = 66;
        if (_initialPlacementMode) {
            text = StringUtil::localizedString("NewBoxPrompt"_ns);
            reserved = 26;
        } else if (_suggestMode) {
            text = NSString::stringWithFormat(StringUtil::localizedString("IsThisFace"_ns),
                                              _suggestedFaceName ? _suggestedFaceName : ""_ns);
        } else if (nonEmpty(record->faceName().get())) {
            text = record->faceName();
        } else {
            text = StringUtil::localizedString("UnknownPerson"_ns);
            opacity = 0.5f;
            reserved = 26;
        }
        float actual = 0;
        text = sharedEllipsizer(ellipsizer)->ellipsizedString(text, float(350 - reserved), &actual);
        Ref<NSAttributedString> string = NSAttributedString::attributedStringWithString(text, flagTextAttributes());
        const NSSize size = string->size();
        tw = size.width;
        th = size.height;
        width = std::clamp(reserved + tw, CGFloat(60), CGFloat(350));
        _textLayer->setString(string);
        _textLayer->setOpacity(opacity);
    }
    const CGRect f = frame();
    setFrame(CGRectMake(std::floor(CGRectGetMidX(f) - width / 2), f.origin.y, width, f.size.height));
    setNeedsDisplay();
    _textLayer->setFrame(CGRectMake(std::floor((width - tw) / 2) - (_suggestMode ? 20 : 0), 8, tw + 4, th));
    if (_boxLayer)
        _boxLayer->adjustFlagLocation();
}

void KRFaceFlagLayer::drawInContext(CGContextRef context)
{
    GraphicsContextGuard guard(context);
    FlagArt &art = flagArt();
    CGContextClearRect(context, bounds());
    if (!art.tag)
        art.tag = makeRef<KRStretchableImage>("face-tag-BG"_ns, 9, 10, 24);
    art.tag->drawInRect(bounds(), _arrowLocation);
    const bool selected = _boxLayer && _boxLayer->selected();
    if (_suggestMode) {
        drawWhole(_hilightButton ? art.confirmP : (!_altButtonActive && selected) ? art.confirmH : art.confirmN,
                  _featureRects[kConfirm]);
        drawWhole(_hilightAltButton ? art.rejectP : (_altButtonActive && selected) ? art.rejectH : art.rejectN,
                  _featureRects[kReject]);
        return;
    }
    KRPersonToolTipContent *record = face();
    if (!record || !nonEmpty(record->faceName().get()))
        return;
    drawImageCentred(_serviceImage ? _serviceImage : _hilightButton ? art.chevronP : art.chevronN,
                     _featureRects[kNameButton]);
}

int KRFaceFlagLayer::trackMouseEvent(NSEvent *event, NSView *baseView)
{
    if (_initialPlacementMode)
        return trackNameMouseEvent(event, baseView, false);
    if (_suggestMode)
        return trackSuggestMouseEvent(event, baseView);
    KRPersonToolTipContent *record = face();
    return trackNameMouseEvent(event, baseView, record && nonEmpty(record->faceName().get()));
}

bool KRFaceFlagLayer::trackButton(NSEvent *event, NSView *baseView, int feature, void (KRFaceFlagLayer::*set)(bool))
{
    const CGRect area = _featureRects[size_t(feature)];
    bool on = false;
    trackMouse(event, baseView, [&](NSPoint inWindow, NSEvent *) {
        const bool inside = CGRectContainsPoint(area, pointInLayerFromWindow(inWindow, baseView));
        if (inside != on) {
            on = inside;
            (this->*set)(on);
            setNeedsDisplay();
        }
    });
    if (!on)
        return false;
    (this->*set)(false);
    setNeedsDisplay();
    return true;
}

int KRFaceFlagLayer::trackNameMouseEvent(NSEvent *event, NSView *baseView, bool named)
{
    const CGPoint p = pointInLayer(event, baseView);
    if (named && CGRectContainsPoint(_featureRects[kNameButton], p)) {
        if (!trackButton(event, baseView, kNameButton, &KRFaceFlagLayer::setHilightButton))
            return 0;
        return _serviceImage ? 1 : 2;
    }
    return CGRectContainsPoint(_featureRects[kName], p) ? 1 : 0;
}

int KRFaceFlagLayer::trackSuggestMouseEvent(NSEvent *event, NSView *baseView)
{
    const CGPoint p = pointInLayer(event, baseView);
    if (CGRectContainsPoint(_featureRects[kConfirm], p))
        return trackButton(event, baseView, kConfirm, &KRFaceFlagLayer::setHilightButton) ? 4 : 0;
    if (CGRectContainsPoint(_featureRects[kReject], p))
        return trackButton(event, baseView, kReject, &KRFaceFlagLayer::setHilightAltButton) ? 5 : 0;
    return 0;
}

// -- The new-person flag -----------------------------------------------------------------------------

KRNewPersonLayer::~KRNewPersonLayer() { _flagImage = nullptr; }

void KRNewPersonLayer::tile()
{
    static Ref<Ellipsizer> ellipsizer;
    if (!_textLayer) {
        _textLayer = makeRef<CATextLayer>();
        addSublayer(_textLayer);
    }
    CGFloat width = 100, textWidth = 26, th = 10;
    if (KRPersonToolTipContent *record = face()) {
        Ref<NSString> text = nonEmpty(record->faceName().get())
                                 ? NSString::stringWithFormat(StringUtil::localizedString("NewPersonFlag"_ns),
                                                              record->faceName())
                                 : ""_ns;
        float actual = 0;
        text = sharedEllipsizer(ellipsizer)->ellipsizedString(text, 400, &actual);
        Ref<NSAttributedString> string = NSAttributedString::attributedStringWithString(text, flagTextAttributes());
        const NSSize size = string->size();
        textWidth = size.width + 4;
        th = size.height;
        width = size.width + 44;
        _textLayer->setString(string);
    }
    const CGRect f = frame();
    setFrame(CGRectMake(f.origin.x, f.origin.y, width, f.size.height));
    setNeedsDisplay();
    _textLayer->setFrame(CGRectMake(23, 3, textWidth + 5, th));
}

void KRNewPersonLayer::drawInContext(CGContextRef context)
{
    GraphicsContextGuard guard(context);
    CGContextClearRect(context, bounds());
    if (!_flagImage)
        _flagImage = KRStretchableImage::imageNamedWithLeftCap("face-newPersonAlert"_ns, 19);
    _flagImage->drawInRect(bounds());
}

// The overlay's offline screen: a picture of a map in place of the map, the
// reason the map is missing, and the map service's terms and attribution.
#include "Location/LocationMapOverlay.h"

#include "Utils/StringUtil.h"
#include "platform/Foundation/NSURL.h"
#include "platform/Foundation/NSUserDefaults.h"
#include "platform/Graphics/NSColor.h"
#include "platform/Graphics/NSFont.h"
#include "platform/Graphics/NSGraphicsContext.h"
#include "platform/Graphics/NSImage.h"

#include <algorithm>
#include <cmath>

namespace {

// Where the map service's terms of use are, and the line that credits its map
// and its data: settings, with the built-in map's own as defaults.
const char *const kTermsURLKey = "PlacesMapTermsOfUseURL";
const char *const kAttributionKey = "PlacesMapAttribution";
const char *const kDefaultTermsURL = "https://creativecommons.org/licenses/by/4.0/";
const char *const kDefaultAttribution = "Map data: GeoNames (CC BY 4.0), DCW-GMT";

// The corner inset of the badge, the link and the attribution line.
constexpr CGFloat kEdgeInset = 3, kAttributionGap = 6, kMessageHeight = 100;

Ref<NSString> setting(const char *key, const char *fallback) {
    Ref<NSString> value = NSUserDefaults::standardUserDefaults()->stringForKey(NSString::stringWithUTF8String(key));
    return value && value->length() > 0 ? value : NSString::stringWithUTF8String(fallback);
}

Ref<NSDictionary> centredText(const char *font, CGFloat size, const Ref<NSColor> &color) {
    auto centred = makeRef<NSMutableParagraphStyle>();
    centred->setAlignment(NSCenterTextAlignment);
    auto attributes = NSMutableDictionary::dictionary();
    attributes->setObject(NSFont::fontWithName(NSString::stringWithUTF8String(font), size), NSFontAttributeName);
    attributes->setObject(color, NSForegroundColorAttributeName);
    attributes->setObject(centred, NSParagraphStyleAttributeName);
    return attributes;
}

// Etched: a dark grey pass under a black shadow a point down, then the text in white.
void drawEtched(const Ref<NSString> &text, const Ref<NSDictionary> &attributes, NSRect rect) {
    LocationDrawShadowedText(text, attributes, rect, NSColor::colorWithCalibratedWhite(0.3, 1));
    auto over = NSMutableDictionary::dictionaryWithDictionary(attributes);
    over->setObject(NSColor::whiteColor(), NSForegroundColorAttributeName);
    NSAttributedString::attributedStringWithString(text, over)->drawInRect(rect);
}

// The image scaled to cover the rectangle, its aspect kept, centred on it.
NSRect coverRect(NSSize image, NSRect frame) {
    if (image.width <= 0 || image.height <= 0) return frame;
    const CGFloat scale = std::max(frame.size.width / image.width, frame.size.height / image.height);
    const NSSize size = NSMakeSize(image.width * scale, image.height * scale);
    return NSMakeRect(NSMidX(frame) - size.width / 2, NSMidY(frame) - size.height / 2, size.width, size.height);
}

}  // namespace

void LocationMapOverlay::makeTextAttributes() {
    mMessageTitleFontAttributes = centredText("Lucida Grande Bold", 18, NSColor::whiteColor());
    mMessageBodyFontAttributes = centredText("Lucida Grande Bold", 11, NSColor::whiteColor());
    mTermsAttributes = centredText("Lucida Grande", 10, NSColor::blackColor());
    auto link = NSMutableDictionary::dictionaryWithDictionary(centredText("Lucida Grande", 10, NSColor::blueColor()));
    link->setObject(NSNumber::numberWithInt(1), NSUnderlineStyleAttributeName);
    if (Ref<NSURL> terms = NSURL::URLWithString(setting(kTermsURLKey, kDefaultTermsURL)))
        link->setObject(terms, NSLinkAttributeName);
    mTermsURLAttributes = link;
}

void LocationMapOverlay::drawOfflineScreen() {
    if (!mMessageTitleFontAttributes) makeTextAttributes();
    if (!mOfflineMap) mOfflineMap = NSImage::imageNamed("terrain-4"_ns);
    if (!mGoogle) mGoogle = NSImage::imageNamed("poweredby"_ns);
    const NSRect b = bounds();
    NSColor::colorWithCalibratedWhite(0.2, 1)->set();
    NSRectFill(b);
    if (mOfflineMap) mOfflineMap->drawInRect(coverRect(mOfflineMap->size(), b), NSZeroRect, NSCompositeSourceOver, 1);
    if (mGoogle) mGoogle->drawAtPoint(NSMakePoint(kEdgeInset, kEdgeInset), NSZeroRect, NSCompositeSourceOver, 1);

    Ref<NSString> title = StringUtil::localizedString("NoNetworkAvailableTitle"_ns);
    const CGFloat titleHeight = NSAttributedString::attributedStringWithString(title, mMessageTitleFontAttributes)->size().height;
    const NSRect titleRect = NSMakeRect(b.origin.x, std::floor(NSMidY(b) - titleHeight / 2), b.size.width, titleHeight);
    drawEtched(title, mMessageTitleFontAttributes, titleRect);
    drawEtched(StringUtil::localizedString("PlacesMapNoNetworkMessage"_ns), mMessageBodyFontAttributes,
               NSMakeRect(b.origin.x + b.size.width / 10, titleRect.origin.y - kMessageHeight, b.size.width * 0.8,
                          kMessageHeight));

    Ref<NSAttributedString> terms = NSAttributedString::attributedStringWithString("Terms of Use"_ns, mTermsURLAttributes);
    const NSSize termsSize = terms->size();
    const CGFloat termsX = NSMaxX(b) - kEdgeInset - termsSize.width;
    terms->drawAtPoint(NSMakePoint(termsX, b.origin.y + kEdgeInset));
    Ref<NSAttributedString> credit =
        NSAttributedString::attributedStringWithString(setting(kAttributionKey, kDefaultAttribution), mTermsAttributes);
    credit->drawAtPoint(NSMakePoint(termsX - kAttributionGap - credit->size().width, b.origin.y + kEdgeInset));
}
